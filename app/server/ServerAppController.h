#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <type_traits>

class BackupRestoreRunner;
class ClientListController_Server;
class JUVFirstRunController_Server;
class Preferences_Server;
class QAction;
class QMainWindow;
class ServerAdminController;
class ServerController;
class VersionUpdateController_Server;

// The server program's controller: it installs the hooks of a windowed data service,
// starts the service on the network, shows the client outline, runs backup and restore
// with the progress window, takes templates the user opens into the templates folder, and
// writes the permission rules and then the client list at quit. One instance exists while
// the program runs.
class ServerAppController : public QObject
{
    Q_OBJECT

public:
    // How a template the user opened was taken.
    enum class TemplateCopy { Copied, NotATemplate, Refused, NameInUse, Failed };

    // Installs the hooks and makes the windows; start() starts the service.
    explicit ServerAppController(ServerController &service, QObject *parent = nullptr);
    ~ServerAppController() override;

    static ServerAppController *sharedInstance();

    ClientListController_Server *clientList() const { return m_clientList.get(); }
    ServerAdminController *administration() const { return m_admin.get(); }
    // The preferences window, made on first use.
    Preferences_Server &preferences();
    // The first run's window and the version check, made on first use.
    JUVFirstRunController_Server &firstRun();
    VersionUpdateController_Server &versionUpdate();
    QMainWindow *window() const;

    // Starts the network service from the port (the base port when empty), loads the
    // stored data once the event loop runs and shows the outline, then the first run when
    // it was never finished and the version check when the preferences ask for it; false
    // when the service could not listen (its set-up window says why).
    bool start(const QString &port = {});
    // Writes the permission rules, then the client list. Runs once, whoever asks first.
    void applicationWillTerminate();

    // Copies a template folder the user opened ("*.juvtemplate") into the templates
    // folder under its own plain name; links, inside it or as it, are refused, and a name
    // in use is never written over.
    static TemplateCopy openFile(const QString &path);

    // Starts a backup into the file, or a restore from it, showing the progress window
    // until the service tells the end; a failure, at once or at the end, is shown. False
    // when nothing started.
    bool backupToPath(const QString &path);
    bool restoreFromPath(const QString &path, bool restoreAddressBookPeople);

    // The menu commands, with their panels.
    void backup();
    void restore();
    // Edit > Paste: the job events on the clipboard become presets of the server's, shown
    // in the administration window's job events pane; false when none was added (the
    // presets controller told why).
    bool paste();

private:
    template<typename Hooks>
    void installHook(std::remove_reference_t<decltype(Hooks::current())> *instance);
    void installHooks();
    void buildMenus();
    void finishLaunching();

    ServerController &m_service;
    std::unique_ptr<BackupRestoreRunner> m_backups;
    std::unique_ptr<ClientListController_Server> m_clientList;
    std::unique_ptr<ServerAdminController> m_admin;
    std::unique_ptr<Preferences_Server> m_preferences;
    std::unique_ptr<JUVFirstRunController_Server> m_firstRun;
    std::unique_ptr<VersionUpdateController_Server> m_update;
    QList<std::shared_ptr<void>> m_hooks;
    QList<std::function<void()>> m_restoreHooks;
    bool m_terminated = false;
};
