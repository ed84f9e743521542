#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QAbstractItemView;
class QPainter;

namespace EmptyMessage {

// The box of the message centred in the area, or an empty rectangle when the area is
// not wider and taller than the text.
QRectF boxForMessage(const QRectF &area, const QString &message);

// Fills the area with the background, then draws the message embossed in a rounded
// grey box at its centre when it fits.
void draw(QPainter &painter, const QRectF &area, const QString &message, const QColor &background);

// Draws the message over the view's viewport when the view has no rows and a message;
// answers whether it did (the view's own drawing is then left out).
bool paintIfEmpty(QAbstractItemView &view, const QString &message);

} // namespace EmptyMessage
