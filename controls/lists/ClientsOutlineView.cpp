#include "controls/lists/ClientsOutlineView.h"

ClientsOutlineView::ClientsOutlineView(QWidget *parent)
    : EditingList<QTreeView>(parent)
{
    m_gestures.rowDoubleClick = ListGestures::RowDoubleClick::Inspector;
}
