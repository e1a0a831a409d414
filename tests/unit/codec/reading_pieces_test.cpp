// What the streaming readers make of input cut into pieces anywhere: no-break spaces in codes, and
// line breaks of every kind for the places they name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/symbol_stream.h"
#include "codec/text_codec.h"
#include "codec/text_place.h"
#include "codec/utf8_conversion.h"

namespace {

using veilscript::SymbolDecoder;
using veilscript::TextPosition;

// What one run of the decoder left behind, read after Finish. The illegal bytes are copied into a
// string of their own, because the decoder is local to DecodeInPieces and gone once it returns.
struct Decoded {
    std::string bytes;
    bool illegal = false;
    std::uint64_t offset = 0;
    std::string illegalBytes;
};

// The decoder fed the code in pieces cut at the given offsets.
Decoded DecodeInPieces(const std::string& code, const std::vector<std::size_t>& cuts) {
    // Cuts must rise and stay within the code: end - from is unsigned, so a cut before the last
    // one would wrap to a huge length. A cut at 0 or at the code's end feeds the decoder an empty
    // piece, which must change nothing.
    SymbolDecoder decoder(veilscript::kAlphabetHex);
    std::string out(code.size() + 2, '\0');
    std::size_t length = 0;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(code.size());
    for (const std::size_t end : ends) {
        length += decoder.Decode(code.data() + from, end - from, out.data() + length);
        from = end;
    }
    // Only Finish can tell that a held symbol has no partner or a held lead byte no rest; what it
    // writes goes after the bytes already made.
    length += decoder.Finish(out.data() + length);
    return {out.substr(0, length), decoder.FoundIllegal(), decoder.IllegalOffset(),
            std::string(decoder.IllegalBytes())};
}

TEST(SymbolDecoder, SkipsNoBreakSpacesWhereverThePiecesAreCut) {
    // Ten bytes: one no-break space parts the two symbols of 0x61, two more part that byte from
    // 0x62. A cut at 2 leaves the decoder holding both the symbol 6 and a lone 0xC2 when the next
    // piece begins.
    const std::string code =
        "6\xC2\xA0"
        "1\xC2\xA0\xC2\xA0"
        "62";
    for (std::size_t cut = 0; cut <= code.size(); ++cut) {
        const Decoded result = DecodeInPieces(code, {cut});
        EXPECT_FALSE(result.illegal) << "cut at " << cut;
        EXPECT_EQ(result.bytes, "ab") << "cut at " << cut;
    }
    // Every byte a piece of its own.
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < code.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(DecodeInPieces(code, everyByte).bytes, "ab");
}

TEST(SymbolDecoder, RefusesHalfANoBreakSpaceAndOtherTwoByteCharacters) {
    struct Case {
        std::string code;
        std::uint64_t offset;
        std::string bytes;
    };
    // A lone 0xC2 at the end can be refused only by Finish, since 0xA0 might still have come.
    // Several others differ from a skipped character in the last byte alone: E2 80 90 is U+2010
    // beside U+200B, EF BB BE is U+FEFE beside U+FEFF. The offset is that of the character's first
    // byte, even when a later byte gives it away.
    const std::vector<Case> cases{{"61\xC2", 2, "\xC2"},
                                  {"61\xA0", 2, "\xA0"},
                                  {"61\xC2"
                                   "62",
                                   2,
                                   "\xC2"
                                   "62"},
                                  {"61\xC2\xAC"
                                   "62",
                                   2,
                                   "\xC2\xAC"
                                   "62"},
                                  {"6\xC3\xA0", 1, "\xC3\xA0"},
                                  // Three-byte characters that start like the invisible ones.
                                  {"61\xE2\x80", 2, "\xE2\x80"},
                                  {"61\xE2\x80\x90", 2, "\xE2\x80\x90"},
                                  {"61\xE2\x81\xA6", 2, "\xE2\x81\xA6"},
                                  {"61\xE2"
                                   "62",
                                   2,
                                   "\xE2"
                                   "62"},
                                  {"61\xEF\xBB\xBE", 2, "\xEF\xBB\xBE"},
                                  {"61\xE3\x80\x81", 2, "\xE3\x80\x81"}};
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut <= c.code.size(); ++cut) {
            const Decoded result = DecodeInPieces(c.code, {cut});
            EXPECT_TRUE(result.illegal) << ::testing::PrintToString(c.code) << " cut at " << cut;
            EXPECT_EQ(result.offset, c.offset) << ::testing::PrintToString(c.code) << " cut at " << cut;
            // The first byte at least, and all the decoder saw of the character's piece.
            ASSERT_FALSE(result.illegalBytes.empty());
            EXPECT_EQ(result.illegalBytes[0], c.bytes[0]);
            // How much is kept may depend on the cut, so only a prefix is asked for: of U+2010, E2
            // alone, E2 80 or all three bytes will do.
            EXPECT_TRUE(c.bytes.starts_with(result.illegalBytes))
                << ::testing::PrintToString(result.illegalBytes);
        }
    }
}

