// An SVG picture from outside, made self-contained before Qt's renderer sees it: whatever the
// bytes, what comes out is well-formed XML without a document type, processing instructions or
// any <image>, and making it self-contained again changes nothing.

#include "app/self_contained_svg.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray svg(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray plain = veilscript::SelfContainedSvg(svg);
    if (plain.isEmpty()) return 0;
    QXmlStreamReader reader(plain);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        Require(token != QXmlStreamReader::DTD && token != QXmlStreamReader::ProcessingInstruction &&
                token != QXmlStreamReader::EntityReference);
        if (token == QXmlStreamReader::StartElement) Require(reader.name() != QLatin1String("image"));
    }
    Require(!reader.hasError());
    Require(veilscript::SelfContainedSvg(plain) == plain);
    return 0;
}
