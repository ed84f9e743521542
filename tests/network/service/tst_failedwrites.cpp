/*
 * Runs the service as a separate process on a prepared data folder and checks that a change whose
 * file cannot be written is refused without a trace. Each test row is a callable that sends one
 * change; the tests pass it to a shared check together with the file to block and a function that
 * reads the service's state. That check snapshots state and files, blocks the file, sends the
 * change, compares, restores the file and sends the change again. The fixture must be wholly on
 * disk before the process starts, as the service shares no memory with the test. A last test
 * covers the search item instead.
 */
#include "NetTestSupport.h"
#include "tests/FilesBelow.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/io/PathSafety.h"
#include "foundation/io/SplicedFile.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/clients/ClientKeys.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/projects/AssociatedFile.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/ProjectKeys.h"
#include "model/projects/ProjectToDo.h"
#include "model/projects/ProjectToDoKeys.h"
#include "network/wire/NetRequestBatch.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/projects/ProjectSpec.h"

#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The files below the folder that hold stored data. A project's redo log is made at its
// first save in place and is left behind marked done: a done one is no stored data, one
// still pending is.
QMap<QString, QByteArray> storedFilesBelow(const QString &folder)
{
    // A log counts as done when it has at least 16 bytes and bytes 8 to 15 are all zero. A shorter
    // one stays in the map, so a log cut off early still shows up as a difference between two
    // snapshots.
    QMap<QString, QByteArray> files = filesBelow(folder);
    for (auto it = files.begin(); it != files.end();) {
        const bool done = it.value().size() >= 16 && it.value().mid(8, 8) == QByteArray(8, '\0');
        // Erasing hands back the iterator after the removed entry, so the loop has no increment of
        // its own; advancing again would skip a file. The flag is worked out for any file but
        // counts only together with the log's name, so an ordinary file with eight zero bytes
        // there is kept.
        it = SplicedFile::isRedoLog(QFileInfo(it.key()).fileName()) && done ? files.erase(it) : std::next(it);
    }
    return files;
}

namespace K = JobEventKeys;

// Ann's connection registers under this identifier in init(), and the changes pass it as the
// requester. The two must stay the same for the service to take a request as coming from her
// connection.
const QString Me = u"ann-client"_s;

// Each call draws a new identifier, so two files of the same name are still two files. Nothing is
// registered here; Folder does that itself for the one it keeps.
AssociatedFilePtr newFile(const QString &name)
{
    auto file = std::make_shared<AssociatedFile>();
    file->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
    file->setFileName(name);
    return file;
}

// Sets no identifier: Folder reads the event's own one back afterwards to fill its table of
// events. Where a request has to know the identifier beforehand, Folder::made() is used instead.
JobEventPtr newEvent(int type, const QString &name)
{
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventName(name);
    return event;
}

// The event is turned into its transfer copy first and that copy is archived, since the requests
// carry copies and not the model objects.
QByteArray archived(const JobEventGroup &event)
{
    return KeyedArchiver::archivedData(*jobEventSpec(event));
}

