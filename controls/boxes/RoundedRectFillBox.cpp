/*
 * Fills one rounded path with a gradient and then strokes the same path, so fill and outline share
 * their edge.
 */
#include "controls/boxes/RoundedRectFillBox.h"

#include "controls/drawing/Drawing.h"
#include "controls/drawing/RoundRect.h"

#include <QPainter>

RoundedRectFillBox::RoundedRectFillBox(QWidget *parent)
    : QFrame(parent)
    , m_top(Drawing::white(1.0, 0.9))
    , m_bottom(Drawing::white(1.0))
{
}

void RoundedRectFillBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-wide pen on whole pixels, which keeps the straight edges
    // sharp under antialiasing.
    const QPainterPath shape = RoundRect::bezierPathWithRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
    Drawing::fillVerticalGradient(painter, shape, m_top, m_bottom);
    painter.setPen(Qt::gray);
    painter.drawPath(shape);
}
