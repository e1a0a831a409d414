#pragma once

#include <cstdint>

#include "hash/sha1.h"

namespace veilscript {

inline constexpr int kRandomPoolSize = 128;

// SHA-1 driven generator. Two records seeded with the same bytes give the same stream.
struct RandomPool {
    Sha1Context hashState;
    std::uint8_t digest[20];
    std::uint8_t pool[kRandomPoolSize];
    std::uint32_t counter;
};

void RandomSeed(RandomPool& random, const std::uint8_t* data, std::int32_t length);
std::uint8_t RandomByte(RandomPool& random);
std::uint32_t RandomWord32(RandomPool& random);
// Result in low .. high + 1; high + 1 only for the one draw c = 4294967295.
std::uint32_t RandomRange(RandomPool& random, std::uint32_t low, std::uint32_t high);
// The arithmetic of RandomRange for a given 32-bit draw c, exact on every platform.
std::uint32_t RangeFromWord(std::uint32_t c, std::uint32_t low, std::uint32_t high);
// buffer holds high + 1 bytes; count 0 means high + 1, a negative count does nothing.
void RandomShuffle(RandomPool& random, std::uint8_t* buffer, std::uint32_t high, std::int32_t count);
void RandomShuffleXor(RandomPool& random, std::uint8_t* buffer, std::uint32_t high, std::int32_t count);
void RandomWipe(RandomPool& random);

}  // namespace veilscript
