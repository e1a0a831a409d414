#pragma once

// The generator's portable byte path with kept schedules, in a header of its own so that the
// tests can hold its working state in memory they look at.

#include <bit>
#include <cstring>

#include "hash/secure_zero.h"
#include "hash/sha1_compress.h"
#include "hash/sha1_schedule.h"
#include "keys/random_pool_steps.h"

namespace veilscript::pool_detail::scheduled {

inline constexpr std::uint32_t kSha1Initial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                                  0xC3D2E1F0u};
inline constexpr std::size_t kCounterSize = 4;
inline constexpr std::size_t kMessageSize = kCounterSize + kPoolSize;  // 132
inline constexpr std::size_t kBlockSize = 64;
inline constexpr std::size_t kBlockCount = 3;

inline void StoreLittleEndian32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline void StoreBigEndian32(std::uint8_t* p, std::uint32_t value) {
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
    ~PoolMessage() { SecureZero(blocks, sizeof blocks); }

    std::uint8_t* Pool() { return blocks + kCounterSize; }

    // The digest feedback of one output byte, as FoldDigest does it, but written as the whole
    // 32-bit word around the pool byte: the compression reads that word next, and a load is
    // served straight from an earlier store only when the store covers it whole.
    std::uint8_t Fold(std::uint32_t& counter, std::uint8_t d0, std::uint8_t d1) {
        const std::size_t offset = kCounterSize + counter % kPoolSize;
        std::uint8_t* word = blocks + (offset & ~std::size_t{3});
        const std::size_t byteInWord = offset & 3;
        const std::size_t shift =
            8 * (std::endian::native == std::endian::little ? byteInWord : 3 - byteInWord);
        std::uint32_t value;
        std::memcpy(&value, word, sizeof value);
        value ^= std::uint32_t{d0} << shift;
        std::memcpy(word, &value, sizeof value);
        AdvanceCounter(counter);
        return d1;
    }
    void SetCounter(std::uint32_t counter) { StoreLittleEndian32(blocks, counter); }

    void StoreInto(RandomPool& record, std::uint32_t counter, const std::uint32_t state[5]) const {
        std::memcpy(record.pool, blocks + kCounterSize, kPoolSize);
        record.counter = counter;
        for (int i = 0; i < 5; ++i) {
            StoreBigEndian32(record.digest + 4 * i, state[i]);
        }
    }
};

inline std::uint8_t DigestByte(const std::uint32_t state[5], int index) {
    return static_cast<std::uint8_t>(state[index / 4] >> (24 - 8 * (index % 4)));
}

// Output byte n hashes three blocks: counter and pool bytes 0-59, pool bytes 60-123, and pool
// bytes 124-127 with the padding. It changes one pool byte, at counter mod 128. When that byte is
// 60 or above, the first block of byte n + 1 is already final while byte n is still being
// hashed, so its compression runs beside the second block of byte n; the chain of dependent
// compressions then shrinks from three to two for 68 of every 128 output bytes.
inline bool FirstBlockStays(std::uint32_t counter) {
    return counter % kPoolSize >= kBlockSize - kCounterSize;
}

// Portable code spends much of a compression on the message schedule. The second block changes
// only while the draws run through it and the third almost never, so their schedules are kept
// and only the rounds run again. A block that changes from one draw to the next (the first
// always, the second while the draws are in it) is compressed whole instead: expanding its
// schedule ahead would only lengthen the chain, which the plain compression hides under its
// rounds.
class ScheduledDraws {
public:
    explicit ScheduledDraws(const RandomPool& record) : message_(record), counter_(record.counter) {}
    ScheduledDraws(const ScheduledDraws&) = delete;
    ScheduledDraws& operator=(const ScheduledDraws&) = delete;
    ~ScheduledDraws() {
        SecureZero(schedules_, sizeof schedules_);
        SecureZero(firstBase_, sizeof firstBase_);
    }

