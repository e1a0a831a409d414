#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace veilscript {

// password is 8-bit text: any bytes, zero included. Only the key's bytes are written.
void DeriveKey128(std::string_view password, std::span<std::uint8_t, 16> key);
void DeriveKey256(std::string_view password, std::span<std::uint8_t, 32> key);
void DeriveKey384(std::string_view password, std::span<std::uint8_t, 48> key);

}  // namespace veilscript
