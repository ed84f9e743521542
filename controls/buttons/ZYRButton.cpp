/*
 * Keeps the button's stored size, its square geometry and its image size in step with each other.
 */
#include "controls/buttons/ZYRButton.h"

ZYRButton::ZYRButton(QWidget *parent)
    : ImageButton(parent)
{
    setControlSize(Regular);
}

void ZYRButton::setControlSize(uint size)
{
    m_controlSize = size;
    const int side = sideForControlSize(size);
    setGeometry(0, 0, side, side);
    setImageSize(QSize(side, side));
}
