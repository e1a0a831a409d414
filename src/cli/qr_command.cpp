#include "cli/qr_command.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "cli/messages.h"
#include "codec/alphabet_choices.h"
#include "messages/interface_language.h"
#include "messages/refusal_messages.h"
#include "qr/qr_drawing.h"
#include "qr/qr_messages.h"

namespace veilscript::cli {

namespace {

std::string LowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// The ending of a path's last part: what follows its last dot, unless that dot begins the part
// (".svg" alone is a hidden file's name, not an ending).
std::optional<std::string> EndingOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return LowerAscii(name.substr(dot + 1));
}

// One piece of code text is read at a time, about half a megabyte: the decoder takes two
// symbols for each byte it makes.
constexpr std::size_t kDecodedPiece = kReadPieceSize + 1;

}  // namespace

std::optional<std::string> RefusedQrOutputName(const std::string& path) {
    if (path == "-") return std::nullopt;
    const std::optional<std::string> ending = EndingOf(path);
    if (!ending || *ending == "svg") return std::nullopt;
    if (*ending == "png") return UserText(MessageId::QrNoPng);
    return UserText(MessageId::QrNotSvgName, {path});
}

QrCodeRead ReadQrCode(InputFile& input, const std::string& inputName, Alphabet alphabet) {
    CodeProducer producer(input, alphabet);
    const SymbolDecoder& decoder = producer.Decoder();
    const std::size_t limit = QrSymbolLimit(alphabet);
    RawBuffer piece(kDecodedPiece);
    std::string bytes;
    QrCodeRead read;
    for (;;) {
        const std::size_t got = producer.Produce(piece.data(), piece.size());
        // Counted up to the first illegal character, so that a code too long before it is told
        // as too long wherever the pieces happen to end.
        if (decoder.SymbolsRead() > limit) {
            read.refusal = UserText(MessageId::QrLongerThanLimit, {limit});
            return read;
        }
        if (got == 0) break;
        bytes.append(piece.data(), got);
    }
    if (input.Failed()) {
        read.refusal = CannotReadMessage(inputName, input.Error());
    } else if (decoder.FoundIllegal()) {
        TextPlace where;
        where.line = producer.RefusedPlace().line;
        where.column = producer.RefusedPlace().column;
        where.byteOffset = decoder.IllegalOffset();
        read.refusal = IllegalCharactersMessage(producer.IllegalCharacter(), producer.IllegalByte(), where);
        // As decode says it: the alphabets share no character, so a code all in another one was
        // given under the wrong choice.
        if (const std::optional<int> other = producer.OtherAlphabetItem()) {
            read.refusal->append(" ").append(OtherAlphabetOptionText(AlphabetCommandName(*other)));
        }
    } else if (decoder.LeftOddSymbol()) {
        read.refusal = veilscript::OddSymbolCountMessage();
    } else if (bytes.empty()) {
        read.refusal = QrNoCodeMessage();
    } else {
        // The symbols the code's bytes are written in: the code as read, in upper case.
        read.symbols = EncodeToSymbols(bytes, alphabet);
    }
    return read;
}

std::optional<TerminalSize> SizeOfTerminal(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
    return TerminalSize{size.ws_col, size.ws_row};
}

std::optional<std::string> DrawQrCode(std::string symbols, Alphabet alphabet,
                                      const QrDestination& destination, std::string& picture) {
    const CodeQr made = MakeCodeQrOfSymbols(std::move(symbols), alphabet);
    if (made.refusal != QrRefusal::None) return QrRefusalMessage(made, {});
    if (!destination.terminal) {
        picture = QrSvg(made.symbol);
        return std::nullopt;
    }
    // The last line of blocks ends with a line feed, and the prompt comes below it: a drawing as
    // tall as the terminal would lose its top line.
    const QrTerminalExtent extent = TerminalExtentOf(made.symbol);
    const int linesNeeded = extent.lines + 1;
    if (destination.size &&
        (extent.columns > destination.size->columns || linesNeeded > destination.size->lines)) {
        return UserText(MessageId::QrTerminalTooSmall,
                        {extent.columns, linesNeeded, destination.size->columns, destination.size->lines});
    }
    picture = QrTerminalBlocks(made.symbol);
    return std::nullopt;
}

}  // namespace veilscript::cli
