// Runs the built veilscript-cli as a script would and checks what it writes against the core
// functions the window uses.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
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
#include "tool_process.h"

namespace {

using veilscript::cli::tooltest::InterruptTool;
using veilscript::cli::tooltest::RunningTool;
using veilscript::cli::tooltest::RunTool;
using veilscript::cli::tooltest::RunToolOnTerminal;
using veilscript::cli::tooltest::StartTool;
using veilscript::cli::tooltest::ToolResult;
using veilscript::cli::tooltest::FinishTool;
using veilscript::cli::tooltest::InterruptPrompt;
using veilscript::cli::tooltest::StartOptions;
using veilscript::cli::tooltest::ToolRun;

namespace fs = std::filesystem;

// The refusals append the place to this sentence, so tests that compare all of standard error add
// the rest themselves, and the others just search for it.
const std::string kNonAnsi = "This program is only compatible with ANSI chars.";
const std::string kIllegal = "The text contains illegal characters for this encoding.";
// Goes with exit status 3, which sets a failed decryption apart from bad input (1) and wrong usage
// (2).
const std::string kNotWhole =
    "The password, method or code is wrong: the code does not decrypt to a whole message.";
const std::string kNonAnsiSwedish = "Programmet är endast kompatibelt med ANSI-tecken.";
const std::string kOdd = "The code is incomplete: it has an odd number of symbols.";
const std::string kEmptyPassword = "The password is empty.";
// Written to standard error by a run that succeeds, so finding it there does not mean that the run
// failed.
const std::string kBlowfishWarning =
    "Warning: Blowfish codes can be read without the password. Choose AES to protect the text.";

// The name is both the value given to -a and a part of generated test names, so it may hold only
// characters that googletest allows there. The alphabet is what the core functions take for the
// same choice.
struct AlphabetCase {
    std::string name;
    veilscript::Alphabet alphabet;
};

void PrintTo(const AlphabetCase& c, std::ostream* os) { *os << c.name; }
const std::array kAlphabets{AlphabetCase{"hex", veilscript::kAlphabetHex},
                            AlphabetCase{"letters", veilscript::kAlphabetLetters},
                            AlphabetCase{"symbols", veilscript::kAlphabetSymbols}};

// The name is the value given to -m. The key length is in bytes and picks the derivation in
// CoreKey; aes picks the cipher and tells whether a warning is expected on encoding.
struct MethodCase {
    std::string name;
    int keyLength;
    bool aes;
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }
const std::array kMethods{MethodCase{"aes128", 16, true}, MethodCase{"aes256", 32, true},
                          MethodCase{"blowfish128", 16, false}, MethodCase{"blowfish256", 32, false},
                          MethodCase{"blowfish384", 48, false}};

// The reference points into kMethods and stays valid for the whole run. A misspelled name throws,
// which fails the test instead of quietly using another method.
const MethodCase& Method(const std::string& name) {
    for (const auto& method : kMethods) {
        if (method.name == name) {
            return method;
        }
    }
    throw std::invalid_argument(name);
}

// The window's key step, cached: a derivation takes a noticeable fraction of a second.
std::vector<std::uint8_t> CoreKey(int keyLength, const std::string& password) {
    static std::map<std::pair<int, std::string>, std::vector<std::uint8_t>> cache;
    // Looking up a new pair inserts an empty vector, and emptiness is the sign that the key has
    // still to be derived. The length is part of the pair because one password gives a separate
    // key for each length.
    auto& key = cache[{keyLength, password}];
    if (key.empty()) {
        // The vector needs its full size first, since the derivation writes through a span
        // straight into its memory.
        key.resize(keyLength);
        if (keyLength == 16) {
            veilscript::DeriveKey128(password, std::span<std::uint8_t, 16>(key.data(), 16));
        } else if (keyLength == 32) {
            veilscript::DeriveKey256(password, std::span<std::uint8_t, 32>(key.data(), 32));
        } else {
            // Any length other than 16 or 32 ends up here, and the span claims 48 bytes. A method
            // with a new key length therefore needs its own branch, or the write would run past
            // the vector.
            veilscript::DeriveKey384(password, std::span<std::uint8_t, 48>(key.data(), 48));
        }
    }
    // Returns a copy, so a caller cannot alter the cached key.
    return key;
}

// The window's transforms on 8-bit text.
std::string CoreEncrypt(const MethodCase& method, const std::string& password, const std::string& text,
                        veilscript::Alphabet alphabet) {
    // Derives the key, encrypts (the final argument 1; CoreDecrypt passes 0) and turns the bytes
    // into symbols. The result has no final line feed, unlike what the tool writes.
    const auto key = CoreKey(method.keyLength, password);
    const std::string cipher = method.aes
                                   ? veilscript::AesCbcString(text, key.data(), method.keyLength, 1)
                                   : veilscript::BlowfishCbcString(text, key.data(), method.keyLength, 1);
    return veilscript::EncodeToSymbols(cipher, alphabet);
}

std::string CoreDecrypt(const MethodCase& method, const std::string& password, const std::string& code,
                        veilscript::Alphabet alphabet) {
    // Expects a bare code, so output from the tool goes through WithoutFinalLineFeed first. The
    // bytes come back as they were encrypted: Latin-1, with CR LF for line breaks in text.
    const auto key = CoreKey(method.keyLength, password);
    const std::string cipher = veilscript::DecodeFromSymbols(code, alphabet);
    return method.aes ? veilscript::AesCbcString(cipher, key.data(), method.keyLength, 0)
                      : veilscript::BlowfishCbcString(cipher, key.data(), method.keyLength, 0);
}

// What decryption makes of a code, whole message or not, as the envelope itself judges.
veilscript::EnvelopeStatus CoreDecryptStatus(const MethodCase& method, const std::string& password,
                                             const std::string& code, veilscript::Alphabet alphabet) {
    // Uses the stream functions because they return a status where the string functions return
    // text. What is decrypted goes to a local stream and is dropped.
    const auto key = CoreKey(method.keyLength, password);
    std::istringstream in(veilscript::DecodeFromSymbols(code, alphabet));
    std::ostringstream out;
    return method.aes ? veilscript::AesCbcStream({}, in, out, key.data(), method.keyLength, 0)
                      : veilscript::BlowfishCbcStream({}, in, out, key.data(), method.keyLength, 0);
}

std::string WithoutFinalLineFeed(const std::string& code) {
    // EXPECT and not ASSERT, because an ASSERT can only return from a function without a result.
    // The last character is cut whatever it is; for an empty code the size wraps round and substr
    // still gives an empty string.
    EXPECT_TRUE(code.ends_with('\n')) << "a code ends with one LF";
    return code.substr(0, code.size() - 1);
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
    // Each draw supplies one byte, its lowest eight bits.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

std::string AllByteValues() {
    std::string bytes;
    // The counter is an int because one of a single byte could not reach 256, and the loop would
    // not end.
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// A folder of its own for each object, removed with all it holds when the object goes. It cannot
// be copied, since two owners would both delete the same folder.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "veilscript-cli-test.XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so pattern has to be a
        // writable string and holds the real path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() { fs::remove_all(path_); }

    std::string Write(const std::string& name, const std::string& content) const {
        const fs::path file = path_ / name;
        // The stream is a temporary and closes at the end of this statement, so the content is in
        // the file before its path reaches the tool. An existing file of that name is emptied
        // first.
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
    std::string Read(const std::string& name) const {
        // A file that does not exist reads as an empty string, so comparing with some expected
        // content also proves that the file is there.
        std::ifstream in(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string PathOf(const std::string& name) const { return (path_ / name).string(); }
    std::string Path() const { return path_.string(); }
    // Lists hidden names too, so a leftover temporary file shows up whatever it is called. The
    // names are sorted because a folder is read in no fixed order.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

// A run with no password, no extra environment and no extra descriptor. Its standard input is the
// given text, empty by default.
ToolResult RunPlain(std::vector<std::string> arguments, const std::string& input = {}) {
    return RunTool(ToolRun{std::move(arguments), input, {}, std::nullopt});
}

// A password handed over on descriptor 5, so no file is needed.
ToolResult RunWithPassword(std::vector<std::string> arguments, const std::string& password,
                           const std::string& input) {
    // The option is added here, so arguments must not name another password source: two of them
    // are a usage error with exit status 2.
    arguments.insert(arguments.end(), {"--password-fd", "5"});
    return RunTool(ToolRun{std::move(arguments), input, {}, std::pair{5, password}});
}

// ---------------------------------------------------------------------------------------------
// Every alphabet with every method, both ways, against the window's functions.

class EncryptedRoundTrip : public ::testing::TestWithParam<std::tuple<AlphabetCase, MethodCase>> {};

TEST_P(EncryptedRoundTrip, CodesAgreeWithTheWindowBothWays) {
    const auto& [alphabet, method] = GetParam();
    const std::string password = "correct horse";
    // Typed as UTF-8 with one bare line feed and one CR LF. The text below is the same in Latin-1,
    // where C3 A4 is the single byte E4 and both line breaks are CR LF.
    const std::string typed = "R\xC3\xA4ksm\xC3\xB6rg\xC3\xA5s\nline two\r\n\x01 end";
    const std::string windowText = "R\xE4ksm\xF6rg\xE5s\r\nline two\r\n\x01 end";
    const std::vector<std::string> options{"-a", alphabet.name, "-m", method.name};

    auto encodeArguments = options;
    encodeArguments.insert(encodeArguments.begin(), "encode");
    const ToolResult encoded = RunWithPassword(encodeArguments, password, typed);
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;
    const std::string code = WithoutFinalLineFeed(encoded.out);
    EXPECT_EQ(code.find_first_not_of(alphabet.alphabet), std::string::npos) << code;
    // The tool's code is judged by what the core decrypts from it, not by comparing two codes
    // symbol by symbol.
    EXPECT_EQ(CoreDecrypt(method, password, code, alphabet.alphabet), windowText);

    auto decodeArguments = options;
    decodeArguments.insert(decodeArguments.begin(), "decode");
    const std::string windowCode = CoreEncrypt(method, password, windowText, alphabet.alphabet);
    const ToolResult decoded = RunWithPassword(decodeArguments, password, windowCode);
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    // Decoding turns each CR LF into a line feed, so the second line break differs from what was
    // typed. The control character 01 comes through untouched.
    EXPECT_EQ(decoded.out, "R\xC3\xA4ksm\xC3\xB6rg\xC3\xA5s\nline two\n\x01 end");

    // Now the tool reads its own output, with the final line feed still on it, and must reach the
    // same text as from the window's code.
    const ToolResult again = RunWithPassword(decodeArguments, password, encoded.out);
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out, decoded.out);
}

// Three alphabets times five methods make 15 tests, named like hex_aes128.
INSTANTIATE_TEST_SUITE_P(AllCombinations, EncryptedRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kAlphabets), ::testing::ValuesIn(kMethods)),
                         [](const auto& info) {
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

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class PlainCodes : public ::testing::TestWithParam<PlainCase> {};

// Standard error must be empty as well: a correct result with a stray message beside it still
// fails.
TEST_P(PlainCodes, WriteExactlyTheExpectedBytes) {
    const PlainCase& c = GetParam();
    const ToolResult result = RunPlain(c.arguments, c.input);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, c.expected);
    EXPECT_EQ(result.err, "");
}

// The letters stand for hex digits: a is 61, written NH, and ö is F6, written ZN. In text mode a
// bare 0A becomes 0D0A while an existing CR LF is not doubled; with --bytes both line feeds and
// UTF-8 stay as they are. Empty input still gives the final line feed. ZeroByte passes a length
// because a string made from the literal alone would stop at the zero.
INSTANTIATE_TEST_SUITE_P(
    Encode, PlainCodes,
    ::testing::Values(
        PlainCase{"HexAbc", {"encode", "-a", "hex"}, "abc", "616263\n"},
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
        PlainCase{"BytesKeepUtf8", {"encode", "-a", "hex", "--bytes"}, "\xE2\x82\xAC", "E282AC\n"}),
    [](const auto& info) { return info.param.name; });

// Decoding adds no line feed of its own. Blanks, tabs, CR and LF may stand anywhere in a code,
// even between the two symbols of a byte. For CrCrLf, 0D 0D 0A gives CR LF, because just the CR
// directly before the line feed is dropped. A code of nothing but whitespace is an empty text and
// no error.
INSTANTIATE_TEST_SUITE_P(
    Decode, PlainCodes,
    ::testing::Values(
        PlainCase{"Hex", {"decode", "-a", "hex"}, "616263\n", "abc"},
        PlainCase{"LowerCaseLetters", {"decode"}, "nhnjnk", "abc"},
        PlainCase{"LowerCaseHex", {"decode", "-a", "hex", "--bytes"}, "6a6B", "jk"},
        PlainCase{"Symbols", {"decode", "-a", "symbols"}, "?@?#?$", "abc"},
        PlainCase{"WhitespaceAnywhere", {"decode", "-a", "hex"}, " 61 6\t2\r\n63\n\n64 ", "abcd"},
        PlainCase{"CrLfBecomesLineFeed", {"decode", "-a", "hex"}, "610D0A62", "a\nb"},
        PlainCase{"LoneCarriageReturnStays", {"decode", "-a", "hex"}, "610D62", "a\rb"},
        PlainCase{"CrCrLf", {"decode", "-a", "hex"}, "0D0D0A", "\r\n"},
        PlainCase{"TrailingCarriageReturn", {"decode", "-a", "hex"}, "610D", "a\r"},
        PlainCase{"Latin1BecomesUtf8", {"decode", "-a", "hex"}, "E9FF", "\xC3\xA9\xC3\xBF"},
        PlainCase{"BytesKeepCrLf", {"decode", "-a", "hex", "--bytes"}, "0D0AE9", "\r\n\xE9"},
        PlainCase{"ZeroByte", {"decode", "-a", "hex"}, "00", std::string(1, '\0')},
        PlainCase{"OnlyWhitespace", {"decode"}, " \n\t\r\n", ""}, PlainCase{"Empty", {"decode"}, "", ""}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Bad input: exit 1, the message, and nothing on standard output.

struct BadInputCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    std::string message;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

// Into a pipe a result streams, so only a failure found within the first megabyte of output
// leaves the pipe empty; an output file is never made at all.
TEST_P(BadInput, IsRefusedWithoutOutput) {
    const BadInputCase& c = GetParam();
    const ToolResult result = RunPlain(c.arguments, c.input);
    EXPECT_EQ(result.exitStatus, 1);
    // Two cases, EuroAfterMegabyte and IllegalAfterLongGoodPart, are longer than 1,048,576 bytes.
    // By the time their error is met the pipe may already hold output, so its content is not
    // checked for them.
    if (c.input.size() < (1u << 20)) {
        EXPECT_EQ(result.out, "");
    }
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Counting line feeds catches both a message without an ending and a second message after the
    // first.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line: " << result.err;

    // OutputDirectoryMissing already has an -o, and its own target is the point of that case, so
    // the second run is left out for it.
    if (std::find(c.arguments.begin(), c.arguments.end(), "-o") == c.arguments.end()) {
        ScratchDirectory scratch;
        auto toFile = c.arguments;
        toFile.insert(toFile.end(), {"-o", scratch.PathOf("out")});
        const ToolResult intoFile = RunPlain(toFile, c.input);
        EXPECT_EQ(intoFile.exitStatus, 1);
        // The folder was empty before the run, so this also rules out a temporary file left beside
        // the missing result.
        EXPECT_TRUE(scratch.Entries().empty());
    }
}

const std::string kUtf8Problem = "not valid UTF-8";

// The first four inputs are valid UTF-8 but go above U+00FF; C4 80 is U+0100, the first character
// that does. The others are not UTF-8: C0 AF is an overlong slash, ED A0 80 the surrogate U+D800,
// F4 90 80 80 is U+110000, one past the last code point, and E9 alone starts a sequence that does
// not go on.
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

// Illegal symbols and odd counts are refused without a password too. IllegalAfterLongGoodPart has
// 3,145,728 good symbols, an even number, before the bad one. Files that cannot be read or written
// count as bad input with exit status 1, not as usage errors.
INSTANTIATE_TEST_SUITE_P(
    Codes, BadInput,
    ::testing::Values(
        BadInputCase{"LetterOutsideHex", {"decode", "-a", "hex"}, "61x2", kIllegal},
        BadInputCase{"OtherAlphabet", {"decode", "-a", "hex"}, "NHNJNK", kIllegal},
        BadInputCase{"SymbolsAreNotLetters", {"decode"}, "?@?#", kIllegal},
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

// ---------------------------------------------------------------------------------------------
// Exit status 2 for every usage error, and nothing else happens.

class UsageErrors : public ::testing::TestWithParam<std::vector<std::string>> {};

// The input would be a valid text, so only the arguments can be the reason for the refusal.
TEST_P(UsageErrors, ExitWithTwo) {
    const ToolResult result = RunPlain(GetParam(), "abc");
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
}

// There is no name function here, so googletest numbers the cases from 0 in this order, and a case
// put in the middle changes the numbers after it. The first case has no arguments at all.
INSTANTIATE_TEST_SUITE_P(Cases, UsageErrors,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"scramble"},
                                           std::vector<std::string>{"encode", "--frobnicate"},
                                           std::vector<std::string>{"encode", "-a", "base64"},
                                           std::vector<std::string>{"encode", "-m", "des"},
                                           std::vector<std::string>{"decode", "-a"},
                                           std::vector<std::string>{"encode", "--password", "secret"},
                                           std::vector<std::string>{"encode", "secret"},
                                           std::vector<std::string>{"encode", "--password-file", "/dev/null",
                                                                    "--password-fd", "0"},
                                           std::vector<std::string>{"encode", "--password-fd", "0", "-p"},
                                           std::vector<std::string>{"decode", "--password-fd", "-1"},
                                           std::vector<std::string>{"decode", "--password-fd", "x"}));

TEST(Help, ExitsWithZeroAndDescribesTheCommands) {
    // Help that was asked for goes to standard output with status 0, whereas a usage error writes
    // to standard error with status 2.
    const ToolResult top = RunPlain({"--help"});
    EXPECT_EQ(top.exitStatus, 0);
    EXPECT_NE(top.out.find("encode"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find("decode"), std::string::npos) << top.out;
    const ToolResult command = RunPlain({"decode", "--help"});
    EXPECT_EQ(command.exitStatus, 0);
    EXPECT_NE(command.out.find("--password-fd"), std::string::npos) << command.out;
}

// ---------------------------------------------------------------------------------------------
// Codes that do not decrypt to a whole message.

TEST(NotWhole, PlainCodeDecodedWithPasswordExitsThree) {
    // 616263 is a valid plain code, but its three bytes do not fill even one 16-byte AES block, so
    // with a password it cannot be a whole message.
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
        const ToolResult result =
            RunWithPassword({"decode", "-a", "hex", "-m", "aes128"}, "pw", code.substr(0, code.size() - cut));
        EXPECT_EQ(result.exitStatus, 3) << "cut " << cut;
        EXPECT_EQ(result.out, "");
    }
}

TEST(NotWhole, IllegalCharactersComeFirst) {
    // This code has an illegal symbol, an odd count and too few bytes for an envelope. The illegal
    // symbol is what gets reported, and the status is 1, not 3.
    const ToolResult result = RunWithPassword({"decode", "-a", "hex"}, "pw", "0011X");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find(kIllegal), std::string::npos) << result.err;
}

TEST(NotWhole, OpeningBlockAloneExitsThree) {
    // Sixteen hex symbols are eight bytes, exactly one Blowfish block. The length is a whole
    // number of blocks, but nothing follows the opening one.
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
    // Each attempt changes one thing: the password, its case, the key length, or the cipher at the
    // same key length of 32 bytes.
    const std::vector<std::pair<std::string, std::string>> attempts{
        {"aes256", "wrong"}, {"aes256", "Right"}, {"aes128", "right"}, {"blowfish256", "right"}};
    for (const auto& [method, password] : attempts) {
        // The core decides first what each attempt must give, so the test does not assume that a
        // wrong key is noticed.
        const auto status = CoreDecryptStatus(Method(method), password, code, veilscript::kAlphabetLetters);
        const ToolResult result = RunWithPassword({"decode", "-m", method}, password, code);
        if (status == veilscript::EnvelopeStatus::Malformed) {
            ++caught;
            EXPECT_EQ(result.exitStatus, 3) << method << " " << password;
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_EQ(result.exitStatus, 0) << method << " " << password;
            // A wrong key that goes unnoticed exits with 0, yet what comes out must not be the
            // message.
            EXPECT_NE(result.out, text);
        }
    }
    // At that rate all four attempts slip through about once in 65,536 runs, so a zero here points
    // to the check and not to chance.
    EXPECT_GT(caught, 0) << "at 15 in 16 per attempt, missing them all is a fault";
}

// ---------------------------------------------------------------------------------------------
// Password sources.

TEST(Passwords, OneTrailingLineBreakIsRemovedFromAFile) {
    ScratchDirectory scratch;
    const MethodCase& method = Method("aes128");
    // Pairs of file content and the password meant. CR LF counts as one line break, so both of its
    // bytes go, while of two line feeds just the last is removed.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"pw\n", "pw"}, {"pw\r\n", "pw"}, {"pw", "pw"}, {"pw\n\n", "pw\n"}, {"p\nw", "p\nw"}};
    for (const auto& [content, meant] : cases) {
        const std::string file = scratch.Write("password", content);
        const ToolResult result =
            RunPlain({"encode", "-m", "aes128", "-a", "hex", "--password-file", file}, "x");
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // A line break inside the password stays as it is: only the text gets CR LF.
        EXPECT_EQ(CoreDecrypt(method, meant, WithoutFinalLineFeed(result.out), veilscript::kAlphabetHex), "x")
            << "file content " << ::testing::PrintToString(content);
    }
}

TEST(Passwords, DescriptorIsReadToItsEnd) {
    // A descriptor follows the same rule as a file: the final line feed is not part of the
    // password, as the decryption with the bare words shows.
    const ToolResult result =
        RunWithPassword({"encode", "-m", "blowfish128", "-a", "hex"}, "open sesame\n", "x");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(CoreDecrypt(Method("blowfish128"), "open sesame", WithoutFinalLineFeed(result.out),
                          veilscript::kAlphabetHex),
              "x");
}

TEST(Passwords, AreConvertedToLatin1) {
    // The two bytes C3 A4 must become the single byte E4 before the key is derived. Deriving from
    // the UTF-8 bytes would give another key, and the window could not open the code.
    const ToolResult result = RunWithPassword({"encode", "-m", "aes128", "-a", "hex"}, "r\xC3\xA4tt", "x");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(
        CoreDecrypt(Method("aes128"), "r\xE4tt", WithoutFinalLineFeed(result.out), veilscript::kAlphabetHex),
        "x");
}

TEST(Passwords, AboveLatin1IsRefused) {
    // The text is fine here, so the refusal can come only from the password, which has to fit in
    // Latin-1 just as the text does.
    const ToolResult result = RunWithPassword({"encode"}, "5\xE2\x82\xAC", "x");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(kNonAnsi), std::string::npos) << result.err;
}

TEST(Passwords, InvalidUtf8IsRefused) {
    const ToolResult result = RunWithPassword({"encode"}, "caf\xE9", "x");
    EXPECT_EQ(result.exitStatus, 1);
    // The message has to name the password, because the text could be refused for the same reason.
    EXPECT_NE(result.err.find("password"), std::string::npos) << result.err;
}


TEST(Passwords, ClosedDescriptorIsBadInput) {
    // 47 is a well-formed number, so this is not a usage error: the failure shows first on
    // reading, and the status is 1.
    const ToolResult result = RunPlain({"encode", "--password-fd", "47"}, "abc");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("Cannot read"), std::string::npos) << result.err;
}

TEST(Passwords, AskingWithoutATerminalFails) {
    // Standard input carries the text, so it must not serve as the answer to the password prompt
    // when there is no terminal to ask on.
    const ToolResult result = RunPlain({"encode", "-p"}, "abc");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
}

TEST(Passwords, AskedTwiceOnTheTerminalWhenEncoding) {
    // The text comes from standard input while the two answers are typed on the terminal, so the
    // sources stay apart.
    const auto result =
        RunToolOnTerminal({"encode", "-a", "hex", "-m", "aes128", "-p"}, "x", {"sesam", "sesam"});
    ASSERT_EQ(result.exitStatus, 0) << result.terminal;
    EXPECT_EQ(
        CoreDecrypt(Method("aes128"), "sesam", WithoutFinalLineFeed(result.out), veilscript::kAlphabetHex),
        "x");
    EXPECT_NE(result.terminal.find("Password again: "), std::string::npos) << result.terminal;
    // The terminal text holds all that was shown, so finding the password there would mean that
    // echo was on while it was typed.
    EXPECT_EQ(result.terminal.find("sesam"), std::string::npos) << "echoed: " << result.terminal;
}

TEST(Passwords, DifferentAnswersOnTheTerminalAreRefused) {
    // The second answer differs by one added letter, and the run must end before any code is
    // written.
    const auto result = RunToolOnTerminal({"encode", "-p"}, "x", {"sesam", "sesame"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.terminal.find("The passwords do not match."), std::string::npos) << result.terminal;
}

TEST(Passwords, AskedOnceOnTheTerminalWhenDecoding) {
    const std::string code = CoreEncrypt(Method("aes128"), "sesam", "x", veilscript::kAlphabetHex);
    const auto result = RunToolOnTerminal({"decode", "-a", "hex", "-m", "aes128", "-p"}, code, {"sesam"});
    ASSERT_EQ(result.exitStatus, 0) << result.terminal;
    EXPECT_EQ(result.out, "x");
    // Decoding must not ask for a second entry, so no prompt with that word may appear.
    EXPECT_EQ(result.terminal.find("again"), std::string::npos) << result.terminal;
}

// ---------------------------------------------------------------------------------------------
// Raw bytes.

TEST(Bytes, EveryByteValueSurvivesPlainCodes) {
    // These bytes include CR, LF, blanks and values that are not UTF-8, all of which text mode
    // would convert or refuse.
    const std::string bytes = AllByteValues();
    const ToolResult encoded = RunPlain({"encode", "--bytes", "-a", "hex"}, bytes);
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;
    // Without a password the code depends on the bytes alone, so it can be compared directly with
    // what the core makes.
    EXPECT_EQ(encoded.out, veilscript::EncodeToSymbols(bytes, veilscript::kAlphabetHex) + "\n");
    const ToolResult decoded = RunPlain({"decode", "--bytes", "-a", "hex"}, encoded.out);
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    EXPECT_EQ(decoded.out, bytes);
}

TEST(Bytes, EveryByteValueSurvivesEncryption) {
    // 512 bytes are 32 AES blocks, so each value also passes through chained blocks and not just
    // the first one.
    const std::string bytes = AllByteValues() + AllByteValues();
    // No -m is given; that the core opens the result with aes256 pins down the tool's default
    // method.
    const ToolResult encoded = RunWithPassword({"encode", "--bytes", "-a", "symbols"}, "k", bytes);
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;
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
    // The lower 128 values take one byte each in UTF-8 and the upper 128 take two, 384 in all. In
    // this order 0A comes before 0D and no CR LF occurs, so nothing is shortened.
    ASSERT_EQ(decoded.out.size(), 128u + 2 * 128u);
    EXPECT_EQ(decoded.out.substr(0, 128), bytes.substr(0, 128));
    // The first and last of the upper half: 80 becomes C2 80 and FF becomes C3 BF.
    EXPECT_EQ(decoded.out.substr(128, 2), "\xC2\x80");
    EXPECT_EQ(decoded.out.substr(decoded.out.size() - 2), "\xC3\xBF");
}

// ---------------------------------------------------------------------------------------------
// Output files.

TEST(OutputFiles, ResultReplacesTheFileAndLeavesNothingElse) {
    ScratchDirectory scratch;
    // The file exists and gets the mode 0640 before the run, so the checks below show that the
    // content is new but the permissions are the old ones.
    const std::string out = scratch.Write("out.txt", "old content");
    ::chmod(out.c_str(), 0640);
    const ToolResult result = RunPlain({"encode", "-a", "hex", "-o", out}, "abc");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(scratch.Read("out.txt"), "616263\n");
    // One entry means that no temporary file and no backup of the old content remains.
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"out.txt"});
    struct stat status {};
    ASSERT_EQ(::stat(out.c_str(), &status), 0);
    // The mask removes the file type and leaves the permission bits with setuid, setgid and
    // sticky.
    EXPECT_EQ(status.st_mode & 07777, 0640u) << "the file keeps its permissions";
}

TEST(OutputFiles, FailedDecodeLeavesAnExistingFileAlone) {
    ScratchDirectory scratch;
    const std::string out = scratch.Write("out.txt", "precious");
    // The bad symbol comes after 1,048,576 good ones, so much of the result may exist before the
    // failure. The old file must stay untouched until success is certain.
    const std::string code = std::string(1 << 20, 'G') + "?";
    const ToolResult result = RunPlain({"decode", "-o", out}, code);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(scratch.Read("out.txt"), "precious");
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"out.txt"});
}

