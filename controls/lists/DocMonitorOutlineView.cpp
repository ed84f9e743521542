/*
 * Sets only the stop-editing post and the Delete key; other gestures keep their defaults.
 */
#include "controls/lists/DocMonitorOutlineView.h"

DocMonitorOutlineView::DocMonitorOutlineView(QWidget *parent)
    : EditingList<PersistentColumnsOutlineView>(parent)
{
    m_gestures.post = ListGestures::StopEditingPost::None;
    m_gestures.deleteKey = ListGestures::DeleteKey::RemoveByTableViewKeyDown;
}
