/*
 * Paints a vertical gradient from 0.92 white at the top to 0.82 at the bottom over the whole
 * viewport.
 */
#include "controls/views/GradientScrollView.h"

#include "controls/drawing/Drawing.h"

#include <QPainter>

GradientScrollView::GradientScrollView(QWidget *parent)
    : QScrollArea(parent)
    , m_top(Drawing::white(0.92))
    , m_bottom(Drawing::white(0.82))
{
    viewport()->setAutoFillBackground(false);
}

void GradientScrollView::paintEvent(QPaintEvent *)
{
    // A scroll area gets its paint events for the viewport, so the painter opens there.
    QPainter painter(viewport());
    Drawing::fillVerticalGradient(painter, QRectF(viewport()->rect()), m_top, m_bottom);
}
