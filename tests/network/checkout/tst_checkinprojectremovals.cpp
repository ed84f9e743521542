#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/objects/DataManager.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/clients/ClientGroup.h"
#include "network/checkout/Checkout.h"
#include "network/checkout/CheckoutClient.h"
#include "network/rules/JUVPermissionsManager.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString Ann = u"ann-client"_s;
const QString Bob = u"bob-client"_s;
const QString Cid = u"cid-client"_s;

// The identifiers of the projects the service holds for the client.
QStringList projectsOnService(NetServerProxy &server, const QString &clientId, const QString &from)
{
    QStringList identifiers;
    const std::optional<QVariant> specs
        = KeyedUnarchiver::unarchivedValue(server.arrayOfProjectsForClient(clientId, from).valueOr(QByteArray()), nullptr, ProjectSpec::archiveClassNames());
    for (const QVariant &entry : specs.value_or(QVariant()).toList()) {
        if (const auto spec = std::dynamic_pointer_cast<ProjectSpec>(entry.value<ArchivablePtr>()))
            identifiers.append(spec->uniqueIdentifier());
    }
    return identifiers;
}

// How many pushes of the operation name the project.
qsizetype pushesNaming(const RecordingPushes &pushes, const QString &operation, const QString &projectId)
{
    return std::count_if(pushes.records.cbegin(), pushes.records.cend(), [&](const RecordingPushes::Record &push) {
        if (push.operation != operation)
            return false;
        for (const QCborValue &argument : push.arguments) {
            if (argument.isString() && argument.toString() == projectId)
                return true;
            // A project copy travels as a keyed archive.
            if (argument.isByteArray() && argument.toByteArray().contains(projectId.toUtf8()))
                return true;
        }
        return false;
    });
}

} // namespace

// The data service in its own process over loopback TLS. Ann checks out a client with its
// projects Site and Yard; Yard goes, offline or on the service, while Bob, who sees the
// client, and Cid, who sees it only when the workgroup does, stay connected. Ann's check-in
// settles Yard's fate, and every user who sees the client hears of it exactly once.
class TestCheckInProjectRemovals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void aProjectGoneDuringTheCheckOutIsToldOnce_data();
    void aProjectGoneDuringTheCheckOutIsToldOnce();

private:
    std::unique_ptr<ClientFixture> m_data;
    QProcess m_service;
    quint16 m_port = 0;
    // By row: the client and its projects Site and Yard.
    struct Stored
    {
        QString client;
        QString site;
        QString yard;
        // The copies the check-out names.
        ArchivablePtr clientCopy;
        QList<ArchivablePtr> projectCopies;
    };
    QHash<QString, Stored> m_stored;
};

namespace {

enum class Fate {
    // Deleted offline, untouched on the service.
    DeletedOffline,
    // Deleted offline, renamed on the service after the check-out.
    DeletedOfflineChangedOnService,
    // Deleted on the service while away, untouched offline.
    DeletedOnService,
    // Deleted on the service while away, renamed offline.
    DeletedOnServiceChangedOffline,
};

struct Row
{
    const char *name;
    Fate fate;
    bool seen;
    // A member of a group, which the workgroup sees or not with the group.
    bool member = false;
};

const Row Rows[] = {
    {"deleted offline, seen", Fate::DeletedOffline, true},
    {"deleted offline, hidden", Fate::DeletedOffline, false},
    {"deleted offline, member of a group seen", Fate::DeletedOffline, true, true},
    {"deleted offline and changed on the service, seen", Fate::DeletedOfflineChangedOnService, true},
    {"deleted on the service, seen", Fate::DeletedOnService, true},
    {"deleted on the service, hidden", Fate::DeletedOnService, false},
    {"deleted on the service and changed offline, seen", Fate::DeletedOnServiceChangedOffline, true},
    {"deleted on the service and changed offline, hidden", Fate::DeletedOnServiceChangedOffline, false},
    {"deleted on the service and changed offline, member of a group hidden", Fate::DeletedOnServiceChangedOffline, false, true},
};

// How many times the list of every client the service holds names the client, its groups'
// members included.
int timesListed(NetServerProxy &server, const QString &clientId, const QString &from)
{
    int times = 0;
    const QStringList classes = ClientSpec::archiveClassNames() + ClientGroupSpec::archiveClassNames();
    const std::optional<QVariant> all = KeyedUnarchiver::unarchivedValue(server.allClientsFrom(from).valueOr(QByteArray()), nullptr, classes);
    for (const QVariant &entry : all.value_or(QVariant()).toList()) {
        const ArchivablePtr object = entry.value<ArchivablePtr>();
        if (const auto group = std::dynamic_pointer_cast<ClientGroupSpec>(object)) {
            for (const ClientSpecPtr &member : group->children())
                times += member->uniqueIdentifier() == clientId;
        } else if (const auto client = std::dynamic_pointer_cast<ClientSpec>(object)) {
            times += client->uniqueIdentifier() == clientId;
        }
    }
    return times;
}

} // namespace

