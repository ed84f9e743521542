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
    m_apply(m_places, !m_adds);
}

void JobEventPresenceCommand::redo()
{
    if (std::exchange(m_done, false))
        return;
    m_apply(m_places, m_adds);
}
