#include "system/text_forms.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace veilscript {
namespace {

// The expected texts are views of string literals, which live as long as the program, so copies of
// a case stay valid.
struct GroupedCase {
    std::int64_t value;
    std::u16string_view expected;
};

class FormatGroupedTest : public testing::TestWithParam<GroupedCase> {};

TEST_P(FormatGroupedTest, WritesAbsoluteValueInGroupsOfThree) {
    EXPECT_EQ(FormatGrouped(GetParam().value, u","), GetParam().expected);
}

// The sign is dropped, so -1000 and 1000 read the same. The smallest 64-bit value has no positive
// counterpart in its own type; its size, 9,223,372,036,854,775,808, can only be reached through
// unsigned arithmetic, as a plain negation would overflow.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatGroupedTest,
    testing::Values(GroupedCase{0, u"0"}, GroupedCase{7, u"7"}, GroupedCase{999, u"999"},
                    GroupedCase{1000, u"1,000"}, GroupedCase{-1, u"1"}, GroupedCase{-5, u"5"},
                    GroupedCase{-1000, u"1,000"}, GroupedCase{1234567, u"1,234,567"},
                    GroupedCase{100000, u"100,000"}, GroupedCase{4294967295, u"4,294,967,295"},
                    GroupedCase{500105249024, u"500,105,249,024"},
                    GroupedCase{std::numeric_limits<std::int64_t>::max(), u"9,223,372,036,854,775,807"},
                    GroupedCase{std::numeric_limits<std::int64_t>::min(), u"9,223,372,036,854,775,808"}));

TEST(FormatGrouped, UsesTheGivenSeparatorWhateverItsLength) {
    // The separator is a text, not a single character: it may be empty or longer than one unit,
    // and it is inserted whole between groups.
    EXPECT_EQ(FormatGrouped(1234567, u"\u00A0"), u"1\u00A0234\u00A0567");
    EXPECT_EQ(FormatGrouped(1234567, u""), u"1234567");
    EXPECT_EQ(FormatGrouped(1234567, u". "), u"1. 234. 567");
}

