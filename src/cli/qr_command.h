#pragma once

#include "cli/commands.h"

namespace veilscript::cli {

// veilscript-cli qr: reads a code as decode reads it and writes its QR code, as SVG to a file or
// a pipe, as block characters to a terminal. Uses the alphabet, input and output of options.
int RunQrCommand(const CommandOptions& options);

// The tool draws no PNG: without the window's toolkit it has no well-kept PNG writer to hand.
std::string QrNoPngMessage();

}  // namespace veilscript::cli