TEST(OutputFiles, FailuresCreateNoFile) {
    ScratchDirectory scratch;
    const std::string out = scratch.PathOf("out.txt");
    // Three ways to fail: a text above Latin-1, a code with an illegal symbol, and GHGH, the two
    // bytes 01 01, which are too few for a message. None of them may create the output.
    EXPECT_EQ(RunPlain({"encode", "-o", out}, "\xE2\x82\xAC").exitStatus, 1);
    EXPECT_EQ(RunPlain({"decode", "-o", out}, "GX!").exitStatus, 1);
    EXPECT_EQ(RunWithPassword({"decode", "-o", out}, "pw", "GHGH").exitStatus, 3);
    EXPECT_TRUE(scratch.Entries().empty());
}

TEST(OutputFiles, InputCanBeReplacedByItsOwnCode) {
    ScratchDirectory scratch;
    const std::string file = scratch.Write("note.txt", "abc");
    // Input and output are one file, so the result may take its place only after all the input has
    // been read; emptying the output first would lose the text.
    ASSERT_EQ(RunPlain({"encode", "-a", "hex", "-i", file, "-o", file}).exitStatus, 0);
    EXPECT_EQ(scratch.Read("note.txt"), "616263\n");
    ASSERT_EQ(RunPlain({"decode", "-a", "hex", "-i", file, "-o", file}).exitStatus, 0);
    EXPECT_EQ(scratch.Read("note.txt"), "abc");
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"note.txt"});
}

