#pragma once

// Constant tables of the lookup-table AES code, computed at compile time from the field
// arithmetic so that no hand-copied table can hold a typo.

#include <array>
#include <cstdint>

namespace veilscript::aes_tables {

constexpr std::uint8_t Xtime(std::uint8_t x) {
    return static_cast<std::uint8_t>(x << 1 ^ (x & 0x80 ? 0x1B : 0x00));
}

constexpr std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) {
    std::uint8_t product = 0;
    for (; b != 0; b >>= 1, a = Xtime(a)) {
        if (b & 1) product ^= a;
    }
    return product;
}

constexpr std::uint8_t RotateByte(std::uint8_t x, int shift) {
    return static_cast<std::uint8_t>(x << shift | x >> (8 - shift));
}

constexpr std::uint32_t RotateWord(std::uint32_t x, int shift) {
    return shift == 0 ? x : x << shift | x >> (32 - shift);
}

// Walks the field's non-zero elements as powers of 3 alongside their inverses (powers of 3's
// inverse), then applies the affine transformation.
constexpr std::array<std::uint8_t, 256> MakeSbox() {
    std::array<std::uint8_t, 256> sbox{};
    std::uint8_t power = 1;
    std::uint8_t inverse = 1;
    do {
        power = static_cast<std::uint8_t>(power ^ Xtime(power));
        inverse ^= static_cast<std::uint8_t>(inverse << 1);
        inverse ^= static_cast<std::uint8_t>(inverse << 2);
        inverse ^= static_cast<std::uint8_t>(inverse << 4);
        if (inverse & 0x80) inverse ^= 0x09;
        sbox[power] = inverse ^ RotateByte(inverse, 1) ^ RotateByte(inverse, 2) ^ RotateByte(inverse, 3) ^
                      RotateByte(inverse, 4) ^ 0x63;
    } while (power != 1);
    sbox[0] = 0x63;
    return sbox;
}

constexpr std::array<std::uint8_t, 256> Invert(const std::array<std::uint8_t, 256>& table) {
    std::array<std::uint8_t, 256> inverse{};
    for (int x = 0; x < 256; ++x) inverse[table[x]] = static_cast<std::uint8_t>(x);
    return inverse;
}

inline constexpr std::array<std::uint8_t, 256> kSbox = MakeSbox();
inline constexpr std::array<std::uint8_t, 256> kInverseSbox = Invert(kSbox);

// A column is a little-endian word: row 0 in the low byte. Table row k holds, for each input
// byte in row k, its contribution to the whole output column; the four tables of a kind are
// byte rotations of one another.
using WordTable = std::array<std::uint32_t, 256>;

constexpr std::uint32_t Column(std::uint8_t row0, std::uint8_t row1, std::uint8_t row2, std::uint8_t row3) {
    return std::uint32_t{row0} | std::uint32_t{row1} << 8 | std::uint32_t{row2} << 16 |
           std::uint32_t{row3} << 24;
}

// SubBytes then MixColumns (coefficients 2, 1, 1, 3 down the column of a row-0 byte).
constexpr WordTable MakeEncryptionTable(int row) {
    WordTable table{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t s = kSbox[x];
        table[x] = RotateWord(Column(Multiply(s, 2), s, s, Multiply(s, 3)), 8 * row);
    }
    return table;
}

// InvMixColumns alone (coefficients 0e, 09, 0d, 0b down the column of a row-0 byte).
constexpr WordTable MakeInvMixTable(int row) {
    WordTable table{};
    for (int x = 0; x < 256; ++x) {
        const auto b = static_cast<std::uint8_t>(x);
        table[x] = RotateWord(
            Column(Multiply(b, 0x0E), Multiply(b, 0x09), Multiply(b, 0x0D), Multiply(b, 0x0B)), 8 * row);
    }
    return table;
}

inline constexpr std::array<WordTable, 4> kEncryption = {MakeEncryptionTable(0), MakeEncryptionTable(1),
                                                         MakeEncryptionTable(2), MakeEncryptionTable(3)};
inline constexpr std::array<WordTable, 4> kInvMix = {MakeInvMixTable(0), MakeInvMixTable(1),
                                                     MakeInvMixTable(2), MakeInvMixTable(3)};

}  // namespace veilscript::aes_tables
