// veilscript-cli qr, run as a user runs it; what it draws is read back by zbar, which shares
// nothing with the library that made the symbol.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../unit/qr/qr_peer.h"
#include "terminal_process.h"
#include "tool_launcher.h"
#include "tool_test_support.h"

namespace {

using namespace veilscript::cli::tooltest;
using veilscript::qr_test::HasProgram;
using veilscript::qr_test::WritePgm;
using veilscript::qr_test::ZbarRead;

// Symbols of whole bytes that one QR code holds: 3,391 and 2,331, less the odd one.
std::size_t LongestCode(const AlphabetCase& c) { return c.name == "symbols" ? 2330 : 3390; }

std::string CodeOf(std::size_t symbols, const AlphabetCase& c, unsigned seed) {
    return veilscript::EncodeToSymbols(RandomBytes(symbols / 2, seed), c.alphabet);
}

class QrTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasProgram("zbarimg")) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
        if (!HasProgram("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    }

    // What zbar reads from an SVG the tool wrote.
    std::optional<std::string> ReadSvg(const std::string& svg, const std::string& name) const {
        const std::string svgPath = scratch_.Write(name + ".svg", svg);
        const std::string pngPath = scratch_.PathOf(name + ".png");
        if (!veilscript::qr_test::Run("rsvg-convert -o '" + pngPath + "' '" + svgPath + "'"))
            return std::nullopt;
        return ZbarRead(pngPath);
    }

    ScratchDirectory scratch_;
};

TEST_F(QrTool, WritesSvgThatGivesBackEveryAlphabetsCodeUpToTheLongest) {
    for (const AlphabetCase& c : kAlphabets) {
        for (const std::size_t symbols : {std::size_t{2}, std::size_t{400}, LongestCode(c)}) {
            SCOPED_TRACE(c.name + " " + std::to_string(symbols));
            const std::string code = CodeOf(symbols, c, static_cast<unsigned>(symbols));
            // As encode writes it, with its line feed, into a pipe.
            const ToolResult piped = RunPlain({"qr", "-a", c.name}, code + "\n");
            ASSERT_EQ(piped.exitStatus, 0) << piped.err;
            EXPECT_EQ(piped.err, "");
            EXPECT_TRUE(piped.out.starts_with("<?xml")) << piped.out.substr(0, 80);
            EXPECT_EQ(ReadSvg(piped.out, c.name + "-piped"), code);

            const std::string input = scratch_.Write("code.txt", code);
            const std::string output = scratch_.PathOf(c.name + ".svg");
            const ToolResult toFile = RunPlain({"qr", "-a", c.name, "-i", input, "-o", output});
            ASSERT_EQ(toFile.exitStatus, 0) << toFile.err;
            EXPECT_EQ(toFile.out, "");
            EXPECT_EQ(scratch_.Read(c.name + ".svg"), piped.out);
        }
    }
}

// A code pasted from a mail: wrapped, quoted with blanks and no-break spaces, in lower case.
TEST_F(QrTool, ReadsTheCodeAsDecodeReadsIt) {
    const ToolResult result = RunPlain({"qr", "--alphabet", "letters"}, "  nhnj\r\nNK\xC2\xA0pq\n\n");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadSvg(result.out, "mail"), "NHNJNKPQ");
}

TEST_F(QrTool, DrawsBlocksOnATerminalWithTheQuietZone) {
    for (const AlphabetCase& c : kAlphabets) {
        SCOPED_TRACE(c.name);
        const std::string code = CodeOf(600, c, 3);
        const TerminalOutputResult result = RunToolWritingToTerminal({"qr", "-a", c.name}, code + "\n");
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::vector<std::vector<bool>> modules = veilscript::qr_test::ModulesOfBlocks(result.terminal);
        ASSERT_GE(modules.size(), 8u + 21u);
        // A symbol is square; a half line left below it is the terminal's black, not the margin's.
        const std::size_t side = modules[0].size();
        ASSERT_EQ(modules.size(), side + side % 2);
        if (side % 2 != 0) {
            for (const bool dark : modules.back()) ASSERT_TRUE(dark);
        }
        modules.resize(side);
        // The quiet zone: four light rows above and four light columns on either side.
        for (int row = 0; row < 4; ++row) {
            for (const bool dark : modules[row]) ASSERT_FALSE(dark) << "row " << row;
        }
        for (const auto& row : modules) {
            ASSERT_EQ(row.size(), modules[0].size());
            for (int column = 0; column < 4; ++column) {
                EXPECT_FALSE(row[column]);
                EXPECT_FALSE(row[row.size() - 1 - column]);
            }
        }
        const std::string picture = scratch_.PathOf(c.name + "-terminal.pgm");
        WritePgm(picture, modules, 4);
        EXPECT_EQ(ZbarRead(picture), code);
    }
}

