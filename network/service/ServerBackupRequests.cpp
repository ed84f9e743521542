// Backup and restore of the data folder. Their paths are paths on the service's computer,
// so they are taken only from the in-process edition and the server's own windows. While a
// restore runs, the data folder is about to be replaced: only requests that read are served.

#include "network/service/ServerController.h"

#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/PropertyList.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"
#include "model/templates/JUVTemplateList.h"
#include "network/NetLogging.h"

#include <QDir>

namespace {

// Both names are posted with outcome() as their info and no sender, after a failure as well as a
// success, so an observer has to read SucceededKey before it treats the data as changed.
const QString BackupDidFinish = QStringLiteral("BackupDidFinish");
const QString RestoreDidFinish = QStringLiteral("RestoreDidFinish");
const QString AddressBookBackupFileName = QStringLiteral("AB Clients Backup");

// The backup writes the people here and the restore reads them back after the folder is replaced;
// both go through this function so that they agree on the file.
QString addressBookBackupPath()
{
    return QDir(ClientList::savePath()).filePath(AddressBookBackupFileName);
}

// The requests that only read the model or the service's state, served while a restore
// runs; every other one could change what the restore is about to replace.
const QSet<QString> &requestsServedDuringRestore()
{
    namespace Ops = NetServerOps;
    // Filled once, at the first call; later calls share the same set.
    static const QSet<QString> selectors = [] {
        QSet<QString> names;
        // The list names what is allowed: a selector left out is refused while a restore runs, so
        // a new request that only reads must be added here to stay available.
        for (std::string_view selector : {
                 Ops::registerConnectedClient::selector,
                 Ops::unregisterConnectedClientWithId::selector,
                 Ops::queryConnectedClient::selector,
                 Ops::passwordRequiredForConnection::selector,
                 Ops::validConnection::selector,
                 Ops::addresses::selector,
                 Ops::serverName::selector,
                 Ops::machineIdentifier::selector,
                 Ops::allClientsFrom::selector,
                 Ops::allClientsForClient::selector,
                 Ops::clientSpecForId::selector,
                 Ops::clientSpecsForAllAddressBookPeopleFromRequestingClient::selector,
                 Ops::addressBookClientForClientId::selector,
                 Ops::projectsForClientWithId::selector,
                 Ops::arrayOfProjectsForClient::selector,
                 Ops::projectSpecsForProjectsWithIds::selector,
                 Ops::projectForProjectWithId::selector,
                 Ops::projectSpecsForReportFromProjectsWithIds::selector,
                 Ops::projectSpecsForInvoiceFromProjectsWithIds::selector,
                 Ops::packedReportFromProjectsWithIds::selector,
                 Ops::packedReportRowsFromProjectsWithIds::selector,
                 Ops::projectSpecsForInvoiceForClientWithId::selector,
                 Ops::projectNumbersIncremenation::selector,
                 Ops::requestJobEventsForProjectWithId::selector,
                 Ops::jobEventsForProjectWithId::selector,
                 Ops::workJobEventsForProject::selector,
                 Ops::jobEventExportRowsForProjectWithId::selector,
                 Ops::retainerJobEventsForProjectWithId::selector,
                 Ops::jobEventDataForJobEventsWithIds::selector,
                 Ops::userLogForJobEvent::selector,
                 Ops::toDosForProjectWithId::selector,
                 Ops::associatedFilesForProjectWithId::selector,
                 Ops::accountActivitiesForClientWithId::selector,
                 Ops::accountActivitiesForClientsWithIdData::selector,
                 Ops::beginFetchForAccountActivitiesForClientWithId::selector,
                 Ops::invoiceDataForArchivedInvoiceWithId::selector,
                 Ops::archivedInvoicesAndEstimatesForClientWithId::selector,
                 Ops::nextInvoiceNumberData::selector,
                 Ops::templatesForRequestingClient::selector,
                 Ops::refetchTemplatesForRequestingClient::selector,
                 Ops::preferencesValueForKey::selector,
                 Ops::usersUseServerToDoItems::selector,
                 Ops::usersUseCustomJobEvents::selector,
                 Ops::serverCustomJobEvents::selector,
                 Ops::permissionSettingsForConnectedUserId::selector,
             })
            names.insert(netSelector(selector));
        return names;
    }();
    return selectors;
}

QVariantMap outcome(const BackupRestoreController &controller)
{
    return {{BackupRestoreController::SucceededKey, controller.succeeded()}, {BackupRestoreController::ErrorStringKey, controller.errorString()}};
}

} // namespace

// Neither handler looks at its context, so where a request comes from must have been checked by
// backupRefusal before dispatch. Both drop the bool of the method they call; how the work ended is
// told later by notification.
void ServerController::registerBackupRequests()
{
    namespace Ops = NetServerOps;
    m_dispatch.handle<Ops::backupFilesToPath>([this](NetRequestContext &, const QString &path, const QString &) { backupFilesToPath(path); });
    m_dispatch.handle<Ops::restoreWithFileAtPath>(
        [this](NetRequestContext &, const QString &path, bool restoreABPeople, const QString &) { restoreWithFileAtPath(path, restoreABPeople); });
}

