#include "reports/charts/ZYRGraphReflectionHelper.h"

#include <QPainter>

QRectF ZYRGraphReflectionHelper::reflectionRect(const QRectF &mainRect)
{
    return QRectF(mainRect.left(), mainRect.bottom(), mainRect.width(), mainRect.height());
}

void ZYRGraphReflectionHelper::paint(QPainter &painter, const QImage &picture, const QRectF &pictureRect, const QRectF &mainRect) const
{
    painter.save();
    painter.setClipRect(reflectionRect(mainRect), Qt::IntersectClip);
    painter.setOpacity(painter.opacity() * Opacity);
    // Mirrored about the main layer's bottom edge.
    painter.translate(0, 2 * mainRect.bottom());
    painter.scale(1, -1);
    painter.drawImage(pictureRect, picture);
    painter.restore();
}
