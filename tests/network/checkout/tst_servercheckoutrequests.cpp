#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/objects/DataManager.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/jobevents/JobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "network/checkout/Checkout.h"
#include "network/rules/JUVGroupRate.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/rules/JUVUserSetting.h"
#include "network/rules/PermissionRuleKeys.h"
#include "network/rules/ServerPermissions.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Transport = ServiceFixture::Transport;

namespace {

// Two stored clients: Acme with the projects Site (one work event) and Yard, Bolt with Dock.
struct StoredClients
{
    StoredClients()
    {
        acme = storedClient(u"Ada"_s, u"Acme"_s);
        bolt = storedClient(u"Bo"_s, u"Bolt"_s);
        site = storedProjectOf(acme, u"Site"_s);
        yard = storedProjectOf(acme, u"Yard"_s);
        dock = storedProjectOf(bolt, u"Dock"_s);
        // A timed event, as the lists make them: its rate is its own.
        event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        event->setJobEventNotes(u"stored"_s);
        site->insertInJobEvents(event, 0);
        site->writeProjectToDisk();
    }

    ClientPtr storedClient(const QString &first, const QString &company)
    {
        ClientPtr client = Client::initWithAddressBookRecord(data.addPerson(first, u"Lane"_s, company));
        ClientList::sharedInstance().insertInClients(client, -1);
        Client::addClient(client);
        return client;
    }

    // An event of Site besides the first, stored.
    JobEventPtr addToSite(const QString &notes, qsizetype at)
    {
        auto added = std::make_shared<JobEvent>();
        added->setJobEventNotes(notes);
        site->insertInJobEvents(added, at);
        site->writeProjectToDisk();
        return added;
    }

    static ProjectPtr storedProjectOf(const ClientPtr &client, const QString &name)
    {
        ProjectPtr project = ClientFixture::storedProject(name, client->uniqueIdentifier());
        client->insertInProjects(project, client->projects().size());
        client->insertInProjectIds(project->uniqueIdentifier(), client->projectIds().size());
        return project;
    }

    ClientFixture data;
    ClientPtr acme;
    ClientPtr bolt;
    ProjectPtr site;
    ProjectPtr yard;
    ProjectPtr dock;
    JobEventPtr event;
};

QByteArray archivedSpecs(const QList<ArchivablePtr> &specs)
{
    QVariantList list;
    for (const ArchivablePtr &spec : specs)
        list.append(QVariant::fromValue(spec));
    return KeyedArchiver::archivedValue(list);
}

// The clients of a check-out's answer, by identifier, with their projects' identifiers.
QMap<QString, QStringList> answeredClients(const QByteArray &answer)
{
    QMap<QString, QStringList> clients;
    // The copies must not take the stored objects' places in this process.
    const DataManager::ClosedToAdditions closed;
    const std::optional<QVariant> list = KeyedUnarchiver::unarchivedValue(answer, nullptr, CheckoutClient::archiveClassNames());
    for (const QVariant &entry : list.value_or(QVariant()).toList()) {
        const auto client = std::dynamic_pointer_cast<Client>(entry.value<ArchivablePtr>());
        QStringList projects;
        for (const ProjectPtr &project : client->projects())
            projects.append(project->uniqueIdentifier());
        clients.insert(client->uniqueIdentifier(), projects);
    }
    return clients;
}

// Ann's session with the service over TLS, and the copies of her check-outs as her client
// reads them: with the tables closed, as the copies live in this process beside the stored
// objects.
struct CheckingOut
{
    bool start()
    {
        ann = services.listening ? connect(u"ann"_s, u"Ann"_s) : nullptr;
        if (ann)
            pushes = std::make_unique<RecordingPushes>(ann->pushes());
        return bool(ann);
    }

    std::unique_ptr<NetClientConnection> connect(const QString &clientId, const QString &name)
    {
        std::unique_ptr<NetClientConnection> connection = services.connect(Transport::Tls);
        if (!connection || !NetServerProxy(connection.get()).registerConnectedClient(loginData(clientId, name)).valueOr(false))
            return nullptr;
        return connection;
    }

    NetServerProxy server() const { return NetServerProxy(ann.get()); }

    // Acme with Site.
    QList<ClientPtr> checkOut(const StoredClients &stored)
    {
        const QByteArray answer
            = server().checkoutClients(archivedSpecs({clientSpec(*stored.acme)}), archivedSpecs({projectSpec(*stored.site)}), list, u"ann"_s).valueOr({});
        const DataManager::ClosedToAdditions closed;
        QList<ClientPtr> copies;
        const std::optional<QVariant> read = KeyedUnarchiver::unarchivedValue(answer, nullptr, CheckoutClient::archiveClassNames());
        for (const QVariant &entry : read.value_or(QVariant()).toList())
            copies.append(std::dynamic_pointer_cast<Client>(entry.value<ArchivablePtr>()));
        return copies;
    }

    ServiceFixture services;
    std::unique_ptr<NetClientConnection> ann;
    // Ann's client takes the pushes, the new list after a check-in among them.
    std::unique_ptr<RecordingPushes> pushes;
    const QString list = generateUniqueId();
};

// Ann as the one listed user, with the rules given and her own password.
bool listAnnAlone(const QVariantMap &rules)
{
    auto ann = std::make_shared<JUVPermissionUserSetting>();
    ann->setName(u"Ann"_s);
    ann->setRulesDictionary(rules);
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings({ann});
    return giveOwnPasswords({u"Ann"_s});
}

ProjectPtr projectOf(const QList<ClientPtr> &copies, const ProjectPtr &stored)
{
    for (const ClientPtr &client : copies) {
        for (const ProjectPtr &project : client->projects()) {
            if (project->uniqueIdentifier() == stored->uniqueIdentifier())
                return project;
        }
    }
    return nullptr;
}

JobEventPtr eventOf(const QList<ClientPtr> &copies, const JobEventPtr &stored)
{
    for (const ClientPtr &client : copies) {
        for (const ProjectPtr &project : client->projects()) {
            for (const QList<JobEventPtr> *list : {&project->jobEvents(), &project->estimateJobEvents()}) {
                for (const JobEventPtr &event : *list) {
                    if (event->uniqueIdentifier() == stored->uniqueIdentifier())
                        return event;
                }
            }
        }
    }
    return nullptr;
}

// The copy of a stored event, edited offline an hour after the check-out.
JobEventPtr editedOffline(const QList<ClientPtr> &copies, const JobEventPtr &stored)
{
    const JobEventPtr edited = eventOf(copies, stored);
    edited->setJobEventNotes(u"offline"_s);
    edited->setLastModifiedDate(kClientTestNow.addSecs(3600));
    return edited;
}

QByteArray archivedClients(const QList<ClientPtr> &clients)
{
    QVariantList list;
    for (const ClientPtr &client : clients)
        list.append(QVariant::fromValue<ArchivablePtr>(client));
    return KeyedArchiver::archivedValue(list);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList notesOf(const Project &project)
{
    QStringList notes;
    for (const JobEventPtr &event : project.jobEvents())
        notes.append(event->jobEventNotes());
    return notes;
}

} // namespace

class TestServerCheckoutRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void checkoutCopiesWhatWasAskedFor();
    void checkoutRefusals_data();
    void checkoutRefusals();
    void checkInRefusalsChangeNothing_data();
    void checkInRefusalsChangeNothing();
    void checkInTakesTheOfflineWork_data();
    void checkInTakesTheOfflineWork();
    void checkInSentAgainAfterAFailedMove();
    void conflictsAreDecidedByTheirClientOnly_data();
    void conflictsAreDecidedByTheirClientOnly();
    void conflictsOfACheckInNotTakenAreNotAnswered();
    void conflictAnswersFollowTheRules_data();
    void conflictAnswersFollowTheRules();
    void hiddenRatesCostNoEdit_data();
    void hiddenRatesCostNoEdit();
    void checkInWithoutAReadableSnapshot_data();
    void checkInWithoutAReadableSnapshot();
    void whatACheckInTakesBackStaysEditable_data();
    void whatACheckInTakesBackStaysEditable();
    void aProjectMadeOfflineTakesTheRatesAnInsertGives_data();
    void aProjectMadeOfflineTakesTheRatesAnInsertGives();
    void aClientMadeOfflineNamesNoRateGroupTheRulesForbid_data();
    void aClientMadeOfflineNamesNoRateGroupTheRulesForbid();
};

