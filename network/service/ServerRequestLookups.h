#pragma once

#include "foundation/io/PathSafety.h"
#include "model/clients/Client.h"
#include "model/projects/Project.h"
#include "network/wire/ZYREncrypt.h"
#include "spec/ValueCopies.h"
#include "spec/clients/ClientSpec.h"

// The stored objects that identifiers in a request name, and the encrypted client copy
// that several answers carry, for the request handlers.

// A client of the table; never All Clients nor a group.
inline ClientPtr requestedClient(const QString &identifier)
{
    ClientEntryPtr entry = Client::clientForId(identifier);
    if (!entry || entry->isAllClient())
        return nullptr;
    return std::dynamic_pointer_cast<Client>(entry);
}

// A project, read from its file on first use; only identifiers of the stored forms name
// a file.
inline ProjectPtr requestedProject(const QString &identifier)
{
    if (!PathSafety::isStoredIdentifier(identifier))
        return nullptr;
    return Project::projectForId(identifier);
}

// A client's copy, encrypted as the client list travels.
inline QByteArray encryptedClientSpec(Client &client)
{
    return ZYREncrypt::encryptObject(QVariant::fromValue<ArchivablePtr>(clientSpec(client)), ZYREncrypt::password(ZYREncrypt::Role::ClientList));
}
