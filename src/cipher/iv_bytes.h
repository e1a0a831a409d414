#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace veilscript {

inline constexpr int kIvSeedSize = 128;

// AES takes its 16-byte IV as one part; Blowfish takes its 8 bytes as two 4-byte parts drawn one
// after the other from the same generator.
enum class IvKind { Aes, Blowfish };

inline constexpr int IvLength(IvKind kind) { return kind == IvKind::Aes ? 16 : 8; }

// Fills iv with IvLength(kind) fresh bytes: the entropy snapshot mixed with kernel randomness
// seeds a new generator that is wiped before returning.
void StirIvBytes(IvKind kind, std::uint8_t* iv);

// The deterministic part of StirIvBytes, for a given 128-byte seed.
void StirIvBytesFromSeed(IvKind kind, const std::uint8_t* seed, std::uint8_t* iv);

// Fills count bytes from the system's random generator; false when it has none to give.
using SystemRandomReader = bool (*)(std::uint8_t* bytes, std::size_t count);

// StirIvBytes with both of its sources given, the snapshot and the system's generator, so that a
// test can tell what each of them adds.
void StirIvBytesFromSources(IvKind kind, const std::array<std::uint8_t, kIvSeedSize>& snapshot,
                            SystemRandomReader readSystemRandomness, std::uint8_t* iv);

}  // namespace veilscript