// The descriptors of a process that stand for unnamed files in a folder.
int UnnamedFilesIn(int pid, const std::string& folder) {
    int count = 0;
    // On Linux each entry in this folder is a link to what the descriptor has open, and the target
    // of a file without a name ends in " (deleted)". The targets are resolved paths, so folder has
    // to be one too.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        // A descriptor may be closed between the listing and the read. The error code keeps that
        // from throwing, and such an entry is not counted.
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        // The slash after folder keeps a neighbouring folder whose name begins the same way from
        // matching.
        count += !error && target.starts_with(folder + "/") && target.ends_with(" (deleted)") ? 1 : 0;
    }
    return count;
}

// Stopped while it waits for the rest of its input, whatever the signal, the tool leaves no
// file: until the end its result has no name.
TEST(OutputFiles, InterruptedRunLeavesNothingBehind) {
    // SIGKILL cannot be caught, so no clean-up code can run for it; just a result that has no name
    // yet passes this case.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
        ScratchDirectory scratch;
        const RunningTool tool = StartTool({"encode", "-o", scratch.PathOf("out.txt")});
        // The input is left open after these 14 bytes, so the tool waits for more and cannot
        // finish before the signal.
        ASSERT_EQ(::write(tool.input, "the first part", 14), 14);
        // Polls every 10 ms for at most 30 seconds. A signal sent before the result file is open
        // would prove nothing about what is left behind.
        for (int wait = 0; wait < 3000 && UnnamedFilesIn(tool.pid, scratch.Path()) == 0; ++wait) {
            ::usleep(10000);
        }
        EXPECT_EQ(UnnamedFilesIn(tool.pid, scratch.Path()), 1)
            << "the result is being written, unnamed, in the output's folder";
        EXPECT_TRUE(scratch.Entries().empty());
        // The tool must end by the signal itself, not by an ordinary exit, so that a calling shell
        // can see why it stopped.
        EXPECT_EQ(InterruptTool(tool, signalNumber), signalNumber);
        EXPECT_TRUE(scratch.Entries().empty()) << "signal " << signalNumber;
    }
}

