#pragma once

#include <QColor>
#include <QPointF>

class QBrush;
class QPainter;
class QPainterPath;

// A drop shadow: its colour, blur radius and offset (positive y goes down the screen).
// A transparent colour draws nothing.
struct ShadowStyle
{
    QColor color = Qt::transparent;
    qreal blurRadius = 0;
    QPointF offset;

    bool isVisible() const { return color.isValid() && color.alpha() > 0; }
};

// Draws the shadow that `shape` casts with the style, under where the shape will be
// drawn; the painter's transform applies to shape and offset alike.
void drawShadow(QPainter &painter, const QPainterPath &shape, const ShadowStyle &style);

// The shared drawing shadow of the drawn controls: they set it before drawing their
// shadowed background and clear it afterwards. QPainter has no shadow state, so the
// drawing goes through fillPath(), which casts the current shadow under the shape.
class ZYRShadow
{
public:
    ZYRShadow() = delete;

    // Dark grey, blurred by `radius`, `height` below. Azimuth and ka change nothing.
    static void showShadowHeight(int height, int radius, int azimuth, float ka);
    static void hideShadow();
    // Dark grey, blur 13, 7 below.
    static void defaultShadow();

    static ShadowStyle current();

    // The current shadow under the shape, then the shape filled with the brush.
    static void fillPath(QPainter &painter, const QPainterPath &shape, const QBrush &brush);
};
