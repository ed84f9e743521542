#include "tests/controls/Gallery.h"
#include "tests/model/ClientTestSupport.h"
#include "tests/network/NetTestSupport.h"

#include "app/server/CheckoutsAdminPane.h"
#include "app/server/GroupRatesAdminPane.h"
#include "app/server/PermissionsAdminPane.h"
#include "app/server/ServerAdminController.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/settings/DataFolder.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventFactory.h"
#include "network/checkout/Checkout.h"
#include "network/client/NetClientPayloads.h"
#include "network/rules/JUVGroupRate.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/service/ServiceDataHooks.h"
#include "panes/jobevents/CustomJobEventsController.h"
#include "panes/jobevents/PresetsTableModel.h"
#include "spec/ValueCopies.h"
#include "spec/clients/ClientSpec.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

namespace {

// A data folder of its own, the service listening on loopback TLS, and its administration
// window; alerts recorded.
struct AdminSession
{
    AdminSession()
    {
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        QDir().mkpath(DataFolder::savePath());
        for (const QString &key : {QStringLiteral("usersUseCustomJobEventsState"), QStringLiteral("usersUseToDoItemsState")})
            Defaults::standard().removeObjectForKey(key);
        JUVPermissionsManager::resetSharedPermissionsManager();
        JUVGroupRateManager::resetSharedGroupRateManager();
        QFile::remove(CustomJobEvents::savePath());
        Defaults::standard().removeObjectForKey(CustomJobEvents::SavedPresetsDefault);
        CustomJobEvents::reset();
        setRestrictedUsers({{QStringLiteral("Dee"), false}});
        admin->openWindow();
    }

    // The managers go last: what the window's undo steps hold is theirs.
    ~AdminSession()
    {
        admin.reset();
        services.reset();
        JUVGroupRateManager::resetSharedGroupRateManager();
        JUVPermissionsManager::resetSharedPermissionsManager();
    }

    JUVPermissionsManager &rules() { return JUVPermissionsManager::sharedPermissionsManager(); }
    PermissionsAdminPane &users() { return *admin->permissionsPane(); }
    GroupRatesAdminPane &rates() { return *admin->groupRatesPane(); }

    QTemporaryDir root;
    RecordingAlerts alerts;
    ScopedHook<UserInterfaceServices> recording{alerts};
    std::unique_ptr<ServiceFixture> services = std::make_unique<ServiceFixture>();
    std::unique_ptr<ServerAdminController> admin = std::make_unique<ServerAdminController>(services->service);
};

QStringList listedNames()
{
    QStringList names;
    for (const JUVPermissionUserSettingPtr &user : JUVPermissionsManager::sharedPermissionsManager().permissionUserSettings())
        names.append(user->name());
    return names;
}

QStringList groupNames()
{
    QStringList names;
    for (const JUVGroupRatePtr &group : JUVGroupRateManager::sharedGroupRateManager().groupRates())
        names.append(group->name());
    return names;
}

} // namespace

// The administration window over the real service: its panes by tag, the workgroup
// options reaching connected clients, the listed users' names, rules and passwords, and
// the rate groups with undo.
class TestServerAdminController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switchesPanesByTag();
    void presetsOptionIsToldOnUpdate();
    void presetsEditedOnTheServer();
    void presetSharingIsToldAtOnce();
    void toDoOptionIsToldAtOnce();
    void userNames_data();
    void userNames();
    void passwordsAreSetNeverShown();
    void rulesReachConnectedClients();
    void rateGroupsUndo();
    void checkoutsPaneShowsWhatIsOut();
};

