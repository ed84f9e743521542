/*
 * Opens the menu on press without calling the base handler, so no click follows.
 */
#include "controls/buttons/ActionButton.h"

ActionButton::ActionButton(QWidget *parent)
    : ImageButton(parent)
{
}

void ActionButton::mousePressEvent(QMouseEvent *)
{
    popUpMenu(menu(), QPoint(0, height() + 4));
}
