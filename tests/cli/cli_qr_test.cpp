// veilscript-cli qr, run as a user runs it; what it draws is read back by zbar, which shares
// nothing with the library that made the symbol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../unit/qr/qr_peer.h"
#include "terminal_process.h"
#include "tool_test_support.h"

namespace {

using namespace veilscript::cli::tooltest;
using veilscript::qr_test::HasProgram;
using veilscript::qr_test::WritePgm;
using veilscript::qr_test::ZbarRead;

// Symbols of whole bytes that one QR code holds: 3,391 and 2,331, less the odd one.
std::size_t LongestCode(const AlphabetCase& c) { return c.name == "symbols" ? 2330 : 3390; }

// Each byte becomes two symbols, so the count must be even: 400 gives 200 bytes and 400 symbols,
// while 401 would also give 400. The seed fixes the bytes, so a failing case can be run again
// unchanged.
std::string CodeOf(std::size_t symbols, const AlphabetCase& c, unsigned seed) {
    return veilscript::EncodeToSymbols(RandomBytes(symbols / 2, seed), c.alphabet);
}

// Fixture for the tests that read a drawn symbol back. The refusal tests further down do not use
// it, so they run even where the two helper programs are missing.
class QrTool : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, and googletest then leaves out the test body, so no test
        // here meets a missing program halfway.
        if (!HasProgram("zbarimg")) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
        if (!HasProgram("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    }

    // What zbar reads from an SVG the tool wrote.
    std::optional<std::string> ReadSvg(const std::string& svg, const std::string& name) const {
        // The SVG goes to a file and is rendered to a PNG, and the text found in that comes back.
        // If rendering fails the result is nullopt, which equals no code, so the caller's
        // comparison fails instead of passing unnoticed.
        const std::string svgPath = scratch_.Write(name + ".svg", svg);
        const std::string pngPath = scratch_.PathOf(name + ".png");
        // Both paths stand in single quotes on the command line, so a name given to this method
        // must not contain one.
        if (!veilscript::qr_test::Run("rsvg-convert -o '" + pngPath + "' '" + svgPath + "'"))
            return std::nullopt;
        return ZbarRead(pngPath);
    }

    // googletest builds a new fixture for each test, so the tests share no files.
    ScratchDirectory scratch_;
};

TEST_F(QrTool, WritesSvgThatGivesBackEveryAlphabetsCodeUpToTheLongest) {
    for (const AlphabetCase& c : kAlphabets) {
        // Two symbols are a single byte, the shortest code that is not empty, and LongestCode
        // gives the largest whole-byte code that still fits.
        for (const std::size_t symbols : {std::size_t{2}, std::size_t{400}, LongestCode(c)}) {
            SCOPED_TRACE(c.name + " " + std::to_string(symbols));
            const std::string code = CodeOf(symbols, c, static_cast<unsigned>(symbols));
            // As encode writes it, with its line feed, into a pipe.
            const ToolResult piped = RunPlain({"qr", "-a", c.name}, code + "\n");
            ASSERT_EQ(piped.exitStatus, 0) << piped.err;
            EXPECT_EQ(piped.err, "");
            EXPECT_TRUE(piped.out.starts_with("<?xml")) << piped.out.substr(0, 80);
            EXPECT_EQ(ReadSvg(piped.out, c.name + "-piped"), code);

            // This copy has no final line feed while the piped one had it. Both runs must draw the
            // same symbol, so the line feed may not count as part of the code.
            const std::string input = scratch_.Write("code.txt", code);
            const std::string output = scratch_.PathOf(c.name + ".svg");
            const ToolResult toFile = RunPlain({"qr", "-a", c.name, "-i", input, "-o", output});
            ASSERT_EQ(toFile.exitStatus, 0) << toFile.err;
            EXPECT_EQ(toFile.out, "");
            // The piped SVG has already been read back, so equal bytes are enough to prove the
            // file good too.
            EXPECT_EQ(scratch_.Read(c.name + ".svg"), piped.out);
        }
    }
}

// A code pasted from a mail: wrapped, quoted with blanks and no-break spaces, in lower case.
TEST_F(QrTool, ReadsTheCodeAsDecodeReadsIt) {
    // The bytes C2 A0 are a no-break space in UTF-8. Without the blanks and line breaks, nhnj, NK
    // and pq join to eight symbols, and the symbol drawn holds them in upper case.
    const ToolResult result = RunPlain({"qr", "--alphabet", "letters"}, "  nhnj\r\nNK\xC2\xA0pq\n\n");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadSvg(result.out, "mail"), "NHNJNKPQ");
}

TEST_F(QrTool, DrawsBlocksOnATerminalWithTheQuietZone) {
    for (const AlphabetCase& c : kAlphabets) {
        SCOPED_TRACE(c.name);
        // 600 symbols are 300 random bytes, the same on each run because the seed is fixed.
        const std::string code = CodeOf(600, c, 3);
        const TerminalOutputResult result = RunToolWritingToTerminal({"qr", "-a", c.name}, code + "\n");
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::vector<std::vector<bool>> modules = veilscript::qr_test::ModulesOfBlocks(result.terminal);
        // The smallest QR symbol has 21 modules a side, and the margin adds four at each end. The
        // check also keeps modules[0] below from being read in an empty grid.
        ASSERT_GE(modules.size(), 8u + 21u);
        // A symbol is square; a half line left below it is the terminal's black, not the margin's.
        const std::size_t side = modules[0].size();
        // One line of text carries two rows of modules, so an odd side leaves half a line over: a
        // side of 29 gives 30 rows, an even side gives no extra row.
        ASSERT_EQ(modules.size(), side + side % 2);
        if (side % 2 != 0) {
            for (const bool dark : modules.back()) ASSERT_TRUE(dark);
        }
        // Drops the filler row, so that the checks below and the picture see the symbol and its
        // margin only.
        modules.resize(side);
        // The quiet zone: four light rows above and four light columns on either side.
        for (int row = 0; row < 4; ++row) {
            for (const bool dark : modules[row]) ASSERT_FALSE(dark) << "row " << row;
        }
        for (const auto& row : modules) {
            // Equal widths come first, because the check of the right margin counts back from the
            // end of each row.
            ASSERT_EQ(row.size(), modules[0].size());
            for (int column = 0; column < 4; ++column) {
                // With a side of 29 this looks at columns 0 to 3 and, from the other end, 28 down
                // to 25.
                EXPECT_FALSE(row[column]);
                EXPECT_FALSE(row[row.size() - 1 - column]);
            }
        }
        const std::string picture = scratch_.PathOf(c.name + "-terminal.pgm");
        WritePgm(picture, modules, 4);
        // The picture is made from the modules read off the terminal, so this proves what was
        // really drawn and not just that a margin is there.
        EXPECT_EQ(ZbarRead(picture), code);
    }
}

// One refused run. The message is the whole of standard error without its final line feed, which
// the test adds.
struct QrRefusal {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    int exitStatus;
    std::string message;
};

// googletest finds this by argument-dependent lookup and names the case in its reports; without it
// the struct would be printed as raw bytes.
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
    // NoPng brings its own -o, and a second one would change what is being tested, so the option
    // is added only where it is absent.
    if (std::find(toFile.begin(), toFile.end(), "-o") == toFile.end()) {
        toFile.insert(toFile.end(), {"-o", kept});
    }
    const ToolResult written = RunPlain(toFile, c.input);
    EXPECT_EQ(written.exitStatus, c.exitStatus);
    EXPECT_EQ(written.err, c.message + "\n");
    EXPECT_EQ(scratch.Read("kept.svg"), "what was there");
}

