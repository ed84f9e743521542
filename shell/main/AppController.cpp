#include "shell/main/AppController.h"

#include "controls/shared/ChildWindows.h"
#include "controls/shared/PaintedPictures.h"
#include "controls/shared/SharedUndoStack.h"
#include "controls/shared/StopEditing.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/former/ClientListUpdating.h"
#include "model/projects/JUVMDItem.h"
#include "network/client/NetClientController.h"
#include "network/client/NetSleepWatcher.h"
#include "network/service/ServerController.h"
#include "network/widgets/PasswordController.h"
#include "network/widgets/SyncConflictReceiver.h"
#include "network/widgets/TrustServiceWindowQuestion.h"
#include "shell/ShellImages.h"
#include "shell/ShellLogging.h"
#include "shell/exchange/InterAppCommunication.h"
#include "shell/hooks/RuleColumnPermissions.h"
#include "shell/hooks/ShellApplicationHooks.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "shell/main/MainWindow.h"
#include "shell/panels/Alarm.h"
#include "shell/panels/UserLogListController.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/ShellPane.h"
#include "shell/registry/SubsystemEntries.h"
#include "shell/tray/DocMonitorStatusItemController.h"
#include "shell/tray/DockController.h"
#include "shell/tray/StatusItemController.h"
#include "spec/jobevents/RunningTimerRegistry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

using namespace Qt::StringLiterals;
using Entry = SubsystemEntries::Entry;

namespace {

const QString MainTabKey = u"mainTabViewSelectionIndex"_s;
const QString SetupAssistantShownKey = u"SetupAssistantHasBeenDisplayedV4"_s;
const QString PermissionSettingsKey = u"permissionSettings"_s;

AppController *s_sharedController = nullptr;

} // namespace

AppController::AppController(Options options, QObject *parent)
    : QObject(parent)
    , m_network(options.network)
{
    s_sharedController = this;
    Defaults &defaults = Defaults::standard();
    if (!defaults.objectForKey(MainTabKey).isValid())
        defaults.setValue(MainTabKey, 0);
    // Before the connection's own handler: the running timers reach the service before it
    // signs off.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &AppController::applicationWillTerminate);
    // Made before the connection's own watcher, so that it hears of the sleep first.
    auto *sleep = new NetSleepWatcher(this);
    connect(sleep, &NetSleepWatcher::willSleep, this, &AppController::computerWillSleep);
    ShellImages::registerAll();
    installHooks();
    observe();

    m_window = std::make_unique<MainWindow>();
    if (m_network)
        m_window->setWindowTitle(tr("Juvo Client"));
    // A service's certificate met for the first time is asked about over the main window.
    m_trustQuestion = std::make_unique<TrustServiceWindowQuestion>(m_window.get());
    installHook<NetTrustQuestion>(m_trustQuestion.get());
    m_userLog = std::make_unique<UserLogListController>(!m_network);
    m_window->setEventLogView(m_userLog->view());
    m_interfaceHooks->setUserLogSource([this] { return m_userLog->userLog(); });
    m_restoreHooks.append([previous = EventLogReceiver::exchange(m_userLog.get())] { EventLogReceiver::setCurrent(previous); });
    connect(m_window->quitAction(), &QAction::triggered, this, &AppController::quit);
    QMenu *windows = m_window->menuBar()->addMenu(tr("&Window"));
    connect(windows->addAction(tr("Alarm")), &QAction::triggered, this, [] { Alarm::sharedInstance().openAlarmPanel(); });
    connect(windows->addAction(tr("Event Log")), &QAction::triggered, this, [this] { m_window->showInfoTab(MainWindow::EventLogTab); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
        else if (state == Qt::ApplicationInactive)
            applicationDidResignActive();
    });
    m_dock = std::make_unique<DockController>();
    connect(m_dock.get(), &DockController::activated, this, &AppController::applicationShouldHandleReopen);
    StatusItemController::sharedInstance();
    // Made now, so that the finance application is asked for its accounts at launch.
    InterAppCommunication::sharedInstance();
    checkFirstRunSetUp();
    sharedUndoStack().clear();
    defaults.setValue(MainTabKey, 0);
}

AppController::~AppController()
{
    for (NotificationCenter::ObserverId id : std::as_const(m_observers))
        NotificationCenter::defaultCenter().removeObserver(id);
    m_dock.reset();
    StatusItemController::resetSharedInstance();
    DocMonitorStatusItemController::resetSharedInstance();
    InterAppCommunication::resetSharedInstance();
    m_window.reset();
    while (!m_restoreHooks.isEmpty())
        m_restoreHooks.takeLast()();
    if (s_sharedController == this)
        s_sharedController = nullptr;
}

AppController *AppController::sharedInstance()
{
    return s_sharedController;
}

bool AppController::singleUserVersion()
{
    return ApplicationHooks::current().singleUserVersion();
}

void AppController::setSingleUserVersion(bool singleUser)
{
    if (s_sharedController)
        s_sharedController->m_applicationHooks->setSingleUserVersion(singleUser);
}

