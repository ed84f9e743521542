/*
 * Sets an almost even gradient, from 1.0 to 0.99 white.
 */
#include "controls/ZYRWhiteBackgroundBox.h"

#include "controls/Drawing.h"

void ZYRWhiteBackgroundBox::awakeFromInterface()
{
    setGradientStartColor(Drawing::white(1.0));
    setGradientEndColor(Drawing::white(0.99));
}
