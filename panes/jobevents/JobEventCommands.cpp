#include "panes/jobevents/JobEventCommands.h"

#include <QCoreApplication>

#include <utility>

JobEventPresenceCommand::JobEventPresenceCommand(Apply apply, QList<Place> places, bool adds, bool done)
    : QUndoCommand(adds ? QCoreApplication::translate("JobEventListController", "Add Job Event")
                        : QCoreApplication::translate("JobEventListController", "Delete Job Event"))
    , m_apply(std::move(apply))
    , m_places(std::move(places))
    , m_adds(adds)
    , m_done(done)
{
}

void JobEventPresenceCommand::undo()
{
    // A step the service did not take back is no step: the stack drops it.
    if (!m_apply(m_places, !m_adds))
        setObsolete(true);
}

void JobEventPresenceCommand::redo()
{
    if (std::exchange(m_done, false))
        return;
    if (!m_apply(m_places, m_adds))
        setObsolete(true);
}
