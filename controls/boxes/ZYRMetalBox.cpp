#include "controls/boxes/ZYRMetalBox.h"

#include <QPainter>

ZYRMetalBox::ZYRMetalBox(QWidget *parent)
    : QFrame(parent)
{
    setContentsMargins(1, 1, 1, 1);
}

void ZYRMetalBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect();
    // The white lines sit outside the frame, so the frame looks cut into the window.
    painter.setPen(Qt::darkGray);
    painter.drawRect(r.adjusted(1, 0, -2, -2));
    painter.setPen(Qt::white);
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}
