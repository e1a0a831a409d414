#pragma once

#include <cstddef>
#include <cstdint>

namespace veilscript {

inline constexpr std::size_t kSha256DigestSize = 32;

struct Sha256Context {
    std::uint32_t lengthHigh;  // message length in bits, high word first
    std::uint32_t lengthLow;
    std::uint32_t fillIndex;
    std::uint32_t h[8];
    std::uint8_t buffer[64];
};

void Sha256Init(Sha256Context& context);
void Sha256Update(Sha256Context& context, const std::uint8_t* data, std::uint32_t count);
// Writes 32 bytes and zero-fills the whole context.
void Sha256Final(Sha256Context& context, std::uint8_t* digest);

// value := SHA-256(value followed by pass as 4 bytes, least significant first) for pass = 1 to
// passes: the closing loop of the 32-byte key derivation, with its padded block kept in place.
void Sha256ChainPasses(std::uint8_t* value, std::uint32_t passes);

}  // namespace veilscript