struct QrRefusal {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    int exitStatus;
    std::string message;
};

void PrintTo(const QrRefusal& c, std::ostream* os) { *os << c.name; }

class QrToolRefusal : public ::testing::TestWithParam<QrRefusal> {};

// Refused with one line on standard error, and neither a pipe nor a file gets anything: an
// existing file keeps what it held.
TEST_P(QrToolRefusal, WritesNothing) {
    const QrRefusal& c = GetParam();
    const ToolResult piped = RunPlain(c.arguments, c.input);
    EXPECT_EQ(piped.exitStatus, c.exitStatus);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err, c.message + "\n");

    ScratchDirectory scratch;
    const std::string kept = scratch.Write("kept.svg", "what was there");
    std::vector<std::string> toFile = c.arguments;
    if (std::find(toFile.begin(), toFile.end(), "-o") == toFile.end()) {
        toFile.insert(toFile.end(), {"-o", kept});
    }
    const ToolResult written = RunPlain(toFile, c.input);
    EXPECT_EQ(written.exitStatus, c.exitStatus);
    EXPECT_EQ(written.err, c.message + "\n");
    EXPECT_EQ(scratch.Read("kept.svg"), "what was there");
}

// Reading stops as soon as the code is longer than a QR code holds, so its length is not known.
const std::string kTooLongLetters =
    "The code is too long for a QR code: a QR code holds at most 3,391 symbols, and the code has more.";
const std::string kNotSvg =
    " does not end in .svg: the tool writes the QR code as SVG (-o FILE.svg) or as blocks "
    "on a terminal.";