TEST(OutputFiles, FileSizeLimitLeavesNothingBehind) {
    ScratchDirectory scratch;
    ToolRun run{{"encode", "-o", scratch.PathOf("out.txt")}, std::string(256 * 1024, 'a'), {}, std::nullopt};
    // The 262,144 letters would give 524,288 symbols, well past the limit of 65,536 bytes, so
    // writing fails partway.
    run.fileSizeLimit = 64 * 1024;
    const ToolResult result = RunTool(run);
    // Any failure will do, whether the tool exits with an error or is ended by a signal; what
    // counts is that no part of a file remains.
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_TRUE(scratch.Entries().empty());
}

TEST(OutputFiles, DevicesAreWrittenInPlace) {
    // A device has to be opened and written to. Replacing it like a regular file would put that
    // file where /dev/null was.
    const ToolResult result = RunPlain({"encode", "-o", "/dev/null"}, "abc");
    EXPECT_EQ(result.exitStatus, 0) << result.err;
}

// ---------------------------------------------------------------------------------------------
// Larger inputs cross every internal piece boundary.

TEST(LargeInputs, FilesRoundTripThroughEncryption) {
    ScratchDirectory scratch;
    // The size is 3,149,823 bytes, which is no multiple of the 8-byte Blowfish block, so the last
    // piece is an incomplete one.
    const std::string bytes = RandomBytes(3 * 1024 * 1024 + 4095, 7);
    const std::string in = scratch.Write("in.bin", bytes);
    const std::string password = scratch.Write("pw", "large\n");
    const std::string code = scratch.PathOf("code.txt");
    const std::string back = scratch.PathOf("back.bin");
    ASSERT_EQ(RunPlain({"encode", "--bytes", "-m", "blowfish128", "--password-file", password, "-i", in, "-o",
                        code})
                  .exitStatus,
              0);
    // Two blocks are added: the opening one and the last one, filled up. 3,149,823 / 8 is 393,727,
    // plus 2 is 393,729 blocks or 3,149,832 bytes; twice that in symbols and one line feed make
    // 6,299,665.
    EXPECT_EQ(fs::file_size(code), 2 * (bytes.size() / 8 + 2) * 8 + 1);
    ASSERT_EQ(RunPlain({"decode", "--bytes", "-m", "blowfish128", "--password-file", password, "-i", code,
                        "-o", back})
                  .exitStatus,
              0);
    // EXPECT_TRUE on the comparison, since EXPECT_EQ would print megabytes of binary data on
    // failure.
    EXPECT_TRUE(scratch.Read("back.bin") == bytes);
}

