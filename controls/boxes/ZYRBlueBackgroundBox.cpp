/*
 * Recolours the inherited gradient strip; each colour switch sets both gradient ends and then
 * calls update(), because the base setters do not redraw.
 */
#include "controls/boxes/ZYRBlueBackgroundBox.h"

#include "controls/drawing/Drawing.h"

ZYRBlueBackgroundBox::ZYRBlueBackgroundBox(QWidget *parent)
    : ZYRGrayBackgroundBox(parent)
{
    turnToBlueBackground();
}

void ZYRBlueBackgroundBox::awakeFromInterface()
{
    // The base version is not called, as it would put the grey gradient back over the blue set in
    // the constructor.
    turnToBlueBackground();
}

void ZYRBlueBackgroundBox::turnToBlueBackground()
{
    setGradientStartColor(QColor::fromRgbF(0.55f, 0.83f, 0.96f));
    setGradientEndColor(QColor::fromRgbF(0.33f, 0.58f, 0.87f));
    update();
}

void ZYRBlueBackgroundBox::turnToGrayBackground()
{
    setGradientStartColor(Drawing::white(0.92));
    setGradientEndColor(Drawing::white(0.82));
    update();
}

void ZYRBlueBackgroundBox::turnToOrangeBackground()
{
    setGradientStartColor(QColor::fromRgbF(0.99f, 0.61f, 0.01f));
    setGradientEndColor(QColor::fromRgbF(1.0f, 0.47f, 0.07f));
    update();
}
