/*
 * Lets QTabWidget paint first, then draws the white page area over it, starting just below a
 * visible tab bar. Areas 25 high or less get none.
 */
#include "controls/tabs/WhiteBackgroundTabView.h"

#include "controls/boxes/MetalBorderView.h"

#include <QPainter>
#include <QTabBar>

WhiteBackgroundTabView::WhiteBackgroundTabView(QWidget *parent)
    : QTabWidget(parent)
{
}

void WhiteBackgroundTabView::paintEvent(QPaintEvent *event)
{
    QTabWidget::paintEvent(event);
    QRect pages = rect();
    if (tabBar()->isVisible())
        pages.setTop(tabBar()->geometry().bottom() + 1);
    QPainter painter(this);
    if (pages.height() > 25)
        MetalBorderView::drawBorderedWhite(painter, pages, true);
}
