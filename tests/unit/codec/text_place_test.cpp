#include "codec/text_place.h"

#include <gtest/gtest.h>

#include <string>

#include "codec/text_codec.h"

namespace veilscript {
namespace {

using namespace std::string_literals;

// Each of CR LF, lone CR and lone LF ends one line; a surrogate pair is one column.
TEST(PlaceOfCharacter, CountsLinesAndColumnsAsAnEditorShowsThem) {
    const struct {
        std::u16string text;
        std::size_t index;
        std::uint64_t line;
        std::uint64_t column;
        char32_t codePoint;
    } cases[] = {
        {u"a", 0, 1, 1, U'a'},
        {u"abc", 2, 1, 3, U'c'},
        {u"ab\r\ncd", 5, 2, 2, U'd'},
        {u"ab\rcd", 3, 2, 1, U'c'},
        {u"ab\ncd", 4, 2, 2, U'd'},
        {u"\r\n\r\n\n\rx", 6, 5, 1, U'x'},
        {u"\n\rx", 2, 3, 1, U'x'},
        {u"a\r\n", 1, 1, 2, U'\r'},
        {u"\U0001F600x", 2, 1, 2, U'x'},
        {u"\U0001F600x", 0, 1, 1, U'\U0001F600'},
        {u"a\xD800"
         "b"s,
         1, 1, 2, 0xD800},  // a lone high surrogate
        {u"\xDC00"
         "b"s,
         1, 1, 2, U'b'},  // a lone low surrogate counts as a character
        {u"a\0b"s, 2, 1, 3, U'b'},
        {u"It is\r\nthe king\u2019s", 15, 2, 9, U'\u2019'},
    };
    for (const auto& [text, index, line, column, codePoint] : cases) {
        const CharacterPlace place = PlaceOfCharacter(text, index);
        EXPECT_EQ(place.line, line) << index;
        EXPECT_EQ(place.column, column) << index;
        EXPECT_EQ(place.codePoint, codePoint) << index;
        if (!HasNonAnsiChars(text)) {
            const CharacterPlace bytePlace = PlaceOfCharacter(std::string_view(WideToAnsi(text)), index);
            EXPECT_EQ(bytePlace.line, line) << index;
            EXPECT_EQ(bytePlace.column, column) << index;
            EXPECT_EQ(bytePlace.codePoint, codePoint) << index;
        }
    }
}

TEST(FindFirstNonAnsiChar, PlacesTheFirstCharacterAboveLatin1) {
    EXPECT_FALSE(FindFirstNonAnsiChar(u"").has_value());
    EXPECT_FALSE(FindFirstNonAnsiChar(u"Smörgås\r\n\u00FF").has_value());

    const auto quote = FindFirstNonAnsiChar(u"one\r\ntwo\rthree\nI\u2019m \u20AC");
    ASSERT_TRUE(quote.has_value());
    EXPECT_EQ(quote->line, 4u);
    EXPECT_EQ(quote->column, 2u);
    EXPECT_EQ(quote->codePoint, U'\u2019');

    // The accented letter is within Latin-1 and just takes up a column. The emoji must come back
    // as one code point, joined from its two surrogates.
    const auto emoji = FindFirstNonAnsiChar(u"\u00E9\U0001F600");
    ASSERT_TRUE(emoji.has_value());
    EXPECT_EQ(emoji->column, 2u);
    EXPECT_EQ(emoji->codePoint, U'\U0001F600');
}

TEST(IsShownAsItself, KeepsInvisibleCharactersToTheirCodePoints) {
    for (const char32_t shown : {U'!', U'a', U'~', U'\u00A1', U'\u00E9', U'\u00FF'}) {
        EXPECT_TRUE(IsShownAsItself(shown)) << static_cast<unsigned>(shown);
    }
    for (const char32_t hidden :
         {U'\0', U' ', U'\t', U'\x7F', U'\x85', U'\u00A0', U'\u00AD', U'\u200B', U'\u2019'}) {
        EXPECT_FALSE(IsShownAsItself(hidden)) << static_cast<unsigned>(hidden);
    }
}

}  // namespace
}  // namespace veilscript
