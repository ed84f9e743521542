/*
 * Joins the shared editing behaviour to a table with persistent columns, supplying the table's
 * horizontalHeader() as the column header.
 */
#pragma once

#include "controls/tables/EditingList.h"
#include "controls/tables/PersistentColumnsTableView.h"

// The quick-timer list.
class QuickTimerTableView : public EditingList<PersistentColumnsTableView>
{
    Q_OBJECT

public:
    explicit QuickTimerTableView(QWidget *parent = nullptr);

protected:
    QHeaderView *columnHeader() const override { return horizontalHeader(); }
};
