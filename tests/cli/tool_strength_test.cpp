// The built tool's word on a password: the weak-password warning of encode, the table of verdicts
// that every front end shares, and the passphrase command.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../unit/strength/password_table.h"
#include "codec/utf8_conversion.h"
#include "strength/passphrase.h"
#include "tool_test_support.h"

namespace {

using namespace veilscript::cli::tooltest;
using veilscript::strength_test::ReadPasswordTable;

const std::string kWeak = "Warning: weak password. ";

// Turns a duration from the password table into the sentence the tool prints. "at once" marks a
// password found in the list of common ones and gets a sentence of its own; any other duration is
// put into the sentence about the graphics card.
std::string EnglishVerdict(const std::string& duration) {
    return duration == "at once" ? "Found at once: it is among the most common passwords."
                                 : "One graphics card would find this password in " + duration + ".";
}

// Splits at line feeds, and a final line feed starts no further line: "a\nb\n" gives two lines and
// an empty text none. Empty lines in the middle are kept, so a stray blank line shows up in the
// count. For a last line without a line feed, end is npos and substr stops at the end of the text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST(PasswordStrength, EncodeWarnsOfEveryWeakPasswordOfTheTableAndStillEncrypts) {
    for (const auto& row : ReadPasswordTable()) {
        // The language is fixed with --english because the expected sentences are built in
        // English. Hex output is what the decryption further down is told to read.
        const ToolResult result =
            RunWithPassword({"--english", "encode", "-m", row.methodName, "-a", "hex"}, row.password, "x");
        ASSERT_EQ(result.exitStatus, 0) << row.password << ": " << result.err;
        // The table has no column for weakness. The longest verdict is the one that earns no
        // warning, so its wording here must match the table's exactly.
        const bool weak = row.duration != "more than a thousand years";
        const std::string warning = kWeak + EnglishVerdict(row.duration);
        if (weak) {
            EXPECT_NE(result.err.find(warning + "\n"), std::string::npos)
                << row.password << ": " << result.err;
        } else {
            EXPECT_EQ(result.err.find(kWeak), std::string::npos) << row.password << ": " << result.err;
        }
        // The core decrypts the tool's output with the password in Latin-1. This shows that the
        // warning is only advice: the text was encrypted under the very password that was called
        // weak.
        EXPECT_EQ(CoreDecrypt(Method(row.methodName), veilscript::strength_test::Latin1Of(row.password),
                              WithoutFinalLineFeed(result.out), veilscript::kAlphabetHex),
                  "x")
            << row.password;
    }
}

TEST(PasswordStrength, TheWarningIsOneLineInTheInterfaceLanguageAndNeverNamesThePassword) {
    const ToolResult swedish = RunWithPassword({"--swedish", "encode"}, "kalle1985!x", "x");
    ASSERT_EQ(swedish.exitStatus, 0) << swedish.err;
    // Comparing the whole of standard error, not a part of it, is what proves that the warning is
    // a single line with nothing before or after it.
    EXPECT_EQ(swedish.err,
              "Varning: svagt lösenord. Ett grafikkort skulle hitta lösenordet på ungefär 2 timmar.\n");
    EXPECT_EQ(swedish.err.find("kalle"), std::string::npos);
    // Decoding warns of nothing: the code is already written.
    const std::string code = WithoutFinalLineFeed(swedish.out);
    // Uses the same weak password on the code just made, so a warning here could come only from
    // the decoding side.
    const ToolResult decoded = RunWithPassword({"--swedish", "decode"}, "kalle1985!x", code);
    EXPECT_EQ(decoded.exitStatus, 0) << decoded.err;
    EXPECT_EQ(decoded.err, "");
}

