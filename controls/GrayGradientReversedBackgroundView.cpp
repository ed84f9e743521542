/*
 * Hands the gradient view fixed colours, bottom first, so the lighter end lies on top.
 */
#include "controls/GrayGradientReversedBackgroundView.h"

#include "controls/Drawing.h"

GrayGradientReversedBackgroundView::GrayGradientReversedBackgroundView(QWidget *parent)
    : GrayGradientBackgroundView(Drawing::white(0.82), Drawing::white(0.92), parent)
{
}
