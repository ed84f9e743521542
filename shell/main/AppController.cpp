/*
 * Builds the program's shared state and main window, starts the in-process service or the network
 * client, and takes everything down again. The constructor registers defaults, installs hooks and
 * makes the window, cabinet and menus in an order that later steps rely on; start() then opens the
 * connection, and ConnectionEstablished runs the launch steps. Commands, notifications and pane
 * changes come back here, where menuState describes the current situation and subsystem work is
 * passed to SubsystemEntries. applicationWillTerminate saves once, and the destructor undoes the
 * hook installations in reverse order.
 */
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
#include "network/checkout/CheckoutController.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "network/client/NetSleepWatcher.h"
#include "network/rules/PermissionRuleKeys.h"
#include "network/service/ServerController.h"
#include "network/service/ServiceDataHooks.h"
#include "network/widgets/CheckoutWindow.h"
#include "network/widgets/ConnectSheet.h"
#include "network/widgets/PasswordController.h"
#include "network/widgets/SyncConflictReceiver.h"
#include "network/widgets/TrustServiceWindowQuestion.h"
#include "shell/ShellImages.h"
#include "shell/ShellLogging.h"
#include "shell/cabinet/FileCabinetController.h"
#include "shell/exchange/InterAppCommunication.h"
#include "shell/hooks/RuleColumnPermissions.h"
#include "shell/hooks/ShellApplicationHooks.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "shell/main/MainMenus.h"
#include "shell/main/MainWindow.h"
#include "shell/panels/Alarm.h"
#include "shell/panels/UserLogListController.h"
#include "shell/preferences/Preferences.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/ShellPane.h"
#include "shell/registry/SubsystemEntries.h"
#include "shell/setup/BackupRestoreRunner.h"
#include "shell/setup/FormerProjectsImport.h"
#include "shell/setup/JUVUpgradeController.h"
#include "shell/setup/VersionUpdateController.h"
#include "shell/tray/DocMonitorStatusItemController.h"
#include "shell/tray/DockController.h"
#include "shell/tray/StatusItemController.h"
#include "transfer/jobevents/RunningTimerRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

using namespace Qt::StringLiterals;
using Entry = SubsystemEntries::Entry;

namespace {

const QString MainTabKey = u"mainTabViewSelectionIndex"_s;
const QString SetupAssistantShownKey = u"SetupAssistantHasBeenDisplayedV4"_s;
const QString PermissionSettingsKey = u"permissionSettings"_s;

// mainWindow and setSingleUserVersion work through this pointer, and both accept it being null.
AppController *s_sharedController = nullptr;

// The commands and toolbar items that run a later subsystem's entry, and are disabled
// until it registers.
const QList<std::pair<MenuValidation::Command, SubsystemEntries::Entry>> &commandEntries()
{
    using Command = MenuValidation::Command;
    // Used twice: forwardToEntries installs handlers from this list, and menuState disables the
    // commands whose entry isn't available. A pair added here is covered by both.
    static const QList<std::pair<Command, Entry>> entries = {{Command::CreateInvoice, Entry::CreateInvoice},
                                                             {Command::CreateEstimate, Entry::CreateEstimate},
                                                             {Command::OpenCustomInvoiceMaker, Entry::OpenCustomInvoiceMaker},
                                                             {Command::OpenReportsBuilder, Entry::OpenReportsBuilder},
                                                             {Command::OpenQuickTimerWindow, Entry::OpenQuickTimerWindow},
                                                             {Command::RefreshEventsFromCalendar, Entry::RefreshEventsFromCalendar},
                                                             {Command::ResetFromCalendar, Entry::ResetFromCalendar},
                                                             {Command::RefreshCalendars, Entry::RefreshCalendars},
                                                             {Command::OpenClassicTextReport, Entry::OpenClassicTextReport}};
    return entries;
}

const QList<std::pair<QString, SubsystemEntries::Entry>> &toolbarItemEntries()
{
    // Serves the toolbar in the same two ways, keyed by the item's identifier instead of a
    // command.
    static const QList<std::pair<QString, Entry>> entries = {{u"reportToolbarItemIdentifier"_s, Entry::OpenReportsBuilder},
                                                             {u"quickTimersToolbarItemIdentifier"_s, Entry::OpenQuickTimerWindow},
                                                             {u"templatesToolbarItemIdentifier"_s, Entry::ShowTemplates},
                                                             {u"syncToolbarItemIdentifier"_s, Entry::SyncCalendars},
                                                             {u"appMonitorToolbarItemIdentifier"_s, Entry::ShowAppMonitor}};
    return entries;
}

// An item beside the clock is on at the first launch, and stored so then: a value the
// preferences merely register goes once the user first saves them.
bool statusItemChosen(Defaults &defaults, const QString &key)
{
    // With nothing stored, 1 is written and the answer is true; a stored 0 is left alone and gives
    // false, so an item once turned off stays off at later launches.
    if (!defaults.hasStoredValue(key))
        defaults.setValue(key, 1);
    return defaults.integerForKey(key) == 1;
}

} // namespace