// The data folder of the service: All Clients, the group Team holding Bob, Cy Zorn with the
// project Barn and Ada Lane with Site and Shop, in that order, Site with the to-do Call and
// the file plan.txt; the project Loose that no client holds, and Dee Fox, a person of the
// address book who is no client. Site shows the timed Design, from 9 to 10, and the group
// Phase of the timed Draft, the flat fee Fee and the timed Clock.
struct Folder
{
    // Builds the model in the test's own process and then saves it. The archive classes are
    // registered first and the list is loaded before rows go into it; whatever is added after the
    // writes at the end would be unknown to the service.
    Folder()
    {
        JobEventFactory::registerArchiveClasses();
        JobEventSpecFactory::registerArchiveClasses();
        ClientSpec::registerArchiveClasses();
        ClientGroupSpec::registerArchiveClass();
        ProjectSpec::registerArchiveClass();
        ProjectToDo::registerArchiveClass();
        AssociatedFile::registerArchiveClass();
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        ada = Client::initWithAddressBookRecord(data.addPerson(u"Ada"_s, u"Lane"_s));
        bob = Client::initWithAddressBookRecord(data.addPerson(u"Bob"_s, u"Roe"_s));
        cy = Client::initWithAddressBookRecord(data.addPerson(u"Cy"_s, u"Zorn"_s));
        team = std::make_shared<ClientGroup>();
        team->setName(u"Team"_s);
        // Bob goes into the group and not into the list below, so the list gets the rows Team, Cy
        // and Ada, and Bob is reached only through Team.
        team->insertObjectInChildrenAtIndex(bob, 0);
        for (const ClientEntryPtr &row : {ClientEntryPtr(team), ClientEntryPtr(cy), ClientEntryPtr(ada)}) {
            row->setClientAvailable(true);
            list.insertInClients(row, -1);
        }
        // Lets the state be printed with names in place of identifiers that differ from run to
        // run. A client that a request creates is not in here, which is how named() tells it
        // apart.
        names = {{ada->uniqueIdentifier(), u"Ada"_s},
                 {bob->uniqueIdentifier(), u"Bob"_s},
                 {cy->uniqueIdentifier(), u"Cy"_s},
                 {team->uniqueIdentifier(), u"Team"_s},
                 {ClientSpec::AllClientIdentifier, u"All Clients"_s}};
        // Site comes before Shop because each project is put in at the current size of its owner's
        // list, that is at the end. The first project of Ada is taken for Site just below, so Site
        // has to stay first here.
        for (const auto &[name, owner] : {std::pair{u"Site"_s, ada}, std::pair{u"Shop"_s, ada}, std::pair{u"Barn"_s, cy}}) {
            const ProjectPtr project = ClientFixture::storedProject(name, owner->uniqueIdentifier());
            owner->insertInProjects(project, owner->projects().size());
            // The owner keeps its projects both as objects and as identifiers; both lists are
            // filled at the same position so that they agree.
            owner->insertInProjectIds(project->uniqueIdentifier(), owner->projectIds().size());
        }
        const ProjectPtr sited = ada->projects().constFirst();
        site = sited->uniqueIdentifier();
        call = std::make_shared<ProjectToDo>();
        call->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
        call->setName(u"Call"_s);
        sited->insertInToDos(call, 0);
        plan = newFile(u"plan.txt"_s);
        AssociatedFile::addAssociatedFile(plan);
        sited->insertInAssociatedFiles(plan, 0);
        // A fixed day and hour, so that the row that moves Design in the calendar surely gives it
        // another start. The end is 3600 seconds later, and the total is worked out only once both
        // ends are set.
        const QDateTime nine(QDate(2026, 3, 2), QTime(9, 0), Qt::LocalTime);
        const JobEventPtr design = newEvent(JobEventGroup::TimedType, u"Design"_s);
        design->setJobEventStartDate(nine);
        design->setJobEventEndDate(nine.addSecs(3600));
        design->recalculateTotalTime();
        const JobEventPtr phase = newEvent(JobEventGroup::GroupType, u"Phase"_s);
        for (const JobEventPtr &event : {design, phase})
            sited->insertInJobEvents(event, sited->jobEvents().size());
        // Appended one by one, which puts Draft at 0, Fee at 1 and Clock at 2 in Phase. The rows
        // that remove or move events count on these positions.
        for (const JobEventPtr &event :
             {newEvent(JobEventGroup::TimedType, u"Draft"_s), newEvent(JobEventGroup::FlatRateType, u"Fee"_s), newEvent(JobEventGroup::TimedType, u"Clock"_s)})
            phase->insertInChildren(event, phase->children().size());
        for (const JobEventPtr &event : phase->children() + QList<JobEventPtr>{design, phase})
            events.insert(event->jobEventName(), event->uniqueIdentifier());
        // These events do not exist yet. Fixing their identifiers now lets archivedEvents() ask
        // for them before and after a change, so an event left behind by a refused insertion would
        // be found by its identifier.
        for (const QString &name : {u"Made"_s, u"Paid"_s, u"Deposit"_s})
            events.insert(name, QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Written only now that the to-do, the file and the events are in place; an earlier write
        // would leave them out of what the service loads.
        sited->writeProjectToDisk();
        siteFile = PathSafety::identifierPath(Project::projectSavePath(), site, Project::FileExtension).value_or(QString());
        // Stored without an owner and put into no client's list, which is what the row that links
        // such a project needs.
        loose = ClientFixture::storedProject(u"Loose"_s)->uniqueIdentifier();
        dee = data.addPerson(u"Dee"_s, u"Fox"_s, QString(), false).uniqueId;
        // Data of this version: the service starts without upgrading and rewriting it.
        list.setVersionNumber(ClientList::HighestVersionNumber);
        // The service reads the list and the address book from disk, so both are saved before
        // init() starts it.
        list.writeToDisk();
        data.book().save();
    }

    // Declared first and so destroyed last: the clients and other objects below are released while
    // the fixture they were made from still stands.
    ClientFixture data;
    ClientPtr ada;
    ClientPtr bob;
    ClientPtr cy;
    std::shared_ptr<ClientGroup> team;
    QString site;
    QString siteFile;
    ProjectToDoPtr call;
    AssociatedFilePtr plan;
    QString loose;
    QString dee;
    // Site's job events by name, with Made, Paid and Deposit, which new events take.
    QHash<QString, QString> events;
    // An unknown name gives an empty identifier and no failure, so a mistyped name in a row would
    // quietly send a different request.
    QString id(const QString &name) const { return events.value(name); }
    // A new event, the one a request inserts.
    QByteArray made(int type, const QString &name) const
    {
        // The identifier comes from the table and not from the factory, so calling this twice for
        // one name gives the same event. The refused attempt and the one taken later therefore
        // insert the same identifier.
        JobEventPtr event = JobEventFactory::jobEventByType(type, {{K::UniqueIdentifier, id(name)}, {K::JobEventName, name}});
        return archived(*event);
    }
    // Names of the clients above, for what the list shows.
    QHash<QString, QString> names;
};

// What a change sends; its answer, nothing for a request that answers nothing.
using Change = std::function<std::optional<bool>(const Folder &, NetServerProxy &)>;

// Brings both kinds of request to one type. A request with no answer gives nothing, whether it
// worked or not; one that has an answer gives it, and a call that failed counts as false. The
// checks then choose a default for the empty case, so such requests are judged by the service's
// state alone.
template<typename R>
std::optional<bool> answer(const NetResult<R> &result)
{
    if constexpr (std::is_same_v<R, NetWire::Void>)
        return std::nullopt;
    else
        return result.valueOr(false);
}

} // namespace

