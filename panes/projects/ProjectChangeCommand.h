#pragma once

#include <QString>
#include <QUndoCommand>
#include <QVariant>

#include <functional>

// "Project Change": one value of one project, sent again with the old value on undo and
// the new one on redo. The edit was sent before the command was pushed, so the first
// redo sends nothing.
class ProjectChangeCommand : public QUndoCommand
{
public:
    // Sends the value for the key; false when the service refused it.
    using Send = std::function<bool(const QString &projectId, const QString &clientId, const QVariant &value, const QString &key)>;

    ProjectChangeCommand(Send send, const QString &projectId, const QString &clientId, const QString &key, const QVariant &oldValue, const QVariant &newValue);

    void undo() override;
    void redo() override;

private:
    Send m_send;
    QString m_projectId;
    QString m_clientId;
    QString m_key;
    QVariant m_oldValue;
    QVariant m_newValue;
    bool m_sent = true;
};
