// Runs the built veilscript-cli as a script would and checks the codes and texts it writes against
// the core functions the window uses.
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
// Every alphabet with every method, both ways, against the window's functions.

class EncryptedRoundTrip : public ::testing::TestWithParam<std::tuple<AlphabetCase, MethodCase>> {};

// The tool's code is read by the core function, the core's code by the tool, and the tool reads
// its own. Comparing what is read, not the codes, holds even if two encryptions of one text
// differ.
TEST_P(EncryptedRoundTrip, CodesAgreeWithTheWindowBothWays) {
    const auto& [alphabet, method] = GetParam();
    const std::string password = "correct horse";
    const std::string typed = "R\xC3\xA4ksm\xC3\xB6rg\xC3\xA5s\nline two\r\n\x01 end";
    // The typed text as the core functions take it: one byte per character (C3 A4 becomes E4) and
    // CR LF at both breaks. The second break was CR LF already and must not become CR CR LF.
    const std::string windowText = "R\xE4ksm\xF6rg\xE5s\r\nline two\r\n\x01 end";
    const std::vector<std::string> options{"-a", alphabet.name, "-m", method.name};

    auto encodeArguments = options;
    encodeArguments.insert(encodeArguments.begin(), "encode");
    const ToolResult encoded = RunWithPassword(encodeArguments, password, typed);
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;
    const std::string code = WithoutFinalLineFeed(encoded.out);
    EXPECT_EQ(code.find_first_not_of(alphabet.alphabet), std::string::npos) << code;
    EXPECT_EQ(CoreDecrypt(method, password, code, alphabet.alphabet), windowText);

    auto decodeArguments = options;
    decodeArguments.insert(decodeArguments.begin(), "decode");
    const std::string windowCode = CoreEncrypt(method, password, windowText, alphabet.alphabet);
    const ToolResult decoded = RunWithPassword(decodeArguments, password, windowCode);
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    // Decoding turns both breaks into a bare line feed, so the result differs from what was typed
    // at the second one: CR LF went in, LF comes out.
    EXPECT_EQ(decoded.out, "R\xC3\xA4ksm\xC3\xB6rg\xC3\xA5s\nline two\n\x01 end");

    // The code goes back in with its final line feed still on it, since decoding skips whitespace.
    const ToolResult again = RunWithPassword(decodeArguments, password, encoded.out);
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out, decoded.out);
}

INSTANTIATE_TEST_SUITE_P(AllCombinations, EncryptedRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kAlphabets), ::testing::ValuesIn(kMethods)),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and wants them distinct, so the names in both lists have to
                             // keep to that.
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------------------------
// Plain codes: text conversion and code reading.

struct PlainCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    std::string expected;
};

// GoogleTest finds this by argument lookup and prints the name of a failing case instead of
// dumping the struct.
void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class PlainCodes : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainCodes, WriteExactlyTheExpectedBytes) {
    const PlainCase& c = GetParam();
    const ToolResult result = RunPlain(c.arguments, c.input);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, c.expected);
    EXPECT_EQ(result.err, "");
}

