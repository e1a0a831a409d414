#pragma once

#include <QColor>
#include <QPoint>

class QPainter;
class QWidget;

namespace veilscript {

struct EtchedColours {
    QColor dark;
    QColor light;
};

// The face colour with offset taken from (dark) and added to (light) each channel, clamped.
EtchedColours EtchedColoursFor(const QColor& face, int offset);

// A groove: a dark line from start up to, not including, end, and a light line one pixel below.
// The colours come from the window's button-face colour.
void DrawEtchedLine(const QWidget& window, QPainter& painter, QPoint start, int offset, QPoint end);

}  // namespace veilscript
