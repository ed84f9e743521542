/*
 * Builds closed rounded-rectangle outlines for QPainter, either added to a path the caller already
 * has or as a path of their own.
 */
#include "controls/drawing/RoundRect.h"

#include <algorithm>

namespace RoundRect {

void appendBezierPathWithRoundedRect(QPainterPath &path, const QRectF &rect, qreal radius)
{
    if (rect.isEmpty())
        return;
    if (radius <= 0) {
        path.addRect(rect);
        return;
    }
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    const qreal d = 2 * r;
    path.moveTo(rect.center().x(), rect.top());
    // arcTo() first draws a line from the current point to the start of its arc, so the straight
    // edges need no calls. The order top left, bottom left, bottom right, top right has to stay.
    path.arcTo(QRectF(rect.left(), rect.top(), d, d), 90, 90);
    path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 180, 90);
    path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 270, 90);
    path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 0, 90);
    path.closeSubpath();
}

QPainterPath bezierPathWithRoundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    appendBezierPathWithRoundedRect(path, rect, radius);
    return path;
}

} // namespace RoundRect
