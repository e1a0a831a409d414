#include "codec/utf8_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "codec/latin1_composition.h"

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

// ---------------------------------------------------------------------------------------------
// The converter copies plain ASCII and whole two-byte letters straight out and amends a letter
// when a mark follows it. Against a reader that decodes one character at a time and hands each to
// the composer, the slowest and plainest way to the same result, over tricky texts cut anywhere.

struct Converted {
    std::string given;  // every byte given, Finish's included
    TextProblem problem = TextProblem::None;
    std::uint64_t offset = 0;
    std::uint64_t start = 0;
    char32_t character = 0;

    bool operator==(const Converted&) const = default;
};

void PrintTo(const Converted& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.given) << " problem " << static_cast<int>(c.problem) << " at "
        << c.offset << " from " << c.start << " U+" << std::hex << static_cast<std::uint32_t>(c.character);
}

Converted OneCharacterAtATime(const std::string& text, bool expand) {
    Converted result;
    veilscript::Latin1Composer composer;
    std::string out(2 * text.size() + 2, '\0');
    char* end = out.data();
    const auto fail = [&](TextProblem problem, std::uint64_t offset, std::uint64_t start) {
        result.problem = problem;
        result.offset = offset;
        result.start = start;
        result.given.assign(out.data(), end);
        return result;
    };
    bool afterCarriageReturn = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            if (lead == '\n' && expand && !afterCarriageReturn) {
                composer.Add(U'\r', end);
            }
            composer.Add(lead, end);
            afterCarriageReturn = lead == '\r';
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : low;
            high = lead == 0xED ? 0x9F : high;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : low;
            high = lead == 0xF4 ? 0x8F : high;
        } else {
            return fail(TextProblem::InvalidUtf8, i, i);
        }
        char32_t character = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k == text.size()) {
                return fail(TextProblem::InvalidUtf8, text.size(), i);
            }
            const auto tail = static_cast<std::uint8_t>(text[i + k]);
            if (tail < (k == 1 ? low : 0x80) || tail > (k == 1 ? high : 0xBF)) {
                return fail(TextProblem::InvalidUtf8, i + k, i);
            }
            character = (character << 6) | (tail & 0x3F);
        }
        if (!composer.Add(character, end)) {
            result.character = character;
            return fail(TextProblem::NonAnsi, i, i);
        }
        afterCarriageReturn = false;
        i += length;
    }
    composer.Finish(end);
    result.given.assign(out.data(), end);
    return result;
}

// Each piece gets exactly the room the converter asks for, with guard bytes after it that must
// come back untouched.
Converted InPieces(const std::string& text, const std::vector<std::size_t>& cuts, bool expand) {
    constexpr char kGuard = '\x5A';
    constexpr std::size_t kGuardBytes = 32;
    Utf8ToAnsiConverter converter(expand);
    Converted result;
    std::size_t from = 0;
    for (std::size_t piece = 0; piece <= cuts.size(); ++piece) {
        const std::size_t to = piece < cuts.size() ? cuts[piece] : text.size();
        const std::size_t size = to - from;
        const std::size_t room = expand ? 2 * size : size + (piece == 0 ? 0 : 1);
        std::string buffer(room + kGuardBytes, kGuard);
        const std::size_t given = converter.Convert(text.data() + from, size, buffer.data());
        EXPECT_LE(given, room);
        EXPECT_EQ(buffer.substr(room), std::string(kGuardBytes, kGuard))
            << ::testing::PrintToString(text) << " piece " << piece << " overran its room"
            << (expand ? "" : ", LF kept");
        result.given.append(buffer, 0, given);
        from = to;
    }
    char last[1 + kGuardBytes];
    std::fill(std::begin(last), std::end(last), kGuard);
    const std::size_t given = converter.Finish(last);
    EXPECT_EQ(std::string(last + 1, kGuardBytes), std::string(kGuardBytes, kGuard));
    result.given.append(last, given);
    result.problem = converter.Problem();
    if (result.problem != TextProblem::None) {
        result.offset = converter.ProblemOffset();
        result.start = converter.ProblemStart();
        result.character = result.problem == TextProblem::NonAnsi ? converter.ProblemCharacter() : 0;
    }
    return result;
}

