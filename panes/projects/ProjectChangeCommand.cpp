/*
 * Sends one project value again through the callback given at construction: the old value on undo,
 * the new one on redo. The callback's answer is not looked at.
 */
#include "panes/projects/ProjectChangeCommand.h"

#include <QCoreApplication>

ProjectChangeCommand::ProjectChangeCommand(Send send, const QString &projectId, const QString &clientId, const QString &key, const QVariant &oldValue,
                                           const QVariant &newValue)
    : QUndoCommand(QCoreApplication::translate("ProjectListController", "Project Change"))
    , m_send(std::move(send))
    , m_projectId(projectId)
    , m_clientId(clientId)
    , m_key(key)
    , m_oldValue(oldValue)
    , m_newValue(newValue)
{
}

void ProjectChangeCommand::undo()
{
    m_send(m_projectId, m_clientId, m_oldValue, m_key);
}

void ProjectChangeCommand::redo()
{
    // QUndoStack::push calls redo at once; exchange lets that call pass and clears the flag.
    if (std::exchange(m_sent, false))
        return;
    m_send(m_projectId, m_clientId, m_newValue, m_key);
}
