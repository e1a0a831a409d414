#include "codec/latin1_composition.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace veilscript {
namespace {

constexpr std::size_t kWhole = std::u16string_view::npos;

std::u16string Utf16Of(std::u32string_view characters) {
    std::u16string units;
    for (const char32_t c : characters) {
        if (c >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

struct Composed {
    std::size_t refused = kWhole;
    std::string latin1;
};

Composed Compose(std::u16string_view text) {
    Composed result;
    result.refused = ComposeLatin1(text, result.latin1);
    if (result.refused != kWhole) {
        result.latin1.clear();
    }
    return result;
}

// What a Swedish or French text looks like when macOS, a phone or a file name decomposed it, and
// what is refused: the index is the UTF-16 position of the character the refusal names.
TEST(ComposeLatin1, GivesTheLatin1LettersOfDecomposedText) {
    const struct {
        std::u16string text;
        std::size_t refused;
        std::string latin1;
    } cases[] = {
        {u"", kWhole, ""},
        {u"Sm\u00F6rg\u00E5s", kWhole, "Sm\xF6rg\xE5s"},
        {u"Smo\u0308rga\u030As", kWhole, "Sm\xF6rg\xE5s"},
        {u"A\u030A\u0041\u0308O\u0308 caf\u0065\u0301", kWhole, "\xC5\xC4\xD6 caf\xE9"},
        {u"\u00E7a va, Gar\u00E7on, c\u0327a", kWhole,
         "\xE7"
         "a va, Gar\xE7on, \xE7"
         "a"},
        {u"\u212B\u212A", kWhole, "\xC5K"},       // the Angstrom and Kelvin signs
        {u"a\u0340e\u0341", kWhole, "\xE0\xE9"},  // the old forms of the grave and acute marks
        {u"y\u0308\r\nn\u0303", kWhole, "\xFF\r\n\xF1"},
        {u"\u037E\u0387\u1FEF\u1FFD", kWhole, ";\xB7`\xB4"},
        {u"e\u0301\u0301", 2, ""},  // é and one mark too many
        {u"\u00E9\u0301", 1, ""},
        {u"\u0301e", 0, ""},        // a mark before any letter
        {u"b\u0301", 1, ""},        // b́ is no Latin-1 letter
        {u"A\u030A\u0301", 2, ""},  // Ǻ
        {u"\u212B\u0301", 1, ""},
        {u"e\u0327\u0301", 1, ""},  // ḝ: the cedilla makes no Latin-1 letter
        {u"c\u0301\u0327", 1, ""},  // ḉ, in either order
        {u"a\u0323\u030A", 1, ""},  // the dot below is never part of Latin-1
        {u"a\u200B\u030A", 1, ""},  // nothing composes across a zero-width space
        {u"a\r\n\u030A", 3, ""},
        {u"\u0106", 0, ""},  // Ć, composed or not
        {u"C\u0301", 1, ""},
        {u"x \u20AC", 2, ""},
        {u"hi \U0001F44B", 3, ""},  // a pair of units is one character
        {u"\U0001F44B\u0301", 0, ""},
        {u"\xDC00"
         u"a",
         0, ""},  // a lone surrogate is refused as itself
        {u"a\xD83D", 1, ""},
    };
    for (const auto& c : cases) {
        const Composed result = Compose(c.text);
        EXPECT_EQ(result.refused, c.refused) << ::testing::PrintToString(c.text);
        EXPECT_EQ(result.latin1, c.latin1) << ::testing::PrintToString(c.text);
    }
}

// The composer fed one character at a time, writing as it goes, gives what the whole-text form
// gives; a refused character leaves it as it was, so that what it held still comes out.
TEST(Latin1Composer, WritesEachCharacterOnceItIsSettled) {
    Latin1Composer composer;
    std::string out(8, '\0');
    char* end = out.data();
    EXPECT_TRUE(composer.Add(U'a', end));
    EXPECT_EQ(end - out.data(), 0);  // a mark may follow
    EXPECT_TRUE(composer.Add(0x030A, end));
    EXPECT_EQ(end - out.data(), 0);
    EXPECT_TRUE(composer.Add(U'b', end));
    EXPECT_EQ(out.substr(0, 1), "\xE5");
    EXPECT_FALSE(composer.Add(0x20AC, end));
    EXPECT_FALSE(composer.Add(0x0308, end));  // nor is b with a diaeresis
    composer.Finish(end);
    EXPECT_EQ(out.substr(0, static_cast<std::size_t>(end - out.data())),
              "\xE5"
              "b");
    composer.Finish(end);
    EXPECT_EQ(end - out.data(), 2);
}

// ---------------------------------------------------------------------------------------------
// Against an independent NFC: Python's unicodedata, over every single character and every
// sequence of a Latin-1 character and marks that could compose into Latin-1.

bool HavePython() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

std::vector<std::u32string> SequencesToCompare() {
    std::vector<std::u32string> sequences;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF) {
            sequences.push_back(std::u32string(1, c));
        }
    }
    std::u32string marks;
    for (const auto& [from, to] : {std::pair<char32_t, char32_t>{0x0300, 0x036F},
                                   {0x1AB0, 0x1AFF},
                                   {0x1DC0, 0x1DFF},
                                   {0x20D0, 0x20FF},
                                   {0xFE20, 0xFE2F}}) {
        for (char32_t mark = from; mark <= to; ++mark) {
            marks.push_back(mark);
        }
    }
    // Every Latin-1 character and every character that becomes one, with every mark.
    std::u32string bases;
    for (char32_t c = 0; c <= 0xFF; ++c) {
        bases.push_back(c);
    }
    bases += U"\u212B\u212A\u037E\u0387\u1FEF\u1FFD\u0106\u01FA\u1E08";
    for (const char32_t base : bases) {
        for (const char32_t mark : marks) {
            sequences.push_back({base, mark});
        }
    }
    // Two marks of the same and of different combining classes, in both orders.
    const std::u32string some =
        U"\u0300\u0301\u0302\u0303\u0308\u030A\u0327\u0340\u0341\u0344\u0316\u0323"
        U"\u0328\u0331\u0345\u031B\u0338\u0306";
    const std::u32string someBases = U"AaCcEeIiNnOoUuYyK\u00C5\u00E5\u00E9\u00C6\u00DF\u00FF.\u212B";
    for (const char32_t base : someBases) {
        for (const char32_t first : some) {
            for (const char32_t second : some) {
                sequences.push_back({base, first, second});
            }
        }
    }
    // Marks alone and in runs, letters before and after, what stands between them.
    for (const char32_t mark : some) {
        sequences.push_back({mark});
        sequences.push_back({mark, U'a'});
        sequences.push_back({U'x', U'a', mark, U'y'});
        sequences.push_back({U'a', U'\r', mark});
        sequences.push_back({U'a', 0x200B, mark});
        sequences.push_back({U'a', 0x034F, mark});
        sequences.push_back({0x1F44B, mark});
        sequences.push_back({U'a', mark, mark, mark});
        sequences.push_back(std::u32string(U"o\u0308verla\u030At ") + mark + U"e");
    }
    return sequences;
}

// What Python makes of each sequence: the Latin-1 bytes in hex, or "-" where NFC gives a character
// above U+00FF.
std::vector<std::string> PythonVerdicts(const std::vector<std::u32string>& sequences) {
    char folder[] = "/tmp/veilscript-nfc-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return {};
    }
    const std::string input = std::string(folder) + "/sequences";
    const std::string output = std::string(folder) + "/verdicts";
    {
        std::ofstream file(input);
        for (const std::u32string& sequence : sequences) {
            const char* separator = "";
            for (const char32_t c : sequence) {
                file << separator << std::hex << static_cast<unsigned>(c);
                separator = " ";
            }
            file << '\n';
        }
    }
    const std::string script =
        "import sys, unicodedata\n"
        "out = open(sys.argv[2], 'w')\n"
        "for line in open(sys.argv[1]):\n"
        "    text = ''.join(chr(int(part, 16)) for part in line.split())\n"
        "    nfc = unicodedata.normalize('NFC', text)\n"
        "    out.write(nfc.encode('latin-1').hex() + '\\n' if all(ord(c) <= 0xFF for c in nfc) else "
        "'-\\n')\n";
    const std::string scriptFile = std::string(folder) + "/nfc.py";
    std::ofstream(scriptFile) << script;
    const std::string command = "python3 " + scriptFile + " " + input + " " + output;
    std::vector<std::string> verdicts;
    if (std::system(command.c_str()) == 0) {
        std::ifstream file(output);
        for (std::string line; std::getline(file, line);) {
            verdicts.push_back(line);
        }
    }
    std::remove(input.c_str());
    std::remove(output.c_str());
    std::remove(scriptFile.c_str());
    ::rmdir(folder);
    return verdicts;
}

std::string Hex(std::string_view bytes) {
    std::string hex;
    char digits[3];
    for (const char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
        hex += digits;
    }
    return hex;
}

TEST(ComposeLatin1, AgreesWithPythonsNfc) {
    if (!HavePython()) {
        GTEST_SKIP() << "python3 is not installed: there is no independent NFC to compare with";
    }
    const std::vector<std::u32string> sequences = SequencesToCompare();
    const std::vector<std::string> verdicts = PythonVerdicts(sequences);
    ASSERT_EQ(verdicts.size(), sequences.size()) << "python3 gave no answer for every sequence";
    int disagreements = 0;
    for (std::size_t i = 0; i < sequences.size() && disagreements < 20; ++i) {
        const std::u16string text = Utf16Of(sequences[i]);
        const Composed ours = Compose(text);
        const std::string verdict = ours.refused == kWhole ? Hex(ours.latin1) : "-";
        if (verdict != verdicts[i]) {
            ++disagreements;
            ADD_FAILURE() << ::testing::PrintToString(text) << ": ours " << verdict << ", Python's "
                          << verdicts[i];
        }
        // The character a refusal names is one 8-bit text cannot hold as it stands.
        if (ours.refused != kWhole) {
            EXPECT_GT(text.at(ours.refused), 0xFF) << ::testing::PrintToString(text);
        }
    }
}

// A code is read as typed: nothing composes, and only the invisible characters are left out.
TEST(CodeAsLatin1, LeavesOutWhatACodeIgnoresAndComposesNothing) {
    const struct {
        std::u16string code;
        std::size_t refused;
        std::string latin1;
    } cases[] = {
        {u"GH\u200BJK\uFEFF\u2060LM\u3000NP", kWhole, "GHJKLMNP"},
        {u"GH\u00ADJK\u00A0", kWhole, "GH\xADJK\xA0"},  // Latin-1 whitespace is left for the codec
        {u"GH\u212A", 2, ""},                           // the Kelvin sign is no K in a code
        {u"e\u0301", 1, ""},
        {u"GH\u2066", 2, ""},
        {u"\U0001F44BGH", 0, ""},
    };
    for (const auto& c : cases) {
        std::string latin1;
        const std::size_t refused = CodeAsLatin1(c.code, latin1);
        EXPECT_EQ(refused, c.refused) << ::testing::PrintToString(c.code);
        if (refused == kWhole) {
            EXPECT_EQ(latin1, c.latin1) << ::testing::PrintToString(c.code);
        }
    }
}

}  // namespace
}  // namespace veilscript