MainWindow *AppController::mainWindow()
{
    return s_sharedController ? s_sharedController->window() : nullptr;
}

template<typename Hooks>
void AppController::installHook(std::remove_reference_t<decltype(Hooks::current())> *instance)
{
    auto *previous = Hooks::exchange(instance);
    m_restoreHooks.append([previous] { Hooks::setCurrent(previous); });
}

void AppController::installHooks()
{
    m_applicationHooks = std::make_unique<ShellApplicationHooks>(!m_network);
    m_interfaceHooks = std::make_unique<ShellInterfaceHooks>();
    m_interfaceHooks->setRulesObserver([this](const QVariantMap &rules) { permissionSettingsChanged(rules); });
    m_interfaceServices = std::make_unique<WindowedInterfaceServices>();
    m_pictures = std::make_unique<PaintedPictures>();
    m_columnPermissions = std::make_unique<RuleColumnPermissions>();
    m_conflicts = std::make_unique<SyncConflictReceiver>();
    installHook<UserInterfaceServices>(m_interfaceServices.get());
    installHook<PictureHooks>(m_pictures.get());
    installHook<ApplicationHooks>(m_applicationHooks.get());
    installHook<InterfaceHooks>(m_interfaceHooks.get());
    installHook<ColumnPermissions>(m_columnPermissions.get());
    installHook<ShellReceiver>(m_conflicts.get());
}

void AppController::observe()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observers.append(center.addObserver(this, NetClientController::ConnectionStatusChanged, nullptr, [this](const Notification &posted) {
        // A check-out made during this run works on the in-process service as the single-user
        // edition does; the check-in that ends it makes the client a network client again.
        if (m_network && posted.object && posted.object != m_client)
            m_applicationHooks->setSingleUserVersion(ClientList::userIsCheckedout());
        connectionStatusChanged();
    }));
    m_observers.append(center.addObserver(this, NetClientController::ConnectedToRemoteServer, nullptr, [this](const Notification &) {
        if (m_network)
            m_applicationHooks->setSingleUserVersion(false);
    }));
    m_observers.append(center.addObserver(this, NetClientController::ConnectionEstablished, nullptr,
                                          [this](const Notification &) { distributedObjectsConnectionEstablished(); }));
    m_observers.append(StopEditing::observe(this, nullptr, [] { ChildWindows::ofMainWindow().closeChildWindows(); }));
}

bool AppController::makeDataFolder()
{
    const QString folder = ClientList::savePath();
    QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || !QDir().mkpath(folder)) {
        m_dataFolderError = info.exists() ? tr("Something that is not a folder is in its place.") : tr("The folder could not be created.");
        qCWarning(lcShell).noquote() << "could not make the data folder" << folder << ":" << m_dataFolderError;
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("No Data Folder"),
                                                  tr("Juvo could not make its data folder \"%1\". %2 Juvo works offline until the folder "
                                                     "can be made.")
                                                      .arg(QDir::toNativeSeparators(folder), m_dataFolderError));
        return false;
    }
    return true;
}

void AppController::setUpForSingleUserVersion()
{
    ServerController &service = ServerController::sharedInstance();
    service.setupSameMachineService();
    service.loadClientDataWhenLaunched();
    m_serviceStarted = true;
    Defaults &defaults = Defaults::standard();
    if (!defaults.boolForKey(u"importedCustomJobEventsComplete"_s))
        SubsystemEntries::shared().run(Entry::ImportPresets);
    if (!defaults.objectForKey(u"allAccountActivities"_s).isValid())
        defaults.setValue(u"allAccountActivities"_s, true);
    // The service writes the project search items here; the desktop search is told of their
    // folder once, after the window is up, since its tool may take a moment.
    QTimer::singleShot(0, this, [] { JUVMDItem::addSaveFolderToDesktopSearch(Defaults::standard()); });
}

void AppController::checkFirstRunSetUp()
{
    Defaults &defaults = Defaults::standard();
    if (defaults.objectForKey(u"firstRunTovak2"_s).isValid())
        return;
    defaults.setValue(u"firstRunTovak2"_s, u"YES"_s);
    defaults.setValue(u"invoiceNumber"_s, u"100"_s);
}

void AppController::runFormerProductUpdate()
{
    ClientListUpdating updating(Defaults::standard(), AddressBook::sharedAddressBook(),
                                m_network ? ClientListUpdating::ClientBundleIdentifier : ClientListUpdating::SingleUserBundleIdentifier);
    if (m_network)
        updating.runUpdateCheckForClientApp();
    else
        updating.runUpdateCheck();
}