void TestServerAdminController::switchesPanesByTag()
{
    AdminSession session;
    QMainWindow &window = *session.admin->window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(session.admin->currentPane(), int(ServerAdminController::JobEventsPane));
    QCOMPARE(window.windowTitle(), QStringLiteral("Admin: Job Events"));
    QCOMPARE(session.admin->loadingText(), QStringLiteral("Loading Job Events..."));

    const struct
    {
        int tag;
        int shown;
        const char *title;
        const char *grab;
    } panes[] = {{1, ServerAdminController::ToDoPane, "Admin: To Do Items", "server-admin-todos"},
                 {2, ServerAdminController::CheckoutsPane, "Admin: Checkout", "server-admin-checkouts"},
                 {3, ServerAdminController::GroupRatesPane, "Admin: Group Rates", "server-admin-rates"},
                 {4, ServerAdminController::PermissionsPane, "Admin: Permissions", "server-admin-permissions"},
                 {7, ServerAdminController::JobEventsPane, "Admin: Job Events", "server-admin-jobevents"}};
    for (const auto &pane : panes) {
        const QPoint topLeft = window.geometry().topLeft();
        session.admin->showPane(pane.tag);
        QCOMPARE(session.admin->currentPane(), pane.shown);
        QCOMPARE(window.windowTitle(), QString::fromLatin1(pane.title));
        QCOMPARE(window.geometry().topLeft(), topLeft);
        // The pane shown already changes nothing.
        const QRect frame = window.geometry();
        window.setWindowTitle(QStringLiteral("unchanged"));
        session.admin->showPane(pane.tag);
        QCOMPARE(window.windowTitle(), QStringLiteral("unchanged"));
        QCOMPARE(window.geometry(), frame);
        window.setWindowTitle(QString::fromLatin1(pane.title));
        window.setPalette(Gallery::lightPalette());
        Gallery::grab(window, QString::fromLatin1(pane.grab) + QStringLiteral("-light"));
        window.setPalette(Gallery::darkPalette());
        Gallery::grab(window, QString::fromLatin1(pane.grab) + QStringLiteral("-dark"));
    }
}

void TestServerAdminController::presetsOptionIsToldOnUpdate()
{
    AdminSession session;
    QVERIFY(session.services->listening);
    RemoteClient dee(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("dee-id"), QStringLiteral("Dee"));
    QVERIFY(dee.registered);
    const QString push = QStringLiteral("setUsesServerJobEvents:archivedCustomJobEvents:");
    session.admin->presetsOption()->setChecked(true);
    QCOMPARE(Defaults::standard().integerForKey(QStringLiteral("usersUseCustomJobEventsState")), 1);
    QTest::qWait(200);
    QVERIFY(!dee.pushes->operations().contains(push));
    session.admin->updateConnectedClients();
    QTRY_VERIFY(dee.pushes->operations().contains(push));
    QCOMPARE(dee.pushes->records.last().arguments.at(0).toBool(), true);
}

