#include "panes/jobevents/JobEventCommands.h"

#include <QCoreApplication>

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
