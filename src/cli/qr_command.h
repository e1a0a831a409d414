#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/text_codec.h"

namespace veilscript::cli {

// veilscript-cli qr reads a code as decode reads it and writes its QR code, as SVG to a file or
// a pipe, as block characters to a terminal; the run itself is the other commands' (commands.h).

// The tool draws no PNG: without the window's toolkit it has no well-kept PNG writer to hand.
bool NamesPngFile(const std::string& path);

// The picture of the code, or the refusal. A byte that is not UTF-8 is told as decode tells it;
// anything before it as the codec finds it.
std::optional<std::string> DrawCodeQr(std::string_view code, Alphabet alphabet, bool forTerminal,
                                      std::string& picture);

}  // namespace veilscript::cli
