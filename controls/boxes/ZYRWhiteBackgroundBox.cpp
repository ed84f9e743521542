/*
 * Sets a near-white gradient in place of the base setup, which is not called.
 */
#include "controls/boxes/ZYRWhiteBackgroundBox.h"

#include "controls/drawing/Drawing.h"

void ZYRWhiteBackgroundBox::awakeFromInterface()
{
    setGradientStartColor(Drawing::white(1.0));
    setGradientEndColor(Drawing::white(0.99));
}
