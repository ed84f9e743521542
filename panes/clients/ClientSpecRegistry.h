#pragma once

#include "foundation/plist/Archivable.h"
#include "model/hooks/ClientListHooks.h"
#include "transfer/InterfaceHooks.h"

#include <QHash>

// The client list's copies by identifier: clients, groups and group members as the outline
// shows them. Entries of vanished identifiers stay until a removal names them. It answers
// the value copies' question for a client copy and the activities' for a client's name.
class ClientSpecRegistry
    : public InterfaceHooks
    , public ClientListHooks
{
public:
    // Null entries are not stored; a group's members are stored with it.
    void addClientSpec(const ArchivablePtr &entry);
    void removeClientSpec(const ArchivablePtr &entry);
    void replaceClientSpec(const ArchivablePtr &old, const ArchivablePtr &replacement);
    ArchivablePtr entryForId(const QString &identifier) const { return m_entries.value(identifier); }
    bool contains(const QString &identifier) const { return m_entries.contains(identifier); }
    qsizetype size() const { return m_entries.size(); }

    // A group answers null: it is not a client copy.
    std::shared_ptr<ClientSpec> clientSpecForId(const QString &identifier) const override;
    QString clientName(const QString &clientIdentifier) const override;

private:
    QHash<QString, ArchivablePtr> m_entries;
};