TEST(SymbolDecoder, AgreesWithTheCodecOnWhitespace) {
    // Whatever the codec skips among U+0080 ... U+07FF, the reader skips in its UTF-8 form.
    for (char32_t c = 0x80; c < 0x800; ++c) {
        // UTF-8 writes this range in two bytes, five bits then six: U+00A0 gives 0xC0 | 2 = 0xC2
        // and 0x80 | 0x20 = 0xA0.
        const std::string utf8{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        const Decoded result = DecodeInPieces("61" + utf8 + "62", {});
        EXPECT_EQ(!result.illegal, veilscript::IsCodeWhitespace(c)) << std::hex << static_cast<unsigned>(c);
    }
    // And the three-byte forms, with the character split between pieces at every byte.
    for (char32_t c = 0x800; c < 0x10000; ++c) {
        // Surrogates have no valid UTF-8 form to compare.
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const std::string utf8{static_cast<char>(0xE0 | (c >> 12)),
                               static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (c & 0x3F))};
        const std::string code = "61" + utf8 + "62";
        const bool whitespace = veilscript::IsCodeWhitespace(c);
        // The character fills bytes 2 to 4, so cuts at 2 and 5 fall beside it, and those at 3 and
        // 4 inside it.
        for (const std::size_t cut : {std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{5}}) {
            const Decoded result = DecodeInPieces(code, {cut});
            ASSERT_EQ(!result.illegal, whitespace) << std::hex << static_cast<unsigned>(c) << " cut " << cut;
            if (whitespace) {
                EXPECT_EQ(result.bytes, "ab") << std::hex << static_cast<unsigned>(c);
            } else {
                EXPECT_EQ(result.offset, 2u) << std::hex << static_cast<unsigned>(c);
            }
        }
    }
}

// Line and column of the character at offset, the tracker fed the text in two pieces cut at cut.
TextPosition::Place PlaceInPieces(const std::string& text, std::size_t offset, std::size_t cut, bool ascii) {
    TextPosition position(ascii);
    // The offset counts from the start of the whole text, while the pointer given to Locate starts
    // where Advance stopped. Once the cut lies past the offset, the refused character is in the
    // first piece, and is located with nothing advanced.
    if (cut <= offset) {
        position.Advance(text.data(), cut);
        return position.Locate(offset, text.data() + cut, text.size() - cut);
    }
    return position.Locate(offset, text.data(), text.size());
}

TEST(TextPosition, CountsLfCrLfAndLoneCrAsOneLineBreakEach) {
    struct Case {
        std::string text;  // the refused character is the last one
        std::uint64_t line;
        std::uint64_t column;
    };
    const std::vector<Case> cases{{"ab!", 1, 3},          {"a\nb!", 2, 2},   {"a\r\nb!", 2, 2},
                                  {"a\rb!", 2, 2},        {"a\r\rb!", 3, 2}, {"a\n\rb!", 3, 2},
                                  {"a\r\n\r\nbc!", 3, 3}, {"\r!", 2, 1},     {"a\r\n\n!", 3, 1}};
    for (const bool ascii : {true, false}) {
        for (const Case& c : cases) {
            const std::size_t offset = c.text.size() - 1;
            for (std::size_t cut = 0; cut <= offset; ++cut) {
                const auto place = PlaceInPieces(c.text, offset, cut, ascii);
                EXPECT_EQ(place.line, c.line) << ::testing::PrintToString(c.text) << " cut " << cut;
                EXPECT_EQ(place.column, c.column) << ::testing::PrintToString(c.text) << " cut " << cut;
            }
        }
    }
}

// Invisible characters of three bytes before the refused one, and the refused one cut by the end
// of a piece after any of its bytes: each counts as one column.
TEST(TextPosition, CountsInvisibleCharactersInACodeAsOneColumnEach) {
    const std::string code =
        "61\xE2\x80\x8B\r\n"
        "6\xE2\x81\xA0\xEF\xBB\xBF"
        "\xE2\x80\x90";
    const std::size_t offset = code.size() - 3;
    for (std::size_t cut = 0; cut < code.size(); ++cut) {
        TextPosition::Place place;
        if (cut <= offset) {
            place = PlaceInPieces(code, offset, cut, true);
        } else {
            // PlaceInPieces never advances past the offset, so this case is built by hand. At cuts
            // 15 and 16 the tracker has already passed one or two bytes of the refused character,
            // and these must not add a column.
            TextPosition position(true);
            position.Advance(code.data(), cut);
            place = position.Locate(offset, code.data() + cut, code.size() - cut);
        }
        EXPECT_EQ(place.line, 2u) << "cut " << cut;
        EXPECT_EQ(place.column, 4u) << "cut " << cut;
    }
}

