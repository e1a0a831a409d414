/*
 * Holds the streaming symbol encoder and decoder to the whole-text codec, and both to codes
 * written out by hand. Encoding turns each byte into two symbols in a buffer the caller sizes;
 * decoding takes the code in pieces through Decode, then one Finish, with the returned counts
 * telling where to write next. The decoder keeps its state between those calls, so the tests cut
 * the same code in different places and expect one answer. Random input comes from fixed seeds, so
 * a failure repeats.
 */
#include "codec/symbol_stream.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "codec/text_codec.h"

namespace {

using veilscript::Alphabet;
using veilscript::DecodeCodeText;
using veilscript::SymbolDecoder;
using veilscript::SymbolEncoder;

const Alphabet kAll[] = {veilscript::kAlphabetHex, veilscript::kAlphabetLetters,
                         veilscript::kAlphabetSymbols};

// The C++ standard fixes the output of mt19937 for a given seed, so the bytes do not vary between
// platforms. Keeping the low eight bits lets zero bytes and bytes above 0x7F occur.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

std::string Encode(const std::string& bytes, Alphabet alphabet) {
    std::string out(2 * bytes.size(), '\0');
    SymbolEncoder(alphabet).Encode(bytes.data(), bytes.size(), out.data());
    return out;
}

TEST(SymbolEncoder, KnownCodes) {
    EXPECT_EQ(Encode("abc", veilscript::kAlphabetHex), "616263");
    // The high half comes first: a is 0x61, and in this alphabet 6 is N and 1 is H.
    EXPECT_EQ(Encode("abc", veilscript::kAlphabetLetters), "NHNJNK");
    EXPECT_EQ(Encode("abc", veilscript::kAlphabetSymbols), "?@?#?$");
    // The length is given because the literal begins with a zero byte, where a plain C string
    // would end.
    EXPECT_EQ(Encode(std::string("\x00\xFF", 2), veilscript::kAlphabetLetters), "GGZZ");
    EXPECT_EQ(Encode("\r\n", veilscript::kAlphabetSymbols), "!-!|");
}

TEST(SymbolEncoder, AgreesWithTheCodec) {
    const std::string bytes = RandomBytes(5000, 1);
    for (const Alphabet alphabet : kAll) {
        EXPECT_EQ(Encode(bytes, alphabet), veilscript::EncodeToSymbols(bytes, alphabet)) << alphabet;
    }
}

// Lengths around the sixteen-byte steps of the fast path, at every alignment of the input.
TEST(SymbolEncoder, AgreesWithTheCodecAtEveryLengthAndOffset) {
    const std::string bytes = RandomBytes(80, 9);
    for (const Alphabet alphabet : kAll) {
        const SymbolEncoder encoder(alphabet);
        for (std::size_t offset = 0; offset < 16; ++offset) {
            for (std::size_t length = 0; offset + length <= bytes.size(); ++length) {
                const std::string piece = bytes.substr(offset, length);
                std::string out(2 * length, '\0');
                // Reads from bytes itself, not from piece: a copy would have its own alignment,
                // and the offset would then test nothing.
                encoder.Encode(bytes.data() + offset, length, out.data());
                ASSERT_EQ(out, veilscript::EncodeToSymbols(piece, alphabet)) << offset << "+" << length;
            }
        }
    }
}

TEST(SymbolDecoder, ReadsWhatTheCodecWrites) {
    const std::string bytes = RandomBytes(5001, 2);
    for (const Alphabet alphabet : kAll) {
        const auto decoded = DecodeCodeText(veilscript::EncodeToSymbols(bytes, alphabet), alphabet);
        EXPECT_FALSE(decoded.illegal);
        EXPECT_EQ(decoded.bytes, bytes) << alphabet;
    }
}

struct DecodeCase {
    std::string name;
    Alphabet alphabet;
    std::string code;
    std::string bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecodeCase.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class SymbolDecoderCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SymbolDecoderCases, Decode) {
    const auto decoded = DecodeCodeText(GetParam().code, GetParam().alphabet);
    EXPECT_FALSE(decoded.illegal);
    EXPECT_EQ(decoded.bytes, GetParam().bytes);
    // The codec supplies the expected parity: "616 \n" has three symbols left once whitespace is
    // gone, so oddSymbol must be set.
    const auto symbols = veilscript::WithoutCodeWhitespace(veilscript::AnsiToWide(GetParam().code));
    EXPECT_EQ(decoded.oddSymbol, symbols.size() % 2 == 1);
}

// A piece may end between the two symbols of a byte, or inside a run of blanks.
TEST_P(SymbolDecoderCases, DoesNotDependOnWhereThePiecesSplit) {
    const std::string& code = GetParam().code;
    for (std::size_t split = 0; split <= code.size(); ++split) {
        SymbolDecoder decoder(GetParam().alphabet);
        std::string out(code.size() + 2, '\0');
        std::size_t length = decoder.Decode(code.data(), split, out.data());
        // With "6 1\t6\r\n2" split at 1, the first call can finish no byte and holds the 6; this
        // one must pair it with the 1 beyond the blank.
        length += decoder.Decode(code.data() + split, code.size() - split, out.data() + length);
        length += decoder.Finish(out.data() + length);
        EXPECT_EQ(out.substr(0, length), GetParam().bytes) << "split at " << split;
    }
}

// A last symbol without a partner becomes the low half of its byte: 616 gives 0x61 and 0x06, not
// 0x60, and a single Z gives 0x0F. Blanks after it change nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SymbolDecoderCases,
    ::testing::Values(DecodeCase{"Empty", veilscript::kAlphabetHex, "", ""},
                      DecodeCase{"LowerCaseLetters", veilscript::kAlphabetLetters, "nhnjnk", "abc"},
                      DecodeCase{"MixedCaseHex", veilscript::kAlphabetHex, "6a6B", "jk"},
                      DecodeCase{"Symbols", veilscript::kAlphabetSymbols, "?@?#?$", "abc"},
                      DecodeCase{"OddCount", veilscript::kAlphabetHex, "616", std::string("a\x06")},
                      DecodeCase{"SingleSymbol", veilscript::kAlphabetLetters, "Z", std::string("\x0F")},
                      DecodeCase{"BlanksBetweenPairHalves", veilscript::kAlphabetHex, "6 1\t6\r\n2", "ab"},
                      DecodeCase{"WrappedLines", veilscript::kAlphabetLetters, "NHNJ\r\nNK\n", "abc"},
                      DecodeCase{"OnlyWhitespace", veilscript::kAlphabetSymbols, " \t\r\n", ""},
                      DecodeCase{"OddCountBeforeTrailingBlank", veilscript::kAlphabetHex, "616 \n",
                                 std::string("a\x06")}),
    [](const auto& info) { return info.param.name; });