TEST(LargeInputs, TextThroughPipesKeepsLineBreakRules) {
    std::string text;
    for (int line = 0; line < 60000; ++line) {
        // The literal is split because d is a hex digit and would otherwise be read as part of the
        // escape before it. Every third line ends in CR LF and the others in a bare line feed.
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
    // Erasing the CR leaves at on the line feed, so the search goes on from there and each pair is
    // handled once.
    for (std::size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n", at)) {
        expected.erase(at, 1);
    }
    EXPECT_TRUE(decoded.out == expected);
}

// ---------------------------------------------------------------------------------------------
// Language of messages: the window's rule.

struct LanguageCase {
    std::string name;
    std::vector<std::string> switches;
    std::map<std::string, std::string> environment;
    bool swedish;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class Language : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(Language, FollowsSwitchesThenLocale) {
    const LanguageCase& c = GetParam();
    std::vector<std::string> arguments{"encode"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    // The euro sign is refused in every case, so there is a message whose language can be judged.
    const ToolResult result = RunTool(ToolRun{arguments, "\xE2\x82\xAC", c.environment, std::nullopt});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, c.swedish ? kNonAnsiSwedish + " Texten har U+20AC på rad 1, kolumn 1.\n"
                                    : kNonAnsi + " The text has U+20AC at line 1, column 1.\n");
}

// A switch beats the locale, and of two switches the first one counts. Only sv_SE selects Swedish:
// sv_FI is the same language for another country and still gives English.
INSTANTIATE_TEST_SUITE_P(
    Cases, Language,
    ::testing::Values(LanguageCase{"DefaultLocale", {}, {}, false},
                      LanguageCase{"SwedishLocale", {}, {{"LC_ALL", "sv_SE.UTF-8"}}, true},
                      LanguageCase{"SwedishLang", {}, {{"LANG", "sv_SE.UTF-8"}}, true},
                      LanguageCase{"FinlandSwedishIsEnglish", {}, {{"LANG", "sv_FI.UTF-8"}}, false},
                      LanguageCase{"SwedishSwitch", {"--swedish"}, {}, true},
                      LanguageCase{
                          "EnglishSwitchBeatsLocale", {"--english"}, {{"LC_ALL", "sv_SE.UTF-8"}}, false},
                      LanguageCase{"FirstSwitchWinsEnglish", {"--english", "--swedish"}, {}, false},
                      LanguageCase{"FirstSwitchWinsSwedish", {"--swedish", "--english"}, {}, true}),
    [](const auto& info) { return info.param.name; });

TEST(LanguageSwitches, CountBeforeTheCommandToo) {
    // Here the switch stands before the command, where the cases above put it after. The x,
    // U+0078, is the second symbol of the code, hence column 2.
    const ToolResult result = RunPlain({"--swedish", "decode", "-a", "hex"}, "6x");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Texten innehåller otillåtna tecken för denna kodning. Det första är U+0078 på rad 1, kolumn 2.\n");
}

// ---------------------------------------------------------------------------------------------
// The Blowfish methods: still written and read, but never without a word about what they are.

TEST(BlowfishWarning, EveryBlowfishEncryptionWarnsAndNothingElseDoes) {
    for (const auto& method : kMethods) {
        const ToolResult encoded = RunWithPassword({"encode", "-m", method.name}, "pw", "text");
        ASSERT_EQ(encoded.exitStatus, 0) << method.name << ": " << encoded.err;
        // Compares all of standard error, so an AES method that prints anything fails as surely as
        // a Blowfish method that stays silent.
        EXPECT_EQ(encoded.err, method.aes ? "" : kBlowfishWarning + "\n") << method.name;
        const ToolResult decoded = RunWithPassword({"decode", "-m", method.name}, "pw", encoded.out);
        ASSERT_EQ(decoded.exitStatus, 0) << method.name;
        EXPECT_EQ(decoded.out, "text");
        EXPECT_EQ(decoded.err, "") << "reading an old code stays silent";
    }
    const ToolResult plain = RunPlain({"encode", "-m", "blowfish384"}, "text");
    // The refusal comes before any encryption, so the warning must not appear either.
    EXPECT_EQ(plain.exitStatus, 2) << "a method without a password is a usage error";
    EXPECT_EQ(plain.err.find(kBlowfishWarning), std::string::npos) << plain.err;
    const ToolResult swedish = RunWithPassword({"encode", "--swedish", "-m", "blowfish128"}, "pw", "text");
    EXPECT_EQ(swedish.err, "Varning: Blowfish-koder kan läsas utan lösenordet. Välj AES för att skydda texten.\n");
}

// ---------------------------------------------------------------------------------------------
// Password options that asked for encryption but gave nothing, too much, or the text itself.

TEST(PasswordRefusals, AnEmptyPasswordFromAnyOptionIsRefused) {
    ScratchDirectory scratch;
    // One trailing line break is taken off before the check, so all three contents leave nothing.
    // The two line breaks show that the check comes after the removal.
    for (const std::string content : {"", "\n", "\r\n"}) {
        const std::string file = scratch.Write("pw", content);
        const ToolResult fromFile = RunPlain({"encode", "--password-file", file}, "abc");
        EXPECT_EQ(fromFile.exitStatus, 1) << ::testing::PrintToString(content);
        EXPECT_EQ(fromFile.out, "");
        EXPECT_NE(fromFile.err.find(kEmptyPassword), std::string::npos) << fromFile.err;
        // GHGH would exit with 3 under a real password; status 1 shows that the empty password is
        // refused before the code is decrypted.
        const ToolResult fromDescriptor = RunWithPassword({"decode"}, content, "GHGH");
        EXPECT_EQ(fromDescriptor.exitStatus, 1);
        EXPECT_EQ(fromDescriptor.out, "");
    }
    // Encoding normally asks twice, but the only answer here is one press of Enter, so the refusal
    // has to come after the first prompt.
    const auto enterAlone = RunToolOnTerminal({"encode", "-p"}, "abc", {""});
    EXPECT_EQ(enterAlone.exitStatus, 1);
    EXPECT_EQ(enterAlone.out, "");
    EXPECT_NE(enterAlone.terminal.find(kEmptyPassword), std::string::npos) << enterAlone.terminal;
}

TEST(PasswordRefusals, CtrlDAtThePromptIsAnEmptyPassword) {
    // The byte 04 is Ctrl-D, which on an empty line means end of input to a terminal. It has to be
    // treated as no password, not as a one-character one.
    const auto result = RunToolOnTerminal({"encode", "-p"}, "abc", {"\x04"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
}

TEST(PasswordRefusals, LongerThanTheWindowTakesIsRefused) {
    ScratchDirectory scratch;
    // The limit is 8,192 characters, counted without one trailing line break: a file of 8,194
    // bytes that ends in CR LF is still accepted.
    const std::string longest(8192, 'k');
    const std::vector<std::pair<std::string, bool>> cases{
        {longest, true}, {longest + "\n", true}, {longest + "\r\n", true},
        {std::string(4096, '\xC3') + std::string(4096, '\xA4'), false},  // not UTF-8, refused as that
        {longest + "k", false}, {longest + "k\n", false}, {std::string(100000, 'k'), false}};
    // 8,192 characters in 16,384 bytes. If the limit counted UTF-8 bytes this password would be
    // refused, so the test tells the two ways of counting apart.
    const std::string twoByteLongest = [] {
        std::string text;
        for (int i = 0; i < 8192; ++i) text += "\xC3\xA4";
        return text;
    }();
    for (const auto& [content, accepted] : cases) {
        const ToolResult result =
            RunPlain({"encode", "-m", "aes128", "--password-file", scratch.Write("pw", content)}, "x");
        // The table checks the status alone, because its refusals have different reasons; the
        // message about the length is checked at the end.
        EXPECT_EQ(result.exitStatus, accepted ? 0 : 1) << content.size() << " bytes: " << result.err;
    }
    const ToolResult twoByte =
        RunPlain({"encode", "-m", "aes128", "--password-file", scratch.Write("pw", twoByteLongest)}, "x");
    EXPECT_EQ(twoByte.exitStatus, 0) << "8192 characters of two bytes each: " << twoByte.err;
    const ToolResult tooLong =
        RunPlain({"encode", "--password-file", scratch.Write("pw", longest + "k")}, "x");
    EXPECT_NE(tooLong.err.find("The password is longer than 8192 characters."), std::string::npos) << tooLong.err;
}

TEST(PasswordRefusals, ASourceThatNeverEndsIsReadOnlyToTheLimit) {
    // /dev/zero has no end, so a tool that read the whole source before measuring it would not
    // return.
    const ToolResult result = RunPlain({"encode", "--password-file", "/dev/zero"}, "x");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("longer than 8192"), std::string::npos) << result.err;
}

TEST(PasswordRefusals, StandardInputCannotBeBothPasswordAndText) {
    // Three ways to name the same stream: its number, its device name and its entry under /proc.
    // The check has to look at what is opened, not at how it is written.
    const std::vector<std::vector<std::string>> sameStream{{"encode", "--password-fd", "0"},
                                                           {"decode", "--password-file", "/dev/stdin"},
                                                           {"encode", "--password-file", "/proc/self/fd/0"}};
    for (const auto& arguments : sameStream) {
        const ToolResult result = RunPlain(arguments, "secret\n");
        EXPECT_EQ(result.exitStatus, 2) << arguments[2];
        EXPECT_EQ(result.out, "");
        // The message has to show the way out, which is to take the text from a file.
        EXPECT_NE(result.err.find("-i FILE"), std::string::npos) << result.err;
    }
    // The same file behind standard input and the password file.
    ScratchDirectory scratch;
    const std::string file = scratch.Write("both", "secret\n");
    ToolRun sameFile{{"encode", "--password-file", file}, "", {}, std::nullopt};
    // Standard input is now a regular file, and the password option opens that file by its path,
    // so only the identity of the file gives away that both are the same.
    sameFile.inputFile = file;
    EXPECT_EQ(RunTool(sameFile).exitStatus, 2);
    // With the text from a file, standard input is free for the password.
    const std::string text = scratch.Write("text", "abc");
    // The same --password-fd 0 as above is accepted once -i supplies the text, which shows that
    // the refusal is about sharing the stream and not about the number.
    const ToolResult fromFile = RunPlain({"encode", "-a", "hex", "-m", "aes128", "--password-fd", "0", "-i", text},
                                         "secret\n");
    ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
    EXPECT_EQ(CoreDecrypt(Method("aes128"), "secret", WithoutFinalLineFeed(fromFile.out), veilscript::kAlphabetHex),
              "abc");
}

TEST(PasswordRefusals, CharactersAboveLatin1AreNamedAsThePasswordsWithoutShowingThem) {
    // The literal is split because the c of cret is a hex digit and would be taken into the escape
    // before it.
    const ToolResult result = RunWithPassword({"encode"}, "s\xE2\x82\xAC" "cret", "x");
    EXPECT_EQ(result.exitStatus, 1);
    // A refused text names its character and place; for a password the whole message is compared,
    // so that neither can slip in.
    EXPECT_EQ(result.err, kNonAnsi + " The password has a character above U+00FF.\n");
}

// ---------------------------------------------------------------------------------------------
// Descriptor numbers, commands and the version.

TEST(Arguments, DescriptorNumbersArePlainDecimal) {
    // "010" is descriptor ten, not eight.
    ToolRun run{{"encode", "-a", "hex", "-m", "aes128", "--password-fd", "010"}, "x", {}, std::pair{10, "pw"}};
    // The password waits on descriptor 10. Read as octal, the number would mean descriptor 8,
    // which this run was not given.
    const ToolResult ten = RunTool(run);
    ASSERT_EQ(ten.exitStatus, 0) << ten.err;
    EXPECT_EQ(CoreDecrypt(Method("aes128"), "pw", WithoutFinalLineFeed(ten.out), veilscript::kAlphabetHex), "x");
    // Signs, blanks, a hex prefix, trailing letters, a number too large for an integer and an
    // empty value are all refused, none of them cut down to a usable number.
    for (const std::string bad : {"abc", "-1", "+3", "3x", " 3", "0x5", "99999999999999999999", ""}) {
        const ToolResult result = RunPlain({"encode", "--password-fd", bad}, "x");
        EXPECT_EQ(result.exitStatus, 2) << bad;
        EXPECT_NE(result.err.find("is not a descriptor number"), std::string::npos) << result.err;
        EXPECT_LT(result.err.size(), 200u) << "a plain message: " << result.err;
    }
}

// Each expected text is the first line of the message in that language, without its line feed.
struct UsageCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string english;
    std::string swedish;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageMessages : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageMessages, SayWhatIsWrongInTheMessageLanguage) {
    const UsageCase& c = GetParam();
    for (const bool swedish : {false, true}) {
        auto arguments = c.arguments;
        // The switch goes in front of the command, so it works even for the case that has no
        // command and must be known before the error is worded.
        arguments.insert(arguments.begin(), swedish ? "--swedish" : "--english");
        const ToolResult result = RunPlain(arguments, "abc");
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        const std::string& expected = swedish ? c.swedish : c.english;
        // Only the first line is compared; the check after it makes sure that a pointer to the
        // help follows.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), expected);
        EXPECT_NE(result.err.find(swedish ? "för hjälp" : "for help"), std::string::npos) << result.err;
    }
}

// The messages use the long option name even where the short one was typed: -a is reported as
// --alphabet and -m as --method.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageMessages,
    ::testing::Values(
        UsageCase{"UnknownCommand",
                  {"frobnicate"},
                  "Unknown command \"frobnicate\": use encode or decode.",
                  "Okänt kommando \"frobnicate\": välj encode eller decode."},
        UsageCase{"NoCommand", {}, "A command is required: encode or decode.", "Ett kommando krävs: encode eller decode."},
        UsageCase{"UnknownAlphabet",
                  {"encode", "-a", "base64"},
                  "--alphabet: \"base64\" is not an alphabet: use hex, letters or symbols",
                  "--alphabet: \"base64\" är inget alfabet: välj hex, letters eller symbols"},
        UsageCase{"MissingValue", {"decode", "-m"}, "--method needs a value", "Värde saknas för --method"},
        UsageCase{"TwoPasswordSources",
                  {"encode", "--password-fd", "3", "-p"},
                  "--password-fd and --ask-password cannot be given together",
                  "--password-fd och --ask-password kan inte ges tillsammans"},
        UsageCase{"StrayArgument", {"encode", "secret"}, "Unexpected arguments: secret", "Oväntade argument: secret"}),
    [](const auto& info) { return info.param.name; });

TEST(Arguments, VersionNamesTheToolAndExitsWithZero) {
    const ToolResult result = RunPlain({"--version"});
    EXPECT_EQ(result.exitStatus, 0);
    // The whole output is compared, so this line has to change together with the version of the
    // tool.
    EXPECT_EQ(result.out, "veilscript-cli 3.50\n");
}

// ---------------------------------------------------------------------------------------------
// Where a refused text or code goes wrong.

struct PlaceCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    std::string where;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class RefusalPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(RefusalPlaces, NameLineAndColumnOrByte) {
    const PlaceCase& c = GetParam();
    const ToolResult result = RunPlain(c.arguments, c.input);
    EXPECT_EQ(result.exitStatus, 1);
    // Comparing the end with its line feed also makes sure that nothing is printed after the
    // place.
    EXPECT_TRUE(result.err.ends_with(c.where + "\n")) << result.err;
}

std::string LongLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Each line is 1,001 bytes with its line feed, so 700 of them put an error about 700,000
        // bytes into the text.
        text += std::string(1000, 'a') + "\n";
    }
    return text;
}

