#include "controls/drawing/Drawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace Drawing {

namespace {
    QLinearGradient verticalGradient(const QRectF &rect, const QColor &top, const QColor &bottom)
    {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        return gradient;
    }
} // namespace

void fillVerticalGradient(QPainter &painter, const QRectF &rect, const QColor &top, const QColor &bottom)
{
    if (!rect.isEmpty())
        painter.fillRect(rect, verticalGradient(rect, top, bottom));
}

void fillVerticalGradient(QPainter &painter, const QPainterPath &path, const QColor &top, const QColor &bottom)
{
    if (!path.isEmpty())
        painter.fillPath(path, verticalGradient(path.boundingRect(), top, bottom));
}

void drawEngravedText(QPainter &painter, const QRectF &rect, int alignment, const QString &text, const QFont &font, const QColor &lightColor,
                      const QColor &darkColor, const QPointF &lightOffset)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(lightColor);
    painter.drawText(rect.translated(lightOffset), alignment, text);
    painter.setPen(darkColor);
    painter.drawText(rect, alignment, text);
    painter.restore();
}

void drawPixmapCentred(QPainter &painter, const QRect &rect, const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return;
    QRect target(QPoint(), pixmap.size());
    target.moveCenter(rect.center());
    painter.drawPixmap(target, pixmap);
}

QColor white(qreal whiteness, qreal alpha)
{
    return QColor::fromRgbF(float(whiteness), float(whiteness), float(whiteness), float(alpha));
}

} // namespace Drawing
