#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/projects/ProjectToDo.h"
#include "network/checkout/Checkout.h"
#include "network/checkout/CheckoutController.h"
#include "network/client/NetClientController.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/rules/UserPasswords.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Alerts by title; the check-out's confirmations are answered with "OK".
class AnsweringAlerts : public UserInterfaceServices
{
public:
    int runAlert(AlertStyle, const QString &title, const QString &, const QStringList &buttons, int) override
    {
        titles.append(title);
        const qsizetype ok = buttons.indexOf(u"OK"_s);
        return ok < 0 ? 0 : int(ok);
    }
    void startProgress(const QString &, int) override { }
    void setProgressText(const QString &) override { }
    void advanceProgress(int) override { }
    void stopProgress() override { }

    QStringList titles;
};

// The stored form of a project file: its work events by identifier, with their notes.
QMap<QString, QString> storedEventNotes(const QString &path)
{
    QMap<QString, QString> notes;
    const std::optional<QVariant> stored = PropertyList::readFile(path);
    for (const QVariant &event : stored.value_or(QVariant()).toMap().value(u"jobEvents"_s).toList())
        notes.insert(event.toMap().value(u"uniqueIdentifier"_s).toString(), event.toMap().value(u"jobEventNotes"_s).toString());
    return notes;
}

// The stored form of a project file: its work events by identifier, as stored.
QMap<QString, QVariantMap> storedEvents(const QString &path)
{
    QMap<QString, QVariantMap> events;
    const std::optional<QVariant> stored = PropertyList::readFile(path);
    for (const QVariant &event : stored.value_or(QVariant()).toMap().value(u"jobEvents"_s).toList())
        events.insert(event.toMap().value(u"uniqueIdentifier"_s).toString(), event.toMap());
    return events;
}

// A login's password: none for the users nobody listed, who need none.
std::optional<QString> unlistedPassword()
{
    return QString();
}

// Adds the work event "added offline" to the project through the in-process service;
// answers its identifier, empty when the service refused it.
QString insertOffline(NetClientController &client, const QString &projectId)
{
    QByteArray added;
    QString addedId;
    {
        // Made here, where the in-process service keeps its tables: it is new to them.
        const DataManager::ClosedToAdditions closed;
        JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
        event->setJobEventNotes(u"added offline"_s);
        added = KeyedArchiver::archivedData(*jobEventSpec(*event));
        addedId = event->uniqueIdentifier();
    }
    const bool inserted = NetServerProxy(client.connection()).insertJobEventOnServer(added, QString(), -1, projectId, client.clientId()).valueOr(false);
    return inserted ? addedId : QString();
}

} // namespace

// The service in a process of its own with its own data folder, and this process as a
// client of the program with another: the check-out, offline work on the in-process
// service, and the check-in that brings the work back.
class TestCheckoutEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void checkOutWorkOfflineAndCheckIn();
    void checkInOfAnotherUserIsRefused();
    void mergeEveryOutcomeAndAnswerTheConflict();
    void offlineWorkTheRulesForbidStaysOut();
    void offlineEarningsStayHidden();
    void restrictedUserStaysRestrictedOffline();
    void refusedCheckoutPutsTheDataBack();
    void failingServiceLeavesTheWorkMarked();

private:
    std::unique_ptr<NetClientConnection> login(const QString &clientId, const QString &name);
    // Checks out the client's projects, which must be `projects` of them.
    bool checkOut(NetClientController &client, CheckoutController &controller, const ClientSpecPtr &whose, qsizetype projects);
    QString clientFolder(const QString &name) const { return QDir(m_clientData->root()).filePath(name); }

    std::unique_ptr<ClientFixture> m_serverData;
    std::unique_ptr<ClientFixture> m_clientData;
    QTemporaryDir m_serviceHome;
    QProcess m_service;
    quint16 m_port = 0;
    ClientSpecPtr m_acme;
    QString m_projectId;
    QString m_projectFile;
    QString m_keptEventId;
    QString m_editedEventId;
    AnsweringAlerts m_alerts;
    std::unique_ptr<ScopedHook<UserInterfaceServices>> m_installedAlerts;
    QString m_listId;
    // Bolt's project Merge: one work event for each outcome of the merge.
    ClientSpecPtr m_bolt;
    QString m_mergeProjectId;
    QString m_mergeProjectFile;
    QMap<QString, QString> m_mergeEvents; // name -> identifier
    // Cole's projects Shop and Yard, which Rae checks out; the service's clients file.
    ClientSpecPtr m_cole;
    QMap<QString, QString> m_coleProjectFiles; // name -> file
    QMap<QString, QString> m_coleEvents; // name -> identifier
    QString m_serverClientsFile;
};