// Lines and columns start at 1, and a column counts characters, not bytes: in the line "Möt " the
// ö takes two bytes, yet the emoji after it is in column 5. CR LF counts as one line break. With
// --bytes the place is a byte number that includes line feeds: 4142, the line feed and 43 are
// seven bytes, counted from 0 up to the bad symbol at 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalPlaces,
    ::testing::Values(
        PlaceCase{"EuroFirst", {"encode"}, "\xE2\x82\xAC", "The text has U+20AC at line 1, column 1."},
        PlaceCase{"AfterLatin1Letters",
                  {"encode"},
                  "r\xC3\xA4ksm\xC3\xB6rg\xC3\xA5s\nM\xC3\xB6t \xF0\x9F\x98\x80",
                  "The text has U+1F600 at line 2, column 5."},
        PlaceCase{"CrLfCountsOneLine", {"encode"}, "a\r\nb\r\ncd\xC4\x80", "The text has U+0100 at line 3, column 3."},
        PlaceCase{"FarIntoALongText", {"encode"}, LongLines(700) + "xy\xE2\x82\xAC", "The text has U+20AC at line 701, column 3."},
        PlaceCase{"CodeSecondLine", {"decode", "-a", "hex"}, "4142\n43!4", "The first is U+0021 at line 2, column 3."},
        PlaceCase{"CodeNonAscii", {"decode"}, "GHGH \xC3\xA9", "The first is U+00E9 at line 1, column 6."},
        PlaceCase{"CodeFarIn", {"decode", "-a", "hex"}, std::string(3 << 20, 'A') + "\n\nAA?", "The first is U+003F at line 3, column 3."},
        PlaceCase{"CodeInBytesMode", {"decode", "-a", "hex", "--bytes"}, "4142\n43!4", "The first is U+0021 at byte 7."}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Standard output as the shell hands it over.

TEST(StandardOutput, NamesOfDescriptorsAreWrittenThroughNeverReplaced) {
    ScratchDirectory scratch;
    // Each name leads to descriptor 1, which here is a log opened for appending. Treating the name
    // like an ordinary output file would replace something or lose the first line.
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        const std::string log = scratch.Write("log.txt", "kept line\n");
        ToolRun run{{"encode", "-a", "hex", "-o", name}, "hi", {}, std::nullopt};
        run.outputFile = log;
        run.appendOutput = true;
        const ToolResult result = RunTool(run);
        ASSERT_EQ(result.exitStatus, 0) << name << ": " << result.err;
        EXPECT_EQ(scratch.Read("log.txt"), "kept line\n6869\n") << name;
    }
    // The same log is written afresh for each name, so a single entry means that no run left
    // another file behind.
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"log.txt"});
}

