#pragma once

#include "foundation/contacts/AddressBook.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/clients/Client.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariantMap>

#include <functional>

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

// A copy of the stored project under a new identifier and name, written straight into the
// projects' folder as the client's project at that position; its identifier.
inline QString writeProjectCopy(const QVariantMap &stored, Client &client, int position, const QString &name)
{
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QVariantMap copy = renamedProjectCopy(stored, identifier, name);
    copy[QStringLiteral("clientIdentifier")] = client.uniqueIdentifier();
    QFile file(QDir(Project::projectSavePath()).filePath(identifier + u'.' + Project::FileExtension));
    if (file.open(QIODevice::WriteOnly))
        file.write(PropertyList::toXml(copy));
    client.insertInProjectIds(identifier, position);
    return identifier;
}

// A job event of the type, its name, rate and start taken from its number.
inline JobEventPtr numberedEvent(int type, int number)
{
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventName(QStringLiteral("Job event %1").arg((number * 7919) % 10007));
    event->setJobEventRate(40.0 + number % 60);
    event->setJobEventStartDate(QDateTime(QDate(2009, 1, 1), QTime(9, 0)).addSecs(qint64(number % 4000) * 3600));
    return event;
}

// Gives the project `groups` groups of `children` timed events each, then `topLevel`
// events beside them, every third a flat fee.
inline void fillWithEvents(Project &project, int groups, int children, int topLevel)
{
    int number = 0;
    for (int each = 0; each < groups; ++each) {
        JobEventPtr parent = numberedEvent(JobEventGroup::GroupType, number++);
        for (int child = 0; child < children; ++child)
            parent->insertInChildren(numberedEvent(JobEventGroup::TimedType, number++), child);
        project.insertInJobEvents(parent, each);
    }
    for (int each = 0; each < topLevel; ++each)
        project.insertInJobEvents(numberedEvent(each % 3 == 0 ? JobEventGroup::FlatRateType : JobEventGroup::TimedType, number++), groups + each);
}

// The data folder and the address book in root, with an empty projects' folder.
inline void useDataFolder(const QString &root)
{
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, root);
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, QDir(root).filePath(QStringLiteral("Contacts")));
    AddressBook::resetSharedAddressBook();
    QDir().mkpath(Project::projectSavePath());
}

inline void useDataFolder(const QTemporaryDir &root)
{
    useDataFolder(root.path());
}

// The stored form of a project the model made of `count` events from `make`; the model's
// table of job events emptied again.
inline QVariantMap storedProjectOf(int count, const std::function<JobEventPtr(int)> &make)
{
    Project project;
    for (int e = 0; e < count; ++e)
        project.insertInJobEvents(make(e), e);
    QVariantMap stored = project.dictionary();
    JobEventGroup::removeAllJobEvents();
    return stored;
}

// The person as a client of the address book's group, added to the client list with
// `projects` copies of the stored project, named by `name` from their position.
inline void addClientWithProjects(const ContactGroup &group, ContactCard person, const QVariantMap &stored, int projects,
                                  const std::function<QString(int)> &name)
{
    AddressBook &book = ClientAddressBook::book();
    book.addPerson(person);
    book.addMember(group.uniqueId, person.uniqueId);
    ClientPtr client = Client::initWithAddressBookRecord(person);
    client->setClientAvailable(true);
    for (int p = 0; p < projects; ++p)
        writeProjectCopy(stored, *client, p, name(p));
    ClientList::sharedInstance().insertInClients(client, -1);
}

// Writes the client list and the address book, then empties the model's tables.
inline void saveDataFolder()
{
    ClientList &list = ClientList::sharedInstance();
    list.setVersionNumber(ClientList::HighestVersionNumber);
    list.writeToDisk();
    ClientAddressBook::book().save();
    emptyModelTables();
    AddressBook::resetSharedAddressBook();
}
