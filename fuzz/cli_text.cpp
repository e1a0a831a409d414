// Feeds arbitrary bytes to the command-line tool's readers of outside input: the UTF-8 text
// conversion, the code reader and the tracker that names where they refused a character. Each is
// checked against its whole-text form fed in two pieces, and against the codec the window uses.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/latin1_composition.h"
#include "codec/symbol_stream.h"
#include "codec/text_codec.h"
#include "codec/text_place.h"
#include "codec/utf8_conversion.h"

namespace {

using namespace veilscript;

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

AnsiText ConvertInTwoPieces(std::string_view text, std::size_t split, bool expand) {
    Utf8ToAnsiConverter converter(expand);
    std::string out(2 * text.size() + 2, '\0');
    std::size_t length = converter.Convert(text.data(), split, out.data());
    length += converter.Convert(text.data() + split, text.size() - split, out.data() + length);
    length += converter.Finish(out.data() + length);
    return {out.substr(0, length), converter.Problem(), converter.ProblemOffset()};
}

// The UTF-16 form of valid UTF-8, as the window would hold the same text.
std::u16string Utf16Of(std::string_view utf8) {
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = Utf8SequenceLength(utf8[i]);
        const char32_t c = FirstUtf8Character(utf8.substr(i, length)).value_or(0xFFFD);
        if (c >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return units;
}

// The tool composes text as the window does: the same bytes, or a refusal of the same character.
void CheckComposedAsInTheWindow(std::string_view text) {
    const AnsiText converted = Utf8ToAnsi(text, false);
    if (converted.problem == TextProblem::InvalidUtf8) {
        return;
    }
    const std::u16string wide = Utf16Of(text);
    std::string latin1;
    const std::size_t refused = ComposeLatin1(wide, latin1);
    Require((converted.problem == TextProblem::None) == (refused == std::u16string::npos));
    if (refused == std::u16string::npos) {
        Require(converted.bytes == latin1);
    } else {
        Require(PlaceOfCharacter(wide, refused).codePoint == converted.problemCharacter);
    }
}

void CheckTextConversion(std::string_view text, std::size_t split) {
    CheckComposedAsInTheWindow(text);
    for (const bool expand : {false, true}) {
        const AnsiText whole = Utf8ToAnsi(text, expand);
        const AnsiText pieces = ConvertInTwoPieces(text, split, expand);
        Require(pieces.problem == whole.problem);
        if (whole.problem != TextProblem::None) {
            Require(pieces.problemOffset == whole.problemOffset);
            Require(whole.problemOffset <= text.size());
            continue;
        }
        Require(pieces.bytes == whole.bytes);
        if (!expand) {
            // Valid Latin-1 range UTF-8 comes back unchanged; text with marks or signs composed
            // into Latin-1 comes back composed, which composes to itself.
            const std::string back = AnsiToUtf8(whole.bytes, false);
            Require(back == text || HasNonAnsiChars(Utf16Of(text)));
            Require(Utf8ToAnsi(back, false).bytes == whole.bytes);
        } else {
            for (std::size_t at = whole.bytes.find('\n'); at != std::string::npos;
                 at = whole.bytes.find('\n', at + 1)) {
                Require(at > 0 && whole.bytes[at - 1] == '\r');
            }
        }
    }
    // Read as 8-bit text, every CR LF pair, taken from the left, becomes one LF.
    std::string expected;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        if (byte < 0x80) {
            expected.push_back(static_cast<char>(byte));
        } else {
            expected.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            expected.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    Require(AnsiToUtf8(text, true) == expected);
}

// The code without what the codec counts as whitespace: ASCII blanks, and the UTF-8 form of the
// characters beyond ASCII it skips (no-break spaces, the soft hyphen, invisible characters).
std::string WithoutWhitespace(std::string_view code, bool& ascii) {
    std::string symbols;
    ascii = true;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const auto byte = static_cast<unsigned char>(code[i]);
        if (byte < 0x80) {
            if (!IsCodeWhitespace(byte)) {
                symbols.push_back(code[i]);
            }
            continue;
        }
        const std::size_t length = Utf8SequenceLength(code[i]);
        const std::optional<char32_t> character = FirstUtf8Character(code.substr(i, length));
        if (character && IsCodeWhitespace(*character)) {
            i += length - 1;
            continue;
        }
        symbols.push_back(code[i]);
        ascii = false;
    }
    return symbols;
}

void CheckCodeReading(std::string_view code, Alphabet alphabet, std::size_t split) {
    const DecodedCode whole = DecodeCodeText(code, alphabet);

    SymbolDecoder decoder(alphabet);
    std::string out(code.size() + 2, '\0');
    std::size_t length = decoder.Decode(code.data(), split, out.data());
    length += decoder.Decode(code.data() + split, code.size() - split, out.data() + length);
    length += decoder.Finish(out.data() + length);
    Require(decoder.FoundIllegal() == whole.illegal);

    bool ascii = true;
    const std::string symbols = WithoutWhitespace(code, ascii);
    const bool codecLegal = ascii && FindIllegalChars(AnsiToWide(symbols), alphabet).empty();
    Require(whole.illegal == !codecLegal);
    if (codecLegal) {
        const std::string expected = DecodeFromSymbols(symbols, alphabet);
        Require(whole.bytes == expected);
        Require(out.substr(0, length) == expected);
        std::string encoded(2 * expected.size(), '\0');
        SymbolEncoder(alphabet).Encode(expected.data(), expected.size(), encoded.data());
        Require(encoded == EncodeToSymbols(expected, alphabet));
        Require(decoder.SymbolsRead() == symbols.size());
    } else {
        Require(decoder.IllegalOffset() < code.size());
        // Counted up to the illegal character, where only symbols and whitespace stand.
        bool asciiBefore = true;
        Require(decoder.SymbolsRead() ==
                WithoutWhitespace(code.substr(0, decoder.IllegalOffset()), asciiBefore).size());
        Require(!decoder.IllegalBytes().empty() &&
                decoder.IllegalBytes()[0] == code[decoder.IllegalOffset()]);
    }
}

// Line and column of the character starting at offset, counted the plain way over the whole
// text: LF, CR LF and a lone CR each end a line; columns count characters (in a code before its
// first refused character every byte but the second of a no-break space starts one).
TextPosition::Place PlainPlace(std::string_view text, std::size_t offset) {
    TextPosition::Place place;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            if (text[i] == '\r' && i + 1 < offset && text[i + 1] == '\n') {
                ++i;
            }
            ++place.line;
            place.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++place.column;
        }
    }
    return place;
}

