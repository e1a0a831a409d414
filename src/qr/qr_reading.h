#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/text_codec.h"

namespace veilscript {

// One QR symbol found in a picture. A symbol of a structured-append sequence carries only its
// share of the content, with its place in the sequence and the sequence's mark.
struct QrSymbolRead {
    std::string text;  // UTF-8
    int sequenceIndex = -1;
    int sequenceSize = -1;
    std::string sequenceId;

    bool isPart() const { return sequenceSize > 0 && sequenceIndex >= 0; }
};

// How hard to look. The quick search costs little even on a hostile picture; the thorough one
// finds small, rotated and blurred symbols, but a picture made of many finder-like marks can keep
// it busy for minutes, so it runs only where the quick one found nothing, and only where its
// caller can abandon it.
enum class QrSearch { Quick, Thorough };

// Every QR symbol in a grey image, one byte a pixel, rowBytes a row. Dark on light first, then,
// when none is found, light on dark.
std::vector<QrSymbolRead> ReadQrSymbols(const std::uint8_t* pixels, int width, int height, int rowBytes,
                                        QrSearch search);

enum class QrReadRefusal { None, NoSymbol, NotACode, OnlyBlanks, SeveralCodes, PartsMissing };

struct QrReading {
    QrReadRefusal refusal = QrReadRefusal::None;
    std::u16string code;  // as the symbol holds it, for the text box
    // For PartsMissing: the parts read so far and those still to read, counted from 1.
    int partCount = 0;
    std::vector<int> partsRead;
    std::vector<int> partsMissing;
    // For NotACode: the item of the one other alphabet the whole code is written in, if it is.
    std::optional<int> otherAlphabet;
};

// A QR code is taken only when it holds a code of the alphabet (its whitespace as the codec
// ignores it): anything else a QR code may hold, a web address say, is no text for the box.
QrReading CheckQrContent(const std::string& text, Alphabet alphabet);

// The reading of a code from one picture after another. A code split over a structured-append
// sequence is given only whole: the parts read are kept until the last one comes, from the same
// picture or from later ones, and until then the reading says which are missing. A picture never
// gives one of several codes: which one the user meant is not known.
class QrCodeAssembly {
public:
    QrReading take(const std::vector<QrSymbolRead>& symbols, Alphabet alphabet);
    // Forgets the parts read so far.
    void clear() { parts_.clear(); }
    bool collecting() const { return !parts_.empty(); }

private:
    QrReading missingParts() const;

    std::string sequenceId_;
    int sequenceSize_ = 0;
    std::map<int, std::string> parts_;
};

// A reading of the whole picture, without parts kept from earlier ones.
QrReading ReadCodeQr(const std::uint8_t* pixels, int width, int height, int rowBytes, Alphabet alphabet);
std::string QrReadRefusalMessage(const QrReading& reading);

}  // namespace veilscript
