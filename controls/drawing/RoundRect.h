#pragma once

#include <QPainterPath>
#include <QRectF>

// Rounded-rectangle paths. The radius is limited to half the smaller side, so a radius
// beyond half the height gives half circles at the ends.
namespace RoundRect {

// Appends the shape: nothing for an empty rectangle, the plain rectangle for a radius of
// 0 or less; otherwise four corner arcs starting at the middle of the top edge, closed.
void appendBezierPathWithRoundedRect(QPainterPath &path, const QRectF &rect, qreal radius);

// A new path of that shape.
QPainterPath bezierPathWithRoundedRect(const QRectF &rect, qreal radius);

} // namespace RoundRect
