/*
 * Declares one style that serves two roles: TabBarControl measures and draws through its
 * TabBarStyle side, while its Archivable side stores the images. The images are loaded on
 * construction and replaced when an archive is decoded.
 */
#pragma once

#include "controls/tabs/TabBarStyle.h"
#include "foundation/plist/Archivable.h"

#include <QFont>
#include <QTextOption>

// A light blue-grey gradient bar with grey gradient tabs rounded at the bottom.
class UnifiedGradientTabStyle
    : public TabBarStyle
    , public Archivable
{
public:
    UnifiedGradientTabStyle();

    // The name TabBarStyle::create() compares against; it differs from the archive class name.
    static inline const QString StyleName = QStringLiteral("UnifiedGradient");

    QString name() const override { return StyleName; }
    qreal leftMarginForTabBarControl() const override { return m_leftMargin; }
    void setLeftMarginForTabBarControl(qreal margin) override { m_leftMargin = margin; }
    // Fixed, unlike the left margin. With the default 5 on the left, a bar 300 wide leaves 300 - 5
    // - 24 = 271 for its cells.
    qreal rightMarginForTabBarControl() const override { return 24; }

    QPixmap addTabButtonImage() const override { return m_addTabButtonImage; }
    QPixmap addTabButtonPressedImage() const override { return m_addTabButtonPressedImage; }
    QPixmap addTabButtonRolloverImage() const override { return m_addTabButtonRolloverImage; }
    QPixmap closeButtonImage() const { return m_unifiedCloseButton; }

    QRectF closeButtonRectForTabCell(const TabCell &cell) const override;
    QRectF iconRectForTabCell(const TabCell &cell) const override;
    QRectF indicatorRectForTabCell(const TabCell &cell) const override;
    QRectF objectCounterRectForTabCell(const TabCell &cell) const override;
    qreal desiredWidthOfTabCell(const TabCell &cell) const override;
    qreal minimumWidthOfTabCell(const TabCell &cell) const override;

    void drawTabBar(QPainter &painter, const QWidget &bar, const QString &placeholder, const QList<TabCell> &cells) const override;
    void drawTabCell(QPainter &painter, const TabCell &cell) const override;
    void drawInteriorWithTabCell(QPainter &painter, const TabCell &cell) const;

    // The title's font and the counter's font.
    static QFont titleFont();
    static QFont countFont();
    qreal objectCounterWidth(int count) const;

    QString archiveClassName() const override { return QStringLiteral("UnifiedGradientTabStyle"); }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    static void registerArchiveClass();

private:
    // Desired and minimum width differ only in the title width passed in.
    qreal cellWidth(const TabCell &cell, qreal titleWidth) const;

    // This image's size sets the space for all three close images, so they should share one size.
    QPixmap m_unifiedCloseButton;
    QPixmap m_unifiedCloseButtonDown;
    QPixmap m_unifiedCloseButtonOver;
    QPixmap m_addTabButtonImage;
    QPixmap m_addTabButtonPressedImage;
    QPixmap m_addTabButtonRolloverImage;
    // Also moves the cells: TabBarControl adds it to each tab's laid-out position.
    qreal m_leftMargin = 5.0;
};
