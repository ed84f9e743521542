/*
 * Paints a strip in two fills of one opaque colour: a vertical gradient over its top part and a
 * flat block below.
 */
#include "reports/charts/ZYRShadedLayerHelper.h"

#include <QLinearGradient>
#include <QPainter>

void ZYRShadedLayerHelper::paint(QPainter &painter, const QRectF &rect) const
{
    // For a rect 100 high the fade covers the top 20, and the solid fill starts at 18.
    const qreal band = ReflectionFraction * rect.height();
    const QColor solid(m_gradientColor.red(), m_gradientColor.green(), m_gradientColor.blue());
    const QRectF fade(rect.left(), rect.top(), rect.width(), band);
    QLinearGradient gradient(fade.bottomLeft(), fade.topLeft());
    gradient.setColorAt(0, solid);
    gradient.setColorAt(1, QColor(solid.red(), solid.green(), solid.blue(), 0));
    painter.fillRect(fade, gradient);
    // Two points into the band, so that no seam shows between them.
    painter.fillRect(QRectF(rect.left(), rect.top() + band - 2, rect.width(), rect.height() - band + 2), solid);
}