INSTANTIATE_TEST_SUITE_P(
    Cases, QrToolRefusal,
    ::testing::Values(
        QrRefusal{
            "HexTooLongByOneByte", {"qr", "-a", "hex"}, std::string(3392, 'A') + "\n", 1, kTooLongLetters},
        QrRefusal{"LettersTooLongByOneByte",
                  {"qr"},
                  std::string(1696, 'G') + "\n" + std::string(1696, 'Z'),
                  1,
                  kTooLongLetters},
        QrRefusal{
            "SymbolsTooLongByOneByte",
            {"qr", "-a", "symbols"},
            std::string(2332, '!') + "\n",
            1,
            "The code is too long for a QR code: a QR code holds at most 2,331 symbols, and the code has "
            "more."},
        QrRefusal{"SwedishTooLong",
                  {"qr", "--swedish"},
                  std::string(3392, 'G'),
                  1,
                  "Koden är för lång för en QR-kod: en QR-kod rymmer högst 3\u00A0391 tecken, och koden har "
                  "fler."},
        // Where the code grows past the limit before its first illegal character, reading stops there.
        QrRefusal{
            "TooLongBeforeAnIllegalCharacter", {"qr"}, std::string(3392, 'G') + "A", 1, kTooLongLetters},
        QrRefusal{"IllegalCharacterJustBeforeTooLong",
                  {"qr"},
                  std::string(3391, 'G') + "AG",
                  1,
                  kIllegal + " The first is “A” (U+0041) at line 1, column 3392."},
        QrRefusal{"LongestOddCount", {"qr"}, std::string(3391, 'G'), 1, kOdd},
        QrRefusal{"IllegalCharacter",
                  {"qr"},
                  "NHNJ\nNKA\n",
                  1,
                  kIllegal + " The first is “A” (U+0041) at line 2, column 3."},
        QrRefusal{"HexLettersAreIllegal",
                  {"qr", "-a", "hex"},
                  "6162GH",
                  1,
                  kIllegal + " The first is “G” (U+0047) at line 1, column 5."},
        QrRefusal{"LatinLetter",
                  {"qr"},
                  "NH\xC3\xA9NJ",
                  1,
                  kIllegal + " The first is “é” (U+00E9) at line 1, column 3."},
        QrRefusal{"NotUtf8",
                  {"qr"},
                  "NH\nN\xFFJ",
                  1,
                  kIllegal + " The first is the byte 0xFF, not UTF-8, at line 2, column 2."},
        QrRefusal{"OddCount", {"qr"}, "NHNJN\n", 1, kOdd},
        // Too long is found first: an odd count is only known at the end.
        QrRefusal{"OddCountTooLong", {"qr", "-a", "hex"}, std::string(4001, 'A'), 1, kTooLongLetters},
        QrRefusal{"NoCode", {"qr"}, " \r\n", 1, "There is no code to show as a QR code."},
        QrRefusal{
            "NoPng",
            {"qr", "-o", "code.PNG"},
            "NHNJ",
            2,
            "The tool writes the QR code as SVG (-o FILE.svg) or as blocks on a terminal; a PNG image is "
            "saved from the window."},
        QrRefusal{"Jpeg", {"qr", "-o", "code.jpg"}, "NHNJ", 2, "code.jpg" + kNotSvg},
        QrRefusal{"Gif", {"qr", "-o", "code.gif"}, "NHNJ", 2, "code.gif" + kNotSvg},
        QrRefusal{"Pdf", {"qr", "-o", "out/code.PDF"}, "NHNJ", 2, "out/code.PDF" + kNotSvg},
        QrRefusal{"SvgzIsNotSvg", {"qr", "-o", "code.svgz"}, "NHNJ", 2, "code.svgz" + kNotSvg},
        QrRefusal{"EmptyEnding", {"qr", "-o", "code."}, "NHNJ", 2, "code." + kNotSvg},
        QrRefusal{
            "SwedishNotSvg",
            {"qr", "--swedish", "-o", "kod.jpg"},
            "NHNJ",
            2,
            "kod.jpg slutar inte på .svg: verktyget skriver QR-koden som SVG (-o FIL.svg) eller som block "
            "på en terminal."}),
    [](const ::testing::TestParamInfo<QrRefusal>& info) { return info.param.name; });

}  // namespace

