// The generator's byte path. Each output byte is the SHA-1 of 132 bytes (counter, then pool),
// always three blocks with the same padding, so the blocks are laid out once per call and
// compressed directly; only the counter and one pool byte change between two output bytes.
#include <cstring>

#include "hash/sha1_compress.h"
#include "hash/sha1_two_lanes.h"
#include "keys/random_pool_steps.h"

namespace veilscript::pool_detail {
namespace {

constexpr std::uint32_t kSha1Initial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
constexpr std::size_t kCounterSize = 4;
constexpr std::size_t kMessageSize = kCounterSize + kPoolSize;  // 132
constexpr std::size_t kBlockSize = 64;
constexpr std::size_t kBlockCount = 3;

void StoreLittleEndian32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void StoreBigEndian32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// The three padded SHA-1 blocks of (counter, pool).
struct PoolMessage {
    alignas(64) std::uint8_t blocks[kBlockCount * kBlockSize];

    explicit PoolMessage(const RandomPool& record) {
        std::memset(blocks, 0, sizeof blocks);
        StoreLittleEndian32(blocks, record.counter);
        std::memcpy(Pool(), record.pool, kPoolSize);
        blocks[kMessageSize] = 0x80;
        StoreBigEndian32(blocks + sizeof blocks - 4, kMessageSize * 8);
    }
    PoolMessage(const PoolMessage&) = delete;
    PoolMessage& operator=(const PoolMessage&) = delete;
    // The message holds the pool, which stays private to its record.
    ~PoolMessage() {
        std::memset(blocks, 0, sizeof blocks);
        __asm__ __volatile__("" : : "r"(blocks) : "memory");
    }

    std::uint8_t* Pool() { return blocks + kCounterSize; }
    void SetCounter(std::uint32_t counter) { StoreLittleEndian32(blocks, counter); }
};

void StoreDigest(RandomPool& record, const std::uint32_t state[5]) {
    for (int i = 0; i < 5; ++i) {
        StoreBigEndian32(record.digest + 4 * i, state[i]);
    }
}

std::uint8_t DigestByte(const std::uint32_t state[5], int index) {
    return static_cast<std::uint8_t>(state[index / 4] >> (24 - 8 * (index % 4)));
}

}  // namespace

// Output byte n hashes three blocks: counter and pool bytes 0-59, pool bytes 60-123, and pool
// bytes 124-127 with the padding. It changes one pool byte, at counter mod 128. When that byte is
// 60 or above, the first block of byte n + 1 is already final while byte n is still being
// hashed, so its compression runs beside the second block of byte n; the chain of dependent
// compressions then shrinks from three to two for 68 of every 128 output bytes.
void DrawBytes(RandomPool& record, std::uint8_t* out, std::size_t count) {
    if (count == 0) {
        return;
    }
    PoolMessage message(record);
    alignas(64) std::uint8_t nextFirstBlock[kBlockSize];
    std::uint32_t counter = record.counter;
    std::uint32_t firstState[5];
    std::memcpy(firstState, kSha1Initial, sizeof firstState);
    Sha1CompressBlocks(firstState, message.blocks, 1);
    std::uint32_t state[5];
    for (std::size_t n = 0; n < count; ++n) {
        std::memcpy(state, firstState, sizeof state);
        const bool firstBlockStays = counter % kPoolSize >= kBlockSize - kCounterSize && n + 1 < count;
        std::uint32_t nextCounter = counter;
        AdvanceCounter(nextCounter);
        if (firstBlockStays) {
            std::memcpy(nextFirstBlock, message.blocks, kBlockSize);
            StoreLittleEndian32(nextFirstBlock, nextCounter);
            std::memcpy(firstState, kSha1Initial, sizeof firstState);
            Sha1CompressTwoLanes(state, message.blocks + kBlockSize, firstState, nextFirstBlock);
            Sha1CompressBlocks(state, message.blocks + 2 * kBlockSize, 1);
        } else {
            Sha1CompressBlocks(state, message.blocks + kBlockSize, 2);
        }
        out[n] = FoldDigest(message.Pool(), counter, DigestByte(state, 0), DigestByte(state, 1));
        message.SetCounter(counter);
        if (!firstBlockStays && n + 1 < count) {  // the first block now holds the new byte
            std::memcpy(firstState, kSha1Initial, sizeof firstState);
            Sha1CompressBlocks(firstState, message.blocks, 1);
        }
    }
    std::memcpy(record.pool, message.Pool(), kPoolSize);
    record.counter = counter;
    StoreDigest(record, state);
}

}  // namespace veilscript::pool_detail