Q_DECLARE_METATYPE(Fate)

void TestCheckInProjectRemovals::initTestCase()
{
    m_data = std::make_unique<ClientFixture>();
    ClientSpec::registerArchiveClasses();
    CheckoutClient::registerArchiveClasses();
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    int person = 0;
    for (const Row &row : Rows) {
        const ClientPtr client = Client::initWithAddressBookRecord(m_data->addPerson(u"Ada"_s, u"Lane %1"_s.arg(++person), u"Acme"_s));
        if (row.member) {
            auto group = std::make_shared<ClientGroup>();
            group->setName(u"Team"_s);
            group->insertObjectInChildrenAtIndex(client, 0);
            group->setClientAvailable(row.seen);
            list.insertInClients(group, -1);
        } else {
            client->setClientAvailable(row.seen);
            list.insertInClients(client, -1);
        }
        Stored stored{client->uniqueIdentifier(), {}, {}, clientSpec(*client), {}};
        for (const QString &name : {u"Site"_s, u"Yard"_s}) {
            const ProjectPtr project = ClientFixture::storedProject(name, client->uniqueIdentifier());
            client->insertInProjects(project, client->projects().size());
            client->insertInProjectIds(project->uniqueIdentifier(), client->projectIds().size());
            QVERIFY(project->writeProjectToDisk());
            (name == u"Site"_s ? stored.site : stored.yard) = project->uniqueIdentifier();
            stored.projectCopies.append(projectSpec(*project));
        }
        m_stored.insert(QString::fromLatin1(row.name), stored);
    }
    QVERIFY(list.writeToDisk());
    m_data->book().save();

    QList<std::shared_ptr<JUVPermissionUserSetting>> users;
    for (const QString &name : {u"Ann"_s, u"Bob"_s, u"Cid"_s}) {
        auto user = std::make_shared<JUVPermissionUserSetting>();
        user->setName(name);
        users.append(user);
    }
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings({users.cbegin(), users.cend()});
    QVERIFY(JUVPermissionsManager::sharedPermissionsManager().writeToDisk());
    QVERIFY(giveOwnPasswords({u"Ann"_s, u"Bob"_s, u"Cid"_s}));
    setRestrictedUsers({{u"Ann"_s, false}, {u"Bob"_s, false}, {u"Cid"_s, false}});
    QVERIFY(Defaults::standard().synchronize());

    m_port = startService(m_service, QString(), freeBasePort());
    QVERIFY(m_port != 0);
}

