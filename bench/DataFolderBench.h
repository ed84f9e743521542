#pragma once

#include "model/accounts/ArchivedInvoice.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"

#include <QUuid>
#include <QVariantMap>

// Helpers of the benchmarks that build large data folders.

// The count in the environment variable, else the fallback.
inline int benchCount(const char *variable, int fallback)
{
    const int count = qEnvironmentVariableIntValue(variable);
    return count > 0 ? count : fallback;
}

// Every class-wide table and the client list emptied, so the next load starts cold.
inline void emptyModelTables()
{
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    Project::removeAllProjects();
    ArchivedInvoice::removeAllInvoices();
    JobEventGroup::removeAllJobEvents();
}

// A stored project's form under a new identifier and name, its job events given new
// identifiers too: many distinct projects are written quickly from one made by the model.
inline QVariantMap renamedProjectCopy(QVariantMap copy, const QString &identifier, const QString &name)
{
    copy[QStringLiteral("uniqueIdentifier")] = identifier;
    copy[QStringLiteral("projectName")] = name;
    QVariantList events = copy.value(QStringLiteral("jobEvents")).toList();
    for (QVariant &event : events) {
        QVariantMap map = event.toMap();
        map[QStringLiteral("uniqueIdentifier")] = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        event = map;
    }
    copy[QStringLiteral("jobEvents")] = events;
    return copy;
}