void TestServerAdminController::presetsEditedOnTheServer()
{
    AdminSession session;
    QVERIFY(session.services->listening);
    CustomJobEventsController &presets = session.admin->presets();
    QWidget *editor = presets.editor();
    QVERIFY(editor->isAncestorOf(session.admin->presetsOption()) || session.admin->window()->isAncestorOf(editor));
    // Edited only while connected users use them.
    QVERIFY(!editor->isEnabled());
    session.admin->presetsOption()->setChecked(true);
    QVERIFY(editor->isEnabled());

    // The server's presets are its own: a client's receiver stays in place.
    QVERIFY(!dynamic_cast<CustomJobEventsController *>(&PresetsReceiver::current()));
    presets.addJobEvent();
    QCOMPARE(presets.tableModel()->rowCount(), 1);
    presets.tableView()->selectRow(0);
    auto *name = editor->findChild<QLineEdit *>(QStringLiteral("name"));
    auto *rate = editor->findChild<QLineEdit *>(QStringLiteral("rate"));
    QVERIFY(name && rate && name->isEnabled());
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Design"));
    rate->selectAll();
    QTest::keyClicks(rate, QStringLiteral("80"));
    QCOMPARE(CustomJobEvents::customJobEvents().at(0)->jobEventName(), QStringLiteral("Design"));
    session.admin->window()->setPalette(Gallery::lightPalette());
    Gallery::grab(*session.admin->window(), QStringLiteral("server-admin-jobevents-editing-light"));
    session.admin->window()->setPalette(Gallery::darkPalette());
    Gallery::grab(*session.admin->window(), QStringLiteral("server-admin-jobevents-editing-dark"));

    // Connected users get them by the update command, as the service archives them.
    RemoteClient dee(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("dee-id"), QStringLiteral("Dee"));
    QVERIFY(dee.registered);
    session.admin->updateConnectedClients();
    const QString push = QStringLiteral("setUsesServerJobEvents:archivedCustomJobEvents:");
    QTRY_VERIFY(dee.pushes->operations().contains(push));
    const RecordingPushes::Record &told = dee.pushes->records.last();
    QCOMPARE(told.arguments.at(0).toBool(), true);
    const std::optional<QList<ArchivablePtr>> sent = NetClientPayloads::objects(told.arguments.at(1).toByteArray(), JobEventFactory::archiveClassNames());
    QVERIFY(sent && sent->size() == 1);
    const auto preset = std::dynamic_pointer_cast<JobEventGroup>(sent->first());
    QVERIFY(preset);
    QCOMPARE(preset->jobEventName(), QStringLiteral("Design"));
    QCOMPARE(preset->jobEventRate(), 80.0);

    // Kept across a restart of the program: the list is saved as it changes.
    presets.saveCustomJobEvents();
    CustomJobEvents::reset();
    CustomJobEvents::reloadJobEvents();
    QCOMPARE(CustomJobEvents::customJobEvents().size(), 1);
    QCOMPARE(CustomJobEvents::customJobEvents().at(0)->jobEventName(), QStringLiteral("Design"));

    // Turned off, the editor is closed again.
    session.admin->presetsOption()->setChecked(false);
    QVERIFY(!editor->isEnabled());
}

void TestServerAdminController::presetSharingIsToldAtOnce()
{
    AdminSession session;
    QVERIFY(session.services->listening);
    const ServiceDataHooks answering(&session.services->service);
    const ScopedHook<DataServiceHooks> installed(answering);
    CustomJobEventsController &presets = session.admin->presets();
    QCheckBox &shared = *session.admin->presetShared();
    session.admin->presetsOption()->setChecked(true);
    presets.addJobEvent();
    presets.addJobEvent();
    QCOMPARE(presets.tableModel()->rowCount(), 2);
    // Nothing to share without a preset chosen.
    presets.tableView()->clearSelection();
    QVERIFY(!shared.isEnabled());
    presets.tableView()->selectRow(1);
    QVERIFY(shared.isEnabled());
    // New presets are shared.
    QVERIFY(shared.isChecked());
    const JobEventPtr second = presets.tableModel()->preset(1);

    RemoteClient dee(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("dee-id"), QStringLiteral("Dee"));
    QVERIFY(dee.registered);
    const QString push = QStringLiteral("setUsesServerJobEvents:archivedCustomJobEvents:");
    const auto sentNames = [&dee]() {
        QStringList names;
        const std::optional<QList<ArchivablePtr>> sent
            = NetClientPayloads::objects(dee.pushes->records.last().arguments.at(1).toByteArray(), JobEventFactory::archiveClassNames());
        for (const ArchivablePtr &each : sent.value_or(QList<ArchivablePtr>{}))
            names.append(std::dynamic_pointer_cast<JobEventGroup>(each)->uniqueIdentifier());
        return names;
    };
    QTest::mouseClick(&shared, Qt::LeftButton, {}, QPoint(8, shared.height() / 2));
    QVERIFY(!shared.isChecked());
    QCOMPARE(second->shareOverNetwork(), 0U);
    // Told at once, with the presets still shared and the option as set.
    QTRY_VERIFY(dee.pushes->operations().contains(push));
    QCOMPARE(dee.pushes->records.last().arguments.at(0).toBool(), true);
    QCOMPARE(sentNames(), QStringList{presets.tableModel()->preset(0)->uniqueIdentifier()});
    // Saved: a restart keeps the preset unshared.
    CustomJobEvents::reset();
    CustomJobEvents::reloadJobEvents();
    QCOMPARE(CustomJobEvents::customJobEvents().size(), 2);
    QCOMPARE(CustomJobEvents::customJobEvents().at(1)->shareOverNetwork(), 0U);
    // Closed with the option.
    session.admin->presetsOption()->setChecked(false);
    QVERIFY(!shared.isEnabled());
}

