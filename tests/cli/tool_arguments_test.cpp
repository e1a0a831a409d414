// The built tool's command line: usage errors, help, version, language of messages.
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
// Exit status 2 for every usage error, and nothing else happens.

class UsageErrors : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageErrors, ExitWithTwo) {
    // The input is harmless text, so a failure comes from the arguments. Empty output shows that
    // nothing was encoded or decoded before the tool gave up.
    const ToolResult result = RunPlain(GetParam(), "abc");
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
}

// The empty list is a run without any command. In the two cases with a pair of password sources,
// descriptor 0 is a well-formed number, so it is the combination that must be refused. The exact
// wording is checked in UsageMessages, for a smaller set of mistakes.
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

// Help that was asked for goes to standard output with status 0, unlike usage errors, which leave
// that stream empty. Only single words are searched for, so the help text can be reworded freely
// as long as it still names them.
TEST(Help, ExitsWithZeroAndDescribesTheCommands) {
    const ToolResult top = RunPlain({"--help"});
    EXPECT_EQ(top.exitStatus, 0);
    EXPECT_NE(top.out.find("encode"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find("decode"), std::string::npos) << top.out;
    const ToolResult command = RunPlain({"decode", "--help"});
    EXPECT_EQ(command.exitStatus, 0);
    EXPECT_NE(command.out.find("--password-fd"), std::string::npos) << command.out;
}

// ---------------------------------------------------------------------------------------------
// Language of messages: the window's rule.

struct LanguageCase {
    // Also used as the test's name suffix, so it must be unique within the suite and hold only
    // letters and digits.
    std::string name;
    std::vector<std::string> switches;
    std::map<std::string, std::string> environment;
    bool swedish;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LanguageCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class Language : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(Language, FollowsSwitchesThenLocale) {
    const LanguageCase& c = GetParam();
    std::vector<std::string> arguments{"encode"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    // The three bytes are the UTF-8 form of U+20AC, the euro sign. Encoding refuses it, and the
    // language of that refusal is what the test observes. The position counts characters, so the
    // sign stands at column 1 although it takes three bytes.
    const ToolResult result = RunTool(ToolRun{arguments, "\xE2\x82\xAC", c.environment, std::nullopt});
    EXPECT_EQ(result.exitStatus, 1);
    // The whole of standard error is compared, so an extra line in either language fails the case
    // too.
    EXPECT_EQ(result.err, c.swedish ? kNonAnsiSwedish + " Texten har U+20AC på rad 1, kolumn 1.\n"
                                    : kNonAnsi + " The text has U+20AC at line 1, column 1.\n");
}

// A switch beats the locale, and of two switches the first one wins: "--english --swedish" gives
// English. Swedish as a language is not enough in the locale: sv_SE selects it, while sv_FI stays
// with English.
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

// In "6x" the first character is a valid hex digit and the second is not, hence column 2 in the
// message.
TEST(LanguageSwitches, CountBeforeTheCommandToo) {
    const ToolResult result = RunPlain({"--swedish", "decode", "-a", "hex"}, "6x");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "Texten innehåller otillåtna tecken för denna kodning. Det första är ”x” (U+0078) på rad 1, "
              "kolumn 2.\n");
}

// ---------------------------------------------------------------------------------------------
// Descriptor numbers, commands and the version.

TEST(Arguments, DescriptorNumbersArePlainDecimal) {
    // "010" is descriptor ten, not eight.
    ToolRun run{
        {"encode", "-a", "hex", "-m", "aes128", "--password-fd", "010"}, "x", {}, std::pair{10, "pw"}};
    // The password waits on descriptor 10. Were "010" read as octal, the tool would turn to
    // descriptor 8 and never see it.
    const ToolResult ten = RunTool(run);
    ASSERT_EQ(ten.exitStatus, 0) << ten.err;
    // Status 0 alone would not show which password was used; decrypting with "pw" does.
    EXPECT_EQ(CoreDecrypt(Method("aes128"), "pw", WithoutFinalLineFeed(ten.out), veilscript::kAlphabetHex),
              "x");
    // These are the forms a lenient parser lets through: strtol, for one, skips the space, takes
    // the plus sign and stops quietly at the x in "3x". The twenty nines exceed even an unsigned
    // 64-bit integer, so overflow must be refused rather than wrapped or clamped.
    for (const std::string bad : {"abc", "-1", "+3", "3x", " 3", "0x5", "99999999999999999999", ""}) {
        const ToolResult result = RunPlain({"encode", "--password-fd", bad}, "x");
        EXPECT_EQ(result.exitStatus, 2) << bad;
        // Status 2 is shared by all usage errors, so the text is needed to tell that the number
        // itself was refused.
        EXPECT_NE(result.err.find("is not a descriptor number"), std::string::npos) << result.err;
        EXPECT_LT(result.err.size(), 200u) << "a plain message: " << result.err;
    }
}

struct UsageCase {
    std::string name;
    // Given without a language switch, since the test puts one in front.
    std::vector<std::string> arguments;
    // Only the first line of the message, without its line feed; it must match to the last
    // character, full stop included.
    std::string english;
    std::string swedish;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageMessages : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageMessages, SayWhatIsWrongInTheMessageLanguage) {
    const UsageCase& c = GetParam();
    for (const bool swedish : {false, true}) {
        // A copy for each round, so that the second run does not carry the first one's switch. For
        // NoCommand the tool gets the switch alone, which must not count as a command.
        auto arguments = c.arguments;
        arguments.insert(arguments.begin(), swedish ? "--swedish" : "--english");
        const ToolResult result = RunPlain(arguments, "abc");
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        const std::string& expected = swedish ? c.swedish : c.english;
        // With no line feed in the message, find gives npos and substr keeps the whole text.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), expected);
        // The pointer to the help is looked for anywhere in the text, so it may stand on a later
        // line.
        EXPECT_NE(result.err.find(swedish ? "för hjälp" : "for help"), std::string::npos) << result.err;
    }
}

// Options are reported by their long names even when the short ones were typed: -a becomes
// --alphabet, -m --method and -p --ask-password.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageMessages,
    ::testing::Values(
        UsageCase{"UnknownCommand",
                  {"frobnicate"},
                  "Unknown command \"frobnicate\": use encode or decode.",
                  "Okänt kommando \"frobnicate\": välj encode eller decode."},
        UsageCase{"NoCommand",
                  {},
                  "A command is required: encode or decode.",
                  "Ett kommando krävs: encode eller decode."},
        UsageCase{"UnknownAlphabet",
                  {"encode", "-a", "base64"},
                  "--alphabet: \"base64\" is not an alphabet: use hex, letters or symbols",
                  "--alphabet: \"base64\" är inget alfabet: välj hex, letters eller symbols"},
        UsageCase{"MissingValue", {"decode", "-m"}, "--method needs a value", "Värde saknas för --method"},
        UsageCase{"TwoPasswordSources",
                  {"encode", "--password-fd", "3", "-p"},
                  "--password-fd and --ask-password cannot be given together",
                  "--password-fd och --ask-password kan inte ges tillsammans"},
        UsageCase{"StrayArgument",
                  {"encode", "secret"},
                  "Unexpected arguments: secret",
                  "Oväntade argument: secret"}),
    [](const auto& info) { return info.param.name; });

TEST(Arguments, VersionNamesTheToolAndExitsWithZero) {
    const ToolResult result = RunPlain({"--version"});
    EXPECT_EQ(result.exitStatus, 0);
    // Compared in full, so this line has to change together with the tool's version number.
    EXPECT_EQ(result.out, "veilscript-cli 3.50\n");
}

}  // namespace
