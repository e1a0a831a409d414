// What the tool says when it refuses something: which option, which character, where, and in
// which language.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tool_process.h"

namespace {

using veilscript::cli::tooltest::RunTool;
using veilscript::cli::tooltest::ToolResult;
using veilscript::cli::tooltest::ToolRun;

// Arguments and environment are taken by value and moved on, while the input is copied, so callers
// can pass temporaries or reuse their own lists. The fields are filled by position: a change to
// the order of members in ToolRun must be matched here. With no input given the tool gets an empty
// one, and with no environment given an empty map.
ToolResult RunCli(std::vector<std::string> arguments, const std::string& input = {},
                  std::map<std::string, std::string> environment = {}) {
    return RunTool(ToolRun{std::move(arguments), input, std::move(environment), std::nullopt});
}

// Without a newline find returns npos, and substr then gives the whole text; an empty text gives
// an empty line rather than an exception.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// ---------------------------------------------------------------------------------------------
// Options the parser finds wrong.

struct OptionCase {
    // Becomes part of the test's name, so it may hold only letters and digits, and no two cases of
    // a suite may share one.
    std::string name;
    // Without the language option, which the test puts in front itself.
    std::vector<std::string> arguments;
    // Compared with the first line of standard error only, in full and without its newline.
    std::string english;
    std::string swedish;
};

// GoogleTest finds this overload through the argument's type and uses it when it prints a
// parameter. Without it a failure would show the bytes of the struct.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionMessages : public ::testing::TestWithParam<OptionCase> {};

// Runs each case once per language. Wrong options end with status 2, where a text or code that is
// refused ends with 1, so a script can tell the two apart. The input "abc" is there to be encoded,
// and the empty output shows that nothing was made of it.
TEST_P(OptionMessages, NameWhatIsWrong) {
    const OptionCase& c = GetParam();
    for (const bool swedish : {false, true}) {
        auto arguments = c.arguments;
        // The language goes to the very front, before the command and before the option at fault:
        // {"-x", "encode"} is run as --swedish -x encode. The copy made above keeps the second
        // round from seeing the first round's language.
        arguments.insert(arguments.begin(), swedish ? "--swedish" : "--english");
        const ToolResult result = RunCli(arguments, "abc");
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(FirstLine(result.err), swedish ? c.swedish : c.english);
    }
}

// A repeated option is reported by its long name even where the short one was typed, so -a hex -a
// letters names --alphabet. Giving the same value twice is refused as well. The last argument
// takes each test's name from the case.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionMessages,
    ::testing::Values(
        OptionCase{"UnknownBeforeTheCommand", {"--bogus"}, "Unknown option --bogus", "Okänd flagga --bogus"},
        OptionCase{"UnknownShortBeforeTheCommand", {"-x", "encode"}, "Unknown option -x", "Okänd flagga -x"},
        OptionCase{"UnknownAfterTheCommand",
                   {"encode", "--bogus"},
                   "Unknown option --bogus",
                   "Okänd flagga --bogus"},
        OptionCase{"AlphabetTwice",
                   {"encode", "-a", "hex", "-a", "letters"},
                   "--alphabet was given more than once",
                   "--alphabet angavs mer än en gång"},
        OptionCase{"SameAlphabetTwice",
                   {"decode", "--alphabet", "hex", "-a", "hex"},
                   "--alphabet was given more than once",
                   "--alphabet angavs mer än en gång"},
        OptionCase{"InputTwice",
                   {"encode", "-i", "a", "-i", "b"},
                   "--input was given more than once",
                   "--input angavs mer än en gång"},
        OptionCase{"PasswordFileTwice",
                   {"encode", "--password-file", "a", "--password-file", "b"},
                   "--password-file was given more than once",
                   "--password-file angavs mer än en gång"},
        OptionCase{
            "MethodWithoutPassword",
            {"encode", "-m", "aes256"},
            "--method needs a password option (--password-file, --password-fd or -p): without a password "
            "nothing is encrypted",
            "--method kräver en lösenordsflagga (--password-file, --password-fd eller -p): utan lösenord "
            "krypteras ingenting"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Help in the message language, each option on its own line with its description.

TEST(Help, FollowsTheMessageLanguage) {
    // Each entry pairs arguments with an environment: the language comes from the option in the
    // first two and from LANG or LC_ALL in the last two, with and without a command.
    const std::vector<std::pair<std::vector<std::string>, std::map<std::string, std::string>>> swedishRuns{
        {{"--swedish", "--help"}, {}},
        {{"--swedish", "encode", "--help"}, {}},
        {{"decode", "--help"}, {{"LANG", "sv_SE.UTF-8"}}},
        {{"--help"}, {{"LC_ALL", "sv_SE.UTF-8"}}}};
    for (const auto& [arguments, environment] : swedishRuns) {
        const ToolResult result = RunCli(arguments, "", environment);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_NE(result.out.find("Användning: veilscript-cli"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("Visa denna hjälp och avsluta"), std::string::npos) << result.out;
        // The English words must be missing too; finding the Swedish ones alone would let a half
        // translated help pass.
        EXPECT_EQ(result.out.find("Usage"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("Print this help"), std::string::npos) << result.out;
    }
    // The option wins over the environment: LANG asks for Swedish here and the help is still
    // English.
    const ToolResult english = RunCli({"--english", "encode", "--help"}, "", {{"LANG", "sv_SE.UTF-8"}});
    EXPECT_NE(english.out.find("Usage: veilscript-cli encode"), std::string::npos) << english.out;
    EXPECT_NE(english.out.find("Ask for the password on the terminal, twice"), std::string::npos)
        << english.out;
}

TEST(Help, EveryOptionLineHasItsDescriptionInOneColumn) {
    for (const std::string language : {"--english", "--swedish"}) {
        for (const std::string command : {"encode", "decode"}) {
            const ToolResult result = RunCli({language, command, "--help"});
            ASSERT_EQ(result.exitStatus, 0);
            EXPECT_EQ(result.out.find("Excludes"), std::string::npos) << result.out;
            // The description column starts where the first option's does, on every option line.
            std::size_t column = std::string::npos;
            // The column is found anew for each help text, so the two languages and the two
            // commands may each have their own.
            std::istringstream lines(result.out);
            int optionLines = 0;
            for (std::string line; std::getline(lines, line);) {
                // Two blanks and a dash mark an option line; headings and other lines are left out
                // of the comparison.
                if (!line.starts_with("  -")) {
                    continue;
                }
                ++optionLines;
                // Characters, not bytes: names and descriptions may hold å, ä and ö.
                std::size_t characters = 0;
                // The description is the first character after a run of at least two blanks; a
                // single blank, as between an option and its value, opens no gap. In "  -a  X" the
                // dash counts as 1, the blanks as 3 and 4, and X is found at 5.
                std::size_t descriptionAt = std::string::npos;
                bool inGap = false;
                // Starts after the two leading blanks, which would otherwise be taken for the gap.
                for (std::size_t i = 2; i < line.size(); ++i) {
                    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: å
                    // is C3 A5, of which only C3 counts.
                    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) {
                        continue;
                    }
                    ++characters;
                    if (line.compare(i, 2, "  ") == 0) {
                        inGap = true;
                    } else if (inGap && line[i] != ' ') {
                        descriptionAt = characters;
                        break;
                    }
                }
                ASSERT_NE(descriptionAt, std::string::npos) << "no description: " << line;
                // The first option line sets the column, and the later ones are held to it.
                if (column == std::string::npos) {
                    column = descriptionAt;
                }
                EXPECT_EQ(descriptionAt, column) << line;
            }
            // Guards the loop itself: if no line matched the prefix, nothing would have been
            // compared and the test would pass.
            EXPECT_GE(optionLines, 10) << result.out;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Where a refused text or code goes wrong, and what stands there.

struct PlaceCase {
    std::string name;
    std::vector<std::string> arguments;
    // Raw bytes, some of them deliberately not UTF-8.
    std::string input;
    // The whole of standard error except its final newline.
    std::string message;
};

// Prints the name alone, which keeps the raw input bytes out of the test log.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class RefusedCharacters : public ::testing::TestWithParam<PlaceCase> {};

// The output must be empty even where valid characters come before the refused one. Standard error
// is compared whole, so a second message would fail the case too.
TEST_P(RefusedCharacters, AreNamedWithTheirPlace) {
    const PlaceCase& c = GetParam();
    const ToolResult result = RunCli(c.arguments, c.input);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message + "\n");
}

const std::string kIllegal = "The text contains illegal characters for this encoding. ";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCharacters,
    ::testing::Values(
        PlaceCase{"Latin1ByteInText",
                  {"encode"},
                  "ab\ncaf\xE9",
                  "The text is not valid UTF-8 at line 2, column 4."},
        PlaceCase{"SequenceCutShortInText",
                  {"encode"},
                  "x\xE2\x82y",
                  "The text is not valid UTF-8 at line 1, column 2."},
        PlaceCase{"StrayContinuationInText",
                  {"encode"},
                  "\xC3\xA4\x80",
                  "The text is not valid UTF-8 at line 1, column 2."},
        PlaceCase{"CutAtTheEndOfText",
                  {"encode"},
                  "a\r\nb\xC3",
                  "The text is not valid UTF-8 at line 2, column 2."},
        PlaceCase{
            "LoneCarriageReturnsInText",
            {"encode"},
            "one\rtwo\rthr\xE2\x82\xAC",
            "This program is only compatible with ANSI chars. The text has U+20AC at line 3, column 4."},
        PlaceCase{
            "MixedLineBreaksInText",
            {"encode"},
            "a\r\nb\rc\nd\r\r\ne\xC4\x80",
            "This program is only compatible with ANSI chars. The text has U+0100 at line 6, column 2."},
        // The invisible characters the codec ignores are counted in the column all the same.
        PlaceCase{"IsolateAfterAByteOrderMarkInCode",
                  {"decode"},
                  "\xEF\xBB\xBFGH\xE2\x81\xA6GH",
                  kIllegal + "The first is U+2066 at line 1, column 4."},
        PlaceCase{"NotSignAfterASoftHyphenInCode",
                  {"decode", "-a", "hex"},
                  "61\xC2\xAD"
                  "6\xC2\xAC",
                  kIllegal + "The first is “¬” (U+00AC) at line 1, column 5."},
        PlaceCase{"LineSeparatorAfterAZeroWidthSpaceInCode",
                  {"decode", "-a", "hex"},
                  "61\r\n62\xE2\x80\x8B\xE2\x80\xA8",
                  kIllegal + "The first is U+2028 at line 2, column 4."},
        PlaceCase{"EmojiInCode",
                  {"decode", "-a", "hex"},
                  "61\xE2\x80\x8B\xF0\x9F\x91\x8B",
                  kIllegal + "The first is “\xF0\x9F\x91\x8B” (U+1F44B) at line 1, column 4."},
        PlaceCase{
            "MarkWithoutALatin1LetterInText",
            {"encode"},
            "e\xCC\x81\xCC\x81",
            "This program is only compatible with ANSI chars. The text has U+0301 at line 1, column 3."},
        PlaceCase{
            "EmojiInText",
            {"encode"},
            "Hej \xF0\x9F\x91\x8B!",
            "This program is only compatible with ANSI chars. The text has “\xF0\x9F\x91\x8B” (U+1F44B) at "
            "line 1, column 5."},
        PlaceCase{"AsciiInCode",
                  {"decode", "-a", "hex"},
                  "4142\r43!4",
                  kIllegal + "The first is “!” (U+0021) at line 2, column 3."},
        PlaceCase{"Latin1ByteInCode",
                  {"decode"},
                  "GHGH \xE9",
                  kIllegal + "The first is the byte 0xE9, not UTF-8, at line 1, column 6."},
        PlaceCase{"AfterNoBreakSpacesInCode",
                  {"decode", "-a", "hex"},
                  "61\xC2\xA0"
                  "62\xC2\xA0\xC2\xA0"
                  "6?",
                  kIllegal + "The first is “?” (U+003F) at line 1, column 9."},
        PlaceCase{"NoBreakSpaceLeadAloneAtTheEnd",
                  {"decode", "-a", "hex"},
                  "6162\xC2",
                  kIllegal + "The first is the byte 0xC2, not UTF-8, at line 1, column 5."},
        PlaceCase{"NoBreakSpaceTailAlone",
                  {"decode", "-a", "hex"},
                  "61\xA0",
                  kIllegal + "The first is the byte 0xA0, not UTF-8, at line 1, column 3."},
        PlaceCase{"InBytesMode",
                  {"decode", "-a", "hex", "--bytes"},
                  "4142\n43!4",
                  kIllegal + "The first is U+0021 at byte 7."}),
    [](const auto& info) { return info.param.name; });

// A plain test, listed as RefusedCharacters; the parameterized ones above are listed under
// Cases/RefusedCharacters, which matters when filtering.
TEST(RefusedCharacters, AreNamedInSwedishToo) {
    const ToolResult utf8 = RunCli({"--swedish", "encode"}, "a\n\xFF");
    EXPECT_EQ(utf8.err, "Texten är inte giltig UTF-8 på rad 2, kolumn 1.\n");
    // The byte order mark takes column 1 although it is ignored, so the isolate after it is at
    // column 2.
    const ToolResult code = RunCli({"--swedish", "decode"}, "\xEF\xBB\xBF\xE2\x81\xA6GH");
    EXPECT_EQ(
        code.err,
        "Texten innehåller otillåtna tecken för denna kodning. Det första är U+2066 på rad 1, kolumn 2.\n");
    const ToolResult emoji = RunCli({"--swedish", "decode"}, "GH\xF0\x9F\x91\x8B");
    EXPECT_EQ(
        emoji.err,
        "Texten innehåller otillåtna tecken för denna kodning. Det första är ”\xF0\x9F\x91\x8B” (U+1F44B) på "
        "rad 1, kolumn 3.\n");
}

// ---------------------------------------------------------------------------------------------
// A no-break space, as HTML mail puts into a pasted code, is whitespace like a blank.

TEST(NoBreakSpaces, AreWhitespaceInCodes) {
    // Kept as a string of its own so that a digit following it in a code cannot be read as part of
    // the hex escape.
    const std::string nbsp = "\xC2\xA0";
    // The second case puts the space between the two digits of one byte: 6 and 1 still make 61,
    // the letter a.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"61" + nbsp + "62", "ab"},
        {nbsp + "6" + nbsp + "1" + nbsp, "a"},
        {"61\r\n" + nbsp + nbsp + "62 \t" + nbsp, "ab"}};
    // Codes are shown through PrintToString, which escapes bytes that would be invisible in a
    // failure message.
    for (const auto& [code, text] : cases) {
        const ToolResult result = RunCli({"decode", "-a", "hex"}, code);
        EXPECT_EQ(result.exitStatus, 0) << ::testing::PrintToString(code) << ": " << result.err;
        EXPECT_EQ(result.out, text) << ::testing::PrintToString(code);
    }
    // Every no-break space of a long pasted code, wherever the tool's reads cut it.
    std::string longCode;
    std::string expected;
    // Each round adds four bytes, a no-break space between the digits of 41, which decodes to A:
    // 800000 bytes in, 200000 out.
    for (int i = 0; i < 200000; ++i) {
        longCode += "4" + nbsp + "1";
        expected += "A";
    }
    const ToolResult result = RunCli({"decode", "-a", "hex", "--bytes"}, longCode);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Compared inside EXPECT_TRUE so that a failure reports the size instead of printing two
    // strings of 200000 characters.
    EXPECT_TRUE(result.out == expected) << result.out.size() << " bytes";
}

}  // namespace