namespace {

// A name with the .svg ending in any case, or with none at all (a device, a named pipe, a file the
// user calls "code"), gets the SVG; so does standard output named "-".
TEST_F(QrTool, WritesSvgToANameEndingInSvgOrWithoutAnEnding) {
    const ToolResult piped = RunPlain({"qr"}, "NHNJNK\n");
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    ASSERT_TRUE(fs::create_directory(scratch_.PathOf("v1.2")));
    for (const std::string name : {"code.svg", "CODE.SVG", "code", "v1.2/code", ".svg", "a.b.svg"}) {
        SCOPED_TRACE(name);
        const ToolResult written = RunPlain({"qr", "-o", scratch_.PathOf(name)}, "NHNJNK\n");
        ASSERT_EQ(written.exitStatus, 0) << written.err;
        EXPECT_EQ(scratch_.Read(name), piped.out);
    }
    const ToolResult dash = RunPlain({"qr", "-o", "-"}, "NHNJNK\n");
    EXPECT_EQ(dash.exitStatus, 0) << dash.err;
    EXPECT_EQ(dash.out, piped.out);
    EXPECT_EQ(RunPlain({"qr", "-o", "/dev/null"}, "NHNJNK\n").exitStatus, 0);
}

// Lower case is the same code: every letter, z too, gives the upper-case symbol.
TEST_F(QrTool, DrawsALowerCaseCodeAsItsUpperCase) {
    struct Case {
        std::string alphabet, lower, upper;
    };
    const Case cases[] = {
        {"letters", "ghjklmnpqrstvwxzzxwvtsrqpnmlkjhg", "GHJKLMNPQRSTVWXZZXWVTSRQPNMLKJHG"},
        {"hex", "0123456789abcdeffedcba9876543210", "0123456789ABCDEFFEDCBA9876543210"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alphabet);
        const ToolResult lower = RunPlain({"qr", "-a", c.alphabet}, c.lower + "\n");
        const ToolResult upper = RunPlain({"qr", "-a", c.alphabet}, c.upper + "\n");
        ASSERT_EQ(lower.exitStatus, 0) << lower.err;
        ASSERT_EQ(upper.exitStatus, 0) << upper.err;
        EXPECT_EQ(lower.out, upper.out);
        EXPECT_EQ(ReadSvg(lower.out, c.alphabet + "-lower"), c.upper);
    }
}

// The SVG the tool writes has its quiet zone as geometry: four light modules on every side of the
// dark ones, which start right there (the finder patterns sit in the symbol's corners).
TEST_F(QrTool, WritesTheQuietZoneAsFourModulesOnEverySide) {
    for (const AlphabetCase& c : kAlphabets) {
        SCOPED_TRACE(c.name);
        const ToolResult result = RunPlain({"qr", "-a", c.name}, CodeOf(500, c, 9) + "\n");
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const veilscript::qr_test::SvgModules svg = veilscript::qr_test::ModulesOfSvg(result.out);
        ASSERT_TRUE(svg.parsed);
        const int side = svg.side;
        int left = side, top = side, right = -1, bottom = -1;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                if (!svg.dark[y][x]) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        EXPECT_EQ(left, 4);
        EXPECT_EQ(top, 4);
        EXPECT_EQ(right, side - 5);
        EXPECT_EQ(bottom, side - 5);
        EXPECT_EQ((side - 8 - 17) % 4, 0) << "a symbol is 17 + 4 * version modules wide";
        EXPECT_EQ(svg.widthPixels, 8 * side);
        EXPECT_TRUE(svg.whiteBackground);
    }
}

// The first fault of a code is named as decode names it, in the same words and place: a later
// byte that is not UTF-8 does not push an earlier illegal character aside, a character above
// U+00FF and the Latin-1 ÿ are told apart, and a no-break space counts as one column wherever it
// falls among the bytes read together.
struct FirstFault {
    std::string name;
    std::string code;
    std::string message;
};

void PrintTo(const FirstFault& c, std::ostream* os) { *os << c.name; }

std::vector<FirstFault> FirstFaults() {
    std::vector<FirstFault> cases{
        {"IllegalBeforeInvalidByte", "NHA\xFF", kIllegal + " The first is “A” (U+0041) at line 1, column 3."},
        {"InvalidByteBeforeIllegal",
         "NH\xFF"
         "A",
         kIllegal + " The first is the byte 0xFF, not UTF-8, at line 1, column 3."},
        {"InvalidByteOnSecondLine", "NH\r\nN\xC3",
         kIllegal + " The first is the byte 0xC3, not UTF-8, at line 2, column 2."},
        {"LatinSmallYBeforeEuro", "NH\xC3\xBF\xE2\x82\xAC",
         kIllegal + " The first is “ÿ” (U+00FF) at line 1, column 3."},
        {"EuroBeforeLatinSmallY", "NH\xE2\x82\xAC\xC3\xBF",
         kIllegal + " The first is U+20AC at line 1, column 3."},
        {"LatinSmallYBeforeEmoji", "NHNJ\xC3\xBF\xF0\x9F\x98\x80",
         kIllegal + " The first is “ÿ” (U+00FF) at line 1, column 5."},
        {"LetterYAfterEuro", "NH\xE2\x82\xACY\xC3\xBF",
         kIllegal + " The first is U+20AC at line 1, column 3."},
        // The alphabets share no character: a code all in another one says which.
        {"HexCodeUnderLetters", "0A1B 2C\n",
         kIllegal + " The first is “0” (U+0030) at line 1, column 1. The code is in the hex alphabet: run it "
                    "again with --alphabet hex."},
        {"HexCodeWithALetterOfNone", "0A1BZ2C", kIllegal + " The first is “0” (U+0030) at line 1, column 1."},
    };
    // The no-break space at every place around the eight-byte steps in which a line is counted.
    for (int before = 0; before <= 17; ++before) {
        const std::string code = "NHNJ\n" + std::string(before, 'G') +
                                 "\xC2\xA0"
                                 "GHA";
        cases.push_back(
            {"NoBreakSpaceAfter" + std::to_string(before), code,
             kIllegal + " The first is “A” (U+0041) at line 2, column " + std::to_string(before + 4) + "."});
    }
    return cases;
}

class QrFirstFault : public ::testing::TestWithParam<FirstFault> {};

TEST_P(QrFirstFault, IsNamedAsDecodeNamesIt) {
    const FirstFault& c = GetParam();
    const ToolResult qr = RunPlain({"qr"}, c.code);
    const ToolResult decode = RunPlain({"decode"}, c.code);
    EXPECT_EQ(qr.exitStatus, 1);
    EXPECT_EQ(qr.out, "");
    EXPECT_EQ(qr.err, c.message + "\n");
    EXPECT_EQ(decode.err, qr.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, QrFirstFault, ::testing::ValuesIn(FirstFaults()),
                         [](const ::testing::TestParamInfo<FirstFault>& info) { return info.param.name; });

// A file that cannot be read is named first and the reason after it, in Swedish as in English.
TEST(QrToolMessages, CannotReadNamesTheFileThenTheReason) {
    ScratchDirectory scratch;
    const std::string missing = scratch.PathOf("saknas.txt");
    for (const std::string command : {"qr", "decode"}) {
        SCOPED_TRACE(command);
        const ToolResult swedish = RunPlain({command, "--swedish", "-i", missing});
        EXPECT_EQ(swedish.exitStatus, 1);
        EXPECT_EQ(swedish.err, "Kan inte läsa " + missing + ": No such file or directory\n");
        const ToolResult english = RunPlain({command, "-i", missing});
        EXPECT_EQ(english.err, "Cannot read " + missing + ": No such file or directory\n");
    }
}

// qr has no password and no decryption that could fail: its help says what it does instead.
TEST(QrToolMessages, HelpHasTheQrCommandsOwnFooter) {
    const ToolResult qr = RunPlain({"qr", "--help"});
    ASSERT_EQ(qr.exitStatus, 0) << qr.err;
    EXPECT_TRUE(qr.out.ends_with(
        "\nThe QR code holds the code as it stands; no password is needed. On a terminal it is drawn in "
        "blocks "
        "if the terminal is large enough for it, and refused otherwise; to a file or a pipe it is written as "
        "SVG. A file name without an ending gets SVG, endings other than .svg are refused. Exit status: 0 "
        "success, 1 bad input or a terminal too small for the QR code, 2 usage error.\n"))
        << qr.out;
    EXPECT_EQ(qr.out.find("password option"), std::string::npos) << qr.out;
    EXPECT_EQ(qr.out.find("3 a code"), std::string::npos) << qr.out;

    const ToolResult swedish = RunPlain({"--swedish", "qr", "--help"});
    EXPECT_NE(swedish.out.find("\nQR-koden rymmer koden som den står; inget lösenord behövs."),
              std::string::npos)
        << swedish.out;
    EXPECT_EQ(swedish.out.find("lösenordsflagga"), std::string::npos) << swedish.out;

    // The other commands keep theirs.
    for (const std::string command : {"encode", "decode"}) {
        const ToolResult other = RunPlain({command, "--help"});
        EXPECT_NE(other.out.find("3 a code that does not decrypt to a whole message."), std::string::npos)
            << other.out;
        EXPECT_EQ(other.out.find("The QR code holds"), std::string::npos) << other.out;
    }
}

}  // namespace

namespace {

// What the blocks of a code's symbol take on a terminal, counted here from the symbol's side: a
// column a module, a line two rows, the quiet zone of four modules around it, and one line more
// for the prompt below.
struct Extent {
    int columns = 0;
    int lines = 0;
};

Extent NeededFor(const std::string& code, veilscript::Alphabet alphabet) {
    const veilscript::CodeQr made =
        veilscript::MakeCodeQr(std::u16string(code.begin(), code.end()), alphabet);
    const int side = made.symbol.size + 8;
    return {side, (side + 1) / 2 + 1};
}

std::string TooSmallMessage(const Extent& needed, int columns, int lines) {
    return "The QR code needs a terminal of " + std::to_string(needed.columns) + " columns and " +
           std::to_string(needed.lines) + " lines, and this one has " + std::to_string(columns) +
           " columns and " + std::to_string(lines) +
           " lines. Make the window larger or its font smaller, or write the QR code as a picture with -o "
           "FILE.svg.";
}

struct TerminalFit {
    std::string name;
    std::size_t symbols;
    int columns;
    int lines;
    bool drawn;
};

void PrintTo(const TerminalFit& c, std::ostream* os) { *os << c.name; }

class QrOnTerminal : public ::testing::TestWithParam<TerminalFit> {
protected:
    void SetUp() override {
        if (!HasProgram("zbarimg")) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    }
    ScratchDirectory scratch_;
};

// Either the whole symbol, which a reader takes off the screen, or a refusal that says what size it
// needs and how else to get it; never a symbol cut or wrapped by the terminal.
TEST_P(QrOnTerminal, DrawsTheWholeSymbolOrRefusesIt) {
    const TerminalFit& c = GetParam();
    const AlphabetCase& letters = kAlphabets[1];
    const std::string code = CodeOf(c.symbols, letters, 21);
    const Extent needed = NeededFor(code, letters.alphabet);
    const TerminalOutputResult result =
        RunToolWritingToTerminal({"qr"}, code + "\n", std::pair{c.columns, c.lines});
    if (!c.drawn) {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.terminal, "");
        EXPECT_EQ(result.err, TooSmallMessage(needed, c.columns, c.lines) + "\n");
        return;
    }
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::vector<std::vector<bool>> modules = veilscript::qr_test::ModulesOfBlocks(result.terminal);
    ASSERT_EQ(static_cast<int>(modules.size()) / 2 + 1, needed.lines);
    ASSERT_LE(needed.lines, c.lines);
    ASSERT_LE(static_cast<int>(modules[0].size()), c.columns);
    modules.resize(static_cast<std::size_t>(needed.columns));
    const std::string picture = scratch_.PathOf(c.name + ".pgm");
    WritePgm(picture, modules, 4);
    EXPECT_EQ(ZbarRead(picture), code);
}

INSTANTIATE_TEST_SUITE_P(Sizes, QrOnTerminal,
                         ::testing::Values(TerminalFit{"ShortCodeOn80x24", 60, 80, 24, true},
                                           TerminalFit{"Symbols160On80x24", 160, 80, 24, false},
                                           TerminalFit{"Symbols160On200x60", 160, 200, 60, true},
                                           TerminalFit{"Symbols1000On80x24", 1000, 80, 24, false},
                                           TerminalFit{"Symbols1000On80x200", 1000, 80, 200, false},
                                           TerminalFit{"Symbols1000On200x60", 1000, 200, 60, true},
                                           TerminalFit{"LongestOn200x100", 3390, 200, 100, true}),
                         [](const ::testing::TestParamInfo<TerminalFit>& info) { return info.param.name; });

// At the very size the symbol needs it is drawn; a column or a line less and it is refused.
TEST(QrOnTerminalSize, IsJustEnoughAtTheSizeTheRefusalNames) {
    const std::string code = CodeOf(300, kAlphabets[1], 5);
    const Extent needed = NeededFor(code, veilscript::kAlphabetLetters);
    const TerminalOutputResult exact =
        RunToolWritingToTerminal({"qr"}, code + "\n", std::pair{needed.columns, needed.lines});
    EXPECT_EQ(exact.exitStatus, 0) << exact.err;
    EXPECT_EQ(static_cast<int>(veilscript::qr_test::ModulesOfBlocks(exact.terminal).size()) / 2 + 1,
              needed.lines);
    for (const auto& [columns, lines] :
         {std::pair{needed.columns - 1, needed.lines}, std::pair{needed.columns, needed.lines - 1}}) {
        const TerminalOutputResult refused =
            RunToolWritingToTerminal({"qr"}, code + "\n", std::pair{columns, lines});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.terminal, "");
        EXPECT_EQ(refused.err, TooSmallMessage(needed, columns, lines) + "\n");
    }
}