void TestCheckoutEndToEnd::initTestCase()
{
    ClientSpec::registerArchiveClasses();
    JobEventSpecFactory::registerArchiveClasses();
    m_installedAlerts = std::make_unique<ScopedHook<UserInterfaceServices>>(m_alerts);

    // The service's data: Acme with the project Site of two timed events.
    m_serverData = std::make_unique<ClientFixture>();
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    ClientPtr acme = Client::initWithAddressBookRecord(m_serverData->addPerson(u"Ada"_s, u"Lane"_s, u"Acme"_s));
    acme->setClientAvailable(true);
    list.insertInClients(acme, -1);
    ProjectPtr site = ClientFixture::storedProject(u"Site"_s, acme->uniqueIdentifier());
    acme->insertInProjects(site, 0);
    acme->insertInProjectIds(site->uniqueIdentifier(), 0);
    for (const QString &name : {u"Kept"_s, u"Edited"_s}) {
        JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        event->setJobEventName(name);
        event->setJobEventNotes(u"as stored"_s);
        site->insertInJobEvents(event, site->jobEvents().size());
    }
    QVERIFY(site->writeProjectToDisk());
    ClientPtr bolt = Client::initWithAddressBookRecord(m_serverData->addPerson(u"Bo"_s, u"Reed"_s, u"Bolt"_s));
    bolt->setClientAvailable(true);
    list.insertInClients(bolt, -1);
    ProjectPtr merge = ClientFixture::storedProject(u"Merge"_s, bolt->uniqueIdentifier());
    bolt->insertInProjects(merge, 0);
    bolt->insertInProjectIds(merge->uniqueIdentifier(), 0);
    for (const QString &name : {u"client"_s, u"both"_s, u"deleted"_s, u"deletedChanged"_s, u"server"_s, u"serverDeleted"_s}) {
        JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        event->setJobEventName(name);
        event->setJobEventNotes(u"as stored"_s);
        merge->insertInJobEvents(event, merge->jobEvents().size());
        m_mergeEvents.insert(name, event->uniqueIdentifier());
    }
    QVERIFY(merge->writeProjectToDisk());
    m_bolt = clientSpec(*bolt);
    m_mergeProjectId = merge->uniqueIdentifier();
    m_mergeProjectFile = QDir(Project::projectSavePath()).filePath(m_mergeProjectId + u'.' + Project::FileExtension);
    // Cole, whose work Rae checks out: the projects Shop (an hourly event and a flat fee)
    // and Yard (an hourly event).
    ClientPtr cole = Client::initWithAddressBookRecord(m_serverData->addPerson(u"Cy"_s, u"Moss"_s, u"Cole"_s));
    cole->setClientAvailable(true);
    list.insertInClients(cole, -1);
    for (const QString &name : {u"Shop"_s, u"Yard"_s}) {
        ProjectPtr project = ClientFixture::storedProject(name, cole->uniqueIdentifier());
        cole->insertInProjects(project, cole->projects().size());
        cole->insertInProjectIds(project->uniqueIdentifier(), cole->projectIds().size());
        const QList<std::pair<QString, int>> events = name == u"Shop"_s
            ? QList<std::pair<QString, int>>{{u"Hours"_s, JobEventGroup::TimedType}, {u"Fee"_s, JobEventGroup::FlatRateType}}
            : QList<std::pair<QString, int>>{{u"Work"_s, JobEventGroup::TimedType}};
        for (const auto &[eventName, type] : events) {
            JobEventPtr event = JobEventFactory::jobEventByType(type);
            event->setJobEventName(eventName);
            event->setJobEventNotes(u"as stored"_s);
            event->setJobEventRate(type == JobEventGroup::FlatRateType ? 41.25 : 60);
            event->setHours(2);
            project->insertInJobEvents(event, project->jobEvents().size());
            m_coleEvents.insert(eventName, event->uniqueIdentifier());
        }
        QVERIFY(project->writeProjectToDisk());
        m_coleProjectFiles.insert(name, QDir(Project::projectSavePath()).filePath(project->uniqueIdentifier() + u'.' + Project::FileExtension));
    }
    m_cole = clientSpec(*cole);
    // Rae is listed, with a password of her own: she may check work out, but neither choose
    // rates nor see earnings, nor make clients or projects.
    auto rae = std::make_shared<JUVPermissionUserSetting>();
    rae->setName(u"Rae"_s);
    rae->setRulesDictionary({{u"jobEventRate"_s, true}, {u"jobEventEarnings"_s, true}, {u"createClients"_s, true}, {u"createProjects"_s, true}});
    // Eli may choose rates but not see earnings.
    auto eli = std::make_shared<JUVPermissionUserSetting>();
    eli->setName(u"Eli"_s);
    eli->setRulesDictionary({{u"jobEventEarnings"_s, true}});
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings({rae, eli});
    QVERIFY(JUVPermissionsManager::sharedPermissionsManager().writeToDisk());
    QVERIFY(UserPasswords::setPassword(u"Rae"_s, u"rae-secret"_s));
    QVERIFY(UserPasswords::setPassword(u"Eli"_s, u"eli-secret"_s));
    QVERIFY(list.writeToDisk());
    m_serverClientsFile = QDir(ClientList::savePath()).filePath(ClientList::FileName);
    m_serverData->book().save();
    m_acme = clientSpec(*acme);
    m_projectId = site->uniqueIdentifier();
    m_keptEventId = site->jobEvents().at(0)->uniqueIdentifier();
    m_editedEventId = site->jobEvents().at(1)->uniqueIdentifier();
    m_projectFile = QDir(Project::projectSavePath()).filePath(m_projectId + u'.' + Project::FileExtension);

    // The service reads its own defaults, which name that data folder.
    {
        Defaults serviceDefaults(QDir(m_serviceHome.filePath(u"config"_s)).filePath(u"ZYR Software/Juvo.plist"_s));
        serviceDefaults.setValue(DataFolder::RootDirectoryKey, m_serverData->root());
        serviceDefaults.setValue(AddressBook::kDirectoryDefaultsKey, m_serverData->contactsFolder());
        // The administrator let Ann and Bob change checked-out work, and not Dee.
        serviceDefaults.setValue(u"restrictedConnectedUsers"_s,
                                 QVariantMap{{u"Ann"_s, false}, {u"Bob"_s, false}, {u"Rae"_s, false}, {u"Eli"_s, false}, {u"Dee"_s, true}});
        QVERIFY(serviceDefaults.synchronize());
    }
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    m_port = startService(m_service, m_serviceHome.path(), base);
    QVERIFY(m_port != 0);

    // This process from here on is the client, with a data folder of its own that already
    // holds data, and the service's address as its fixed server.
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    Project::removeAllProjects();
    m_clientData = std::make_unique<ClientFixture>();
    QVERIFY(PropertyList::writeBytes(QDir(DataFolder::savePath()).filePath(u"earlier"_s), "data from before"));
    Defaults::standard().setValue(u"connectToRemoteServer"_s, true);
    Defaults::standard().setValue(u"remoteIP"_s, u"127.0.0.1"_s);
    Defaults::standard().setValue(u"remotePort"_s, QString::number(m_port));
}

