#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/latin1_composition.h"

namespace veilscript {

enum class TextProblem { None, NonAnsi, InvalidUtf8 };

// UTF-8 to 8-bit text, one byte per character U+0000 ... U+00FF after canonical composition (a
// letter and a combining mark become the Latin-1 letter, as in the window), fed in pieces of any
// size: a character split between two pieces is carried over, and the last character of a piece
// waits for the next piece in case a mark follows. With expandBareLineFeeds a LF that does not
// follow a CR becomes CR LF, so lines typed on Linux give the bytes the window gives.
class Utf8ToAnsiConverter {
public:
    explicit Utf8ToAnsiConverter(bool expandBareLineFeeds) : expandBareLineFeeds_(expandBareLineFeeds) {}

    // Room for output: 2 * size bytes; without expandBareLineFeeds, size bytes for the first
    // piece and size + 1 for a later one. Beyond the bytes it gives, that room may be written as
    // scratch. Returns the number of bytes given; after a problem it gives nothing more.
    std::size_t Convert(const char* input, std::size_t size, char* output);
    // Call once after the last piece: an input that stops inside a character is invalid.
    // Writes at most one byte, the character still waiting.
    std::size_t Finish(char* output);

    TextProblem Problem() const { return problem_; }
    // Offset in the whole input of the byte that revealed invalid UTF-8, or of the first byte
    // of the character composition refused.
    std::uint64_t ProblemOffset() const { return problemOffset_; }
    // Offset of the first byte of the character the problem is in: the start of a sequence cut
    // short or the byte that fits no sequence, for a reader to be shown where it is.
    std::uint64_t ProblemStart() const { return problemStart_; }
    // The character that was refused, always one above U+00FF.
    char32_t ProblemCharacter() const { return problemCharacter_; }

private:
    void Fail(TextProblem problem, std::uint64_t offset);

    bool expandBareLineFeeds_;
    bool lastWasCarriageReturn_ = false;
    // Inside a multi-byte character: bytes still due, the value so far, the range the next one
    // must fall in (narrower after E0, ED, F0 and F4, which rules out overlong forms and surrogates).
    int pending_ = 0;
    std::uint32_t codePoint_ = 0;
    std::uint8_t nextLow_ = 0x80;
    std::uint8_t nextHigh_ = 0xBF;
    std::uint64_t characterStart_ = 0;
    Latin1Composer composer_;
    std::uint64_t consumed_ = 0;
    TextProblem problem_ = TextProblem::None;
    std::uint64_t problemOffset_ = 0;
    std::uint64_t problemStart_ = 0;
    char32_t problemCharacter_ = 0;
};

// 8-bit text back to UTF-8, each byte the character of the same value; with
// collapseCarriageReturnLineFeeds every CR LF becomes LF (a CR at the end of a piece waits for the
// next one).
class AnsiToUtf8Converter {
public:
    explicit AnsiToUtf8Converter(bool collapseCarriageReturnLineFeeds)
        : collapse_(collapseCarriageReturnLineFeeds) {}

    // Worst case for output: 2 * size + 1 bytes.
    std::size_t Convert(const char* input, std::size_t size, char* output);
    // Writes at most one byte: a CR still held back.
    std::size_t Finish(char* output);

private:
    bool collapse_;
    bool heldCarriageReturn_ = false;
};

struct AnsiText {
    std::string bytes;
    TextProblem problem = TextProblem::None;
    std::uint64_t problemOffset = 0;
    char32_t problemCharacter = 0;
};

// How many bytes the UTF-8 character that starts with lead has (1 for a byte that starts none).
std::size_t Utf8SequenceLength(char lead);
// The character bytes start with, if they start with a whole valid UTF-8 character.
std::optional<char32_t> FirstUtf8Character(std::string_view bytes);

// Whole-text forms of the two converters.
AnsiText Utf8ToAnsi(std::string_view utf8, bool expandBareLineFeeds);
std::string AnsiToUtf8(std::string_view ansi, bool collapseCarriageReturnLineFeeds);

}  // namespace veilscript