TEST(StandardOutput, ClosedIsAFailure) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"encode"}, "Cannot write standard output"},
        {{"decode", "-a", "hex"}, "Cannot write standard output"},
        {{"encode", "-o", "/dev/stdout"}, "Cannot write /dev/stdout"}};
    for (const auto& [arguments, message] : cases) {
        // 4142 is valid both as text and as a hex code, so in each case just the closed output can
        // cause the failure.
        ToolRun run{arguments, "4142"};
        run.closeOutput = true;
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 1) << message;
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    }
}

// A regular file on standard output goes back to the length it had when the run began.
TEST(StandardOutput, AFileIsCutBackOnFailure) {
    ScratchDirectory scratch;
    // The bad character comes after 3 MiB of good text, so part of the code may already be in the
    // file when it is found.
    const std::string bigText = std::string(3 << 20, 'a') + "\xE2\x82\xAC";
    for (const bool append : {true, false}) {
        const std::string file = scratch.Write("out.txt", "earlier output\n");
        ToolRun run{{"encode"}, bigText, {}, std::nullopt};
        run.outputFile = file;
        run.appendOutput = append;
        EXPECT_EQ(RunTool(run).exitStatus, 1);
        // When appending, the run begins after the earlier line, so that line must survive.
        // Otherwise the file is emptied as it is opened, its length at the start is zero, and
        // nothing may remain.
        EXPECT_EQ(scratch.Read("out.txt"), append ? "earlier output\n" : "") << "append " << append;
    }
    // A wrong password is found at the very end, after megabytes were written.
    const std::string code = CoreEncrypt(Method("aes128"), "right", std::string(3 << 20, 'z'), veilscript::kAlphabetHex);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string password = "wrong" + std::to_string(attempt);
        // A wrong password is not always noticed, so the core picks one that is. An attempt it
        // does not call malformed would exit with 0 and is passed over.
        if (CoreDecryptStatus(Method("aes128"), password, code, veilscript::kAlphabetHex) !=
            veilscript::EnvelopeStatus::Malformed) {
            continue;
        }
        const std::string file = scratch.Write("out.txt", "earlier output\n");
        ToolRun run{{"decode", "-a", "hex", "-m", "aes128", "--password-fd", "5"}, code, {}, std::pair{5, password}};
        run.outputFile = file;
        run.appendOutput = true;
        EXPECT_EQ(RunTool(run).exitStatus, 3);
        EXPECT_EQ(scratch.Read("out.txt"), "earlier output\n");
        // One caught password is enough; the failure below is reached just when all eight were
        // passed over.
        return;
    }
    FAIL() << "no wrong password among eight was caught";
}

