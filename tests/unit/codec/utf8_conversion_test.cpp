#include "codec/utf8_conversion.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using veilscript::AnsiToUtf8;
using veilscript::AnsiToUtf8Converter;
using veilscript::TextProblem;
using veilscript::Utf8ToAnsi;
using veilscript::Utf8ToAnsiConverter;

struct Utf8Case {
    std::string name;
    std::string utf8;
    std::string ansi;  // with bare LF expanded
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8ToAnsiGood : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToAnsiGood, GivesTheWindowBytes) {
    const auto result = Utf8ToAnsi(GetParam().utf8, true);
    EXPECT_EQ(result.problem, TextProblem::None);
    EXPECT_EQ(result.bytes, GetParam().ansi);
}

// Whatever the pieces, the result is the same as in one go.
TEST_P(Utf8ToAnsiGood, DoesNotDependOnWhereThePiecesSplit) {
    const std::string& utf8 = GetParam().utf8;
    for (std::size_t split = 0; split <= utf8.size(); ++split) {
        Utf8ToAnsiConverter converter(true);
        std::string out(2 * utf8.size() + 2, '\0');
        std::size_t length = converter.Convert(utf8.data(), split, out.data());
        length += converter.Convert(utf8.data() + split, utf8.size() - split, out.data() + length);
        length += converter.Finish(out.data() + length);
        ASSERT_EQ(converter.Problem(), TextProblem::None) << "split at " << split;
        EXPECT_EQ(out.substr(0, length), GetParam().ansi) << "split at " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToAnsiGood,
                         ::testing::Values(Utf8Case{"Empty", "", ""}, Utf8Case{"Ascii", "abc", "abc"},
                                           Utf8Case{"Smorgas", "Sm\xC3\xB6rg\xC3\xA5s", "Sm\xF6rg\xE5s"},
                                           Utf8Case{"TwoByteEdges", "\xC2\x80\xC3\xBF", "\x80\xFF"},
                                           Utf8Case{"Zero", std::string("a\0b", 3), std::string("a\0b", 3)},
                                           Utf8Case{"BareLineFeed", "a\nb\n", "a\r\nb\r\n"},
                                           Utf8Case{"CrLf", "a\r\nb", "a\r\nb"},
                                           Utf8Case{"LoneCr", "a\rb", "a\rb"},
                                           Utf8Case{"CrCrLf", "\r\r\n", "\r\r\n"},
                                           Utf8Case{"LineFeedAfterLatin1", "\xC3\xA9\n", "\xE9\r\n"},
                                           Utf8Case{"LineFeeds", "\n\n", "\r\n\r\n"}),
                         [](const auto& info) { return info.param.name; });

TEST(Utf8ToAnsi, KeepsLineFeedsWhenAsked) {
    const auto result = Utf8ToAnsi("a\nb\r\n", false);
    EXPECT_EQ(result.bytes, "a\nb\r\n");
}

struct ProblemCase {
    std::string name;
    std::string utf8;
    TextProblem problem;
    std::uint64_t offset;
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class Utf8ToAnsiBad : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(Utf8ToAnsiBad, NamesTheProblemAndWhere) {
    const ProblemCase& c = GetParam();
    const auto result = Utf8ToAnsi(c.utf8, true);
    EXPECT_EQ(result.problem, c.problem);
    EXPECT_EQ(result.problemOffset, c.offset);
    EXPECT_EQ(result.bytes, "");

}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToAnsiBad,
    ::testing::Values(ProblemCase{"Euro", "ab\xE2\x82\xAC", TextProblem::NonAnsi, 2},
                      ProblemCase{"FirstAbove", "\xC4\x80", TextProblem::NonAnsi, 0},
                      ProblemCase{"Emoji", "\xF0\x9F\x98\x80", TextProblem::NonAnsi, 0},
                      ProblemCase{"HighestCodePoint", "\xF4\x8F\xBF\xBF", TextProblem::NonAnsi, 0},
                      ProblemCase{"EuroBeforeBadByte", "\xE2\x82\xAC\xFF", TextProblem::NonAnsi, 0},
                      ProblemCase{"ContinuationAlone", "a\x80", TextProblem::InvalidUtf8, 1},
                      ProblemCase{"OverlongC0", "\xC0\xAF", TextProblem::InvalidUtf8, 0},
                      ProblemCase{"OverlongC1", "\xC1\xBF", TextProblem::InvalidUtf8, 0},
                      ProblemCase{"OverlongE0", "\xE0\x9F\xBF", TextProblem::InvalidUtf8, 1},
                      ProblemCase{"OverlongF0", "\xF0\x8F\xBF\xBF", TextProblem::InvalidUtf8, 1},
                      ProblemCase{"Surrogate", "\xED\xA0\x80", TextProblem::InvalidUtf8, 1},
                      ProblemCase{"AboveUnicode", "\xF4\x90\x80\x80", TextProblem::InvalidUtf8, 1},
                      ProblemCase{"F5", "\xF5\x80\x80\x80", TextProblem::InvalidUtf8, 0},
                      ProblemCase{"FF", "\xFF", TextProblem::InvalidUtf8, 0},
                      ProblemCase{"ShortSequence",
                                  "\xC3"
                                  "a",
                                  TextProblem::InvalidUtf8, 1},
                      ProblemCase{"CutAtEnd", "ab\xE2\x82", TextProblem::InvalidUtf8, 4},
                      ProblemCase{"Latin1Byte", "caf\xE9", TextProblem::InvalidUtf8, 4}),
    [](const auto& info) { return info.param.name; });

TEST(Utf8ToAnsi, NamesTheRefusedCharacter) {
    const std::vector<std::pair<std::string, char32_t>> cases{{"ab\xE2\x82\xAC", U'\u20AC'},
                                                              {"\xC4\x80", U'\u0100'},
                                                              {"x\xF0\x9F\x98\x80", U'\U0001F600'},
                                                              {"\xF4\x8F\xBF\xBF", U'\U0010FFFF'}};
    for (const auto& [text, character] : cases) {
        EXPECT_EQ(Utf8ToAnsi(text, true).problemCharacter, character) << text;
    }
}

TEST(Utf8ToAnsi, StopsWritingAfterAProblem) {
    Utf8ToAnsiConverter converter(true);
    char out[16];
    converter.Convert("\xFF", 1, out);
    EXPECT_EQ(converter.Convert("abc", 3, out), 0u);
    EXPECT_EQ(converter.Problem(), TextProblem::InvalidUtf8);
}

TEST(Utf8ToAnsi, CarriageReturnAtTheEndOfAPieceStillPairs) {
    Utf8ToAnsiConverter converter(true);
    std::string out(8, '\0');
    std::size_t length = converter.Convert("a\r", 2, out.data());
    length += converter.Convert("\nb", 2, out.data() + length);
    length += converter.Finish(out.data() + length);
    EXPECT_EQ(out.substr(0, length), "a\r\nb");
}

struct AnsiCase {
    std::string name;
    std::string ansi;
    std::string utf8;
};

void PrintTo(const AnsiCase& c, std::ostream* os) { *os << c.name; }

class AnsiToUtf8Cases : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiToUtf8Cases, GivesUtf8WithLineFeeds) {
    EXPECT_EQ(AnsiToUtf8(GetParam().ansi, true), GetParam().utf8);
}