void AppController::start()
{
    NetClientController &connection = NetClientController::sharedInstance();
    m_client = &connection;
    connection.setPasswordPrompt(PasswordController::prompt(m_window.get()));
    Defaults &defaults = Defaults::standard();
    // No service starts on a folder that is not there: it would keep nothing.
    const bool folder = makeDataFolder();
    if (folder && (!m_network || ClientList::checkoutFromDisk()))
        setUpForSingleUserVersion();
    if (folder)
        runFormerProductUpdate();
    // The items beside the clock, as the user last chose them.
    StatusItemController::setUpStatusItem(defaults.boolForKey(u"showStatusItem"_s));
    DocMonitorStatusItemController::setUpStatusItem(defaults.boolForKey(u"docMonitorStatusItem"_s));

    if (m_network && !defaults.objectForKey(SetupAssistantShownKey).isValid())
        defaults.setValue(SetupAssistantShownKey, false);
    if (defaults.objectForKey(u"checkForUpdateOnLaunch"_s).isValid() && defaults.integerForKey(u"checkForUpdateOnLaunch"_s) == 1)
        SubsystemEntries::shared().run(Entry::CheckForUpdate);

    if (!m_network && !m_serviceStarted) {
        connectionStatusChanged();
        return;
    }
    connection.appFinishedLaunching();
    // The service loads its clients once the event loop runs; the list asks again then.
    if (m_serviceStarted)
        QTimer::singleShot(0, this, [this] { m_client->requestAllClients(); });
    connectionStatusChanged();
}

bool AppController::isConnected() const
{
    return m_established && m_client && m_client->connection() && m_client->connection()->isConnected();
}

void AppController::permissionSettingsChanged(const QVariantMap &rules)
{
    if (m_window)
        m_window->updateViewsForPermissionSettings(rules);
}

void AppController::distributedObjectsConnectionEstablished()
{
    m_established = true;
    SubsystemEntries &entries = SubsystemEntries::shared();
    Defaults &defaults = Defaults::standard();
    entries.run(Entry::RefreshTemplates);
    if (!singleUserVersion() && m_client)
        m_client->getPermissionsSettingsFromServer();
    else if (ClientList::userIsCheckedout())
        InterfaceHooks::current().setPermissionSettings(defaults.dictionaryForKey(PermissionSettingsKey));
    entries.run(Entry::LoadCalendarData);
    if (defaults.boolForKey(u"syncAutomatically"_s)) {
        entries.run(Entry::SyncCalendars);
        entries.run(Entry::StartSyncTimer);
    }
    if (!defaults.boolForKey(SetupAssistantShownKey) && entries.available(Entry::ShowSetupAssistant)) {
        m_window->lower();
        entries.run(Entry::ShowSetupAssistant);
        defaults.setValue(SetupAssistantShownKey, true);
    }
    entries.run(Entry::RestoreQuickTimers);
    entries.run(Entry::LoadWidgetEvents);
    StatusItemController::refreshMenu();
    DocMonitorStatusItemController::refreshMenu();
    if (defaults.boolForKey(u"startDocMonitorOnLaunch"_s))
        entries.run(Entry::StartAppMonitor);
    connectionStatusChanged();
}

void AppController::connectionStatusChanged()
{
    if (!m_window)
        return;
    const bool connected = m_client && m_client->connection() && m_client->connection()->isConnected();
    if (!connected)
        m_established = false;
    const bool checkedOut = ClientList::userIsCheckedout();
    // The single-user edition shows no icon while its own service serves it.
    if (singleUserVersion() && !checkedOut && isConnected()) {
        m_window->setConnectionStatus(QString(), QString());
        return;
    }
    if (checkedOut) {
        m_window->setConnectionStatus(u"client_checkedout"_s, tr("Checked-out from server."));
        SubsystemEntries::shared().run(Entry::ClearTemplates);
    } else if (isConnected()) {
        m_window->setConnectionStatus(u"client_online"_s, tr("Connected to server."));
    } else {
        m_window->setConnectionStatus(u"client_offline"_s, tr("Not connected to server."));
        SubsystemEntries::shared().run(Entry::ClearTemplates);
    }
}

void AppController::applicationDidBecomeActive()
{
    if (m_window && !m_window->isVisible()) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
}

void AppController::applicationShouldHandleReopen()
{
    if (!m_window->isVisible())
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void AppController::applicationDidResignActive()
{
    if (Defaults::standard().boolForKey(u"syncAutomatically"_s))
        SubsystemEntries::shared().run(Entry::SyncPendingCalendarChanges);
}

void AppController::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    Defaults &defaults = Defaults::standard();
    if (const ShellPane *clients = PaneRegistry::shared().pane(PaneRegistry::Role::ClientList)) {
        QVariantList rows;
        for (int row : clients->selectedRows())
            rows.append(row);
        defaults.setValue(u"lastSelectedClients"_s, rows);
    }
    SubsystemEntries &entries = SubsystemEntries::shared();
    entries.run(Entry::SaveQuickTimers);
    entries.run(Entry::SaveCalendarData);
    stopRunningTimers();
    if (m_client)
        m_client->appWillQuit();
    m_dock->appWillQuit();
    defaults.synchronize();
}

void AppController::stopRunningTimers()
{
    // The running timers' times reach the service before the connection signs off.
    RunningTimerRegistry &timers = RunningTimerRegistry::current();
    timers.updateServer();
    timers.stopAllTimers(this);
}

void AppController::computerWillSleep()
{
    stopRunningTimers();
}

void AppController::quit()
{
    applicationWillTerminate();
    QCoreApplication::quit();
}
