#pragma once

#include <optional>
#include <string>

#include "cli/byte_streams.h"
#include "codec/text_codec.h"
#include "qr/code_qr.h"

namespace veilscript::cli {

// veilscript-cli qr reads a code as decode reads it and writes its QR code, as SVG to a file or
// a pipe, as block characters to a terminal; the run itself is the other commands' (commands.h).

// The refusal of an -o name the tool cannot honour, decided by the name alone, before anything is
// opened: the tool writes SVG only (it has no well-kept PNG writer without the window's toolkit),
// so a name ending in anything but .svg would get a picture its ending belies. A name without an
// ending (a device, a named pipe, a plain "code") gets SVG, as "> code" would.
std::optional<std::string> RefusedQrOutputName(const std::string& path);

// The code's symbols in the alphabet's upper case, or the refusal, read in pieces as decode reads
// a code: the first illegal character (or byte that is not UTF-8) is named as decode names it,
// and reading stops there, or as soon as the code has more symbols than a QR code holds, so that
// what is kept stays a few kilobytes whatever the input.
struct QrCodeRead {
    std::string symbols;
    std::optional<std::string> refusal;
};
QrCodeRead ReadQrCode(InputFile& input, const std::string& inputName, Alphabet alphabet);

// A terminal's size in character cells, as the terminal tells it.
struct TerminalSize {
    int columns = 0;
    int lines = 0;
};
// Nothing when fd is no terminal, or one that does not tell (a serial line says 0 by 0).
std::optional<TerminalSize> SizeOfTerminal(int fd);

// Where the picture goes: SVG, or blocks for a terminal, which must show the whole symbol and a
// line below it for the shell's prompt, or the symbol is refused. A terminal that does not tell
// its size gets the whole drawing.
struct QrDestination {
    bool terminal = false;
    std::optional<TerminalSize> size;
};

// The picture of a code ReadQrCode gave, or the refusal.
std::optional<std::string> DrawQrCode(std::string symbols, Alphabet alphabet,
                                      const QrDestination& destination, std::string& picture);

}  // namespace veilscript::cli
