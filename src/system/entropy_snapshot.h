/*
 * Declares the text checksum, the readable system report and the 128-byte snapshot built from
 * both.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace veilscript {

inline constexpr int kEntropySnapshotSize = 128;

std::uint32_t TextCrc32(std::u16string_view text);
std::u16string SystemReport();
std::array<std::uint8_t, kEntropySnapshotSize> EntropySnapshot();

}  // namespace veilscript
