#pragma once

#include "controls/tabs/TabBarControl.h"

// The program's tab bar: the "UnifiedGradient" style, no close buttons, and tabs that
// cannot be dragged out or reordered. Its cells are 22 points high at the bottom of
// the bar.
class ZYRMTabBarControl : public TabBarControl
{
    Q_OBJECT

public:
    explicit ZYRMTabBarControl(QWidget *parent = nullptr);

    static constexpr int CellHeight = 22;
    QRectF genericCellRect() const;
    QRectF cellFrame(int index) const override;
    QSize sizeHint() const override;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
};
