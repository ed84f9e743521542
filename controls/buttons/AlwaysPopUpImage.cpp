/*
 * Bypasses the base class's arrow test, so a press anywhere opens the menu.
 */
#include "controls/buttons/AlwaysPopUpImage.h"

#include <QMenu>

void AlwaysPopUpImage::mousePressEvent(QMouseEvent *)
{
    popUpMenu(menu(), QPoint(0, height()));
}
