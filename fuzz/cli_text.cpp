// Feeds arbitrary bytes to the command-line tool's readers of outside input: the UTF-8 text
// conversion, the code reader and the tracker that names where they refused a character. Each is
// checked against its whole-text form fed in two pieces, and against the codec the window uses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/symbol_stream.h"
#include "cli/text_conversion.h"
#include "cli/text_position.h"
#include "codec/text_codec.h"

namespace {

using namespace veilscript;
using namespace veilscript::cli;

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
    converter.Finish();
    return {out.substr(0, length), converter.Problem(), converter.ProblemOffset()};
}

void CheckTextConversion(std::string_view text, std::size_t split) {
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
            // Valid Latin-1 range UTF-8 comes back unchanged.
            Require(AnsiToUtf8(whole.bytes, false) == text);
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

void CheckCodeReading(std::string_view code, Alphabet alphabet, std::size_t split) {
    const DecodedCode whole = DecodeCodeText(code, alphabet);

    SymbolDecoder decoder(alphabet);
    std::string out(code.size() + 2, '\0');
    std::size_t length = decoder.Decode(code.data(), split, out.data());
    length += decoder.Decode(code.data() + split, code.size() - split, out.data() + length);
    length += decoder.Finish(out.data() + length);
    Require(decoder.FoundIllegal() == whole.illegal);

    std::string symbols;
    bool ascii = true;
    for (const char c : code) {
        if (!IsCodeWhitespace(c)) {
            symbols.push_back(c);
            ascii &= static_cast<unsigned char>(c) < 0x80;
        }
    }
    const bool codecLegal = ascii && FindIllegalChars(AnsiToWide(symbols), alphabet).empty();
    Require(whole.illegal == !codecLegal);
    if (codecLegal) {
        const std::string expected = DecodeFromSymbols(symbols, alphabet);
        Require(whole.bytes == expected);
        Require(out.substr(0, length) == expected);
        std::string encoded(2 * expected.size(), '\0');
        SymbolEncoder(alphabet).Encode(expected.data(), expected.size(), encoded.data());
        Require(encoded == EncodeToSymbols(expected, alphabet));
    }
}

// Line and column of the character starting at offset, counted the plain way over the whole text.
TextPosition::Place PlainPlace(std::string_view text, std::size_t offset, bool ascii) {
    TextPosition::Place place;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++place.line;
            place.column = 1;
        } else if (ascii || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++place.column;
        }
    }
    return place;
}

// The tracker, fed in two pieces, names the character at every offset where a refused
// character could stand as a reading from the start would.
void CheckTextPosition(std::string_view text, std::size_t split) {
    const AnsiText converted = Utf8ToAnsi(text, true);
    if (converted.problem == TextProblem::NonAnsi) {
        const std::size_t offset = converted.problemOffset;
        TextPosition position(false);
        std::string_view piece = text;
        // A split after the refused character's first byte, with no other character started
        // before it, leaves that character the last one of the earlier piece.
        bool insideCharacter = split > offset;
        for (std::size_t i = offset + 1; insideCharacter && i < split; ++i) {
            insideCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        }
        if (split <= offset || insideCharacter) {
            position.Advance(text.data(), split);
            piece.remove_prefix(split);
        }
        const auto place = position.Locate(offset, piece.data(), piece.size());
        const auto expected = PlainPlace(text, offset, false);
        Require(place.line == expected.line && place.column == expected.column);
    }
    // Building a decoder asks the codec about every ASCII character; copies of ready ones are
    // cheap.
    static const SymbolDecoder kReady[] = {SymbolDecoder(kAlphabetHex), SymbolDecoder(kAlphabetLetters)};
    for (const SymbolDecoder& ready : kReady) {
        SymbolDecoder decoder = ready;
        std::string out(text.size() + 2, '\0');
        decoder.Decode(text.data(), text.size(), out.data());
        if (!decoder.FoundIllegal()) {
            continue;
        }
        const std::size_t offset = decoder.IllegalOffset();
        TextPosition position(true);
        std::string_view piece = text;
        if (split <= offset) {
            position.Advance(text.data(), split);
            piece.remove_prefix(split);
        }
        const auto place = position.Locate(offset, piece.data(), piece.size());
        const auto expected = PlainPlace(text, offset, true);
        Require(place.line == expected.line && place.column == expected.column);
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
