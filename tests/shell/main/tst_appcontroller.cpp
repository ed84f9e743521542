/*
 * Drives a real AppController through launch, an established connection, check-out and check-in,
 * and quit, and checks what each leaves in the defaults, the window and the project files. Each
 * test calls prepare before it builds the controller, because the start reads the address, the
 * data folder and the service that prepare sets up. The later subsystems are replaced by recording
 * entries in the shared SubsystemEntries registry, so the order of launch and quit steps can be
 * compared as one list. Client, service, lists and defaults are shared by the whole process, so
 * init and cleanup have to separate one row from the next.
 */
#include "NetTestSupport.h"
#include "ShellTestSupport.h"

#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientGroup.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/Project.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "network/widgets/ConnectSheet.h"
#include "shell/cabinet/FileCabinetController.h"
#include "shell/main/AppController.h"
#include "shell/main/MainWindow.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "shell/tray/DocMonitorStatusItemController.h"
#include "shell/tray/StatusItemController.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Entry = SubsystemEntries::Entry;

namespace {

// None and InProcess need no work in prepare beyond the stored address. They differ through the
// edition the row starts: a network client finds nobody at that address, while the single-user
// edition brings up its own service.
enum class Server { None, Network, CheckedOutCopy, InProcess, RefusedInProcess, NoDataFolder };

// Every entry point of the later subsystems, recording the order they ran in; the clearing
// of the templates, which every offline state does, is only counted.
class RecordedEntries
{
public:
    // The registered lambdas keep a pointer to this object. The tests declare it before the
    // controller, and locals end in reverse order, so an entry that runs while the controller is
    // torn down still finds the list.
    RecordedEntries()
    {
        SubsystemEntries::shared().registerEntry(Entry::ClearTemplates, [this] { ++cleared; });
        for (Entry entry :
             {Entry::RefreshTemplates, Entry::ShowSetupAssistant, Entry::ImportPresets, Entry::CheckForUpdate, Entry::LoadCalendarData, Entry::SaveCalendarData,
              Entry::SyncCalendars, Entry::StartSyncTimer, Entry::RestoreQuickTimers, Entry::LoadWidgetEvents, Entry::SaveQuickTimers, Entry::StartAppMonitor})
            SubsystemEntries::shared().registerEntry(entry, [this, entry] { ran.append(entry); });
    }
    int count(Entry entry) const { return int(ran.count(entry)); }
    QList<Entry> ran;
    int cleared = 0;
};

// A timer registry that notes whether the connection still stood when the timers stopped.
class WatchedTimers : public RunningTimerRegistry
{
public:
    // The connection is looked at during the call, because after the quit the client has none left
    // to ask. A missing connection counts as not connected. The base class is not called, so this
    // override observes and stops no timer.
    void stopAllQuickTimers() override
    {
        const NetClientController &client = NetClientController::sharedInstance();
        connectedWhenStopped = client.connection() && client.connection()->isConnected();
        ++stops;
    }
    bool connectedWhenStopped = false;
    int stops = 0;
};

// Who quits during the launch: the program's own quit at once or from the next wait for the
// service, or the application itself (a window's own Quit), while its event loop runs.
enum class QuitBy { Program, ProgramInTheNextWait, Application, RefusedApplication };

// The two items beside the clock.
enum class StatusItem { Timer, DocumentMonitor };

// A window that refuses to close, and so refuses the application's quit.
class RefusesToClose : public QWidget
{
protected:
    // A quit of the application first asks the windows to close, and one ignored close event is
    // enough to cancel it.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

} // namespace

// The data tables carry these enums inside QVariant, so the meta-type system has to know them. The
// macro specializes a template of Qt's and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Server)
Q_DECLARE_METATYPE(QuitBy)
Q_DECLARE_METATYPE(StatusItem)

// The program's start in either edition, the connection's icon, the work of an established
// connection, the edition across check-out and check-in, and the quit.
class TestAppController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void launchDefaults_data();
    void launchDefaults();
    void statusItemsAtLaunch_data();
    void statusItemsAtLaunch();
    void startInEachState_data();
    void startInEachState();
    void establishedConnectionWork();
    void editionAcrossCheckoutAndCheckin();
    void quitOrder();
    void quitDuringLaunchRunsNoLaterStep_data();
    void quitDuringLaunchRunsNoLaterStep();
    void aGroupFromTheGroupSheetJoinsTheList();
    void aRunningTimerKeepsItsTimeAtQuit();
    void fileCabinetInItsTabAndTheFilesMenu();

private:
    void prepare(Server server);