AppController::AppController(Options options, QObject *parent)
    : QObject(parent)
    , m_network(options.network)
{
    // Set first, so that code run by the steps below can find the controller. The window is made
    // further down and isn't there yet for the early steps.
    s_sharedController = this;
    Defaults &defaults = Defaults::standard();
    // The first values, before anything reads them.
    Preferences::registerDefaults(defaults);
    Preferences::applyChosenCurrency(defaults);
    VersionUpdateController::registerDefaults(defaults);
    if (!defaults.objectForKey(MainTabKey).isValid())
        defaults.setValue(MainTabKey, 0);
    // Before the connection's own handler: the running timers reach the service before it
    // signs off.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &AppController::applicationWillTerminate);
        // A quit from anywhere (a window's own Quit, the last window closed) saves only
        // once the event loop has ended; no launch step may run before that.
        application->installEventFilter(this);
    }
    // Made before the connection's own watcher, so that it hears of the sleep first.
    auto *sleep = new NetSleepWatcher(this);
    connect(sleep, &NetSleepWatcher::willSleep, this, &AppController::computerWillSleep);
    ShellImages::registerAll();
    installHooks();
    observe();

    m_window = std::make_unique<MainWindow>();
    if (m_network)
        m_window->setWindowTitle(tr("Juvo Client"));
    // Each edition keeps a frame of its own: the two may run side by side.
    m_window->restoreFrame(m_network ? u"Juvo Client Main Window"_s : u"Juvo Main Window"_s);
    // A service's certificate met for the first time is asked about over the main window.
    m_trustQuestion = std::make_unique<TrustServiceWindowQuestion>(m_window.get());
    installHook<NetTrustQuestion>(m_trustQuestion.get());
    m_userLog = std::make_unique<UserLogListController>(!m_network);
    m_window->setEventLogView(m_userLog->view());
    // The log is read at call time. The hook that holds this lambda is uninstalled in the
    // destructor's body, before m_userLog is destroyed as a member.
    m_interfaceHooks->setUserLogSource([this] { return m_userLog->userLog(); });
    // Queued in the same list as the other hooks, so the previous receiver returns at its own
    // place in the reverse order.
    m_restoreHooks.append([previous = EventLogReceiver::exchange(m_userLog.get())] { EventLogReceiver::setCurrent(previous); });
    m_cabinet = std::make_unique<FileCabinetController>();
    connect(m_window->quitAction(), &QAction::triggered, this, &AppController::quit);
    buildMenus();
    // The hidden and suspended states match neither branch and change nothing.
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
    // Whatever was recorded on the stack during construction can't be undone by the user
    // afterwards.
    sharedUndoStack().clear();
    // Put back to 0 after the window and menus were made, so an index stored in the last run
    // doesn't outlast this launch.
    defaults.setValue(MainTabKey, 0);
}

AppController::~AppController()
{
    // Removed before anything is torn down, since the observers' lambdas use the window, the menus
    // and the hooks.
    for (NotificationCenter::ObserverId id : std::as_const(m_observers))
        NotificationCenter::defaultCenter().removeObserver(id);
    m_backups.reset();
    VersionUpdateController::resetSharedInstance();
    m_dock.reset();
    // Before the menus: leaving the registry makes them hang their column menus again.
    m_cabinet.reset();
    m_menus.reset();
    // These windows delete themselves when closed, so either pointer may be null here, which
    // delete accepts. Both go before the main window that is their parent.
    delete m_checkoutWindow.data();
    delete m_connectSheet.data();
    Preferences::resetSharedInstance();
    StatusItemController::resetSharedInstance();
    DocMonitorStatusItemController::resetSharedInstance();
    InterAppCommunication::resetSharedInstance();
    // The hooks stay installed until the window is gone, so that whatever runs while it is
    // destroyed still finds them.
    m_window.reset();
    // Last in, first out: if A was replaced by B and B by C, undoing the second exchange puts B
    // back and undoing the first puts back A.
    while (!m_restoreHooks.isEmpty())
        m_restoreHooks.takeLast()();
    // If another controller has taken the pointer meanwhile, it stays in place.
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
    // Changes the shell's own hook object rather than whatever is current, and does nothing while
    // no controller exists.
    if (s_sharedController)
        s_sharedController->m_applicationHooks->setSingleUserVersion(singleUser);
}

MainWindow *AppController::mainWindow()
{
    return s_sharedController ? s_sharedController->window() : nullptr;
}

// Swaps in the instance and queues the return of the previous one for the destructor. The hook
// class needs static current(), exchange() and setCurrent(); the parameter type follows from what
// current() returns, so a call names just the class. The instance isn't owned here and has to live
// until the restore has run.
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
    // Rules can arrive before the window exists; permissionSettingsChanged checks for that.
    m_interfaceHooks->setRulesObserver([this](const QVariantMap &rules) { permissionSettingsChanged(rules); });
    m_interfaceServices = std::make_unique<WindowedInterfaceServices>();
    m_pictures = std::make_unique<PaintedPictures>();
    m_columnPermissions = std::make_unique<RuleColumnPermissions>();
    m_conflicts = std::make_unique<SyncConflictReceiver>();
    m_upgrades = std::make_unique<ShellUpgradeHooks>(ShellUpgradeHooks::OpenPage(), [this] { quit(); });
    installHook<UserInterfaceServices>(m_interfaceServices.get());
    installHook<PictureHooks>(m_pictures.get());
    installHook<ApplicationHooks>(m_applicationHooks.get());
    installHook<InterfaceHooks>(m_interfaceHooks.get());
    installHook<ColumnPermissions>(m_columnPermissions.get());
    installHook<ShellReceiver>(m_conflicts.get());
    installHook<UpgradeHooks>(m_upgrades.get());
}

