#include "qr/code_qr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <qrcodegen.hpp>
#include <random>
#include <string>
#include <vector>

#include "codec/text_codec.h"
#include "messages/interface_language.h"
#include "messages/refusal_messages.h"
#include "qr/qr_drawing.h"
#include "qr/qr_messages.h"
#include "qr_peer.h"

namespace veilscript {
namespace {

using namespace std::string_literals;
using qr_test::HasProgram;
using qr_test::ModulesWithQuietZone;
using qr_test::ScratchPath;
using qr_test::WritePgm;
using qr_test::ZbarRead;

const Alphabet kAllAlphabets[] = {kAlphabetHex, kAlphabetLetters, kAlphabetSymbols};

std::string NameOf(Alphabet alphabet) {
    return alphabet == kAlphabetHex ? "hex" : alphabet == kAlphabetLetters ? "letters" : "symbols";
}

// The code of byteCount random bytes, as an encoding command writes it.
std::string CodeOf(std::size_t byteCount, Alphabet alphabet, unsigned seed = 7) {
    std::mt19937 generator(seed);
    std::string bytes(byteCount, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return EncodeToSymbols(bytes, alphabet);
}

std::u16string Wide(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The longest code of whole bytes that one symbol holds.
std::size_t LongestCodeSymbols(Alphabet alphabet) { return QrSymbolLimit(alphabet) / 2 * 2; }

// The format information beside the top-left finder, unmasked: error correction in bits 13 and
// 14 (M is 0), as a reader finds it.
int ErrorCorrectionBits(const QrSymbol& symbol) {
    int bits = 0;
    for (int i = 0; i <= 5; ++i) bits |= symbol.Dark(8, i) << i;
    bits |= symbol.Dark(8, 7) << 6;
    bits |= symbol.Dark(8, 8) << 7;
    bits |= symbol.Dark(7, 8) << 8;
    for (int i = 9; i < 15; ++i) bits |= symbol.Dark(14 - i, 8) << i;
    return ((bits ^ 0x5412) >> 13) & 3;
}

class QrInEnglish : public ::testing::Test {
protected:
    void SetUp() override { SetInterfaceArguments({"/ENGLISH"}); }
    void TearDown() override { SetInterfaceArguments({}); }
};

using CodeQrLimits = QrInEnglish;

// The figures the messages and manuals give are the library's: one more character, in the mode
// each alphabet uses, does not fit a version-40 symbol at M.
TEST_F(CodeQrLimits, AreWhatTheLibraryFitsIntoVersion40AtM) {
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    const auto fits = [](const QrSegment& segment) {
        try {
            return QrCode::encodeSegments({segment}, QrCode::Ecc::MEDIUM, 40, 40, -1, false).getVersion() ==
                   40;
        } catch (const qrcodegen::data_too_long&) {
            return false;
        }
    };
    const auto alphanumeric = [](std::size_t n) {
        return QrSegment::makeAlphanumeric(std::string(n, 'G').c_str());
    };
    const auto bytes = [](std::size_t n) { return QrSegment::makeBytes(std::vector<std::uint8_t>(n, '!')); };
    EXPECT_TRUE(fits(alphanumeric(kQrAlphanumericLimit)));
    EXPECT_FALSE(fits(alphanumeric(kQrAlphanumericLimit + 1)));
    EXPECT_TRUE(fits(bytes(kQrByteLimit)));
    EXPECT_FALSE(fits(bytes(kQrByteLimit + 1)));
    EXPECT_EQ(kQrAlphanumericLimit, 3391);
    EXPECT_EQ(kQrByteLimit, 2331);
    EXPECT_EQ(QrSymbolLimit(kAlphabetHex), 3391u);
    EXPECT_EQ(QrSymbolLimit(kAlphabetLetters), 3391u);
    EXPECT_EQ(QrSymbolLimit(kAlphabetSymbols), 2331u);
}

TEST_F(CodeQrLimits, TheLongestCodeFillsVersion40AtMAndOneByteMoreIsRefused) {
    for (const Alphabet alphabet : kAllAlphabets) {
        SCOPED_TRACE(NameOf(alphabet));
        const std::string longest = CodeOf(LongestCodeSymbols(alphabet) / 2, alphabet);
        const CodeQr made = MakeCodeQr(Wide(longest), alphabet);
        ASSERT_EQ(made.refusal, QrRefusal::None);
        // Version 40 for this length means level M: at L it would fit a smaller one, at Q none.
        EXPECT_EQ(made.symbol.version, 40);
        EXPECT_EQ(made.symbol.size, 177);
        EXPECT_EQ(ErrorCorrectionBits(made.symbol), 0);

        const std::string tooLong = CodeOf(LongestCodeSymbols(alphabet) / 2 + 1, alphabet);
        const CodeQr refused = MakeCodeQr(Wide(tooLong), alphabet);
        EXPECT_EQ(refused.refusal, QrRefusal::TooLong);
        EXPECT_EQ(refused.symbolCount, tooLong.size());
        EXPECT_EQ(refused.limit, QrSymbolLimit(alphabet));
        EXPECT_TRUE(refused.symbol.dark.empty());
    }
}

TEST_F(CodeQrLimits, TheTooLongMessageGivesTheLimitAndTheLengthInBothLanguages) {
    const CodeQr refused = MakeCodeQr(Wide(CodeOf(1696, kAlphabetLetters)), kAlphabetLetters);
    EXPECT_EQ(QrRefusalMessage(refused, {}),
              "The code is too long for a QR code: it has 3,392 symbols, and a QR code holds at most 3,391.");
    SetInterfaceArguments({"/SWEDISH"});
    EXPECT_EQ(QrRefusalMessage(refused, {}),
              "Koden är för lång för en QR-kod: den har 3\u00A0392 tecken, och en QR-kod rymmer högst "
              "3\u00A0391.");
    EXPECT_EQ(QrTooLongMessage(1234567, 2331),
              "Koden är för lång för en QR-kod: den har 1\u00A0234\u00A0567 tecken, och en QR-kod rymmer "
              "högst 2\u00A0331.");
}

using CodeQrInput = QrInEnglish;

// The box's text is read as a decoding command reads it: whitespace a mail put in is left out,
// either letter case counts, and the symbol holds the code in the upper case of the alphabet.
TEST_F(CodeQrInput, HoldsTheCodeAsACommandReadsIt) {
    struct Case {
        std::u16string text;
        Alphabet alphabet;
        std::string payload;
    };
    const Case cases[] = {
        {u"NHNJNK", kAlphabetLetters, "NHNJNK"},        {u"nh nj\r\nnk\u00A0\n", kAlphabetLetters, "NHNJNK"},
        {u"\t61 62\r\n63\r\n", kAlphabetHex, "616263"}, {u"6a6B", kAlphabetHex, "6A6B"},
        {u"?@?#?$\n", kAlphabetSymbols, "?@?#?$"},      {u"!- !|", kAlphabetSymbols, "!-!|"},
    };
    for (const Case& c : cases) {
        const CodeQr made = MakeCodeQr(c.text, c.alphabet);
        ASSERT_EQ(made.refusal, QrRefusal::None) << c.payload;
        EXPECT_EQ(made.payload, c.payload);
        EXPECT_EQ(ErrorCorrectionBits(made.symbol), 0) << c.payload;
        EXPECT_EQ(made.symbol.dark.size(), static_cast<std::size_t>(made.symbol.size) * made.symbol.size);
    }
}

// Every letter of the alphabet in lower case, z too, stands for the same symbol as in upper case.
TEST_F(CodeQrInput, LowerCaseOfEveryLetterGivesTheUpperCaseSymbol) {
    struct Case {
        std::string lower;
        std::string upper;
        Alphabet alphabet;
    };
    const Case cases[] = {
        {"ghjklmnpqrstvwxzzxwvtsrqpnmlkjhg", "GHJKLMNPQRSTVWXZZXWVTSRQPNMLKJHG", kAlphabetLetters},
        {"0123456789abcdeffedcba9876543210", "0123456789ABCDEFFEDCBA9876543210", kAlphabetHex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower);
        const CodeQr lower = MakeCodeQr(Wide(c.lower), c.alphabet);
        const CodeQr upper = MakeCodeQr(Wide(c.upper), c.alphabet);
        ASSERT_EQ(lower.refusal, QrRefusal::None);
        ASSERT_EQ(upper.refusal, QrRefusal::None);
        EXPECT_EQ(lower.payload, c.upper);
        EXPECT_EQ(lower.symbol.dark, upper.symbol.dark);
        // The tool's way in, from the symbols it read, gives the window's symbol.
        EXPECT_EQ(MakeCodeQrOfSymbols(c.upper, c.alphabet).symbol.dark, upper.symbol.dark);
    }
}

// The tool hands over a code it read and judged itself: what is left to refuse is its length.
TEST_F(CodeQrInput, SymbolsReadElsewhereAreRefusedOnlyWhenThereAreNoneOrTooMany) {
    for (const Alphabet alphabet : kAllAlphabets) {
        SCOPED_TRACE(NameOf(alphabet));
        const std::string longest = CodeOf(LongestCodeSymbols(alphabet) / 2, alphabet, 3);
        const CodeQr made = MakeCodeQrOfSymbols(longest, alphabet);
        ASSERT_EQ(made.refusal, QrRefusal::None);
        EXPECT_EQ(made.payload, longest);
        EXPECT_EQ(made.symbol.dark, MakeCodeQr(Wide(longest), alphabet).symbol.dark);

        const std::string over = longest + std::string(QrSymbolLimit(alphabet) - longest.size() + 1,
                                                       EncodeToSymbols(std::string(1, '\0'), alphabet)[0]);
        const CodeQr refused = MakeCodeQrOfSymbols(over, alphabet);
        EXPECT_EQ(refused.refusal, QrRefusal::TooLong);
        EXPECT_EQ(refused.symbolCount, QrSymbolLimit(alphabet) + 1);
        EXPECT_TRUE(refused.symbol.dark.empty());
        EXPECT_EQ(MakeCodeQrOfSymbols("", alphabet).refusal, QrRefusal::NoCode);
    }
}

// Each refusal in the words the decoding command uses for the same fault, checked in that order.
TEST_F(CodeQrInput, RefusesWhatADecodingCommandRefuses) {
    struct Case {
        std::u16string text;
        Alphabet alphabet;
        QrRefusal refusal;
        std::string message;
    };
    const Case cases[] = {
        {u"NHNJ\r\nNKa", kAlphabetLetters, QrRefusal::IllegalCharacter, IllegalCharactersMessage(u'a', 2, 3)},
        // A code all in another alphabet says which.
        {u"GH JK", kAlphabetHex, QrRefusal::IllegalCharacter,
         IllegalCharactersMessage(u'G', 1, 1) + " " + OtherAlphabetText("ENCODING_LETTERS")},
        {u"616263G", kAlphabetHex, QrRefusal::IllegalCharacter, IllegalCharactersMessage(u'G', 1, 7)},
        {u"?@\u20AC", kAlphabetSymbols, QrRefusal::IllegalCharacter, IllegalCharactersMessage(0x20AC, 1, 3)},
        // The Latin-1 ÿ and characters beyond it: the first is named, whichever it is.
        {u"NH\u00FF\u20AC", kAlphabetLetters, QrRefusal::IllegalCharacter,
         IllegalCharactersMessage(0xFF, 1, 3)},
        {u"NH\u20AC\u00FF", kAlphabetLetters, QrRefusal::IllegalCharacter,
         IllegalCharactersMessage(0x20AC, 1, 3)},
        {u"NH\u0147\u00FF", kAlphabetLetters, QrRefusal::IllegalCharacter,
         IllegalCharactersMessage(0x147, 1, 3)},
        {u"6\u00FF\U0001F600", kAlphabetHex, QrRefusal::IllegalCharacter,
         IllegalCharactersMessage(0xFF, 1, 2)},
        {u"6\U0001F600\u00FF", kAlphabetHex, QrRefusal::IllegalCharacter,
         IllegalCharactersMessage(0x1F600, 1, 2)},
        // An odd count with an illegal character: the character is the worse fault.
        {u"NHN!", kAlphabetLetters, QrRefusal::IllegalCharacter, IllegalCharactersMessage(u'!', 1, 4)},
        {u"NHN", kAlphabetLetters, QrRefusal::OddSymbolCount, OddSymbolCountMessage()},
        {u"6 1 6\n", kAlphabetHex, QrRefusal::OddSymbolCount, OddSymbolCountMessage()},
        {u"", kAlphabetLetters, QrRefusal::NoCode, QrNoCodeMessage()},
        {u" \r\n\t\u00A0", kAlphabetSymbols, QrRefusal::NoCode, QrNoCodeMessage()},
    };
    for (const Case& c : cases) {
        const CodeQr made = MakeCodeQr(c.text, c.alphabet);
        EXPECT_EQ(made.refusal, c.refusal) << c.message;
        EXPECT_EQ(QrRefusalMessage(made, c.text), c.message);
        EXPECT_TRUE(made.payload.empty());
        EXPECT_TRUE(made.symbol.dark.empty());
    }
    // An odd code that is too long as well is told it is incomplete: no copy wrote it.
    const std::string odd = CodeOf(1700, kAlphabetHex) + "A";
    EXPECT_EQ(MakeCodeQr(Wide(odd), kAlphabetHex).refusal, QrRefusal::OddSymbolCount);
    EXPECT_EQ(QrNoCodeMessage(), "There is no code to show as a QR code.");
}

// Read back by zbar, a reader that shares nothing with the library that made the symbol.
class CodeQrReadByZbar : public QrInEnglish {
protected:
    void SetUp() override {
        QrInEnglish::SetUp();
        if (!HasProgram("zbarimg")) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    }
};

TEST_F(CodeQrReadByZbar, GivesBackEveryAlphabetsCodeUpToTheLongest) {
    for (const Alphabet alphabet : kAllAlphabets) {
        for (const std::size_t symbols :
             {std::size_t{2}, std::size_t{64}, std::size_t{1000}, LongestCodeSymbols(alphabet)}) {
            const std::string code = CodeOf(symbols / 2, alphabet, static_cast<unsigned>(symbols));
            SCOPED_TRACE(NameOf(alphabet) + " " + std::to_string(symbols));
            const CodeQr made = MakeCodeQr(Wide(code), alphabet);
            ASSERT_EQ(made.refusal, QrRefusal::None);
            const std::string picture = ScratchPath(NameOf(alphabet) + std::to_string(symbols) + ".pgm");
            WritePgm(picture, ModulesWithQuietZone(made.symbol), 4);
            EXPECT_EQ(ZbarRead(picture), code);
        }
    }
}

// The picture's geometry itself, not only what a reader makes of it: a reader that copes with a
// thin margin would pass a symbol that a stricter one (a phone held far off) cannot find.
TEST_F(QrInEnglish, TheSvgDrawsEachModuleInItsPlaceWithFourLightModulesOnEverySide) {
    for (const Alphabet alphabet : kAllAlphabets) {
        for (const std::size_t bytes : {std::size_t{1}, std::size_t{100}, LongestCodeSymbols(alphabet) / 2}) {
            SCOPED_TRACE(NameOf(alphabet) + " " + std::to_string(bytes));
            const CodeQr made = MakeCodeQr(Wide(CodeOf(bytes, alphabet)), alphabet);
            ASSERT_EQ(made.refusal, QrRefusal::None);
            const qr_test::SvgModules svg = qr_test::ModulesOfSvg(QrSvg(made.symbol));
            ASSERT_TRUE(svg.parsed);
            const int side = made.symbol.size + 8;
            ASSERT_EQ(svg.side, side);
            EXPECT_EQ(svg.widthPixels, 8 * side);
            EXPECT_EQ(svg.heightPixels, 8 * side);
            EXPECT_TRUE(svg.whiteBackground);
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const bool inMargin = x < 4 || y < 4 || x >= side - 4 || y >= side - 4;
                    const bool expected = !inMargin && made.symbol.Dark(x - 4, y - 4);
                    ASSERT_EQ(svg.dark[y][x], expected) << "module " << x << "," << y;
                }
            }
        }
    }
}

// What the terminal needs for the blocks is what they take: the tool refuses by these figures.
TEST_F(QrInEnglish, TheTerminalExtentIsTheBlocksOwn) {
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{13}, std::size_t{80}, std::size_t{500}}) {
        SCOPED_TRACE(bytes);
        const CodeQr made = MakeCodeQr(Wide(CodeOf(bytes, kAlphabetLetters)), kAlphabetLetters);
        ASSERT_EQ(made.refusal, QrRefusal::None);
        const std::string blocks = QrTerminalBlocks(made.symbol);
        const QrTerminalExtent extent = TerminalExtentOf(made.symbol);
        EXPECT_EQ(extent.lines, std::count(blocks.begin(), blocks.end(), '\n'));
        const std::vector<std::vector<bool>> modules = qr_test::ModulesOfBlocks(blocks);
        ASSERT_FALSE(modules.empty());
        EXPECT_EQ(extent.columns, static_cast<int>(modules[0].size()));
        EXPECT_EQ(extent.columns, made.symbol.size + 8);
    }
}

