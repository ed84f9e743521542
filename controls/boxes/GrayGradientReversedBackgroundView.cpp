/*
 * Only supplies two greys to the protected base constructor; the base class does the painting.
 */
#include "controls/boxes/GrayGradientReversedBackgroundView.h"

#include "controls/drawing/Drawing.h"

GrayGradientReversedBackgroundView::GrayGradientReversedBackgroundView(QWidget *parent)
    : GrayGradientBackgroundView(Drawing::white(0.82), Drawing::white(0.92), parent)
{
}