// Lets a test table hold a Change in a column and QFETCH take it out again. It stands outside the
// unnamed namespace because the macro specialises a Qt template and has to be used at global
// scope.
Q_DECLARE_METATYPE(Change)

// The service in its own process over loopback TLS, serving changes of the client list and
// of a client's projects when the clients file cannot be written, and changes of a project's
// to-dos, files, values and job events when its file cannot be: each is answered as refused,
// pushes nothing to the requester or to Bo, another user, and leaves what the service holds
// and every file as they were. The same change, once the file can be written again, is taken.
// A change of what a project's search item holds is answered only once the item is on disk,
// and is taken, with its project written, when the item cannot be.
class TestFailedWrites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each row and cleanup() after it, so every row has its own folder,
    // service process and pair of connections, and no change carries over into the next row.
    void init();
    void cleanup();
    void changesLeaveNothingChangedWhenTheListIsNotWritten_data();
    void changesLeaveNothingChangedWhenTheListIsNotWritten();
    void changesLeaveNothingChangedWhenTheProjectIsNotWritten_data();
    void changesLeaveNothingChangedWhenTheProjectIsNotWritten();
    void jobEventChangesLeaveNothingChangedWhenTheProjectIsNotWritten_data();
    void jobEventChangesLeaveNothingChangedWhenTheProjectIsNotWritten();
    void jobEventChangesAreAnsweredOnceTheirSearchItemIsWritten_data();
    void jobEventChangesAreAnsweredOnceTheirSearchItemIsWritten();

private:
    void refusedWhileNotWritable(const Change &change, const QString &path, const std::function<QStringList()> &state);
    // The rows of the list, a group's members beside it, and each client's projects with
    // their to-dos and files, as the service holds them now.
    QStringList shown();
    // Ada's projects with their status, totals and running timers, Site's job events in each
    // of its lists, and each of its events and those a request makes as the service finds
    // them by identifier, archived as the service sends them now.
    QStringList archivedEvents();
    // An identifier that Folder did not name is printed as new, followed by the identifier itself.
    // A client made by a request thus adds a line that no earlier state can contain.
    QString named(const QString &identifier) const { return m_folder->names.value(identifier, u"new "_s + identifier); }

    // The order matters for destruction, which runs from the bottom up: each recorder goes before
    // the connection it listens to, the connections before the process, and the folder last.
    // cleanup() follows the same order.
    std::unique_ptr<Folder> m_folder;
    QProcess m_service;
    std::unique_ptr<NetClientConnection> m_ann;
    std::unique_ptr<RecordingPushes> m_pushes;
    std::unique_ptr<NetClientConnection> m_bo;
    std::unique_ptr<RecordingPushes> m_boPushes;
};

void TestFailedWrites::init()
{
    // The folder is written and the defaults are synchronised before the process starts, since it
    // can see only what has been stored by then.
    m_folder = std::make_unique<Folder>();
    setRestrictedUsers({{u"Ann"_s, false}, {u"Bo"_s, false}});
    QVERIFY(Defaults::standard().synchronize());
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    // The port to connect to is the one startService() returns; the base port is only what it is
    // given to start from. Zero from either call ends the setup.
    const quint16 port = startService(m_service, QString(), base);
    QVERIFY(port != 0);
    NetTrustStore trust(NetTrustStore::defaultPath());
    // The tuples hold the addresses of the members, so one loop body can fill both pairs. Ann and
    // Bo differ only in identifier and name.
    for (auto [connection, pushes, id, name] : {std::tuple{&m_ann, &m_pushes, Me, u"Ann"_s}, std::tuple{&m_bo, &m_boPushes, u"bo-client"_s, u"Bo"_s}}) {
        std::unique_ptr<NetTransport> transport = netConnectToService(u"127.0.0.1"_s, port, trust, nullptr, NetClientConnection::DefaultReplyTimeout);
        QVERIFY(transport);
        *connection = std::make_unique<NetClientConnection>(std::move(transport));
        *pushes = std::make_unique<RecordingPushes>((*connection)->pushes());
        // The recorder is already attached at this point, so pushes are recorded from the
        // registration on. A registration that is refused or fails ends the setup here, as the
        // later requests need a registered client.
        QVERIFY(NetServerProxy(connection->get()).registerConnectedClient(registrationData(id, name)).valueOr(false));
    }
}

