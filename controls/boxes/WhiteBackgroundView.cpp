/*
 * Fills its whole rectangle white on every paint and takes focus by neither click nor Tab.
 */
#include "controls/boxes/WhiteBackgroundView.h"

#include <QPainter>

WhiteBackgroundView::WhiteBackgroundView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void WhiteBackgroundView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::white);
}
