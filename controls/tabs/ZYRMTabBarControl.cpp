/*
 * Fixes the style and puts the cells at the bottom of a bar that may be taller than they are.
 */
#include "controls/tabs/ZYRMTabBarControl.h"

#include "controls/tabs/UnifiedGradientTabStyle.h"

ZYRMTabBarControl::ZYRMTabBarControl(QWidget *parent)
    : TabBarControl(parent)
{
    // Must succeed before any geometry is asked for, since both cell rectangles use tabStyle()
    // directly.
    setStyleNamed(UnifiedGradientTabStyle::StyleName);
    setCanCloseTabs(false);
    setMovable(false);
    setExpanding(false);
    setDrawBase(false);
}

QRectF ZYRMTabBarControl::genericCellRect() const
{
    return QRectF(tabStyle()->leftMarginForTabBarControl(), height() - CellHeight, availableCellWidth(), CellHeight);
}

QRectF ZYRMTabBarControl::cellFrame(int index) const
{
    const QRectF laidOut(tabRect(index));
    return QRectF(laidOut.x() + tabStyle()->leftMarginForTabBarControl(), height() - CellHeight, laidOut.width(), CellHeight);
}

QSize ZYRMTabBarControl::sizeHint() const
{
    return TabBarControl::sizeHint().expandedTo(QSize(0, CellHeight + 4));
}

// Moves end here, so QTabBar never sees a drag.
void ZYRMTabBarControl::mouseMoveEvent(QMouseEvent *) { }
