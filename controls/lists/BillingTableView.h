#pragma once

#include "controls/tables/ZYRMTableView.h"

#include <optional>

// What the billing table asks of the billing pane.
class BillingTableDelegate
{
public:
    virtual ~BillingTableDelegate() = default;
    virtual void closePopupInspector() = 0;
    virtual void showPopUpInspectorAtPoint(const QPoint &windowPoint) = 0;
    // The background of an unselected row; none leaves the table's own.
    virtual std::optional<QColor> backgroundColorForRow(int row) const = 0;
};

// The billing pane's table: rows coloured by the pane, a double-click on a selected row
// opens the pop-up inspector there.
class BillingTableView : public ZYRMTableView
{
    Q_OBJECT

public:
    using ZYRMTableView::ZYRMTableView;

    void setBillingDelegate(BillingTableDelegate *delegate) { m_delegate = delegate; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    BillingTableDelegate *m_delegate = nullptr;
    bool m_inDoubleClick = false;
};