// Gives the reason for refusing a request, or nothing when it may be served. The order decides
// which reason is given: origin first, then a running backup, then a running restore. A second
// restore asked for in-process during a restore passes the first two checks and stops at the
// third, since its selector is not in the set.
std::optional<QString> ServerController::backupRefusal(const NetRequestContext &context, const QString &selector) const
{
    static const QString backup = netSelector(NetServerOps::backupFilesToPath::selector);
    static const QString restore = netSelector(NetServerOps::restoreWithFileAtPath::selector);
    // A context without a connection counts as a network peer and is refused too.
    if ((selector == backup || selector == restore) && !(context.connection && context.connection->isDirect())) {
        qCInfo(lcNetServer).noquote() << "server: refused" << selector << "from a network peer";
        return tr("Backup and restore are done on the server's own computer only.");
    }
    // Only a restore waits for backups; another backup may start beside a running one, which is
    // why they are counted and not flagged.
    if (selector == restore && m_backupsRunning > 0)
        return tr("A backup is being written; restore when it has finished.");
    if (isRestoring() && !requestsServedDuringRestore().contains(selector)) {
        qCInfo(lcNetServer).noquote() << "server: refused" << selector << "while a restore runs";
        return tr("The data is being restored; try again when the restore has finished.");
    }
    return std::nullopt;
}

// True means the backup was started, not that it succeeded: the result arrives in
// backupRestoreControllerDidFinishBackup.
bool ServerController::backupFilesToPath(const QString &path)
{
    // Checked again here because a direct call has not passed through backupRefusal.
    if (isRestoring())
        return false;
    QString error;
    // The address book's people are written before the controller starts, so that their file is in
    // place when it runs. A failed write is logged and the backup goes on.
    if (!PropertyList::writeFile(addressBookBackupPath(), ClientList::sharedInstance().clientsBackupInfo(), PropertyList::Format::Xml, &error))
        qCWarning(lcNetServer).noquote() << "Couldn't write AB Clients Backup to disk" << error;
    auto *controller = new BackupRestoreController(this);
    controller->setDelegate(this);
    // Raised before the start: a finish reported from inside the call would take the count from 1
    // back to 0, not from 0 to -1.
    ++m_backupsRunning;
    controller->backupFilesToPath(path);
    return true;
}

// Starts a restore only when no other restore and no backup runs; false means nothing was started.
bool ServerController::restoreWithFileAtPath(const QString &path, bool restoreABPeople)
{
    if (isRestoring() || m_backupsRunning > 0)
        return false;
    // Set before the controller starts and cleared when it reports its end.
    m_restore = new BackupRestoreController(this);
    m_restore->setDelegate(this);
    m_restore->restoreWithFileAtPath(path, restoreABPeople);
    return true;
}

void ServerController::backupRestoreControllerDidFinishBackup(BackupRestoreController &controller)
{
    // Lowered before the post, whatever the outcome, so that an observer may start a restore at
    // once.
    --m_backupsRunning;
    // Not deleted at once: the controller is inside its task's report.
    controller.deleteLater();
    NotificationCenter::defaultCenter().post(BackupDidFinish, nullptr, outcome(controller));
}

void ServerController::backupRestoreControllerDidFinishRestore(BackupRestoreController &controller, bool restoreABPeople)
{
    // Cleared on both paths before anyone is notified, so that the finished restore no longer
    // stands in the way of a new one.
    m_restore.clear();
    controller.deleteLater();
    if (!controller.succeeded()) {
        // The data folder is as it was: the model stays, and nobody is told of new data.
        NotificationCenter::defaultCenter().post(RestoreDidFinish, nullptr, outcome(controller));
        return;
    }
    ClientList &list = ClientList::sharedInstance();
    // Read only now, when the restored folder is in place. A missing or unreadable file, or one
    // that holds no list, leaves the address book's people alone even when restoring them was
    // asked for.
    const std::optional<QVariant> backup = PropertyList::readFile(addressBookBackupPath());
    const bool hasPeople = backup && backup->typeId() == QMetaType::QVariantList;
    // Must run while the list still holds the clients from before the restore; after loadClients
    // it would hold the restored ones.
    if (restoreABPeople && hasPeople)
        list.removeAllClientsFromAddressBook();
    // The shared tables are emptied before loading, or entries of the replaced folder would stay
    // beside the restored ones.
    Client::removeAllClients();
    Project::removeAllProjects();
    JobEventGroup::removeAllJobEvents();
    ArchivedInvoice::removeAllInvoices();
    QString error;
    if (!list.loadClients(&error))
        qCWarning(lcNetServer).noquote() << "server: the restored client list did not load:" << error;
    // The people return only after the client list is loaded, and under the same condition that
    // removed the old ones.
    if (restoreABPeople && hasPeople)
        list.replaceABPeopleWithBackupedInfo(backup->toList());
    list.doSyncWithAddressBookSequence();
    NotificationCenter::defaultCenter().post(RestoreDidFinish, nullptr, outcome(controller));
    // Comes after the reload, so that connected users are sent the restored clients and not the
    // old ones.
    refreshClientsOfAllConnectedUsers();
    // The templates live in a shared list of their own, which none of the calls above empties or
    // reloads.
    JUVTemplateList::sharedTemplateList().reloadTemplatesFromDisk();
}