// Waits up to ten seconds for the process to end before the folder is dropped; a service still
// running could write into a folder that is being removed. The recorders go first because they
// were built on their connections.
void TestFailedWrites::cleanup()
{
    m_boPushes.reset();
    m_bo.reset();
    m_pushes.reset();
    m_ann.reset();
    m_service.terminate();
    QVERIFY(m_service.waitForFinished(10'000));
    // Taken out of the shared defaults so that the key does not stay behind for whatever runs
    // next.
    Defaults::standard().removeObjectForKey(u"restrictedConnectedUsers"_s);
    m_folder.reset();
}

// Asks the service anew over Ann's connection and turns the answers into one line per row of the
// list. A client whose projects come back as Site and Shop reads "Ada: Site (Call, plan.txt),
// Shop"; a group reads "Team [Bob: ]". Positions, names and membership all show in the text, so
// comparing two results finds a change in any of them.
QStringList TestFailedWrites::shown()
{
    NetServerProxy server(m_ann.get());
    // A project's to-dos and files.
    const auto cabinet = [&](const QString &projectId) -> QString {
        QStringList items;
        // Only the named class is accepted when the data is read. A failed request or unreadable
        // data ends up as an empty list, which makes the text shorter instead of stopping the
        // test.
        const auto list = [](const QByteArray &data, const QString &className) {
            return KeyedUnarchiver::unarchivedValue(data, nullptr, {className}).value_or(QVariant()).toList();
        };
        for (const QVariant &item : list(server.toDosForProjectWithId(projectId).valueOr(QByteArray()), ProjectToDo::ArchiveClassName)) {
            if (const auto toDo = std::dynamic_pointer_cast<ProjectToDo>(item.value<ArchivablePtr>()))
                items.append(toDo->name());
        }
        for (const QVariant &item : list(server.associatedFilesForProjectWithId(projectId).valueOr(QByteArray()), AssociatedFile::ArchiveClassName)) {
            if (const auto file = std::dynamic_pointer_cast<AssociatedFile>(item.value<ArchivablePtr>()))
                items.append(file->fileName());
        }
        // A project without to-dos and files is printed as its bare name, with no empty brackets.
        return items.isEmpty() ? QString() : u" ("_s + items.join(u", "_s) + u')';
    };
    const auto projects = [&](const QString &clientId) -> QString {
        const QVariantList specs
            = KeyedUnarchiver::unarchivedValue(server.arrayOfProjectsForClient(clientId, Me).valueOr(QByteArray()), nullptr, ProjectSpec::archiveClassNames())
                  .value_or(QVariant())
                  .toList();
        QStringList names;
        for (const QVariant &spec : specs) {
            if (const auto project = std::dynamic_pointer_cast<ProjectSpec>(spec.value<ArchivablePtr>()))
                names.append(project->projectName() + cabinet(project->uniqueIdentifier()));
        }
        return named(clientId) + u": "_s + names.join(u", "_s);
    };
    QStringList lines;
    // Clients and groups come mixed in one list, so the class names of both have to be allowed;
    // with one of them left out the archive could not be read in full.
    const QVariantList rows = KeyedUnarchiver::unarchivedValue(server.allClientsFrom(Me).valueOr(QByteArray()), nullptr,
                                                               ClientSpec::archiveClassNames() + ClientGroupSpec::archiveClassNames())
                                  .value_or(QVariant())
                                  .toList();
    for (const QVariant &row : rows) {
        const ArchivablePtr object = row.value<ArchivablePtr>();
        // A group's members are printed inside its own line, so moving Bob out of Team changes
        // that line and adds another.
        if (const auto *group = dynamic_cast<const ClientGroupSpec *>(object.get())) {
            QStringList members;
            for (const std::shared_ptr<ClientSpec> &member : group->children())
                members.append(projects(member->uniqueIdentifier()));
            lines.append(named(group->uniqueIdentifier()) + u" ["_s + members.join(u"; "_s) + u']');
        } else if (const auto *client = dynamic_cast<const ClientSpec *>(object.get())) {
            lines.append(projects(client->uniqueIdentifier()));
        }
    }
    return lines;
}

void TestFailedWrites::changesLeaveNothingChangedWhenTheListIsNotWritten_data()
{
    // Qt Test fills the table before init() runs, when there is no folder yet. The rows therefore
    // hold callables that get the folder and the server when they are run, and nothing here may
    // touch m_folder.
    QTest::addColumn<Change>("change");
    // Makes the archived copy that moveClient() takes for a client or a group. The rows capture it
    // by value because they are called long after this function has returned.
    const auto spec = [](const ClientEntryPtr &entry) { return KeyedArchiver::archivedData(*ServerController::entrySpec(*entry).value<ArchivablePtr>()); };
    // The positions follow the rows of the list: All Clients at 0, Team at 1, Cy at 2 and Ada at
    // 3. Bob's position, 0, is counted within Team.
    QTest::newRow("removing a client") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.removeClientWithId(f.ada->uniqueIdentifier(), 3, Me)); });
    QTest::newRow("removing a group") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.removeClientWithId(f.team->uniqueIdentifier(), 1, Me)); });
    QTest::newRow("removing a group's member") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.removeClientWithId(f.bob->uniqueIdentifier(), 0, Me)); });
    QTest::newRow("moving a client into a group") << Change(
        [spec](const Folder &f, NetServerProxy &s) { return answer(s.moveClient(spec(f.ada), spec(f.team), 0, Me)); });
    QTest::newRow("moving a member out of its group") << Change(
        [spec](const Folder &f, NetServerProxy &s) { return answer(s.moveClient(spec(f.bob), QByteArray(), 1, Me)); });
    QTest::newRow("merging clients") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.mergeClientsWithIds(QStringList{f.cy->uniqueIdentifier()}, f.ada->uniqueIdentifier(), Me)); });
    // Folder lists Cy before Ada, so an ascending order has something to change. With a list
    // already sorted, the final check for a changed state would fail.
    QTest::newRow("sorting the clients") << Change(
        [](const Folder &, NetServerProxy &s) { return answer(s.sortClientsWithKey(u"clientNameAscending:"_s, Me)); });
    QTest::newRow("deleting a project") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.removeProjectWithId(f.site, f.ada->uniqueIdentifier(), 0, Me)); });
    // Differs from the row above only in the position: 0 is where Site stands among Ada's
    // projects, -1 marks the case in which it just leaves its client.
    QTest::newRow("taking a project out of its client")
        << Change([](const Folder &f, NetServerProxy &s) { return answer(s.removeProjectWithId(f.site, f.ada->uniqueIdentifier(), -1, Me)); });
    QTest::newRow("moving a project") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.moveProjectWithId(f.site, f.ada->uniqueIdentifier(), f.cy->uniqueIdentifier(), Me)); });
    QTest::newRow("creating a client") << Change([](const Folder &, NetServerProxy &s) {
        const QVariantMap info{{ClientDetailsKeys::FirstName, u"Eve"_s}, {ClientDetailsKeys::LastName, u"Dale"_s}};
        return answer(s.createNewClientWithData(KeyedArchiver::archivedDictionary(info), Me));
    });
    QTest::newRow("inserting a new client") << Change([](const Folder &, NetServerProxy &s) { return answer(s.insertInClients(QByteArray(), 1, Me)); });
    QTest::newRow("inserting a group") << Change([](const Folder &, NetServerProxy &s) {
        ClientGroup crew;
        crew.setName(u"Crew"_s);
        return answer(s.insertClientGroupData(KeyedArchiver::archivedData(crew), Me));
    });
    QTest::newRow("adding a person of the address book")
        << Change([](const Folder &f, NetServerProxy &s) { return answer(s.addABPeopleWithIds(KeyedArchiver::archivedValue(QStringList{f.dee}), Me)); });
    QTest::newRow("inserting a project") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.insertInProjects(QByteArray(), f.cy->uniqueIdentifier(), 0, Me)); });
    QTest::newRow("linking a project no client holds")
        << Change([](const Folder &f, NetServerProxy &s) { return answer(s.addProjectID(f.loose, f.cy->uniqueIdentifier(), Me)); });
    // The same request is also in the table for the project's file. Renaming is expected to be
    // refused when either of the two files cannot be written.
    QTest::newRow("renaming a project") << Change([](const Folder &f, NetServerProxy &s) {
        return answer(s.projectWithId(f.site, f.ada->uniqueIdentifier(), u"Site B"_s, ProjectKeys::ProjectName, Me));
    });
}