void AppController::observe()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // In the network edition, a status change posted by a connection other than m_client sets the
    // edition by whether a check-out is active. A change posted by m_client itself leaves the
    // edition alone.
    m_observers.append(center.addObserver(this, NetClientController::ConnectionStatusChanged, nullptr, [this](const Notification &posted) {
        // A check-out made during this run works on the in-process service as the single-user
        // edition does; the check-in that ends it makes the client a network client again.
        if (m_network && posted.object && posted.object != m_client)
            m_applicationHooks->setSingleUserVersion(ClientList::userIsCheckedout());
        // Comes after the edition is set, because the icon and the menu rules are chosen by
        // singleUserVersion().
        connectionStatusChanged();
    }));
    // Once a remote server is reached, a client that worked as single-user on a checked-out copy
    // is a network client again.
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
    // Two failures meet here. If something other than a folder has the path, the short circuit
    // skips mkpath; if the path is free, mkpath makes it with its missing parents and may fail.
    // The message tells which case it was.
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
    // The model tells the in-process service, as the server's does its own.
    if (!m_dataService) {
        // The guard keeps a second call from installing the hook again, which would queue the
        // service's own object as the predecessor to restore.
        m_dataService = std::make_unique<ServiceDataHooks>(&service);
        installHook<DataServiceHooks>(m_dataService.get());
    }
    service.setupSameMachineService();
    // This begins the load; the clients arrive once the event loop runs, which is why start() asks
    // for them from a timer.
    service.loadClientDataWhenLaunched();
    // start() reads this to tell whether there is a service to connect to, and the launch steps
    // read it before importing former projects.
    m_serviceStarted = true;
    Defaults &defaults = Defaults::standard();
    if (!defaults.boolForKey(u"importedCustomJobEventsComplete"_s))
        SubsystemEntries::shared().run(Entry::ImportPresets);
    // Tests for presence, not for truth, so a stored false is kept.
    if (!defaults.objectForKey(u"allAccountActivities"_s).isValid())
        defaults.setValue(u"allAccountActivities"_s, true);
    // The service writes the project search items here; the desktop search is told of their
    // folder once, after the window is up, since its tool may take a moment.
    QTimer::singleShot(0, this, [] { JUVMDItem::addSaveFolderToDesktopSearch(Defaults::standard()); });
}

void AppController::checkFirstRunSetUp()
{
    Defaults &defaults = Defaults::standard();
    // The presence of the key, whatever its value, ends the method. Without it, each launch would
    // set the invoice number back to 100.
    if (defaults.objectForKey(u"firstRunTovak2"_s).isValid())
        return;
    defaults.setValue(u"firstRunTovak2"_s, u"YES"_s);
    defaults.setValue(u"invoiceNumber"_s, u"100"_s);
}

void AppController::runFormerProductUpdate()
{
    // The edition decides both the identifier given to the updater and which of its two checks
    // runs.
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
    // The password prompt and the failure reporter are set before appFinishedLaunching, so that
    // the connection's first attempt already finds them.
    connection.setPasswordPrompt(PasswordController::prompt(m_window.get()));
    if (m_network) {
        // A failure to connect opens the sheet where the user can type another address.
        // Cancelling the password panel is the user's own answer, told by nothing more.
        const QPointer<NetClientController> client = &connection;
        auto previous = connection.setFailureReporter([this](const NetConnectFailure &failure) {
            if (failure.kind != NetConnectFailure::Kind::LoginCancelled)
                showConnectSheet(failure);
        });
        // Puts the earlier reporter back in the destructor, as the current one captures this
        // controller. The QPointer covers a connection that is gone by then.
        m_restoreHooks.append([client, previous] {
            if (client)
                client->setFailureReporter(previous);
        });
    }
    Defaults &defaults = Defaults::standard();
    // No service starts on a folder that is not there: it would keep nothing.
    const bool folder = makeDataFolder();
    // The single-user edition starts the service whenever its folder exists; a network client does
    // so just when a checked-out copy lies on disk.
    if (folder && (!m_network || ClientList::checkoutFromDisk()))
        setUpForSingleUserVersion();
    if (folder)
        runFormerProductUpdate();
    // The items beside the clock, as the user last chose them.
    StatusItemController::setUpStatusItem(statusItemChosen(defaults, u"showStatusItem"_s));
    DocMonitorStatusItemController::setUpStatusItem(statusItemChosen(defaults, u"docMonitorStatusItem"_s));

    if (m_network && !defaults.objectForKey(SetupAssistantShownKey).isValid())
        defaults.setValue(SetupAssistantShownKey, false);
    // An unset key means no check; the entry runs when the stored number is 1.
    if (defaults.objectForKey(u"checkForUpdateOnLaunch"_s).isValid() && defaults.integerForKey(u"checkForUpdateOnLaunch"_s) == 1)
        SubsystemEntries::shared().run(Entry::CheckForUpdate);

    // A single-user edition whose folder couldn't be made has no service to connect to. Its status
    // is refreshed, which shows it as not connected, and the launch ends here.
    if (!m_network && !m_serviceStarted) {
        connectionStatusChanged();
        return;
    }
    connection.appFinishedLaunching();
    // The call above may have waited for the user or the service, and a quit may have been
    // accepted meanwhile; the steps below must not run after the save.
    if (quitting())
        return;
    // The service loads its clients once the event loop runs; the list asks again then.
    if (m_serviceStarted)
        QTimer::singleShot(0, this, [this] { m_client->requestAllClients(); });
    // Brings the menus and the icon up to date even if the connection posted no change of its own.
    connectionStatusChanged();
}

bool AppController::isConnected() const
{
    // Both tests are needed: the connection may be open before ConnectionEstablished has been
    // handled, and m_established may still be true just after the connection dropped.
    return m_established && m_client && m_client->connection() && m_client->connection()->isConnected();
}

void AppController::permissionSettingsChanged(const QVariantMap &rules)
{
    if (m_window)
        m_window->updateViewsForPermissionSettings(rules);
}

