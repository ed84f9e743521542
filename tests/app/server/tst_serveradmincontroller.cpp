/*
 * Drives the server's administration window over a service on loopback, with remote users
 * connected from the same process whose recorders keep what the service pushes to them. Every test
 * builds an AdminSession, acts through the window's panes and controls, and then compares several
 * places that must agree: the shared managers or stored projects, the files on disk, the widgets
 * and the recorded pushes. Pushes and some of the views are brought up to date through the event
 * loop, so those checks wait, while changes to the data itself are read at once. The managers,
 * presets and defaults are shared by the whole process and are reset as each session starts. Tests
 * with people or projects make their ClientFixture before the session, so that it outlives the
 * window.
 */
#include "tests/controls/Gallery.h"
#include "tests/model/ClientTestSupport.h"
#include "tests/network/NetTestSupport.h"

#include "app/server/CheckoutsAdminPane.h"
#include "app/server/GroupRatesAdminPane.h"
#include "app/server/PermissionsAdminPane.h"
#include "app/server/ServerAdminController.h"
#include "app/server/ToDoAdminController.h"
#include "app/server/ToDoController_Server.h"
#include "controls/lists/ToDoTableView.h"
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
#include "panes/todos/ToDoListModel.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>
#include <QtTest>

namespace {

// A data folder of its own, the service listening on loopback TLS, and its administration
// window; alerts recorded.
struct AdminSession
{
    // The window is opened as the last step, when the data folder, the defaults, the managers and
    // the presets have all been put back to a known start.
    AdminSession()
    {
        // The save paths depend on this setting, so it comes before the resets and the file
        // removal below, which have to work on the temporary folder.
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        QDir().mkpath(DataFolder::savePath());
        // Both options are stored in the defaults as they are switched, so one left on by an
        // earlier test would show as checked here.
        for (const QString &key : {QStringLiteral("usersUseCustomJobEventsState"), QStringLiteral("usersUseToDoItemsState")})
            Defaults::standard().removeObjectForKey(key);
        JUVPermissionsManager::resetSharedPermissionsManager();
        JUVGroupRateManager::resetSharedGroupRateManager();
        // Presets can remain in three places: the file, the defaults and memory. All three are
        // cleared, since the tests reload presets after a reset and would find leftovers.
        QFile::remove(CustomJobEvents::savePath());
        Defaults::standard().removeObjectForKey(CustomJobEvents::SavedPresetsDefault);
        CustomJobEvents::reset();
        // The remote users in these tests connect as Dee. This does not put her in the list of the
        // permissions pane: the first user added there still gets row 0.
        setRestrictedUsers({{QStringLiteral("Dee"), false}});
        admin->openWindow();
    }

    // The managers go last: what the window's undo steps hold is theirs.
    ~AdminSession()
    {
        // Left to themselves the members would be destroyed only after this body, and so after the
        // managers were reset. Ending the window and then the service by hand gives the order the
        // undo steps need.
        admin.reset();
        services.reset();
        JUVGroupRateManager::resetSharedGroupRateManager();
        JUVPermissionsManager::resetSharedPermissionsManager();
    }

    // Asks for the shared manager on each call instead of keeping a reference, because a reset
    // replaces the object.
    JUVPermissionsManager &rules() { return JUVPermissionsManager::sharedPermissionsManager(); }
    PermissionsAdminPane &users() { return *admin->permissionsPane(); }
    GroupRatesAdminPane &rates() { return *admin->groupRatesPane(); }

