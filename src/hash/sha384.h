#pragma once

#include <cstddef>
#include <cstdint>

namespace veilscript {

inline constexpr std::size_t kSha384DigestSize = 48;

// SHA-512 core started from the SHA-384 initial values.
struct Sha384Context {
    std::uint64_t lengthHigh;  // message length in bits, high word first
    std::uint64_t lengthLow;
    std::uint32_t fillIndex;
    std::uint64_t h[8];
    std::uint8_t buffer[128];
};

void Sha384Init(Sha384Context& context);
void Sha384Update(Sha384Context& context, const std::uint8_t* data, std::uint32_t count);
// Writes 48 bytes and zero-fills the whole context.
void Sha384Final(Sha384Context& context, std::uint8_t* digest);

}  // namespace veilscript