TEST(StandardOutput, APipeGetsWhatWasRightUpToALateFailure) {
    const std::string text = std::string(3 << 20, 'q');
    const ToolResult result = RunPlain({"encode", "-a", "hex"}, text + "\xE2\x82\xAC");
    EXPECT_EQ(result.exitStatus, 1);
    const std::string code = veilscript::EncodeToSymbols(text, veilscript::kAlphabetHex);
    // A pipe cannot be cut back like a file. So some output has to be there, less than the whole
    // code, and every symbol of it must be right.
    EXPECT_GT(result.out.size(), 0u) << "streamed, not held back";
    EXPECT_LT(result.out.size(), code.size());
    EXPECT_TRUE(code.starts_with(result.out));
}

// The first result reaches a pipe while the input is still coming, as with every filter.
TEST(StandardOutput, StreamsBeforeTheInputEnds) {
    StartOptions options;
    // Without this there would be no tool.output to read from while the tool is running.
    options.captureOutput = true;
    const RunningTool tool = StartTool({"decode", "-a", "hex", "--bytes"}, options);
    // Writing needs a thread of its own: 4 MiB do not fit in a pipe, so the write blocks until the
    // tool reads, and the tool in turn may wait for its output to be read.
    std::thread writer([&tool] {
        const std::string code(4 << 20, '7');
        std::string_view pending = code;
        while (!pending.empty()) {
            const ssize_t written = ::write(tool.input, pending.data(), pending.size());
            // Ends the thread if the tool has gone away; otherwise the loop would try the same
            // write again without end.
            if (written <= 0) break;
            pending.remove_prefix(static_cast<std::size_t>(written));
        }
    });
    pollfd poll{tool.output, POLLIN, 0};
    // Waits at most 60 seconds. The input has not been ended at this point, so data arriving now
    // proves that the tool does not hold its result back.
    const bool arrived = ::poll(&poll, 1, 60000) == 1;
    char first = 0;
    // The read is tried only if something arrived, since it would block for good on a silent tool.
    EXPECT_TRUE(arrived && ::read(tool.output, &first, 1) == 1);
    // The code is all sevens, so each pair of symbols is the byte 77.
    EXPECT_EQ(first, '\x77');
    // Reading on lets the writer finish; only then does the input end.
    std::thread reader([&tool] {
        char buffer[65536];
        while (::read(tool.output, buffer, sizeof buffer) > 0) {
        }
    });
    // The order matters: the writer must be done before FinishTool ends the input, and the reader
    // goes on until the tool closes its output.
    writer.join();
    EXPECT_EQ(FinishTool(tool), 0);
    reader.join();
}

TEST(StandardOutput, WorksWhateverTheTemporaryFolderSays) {
    for (const std::string folder : {"/nonexistent", "/proc"}) {
        const ToolResult result =
            RunTool(ToolRun{{"encode", "-a", "hex"}, "hi", {{"TMPDIR", folder}}, std::nullopt});
        EXPECT_EQ(result.exitStatus, 0) << folder << ": " << result.err;
        EXPECT_EQ(result.out, "6869\n");
    }
}

TEST(StandardOutput, TheInputFileIsNotAppendedToItself) {
    ScratchDirectory scratch;
    const std::string file = scratch.Write("note.txt", "abc");
    ToolRun run{{"encode", "-a", "hex", "-i", file}, "", {}, std::nullopt};
    // The tool would read back what it has just appended and could grow the file without end. With
    // -o the same file is allowed, because the result is put in place after the reading is done.
    run.outputFile = file;
    run.appendOutput = true;
    const ToolResult result = RunTool(run);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(scratch.Read("note.txt"), "abc");
}

TEST(OutputFiles, ADanglingLinkIsFollowedAndKept) {
    ScratchDirectory scratch;
    const std::string link = scratch.PathOf("code.txt");
    // The target does not exist yet and is given without a folder, so it has to be resolved from
    // the folder of the link and not from the tool's working directory.
    fs::create_symlink("made-by-the-tool.txt", link);
    const ToolResult result = RunPlain({"encode", "-a", "hex", "-o", link}, "hi");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Putting a new file in place of the link would give the right content under this name too, so
    // the link and its target are both checked.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(scratch.Read("made-by-the-tool.txt"), "6869\n");
}

// ---------------------------------------------------------------------------------------------
// Signals the tool was started deaf to, and a terminal left as it was found.

TEST(Signals, IgnoredAtStartStayIgnored) {
    for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT}) {
        StartOptions options;
        // A program inherits ignored signals from whoever starts it, as under nohup. If the tool
        // set its own handler regardless, the signal would end it.
        options.ignoredSignals = {signalNumber};
        const RunningTool tool = StartTool({"encode", "-a", "hex"}, options);
        // The pause after this write gives the tool time to start and set up its signals; the one
        // after the signal gives it time to die if it is going to.
        ASSERT_EQ(::write(tool.input, "x", 1), 1);
        ::usleep(100000);
        ::kill(tool.pid, signalNumber);
        ::usleep(100000);
        // Status 0 means that the tool outlived the signal and then finished normally once its
        // input ended.
        EXPECT_EQ(FinishTool(tool), 0) << "signal " << signalNumber;
    }
}

TEST(Signals, AnInterruptedPromptGivesTheTerminalItsEchoBack) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        const auto result = InterruptPrompt({"encode", "-p"}, signalNumber);
        // The signal must come while the prompt is waiting, since before that echo has not been
        // switched off and the last check would prove nothing.
        EXPECT_TRUE(result.prompted);
        // Echo has to be restored, and the tool must still end by the same signal instead of
        // swallowing it.
        EXPECT_EQ(result.signalNumber, signalNumber);
        EXPECT_TRUE(result.echoOn) << "signal " << signalNumber;
    }
}

}  // namespace