void TestCheckInProjectRemovals::cleanupTestCase()
{
    m_service.terminate();
    QVERIFY(m_service.waitForFinished(10'000));
    JUVPermissionsManager::resetSharedPermissionsManager();
    m_data.reset();
}

void TestCheckInProjectRemovals::aProjectGoneDuringTheCheckOutIsToldOnce_data()
{
    QTest::addColumn<Fate>("fate");
    QTest::addColumn<bool>("seen");
    for (const Row &row : Rows)
        QTest::newRow(row.name) << row.fate << row.seen;
}

void TestCheckInProjectRemovals::aProjectGoneDuringTheCheckOutIsToldOnce()
{
    QFETCH(Fate, fate);
    QFETCH(bool, seen);
    const Stored stored = m_stored.value(QString::fromLatin1(QTest::currentDataTag()));
    const std::unique_ptr<NetClientConnection> ann = loggedInAt(m_port, loginData(Ann, u"Ann"_s));
    const std::unique_ptr<NetClientConnection> bob = loggedInAt(m_port, loginData(Bob, u"Bob"_s));
    const std::unique_ptr<NetClientConnection> cid = loggedInAt(m_port, loginData(Cid, u"Cid"_s));
    QVERIFY(ann && bob && cid);
    RecordingPushes annHeard(ann->pushes());
    RecordingPushes bobHeard(bob->pushes());
    RecordingPushes cidHeard(cid->pushes());
    NetServerProxy annServer(ann.get());
    NetServerProxy bobServer(bob.get());

    // Ann takes the client with both projects away.
    const QString list = generateUniqueId();
    const QByteArray answer = annServer
                                  .checkoutClients(KeyedArchiver::archivedObjects(QList<ArchivablePtr>{stored.clientCopy}),
                                                   KeyedArchiver::archivedObjects(stored.projectCopies), list, Ann)
                                  .valueOr(QByteArray());
    QList<ClientPtr> copies;
    {
        const DataManager::ClosedToAdditions closed;
        const std::optional<QVariant> read = KeyedUnarchiver::unarchivedValue(answer, nullptr, CheckoutClient::archiveClassNames());
        for (const QVariant &entry : read.value_or(QVariant()).toList())
            copies.append(std::dynamic_pointer_cast<Client>(entry.value<ArchivablePtr>()));
    }
    QCOMPARE(copies.size(), 1);
    const ClientPtr copy = copies.first();
    QCOMPARE(copy->projects().size(), 2);
    const ProjectPtr yardCopy = copy->projects().at(1);
    QCOMPARE(yardCopy->uniqueIdentifier(), stored.yard);

    // Yard goes on one side, and may change on the other.
    if (fate == Fate::DeletedOffline || fate == Fate::DeletedOfflineChangedOnService) {
        const DataManager::ClosedToAdditions closed;
        copy->removeInProjects(yardCopy, 1);
        copy->setProjectIds({stored.site});
        copy->insertInDeletedProjectsIds(stored.yard, 0);
    } else {
        QVERIFY(bobServer.removeProjectWithId(stored.yard, stored.client, qint64(1), Bob).valueOr(false));
    }
    if (fate == Fate::DeletedOfflineChangedOnService)
        QVERIFY(bobServer.projectWithId(stored.yard, stored.client, QVariant(u"Yard, fenced"_s), u"projectName"_s, Bob).valueOr(false));
    if (fate == Fate::DeletedOnServiceChangedOffline) {
        const DataManager::ClosedToAdditions closed;
        yardCopy->setProjectName(u"Yard, dug"_s);
        yardCopy->setLastModifiedDate(kClientTestNow.addSecs(3600));
    }

    for (NetClientConnection *connection : {bob.get(), cid.get()})
        QVERIFY(NetServerProxy(connection).queryConnectedClient(Bob).valueOr(false));
    for (RecordingPushes *heard : {&annHeard, &bobHeard, &cidHeard})
        heard->records.clear();
    QCOMPARE(annServer.syncClients(KeyedArchiver::archivedObjects(copies), QByteArray(), list, Ann).valueOr(-1), qint64(CheckInStatus::Accepted));
    // Each connection's answer comes after what was pushed to it before.
    for (NetClientConnection *connection : {bob.get(), cid.get()})
        QVERIFY(NetServerProxy(connection).queryConnectedClient(Bob).valueOr(false));

    // What the service holds after the check-in, and what each user was told of it: a
    // removal when Yard left with the check-in, an insertion when it came back, nothing
    // when it stood as it was. The others hear only of a client they see.
    const bool kept = fate == Fate::DeletedOfflineChangedOnService || fate == Fate::DeletedOnServiceChangedOffline;
    const QStringList expected = kept ? QStringList{stored.site, stored.yard} : QStringList{stored.site};
    QCOMPARE(projectsOnService(bobServer, stored.client, Bob), expected);
    QCOMPARE(timesListed(bobServer, stored.client, Bob), 1);
    const bool removedNow = fate == Fate::DeletedOffline;
    const bool backNow = fate == Fate::DeletedOnServiceChangedOffline;
    const QString removal = netSelector(NetClientOps::removeProjectWithId::selector);
    const QString insertion = netSelector(NetClientOps::insertProject::selector);
    QCOMPARE(pushesNaming(annHeard, removal, stored.yard), qsizetype(removedNow));
    QCOMPARE(pushesNaming(annHeard, insertion, stored.yard), qsizetype(backNow));
    for (const RecordingPushes *other : {&bobHeard, &cidHeard}) {
        QCOMPARE(pushesNaming(*other, removal, stored.yard), qsizetype(removedNow && seen));
        QCOMPARE(pushesNaming(*other, insertion, stored.yard), qsizetype(backNow && seen));
    }
}

QTEST_GUILESS_MAIN(TestCheckInProjectRemovals)
#include "tst_checkinprojectremovals.moc"
