#pragma once

// The generator's layers above the byte stream, written once over any generator so that the
// benchmark can run the very same draws on another SHA-1. A generator G offers
//   G::Record& record;                               with pool[128] and counter
//   void Draw(std::uint8_t* out, std::size_t count); count successive output bytes
// and leaves the hashing of (counter, pool) to itself.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "keys/random_pool.h"

namespace veilscript::pool_detail {

inline constexpr std::size_t kPoolSize = kRandomPoolSize;

inline void AdvanceCounter(std::uint32_t& counter) {
    // Zero marks a freshly seeded record only, so the wrap skips it.
    counter = counter == 0xFFFFFFFFu ? 1 : counter + 1;
}

// Feeds the first digest byte back into the pool, advances the counter and returns the output
// byte, once the digest of (counter, pool) has been computed.
inline std::uint8_t FoldDigest(std::uint8_t* pool, std::uint32_t& counter, std::uint8_t d0, std::uint8_t d1) {
    pool[counter % kPoolSize] ^= d0;
    AdvanceCounter(counter);
    return d1;
}

template <typename Generator>
void Seed(Generator& generator, const std::uint8_t* data, std::int32_t length) {
    if (length < 0) {
        return;
    }
    auto& record = generator.record;
    std::memset(record.pool, 0, sizeof record.pool);
    record.counter = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        record.pool[static_cast<std::size_t>(i) % kPoolSize] ^= data[i];
    }
    std::uint8_t warmUp[kPoolSize];
    generator.Draw(warmUp, sizeof warmUp);
    record.counter = 0;
}

template <typename Generator>
void Wipe(Generator& generator) {
    std::memset(generator.record.pool, 0, sizeof generator.record.pool);
    generator.record.counter = 0;
}

template <typename Generator>
std::uint32_t Word32(Generator& generator) {
    std::uint8_t bytes[8];
    generator.Draw(bytes, sizeof bytes);
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        word |= std::uint32_t(bytes[2 * i] ^ bytes[2 * i + 1]) << (8 * i);
    }
    return word;
}

template <typename Generator>
std::uint32_t Range(Generator& generator, std::uint32_t low, std::uint32_t high) {
    return RangeFromWord(Word32(generator), low, high);
}

// A position draw may come out as high + 1 (one 32-bit draw in 2^32). Every copy of the
// generator takes it as position high: the buffer ends there, and taking the nearest position
// keeps the number and order of draws unchanged, so the stream stays aligned for later draws.
template <typename Generator>
std::uint32_t Position(Generator& generator, std::uint32_t high) {
    const std::uint32_t position = Range(generator, 0, high);
    return position > high ? high : position;
}

inline std::int32_t StepCount(std::uint32_t high, std::int32_t count) {
    return count == 0 ? static_cast<std::int32_t>(high + 1) : count;
}

template <typename Generator>
void Shuffle(Generator& generator, std::uint8_t* buffer, std::uint32_t high, std::int32_t count) {
    const std::int32_t steps = StepCount(high, count);
    for (std::int32_t step = 0; step < steps; ++step) {
        const std::uint32_t i = Position(generator, high);
        const std::uint32_t j = Position(generator, high);
        std::swap(buffer[i], buffer[j]);
    }
}

template <typename Generator>
void ShuffleXor(Generator& generator, std::uint8_t* buffer, std::uint32_t high, std::int32_t count) {
    const std::int32_t steps = StepCount(high, count);
    for (std::int32_t step = 0; step < steps; ++step) {
        const std::uint32_t i = Position(generator, high);
        const std::uint32_t j = Position(generator, high);
        std::swap(buffer[i], buffer[j]);
        const std::uint32_t k = Position(generator, high);
        const std::uint32_t l = Position(generator, high);
        buffer[k] ^= static_cast<std::uint8_t>(Range(generator, 0, 255));
        buffer[l] ^= static_cast<std::uint8_t>(Range(generator, 0, 255));
    }
}

}  // namespace veilscript::pool_detail

namespace veilscript::pool_detail {

// The record's own stream: count successive output bytes, with the record left as that many
// RandomByte calls would leave it.
void DrawBytes(RandomPool& record, std::uint8_t* out, std::size_t count);

struct PoolGenerator {
    using Record = RandomPool;
    RandomPool& record;
    void Draw(std::uint8_t* out, std::size_t count) { DrawBytes(record, out, count); }
};

// Draws ahead in batches, so that the byte path can overlap successive output bytes across many
// small draws. For a record that nobody inspects until it is wiped or seeded again: the record
// runs up to one batch ahead of the bytes handed out, which changes none of them.
template <typename Inner, std::size_t kBatch = 256>
struct BufferedGenerator {
    using Record = typename Inner::Record;
    Record& record;
    Inner inner{record};
    std::uint8_t batch[kBatch] = {};
    std::size_t used = kBatch;

    void Draw(std::uint8_t* out, std::size_t count) {
        while (count != 0) {
            if (used == kBatch) {
                inner.Draw(batch, kBatch);
                used = 0;
            }
            const std::size_t take = count < kBatch - used ? count : kBatch - used;
            std::memcpy(out, batch + used, take);
            used += take;
            out += take;
            count -= take;
        }
    }
};

template <typename Inner, std::size_t kBatch>
void Seed(BufferedGenerator<Inner, kBatch>& generator, const std::uint8_t* data, std::int32_t length) {
    if (length < 0) {
        return;
    }
    Seed(generator.inner, data, length);
    generator.used = kBatch;
}

template <typename Inner, std::size_t kBatch>
void Wipe(BufferedGenerator<Inner, kBatch>& generator) {
    Wipe(generator.inner);
    std::memset(generator.batch, 0, kBatch);
    generator.used = kBatch;
}

}  // namespace veilscript::pool_detail
