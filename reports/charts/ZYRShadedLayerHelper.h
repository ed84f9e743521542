#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The floor over the reflection: its top fifth fades from clear at the top into the floor
// colour, which fills the rest, so the reflection disappears into the chart's background.
class ZYRShadedLayerHelper
{
public:
    static constexpr qreal ReflectionFraction = 0.2;

    QColor gradientColor() const { return m_gradientColor; }
    void setGradientColor(const QColor &color) { m_gradientColor = color; }

    void paint(QPainter &painter, const QRectF &rect) const;

private:
    QColor m_gradientColor = Qt::black;
};
