// The data service starting on a large data folder: 200 clients with 10 projects each
// (2,000 projects) of 100 job events (200,000 job events). The start-up load reads the
// clients file, matches the clients with the address book and loads every client's
// projects, as the first project requests of the connected users ask for them; next to it,
// libplist merely parses the same property-list files (the floor; the goal is within 2×).
// JUVO_BENCH_CLIENTS sets another number of clients.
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
#include "network/service/ServerController.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "DataFolderBench.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int ProjectsPerClient = 10;
constexpr int EventsPerProject = 100;

int clientCount()
{
    return benchCount("JUVO_BENCH_CLIENTS", 200);
}

JobEventPtr makeEvent(int e)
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

// The folder is made once for the run and goes with the process.
struct DataFolderFixture
{
    QTemporaryDir root;
    QStringList propertyListFiles;
    qint64 bytes = 0;

    DataFolderFixture()
    {
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, root.filePath(u"Contacts"_s));
        AddressBook::resetSharedAddressBook();
        QDir().mkpath(Project::projectSavePath());

        // One project through the model; the others are copies of its stored form with
        // identifiers of their own, written straight to disk.
        QVariantMap stored;
        {
            Project project;
            for (int e = 0; e < EventsPerProject; ++e)
                project.insertInJobEvents(makeEvent(e), e);
            stored = project.dictionary();
            JobEventGroup::removeAllJobEvents();
        }

        AddressBook &book = ClientAddressBook::book();
        const ContactGroup group = book.addGroup(ClientAddressBook::GroupName);
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        for (int c = 0; c < clientCount(); ++c) {
            ContactCard person;
            person.firstName = u"First %1"_s.arg(c);
            person.lastName = u"Client %1"_s.arg(c);
            book.addPerson(person);
            book.addMember(group.uniqueId, person.uniqueId);
            ClientPtr client = Client::initWithAddressBookRecord(person);
            client->setClientAvailable(true);
            for (int p = 0; p < ProjectsPerClient; ++p) {
                const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                QVariantMap copy = renamedProjectCopy(stored, identifier, u"Project %1-%2"_s.arg(c).arg(p));
                copy[u"clientIdentifier"_s] = client->uniqueIdentifier();
                QFile file(QDir(Project::projectSavePath()).filePath(identifier + u'.' + Project::FileExtension));
                if (file.open(QIODevice::WriteOnly))
                    file.write(PropertyList::toXml(copy));
                client->insertInProjectIds(identifier, p);
            }
            list.insertInClients(client, -1);
        }
        list.setVersionNumber(ClientList::HighestVersionNumber);
        list.writeToDisk();
        book.save();
        emptyModelTables();
        AddressBook::resetSharedAddressBook();

        QDirIterator it(DataFolder::savePath(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName() == u"clients"_s || path.endsWith(u'.' + Project::FileExtension)) {
                propertyListFiles.append(path);
                bytes += it.fileInfo().size();
            }
        }
    }
};

DataFolderFixture &fixture()
{
    static DataFolderFixture folder;
    return folder;
}

void BM_ServiceStartupLoad(benchmark::State &state)
{
    fixture();
    qsizetype projects = 0;
    qsizetype events = 0;
    for (auto _ : state) {
        emptyModelTables();
        AddressBook::resetSharedAddressBook();
        ServerController service;
        QElapsedTimer timer;
        timer.start();
        service.loadClientData();
        for (const ClientPtr &client : ClientList::sharedInstance().realClients())
            client->loadProjects();
        recordTime(state, u"startup"_s, timer);
        projects = 0;
        events = 0;
        for (const ClientPtr &client : ClientList::sharedInstance().realClients()) {
            projects += client->projects().size();
            for (const ProjectPtr &project : client->projects())
                events += project->jobEvents().size();
        }
    }
    if (projects != qsizetype(clientCount()) * ProjectsPerClient || events != projects * EventsPerProject)
        state.SkipWithError("the folder did not load whole");
    state.counters["projects"] = double(projects);
    state.counters["events"] = double(events);
    emptyModelTables();
}

struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

void BM_LibplistParse(benchmark::State &state)
{
    const QStringList &files = fixture().propertyListFiles;
    for (auto _ : state) {
        std::vector<PlistPtr> trees;
        trees.reserve(size_t(files.size()));
        QElapsedTimer timer;
        timer.start();
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            plist_t root = nullptr;
            plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
            trees.emplace_back(root);
        }
        recordTime(state, u"libplist"_s, timer);
        if (std::count(trees.cbegin(), trees.cend(), nullptr) > 0 || qsizetype(trees.size()) != files.size())
            state.SkipWithError("libplist could not parse a file");
    }
    state.counters["files"] = double(files.size());
    state.counters["MB"] = double(fixture().bytes) / 1e6;
}

BENCHMARK(BM_LibplistParse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServiceStartupLoad)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    runBenchmarksAtHome(argc, argv);
    const QMap<QString, double> &measured = measuredSeconds();
    if (measured.value(u"libplist"_s) > 0 && measured.contains(u"startup"_s))
        std::printf("service start-up load: %.2f x libplist parsing the same files (goal: within 2 x)\n", measured[u"startup"_s] / measured[u"libplist"_s]);
    return 0;
}
