#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

// The reflection under the pie: the main layer's picture upside down in the rectangle right
// below it, at half opacity. Its twins are the main slices themselves, so it follows their
// selection, labels and openings, and an empty chart's ring, without slices of its own.
class ZYRGraphReflectionHelper
{
public:
    static constexpr qreal Opacity = 0.5;

    // The reflection's place for a main layer at `mainRect`: as high, right below it.
    static QRectF reflectionRect(const QRectF &mainRect);

    // `picture` shows what lies at `pictureRect` in the view (the main layer and its margin).
    void paint(QPainter &painter, const QImage &picture, const QRectF &pictureRect, const QRectF &mainRect) const;
};
