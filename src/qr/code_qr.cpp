/*
 * Turns the text of a code into a QR symbol, or into a refusal with the figures its message needs.
 * MakeCodeQr judges the raw text, strips and upper-cases it, and hands the symbols to
 * MakeCodeQrOfSymbols, which checks the length and encodes. Both report through CodeQr: refusal
 * has to be looked at first, since symbol is filled only when it is None. QrRefusalMessage later
 * words the refusal from the same result and the same text.
 */
#include "qr/code_qr.h"

#include <qrcodegen.hpp>

#include "codec/alphabet_choices.h"
#include "codec/text_place.h"
#include "messages/refusal_messages.h"
#include "qr/qr_messages.h"

namespace veilscript {

namespace {

// Picks both the length limit and the segment mode, so the two cannot disagree. Any alphabet other
// than kAlphabetSymbols counts as alphanumeric, and a new one with characters outside that mode
// would have to be excluded here.
bool IsAlphanumericAlphabet(Alphabet alphabet) { return alphabet != kAlphabetSymbols; }

// The lower-case letters the codec accepts are all ASCII.
char UpperAscii(char16_t unit) {
    return static_cast<char>(unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit);
}

}  // namespace

std::size_t QrSymbolLimit(Alphabet alphabet) {
    return static_cast<std::size_t>(IsAlphanumericAlphabet(alphabet) ? kQrAlphanumericLimit : kQrByteLimit);
}

CodeQr MakeCodeQr(std::u16string_view text, Alphabet alphabet) {
    CodeQr result;
    result.limit = QrSymbolLimit(alphabet);
    // The index must point into the text as given, so this runs before whitespace is taken out;
    // QrRefusalMessage counts lines and columns from it.
    if (const std::size_t first = FindFirstIllegalChar(text, alphabet); first != std::u16string_view::npos) {
        result.refusal = QrRefusal::IllegalCharacter;
        result.illegalIndex = first;
        result.otherAlphabet = DetectOtherAlphabet(text, alphabet);
        return result;
    }
    if (IsIncompleteCode(text, alphabet)) {
        result.refusal = QrRefusal::OddSymbolCount;
        return result;
    }
    // Every character left is a symbol, and every symbol is ASCII.
    const std::u16string symbols = WithoutCodeWhitespace(text);
    std::string payload;
    payload.reserve(symbols.size());
    for (const char16_t unit : symbols) payload.push_back(UpperAscii(unit));
    return MakeCodeQrOfSymbols(std::move(payload), alphabet);
}

CodeQr MakeCodeQrOfSymbols(std::string symbols, Alphabet alphabet) {
    CodeQr result;
    result.limit = QrSymbolLimit(alphabet);
    // Counted before the string is moved into the payload, and kept for the TooLong message.
    result.symbolCount = symbols.size();
    if (symbols.empty()) {
        result.refusal = QrRefusal::NoCode;
        return result;
    }
    // A code of exactly the limit still fits: 3391 alphanumeric symbols pass, 3392 are refused.
    if (symbols.size() > result.limit) {
        result.refusal = QrRefusal::TooLong;
        return result;
    }
    result.payload = std::move(symbols);

    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    // makeAlphanumeric throws on a lower-case letter, and the catch below does not take that
    // exception, so the symbols must arrive in upper case.
    const std::vector<QrSegment> segments{
        IsAlphanumericAlphabet(alphabet)
            ? QrSegment::makeAlphanumeric(result.payload.c_str())
            : QrSegment::makeBytes(std::vector<std::uint8_t>(result.payload.begin(), result.payload.end()))};
    try {
        // Versions 1 to 40 are tried from the smallest, -1 lets the library choose the mask, and
        // false keeps it from raising the error correction.
        const QrCode code = QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM, 1, 40, -1, false);
        result.symbol.size = code.getSize();
        result.symbol.version = code.getVersion();
        result.symbol.dark.resize(static_cast<std::size_t>(code.getSize()) * code.getSize());
        for (int y = 0; y < code.getSize(); ++y) {
            for (int x = 0; x < code.getSize(); ++x) {
                // Row by row, as QrSymbol::Dark reads it: in a version 1 symbol, 21 modules a
                // side, x 3 and y 2 land at index 45.
                result.symbol.dark[static_cast<std::size_t>(y) * code.getSize() + x] = code.getModule(x, y);
            }
        }
    } catch (const qrcodegen::data_too_long&) {
        // The limits above are the library's own figures; this is only reached if they drift apart.
        result.refusal = QrRefusal::TooLong;
        result.payload.clear();
    }
    return result;
}

std::string QrRefusalMessage(const CodeQr& result, std::u16string_view text) {
    switch (result.refusal) {
        case QrRefusal::IllegalCharacter: {
            const CharacterPlace place = PlaceOfCharacter(text, result.illegalIndex);
            std::string message = IllegalCharactersMessage(place.codePoint, place.line, place.column);
            // The alphabets share no character: a code all in another one says which, as decoding does.
            if (result.otherAlphabet) {
                message.append(" ").append(OtherAlphabetText(AlphabetListText(*result.otherAlphabet)));
            }
            return message;
        }
        case QrRefusal::OddSymbolCount:
            return OddSymbolCountMessage();
        case QrRefusal::TooLong:
            return QrTooLongMessage(result.symbolCount, result.limit);
        case QrRefusal::NoCode:
            return QrNoCodeMessage();
        case QrRefusal::None:
            break;
    }
    return {};
}

}  // namespace veilscript