void TestServerCheckoutRequests::init()
{
    JUVPermissionsManager::resetSharedPermissionsManager();
    ClientSpec::registerArchiveClasses();
    CheckoutClient::registerArchiveClasses();
    // The administrator let Ann and Bob change checked-out work.
    setRestrictedUsers({{u"Ann"_s, false}, {u"Bob"_s, false}});
}

void TestServerCheckoutRequests::cleanup()
{
    JUVGroupRateManager::resetSharedGroupRateManager();
    JUVPermissionsManager::resetSharedPermissionsManager();
    Defaults::standard().removeObjectForKey(u"restrictedConnectedUsers"_s);
}

void TestServerCheckoutRequests::checkoutCopiesWhatWasAskedFor()
{
    StoredClients stored;
    CheckingOut session;
    QVERIFY(session.start());

    // Acme with Site and Yard, Bolt with nothing; a project of another client and an
    // unknown client are left out.
    const QByteArray clients = archivedSpecs({clientSpec(*stored.acme), clientSpec(*stored.bolt), clientSpec(*std::make_shared<Client>())});
    const std::shared_ptr<ProjectSpec> misplaced = projectSpec(*stored.dock);
    misplaced->setClientIdentifier(stored.acme->uniqueIdentifier());
    const QByteArray projects = archivedSpecs({projectSpec(*stored.site), projectSpec(*stored.yard), misplaced});
    const QByteArray answer = session.server().checkoutClients(clients, projects, session.list, u"ann"_s).valueOr({});

    const QMap<QString, QStringList> expected{
        {stored.acme->uniqueIdentifier(), {stored.site->uniqueIdentifier(), stored.yard->uniqueIdentifier()}},
        {stored.bolt->uniqueIdentifier(), {}},
    };
    QCOMPARE(answeredClients(answer), expected);

    // The snapshot names the list and the user, and holds what was answered.
    const std::optional<Checkout> checkout = Checkout::loadCheckoutWithId(session.list);
    QVERIFY(checkout);
    QCOMPARE(checkout->user(), u"Ann"_s);
    QCOMPARE(checkout->clients().size(), 2);
    QCOMPARE(checkout->projects().size(), 2);

    // The stored objects stay in place, marked as taken away; Dock is not.
    QCOMPARE(Project::projectForId(stored.site->uniqueIdentifier()), stored.site);
    QCOMPARE(stored.site->delegate(), static_cast<ProjectDelegate *>(stored.acme.get()));
    QCOMPARE(JobEventGroup::jobEventForId(stored.event->uniqueIdentifier()), stored.event.get());
    QVERIFY(stored.site->checkedout());
    QVERIFY(stored.event->checkedout());
    QVERIFY(!stored.dock->checkedout());
    // The events' marks are in the file too.
    const DataManager::ClosedToAdditions closed;
    QVERIFY(Project::loadProjectWithId(stored.site->uniqueIdentifier())->jobEvents().first()->checkedout());
}

void TestServerCheckoutRequests::checkoutRefusals_data()
{
    QTest::addColumn<QVariantMap>("rules");
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("noClients");

    QTest::newRow("rule forbids") << QVariantMap{{PermissionRuleKeys::CheckoutFromServer, true}} << generateUniqueId() << false;
    QTest::newRow("list names a path") << QVariantMap() << u"../clients"_s << false;
    QTest::newRow("no clients") << QVariantMap() << generateUniqueId() << true;
}

void TestServerCheckoutRequests::checkoutRefusals()
{
    QFETCH(QVariantMap, rules);
    QFETCH(QString, list);
    QFETCH(bool, noClients);

    StoredClients stored;
    QVERIFY(listAnnAlone(rules));
    CheckingOut session;
    QVERIFY(session.start());

    const QByteArray clients = noClients ? archivedSpecs({}) : archivedSpecs({clientSpec(*stored.acme)});
    if (noClients)
        QTest::ignoreMessage(QtWarningMsg, "server: sending back 0 clients for checkout!  There was an error.");
    const QByteArray answer = session.server().checkoutClients(clients, archivedSpecs({projectSpec(*stored.site)}), list, u"ann"_s).valueOr({});

    QCOMPARE(answeredClients(answer).isEmpty(), true);
    // A check-out of nothing still leaves its snapshot; the refused ones leave none.
    QCOMPARE(bool(Checkout::loadCheckoutWithId(list)), noClients);
    QVERIFY(!stored.site->checkedout());
}

