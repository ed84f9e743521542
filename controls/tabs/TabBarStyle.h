#pragma once

#include "controls/tabs/TabCell.h"

#include <QList>
#include <QPixmap>

#include <memory>

class QPainter;
class QWidget;

// A drawing style of TabBarControl: it measures tabs and draws the bar and its tabs.
class TabBarStyle
{
public:
    virtual ~TabBarStyle() = default;

    virtual QString name() const = 0;
    virtual qreal leftMarginForTabBarControl() const = 0;
    virtual void setLeftMarginForTabBarControl(qreal margin) = 0;
    virtual qreal rightMarginForTabBarControl() const = 0;

    virtual QPixmap addTabButtonImage() const = 0;
    virtual QPixmap addTabButtonPressedImage() const = 0;
    virtual QPixmap addTabButtonRolloverImage() const = 0;

    // Empty rectangles for parts the cell does not have.
    virtual QRectF closeButtonRectForTabCell(const TabCell &cell) const = 0;
    virtual QRectF iconRectForTabCell(const TabCell &cell) const = 0;
    virtual QRectF indicatorRectForTabCell(const TabCell &cell) const = 0;
    virtual QRectF objectCounterRectForTabCell(const TabCell &cell) const = 0;
    virtual qreal desiredWidthOfTabCell(const TabCell &cell) const = 0;
    virtual qreal minimumWidthOfTabCell(const TabCell &cell) const = 0;

    // The whole bar: background, then the cells (or the placeholder without tabs).
    virtual void drawTabBar(QPainter &painter, const QWidget &bar, const QString &placeholder, const QList<TabCell> &cells) const = 0;
    virtual void drawTabCell(QPainter &painter, const TabCell &cell) const = 0;

    // The style of that name; null for a name no style answers to.
    static std::unique_ptr<TabBarStyle> create(const QString &name);
};