void AppController::distributedObjectsConnectionEstablished()
{
    // Raised before the steps, since isConnected() has to answer true for menus validated while
    // they run.
    m_established = true;
    // A connection made elsewhere (a server found on the network, a check-in) leaves the
    // sheet's failure behind; the sheet's own connection closes it itself.
    if (m_connectSheet && !m_connectSheet->isConnecting())
        m_connectSheet->reject();
    SubsystemEntries &entries = SubsystemEntries::shared();
    Defaults &defaults = Defaults::standard();
    // Wraps an entry as a step that runs in the loop below, not while the list is built.
    const auto entry = [&entries](Entry which) { return [&entries, which] { entries.run(which); }; };
    // Each step may wait on the service or show a window, and the user may quit meanwhile:
    // no step runs after the quit has saved.
    const std::function<void()> steps[] = {
        entry(Entry::RefreshTemplates),
        [this, &defaults] {
            // A network client asks the server for its rules. One that counts as single-user
            // because of a check-out takes the rules last stored in the defaults, and a plain
            // single-user run takes neither branch.
            if (!singleUserVersion() && m_client)
                m_client->getPermissionsSettingsFromServer();
            else if (ClientList::userIsCheckedout())
                InterfaceHooks::current().setPermissionSettings(defaults.dictionaryForKey(PermissionSettingsKey));
        },
        entry(Entry::LoadCalendarData),
        [&entries, &defaults] {
            if (defaults.boolForKey(u"syncAutomatically"_s))
                entries.run(Entry::SyncCalendars);
        },
        [&entries, &defaults] {
            if (defaults.boolForKey(u"syncAutomatically"_s))
                entries.run(Entry::StartSyncTimer);
        },
        [this, &entries, &defaults] {
            // While no subsystem offers the assistant, the key stays as it is, so a later
            // connection tries again.
            if (!defaults.boolForKey(SetupAssistantShownKey) && entries.available(Entry::ShowSetupAssistant)) {
                // Puts the main window behind the others, so that it doesn't cover the assistant.
                m_window->lower();
                // Marked first: the assistant may ask to be shown again at the next launch.
                defaults.setValue(SetupAssistantShownKey, true);
                entries.run(Entry::ShowSetupAssistant);
            }
        },
        // Old templates that waited for a connection.
        [&defaults] { JUVUpgradeController::upgradeTemplates(defaults); },
        // The former product's projects, asked about once, into the in-process data.
        [this, &defaults] {
            // Needs the in-process service and the single-user state together, so the import isn't
            // offered to a client working on a server's data.
            if (m_serviceStarted && singleUserVersion() && !defaults.boolForKey(FormerProjectsImport::UpgradeCheckCompleteKey))
                FormerProjectsImport::importOldProjects(defaults, false);
        },
        entry(Entry::RestoreQuickTimers),
        entry(Entry::LoadWidgetEvents),
        [&entries, &defaults] {
            StatusItemController::refreshMenu();
            DocMonitorStatusItemController::refreshMenu();
            if (defaults.boolForKey(u"startDocMonitorOnLaunch"_s))
                entries.run(Entry::StartAppMonitor);
        },
    };
    for (const std::function<void()> &step : steps) {
        // Tested before each step and not once for the loop. If the user quits during the
        // permissions step, for example, the calendar data is no longer loaded.
        if (quitting())
            return;
        step();
    }
    // The steps may have changed the rules or the templates, so the menus and the icon are worked
    // out once more.
    connectionStatusChanged();
}

void AppController::connectionStatusChanged()
{
    if (!m_window)
        return;
    // Tests the bare connection, because isConnected() also needs m_established, the very flag
    // being corrected. A lost connection lowers the flag here; raising it is left to
    // distributedObjectsConnectionEstablished.
    const bool connected = m_client && m_client->connection() && m_client->connection()->isConnected();
    if (!connected)
        m_established = false;
    const bool checkedOut = ClientList::userIsCheckedout();
    if (m_menus) {
        // An active check-out brings these items into the single-user edition as well. This runs
        // at each status change, so insertCheckoutSyncMenuItems has to cope with repeated calls.
        if (m_network || checkedOut)
            m_menus->insertCheckoutSyncMenuItems();
        m_menus->validateAll();
    }
    // The single-user edition shows no icon while its own service serves it.
    if (singleUserVersion() && !checkedOut && isConnected()) {
        m_window->setConnectionStatus(QString(), QString());
        return;
    }
    // Asked before the connection, because a checked-out client may also be connected, to its
    // in-process service, and would otherwise be shown as online. Templates are cleared here and
    // when offline, and kept when online.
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
    // A window that is already visible isn't raised, so switching back to the program keeps the
    // stacking of its windows.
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
    // Unlike applicationDidBecomeActive, this raises a visible window too, since it answers the
    // dock's own request to show the program.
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
    // Reached from quit() and again through aboutToQuit; the first call saves and the flag turns
    // the second into nothing.
    if (m_terminated)
        return;
    m_terminated = true;
    Defaults &defaults = Defaults::standard();
    if (const ShellPane *clients = PaneRegistry::shared().pane(PaneRegistry::Role::ClientList)) {
        // Stored as a list of row numbers. Without a client list pane the previously stored
        // selection is kept.
        QVariantList rows;
        for (int row : clients->selectedRows())
            rows.append(row);
        defaults.setValue(u"lastSelectedClients"_s, rows);
    }
    // Stopped first, so that the quick timers are saved with their final, rounded time.
    stopRunningTimers();
    if (m_window)
        m_window->saveFrame();
    SubsystemEntries &entries = SubsystemEntries::shared();
    entries.run(Entry::SaveQuickTimers);
    entries.run(Entry::SaveCalendarData);
    // Signs off after the timers and the entries above, which may still need the connection to
    // save their work.
    if (m_client)
        m_client->appWillQuit();
    m_dock->appWillQuit();
    // Comes last, so that the selection and whatever the entries put into the defaults are written
    // with the rest.
    defaults.synchronize();
}

void AppController::stopRunningTimers()
{
    // The running timers' times reach the service before the connection signs off.
    RunningTimerRegistry &timers = RunningTimerRegistry::current();
    // Shared by quitting, by the computer's sleep and by the synchronization with the server; each
    // needs the times sent before the connection is lost or put to other use.
    timers.updateServer();
    timers.stopAllTimers(this);
}

void AppController::computerWillSleep()
{
    stopRunningTimers();
}

