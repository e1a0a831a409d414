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

// Output byte n hashes three blocks: counter and pool bytes 0-59, pool bytes 60-123, and pool
// bytes 124-127 with the padding. It changes one pool byte, at counter mod 128. When that byte is
// 60 or above, the first block of byte n + 1 is already final while byte n is still being
// hashed, so its compression runs beside the second block of byte n; the chain of dependent
// compressions then shrinks from three to two for 68 of every 128 output bytes.
class PipelinedDraws {
public:
    explicit PipelinedDraws(const RandomPool& record) : message_(record), counter_(record.counter) {}

    std::uint8_t Next(bool moreFollow) {
        const bool overlap = counter_ % kPoolSize >= kBlockSize - kCounterSize && moreFollow;
        if (haveFirstState_) {
            std::memcpy(state_, firstState_, sizeof state_);
        } else {
            std::memcpy(state_, kSha1Initial, sizeof state_);
            Sha1CompressBlocks(state_, message_.blocks, overlap ? 1 : kBlockCount);
        }
        if (overlap) {
            std::uint32_t nextCounter = counter_;
            AdvanceCounter(nextCounter);
            std::memcpy(nextFirstBlock_, message_.blocks, kBlockSize);
            StoreLittleEndian32(nextFirstBlock_, nextCounter);
            std::memcpy(firstState_, kSha1Initial, sizeof firstState_);
            Sha1CompressTwoLanes(state_, message_.blocks + kBlockSize, 2, firstState_, nextFirstBlock_);
        } else if (haveFirstState_) {
            Sha1CompressBlocks(state_, message_.blocks + kBlockSize, 2);
        }
        haveFirstState_ = overlap;
        const std::uint8_t out =
            FoldDigest(message_.Pool(), counter_, DigestByte(state_, 0), DigestByte(state_, 1));
        message_.SetCounter(counter_);
        return out;
    }

    void StoreInto(RandomPool& record) {
        std::memcpy(record.pool, message_.Pool(), kPoolSize);
        record.counter = counter_;
        StoreDigest(record, state_);
    }

private:
    PoolMessage message_;
    alignas(64) std::uint8_t nextFirstBlock_[kBlockSize];
    std::uint32_t counter_;
    std::uint32_t state_[5] = {};
    std::uint32_t firstState_[5] = {};
    bool haveFirstState_ = false;
};

}  // namespace

void DrawBytes(RandomPool& record, std::uint8_t* out, std::size_t count) {
    if (count == 0) {
        return;
    }
    PipelinedDraws draws(record);
    for (std::size_t n = 0; n < count; ++n) {
        out[n] = draws.Next(n + 1 < count);
    }
    draws.StoreInto(record);
}

}  // namespace veilscript::pool_detail