void TestServerAdminController::toDoOptionIsToldAtOnce()
{
    AdminSession session;
    QVERIFY(session.services->listening);
    RemoteClient dee(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("dee-id"), QStringLiteral("Dee"));
    QVERIFY(dee.registered);
    session.admin->toDoOption()->setChecked(true);
    QCOMPARE(Defaults::standard().integerForKey(QStringLiteral("usersUseToDoItemsState")), 1);
    QTRY_VERIFY(dee.pushes->operations().contains(QStringLiteral("setUsesServerToDoItems:")));
    QCOMPARE(dee.pushes->records.last().arguments.at(0).toBool(), true);
}

void TestServerAdminController::userNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("alert");

    const QString taken = QStringLiteral("Name In Use / Please choose a different name.");
    const QString required = QStringLiteral("Name Required / A user needs a name to log in with.");
    QTest::newRow("a new name") << QStringLiteral("Dee") << QStringList{QStringLiteral("Dee"), QStringLiteral("New User 2")} << QString();
    QTest::newRow("trimmed") << QStringLiteral(" Dee ") << QStringList{QStringLiteral("Dee"), QStringLiteral("New User 2")} << QString();
    QTest::newRow("empty") << QString() << QStringList{QStringLiteral("New User"), QStringLiteral("New User 2")} << required;
    QTest::newRow("blanks") << QStringLiteral("   ") << QStringList{QStringLiteral("New User"), QStringLiteral("New User 2")} << required;
    QTest::newRow("taken") << QStringLiteral("New User 2") << QStringList{QStringLiteral("New User"), QStringLiteral("New User 2")} << taken;
}

void TestServerAdminController::userNames()
{
    QFETCH(QString, name);
    QFETCH(QStringList, after);
    QFETCH(QString, alert);
    AdminSession session;
    QCOMPARE(session.users().addUser(), 0);
    QCOMPARE(session.users().addUser(), 1);
    QCOMPARE(listedNames(), (QStringList{QStringLiteral("New User"), QStringLiteral("New User 2")}));
    QCOMPARE(session.users().renameUser(0, name), alert.isEmpty());
    QCOMPARE(listedNames(), after);
    QCOMPARE(session.alerts.alerts, alert.isEmpty() ? QStringList() : QStringList{alert});
    // Written at once.
    JUVPermissionsManager::resetSharedPermissionsManager();
    QCOMPARE(listedNames(), after);
}

