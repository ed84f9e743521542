/*
 * Joins EditingList to QTableView and names the horizontal header as the one holding the columns.
 */
#pragma once

#include "controls/tables/EditingList.h"
#include <QTableView>

// The plain project table.
class ZYRTableView : public EditingList<QTableView>
{
    Q_OBJECT

public:
    explicit ZYRTableView(QWidget *parent = nullptr);

protected:
    QHeaderView *columnHeader() const override { return horizontalHeader(); }
};