    std::uint8_t Next(bool moreFollow) {
        const std::uint32_t block = BlockOf(counter_);
        const bool overlap = FirstBlockStays(counter_) && moreFollow;
        const bool secondWhole = stale_[1] && block == 1;
        if (haveFirstState_) {
            std::memcpy(state_, firstState_, sizeof state_);
        } else {
            std::memcpy(state_, kSha1Initial, sizeof state_);
            Sha1CompressBlocks(state_, message_.blocks, 1);
        }
        if (secondWhole) {
            Sha1CompressBlocks(state_, message_.blocks + kBlockSize, 1);
        } else {
            Refresh(1);
        }
        Refresh(2);
        if (overlap) {
            const std::uint32_t* delta = NextFirstBlockDelta();
            std::memcpy(firstState_, kSha1Initial, sizeof firstState_);
            if (secondWhole) {
                Sha1CompressScheduledBesideSplit(state_, schedules_[2], firstState_, firstBase_, delta);
            } else {
                Sha1CompressScheduledBesideSplit(state_, schedules_[1], firstState_, firstBase_, delta);
                Sha1CompressScheduled(state_, schedules_[2]);
            }
        } else {
            if (!secondWhole) {
                Sha1CompressScheduled(state_, schedules_[1]);
            }
            Sha1CompressScheduled(state_, schedules_[2]);
        }
        haveFirstState_ = overlap;
        const std::uint8_t out = message_.Fold(counter_, DigestByte(state_, 0), DigestByte(state_, 1));
        message_.SetCounter(counter_);
        stale_[block] = true;
        return out;
    }

    void StoreInto(RandomPool& record) const { message_.StoreInto(record, counter_, state_); }

private:
    // While the draws run past pool byte 59, the next draw's first block differs from this one's
    // in the counter alone. The counter is its high bits (fixed for 128 draws) or'ed with its
    // position in the pool, so the block is the exclusive or of (high bits, pool) and of
    // (position, zeros), and so is its expansion: the first is kept while the high bits and the
    // pool's first block stay, the second comes from a table (40 KiB, shared). A whole expansion
    // pass per draw, which competes with the rounds for the integer units, gives way to one
    // exclusive or per word inside the rounds.
    const std::uint32_t* NextFirstBlockDelta() {
        std::uint32_t next = counter_;
        AdvanceCounter(next);
        const std::uint32_t high = next & ~std::uint32_t{kPoolSize - 1};
        if (stale_[0] || high != firstBaseHigh_) {
            alignas(64) std::uint8_t block[kBlockSize];
            std::memcpy(block, message_.blocks, kBlockSize);
            StoreLittleEndian32(block, high);
            Sha1ExpandMessage(block, firstBase_);
            SecureZero(block, sizeof block);
            firstBaseHigh_ = high;
            stale_[0] = false;
        }
        return CounterPositionExpansions().rows[next % kPoolSize];
    }

    struct PositionExpansions {
        std::uint32_t rows[kPoolSize][80];
    };

    // Row p: the expansion of a first block holding counter p and nothing else.
    static const PositionExpansions& CounterPositionExpansions() {
        static const PositionExpansions table = [] {
            PositionExpansions built{};
            for (std::uint32_t position = 0; position < kPoolSize; ++position) {
                std::uint8_t block[kBlockSize] = {};
                StoreLittleEndian32(block, position);
                Sha1ExpandMessage(block, built.rows[position]);
            }
            return built;
        }();
        return table;
    }

    static std::uint32_t BlockOf(std::uint32_t counter) {
        return static_cast<std::uint32_t>((kCounterSize + counter % kPoolSize) / kBlockSize);
    }

    void Refresh(std::size_t block) {
        if (stale_[block]) {
            Sha1ExpandSchedule(message_.blocks + block * kBlockSize, schedules_[block]);
            stale_[block] = false;
        }
    }

    PoolMessage message_;
    // The first block changes every draw and has no kept schedule; its entry stays unused.
    Sha1Schedule schedules_[kBlockCount];
    // For the first block: whether firstBase_ no longer matches the pool.
    bool stale_[kBlockCount] = {true, true, true};
    std::uint32_t firstBase_[80] = {};
    std::uint32_t firstBaseHigh_ = 0;
    std::uint32_t counter_;
    std::uint32_t state_[5] = {};
    std::uint32_t firstState_[5] = {};
    bool haveFirstState_ = false;
};

}  // namespace veilscript::pool_detail::scheduled
