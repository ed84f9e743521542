// The requests of a check-out and its check-in: the copies a client takes away to work
// offline, the snapshot kept of them, and the returned work merged back.

#include "network/service/ServerController.h"

#include "foundation/io/PathSafety.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "network/NetLogging.h"
#include "network/checkout/Checkout.h"
#include "network/checkout/CheckoutProject.h"
#include "network/checkout/SyncController.h"
#include "network/rules/PermissionRuleKeys.h"
#include "network/service/EveryClientProxy.h"
#include "network/service/ServerRequestLookups.h"
#include "network/wire/NetRegistration.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCryptographicHash>
#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// The objects of an archived array a peer sent, read with the class-wide tables closed;
// nothing when the data is no such array.
template<typename T>
std::optional<QList<std::shared_ptr<T>>> peerArray(const QByteArray &data, const QStringList &classes)
{
    const DataManager::ClosedToAdditions closed;
    const std::optional<QVariant> array = KeyedUnarchiver::unarchivedValue(data, nullptr, classes);
    if (!array || array->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<std::shared_ptr<T>> objects;
    for (const QVariant &entry : array->toList()) {
        auto object = std::dynamic_pointer_cast<T>(entry.value<ArchivablePtr>());
        if (!object)
            return std::nullopt;
        objects.append(object);
    }
    return objects;
}

// What the merge asks of the service: the removal of a project deleted offline and the return
// of one deleted on the server but changed offline, told to the connected users at once, and
// the conflicts, kept to be stored with the check-in before its client hears of them.
class CheckInService : public SyncController::Service
{
public:
    CheckInService(ServerController &service, const NetRequestContext &context)
        : m_service(service)
        , m_context(context)
    {
    }

    void projectRemoved(const QString &projectId, const QString &clientId, qsizetype index) override
    {
        EveryClientProxy(m_service, m_context, clientId, EveryClientProxy::Answering::Nothing).removeProjectWithId(projectId, clientId, qint64(index));
    }

    void projectAdded(Project &project, const QString &clientId, qsizetype index) override
    {
        EveryClientProxy(m_service, m_context, clientId, EveryClientProxy::Answering::Nothing)
            .insertProject(KeyedArchiver::archivedData(*projectSpec(project)), clientId, qint64(index));
    }

    void showConflictingEvents(const QByteArray &remoteEvents, const QByteArray &project, int eventCode, const QString &) override
    {
        conflicts.append({remoteEvents, project, eventCode});
    }

    QList<Checkout::Conflict> conflicts;

private:
    ServerController &m_service;
    const NetRequestContext &m_context;
};

// The refusal of choices for conflicts this service does not wait on.
const QString NoConflictsWaiting = QStringLiteral("No conflict of these job events waits for this client's choice.");

// The key of a conflict pushed to a client.
QString conflictKey(const QString &projectId, const QString &eventId)
{
    return projectId + u'/' + eventId;
}

// A project a peer sent as a keyed archive of the model project.
ProjectPtr peerProject(const QByteArray &data)
{
    const DataManager::ClosedToAdditions closed;
    return std::dynamic_pointer_cast<Project>(KeyedUnarchiver::unarchivedObject(data, CheckoutClient::archiveClassNames()));
}

// The events of a conflict push, read back.
std::optional<QList<JobEventPtr>> conflictEvents(const QByteArray &data)
{
    JobEventFactory::registerArchiveClasses();
    return peerArray<JobEventGroup>(data, JobEventFactory::archiveClassNames());
}

// Takes the answered pairs of one project out of the conflicts a used record keeps, so that a
// check-in sent again after a restart offers only those still open.
void forgetAnsweredConflicts(const QString &checkoutId, const QString &projectId, const QSet<QString> &answered)
{
    if (checkoutId.isEmpty() || answered.isEmpty())
        return;
    // A used record whose move to the old ones failed stays in "Checkouts" with its digest.
    std::optional<Checkout> record = Checkout::loadUsedCheckoutWithId(checkoutId);
    const bool moved = record.has_value();
    if (!moved && Checkout::checkoutFileExists(checkoutId))
        record = Checkout::loadCheckoutWithId(checkoutId);
    if (!record || (!moved && record->checkInDigest().isEmpty()))
        return;
    QList<Checkout::Conflict> open;
    for (Checkout::Conflict conflict : record->conflicts()) {
        const ProjectPtr copy = peerProject(conflict.project);
        std::optional<QList<JobEventPtr>> remote = conflictEvents(conflict.remoteEvents);
        if (copy && remote && copy->uniqueIdentifier() == projectId) {
            remote->removeIf([&answered](const JobEventPtr &event) { return answered.contains(event->uniqueIdentifier()); });
            if (remote->isEmpty())
                continue;
            conflict.remoteEvents = KeyedArchiver::archivedObjects(*remote);
        }
        open.append(conflict);
    }
    record->setConflicts(open);
    if (moved)
        record->writeUsedCheckoutToDisk();
    else
        record->writeCheckoutToDisk();
}

// The identifiers of the projects that the check-outs kept in "Checkouts", but the one named,
// have taken away; a record with a digest was checked in already.
QSet<QString> projectsTakenByOthers(const QString &checkoutId)
{
    QSet<QString> taken;
    for (const QString &record : QDir(Checkout::checkoutDirectory()).entryList(QDir::Files)) {
        if (record == checkoutId)
            continue;
        const std::optional<Checkout> other = Checkout::loadCheckoutWithId(record);
        if (other && other->checkInDigest().isEmpty()) {
            for (const ProjectPtr &project : other->projects())
                taken.insert(project->uniqueIdentifier());
        }
    }
    return taken;
}

// The user who keeps the check-out of that identifier in "Checkouts", from its snapshot or,
// when it does not read, its owner record; an empty name when neither says; nothing when no
// check-out of it is kept.
std::optional<QString> keptCheckoutHolder(const QString &checkoutId)
{
    if (!Checkout::checkoutFileExists(checkoutId))
        return std::nullopt;
    if (const std::optional<Checkout> kept = Checkout::loadCheckoutWithId(checkoutId))
        return kept->user();
    return Checkout::ownerOfCheckoutWithId(checkoutId).value_or(QString());
}

// Marks the stored projects a check-out took, and their events, so the rules hold for them
// while they are away; the check-in clears it.
void markCheckedOut(const ProjectPtr &project, bool checkedout)
{
    if (project->checkedout() == checkedout)
        return;
    project->setCheckedout(checkedout);
    project->writeProjectToDisk();
}

} // namespace

