#pragma once

#include <cstddef>
#include <cstdint>

namespace veilscript {

inline constexpr std::size_t kSha1DigestSize = 20;

// Plain record; every byte of buffer at or beyond fillIndex is zero between calls.
struct Sha1Context {
    std::uint32_t lengthHigh;  // message length in bits, high word first
    std::uint32_t lengthLow;
    std::uint32_t fillIndex;
    std::uint32_t h[5];
    std::uint8_t buffer[64];
};

void Sha1Init(Sha1Context& context);
void Sha1Update(Sha1Context& context, const std::uint8_t* data, std::uint32_t count);
// Writes 20 bytes and zero-fills the whole context.
void Sha1Final(Sha1Context& context, std::uint8_t* digest);

}  // namespace veilscript