TEST(Passphrase, FiveEnglishWordsOnStandardOutputAndTheirStrengthOnStandardError) {
    const ToolResult result = RunPlain({"--english", "passphrase"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 1u) << result.out;
    const auto list = veilscript::PassphraseWordList("en");
    const std::set<std::string> words(list.begin(), list.end());
    std::size_t count = 0;
    // Walks over the words between single spaces. For the last word find gives npos, which min
    // turns into the length; start then becomes length + 1 and ends the loop. "ab cd" gives start
    // 0, 3 and 6, so count is 2. Since the condition is <=, a space at the end yields an empty
    // word, and so does a doubled space, and the lookup in the list refuses it.
    for (std::size_t start = 0; start <= lines[0].size(); ++count) {
        const std::size_t space = std::min(lines[0].find(' ', start), lines[0].size());
        EXPECT_TRUE(words.contains(lines[0].substr(start, space - start))) << lines[0];
        start = space + 1;
    }
    EXPECT_EQ(count, 5u);
    // Each word is drawn from 7,776, which is worth log2(7,776) = 12.925 bits, and five of them
    // make 64.6.
    EXPECT_EQ(
        result.err,
        "5 words from a list of 7,776: 64.6 bits. One graphics card would find this password in more than a "
        "thousand years.\n");
}

// Three words from 4,096 make 3 × 12 = 36 bits. 2^36 guesses at the rate given for this method
// take about 22.9 million seconds, or 265 days, which is reported as 9 months. The Swedish output
// has a decimal comma and a no-break space between thousands.
TEST(Passphrase, SwedishWordsInUtf8AndTheMethodsCost) {
    const ToolResult result = RunPlain({"passphrase", "--swedish", "-w", "3", "-m", "blowfish384"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto list = veilscript::PassphraseWordList("sv");
    std::set<std::string> words;
    // The list holds its words in the 8-bit encoding while the tool prints UTF-8. Without the
    // conversion a word with å, ä or ö would never be found in the set.
    for (const char* word : list) words.insert(veilscript::AnsiToUtf8(word, false));
    const std::string phrase = WithoutFinalLineFeed(result.out);
    std::size_t count = 0;
    for (std::size_t start = 0; start <= phrase.size(); ++count) {
        const std::size_t space = std::min(phrase.find(' ', start), phrase.size());
        EXPECT_TRUE(words.contains(phrase.substr(start, space - start))) << phrase;
        start = space + 1;
    }
    EXPECT_EQ(count, 3u);
    // 2^36 guesses at 3,000 a second.
    EXPECT_EQ(result.err,
              "3 ord ur en lista med 4\u00A0096 ord: 36,0 bitar. Ett grafikkort skulle hitta lösenordet på "
              "ungefär 9 månader.\n");
}

TEST(Passphrase, AWordCountOutsideOneToTwentyIsAUsageError) {
    // 0 and 21 lie just outside the allowed range on either side; the others are a negative
    // number, a word that is no number and an empty argument.
    for (const std::string count : {"0", "21", "-3", "x", ""}) {
        const ToolResult result = RunPlain({"--english", "passphrase", "-w", count});
        EXPECT_EQ(result.exitStatus, 2) << count;
        EXPECT_EQ(result.out, "") << count;
    }
    // A usage error has exit status 2 and a second line pointing to the help, unlike refused
    // input, which has status 1 and one line.
    EXPECT_EQ(RunPlain({"--english", "passphrase", "-w", "21"}).err,
              "The number of words must be from 1 to 20.\nRun veilscript-cli --help for help.\n");
    // An option given twice is refused even though both values are in range.
    EXPECT_EQ(RunPlain({"passphrase", "-w", "2", "-w", "3"}).exitStatus, 2);
    EXPECT_EQ(RunPlain({"passphrase", "-m", "des"}).exitStatus, 2);
}

// Every passphrase the tool suggests is a password the tool takes: through every method and
// alphabet, with the letters å, ä and ö.
TEST(Passphrase, RoundTripsThroughEveryMethodAndAlphabet) {
    std::vector<std::string> phrases{WithoutFinalLineFeed(RunPlain({"--english", "passphrase"}).out)};
    // The phrases are random, and a Swedish one may happen to have no å, ä or ö. Drawing goes on
    // until one has the byte C3, which begins all three letters in UTF-8. If 200 draws bring none,
    // the size check after the loop fails, so the test cannot pass without having tried these
    // letters.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const std::string swedish = WithoutFinalLineFeed(RunPlain({"--swedish", "passphrase"}).out);
        if (swedish.find_first_of("\xC3") != std::string::npos) {
            phrases.push_back(swedish);
            break;
        }
    }
    ASSERT_EQ(phrases.size(), 2u);
    for (const std::string& phrase : phrases) {
        for (const MethodCase& method : kMethods) {
            for (const AlphabetCase& alphabet : kAlphabets) {
                const ToolResult encoded = RunWithPassword({"encode", "-m", method.name, "-a", alphabet.name},
                                                           phrase, "Hemligt möte");
                ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;
                // A phrase the tool itself suggests must not be called weak, whichever method sets
                // the cost of a guess.
                EXPECT_EQ(encoded.err.find(kWeak), std::string::npos) << encoded.err;
                const ToolResult decoded = RunWithPassword({"decode", "-m", method.name, "-a", alphabet.name},
                                                           phrase, WithoutFinalLineFeed(encoded.out));
                EXPECT_EQ(decoded.exitStatus, 0) << decoded.err;
                EXPECT_EQ(decoded.out, "Hemligt möte")
                    << method.name << " " << alphabet.name << " " << phrase;
            }
        }
    }
}

}  // namespace
