#pragma once

#include <cstddef>
#include <string>

namespace veilscript {

// The QR code's own refusals, in the interface language (UTF-8); the codec's refusals keep the
// words every command uses.
std::string QrTooLongMessage(std::size_t symbols, std::size_t limit);
std::string QrNoCodeMessage();
// An image with no QR code that could be read.
std::string QrNoSymbolMessage();

}  // namespace veilscript