void TestServerAdminController::passwordsAreSetNeverShown()
{
    AdminSession session;
    QVERIFY(session.services->listening);
    PermissionsAdminPane &pane = session.users();
    const int row = pane.addUser();
    QVERIFY(pane.renameUser(row, QStringLiteral("Dee")));
    pane.selectRow(row);
    auto *field = pane.findChild<QLineEdit *>(QStringLiteral("userPassword"));
    auto *state = pane.findChild<QLabel *>(QStringLiteral("passwordState"));
    QVERIFY(field && state);
    QCOMPARE(state->text(), QStringLiteral("No password yet: this user cannot log in."));

    QVERIFY(pane.setPassword(row, passwordOf(QStringLiteral("Dee"))));
    QVERIFY(UserPasswords::passwordMatches(QStringLiteral("Dee"), passwordOf(QStringLiteral("Dee"))));
    // Nothing of it comes back into the window.
    QVERIFY(field->text().isEmpty());
    QVERIFY(!state->text().contains(passwordOf(QStringLiteral("Dee"))));
    const QByteArray stored = UserPasswords::storedPassword(QStringLiteral("Dee"));
    QVERIFY(!stored.contains(passwordOf(QStringLiteral("Dee")).toUtf8()));
    // An empty field keeps it.
    QVERIFY(pane.setPassword(row, QString()));
    QCOMPARE(UserPasswords::storedPassword(QStringLiteral("Dee")), stored);

    // The listed user logs in with it over TLS.
    QString error;
    std::unique_ptr<NetClientConnection> connection = session.services->connect(ServiceFixture::Transport::Tls, &error);
    QVERIFY2(connection, qPrintable(error));
    QVERIFY(NetServerProxy(connection.get()).registerConnectedClient(loginData(QStringLiteral("dee-id"), QStringLiteral("Dee"))).valueOr(false));

    // A new one replaces it; a rename or a removal leaves no password behind the old name.
    QVERIFY(pane.setPassword(row, QStringLiteral("another")));
    QVERIFY(UserPasswords::passwordMatches(QStringLiteral("Dee"), QStringLiteral("another")));
    QVERIFY(pane.renameUser(row, QStringLiteral("Dora")));
    QVERIFY(UserPasswords::storedPassword(QStringLiteral("Dee")).isEmpty());
    QVERIFY(pane.setPassword(row, QStringLiteral("third")));
    pane.removeUser(row);
    QVERIFY(UserPasswords::storedPassword(QStringLiteral("Dora")).isEmpty());
}

void TestServerAdminController::rulesReachConnectedClients()
{
    AdminSession session;
    QVERIFY(session.services->listening);
    PermissionsAdminPane &pane = session.users();
    const int row = pane.addUser();
    QVERIFY(pane.renameUser(row, QStringLiteral("Dee")));
    // A listed user logs in with its own password.
    QVERIFY(pane.setPassword(row, passwordOf(QStringLiteral("Dee"))));
    std::unique_ptr<NetClientConnection> connection = session.services->connect(ServiceFixture::Transport::Tls);
    QVERIFY(connection);
    RecordingPushes pushes(connection->pushes());
    QVERIFY(NetServerProxy(connection.get()).registerConnectedClient(loginData(QStringLiteral("dee-id"), QStringLiteral("Dee"))).valueOr(false));
    pushes.records.clear();
    pane.setRule(row, QStringLiteral("deleteClients"), true);
    pane.setRule(row, QStringLiteral("noSuchRule"), true);
    QVERIFY(JUVPermissionsManager::forbids(session.rules().permissionUserSettings().at(row)->rulesDictionary(), QStringLiteral("deleteClients")));
    QVERIFY(!session.rules().permissionUserSettings().at(row)->rulesDictionary().contains(QStringLiteral("noSuchRule")));
    QTRY_VERIFY(pushes.operations().contains(QStringLiteral("setPermissionSettingsData:")));
}

