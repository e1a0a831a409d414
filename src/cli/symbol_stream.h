#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/text_codec.h"

namespace veilscript::cli {

// Writes bytes as symbols of an alphabet. The table is taken from the codec once, so the tool
// writes exactly what the window writes.
class SymbolEncoder {
public:
    explicit SymbolEncoder(Alphabet alphabet);

    // Writes exactly 2 * size symbols.
    void Encode(const char* input, std::size_t size, char* output) const;

private:
    std::array<std::array<char, 2>, 256> pairs_{};
    // The symbol of each 4-bit value, for the vector path; set only when the pairs are made of
    // them, high half first, as every codec alphabet is.
    std::array<char, 16> symbols_{};
    bool vectorPath_ = false;
};

// Reads code text piece by piece: skips ASCII blanks, tabs, CR and LF wherever they stand, turns
// pairs of symbols (either letter case) into bytes, and stops at the first other character. An
// odd symbol left at the end gives a byte of its own value, as the codec does.
class SymbolDecoder {
public:
    explicit SymbolDecoder(Alphabet alphabet);

    // Worst case for output: size / 2 + 1 bytes. Returns the number of bytes written; after an
    // illegal character it writes nothing more.
    std::size_t Decode(const char* input, std::size_t size, char* output);
    // Call once after the last piece; writes at most one byte.
    std::size_t Finish(char* output);
    // Whether Finish found a symbol without its pair: the window reads it as a byte of its own,
    // the tool refuses such a code as incomplete.
    bool LeftOddSymbol() const { return leftOddSymbol_; }

    bool FoundIllegal() const { return foundIllegal_; }
    // Offset in the whole input of the first illegal byte.
    std::uint64_t IllegalOffset() const { return illegalOffset_; }

private:
    static constexpr std::uint8_t kSkip = 0xFE;
    static constexpr std::uint8_t kIllegal = 0xFF;
    static constexpr int kNoHighNibble = -1;

    std::array<std::uint8_t, 256> values_{};
    int highNibble_ = kNoHighNibble;
    std::uint64_t consumed_ = 0;
    bool foundIllegal_ = false;
    bool leftOddSymbol_ = false;
    std::uint64_t illegalOffset_ = 0;
};

struct DecodedCode {
    std::string bytes;
    bool illegal = false;
    bool oddSymbol = false;
};

// Whole-text form of SymbolDecoder.
DecodedCode DecodeCodeText(std::string_view code, Alphabet alphabet);

}  // namespace veilscript::cli
