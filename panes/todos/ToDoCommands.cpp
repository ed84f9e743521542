/*
 * Replays an edit or a presence change through the callback given to the command. QUndoStack::push
 * calls redo at once; m_sent absorbs that call and is cleared, so later redos do send.
 */
#include "panes/todos/ToDoCommands.h"

#include <QCoreApplication>

ToDoChangeCommand::ToDoChangeCommand(Send send, Change change)
    : QUndoCommand(QCoreApplication::translate("ToDoController", "To Do Change"))
    , m_send(std::move(send))
    , m_change(std::move(change))
{
}

void ToDoChangeCommand::undo()
{
    m_send(m_change.toDoId, m_change.oldValue, m_change.key, m_change.projectId);
}

void ToDoChangeCommand::redo()
{
    if (m_sent) {
        m_sent = false;
        return;
    }
    m_send(m_change.toDoId, m_change.newValue, m_change.key, m_change.projectId);
}

ToDoPresenceCommand::ToDoPresenceCommand(Apply apply, Place place, bool adds)
    : QUndoCommand(adds ? QCoreApplication::translate("ToDoController", "Add To Do") : QCoreApplication::translate("ToDoController", "Delete To Do"))
    , m_apply(std::move(apply))
    , m_place(std::move(place))
    , m_adds(adds)
{
}

void ToDoPresenceCommand::undo()
{
    // The opposite of what was done: undoing an addition (m_adds true) applies false, undoing a
    // deletion applies true.
    m_apply(m_place, !m_adds);
}

void ToDoPresenceCommand::redo()
{
    if (m_sent) {
        m_sent = false;
        return;
    }
    m_apply(m_place, m_adds);
}