bool AppController::eventFilter(QObject *watched, QEvent *event)
{
    // Other events, and a quit event meant for another object, take the ordinary path.
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
        return QObject::eventFilter(watched, event);
    // A window may refuse to close and so refuse the quit: only a quit the application
    // takes stops the launch.
    watched->event(event);
    // A filter runs before the object has answered, when the accepted flag says nothing yet. The
    // event is therefore delivered by hand above and the flag read afterwards.
    if (event->isAccepted())
        m_applicationQuit = true;
    // The application has already handled the event, so true keeps Qt from delivering it a second
    // time.
    return true;
}

void AppController::quit()
{
    // Saves while the event loop still runs; the aboutToQuit handler later finds m_terminated set
    // and returns.
    applicationWillTerminate();
    QCoreApplication::quit();
}

// --- Menus and toolbar ---

void AppController::buildMenus()
{
    using Command = MenuValidation::Command;
    m_menus = std::make_unique<MainMenus>(*m_window, !m_network);
    // A callback and not a copy, so each validation works on the state of that moment.
    m_menus->setStateSource([this] { return menuState(); });
    MainWindow *window = m_window.get();
    m_menus->setHandler(Command::PrintDocument, [window](QAction *) { window->print(); });
    m_menus->setHandler(Command::ShowInfoPane, [window](QAction *) { window->showInfoPane(); });
    m_menus->setHandler(Command::HideInfoPane, [window](QAction *) { window->hideInfoPane(); });
    // The init capture gives each handler its own copy of the tab, which it needs because it runs
    // long after the list of this loop is gone.
    for (const auto &[command, tab] :
         {std::pair{Command::ShowToDosPane, MainWindow::ToDosTab}, std::pair{Command::ShowFileCabinetPane, MainWindow::FileCabinetTab},
          std::pair{Command::ShowWorkdayPane, MainWindow::WorkdayTab}, std::pair{Command::ShowEventLogPane, MainWindow::EventLogTab}})
        m_menus->setHandler(command, [window, tab = tab](QAction *) { window->showInfoTab(tab); });
    m_menus->setHandler(Command::OpenInvoiceHistory, [window](QAction *) { window->selectMainTab(MainWindow::BillingTab); });
    m_menus->setHandler(Command::OpenAlarm, [](QAction *) { Alarm::sharedInstance().openAlarmPanel(); });
    m_menus->setHandler(Command::SyncAutomatically, [](QAction *) {
        Defaults &defaults = Defaults::standard();
        // Flips the stored choice. menuState, the calendar steps at launch and
        // applicationDidResignActive read the same key.
        defaults.setValue(u"syncAutomatically"_s, !defaults.boolForKey(u"syncAutomatically"_s));
    });
    m_menus->setHandler(Command::OpenCheckoutFromServerWindow, [this](QAction *) { openCheckoutFromServerWindow(); });
    m_menus->setHandler(Command::SynchronizeWithServer, [this](QAction *) { synchronizeWithServer(); });
    m_menus->setHandler(Command::Backup, [this](QAction *) { backup(); });
    m_menus->setHandler(Command::Restore, [this](QAction *) { restore(); });
    m_menus->setHandler(Command::ImportOldProjects, [](QAction *) { FormerProjectsImport::importOldProjects(Defaults::standard(), true); });
    m_menus->setToolbarHandler(u"backupToolbarItemIdentifier"_s, [this] { backup(); });
    m_menus->setToolbarHandler(u"restoreToolbarItemIdentifier"_s, [this] { restore(); });
    // The Edit menu's pasteboard commands act on the job event list; Paste adds files to
    // the file cabinet while it has the keyboard.
    for (const auto &[command, run] :
         {std::pair{Command::Cut, &ShellPane::cut}, std::pair{Command::Copy, &ShellPane::copy}, std::pair{Command::Paste, &ShellPane::paste}}) {
        // run is a pointer to a ShellPane method, called on the pane registered when the command
        // runs. Paste goes to the cabinet instead while that has the focus; Cut and Copy have no
        // such detour. Without a job event pane the command does nothing.
        m_menus->setHandler(command, [this, run = run, command = command](QAction *) {
            if (command == Command::Paste && m_cabinet->isFirstResponderController()) {
                m_cabinet->paste();
                return;
            }
            if (ShellPane *events = PaneRegistry::shared().pane(PaneRegistry::Role::JobEventList))
                (events->*run)();
        });
    }
    // The To Dos menu acts on the to-do list.
    const auto toDoList = [] { return PaneRegistry::shared().pane(PaneRegistry::Role::ToDoList); };
    for (const auto &[command, run] :
         {std::pair{Command::AddToDo, &ShellPane::addToDo}, std::pair{Command::RemoveToDo, &ShellPane::removeToDo},
          std::pair{Command::MakeCalendarToDo, &ShellPane::makeCalendarToDo}, std::pair{Command::ImportCalendarToDos, &ShellPane::importCalendarToDos}}) {
        m_menus->setHandler(command, [toDoList, run = run](QAction *) {
            if (ShellPane *toDos = toDoList())
                (toDos->*run)();
        });
    }
    m_menus->setHandler(Command::FilterToDos, [toDoList](QAction *item) {
        // The chosen item carries the filter as its data; data that isn't a number reads as 0.
        if (ShellPane *toDos = toDoList())
            toDos->filterToDos(item->data().toInt());
    });
    // The selected project's files, each opening its own file; the cabinet keeps it in step.
    QMenu *files = m_cabinet->menuOfFiles(window->fileMenu());
    files->setTitle(tr("Project Files"));
    files->setObjectName(u"projectFilesMenu"_s);
    window->fileMenu()->addMenu(files);
    // The template library's items run their own work; the rules only enable them.
    m_menus->setHandler(Command::CreateInvoiceOrEstimate, [](QAction *) {});
    forwardToEntries();
    m_menus->setToolbarHandler(u"connectToServerToolbarItem"_s, [this] { connectToServer(); });
    QAction *preferences = window->editMenu()->addAction(tr("Preferences..."));
    preferences->setObjectName(u"openPreferences"_s);
    preferences->setShortcut(QKeySequence::Preferences);
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, [] { Preferences::sharedInstance().openPreferences(); });
    // The finance item's work is its menu, which offers to launch the application too.
    m_menus->setToolbarHandler(u"FenroToolbarItemIdentifier"_s, [] {});
    // Both menus are built once by hand, because the observers below react just to later changes.
    rebuildInterAppMenu();
    rebuildInvoiceTemplateMenu();

    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observers.append(
        center.addObserver(this, InterAppCommunication::UpdateInterAppMenuNotification, nullptr, [this](const Notification &) { rebuildInterAppMenu(); }));
    // Two of the names differ merely in the case of their first letter; both are observed, so a
    // posting under either spelling rebuilds the menu.
    for (const QString &name : {u"invoiceTemplateMenuChanged"_s, u"InvoiceTemplateMenuChanged"_s, NetClientController::ConnectionEstablished})
        m_observers.append(center.addObserver(this, name, nullptr, [this](const Notification &) { rebuildInvoiceTemplateMenu(); }));
    // A subsystem that registers late gets its commands enabled here, since menuState asks for the
    // availability of each entry.
    connect(&SubsystemEntries::shared(), &SubsystemEntries::entriesChanged, this, [this] {
        rebuildInvoiceTemplateMenu();
        m_menus->validateAll();
    });
    // The rules follow the selection, the focus, the undo stack and the panes.
    MainMenus *menus = m_menus.get();
    // The menus are the receiver of these connections, so Qt drops the connections when m_menus is
    // destroyed.
    connect(&PaneRegistry::shared(), &PaneRegistry::paneSelectionChanged, menus, &MainMenus::validateAll);
    connect(&PaneRegistry::shared(), &PaneRegistry::paneChanged, menus, &MainMenus::validateAll);
    connect(&PaneRegistry::shared(), &PaneRegistry::paneChanged, this, &AppController::hangColumnMenus);
    // Serves the panes registered before the connection above was made.
    hangColumnMenus();
    connect(qApp, &QApplication::focusChanged, menus, &MainMenus::validateAll);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, menus, &MainMenus::validateAll);
    connect(&sharedUndoStack(), &QUndoStack::indexChanged, menus, &MainMenus::validateAll);
    connect(window->mainTabView(), &QTabWidget::currentChanged, menus, &MainMenus::validateAll);
}

