#include "panes/jobevents/JobEventCommands.h"

#include <QCoreApplication>

JobEventChangeCommand::JobEventChangeCommand(Send send, Change change)
    : QUndoCommand(QCoreApplication::translate("JobEventListController", "Job Event Change"))
    , m_send(std::move(send))
    , m_change(std::move(change))
{
}

void JobEventChangeCommand::undo()
{
    m_send(m_change.eventId, m_change.parentId, m_change.projectId, m_change.oldValue, m_change.key);
}

void JobEventChangeCommand::redo()
{
    if (std::exchange(m_sent, false))
        return;
    m_send(m_change.eventId, m_change.parentId, m_change.projectId, m_change.newValue, m_change.key);
}

JobEventPresenceCommand::JobEventPresenceCommand(Apply apply, Place place, bool adds)
    : QUndoCommand(adds ? QCoreApplication::translate("JobEventListController", "Add Job Event")
                        : QCoreApplication::translate("JobEventListController", "Delete Job Event"))
    , m_apply(std::move(apply))
    , m_place(std::move(place))
    , m_adds(adds)
{
}

void JobEventPresenceCommand::undo()
{
    m_apply(m_place, !m_adds);
}

void JobEventPresenceCommand::redo()
{
    m_apply(m_place, m_adds);
}
