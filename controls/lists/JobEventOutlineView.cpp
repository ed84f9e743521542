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

void JobEventOutlineView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    EditingList<PersistentColumnsOutlineView>::closeEditor(editor, hint);
    if (!isEditingCell())
        Q_EMIT cellEditingEnded();
}
