#pragma once

#include "controls/tabs/TabBarStyle.h"

#include <QTabBar>

#include <memory>

// A tab bar drawn by a pluggable style chosen by name. Tabs can carry an object count
// and a busy indicator. Without a style it draws as a plain tab bar.
class TabBarControl : public QTabBar
{
    Q_OBJECT

public:
    explicit TabBarControl(QWidget *parent = nullptr);
    ~TabBarControl() override;

    // False, keeping the current style, for a name no style answers to.
    bool setStyleNamed(const QString &name);
    QString styleName() const;
    TabBarStyle *tabStyle() const { return m_style.get(); }

    bool canCloseTabs() const { return tabsClosable(); }
    void setCanCloseTabs(bool can) { setTabsClosable(can); }

    void setTabObjectCount(int index, int count);
    int tabObjectCount(int index) const;
    void setTabIndicatorVisible(int index, bool visible);
    bool isTabIndicatorVisible(int index) const;

    // The width the tabs share: the bar less the style's margins.
    qreal availableCellWidth() const;
    // Where the tab cells are drawn, in the bar's coordinates.
    virtual QRectF cellFrame(int index) const;
    QList<TabCell> cells() const;

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TabCell cellForIndex(int index, bool measuring) const;
    QMouseEvent shifted(const QMouseEvent &event) const;

    std::unique_ptr<TabBarStyle> m_style;
    int m_hoverIndex = -1;
};