void TestFailedWrites::changesLeaveNothingChangedWhenTheListIsNotWritten()
{
    QFETCH(Change, change);
    // The four lines are All Clients, Team, Cy and Ada, with Bob inside Team's line. Checking this
    // first keeps a failed read, which would give an empty list both times, from passing as an
    // unchanged state.
    QCOMPARE(shown().size(), 4);
    refusedWhileNotWritable(change, ClientList::filePath(), [this] { return shown(); });
}

void TestFailedWrites::changesLeaveNothingChangedWhenTheProjectIsNotWritten_data()
{
    QTest::addColumn<Change>("change");
    // The to-do is made inside the callable, which runs twice, so the second attempt sends another
    // identifier. That does no harm, as shown() prints to-dos by name.
    QTest::newRow("adding a to-do") << Change([](const Folder &f, NetServerProxy &s) {
        ProjectToDo mail;
        mail.setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
        mail.setName(u"Mail"_s);
        return answer(s.insertToDo(KeyedArchiver::archivedData(mail), 0, f.site, Me));
    });
    QTest::newRow("removing a to-do") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.removeToDo(KeyedArchiver::archivedData(*f.call), 0, f.site, Me)); });
    QTest::newRow("changing a to-do") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.toDoWithId(f.call->uniqueIdentifier(), u"Call back"_s, ProjectToDoKeys::Name, f.site, Me)); });
    QTest::newRow("adding a file") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.insertAssociatedFile(KeyedArchiver::archivedData(*newFile(u"site.pdf"_s)), 0, f.site, Me)); });
    QTest::newRow("removing a file") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.removeAssociatedFile(KeyedArchiver::archivedData(*f.plan), 0, f.site, Me)); });
    QTest::newRow("changing a file") << Change([](const Folder &f, NetServerProxy &s) {
        return answer(s.associatedFileWithId(f.plan->uniqueIdentifier(), u"plan-2.txt"_s, u"fileName"_s, f.site, Me));
    });
    QTest::newRow("renaming the project") << Change([](const Folder &f, NetServerProxy &s) {
        return answer(s.projectWithId(f.site, f.ada->uniqueIdentifier(), u"Site B"_s, ProjectKeys::ProjectName, Me));
    });
}