struct IllegalCase {
    std::string name;
    Alphabet alphabet;
    std::string code;
    std::uint64_t offset;
};

void PrintTo(const IllegalCase& c, std::ostream* os) { *os << c.name; }

class SymbolDecoderIllegal : public ::testing::TestWithParam<IllegalCase> {};

TEST_P(SymbolDecoderIllegal, StopsAtTheFirstIllegalCharacter) {
    SymbolDecoder decoder(GetParam().alphabet);
    std::string out(GetParam().code.size() + 2, '\0');
    decoder.Decode(GetParam().code.data(), GetParam().code.size(), out.data());
    // In 0a1g the 1 is waiting for its partner when g is refused. Finish must drop it, not write
    // 0x01 as it would for a code that simply ends there.
    EXPECT_EQ(decoder.Finish(out.data()), 0u) << "nothing more after an illegal character";
    EXPECT_TRUE(decoder.FoundIllegal());
    EXPECT_EQ(decoder.IllegalOffset(), GetParam().offset);
    EXPECT_TRUE(DecodeCodeText(GetParam().code, GetParam().alphabet).illegal);
}

// Offsets count bytes from 0 and name the first byte of the refused character. Vertical tab and
// form feed are whitespace to the C library's isspace but not here. A zero byte is refused too,
// and its code needs an explicit length to hold one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SymbolDecoderIllegal,
    ::testing::Values(IllegalCase{"LetterGInHex", veilscript::kAlphabetHex, "0a1g", 3},
                      IllegalCase{"HexDigitInLetters", veilscript::kAlphabetLetters, "GH1", 2},
                      IllegalCase{"VowelInLetters", veilscript::kAlphabetLetters, "GI", 1},
                      IllegalCase{"LetterInSymbols", veilscript::kAlphabetSymbols, "!a", 1},
                      IllegalCase{"SymbolInHex", veilscript::kAlphabetHex, "!", 0},
                      IllegalCase{"Utf8Character", veilscript::kAlphabetHex, "61\xC3\xA9", 2},
                      IllegalCase{"Latin1Byte", veilscript::kAlphabetLetters, "G\xE9", 1},
                      IllegalCase{"Zero", veilscript::kAlphabetHex, std::string("6\0", 2), 1},
                      IllegalCase{"VerticalTab", veilscript::kAlphabetHex, "61\v", 2},
                      IllegalCase{"FormFeed", veilscript::kAlphabetHex, "\f61", 0}),
    [](const auto& info) { return info.param.name; });

