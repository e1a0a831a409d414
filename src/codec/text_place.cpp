/*
 * Turns an index into a text into the line, column and code point found there. Both
 * PlaceOfCharacter overloads let CountUpTo walk what precedes the index, then read the character
 * at it; FindFirstNonAnsiChar finds the index itself. Each call counts from the start of the text,
 * so no state is kept.
 */
#include "codec/text_place.h"

namespace veilscript {
namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Counts lines and characters up to index; a CR LF pair is one break, counted at its CR.
template <typename Character>
CharacterPlace CountUpTo(std::basic_string_view<Character> text, std::size_t index) {
    CharacterPlace place;
    for (std::size_t i = 0; i < index && i < text.size(); ++i) {
        const Character unit = text[i];
        if (unit == Character('\r') || unit == Character('\n')) {
            if (unit == Character('\r') && i + 1 < index && text[i + 1] == Character('\n')) {
                ++i;
            }
            ++place.line;
            place.column = 1;
        } else if constexpr (sizeof(Character) == 2) {
            // The low half of a pair is no character of its own.
            if (!(IsLowSurrogate(unit) && i > 0 && IsHighSurrogate(text[i - 1]))) {
                ++place.column;
            }
        } else {
            ++place.column;
        }
    }
    return place;
}

}  // namespace

CharacterPlace PlaceOfCharacter(std::u16string_view text, std::size_t index) {
    CharacterPlace place = CountUpTo(text, index);
    // At the end of the text there is no character to read, so codePoint stays 0.
    if (index < text.size()) {
        const char16_t unit = text[index];
        place.codePoint = unit;
        if (IsHighSurrogate(unit) && index + 1 < text.size() && IsLowSurrogate(text[index + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            place.codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                              (static_cast<char32_t>(text[index + 1]) - 0xDC00);
        }
    }
    return place;
}

CharacterPlace PlaceOfCharacter(std::string_view text, std::size_t index) {
    CharacterPlace place = CountUpTo(text, index);
    if (index < text.size()) {
        // Going through unsigned char keeps E9 at 0xE9 where char is signed.
        place.codePoint = static_cast<unsigned char>(text[index]);
    }
    return place;
}

std::optional<CharacterPlace> FindFirstNonAnsiChar(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Surrogates are above 0xFF too, so a pair is met at its high half and reported as one
        // whole character.
        if (text[i] > 0xFF) {
            return PlaceOfCharacter(text, i);
        }
    }
    return std::nullopt;
}

}  // namespace veilscript