void ServerController::offerConflicts(const QString &clientId, const Checkout &record)
{
    if (record.conflicts().isEmpty())
        return;
    QSet<QString> &pending = m_pendingConflicts[clientId];
    const NetClientProxy proxy = proxyForClient(clientId);
    for (const Checkout::Conflict &conflict : record.conflicts()) {
        const ProjectPtr copy = peerProject(conflict.project);
        const std::optional<QList<JobEventPtr>> events = conflictEvents(conflict.remoteEvents);
        const ProjectPtr stored = copy ? requestedProject(copy->uniqueIdentifier()) : nullptr;
        if (!events || !stored)
            continue;
        // The server's side as it stands now: one kept from the merge could be older than
        // an edit made since, and choosing it would write it over that edit. A pair whose
        // event has left the list can no longer be answered.
        const QList<JobEventPtr> &current = SyncController::eventsOfKind(*stored, conflict.eventCode);
        QList<JobEventPtr> remote;
        QList<JobEventPtr> saved;
        for (const JobEventPtr &event : *events) {
            const qsizetype position = indexOfObjectWithIdentifier(current, event->uniqueIdentifier());
            if (position < 0)
                continue;
            remote.append(event);
            saved.append(current.at(position));
            pending.insert(conflictKey(stored->uniqueIdentifier(), event->uniqueIdentifier()));
        }
        if (!remote.isEmpty())
            proxy.showConflictingEvents(KeyedArchiver::archivedObjects(remote), KeyedArchiver::archivedObjects(saved), conflict.project,
                                        qint64(conflict.eventCode));
    }
}

bool ServerController::takeConflict(const QString &clientId, const QString &projectId, const QString &eventId)
{
    const auto it = m_pendingConflicts.find(clientId);
    return it != m_pendingConflicts.end() && it->remove(conflictKey(projectId, eventId));
}

QString ServerController::userName(const QString &clientId) const
{
    const auto it = m_connectedClients.constFind(clientId);
    return it == m_connectedClients.cend() ? QString() : it->registration.value(NetRegistration::ClientName).toString();
}

std::optional<QString> ServerController::checkedOutBy(const QString &clientId) const
{
    const QStringList records = QDir(Checkout::checkoutDirectory()).entryList(QDir::Files);
    for (const QString &record : records) {
        const std::optional<Checkout> checkout = Checkout::loadCheckoutWithId(record);
        if (checkout && checkout->checkoutClientForId(clientId))
            return checkout->user();
    }
    return std::nullopt;
}

