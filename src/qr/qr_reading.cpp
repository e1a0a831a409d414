/*
 * Finds QR symbols in a grey image and turns them into one code for the text box, or a refusal.
 * ReadQrSymbols searches the pixels, QrCodeAssembly::take decides whether the symbols found make
 * up a single code, and CheckQrContent judges its text against the alphabet. The assembly is the
 * only state kept between pictures, so a caller gathering a split code has to pass each picture's
 * symbols to the same object. ReadCodeQr runs the whole path for one picture, and
 * QrReadRefusalMessage words the outcome.
 */
#include "qr/qr_reading.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <set>

#include "codec/alphabet_choices.h"
#include "messages/interface_language.h"
#include "messages/refusal_messages.h"
#include "qr/qr_messages.h"
#include "system/text_forms.h"

namespace veilscript {

namespace {

// Both searches try a downscaled image; only the thorough one also looks harder and at rotated
// images.
ZXing::DecodeHints HintsFor(QrSearch search) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(search == QrSearch::Thorough);
    hints.setTryRotate(search == QrSearch::Thorough);
    hints.setTryDownscale(true);
    return hints;
}

std::vector<QrSymbolRead> SymbolsOf(const ZXing::Results& results) {
    std::vector<QrSymbolRead> symbols;
    for (const ZXing::Result& result : results) {
        if (!result.isValid()) continue;
        QrSymbolRead symbol;
        symbol.text = result.text();
        // Symbols that stand alone keep the defaults of -1, by which isPart tells them from parts.
        if (result.isPartOfSequence()) {
            symbol.sequenceIndex = result.sequenceIndex();
            symbol.sequenceSize = result.sequenceSize();
            symbol.sequenceId = result.sequenceId();
        }
        symbols.push_back(std::move(symbol));
    }
    return symbols;
}

std::vector<QrSymbolRead> ReadView(const std::uint8_t* pixels, int width, int height, int rowBytes,
                                   QrSearch search) {
    const ZXing::ImageView view(pixels, width, height, ZXing::ImageFormat::Lum, rowBytes);
    return SymbolsOf(ZXing::ReadBarcodes(view, HintsFor(search)));
}

std::string PartList(const std::vector<int>& parts) {
    std::string list;
    for (const int part : parts) {
        if (!list.empty()) list += ", ";
        list += std::to_string(part);
    }
    return list;
}

// One of four messages, by whether one part or another number was read and is missing. With parts
// 1 and 3 of 3 read it is QrPartsReadPartMissing, given "1, 3", 3 and "2".
std::string QrPartsMissingMessage(const std::vector<int>& read, const std::vector<int>& missing, int count) {
    const bool oneRead = read.size() == 1;
    const bool oneMissing = missing.size() == 1;
    const MessageId id =
        oneRead ? (oneMissing ? MessageId::QrPartReadPartMissing : MessageId::QrPartReadPartsMissing)
                : (oneMissing ? MessageId::QrPartsReadPartMissing : MessageId::QrPartsReadPartsMissing);
    return UserText(id, {PartList(read), count, PartList(missing)});
}

}  // namespace

std::vector<QrSymbolRead> ReadQrSymbols(const std::uint8_t* pixels, int width, int height, int rowBytes,
                                        QrSearch search) {
    // rowBytes may exceed width, as image rows are often padded, but a smaller one would make the
    // rows overlap.
    if (pixels == nullptr || width <= 0 || height <= 0 || rowBytes < width) return {};
    std::vector<QrSymbolRead> symbols = ReadView(pixels, width, height, rowBytes, search);
    if (!symbols.empty()) return symbols;
    // A code shown light on dark (a dark theme, a screen photographed): the same search on the
    // negative.
    std::vector<std::uint8_t> negative(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * rowBytes;
        // The negative is packed without padding, so its rows are width apart while the source's
        // are rowBytes apart. That is why the second search is given width as its row length.
        std::uint8_t* out = negative.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(255 - row[x]);
    }
    return ReadView(negative.data(), width, height, width, search);
}

QrReading CheckQrContent(const std::string& text, Alphabet alphabet) {
    QrReading reading;
    reading.code = Utf8ToUtf16(text);
    // Asked before the blank check, so a text of foreign characters is NotACode, and OnlyBlanks is
    // left for one in which nothing but whitespace was found.
    if (FindFirstIllegalChar(reading.code, alphabet) != std::u16string::npos) {
        reading.refusal = QrReadRefusal::NotACode;
        reading.otherAlphabet = DetectOtherAlphabet(reading.code, alphabet);
    } else if (WithoutCodeWhitespace(reading.code).empty()) {
        reading.refusal = QrReadRefusal::OnlyBlanks;
    }
    // A refused text is not handed on; the caller gets a code only with the refusal None.
    if (reading.refusal != QrReadRefusal::None) reading.code.clear();
    return reading;
}

