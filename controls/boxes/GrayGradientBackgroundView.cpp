/*
 * Fills the view with a vertical gradient between two colours set at construction; without colours
 * given, it runs from 0.82 white at the top to 1.0 at the bottom.
 */
#include "controls/boxes/GrayGradientBackgroundView.h"

#include "controls/drawing/Drawing.h"

#include <QPainter>

GrayGradientBackgroundView::GrayGradientBackgroundView(QWidget *parent)
    : GrayGradientBackgroundView(Drawing::white(1.0), Drawing::white(0.82), parent)
{
}

// Takes the bottom colour first, while fillVerticalGradient() is given the top first.
GrayGradientBackgroundView::GrayGradientBackgroundView(const QColor &bottom, const QColor &top, QWidget *parent)
    : QWidget(parent)
    , m_bottom(bottom)
    , m_top(top)
{
    setFocusPolicy(Qt::NoFocus);
}

void GrayGradientBackgroundView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Drawing::fillVerticalGradient(painter, QRectF(rect()), m_top, m_bottom);
}