    QTemporaryDir root;
    RecordingAlerts alerts;
    ScopedHook<UserInterfaceServices> recording{alerts};
    // Held by pointer, like the window below, so that the destructor can end each of them at a
    // chosen moment. The window is built over this service and is therefore declared after it.
    std::unique_ptr<ServiceFixture> services = std::make_unique<ServiceFixture>();
    std::unique_ptr<ServerAdminController> admin = std::make_unique<ServerAdminController>(services->service);
};

// Reads the manager and not the widgets, so after a reset of the manager it tells what was saved.
QStringList listedNames()
{
    QStringList names;
    for (const JUVPermissionUserSettingPtr &user : JUVPermissionsManager::sharedPermissionsManager().permissionUserSettings())
        names.append(user->name());
    return names;
}

// As with the users, the names come from the manager in their stored order, so a comparison also
// covers the position of each group.
QStringList groupNames()
{
    QStringList names;
    for (const JUVGroupRatePtr &group : JUVGroupRateManager::sharedGroupRateManager().groupRates())
        names.append(group->name());
    return names;
}

// A client of a new person, listed and in the client table, with stored projects of the
// names given, each holding one to-do of priority 9 named after it ("Site" holds "Site
// to do").
ClientPtr storedClient(ClientFixture &data, const QString &first, const QString &last, const QStringList &projects)
{
    // The order matters: the project needs the client's identifier and the to-do the project's;
    // the project is written once it holds its to-do, and the client list once the client holds
    // its project identifiers.
    ClientPtr client = Client::initWithAddressBookRecord(data.addPerson(first, last));
    client->setClientAvailable(true);
    ClientList::sharedInstance().insertInClients(client, -1);
    Client::addClient(client);
    for (const QString &name : projects) {
        const ProjectPtr project = ClientFixture::storedProject(name, client->uniqueIdentifier());
        auto toDo = std::make_shared<ProjectToDo>();
        toDo->setName(name + QStringLiteral(" to do"));
        toDo->setPriority(ProjectToDo::LowPriority);
        toDo->setProjectIdentifier(project->uniqueIdentifier());
        project->insertInToDos(toDo, 0);
        project->writeProjectToDisk();
        // Inserting at the current size appends, so the identifiers keep the order of the names:
        // "Site", "Logo" leaves Logo last, which is the project the to-do pane chooses by itself.
        client->insertInProjectIds(project->uniqueIdentifier(), client->projectIds().size());
    }
    ClientList::sharedInstance().writeToDisk();
    return client;
}

// Lists what the controller shows, in its order; the stored project has to be checked separately.
QStringList listedToDos(const ToDoController &list)
{
    QStringList names;
    for (const ProjectToDoSpecPtr &toDo : list.toDos())
        names.append(toDo->name());
    return names;
}

// The file is named by the project's identifier and the extension. The result is empty when it
// cannot be opened, and callers compare two readings to see whether a step wrote the file.
QByteArray fileBytes(const Project &project)
{
    QFile file(QDir(Project::projectSavePath()).filePath(project.uniqueIdentifier() + u'.' + Project::FileExtension));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Leaves the window in the dark palette.
void grabBoth(QWidget &window, const QString &name)
{
    window.setPalette(Gallery::lightPalette());
    Gallery::grab(window, name + QStringLiteral("-light"));
    window.setPalette(Gallery::darkPalette());
    Gallery::grab(window, name + QStringLiteral("-dark"));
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
    void toDoPaneFollowsTheSelection_data();
    void toDoPaneFollowsTheSelection();
    void toDoEditsAreStoredWithUndo();
    void connectedUsersToDoEditsAreShown();
};

void TestServerAdminController::switchesPanesByTag()
{
    AdminSession session;
    QMainWindow &window = *session.admin->window();
    // The checks below compare positions on the screen, so the window has to be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(session.admin->currentPane(), int(ServerAdminController::JobEventsPane));
    QCOMPARE(window.windowTitle(), QStringLiteral("Admin: Job Events"));
    QCOMPARE(session.admin->loadingText(), QStringLiteral("Loading Job Events..."));

    // The tag asked for and the pane expected are separate columns because they need not agree: 7
    // belongs to no pane and must lead to Job Events. That row comes last, with Permissions
    // showing before it, so the fallback is a visible switch.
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
        // Panes may differ in size, so only the corner is compared: the window may grow or shrink
        // but must not wander.
        const QPoint topLeft = window.geometry().topLeft();
        session.admin->showPane(pane.tag);
        QCOMPARE(session.admin->currentPane(), pane.shown);
        QCOMPARE(window.windowTitle(), QString::fromLatin1(pane.title));
        QCOMPARE(window.geometry().topLeft(), topLeft);
        // The pane shown already changes nothing.
        const QRect frame = window.geometry();
        // A marker: showing a pane sets the title, so if the marker survives the second request,
        // that request did nothing. The real title is put back before the grabs.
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
    // A second party in the same process, connected over TLS, whose recorder collects the pushes.
    // It is logged in before the option changes, so a push sent too early would be recorded.
    RemoteClient dee(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("dee-id"), QStringLiteral("Dee"));
    QVERIFY(dee.registered);
    const QString push = QStringLiteral("setUsesServerJobEvents:archivedCustomJobEvents:");
    session.admin->presetsOption()->setChecked(true);
    QCOMPARE(Defaults::standard().integerForKey(QStringLiteral("usersUseCustomJobEventsState")), 1);
    // That something is not sent can only be seen by giving it time to arrive. The option is
    // stored already, but must stay untold until the update command.
    QTest::qWait(200);
    QVERIFY(!dee.pushes->operations().contains(push));
    session.admin->updateConnectedClients();
    QTRY_VERIFY(dee.pushes->operations().contains(push));
    // The first argument is the option itself; the second carries the archived presets.
    QCOMPARE(dee.pushes->records.last().arguments.at(0).toBool(), true);
}

void TestServerAdminController::presetsEditedOnTheServer()
{
    AdminSession session;
    QVERIFY(session.services->listening);
    CustomJobEventsController &presets = session.admin->presets();
    QWidget *editor = presets.editor();
    // The editor has to be part of the administration window and not a window of its own.
    QVERIFY(editor->isAncestorOf(session.admin->presetsOption()) || session.admin->window()->isAncestorOf(editor));
    // Edited only while connected users use them.
    QVERIFY(!editor->isEnabled());
    session.admin->presetsOption()->setChecked(true);
    QVERIFY(editor->isEnabled());

    // The server's presets are its own: a client's receiver stays in place.
    QVERIFY(!dynamic_cast<CustomJobEventsController *>(&PresetsReceiver::current()));
    presets.addJobEvent();
    QCOMPARE(presets.tableModel()->rowCount(), 1);
    // The name and rate fields work on the selected preset, so a row is chosen before they are
    // expected to be enabled.
    presets.tableView()->selectRow(0);
    auto *name = editor->findChild<QLineEdit *>(QStringLiteral("name"));
    auto *rate = editor->findChild<QLineEdit *>(QStringLiteral("rate"));
    QVERIFY(name && rate && name->isEnabled());
    // Selecting everything first makes the typed text replace what a new preset starts with
    // instead of adding to it.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Design"));
    rate->selectAll();
    QTest::keyClicks(rate, QStringLiteral("80"));
    // No Return key was sent: the preset takes the text as it is typed.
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
    // Decoding is limited to the class names that job event archives may contain and yields
    // nothing if it fails, so the result is verified before it is opened.
    const std::optional<QList<ArchivablePtr>> sent = NetClientPayloads::objects(told.arguments.at(1).toByteArray(), JobEventFactory::archiveClassNames());
    QVERIFY(sent && sent->size() == 1);
    // The payload holds general archived objects; the cast checks that the preset really travelled
    // as a group before its name and rate are read.
    const auto preset = std::dynamic_pointer_cast<JobEventGroup>(sent->first());
    QVERIFY(preset);
    QCOMPARE(preset->jobEventName(), QStringLiteral("Design"));
    QCOMPARE(preset->jobEventRate(), 80.0);

    // Kept across a restart of the program: the list is saved as it changes.
    presets.saveCustomJobEvents();
    // Emptying the list in memory and reading it again stands in for a restart, so the names below
    // can only come from what was saved.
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
    // Installed for the rest of this test. Being declared after the session, it is taken out again
    // before the service it points to is destroyed.
    const ServiceDataHooks answering(&session.services->service);
    const ScopedHook<DataServiceHooks> installed(answering);
    CustomJobEventsController &presets = session.admin->presets();
    QCheckBox &shared = *session.admin->presetShared();
    session.admin->presetsOption()->setChecked(true);
    presets.addJobEvent();
    // Two presets are needed: one is withdrawn and the other stays shared, so the push can show
    // that only the withdrawn one is left out.
    presets.addJobEvent();
    QCOMPARE(presets.tableModel()->rowCount(), 2);
    // Nothing to share without a preset chosen.
    presets.tableView()->clearSelection();
    QVERIFY(!shared.isEnabled());
    presets.tableView()->selectRow(1);
    QVERIFY(shared.isEnabled());
    // New presets are shared.
    QVERIFY(shared.isChecked());
    // Kept so that the change can be read from the preset itself and not only from the check box.
    const JobEventPtr second = presets.tableModel()->preset(1);

    RemoteClient dee(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("dee-id"), QStringLiteral("Dee"));
    QVERIFY(dee.registered);
    const QString push = QStringLiteral("setUsesServerJobEvents:archivedCustomJobEvents:");
    // Despite its name this collects unique identifiers, which tell the two new presets apart. It
    // reads the latest push, so it may only be called once one was recorded; a payload that does
    // not decode gives an empty list.
    const auto sentNames = [&dee]() {
        QStringList names;
        const std::optional<QList<ArchivablePtr>> sent
            = NetClientPayloads::objects(dee.pushes->records.last().arguments.at(1).toByteArray(), JobEventFactory::archiveClassNames());
        for (const ArchivablePtr &each : sent.value_or(QList<ArchivablePtr>{}))
            names.append(std::dynamic_pointer_cast<JobEventGroup>(each)->uniqueIdentifier());
        return names;
    };
    // Aims at the left edge, where the indicator is drawn. A check box reacts only on its
    // indicator and text, and the middle of a wide one can lie outside both.
    QTest::mouseClick(&shared, Qt::LeftButton, {}, QPoint(8, shared.height() / 2));
    QVERIFY(!shared.isChecked());
    QCOMPARE(second->shareOverNetwork(), 0U);
    // Told at once, with the presets still shared and the option as set.
    QTRY_VERIFY(dee.pushes->operations().contains(push));
    // Withdrawing a single preset must not switch the whole option off for connected users.
    QCOMPARE(dee.pushes->records.last().arguments.at(0).toBool(), true);
    // Only the first preset is left; the second, just unshared, is not sent at all.
    QCOMPARE(sentNames(), QStringList{presets.tableModel()->preset(0)->uniqueIdentifier()});
    // Saved: a restart keeps the preset unshared.
    CustomJobEvents::reset();
    CustomJobEvents::reloadJobEvents();
    // Both presets are still saved: unsharing keeps one from the network but not from the server's
    // own list, and its place at index 1 is kept too.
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
    // Unlike the presets option, this one needs no update command: the push is expected from the
    // click alone.
    session.admin->toDoOption()->setChecked(true);
    QCOMPARE(Defaults::standard().integerForKey(QStringLiteral("usersUseToDoItemsState")), 1);
    QTRY_VERIFY(dee.pushes->operations().contains(QStringLiteral("setUsesServerToDoItems:")));
    QCOMPARE(dee.pushes->records.last().arguments.at(0).toBool(), true);
}

void TestServerAdminController::userNames_data()
{
    // The name is what row 0 is renamed to, with a second user, "New User 2", always beside it. An
    // empty alert means that the rename must succeed.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("alert");

    // Alerts are recorded as the title, a slash and the message, so the rows compare both parts in
    // one string.
    const QString taken = QStringLiteral("Name In Use / Please choose a different name.");
    const QString required = QStringLiteral("Name Required / A user needs a name to log in with.");
    QTest::newRow("a new name") << QStringLiteral("Dee") << QStringList{QStringLiteral("Dee"), QStringLiteral("New User 2")} << QString();
    QTest::newRow("trimmed") << QStringLiteral(" Dee ") << QStringList{QStringLiteral("Dee"), QStringLiteral("New User 2")} << QString();
    // A refused name leaves the list exactly as it was; nothing is cut, numbered or blanked in its
    // place.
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
    // Adding returns the row of the new user. The second one is numbered because the plain name is
    // taken, and that gives the "taken" row a name to collide with.
    QCOMPARE(session.users().addUser(), 0);
    QCOMPARE(session.users().addUser(), 1);
    QCOMPARE(listedNames(), (QStringList{QStringLiteral("New User"), QStringLiteral("New User 2")}));
    // Success and alert exclude each other: the rename returns true exactly in the rows that
    // expect no alert.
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
    // Renamed before the password is set, because passwords are stored under the user's name.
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
    // Kept for the next check, where an empty field must leave the very same bytes in place.
    const QByteArray stored = UserPasswords::storedPassword(QStringLiteral("Dee"));
    QVERIFY(!stored.contains(passwordOf(QStringLiteral("Dee")).toUtf8()));
    // An empty field keeps it.
    QVERIFY(pane.setPassword(row, QString()));
    QCOMPARE(UserPasswords::storedPassword(QStringLiteral("Dee")), stored);

    // The listed user logs in with it over TLS.
    QString error;
    // The text is used only for the failure message, so that a connection that does not come about
    // explains itself.
    std::unique_ptr<NetClientConnection> connection = session.services->connect(ServiceFixture::Transport::Tls, &error);
    QVERIFY2(connection, qPrintable(error));
    QVERIFY(NetServerProxy(connection.get()).registerConnectedClient(loginData(QStringLiteral("dee-id"), QStringLiteral("Dee"))).valueOr(false));

    // A new one replaces it; a rename or a removal leaves no password behind the old name.
    QVERIFY(pane.setPassword(row, QStringLiteral("another")));
    QVERIFY(UserPasswords::passwordMatches(QStringLiteral("Dee"), QStringLiteral("another")));
    QVERIFY(pane.renameUser(row, QStringLiteral("Dora")));
    // What matters is the old name: somebody listed as Dee later must not inherit this user's
    // password.
    QVERIFY(UserPasswords::storedPassword(QStringLiteral("Dee")).isEmpty());
    // Dora gets a password first, so that the removal has one to clear away.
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
    // Attached before the login, so that no push is missed; what the login itself brings is
    // cleared below, and the push found at the end then belongs to the rule changes.
    RecordingPushes pushes(connection->pushes());
    QVERIFY(NetServerProxy(connection.get()).registerConnectedClient(loginData(QStringLiteral("dee-id"), QStringLiteral("Dee"))).valueOr(false));
    pushes.records.clear();
    pane.setRule(row, QStringLiteral("deleteClients"), true);
    // A key that is not among the known rules is passed over: further down it must be absent from
    // the user's dictionary.
    pane.setRule(row, QStringLiteral("noSuchRule"), true);
    QVERIFY(JUVPermissionsManager::forbids(session.rules().permissionUserSettings().at(row)->rulesDictionary(), QStringLiteral("deleteClients")));
    // The rules read as words under "Not allowed to:"; a check on one forbids its key.
    pane.selectRow(row);
    auto *list = pane.findChild<QListWidget *>(QStringLiteral("userRules"));
    QVERIFY(list);
    // One line for each known rule, so a rule added to the manager has to appear here without
    // further work.
    QCOMPARE(list->count(), JUVPermissionsManager::ruleKeys().size());
    for (int i = 0; i < list->count(); ++i) {
        const QString text = list->item(i)->text();
        // The item shows a title and keeps the key in its user role. A title needs a capital, a
        // blank and a wording other than the key, so a bare "createClients" would fail.
        QVERIFY2(text.contains(u' ') && text.at(0).isUpper() && text != list->item(i)->data(Qt::UserRole).toString(), qPrintable(text));
    }
    QCOMPARE(PermissionsAdminPane::ruleTitle(QStringLiteral("createClients")), QStringLiteral("Create clients"));
    const QList<QListWidgetItem *> createProjects = list->findItems(QStringLiteral("Create projects"), Qt::MatchExactly);
    QCOMPARE(createProjects.size(), 1);
    // Checking the item in code raises the same change signal as a click by hand, and the pane
    // applies it to the selected row, chosen above.
    createProjects.constFirst()->setCheckState(Qt::Checked);
    QVERIFY(JUVPermissionsManager::forbids(session.rules().permissionUserSettings().at(row)->rulesDictionary(), QStringLiteral("createProjects")));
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
    // Text that is no number and a negative amount are both refused by the return value, before
    // the valid rate is tried.
    QVERIFY(!pane.setRate(0, 0, QStringLiteral("forty")));
    QVERIFY(!pane.setRate(0, 0, QStringLiteral("-5")));
    QVERIFY(pane.setRate(0, 0, QStringLiteral("45.50")));
    // The amounts are compared as decimals, so the typed "45.50" equals 45.5.
    QCOMPARE(JUVGroupRateManager::sharedGroupRateManager().groupRates().at(0)->users().at(0)->rate(), std::optional(Decimal::fromString(u"45.5")));
    QCOMPARE(pane.addGroup(), 1);
    pane.renameGroup(1, QStringLiteral("Seniors"));
    QCOMPARE(groupNames(), (QStringList{QStringLiteral("New Group"), QStringLiteral("Seniors")}));
    // Two groups were added, one rate was set and one group was renamed, yet there are two steps:
    // only adding made one here.
    QCOMPARE(undo.count(), 2);
    QCOMPARE(undo.undoText(), QStringLiteral("Add Group Rate"));

    pane.deleteGroup(0);
    QCOMPARE(groupNames(), QStringList{QStringLiteral("Seniors")});
    QCOMPARE(undo.undoText(), QStringLiteral("Delete Group Rate"));
    // The group must return to its old place at index 0, ahead of Seniors, and not at the end of
    // the list.
    undo.undo();
    QCOMPARE(groupNames(), (QStringList{QStringLiteral("New Group"), QStringLiteral("Seniors")}));
    // Undoing made no new step of its own.
    QCOMPARE(undo.undoText(), QStringLiteral("Add Group Rate"));
    // Takes back the adding of the second group, which goes although it was renamed in the
    // meantime.
    undo.undo();
    QCOMPARE(groupNames(), QStringList{QStringLiteral("New Group")});
    // The manager has changed already; the list widget follows through the event loop, so its
    // count is waited for.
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
    // Asks whether the label is hidden within the pane, so the answer does not depend on the pane
    // itself being on the screen.
    QVERIFY(pane.findChild<QLabel *>(QStringLiteral("noCheckouts"))->isVisibleTo(&pane));

    // Dee takes Acme out through the service, as her client does.
    RemoteClient dee(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("dee-id"), QStringLiteral("Dee"));
    QVERIFY(dee.registered);
    // What travels is a spec made from the client, archived in a list; the list of projects beside
    // it is empty, which is the 0 expected in the projects column.
    const ArchivablePtr spec = clientSpec(*acme);
    const QByteArray clients = KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue(spec)});
    const QString list = generateUniqueId();
    // An answer that is not empty means that the checkout was granted; a failed call is turned
    // into an empty one and fails here.
    QVERIFY(!dee.server.checkoutClients(clients, KeyedArchiver::archivedValue(QVariantList()), list, QStringLiteral("Dee")).valueOr({}).isEmpty());
    // The table is read again on request, so the record made by the service shows only after this
    // call.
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

void TestServerAdminController::toDoPaneFollowsTheSelection_data()
{
    // The first two columns are what the test does, the clients selected by first name and the
    // outline entry picked afterwards; the others are what the pane must show, with a suffix for
    // the grabs.
    QTest::addColumn<QStringList>("clients");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("projects");
    QTest::addColumn<QStringList>("toDos");
    QTest::addColumn<QString>("grab");

    // All of Ann's projects and then Bob's, in the order of the selection. The last one is
    // therefore Audit, the project chosen by itself when both clients are selected.
    const QStringList both{QStringLiteral("Site"), QStringLiteral("Logo"), QStringLiteral("Audit")};
    QTest::newRow("none") << QStringList() << QString() << QStringLiteral("No Clients Selected") << QStringList() << QStringList() << QStringLiteral("none");
    // The last project is chosen.
    QTest::newRow("one client") << QStringList{QStringLiteral("Ann")} << QString() << QStringLiteral("Lee, Ann")
                                << QStringList{QStringLiteral("Site"), QStringLiteral("Logo")} << QStringList{QStringLiteral("Logo to do")}
                                << QStringLiteral("one");
    // With more than one client the name gives way to a general text, while the outline lists the
    // projects of both.
    QTest::newRow("two clients") << QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")} << QString() << QStringLiteral("Multiple Clients Selected")
                                 << both << QStringList{QStringLiteral("Audit to do")} << QStringLiteral("two");
    // A job event inside a group stands for the group's project.
    QTest::newRow("a job event in a group") << QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")} << QStringLiteral("Sketch")
                                            << QStringLiteral("Multiple Clients Selected") << both << QStringList{QStringLiteral("Site to do")}
                                            << QStringLiteral("event");
}

void TestServerAdminController::toDoPaneFollowsTheSelection()
{
    QFETCH(QStringList, clients);
    QFETCH(QString, picked);
    QFETCH(QString, name);
    QFETCH(QStringList, projects);
    QFETCH(QStringList, toDos);
    QFETCH(QString, grab);

    ClientFixture data;
    AdminSession session;
    const ClientPtr ann = storedClient(data, QStringLiteral("Ann"), QStringLiteral("Lee"), {QStringLiteral("Site"), QStringLiteral("Logo")});
    const ClientPtr bob = storedClient(data, QStringLiteral("Bob"), QStringLiteral("Roe"), {QStringLiteral("Audit")});
    // Site holds the group Design with the job event Sketch.
    const ProjectPtr site = Project::projectForId(ann->projectIds().first());
    const JobEventPtr design = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    design->setJobEventName(QStringLiteral("Design"));
    const JobEventPtr sketch = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    sketch->setJobEventName(QStringLiteral("Sketch"));
    design->insertInChildren(sketch, 0);
    site->insertInJobEvents(design, 0);

    // A new selection replaces what was listed.
    session.admin->showPane(ServerAdminController::ToDoPane);
    ToDoAdminController &pane = *session.admin->toDoPane();
    // Ann is listed first in every row, so "none" has to clear a filled pane, and "one client"
    // must not list her projects twice.
    pane.clientSelectionChanged({ann});
    QList<ClientEntryPtr> selected;
    for (const QString &first : clients)
        selected.append(first == QStringLiteral("Ann") ? ann : bob);
    // Sent to the window's controller this time, which has to pass the selection on to the pane.
    session.admin->clientSelectionChanged(selected);

    QCOMPARE(pane.clientNameField()->text(), name);
    QTreeWidget &outline = *pane.outlineView();
    QStringList shown;
    // The top level holds the projects; groups and job events hang below them and are not counted.
    for (int row = 0; row < outline.topLevelItemCount(); ++row)
        shown.append(outline.topLevelItem(row)->text(ToDoAdminController::ProjectNameColumn));
    QCOMPARE(shown, projects);
    if (!picked.isEmpty()) {
        // The search has to descend, since Sketch sits two levels below the project: Site, Design,
        // Sketch.
        const QList<QTreeWidgetItem *> found = outline.findItems(picked, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        outline.setCurrentItem(found.first());
    } else if (!projects.isEmpty()) {
        // Nothing was picked in this case, so the last project must have been chosen by the pane
        // itself.
        QCOMPARE(outline.currentItem(), outline.topLevelItem(outline.topLevelItemCount() - 1));
    }
    QCOMPARE(listedToDos(pane.toDoList()), toDos);
    // In these rows each project has one to-do, so an empty list means that no project is chosen
    // and there must be no stored one behind it.
    QCOMPARE(pane.toDoList().storedProject() != nullptr, !toDos.isEmpty());
    grabBoth(*session.admin->window(), QStringLiteral("server-admin-todos-") + grab);
}

void TestServerAdminController::toDoEditsAreStoredWithUndo()
{
    ClientFixture data;
    AdminSession session;
    QVERIFY(session.services->listening);
    const ClientPtr ann = storedClient(data, QStringLiteral("Ann"), QStringLiteral("Lee"), {QStringLiteral("Site")});
    const ProjectPtr site = Project::projectForId(ann->projectIds().first());
    RemoteClient dee(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("dee-id"), QStringLiteral("Dee"));
    QVERIFY(dee.registered);
    session.admin->showPane(ServerAdminController::ToDoPane);
    session.admin->clientSelectionChanged({ann});
    ToDoController_Server &list = session.admin->toDoPane()->toDoList();
    QUndoStack &undo = session.admin->undoStack();
    // The to-do inside the project. The list shows specs of its own, so both are checked after
    // each edit.
    const ProjectToDoPtr stored = site->toDos().first();
    const QString id = stored->uniqueIdentifier();
    const QString siteId = site->uniqueIdentifier();
    // Gives an empty string as long as nothing was recorded, so the waiting checks can poll it
    // from the start.
    const auto lastPush = [&dee]() { return dee.pushes->records.isEmpty() ? QString() : dee.pushes->records.last().operation; };

    // A click on the priority lowers it, in the stored to-do and its file, told to Dee.
    QByteArray before = fileBytes(*site);
    // No value is passed: the click alone moves the priority on, here from low to medium.
    QVERIFY(list.setCellValue(list.toDos().first(), QStringLiteral("priorityImage"), {}));
    QCOMPARE(stored->priority(), int(ProjectToDo::MediumPriority));
    QCOMPARE(list.toDos().first()->priority(), int(ProjectToDo::MediumPriority));
    QVERIFY(fileBytes(*site) != before);
    QTRY_COMPARE(lastPush(), QStringLiteral("replaceToDoWithId:withToDo:"));
    QCOMPARE(dee.pushes->records.last().arguments.at(0).toString(), id);
    QCOMPARE(undo.undoText(), QStringLiteral("To Do Change"));
    // Undone: 9 again, written again, told again.
    before = fileBytes(*site);
    // The undo is told by the same operation as the edit. Without clearing, the earlier push would
    // satisfy the wait below.
    dee.pushes->records.clear();
    undo.undo();
    QCOMPARE(stored->priority(), int(ProjectToDo::LowPriority));
    QCOMPARE(list.toDos().first()->priority(), int(ProjectToDo::LowPriority));
    QVERIFY(fileBytes(*site) != before);
    QTRY_COMPARE(lastPush(), QStringLiteral("replaceToDoWithId:withToDo:"));

    // The value it holds already: no undo step, nothing written or told.
    before = fileBytes(*site);
    dee.pushes->records.clear();
    const int steps = undo.count();
    // The call reports success although it changes nothing, so the step count, the file and the
    // pushes have to show that it was left out.
    QVERIFY(list.toDoWithId(id, int(ProjectToDo::LowPriority), QStringLiteral("priority"), siteId));
    QVERIFY(list.toDoWithId(id, QStringLiteral("Site to do"), QStringLiteral("name"), siteId));
    QCOMPARE(undo.count(), steps);
    QCOMPARE(fileBytes(*site), before);
    // Gives a push that should not come the time to arrive before the records are found empty.
    QTest::qWait(100);
    QVERIFY(dee.pushes->records.isEmpty());

    // Added at the end and selected with its inspector; undone, it goes again.
    QVERIFY(list.addToDo());
    QCOMPARE(site->toDos().size(), 2);
    // The new to-do must name its project, just as those set up by the fixture do.
    QCOMPARE(site->toDos().last()->projectIdentifier(), siteId);
    QCOMPARE(list.toDos().size(), 2);
    QCOMPARE(list.selectedToDoSpec()->uniqueIdentifier(), site->toDos().last()->uniqueIdentifier());
    QTRY_COMPARE(lastPush(), QStringLiteral("insertToDo:atIndex:"));
    // The inspector opens for the selected to-do, which is the one just added; it is closed again
    // before the undo takes that to-do away.
    QVERIFY(list.popupInspectorView());
    grabBoth(*session.admin->window(), QStringLiteral("server-admin-todos-added"));
    list.closePopupInspector();
    QCOMPARE(undo.undoText(), QStringLiteral("Add To Do"));
    undo.undo();
    QCOMPARE(site->toDos().size(), 1);
    QCOMPARE(listedToDos(list), QStringList{QStringLiteral("Site to do")});
    QTRY_COMPARE(lastPush(), QStringLiteral("removeToDo:atIndex:"));

    // Deleted, from the stored project and its file; undone, back as it was.
    QVERIFY(list.selectToDo(id));
    before = fileBytes(*site);
    QVERIFY(list.removeToDo());
    QVERIFY(site->toDos().isEmpty());
    QVERIFY(list.toDos().isEmpty());
    QVERIFY(fileBytes(*site) != before);
    QTRY_COMPARE(lastPush(), QStringLiteral("removeToDo:atIndex:"));
    QCOMPARE(undo.undoText(), QStringLiteral("Delete To Do"));
    undo.undo();
    QCOMPARE(site->toDos().size(), 1);
    // The same identifier and priority show that the old to-do came back, not a new one with the
    // same name.
    QCOMPARE(site->toDos().first()->uniqueIdentifier(), id);
    QCOMPARE(site->toDos().first()->priority(), int(ProjectToDo::LowPriority));
    QCOMPARE(listedToDos(list), QStringList{QStringLiteral("Site to do")});
    QTRY_COMPARE(lastPush(), QStringLiteral("insertToDo:atIndex:"));
}

void TestServerAdminController::connectedUsersToDoEditsAreShown()
{
    ClientFixture data;
    AdminSession session;
    QVERIFY(session.services->listening);
    const ClientPtr ann = storedClient(data, QStringLiteral("Ann"), QStringLiteral("Lee"), {QStringLiteral("Site")});
    const ProjectPtr site = Project::projectForId(ann->projectIds().first());
    session.admin->showPane(ServerAdminController::ToDoPane);
    session.admin->clientSelectionChanged({ann});
    ToDoController_Server &list = session.admin->toDoPane()->toDoList();
    const QString id = site->toDos().first()->uniqueIdentifier();
    // Selected before the remote edits, so that the end of the test can see whether refreshing the
    // list kept the choice.
    QVERIFY(list.selectToDo(id));

    // Dee completes the to-do and adds one, through the service, as her client does.
    RemoteClient dee(*session.services, ServiceFixture::Transport::Tls, QStringLiteral("dee-id"), QStringLiteral("Dee"));
    QVERIFY(dee.registered);
    // The value comes before the name of the field it belongs to; the last argument says which
    // connected user made the change.
    QVERIFY(dee.server.toDoWithId(id, 1, QStringLiteral("completed"), site->uniqueIdentifier(), QStringLiteral("dee-id")).ok());
    // The list learns of the edit through the event loop, so the completed mark is waited for.
    QTRY_COMPARE(list.toDos().first()->completed(), 1);
    QByteArray added;
    {
        // Her copy: in this process it goes before the service makes its own.
        ProjectToDo copy;
        copy.setName(QStringLiteral("Call back"));
        added = KeyedArchiver::archivedData(copy);
    }
    // An index of -1 appends: the new to-do is expected behind the existing one.
    QVERIFY(dee.server.insertToDo(added, -1, site->uniqueIdentifier(), QStringLiteral("dee-id")).ok());
    // The stored project already has it when the call returns; only the list in the window has to
    // be waited for.
    QCOMPARE(site->toDos().size(), 2);
    QTRY_COMPARE(listedToDos(list), (QStringList{QStringLiteral("Site to do"), QStringLiteral("Call back")}));
    // The selection stays where it was.
    QCOMPARE(list.selectedToDoSpec()->uniqueIdentifier(), id);
    grabBoth(*session.admin->window(), QStringLiteral("server-admin-todos-followed"));
}

// The widgets need the application object that this macro's main creates before the first slot
// runs. The moc code follows for the class defined above.
QTEST_MAIN(TestServerAdminController)
#include "tst_serveradmincontroller.moc"
