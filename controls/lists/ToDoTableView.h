/*
 * Joins the editing behaviour of EditingList to a ZYRMTableView, giving it the table's horizontal
 * header as column header.
 */
#pragma once

#include "controls/tables/EditingList.h"
#include "controls/tables/ZYRMTableView.h"

// The to-do table.
class ToDoTableView : public EditingList<ZYRMTableView>
{
    Q_OBJECT

public:
    explicit ToDoTableView(QWidget *parent = nullptr);

protected:
    QHeaderView *columnHeader() const override { return horizontalHeader(); }
};
