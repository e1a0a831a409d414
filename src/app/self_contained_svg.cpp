/*
 * Copies an XML stream token by token from a reader to a writer, passing on elements, namespace
 * declarations, attributes and text, and leaving out whatever could pull in other content.
 */
#include "app/self_contained_svg.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace veilscript {

QByteArray SelfContainedSvg(const QByteArray& svg) {
    QXmlStreamReader reader(svg);
    QByteArray plain;
    QXmlStreamWriter writer(&plain);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                if (reader.name() == QLatin1String("image")) {
                    // Consumes everything up to the matching end tag, so no EndElement for it
                    // reaches the writer, where it would close the parent too early. The test uses
                    // the local name, so <svg:image> goes as well.
                    reader.skipCurrentElement();
                    break;
                }
                writer.writeStartElement(reader.qualifiedName().toString());
                // The reader keeps xmlns declarations apart from attributes(); without this copy,
                // a prefix such as xlink: would be unbound in the output.
                for (const QXmlStreamNamespaceDeclaration& declaration : reader.namespaceDeclarations()) {
                    const QString prefix = declaration.prefix().toString();
                    writer.writeAttribute(
                        prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                        declaration.namespaceUri().toString());
                }
                for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                    writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
                }
                break;
            }
            case QXmlStreamReader::EndElement:
                writer.writeEndElement();
                break;
            case QXmlStreamReader::Characters:
                if (reader.isCDATA()) {
                    writer.writeCDATA(reader.text().toString());
                } else {
                    writer.writeCharacters(reader.text().toString());
                }
                break;
            // Reported for an entity the reader could not resolve; the whole picture is given up.
            case QXmlStreamReader::EntityReference:
                return {};
            default:  // the document type, comments, processing instructions: nothing to draw
                break;
        }
    }
    // An error may surface after much has been written, as in a truncated file, so the partial
    // copy is dropped.
    if (reader.hasError()) return {};
    return plain;
}

}  // namespace veilscript
