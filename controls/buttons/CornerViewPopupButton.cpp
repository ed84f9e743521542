/*
 * Opens a menu on press, preferring its own mini menu over the inherited one.
 */
#include "controls/buttons/CornerViewPopupButton.h"

#include <QMenu>

CornerViewPopupButton::CornerViewPopupButton(QWidget *parent)
    : ImageButton(parent)
{
}

CornerViewPopupButton::~CornerViewPopupButton()
{
    delete m_miniMenu;
}

void CornerViewPopupButton::setMiniMenu(QMenu *menu)
{
    // The button owns its mini menu, so a replaced one is deleted; setting the same one again must
    // keep it.
    if (m_miniMenu != menu)
        delete m_miniMenu;
    m_miniMenu = menu;
}

void CornerViewPopupButton::mousePressEvent(QMouseEvent *)
{
    popUpMenu(m_miniMenu ? m_miniMenu.data() : menu(), QPoint(0, height() + 4));
}
