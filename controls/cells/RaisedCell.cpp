/*
 * Fills the frame with a shadow beneath it, then strokes its outline; the shadow is switched on
 * for the fill alone, and the painter's state is restored.
 */
#include "controls/cells/RaisedCell.h"

#include "controls/drawing/ZYRShadow.h"

#include <QPainter>
#include <QPainterPath>

void drawRaisedCell(QPainter &painter, const QRectF &frame, const QColor &frameColor, const QColor &ground)
{
    QPainterPath path;
    path.addRect(frame);
    ZYRShadow::showShadowHeight(3, 5, 90, 0.6f);
    ZYRShadow::fillPath(painter, path, ground);
    ZYRShadow::hideShadow();
    painter.save();
    painter.setPen(QPen(frameColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(-1, 0, 1, 0));
    painter.restore();
}
