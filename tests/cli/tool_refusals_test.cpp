// The built tool's refusals of bad text and bad codes: the exit status, the message and where.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cipher/cbc_envelope.h"
#include "codec/text_codec.h"
#include "keys/key_derivation.h"
#include "tool_test_support.h"

namespace {

using namespace veilscript::cli::tooltest;

// ---------------------------------------------------------------------------------------------
// Bad input: exit 1, the message, and nothing on standard output.

struct BadInputCase {
    // Becomes the suffix of the generated test's name, so it may hold only letters, digits and
    // underscores and must be unique within its suite.
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    // A part of the expected standard error, searched for anywhere in it; the text around it is
    // left open.
    std::string message;
};

// GoogleTest finds this overload by argument-dependent lookup. Without it a failing case would be
// printed as the raw bytes of the struct, which for the inputs of several megabytes says nothing.
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

// Into a pipe a result streams, so only a failure found within the first megabyte of output
// leaves the pipe empty; an output file is never made at all.
TEST_P(BadInput, IsRefusedWithoutOutput) {
    const BadInputCase& c = GetParam();
    const ToolResult result = RunPlain(c.arguments, c.input);
    EXPECT_EQ(result.exitStatus, 1);
    // Inputs of 2^20 bytes or more may already have streamed a result before the bad character is
    // reached. EuroAfterMegabyte has 1,048,576 + 3 bytes and so skips this check, while its exit
    // status and message are still tested.
    if (c.input.size() < (1u << 20)) {
        EXPECT_EQ(result.out, "");
    }
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Counting line feeds in the whole of standard error also catches a second message, or a usage
    // hint, printed after the expected one.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line: " << result.err;

    // A case that brings its own -o, such as OutputDirectoryMissing, is not run again, since the
    // second run would append another -o to the arguments.
    if (std::find(c.arguments.begin(), c.arguments.end(), "-o") == c.arguments.end()) {
        ScratchDirectory scratch;
        auto toFile = c.arguments;
        toFile.insert(toFile.end(), {"-o", scratch.PathOf("out")});
        const ToolResult intoFile = RunPlain(toFile, c.input);
        EXPECT_EQ(intoFile.exitStatus, 1);
        // The directory as a whole must be empty, so a partial or temporary file left behind in it
        // fails the test just as an output file would.
        EXPECT_TRUE(scratch.Entries().empty());
    }
}

const std::string kUtf8Problem = "not valid UTF-8";

// Two kinds of refusal are kept apart. The first four inputs are valid UTF-8 but hold a character
// above U+00FF: C4 80 is U+0100, the first one past the limit. The others break the encoding
// itself: C0 AF is a two-byte form of the one-byte slash, ED A0 80 would be the surrogate U+D800,
// and F4 90 80 80 would be U+110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(
    Text, BadInput,
    ::testing::Values(
        BadInputCase{"EuroSign", {"encode"}, "price: 5\xE2\x82\xAC", kNonAnsi},
        BadInputCase{"FirstCharacterAboveLatin1", {"encode"}, "\xC4\x80", kNonAnsi},
        BadInputCase{"Emoji", {"encode"}, "\xF0\x9F\x98\x80", kNonAnsi},
        BadInputCase{"EuroAfterMegabyte", {"encode"}, std::string(1 << 20, 'x') + "\xE2\x82\xAC", kNonAnsi},
        BadInputCase{"LoneContinuationByte", {"encode"}, "a\x80", kUtf8Problem},
        BadInputCase{"OverlongSlash", {"encode"}, "\xC0\xAF", kUtf8Problem},
        BadInputCase{"OverlongThreeBytes", {"encode"}, "\xE0\x80\xAF", kUtf8Problem},
        BadInputCase{"Surrogate", {"encode"}, "\xED\xA0\x80", kUtf8Problem},
        BadInputCase{"BeyondUnicode", {"encode"}, "\xF4\x90\x80\x80", kUtf8Problem},
        BadInputCase{"CutOffAtEnd", {"encode"}, "abc\xC3", kUtf8Problem},
        BadInputCase{"Latin1Byte", {"encode"}, "caf\xE9", kUtf8Problem}),
    [](const auto& info) { return info.param.name; });