// Each byte becomes two symbols, high half first, and a line feed ends the code: a is 61, which is
// NH in letters and ?@ in symbols. Text is turned to Latin-1 first, so C3 A9 gives the single byte
// E9, and a bare line feed gains a CR; --bytes leaves both alone. Without -a the letters are used.
// The zero byte case passes a length of 3 because a plain literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Encode, PlainCodes,
    ::testing::Values(PlainCase{"HexAbc", {"encode", "-a", "hex"}, "abc", "616263\n"},
                      PlainCase{"LettersAbc", {"encode"}, "abc", "NHNJNK\n"},
                      PlainCase{"SymbolsAbc", {"encode", "-a", "symbols"}, "abc", "?@?#?$\n"},
                      PlainCase{"AlphabetNameAnyCase", {"encode", "-a", "HEX"}, "abc", "616263\n"},
                      PlainCase{"LatinSmallEWithAcute", {"encode", "-a", "hex"}, "\xC3\xA9", "E9\n"},
                      PlainCase{"SmorgasLetters", {"encode"}, "Sm\xC3\xB6rg\xC3\xA5s", "MKNWZNPJNPXMPK\n"},
                      PlainCase{"HighestLatin1", {"encode", "-a", "hex"}, "\xC3\xBF", "FF\n"},
                      PlainCase{"ZeroByte", {"encode", "-a", "hex"}, std::string("a\0b", 3), "610062\n"},
                      PlainCase{"BareLineFeedBecomesCrLf", {"encode", "-a", "hex"}, "a\nb", "610D0A62\n"},
                      PlainCase{"CrLfStays", {"encode", "-a", "hex"}, "a\r\nb", "610D0A62\n"},
                      PlainCase{"LoneCarriageReturnStays", {"encode", "-a", "hex"}, "a\rb", "610D62\n"},
                      PlainCase{"OnlyALineBreak", {"encode", "-a", "hex"}, "\n", "0D0A\n"},
                      PlainCase{"EmptyInput", {"encode"}, "", "\n"},
                      PlainCase{"BytesKeepLineFeeds", {"encode", "-a", "hex", "--bytes"}, "a\nb", "610A62\n"},
                      PlainCase{
                          "BytesKeepUtf8", {"encode", "-a", "hex", "--bytes"}, "\xE2\x82\xAC", "E282AC\n"}),
    [](const auto& info) { return info.param.name; });

// Whitespace is skipped even between the two symbols of one byte, so 6, tab, 2 reads as 62. Only a
// CR directly before a line feed is dropped: 0D 0D 0A leaves CR LF, and a CR at the very end
// stays. E9 comes out as C3 A9 unless --bytes asks for the byte itself. No final line feed is
// added.
INSTANTIATE_TEST_SUITE_P(
    Decode, PlainCodes,
    ::testing::Values(PlainCase{"Hex", {"decode", "-a", "hex"}, "616263\n", "abc"},
                      PlainCase{"LowerCaseLetters", {"decode"}, "nhnjnk", "abc"},
                      PlainCase{"LowerCaseHex", {"decode", "-a", "hex", "--bytes"}, "6a6B", "jk"},
                      PlainCase{"Symbols", {"decode", "-a", "symbols"}, "?@?#?$", "abc"},
                      PlainCase{
                          "WhitespaceAnywhere", {"decode", "-a", "hex"}, " 61 6\t2\r\n63\n\n64 ", "abcd"},
                      PlainCase{"CrLfBecomesLineFeed", {"decode", "-a", "hex"}, "610D0A62", "a\nb"},
                      PlainCase{"LoneCarriageReturnStays", {"decode", "-a", "hex"}, "610D62", "a\rb"},
                      PlainCase{"CrCrLf", {"decode", "-a", "hex"}, "0D0D0A", "\r\n"},
                      PlainCase{"TrailingCarriageReturn", {"decode", "-a", "hex"}, "610D", "a\r"},
                      PlainCase{"Latin1BecomesUtf8", {"decode", "-a", "hex"}, "E9FF", "\xC3\xA9\xC3\xBF"},
                      PlainCase{"BytesKeepCrLf", {"decode", "-a", "hex", "--bytes"}, "0D0AE9", "\r\n\xE9"},
                      PlainCase{"ZeroByte", {"decode", "-a", "hex"}, "00", std::string(1, '\0')},
                      PlainCase{"OnlyWhitespace", {"decode"}, " \n\t\r\n", ""},
                      PlainCase{"Empty", {"decode"}, "", ""}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Codes that do not decrypt to a whole message.

TEST(NotWhole, PlainCodeDecodedWithPasswordExitsThree) {
    // 616263 is three bytes, too few for even one cipher block, so no password could open it.
    // Status 3 with empty output lets a script tell this from an illegal character, which gives 1.
    const ToolResult result = RunWithPassword({"decode", "-a", "hex"}, "pw", "616263");
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(kNotWhole), std::string::npos) << result.err;
}

TEST(NotWhole, CodeShortOfAWholeEnvelopeExitsThree) {
    const MethodCase& aes = Method("aes128");
    std::string code = CoreEncrypt(aes, "pw", "attack at dawn, not before", veilscript::kAlphabetHex);
    // Cut by whole bytes: a code cut by an odd number of symbols is refused as incomplete.
    for (const std::size_t cut : {std::size_t{2}, std::size_t{4}, std::size_t{30}}) {
        // Two hex symbols make a byte, so the cuts take 1, 2 and 15 bytes. AES works in 16-byte
        // blocks, and none of these cuts leaves a multiple of 16.
        const ToolResult result =
            RunWithPassword({"decode", "-a", "hex", "-m", "aes128"}, "pw", code.substr(0, code.size() - cut));
        EXPECT_EQ(result.exitStatus, 3) << "cut " << cut;
        EXPECT_EQ(result.out, "");
    }
}

// The code is also too short for an envelope, yet the X decides the outcome: status 1 with the
// illegal character message, not 3.
TEST(NotWhole, IllegalCharactersComeFirst) {
    const ToolResult result = RunWithPassword({"decode", "-a", "hex"}, "pw", "0011X");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find(kIllegal), std::string::npos) << result.err;
}

