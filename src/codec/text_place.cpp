#include "codec/text_place.h"

#include <cstring>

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

bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::uint64_t CountCharacters(const char* data, std::size_t size) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        count += StartsCharacter(data[i]) ? 1 : 0;
    }
    return count;
}

// In a code before its first refused character the only bytes that continue a character are
// those of the whitespace the codec skips beyond ASCII (no-break spaces, invisible characters).
std::uint64_t CountContinuations(const char* data, std::size_t size) {
    std::uint64_t count = 0;
    std::size_t i = 0;
    // Eight bytes at a time, which are mostly all ASCII and passed over whole.
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        if ((word & 0x8080808080808080U) == 0) {
            continue;
        }
        for (std::size_t k = i; k < i + 8; ++k) {
            count += StartsCharacter(data[k]) ? 0 : 1;
        }
    }
    for (; i < size; ++i) {
        count += StartsCharacter(data[i]) ? 0 : 1;
    }
    return count;
}

const char* Find(const char* from, const char* end, char byte) {
    return static_cast<const char*>(std::memchr(from, byte, static_cast<std::size_t>(end - from)));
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

void TextPosition::Advance(const char* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    const char* end = data + size;
    const char* tail = data;
    if (afterCarriageReturn_ && *data == '\n') {
        // The second half of a CR LF: the line began after the CR and begins again after this.
        tail = data + 1;
        lineStart_ = advanced_ + 1;
    }
    const char* lineFeed = Find(tail, end, '\n');
    const char* carriageReturn = Find(tail, end, '\r');
    while (lineFeed != nullptr || carriageReturn != nullptr) {
        const char* lineBreak =
            carriageReturn == nullptr || (lineFeed != nullptr && lineFeed < carriageReturn) ? lineFeed
                                                                                            : carriageReturn;
        tail = lineBreak + 1;
        if (*lineBreak == '\r' && tail < end && *tail == '\n') {
            ++tail;
        }
        ++line_;
        lineStart_ = advanced_ + static_cast<std::uint64_t>(tail - data);
        charactersInLine_ = 0;
        continuationsInLine_ = 0;
        if (lineFeed != nullptr && lineFeed < tail) {
            lineFeed = Find(tail, end, '\n');
        }
        if (carriageReturn != nullptr && carriageReturn < tail) {
            carriageReturn = Find(tail, end, '\r');
        }
    }
    const auto rest = static_cast<std::size_t>(end - tail);
    if (ascii_) {
        continuationsInLine_ += CountContinuations(tail, rest);
    } else {
        charactersInLine_ += CountCharacters(tail, rest);
    }
    afterCarriageReturn_ = end[-1] == '\r';
    advanced_ += size;
}

TextPosition::Place TextPosition::Locate(std::uint64_t offset, const char* data, std::size_t size) {
    if (offset < advanced_) {
        // Only a character of several bytes splits between pieces, and it is the last one
        // counted in the earlier piece; in a code, the bytes of it that piece holds after its
        // first were counted as continuations before it.
        const std::uint64_t ownContinuations = advanced_ - offset - 1;
        return {line_, ascii_ ? offset - lineStart_ + 1 - (continuationsInLine_ - ownContinuations)
                              : charactersInLine_};
    }
    const auto within = static_cast<std::size_t>(offset - advanced_);
    Advance(data, within < size ? within : size);
    return {line_, ascii_ ? offset - lineStart_ + 1 - continuationsInLine_ : charactersInLine_ + 1};
}

}  // namespace veilscript
