// Decoded text on a terminal: what a code holds must not become commands to the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/text_codec.h"
#include "terminal_process.h"
#include "tool_process.h"

namespace {

using veilscript::cli::tooltest::RunTool;
using veilscript::cli::tooltest::RunToolWritingToTerminal;
using veilscript::cli::tooltest::ToolResult;
using veilscript::cli::tooltest::ToolRun;

const std::string kShownNote =
    "Control characters in the text were shown as \\xHH; write the text with -o FILE or through a pipe to "
    "get "
    "it exactly.";

std::string HexCode(const std::string& bytes) {
    return veilscript::EncodeToSymbols(bytes, veilscript::kAlphabetHex);
}

// The pseudo-terminal turns each LF the tool writes into CR LF.
std::string AsTheTerminalShows(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        if (c == '\n') {
            shown += "\r\n";
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

TEST(DecodedBytesToATerminal, AreRefusedWithAHint) {
    const std::string code = HexCode("\x1B]0;title\x07");
    const auto result = RunToolWritingToTerminal({"decode", "-a", "hex", "--bytes"}, code);
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_EQ(result.terminal, "");
    EXPECT_NE(result.err.find("-o FILE"), std::string::npos) << result.err;
    // The same through a pipe: exact bytes, as before.
    const ToolResult piped = RunTool(ToolRun{{"decode", "-a", "hex", "--bytes"}, code, {}, std::nullopt});
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.out, "\x1B]0;title\x07");
    // Codes are plain ASCII: encoding to a terminal stays as it was.
    const auto encoded = RunToolWritingToTerminal({"encode", "-a", "hex", "--bytes"}, "\x1B");
    EXPECT_EQ(encoded.exitStatus, 0) << encoded.err;
    EXPECT_EQ(encoded.terminal, "1B\r\n");
}

struct ShownCase {
    std::string name;
    std::string text;   // 8-bit text the code holds
    std::string shown;  // what the tool writes to the terminal
    bool escaped;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class DecodedTextOnATerminal : public ::testing::TestWithParam<ShownCase> {};

TEST_P(DecodedTextOnATerminal, ShowsControlCharactersEscaped) {
    const ShownCase& c = GetParam();
    const std::string code = HexCode(c.text);
    const auto result = RunToolWritingToTerminal({"decode", "-a", "hex"}, code);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.terminal, AsTheTerminalShows(c.shown));
    if (c.escaped) {
        // Once, on a line of its own.
        EXPECT_EQ(result.err, (c.shown.ends_with('\n') ? "" : "\n") + kShownNote + "\n");
    } else {
        EXPECT_EQ(result.err, "");
    }
    // A pipe gets every byte as it is (UTF-8 for the 8-bit text, CR LF as LF).
    const ToolResult piped = RunTool(ToolRun{{"decode", "-a", "hex"}, code, {}, std::nullopt});
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out.find("\\x"), c.text.find("\\x")) << "nothing escaped in a pipe";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodedTextOnATerminal,
    ::testing::Values(
        ShownCase{"PlainLines", "one\r\ntwo\tcols\r\n", "one\ntwo\tcols\n", false},
        ShownCase{"Latin1Letters", "r\xE4ksm\xF6rg\xE5s", "r\xC3\xA4ksm\xC3\xB6rg\xC3\xA5s", false},
        ShownCase{"WindowTitle", "a\x1B]0;pwned\x07z", "a\\x1B]0;pwned\\x07z", true},
        ShownCase{"ClearScreen", "\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H", true},
        ShownCase{"EightBitCsi",
                  "x\x9B"
                  "31mred",
                  "x\\x9B31mred", true},
        ShownCase{"DeleteAndNul", std::string("a\x7F\0b", 4), "a\\x7F\\x00b", true},
        ShownCase{"BackspaceOverwrite", "safe\b\b\b\bevil\r\n", "safe\\x08\\x08\\x08\\x08evil\n", true},
        ShownCase{"LoneCarriageReturnIsANewLine", "rm -rf /\rls", "rm -rf /\nls", false},
        ShownCase{"TrailingCarriageReturn", "end\r", "end\n", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
