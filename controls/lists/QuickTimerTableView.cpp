/*
 * Configures the inherited list for quick timers; double-clicking a row keeps the base's default,
 * as no gesture is set.
 */
#include "controls/lists/QuickTimerTableView.h"

QuickTimerTableView::QuickTimerTableView(QWidget *parent)
    : EditingList<PersistentColumnsTableView>(parent)
{
    m_endOfEdit = EndOfEdit::Table;
    m_gestures.post = ListGestures::StopEditingPost::None;
    m_gestures.emptyDoubleClick = ListGestures::EmptyDoubleClick::NewTimedEvent;
    m_gestures.deleteKey = ListGestures::DeleteKey::RemoveEvent;
}
