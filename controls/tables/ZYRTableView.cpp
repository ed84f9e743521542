/*
 * Sets up the shared EditingList behaviour for projects; the choices are made once, in the
 * constructor, through inherited members.
 */
#include "controls/tables/ZYRTableView.h"

ZYRTableView::ZYRTableView(QWidget *parent)
    : EditingList<QTableView>(parent)
{
    m_endOfEdit = EndOfEdit::Table;
    m_gestures.post = ListGestures::StopEditingPost::Anonymous;
    m_gestures.before = ListGestures::BeforeClick::ProjectDrawer;
    m_gestures.emptyDoubleClick = ListGestures::EmptyDoubleClick::AddProject;
}
