#pragma once

#include "foundation/objects/NotificationCenter.h"
#include "network/wire/NetConnectFailure.h"
#include "shell/main/MenuValidation.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <type_traits>

class BackupRestoreRunner;
class ColumnPermissions;
class ConnectSheet;
class DockController;
class EventLogReceiver;
class MainMenus;
class MainWindow;
class NetClientController;
class PictureHooks;
class RuleColumnPermissions;
class ServiceDataHooks;
class ShellApplicationHooks;
class ShellInterfaceHooks;
class ShellReceiver;
class ShellUpgradeHooks;
class TrustServiceWindowQuestion;
class UserInterfaceServices;
class UserLogListController;
class FileCabinetController;

// The client program's controller: it picks the edition, installs the shell's hooks,
// starts the in-process data service where the edition needs it, makes the main window,
// connects, does the work of each established connection, shows the connection's state
// and saves at quit. One instance exists while the program runs.
class AppController : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The network client; the single-user edition otherwise.
        bool network = false;
    };

    // Installs the hooks and makes the main window; start() connects.
    explicit AppController(Options options, QObject *parent = nullptr);
    ~AppController() override;

    static AppController *sharedInstance();
    // Whether the data of the in-process service is the data (the single-user edition, or a
    // copy checked out during this run).
    static bool singleUserVersion();
    static void setSingleUserVersion(bool singleUser);
    static MainWindow *mainWindow();

    MainWindow *window() const { return m_window.get(); }
    MainMenus *menus() const { return m_menus.get(); }
    UserLogListController *userLogListController() const { return m_userLog.get(); }
    FileCabinetController *fileCabinetController() const { return m_cabinet.get(); }
    DockController *dockController() const { return m_dock.get(); }
    bool isNetworkEdition() const { return m_network; }

    // The launch: starts the in-process service when the edition needs it, then connects.
    void start();
    // Whether the in-process service runs; false in a network client and after a failure.
    bool serviceStarted() const { return m_serviceStarted; }
    // Why the data folder could not be made; empty when it is there.
    QString dataFolderError() const { return m_dataFolderError; }
    // Whether a connection to the data service stands and registered this client.
    bool isConnected() const;

    // Keeps the window's tab gate and the panes in step with new rules.
    void permissionSettingsChanged(const QVariantMap &rules);
    void distributedObjectsConnectionEstablished();
    void connectionStatusChanged();

    // Activation: the window comes to the front when it is not shown.
    void applicationDidBecomeActive();
    // A click on the application's icon.
    void applicationShouldHandleReopen();
    void applicationDidResignActive();
    // Quit: saves, pushes the running timers' times to the service and stops them, then
    // signs off. Runs once, whoever asks first.
    void applicationWillTerminate();
    // What the Quit command, SIGTERM and SIGINT do.
    void quit();
    // Before the machine sleeps: the running timers' times reach the service and the
    // timers stop, before the connection signs off.
    void computerWillSleep();

    // Backup and restore of the data folder by the in-process service, with their panels.
    void backup();
    void restore();
    // Backs up into the file chosen, the backup extension dropped (the service adds it);
    // false when nothing started.
    bool backupToFile(const QString &chosen);
    // Asks for the confirmation, then restores from the file; false when the user declined
    // or nothing started.
    bool restoreFromFile(const QString &path, bool restoreAddressBookPeople);
    // Made on first use, over the in-process service.
    BackupRestoreRunner &backupRestore();

    // The sheet that connects the network client, over the main window, saying why the last
    // attempt failed when one did.
    void showConnectSheet(const NetConnectFailure &failure = {});
    ConnectSheet *connectSheet() const;

protected:
    // Notes any quit of the application, whoever asked for it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The program is on its way out: its own quit ran, or the application was asked to quit.
    bool quitting() const { return m_terminated || m_applicationQuit; }
    void installHooks();
    // Installs the hook for this controller's life.
    template<typename Hooks>
    void installHook(std::remove_reference_t<decltype(Hooks::current())> *instance);
    void observe();
    bool makeDataFolder();
    void setUpForSingleUserVersion();
    void checkFirstRunSetUp();
    void runFormerProductUpdate();
    void stopRunningTimers();
    void buildMenus();
    void forwardToEntries();
    void rebuildInterAppMenu();
    void rebuildInvoiceTemplateMenu();
    // The lists' column menus under View, as their panes come and go.
    void hangColumnMenus();
    // The state the menus' rules read.
    MenuValidation::State menuState() const;
    void openCheckoutFromServerWindow();
    // The check-in: the running timers' times reach the service and they stop, the data
    // stops counting as the single-user edition's, then the check-in starts.
    void synchronizeWithServer();
    // Disconnects when connected; otherwise the network client's sheet that connects.
    void connectToServer();
    void restoreDidFinish(bool succeeded);

    bool m_network;
    // The connection, once start() made it; handlers never make it themselves.
    NetClientController *m_client = nullptr;
    bool m_serviceStarted = false;
    bool m_established = false;
    bool m_terminated = false;
    bool m_applicationQuit = false;
    QString m_dataFolderError;

    std::unique_ptr<ShellApplicationHooks> m_applicationHooks;
    std::unique_ptr<ServiceDataHooks> m_dataService;
    std::unique_ptr<ShellInterfaceHooks> m_interfaceHooks;
    std::unique_ptr<UserInterfaceServices> m_interfaceServices;
    std::unique_ptr<PictureHooks> m_pictures;
    std::unique_ptr<RuleColumnPermissions> m_columnPermissions;
    std::unique_ptr<ShellReceiver> m_conflicts;
    std::unique_ptr<ShellUpgradeHooks> m_upgrades;
    std::unique_ptr<TrustServiceWindowQuestion> m_trustQuestion;
    std::unique_ptr<UserLogListController> m_userLog;
    std::unique_ptr<FileCabinetController> m_cabinet;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<MainMenus> m_menus;
    QPointer<QWidget> m_checkoutWindow;
    QPointer<ConnectSheet> m_connectSheet;
    std::unique_ptr<BackupRestoreRunner> m_backups;
    std::unique_ptr<DockController> m_dock;
    QList<NotificationCenter::ObserverId> m_observers;
    // Put back, last first, the hooks this controller replaced.
    QList<std::function<void()>> m_restoreHooks;
};