TEST_P(AnsiToUtf8Cases, DoesNotDependOnWhereThePiecesSplit) {
    const std::string& ansi = GetParam().ansi;
    for (std::size_t split = 0; split <= ansi.size(); ++split) {
        AnsiToUtf8Converter converter(true);
        std::string out(2 * ansi.size() + 2, '\0');
        std::size_t length = converter.Convert(ansi.data(), split, out.data());
        length += converter.Convert(ansi.data() + split, ansi.size() - split, out.data() + length);
        length += converter.Finish(out.data() + length);
        EXPECT_EQ(out.substr(0, length), GetParam().utf8) << "split at " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnsiToUtf8Cases,
    ::testing::Values(AnsiCase{"Empty", "", ""}, AnsiCase{"Ascii", "abc", "abc"},
                      AnsiCase{"Latin1", "Sm\xF6rg\xE5s", "Sm\xC3\xB6rg\xC3\xA5s"},
                      AnsiCase{"Edges", "\x7F\x80\xFF", "\x7F\xC2\x80\xC3\xBF"},
                      AnsiCase{"CrLf", "a\r\nb\r\n", "a\nb\n"}, AnsiCase{"LoneCr", "a\rb", "a\rb"},
                      AnsiCase{"CrAtEnd", "a\r", "a\r"}, AnsiCase{"CrCrLf", "\r\r\n", "\r\n"},
                      AnsiCase{"BareLf", "a\nb", "a\nb"}, AnsiCase{"CrBeforeLatin1", "\r\xE9", "\r\xC3\xA9"}),
    [](const auto& info) { return info.param.name; });

TEST(AnsiToUtf8, KeepsCrLfWhenAsked) { EXPECT_EQ(AnsiToUtf8("a\r\n", false), "a\r\n"); }

TEST(AnsiToUtf8, EveryByteComesBackThroughUtf8ToAnsi) {
    std::string bytes;
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<char>(value));
    }
    const std::string utf8 = AnsiToUtf8(bytes, false);
    EXPECT_EQ(utf8.size(), 128u + 2 * 128u);
    const auto back = Utf8ToAnsi(utf8, false);
    EXPECT_EQ(back.problem, TextProblem::None);
    EXPECT_EQ(back.bytes, bytes);
}

}  // namespace
