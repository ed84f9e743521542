#include "reports/charts/ZYRGraphReflectionHelper.h"

#include <QPainter>

QRectF ZYRGraphReflectionHelper::reflectionRect(const QRectF &mainRect)
{
    return QRectF(mainRect.left(), mainRect.bottom(), mainRect.width(), mainRect.height());
}

void ZYRGraphReflectionHelper::paint(QPainter &painter, const QImage &picture, const QRectF &pictureRect, const QRectF &mainRect) const
{
    const QRectF reflection = reflectionRect(mainRect);
    // Only the band of the picture that lands in the reflection, so that a frame copies no
    // more than it shows.
    const QRectF shown = QRectF(reflection.left(), mainRect.bottom() - reflection.height(), reflection.width(), reflection.height()).intersected(pictureRect);
    if (shown.isEmpty() || pictureRect.isEmpty())
        return;
    const qreal sx = picture.width() / pictureRect.width(), sy = picture.height() / pictureRect.height();
    const QRectF source((shown.x() - pictureRect.x()) * sx, (shown.y() - pictureRect.y()) * sy, shown.width() * sx, shown.height() * sy);
    painter.save();
    painter.setClipRect(reflection, Qt::IntersectClip);
    painter.setOpacity(painter.opacity() * Opacity);
    // Mirrored about the main layer's bottom edge.
    painter.translate(0, 2 * mainRect.bottom());
    painter.scale(1, -1);
    painter.drawImage(shown, picture, source);
    painter.restore();
}
