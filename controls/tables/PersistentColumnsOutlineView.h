#pragma once

#include "controls/tables/PersistentColumnsKeeper.h"

#include "controls/tables/ZYRMOutlineView.h"

// An outline whose visible columns, order and widths last from one run to the next. The
// column with the expand controls always stays in view.
class PersistentColumnsOutlineView : public ZYRMOutlineView
{
    Q_OBJECT

public:
    explicit PersistentColumnsOutlineView(QWidget *parent = nullptr, Defaults *defaults = nullptr);

    PersistentColumnsKeeper &columns() { return *m_keeper; }
    // Whether the top of the selected row lies within the height of the visible area.
    bool isSelectedRowVisible() const;

private:
    PersistentColumnsKeeper *m_keeper;
};