void TestServerAdminController::rateGroupsUndo()
{
    AdminSession session;
    GroupRatesAdminPane &pane = session.rates();
    QUndoStack &undo = session.admin->undoStack();
    // A new group starts with the listed users.
    QVERIFY(session.users().renameUser(session.users().addUser(), QStringLiteral("Dee")));
    QCOMPARE(pane.addGroup(), 0);
    QVERIFY(!pane.setRate(0, 0, QStringLiteral("forty")));
    QVERIFY(!pane.setRate(0, 0, QStringLiteral("-5")));
    QVERIFY(pane.setRate(0, 0, QStringLiteral("45.50")));
    QCOMPARE(JUVGroupRateManager::sharedGroupRateManager().groupRates().at(0)->users().at(0)->rate(), std::optional(Decimal::fromString(u"45.5")));
    QCOMPARE(pane.addGroup(), 1);
    pane.renameGroup(1, QStringLiteral("Seniors"));
    QCOMPARE(groupNames(), (QStringList{QStringLiteral("New Group"), QStringLiteral("Seniors")}));
    QCOMPARE(undo.count(), 2);
    QCOMPARE(undo.undoText(), QStringLiteral("Add Group Rate"));

    pane.deleteGroup(0);
    QCOMPARE(groupNames(), QStringList{QStringLiteral("Seniors")});
    QCOMPARE(undo.undoText(), QStringLiteral("Delete Group Rate"));
    undo.undo();
    QCOMPARE(groupNames(), (QStringList{QStringLiteral("New Group"), QStringLiteral("Seniors")}));
    // Undoing made no new step of its own.
    QCOMPARE(undo.undoText(), QStringLiteral("Add Group Rate"));
    undo.undo();
    QCOMPARE(groupNames(), QStringList{QStringLiteral("New Group")});
    QTRY_COMPARE(pane.findChild<QListWidget *>(QStringLiteral("groupRates"))->count(), 1);

    // The file holds the last state.
    JUVGroupRateManager::sharedGroupRateManager().waitForSaves();
    JUVGroupRateManager::resetSharedGroupRateManager();
    QCOMPARE(groupNames(), QStringList{QStringLiteral("New Group")});
}

void TestServerAdminController::checkoutsPaneShowsWhatIsOut()
{
    ClientFixture data;
    AdminSession session;
    QVERIFY(session.services->listening);
    ClientPtr acme = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Ada"), QStringLiteral("Lane"), QStringLiteral("Acme")));
    ClientList::sharedInstance().insertInClients(acme, -1);
    Client::addClient(acme);
    session.admin->showPane(ServerAdminController::CheckoutsPane);
    CheckoutsAdminPane &pane = *session.admin->checkoutsPane();
    QCOMPARE(pane.table()->rowCount(), 0);
    QVERIFY(pane.findChild<QLabel *>(QStringLiteral("noCheckouts"))->isVisibleTo(&pane));

    // Dee takes Acme out through the service, as her client does.
    RemoteClient dee(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("dee-id"), QStringLiteral("Dee"));
    QVERIFY(dee.registered);
    const ArchivablePtr spec = clientSpec(*acme);
    const QByteArray clients = KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue(spec)});
    const QString list = generateUniqueId();
    QVERIFY(!dee.server.checkoutClients(clients, KeyedArchiver::archivedValue(QVariantList()), list, QStringLiteral("Dee")).valueOr({}).isEmpty());
    pane.reload();
    QCOMPARE(pane.table()->rowCount(), 1);
    QCOMPARE(pane.table()->item(0, CheckoutsAdminPane::UserColumn)->text(), QStringLiteral("Dee"));
    QCOMPARE(pane.table()->item(0, CheckoutsAdminPane::ClientsColumn)->text(), acme->clientName());
    QCOMPARE(pane.table()->item(0, CheckoutsAdminPane::ProjectsColumn)->text(), QStringLiteral("0"));
    QVERIFY(!pane.findChild<QLabel *>(QStringLiteral("noCheckouts"))->isVisibleTo(&pane));
    session.admin->window()->setPalette(Gallery::lightPalette());
    Gallery::grab(*session.admin->window(), QStringLiteral("server-admin-checkouts-one-light"));
    session.admin->window()->setPalette(Gallery::darkPalette());
    Gallery::grab(*session.admin->window(), QStringLiteral("server-admin-checkouts-one-dark"));

    // A record that does not read is passed over and left in place.
    QFile bad(QDir(Checkout::checkoutDirectory()).filePath(generateUniqueId()));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a property list");
    bad.close();
    pane.reload();
    QCOMPARE(pane.table()->rowCount(), 1);
    QVERIFY(bad.exists());
}

QTEST_MAIN(TestServerAdminController)
#include "tst_serveradmincontroller.moc"
