#include "cli/qr_command.h"

#include "cli/messages.h"
#include "codec/text_place.h"
#include "qr/code_qr.h"
#include "qr/qr_drawing.h"
#include "system/interface_language.h"
#include "system/text_forms.h"

namespace veilscript::cli {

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