void TestServerCheckoutRequests::checkInRefusalsChangeNothing_data()
{
    QTest::addColumn<QString>("user");
    // Empty: the list that checked out; "new": a list with no snapshot.
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("readable");
    // Ann and Bob are listed, each with a password of their own; Bob's rules forbid
    // checking out.
    QTest::addColumn<bool>("forbidden");
    // Ann and Bob are listed, each with a password of their own.
    QTest::addColumn<bool>("listed");
    // Ann's snapshot no longer reads.
    QTest::addColumn<bool>("damaged");
    // The user first sends a check-out of their own under Ann's list.
    QTest::addColumn<bool>("checksOutOver");
    QTest::addColumn<qint64>("status");

    QTest::newRow("another user") << u"Bob"_s << QString() << true << false << false << false << false << qint64(CheckInStatus::OtherUser);
    QTest::newRow("a list that names a path") << u"Ann"_s << u"../Checkouts"_s << true << false << false << false << false << qint64(CheckInStatus::NoCheckout);
    QTest::newRow("clients that do not read") << u"Ann"_s << QString() << false << false << false << false << false << qint64(CheckInStatus::BadData);
    QTest::newRow("no snapshot, no right to check out") << u"Bob"_s << u"new"_s << true << true << false << false << false << qint64(CheckInStatus::NoCheckout);
    // Merged without a snapshot, the rest of Bob's work would be taken, Ann's project not.
    QTest::newRow("no snapshot, a project another user holds")
        << u"Bob"_s << u"new"_s << true << false << false << false << false << qint64(CheckInStatus::Accepted);
    // Ann's owner record names her alone.
    QTest::newRow("another user's snapshot that does not read")
        << u"Bob"_s << QString() << true << false << true << true << false << qint64(CheckInStatus::OtherUser);
    QTest::newRow("an unlisted user over a snapshot that does not read")
        << u"Zed"_s << QString() << true << false << true << true << false << qint64(CheckInStatus::OtherUser);
    // A check-out under Ann's list would put Bob's name in her snapshot or owner record.
    QTest::newRow("another user's check-out over a snapshot that does not read")
        << u"Bob"_s << QString() << true << false << true << true << true << qint64(CheckInStatus::OtherUser);
    QTest::newRow("another user's check-out over a snapshot")
        << u"Bob"_s << QString() << true << false << true << false << true << qint64(CheckInStatus::OtherUser);
}

void TestServerCheckoutRequests::checkInRefusalsChangeNothing()
{
    QFETCH(QString, user);
    QFETCH(QString, list);
    QFETCH(bool, readable);
    QFETCH(bool, forbidden);
    QFETCH(bool, listed);
    QFETCH(bool, damaged);
    QFETCH(bool, checksOutOver);
    QFETCH(qint64, status);

    StoredClients stored;
    if (forbidden || listed) {
        auto ann = std::make_shared<JUVPermissionUserSetting>();
        ann->setName(u"Ann"_s);
        auto bob = std::make_shared<JUVPermissionUserSetting>();
        bob->setName(u"Bob"_s);
        if (forbidden)
            bob->setRulesDictionary({{PermissionRuleKeys::CheckoutFromServer, true}});
        JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings({ann, bob});
        QVERIFY(giveOwnPasswords({u"Ann"_s, u"Bob"_s}));
    }
    CheckingOut session;
    QVERIFY(session.start());
    const QList<ClientPtr> copies = session.checkOut(stored);
    QCOMPARE(copies.size(), 1);
    const JobEventPtr edited = editedOffline(copies, stored.event);
    const QString snapshot = QDir(Checkout::checkoutDirectory()).filePath(session.list);
    const QString owner = QDir(QDir(ClientList::savePath()).filePath(Checkout::CheckoutOwnersFolderName)).filePath(session.list);
    if (damaged) {
        QFile file(snapshot);
        QVERIFY(file.resize(file.size() / 2));
    }
    const QByteArray kept = fileBytes(snapshot);
    const QByteArray ownerKept = fileBytes(owner);
    QVERIFY(!kept.isEmpty());
    QCOMPARE(Checkout::ownerOfCheckoutWithId(session.list), std::optional<QString>(u"Ann"_s));

    std::unique_ptr<NetClientConnection> other = session.connect(u"other"_s, user);
    QVERIFY(other);
    const QString sent = list.isEmpty() ? session.list : list == u"new"_s ? generateUniqueId() : list;
    if (checksOutOver) {
        const QByteArray answer = NetServerProxy(other.get())
                                      .checkoutClients(archivedSpecs({clientSpec(*stored.acme)}), archivedSpecs({projectSpec(*stored.yard)}), sent, u"other"_s)
                                      .valueOr(QByteArray("no answer"));
        QCOMPARE(answer, QByteArray());
        QVERIFY(!stored.yard->checkedout());
    }
    const QByteArray clients = readable ? archivedClients(copies) : QByteArray("not an archive");
    QCOMPARE(NetServerProxy(other.get()).syncClients(clients, QByteArray(), sent, u"other"_s).valueOr(-1), status);
    // Nor does an answer to a conflict put the offline version in.
    const ProjectPtr copy = projectOf(copies, stored.site);
    copy->setProjectDisplayCode(Project::WorkList);
    const QByteArray answer = KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue<ArchivablePtr>(edited)});
    QTest::ignoreMessage(QtWarningMsg, "server: couldn't replace job event when synchronizing");
    QVERIFY(!NetServerProxy(other.get()).replaceEventsOnServer(answer, KeyedArchiver::archivedData(*copy), u"other"_s).ok());

    QCOMPARE(stored.event->jobEventNotes(), u"stored"_s);
    QCOMPARE(fileBytes(snapshot), kept);
    QCOMPARE(fileBytes(owner), ownerKept);
    QVERIFY(stored.site->checkedout());
    const DataManager::ClosedToAdditions closed;
    const ProjectPtr reloaded = Project::loadProjectWithId(stored.site->uniqueIdentifier());
    QVERIFY(reloaded);
    QCOMPARE(notesOf(*reloaded), QStringList{u"stored"_s});
    QVERIFY(reloaded->jobEvents().first()->checkedout());
}

void TestServerCheckoutRequests::checkInTakesTheOfflineWork_data()
{
    QTest::addColumn<bool>("serviceRestarted");
    QTest::newRow("same service") << false;
    // A restart reads the events' marks from the file but not the project's own.
    QTest::newRow("service restarted") << true;
}