    // An optional, because one test object serves all rows: init makes a new folder for each row,
    // and cleanup deletes it through the destructor of QTemporaryDir.
    std::optional<QTemporaryDir> m_root;
    // Takes the alerts while a ScopedHook has it installed. It outlives the rows, so init has to
    // empty the titles.
    RecordedAlerts m_alerts;
};

// QtTest calls this before each data row, not just once for each test function.
void TestAppController::init()
{
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    // With these keys gone a launch finds nothing stored under them, as on a first run. A row that
    // needs a value has to store it after this point.
    for (const QString &key : {u"allAccountActivities"_s, u"mainTabViewSelectionIndex"_s, u"firstRunTovak2"_s, u"invoiceNumber"_s,
                               u"importedCustomJobEventsComplete"_s, u"checkForUpdateOnLaunch"_s, u"SetupAssistantHasBeenDisplayedV4"_s, u"syncAutomatically"_s,
                               u"startDocMonitorOnLaunch"_s, u"lastSelectedClients"_s, u"permissionSettings"_s, u"addedJUVMDItemFolderToDesktopSearch"_s})
        defaults.removeObjectForKey(key);
    // Set before a test touches a shared list, so that the program's data is read from and written
    // to the temporary folder.
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    m_alerts.titles.clear();
}

// The shared objects are reset while the data folder still exists; only then is the folder deleted
// from the disk.
void TestAppController::cleanup()
{
    resetProgramState();
    m_root.reset();
}

// Sets up what the controller will find when it starts, so it has to run before start. None and
// InProcess pass through without entering a branch.
void TestAppController::prepare(Server server)
{
    Defaults &defaults = Defaults::standard();
    // A network client never browses here: it goes to a fixed address.
    defaults.setValue(u"connectToRemoteServer"_s, true);
    defaults.setValue(u"remoteIP"_s, u"127.0.0.1"_s);
    // A port on which this test has started nothing. The Network branch below replaces it with the
    // port its service really took.
    defaults.setValue(u"remotePort"_s, QString::number(freeBasePort()));
    if (server == Server::Network) {
        ServerController &service = ServerController::sharedInstance();
        QVERIFY(service.createAndSetUpServiceOnPort(freeBasePort()));
        defaults.setValue(u"remotePort"_s, service.currentPort());
        // Has to follow the start of the service, since it is given the port the service took.
        QVERIFY(trustServiceAt(service.currentPort().toUShort()));
    } else if (server == Server::CheckedOutCopy) {
        // The flag is up only while the list is written, so that the file is the one a check-out
        // leaves behind. Flag and shared list are then dropped, and the controller can learn of
        // the check-out from the disk alone.
        ClientList::setUserIsCheckedout(true);
        QVERIFY(ClientList::sharedInstance().writeToDisk());
        ClientList::setUserIsCheckedout(false);
        ClientList::resetSharedInstance();
    } else if (server == Server::RefusedInProcess) {
        // The in-process service itself comes up, but it answers the registration of its client
        // with false. That gives the row with a started service and no connection.
        ServerController::sharedInstance().dispatch().handle<NetServerOps::registerConnectedClient>(
            [](NetRequestContext &, const QByteArray &) { return false; });
    } else if (server == Server::NoDataFolder) {
        // A file where the root folder should be: the data folder can't be made.
        QFile blocker(m_root->filePath(u"blocked"_s));
        // Opening for writing creates the file, and it stays on the disk when blocker goes out of
        // scope. Its path then replaces the root folder that init stored.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        defaults.setValue(DataFolder::RootDirectoryKey, blocker.fileName());
    }
}

// An invalid QVariant stands for a key that was never stored. That differs from a stored false:
// the launch fills in the first as true and must leave the second alone.
void TestAppController::launchDefaults_data()
{
    QTest::addColumn<QVariant>("storedAllActivities");
    QTest::addColumn<bool>("allActivities");

    QTest::newRow("first launch") << QVariant() << true;
    QTest::newRow("a stored NO stays") << QVariant(false) << false;
}

