/*
 * Paints white and, on a press, posts the stop-editing request after the normal handling.
 */
#include "controls/boxes/ZYRWhiteView.h"

#include "controls/drawing/RoundRect.h"
#include "controls/shared/StopEditing.h"

#include <QPaintEvent>
#include <QPainter>

ZYRWhiteView::ZYRWhiteView(QWidget *parent, bool rounded)
    : QWidget(parent)
    , m_rounded(rounded)
{
}

void ZYRWhiteView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the exposed rectangle is filled, and the test below measures that rectangle: a height
    // of 222 can get round corners, 221 cannot.
    const QRectF area = event->rect();
    // Only a tall area is a whole pane whose corners show.
    if (m_rounded && area.height() > 221)
        painter.fillPath(RoundRect::bezierPathWithRoundedRect(area, 5), Qt::white);
    else
        painter.fillRect(area, Qt::white);
}

void ZYRWhiteView::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    StopEditing::post();
}
