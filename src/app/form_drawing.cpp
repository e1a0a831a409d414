/*
 * Draws a groove as two one-pixel lines, one darker and one lighter than the button face, reading
 * the palette at each call so that a changed theme shows at the next paint.
 */
#include "app/form_drawing.h"

#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QWidget>
#include <algorithm>

namespace veilscript {

namespace {

// A face channel of 240 raised by 40 would give 280, outside the 0 to 255 QColor accepts; it
// becomes 255.
int ClampChannel(int value) { return std::clamp(value, 0, 255); }

QColor Shifted(const QColor& face, int offset) {
    return QColor(ClampChannel(face.red() + offset), ClampChannel(face.green() + offset),
                  ClampChannel(face.blue() + offset));
}

// Qt includes a line's end point; the groove stops one pixel short of it.
void DrawLineExcludingEnd(QPainter& painter, const QColor& colour, QPoint start, QPoint end) {
    painter.setPen(QPen(colour, 1));
    // The sign of each distance: from (24, y) to (240, y) the step is (1, 0), so the last pixel is
    // 239.
    const QPoint step(end.x() > start.x() ? 1 : (end.x() < start.x() ? -1 : 0),
                      end.y() > start.y() ? 1 : (end.y() < start.y() ? -1 : 0));
    // With a zero step, drawLine would still paint one pixel.
    if (start == end) {
        return;
    }
    painter.drawLine(start, end - step);
}

}  // namespace

EtchedColours EtchedColoursFor(const QColor& face, int offset) {
    return {Shifted(face, -offset), Shifted(face, offset)};
}

// The painter's pen is left at the light colour.
void DrawEtchedLine(const QWidget& window, QPainter& painter, QPoint start, int offset, QPoint end) {
    const EtchedColours colours = EtchedColoursFor(window.palette().color(QPalette::Button), offset);
    const QPoint below(0, 1);
    DrawLineExcludingEnd(painter, colours.dark, start, end);
    DrawLineExcludingEnd(painter, colours.light, start + below, end + below);
}

}  // namespace veilscript