void AppController::forwardToEntries()
{
    // The entry is looked up when the command runs, so its subsystem may register after the menus
    // are built.
    for (const auto &[command, entry] : commandEntries())
        m_menus->setHandler(command, [entry = entry](QAction *) { SubsystemEntries::shared().run(entry); });
    for (const auto &[identifier, entry] : toolbarItemEntries())
        m_menus->setToolbarHandler(identifier, [entry = entry] { SubsystemEntries::shared().run(entry); });
}

// Takes a snapshot of the panes, the window, the entries and the defaults for the menu rules,
// changing none of them. A command whose subsystem is absent goes into the unavailable set, which
// disables it whatever the selection.
MenuValidation::State AppController::menuState() const
{
    using Command = MenuValidation::Command;
    using Role = PaneRegistry::Role;
    // The initial values stand for panes that aren't registered, because the lookups below fill
    // their fields just when they find a pane.
    MenuValidation::State state;
    const PaneRegistry &panes = PaneRegistry::shared();
    const SubsystemEntries &entries = SubsystemEntries::shared();
    state.singleUser = singleUserVersion();
    state.checkedOut = ClientList::userIsCheckedout();
    state.connected = isConnected();
    state.canUndo = sharedUndoStack().canUndo();
    state.canRedo = sharedUndoStack().canRedo();
    state.billingTabSelected = m_window && m_window->billingTabSelected();
    // The selected tab alone isn't enough; a billing pane has to be registered too.
    state.billingPaneSelected = state.billingTabSelected && panes.pane(Role::Billing);
    if (const ShellPane *billing = panes.pane(Role::Billing)) {
        state.billingActivitySelected = billing->selectedItemCount() > 0;
        state.billingActivityIsPayment = billing->selectedActivityIsPayment();
    }
    if (const ShellPane *clients = panes.pane(Role::ClientList))
        state.clientSelected = !clients->selectedRows().isEmpty();
    if (const ShellPane *projects = panes.pane(Role::ProjectList)) {
        state.projectSelected = projects->selectedItemCount() > 0;
        state.projectDisplayCode = projects->selectedProjectDisplayCode();
    }
    if (const ShellPane *events = panes.pane(Role::JobEventList)) {
        state.jobEventsSelected = events->selectedItemCount();
        // Asked through the hooks, which lead back to the job event list's pane or to the default
        // answer.
        state.jobEventListHasProject = InterfaceHooks::current().jobEventListCurrentProject() != nullptr;
        state.pasteboardHasJobEvents = events->canPaste();
    }
    if (const ShellPane *toDos = panes.pane(Role::ToDoList)) {
        state.toDoSelected = toDos->selectedItemCount() > 0;
        state.toDoListHasProject = toDos->hasCurrentProject();
        state.toDoFilterState = toDos->toDoFilterState();
    } else {
        // With no list to act on, these five commands are disabled outright and not by the state
        // of a selection.
        for (Command command : {Command::AddToDo, Command::RemoveToDo, Command::MakeCalendarToDo, Command::ImportCalendarToDos, Command::FilterToDos})
            state.unavailable.insert(command);
    }
    state.infoPaneVisible = m_window && m_window->infoPaneVisible();
    state.quickTimerWindowVisible = entries.quickTimerWindowShown();
    if (m_cabinet && m_cabinet->isFirstResponderController()) {
        state.responder = MenuValidation::Responder::FileCabinet;
        state.pasteboardHasFiles = m_cabinet->canPaste();
    }
    state.syncAutomatically = Defaults::standard().boolForKey(u"syncAutomatically"_s);
    if (const ShellPane *responder = m_window ? m_window->firstResponderController() : nullptr) {
        state.responderPrints = responder->answersPrintDocument();
        // A pane found here replaces the cabinet set above. One that is none of these three leaves
        // the responder as it was, though responderPrints still follows it.
        if (responder == panes.pane(Role::JobEventList))
            state.responder = MenuValidation::Responder::JobEventList;
        else if (responder == panes.pane(Role::ProjectList))
            state.responder = MenuValidation::Responder::ProjectTable;
        else if (responder == panes.pane(Role::Billing))
            state.responder = MenuValidation::Responder::BillingPane;
    }
    // If no subsystem offers Entry::CreateInvoice, for example, Command::CreateInvoice goes into
    // the unavailable set.
    for (const auto &[command, entry] : commandEntries()) {
        if (!entries.available(entry))
            state.unavailable.insert(command);
    }
    if (!entries.available(SubsystemEntries::Menu::InvoiceTemplates))
        state.unavailable.insert(Command::CreateInvoiceOrEstimate);
    if (!panes.pane(Role::Billing))
        state.unavailable.insert(Command::OpenInvoiceHistory);
    for (const auto &[identifier, entry] : toolbarItemEntries()) {
        if (!entries.available(entry))
            state.unavailableToolbarItems.insert(identifier);
    }
    return state;
}

