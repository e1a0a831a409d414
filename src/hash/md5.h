#pragma once

#include <cstddef>
#include <cstdint>

namespace veilscript {

inline constexpr std::size_t kMd5DigestSize = 16;

struct Md5Context {
    std::uint32_t length[2];  // message length in bits, low word first
    std::uint32_t state[4];   // A, B, C, D
    std::uint8_t buffer[64];
};

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const std::uint8_t* data, std::int32_t count);
void Md5Final(Md5Context& context, std::uint8_t* digest);

// value := MD5(value followed by pass as 4 bytes, least significant first) for pass = 1 to
// passes: the closing loop of the 16-byte key derivation.
void Md5ChainPasses(std::uint8_t* value, std::uint32_t passes);

}  // namespace veilscript
