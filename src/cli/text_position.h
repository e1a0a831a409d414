#pragma once

#include <cstddef>
#include <cstdint>

namespace veilscript::cli {

// Follows an input read piece by piece, so that a refused character can be named by line and
// column instead of by a byte offset nobody can find in an editor. LF, CR LF and a lone CR each
// end a line, as editors count them.
class TextPosition {
public:
    // A code is ASCII up to its first refused character, but for the whitespace beyond ASCII the
    // codec skips (no-break spaces, invisible characters), so its columns are byte counts less
    // the continuation bytes of those. Text has characters of several bytes: the characters after a piece's
    // last line break are counted as it passes.
    explicit TextPosition(bool asciiBeforeRefusal) : ascii_(asciiBeforeRefusal) {}

    // Takes the next piece of the input; only counts are kept.
    void Advance(const char* data, std::size_t size);

    struct Place {
        std::uint64_t line = 1;
        std::uint64_t column = 1;
    };
    // Line and column (from 1, columns in characters) of the character that starts at offset in
    // the whole input. The offset lies in data, the piece not yet advanced over, or before it when
    // a character was split between two pieces.
    Place Locate(std::uint64_t offset, const char* data, std::size_t size);

private:
    bool ascii_;
    std::uint64_t advanced_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t lineStart_ = 0;
    // Characters of the current line in the pieces already passed (text only).
    std::uint64_t charactersInLine_ = 0;
    // Bytes of the current line that continue a character (codes only).
    std::uint64_t continuationsInLine_ = 0;
    // The last byte passed was a CR: a LF at the start of the next piece ends no other line.
    bool afterCarriageReturn_ = false;
};

}  // namespace veilscript::cli
