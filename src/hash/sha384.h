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

// value := SHA-384(value followed by pass as 4 bytes, least significant first) for pass = 1 to
// passes: the closing loop of the 48-byte key derivation. The padded block stays in place and
// only the value and the pass number change, which saves the state set-up of every pass.
void Sha384ChainPasses(std::uint8_t* value, std::uint32_t passes);

}  // namespace veilscript
