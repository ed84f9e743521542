#pragma once

#include "foundation/io/PathSafety.h"
#include "model/clients/Client.h"
#include "model/projects/Project.h"
#include "network/wire/ZYREncrypt.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"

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

// The project that owns an event, through the groups above it; owners are walked this far
// at most.
inline Project *owningProject(const JobEventGroup &event)
{
    constexpr int MaxOwnerSteps = 26;
    JobEventOwner *owner = event.delegate();
    for (int step = 0; owner && step < MaxOwnerSteps; ++step) {
        if (auto *project = dynamic_cast<Project *>(owner))
            return project;
        auto *group = dynamic_cast<JobEventGroup *>(owner);
        owner = group ? group->delegate() : nullptr;
    }
    return nullptr;
}

// A client's copy, encrypted as the client list travels.
inline QByteArray encryptedClientSpec(Client &client)
{
    return ZYREncrypt::encryptObject(QVariant::fromValue<ArchivablePtr>(clientSpec(client)), ZYREncrypt::password(ZYREncrypt::Role::ClientList));
}