// Without -a the code is read in the letters alphabet, which is why plain "616263" draws the hint
// about hex. The zero-byte input needs its explicit length 3, because a string built from the bare
// literal would end before the NUL. Blanks and line ends do not count as symbols: "41 F" and a
// line feed make three, an odd number.
INSTANTIATE_TEST_SUITE_P(
    Codes, BadInput,
    ::testing::Values(
        BadInputCase{"LetterOutsideHex", {"decode", "-a", "hex"}, "61x2", kIllegal},
        BadInputCase{"OtherAlphabet", {"decode", "-a", "hex"}, "NHNJNK", kIllegal},
        BadInputCase{"OtherAlphabetNamed",
                     {"decode", "-a", "hex"},
                     "nhNJ\nNK\n",
                     "The code is in the letters alphabet: run it again with --alphabet letters."},
        BadInputCase{"HexCodeNamed",
                     {"decode"},
                     "616263",
                     "The code is in the hex alphabet: run it again with --alphabet hex."},
        BadInputCase{"SymbolsAreNotLetters", {"decode"}, "?@?#", kIllegal},
        BadInputCase{"SymbolsCodeNamedInSwedish",
                     {"--swedish", "decode"},
                     "?@?#",
                     "Koden är skriven i alfabetet symbols: kör igen med --alphabet symbols."},
        BadInputCase{"NonAsciiCharacter", {"decode", "-a", "hex"}, "61\xC3\xA9", kIllegal},
        BadInputCase{"ZeroByte", {"decode", "-a", "hex"}, std::string("61\0", 3), kIllegal},
        BadInputCase{"VerticalTabIsNotWhitespaceHere", {"decode", "-a", "hex"}, "61\v62", kIllegal},
        BadInputCase{"OddSymbolCount", {"decode", "-a", "hex"}, "41F", kOdd},
        BadInputCase{"OddSymbolCountBeforeBlanks", {"decode", "-a", "hex", "--bytes"}, "41 F\n", kOdd},
        BadInputCase{"SingleSymbol", {"decode"}, "G", kOdd},
        BadInputCase{
            "IllegalAfterLongGoodPart", {"decode", "-a", "hex"}, std::string(3 << 20, 'A') + "!", kIllegal},
        BadInputCase{"MissingInputFile", {"encode", "-i", "/nonexistent/file"}, "", "Cannot read"},
        BadInputCase{"InputIsADirectory", {"encode", "-i", "/"}, "", "Cannot read"},
        BadInputCase{
            "MissingPasswordFile", {"encode", "--password-file", "/nonexistent/pw"}, "abc", "Cannot read"},
        BadInputCase{
            "OutputDirectoryMissing", {"encode", "-o", "/nonexistent/dir/out"}, "abc", "Cannot write"}),
    [](const auto& info) { return info.param.name; });

// Only a code all in one other alphabet is told which; a regular file is looked at to its end for
// that, a pipe as far as it was read.
TEST(OtherAlphabet, IsNamedOnlyForACodeAllInIt) {
    // The opening words shared by the English hints, whichever alphabet they go on to name.
    const std::string hint = "The code is in the";
    // Each of these holds hex digits and something that is no hex digit, so no hint may name hex;
    // the refusal itself must still be reported.
    for (const std::string& mixed :
         {std::string("61NH"), std::string("6162?"), std::string("61 62 \xC3\xA9")}) {
        const ToolResult result = RunPlain({"decode", "-a", "symbols"}, mixed);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.err.find(kIllegal), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(hint), std::string::npos) << result.err;
    }
    ScratchDirectory scratch;
    const std::string longHex(3 << 20, 'A');
    // Both files begin with the same 3 MiB of hex digits and differ only in the tail. A tool that
    // judged by the beginning alone would name hex for both, but the "NH" at the very end has to
    // withdraw the hint.
    for (const auto& [tail, named] : {std::pair<std::string, bool>{"\n", true}, {"NH\n", false}}) {
        const std::string path = scratch.PathOf("code");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool opens the file. Opening it also truncates what the previous round wrote
        // to the same path.
        std::ofstream(path, std::ios::binary) << longHex << tail;
        const ToolResult result = RunPlain({"decode", "-i", path}, "");
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err.find("--alphabet hex") != std::string::npos, named) << result.err;
    }
}

// ---------------------------------------------------------------------------------------------
// Where a refused text or code goes wrong.

struct PlaceCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    // The last sentence of the message, without its line feed. The test compares it with the end
    // of standard error, so nothing may follow it.
    std::string where;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class RefusalPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(RefusalPlaces, NameLineAndColumnOrByte) {
    const PlaceCase& c = GetParam();
    const ToolResult result = RunPlain(c.arguments, c.input);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.err.ends_with(c.where + "\n")) << result.err;
}

// Makes lines of 1,001 bytes each, line feed included. With 700 of them the refused character
// comes after 700,700 bytes, so the line number has to stay right over a long input.
std::string LongLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::string(1000, 'a') + "\n";
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalPlaces,
    ::testing::Values(
        PlaceCase{"EuroFirst", {"encode"}, "\xE2\x82\xAC", "The text has U+20AC at line 1, column 1."},
        PlaceCase{"AfterLatin1Letters",
                  {"encode"},
                  "r\xC3\xA4ksm\xC3\xB6rg\xC3\xA5s\nM\xC3\xB6t \xF0\x9F\x98\x80",
                  "The text has “😀” (U+1F600) at line 2, column 5."},
        PlaceCase{"CrLfCountsOneLine",
                  {"encode"},
                  "a\r\nb\r\ncd\xC4\x80",
                  "The text has U+0100 at line 3, column 3."},
        PlaceCase{"FarIntoALongText",
                  {"encode"},
                  LongLines(700) + "xy\xE2\x82\xAC",
                  "The text has U+20AC at line 701, column 3."},
        PlaceCase{"CodeSecondLine",
                  {"decode", "-a", "hex"},
                  "4142\n43!4",
                  "The first is “!” (U+0021) at line 2, column 3."},
        PlaceCase{
            "CodeNonAscii", {"decode"}, "GHGH \xC3\xA9", "The first is “é” (U+00E9) at line 1, column 6."},
        PlaceCase{"CodeFarIn",
                  {"decode", "-a", "hex"},
                  std::string(3 << 20, 'A') + "\n\nAA?",
                  "The first is “?” (U+003F) at line 3, column 3."},
        PlaceCase{"CodeInBytesMode",
                  {"decode", "-a", "hex", "--bytes"},
                  "4142\n43!4",
                  "The first is U+0021 at byte 7."}),
    [](const auto& info) { return info.param.name; });

}  // namespace
