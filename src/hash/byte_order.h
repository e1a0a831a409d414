/*
 * Reads and writes 32-bit and 64-bit integers in a fixed byte order, one byte at a time, so the
 * result depends neither on the host's own byte order nor on the alignment of the pointer. The
 * caller must supply 4 or 8 accessible bytes, as nothing is checked here.
 */
#pragma once

#include <cstdint>

namespace veilscript::hash_detail {

inline std::uint32_t LoadBigEndian32(const std::uint8_t* p) {
    // Each byte is widened before its shift, since a promoted int would take a top byte of 0x80
    // into its sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
    return (std::uint64_t{LoadBigEndian32(p)} << 32) | LoadBigEndian32(p + 4);
}

inline std::uint32_t LoadLittleEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

inline void StoreBigEndian32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

inline void StoreBigEndian64(std::uint8_t* p, std::uint64_t value) {
    StoreBigEndian32(p, static_cast<std::uint32_t>(value >> 32));
    StoreBigEndian32(p + 4, static_cast<std::uint32_t>(value));
}

inline void StoreLittleEndian32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace veilscript::hash_detail