// Sixteen hex symbols are 8 bytes, exactly one Blowfish block. The length fits the block size, but
// no block follows the opening one to carry text and closing count.
TEST(NotWhole, OpeningBlockAloneExitsThree) {
    const ToolResult result =
        RunWithPassword({"decode", "-a", "hex", "-m", "blowfish128"}, "pw", "0011223344556677");
    EXPECT_EQ(result.exitStatus, 3);
}

// A wrong password, method or key length is caught exactly when the envelope finds the closing
// count out of range; otherwise the tool, like the window, hands over what decryption gives.
TEST(NotWhole, WrongKeysAreCaughtWhenTheEnvelopeSaysSo) {
    const std::string text = "meet me at the usual place";
    const std::string code = CoreEncrypt(Method("aes256"), "right", text, veilscript::kAlphabetLetters);
    int caught = 0;
    // One wrong word, one password wrong only in case, one wrong key length and one wrong cipher,
    // against a code made with aes256.
    const std::vector<std::pair<std::string, std::string>> attempts{
        {"aes256", "wrong"}, {"aes256", "Right"}, {"aes128", "right"}, {"blowfish256", "right"}};
    for (const auto& [method, password] : attempts) {
        const auto status = CoreDecryptStatus(Method(method), password, code, veilscript::kAlphabetLetters);
        const ToolResult result = RunWithPassword({"decode", "-m", method}, password, code);
        if (status == veilscript::EnvelopeStatus::Malformed) {
            ++caught;
            EXPECT_EQ(result.exitStatus, 3) << method << " " << password;
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_EQ(result.exitStatus, 0) << method << " " << password;
            EXPECT_NE(result.out, text);
        }
    }
    // With a chance of 1 in 16 that one attempt slips through, all four would do so about once in
    // 65,536 times.
    EXPECT_GT(caught, 0) << "at 15 in 16 per attempt, missing them all is a fault";
}

// ---------------------------------------------------------------------------------------------
// Raw bytes.

TEST(Bytes, EveryByteValueSurvivesPlainCodes) {
    const std::string bytes = AllByteValues();
    const ToolResult encoded = RunPlain({"encode", "--bytes", "-a", "hex"}, bytes);
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;
    EXPECT_EQ(encoded.out, veilscript::EncodeToSymbols(bytes, veilscript::kAlphabetHex) + "\n");
    const ToolResult decoded = RunPlain({"decode", "--bytes", "-a", "hex"}, encoded.out);
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    EXPECT_EQ(decoded.out, bytes);
}

