#pragma once

#include "controls/tables/EditingList.h"
#include "controls/tables/PersistentColumnsOutlineView.h"

#include <QPersistentModelIndex>

// The job event outline: its columns kept, the non-billable column hidden at first, guarded
// columns shown only as the permission rules allow.
class JobEventOutlineView : public EditingList<PersistentColumnsOutlineView>
{
    Q_OBJECT

public:
    explicit JobEventOutlineView(QWidget *parent = nullptr);

    // Whether a cell's editor is open.
    bool isEditingCell() const { return state() == EditingState; }

    using EditingList<PersistentColumnsOutlineView>::edit;
    void setModel(QAbstractItemModel *model) override;
    void reset() override;

Q_SIGNALS:
    // A cell's editor closed and no other opened in its place (Tab opens the next cell's),
    // or the edited row went away with a new list, its removal or a new layout without it.
    void cellEditingEnded();

protected:
    QHeaderView *columnHeader() const override { return header(); }
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    QPersistentModelIndex m_editedCell;
    QMetaObject::Connection m_rowsRemoved;
    QMetaObject::Connection m_layoutChanged;
    // The edited row is being removed: the edit ends once the model has removed it.
    bool m_endsWithRemoval = false;
};
