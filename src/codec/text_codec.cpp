#include "codec/text_codec.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace veilscript {
namespace {

// Upper case within Latin-1. The three letters whose upper case lies outside Latin-1 (µ, ß, ÿ)
// are left as they are: no alphabet byte can be their upper-case form, so they can only ever
// match themselves, exactly as with the full mapping.
constexpr unsigned char LatinUpper(unsigned char c) {
    const bool asciiLower = c >= 'a' && c <= 'z';
    const bool latinLower = c >= 0xE0 && c <= 0xFE && c != 0xF7;
    return asciiLower || latinLower ? static_cast<unsigned char>(c - 0x20) : c;
}

// Everything the three operations need to know about one alphabet, indexed by byte value or by
// Latin-1 character, so the inner loops neither search nor branch on the alphabet.
struct AlphabetTables {
    std::array<std::array<char, 2>, 256> symbolPairs{};
    std::array<std::uint8_t, 256> values{};  // 0 for characters outside the alphabet
    std::array<bool, 256> legal{};
};

constexpr AlphabetTables BuildTables(Alphabet alphabet) {
    AlphabetTables tables;
    for (int byte = 0; byte < 256; ++byte) {
        tables.symbolPairs[byte] = {alphabet[byte >> 4], alphabet[byte & 0x0F]};
    }
    // Walk the alphabet backwards so that, should a character occur twice, its first position wins.
    for (int position = 15; position >= 0; --position) {
        const unsigned char symbol = LatinUpper(static_cast<unsigned char>(alphabet[position]));
        for (int character = 0; character < 256; ++character) {
            if (LatinUpper(static_cast<unsigned char>(character)) == symbol) {
                tables.values[character] = static_cast<std::uint8_t>(position);
                tables.legal[character] = true;
            }
        }
    }
    return tables;
}

constexpr AlphabetTables kHexTables = BuildTables(kAlphabetHex);
constexpr AlphabetTables kLettersTables = BuildTables(kAlphabetLetters);
constexpr AlphabetTables kSymbolsTables = BuildTables(kAlphabetSymbols);

// The built-in alphabets use tables made at compile time; any other alphabet gets its tables
// built into the caller's scratch space.
const AlphabetTables& TablesFor(Alphabet alphabet, std::optional<AlphabetTables>& scratch) {
    assert(alphabet.size() == 16);
    if (alphabet == kAlphabetHex) return kHexTables;
    if (alphabet == kAlphabetLetters) return kLettersTables;
    if (alphabet == kAlphabetSymbols) return kSymbolsTables;
    return scratch.emplace(BuildTables(alphabet));
}

}  // namespace

std::optional<Alphabet> AlphabetForItem(int item) {
    switch (item) {
        case 0:
            return kAlphabetHex;
        case 1:
            return kAlphabetLetters;
        case 2:
            return kAlphabetSymbols;
        default:
            return std::nullopt;
    }
}

std::string WideToAnsi(std::u16string_view text) {
    std::string bytes(text.size(), '\0');
    std::transform(text.begin(), text.end(), bytes.begin(),
                   [](char16_t unit) { return static_cast<char>(unit & 0xFF); });
    return bytes;
}

std::u16string AnsiToWide(std::string_view text) {
    std::u16string wide(text.size(), u'\0');
    std::transform(text.begin(), text.end(), wide.begin(),
                   [](char byte) { return static_cast<char16_t>(static_cast<unsigned char>(byte)); });
    return wide;
}

bool HasNonAnsiChars(std::u16string_view text) {
    // Equivalent to comparing the text with its round trip through 8-bit text, without the copies.
    return std::any_of(text.begin(), text.end(), [](char16_t unit) { return unit > 0xFF; });
}

std::string EncodeToSymbols(std::string_view bytes, Alphabet alphabet) {
    std::optional<AlphabetTables> scratch;
    const auto& pairs = TablesFor(alphabet, scratch).symbolPairs;
    std::string symbols(bytes.size() * 2, '\0');
    char* out = symbols.data();
    for (const char byte : bytes) {
        std::memcpy(out, pairs[static_cast<unsigned char>(byte)].data(), 2);
        out += 2;
    }
    return symbols;
}

std::string DecodeFromSymbols(std::string_view symbols, Alphabet alphabet) {
    std::optional<AlphabetTables> scratch;
    const auto& values = TablesFor(alphabet, scratch).values;
    const auto valueOf = [&values](char symbol) { return values[static_cast<unsigned char>(symbol)]; };

    std::string bytes((symbols.size() + 1) / 2, '\0');
    const std::size_t pairCount = symbols.size() / 2;
    for (std::size_t i = 0; i < pairCount; ++i) {
        bytes[i] = static_cast<char>(valueOf(symbols[2 * i]) << 4 | valueOf(symbols[2 * i + 1]));
    }
    if (symbols.size() % 2 != 0) {
        bytes.back() = static_cast<char>(valueOf(symbols.back()));
    }
    return bytes;
}

std::u16string FindIllegalChars(std::u16string_view text, Alphabet alphabet) {
    std::optional<AlphabetTables> scratch;
    const auto& legal = TablesFor(alphabet, scratch).legal;
    std::u16string illegal;
    for (const char16_t character : text) {
        // A character above Latin-1 never matches: 8-bit text could not even carry it.
        if (character > 0xFF || !legal[character]) illegal.push_back(character);
    }
    return illegal;
}