void AppController::hangColumnMenus()
{
    using Role = PaneRegistry::Role;
    for (const auto &[role, title] : {std::pair{Role::ClientList, tr("Client Columns")}, std::pair{Role::ProjectList, tr("Project Columns")},
                                      std::pair{Role::JobEventList, tr("Job Event Columns")}}) {
        QAction *item = m_menus->columnMenuItem(title);
        ShellPane *pane = PaneRegistry::shared().pane(role);
        // The pane hangs its own column menu on the item. When the pane is missing or declines,
        // the menu is taken off, so that the item doesn't keep the menu of a pane that has left.
        if (!pane || !pane->setColumnMenuItem(item))
            item->setMenu(nullptr);
        // An item left without a menu is hidden, since it would have nothing to open.
        item->setVisible(item->menu() != nullptr);
    }
}

void AppController::rebuildInvoiceTemplateMenu()
{
    m_menus->setInvoiceTemplateMenu(SubsystemEntries::shared().makeMenu(SubsystemEntries::Menu::InvoiceTemplates));
}

void AppController::rebuildInterAppMenu()
{
    auto *button = m_menus->toolbar()->findChild<QToolButton *>(u"FenroToolbarItemIdentifier"_s);
    if (!button)
        return;
    InterAppCommunication &exchange = InterAppCommunication::sharedInstance();
    // QToolButton doesn't own the menu set on it, so the old one is remembered here and deleted at
    // the end, once the button shows the new one.
    QMenu *previous = button->menu();
    // The list with the focus sends its selection to the account chosen.
    QMenu *accounts = exchange.availableAccountsMenu([window = m_window.get()](const QString &account) {
        // The focused pane is read when an account is chosen, not when the menu is built; without
        // one the choice has no effect.
        if (ShellPane *pane = window->firstResponderController())
            pane->makeTransactionInFenro(account);
    });
    // While the finance application runs, the accounts become a submenu under the selection item.
    // Otherwise the launch or learn menu hangs on the button directly.
    if (exchange.fenroRunning()) {
        auto *menu = new QMenu(tr("Fenro"), button);
        QAction *caption = menu->addAction(tr("Make Transaction In Fenro From:"));
        caption->setEnabled(false);
        caption->setData(-1);
        QAction *selection = menu->addAction(tr("   Selected Project To"));
        selection->setData(-13);
        selection->setProperty("menuCommand", int(MenuValidation::Command::FinanceSelection));
        selection->setMenu(accounts);
        // setParent without flags would clear the popup window flag and embed the menu in its
        // parent, so the flags are passed on. The new parent then owns the accounts menu, and
        // deleting the outer menu later deletes it too.
        accounts->setParent(menu, accounts->windowFlags());
        // This item belongs to the menu made here, so it is validated each time the menu is about
        // to open, against the selection of that moment.
        connect(menu, &QMenu::aboutToShow, this, [this, selection] {
            const MenuValidation::Answer answer
                = MenuValidation::validateMenuItem(MenuValidation::Command::FinanceSelection, selection->text(), -13, menuState());
            selection->setText(answer.title);
            selection->setEnabled(answer.enabled);
        });
        button->setMenu(menu);
    } else {
        accounts->setParent(button, accounts->windowFlags());
        button->setMenu(accounts);
    }
    // A click opens the menu at once, which suits an item whose toolbar handler does nothing.
    button->setPopupMode(QToolButton::InstantPopup);
    delete previous;
}

void AppController::openCheckoutFromServerWindow()
{
    // The rule being set means refusal: the alert is shown and no window is made.
    if (InterfaceHooks::current().permissionRuleIsSet(PermissionRuleKeys::CheckoutFromServer)) {
        NetClientGateway::runPermissionsAlertPanel();
        return;
    }
    // One window at a time: closing it deletes it, the guarded pointer turns null, and the next
    // call makes a new one. While it is open, it is merely brought forward.
    if (!m_checkoutWindow) {
        auto *window = new CheckoutWindow(CheckoutController::sharedInstance(), m_window.get());
        window->setAttribute(Qt::WA_DeleteOnClose);
        m_checkoutWindow = window;
    }
    m_checkoutWindow->show();
    m_checkoutWindow->raise();
    // The window follows the client list's selection from now on; it hears it once now.
    if (ShellPane *clients = PaneRegistry::shared().pane(PaneRegistry::Role::ClientList))
        clients->postClientSelection();
}