// The decoder's idea of a legal character is the codec's, plus the four blanks it skips.
TEST(SymbolDecoder, LegalCharactersAreTheCodecsLegalCharacters) {
    for (const Alphabet alphabet : kAll) {
        for (int c = 1; c < 256; ++c) {
            const std::string one(1, static_cast<char>(c));
            const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            // To the decoder a lone byte from 0x80 up is only a fragment of a UTF-8 character, so
            // the codec, which would take its value for a code point, is not asked about it.
            const bool codecLegal =
                c < 0x80 &&
                veilscript::FindIllegalChars(std::u16string(1, static_cast<char16_t>(c)), alphabet).empty();
            const auto decoded = DecodeCodeText(one, alphabet);
            EXPECT_EQ(!decoded.illegal, codecLegal || blank) << alphabet << " character " << c;
            if (codecLegal) {
                EXPECT_EQ(decoded.bytes, veilscript::DecodeFromSymbols(one, alphabet));
            }
        }
    }
}

}  // namespace

namespace {

// A reader with a limit counts the symbols as they come: whitespace is not counted, the count
// stops at the first illegal character (its piece's symbols before it included), and a last odd
// symbol counts once, before and after the end.
TEST(SymbolDecoder, CountsTheSymbolsReadUpToTheFirstIllegalCharacter) {
    struct Case {
        std::string code;
        std::uint64_t symbols;
    };
    const Case cases[] = {
        {"", 0},
        {"GH", 2},
        {"GHJ", 3},
        {" G\r\nH \xC2\xA0J\t", 3},
        {"GHJK!LM", 4},
        {"GHJ!", 3},
        {"!GH", 0},
        {"gh\xE2\x80\x8Bjkz", 5},
        {std::string(5000, 'G') + "A" + std::string(100, 'G'), 5000},
    };
    for (const Case& c : cases) {
        // A step of 997 cuts the long code in six places, 0 to 4985, instead of 5102; being odd,
        // it also lands between the two symbols of a byte.
        for (std::size_t cut = 0; cut <= c.code.size(); cut += c.code.size() > 40 ? 997 : 1) {
            SCOPED_TRACE(::testing::PrintToString(c.code.substr(0, 40)) + " cut " + std::to_string(cut));
            SymbolDecoder decoder(veilscript::kAlphabetLetters);
            std::string out(c.code.size() + 2, '\0');
            std::size_t made = decoder.Decode(c.code.data(), cut, out.data());
            // When the first piece already held the illegal character, as with GHJK!LM cut at 5,
            // this call must leave L and M uncounted.
            made += decoder.Decode(c.code.data() + cut, c.code.size() - cut, out.data() + made);
            EXPECT_EQ(decoder.SymbolsRead(), c.symbols);
            decoder.Finish(out.data() + made);
            // In GHJ the J is counted when read, before its partner is known to be missing; Finish
            // must not count it again.
            EXPECT_EQ(decoder.SymbolsRead(), c.symbols);
        }
    }
}

}  // namespace
