#pragma once

#include "foundation/PathSafety.h"
#include "model/Client.h"
#include "model/Project.h"

// The stored objects that identifiers in a request name, for the request handlers.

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
