/*
 * Fetches the QR code's own refusals from the catalog through UserText; the too-long one also
 * carries two counts.
 */
#include "qr/qr_messages.h"

#include "messages/interface_language.h"

namespace veilscript {

std::string QrTooLongMessage(std::size_t symbols, std::size_t limit) {
    return UserText(MessageId::QrTooLong, {symbols, limit});
}

std::string QrNoCodeMessage() { return UserText(MessageId::QrNoCode); }

std::string QrNoSymbolMessage() { return UserText(MessageId::QrNoSymbol); }

}  // namespace veilscript
