#include "controls/lists/ClientsOutlineView.h"

ClientsOutlineView::ClientsOutlineView(QWidget *parent)
    : EditingList<QTreeView>(parent)
{
    m_gestures.rowDoubleClick = ListGestures::RowDoubleClick::Inspector;
    // Delete goes to the controller, which asks before anything is deleted.
    m_gestures.deleteKey = ListGestures::DeleteKey::RemoveByTableViewKeyDown;
}
