// A text box's content or a file given to veilscript-cli qr: arbitrary input read as window text
// in each alphabet. A symbol is made exactly when the text is a whole code that fits, it holds
// the code's symbols in upper case, and its drawings cover every module.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/text_codec.h"
#include "qr/code_qr.h"
#include "qr/qr_drawing.h"
#include "system/text_forms.h"

namespace {

using namespace veilscript;

void Require(bool condition) {
    if (!condition) std::abort();
}

void Check(std::u16string_view text, Alphabet alphabet) {
    const CodeQr made = MakeCodeQr(text, alphabet);
    const bool legal = FindFirstIllegalChar(text, alphabet) == std::u16string_view::npos;
    if (made.refusal != QrRefusal::None) {
        Require(made.symbol.dark.empty() && made.payload.empty());
        Require(!QrRefusalMessage(made, text).empty());
        Require((made.refusal == QrRefusal::IllegalCharacter) == !legal);
        return;
    }
    Require(legal && !IsIncompleteCode(text, alphabet));
    const std::u16string symbols = WithoutCodeWhitespace(text);
    Require(made.payload.size() == symbols.size() && symbols.size() <= QrSymbolLimit(alphabet));
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const char16_t upper =
            symbols[i] >= u'a' && symbols[i] <= u'z' ? symbols[i] - (u'a' - u'A') : symbols[i];
        Require(made.payload[i] == static_cast<char>(upper));
    }
    const QrSymbol& symbol = made.symbol;
    Require(symbol.version >= 1 && symbol.version <= 40 && symbol.size == 17 + 4 * symbol.version);
    Require(symbol.dark.size() == static_cast<std::size_t>(symbol.size) * symbol.size);
    const std::string blocks = QrTerminalBlocks(symbol);
    Require(static_cast<int>(std::count(blocks.begin(), blocks.end(), '\n')) == (symbol.size + 9) / 2);
    const std::string svg = QrSvg(symbol);
    Require(svg.ends_with("</svg>\n"));
    // The tool's way in, from symbols it read itself, and what its drawing takes on a terminal.
    Require(MakeCodeQrOfSymbols(made.payload, alphabet).symbol.dark == symbol.dark);
    const QrTerminalExtent extent = TerminalExtentOf(symbol);
    Require(extent.columns == symbol.size + 2 * kQrQuietZone && extent.lines == (symbol.size + 9) / 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = Utf8ToUtf16(bytes);
    for (const Alphabet alphabet : {kAlphabetHex, kAlphabetLetters, kAlphabetSymbols}) Check(text, alphabet);
    return 0;
}
