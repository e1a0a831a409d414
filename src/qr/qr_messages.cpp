#include "qr/qr_messages.h"

#include "system/interface_language.h"

namespace veilscript {

namespace {

// 3,391 and 3 391, the no-break space keeping a Swedish figure on one line.
std::string Grouped(std::size_t value, std::string_view separator) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t at = 0; at < digits.size(); ++at) {
        if (at > 0 && (digits.size() - at) % 3 == 0) grouped.append(separator);
        grouped.push_back(digits[at]);
    }
    return grouped;
}

}  // namespace

std::string QrTooLongMessage(std::size_t symbols, std::size_t limit) {
    const std::string swedish = "Koden är för lång för en QR-kod: den har " + Grouped(symbols, "\u00A0") +
                                " tecken, och en QR-kod rymmer högst " + Grouped(limit, "\u00A0") + ".";
    const std::string english = "The code is too long for a QR code: it has " + Grouped(symbols, ",") +
                                " symbols, and a QR code holds at most " + Grouped(limit, ",") + ".";
    return std::string(PickText(swedish, english));
}

std::string QrNoCodeMessage() {
    return std::string(
        PickText("Det finns ingen kod att visa som QR-kod.", "There is no code to show as a QR code."));
}

std::string QrNoSymbolMessage() {
    return std::string(
        PickText("Ingen QR-kod kunde läsas i bilden.", "No QR code could be read in the image."));
}

}  // namespace veilscript