const std::string kTooLongLetters =
    "The code is too long for a QR code: it has 3,392 symbols, and a QR code holds at most 3,391.";

// Whole bytes give even counts, so the shortest codes over the limits of 3,391 and 2,331 have
// 3,392 and 2,332 symbols. The letters case splits its 3,392 over two lines, which shows that line
// feeds are not counted. A code of 4,001 symbols is both odd and too long, and the odd count is
// reported. NoPng is a usage error and exits with 2, the others with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, QrToolRefusal,
    ::testing::Values(
        QrRefusal{
            "HexTooLongByOneByte",
            {"qr", "-a", "hex"},
            std::string(3392, 'A') + "\n",
            1,
            "The code is too long for a QR code: it has 3,392 symbols, and a QR code holds at most 3,391."},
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
            "The code is too long for a QR code: it has 2,332 symbols, and a QR code holds at most 2,331."},
        QrRefusal{"SwedishTooLong",
                  {"qr", "--swedish"},
                  std::string(3392, 'G'),
                  1,
                  "Koden är för lång för en QR-kod: den har 3\u00A0392 tecken, och en QR-kod rymmer högst "
                  "3\u00A0391."},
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
        QrRefusal{"OddCountTooLong", {"qr", "-a", "hex"}, std::string(4001, 'A'), 1, kOdd},
        QrRefusal{"NoCode", {"qr"}, " \r\n", 1, "There is no code to show as a QR code."},
        QrRefusal{
            "NoPng",
            {"qr", "-o", "code.PNG"},
            "NHNJ",
            2,
            "The tool writes the QR code as SVG (-o FILE.svg) or as blocks on a terminal; a PNG image is "
            "saved from the window."}),
    [](const ::testing::TestParamInfo<QrRefusal>& info) { return info.param.name; });

}  // namespace
