#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/text_codec.h"

namespace veilscript {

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

// Reads code text piece by piece: skips what the codec counts as whitespace in a code (blanks,
// tabs, CR, LF, and as UTF-8 the no-break spaces, the soft hyphen and the invisible characters,
// of two and three bytes, which may be split between pieces) wherever it stands, turns pairs of symbols
// (either letter case) into bytes, and stops at the first other character. An odd symbol left at the end
// gives a byte of its own value, as the codec does.
class SymbolDecoder {
public:
    explicit SymbolDecoder(Alphabet alphabet);

    // Worst case for output: size / 2 + 1 bytes. Returns the number of bytes written; after an
    // illegal character it writes nothing more.
    std::size_t Decode(const char* input, std::size_t size, char* output);
    // Call once after the last piece; writes at most one byte. A character cut short at the end
    // is found illegal here.
    std::size_t Finish(char* output);
    // Whether Finish found a symbol without its pair: the window reads it as a byte of its own,
    // the tool refuses such a code as incomplete.
    bool LeftOddSymbol() const { return leftOddSymbol_; }

    bool FoundIllegal() const { return foundIllegal_; }
    // The symbols read so far, whitespace not counted, up to the first illegal character: a
    // reader with a limit can tell that a code is too long before it has all of it.
    std::uint64_t SymbolsRead() const {
        return 2 * bytesMade_ + (highNibble_ != kNoHighNibble || leftOddSymbol_ ? 1 : 0);
    }
    // Offset in the whole input of the first illegal byte.
    std::uint64_t IllegalOffset() const { return illegalOffset_; }
    // The bytes from the illegal one on that the decoder has seen, up to the length of one UTF-8
    // character: enough to name the character, or a reader takes the rest from the input.
    std::string_view IllegalBytes() const { return {illegalBytes_.data(), illegalByteCount_}; }

private:
    static constexpr std::uint8_t kSkip = 0xFE;
    static constexpr std::uint8_t kIllegal = 0xFF;
    // The first byte of a character of several bytes that may be whitespace.
    static constexpr std::uint8_t kWhitespaceLead = 0xFD;
    static constexpr int kNoHighNibble = -1;

    // Takes the bytes of the character begun by a whitespace lead from input, starting at from;
    // returns where the input goes on. The character may end in a later piece.
    std::size_t TakeSequence(const char* input, std::size_t size, std::size_t from);
    void FoundIllegalAt(std::uint64_t offset, const char* bytes, std::size_t available);

    std::array<std::uint8_t, 256> values_{};
    // The character begun by a whitespace lead, while its bytes come in.
    std::array<char, 3> sequence_{};
    std::size_t sequenceHave_ = 0;
    std::size_t sequenceNeed_ = 0;
    std::uint64_t sequenceStart_ = 0;
    std::array<char, 4> illegalBytes_{};
    std::size_t illegalByteCount_ = 0;
    int highNibble_ = kNoHighNibble;
    std::uint64_t consumed_ = 0;
    std::uint64_t bytesMade_ = 0;  // by Decode, from pairs of symbols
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

}  // namespace veilscript