void TestFailedWrites::changesLeaveNothingChangedWhenTheProjectIsNotWritten()
{
    QFETCH(Change, change);
    QCOMPARE(shown().size(), 4);
    // Blocks only Site's own file. The clients file stays writable, so a refusal here has to come
    // from the project.
    refusedWhileNotWritable(change, m_folder->siteFile, [this] { return shown(); });
}

// Compares the archives byte for byte as Base64 text, so a difference in any stored value shows,
// not just in names. The five reads sit in a braced list, which C++ evaluates from left to right;
// this is what makes the projects come first. The table of events is not changed after Folder is
// built, so its identifiers are asked for in the same order each time.
QStringList TestFailedWrites::archivedEvents()
{
    NetServerProxy server(m_ann.get());
    const QString site = m_folder->site;
    QStringList archives;
    // Ada's projects first: reading them gives the events their client's name.
    for (const NetResult<QByteArray> &archive : {server.arrayOfProjectsForClient(m_folder->ada->uniqueIdentifier(), Me), server.jobEventsForProjectWithId(site),
                                                 server.estimateJobEventsForProjectWithId(site, false), server.retainerJobEventsForProjectWithId(site),
                                                 server.jobEventDataForJobEventsWithIds(m_folder->events.values(), Me)})
        archives.append(QString::fromLatin1(archive.valueOr(QByteArray()).toBase64()));
    return archives;
}

void TestFailedWrites::jobEventChangesLeaveNothingChangedWhenTheProjectIsNotWritten_data()
{
    QTest::addColumn<Change>("change");
    using T = JobEventGroup;
    QTest::newRow("inserting an event") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.insertJobEventOnServer(f.made(T::TimedType, u"Made"_s), QString(), -1, f.site, Me)); });
    QTest::newRow("inserting an event into a group") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.insertJobEventOnServer(f.made(T::TimedType, u"Made"_s), f.id(u"Phase"_s), 0, f.site, Me)); });
    // No identifier is sent with this request, so the new event cannot be looked up by one; it
    // shows in the archived lists of the project.
    QTest::newRow("inserting an event of a kind") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.insertInJobEvents(T::QuantityType, -1, f.id(u"Phase"_s), f.site, Me)); });
    QTest::newRow("inserting an event from a dictionary") << Change([](const Folder &f, NetServerProxy &s) {
        const QVariantMap made{{K::UniqueIdentifier, f.id(u"Made"_s)}, {K::JobEventName, u"Made"_s}};
        return answer(s.insertJobEventOfTypeOnServer(T::FlatRateType, made, QString(), f.site, Me));
    });
    QTest::newRow("replacing an event") << Change([](const Folder &f, NetServerProxy &s) {
        return answer(s.replaceJobEventWithId(f.id(u"Design"_s), T::FlatRateType, QVariantMap{{K::JobEventName, u"Design B"_s}}, QString(), f.site, Me));
    });
    QTest::newRow("replacing an event in a group") << Change([](const Folder &f, NetServerProxy &s) {
        return answer(s.replaceJobEventWithId(f.id(u"Draft"_s), T::TimedType, QVariantMap{{K::JobEventName, u"Draft B"_s}}, f.id(u"Phase"_s), f.site, Me));
    });
    QTest::newRow("removing an event") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.removeInJobEvents(f.id(u"Phase"_s), 2, QString(), f.site, Me)); });
    QTest::newRow("removing an event from its group") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.removeInJobEvents(f.id(u"Fee"_s), 1, f.id(u"Phase"_s), f.site, Me)); });
    QTest::newRow("moving an event into a group") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.moveJobEventWithId(f.id(u"Design"_s), f.id(u"Phase"_s), 1, f.site, Me)); });
    QTest::newRow("moving an event out of its group") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.moveJobEventWithId(f.id(u"Draft"_s), QString(), 0, f.site, Me)); });
    QTest::newRow("renaming an event") << Change([](const Folder &f, NetServerProxy &s) {
        return answer(s.jobEventWithId(f.id(u"Draft"_s), f.id(u"Phase"_s), f.site, u"Drafting"_s, K::JobEventName, Me));
    });
    // Cast to a 64-bit integer because the value goes into a QVariant, which should hold a plain
    // number and not the enumeration.
    QTest::newRow("marking a group paid") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.jobEventWithId(f.id(u"Phase"_s), QString(), f.site, qint64(T::Paid), K::JobEventPaid, Me)); });
    QTest::newRow("repeating an event") << Change([](const Folder &f, NetServerProxy &s) {
        auto weekly = std::make_shared<RecurrenceEvent>();
        weekly->setFrequency(u"weekly"_s);
        weekly->setInterval(1);
        weekly->setCount(3);
        const QByteArray rules = KeyedArchiver::archivedObjects(QList<ArchivablePtr>{weekly});
        return answer(s.jobEventWithId(f.id(u"Design"_s), QString(), f.site, rules, K::RecurrencesData, Me));
    });
    // Changes all three values at once: Design goes from 9 to 10 on 2 March to 10:00 on 3 March,
    // its 5400 seconds make it end at 11:30, and it gets a new name.
    QTest::newRow("moving an event in the calendar") << Change([](const Folder &f, NetServerProxy &s) {
        const QDateTime ten(QDate(2026, 3, 3), QTime(10, 0), Qt::LocalTime);
        const QVariantMap change{{K::ICalSummary, u"Designing"_s}, {K::ICalStartDate, ten}, {K::ICalEndDate, ten.addSecs(5400)}};
        return answer(s.processChanges(KeyedArchiver::archivedDictionary(change), f.id(u"Design"_s), f.site, Me));
    });
    QTest::newRow("inserting a retainer") << Change([](const Folder &f, NetServerProxy &s) {
        return answer(s.insertRetainerJobEventOnServer(f.made(T::PaymentType, u"Paid"_s), QString(), 0, f.site, Me));
    });
    // Deposit is not among the data on disk. The test function inserts it at position 0 before the
    // file is blocked, so there is a retainer to remove.
    QTest::newRow("removing a retainer") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.removeInRetainerJobEvents(f.id(u"Deposit"_s), 0, QString(), f.site, Me)); });
    // A throwaway event under Draft's identifier carries the new hours. The request names no
    // project, so the service has to find the event by that identifier.
    QTest::newRow("changing an event's time") << Change([](const Folder &f, NetServerProxy &s) {
        const JobEventPtr draft = JobEventFactory::jobEventByType(T::TimedType, {{K::UniqueIdentifier, f.id(u"Draft"_s)}});
        draft->setHours(3);
        return answer(s.updateTimeForJobEvents(JobEventSpecFactory::dataWithJobEvents({jobEventSpec(*draft)}), Me));
    });
    // Design is used because Clock is already running when this is sent; starting Clock again
    // would not serve to show a change.
    QTest::newRow("starting a timer") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.startTimeOnJobEventWithId(f.id(u"Design"_s), f.site, Me)); });
    // Clock, started by the test function, is the timer to stop. Without a running one the request
    // would change nothing and the closing check would fail.
    QTest::newRow("stopping the client's timers") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.stopAllTimersForClientWithId(f.ada->uniqueIdentifier(), Me)); });
    // The requests build on one another, so their order counts. The second renames the event the
    // first inserted. The third moves Design to position 0 of Phase, giving Design, Draft, Fee and
    // Clock, which is why the fourth removes Fee at 2 and not at 1. If the batch is refused, none
    // of the five may leave a mark.
    QTest::newRow("a batch") << Change([](const Folder &f, NetServerProxy &s) -> std::optional<bool> {
        NetRequestBatch batch;
        batch.add<NetServerOps::insertJobEventOnServer>(f.made(T::TimedType, u"Made"_s), QString(), qint64(-1), f.site, Me);
        batch.add<NetServerOps::jobEventWithId>(f.id(u"Made"_s), QString(), f.site, QVariant(u"Made again"_s), K::JobEventName, Me);
        batch.add<NetServerOps::moveJobEventWithId>(f.id(u"Design"_s), f.id(u"Phase"_s), qint64(0), f.site, Me);
        batch.add<NetServerOps::removeInJobEvents>(f.id(u"Fee"_s), qint64(2), f.id(u"Phase"_s), f.site, Me);
        batch.add<NetServerOps::jobEventWithId>(f.id(u"Phase"_s), QString(), f.site, QVariant(qint64(T::Paid)), K::JobEventPaid, Me);
        const QVariantList answers = s.applyRequests(batch.encoded(), f.site, Me).valueOr(QVariant()).toList();
        // Counts as taken only with five answers and no false among them. A failed call gives an
        // empty list and so counts as refused.
        return answers.size() == 5 && !answers.contains(false);
    });
}

