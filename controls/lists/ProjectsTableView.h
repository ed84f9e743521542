#pragma once

#include "controls/tables/EditingList.h"
#include "controls/tables/PersistentColumnsTableView.h"

// The project table: its columns kept, the client and balance columns hidden at first.
class ProjectsTableView : public EditingList<PersistentColumnsTableView>
{
    Q_OBJECT

public:
    explicit ProjectsTableView(QWidget *parent = nullptr);

protected:
    QHeaderView *columnHeader() const override { return horizontalHeader(); }
};