TEST(TextPosition, CountsANoBreakSpaceInACodeAsOneColumn) {
    const std::string code =
        "61\xC2\xA0\r\n"
        "6\xC2\xA0\xC2\xA0"
        "2!";
    const std::size_t offset = code.size() - 1;
    for (std::size_t cut = 0; cut <= offset; ++cut) {
        const auto place = PlaceInPieces(code, offset, cut, true);
        EXPECT_EQ(place.line, 2u) << "cut " << cut;
        EXPECT_EQ(place.column, 5u) << "cut " << cut;
    }
}

// A line is counted eight bytes at a time: a no-break space with its two bytes in one such step,
// or split between two of them, or between two pieces read, is one column all the same.
TEST(TextPosition, CountsANoBreakSpaceAsOneColumnWhereverItsBytesFall) {
    for (const std::string& line : {std::string(), std::string("GH\n"), std::string("GHJ\r\n")}) {
        // Seventeen letters reach past two steps of eight. With 7 letters and no line in front,
        // 0xC2 is the eighth byte and 0xA0 the ninth.
        for (std::size_t before = 0; before <= 17; ++before) {
            const std::string code = line + std::string(before, 'G') + "\xC2\xA0" + "GHJKLMNPQR!";
            const std::size_t offset = code.size() - 1;
            for (std::size_t cut = 0; cut <= offset; ++cut) {
                const auto place = PlaceInPieces(code, offset, cut, true);
                EXPECT_EQ(place.line, line.empty() ? 1u : 2u) << before << " cut " << cut;
                // The space stands at column before + 1 and ten letters follow, which puts the
                // refused mark at before + 12; counted by bytes it would be before + 13.
                EXPECT_EQ(place.column, before + 12) << "before " << before << ", cut " << cut;
            }
        }
    }
}

TEST(Utf8ToAnsiConverter, ProblemStartIsWhereTheBadCharacterBegins) {
    // The fault may show later than it starts: in x E2 82 y, the y at 3 proves the character cut
    // short, yet the start is 1. The euro sign is well-formed UTF-8 and still a problem, and after
    // a whole C3 A4 the stray 0x80 is named by itself, at 2.
    const std::vector<std::pair<std::string, std::uint64_t>> cases{
        {"caf\xE9", 3}, {"x\xE2\x82y", 1}, {"\xC3\xA4\x80", 2}, {"ab\xE2\x82\xAC", 2}, {"a\xFF", 1}};
    for (const auto& [text, start] : cases) {
        const auto converted = veilscript::Utf8ToAnsi(text, true);
        ASSERT_NE(converted.problem, veilscript::TextProblem::None) << ::testing::PrintToString(text);
        veilscript::Utf8ToAnsiConverter converter(true);
        std::string out(2 * text.size(), '\0');
        const std::size_t made = converter.Convert(text.data(), text.size(), out.data());
        // Finish must come before ProblemStart is asked: the 0xE9 that ends "caf\xE9" could begin
        // a three-byte character as long as more input may follow.
        converter.Finish(out.data() + made);
        EXPECT_EQ(converter.ProblemStart(), start) << ::testing::PrintToString(text);
    }
}

TEST(FirstUtf8Character, NamesWholeCharactersOnly) {
    EXPECT_EQ(veilscript::FirstUtf8Character("!x"), std::optional<char32_t>(U'!'));
    EXPECT_EQ(veilscript::FirstUtf8Character("\xC2\xA0"), std::optional<char32_t>(0xA0));
    EXPECT_EQ(veilscript::FirstUtf8Character("\xEF\xBB\xBF"), std::optional<char32_t>(0xFEFF));
    EXPECT_EQ(veilscript::FirstUtf8Character("\xF0\x9F\x98\x80"), std::optional<char32_t>(0x1F600));
    // From here on there is no character to name: a sequence cut short, a lead byte alone, an
    // encoded surrogate (ED A0 80 would be U+D800) and empty input each give nullopt.
    EXPECT_EQ(veilscript::FirstUtf8Character("\xEF\xBB"), std::nullopt);
    EXPECT_EQ(veilscript::FirstUtf8Character("\xE9"), std::nullopt);
    EXPECT_EQ(veilscript::FirstUtf8Character("\xED\xA0\x80"), std::nullopt);
    EXPECT_EQ(veilscript::FirstUtf8Character(""), std::nullopt);
}

}  // namespace