TEST_F(CodeQrReadByZbar, ReadsTheSvgAsRsvgDrawsIt) {
    if (!HasProgram("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    for (const Alphabet alphabet : kAllAlphabets) {
        SCOPED_TRACE(NameOf(alphabet));
        const std::string code = CodeOf(LongestCodeSymbols(alphabet) / 2, alphabet, 11);
        const CodeQr made = MakeCodeQr(Wide(code), alphabet);
        ASSERT_EQ(made.refusal, QrRefusal::None);
        const std::string svg = ScratchPath(NameOf(alphabet) + ".svg");
        const std::string png = ScratchPath(NameOf(alphabet) + "-svg.png");
        {
            std::ofstream out(svg, std::ios::binary);
            out << QrSvg(made.symbol);
        }
        ASSERT_TRUE(qr_test::Run("rsvg-convert -o '" + png + "' '" + svg + "'"));
        EXPECT_EQ(ZbarRead(png), code);
    }
}

TEST_F(CodeQrReadByZbar, ReadsTheTerminalBlocksDrawnAsAPicture) {
    for (const Alphabet alphabet : kAllAlphabets) {
        SCOPED_TRACE(NameOf(alphabet));
        const std::string code = CodeOf(300, alphabet, 5);
        const CodeQr made = MakeCodeQr(Wide(code), alphabet);
        ASSERT_EQ(made.refusal, QrRefusal::None);
        std::vector<std::vector<bool>> modules = qr_test::ModulesOfBlocks(QrTerminalBlocks(made.symbol));
        // An odd number of rows leaves a last half line below the margin, drawn as dark.
        const auto expected = ModulesWithQuietZone(made.symbol);
        ASSERT_EQ(modules.size(), expected.size() + expected.size() % 2);
        for (const bool dark : modules.back()) EXPECT_TRUE(dark || expected.size() % 2 == 0);
        modules.resize(expected.size());
        EXPECT_EQ(modules, expected);
        const std::string picture = ScratchPath(NameOf(alphabet) + "-blocks.pgm");
        WritePgm(picture, modules, 4);
        EXPECT_EQ(ZbarRead(picture), code);
    }
}

}  // namespace
}  // namespace veilscript
