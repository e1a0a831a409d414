#include "qr/qr_reading.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include "messages/refusal_messages.h"
#include "qr/qr_messages.h"
#include "system/text_forms.h"

namespace veilscript {

std::optional<std::string> ReadQrText(const std::uint8_t* pixels, int width, int height, int rowBytes) {
    if (pixels == nullptr || width <= 0 || height <= 0) return std::nullopt;
    const ZXing::ImageView view(pixels, width, height, ZXing::ImageFormat::Lum, rowBytes);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    return result.text();
}

QrReading ReadCodeQr(const std::uint8_t* pixels, int width, int height, int rowBytes, Alphabet alphabet) {
    QrReading reading;
    const std::optional<std::string> text = ReadQrText(pixels, width, height, rowBytes);
    if (!text) {
        reading.refusal = QrReadRefusal::NoSymbol;
        return reading;
    }
    reading.code = Utf8ToUtf16(*text);
    if (FindFirstIllegalChar(reading.code, alphabet) != std::u16string::npos) {
        reading.refusal = QrReadRefusal::NotACode;
        reading.code.clear();
    }
    return reading;
}

std::string QrReadRefusalMessage(const QrReading& reading) {
    switch (reading.refusal) {
        case QrReadRefusal::NoSymbol:
            return QrNoSymbolMessage();
        case QrReadRefusal::NotACode:
            return IllegalCharactersMessage();
        case QrReadRefusal::None:
            break;
    }
    return {};
}

}  // namespace veilscript
