#include "codec/text_codec.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/alphabet_choices.h"

namespace veilscript {
namespace {

using namespace std::string_literals;

// Loops over this array hold a property against the three built-in alphabets; a further alphabet
// gets the same coverage once it is added here.
const Alphabet kAllAlphabets[] = {kAlphabetHex, kAlphabetLetters, kAlphabetSymbols};

// The bytes ascend, so the index of a byte equals its value, which the widening test relies on.
// NUL comes first, so the result has to be handled by its size and not as a C string.
std::string AllByteValues() {
    std::string bytes;
    // The counter is an int because an 8-bit one would wrap before reaching 256 and the loop would
    // not end.
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string AsciiLower(std::string text) {
    // Bytes from 0x80 up are negative where char is signed, and std::tolower is undefined for
    // negative values other than EOF, hence the step through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(AlphabetForItem, GivesTheThreeAlphabetsAndNothingElse) {
    EXPECT_EQ(AlphabetForItem(0), kAlphabetHex);
    EXPECT_EQ(AlphabetForItem(1), kAlphabetLetters);
    EXPECT_EQ(AlphabetForItem(2), kAlphabetSymbols);
    // Item numbers outside 0 to 2 give an empty optional. The tables further down dereference the
    // result unchecked, so their item numbers must stay within that range.
    for (const int item : {-1, 3, 100}) EXPECT_FALSE(AlphabetForItem(item).has_value()) << item;
}

// The lists and the tool offer the alphabets in AlphabetForItem's order, each under one name.
TEST(AlphabetChoices, FollowTheItemsAndNameEachOnce) {
    const struct {
        std::string_view listText, commandName;
    } expected[] = {
        {"ENCODING_HEX", "hex"}, {"ENCODING_LETTERS", "letters"}, {"ENCODING_SYMBOLS", "symbols"}};
    ASSERT_EQ(kAlphabetChoices.size(), std::size(expected));
    for (std::size_t item = 0; item < kAlphabetChoices.size(); ++item) {
        EXPECT_EQ(kAlphabetChoices[item].symbols, AlphabetForItem(static_cast<int>(item))) << item;
        EXPECT_EQ(kAlphabetChoices[item].listText, expected[item].listText) << item;
        EXPECT_EQ(kAlphabetChoices[item].commandName, expected[item].commandName) << item;
    }
    EXPECT_EQ(AlphabetForItem(kDefaultAlphabetItem), kAlphabetLetters);
}

TEST(Alphabets, HaveSixteenDistinctCharactersAndShareNone) {
    // Collects the characters across all three alphabets, so a repetition within one alphabet and
    // a character shared by two both fail the same check.
    std::string seen;
    for (const Alphabet alphabet : kAllAlphabets) {
        // One character for each value of a nibble; the position of a character in the alphabet is
        // the value it stands for.
        ASSERT_EQ(alphabet.size(), 16u);
        for (const char c : alphabet) {
            EXPECT_EQ(seen.find(c), std::string::npos) << c;
            seen.push_back(c);
        }
    }
    // The order counts as much as the set, since swapping two characters would make an existing
    // code decode to other bytes. Here '!' stands for 0 and ':' for 15.
    EXPECT_EQ(kAlphabetSymbols, "!@#$/=?+\\*|<>-_:");
}

TEST(TextConversion, TakesTheLowByteOfEachUnitAndGivesItBack) {
    EXPECT_EQ(WideToAnsi(u"Smörgås"), "\x53\x6D\xF6\x72\x67\xE5\x73"s);
    // The s suffix keeps what follows the embedded NUL; a plain literal would be cut to "a" on
    // both sides and the test would prove little.
    EXPECT_EQ(WideToAnsi(u"a\0b\r\n"s), "a\0b\r\n"s);
    EXPECT_EQ(WideToAnsi(u"\u20AC"), "\xAC"s);  // callers refuse such text before converting
    EXPECT_EQ(WideToAnsi(u""), "");

    const std::u16string wide = AnsiToWide(AllByteValues());
    ASSERT_EQ(wide.size(), 256u);
    // Catches sign extension: byte 0xFF has to become unit 0x00FF, not 0xFFFF.
    for (int value = 0; value < 256; ++value) EXPECT_EQ(wide[value], value);
    EXPECT_EQ(WideToAnsi(wide), AllByteValues());
    EXPECT_EQ(AnsiToWide(""), u"");
}

TEST(HasNonAnsiChars, IsTrueExactlyForUnitsAboveLatin1) {
    EXPECT_FALSE(HasNonAnsiChars(u""));
    EXPECT_FALSE(HasNonAnsiChars(AnsiToWide(AllByteValues())));
    EXPECT_FALSE(HasNonAnsiChars(u"Smörgåsbord\r\n\u00FF"));
    // U+0100 is the first unit past the limit, just after the accepted U+00FF. Surrogates lie
    // above it as well, so a pair counts, and so does half of one.
    for (const std::u16string& text : {u"pris 10 \u20AC"s, u"\u0100"s, u"x\xD83D\xDE00"s, u"\xD83D"s}) {
        EXPECT_TRUE(HasNonAnsiChars(text));
    }
}

// Shared by the encoding and decoding tables. In the decoding table symbols is the input and bytes
// the expected result, and encoding those bytes need not give the same symbols back.
struct CodeCase {
    std::string bytes;
    int item;
    std::string symbols;
};

// Worked example: 'a' is 0x61, with nibbles 6 and 1. In the letter alphabet G is 0, H is 1 and N
// is 6, so the byte is written as "NH".
TEST(EncodeToSymbols, WritesHighNibbleFirstInTheChosenAlphabet) {
    const std::vector<CodeCase> cases = {
        {"abc", 0, "616263"},
        {"abc", 1, "NHNJNK"},
        {"abc", 2, "?@?#?$"},
        {"\x00\xFF"s, 0, "00FF"},
        {"\x00\xFF"s, 1, "GGZZ"},
        {"\x00\xFF"s, 2, "!!::"},
        {"\r\n", 0, "0D0A"},
        {"\r\n", 1, "GWGS"},
        {"\r\n", 2, "!-!|"},
        {"\x53\x6D\xF6\x72\x67\xE5\x73", 1, "MKNWZNPJNPXMPK"},
        {"", 0, ""},
        {"", 1, ""},
        {"", 2, ""},
    };
    for (const CodeCase& c : cases) {
        const Alphabet alphabet = *AlphabetForItem(c.item);
        EXPECT_EQ(EncodeToSymbols(c.bytes, alphabet), c.symbols) << c.symbols;
        // These rows are in the form the encoder writes, upper case with an even count, so
        // decoding must restore the bytes exactly.
        EXPECT_EQ(DecodeFromSymbols(c.symbols, alphabet), c.bytes) << c.symbols;
    }
}

// A last symbol without a partner becomes a byte of its own, with its value in the low nibble:
// "616" gives 0x61 and then 0x06, not 0x60.
TEST(DecodeFromSymbols, AcceptsLowerCaseAndAnOddLastSymbol) {
    const std::vector<CodeCase> cases = {
        {"abc", 1, "nhnjnk"},   {"abc", 1, "NhNjnK"}, {"\x6A\x6B", 0, "6a6b"}, {"\x6A\x6B", 0, "6A6B"},
        {"\x61\x06", 0, "616"}, {"\x0F", 1, "z"},     {"\x0F", 2, ":"},        {"\xFE\x0D", 0, "feD"},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(DecodeFromSymbols(c.symbols, *AlphabetForItem(c.item)), c.bytes) << c.symbols;
    }
}

TEST(Codec, EveryByteValueRoundTripsInEveryAlphabetAndEitherCase) {
    const std::string bytes = AllByteValues();
    for (const Alphabet alphabet : kAllAlphabets) {
        const std::string symbols = EncodeToSymbols(bytes, alphabet);
        ASSERT_EQ(symbols.size(), 512u);
        EXPECT_EQ(FindIllegalChars(AnsiToWide(symbols), alphabet), u"");
        EXPECT_EQ(DecodeFromSymbols(symbols, alphabet), bytes) << alphabet;
        // Lowering leaves digits and punctuation as they are, so for the symbol alphabet this
        // repeats the check above; for the other two it exercises the lower-case letters.
        EXPECT_EQ(DecodeFromSymbols(AsciiLower(symbols), alphabet), bytes) << alphabet;
    }
}

struct IllegalCase {
    std::u16string text;
    int item;
    std::u16string illegal;
};

// Whitespace is an offender here, unlike in FindFirstIllegalChar and IsIncompleteCode, so callers
// that tolerate it must remove it first. Offenders keep the case they were typed in: "!a!A"
// against the symbols gives "aA".
TEST(FindIllegalChars, ListsOffendersInOrderWithRepetitions) {
    const std::vector<IllegalCase> cases = {
        {u"GH JK", 1, u" "},
        {u"0a1g", 0, u"g"},
        {u"", 0, u""},
        {u"nhnjnk", 1, u""},
        {u"616263\r\n", 0, u"\r\n"},
        {u"G\tG G", 1, u"\t "},
        {u"616263", 1, u"616263"},
        {u"GGZZ", 0, u"GGZZ"},
        {u"?@?#?$", 2, u""},
        {u"!a!A", 2, u"aA"},
        {u"ABCabcIiOoUuYy", 1, u"ABCabcIiOoUuYy"},
        // The low byte of each of these is an alphabet character; the character itself is not.
        {u"\u0141\u0130\u0147\u2130", 0, u"\u0141\u0130\u0147\u2130"},
        {u"\u017F\u0148\u212A", 1, u"\u017F\u0148\u212A"},
        {u"\u20AC", 2, u"\u20AC"},
    };
    for (const IllegalCase& c : cases) {
        EXPECT_EQ(FindIllegalChars(c.text, *AlphabetForItem(c.item)), c.illegal) << c.item;
    }
}

// Only the alphabet characters and the lower-case forms of its ASCII letters are legal: none of
// the other Latin-1 characters (such as ÿ, µ, ß or the accented lower-case letters) counts.
TEST(FindIllegalChars, AcceptsNoOtherLatin1Character) {
    for (const Alphabet alphabet : kAllAlphabets) {
        std::u16string expectedLegal;
        for (const char c : alphabet) {
            // Through unsigned char, so that a character above 0x7F would widen to its own code
            // and not to a unit near 0xFFFF.
            expectedLegal.push_back(static_cast<unsigned char>(c));
            if (c >= 'A' && c <= 'Z') expectedLegal.push_back(static_cast<char16_t>(c - 'A' + 'a'));
        }
        // One-character texts make an empty result mean exactly that this character is legal, so
        // the loop maps the whole Latin-1 range against the list built above.
        for (char16_t c = 0; c < 256; ++c) {
            const bool legal = expectedLegal.find(c) != std::u16string::npos;
            EXPECT_EQ(FindIllegalChars(std::u16string(1, c), alphabet).empty(), legal)
                << "character " << int(c) << " in " << alphabet;
        }
    }
}

// The 8-bit check agrees with FindIllegalChars on every Latin-1 character alone and on every
// Latin-1 text of the table above.
TEST(IsSymbolText, AgreesWithFindIllegalChars) {
    for (const Alphabet alphabet : kAllAlphabets) {
        for (int c = 0; c < 256; ++c) {
            const std::string one(1, static_cast<char>(c));
            EXPECT_EQ(IsSymbolText(one, alphabet), FindIllegalChars(AnsiToWide(one), alphabet).empty())
                << "character " << c << " in " << alphabet;
        }
    }
    // Each text is tried with each alphabet, so a text that is legal in one also serves as an
    // illegal case for the others. The empty text is legal in all of them.
    const std::vector<std::string> texts = {"GH JK",
                                            "0a1g",
                                            "",
                                            "nhnjnk",
                                            "616263\r\n",
                                            "G\tG G",
                                            "616263",
                                            "GGZZ",
                                            "?@?#?$",
                                            "!a!A",
                                            "ABCabc",
                                            "0123456789abcdefABCDEF",
                                            "GHJKLMNPQRSTVWXZghjklmnpqrstvwxz",
                                            "!@#$/=?+\\*|<>-_:"};
    for (const std::string& text : texts) {
        for (const Alphabet alphabet : kAllAlphabets) {
            EXPECT_EQ(IsSymbolText(text, alphabet), FindIllegalChars(AnsiToWide(text), alphabet).empty())
                << text << " in " << alphabet;
        }
    }
}

// Shows that the codec depends on the alphabet it is given, not on the built-in ones. These
// characters all lie above 0x7F, where char may be negative, so a lookup that indexes with a plain
// char would fail here.
TEST(Codec, WorksWithAnAlphabetOfItsOwn) {
    const Alphabet accented = "\xC0\xC9\xCE\xD5\xDC\xC7\xD1\xD8\xDE\xD0\xC5\xC6\xD7\xDF\xFF\xB5";
    const std::string bytes = AllByteValues();
    const std::string symbols = EncodeToSymbols(bytes, accented);
    // Byte 0x00 is written as the character for 0 twice, and 0x01 as the character for 0 followed
    // by the one for 1.
    EXPECT_EQ(symbols.substr(0, 4), "\xC0\xC0\xC0\xC9");
    EXPECT_EQ(DecodeFromSymbols(symbols, accented), bytes);

    // Lower case of À ... Þ counts as the letter; × has no case; ÿ, ß and µ only match themselves.
    EXPECT_EQ(FindIllegalChars(u"\u00E0\u00E9\u00FE\u00F0\u00E5\u00E6\u00D7\u00DF\u00FF\u00B5", accented),
              u"");
    // Near misses: U+00F7 lies 0x20 above the multiplication sign but is not its lower case,
    // U+0178 and U+039C are the capitals of two members outside Latin-1, and U+00E1 is the lower
    // case of a letter this alphabet lacks.
    EXPECT_EQ(FindIllegalChars(u"\u00F7\u0178\u039C\u00E1", accented), u"\u00F7\u0178\u039C\u00E1");
    EXPECT_TRUE(IsSymbolText("\xE0\xE9\xFE\xF0\xE5\xE6\xD7\xDF\xFF\xB5", accented));
    EXPECT_FALSE(IsSymbolText("\xC0\xF7", accented));
    // The first two stand for 0 and 1 and make 0x01; the third stands for 8 and, left without a
    // partner, makes 0x08.
    EXPECT_EQ(DecodeFromSymbols("\xE0\xE9\xFE", accented), "\x01\x08"s);
}

TEST(Codec, DropsOnlyTheWhitespaceMailAddsToACode) {
    // Every character of every alphabet survives; only blank, tab, CR, LF, no-break space and the
    // invisible characters copied text brings go.
    EXPECT_EQ(WithoutCodeWhitespace(u" 4A\t4b\r\n\r\n 4C \n"), u"4A4b4C");
    EXPECT_EQ(WithoutCodeWhitespace(u"!@#$/=?+\\*|<>-_:"), u"!@#$/=?+\\*|<>-_:");
    EXPECT_EQ(WithoutCodeWhitespace(u"GH\u00A0JK\vLM\fNP"), u"GHJK\vLM\fNP");
    EXPECT_EQ(WithoutCodeWhitespace(u"GH\u2007JK\u202FLM"), u"GHJKLM");
    EXPECT_EQ(WithoutCodeWhitespace(u"GH\u2028JK\u2066LM\u034FNP\u180E"),
              u"GH\u2028JK\u2066LM\u034FNP\u180E");
    EXPECT_EQ(WithoutCodeWhitespace(u" \r\n\t"), u"");
}

// The characters copied text brings that no one can see, each ignored in a code like a blank,
// and their neighbours, which are not.
TEST(Codec, IgnoresTheInvisibleCharactersOfCopiedTextInACode) {
    const std::u16string ignored =
        u"\u00AD\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A\u200B\u200C\u200D"
        u"\u200E\u200F\u202F\u205F\u2060\u2061\u2062\u2063\u2064\u3000\uFEFF";
    for (const char16_t character : ignored) {
        EXPECT_TRUE(IsCodeWhitespace(character)) << std::hex << static_cast<unsigned>(character);
        // Built by appending: GCC 12 at -O3 takes "literal" + string for an overlapping copy.
        std::u16string code = u"4";
        code.append(1, character).append(u"A");
        EXPECT_EQ(FindFirstIllegalChar(code, kAlphabetHex), std::u16string_view::npos);
        EXPECT_EQ(WithoutCodeWhitespace(code), u"4A");
        // Counted as nothing: one symbol and one of them is an odd code.
        EXPECT_TRUE(IsIncompleteCode(std::u16string_view(code).substr(0, 2), kAlphabetHex));
        EXPECT_FALSE(IsIncompleteCode(code, kAlphabetHex));
    }
    // The soft hyphen is a Latin-1 character: 8-bit text holds it as the byte 0xAD.
    EXPECT_TRUE(IsCodeWhitespaceByte('\xAD'));
    EXPECT_EQ(FindFirstIllegalChar(std::string_view("4\xAD"
                                                    "A"),
                                   kAlphabetHex),
              std::string_view::npos);
    EXPECT_FALSE(IsIncompleteCode(std::string_view("4\xAD"
                                                   "A"),
                                  kAlphabetHex));
    for (const char16_t neighbour :
         u"\u00AC\u00AE\u1FFF\u2010\u2028\u202E\u2030\u205E\u2065\u2066\u2FFF\u3001\uFEFE\uFFFE") {
        if (neighbour == 0) {
            continue;
        }
        EXPECT_FALSE(IsCodeWhitespace(neighbour)) << std::hex << static_cast<unsigned>(neighbour);
    }
}

// Counted without the whitespace mail puts in; the same answer for window and 8-bit text. A
// text with characters outside the alphabet is no code at all, whatever its length.
TEST(IsIncompleteCode, IsTrueForAnOddNumberOfSymbols) {
    const struct {
        std::u16string code;
        Alphabet alphabet;
        bool incomplete;
    } cases[] = {
        {u"", kAlphabetLetters, false},          {u"L", kAlphabetLetters, true},
        {u"LH", kAlphabetLetters, false},        {u"LHGGL", kAlphabetLetters, true},
        {u"LH GG", kAlphabetLetters, false},     {u"LH GG L\r\n", kAlphabetLetters, true},
        {u"LH\u00A0G", kAlphabetLetters, true},  {u"LH\u00A0GG", kAlphabetLetters, false},
        {u" \t\r\n", kAlphabetLetters, false},   {u"lhggl", kAlphabetLetters, true},
        {u"0a 1b", kAlphabetHex, false},         {u"LH\tG\nG\rL", kAlphabetLetters, true},
        {u"0a 1", kAlphabetHex, true},           {u"!@#", kAlphabetSymbols, true},
        {u"xyz", kAlphabetHex, false},           {u"LHGGL", kAlphabetHex, false},
        {u"LHG\u2019", kAlphabetLetters, false}, {u"LHGGL", kAlphabetSymbols, false},
    };
    for (const auto& [code, alphabet, incomplete] : cases) {
        EXPECT_EQ(IsIncompleteCode(code, alphabet), incomplete) << WideToAnsi(code);
        if (!HasNonAnsiChars(code)) {
            EXPECT_EQ(IsIncompleteCode(std::string_view(WideToAnsi(code)), alphabet), incomplete)
                << WideToAnsi(code);
        }
    }
    EXPECT_TRUE(IsIncompleteSymbolCount(5));
    EXPECT_FALSE(IsIncompleteSymbolCount(0));
}

// Whitespace is skipped, not reported: the first character that makes the code illegal is the
// one named, at its place in the code as typed.
TEST(FindFirstIllegalChar, FindsTheFirstNonWhitespaceOutsideTheAlphabet) {
    constexpr std::size_t none = std::u16string_view::npos;
    const struct {
        std::u16string code;
        Alphabet alphabet;
        std::size_t first;
    } cases[] = {
        {u"", kAlphabetLetters, none},
        {u"LH gg\r\n", kAlphabetLetters, none},
        {u"LH\u00A0GG", kAlphabetLetters, none},
        {u"LH GA", kAlphabetLetters, 4},
        {u"0a1g", kAlphabetHex, 3},
        {u"  \t0\u0000"
         u"1"s,
         kAlphabetHex, 4},
        {u"!@ a", kAlphabetSymbols, 3},
        {u"LH\u2019", kAlphabetLetters, 2},
        {u"\u00ADLH", kAlphabetLetters, none},
        {u"\u200BL\u2066H", kAlphabetLetters, 2},
        {u"\uFEFFLH\u00A0GG\u3000\u00ACH", kAlphabetLetters, 7},
    };
    for (const auto& [code, alphabet, first] : cases) {
        EXPECT_EQ(FindFirstIllegalChar(code, alphabet), first) << WideToAnsi(code);
        if (!HasNonAnsiChars(code)) {
            EXPECT_EQ(FindFirstIllegalChar(std::string_view(WideToAnsi(code)), alphabet), first)
                << WideToAnsi(code);
        }
        // The same verdict as the whole list of illegal characters of the code without whitespace.
        EXPECT_EQ(first == none, FindIllegalChars(WithoutCodeWhitespace(code), alphabet).empty());
    }
}

// A code pasted under the wrong alphabet names the one it is in; anything else names none.
TEST(DetectOtherAlphabet, NamesTheOneOtherAlphabetThatHoldsEverySymbol) {
    constexpr std::optional<int> none;
    const struct {
        std::u16string code;
        Alphabet chosen;
        std::optional<int> item;
    } cases[] = {
        {u"616263", kAlphabetLetters, 0},
        {u"6a6B \r\n7f", kAlphabetSymbols, 0},
        {u"NHNJNK", kAlphabetHex, 1},
        {u"nhnj\u00A0nk\u200B", kAlphabetSymbols, 1},
        {u"?@?#?$", kAlphabetHex, 2},
        {u"!!::\t", kAlphabetLetters, 2},
        // A code of the chosen alphabet is not refused for its alphabet.
        {u"616263", kAlphabetHex, none},
        {u"NHNJNK", kAlphabetLetters, none},
        // Two alphabets mixed, or a character of none, tell nothing.
        {u"61NH", kAlphabetSymbols, none},
        {u"NHNJN!", kAlphabetHex, none},
        {u"61 62 x", kAlphabetLetters, none},
        {u"61.62", kAlphabetLetters, none},
        {u"6162\u00E9", kAlphabetLetters, none},
        {u"6162\u20AC", kAlphabetLetters, none},
        // Whitespace alone, or nothing, is no code at all.
        {u"", kAlphabetLetters, none},
        {u" \r\n\u3000", kAlphabetLetters, none},
    };
    for (const auto& [code, chosen, item] : cases) {
        const std::string shown = WideToAnsi(code);
        EXPECT_EQ(DetectOtherAlphabet(std::u16string_view(code), chosen), item) << shown;
        if (!HasNonAnsiChars(code)) {
            EXPECT_EQ(DetectOtherAlphabet(std::string_view(shown), chosen), item) << shown;
        }
    }
}

// The tool reads UTF-8 in pieces: a character cut between two pieces is the same character, and
// the verdict does not depend on where the cuts fall.
TEST(DetectOtherAlphabet, ReadsUtf8InPiecesCutAnywhere) {
    constexpr std::optional<int> none;
    const struct {
        std::string utf8;
        std::optional<int> item;
    } cases[] = {
        {"61\xC2\xA0"
         "62\xE2\x80\x8B"
         "63\xE3\x80\x80",
         0},
        {"61\xC3\xA9", none},
        {"61\xE2\x82\xAC", none},
        {"61\x80", none},
        {"61\xC2", none},
        {"61\xFF", none},
    };
    for (const auto& [utf8, item] : cases) {
        for (std::size_t cut = 0; cut <= utf8.size(); ++cut) {
            AlphabetGuess guess(kAlphabetLetters);
            guess.FeedUtf8(std::string_view(utf8).substr(0, cut));
            guess.FeedUtf8(std::string_view(utf8).substr(cut));
            EXPECT_EQ(guess.OtherItem(), item) << utf8 << " cut at " << cut;
        }
    }
}

// A code of the chosen alphabet ends the look at its first symbol, so decoding one costs no
// second pass over it.
TEST(DetectOtherAlphabet, StopsLookingOnceRuledOut) {
    AlphabetGuess guess(kAlphabetSymbols);
    guess.Feed(std::string_view("6162"));
    EXPECT_FALSE(guess.RuledOut());
    guess.Feed(std::string_view("NH"));
    EXPECT_TRUE(guess.RuledOut());
    guess.Feed(std::string_view("6162"));
    EXPECT_EQ(guess.OtherItem(), std::nullopt);

    AlphabetGuess chosen(kAlphabetLetters);
    chosen.Feed(std::string_view(" \r\nN"));
    EXPECT_TRUE(chosen.RuledOut());
}

}  // namespace
}  // namespace veilscript