// Runs two launches in one test. The first has to fill in the missing defaults, and the second has
// to respect what is stored by then.
void TestAppController::launchDefaults()
{
    QFETCH(QVariant, storedAllActivities);
    QFETCH(bool, allActivities);
    Defaults &defaults = Defaults::standard();
    // Without the balooctl tool in the path the check of the search folder is left out, so the
    // test does not depend on a desktop search being installed.
    const bool desktopSearch = !QStandardPaths::findExecutable(u"balooctl"_s).isEmpty();
    const QString searchConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/baloofilerc"_s;
    // Starts without the file, so that whatever it holds later was written on behalf of this
    // launch.
    QFile::remove(searchConfig);
    if (storedAllActivities.isValid())
        defaults.setValue(u"allAccountActivities"_s, storedAllActivities);
    // Any value but 0 would do: the 0 compared after the start then has to come from the launch.
    defaults.setValue(u"mainTabViewSelectionIndex"_s, 1);
    prepare(Server::InProcess);
    RecordedEntries entries;
    {
        // The first controller lives in a block of its own, so that it is gone before the shared
        // client and service are reset for the second launch.
        AppController controller({});
        // Declared after the controller, the recorder is in place for the start and is taken out
        // again before the controller is destroyed.
        ScopedHook<UserInterfaceServices> alerts(m_alerts);
        controller.start();
        QCOMPARE(defaults.integerForKey(u"mainTabViewSelectionIndex"_s), 0);
        QCOMPARE(defaults.stringForKey(u"firstRunTovak2"_s), u"YES"_s);
        QCOMPARE(defaults.stringForKey(u"invoiceNumber"_s), u"100"_s);
        QCOMPARE(defaults.boolForKey(u"allAccountActivities"_s), allActivities);
        QCOMPARE(entries.count(Entry::ImportPresets), 1);
        // With checkForUpdateOnLaunch removed there is no check. The second launch stores 1 under
        // that key and gets exactly one.
        QCOMPARE(entries.count(Entry::CheckForUpdate), 0);
        QVERIFY(QFileInfo(ClientList::savePath()).isDir());
        if (desktopSearch) {
            // The desktop search's own tool lists the search items' folder (in the private XDG_CONFIG_HOME).
            QTRY_VERIFY(defaults.boolForKey(u"addedJUVMDItemFolderToDesktopSearch"_s));
            QFile file(searchConfig);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The configuration file writes the home directory as $HOME, so the folder's path is
            // brought into the same form before the search.
            QVERIFY(QString::fromUtf8(file.readAll()).contains(QString(JUVMDItem::savePath()).replace(QDir::homePath(), u"$HOME"_s)));
            // Removed so that a second request would show itself: the file would be back at the
            // end of the test.
            QVERIFY(QFile::remove(searchConfig));
        }
    }
    // The next launch keeps the first invoice number the user may have changed.
    defaults.setValue(u"invoiceNumber"_s, u"250"_s);
    // This key makes the second launch skip the import, so the count of ImportPresets stays at 1
    // over both launches.
    defaults.setValue(u"importedCustomJobEventsComplete"_s, true);
    defaults.setValue(u"checkForUpdateOnLaunch"_s, 1);
    // A new process would begin with new client and service objects. Two launches in one process
    // need this reset to get the same.
    NetClientController::resetSharedInstance();
    ServerController::resetSharedInstance();
    AppController again({});
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    again.start();
    QCOMPARE(defaults.stringForKey(u"invoiceNumber"_s), u"250"_s);
    QCOMPARE(entries.count(Entry::ImportPresets), 1);
    QCOMPARE(entries.count(Entry::CheckForUpdate), 1);
    // Asked once: a user who took the folder out again is not overridden.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(searchConfig));
    QCOMPARE(m_alerts.titles, QStringList());
}

