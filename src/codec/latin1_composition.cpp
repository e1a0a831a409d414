#include "codec/latin1_composition.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "codec/latin1_composition_tables.h"
#include "codec/text_codec.h"

namespace veilscript {
namespace {

using composition::kForms;
using composition::kLatin1Pairs;

// The pairs as a table read in two steps, as text decomposed by macOS or a phone has a mark in
// every few letters: which of the marks each character from U+0300 on is, and the Latin-1 letter
// each mark makes with each base letter. Every base is an ASCII letter and every mark lies below
// U+0340 and stands for itself; a table from a newer Unicode that breaks this stops the build.
constexpr char32_t kFirstMark = 0x0300;
constexpr std::size_t kMarkSpan = 0x40;
constexpr char32_t kFirstBase = 0x40;
constexpr std::size_t kBaseSpan = 0x40;
constexpr std::size_t kMostMarks = 8;

struct MarkTable {
    // One more than the mark's row, 0 for a character that is none of the marks.
    std::array<std::uint8_t, kMarkSpan> rowOf{};
    // 0 for a pair that makes no Latin-1 letter.
    std::array<std::array<std::uint8_t, kBaseSpan>, kMostMarks> composed{};
};

constexpr MarkTable MakeMarkTable() {
    MarkTable table;
    std::size_t rows = 0;
    for (const composition::Pair& pair : kLatin1Pairs) {
        const bool standsForItself =
            std::any_of(kForms.begin(), kForms.end(), [&](const composition::Form& form) {
                return form.character == pair.mark && form.form == pair.mark;
            });
        if (pair.mark < kFirstMark || pair.mark >= kFirstMark + kMarkSpan || pair.base < kFirstBase ||
            pair.base >= kFirstBase + kBaseSpan || pair.composed > 0xFF || !standsForItself) {
            throw "a composition pair the mark table cannot hold";
        }
        std::uint8_t& row = table.rowOf[pair.mark - kFirstMark];
        if (row == 0) {
            if (rows == kMostMarks) {
                throw "more marks than the mark table has rows";
            }
            row = static_cast<std::uint8_t>(++rows);
        }
        table.composed[row - 1][pair.base - kFirstBase] = static_cast<std::uint8_t>(pair.composed);
    }
    return table;
}

constexpr MarkTable kMarkTable = MakeMarkTable();

// One more than the row of the mark character is, 0 for any other character.
std::uint8_t MarkRowOf(char32_t character) {
    return character >= kFirstMark && character < kFirstMark + kMarkSpan
               ? kMarkTable.rowOf[character - kFirstMark]
               : 0;
}

// Which character above U+00FF stands for a Latin-1 character or a mark a Latin-1 letter is made
// with; nothing for all the others.
std::optional<char32_t> FormOf(char32_t character) {
    if (MarkRowOf(character) != 0) {
        return character;
    }
    const auto found =
        std::lower_bound(kForms.begin(), kForms.end(), character,
                         [](const composition::Form& form, char32_t c) { return form.character < c; });
    if (found == kForms.end() || found->character != character) {
        return std::nullopt;
    }
    return found->form;
}

// The letter base and mark compose to, when it is a Latin-1 one. A precomposed letter is never
// a base: a second mark would need a letter Latin-1 does not have.
std::optional<char32_t> ComposedOf(char32_t base, char32_t mark) {
    const std::uint8_t row = MarkRowOf(mark);
    if (row == 0 || base < kFirstBase || base >= kFirstBase + kBaseSpan) {
        return std::nullopt;
    }
    const std::uint8_t composed = kMarkTable.composed[row - 1][base - kFirstBase];
    if (composed == 0) {
        return std::nullopt;
    }
    return composed;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool Latin1Composer::AddBeyondLatin1(char32_t character, char*& out) {
    const std::optional<char32_t> form = FormOf(character);
    if (!form) {
        return false;
    }
    if (*form <= 0xFF) {
        return Add(*form, out);
    }
    // A mark: it belongs to the character held back.
    const std::optional<char32_t> composed = held_ == kNone ? std::nullopt : ComposedOf(held_, *form);
    if (!composed) {
        return false;
    }
    held_ = *composed;
    return true;
}

bool Latin1Composer::AddBeyondLatin1After(char* previous, char32_t character, char*& out) {
    const std::optional<char32_t> form = FormOf(character);
    if (!form) {
        return false;
    }
    if (*form <= 0xFF) {
        *out++ = static_cast<char>(*form);
        return true;
    }
    const std::optional<char32_t> composed =
        previous == nullptr ? std::nullopt : ComposedOf(static_cast<unsigned char>(*previous), *form);
    if (!composed) {
        return false;
    }
    *previous = static_cast<char>(*composed);
    return true;
}

void Latin1Composer::Finish(char*& out) {
    if (held_ != kNone) {
        *out++ = static_cast<char>(held_);
        held_ = kNone;
    }
}

void Latin1Composer::Forget() {
    // A store the optimiser may not drop because the composer is about to go.
    *static_cast<volatile char32_t*>(&held_) = kNone;
}

std::size_t ComposeLatin1(std::u16string_view text, std::string& latin1) {
    latin1.assign(text.size(), '\0');
    if (!HasNonAnsiChars(text)) {
        std::transform(text.begin(), text.end(), latin1.begin(),
                       [](char16_t unit) { return static_cast<char>(unit); });
        return std::u16string_view::npos;
    }
    Latin1Composer composer;
    char* out = latin1.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t character = text[i];
        const bool pair = IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
        if (pair) {
            character =
                0x10000 + ((character - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
        }
        if (!composer.Add(character, out)) {
            return i;
        }
        i += pair ? 1 : 0;
    }
    composer.Finish(out);
    latin1.resize(static_cast<std::size_t>(out - latin1.data()));
    return std::u16string_view::npos;
}

std::size_t CodeAsLatin1(std::u16string_view code, std::string& latin1) {
    latin1.clear();
    latin1.reserve(code.size());
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char16_t unit = code[i];
        if (unit <= 0xFF) {
            latin1.push_back(static_cast<char>(unit));
        } else if (!IsCodeWhitespace(unit)) {
            return i;
        }
    }
    return std::u16string_view::npos;
}

}  // namespace veilscript
