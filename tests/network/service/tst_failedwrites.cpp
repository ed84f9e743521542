#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/io/PathSafety.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/clients/ClientKeys.h"
#include "model/projects/AssociatedFile.h"
#include "model/projects/ProjectKeys.h"
#include "model/projects/ProjectToDo.h"
#include "model/projects/ProjectToDoKeys.h"
#include "spec/ValueCopies.h"
#include "spec/clients/ClientGroupSpec.h"
#include "spec/clients/ClientSpec.h"
#include "spec/projects/ProjectSpec.h"

#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString Me = u"ann-client"_s;

AssociatedFilePtr newFile(const QString &name)
{
    auto file = std::make_shared<AssociatedFile>();
    file->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
    file->setFileName(name);
    return file;
}

// The data folder of the service: All Clients, the group Team holding Bob, Cy Zorn with the
// project Barn and Ada Lane with Site and Shop, in that order, Site with the to-do Call and
// the file plan.txt; the project Loose that no client holds, and Dee Fox, a person of the
// address book who is no client.
struct Folder
{
    Folder()
    {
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
        team->insertObjectInChildrenAtIndex(bob, 0);
        for (const ClientEntryPtr &row : {ClientEntryPtr(team), ClientEntryPtr(cy), ClientEntryPtr(ada)}) {
            row->setClientAvailable(true);
            list.insertInClients(row, -1);
        }
        names = {{ada->uniqueIdentifier(), u"Ada"_s},
                 {bob->uniqueIdentifier(), u"Bob"_s},
                 {cy->uniqueIdentifier(), u"Cy"_s},
                 {team->uniqueIdentifier(), u"Team"_s},
                 {ClientSpec::AllClientIdentifier, u"All Clients"_s}};
        for (const auto &[name, owner] : {std::pair{u"Site"_s, ada}, std::pair{u"Shop"_s, ada}, std::pair{u"Barn"_s, cy}}) {
            const ProjectPtr project = ClientFixture::storedProject(name, owner->uniqueIdentifier());
            owner->insertInProjects(project, owner->projects().size());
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
        sited->writeProjectToDisk();
        siteFile = PathSafety::identifierPath(Project::projectSavePath(), site, Project::FileExtension).value_or(QString());
        loose = ClientFixture::storedProject(u"Loose"_s)->uniqueIdentifier();
        dee = data.addPerson(u"Dee"_s, u"Fox"_s, QString(), false).uniqueId;
        list.writeToDisk();
        data.book().save();
    }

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
    // Names of the clients above, for what the list shows.
    QHash<QString, QString> names;
};

// What a change sends; its answer, nothing for a request that answers nothing.
using Change = std::function<std::optional<bool>(const Folder &, NetServerProxy &)>;

template<typename R>
std::optional<bool> answer(const NetResult<R> &result)
{
    if constexpr (std::is_same_v<R, NetWire::Void>)
        return std::nullopt;
    else
        return result.valueOr(false);
}

// Every file below the folder with its content, however often it was rewritten.
QMap<QString, QByteArray> contents(const QString &folder)
{
    QMap<QString, QByteArray> all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        all.insert(it.filePath(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return all;
}

} // namespace

Q_DECLARE_METATYPE(Change)

// The service in its own process over loopback TLS, serving changes of the client list and
// of a client's projects when the clients file cannot be written, and changes of a project's
// to-dos, files and values when its file cannot be: each is answered as refused, pushes
// nothing, and leaves what the service holds and every file as they were. The same change,
// once the file can be written again, is taken.
class TestFailedWrites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void changesLeaveNothingChangedWhenTheListIsNotWritten_data();
    void changesLeaveNothingChangedWhenTheListIsNotWritten();
    void changesLeaveNothingChangedWhenTheProjectIsNotWritten_data();
    void changesLeaveNothingChangedWhenTheProjectIsNotWritten();

private:
    void refusedWhileNotWritable(const Change &change, const QString &path);
    // The rows of the list, a group's members beside it, and each client's projects with
    // their to-dos and files, as the service holds them now.
    QStringList shown();
    QString named(const QString &identifier) const { return m_folder->names.value(identifier, u"new "_s + identifier); }

    std::unique_ptr<Folder> m_folder;
    QProcess m_service;
    std::unique_ptr<NetClientConnection> m_ann;
    std::unique_ptr<RecordingPushes> m_pushes;
};

void TestFailedWrites::init()
{
    m_folder = std::make_unique<Folder>();
    setRestrictedUsers({{u"Ann"_s, false}});
    QVERIFY(Defaults::standard().synchronize());
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    const quint16 port = startService(m_service, QString(), base);
    QVERIFY(port != 0);
    NetTrustStore trust(NetTrustStore::defaultPath());
    std::unique_ptr<NetTransport> transport = netConnectToService(u"127.0.0.1"_s, port, trust, nullptr, NetClientConnection::DefaultReplyTimeout);
    QVERIFY(transport);
    m_ann = std::make_unique<NetClientConnection>(std::move(transport));
    m_pushes = std::make_unique<RecordingPushes>(m_ann->pushes());
    QVERIFY(NetServerProxy(m_ann.get()).registerConnectedClient(registrationData(Me, u"Ann"_s)).valueOr(false));
}

void TestFailedWrites::cleanup()
{
    m_pushes.reset();
    m_ann.reset();
    m_service.terminate();
    QVERIFY(m_service.waitForFinished(10'000));
    Defaults::standard().removeObjectForKey(u"restrictedConnectedUsers"_s);
    m_folder.reset();
}

QStringList TestFailedWrites::shown()
{
    NetServerProxy server(m_ann.get());
    // A project's to-dos and files.
    const auto cabinet = [&](const QString &projectId) -> QString {
        QStringList items;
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
    const QVariantList rows = KeyedUnarchiver::unarchivedValue(server.allClientsFrom(Me).valueOr(QByteArray()), nullptr,
                                                               ClientSpec::archiveClassNames() + ClientGroupSpec::archiveClassNames())
                                  .value_or(QVariant())
                                  .toList();
    for (const QVariant &row : rows) {
        const ArchivablePtr object = row.value<ArchivablePtr>();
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
    QTest::addColumn<Change>("change");
    const auto spec = [](const ClientEntryPtr &entry) { return KeyedArchiver::archivedData(*ServerController::entrySpec(*entry).value<ArchivablePtr>()); };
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
    QTest::newRow("sorting the clients") << Change(
        [](const Folder &, NetServerProxy &s) { return answer(s.sortClientsWithKey(u"clientNameAscending:"_s, Me)); });
    QTest::newRow("deleting a project") << Change(
        [](const Folder &f, NetServerProxy &s) { return answer(s.removeProjectWithId(f.site, f.ada->uniqueIdentifier(), 0, Me)); });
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
    QTest::newRow("renaming a project") << Change([](const Folder &f, NetServerProxy &s) {
        return answer(s.projectWithId(f.site, f.ada->uniqueIdentifier(), u"Site B"_s, ProjectKeys::ProjectName, Me));
    });
}

void TestFailedWrites::changesLeaveNothingChangedWhenTheListIsNotWritten()
{
    QFETCH(Change, change);
    refusedWhileNotWritable(change, ClientList::filePath());
}

void TestFailedWrites::changesLeaveNothingChangedWhenTheProjectIsNotWritten_data()
{
    QTest::addColumn<Change>("change");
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
    refusedWhileNotWritable(change, m_folder->siteFile);
}

void TestFailedWrites::refusedWhileNotWritable(const Change &change, const QString &path)
{
    NetServerProxy server(m_ann.get());
    const QStringList before = shown();
    QVERIFY2(before.size() == 4, qPrintable(before.join(u" | "_s)));
    const QMap<QString, QByteArray> files = contents(m_folder->data.root());

    // A folder where the file is written: no write of it succeeds, whoever runs the test.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path));
    m_pushes->records.clear();
    QCOMPARE(change(*m_folder, server).value_or(false), false);
    QCOMPARE(m_pushes->operations(), QStringList());
    QCOMPARE(shown(), before);
    QVERIFY(QDir(path).removeRecursively());
    QFile restored(path);
    QVERIFY(restored.open(QIODevice::WriteOnly));
    QVERIFY(restored.write(files.value(path)) > 0);
    restored.close();
    QCOMPARE(contents(m_folder->data.root()), files);

    // The change itself is one the service takes.
    QCOMPARE(change(*m_folder, server).value_or(true), true);
    QVERIFY(shown() != before);
}

QTEST_GUILESS_MAIN(TestFailedWrites)
#include "tst_failedwrites.moc"