void TestAppController::statusItemsAtLaunch_data()
{
    QTest::addColumn<StatusItem>("item");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("shown");

    const QList<std::pair<const char *, StatusItem>> items = {{"timer", StatusItem::Timer}, {"document monitor", StatusItem::DocumentMonitor}};
    for (const auto &[name, item] : items) {
        QTest::addRow("%s, first launch", name) << item << QVariant() << true;
        QTest::addRow("%s, switched off", name) << item << QVariant(false) << false;
        QTest::addRow("%s, switched on", name) << item << QVariant(true) << true;
        // The choice may be stored as the number 0 instead of false, and both have to keep the
        // item away.
        QTest::addRow("%s, off as a number", name) << item << QVariant(0) << false;
    }
}

// Each item beside the clock is on at the first launch, and the value is stored then, not
// left to what the preferences register; a stored choice holds.
void TestAppController::statusItemsAtLaunch()
{
    QFETCH(StatusItem, item);
    QFETCH(QVariant, stored);
    QFETCH(bool, shown);
    const QString key = item == StatusItem::Timer ? u"showStatusItem"_s : u"docMonitorStatusItem"_s;
    Defaults &defaults = Defaults::standard();
    // A first launch: the preferences register their first values.
    defaults.removeObjectForKey(u"daysUntilInvoiceIsDue"_s);
    // These two keys are not among those init removes, so a row that wants no stored value has to
    // remove a leftover of the row before it.
    if (stored.isValid())
        defaults.setValue(key, stored);
    else
        defaults.removeObjectForKey(key);
    prepare(Server::InProcess);
    AppController controller({});
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    controller.start();
    const QSystemTrayIcon *icon = item == StatusItem::Timer ? StatusItemController::statusItem() : DocMonitorStatusItemController::statusItem();
    QCOMPARE(icon != nullptr, shown);
    // Reading the key alone could not tell a stored 1 from a registered one, so the stored value
    // is asked for first.
    QVERIFY(defaults.hasStoredValue(key));
    QCOMPARE(defaults.integerForKey(key), shown ? 1 : 0);
}

// The network column chooses the edition, server what that edition finds. An empty icon means that
// the status label is hidden, as for a connected single-user launch. The single-user flag and the
// title follow the edition and not the success of the connection.
void TestAppController::startInEachState_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<Server>("server");
    QTest::addColumn<bool>("serviceStarted");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("singleUserFlag");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("alerts");

    QTest::newRow("single-user") << false << Server::InProcess << true << true << QString() << QString() << true << u"Juvo"_s << QStringList();
    // This row and the next show the same icon but fail at different points: a refused
    // registration comes after the service has started, a missing data folder before it, and each
    // has its own alert.
    QTest::newRow("single-user, registration refused") << false << Server::RefusedInProcess << true << false << u"client_offline"_s
                                                       << u"Not connected to server."_s << true << u"Juvo"_s << QStringList{u"Server Registration"_s};
    QTest::newRow("single-user, no data folder") << false << Server::NoDataFolder << false << false << u"client_offline"_s << u"Not connected to server."_s
                                                 << true << u"Juvo"_s << QStringList{u"No Data Folder"_s};
    QTest::newRow("network, no server") << true << Server::None << false << false << u"client_offline"_s << u"Not connected to server."_s << false
                                        << u"Juvo Client"_s << QStringList();
    QTest::newRow("network, server on loopback TLS") << true << Server::Network << false << true << u"client_online"_s << u"Connected to server."_s << false
                                                     << u"Juvo Client"_s << QStringList();
    // The network client starts the in-process service here, because the checked-out data lies in
    // the local folder.
    QTest::newRow("network, checked-out copy") << true << Server::CheckedOutCopy << true << true << u"client_checkedout"_s << u"Checked-out from server."_s
                                               << false << u"Juvo Client"_s << QStringList();
}

