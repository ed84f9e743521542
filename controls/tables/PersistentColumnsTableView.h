#pragma once

#include "controls/tables/ListController.h"
#include "controls/tables/PersistentColumnsKeeper.h"

#include "controls/tables/ZYRMTableView.h"

// A table whose visible columns, order and widths last from one run to the next.
class PersistentColumnsTableView : public ZYRMTableView
{
    Q_OBJECT

public:
    explicit PersistentColumnsTableView(QWidget *parent = nullptr, Defaults *defaults = nullptr);

    PersistentColumnsKeeper &columns() { return *m_keeper; }
    void setKeyDownTarget(ListController *target) { m_keyDownTarget = target; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    PersistentColumnsKeeper *m_keeper;
    ListController *m_keyDownTarget = nullptr;
};
