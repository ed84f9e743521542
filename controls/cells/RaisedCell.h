#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The look of a drawn cell being edited: filled with the `ground` its text is drawn on,
// over a drop shadow, framed in `frameColor` one point wider on the left and right.
void drawRaisedCell(QPainter &painter, const QRectF &frame, const QColor &frameColor, const QColor &ground);