void TestServerCheckoutRequests::checkInTakesTheOfflineWork()
{
    QFETCH(bool, serviceRestarted);
    StoredClients stored;
    const JobEventPtr untouched = stored.addToSite(u"untouched"_s, 1);
    CheckingOut session;
    QVERIFY(session.start());
    QList<ClientPtr> copies = session.checkOut(stored);
    if (serviceRestarted) {
        stored.site->setCheckedout(false);
        stored.event->setCheckedout(true);
        untouched->setCheckedout(true);
    }
    editedOffline(copies, stored.event);
    auto added = std::make_shared<JobEvent>();
    added->setJobEventNotes(u"added"_s);
    // A client made offline: the service pushes every connected user the new list while
    // the check-in runs, and that push must not stand in for the check-in's answer.
    auto made = std::make_shared<Client>();
    {
        const DataManager::ClosedToAdditions closed;
        projectOf(copies, stored.site)->insertInJobEvents(added, 1);
        made->setUniqueIdentifier(Client::uniqueClientId());
        made->setLastName(u"Offline"_s);
    }
    copies.append(made);

    QCOMPARE(session.server().syncClients(archivedClients(copies), QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
    QVERIFY(Client::clientForId(made->uniqueIdentifier()));
    QVERIFY(session.pushes->operations().contains(u"setClients:"_s));
    QCOMPARE(notesOf(*stored.site), (QStringList{u"offline"_s, u"untouched"_s, u"added"_s}));
    QVERIFY(!stored.site->checkedout());
    {
        const DataManager::ClosedToAdditions closed;
        const ProjectPtr reloaded = Project::loadProjectWithId(stored.site->uniqueIdentifier());
        QVERIFY(reloaded);
        for (const JobEventPtr &event : reloaded->jobEvents())
            QVERIFY2(!event->checkedout(), qPrintable(event->jobEventNotes()));
    }
    QVERIFY(!Checkout::loadCheckoutWithId(session.list));
    QVERIFY(Checkout::loadUsedCheckoutWithId(session.list));

    // The same check-in again, as after a lost answer, duplicates nothing.
    QCOMPARE(session.server().syncClients(archivedClients(copies), QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
    QCOMPARE(notesOf(*stored.site), (QStringList{u"offline"_s, u"untouched"_s, u"added"_s}));

    // Any other check-in of the list is merged without the used snapshot, so it takes out
    // nothing the first put in.
    {
        const DataManager::ClosedToAdditions closed;
        ProjectPtr copy = projectOf(copies, stored.site);
        copy->removeInJobEvents(added, indexOfObjectWithIdentifier(copy->jobEvents(), added->uniqueIdentifier()));
    }
    QCOMPARE(session.server().syncClients(archivedClients(copies), QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
    QCOMPARE(notesOf(*stored.site), (QStringList{u"offline"_s, u"untouched"_s, u"added"_s}));
}

// The used record stays in "Checkouts" with its digest when it cannot join the old ones: the
// same check-in sent again gets the same answer and is not merged again, another is refused.
void TestServerCheckoutRequests::checkInSentAgainAfterAFailedMove()
{
    StoredClients stored;
    CheckingOut session;
    QVERIFY(session.start());
    QList<ClientPtr> copies = session.checkOut(stored);
    QCOMPARE(copies.size(), 1);
    editedOffline(copies, stored.event);
    auto added = std::make_shared<JobEvent>();
    added->setJobEventNotes(u"added"_s);
    {
        const DataManager::ClosedToAdditions closed;
        projectOf(copies, stored.site)->insertInJobEvents(added, 1);
    }
    // A file where the old ones' folder should be: the move fails.
    QVERIFY(!QFileInfo::exists(Checkout::oldCheckoutDirectory()));
    QFile obstacle(Checkout::oldCheckoutDirectory());
    QVERIFY(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();

    const QByteArray returned = archivedClients(copies);
    QCOMPARE(session.server().syncClients(returned, QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
    const QStringList merged{u"offline"_s, u"added"_s};
    QCOMPARE(notesOf(*stored.site), merged);
    const std::optional<Checkout> left = Checkout::loadCheckoutWithId(session.list);
    QVERIFY(left);
    QVERIFY(!left->checkInDigest().isEmpty());
    const QByteArray record = fileBytes(QDir(Checkout::checkoutDirectory()).filePath(session.list));

    // Sent again, as after a lost answer: the first answer, nothing merged twice.
    QCOMPARE(session.server().syncClients(returned, QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
    QCOMPARE(notesOf(*stored.site), merged);
    // A check-in with more in it would be merged against a snapshot already used.
    {
        const DataManager::ClosedToAdditions closed;
        auto more = std::make_shared<JobEvent>();
        more->setJobEventNotes(u"more"_s);
        projectOf(copies, stored.site)->insertInJobEvents(more, 2);
    }
    QCOMPARE(session.server().syncClients(archivedClients(copies), QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::NoCheckout));
    QCOMPARE(notesOf(*stored.site), merged);
    QCOMPARE(fileBytes(QDir(Checkout::checkoutDirectory()).filePath(session.list)), record);
    const DataManager::ClosedToAdditions closed;
    const ProjectPtr reloaded = Project::loadProjectWithId(stored.site->uniqueIdentifier());
    QVERIFY(reloaded);
    QCOMPARE(notesOf(*reloaded), merged);
    QVERIFY(!reloaded->checkedout());
}

void TestServerCheckoutRequests::conflictsAreDecidedByTheirClientOnly_data()
{
    QTest::addColumn<int>("kind");

    QTest::newRow("work") << int(Project::WorkList);
    QTest::newRow("estimate") << int(Project::EstimateList);
}

void TestServerCheckoutRequests::conflictsAreDecidedByTheirClientOnly()
{
    QFETCH(int, kind);

    StoredClients stored;
    auto estimate = std::make_shared<JobEvent>();
    estimate->setJobEventNotes(u"stored"_s);
    stored.site->insertInEstimateJobEvents(estimate, 0);
    stored.site->writeProjectToDisk();
    const JobEventPtr disputed = kind == Project::EstimateList ? estimate : stored.event;
    CheckingOut session;
    QVERIFY(session.start());
    QList<ClientPtr> copies = session.checkOut(stored);

    // Both sides change the event after the check-out.
    disputed->setJobEventNotes(u"on the server"_s);
    disputed->setLastModifiedDate(kClientTestNow.addSecs(7200));
    const JobEventPtr offline = eventOf(copies, disputed);
    offline->setJobEventNotes(u"offline"_s);
    offline->setLastModifiedDate(kClientTestNow.addSecs(3600));
    RecordingPushes pushes(session.ann->pushes());
    QCOMPARE(session.server().syncClients(archivedClients(copies), QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
    QCOMPARE(disputed->jobEventNotes(), u"on the server"_s);
    QVERIFY(pushes.operations().contains(u"showConflictingEvents:forSavedEvents:forProject:withEventCode:"_s));

    // The answer: the offline version, in the list the project copy names.
    const ProjectPtr copy = projectOf(copies, stored.site);
    copy->setProjectDisplayCode(kind);
    QVariantList events{QVariant::fromValue<ArchivablePtr>(offline)};
    const QByteArray answer = KeyedArchiver::archivedValue(events);
    std::unique_ptr<NetClientConnection> bob = session.connect(u"bob"_s, u"Bob"_s);
    QVERIFY(bob);
    QTest::ignoreMessage(QtWarningMsg, "server: couldn't replace job event when synchronizing");
    // Another client's answer is refused to its sender.
    QVERIFY(!NetServerProxy(bob.get()).replaceEventsOnServer(answer, KeyedArchiver::archivedData(*copy), u"bob"_s).ok());
    QCOMPARE(disputed->jobEventNotes(), u"on the server"_s);

    QVERIFY(session.server().replaceEventsOnServer(answer, KeyedArchiver::archivedData(*copy), u"ann"_s).ok());
    const ProjectPtr site = Project::projectForId(stored.site->uniqueIdentifier());
    const QList<JobEventPtr> &list = kind == Project::EstimateList ? site->estimateJobEvents() : site->jobEvents();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first()->jobEventNotes(), u"offline"_s);
    QCOMPARE(site->projectDisplayCode(), int(Project::WorkList));
    QVERIFY(!list.first()->checkedout());
    // A conflict is answered once.
    QTest::ignoreMessage(QtWarningMsg, "server: couldn't replace job event when synchronizing");
    QVERIFY(!session.server().replaceEventsOnServer(answer, KeyedArchiver::archivedData(*copy), u"ann"_s).ok());
}

void TestServerCheckoutRequests::conflictsOfACheckInNotTakenAreNotAnswered()
{
    StoredClients stored;
    CheckingOut session;
    QVERIFY(session.start());
    QList<ClientPtr> copies = session.checkOut(stored);
    stored.event->setJobEventNotes(u"on the server"_s);
    stored.event->setLastModifiedDate(kClientTestNow.addSecs(7200));
    const JobEventPtr offline = eventOf(copies, stored.event);
    offline->setJobEventNotes(u"offline"_s);
    offline->setLastModifiedDate(kClientTestNow.addSecs(3600));
    auto added = std::make_shared<JobEvent>();
    added->setJobEventNotes(u"added"_s);
    {
        const DataManager::ClosedToAdditions closed;
        projectOf(copies, stored.site)->insertInJobEvents(added, 1);
    }

    // A folder where the project's file goes: the merge finds the conflict, then cannot
    // store the project, and offers no conflict of a check-in not taken.
    const QString file = QDir(Project::projectSavePath()).filePath(stored.site->uniqueIdentifier() + u'.' + Project::FileExtension);
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkpath(file + u"/blocker"_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"the sync of checkout .* was not stored whole"_s));
    QCOMPARE(session.server().syncClients(archivedClients(copies), QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::NotMerged));
    QCOMPARE(session.pushes->operations().count(u"showConflictingEvents:forSavedEvents:forProject:withEventCode:"_s), 0);
    QVERIFY(QDir(file).removeRecursively());

    // An answer to that conflict decides nothing.
    const QByteArray answer = KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue<ArchivablePtr>(offline)});
    const QByteArray project = KeyedArchiver::archivedData(*projectOf(copies, stored.site));
    QTest::ignoreMessage(QtWarningMsg, "server: couldn't replace job event when synchronizing");
    QVERIFY(!session.server().replaceEventsOnServer(answer, project, u"ann"_s).ok());
    QCOMPARE(stored.event->jobEventNotes(), u"on the server"_s);

    // Sent again, the check-in is taken and offers the conflict anew, which is answered.
    QCOMPARE(session.server().syncClients(archivedClients(copies), QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
    QCOMPARE(session.pushes->operations().count(u"showConflictingEvents:forSavedEvents:forProject:withEventCode:"_s), 1);
    QVERIFY(session.server().replaceEventsOnServer(answer, project, u"ann"_s).ok());
    QCOMPARE(notesOf(*Project::projectForId(stored.site->uniqueIdentifier())), (QStringList{u"offline"_s, u"added"_s}));
}

void TestServerCheckoutRequests::conflictAnswersFollowTheRules_data()
{
    QTest::addColumn<QVariantMap>("rules");
    // What the answer raised beside the notes: "markup" or "rate".
    QTest::addColumn<QString>("raised");
    QTest::addColumn<bool>("taken");
    // The rate stored after the answer.
    QTest::addColumn<double>("rate");

    QTest::newRow("no rule, the markup raised") << QVariantMap() << u"markup"_s << true << 0.0;
    QTest::newRow("jobEventEarnings, the markup raised") << QVariantMap{{PermissionRuleKeys::JobEventEarnings, true}} << u"markup"_s << false << 0.0;
    QTest::newRow("no rule, the rate raised") << QVariantMap() << u"rate"_s << true << 99.0;
    // A rate the user never sees stays the server's; the notes beside it are taken.
    QTest::newRow("jobEventRate, the rate raised") << QVariantMap{{PermissionRuleKeys::JobEventRate, true}} << u"rate"_s << true << 0.0;
    // The rate is the user's to choose, the markup not.
    QTest::newRow("jobEventEarnings, the rate raised") << QVariantMap{{PermissionRuleKeys::JobEventEarnings, true}} << u"rate"_s << true << 99.0;
}

// A conflict's answer puts the offline version in the place of the server's: the rules hold
// over it as over any replacement, and a refusal reaches the client.
void TestServerCheckoutRequests::conflictAnswersFollowTheRules()
{
    QFETCH(QVariantMap, rules);
    QFETCH(QString, raised);
    QFETCH(bool, taken);
    QFETCH(double, rate);

    StoredClients stored;
    QVERIFY(listAnnAlone(rules));
    CheckingOut session;
    QVERIFY(session.start());
    QList<ClientPtr> copies = session.checkOut(stored);
    stored.event->setJobEventNotes(u"on the server"_s);
    stored.event->setLastModifiedDate(kClientTestNow.addSecs(7200));
    const JobEventPtr offline = editedOffline(copies, stored.event);
    QCOMPARE(session.server().syncClients(archivedClients(copies), QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
    QVERIFY(session.pushes->operations().contains(u"showConflictingEvents:forSavedEvents:forProject:withEventCode:"_s));

    const bool markup = raised == u"markup"_s;
    if (markup) {
        offline->setMarkupRate(50);
        offline->setMarkup(1);
    } else {
        offline->setJobEventRate(99);
    }
    const QByteArray answer = KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue<ArchivablePtr>(offline)});
    if (!taken)
        QTest::ignoreMessage(QtWarningMsg, "server: couldn't replace job event when synchronizing");
    const ProjectPtr copy = projectOf(copies, stored.site);
    const auto result = session.server().replaceEventsOnServer(answer, KeyedArchiver::archivedData(*copy), u"ann"_s);
    QCOMPARE(result.ok(), taken);
    // A refusal names its cause: the rules, not a conflict no longer waiting.
    QCOMPARE(result.error(), taken ? QString() : ServerPermissions::RefusalText);
    const JobEventPtr now = Project::projectForId(stored.site->uniqueIdentifier())->jobEvents().constFirst();
    QCOMPARE(now->jobEventNotes(), taken ? u"offline"_s : u"on the server"_s);
    QCOMPARE(now->jobEventRate(), rate);
    QCOMPARE(now->markupRate(), taken && markup ? 50.0f : 0.0f);
    // What the file holds is what the service serves.
    const DataManager::ClosedToAdditions closed;
    const ProjectPtr file = Project::loadProjectWithId(stored.site->uniqueIdentifier());
    QVERIFY(file);
    QCOMPARE(file->jobEvents().constFirst()->jobEventRate(), now->jobEventRate());
    QCOMPARE(file->jobEvents().constFirst()->jobEventNotes(), now->jobEventNotes());
}

void TestServerCheckoutRequests::hiddenRatesCostNoEdit_data()
{
    QTest::addColumn<QVariantMap>("rules");
    QTest::addColumn<bool>("editedOffline");
    // The offline edit falls in the second of the event's stamp, which it leaves as it was.
    QTest::addColumn<bool>("sameSecond");
    QTest::addColumn<bool>("editedOnTheServer");
    // The answer to a conflict: the offline version, else the server's.
    QTest::addColumn<bool>("keepOffline");

    const QList<std::pair<const char *, QVariantMap>> ruleSets{
        {"no rule", {}},
        {"rates hidden", {{PermissionRuleKeys::JobEventRate, true}}},
        {"earnings hidden", {{PermissionRuleKeys::JobEventEarnings, true}}},
        {"rates and earnings hidden", {{PermissionRuleKeys::JobEventRate, true}, {PermissionRuleKeys::JobEventEarnings, true}}},
    };
    for (const auto &[name, rules] : ruleSets) {
        QTest::addRow("%s, untouched", name) << rules << false << false << false << false;
        QTest::addRow("%s, edited on the server", name) << rules << false << false << true << false;
        QTest::addRow("%s, edited offline", name) << rules << true << false << false << false;
        QTest::addRow("%s, edited offline in the second of its stamp", name) << rules << true << true << false << false;
        QTest::addRow("%s, both edited, offline kept", name) << rules << true << false << true << true;
        QTest::addRow("%s, both edited, server's kept", name) << rules << true << false << true << false;
    }
}

// Copies that leave out the rates the rules hide come back without them: an event left
// alone stays as it was, stamp and all, and raises no conflict; an edit offline is taken,
// in a conflict too when the user keeps it; the rate stays the server's throughout.
void TestServerCheckoutRequests::hiddenRatesCostNoEdit()
{
    QFETCH(QVariantMap, rules);
    QFETCH(bool, editedOffline);
    QFETCH(bool, sameSecond);
    QFETCH(bool, editedOnTheServer);
    QFETCH(bool, keepOffline);

    StoredClients stored;
    stored.event->setJobEventRate(80);
    QVERIFY(stored.site->writeProjectToDisk());
    const QDateTime stamp = stored.event->lastModifiedDate();
    QVERIFY(listAnnAlone(rules));
    CheckingOut session;
    QVERIFY(session.start());
    QList<ClientPtr> copies = session.checkOut(stored);
    const JobEventPtr offline = eventOf(copies, stored.event);
    QVERIFY(offline);
    QCOMPARE(offline->jobEventRate(), rules.contains(PermissionRuleKeys::JobEventRate) ? 0.0 : 80.0);
    // The check-in comes later than anything here, as the stamps of its restored values would.
    stored.data.clock().advanceSeconds(86'400);
    if (editedOffline) {
        offline->setJobEventNotes(u"offline"_s);
        offline->setLastModifiedDate(sameSecond ? stamp : stamp.addSecs(3600));
    }
    if (editedOnTheServer) {
        stored.event->setJobEventNotes(u"on the server"_s);
        stored.event->setLastModifiedDate(stamp.addSecs(7200));
        QVERIFY(stored.site->writeProjectToDisk());
    }
    QCOMPARE(session.server().syncClients(archivedClients(copies), QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
    const QString conflictPush = u"showConflictingEvents:forSavedEvents:forProject:withEventCode:"_s;
    const bool conflict = editedOffline && editedOnTheServer;
    QCOMPARE(session.pushes->operations().count(conflictPush), conflict ? 1 : 0);
    if (conflict) {
        const auto pushed = std::find_if(session.pushes->records.cbegin(), session.pushes->records.cend(),
                                         [&](const RecordingPushes::Record &record) { return record.operation == conflictPush; });
        // The versions as the window shows them: the returned ones first, the server's second.
        const QByteArray chosen = pushed->arguments.at(keepOffline ? 0 : 1).toByteArray();
        const ProjectPtr copy = projectOf(copies, stored.site);
        const auto answer = session.server().replaceEventsOnServer(chosen, KeyedArchiver::archivedData(*copy), u"ann"_s);
        QVERIFY2(answer.ok(), qPrintable(answer.error()));
    }
    const QString notes = editedOffline && (!editedOnTheServer || keepOffline) ? u"offline"_s : editedOnTheServer ? u"on the server"_s : u"stored"_s;
    const JobEventPtr now = Project::projectForId(stored.site->uniqueIdentifier())->jobEvents().constFirst();
    QCOMPARE(now->jobEventNotes(), notes);
    QCOMPARE(now->jobEventRate(), 80.0);
    if (!editedOffline && !editedOnTheServer)
        QCOMPARE(now->lastModifiedDate(), stamp);
    const DataManager::ClosedToAdditions closed;
    const ProjectPtr file = Project::loadProjectWithId(stored.site->uniqueIdentifier());
    QVERIFY(file);
    QCOMPARE(file->jobEvents().constFirst()->jobEventNotes(), notes);
    QCOMPARE(file->jobEvents().constFirst()->jobEventRate(), 80.0);
}

void TestServerCheckoutRequests::checkInWithoutAReadableSnapshot_data()
{
    QTest::addColumn<QByteArray>("snapshot");
    QTest::addColumn<bool>("truncated");
    // A restart reads the events' marks from the file but not the project's own.
    QTest::addColumn<bool>("serviceRestarted");
    // The same list checked out and in once before: its used record is kept.
    QTest::addColumn<bool>("checkedInBefore");

    // The owner record kept beside the snapshot is lost (or was never written).
    QTest::addColumn<bool>("ownerLost");

    // Null: the file is gone.
    QTest::newRow("missing") << QByteArray() << false << false << false << false;
    QTest::newRow("missing, service restarted") << QByteArray() << false << true << false << false;
    QTest::newRow("missing, list checked in before") << QByteArray() << false << false << true << false;
    // Over a snapshot that does not read, the owner record lets Ann check in from her client.
    QTest::newRow("truncated") << QByteArray() << true << false << false << false;
    QTest::newRow("not a property list") << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>clients") << false << false << false << false;
    // Without it, nothing names the owner: only the server's own user checks in over it.
    QTest::newRow("truncated, no owner record") << QByteArray() << true << false << false << true;
    QTest::newRow("clients that do not read, no owner record") << QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>clients</key><data>AAAA</data><key>user</key><string>Ann</string></dict></plist>
)") << false << false << false << true;
}

// The offline work comes back whatever became of the snapshot: what is new is added, what
// differs from the server is offered as a conflict, and nothing counts as deleted offline.
void TestServerCheckoutRequests::checkInWithoutAReadableSnapshot()
{
    QFETCH(QByteArray, snapshot);
    QFETCH(bool, truncated);
    QFETCH(bool, serviceRestarted);
    QFETCH(bool, checkedInBefore);
    QFETCH(bool, ownerLost);

    StoredClients stored;
    const JobEventPtr untouched = stored.addToSite(u"untouched"_s, 1);
    CheckingOut session;
    QVERIFY(session.start());
    if (checkedInBefore) {
        const QByteArray first = archivedClients(session.checkOut(stored));
        QCOMPARE(session.server().syncClients(first, QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
        QVERIFY(Checkout::loadUsedCheckoutWithId(session.list));
    }
    QList<ClientPtr> copies = session.checkOut(stored);
    QCOMPARE(copies.size(), 1);
    if (serviceRestarted) {
        stored.site->setCheckedout(false);
        stored.event->setCheckedout(true);
        untouched->setCheckedout(true);
    }
    const JobEventPtr edited = editedOffline(copies, stored.event);
    auto added = std::make_shared<JobEvent>();
    added->setJobEventNotes(u"added"_s);
    {
        const DataManager::ClosedToAdditions closed;
        const ProjectPtr copy = projectOf(copies, stored.site);
        copy->insertInJobEvents(added, 2);
        copy->removeInJobEvents(eventOf(copies, untouched), 1);
    }

    QFile file(QDir(Checkout::checkoutDirectory()).filePath(session.list));
    if (truncated) {
        QVERIFY(file.resize(file.size() / 2));
    } else if (snapshot.isNull()) {
        QVERIFY(file.remove());
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(snapshot), snapshot.size());
        file.close();
    }
    QVERIFY(!Checkout::loadCheckoutWithId(session.list));
    const QString owner = QDir(QDir(ClientList::savePath()).filePath(Checkout::CheckoutOwnersFolderName)).filePath(session.list);
    if (ownerLost)
        QVERIFY(QFile::remove(owner));
    const bool damaged = Checkout::checkoutFileExists(session.list);

    const QByteArray returned = archivedClients(copies);
    NetServerProxy server = session.server();
    RecordingPushes *pushes = session.pushes.get();
    std::unique_ptr<NetClientConnection> local;
    std::unique_ptr<RecordingPushes> localPushes;
    if (ownerLost) {
        QCOMPARE(session.server().syncClients(returned, QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::NoCheckout));
        QCOMPARE(notesOf(*stored.site), (QStringList{u"stored"_s, u"untouched"_s}));
        QVERIFY(stored.site->checkedout());
        local = session.services.connect(Transport::InProcess);
        QVERIFY(local);
        QVERIFY(NetServerProxy(local.get()).registerConnectedClient(loginData(u"ann"_s, u"Ann"_s)).valueOr(false));
        localPushes = std::make_unique<RecordingPushes>(local->pushes());
        server = NetServerProxy(local.get());
        pushes = localPushes.get();
    }
    QCOMPARE(server.syncClients(returned, QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
    // A snapshot that did not read goes with the old ones as it was; the owner record goes
    // whatever became of the snapshot.
    if (damaged) {
        QVERIFY(!Checkout::checkoutFileExists(session.list));
        QVERIFY(QFileInfo::exists(QDir(Checkout::oldCheckoutDirectory()).filePath(session.list)));
    }
    QVERIFY(!QFileInfo::exists(owner));
    // Nothing the server holds is lost: the event deleted offline stays, the edited one
    // keeps the server's version until the user decides.
    QCOMPARE(notesOf(*stored.site), (QStringList{u"stored"_s, u"untouched"_s, u"added"_s}));
    QCOMPARE(pushes->operations().count(u"showConflictingEvents:forSavedEvents:forProject:withEventCode:"_s), 1);
    QVERIFY(!stored.site->checkedout());
    {
        const DataManager::ClosedToAdditions closed;
        const ProjectPtr reloaded = Project::loadProjectWithId(stored.site->uniqueIdentifier());
        QVERIFY(reloaded);
        QCOMPARE(notesOf(*reloaded), (QStringList{u"stored"_s, u"untouched"_s, u"added"_s}));
        for (const JobEventPtr &event : reloaded->jobEvents())
            QVERIFY2(!event->checkedout(), qPrintable(event->jobEventNotes()));
    }

    // The user takes the offline version.
    const ProjectPtr copy = projectOf(copies, stored.site);
    copy->setProjectDisplayCode(Project::WorkList);
    const QByteArray answer = KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue<ArchivablePtr>(edited)});
    QVERIFY(server.replaceEventsOnServer(answer, KeyedArchiver::archivedData(*copy), u"ann"_s).ok());
    QCOMPARE(notesOf(*Project::projectForId(stored.site->uniqueIdentifier())), (QStringList{u"offline"_s, u"untouched"_s, u"added"_s}));

    // Sent again, as after a lost answer: the same answer, nothing twice, nothing offered again.
    QCOMPARE(server.syncClients(returned, QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
    QCOMPARE(notesOf(*Project::projectForId(stored.site->uniqueIdentifier())), (QStringList{u"offline"_s, u"untouched"_s, u"added"_s}));
    QCOMPARE(pushes->operations().count(u"showConflictingEvents:forSavedEvents:forProject:withEventCode:"_s), 1);
}

void TestServerCheckoutRequests::whatACheckInTakesBackStaysEditable_data()
{
    QTest::addColumn<QVariantMap>("rules");
    // The only offline change: "kind" makes the hourly event a flat fee, "removal" deletes it.
    QTest::addColumn<QString>("change");

    QTest::newRow("kind change, jobEventEarnings") << QVariantMap{{PermissionRuleKeys::JobEventEarnings, true}} << u"kind"_s;
    QTest::newRow("removal, deleteJobEvents") << QVariantMap{{PermissionRuleKeys::DeleteJobEvents, true}} << u"removal"_s;
}

// An offline change the rules forbid goes back to the stored event: the service still finds
// that event by its identifier and in its project afterwards, so online edits reach it.
void TestServerCheckoutRequests::whatACheckInTakesBackStaysEditable()
{
    QFETCH(QVariantMap, rules);
    QFETCH(QString, change);

    StoredClients stored;
    stored.event->setJobEventRate(60);
    stored.event->setHours(2);
    QVERIFY(stored.site->writeProjectToDisk());
    const QString id = stored.event->uniqueIdentifier();
    QVERIFY(listAnnAlone(rules));
    CheckingOut session;
    QVERIFY(session.start());
    QList<ClientPtr> copies = session.checkOut(stored);
    {
        const DataManager::ClosedToAdditions closed;
        const ProjectPtr copy = projectOf(copies, stored.site);
        if (change == u"kind"_s) {
            const JobEventPtr fee = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
            fee->setUniqueIdentifier(id);
            fee->setJobEventRate(999);
            fee->setLastModifiedDate(kClientTestNow.addSecs(3600));
            copy->replaceObjectInJobEventsAtIndex(0, fee);
        } else {
            copy->removeInJobEvents(copy->jobEvents().constFirst(), 0);
        }
    }
    QCOMPARE(session.server().syncClients(archivedClients(copies), QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));
    copies.clear();

    const ProjectPtr site = Project::projectForId(stored.site->uniqueIdentifier());
    QCOMPARE(site->jobEvents().size(), 1);
    const JobEventPtr live = site->jobEvents().constFirst();
    QCOMPARE(live->uniqueIdentifier(), id);
    QCOMPARE(live->jobEventType(), int(JobEventGroup::TimedType));
    QCOMPARE(JobEventGroup::jobEventForId(id), live.get());
    QCOMPARE(live->project(), static_cast<JobEventOwner *>(site.get()));
    QCOMPARE(live->delegate(), static_cast<JobEventOwner *>(site.get()));
    QVERIFY(session.server()
                .jobEventWithId(id, QString(), stored.site->uniqueIdentifier(), QVariant(u"edited online"_s), u"jobEventNotes"_s, u"ann"_s)
                .valueOr(false));
    QCOMPARE(live->jobEventNotes(), u"edited online"_s);
}

void TestServerCheckoutRequests::aProjectMadeOfflineTakesTheRatesAnInsertGives_data()
{
    QTest::addColumn<QVariantMap>("rules");
    // What the service holds of the project made offline with a fixed rate of 500, and of its
    // hourly event made with a rate of 999.
    QTest::addColumn<double>("projectRate");
    QTest::addColumn<bool>("fixedRate");
    QTest::addColumn<double>("eventRate");

    QTest::newRow("no rule") << QVariantMap() << 500.0 << true << 999.0;
    // No rate groups: an insert gives no rate.
    QTest::newRow("jobEventRate") << QVariantMap{{PermissionRuleKeys::JobEventRate, true}} << 0.0 << false << 0.0;
    // The event's rate is the user's to choose; the project's fixed rate is every event's.
    QTest::newRow("jobEventEarnings") << QVariantMap{{PermissionRuleKeys::JobEventEarnings, true}} << 0.0 << false << 999.0;
}

// A project made offline is inserted as an insert would make it: none of the rates it came with
// when the rules keep rates or earnings from the user, and its events are given no rate of it.
void TestServerCheckoutRequests::aProjectMadeOfflineTakesTheRatesAnInsertGives()
{
    QFETCH(QVariantMap, rules);
    QFETCH(double, projectRate);
    QFETCH(bool, fixedRate);
    QFETCH(double, eventRate);

    StoredClients stored;
    QVERIFY(listAnnAlone(rules));
    CheckingOut session;
    QVERIFY(session.start());
    QList<ClientPtr> copies = session.checkOut(stored);
    QString madeId;
    {
        const DataManager::ClosedToAdditions closed;
        auto made = std::make_shared<Project>();
        made->setProjectName(u"Made offline"_s);
        made->setClientIdentifier(stored.acme->uniqueIdentifier());
        made->setProjectRate(500);
        made->setUseFixedRate(true);
        const JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        event->setJobEventRate(999);
        event->setHours(1);
        made->insertInJobEvents(event, 0);
        const ClientPtr acme = copies.constFirst();
        acme->insertInProjects(made, acme->projects().size());
        acme->insertInProjectIds(made->uniqueIdentifier(), acme->projectIds().size());
        madeId = made->uniqueIdentifier();
    }
    QCOMPARE(session.server().syncClients(archivedClients(copies), QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));

    const ProjectPtr now = Project::projectForId(madeId);
    QVERIFY(now);
    QCOMPARE(double(now->projectRate()), projectRate);
    QCOMPARE(now->useFixedRate(), fixedRate);
    QVERIFY(now->groupRateIdentifier().isEmpty());
    QCOMPARE(now->jobEvents().size(), 1);
    QCOMPARE(now->jobEvents().constFirst()->jobEventRate(), eventRate);
}

void TestServerCheckoutRequests::aClientMadeOfflineNamesNoRateGroupTheRulesForbid_data()
{
    QTest::addColumn<QVariantMap>("rules");
    // The rate of the hourly event made offline with a rate of 999: the rate groups give Ann 42
    // by default and 500 in the group the client named offline.
    QTest::addColumn<double>("eventRate");

    QTest::newRow("no rule") << QVariantMap() << 999.0;
    QTest::newRow("jobEventRate") << QVariantMap{{PermissionRuleKeys::JobEventRate, true}} << 42.0;
    QTest::newRow("jobEventEarnings") << QVariantMap{{PermissionRuleKeys::JobEventEarnings, true}} << 999.0;
}

// A client made offline comes as one made online, naming no rate group, so the events made
// offline in its projects take the rate an insert there gives when the rules keep rates from
// the user: the default group's.
void TestServerCheckoutRequests::aClientMadeOfflineNamesNoRateGroupTheRulesForbid()
{
    QFETCH(QVariantMap, rules);
    QFETCH(double, eventRate);

    StoredClients stored;
    // Ann in two rate groups, named before the rules list her (a name the rules list is taken).
    const auto group = [](int rate, bool isDefault) {
        auto ann = std::make_shared<JUVUserSetting>();
        ann->setName(u"Ann"_s);
        ann->setRate(Decimal::fromInt(rate));
        auto made = std::make_shared<JUVGroupRate>(JUVGroupRate::Empty{});
        made->setUsers({ann});
        made->setIsDefault(isDefault);
        return made;
    };
    const JUVGroupRatePtr standard = group(42, true);
    const JUVGroupRatePtr dear = group(500, false);
    QVERIFY(listAnnAlone(rules));
    CheckingOut session;
    QVERIFY(session.start());
    // The service's rate groups, set once it runs.
    JUVGroupRateManager &groups = JUVGroupRateManager::sharedGroupRateManager();
    groups.setGroupRates({standard, dear});
    groups.setUsesGroupRates(true);
    QList<ClientPtr> copies = session.checkOut(stored);
    QString clientId;
    {
        const DataManager::ClosedToAdditions closed;
        auto client = std::make_shared<Client>();
        client->setUniqueIdentifier(Client::uniqueClientId());
        client->setLastName(u"Made offline"_s);
        client->setGroupRateIdentifier(dear->uniqueIdentifier());
        auto made = std::make_shared<Project>();
        made->setProjectName(u"Made offline"_s);
        made->setClientIdentifier(client->uniqueIdentifier());
        const JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        event->setJobEventRate(999);
        event->setHours(1);
        made->insertInJobEvents(event, 0);
        client->insertInProjects(made, 0);
        client->insertInProjectIds(made->uniqueIdentifier(), 0);
        clientId = client->uniqueIdentifier();
        copies.append(client);
    }
    QCOMPARE(session.server().syncClients(archivedClients(copies), QByteArray(), session.list, u"ann"_s).valueOr(-1), qint64(CheckInStatus::Accepted));

    const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(clientId));
    QVERIFY(client);
    QVERIFY(client->groupRateIdentifier().isEmpty());
    QCOMPARE(client->projectIds().size(), 1);
    const ProjectPtr project = Project::projectForId(client->projectIds().constFirst());
    QVERIFY(project);
    QCOMPARE(project->jobEvents().size(), 1);
    QCOMPARE(project->jobEvents().constFirst()->jobEventRate(), eventRate);
}

QTEST_GUILESS_MAIN(TestServerCheckoutRequests)
#include "tst_servercheckoutrequests.moc"