TEST(Bytes, EveryByteValueSurvivesEncryption) {
    // Twice the 256 values makes 512 bytes, a whole number of cipher blocks, so the data ends
    // exactly on a block edge.
    const std::string bytes = AllByteValues() + AllByteValues();
    const ToolResult encoded = RunWithPassword({"encode", "--bytes", "-a", "symbols"}, "k", bytes);
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;
    // No -m was given, so this also pins aes256 as the default method.
    EXPECT_EQ(
        CoreDecrypt(Method("aes256"), "k", WithoutFinalLineFeed(encoded.out), veilscript::kAlphabetSymbols),
        bytes);
    const ToolResult decoded = RunWithPassword({"decode", "--bytes", "-a", "symbols"}, "k", encoded.out);
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    EXPECT_EQ(decoded.out, bytes);
}

TEST(Bytes, WithoutTheSwitchEveryByteComesOutAsItsCharacter) {
    const std::string bytes = AllByteValues();
    const ToolResult decoded =
        RunPlain({"decode", "-a", "hex"}, veilscript::EncodeToSymbols(bytes, veilscript::kAlphabetHex));
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    // The lower 128 values stay one byte each in UTF-8 and the upper 128 take two, 384 in all.
    ASSERT_EQ(decoded.out.size(), 128u + 2 * 128u);
    // Both 0A and 0D lie in this range, but in rising order with other values between them, so no
    // CR LF pair arises to be shortened.
    EXPECT_EQ(decoded.out.substr(0, 128), bytes.substr(0, 128));
    EXPECT_EQ(decoded.out.substr(128, 2), "\xC2\x80");
    EXPECT_EQ(decoded.out.substr(decoded.out.size() - 2), "\xC3\xBF");
}

// ---------------------------------------------------------------------------------------------
// Larger inputs cross every internal piece boundary.

TEST(LargeInputs, FilesRoundTripThroughEncryption) {
    ScratchDirectory scratch;
    // This is 3,149,823 bytes, one short of a multiple of 8, so the last Blowfish block is a
    // partial one.
    const std::string bytes = RandomBytes(3 * 1024 * 1024 + 4095, 7);
    const std::string in = scratch.Write("in.bin", bytes);
    const std::string password = scratch.Write("pw", "large\n");
    const std::string code = scratch.PathOf("code.txt");
    const std::string back = scratch.PathOf("back.bin");
    ASSERT_EQ(RunPlain({"encode", "--bytes", "-m", "blowfish128", "--password-file", password, "-i", in, "-o",
                        code})
                  .exitStatus,
              0);
    // The full blocks plus two: the opening block, and one for the rest with its closing count.
    // 3,149,823 / 8 gives 393,727, plus 2 is 393,729 blocks or 3,149,832 bytes, which make
    // 6,299,664 symbols and a line feed.
    EXPECT_EQ(fs::file_size(code), 2 * (bytes.size() / 8 + 2) * 8 + 1);
    ASSERT_EQ(RunPlain({"decode", "--bytes", "-m", "blowfish128", "--password-file", password, "-i", code,
                        "-o", back})
                  .exitStatus,
              0);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
    EXPECT_TRUE(scratch.Read("back.bin") == bytes);
}

TEST(LargeInputs, TextThroughPipesKeepsLineBreakRules) {
    std::string text;
    for (int line = 0; line < 60000; ++line) {
        text +=
            "r\xC3\xA4"
            "d " +
            std::to_string(line) + (line % 3 == 0 ? "\r\n" : "\n");
    }
    const ToolResult encoded = RunWithPassword({"encode", "-m", "aes128"}, "p", text);
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;
    const ToolResult decoded = RunWithPassword({"decode", "-m", "aes128"}, "p", encoded.out);
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    std::string expected = text;
    // Each CR LF loses its CR, as decoding writes it. After the erase, the position is that of the
    // line feed, so the search goes on from there without skipping a pair.
    for (std::size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n", at)) {
        expected.erase(at, 1);
    }
    EXPECT_TRUE(decoded.out == expected);
}

}  // namespace
