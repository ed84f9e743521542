#pragma once

#include "controls/tables/EditingList.h"
#include "controls/tables/PersistentColumnsOutlineView.h"

// The job event outline: its columns kept, the non-billable column hidden at first, guarded
// columns shown only as the permission rules allow.
class JobEventOutlineView : public EditingList<PersistentColumnsOutlineView>
{
    Q_OBJECT

public:
    explicit JobEventOutlineView(QWidget *parent = nullptr);

    // Whether a cell's editor is open.
    bool isEditingCell() const { return state() == EditingState; }

Q_SIGNALS:
    // A cell's editor closed and no other opened in its place (Tab opens the next cell's).
    void cellEditingEnded();

protected:
    QHeaderView *columnHeader() const override { return header(); }
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
};
