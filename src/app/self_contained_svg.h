#pragma once

#include <QByteArray>

namespace veilscript {

// An SVG picture as plain SVG that names nothing outside itself: no document type (and so no
// entities), no processing instructions, no <image> (which Qt's renderer would load from any
// path or data it names). Empty when the bytes are no well-formed XML.
QByteArray SelfContainedSvg(const QByteArray& svg);

}  // namespace veilscript
