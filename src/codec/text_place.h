#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veilscript {

// Where a refused character stands, as a user finds it in an editor: line and column from 1,
// with CR LF, a lone CR and a lone LF each ending one line, and columns counted in characters
// (a surrogate pair is one).
struct CharacterPlace {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    char32_t codePoint = 0;  // a lone surrogate is named by its own value
};

// The character that starts at index (a UTF-16 position, or a byte of 8-bit text) of text.
CharacterPlace PlaceOfCharacter(std::u16string_view text, std::size_t index);
CharacterPlace PlaceOfCharacter(std::string_view text, std::size_t index);

// The first character above U+00FF, the one kind 8-bit text cannot carry.
std::optional<CharacterPlace> FindFirstNonAnsiChar(std::u16string_view text);

// Whether a message may show the character itself; a blank, a control, a soft hyphen and most of
// what lies beyond Latin-1 (which may be invisible, combine with the quote mark or need a font)
// are named by code point only. Pictographs beyond the BMP (emoji), which every system has a
// font for and chat programs put into copied text, are shown, but not the skin-tone modifiers,
// which would join the quote mark before them.
constexpr bool IsShownAsItself(char32_t character) {
    const bool latin1 = (character > 0x20 && character < 0x7F) ||
                        (character > 0xA0 && character <= 0xFF && character != 0xAD);
    const bool pictograph =
        (character >= 0x1F300 && character <= 0x1F64F && !(character >= 0x1F3FB && character <= 0x1F3FF)) ||
        (character >= 0x1F680 && character <= 0x1F6FF) || (character >= 0x1F900 && character <= 0x1F9FF) ||
        (character >= 0x1FA70 && character <= 0x1FAFF);
    return latin1 || pictograph;
}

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

}  // namespace veilscript
