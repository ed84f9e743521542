#pragma once

#include <QPointF>
#include <QString>
#include <QTextCharFormat>

class QPainter;

// Draws the text with the character format over all of it, rotated by `degrees`
// counter-clockwise about `point`, with the first glyph's origin (on the baseline) on
// the point.
void drawString(QPainter &painter, const QString &text, const QTextCharFormat &format, qreal degrees, const QPointF &point);