void TestCheckoutEndToEnd::cleanupTestCase()
{
    if (m_service.state() != QProcess::NotRunning) {
        m_service.terminate();
        QVERIFY(m_service.waitForFinished(10'000));
    }
    for (const QString &key : {u"connectToRemoteServer"_s, u"remoteIP"_s, u"remotePort"_s})
        Defaults::standard().removeObjectForKey(key);
    ServerController::resetSharedInstance();
    JUVPermissionsManager::resetSharedPermissionsManager();
    m_clientData.reset();
    m_serverData.reset();
    m_installedAlerts.reset();
}

std::unique_ptr<NetClientConnection> TestCheckoutEndToEnd::login(const QString &clientId, const QString &name)
{
    NetTrustStore trust(NetTrustStore::defaultPath());
    std::unique_ptr<NetTransport> transport = netConnectToService(u"127.0.0.1"_s, m_port, trust, nullptr, 10'000);
    if (!transport)
        return nullptr;
    auto client = std::make_unique<NetClientConnection>(std::move(transport));
    if (!NetServerProxy(client.get()).registerConnectedClient(registrationData(clientId, name)).valueOr(false))
        return nullptr;
    return client;
}

bool TestCheckoutEndToEnd::checkOut(NetClientController &client, CheckoutController &controller, const ClientSpecPtr &whose, qsizetype projects)
{
    if (!client.createConnectionWithPort(m_port, u"127.0.0.1"_s))
        return false;
    controller.getProjectsForClients({whose->copy()});
    if (controller.clients().size() != 1 || controller.clients().first()->projectSpecs().size() != projects)
        return false;
    controller.clients().first()->setShouldCheckout(1);
    return controller.checkout();
}

void TestCheckoutEndToEnd::checkOutWorkOfflineAndCheckIn()
{
    NetClientController client(u"Ann"_s);
    client.setPasswordPrompt(&unlistedPassword);
    // The job event list that takes the inserted event.
    client.pushes().handle<NetClientOps::insertInJobEvents>(
        [](NetPushContext &, const QByteArray &, const QString &, qint64, const QString &) { return true; });
    CheckoutController controller(client);
    m_alerts.titles.clear();
    QVERIFY(checkOut(client, controller, m_acme, 1));

    // The earlier data moved aside; the copies are the local data, marked and served here.
    // The service runs on this machine, which asks first, when the machine can be told.
    QStringList titles{u"Directory Already Exists"_s};
    if (!ServerController::machineIdentifier().isEmpty())
        titles.prepend(u"Juvo Server is running on this computer"_s);
    QCOMPARE(m_alerts.titles, titles);
    QVERIFY(QFileInfo::exists(QDir(clientFolder(u"Juvo-Previous"_s)).filePath(u"earlier"_s)));
    QVERIFY(ClientList::userIsCheckedout());
    QVERIFY(ClientList::checkoutFromDisk());
    QVERIFY(client.isSingleUserVersion());
    m_listId = ClientList::sharedInstance().uniqueIdentifier();

    // Offline, an hour later: one event edited and one added.
    m_clientData->clock().advanceSeconds(3600);
    NetServerProxy offline(client.connection());
    QVERIFY(
        offline.jobEventWithId(m_editedEventId, QString(), m_projectId, QVariant(u"edited offline"_s), u"jobEventNotes"_s, client.clientId()).valueOr(false));
    const QString addedId = insertOffline(client, m_projectId);
    QVERIFY(!addedId.isEmpty());

    controller.synchronizeWithServer();
    QCOMPARE(controller.lastCheckInStatus(), std::optional<qint64>(qint64(CheckInStatus::Accepted)));
    QVERIFY(!ClientList::userIsCheckedout());
    QVERIFY(!client.isSingleUserVersion());
    QVERIFY(QFileInfo::exists(QDir(clientFolder(u"Juvo-Synced"_s)).filePath(u"clients"_s)));
    QVERIFY(!QFileInfo::exists(clientFolder(u"Juvo"_s)));

    // The service holds the work: each event once, the edit and the addition.
    const QMap<QString, QString> stored = storedEventNotes(m_projectFile);
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.value(m_keptEventId), u"as stored"_s);
    QCOMPARE(stored.value(m_editedEventId), u"edited offline"_s);
    QCOMPARE(stored.value(addedId), u"added offline"_s);
    client.disconnectFromServer();
}

void TestCheckoutEndToEnd::checkInOfAnotherUserIsRefused()
{
    QVERIFY(!m_listId.isEmpty());
    std::unique_ptr<NetClientConnection> bob = login(u"bob-client"_s, u"Bob"_s);
    QVERIFY(bob);
    NetServerProxy server(bob.get());
    const QMap<QString, QString> before = storedEventNotes(m_projectFile);
    QVariantList nothing;
    const QByteArray clients = KeyedArchiver::archivedValue(nothing);
    QCOMPARE(server.syncClients(clients, clients, m_listId, u"bob-client"_s).valueOr(-1), qint64(CheckInStatus::OtherUser));
    QCOMPARE(server.syncClients(clients, clients, u"../Checkouts"_s, u"bob-client"_s).valueOr(-1), qint64(CheckInStatus::NoCheckout));
    QCOMPARE(storedEventNotes(m_projectFile), before);
}

void TestCheckoutEndToEnd::mergeEveryOutcomeAndAnswerTheConflict()
{
    NetClientController client(u"Ann"_s);
    client.setPasswordPrompt(&unlistedPassword);
    client.pushes().handle<NetClientOps::insertInJobEvents>(
        [](NetPushContext &, const QByteArray &, const QString &, qint64, const QString &) { return true; });
    client.pushes().handle<NetClientOps::removeInJobEvents>([](NetPushContext &, const QString &, const QString &, qint64, const QString &) { return true; });
    QList<QByteArray> pushed; // remote events, saved events, project
    qint64 pushedCode = -1;
    client.pushes().handle<NetClientOps::showConflictingEvents>(
        [&](NetPushContext &, const QByteArray &remote, const QByteArray &saved, const QByteArray &project, qint64 eventCode) {
            pushed = {remote, saved, project};
            pushedCode = eventCode;
            return qint64(0);
        });
    CheckoutController controller(client);
    QVERIFY(checkOut(client, controller, m_bolt, 1));

    // Offline, after the stored stamps.
    m_clientData->clock().advanceSeconds(600);
    NetServerProxy offline(client.connection());
    const auto edit = [&](NetServerProxy &server, const QString &name, const QString &notes, const QString &from) {
        return server.jobEventWithId(m_mergeEvents.value(name), QString(), m_mergeProjectId, QVariant(notes), u"jobEventNotes"_s, from).valueOr(false);
    };
    const auto remove = [&](NetServerProxy &server, const QString &name, const QString &from) {
        return server.removeInJobEvents(m_mergeEvents.value(name), 0, QString(), m_mergeProjectId, from).valueOr(false);
    };
    QVERIFY(edit(offline, u"client"_s, u"client offline"_s, client.clientId()));
    QVERIFY(edit(offline, u"both"_s, u"both offline"_s, client.clientId()));
    QVERIFY(remove(offline, u"deleted"_s, client.clientId()));
    QVERIFY(remove(offline, u"deletedChanged"_s, client.clientId()));
    const QString addedId = insertOffline(client, m_mergeProjectId);
    QVERIFY(!addedId.isEmpty());

    // Meanwhile another user works on the server.
    {
        std::unique_ptr<NetClientConnection> bob = login(u"bob-merge"_s, u"Bob"_s);
        QVERIFY(bob);
        NetServerProxy server(bob.get());
        QVERIFY(edit(server, u"both"_s, u"both on the server"_s, u"bob-merge"_s));
        QVERIFY(edit(server, u"deletedChanged"_s, u"changed on the server"_s, u"bob-merge"_s));
        QVERIFY(edit(server, u"server"_s, u"server only"_s, u"bob-merge"_s));
        QVERIFY(remove(server, u"serverDeleted"_s, u"bob-merge"_s));
    }

    controller.synchronizeWithServer();
    QCOMPARE(controller.lastCheckInStatus(), std::optional<qint64>(qint64(CheckInStatus::Accepted)));

    // Each identifier once; every change of either side kept; the event changed on both
    // sides keeps the server's version until the user answers.
    const auto storedNotes = [this] {
        QStringList entries;
        const std::optional<QVariant> stored = PropertyList::readFile(m_mergeProjectFile);
        for (const QVariant &event : stored.value_or(QVariant()).toMap().value(u"jobEvents"_s).toList())
            entries.append(event.toMap().value(u"uniqueIdentifier"_s).toString() + u'=' + event.toMap().value(u"jobEventNotes"_s).toString());
        entries.sort();
        return entries;
    };
    const auto expected = [&](const QString &both) {
        QStringList entries{m_mergeEvents.value(u"client"_s) + u"=client offline"_s, m_mergeEvents.value(u"both"_s) + u'=' + both,
                            m_mergeEvents.value(u"deletedChanged"_s) + u"=changed on the server"_s, m_mergeEvents.value(u"server"_s) + u"=server only"_s,
                            addedId + u"=added offline"_s};
        entries.sort();
        return entries;
    };
    QCOMPARE(storedNotes(), expected(u"both on the server"_s));

    // The conflict reached this client as one push; answering with this computer's
    // version puts it in place.
    QCOMPARE(pushed.size(), 3);
    QCOMPARE(pushedCode, qint64(0));
    QStringList remoteNotes;
    {
        const DataManager::ClosedToAdditions closed;
        const std::optional<QVariant> remote = KeyedUnarchiver::unarchivedValue(pushed.at(0), nullptr, JobEventFactory::archiveClassNames());
        for (const QVariant &each : remote.value_or(QVariant()).toList()) {
            if (auto event = std::dynamic_pointer_cast<JobEventGroup>(each.value<ArchivablePtr>()))
                remoteNotes.append(event->jobEventNotes());
        }
    }
    QCOMPARE(remoteNotes, QStringList{u"both offline"_s});
    client.gateway().replaceEventsOnServer(pushed.at(0), pushed.at(2));
    QTRY_COMPARE(storedNotes(), expected(u"both offline"_s));
    client.disconnectFromServer();
    // The folders as the next cases expect them: this check-out moved the data aside and
    // this check-in the synced copy.
    QVERIFY(QDir(clientFolder(u"Juvo-Synced1"_s)).removeRecursively());
    if (QFileInfo::exists(clientFolder(u"Juvo-Previous1"_s)))
        QVERIFY(QDir().rename(clientFolder(u"Juvo-Previous1"_s), clientFolder(u"Juvo"_s)));
}

// The in-process service a checked-out client works on applies the rules Rae had at the
// check-out: offline it hides and refuses what online it does, over both projects, and the
// check-in keeps the rest.
void TestCheckoutEndToEnd::offlineWorkTheRulesForbidStaysOut()
{
    NetClientController client(u"Rae"_s);
    client.setPasswordPrompt([] { return std::optional<QString>(u"rae-secret"_s); });
    client.pushes().handle<NetClientOps::insertInJobEvents>(
        [](NetPushContext &, const QByteArray &, const QString &, qint64, const QString &) { return true; });
    CheckoutController controller(client);
    QVERIFY(client.createConnectionWithPort(m_port, u"127.0.0.1"_s));
    controller.getProjectsForClients({m_cole->copy()});
    QCOMPARE(controller.clients().size(), 1);
    QCOMPARE(controller.clients().first()->projectSpecs().size(), 2);
    controller.clients().first()->setShouldCheckout(1);
    QVERIFY(controller.checkout());
    QVERIFY(client.isSingleUserVersion());
    const QMap<QString, QByteArray> before = fileStamps({m_serverClientsFile});
    const QDir serverProjects = QFileInfo(m_coleProjectFiles.value(u"Shop"_s)).dir();
    const QStringList projectFiles = serverProjects.entryList(QDir::Files);
    const QString shopId = QFileInfo(m_coleProjectFiles.value(u"Shop"_s)).completeBaseName();
    const QString yardId = QFileInfo(m_coleProjectFiles.value(u"Yard"_s)).completeBaseName();
    const QVariantMap workBefore = storedEvents(m_coleProjectFiles.value(u"Yard"_s)).value(m_coleEvents.value(u"Work"_s));
    QCOMPARE(workBefore.value(u"jobEventType"_s).toInt(), int(JobEventGroup::TimedType));

    // Offline the copies carry neither the hourly rate of 60 nor the flat fee's amount.
    NetServerProxy offline(client.connection());
    const std::optional<QVariant> copies = PropertyList::fromData(offline.jobEventsForProjectWithId(shopId).valueOr(QByteArray()));
    QVERIFY(copies && !copies->toMap().isEmpty());
    QVERIFY(!holdsNumber(*copies, 60.0));
    QVERIFY(!holdsNumber(*copies, 41.25));

    // Offline: a rate, a flat fee's amount and a markup raised, an hourly event made one not
    // billed and an hourly event made a flat fee are refused; an event made with a rate and a markup takes neither; a client
    // and a project are refused; notes edited and a to-do made, which no rule forbids, are
    // taken.
    m_clientData->clock().advanceSeconds(600);
    const QString me = client.clientId();
    const auto setValue = [&](const QString &name, const QString &projectId, const QVariant &value, const QString &key) {
        return offline.jobEventWithId(m_coleEvents.value(name), QString(), projectId, value, key, me).valueOr(false);
    };
    QVERIFY(!setValue(u"Hours"_s, shopId, 999.0, u"jobEventRate"_s));
    QVERIFY(setValue(u"Hours"_s, shopId, u"edited offline"_s, u"jobEventNotes"_s));
    QVERIFY(!setValue(u"Fee"_s, shopId, 999.0, u"jobEventRate"_s));
    QVERIFY(!setValue(u"Fee"_s, shopId, qint64(1), u"markup"_s));
    QVERIFY(!setValue(u"Fee"_s, shopId, 50.0, u"markupRate"_s));
    QVERIFY(!setValue(u"Hours"_s, shopId, true, u"nonBillable"_s));
    QVariantMap fee{{u"jobEventName"_s, u"Work"_s}, {u"jobEventRate"_s, 999.0}};
    QVERIFY(!offline.replaceJobEventWithId(m_coleEvents.value(u"Work"_s), qint64(JobEventGroup::FlatRateType), QVariant(fee), QString(), yardId, me)
                 .valueOr(false));
    QByteArray made;
    QByteArray toDo;
    QString madeId;
    QString toDoId;
    {
        const DataManager::ClosedToAdditions closed;
        JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        event->setJobEventNotes(u"made offline"_s);
        event->setJobEventRate(999);
        event->setHours(1);
        event->setMarkup(1);
        event->setMarkupRate(50);
        made = KeyedArchiver::archivedData(*jobEventSpec(*event));
        madeId = event->uniqueIdentifier();
        auto item = std::make_shared<ProjectToDo>();
        item->setName(u"Call back"_s);
        toDo = KeyedArchiver::archivedData(*item);
        toDoId = item->uniqueIdentifier();
    }
    QVERIFY(offline.insertJobEventOnServer(made, QString(), -1, yardId, me).valueOr(false));
    offline.insertToDo(toDo, -1, shopId, me);
    QVERIFY(!offline.insertInClients(QByteArray(), -1, me).valueOr(false));
    QVERIFY(!offline.insertInProjects(QByteArray(), m_cole->uniqueIdentifier(), -1, me).valueOr(false));

    controller.synchronizeWithServer();
    QCOMPARE(controller.lastCheckInStatus(), std::optional<qint64>(qint64(CheckInStatus::Accepted)));

    // The service holds what it held, with the notes, the new event without its rate and
    // markup, and the to-do.
    const QMap<QString, QVariantMap> shop = storedEvents(m_coleProjectFiles.value(u"Shop"_s));
    const QMap<QString, QVariantMap> yard = storedEvents(m_coleProjectFiles.value(u"Yard"_s));
    QCOMPARE(shop.size(), 2);
    QCOMPARE(yard.size(), 2);
    const QVariantMap hours = shop.value(m_coleEvents.value(u"Hours"_s));
    QCOMPARE(hours.value(u"jobEventRate"_s).toDouble(), 60.0);
    QCOMPARE(hours.value(u"jobEventNotes"_s).toString(), u"edited offline"_s);
    const QVariantMap storedFee = shop.value(m_coleEvents.value(u"Fee"_s));
    QCOMPARE(storedFee.value(u"jobEventRate"_s).toDouble(), 41.25);
    QCOMPARE(storedFee.value(u"markup"_s).toInt(), 0);
    QCOMPARE(storedFee.value(u"markupRate"_s).toDouble(), 0.0);
    const QVariantMap work = yard.value(m_coleEvents.value(u"Work"_s));
    for (const QString &key : {u"jobEventType"_s, u"jobEventRate"_s, u"hours"_s, u"minutes"_s, u"jobEventName"_s})
        QCOMPARE(work.value(key), workBefore.value(key));
    const QVariantMap added = yard.value(madeId);
    QCOMPARE(added.value(u"jobEventNotes"_s).toString(), u"made offline"_s);
    QCOMPARE(added.value(u"jobEventRate"_s).toDouble(), 0.0);
    QCOMPARE(added.value(u"markup"_s).toInt(), 0);
    QCOMPARE(added.value(u"markupRate"_s).toDouble(), 0.0);
    const std::optional<QVariant> shopFile = PropertyList::readFile(m_coleProjectFiles.value(u"Shop"_s));
    QStringList toDos;
    for (const QVariant &each : shopFile.value_or(QVariant()).toMap().value(u"toDos"_s).toList())
        toDos.append(each.toMap().value(u"uniqueIdentifier"_s).toString());
    QCOMPARE(toDos, QStringList{toDoId});
    // No client or project made offline, and no file named after one.
    QCOMPARE(fileStamps({m_serverClientsFile}), before);
    QCOMPARE(serverProjects.entryList(QDir::Files), projectFiles);
    client.disconnectFromServer();
    // The folders as the next cases expect them.
    QVERIFY(QDir(clientFolder(u"Juvo-Synced1"_s)).removeRecursively());
    if (QFileInfo::exists(clientFolder(u"Juvo-Previous1"_s)))
        QVERIFY(QDir().rename(clientFolder(u"Juvo-Previous1"_s), clientFolder(u"Juvo"_s)));
}

// Eli's check-out carries the rates and times, from which the earnings follow: the in-process
// service hides them offline as the service does online, and refuses a markup.
void TestCheckoutEndToEnd::offlineEarningsStayHidden()
{
    NetClientController client(u"Eli"_s);
    client.setPasswordPrompt([] { return std::optional<QString>(u"eli-secret"_s); });
    CheckoutController controller(client);
    QVERIFY(client.createConnectionWithPort(m_port, u"127.0.0.1"_s));
    const QString shopId = QFileInfo(m_coleProjectFiles.value(u"Shop"_s)).completeBaseName();
    // Online: the hourly event's rate of 60, not its earnings of 120.
    const auto shown = [&](double figure) {
        const std::optional<QVariant> copies = PropertyList::fromData(client.server().jobEventsForProjectWithId(shopId).valueOr(QByteArray()));
        return copies && holdsNumber(*copies, figure);
    };
    QVERIFY(shown(60.0));
    QVERIFY(!shown(120.0));
    controller.getProjectsForClients({m_cole->copy()});
    QCOMPARE(controller.clients().size(), 1);
    controller.clients().first()->setShouldCheckout(1);
    QVERIFY(controller.checkout());
    QVERIFY(client.isSingleUserVersion());

    // Offline the same.
    QVERIFY(shown(60.0));
    QVERIFY(!shown(120.0));
    QVERIFY(!client.server().jobEventWithId(m_coleEvents.value(u"Hours"_s), QString(), shopId, qint64(1), u"markup"_s, client.clientId()).valueOr(false));

    controller.synchronizeWithServer();
    QCOMPARE(controller.lastCheckInStatus(), std::optional<qint64>(qint64(CheckInStatus::Accepted)));
    QCOMPARE(storedEvents(m_coleProjectFiles.value(u"Shop"_s)).value(m_coleEvents.value(u"Hours"_s)).value(u"markup"_s).toInt(), 0);
    client.disconnectFromServer();
    QVERIFY(QDir(clientFolder(u"Juvo-Synced1"_s)).removeRecursively());
    if (QFileInfo::exists(clientFolder(u"Juvo-Previous1"_s)))
        QVERIFY(QDir().rename(clientFolder(u"Juvo-Previous1"_s), clientFolder(u"Juvo"_s)));
}

// Dee is restricted: offline as online she changes neither the times, the kind nor the
// notes of the events she checked out.
void TestCheckoutEndToEnd::restrictedUserStaysRestrictedOffline()
{
    NetClientController client(u"Dee"_s);
    client.setPasswordPrompt(&unlistedPassword);
    CheckoutController controller(client);
    QVERIFY(checkOut(client, controller, m_cole, 2));
    QVERIFY(client.isSingleUserVersion());
    const QString shopId = QFileInfo(m_coleProjectFiles.value(u"Shop"_s)).completeBaseName();
    const QString yardId = QFileInfo(m_coleProjectFiles.value(u"Yard"_s)).completeBaseName();
    const QVariantMap hoursBefore = storedEvents(m_coleProjectFiles.value(u"Shop"_s)).value(m_coleEvents.value(u"Hours"_s));

    NetServerProxy offline(client.connection());
    const QString me = client.clientId();
    QVERIFY(!offline.jobEventWithId(m_coleEvents.value(u"Hours"_s), QString(), shopId, qint64(5), u"hours"_s, me).valueOr(false));
    QVERIFY(!offline.jobEventWithId(m_coleEvents.value(u"Hours"_s), QString(), shopId, u"edited offline"_s, u"jobEventNotes"_s, me).valueOr(false));
    const QVariantMap fee{{u"jobEventName"_s, u"Work"_s}, {u"jobEventRate"_s, 999.0}};
    QVERIFY(!offline.replaceJobEventWithId(m_coleEvents.value(u"Work"_s), qint64(JobEventGroup::FlatRateType), QVariant(fee), QString(), yardId, me)
                 .valueOr(false));

    controller.synchronizeWithServer();
    QCOMPARE(controller.lastCheckInStatus(), std::optional<qint64>(qint64(CheckInStatus::Accepted)));
    const QVariantMap hours = storedEvents(m_coleProjectFiles.value(u"Shop"_s)).value(m_coleEvents.value(u"Hours"_s));
    for (const QString &key : {u"hours"_s, u"jobEventNotes"_s, u"jobEventRate"_s})
        QCOMPARE(hours.value(key), hoursBefore.value(key));
    QCOMPARE(storedEvents(m_coleProjectFiles.value(u"Yard"_s)).value(m_coleEvents.value(u"Work"_s)).value(u"jobEventType"_s).toInt(),
             int(JobEventGroup::TimedType));
    client.disconnectFromServer();
    QVERIFY(QDir(clientFolder(u"Juvo-Synced1"_s)).removeRecursively());
    if (QFileInfo::exists(clientFolder(u"Juvo-Previous1"_s)))
        QVERIFY(QDir().rename(clientFolder(u"Juvo-Previous1"_s), clientFolder(u"Juvo"_s)));
}

void TestCheckoutEndToEnd::refusedCheckoutPutsTheDataBack()
{
    QVERIFY(QDir().mkpath(clientFolder(u"Juvo"_s)));
    QVERIFY(PropertyList::writeBytes(QDir(clientFolder(u"Juvo"_s)).filePath(u"later"_s), "data of later"));
    NetClientController client(u"Ann"_s);
    client.setPasswordPrompt(&unlistedPassword);
    CheckoutController controller(client);
    // A list the service takes for no list of its own.
    const QString list = ClientList::sharedInstance().uniqueIdentifier();
    ClientList::sharedInstance().setUniqueIdentifier(u"../clients"_s);
    m_alerts.titles.clear();
    QVERIFY(!checkOut(client, controller, m_acme, 1));
    ClientList::sharedInstance().setUniqueIdentifier(list);

    QCOMPARE(m_alerts.titles.last(), u"Could Not Checkout"_s);
    QVERIFY(QFileInfo::exists(QDir(clientFolder(u"Juvo"_s)).filePath(u"later"_s)));
    QVERIFY(!QFileInfo::exists(clientFolder(u"Juvo-Previous1"_s)));
    QVERIFY(!ClientList::userIsCheckedout());
    QVERIFY(!client.isSingleUserVersion());
    QVERIFY(client.isConnected());
}

void TestCheckoutEndToEnd::failingServiceLeavesTheWorkMarked()
{
    QVERIFY(QDir(clientFolder(u"Juvo-Previous"_s)).exists());
    NetClientController client(u"Ann"_s);
    client.setPasswordPrompt(&unlistedPassword);
    CheckoutController controller(client);
    controller.setReconnectInterval(200);
    QVERIFY(checkOut(client, controller, m_acme, 1));
    m_clientData->clock().advanceSeconds(7200);
    QVERIFY(NetServerProxy(client.connection())
                .jobEventWithId(m_keptEventId, QString(), m_projectId, QVariant(u"offline again"_s), u"jobEventNotes"_s, client.clientId())
                .valueOr(false));

    m_service.terminate();
    QVERIFY(m_service.waitForFinished(10'000));
    m_alerts.titles.clear();
    controller.synchronizeWithServer();
    // The failed connection is told at once with its reason, the check-in's own alert
    // after its wait for the server.
    QTRY_COMPARE(m_alerts.titles, (QStringList{u"Could Not Connect"_s, u"Could Not Connect To Juvo Server"_s}));

    // The work is where it was, marked, and served here again.
    QVERIFY(ClientList::userIsCheckedout());
    QVERIFY(ClientList::checkoutFromDisk());
    QVERIFY(client.isSingleUserVersion());
    QVERIFY(!QFileInfo::exists(clientFolder(u"Juvo-Synced1"_s)));
    const QMap<QString, QString> local = storedEventNotes(QDir(Project::projectSavePath()).filePath(m_projectId + u'.' + Project::FileExtension));
    QCOMPARE(local.value(m_keptEventId), u"offline again"_s);
}

QTEST_GUILESS_MAIN(TestCheckoutEndToEnd)
#include "tst_checkoutendtoend.moc"
