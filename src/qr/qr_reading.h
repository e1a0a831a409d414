#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/text_codec.h"

namespace veilscript {

// The text of the first QR code found in a grey image, one byte a pixel, rowBytes a row;
// nothing when the image shows none that can be read.
std::optional<std::string> ReadQrText(const std::uint8_t* pixels, int width, int height, int rowBytes);

enum class QrReadRefusal { None, NoSymbol, NotACode };

struct QrReading {
    QrReadRefusal refusal = QrReadRefusal::None;
    std::u16string code;  // as the symbol holds it, for the text box
};

// A QR code is taken only when it holds a code of the alphabet (its whitespace as the codec
// ignores it): anything else a QR code may hold, a web address say, is no text for the box.
QrReading ReadCodeQr(const std::uint8_t* pixels, int width, int height, int rowBytes, Alphabet alphabet);
std::string QrReadRefusalMessage(const QrReading& reading);

}  // namespace veilscript
