// The built tool and the core's rules for what a code may hold beside its symbols and for text
// that arrives decomposed: the window's functions are the oracle.
#include <string>
#include <utility>
#include <vector>

#include "codec/text_codec.h"
#include "tool_test_support.h"

namespace {

using namespace veilscript::cli::tooltest;

// The characters copied text brings that no one can see, as UTF-8.
const std::vector<std::pair<std::string, std::string>> kInvisible{
    {"soft hyphen", "\xC2\xAD"},
    {"en quad", "\xE2\x80\x80"},
    {"figure space", "\xE2\x80\x87"},
    {"hair space", "\xE2\x80\x8A"},
    {"zero-width space", "\xE2\x80\x8B"},
    {"zero-width non-joiner", "\xE2\x80\x8C"},
    {"zero-width joiner", "\xE2\x80\x8D"},
    {"left-to-right mark", "\xE2\x80\x8E"},
    {"right-to-left mark", "\xE2\x80\x8F"},
    {"narrow no-break space", "\xE2\x80\xAF"},
    {"medium mathematical space", "\xE2\x81\x9F"},
    {"word joiner", "\xE2\x81\xA0"},
    {"invisible plus", "\xE2\x81\xA4"},
    {"ideographic space", "\xE3\x80\x80"},
    {"byte-order mark", "\xEF\xBB\xBF"},
};

TEST(InvisibleCharacters, AreIgnoredInACodeLikeBlanks) {
    for (const auto& [name, character] : kInvisible) {
        for (const std::string& code :
             {character + "61" + character + "62" + character, "6" + character + "162\n"}) {
            const ToolResult result = RunPlain({"decode", "-a", "hex"}, code);
            EXPECT_EQ(result.exitStatus, 0) << name << ": " << result.err;
            EXPECT_EQ(result.out, "ab") << name;
        }
        // Not counted as symbols: a code with one symbol too few is still incomplete.
        const ToolResult odd = RunPlain({"decode", "-a", "hex"}, "61" + character + "6");
        EXPECT_EQ(odd.exitStatus, 1) << name;
        EXPECT_NE(odd.err.find(kOdd), std::string::npos) << name << ": " << odd.err;
    }
}

// A code pasted from a messenger, long enough that the tool reads it in many pieces, which cut
// the invisible characters at every one of their bytes somewhere.
TEST(InvisibleCharacters, AreIgnoredWhereverTheReadsCutThem) {
    std::string code;
    std::string expected;
    for (int i = 0; i < 150000; ++i) {
        const std::string& character = kInvisible[static_cast<std::size_t>(i) % kInvisible.size()].second;
        code += "4" + character + "1" + (i % 7 == 0 ? "\xE2\x80\x8B" : "");
        expected += "A";
    }
    const ToolResult result = RunPlain({"decode", "-a", "hex", "--bytes"}, code);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(result.out == expected) << result.out.size() << " bytes";
}

// A Swedish text from macOS, a phone or a file name: its letters arrive as a base and a mark.
TEST(DecomposedLetters, AreEncodedAsTheLatin1Letters) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Smo\xCC\x88rga\xCC\x8As", "Sm\xF6rg\xE5s"},
        {"A\xCC\x8A"
         "A\xCC\x88O\xCC\x88\ncafe\xCC\x81",
         "\xC5\xC4\xD6\r\ncaf\xE9"},
        {"\xE2\x84\xAB ngstr\xC3\xB6m", "\xC5 ngstr\xF6m"},  // the Angstrom sign
    };
    for (const auto& [utf8, latin1] : cases) {
        const ToolResult result = RunPlain({"encode", "-a", "hex"}, utf8);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(WithoutFinalLineFeed(result.out),
                  veilscript::EncodeToSymbols(latin1, veilscript::kAlphabetHex))
            << ::testing::PrintToString(utf8);
    }
    // Long enough to be read in many pieces, which cut between letter and mark somewhere.
    std::string utf8;
    std::string latin1;
    for (int i = 0; i < 120000; ++i) {
        utf8 += i % 3 == 0 ? "a\xCC\x8A" : i % 3 == 1 ? "o\xCC\x88" : "e";
        latin1 += i % 3 == 0 ? "\xE5" : i % 3 == 1 ? "\xF6" : "e";
    }
    const ToolResult result = RunPlain({"encode", "-a", "hex"}, utf8);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(WithoutFinalLineFeed(result.out) ==
                veilscript::EncodeToSymbols(latin1, veilscript::kAlphabetHex));
}

// A password typed on macOS makes the key the same letters typed anywhere else make.
TEST(DecomposedLetters, InAPasswordMakeTheComposedPasswordsKey) {
    const ToolResult result =
        RunWithPassword({"encode", "-m", "aes256", "-a", "hex"}, "ra\xCC\x88ksmo\xCC\x88rga\xCC\x8As", "x");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(CoreDecrypt(Method("aes256"), "r\xE4ksm\xF6rg\xE5s", WithoutFinalLineFeed(result.out),
                          veilscript::kAlphabetHex),
              "x");
    const ToolResult refused = RunWithPassword({"encode", "-m", "aes256"}, "e\xCC\x81\xCC\x81", "x");
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find(kNonAnsi), std::string::npos) << refused.err;
}

// A code is read as typed: a decomposed letter or the Kelvin sign is no symbol.
TEST(DecomposedLetters, AreNoSymbolsInACode) {
    const std::vector<std::pair<std::string, std::string>> cases{{"letters",
                                                                  "GH\xE2\x84\xAA"
                                                                  "G"},
                                                                 {"hex", "4e\xCC\x81"},
                                                                 {"hex", "41\xCC\x81"}};
    for (const auto& [alphabet, code] : cases) {
        const ToolResult result = RunPlain({"decode", "-a", alphabet}, code);
        EXPECT_EQ(result.exitStatus, 1) << ::testing::PrintToString(code);
        EXPECT_NE(result.err.find(kIllegal), std::string::npos) << result.err;
    }
}

}  // namespace