// The tracker fed as the tool feeds it: a piece is passed over only when nothing was refused in
// it, and a refusal found at the end is placed after all pieces.
void CheckTextPosition(std::string_view text, std::size_t split) {
    const std::string_view pieces[] = {text.substr(0, split), text.substr(split)};
    {
        Utf8ToAnsiConverter converter(true);
        TextPosition position(false);
        std::string out(2 * text.size() + 2, '\0');
        bool placed = false;
        TextPosition::Place place;
        for (const std::string_view piece : pieces) {
            converter.Convert(piece.data(), piece.size(), out.data());
            if (converter.Problem() != TextProblem::None) {
                place = position.Locate(converter.ProblemStart(), piece.data(), piece.size());
                placed = true;
                break;
            }
            position.Advance(piece.data(), piece.size());
        }
        if (!placed) {
            converter.Finish(out.data());
            if (converter.Problem() != TextProblem::None) {
                place = position.Locate(converter.ProblemStart(), text.data(), 0);
                placed = true;
            }
        }
        if (placed) {
            Require(converter.ProblemStart() <= converter.ProblemOffset());
            const auto expected = PlainPlace(text, converter.ProblemStart());
            Require(place.line == expected.line && place.column == expected.column);
        }
    }
    // Building a decoder asks the codec about every ASCII character; copies of ready ones are
    // cheap.
    static const SymbolDecoder kReady[] = {SymbolDecoder(kAlphabetHex), SymbolDecoder(kAlphabetLetters)};
    for (const SymbolDecoder& ready : kReady) {
        SymbolDecoder decoder = ready;
        TextPosition position(true);
        std::string out(text.size() + 2, '\0');
        bool placed = false;
        TextPosition::Place place;
        for (const std::string_view piece : pieces) {
            decoder.Decode(piece.data(), piece.size(), out.data());
            if (decoder.FoundIllegal()) {
                place = position.Locate(decoder.IllegalOffset(), piece.data(), piece.size());
                placed = true;
                break;
            }
            position.Advance(piece.data(), piece.size());
        }
        if (!placed) {
            decoder.Finish(out.data());
            if (decoder.FoundIllegal()) {
                place = position.Locate(decoder.IllegalOffset(), text.data(), 0);
                placed = true;
            }
        }
        if (placed) {
            const auto expected = PlainPlace(text, decoder.IllegalOffset());
            Require(place.line == expected.line && place.column == expected.column);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const Alphabet alphabets[] = {kAlphabetHex, kAlphabetLetters, kAlphabetSymbols};
    const Alphabet alphabet = alphabets[data[0] % 3];
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t split = rest.empty() ? 0 : data[1] % (rest.size() + 1);
    CheckTextConversion(rest, split);
    CheckCodeReading(rest, alphabet, split);
    CheckTextPosition(rest, split);
    return 0;
}
