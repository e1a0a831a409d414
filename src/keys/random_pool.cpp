/*
 * Puts the pool_detail steps behind plain functions on a caller's record, which holds all the
 * state: seed it first, and since the draws share one byte stream, their order decides the
 * results.
 */
#include "keys/random_pool.h"

#include <cstring>

#include "keys/random_pool_steps.h"

namespace veilscript {

void RandomSeed(RandomPool& random, const std::uint8_t* data, std::int32_t length) {
    // Checked ahead of the memset, so a negative length leaves the whole record untouched.
    if (length < 0) {
        return;
    }
    // The byte path never runs the incremental SHA-1 state; it keeps the all-zero content that
    // a finished hash leaves behind.
    std::memset(&random.hashState, 0, sizeof random.hashState);
    pool_detail::PoolGenerator generator{random};
    // Input past 128 bytes folds back by XOR: data[128] lands on pool[0].
    pool_detail::Seed(generator, data, length);
}

std::uint8_t RandomByte(RandomPool& random) {
    std::uint8_t byte = 0;
    pool_detail::DrawBytes(random, &byte, 1);
    return byte;
}

std::uint32_t RandomWord32(RandomPool& random) {
    pool_detail::PoolGenerator generator{random};
    // Uses eight stream bytes, XORed in pairs, lowest byte first.
    return pool_detail::Word32(generator);
}

std::uint32_t RandomRange(RandomPool& random, std::uint32_t low, std::uint32_t high) {
    pool_detail::PoolGenerator generator{random};
    return pool_detail::Range(generator, low, high);
}

void RandomShuffle(RandomPool& random, std::uint8_t* buffer, std::uint32_t high, std::int32_t count) {
    pool_detail::PoolGenerator generator{random};
    pool_detail::Shuffle(generator, buffer, high, count);
}

void RandomShuffleXor(RandomPool& random, std::uint8_t* buffer, std::uint32_t high, std::int32_t count) {
    pool_detail::PoolGenerator generator{random};
    // Each step takes six words, 48 stream bytes: four positions, then two XOR values.
    pool_detail::ShuffleXor(generator, buffer, high, count);
}

void RandomWipe(RandomPool& random) {
    pool_detail::PoolGenerator generator{random};
    pool_detail::Wipe(generator);
}

}  // namespace veilscript
