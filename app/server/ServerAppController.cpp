/*
 * Wires the server program together. The constructor installs the interface and data hooks, then
 * builds the client list's window, the administration controller and the menus that call into
 * both. start() brings up the service and shows the window at once, and leaves the rest of the
 * launch to a zero timer, so that it runs inside the event loop. Preferences, the first run's
 * window and the version check are made when first asked for. At quit the stores are written once,
 * and the destructor takes the parts down before it puts the earlier hooks back.
 */
#include "app/server/ServerAppController.h"

#include "app/server/ClientListController_Server.h"
#include "app/server/JUVFirstRunController_Server.h"
#include "app/server/Preferences_Server.h"
#include "app/server/ServerAdminController.h"
#include "app/server/ServerClientOutlineModel.h"
#include "app/server/ServerLogging.h"
#include "app/server/VersionUpdateController_Server.h"
#include "controls/shared/PaintedPictures.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "controls/windows/ZYRProgressController.h"
#include "foundation/io/PathSafety.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/templates/JUVTemplateList.h"
#include "network/maintenance/BackupRestoreController.h"
#include "network/maintenance/UpdateController.h"
#include "network/rules/JUVGroupRate.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/service/ServerController.h"
#include "network/service/ServiceDataHooks.h"
#include "network/widgets/SetUpServerWindow.h"
#include "panes/jobevents/CustomJobEventsController.h"
#include "shell/hooks/ShellApplicationHooks.h"
#include "shell/setup/BackupRestoreRunner.h"
#include "shell/setup/DocumentOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Set by the constructor and cleared by the destructor, so it is null before and after the
// controller's life. It does not own the instance.
ServerAppController *s_sharedController = nullptr;

// The notice of an old upgrade sends the user to the product page in the browser.
class ServerUpgradeHooks : public UpgradeHooks
{
public:
    void openProductPage(const QUrl &address) const override { QDesktopServices::openUrl(address); }
};

// Copies the folder's files and folders into `target`, which exists; false at the first
// link or failure.
bool copyFolder(const QString &source, const QString &target)
{
    // Without Hidden and System, dot files and dangling links would be passed over in silence and
    // the copy would look complete. Subdirectories alone does not descend into linked folders.
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir from(source);
    const QDir to(target);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString relative = from.relativeFilePath(entry.filePath());
        // Asked before isDir() and copy(), because both follow a link to what it points at.
        if (entry.isSymLink())
            return false;
        // QFile::copy makes no folders, so a folder's own entry has to be handled before the files
        // in it. An entry "img/a.png" below the source lands at "img/a.png" below the target.
        if (entry.isDir() ? !to.mkpath(relative) : !QFile::copy(entry.filePath(), to.filePath(relative)))
            return false;
    }
    return true;
}

} // namespace

