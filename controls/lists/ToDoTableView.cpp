/*
 * Configures the inherited list for to-dos; the stop-editing post is left at the base's default.
 */
#include "controls/lists/ToDoTableView.h"

ToDoTableView::ToDoTableView(QWidget *parent)
    : EditingList<ZYRMTableView>(parent)
{
    m_endOfEdit = EndOfEdit::Table;
    m_gestures.emptyDoubleClick = ListGestures::EmptyDoubleClick::AddToDo;
    m_gestures.rowDoubleClick = ListGestures::RowDoubleClick::Inspector;
    m_gestures.deleteKey = ListGestures::DeleteKey::RemoveToDo;
}
