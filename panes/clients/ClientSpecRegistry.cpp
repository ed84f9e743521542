/*
 * Indexes client list entries flat by identifier, so a group and its nested members are each found
 * by one lookup, and answers lookups from that index.
 */
#include "panes/clients/ClientSpecRegistry.h"

#include "panes/clients/ClientListModel.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"

void ClientSpecRegistry::addClientSpec(const ArchivablePtr &entry)
{
    const QString identifier = ClientListModel::identifierOf(entry);
    if (!entry || identifier.isEmpty())
        return;
    m_entries.insert(identifier, entry);
    if (const auto group = ClientListModel::groupOf(entry)) {
        // The recursion also stores groups within groups, each member under its own identifier.
        // Removing a group later takes out its own entry alone.
        for (const auto &member : group->children())
            addClientSpec(member);
    }
}

void ClientSpecRegistry::removeClientSpec(const ArchivablePtr &entry)
{
    const QString identifier = ClientListModel::identifierOf(entry);
    if (!identifier.isEmpty())
        m_entries.remove(identifier);
}

void ClientSpecRegistry::replaceClientSpec(const ArchivablePtr &old, const ArchivablePtr &replacement)
{
    // Removal goes first: when both share an identifier, the other order would delete the
    // replacement just stored.
    removeClientSpec(old);
    addClientSpec(replacement);
}

std::shared_ptr<ClientSpec> ClientSpecRegistry::clientSpecForId(const QString &identifier) const
{
    return ClientListModel::clientOf(m_entries.value(identifier));
}

QString ClientSpecRegistry::clientName(const QString &clientIdentifier) const
{
    return ClientListModel::nameOf(m_entries.value(clientIdentifier));
}
