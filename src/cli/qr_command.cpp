#include "cli/qr_command.h"

#include "cli/messages.h"
#include "codec/text_place.h"
#include "qr/code_qr.h"
#include "qr/qr_drawing.h"
#include "system/interface_language.h"
#include "system/text_forms.h"

namespace veilscript::cli {

namespace {

// The offset of the first byte that starts no well-formed UTF-8 character; npos when all do.
std::size_t FirstInvalidUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, value = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, value = lead & 0x07, minimum = 0x10000;
        } else {
            return at;
        }
        if (text.size() - at < length) return at;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return at;
            value = value << 6 | (next & 0x3F);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return at;
        at += length;
    }
    return std::string_view::npos;
}

}  // namespace

bool NamesPngFile(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".png";
}

std::optional<std::string> DrawCodeQr(std::string_view code, Alphabet alphabet, bool forTerminal,
                                      std::string& picture) {
    const std::size_t invalid = FirstInvalidUtf8(code);
    const std::u16string text = Utf8ToUtf16(code.substr(0, invalid));
    const CodeQr made = MakeCodeQr(text, alphabet);
    if (invalid != std::string_view::npos && made.refusal != QrRefusal::IllegalCharacter) {
        const CharacterPlace place = PlaceOfCharacter(text + u'\uFFFD', text.size());
        TextPlace where;
        where.line = place.line;
        where.column = place.column;
        return IllegalCharactersMessage(std::nullopt, static_cast<unsigned char>(code[invalid]), where);
    }
    if (made.refusal != QrRefusal::None) return QrRefusalMessage(made, text);
    picture = forTerminal ? QrTerminalBlocks(made.symbol) : QrSvg(made.symbol);
    return std::nullopt;
}

}  // namespace veilscript::cli