void ServerController::registerCheckoutRequests()
{
    namespace Ops = NetServerOps;
    ClientSpec::registerArchiveClasses();
    CheckoutClient::registerArchiveClasses();

    m_dispatch.handle<Ops::checkoutClients>(
        [this](NetRequestContext &context, const QByteArray &clientsData, const QByteArray &projectsData, const QString &checkoutId, const QString &) {
            const QString user = userName(context.clientId());
            if (user.isNull() || !PathSafety::isUniqueIdentifierForm(checkoutId)) {
                qCInfo(lcNetServer) << "server: refused a check-out that names no list of its own";
                return QByteArray();
            }
            // The list's identifier comes from the client: it may not put another user's
            // snapshot or owner record aside, which would take their check-in from them.
            if (const std::optional<QString> holder = keptCheckoutHolder(checkoutId); holder && *holder != user) {
                qCWarning(lcNetServer).noquote() << u"server: refused a check-out over checkout %1 that another user keeps"_s.arg(checkoutId);
                return QByteArray();
            }
            // The client keeps the service's word on the flag with the work it checks out.
            if (const auto held = m_connectedClients.constFind(context.clientId()); held != m_connectedClients.cend())
                proxyForClient(context.clientId()).setRestrictedPermission(held->restricted);
            const QList<ClientSpecPtr> clientSpecs = peerArray<ClientSpec>(clientsData, ClientSpec::archiveClassNames()).value_or(QList<ClientSpecPtr>());
            const QList<ProjectSpecPtr> projectSpecs = peerArray<ProjectSpec>(projectsData, ProjectSpec::archiveClassNames()).value_or(QList<ProjectSpecPtr>());

            Checkout checkout;
            checkout.setUniqueIdentifier(checkoutId);
            checkout.setUser(user);
            for (const ClientSpecPtr &spec : clientSpecs) {
                const ClientPtr client = requestedClient(spec->uniqueIdentifier());
                if (client && !checkout.checkoutClientForId(client->uniqueIdentifier()))
                    checkout.addCheckoutClient(CheckoutClient::initWithClient(*client));
            }
            QList<ProjectPtr> taken;
            for (const ProjectSpecPtr &spec : projectSpecs) {
                const CheckoutClientPtr copy = checkout.checkoutClientForId(spec->clientIdentifier());
                const ClientPtr client = copy ? requestedClient(copy->uniqueIdentifier()) : nullptr;
                const ProjectPtr project = requestedProject(spec->uniqueIdentifier());
                // Only a project the client holds travels with it, and only once.
                if (!client || !project || !client->projectIds().contains(project->uniqueIdentifier()) || taken.contains(project))
                    continue;
                taken.append(project);
                markCheckedOut(project, true);
                copy->insertInProjects(CheckoutProject::copyOfProject(*project), copy->projects().size());
            }
            if (checkout.clients().isEmpty())
                qCWarning(lcNetServer) << "server: sending back 0 clients for checkout!  There was an error.";

            const QByteArray answer = KeyedArchiver::archivedObjects(checkout.clients());
            // Without its snapshot the work could never come back: nothing is taken. The owner
            // record goes first, so that every snapshot names its owner even once it no
            // longer reads.
            if (answer.isEmpty() || !checkout.writeOwnerToDisk() || !checkout.writeCheckoutToDisk()) {
                for (const ProjectPtr &project : std::as_const(taken))
                    markCheckedOut(project, false);
                return QByteArray();
            }
            return answer;
        });

    m_dispatch.handle<Ops::syncClients>(
        [this](NetRequestContext &context, const QByteArray &clientsData, const QByteArray &, const QString &checkoutId, const QString &) {
            const QString clientId = context.clientId();
            if (clientId.isEmpty() || !clientOnline(requester(context))) {
                qCWarning(lcNetServer) << "client trying to sync is not there, going to abort sync";
                return qint64(CheckInStatus::ClientGone);
            }
            if (!PathSafety::isUniqueIdentifierForm(checkoutId)) {
                qCWarning(lcNetServer) << "server: refused a sync that names no list of its own";
                return qint64(CheckInStatus::NoCheckout);
            }
            // The snapshot of the check-out in progress; a used record only when none is kept
            // (the list's identifier names every check-out it makes). A record written with
            // its digest was used even if the move to the old ones did not happen.
            const bool kept = Checkout::checkoutFileExists(checkoutId);
            std::optional<Checkout> checkout = kept ? Checkout::loadCheckoutWithId(checkoutId) : Checkout::loadUsedCheckoutWithId(checkoutId);
            const bool used = checkout && (!kept || !checkout->checkInDigest().isEmpty());
            if (checkout && checkout->user() != userName(clientId)) {
                qCWarning(lcNetServer).noquote() << u"server: refused a sync of checkout %1 made by another user"_s.arg(checkoutId);
                return qint64(CheckInStatus::OtherUser);
            }
            // A check-in whose answer was lost, sent again, gets the first answer and the
            // conflicts still open; a used snapshot takes no other check-in, which would undo
            // what the first put back. A used record left by an earlier check-out of the same
            // list, with the snapshot of this one missing, takes the merge without a snapshot.
            const QByteArray digest = QCryptographicHash::hash(clientsData, QCryptographicHash::Sha256);
            if (used) {
                if (!checkout->checkInDigest().isEmpty() && checkout->checkInDigest() == digest) {
                    m_conflictRecords.insert(clientId, checkoutId);
                    offerConflicts(clientId, *checkout);
                    return qint64(CheckInStatus::Accepted);
                }
                if (kept) {
                    qCWarning(lcNetServer).noquote() << u"server: refused another sync of the used checkout %1"_s.arg(checkoutId);
                    return qint64(CheckInStatus::NoCheckout);
                }
                checkout.reset();
            }
            // A snapshot that is missing or does not read strands no offline work: the merge
            // runs without it, so nothing counts as deleted offline and every difference from
            // what the server holds is the user's to decide. Such a merge may run again: it
            // leaves no used record, which would name a user no snapshot proved. It is only
            // for a user who may check out; over a snapshot that does not read, only for the
            // user its owner record names, or the server's own user.
            if (!checkout) {
                const auto connected = m_connectedClients.constFind(clientId);
                const bool local = connected != m_connectedClients.cend() && !connected->network;
                const std::optional<QString> owner = kept ? Checkout::ownerOfCheckoutWithId(checkoutId) : std::nullopt;
                if (kept && !local && owner && *owner != userName(clientId)) {
                    qCWarning(lcNetServer).noquote() << u"server: refused a sync of checkout %1 made by another user"_s.arg(checkoutId);
                    return qint64(CheckInStatus::OtherUser);
                }
                if (permissionsFor(context).forbids(PermissionRuleKeys::CheckoutFromServer) || (kept && !local && !owner)) {
                    qCWarning(lcNetServer).noquote() << u"server: refused a sync without a readable checkout with ID of %1"_s.arg(checkoutId);
                    return qint64(CheckInStatus::NoCheckout);
                }
                qCWarning(lcNetServer).noquote() << u"server: no readable checkout with ID of %1, syncing without it"_s.arg(checkoutId);
            }
            std::optional<QList<ClientPtr>> returned = peerArray<Client>(clientsData, CheckoutClient::archiveClassNames());
            if (!returned) {
                qCWarning(lcNetServer) << "server: the clients of a sync do not read";
                return qint64(CheckInStatus::BadData);
            }
            // Without a snapshot, the projects another check-out holds stay out of the merge.
            if (!checkout) {
                const QSet<QString> others = projectsTakenByOthers(checkoutId);
                for (const ClientPtr &client : std::as_const(*returned)) {
                    QList<ProjectPtr> free;
                    for (const ProjectPtr &project : client->projects()) {
                        if (!others.contains(project->uniqueIdentifier()))
                            free.append(project);
                    }
                    client->setProjects(free);
                }
            }
            // A project's own mark is not in its file, so a restarted service has lost it while
            // its events' marks remain: the snapshot says what is away.
            const QList<ProjectPtr> taken = checkout ? checkout->projects() : QList<ProjectPtr>();
            for (const ProjectPtr &project : taken) {
                if (const ProjectPtr stored = requestedProject(project->uniqueIdentifier()))
                    stored->setCheckedout(true);
            }
            for (const QString &line : screenCheckIn(context, *returned))
                qCInfo(lcNetServer).noquote() << "server: refused in a sync:" << line;

            QList<ProjectPtr> projects;
            for (const ClientPtr &client : std::as_const(*returned)) {
                const ClientPtr stored = requestedClient(client->uniqueIdentifier());
                if (!stored) {
                    qCWarning(lcNetServer).noquote() << u"couldn't fine local client with name %1 during sync"_s.arg(client->displayClientName());
                    continue;
                }
                stored->loadedProjects();
                projects += client->projects();
            }
            QList<ClientPtr> snapshot;
            if (checkout) {
                for (const CheckoutClientPtr &client : checkout->clients())
                    snapshot.append(client);
            }
            CheckInService service(*this, context);
            const SyncController::Result result
                = SyncController::syncClients(*returned, projects, snapshot, clientId, service, ServerPermissions::hiddenKeys(permissionsFor(context).rules));
            if (!result.accepted) {
                // The client keeps its work checked out and sends it again, when the same
                // conflicts come anew: none is offered for a check-in not taken.
                qCWarning(lcNetServer).noquote() << u"server: the sync of checkout %1 was not stored whole"_s.arg(checkoutId);
                return qint64(CheckInStatus::NotMerged);
            }
            // Without a snapshot the projects that came back are the ones brought home. Their
            // own marks may be lost to a restart while their events' remain: they are set so
            // that clearing them reaches the events.
            QSet<QString> home;
            for (const ProjectPtr &project : checkout ? taken : projects)
                home.insert(project->uniqueIdentifier());
            for (const QString &identifier : std::as_const(home)) {
                if (const ProjectPtr stored = requestedProject(identifier)) {
                    stored->setCheckedout(true);
                    markCheckedOut(stored, false);
                }
            }
            // The used record, with the conflicts its client has yet to answer, is stored
            // before the client hears of them. A snapshot that did not read goes with the old
            // ones as it is; with none left, its owner record names nothing.
            Checkout record = checkout.value_or(Checkout());
            record.setUniqueIdentifier(checkoutId);
            record.setConflicts(service.conflicts);
            m_conflictRecords.remove(clientId);
            if (checkout) {
                // Written with its digest, the record counts as used wherever it stays.
                record.setCheckInDigest(digest);
                if (record.writeCheckoutToDisk()) {
                    record.moveToOldCheckoutsDirectory();
                    m_conflictRecords.insert(clientId, checkoutId);
                }
            } else if (kept) {
                record.moveToOldCheckoutsDirectory();
            } else {
                Checkout::removeOwnerOfCheckoutWithId(checkoutId);
            }
            offerConflicts(clientId, record);
            ClientList::sharedInstance().refreshClientInstances();
            if (result.clientAdded)
                refreshClientsOfAllConnectedUsers();
            return qint64(CheckInStatus::Accepted);
        });

    m_dispatch.handle<Ops::replaceEventsOnServer>(
        [this](NetRequestContext &context, const QByteArray &eventsData, const QByteArray &projectData, const QString &) -> std::optional<QString> {
            JobEventFactory::registerArchiveClasses();
            const auto events = peerArray<JobEventGroup>(eventsData, JobEventFactory::archiveClassNames());
            const ProjectPtr copy = peerProject(projectData);
            const ProjectPtr project = copy ? requestedProject(copy->uniqueIdentifier()) : nullptr;
            if (!project || !events)
                return NoConflictsWaiting;
            const int displayCode = project->projectDisplayCode();
            const int kind = copy->projectDisplayCode();
            project->setProjectDisplayCode(kind >= Project::WorkList && kind <= Project::RetainerList ? kind : Project::WorkList);
            bool replaced = false;
            bool refused = false;
            QSet<QString> answered;
            for (const JobEventPtr &event : *events) {
                const QList<JobEventPtr> &shown = project->jobEventsOrEstimateJobEvents();
                const qsizetype position = indexOfObjectWithIdentifier(shown, event->uniqueIdentifier());
                // Only the conflicts pushed to this client are its to decide.
                const bool pending = position >= 0 && takeConflict(context.clientId(), project->uniqueIdentifier(), event->uniqueIdentifier());
                if (pending) {
                    answered.insert(event->uniqueIdentifier());
                    ServerPermissions::keepHiddenRates(permissionsFor(context), *shown.at(position), *event);
                }
                const bool allowed = pending && mayReplaceJobEvent(context, *shown.at(position), *event);
                refused = refused || (pending && !allowed);
                if (!allowed) {
                    qCWarning(lcNetServer) << "server: couldn't replace job event when synchronizing";
                    continue;
                }
                event->setCheckedout(false);
                project->replaceObjectInJobEventsAtIndex(position, event);
                replaced = true;
            }
            project->setProjectDisplayCode(displayCode);
            if (replaced)
                project->writeProjectToDisk();
            forgetAnsweredConflicts(m_conflictRecords.value(context.clientId()), project->uniqueIdentifier(), answered);
            // Choices that the rules refuse, or for no conflict pending here (a check-in not
            // taken, a restarted service, another client's), are refused with their cause,
            // so the window can say which.
            if (refused)
                return ServerPermissions::RefusalText;
            if (answered.isEmpty())
                return NoConflictsWaiting;
            return std::nullopt;
        });
}