bool IsSymbolText(std::string_view text, Alphabet alphabet) {
    std::optional<AlphabetTables> scratch;
    const auto& legal = TablesFor(alphabet, scratch).legal;
    return std::all_of(text.begin(), text.end(),
                       [&legal](char byte) { return legal[static_cast<unsigned char>(byte)]; });
}

std::u16string WithoutCodeWhitespace(std::u16string_view code) {
    std::u16string kept;
    kept.reserve(code.size());
    for (const char16_t character : code) {
        if (!IsCodeWhitespace(character)) kept.push_back(character);
    }
    return kept;
}

namespace {

template <typename Character>
bool HasOddSymbolCount(std::basic_string_view<Character> code) {
    const auto symbols = std::count_if(code.begin(), code.end(), [](Character character) {
        return !IsCodeWhitespace(static_cast<std::make_unsigned_t<Character>>(character));
    });
    return IsIncompleteSymbolCount(static_cast<std::uint64_t>(symbols));
}

template <typename Character>
std::size_t FirstIllegal(std::basic_string_view<Character> code, Alphabet alphabet) {
    std::optional<AlphabetTables> scratch;
    const auto& legal = TablesFor(alphabet, scratch).legal;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const auto character = static_cast<std::make_unsigned_t<Character>>(code[i]);
        if (IsCodeWhitespace(character)) continue;
        if (character > 0xFF || !legal[character]) return i;
    }
    return std::basic_string_view<Character>::npos;
}

}  // namespace

std::size_t FindFirstIllegalChar(std::u16string_view code, Alphabet alphabet) {
    return FirstIllegal(code, alphabet);
}
std::size_t FindFirstIllegalChar(std::string_view code, Alphabet alphabet) {
    return FirstIllegal(code, alphabet);
}

bool IsIncompleteCode(std::u16string_view code, Alphabet alphabet) {
    return HasOddSymbolCount(code) && FirstIllegal(code, alphabet) == std::u16string_view::npos;
}
bool IsIncompleteCode(std::string_view code, Alphabet alphabet) {
    return HasOddSymbolCount(code) && FirstIllegal(code, alphabet) == std::string_view::npos;
}

namespace {

constexpr std::array<const AlphabetTables*, 3> kListTables{&kHexTables, &kLettersTables, &kSymbolsTables};

// The item of the alphabet that holds a Latin-1 character, or -1.
constexpr std::array<std::int8_t, 256> BuildItemOfCharacter() {
    std::array<std::int8_t, 256> items{};
    for (int character = 0; character < 256; ++character) {
        items[character] = -1;
        for (int item = 0; item < static_cast<int>(kListTables.size()); ++item) {
            if (kListTables[item]->legal[character]) items[character] = static_cast<std::int8_t>(item);
        }
    }
    return items;
}

constexpr std::array<std::int8_t, 256> kItemOfCharacter = BuildItemOfCharacter();

}  // namespace

void AlphabetGuess::See(char32_t character) {
    if (ruledOut_ || IsCodeWhitespace(character)) return;
    const int item = character > 0xFF ? -1 : kItemOfCharacter[character];
    if (item < 0 || (item_ >= 0 && item != item_) || AlphabetForItem(item) == chosen_) {
        ruledOut_ = true;
        return;
    }
    item_ = item;
}

void AlphabetGuess::Feed(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size() && !ruledOut_; ++i) {
        See(static_cast<unsigned char>(piece[i]));
    }
}

void AlphabetGuess::Feed(std::u16string_view piece) {
    for (std::size_t i = 0; i < piece.size() && !ruledOut_; ++i) {
        See(piece[i]);
    }
}

// Invalid UTF-8 is no symbol of any alphabet: a stray continuation or lead byte rules out, as it
// would be refused by any alphabet.
void AlphabetGuess::FeedUtf8(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size() && !ruledOut_; ++i) {
        const auto byte = static_cast<unsigned char>(piece[i]);
        if (pendingBytes_ > 0) {
            if ((byte & 0xC0) != 0x80) {
                ruledOut_ = true;
                return;
            }
            pending_ = pending_ << 6 | (byte & 0x3F);
            if (--pendingBytes_ == 0) See(pending_);
        } else if (byte < 0x80) {
            See(byte);
        } else if ((byte & 0xE0) == 0xC0) {
            pending_ = byte & 0x1F;
            pendingBytes_ = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            pending_ = byte & 0x0F;
            pendingBytes_ = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            pending_ = byte & 0x07;
            pendingBytes_ = 3;
        } else {
            ruledOut_ = true;
        }
    }
}

std::optional<int> AlphabetGuess::OtherItem() const {
    if (ruledOut_ || pendingBytes_ > 0 || item_ < 0) return std::nullopt;
    return item_;
}

std::optional<int> DetectOtherAlphabet(std::string_view code, Alphabet chosen) {
    AlphabetGuess guess(chosen);
    guess.Feed(code);
    return guess.OtherItem();
}

std::optional<int> DetectOtherAlphabet(std::u16string_view code, Alphabet chosen) {
    AlphabetGuess guess(chosen);
    guess.Feed(code);
    return guess.OtherItem();
}

}  // namespace veilscript