TEST(QrOnTerminalMessages, TheRefusalIsInSwedishToo) {
    const std::string code = CodeOf(160, kAlphabets[1], 21);
    const Extent needed = NeededFor(code, veilscript::kAlphabetLetters);
    const TerminalOutputResult result =
        RunToolWritingToTerminal({"qr", "--swedish"}, code + "\n", std::pair{80, 24});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "QR-koden behöver en terminal med " + std::to_string(needed.columns) +
                              " kolumner och " + std::to_string(needed.lines) +
                              " rader, och denna har 80 kolumner och 24 rader. Gör fönstret större eller "
                              "teckensnittet mindre, eller skriv QR-koden som bild med -o FIL.svg.\n");
}

}  // namespace

namespace {

// The tool fed a pattern over and over through a pipe, up to a number of bytes or until it stops
// reading, with how much memory it took at most. A run that has not ended after a minute is
// killed and told as hanging.
struct FedRun {
    int exitStatus = -1;
    bool hung = false;
    long peakKilobytes = 0;
    std::string out, err;
};

FedRun RunFed(const std::vector<std::string>& arguments, const std::string& pattern, std::size_t total) {
    ::signal(SIGPIPE, SIG_IGN);
    LaunchPlan plan;
    plan.arguments = arguments;
    const Launched tool = Launch(plan);
    std::thread feeder([&pattern, total, fd = tool.input] {
        std::string block;
        while (!pattern.empty() && block.size() < (1u << 20)) block += pattern;
        for (std::size_t sent = 0; sent < total;) {
            const ssize_t written = ::write(fd, block.data(), std::min(block.size(), total - sent));
            if (written <= 0) break;  // the tool stopped reading
            sent += static_cast<std::size_t>(written);
        }
        ::close(fd);
    });
    FedRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::pair<int, std::string*>> open{{tool.output, &run.out}, {tool.error, &run.err}};
    while (!open.empty() && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> polls;
        for (const auto& [fd, sink] : open) polls.push_back({fd, POLLIN, 0});
        if (::poll(polls.data(), polls.size(), 500) <= 0) continue;
        for (std::size_t i = polls.size(); i-- > 0;) {
            if (polls[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(polls[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                open[i].second->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(polls[i].fd);
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    if (!open.empty()) {
        run.hung = true;
        ::kill(tool.pid, SIGKILL);
        for (const auto& [fd, sink] : open) ::close(fd);
    }
    int status = 0;
    rusage usage{};
    ::wait4(tool.pid, &status, 0, &usage);
    feeder.join();
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

// Far above what the tool needs (a few megabytes), far below what keeping the input would take.
constexpr long kMemoryBoundKilobytes = 100 * 1024;

// The first byte decides a refusal, and the limit a code too long: what comes after is not kept,
// and an endless input ends too.
TEST(QrToolInput, IsReadOnlyAsFarAsItsFirstFaultWithMemoryBounded) {
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string pattern;
        std::size_t total;
        std::string message;
    };
    const Case cases[] = {
        {"DevZero", {"qr", "-i", "/dev/zero"}, "", 0, kIllegal + " The first is U+0000 at line 1, column 1."},
        {"ZerosPiped",
         {"qr"},
         std::string(1, '\0'),
         512u << 20,
         kIllegal + " The first is U+0000 at line 1, column 1."},
        {"LettersPiped", {"qr"}, "GH", 256u << 20, kTooLongLetters},
        {"LettersInLines", {"qr", "-a", "hex"}, "0123456789ABCDEF\r\n", 256u << 20, kTooLongLetters},
        {"OnlyNoBreakSpaces", {"qr"}, "\xC2\xA0", 64u << 20, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FedRun run = RunFed(c.arguments, c.pattern, c.total);
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, "");
        if (!c.message.empty()) {
            EXPECT_EQ(run.err, c.message + "\n");
        } else {
            EXPECT_EQ(run.err, "There is no code to show as a QR code.\n");
        }
        EXPECT_LT(run.peakKilobytes, kMemoryBoundKilobytes);
    }
}

// A named pipe is read as it comes, whoever opens it first.
TEST_F(QrTool, ReadsANamedPipe) {
    const std::string code = CodeOf(600, kAlphabets[1], 4);
    const ToolResult piped = RunPlain({"qr"}, code);
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    const std::string fifo = scratch_.PathOf("code.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo, &code] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        // In pieces, as a program writes it: the tool reads what has come.
        for (std::size_t at = 0; at < code.size(); at += 100) {
            if (::write(fd, code.data() + at, std::min<std::size_t>(100, code.size() - at)) < 0) break;
        }
        ::close(fd);
    });
    const ToolResult result = RunPlain({"qr", "-i", fifo, "-o", scratch_.PathOf("fifo.svg")});
    writer.join();
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(scratch_.Read("fifo.svg"), piped.out);
}

}  // namespace