QrReading QrCodeAssembly::take(const std::vector<QrSymbolRead>& symbols, Alphabet alphabet) {
    QrReading reading;
    std::vector<const QrSymbolRead*> whole;
    std::vector<const QrSymbolRead*> parts;
    for (const QrSymbolRead& symbol : symbols) (symbol.isPart() ? parts : whole).push_back(&symbol);
    std::set<std::pair<std::string, int>> sequences;
    // The set counts a sequence once however many of its parts are in the picture: parts 1 and 2
    // of the same one make a single entry.
    for (const QrSymbolRead* part : parts) sequences.emplace(part->sequenceId, part->sequenceSize);

    // This refusal and the next leave the parts gathered so far alone, so an empty or ambiguous
    // picture does not lose them.
    if (symbols.empty()) {
        reading.refusal = QrReadRefusal::NoSymbol;
        return reading;
    }
    if (whole.size() + sequences.size() > 1) {
        reading.refusal = QrReadRefusal::SeveralCodes;
        return reading;
    }
    if (!whole.empty()) {
        // A whole code ends whatever sequence was being gathered: the user has moved on.
        clear();
        return CheckQrContent(whole.front()->text, alphabet);
    }
    // There is exactly one sequence here: something was found, no whole code is among it, and more
    // than one sequence was refused above.
    const auto& [id, size] = *sequences.begin();
    // A part of another sequence drops the parts kept, as shares of two codes must not be joined.
    // The first sequence always gets in here, since sequenceSize_ starts at 0 and a part's size is
    // above 0.
    if (id != sequenceId_ || size != sequenceSize_) {
        clear();
        sequenceId_ = id;
        sequenceSize_ = size;
    }
    for (const QrSymbolRead* part : parts) {
        // Keeps the indices from 0 to size - 1, so that parts_ reaching size entries means every
        // part is there. A part read again replaces its earlier copy and does not count twice.
        if (part->sequenceIndex < size) parts_[part->sequenceIndex] = part->text;
    }
    if (static_cast<int>(parts_.size()) < sequenceSize_) return missingParts();
    std::string text;
    // The map is ordered by index, so the shares join in sequence order whatever order they were
    // read in. Only the joined text is checked, as a single share need not be a code by itself.
    for (const auto& [index, share] : parts_) text += share;
    clear();
    return CheckQrContent(text, alphabet);
}

// Indices count from 0 and the lists from 1: with indices 0 and 2 of 3 kept, partsRead is 1 and 3
// and partsMissing is 2.
QrReading QrCodeAssembly::missingParts() const {
    QrReading reading;
    reading.refusal = QrReadRefusal::PartsMissing;
    reading.partCount = sequenceSize_;
    for (int index = 0; index < sequenceSize_; ++index) {
        (parts_.count(index) != 0 ? reading.partsRead : reading.partsMissing).push_back(index + 1);
    }
    return reading;
}

QrReading ReadCodeQr(const std::uint8_t* pixels, int width, int height, int rowBytes, Alphabet alphabet) {
    std::vector<QrSymbolRead> symbols = ReadQrSymbols(pixels, width, height, rowBytes, QrSearch::Quick);
    if (symbols.empty()) symbols = ReadQrSymbols(pixels, width, height, rowBytes, QrSearch::Thorough);
    // The assembly lives for this call only, so a picture with just some parts of a sequence gives
    // PartsMissing.
    QrCodeAssembly assembly;
    return assembly.take(symbols, alphabet);
}

std::string QrReadRefusalMessage(const QrReading& reading) {
    switch (reading.refusal) {
        case QrReadRefusal::NoSymbol:
            return QrNoSymbolMessage();
        // Names neither the character nor its place: QrReading keeps no index, and CheckQrContent
        // has emptied the code.
        case QrReadRefusal::NotACode:
            // A code of another alphabet says which one, as decoding does.
            return reading.otherAlphabet ? IllegalCharactersMessage() + " " +
                                               OtherAlphabetText(AlphabetListText(*reading.otherAlphabet))
                                         : IllegalCharactersMessage();
        case QrReadRefusal::OnlyBlanks:
            return UserText(MessageId::QrOnlyBlanks);
        case QrReadRefusal::SeveralCodes:
            return UserText(MessageId::QrSeveralCodes);
        case QrReadRefusal::PartsMissing:
            return QrPartsMissingMessage(reading.partsRead, reading.partsMissing, reading.partCount);
        case QrReadRefusal::None:
            break;
    }
    // A reading without a refusal gives an empty message.
    return {};
}

}  // namespace veilscript
