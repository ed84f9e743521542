#pragma once

// The large data folder of the start-up benchmarks: 200 clients (JUVO_BENCH_CLIENTS sets
// another number) with 10 projects each (2,000 projects) of 100 job events (200,000 job
// events), with their address-book cards.
#include "foundation/contacts/AddressBook.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "DataFolderBench.h"

namespace LargeDataFolder {

using namespace Qt::StringLiterals;

constexpr int ProjectsPerClient = 10;
constexpr int EventsPerProject = 100;

inline int clientCount()
{
    return benchCount("JUVO_BENCH_CLIENTS", 200);
}

inline JobEventPtr makeEvent(int e)
{
    const int type = e % 10 == 0 ? JobEventGroup::TimedType : (e % 3 == 0 ? JobEventGroup::QuantityType : JobEventGroup::FlatRateType);
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventName(u"Task %1"_s.arg(e % 17));
    event->setJobEventNotes(u"Done on day %1, with a few words to index."_s.arg(e));
    event->setJobEventStartDate(QDateTime(QDate(2009, 1, 5).addDays(e), QTime(9, 0)));
    event->setJobEventRate(25.0 + e % 100);
    event->setJobEventPaid(e % 4 == 0 ? JobEventGroup::Paid : JobEventGroup::Unbilled);
    return event;
}

// The property-list files of the data folder in use (the client list and every project),
// and their bytes in all.
inline QStringList propertyListFiles(qint64 *bytes = nullptr)
{
    QStringList files;
    QDirIterator it(DataFolder::savePath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() == u"clients"_s || path.endsWith(u'.' + Project::FileExtension)) {
            files.append(path);
            if (bytes)
                *bytes += it.fileInfo().size();
        }
    }
    return files;
}

// The folder is made once for the run and goes with the process.
struct Fixture
{
    QTemporaryDir root;
    QStringList propertyListFiles;
    qint64 bytes = 0;

    Fixture()
    {
        useDataFolder(root);
        // One project through the model; the others are copies of its stored form with
        // identifiers of their own, written straight to disk.
        const QVariantMap stored = storedProjectOf(EventsPerProject, makeEvent);
        const ContactGroup group = ClientAddressBook::book().addGroup(ClientAddressBook::GroupName);
        ClientList::sharedInstance().loadClients();
        for (int c = 0; c < clientCount(); ++c) {
            ContactCard person;
            person.firstName = u"First %1"_s.arg(c);
            person.lastName = u"Client %1"_s.arg(c);
            addClientWithProjects(group, person, stored, ProjectsPerClient, [c](int p) { return u"Project %1-%2"_s.arg(c).arg(p); });
        }
        saveDataFolder();
        propertyListFiles = LargeDataFolder::propertyListFiles(&bytes);
    }
};

} // namespace LargeDataFolder