void AppController::synchronizeWithServer()
{
    // Stopped before the synchronization begins, so that the final times are part of the data it
    // compares.
    stopRunningTimers();
    // Set before the synchronization, so that code it runs sees a network client.
    m_applicationHooks->setSingleUserVersion(false);
    CheckoutController::sharedInstance().synchronizeWithServer();
}

void AppController::connectToServer()
{
    // The connection is known from start() on; before that there is nothing to toggle.
    if (!m_client)
        return;
    // Works as a toggle. When connected it disconnects; otherwise the network edition asks for an
    // address on the sheet and the single-user edition connects directly.
    if (m_client->isConnected())
        m_client->disconnectFromServer();
    else if (m_network)
        showConnectSheet();
    else
        m_client->connectToRemoteServer();
    connectionStatusChanged();
}

ConnectSheet *AppController::connectSheet() const
{
    return m_connectSheet.data();
}

void AppController::showConnectSheet(const NetConnectFailure &failure)
{
    if (!m_client)
        return;
    // An open sheet is reused, so a second failure replaces the text shown and doesn't stack
    // another sheet on the first.
    if (!m_connectSheet) {
        m_connectSheet = new ConnectSheet(*m_client, m_window.get());
        m_connectSheet->setAttribute(Qt::WA_DeleteOnClose);
        // Closing the finished sheet lets WA_DeleteOnClose take effect, so the next failure starts
        // with a new one.
        connect(m_connectSheet, &QDialog::finished, m_connectSheet, &QWidget::close);
    }
    m_connectSheet->showFailure(failure);
    // open() is modal to the main window but returns at once, so the failure reporter that led
    // here isn't held up.
    m_connectSheet->open();
    m_connectSheet->raise();
    m_connectSheet->activateWindow();
}

// --- Backup and restore ---

BackupRestoreRunner &AppController::backupRestore()
{
    // The signal is connected where the runner is made, so repeated calls don't connect
    // restoreDidFinish twice.
    if (!m_backups) {
        m_backups = std::make_unique<BackupRestoreRunner>(ServerController::sharedInstance());
        connect(m_backups.get(), &BackupRestoreRunner::restoreFinished, this, &AppController::restoreDidFinish);
    }
    return *m_backups;
}

void AppController::backup()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = QDir(folder).filePath(BackupRestoreRunner::suggestedBackupName(QDate::currentDate()));
    const QString chosen
        = QFileDialog::getSaveFileName(m_window.get(), tr("Backup"), suggested, tr("Juvo backups (*.%1)").arg(BackupRestoreController::BackupPathExtension));
    // An empty name means that the panel was cancelled.
    if (!chosen.isEmpty())
        backupToFile(chosen);
}

bool AppController::backupToFile(const QString &chosen)
{
    // The quick timers are part of the backup.
    SubsystemEntries::shared().run(Entry::SaveQuickTimers);
    return backupRestore().backupToPath(BackupRestoreRunner::backupTarget(chosen));
}

void AppController::restore()
{
    // Qt's own panel, since it has room for the check box.
    QFileDialog panel(m_window.get(), tr("Restore"));
    // The native panel has no Qt layout to extend, so this has to be set before the check box is
    // added below.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setNameFilter(tr("Juvo backups (*.%1)").arg(BackupRestoreController::BackupPathExtension));
    auto *people = new QCheckBox(tr("Restore the address book's people of the backup too"), &panel);
    people->setObjectName(u"restoreAddressBookPeopleButton"_s);
    // The box goes on a new row below the panel's own and spans its columns. Rows count from 0, so
    // in a grid of 4 rows the first free one is row 4, which is what rowCount() returns.
    if (auto *grid = qobject_cast<QGridLayout *>(panel.layout()))
        grid->addWidget(people, grid->rowCount(), 0, 1, grid->columnCount());
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    restoreFromFile(panel.selectedFiles().constFirst(), people->isChecked());
}

bool AppController::restoreFromFile(const QString &path, bool restoreAddressBookPeople)
{
    const int answer = UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Critical, tr("Restore Juvo Data from Backup?"),
        tr("Restoring will cause all of your current data to be replaced with the information contained in the backup file. This operation is "
           "permanent and cannot be undone."),
        {tr("Cancel"), tr("Restore")});
    // The answer is the index of the button: 0 for Cancel and 1 for Restore, so another value
    // restores nothing. The runner is asked after the alert, since it may have been started while
    // the question was open.
    if (answer != 1 || backupRestore().isRunning())
        return false;
    // Saved first, so that a failed restore reads the list back; then emptied, so that
    // nothing writes it over the restored one meanwhile.
    SubsystemEntries &entries = SubsystemEntries::shared();
    entries.run(Entry::SaveQuickTimers);
    entries.run(Entry::ClearQuickTimers);
    // The outcome is reported through restoreFinished, which leads to restoreDidFinish and the
    // reading back of the quick timers cleared above.
    return backupRestore().restoreFromPath(path, restoreAddressBookPeople);
}

void AppController::restoreDidFinish(bool succeeded)
{
    // The quick timers come back from the data folder, restored or as saved before.
    SubsystemEntries::shared().run(Entry::RestoreQuickTimers);
    // After a failure the quick timers have been read back, but the application monitor and the
    // panes aren't reloaded.
    if (!succeeded)
        return;
    SubsystemEntries::shared().run(Entry::ReloadAppMonitor);
    // The panes show the restored data.
    if (ShellPane *clients = PaneRegistry::shared().pane(PaneRegistry::Role::ClientList))
        clients->postClientSelection();
}