void TestFailedWrites::jobEventChangesLeaveNothingChangedWhenTheProjectIsNotWritten()
{
    QFETCH(Change, change);
    // A timer runs in Phase, as only the service's memory knows, and the retainer list holds
    // the payment Deposit: the service moves retainers of older data into the work list.
    NetServerProxy server(m_ann.get());
    // Both requests are sent before the shared check takes its snapshots, so the timer and the
    // payment belong to the state that a refused change must leave alone.
    QVERIFY(server.startTimeOnJobEventWithId(m_folder->id(u"Clock"_s), m_folder->site, Me).ok());
    QVERIFY(server.insertRetainerJobEventOnServer(m_folder->made(JobEventGroup::PaymentType, u"Deposit"_s), QString(), 0, m_folder->site, Me).ok());
    refusedWhileNotWritable(change, m_folder->siteFile, [this] { return archivedEvents(); });
    // Bo, who heard nothing of the refused change, hears of the one taken.
    QTRY_VERIFY(!m_boPushes->records.isEmpty());
}

void TestFailedWrites::jobEventChangesAreAnsweredOnceTheirSearchItemIsWritten_data()
{
    // The column "written" is a name the search item must hold after the change and "gone" one it
    // must no longer hold. Both are left empty in the row whose item cannot be written, where they
    // are not looked at.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("gone");
    QTest::addColumn<bool>("itemWritable");
    const Change rename = [](const Folder &f, NetServerProxy &s) {
        return answer(s.jobEventWithId(f.id(u"Design"_s), QString(), f.site, u"Designing"_s, K::JobEventName, Me));
    };
    QTest::newRow("renaming an event") << rename << u"Designing"_s << u"Design"_s << true;
    // With Design removed, Phase is still in the project, so its name shows that the item was
    // written anew and not merely emptied.
    QTest::newRow("removing an event") << Change([](const Folder &f, NetServerProxy &s) {
        return answer(s.removeInJobEvents(f.id(u"Design"_s), 0, QString(), f.site, Me));
    }) << u"Phase"_s << u"Design"_s << true;
    // The search item follows the project; the change itself is on disk with the project.
    QTest::newRow("renaming an event whose search item cannot be written") << rename << QString() << QString() << false;
}

