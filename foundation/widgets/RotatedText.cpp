#include "foundation/widgets/RotatedText.h"

#include <QPainter>
#include <QTextLayout>

void drawString(QPainter &painter, const QString &text, const QTextCharFormat &format, qreal degrees, const QPointF &point)
{
    QTextLayout layout(text, format.font());
    QTextLayout::FormatRange range{0, int(text.size()), format};
    layout.setFormats({range});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return;
    }
    line.setLineWidth(1e6);
    layout.endLayout();

    // The first glyph's origin: the line's position plus its baseline.
    const QPointF origin(line.x(), line.y() + line.ascent());

    painter.save();
    painter.translate(point);
    // Positive angles turn counter-clockwise on screen, where y grows downwards.
    painter.rotate(-degrees);
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        painter.setPen(format.foreground().color());
    layout.draw(&painter, -origin);
    painter.restore();
}