ServerAppController::ServerAppController(ServerController &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_backups(std::make_unique<BackupRestoreRunner>(service))
{
    s_sharedController = this;
    Preferences_Server::initializeDefaults();
    Preferences::applyChosenCurrency(Defaults::standard());
    VersionUpdateController_Server::registerDefaults(Defaults::standard());
    // Before the windows are made, so that whatever they ask of the hooks while being built is
    // answered by the server's own.
    installHooks();
    // Without an application object no quit signal comes, and the stores are written only if
    // someone calls applicationWillTerminate(); the destructor does not write them.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ServerAppController::applicationWillTerminate);
    m_clientList = std::make_unique<ClientListController_Server>(m_service, ClientList::sharedInstance());
    m_admin = std::make_unique<ServerAdminController>(m_service);
    connect(m_clientList.get(), &ClientListController_Server::openAdministration, m_admin.get(), &ServerAdminController::openWindow);
    connect(m_clientList.get(), &ClientListController_Server::clientSelectionChanged, m_admin.get(), &ServerAdminController::clientSelectionChanged);
    // Last, because the menus hang on the client list's window and connect to m_admin.
    buildMenus();
}

ServerAppController::~ServerAppController()
{
    // The parts go one by one while the hooks are still installed. The preferences were given the
    // client list's window, so they go before m_clientList.
    m_backups.reset();
    m_update.reset();
    m_firstRun.reset();
    m_preferences.reset();
    m_admin.reset();
    m_clientList.reset();
    // Its window must go before the application does.
    ZYRProgressController::resetSharedInstance();
    // Undone in reverse order of installing. The hook objects are still alive here, since m_hooks
    // is destroyed only after this body ends.
    while (!m_restoreHooks.isEmpty())
        m_restoreHooks.takeLast()();
    // A later instance may have taken the pointer over; then it is left alone.
    if (s_sharedController == this)
        s_sharedController = nullptr;
}

ServerAppController *ServerAppController::sharedInstance()
{
    return s_sharedController;
}

QMainWindow *ServerAppController::window() const
{
    return m_clientList->window();
}

Preferences_Server &ServerAppController::preferences()
{
    if (!m_preferences)
        m_preferences = std::make_unique<Preferences_Server>(m_service, window());
    return *m_preferences;
}

JUVFirstRunController_Server &ServerAppController::firstRun()
{
    if (!m_firstRun)
        m_firstRun = std::make_unique<JUVFirstRunController_Server>(m_service);
    return *m_firstRun;
}

VersionUpdateController_Server &ServerAppController::versionUpdate()
{
    if (!m_update)
        m_update = std::make_unique<VersionUpdateController_Server>();
    return *m_update;
}

// Swaps in the hook and keeps a closure that puts the previous one back. The parameter's type is
// what current() refers to, so the caller has to name Hooks, and a derived object's pointer
// converts to it.
template<typename Hooks>
void ServerAppController::installHook(std::remove_reference_t<decltype(Hooks::current())> *instance)
{
    auto *previous = Hooks::exchange(instance);
    m_restoreHooks.append([previous] { Hooks::setCurrent(previous); });
}

void ServerAppController::installHooks()
{
    auto interfaceServices = std::make_shared<WindowedInterfaceServices>();
    auto pictures = std::make_shared<PaintedPictures>();
    // The service's windows run beside connected users, whom every change must reach.
    auto application = std::make_shared<ShellApplicationHooks>(false);
    auto serverWindows = std::make_shared<SetUpServerWindowHooks>();
    auto dataService = std::make_shared<ServiceDataHooks>(&m_service);
    auto upgrades = std::make_shared<ServerUpgradeHooks>();
    installHook<UserInterfaceServices>(interfaceServices.get());
    installHook<PictureHooks>(pictures.get());
    installHook<ApplicationHooks>(application.get());
    installHook<ServerWindowHooks>(serverWindows.get());
    installHook<DataServiceHooks>(dataService.get());
    installHook<UpgradeHooks>(upgrades.get());
    // installHook() passes on raw pointers only, so this list keeps the objects alive. A
    // shared_ptr<void> made from a typed one still runs the right destructor.
    m_hooks = {interfaceServices, pictures, application, serverWindows, dataService, upgrades};
}

void ServerAppController::buildMenus()
{
    QMenuBar *menus = window()->menuBar();
    QMenu *file = new QMenu(tr("&File"), window());
    // On an empty menu bar value(0) is null, and insertMenu() then appends.
    menus->insertMenu(menus->actions().value(0), file);
    file->addAction(tr("Back Up..."), this, &ServerAppController::backup)->setObjectName(u"backup"_s);
    file->addAction(tr("Restore..."), this, &ServerAppController::restore)->setObjectName(u"restore"_s);
    file->addSeparator();
    QAction *preferencesItem = file->addAction(tr("Preferences..."), this, [this] { preferences().openPreferences(); });
    preferencesItem->setObjectName(u"openPreferences"_s);
    preferencesItem->setShortcut(QKeySequence::Preferences);
    file->addAction(tr("Server Set-Up..."), this, [this] { m_service.openServerControllerWindow(); })->setObjectName(u"openServerControllerWindow"_s);
    file->addSeparator();
    file->addAction(tr("Import Projects From Tovak..."), m_clientList.get(), &ClientListController_Server::importOldProjects)
        ->setObjectName(u"importOldProjects"_s);
    file->addSeparator();
    QAction *quit = file->addAction(tr("Quit"), QKeySequence::Quit, qApp, &QCoreApplication::quit);
    quit->setObjectName(u"quit"_s);
    // After File, before the outline's Clients menu.
    QMenu *edit = new QMenu(tr("&Edit"), window());
    edit->setObjectName(u"editMenu"_s);
    // File now stands at 0, so value(1) is the menu that came first before it was inserted.
    menus->insertMenu(menus->actions().value(1), edit);
    // Always enabled, as the server's menus are: a clipboard without job events is told.
    // Text fields of the window take the shortcut first and paste text.
    QAction *paste = edit->addAction(tr("Paste"), QKeySequence::Paste, this, &ServerAppController::paste);
    paste->setObjectName(u"paste"_s);
    QMenu *windows = menus->addMenu(tr("&Window"));
    windows->addAction(tr("Administration"), m_admin.get(), &ServerAdminController::openWindow)->setObjectName(u"openAdminWindow"_s);
    // The dock's own action, whose check mark follows whether the drawer is shown.
    windows->addAction(m_clientList->connectedUsersDrawer()->toggleViewAction());
}

bool ServerAppController::start(const QString &port)
{
    m_service.setupServiceWithPort(port, QString(), QString());
    // The rows come once the event loop runs; the outline takes them then.
    m_service.loadClientDataWhenLaunched();
    // Queued after the load is asked for: finishLaunching() copies the loaded rows and decides on
    // the first run from them. It runs even when start() returns false below.
    QTimer::singleShot(0, this, &ServerAppController::finishLaunching);
    window()->show();
    window()->raise();
    if (!m_service.isOnline()) {
        qCWarning(lcServer).noquote() << "the service is not listening:" << m_service.serviceError();
        m_service.openServerControllerWindow();
        return false;
    }
    return true;
}

void ServerAppController::finishLaunching()
{
    // A load changes the list without announcing each row, so the model takes a fresh copy here.
    m_clientList->model()->reload();
    // After the load, which may have upgraded older data already.
    if (JUVFirstRunController_Server::needsShowing()) {
        JUVFirstRunController_Server &assistant = firstRun();
        assistant.prepareForStart();
        assistant.show();
        assistant.raise();
        assistant.activateWindow();
    }
    if (VersionUpdateController_Server::checksAtLaunch())
        versionUpdate().checkForUpdate();
}

void ServerAppController::applicationWillTerminate()
{
    // The quit signal and a direct call can both arrive. The flag is set before the writing, so a
    // call made during it returns at once too.
    if (m_terminated)
        return;
    m_terminated = true;
    // The rules first: a user's loosened rule never outlives a client list written after it.
    JUVPermissionsManager::sharedPermissionsManager().writeToDisk();
    ClientList::sharedInstance().writeToDisk();
    // Unlike the two stores above, the group rates get no write here, only a wait for their saves.
    JUVGroupRateManager::sharedGroupRateManager().waitForSaves();
}

ServerAppController::TemplateCopy ServerAppController::openFile(const QString &path)
{
    if (DocumentOpener::kindOf(path) != DocumentOpener::Kind::Template)
        return TemplateCopy::NotATemplate;
    // cleanPath() drops a trailing slash: for "Bill.juvtemplate/" fileName() would otherwise be
    // empty.
    const QFileInfo source(QDir::cleanPath(path));
    // A template is a folder; a link in its place or inside it could bring in any file.
    if (source.isSymLink() || !source.isDir() || DocumentOpener::holdsLink(path))
        return TemplateCopy::Refused;
    const QString name = source.fileName();
    const QString folder = JUVTemplateList::savePath();
    // The name must stay a direct child of the templates folder. A leading dot is refused as well,
    // since the template list passes over such names, as it does the working copy below.
    const std::optional<QString> target = PathSafety::childPath(folder, name);
    if (!target || name.startsWith(u'.'))
        return TemplateCopy::Refused;
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to see that
    // the name is taken.
    const QFileInfo existing(*target);
    if (existing.exists() || existing.isSymLink())
        return TemplateCopy::NameInUse;
    if (!QDir().mkpath(folder))
        return TemplateCopy::Failed;
    // Made whole aside, under a name the template list passes over, then put in place.
    QTemporaryDir copy(QDir(folder).filePath(u".copy-XXXXXX"_s));
    // The working copy lies in the templates folder itself, so putting it in place is a rename and
    // not a second copy. On a return from here its destructor removes whatever was copied.
    if (!copy.isValid() || !copyFolder(path, copy.path()))
        return TemplateCopy::Failed;
    // The name can be taken between the check above and this rename, so a failure with the target
    // present is told as NameInUse.
    if (!QDir().rename(copy.path(), *target))
        return QFileInfo::exists(*target) ? TemplateCopy::NameInUse : TemplateCopy::Failed;
    // Only after the rename: the temporary path is empty by now, while the earlier returns still
    // need the removal.
    copy.setAutoRemove(false);
    qCInfo(lcServer) << "successfully copied a template to Juvo directory";
    JUVTemplateList::sharedTemplateList().reloadTemplatesFromDisk();
    return TemplateCopy::Copied;
}

bool ServerAppController::backupToPath(const QString &path)
{
    return m_backups->backupToPath(path);
}

bool ServerAppController::restoreFromPath(const QString &path, bool restoreAddressBookPeople)
{
    return m_backups->restoreFromPath(path, restoreAddressBookPeople);
}

void ServerAppController::backup()
{
    const QString path
        = QFileDialog::getSaveFileName(window(), tr("Back Up"), QString(), tr("Juvo backups (*.%1)").arg(BackupRestoreController::BackupPathExtension));
    // A cancelled panel gives an empty path.
    if (!path.isEmpty())
        backupToPath(path);
}

bool ServerAppController::paste()
{
    if (!m_admin->presets().paste())
        return false;
    // Where the new presets are, and where they are shared or edited.
    m_admin->openWindow();
    // After openWindow(), which makes the window on first use; one that exists already may be
    // showing another pane.
    m_admin->showPane(ServerAdminController::JobEventsPane);
    return true;
}

void ServerAppController::restore()
{
    const QString path
        = QFileDialog::getOpenFileName(window(), tr("Restore"), QString(), tr("Juvo backups (*.%1)").arg(BackupRestoreController::BackupPathExtension));
    if (path.isEmpty())
        return;
    const int answer = UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Warning, tr("Restore Data"),
        tr("Restoring replaces all of the server's data with the backup's. Restore the address book's people as well?"),
        {tr("Cancel"), tr("Restore Data Only"), tr("Restore Data and People")});
    // The answer is the button's position: 0 is Cancel, 1 restores the data alone, 2 restores the
    // people too. Any other value counts as a cancel.
    if (answer == 1 || answer == 2)
        restoreFromPath(path, answer == 2);
}