void TestAppController::startInEachState()
{
    QFETCH(bool, network);
    QFETCH(Server, server);
    QFETCH(bool, serviceStarted);
    QFETCH(bool, connected);
    QFETCH(QString, icon);
    QFETCH(QString, toolTip);
    QFETCH(bool, singleUserFlag);
    QFETCH(QString, title);
    QFETCH(QStringList, alerts);
    prepare(server);
    // No system bus, so no Avahi daemon to look for a server with, whatever the machine runs.
    const QByteArray systemBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    // Runs on every way out of the test, also when a failed check returns early. A variable that
    // was not set before is unset again, not left behind as an empty one.
    const auto restoreBus = qScopeGuard([&] {
        if (systemBus.isNull())
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus);
    });
    RecordedEntries entries;
    AppController controller({network});
    ScopedHook<UserInterfaceServices> recorded(m_alerts);
    // Shown before the start, because a label in a hidden window reports itself as not visible
    // whatever its own state is.
    controller.window()->show();
    controller.start();

    QCOMPARE(controller.serviceStarted(), serviceStarted);
    QCOMPARE(controller.isConnected(), connected);
    QCOMPARE(AppController::singleUserVersion(), singleUserFlag);
    // The edition can also be asked for through the hooks, and both answers have to agree.
    QCOMPARE(ApplicationHooks::current().singleUserVersion(), singleUserFlag);
    QCOMPARE(controller.window()->windowTitle(), title);
    const QLabel *status = controller.window()->connectionStatusImageView();
    QCOMPARE(status->isVisible(), !icon.isEmpty());
    // A hidden label counts as having no image and no tooltip, whatever its properties still hold.
    // That lets one row format serve both cases.
    QCOMPARE(status->isVisible() ? status->property("imageName").toString() : QString(), icon);
    QCOMPARE(status->isVisible() ? status->toolTip() : QString(), toolTip);
    QCOMPARE(m_alerts.titles, alerts);
    // The refresh needs a connection, so a start that fails or is refused must not run it.
    QCOMPARE(entries.count(Entry::RefreshTemplates), connected ? 1 : 0);
    // The templates go while the window shows no connection.
    if (icon == u"client_offline"_s || icon == u"client_checkedout"_s)
        QVERIFY(entries.cleared > 0);
    if (server == Server::NoDataFolder)
        QVERIFY(!controller.dataFolderError().isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
    // The row's tag becomes the picture's name: "network, no server" gives
    // "app-network-no-server", with spaces turned into dashes and the comma dropped.
    grabLightAndDark(*controller.window(), u"app-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
    // A network client that cannot reach its server says why, in the sheet where its address
    // is typed.
    if (network && server == Server::None) {
        // The sheet may open after start has returned, so it is waited for. The stored port has
        // nobody listening on the loopback address, hence the refused connection in its text.
        QTRY_VERIFY(controller.connectSheet() && controller.connectSheet()->isVisible());
        const QLabel *failure = controller.connectSheet()->findChild<QLabel *>(u"failure"_s);
        QVERIFY(failure->isVisible());
        QVERIFY2(failure->text().contains(u"refused the connection"_s), qPrintable(failure->text()));
        QVERIFY(m_alerts.titles.isEmpty());
        grabLightAndDark(*controller.connectSheet(), u"app-network-no-server-connect-sheet"_s);
    } else {
        // Gives a sheet that might be queued the time to open before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!controller.connectSheet());
    }
}

void TestAppController::establishedConnectionWork()
{
    prepare(Server::InProcess);
    RecordedEntries entries;
    // Both switches were removed by init and are turned on here, so that the calendar sync and the
    // monitor take part in the expected order.
    Defaults::standard().setValue(u"syncAutomatically"_s, true);
    Defaults::standard().setValue(u"startDocMonitorOnLaunch"_s, true);
    AppController controller({});
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    controller.start();
    // The whole list is compared, so a step that is added, dropped or moved fails here.
    // CheckForUpdate is missing because its key is not stored.
    QCOMPARE(entries.ran,
             (QList<Entry>{Entry::ImportPresets, Entry::RefreshTemplates, Entry::LoadCalendarData, Entry::SyncCalendars, Entry::StartSyncTimer,
                           Entry::ShowSetupAssistant, Entry::RestoreQuickTimers, Entry::LoadWidgetEvents, Entry::StartAppMonitor}));
    QVERIFY(Defaults::standard().boolForKey(u"SetupAssistantHasBeenDisplayedV4"_s));
    // A reconnection runs the steps again, the assistant only once.
    entries.ran.clear();
    controller.distributedObjectsConnectionEstablished();
    // The key checked above is now stored, and it holds the assistant back on every later
    // connection.
    QCOMPARE(entries.count(Entry::ShowSetupAssistant), 0);
    QCOMPARE(entries.count(Entry::RefreshTemplates), 1);
}

// Follows one controller, started as a network client, through a check-out and the check-in after
// it. No data is moved: the test sets the flag and posts the notifications to which the controller
// has to react.
void TestAppController::editionAcrossCheckoutAndCheckin()
{
    prepare(Server::Network);
    AppController controller({true});
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    controller.start();
    QVERIFY(controller.isConnected());
    QVERIFY(!AppController::singleUserVersion());

    // A check-out during this run: the in-process copy is the data.
    QObject checkout;
    // The flag has to be up before the notification goes out, since the controller judges the new
    // state when it hears of it. The sender is a plain object, not the client.
    ClientList::setUserIsCheckedout(true);
    NotificationCenter::defaultCenter().post(NetClientController::ConnectionStatusChanged, &checkout);
    QVERIFY(AppController::singleUserVersion());
    QCOMPARE(controller.window()->connectionStatusImageView()->property("imageName").toString(), u"client_checkedout"_s);

    // The check-in starts with the login to the server.
    NotificationCenter::defaultCenter().post(NetClientController::ConnectedToRemoteServer, &NetClientController::sharedInstance());
    // The edition is back before the check-out flag falls: the login alone has to end the
    // single-user state.
    QVERIFY(!AppController::singleUserVersion());
    ClientList::setUserIsCheckedout(false);
    NotificationCenter::defaultCenter().post(NetClientController::ConnectionStatusChanged, &checkout);
    // With the flag down, the second notification may change the icon but not the edition.
    QVERIFY(!AppController::singleUserVersion());
    QCOMPARE(controller.window()->connectionStatusImageView()->property("imageName").toString(), u"client_online"_s);
}

// The quit has to stop the timers, save and disconnect in an order that loses nothing, and it has
// to do so once even when it is asked for twice.
void TestAppController::quitOrder()
{
    prepare(Server::InProcess);
    RecordedEntries entries;
    WatchedTimers timers;
    ScopedHook<RunningTimerRegistry> timersInstalled(timers);
    RecordingPane clients;
    // Two selected rows of a pane in the client list's role. The quit has to store them as
    // lastSelectedClients, in the same order.
    clients.rows = {2, 5};
    ScopedPane registered(PaneRegistry::Role::ClientList, clients);
    AppController controller({});
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    controller.start();
    QVERIFY(controller.isConnected());
    // Drops the steps of the launch, so that the list compared below holds those of the quit
    // alone.
    entries.ran.clear();

    controller.applicationWillTerminate();
    QCOMPARE(entries.ran, (QList<Entry>{Entry::SaveQuickTimers, Entry::SaveCalendarData}));
    QCOMPARE(timers.stops, 1);
    // Stopping a timer hands its time to the service, so the connection must still stand at that
    // moment. It is gone once the quit has returned.
    QVERIFY(timers.connectedWhenStopped);
    QCOMPARE(NetClientController::sharedInstance().connection(), nullptr);
    QCOMPARE(Defaults::standard().arrayForKey(u"lastSelectedClients"_s), (QVariantList{2, 5}));
    // Once, whoever asks again.
    controller.applicationWillTerminate();
    QCOMPARE(timers.stops, 1);
    QCOMPARE(entries.ran.size(), 2);
}

// The ran column holds the launch up to and including the step that quits, then what the quit
// saves. For the calendar load, mid(0, 3) gives ImportPresets, RefreshTemplates and
// LoadCalendarData, followed by the two saves.
void TestAppController::quitDuringLaunchRunsNoLaterStep_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<Entry>("quitIn");
    QTest::addColumn<QuitBy>("quitBy");
    QTest::addColumn<QList<Entry>>("ran");

    // The single-user launch's steps in order, then what the quit saves.
    const QList<Entry> launch{Entry::ImportPresets,  Entry::RefreshTemplates,   Entry::LoadCalendarData,  Entry::SyncCalendars,
                              Entry::StartSyncTimer, Entry::ShowSetupAssistant, Entry::RestoreQuickTimers};
    const QList<Entry> saved{Entry::SaveQuickTimers, Entry::SaveCalendarData};
    // Posted from the step before, so that it comes while the request waits for its answer.
    QTest::newRow("during the permission request") << true << Entry::RefreshTemplates << QuitBy::ProgramInTheNextWait
                                                   << QList<Entry>{Entry::RefreshTemplates} + saved;
    QTest::newRow("during the calendar load") << false << Entry::LoadCalendarData << QuitBy::Program << launch.mid(0, 3) + saved;
    QTest::newRow("during the set-up assistant") << false << Entry::ShowSetupAssistant << QuitBy::Program << launch.mid(0, 6) + saved;
    QTest::newRow("during the timers' restore") << false << Entry::RestoreQuickTimers << QuitBy::Program << launch + saved;
    // Saved only when the event loop ends, after the launch has given up.
    QTest::newRow("the application's quit during the calendar load") << false << Entry::LoadCalendarData << QuitBy::Application << launch.mid(0, 3) + saved;
    // A network launch imports no presets here, so its list begins with the refresh of the
    // templates.
    QTest::newRow("the application's quit during the permission request")
        << true << Entry::RefreshTemplates << QuitBy::Application << QList<Entry>{Entry::RefreshTemplates} + saved;
    // A quit a window refuses stops nothing: the launch goes on to its end.
    QTest::newRow("a refused quit during the calendar load")
        << false << Entry::LoadCalendarData << QuitBy::RefusedApplication << launch + QList<Entry>{Entry::LoadWidgetEvents, Entry::StartAppMonitor} + saved;
}

