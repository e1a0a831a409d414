#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veilscript {

// Encryption into the envelope with the caller's IV (16 bytes for AES, 8 for Blowfish) in place of
// a freshly stirred one. Only for checking the layout and for measuring the block path apart from
// the cost of making an IV; a repeated IV would reveal equal openings of texts, so the programs
// never call these.
std::string AesCbcEncryptWithIv(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                                const std::uint8_t* iv);
std::string BlowfishCbcEncryptWithIv(std::string_view data, const std::uint8_t* key, std::int32_t keyLength,
                                     const std::uint8_t* iv);

}  // namespace veilscript
