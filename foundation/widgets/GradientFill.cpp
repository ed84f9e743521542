#include "foundation/widgets/GradientFill.h"

#include <QPainter>

void drawGradientInRect(QPainter &painter, const QRectF &rect, const QColor &startColor, const QColor &endColor)
{
    const int bands = int(rect.height());
    if (bands < 1)
        return;
    const QColor start = startColor.toRgb();
    const QColor end = endColor.toRgb();
    const float startComponents[4] = {start.redF(), start.greenF(), start.blueF(), start.alphaF()};
    const float steps[4] = {
        (end.redF() - start.redF()) / float(bands),
        (end.greenF() - start.greenF()) / float(bands),
        (end.blueF() - start.blueF()) / float(bands),
        (end.alphaF() - start.alphaF()) / float(bands),
    };
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int i = 0; i < bands; ++i) {
        float c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = startComponents[k] + float(i) * steps[k];
        const QRectF band(rect.left(), rect.bottom() - float(i + 1), rect.width(), 1.0);
        painter.fillRect(band, QColor::fromRgbF(c[0], c[1], c[2], c[3]));
    }
    painter.restore();
}