void TestFailedWrites::jobEventChangesAreAnsweredOnceTheirSearchItemIsWritten()
{
    QFETCH(Change, change);
    QFETCH(QString, written);
    QFETCH(QString, gone);
    QFETCH(bool, itemWritable);
    // Looks for the name together with its enclosing string tags, so Designing does not pass for
    // Design. A file that cannot be opened gives false, which is why the check for a name that is
    // present comes before the one for a name that is gone.
    const auto names = [](const QString &path, const QString &name) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains((u"<string>"_s + name + u"</string>"_s).toUtf8());
    };
    const QString item = JUVMDItem::itemPath(m_folder->site);
    QVERIFY(!item.isEmpty());
    // The folder for the item need not exist yet, and opening the file for writing would not
    // create it.
    QVERIFY(QDir().mkpath(QFileInfo(item).path()));
    // The item as the last change left it, which the request must replace.
    QFile older(item);
    // Holds the keyword Design, so that finding it gone proves the item was replaced. It is closed
    // before the request so that its content is out of the test's buffer.
    QVERIFY(older.open(QIODevice::WriteOnly));
    QVERIFY(older.write("<plist><dict><key>keywords</key><array><string>Design</string></array></dict></plist>") > 0);
    older.close();
    // A folder in the item's place makes any write to that path fail, while the project's own file
    // stays writable.
    if (!itemWritable) {
        QVERIFY(QFile::remove(item));
        QVERIFY(QDir().mkpath(item));
    }
    NetServerProxy server(m_ann.get());
    // Stricter than the shared check: a request that answers nothing would fail here, since only
    // an actual true is accepted.
    QCOMPARE(change(*m_folder, server), std::optional<bool>(true));
    // Read at once: the answer came after the write.
    if (itemWritable) {
        QVERIFY(names(item, written));
        QVERIFY(!names(item, gone));
    } else {
        // The folder still in place shows that the item was not written, and the new name in
        // Site's file shows that the change was stored all the same.
        QVERIFY(QFileInfo(item).isDir());
        QVERIFY(names(m_folder->siteFile, u"Designing"_s));
    }
    // The item is a folder in one row and a file in the others, and each needs its own way of
    // removal.
    QVERIFY(QFileInfo(item).isDir() ? QDir(item).removeRecursively() : QFile::remove(item));
    // Bo hears of the change as before.
    QTRY_VERIFY(!m_boPushes->records.isEmpty());
}

// The path must be an existing file below the data folder, spelled as the snapshot spells it,
// because its content is put back from there. The state function has to show something that the
// change alters, or the last check fails even though the service took the change.
void TestFailedWrites::refusedWhileNotWritable(const Change &change, const QString &path, const std::function<QStringList()> &state)
{
    NetServerProxy server(m_ann.get());
    const QStringList before = state();
    const QMap<QString, QByteArray> files = storedFilesBelow(m_folder->data.root());

    // A folder where the file is written: no write of it succeeds, whoever runs the test.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path));
    // Drops the pushes that the preparations caused, so that whatever is recorded from here on
    // belongs to the refused change.
    m_pushes->records.clear();
    m_boPushes->records.clear();
    // A request that answers nothing passes here; for it, the comparison of the state that follows
    // is the proof.
    QCOMPARE(change(*m_folder, server).value_or(false), false);
    // Bo's pushes of the change, were there any, come before the answer of this read.
    QCOMPARE(state(), before);
    // The read goes over Bo's own connection, as answers to Ann tell nothing about what is still
    // on its way to him.
    QVERIFY(NetServerProxy(m_bo.get()).validConnection().valueOr(false));
    QCOMPARE(m_pushes->operations(), QStringList());
    QCOMPARE(m_boPushes->operations(), QStringList());
    QVERIFY(QDir(path).removeRecursively());
    QFile restored(path);
    QVERIFY(restored.open(QIODevice::WriteOnly));
    // Puts back the very bytes of the snapshot. If the path were not among its keys the value
    // would be empty, nothing would be written and this check would fail.
    QVERIFY(restored.write(files.value(path)) > 0);
    restored.close();
    // With the blocked file restored by the test itself, any difference left comes from elsewhere
    // in the folder, such as a second file the change had already written or a redo log still
    // pending.
    QCOMPARE(storedFilesBelow(m_folder->data.root()), files);

    // The change itself is one the service takes.
    QCOMPARE(change(*m_folder, server).value_or(true), true);
    QVERIFY(state() != before);
}

// Runs without a display but with the event loop that the process and the pushes need. The include
// below brings in the meta-object code, which a Q_OBJECT class defined in a source file requires.
QTEST_GUILESS_MAIN(TestFailedWrites)
#include "tst_failedwrites.moc"