// The separator is read once per run, so the scenario runs in a fresh copy of this program.
TEST(FormatGrouped, UninstalledOrPlainLocaleFallsBackToComma) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first name stands for a locale that can't be loaded, the second for one that defines no
    // thousands separator. LC_ALL is removed in the child because it would take precedence over
    // LC_NUMERIC.
    for (const char* locale : {"xx_YY.UTF-8", "C"}) {
        EXPECT_EXIT(
            {
                unsetenv("LC_ALL");
                setenv("LC_NUMERIC", locale, 1);
                std::exit(FormatGrouped(1234567) == u"1,234,567" ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << locale;
    }
}

// The width is a minimum and counts the minus sign: -5 at width 3 becomes "-05", with the zero
// after the sign.
TEST(ZeroPad, FillsToWidthButNeverCuts) {
    EXPECT_EQ(ZeroPad(7, 2), u"07");
    EXPECT_EQ(ZeroPad(123, 2), u"123");
    EXPECT_EQ(ZeroPad(5, 4), u"0005");
    EXPECT_EQ(ZeroPad(0, 2), u"00");
    EXPECT_EQ(ZeroPad(42, 0), u"42");
    EXPECT_EQ(ZeroPad(-5, 3), u"-05");
}

TEST(HexUpper, MinimumDigitsNoPrefix) {
    // 1053 is 41D in hex, three digits, so a minimum of two neither pads nor cuts it.
    EXPECT_EQ(HexUpper(1053, 2), u"41D");
    EXPECT_EQ(HexUpper(10, 2), u"0A");
    EXPECT_EQ(HexUpper(0, 4), u"0000");
    // Zero still gives one digit when no minimum is asked for.
    EXPECT_EQ(HexUpper(0, 0), u"0");
    EXPECT_EQ(HexUpper(0xFFFFFFFF, 4), u"FFFFFFFF");
    EXPECT_EQ(HexUpper(0xabcdef, 1), u"ABCDEF");
}

struct CapitalizeCase {
    std::u16string_view text;
    std::u16string_view delimiters;
    std::u16string_view expected;
};

class CapitalizeWordsTest : public testing::TestWithParam<CapitalizeCase> {};

// The rest of each word is lowered, not left alone: "DECEMBER" becomes "December". Letters outside
// ASCII follow the same rule, so "ÖSTER ÄNG" becomes "Öster Äng".
TEST_P(CapitalizeWordsTest, CasesEachWord) {
    EXPECT_EQ(CapitalizeWords(GetParam().text, GetParam().delimiters), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, CapitalizeWordsTest,
    testing::Values(
        CapitalizeCase{u"onsdag", u" ", u"Onsdag"}, CapitalizeCase{u"måndag", u" ", u"Måndag"},
        CapitalizeCase{u"la marche", u" ", u"La Marche"}, CapitalizeCase{u"DECEMBER", u" ", u"December"},
        CapitalizeCase{u"ÅR 2012", u" ", u"År 2012"}, CapitalizeCase{u"ÖSTER ÄNG", u" ", u"Öster Äng"},
        CapitalizeCase{u"édith piaf", u" ", u"Édith Piaf"}, CapitalizeCase{u"", u" ", u""},
        // Only listed delimiters raise the next letter; a hyphen is not one here.
        CapitalizeCase{u"jean-luc", u" ", u"Jean-luc"}, CapitalizeCase{u"jean-luc", u" -", u"Jean-Luc"},
        // Two delimiters in a row: the second is itself cased and raises again.
        CapitalizeCase{u"a  b", u" ", u"A  B"},
        // With no delimiter the flag never drops.
        CapitalizeCase{u"Hello World", u"", u"HELLO WORLD"}));

TEST(WithTrailingBackslash, AppendsOnlyWhenMissing) {
    EXPECT_EQ(WithTrailingBackslash(u"C:\\Windows"), u"C:\\Windows\\");
    EXPECT_EQ(WithTrailingBackslash(u"C:\\Temp\\"), u"C:\\Temp\\");
    // An empty path stays empty; with a slash added it would name the root directory.
    EXPECT_EQ(WithTrailingBackslash(u""), u"");
    EXPECT_EQ(WithTrailingSlash(u"/tmp"), u"/tmp/");
    EXPECT_EQ(WithTrailingSlash(u"/var/tmp/"), u"/var/tmp/");
    EXPECT_EQ(WithTrailingSlash(u""), u"");
}

TEST(DateAndClockText, ZeroFilledFields) {
    // The fields run from year to millisecond, then the weekday counted from Sunday as 0, so 2 is
    // Tuesday. Neither text shows the last two.
    const Timestamp time{2012, 7, 10, 9, 5, 7, 250, 2};
    EXPECT_EQ(IsoDateText(time), u"2012-07-10");
    EXPECT_EQ(ClockTimeText(time), u"09:05:07");
    // The year is filled to four digits, so 987 becomes 0987 and the date keeps its ten
    // characters.
    EXPECT_EQ(IsoDateText(Timestamp{987, 12, 31, 23, 59, 59, 999, 0}), u"0987-12-31");
    EXPECT_EQ(ClockTimeText(Timestamp{987, 12, 31, 23, 59, 59, 999, 0}), u"23:59:59");
}

TEST(LongNames, FromAnInstalledLocale) {
    // The C locale is always present and names months and days in English.
    EXPECT_EQ(LongMonthName(7, "C", 1053), u"July");
    EXPECT_EQ(LongMonthName(12, "C", 1053), u"December");
    EXPECT_EQ(LongDayName(0, "C", 1053), u"Sunday");
    EXPECT_EQ(LongDayName(2, "C", 1053), u"Tuesday");
}

TEST(LongNames, SwedishLocaleWhenInstalled) {
    // Opened only to find out whether the locale exists. The functions under test take its name,
    // so the handle can be freed before they are called.
    const locale_t swedish = newlocale(LC_ALL_MASK, "sv_SE.UTF-8", nullptr);
    if (swedish == nullptr) GTEST_SKIP() << "sv_SE.UTF-8 not installed";
    freelocale(swedish);
    // Here the id asks for English, so a Swedish name can only come from the locale. The first
    // letter must be a capital.
    EXPECT_EQ(LongMonthName(7, "sv_SE.UTF-8", 1033), u"Juli");
    EXPECT_EQ(LongDayName(1, "sv_SE.UTF-8", 1033), u"Måndag");
}

// When the locale can't be loaded, 1053 and 2077 give Swedish names and 1031 gives English ones.
// This differs from the interface language, where 2077 counts as English.
TEST(LongNames, BuiltInNamesFollowTheLocaleId) {
    const std::string missing = "xx_YY.UTF-8";
    EXPECT_EQ(LongMonthName(1, missing, 1053), u"Januari");
    EXPECT_EQ(LongMonthName(5, missing, 2077), u"Maj");
    EXPECT_EQ(LongMonthName(1, missing, 1033), u"January");
    EXPECT_EQ(LongDayName(1, missing, 1053), u"Måndag");
    EXPECT_EQ(LongDayName(6, missing, 1053), u"Lördag");
    EXPECT_EQ(LongDayName(3, missing, 1031), u"Wednesday");
}

struct UptimeCase {
    std::uint32_t milliseconds;
    bool swedish;
    std::u16string_view expected;
};

class UptimeWordsTest : public testing::TestWithParam<UptimeCase> {};

TEST_P(UptimeWordsTest, SpellsAllFourParts) {
    EXPECT_EQ(UptimeWords(GetParam().milliseconds, GetParam().swedish), GetParam().expected);
}

// 90,061,000 ms is 90,061 s, or 86,400 + 3,600 + 60 + 1: one of each part. Only a count of 1 takes
// the singular, so 0 reads "0 days". Parts that are zero are still written, and a fraction of a
// second is dropped, as in 172,830,500 and 999.
INSTANTIATE_TEST_SUITE_P(
    Counts, UptimeWordsTest,
    testing::Values(UptimeCase{90'061'000, false, u"1 day, 1 hour, 1 minute and 1 second"},
                    UptimeCase{90'061'000, true, u"1 dag, 1 timme, 1 minut och 1 sekund"},
                    UptimeCase{172'830'500, false, u"2 days, 0 hours, 0 minutes and 30 seconds"},
                    UptimeCase{172'830'500, true, u"2 dagar, 0 timmar, 0 minuter och 30 sekunder"},
                    UptimeCase{4'294'967'295, false, u"49 days, 17 hours, 2 minutes and 47 seconds"},
                    UptimeCase{999, false, u"0 days, 0 hours, 0 minutes and 0 seconds"},
                    UptimeCase{0, true, u"0 dagar, 0 timmar, 0 minuter och 0 sekunder"},
                    UptimeCase{86'399'999, false, u"0 days, 23 hours, 59 minutes and 59 seconds"}));

TEST(UptimeWords, StartsAgainAfterTheCounterWraps) {
    const std::uint32_t top = 4'294'967'295;
    // The sum wraps in 32 bits: top + 1 is 0, so top + 1,001 is 1,000 ms, one second.
    EXPECT_EQ(UptimeWords(top + 1'001u, false), u"0 days, 0 hours, 0 minutes and 1 second");
}

struct OsCase {
    int platform, major, minor;
    std::u16string_view expected;
};

class OsNameTextTest : public testing::TestWithParam<OsCase> {};

TEST_P(OsNameTextTest, NamesKnownVersionsOnly) {
    EXPECT_EQ(OsNameText(GetParam().platform, GetParam().major, GetParam().minor), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, OsNameTextTest,
                         testing::Values(OsCase{1, 4, 0, u"Windows 95"}, OsCase{1, 4, 10, u"Windows 98"},
                                         OsCase{1, 4, 90, u"Windows ME"}, OsCase{2, 4, 0, u"Windows NT"},
                                         OsCase{2, 5, 0, u"Windows 2000"}, OsCase{2, 5, 1, u"Windows XP"},
                                         OsCase{2, 6, 0, u"Windows Vista"}, OsCase{2, 6, 1, u"Windows 7"},
                                         OsCase{2, 5, 2, u"N/A"}, OsCase{2, 6, 2, u"N/A"},
                                         OsCase{2, 10, 0, u"N/A"}, OsCase{1, 4, 1, u"N/A"},
                                         OsCase{2, 4, 10, u"N/A"}, OsCase{0, 0, 0, u"N/A"}));

TEST(ProgramFileTitle, DropsDirectoryAndLastExtension) {
    // Everything up to the last slash or backslash goes first, then the name is cut at its last
    // dot: "Tool.old.exe" leaves "Tool.old". In this order the dot in the directory "veil.d" can't
    // be taken for an extension.
    EXPECT_EQ(ProgramFileTitle(u"D:\\Tools\\Tool.old.exe"), u"Tool.old");
    EXPECT_EQ(ProgramFileTitle(u"D:\\Tools\\Tool"), u"Tool");
    EXPECT_EQ(ProgramFileTitle(u"/usr/bin/veilscript"), u"veilscript");
    EXPECT_EQ(ProgramFileTitle(u"/opt/veil.d/veilscript.bin"), u"veilscript");
    // The only dot comes first, so the whole name counts as extension and nothing is left.
    EXPECT_EQ(ProgramFileTitle(u"/home/user/.hidden"), u"");
    EXPECT_EQ(ProgramFileTitle(u"tool.sh"), u"tool");
    EXPECT_EQ(ProgramFileTitle(u""), u"");
}

TEST(Utf8ToUtf16, DecodesAndReplacesInvalidBytes) {
    EXPECT_EQ(Utf8ToUtf16("Gömskrift"), u"Gömskrift");
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82\xAC"), u"\u20AC");
    // A code point above U+FFFF becomes two UTF-16 units, here D83D DD12.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x94\x92"), u"\U0001F512");
    // A bad byte is replaced by one U+FFFD and decoding goes on with the next byte, so the z
    // survives. In the overlong and surrogate cases below, each byte is replaced on its own,
    // giving two and three marks.
    EXPECT_EQ(Utf8ToUtf16("a\xFFz"), u"a\uFFFDz");
    EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");                      // cut short
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");            // overlong
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
    // The lengths are given because a text built from a bare pointer would end at the zero byte,
    // which must pass through as an ordinary character.
    EXPECT_EQ(Utf8ToUtf16(std::string_view("\0x", 2)), std::u16string(u"\0x", 2));
}

// Where the first byte stands that the conversion would replace: the same cases of invalid
// UTF-8, each after a valid prefix.
TEST(FirstInvalidUtf8, FindsTheFirstByteThatStartsNoCharacter) {
    const struct {
        std::string_view text;
        std::size_t expected;
    } cases[] = {
        {"", std::string_view::npos},
        {"G\xC3\xB6m \xE2\x82\xAC \xF0\x9F\x94\x92", std::string_view::npos},
        {"a\xFFz", 1},
        {"ab\xC3", 2},                    // cut short at the end
        {"\xC3\xB6\xC3z", 2},             // a continuation byte missing
        {"x\xC0\xAF", 1},                 // overlong
        {"\xE2\x82\xAC\xED\xA0\x80", 3},  // encoded surrogate
        {"\xF4\x90\x80\x80", 0},          // beyond U+10FFFF
        {"\x80", 0},                      // a continuation byte alone
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstInvalidUtf8(c.text), c.expected) << testing::PrintToString(std::string(c.text));
        if (c.expected != std::string_view::npos) {
            EXPECT_EQ(Utf8ToUtf16(c.text.substr(0, c.expected)).find(u'\uFFFD'), std::u16string::npos);
        }
    }
}

// The edges of the surrogate ranges, and two characters beyond Latin-1 whose low byte is a hex
// digit: one pair, or one unit, each; one past the last code point is no character.
TEST(Utf8ToUtf16, CodePointsBeyondTheBasicPlaneBecomePairs) {
    const struct {
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {"\xF0\x90\x80\x80", u"\xD800\xDC00"},              // U+10000
        {"\xF0\x90\x8F\xBF", u"\xD800\xDFFF"},              // U+103FF
        {"\xF0\x9F\x8F\xBF", u"\xD83C\xDFFF"},              // U+1F3FF
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},              // U+10FFFF
        {"\xC4\xB0", u"\u0130"},                            // U+0130
        {"\xC5\x81", u"\u0141"},                            // U+0141
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // U+110000
        {"\xEF\xBF\xBF", u"\uFFFF"},
    };
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(Utf8ToUtf16(std::string("x") + utf8 + "y"), u"x" + utf16 + u"y") << utf8;
    }
}

}  // namespace
}  // namespace veilscript
