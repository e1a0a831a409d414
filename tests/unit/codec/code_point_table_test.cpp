#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "codec/text_codec.h"
#include "codec/text_place.h"

namespace veilscript {
namespace {

// Characters that take two UTF-16 units, at the edges of the surrogate ranges, and two beyond
// Latin-1 whose low byte is a hex digit ("0" and "A"): each must stay one character, named by its
// own code point, and never pass for a symbol.
struct CodePointCase {
    char32_t codePoint;
    std::u16string units;
};

const CodePointCase kCodePoints[] = {
    {U'\U00010000', u"\xD800\xDC00"}, {U'\U000103FF', u"\xD800\xDFFF"}, {U'\U0001F3FF', u"\xD83C\xDFFF"},
    {U'\U0010FFFF', u"\xDBFF\xDFFF"}, {U'\u0130', u"\u0130"},           {U'\u0141', u"\u0141"},
};

void PrintTo(const CodePointCase& c, std::ostream* out) { *out << "U+" << std::hex << unsigned(c.codePoint); }

class CodePointTableTest : public testing::TestWithParam<CodePointCase> {};

INSTANTIATE_TEST_SUITE_P(BeyondLatin1, CodePointTableTest, testing::ValuesIn(kCodePoints),
                         [](const testing::TestParamInfo<CodePointCase>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "U%04X", unsigned(info.param.codePoint));
                             return std::string(name);
                         });

TEST_P(CodePointTableTest, IsOneCharacterForPlacesAndColumns) {
    const CodePointCase& c = GetParam();
    // "ab", the character twice, "c", a line break, then U+2019.
    const std::u16string text = u"ab" + c.units + c.units + u"c\r\n\u2019";
    const std::size_t size = c.units.size();
    const struct {
        std::size_t index;
        std::uint64_t line;
        std::uint64_t column;
        char32_t codePoint;
    } places[] = {
        {2, 1, 3, c.codePoint},
        {2 + size, 1, 4, c.codePoint},
        {2 + 2 * size, 1, 5, U'c'},
        {2 + 2 * size + 3, 2, 1, U'\u2019'},
    };
    for (const auto& [index, line, column, codePoint] : places) {
        const CharacterPlace place = PlaceOfCharacter(text, index);
        EXPECT_EQ(place.line, line) << index;
        EXPECT_EQ(place.column, column) << index;
        EXPECT_EQ(place.codePoint, codePoint) << index;
    }

    const auto first = FindFirstNonAnsiChar(u"\u00E9x" + c.units + u"\u2019");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->column, 3u);
    EXPECT_EQ(first->codePoint, c.codePoint);
}

TEST_P(CodePointTableTest, IsIllegalInEveryAlphabet) {
    const CodePointCase& c = GetParam();
    for (const Alphabet alphabet : {kAlphabetHex, kAlphabetLetters, kAlphabetSymbols}) {
        SCOPED_TRACE(std::string(alphabet));
        const std::u16string symbols = AnsiToWide(EncodeToSymbols("\x0A\xB1", alphabet));
        const std::u16string code = symbols.substr(0, 2) + u" " + c.units + symbols.substr(2);
        EXPECT_EQ(FindFirstIllegalChar(code, alphabet), 3u);
        EXPECT_EQ(FindIllegalChars(code, alphabet), u" " + c.units);
        EXPECT_EQ(FindIllegalChars(c.units, alphabet), c.units);
        // Were the character taken for a symbol, two symbols and it would be a code cut short.
        EXPECT_FALSE(IsIncompleteCode(symbols.substr(0, 2) + c.units, alphabet));
        EXPECT_FALSE(IsIncompleteCode(code, alphabet));
    }
}

}  // namespace
}  // namespace veilscript