// Pieces of a text as a reader meets them: ASCII runs around the 16 bytes copied at once, Latin-1
// letters whole and decomposed, marks that compose and marks that do not, characters that stand
// for Latin-1 ones, line breaks of every kind, and bytes that are no UTF-8.
const std::vector<std::string> kTokens = {
    "a", "A", "e", "o", "u", "C", "y", " ", std::string(1, '\0'), "\x7F", "\n", "\r", "\r\n",
    "abcdefghijklmno", "abcdefghijklmnop", "The quick brown fox jumps over", "\xC3\xA5", "\xC3\xA4",
    "\xC3\xB6", "\xC3\x85", "\xC3\xA9", "\xC2\xA0", "\xC2\x80", "\xC3\xBF", "\xCC\x8A", "\xCC\x88",
    "\xCC\x81", "\xCC\x80", "\xCC\xA7", "\xCD\x81", "\xCC\xA3", "\xCC\x84", "\xE2\x84\xAB", "\xE2\x84\xAA",
    "\xCD\xBE", "\xE1\xBF\xAF", "\xC4\x86", "\xE2\x82\xAC", "\xF0\x9F\x91\x8B", "\xE2\x80\x8B",
    // No UTF-8, or cut short: rarer, or nearly every text would stop at its first token.
    "\xFF", "\x80", "\xC3", "\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"};
constexpr std::size_t kGoodTokens = 40;

std::vector<std::string> TrickyTexts() {
    std::vector<std::string> texts = {"",
                                      "Sm\xC3\xB6rg\xC3\xA5sbord",
                                      "Smo\xCC\x88rga\xCC\x8Asbord",
                                      "e\xCC\x81\xCC\x81",
                                      "\xC3\xA9\xCC\x81",
                                      "\xCC\x81"
                                      "e",
                                      "a\r\n\xCC\x8A",
                                      "a\n\xCC\x8A",
                                      "\n",
                                      "\n\n\n\n",
                                      "abcdefghijklmnopqrstuvwxyz0123456789\n",
                                      "abcdefghijklmnopqrstuvwxyz01234\xC3\xA5\xCC\x8A",
                                      "abcdefghijklmnopqrstuvwxyz012345\xCC\x8A",
                                      "\xE2\x84\xAB\xCC\x81",
                                      "A\xCC\x8A\xCC\x81"};
    std::mt19937 random(20240601);
    for (int n = 0; n < 1500; ++n) {
        const std::size_t count = 1 + random() % 10;
        std::string text;
        for (std::size_t t = 0; t < count; ++t) {
            const bool bad = random() % 12 == 0;
            text += bad ? kTokens[kGoodTokens + random() % (kTokens.size() - kGoodTokens)]
                        : kTokens[random() % kGoodTokens];
        }
        texts.push_back(text);
    }
    return texts;
}

TEST(Utf8ToAnsiConverter, AgreesWithACharacterAtATimeReaderWhereverThePiecesAreCut) {
    for (const std::string& text : TrickyTexts()) {
        for (const bool expand : {true, false}) {
            const Converted expected = OneCharacterAtATime(text, expand);
            ASSERT_EQ(InPieces(text, {}, expand), expected) << ::testing::PrintToString(text);
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                ASSERT_EQ(InPieces(text, {cut}, expand), expected)
                    << ::testing::PrintToString(text) << " cut at " << cut << (expand ? "" : ", LF kept");
            }
            std::vector<std::size_t> everyByte;
            for (std::size_t cut = 1; cut < text.size(); ++cut) {
                everyByte.push_back(cut);
            }
            ASSERT_EQ(InPieces(text, everyByte, expand), expected)
                << ::testing::PrintToString(text) << " a byte at a time";
        }
    }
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
