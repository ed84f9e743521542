#include "controls/lists/JobEventOutlineView.h"

JobEventOutlineView::JobEventOutlineView(QWidget *parent)
    : EditingList<PersistentColumnsOutlineView>(parent)
{
    m_endOfEdit = EndOfEdit::JobEventOutline;
    m_gestures.before = ListGestures::BeforeClick::JobEventDrawer;
    m_gestures.emptyDoubleClick = ListGestures::EmptyDoubleClick::AddJobEvent;
    m_gestures.rowDoubleClick = ListGestures::RowDoubleClick::Inspector;
    m_gestures.deleteKey = ListGestures::DeleteKey::DeleteJobEvent;
    m_gestures.keysToCellBeingEdited = true;
    m_gestures.keysToWindowWithChildWindows = true;
    columns().setAutosaveName(QStringLiteral("SavedJobEventOutlineView"));
    columns().setHiddenOnFirstLaunch({QStringLiteral("nonBillable")});
    columns().setChecksPermissions(true);
}

void JobEventOutlineView::setModel(QAbstractItemModel *model)
{
    disconnect(m_rowsRemoved);
    disconnect(m_layoutChanged);
    EditingList<PersistentColumnsOutlineView>::setModel(model);
    if (model) {
        m_rowsRemoved = connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
            if (std::exchange(m_endsWithRemoval, false))
                Q_EMIT cellEditingEnded();
        });
        // A new layout can drop the edited row without removing it (a group's new copy
        // lacking the child): its editor has no index left to close by, so the edit ends
        // here and the editor is released with the other orphans.
        m_layoutChanged = connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
            if (!isEditingCell() || m_editedCell.isValid())
                return;
            setState(NoState);
            updateEditorGeometries();
            Q_EMIT cellEditingEnded();
        });
    }
}

bool JobEventOutlineView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool editing = EditingList<PersistentColumnsOutlineView>::edit(index, trigger, event);
    if (editing && isEditingCell())
        m_editedCell = index;
    return editing;
}

void JobEventOutlineView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    EditingList<PersistentColumnsOutlineView>::closeEditor(editor, hint);
    if (!isEditingCell() && !m_endsWithRemoval)
        Q_EMIT cellEditingEnded();
}

void JobEventOutlineView::reset()
{
    const bool editing = isEditingCell();
    EditingList<PersistentColumnsOutlineView>::reset();
    // A new list drops every editor.
    if (editing) {
        setState(NoState);
        Q_EMIT cellEditingEnded();
    }
}

void JobEventOutlineView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // The edited row, or the group holding it, goes: its editor closes without a commit,
    // as its typing has no row left to go to.
    const auto removed = [&](const QModelIndex &row) { return row.isValid() && row.parent() == parent && row.row() >= start && row.row() <= end; };
    if (isEditingCell() && (removed(m_editedCell) || removed(m_editedCell.parent()))) {
        m_endsWithRemoval = true;
        if (QWidget *editor = indexWidget(m_editedCell))
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (isEditingCell())
            setState(NoState);
    }
    EditingList<PersistentColumnsOutlineView>::rowsAboutToBeRemoved(parent, start, end);
}