void TestAppController::quitDuringLaunchRunsNoLaterStep()
{
    QFETCH(bool, network);
    QFETCH(Entry, quitIn);
    QFETCH(QuitBy, quitBy);
    QFETCH(QList<Entry>, ran);
    prepare(network ? Server::Network : Server::InProcess);
    Defaults::standard().setValue(u"syncAutomatically"_s, true);
    Defaults::standard().setValue(u"startDocMonitorOnLaunch"_s, true);
    RecordedEntries entries;
    // Filled in once the controller exists. The entry below is registered before that but runs
    // only during the start, so it captures the pointer by reference.
    AppController *running = nullptr;
    std::optional<RefusesToClose> refusing;
    // Takes the place of the recording entry for this one step, so it has to append the step
    // itself or the list would lack it.
    SubsystemEntries::shared().registerEntry(quitIn, [&entries, &running, &refusing, quitIn, quitBy] {
        entries.ran.append(quitIn);
        switch (quitBy) {
        case QuitBy::Program:
            running->quit();
            break;
        case QuitBy::ProgramInTheNextWait:
            // Queued, so that quit runs when events are next processed, which is inside the
            // following wait and no longer inside this entry.
            QMetaObject::invokeMethod(running, &AppController::quit, Qt::QueuedConnection);
            break;
        case QuitBy::Application:
            QCoreApplication::quit();
            break;
        case QuitBy::RefusedApplication:
            // The window is made only for this case and has to be shown, because a window that is
            // not visible does not stand in the way of a quit.
            refusing.emplace();
            refusing->show();
            QCoreApplication::quit();
            break;
        }
    });
    AppController controller({network});
    running = &controller;
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    if (quitBy == QuitBy::Application || quitBy == QuitBy::RefusedApplication) {
        // The application quits only from within its event loop; the second quit ends the
        // loop should the first one have been lost or refused.
        QTimer::singleShot(0, &controller, [&controller, &refusing] {
            controller.start();
            // The window stays in the way until the launch is through. It has to go before the
            // last quit, which it would refuse as well.
            refusing.reset();
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
    } else {
        controller.start();
    }
    QCOMPARE(entries.ran, ran);
    // Whichever way the quit came, no connection may be left.
    QCOMPARE(NetClientController::sharedInstance().connection(), nullptr);
}

// The program's own process knows no group class until the service needs one: a group the
// group sheet sends must still reach the list.
void TestAppController::aGroupFromTheGroupSheetJoinsTheList()
{
    prepare(Server::InProcess);
    AppController controller({});
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    controller.start();
    QVERIFY(controller.isConnected());
    ClientGroup group;
    group.setName(u"Key accounts"_s);
    NetClientController::sharedInstance().gateway().insertClientGroup(group);
    // Waited for, because the group is found only when the request has been served and the change
    // has come back.
    QTRY_VERIFY(Client::clientForId(group.uniqueIdentifier()));
    QCOMPARE(ClientList::sharedInstance().clients().last()->clientName(), u"Key accounts"_s);
}

// A timer running when the user quits: its time reaches the project file and it stops.
void TestAppController::aRunningTimerKeepsItsTimeAtQuit()
{
    prepare(Server::InProcess);
    QString projectId;
    {
        // Project and event live in this block alone; what the rest of the test uses is the file
        // and the identifier.
        Project project;
        project.setProjectName(u"Site"_s);
        JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        event->setJobEventName(u"Design"_s);
        project.insertInJobEvents(event, 0);
        // The root folder is new for this test, so the projects' folder has to be made before the
        // file can be written.
        QVERIFY(QDir().mkpath(Project::projectSavePath()));
        QVERIFY(project.writeProjectToDisk());
        projectId = project.uniqueIdentifier();
    }
    // The service reads the project from its file, not from this test's objects.
    Project::removeAllProjects();
    JobEventGroup::removeAllJobEvents();
    AppController controller({});
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    controller.start();
    QVERIFY(controller.isConnected());
    // The archive classes have to be known before the next call decodes the events that the
    // service sends.
    JobEventSpecFactory::registerArchiveClasses();
    const QList<JobEventGroupSpecPtr> copies
        = JobEventSpecFactory::jobEventsWithData(NetClientController::sharedInstance().gateway().jobEventsForProjectWithId(projectId));
    QCOMPARE(copies.size(), 1);
    const auto timed = std::dynamic_pointer_cast<TimedJobEventSpec>(copies.first());
    QVERIFY(timed);
    timed->startTimer(nullptr);
    QCOMPARE(RunningTimerRegistry::current().numberOfTimersRunning(), 1);
    // Two ticks of the running copy.
    QTest::qWait(2300);
    controller.applicationWillTerminate();
    QCOMPARE(RunningTimerRegistry::current().numberOfTimersRunning(), 0);

    // Drops the objects in memory once more, so that the project loaded next shows what really
    // reached the disk.
    Project::removeAllProjects();
    JobEventGroup::removeAllJobEvents();
    const ProjectPtr stored = Project::loadProjectWithId(projectId);
    QVERIFY(stored);
    QCOMPARE(stored->jobEvents().size(), 1);
    const JobEventPtr event = stored->jobEvents().first();
    // The parts are added up, so the check does not depend on how they carry: 1 minute and 5
    // seconds count as 65. Only a lower bound is set, as a slow machine may tick longer.
    QVERIFY2(event->hours() * 3600 + event->minutes() * 60 + event->seconds() >= 2, qPrintable(QString::number(event->seconds())));
    QVERIFY(!event->timerRunning());
}

QTEST_MAIN(TestAppController)
void TestAppController::fileCabinetInItsTabAndTheFilesMenu()
{
    prepare(Server::InProcess);
    AppController controller({});
    // The controller is not started here: pane, tab and menu have to be there as soon as it is
    // built.
    FileCabinetController *cabinet = controller.fileCabinetController();
    QCOMPARE(PaneRegistry::shared().pane(PaneRegistry::Role::FileCabinet), cabinet);
    // The cabinet's view may sit at any depth inside the tab's widget, so its ancestry is checked
    // and not its direct parent.
    QVERIFY(controller.window()->infoPane()->widget(MainWindow::FileCabinetTab)->isAncestorOf(cabinet->paneView()));
    QMenu *files = controller.window()->fileMenu()->findChild<QMenu *>(u"projectFilesMenu"_s);
    QVERIFY(files);
    QCOMPARE(files->actions().size(), 1);
    // An empty list still gives one entry, a placeholder.
    QCOMPARE(files->actions().first()->text(), u"No Files"_s);
    // The menu follows the list as the service's answers change it.
    QTemporaryDir folder;
    QFile made(folder.filePath(u"Brief.txt"_s));
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.close();
    cabinet->addAssociatedFile(AssociatedFile::initWithFilePath(made.fileName()), 0);
    // Still a single entry: the file has taken the placeholder's place and was not added after it.
    QCOMPARE(files->actions().size(), 1);
    QCOMPARE(files->actions().first()->text(), u"Brief.txt"_s);
    QVERIFY(files->actions().first()->isEnabled());
}

#include "tst_appcontroller.moc"
