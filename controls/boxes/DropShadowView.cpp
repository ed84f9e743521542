/*
 * Fills the whole view with white through ZYRShadow, on a translucent widget.
 */
#include "controls/boxes/DropShadowView.h"

#include "controls/drawing/ZYRShadow.h"

#include <QPainter>
#include <QPainterPath>

DropShadowView::DropShadowView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void DropShadowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPainterPath area;
    area.addRect(QRectF(rect()));
    // The shadow is shared state: set before the fill, and hidden afterwards so that later drawing
    // does without it.
    ZYRShadow::showShadowHeight(3, 5, 0, 0);
    ZYRShadow::fillPath(painter, area, Qt::white);
    ZYRShadow::hideShadow();
}
