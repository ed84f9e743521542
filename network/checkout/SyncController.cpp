#include "network/checkout/SyncController.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/clients/ClientList.h"
#include "network/NetLogging.h"
#include "network/service/ServerRequestLookups.h"

#include <QHash>
#include <QMetaProperty>
#include <QSet>
#include <QUuid>

#include <functional>

namespace {

qint64 wholeSeconds(const QDateTime &date)
{
    const qint64 msecs = date.toMSecsSinceEpoch();
    // Floor, so that a date and its stored form (without the fraction) agree.
    return msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
}

void logMissingClient(const Project &project)
{
    qCWarning(lcNetServer).noquote() << QStringLiteral("server:couldn't find client %1 to insert project %2-%3 while syncing")
                                            .arg(QString(), project.uniqueIdentifier(), project.projectName());
}

template<class T>
QHash<QString, std::shared_ptr<T>> byIdentifier(const QList<std::shared_ptr<T>> &objects)
{
    QHash<QString, std::shared_ptr<T>> table;
    table.reserve(objects.size());
    for (const std::shared_ptr<T> &object : objects)
        table.insert(object->uniqueIdentifier(), object);
    return table;
}

template<class T>
std::optional<QDateTime> dateOf(const std::shared_ptr<T> &object)
{
    if (!object)
        return std::nullopt;
    return object->lastModifiedDate();
}

// The same identifiers with the same modification dates, in any order.
template<class T>
bool sameStamps(const QList<std::shared_ptr<T>> &first, const QList<std::shared_ptr<T>> &second)
{
    if (first.size() != second.size())
        return false;
    const QHash<QString, std::shared_ptr<T>> others = byIdentifier(second);
    for (const std::shared_ptr<T> &object : first) {
        const std::shared_ptr<T> other = others.value(object->uniqueIdentifier());
        if (!other || !SyncController::sameDate(object->lastModifiedDate(), other->lastModifiedDate()))
            return false;
    }
    return true;
}

// The stored project is as the client took it: an edit of the server's own (an event or
// to-do changed, added or removed) keeps the project when the client deleted it.
bool unchangedSinceCheckout(const Project &stored, const Project &snapshot)
{
    if (!SyncController::sameDate(stored.lastModifiedDate(), snapshot.lastModifiedDate()))
        return false;
    for (int code : {SyncController::JobEvents, SyncController::EstimateJobEvents, SyncController::RetainerJobEvents}) {
        if (!sameStamps(SyncController::eventsOfKind(stored, code), SyncController::eventsOfKind(snapshot, code)))
            return false;
    }
    return sameStamps(stored.toDos(), snapshot.toDos());
}

// The project a conflict push names: what the dialog shows and sends back, without the
// lists of a possibly large project travelling both ways.
QByteArray archivedProjectHeading(const Project &project)
{
    Project heading;
    heading.setUniqueIdentifier(project.uniqueIdentifier());
    heading.setClientIdentifier(project.clientIdentifier());
    heading.setProjectName(project.projectName());
    heading.setProjectDisplayCode(project.projectDisplayCode());
    return KeyedArchiver::archivedData(heading);
}

// The fields of a project a user edits, each merged on its own: taken from the client
// when only the client changed it, kept when the server changed it too.
struct ProjectField
{
    const char *name;
    QVariant (*read)(const Project &);
    void (*write)(Project &, const QVariant &);
};

const ProjectField kProjectFields[] = {
    {"projectName", [](const Project &p) { return QVariant(p.projectName()); }, [](Project &p, const QVariant &v) { p.setProjectName(v.toString()); }},
    {"projectNumber", [](const Project &p) { return QVariant(p.projectNumber()); }, [](Project &p, const QVariant &v) { p.setProjectNumber(v.toString()); }},
    {"projectNotes", [](const Project &p) { return QVariant(p.projectNotes()); }, [](Project &p, const QVariant &v) { p.setProjectNotes(v.toString()); }},
    {"projectStartDate", [](const Project &p) { return QVariant(p.projectStartDate()); },
     [](Project &p, const QVariant &v) { p.setProjectStartDate(v.toDateTime()); }},
    {"projectDueDate", [](const Project &p) { return QVariant(p.projectDueDate()); },
     [](Project &p, const QVariant &v) { p.setProjectDueDate(v.toDateTime()); }},
};

bool sameFieldValue(const QVariant &first, const QVariant &second)
{
    if (first.typeId() == QMetaType::QDateTime)
        return SyncController::sameDate(first.toDateTime(), second.toDateTime());
    // A missing text and an empty one are the same to the user.
    return first.toString() == second.toString();
}

// The server's identifier of a project a client made offline brought: a name-based UUID of
// the client's and the offline project's identifiers, in the stored form.
QString madeOfflineIdentifier(const QString &clientId, const QString &offlineId)
{
    static const QUuid space(QStringLiteral("5b0e6c1a-3f7d-4c2e-9a41-7d2f0c8e9b13"));
    return QUuid::createUuidV5(space, clientId + u'/' + offlineId).toString(QUuid::WithoutBraces).toUpper();
}

// Where an event stands in a project: its list and the group above it (none at the top).
struct Place
{
    int list = SyncController::JobEvents;
    QString parent;

    bool operator==(const Place &) const = default;
};

struct Placed
{
    JobEventPtr event;
    JobEventGroup *group = nullptr;
    Place place;
};

// Every occurrence of each identifier in the project's lists and groups, in tree order.
QHash<QString, QList<Placed>> occurrencesIn(const Project &project, QStringList *order = nullptr)
{
    QHash<QString, QList<Placed>> found;
    const std::function<void(const QList<JobEventPtr> &, int, JobEventGroup *)> walk = [&](const QList<JobEventPtr> &events, int list, JobEventGroup *group) {
        for (const JobEventPtr &event : events) {
            QList<Placed> &places = found[event->uniqueIdentifier()];
            if (places.isEmpty() && order)
                order->append(event->uniqueIdentifier());
            places.append(Placed{event, group, Place{list, group ? group->uniqueIdentifier() : QString()}});
            walk(event->children(), list, event.get());
        }
    };
    for (int code : {SyncController::JobEvents, SyncController::EstimateJobEvents, SyncController::RetainerJobEvents})
        walk(SyncController::eventsOfKind(project, code), code, nullptr);
    return found;
}

// The first occurrence of each identifier.
QHash<QString, Placed> placesIn(const Project &project, QStringList *order = nullptr)
{
    QHash<QString, Placed> first;
    const QHash<QString, QList<Placed>> all = occurrencesIn(project, order);
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        first.insert(it.key(), it.value().constFirst());
    return first;
}

void enterEveryEvent(JobEventGroup &event)
{
    JobEventGroup::addJobEvent(&event);
    for (const JobEventPtr &child : event.children())
        enterEveryEvent(*child);
}

// Takes one occurrence out of the project.
void takeOut(Project &project, const Placed &placed)
{
    if (placed.group) {
        placed.group->removeInChildren(placed.event, -1);
        return;
    }
    const int displayCode = project.projectDisplayCode();
    project.setProjectDisplayCode(placed.place.list);
    project.removeInJobEvents(placed.event, -1);
    project.setProjectDisplayCode(displayCode);
}

// Puts the event at the end of its place: the group named, when the project holds it as a
// group, else the top of the list.
void putIn(Project &project, const JobEventPtr &event, const Place &place)
{
    if (!place.parent.isEmpty()) {
        const QHash<QString, QList<Placed>> now = occurrencesIn(project);
        for (const Placed &candidate : now.value(place.parent)) {
            if (candidate.event->expandable() && candidate.event->canHold(*event)) {
                candidate.event->insertInChildren(event, candidate.event->children().size());
                return;
            }
        }
    }
    const int displayCode = project.projectDisplayCode();
    project.setProjectDisplayCode(place.list);
    project.insertInJobEvents(event, SyncController::eventsOfKind(project, place.list).size());
    project.setProjectDisplayCode(displayCode);
}

// Puts the event in the place of an occurrence.
void replaceAt(Project &project, const Placed &placed, const JobEventPtr &event)
{
    if (placed.group) {
        placed.group->replaceObjectInChildrenAtIndex(placed.group->children().indexOf(placed.event), event);
        return;
    }
    const int displayCode = project.projectDisplayCode();
    project.setProjectDisplayCode(placed.place.list);
    project.replaceObjectInJobEventsAtIndex(SyncController::eventsOfKind(project, placed.place.list).indexOf(placed.event), event);
    project.setProjectDisplayCode(displayCode);
}

} // namespace

class SyncController::Merge
{
public:
    Merge(const QList<ClientPtr> &snapshot, const QString &from, Service &service, const QSet<QString> &unseen)
        : m_from(from)
        , m_service(service)
        , m_unseen(unseen)
    {
        for (const ClientPtr &client : snapshot) {
            for (const ProjectPtr &project : client->projects())
                m_snapshotProjects.insert(project->uniqueIdentifier(), project);
        }
    }

    void processRemoteProjects(const QList<ProjectPtr> &projects);
    void processRemoteClients(const QList<ClientPtr> &clients);
    void searchForProjectsDeletedRemotely(const QList<ClientPtr> &clients);
    void processRemoteProject(const ProjectPtr &remote);
    void addRemoteProjects();

    Result result;

private:
    // Applies the codes of one list and sends its conflicts; true when the list changed.
    // Events new to the server's list, with their list; appended once every list had
    // its removals, so an event moved between lists offline is not refused as known.
    using NewEvents = QList<std::pair<int, JobEventPtr>>;
    bool processRemoteEvents(const Project &remote, Project &saved, const Project *snapshot, int eventCode, NewEvents &added);
    // The code of a returned event against its check-out copy and the server's, when any.
    // Stamps keep whole seconds: an edit offline in the second of the event's last stamp
    // leaves the stamp as it was, and only the content tells.
    SyncCode decide(const JobEventGroup *remote, const JobEventGroup *taken, const JobEventGroup *saved) const;
    bool addNewEvents(Project &saved, const NewEvents &added);
    bool processRemoteToDos(const Project &remote, Project &saved, const Project *snapshot);
    bool processProjectFields(const Project &remote, Project &saved, const Project *snapshot);
    // After the lists were merged: every event stands once, where the side that moved it
    // put it, with the content its own dates choose, and nothing that neither side
    // deleted is gone. `before` holds the server's events as they stood.
    bool settlePlaces(const Project &remote, Project &saved, const Project *snapshot, const QHash<QString, Placed> &before, const QStringList &order);
    struct Removal
    {
        QString projectId;
        QString clientId;
        qsizetype index = -1;
    };
    // Takes the project off its client and out of its file; the client list is left to write.
    std::optional<Removal> removeProject(const ProjectPtr &stored);
    void write(Project &project);
    void writeClientList();
    // A returned project written as it came and read back, so its events enter the
    // service's tables like every stored project's.
    ProjectPtr storeNewProject(const ProjectPtr &project);

    const QString m_from;
    Service &m_service;
    const QSet<QString> m_unseen;
    QHash<QString, ProjectPtr> m_snapshotProjects;
    QList<ProjectPtr> m_projectsToBeAdded;
};

void SyncController::Merge::write(Project &project)
{
    if (!project.writeProjectToDisk())
        result.accepted = false;
}

void SyncController::Merge::writeClientList()
{
    if (!ClientList::sharedInstance().writeToDisk())
        result.accepted = false;
}

ProjectPtr SyncController::Merge::storeNewProject(const ProjectPtr &project)
{
    project->setCheckedout(false);
    if (!project->writeProjectToDisk()) {
        result.accepted = false;
        return nullptr;
    }
    return Project::projectForId(project->uniqueIdentifier());
}

void SyncController::Merge::processRemoteProjects(const QList<ProjectPtr> &projects)
{
    for (const ProjectPtr &project : projects) {
        // A project of a client made offline that a merge cut short by a kill stored already,
        // under the identifier the service gave it then.
        if (!requestedProject(project->uniqueIdentifier())) {
            const QString given = madeOfflineIdentifier(project->clientIdentifier(), project->uniqueIdentifier());
            if (requestedProject(given))
                project->setUniqueIdentifier(given);
        }
        if (const ProjectPtr held = requestedProject(project->uniqueIdentifier())) {
            // Stored by such a merge before its client's list was: it joins the list now.
            const ClientPtr owner = requestedClient(held->clientIdentifier());
            if (owner && !m_snapshotProjects.contains(held->uniqueIdentifier())) {
                owner->loadProjects();
                if (!owner->projectIds().contains(held->uniqueIdentifier()))
                    m_projectsToBeAdded.append(held);
            }
            continue;
        }
        // Deleted on the server while it was away: putting back what the client did not
        // touch would undo that deletion behind its users' backs.
        if (const ProjectPtr taken = m_snapshotProjects.value(project->uniqueIdentifier()); taken && unchangedSinceCheckout(*project, *taken)) {
            qCInfo(lcNetServer).noquote() << QStringLiteral("server: project %1 stays deleted, it did not change offline").arg(project->uniqueIdentifier());
            continue;
        }
        const ClientPtr client = requestedClient(project->clientIdentifier());
        if (!client) {
            logMissingClient(*project);
            continue;
        }
        client->loadProjects();
        if (!client->projectIds().contains(project->uniqueIdentifier()))
            m_projectsToBeAdded.append(project);
    }
}

void SyncController::Merge::processRemoteClients(const QList<ClientPtr> &clients)
{
    ClientList &list = ClientList::sharedInstance();
    bool added = false;
    for (const ClientPtr &client : clients) {
        const ClientPtr stored = requestedClient(client->uniqueIdentifier());
        // A group's members stand in the list inside their group.
        if (stored && list.clientsAndChildrenClients().contains(stored))
            continue;
        client->setLinkedToAB(false);
        // Projects made offline take identifiers of the server's making, the same each
        // time the same check-in comes, so one sent again after a lost answer or an
        // interrupted merge overwrites its own files instead of leaving a second set.
        QStringList identifiers;
        const QList<ProjectPtr> projects = client->projects();
        for (const ProjectPtr &project : projects) {
            project->setUniqueIdentifier(madeOfflineIdentifier(client->uniqueIdentifier(), project->uniqueIdentifier()));
            project->setClientIdentifier(client->uniqueIdentifier());
            if (storeNewProject(project))
                identifiers.append(project->uniqueIdentifier());
        }
        client->setProjects({});
        client->setProjectsIds(identifiers);
        list.insertInClients(client, list.clients().size());
        client->loadProjects();
        added = true;
    }
    if (added) {
        result.clientAdded = true;
        writeClientList();
    }
}

void SyncController::Merge::searchForProjectsDeletedRemotely(const QList<ClientPtr> &clients)
{
    QSet<QString> returned;
    for (const ClientPtr &client : clients) {
        for (const ProjectPtr &project : client->projects())
            returned.insert(project->uniqueIdentifier());
    }
    QList<Removal> removals;
    for (auto it = m_snapshotProjects.cbegin(); it != m_snapshotProjects.cend(); ++it) {
        if (returned.contains(it.key()))
            continue;
        const ProjectPtr stored = requestedProject(it.key());
        if (!stored)
            continue;
        if (!unchangedSinceCheckout(*stored, *it.value()))
            qCInfo(lcNetServer).noquote() << QStringLiteral("server: keeping project %1 deleted offline, it changed on the server").arg(it.key());
        else if (const std::optional<Removal> removal = removeProject(stored))
            removals.append(*removal);
    }
    if (removals.isEmpty())
        return;
    // One write of the client list for every removal, before the users hear of them.
    writeClientList();
    for (const Removal &removal : std::as_const(removals))
        m_service.projectRemoved(removal.projectId, removal.clientId, removal.index);
}

std::optional<SyncController::Merge::Removal> SyncController::Merge::removeProject(const ProjectPtr &stored)
{
    const QString identifier = stored->uniqueIdentifier();
    const ClientPtr client = requestedClient(stored->clientIdentifier());
    if (!client)
        return std::nullopt;
    client->loadProjects();
    const qsizetype position = indexOfObjectWithIdentifier(client->projects(), identifier);
    if (position < 0)
        return std::nullopt;
    // The live file goes only once its copy is in the deleted folder.
    if (!stored->writeProjectToDeleteDirectory()) {
        result.accepted = false;
        return std::nullopt;
    }
    stored->deleteFromDisk();
    client->insertInDeletedProjectsIds(identifier, client->deletedProjectsIds().size());
    client->removeInProjects(stored, position);
    client->updateClientStatus();
    return Removal{identifier, client->uniqueIdentifier(), position};
}

bool SyncController::Merge::processRemoteEvents(const Project &remote, Project &saved, const Project *snapshot, int eventCode, NewEvents &added)
{
    const QHash<QString, JobEventPtr> snapshotEvents
        = snapshot ? byIdentifier(SyncController::eventsOfKind(*snapshot, eventCode)) : QHash<QString, JobEventPtr>();
    QHash<QString, JobEventPtr> savedEvents = byIdentifier(SyncController::eventsOfKind(saved, eventCode));
    const QList<JobEventPtr> returned = SyncController::eventsOfKind(remote, eventCode);
    QList<JobEventPtr> remoteConflicts;
    QSet<QString> seen;
    bool changed = false;

    const int displayCode = saved.projectDisplayCode();
    saved.setProjectDisplayCode(eventCode);
    for (const JobEventPtr &event : returned) {
        event->setCheckedout(false);
        const QString identifier = event->uniqueIdentifier();
        if (seen.contains(identifier)) {
            qCWarning(lcNetServer).noquote() << QStringLiteral("server: job event %1 came back twice while syncing, keeping the first").arg(identifier);
            continue;
        }
        seen.insert(identifier);
        const JobEventPtr savedEvent = savedEvents.value(identifier);
        switch (decide(event.get(), snapshotEvents.value(identifier).get(), savedEvent.get())) {
        case TakeRemote: {
            const qsizetype index = indexOfObjectMatchingIdentifier(SyncController::eventsOfKind(saved, eventCode), savedEvent);
            saved.replaceObjectInJobEventsAtIndex(index, event);
            // The estimate and retainer lists do not move the class-wide entry themselves.
            if (JobEventGroup::jobEventForId(identifier) != event.get())
                JobEventGroup::replaceJobEvent(savedEvent.get(), event.get());
            savedEvents.insert(identifier, event);
            changed = true;
            break;
        }
        case Conflict:
            remoteConflicts.append(event);
            break;
        case NewOnClient:
            added.append({eventCode, event});
            break;
        case KeepServer:
        case DeletedOnClient:
            break;
        }
    }
    for (auto it = snapshotEvents.cbegin(); it != snapshotEvents.cend(); ++it) {
        if (seen.contains(it.key()))
            continue;
        const JobEventPtr savedEvent = savedEvents.value(it.key());
        if (syncCode(std::nullopt, it.value()->lastModifiedDate(), dateOf(savedEvent)) == DeletedOnClient) {
            saved.removeInJobEvents(savedEvent, -1);
            changed = true;
        }
    }
    saved.setProjectDisplayCode(displayCode);

    if (!remoteConflicts.isEmpty()) {
        m_service.showConflictingEvents(KeyedArchiver::archivedObjects(remoteConflicts), archivedProjectHeading(remote), eventCode, m_from);
        result.conflicts += int(remoteConflicts.size());
    }
    return changed;
}

SyncController::SyncCode SyncController::Merge::decide(const JobEventGroup *remote, const JobEventGroup *taken, const JobEventGroup *saved) const
{
    const auto date = [](const JobEventGroup *event) { return event ? std::optional<QDateTime>(event->lastModifiedDate()) : std::nullopt; };
    const SyncCode code = syncCode(date(remote), date(taken), date(saved));
    if (code != KeepServer || !remote || !taken || !saved || !sameDate(remote->lastModifiedDate(), taken->lastModifiedDate())
        || sameContent(*remote, *taken, m_unseen))
        return code;
    return sameDate(saved->lastModifiedDate(), taken->lastModifiedDate()) ? TakeRemote : Conflict;
}

bool SyncController::Merge::addNewEvents(Project &saved, const NewEvents &added)
{
    bool changed = false;
    const int displayCode = saved.projectDisplayCode();
    for (const auto &[eventCode, event] : added) {
        const QString identifier = event->uniqueIdentifier();
        if (JobEventGroup::jobEventForId(identifier) || saved.jobEventForId(identifier)) {
            // Held elsewhere on the server (another list or group): never a second copy.
            qCWarning(lcNetServer).noquote() << QStringLiteral("server: job event %1 is already stored elsewhere, not adding it while syncing").arg(identifier);
            continue;
        }
        saved.setProjectDisplayCode(eventCode);
        saved.insertInJobEvents(event, SyncController::eventsOfKind(saved, eventCode).size());
        event->loadChildren();
        changed = true;
    }
    saved.setProjectDisplayCode(displayCode);
    return changed;
}

bool SyncController::Merge::processRemoteToDos(const Project &remote, Project &saved, const Project *snapshot)
{
    bool changed = false;
    QSet<QString> seen;
    for (const ProjectToDoPtr &toDo : remote.toDos()) {
        const QString identifier = toDo->uniqueIdentifier();
        if (seen.contains(identifier))
            continue;
        seen.insert(identifier);
        const ProjectToDoPtr savedToDo = saved.toDoForId(identifier);
        SyncCode code = syncCode(toDo->lastModifiedDate(), dateOf(snapshot ? snapshot->toDoForId(identifier) : nullptr), dateOf(savedToDo));
        if (code == Conflict) {
            // No dialog answers for to-dos: the later edit wins, and it stays one to-do.
            code = wholeSeconds(toDo->lastModifiedDate()) > wholeSeconds(savedToDo->lastModifiedDate()) ? TakeRemote : KeepServer;
            qCInfo(lcNetServer).noquote() << QStringLiteral("server: to-do %1 changed on both sides while syncing, keeping the %2 edit")
                                                 .arg(identifier, code == TakeRemote ? QStringLiteral("client's") : QStringLiteral("server's"));
        }
        switch (code) {
        case TakeRemote:
            toDo->setProjectIdentifier(saved.uniqueIdentifier());
            saved.replaceObjectInToDosAtIndex(indexOfObjectWithIdentifier(saved.toDos(), identifier), toDo);
            changed = true;
            break;
        case NewOnClient:
            if (ProjectToDo::projectToDoWithId(identifier)) {
                qCWarning(lcNetServer).noquote() << QStringLiteral("server: to-do %1 is already stored elsewhere, not adding it while syncing").arg(identifier);
                break;
            }
            toDo->setProjectIdentifier(saved.uniqueIdentifier());
            saved.insertInToDos(toDo, saved.toDos().size());
            changed = true;
            break;
        default:
            break;
        }
    }
    return changed;
}

bool SyncController::Merge::processProjectFields(const Project &remote, Project &saved, const Project *snapshot)
{
    bool changed = false;
    for (const ProjectField &field : kProjectFields) {
        const QVariant offline = field.read(remote);
        const QVariant stored = field.read(saved);
        if (sameFieldValue(offline, stored))
            continue;
        // Without a snapshot nobody can tell who changed it: the server's stays.
        if (snapshot && sameFieldValue(field.read(*snapshot), stored) && !sameFieldValue(field.read(*snapshot), offline)) {
            field.write(saved, offline);
            changed = true;
        } else if (!snapshot || !sameFieldValue(field.read(*snapshot), offline)) {
            qCInfo(lcNetServer).noquote() << QStringLiteral("server: %1 of project %2 changed on both sides while syncing, keeping the server's")
                                                 .arg(QLatin1String(field.name), saved.uniqueIdentifier());
        }
    }
    return changed;
}

bool SyncController::Merge::settlePlaces(const Project &remote, Project &saved, const Project *snapshot, const QHash<QString, Placed> &before,
                                         const QStringList &order)
{
    QStringList identifiers = order;
    const QHash<QString, Placed> returned = placesIn(remote, &identifiers);
    const QHash<QString, Placed> taken = snapshot ? placesIn(*snapshot) : QHash<QString, Placed>();
    QHash<QString, QList<Placed>> now = occurrencesIn(saved);
    QSet<QString> done;
    bool changed = false;
    for (const QString &identifier : std::as_const(identifiers)) {
        if (done.contains(identifier))
            continue;
        done.insert(identifier);
        const auto find = [&identifier](const QHash<QString, Placed> &table) -> const Placed * {
            const auto it = table.constFind(identifier);
            return it == table.cend() ? nullptr : &it.value();
        };
        const Placed *r = find(returned);
        const Placed *s = find(taken);
        const Placed *v = find(before);
        const QList<Placed> standing = now.value(identifier);
        const auto event = [](const Placed *placed) { return placed ? placed->event.get() : nullptr; };
        const SyncCode code = decide(event(r), event(s), event(v));
        // Gone when one side deleted it and the other left it as it was taken.
        const bool stays = (r && v) || (v ? (!s || !sameDate(v->event->lastModifiedDate(), s->event->lastModifiedDate())) : (!s || code == NewOnClient));
        if (!stays) {
            // A group goes with the lists' own pass; its children are settled on their own.
            bool tookOut = false;
            for (const Placed &placed : standing) {
                if (placed.event->children().isEmpty()) {
                    takeOut(saved, placed);
                    tookOut = true;
                }
            }
            if (tookOut) {
                changed = true;
                now = occurrencesIn(saved);
            }
            continue;
        }
        // The side that moved it decides where it stands; the server when both did.
        const Place place = r && s && v && r->place != s->place && v->place == s->place ? r->place : v ? v->place : r->place;
        const JobEventPtr content = (code == TakeRemote || code == NewOnClient) && r ? r->event : v ? v->event : r->event;
        const Placed *kept = nullptr;
        for (const Placed &placed : standing) {
            if (placed.place == place) {
                kept = &placed;
                break;
            }
        }
        bool moved = false;
        for (const Placed &placed : standing) {
            if (&placed != kept) {
                takeOut(saved, placed);
                moved = true;
            }
        }
        if (!kept) {
            // Children a group brings along stay with it.
            content->setCheckedout(false);
            putIn(saved, content, place);
            moved = true;
        } else if (kept->event != content && kept->event->children().isEmpty() && content->children().isEmpty()) {
            content->setCheckedout(false);
            replaceAt(saved, *kept, content);
            moved = true;
        }
        if (moved) {
            qCInfo(lcNetServer).noquote() << QStringLiteral("server: job event %1 settled in its place while syncing").arg(identifier);
            changed = true;
            now = occurrencesIn(saved);
        }
    }
    if (changed) {
        for (int code : {JobEvents, EstimateJobEvents, RetainerJobEvents}) {
            for (const JobEventPtr &event : eventsOfKind(saved, code))
                enterEveryEvent(*event);
        }
    }
    return changed;
}

void SyncController::Merge::processRemoteProject(const ProjectPtr &remote)
{
    const ProjectPtr saved = requestedProject(remote->uniqueIdentifier());
    if (!saved)
        return;
    const Project *snapshot = m_snapshotProjects.value(remote->uniqueIdentifier()).get();
    QStringList order;
    const QHash<QString, Placed> before = placesIn(*saved, &order);
    bool changed = processProjectFields(*remote, *saved, snapshot);
    NewEvents added;
    for (int eventCode : {JobEvents, EstimateJobEvents, RetainerJobEvents})
        changed = processRemoteEvents(*remote, *saved, snapshot, eventCode, added) || changed;
    changed = addNewEvents(*saved, added) || changed;
    changed = settlePlaces(*remote, *saved, snapshot, before, order) || changed;
    changed = processRemoteToDos(*remote, *saved, snapshot) || changed;
    if (changed) {
        Project::addProject(saved);
        write(*saved);
    }
}

void SyncController::Merge::addRemoteProjects()
{
    QList<std::pair<ProjectPtr, qsizetype>> added;
    for (const ProjectPtr &project : std::as_const(m_projectsToBeAdded)) {
        const ClientPtr client = requestedClient(project->clientIdentifier());
        if (!client) {
            logMissingClient(*project);
            continue;
        }
        client->loadProjects();
        if (client->projectIds().contains(project->uniqueIdentifier()))
            continue;
        // One that an interrupted merge stored is listed as it stands, merged above.
        const ProjectPtr held = requestedProject(project->uniqueIdentifier());
        const ProjectPtr stored = held ? held : storeNewProject(project);
        if (!stored)
            continue;
        client->insertInProjects(stored, client->projects().size());
        client->insertInProjectIds(stored->uniqueIdentifier(), client->projectIds().size());
        added.append({stored, client->projectIds().size() - 1});
    }
    if (added.isEmpty())
        return;
    // One write of the client list for every addition, before the users hear of them.
    writeClientList();
    for (const auto &[project, index] : std::as_const(added))
        m_service.projectAdded(*project, project->clientIdentifier(), index);
}

SyncController::Result SyncController::syncClients(const QList<ClientPtr> &clients, const QList<ProjectPtr> &projects, const QList<ClientPtr> &snapshot,
                                                   const QString &from, Service &service, const QSet<QString> &unseen)
{
    Merge merge(snapshot, from, service, unseen);
    merge.processRemoteProjects(projects);
    merge.processRemoteClients(clients);
    merge.searchForProjectsDeletedRemotely(clients);
    for (const ProjectPtr &project : projects)
        merge.processRemoteProject(project);
    merge.addRemoteProjects();
    return merge.result;
}

const QList<JobEventPtr> &SyncController::eventsOfKind(const Project &project, int eventCode)
{
    switch (eventCode) {
    case EstimateJobEvents:
        return project.estimateJobEvents();
    case RetainerJobEvents:
        return project.retainerJobEvents();
    default:
        return project.jobEvents();
    }
}

bool SyncController::sameContent(const JobEventGroup &first, const JobEventGroup &second, const QSet<QString> &ignored)
{
    static const QSet<QString> marks{QStringLiteral("lastModifiedDate"), QStringLiteral("checkedout"), QStringLiteral("loading"),
                                     QStringLiteral("timerRunning"), QStringLiteral("expanded")};
    const QMetaObject *meta = first.keyValueMetaObject();
    if (meta != second.keyValueMetaObject() || first.children().size() != second.children().size())
        return false;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        if (property.isWritable() && !marks.contains(name) && !ignored.contains(name) && first.valueForKey(name) != second.valueForKey(name))
            return false;
    }
    for (qsizetype i = 0; i < first.children().size(); ++i) {
        if (!sameContent(*first.children().at(i), *second.children().at(i), ignored))
            return false;
    }
    return true;
}

bool SyncController::sameDate(const QDateTime &first, const QDateTime &second)
{
    if (!first.isValid() || !second.isValid())
        return first.isValid() == second.isValid();
    return wholeSeconds(first) == wholeSeconds(second);
}

SyncController::SyncCode SyncController::compareRemoteDate(const QDateTime &remote, const QDateTime &checkout, const QDateTime &saved)
{
    if (!checkout.isValid())
        return NewOnClient;
    if (sameDate(remote, saved) || sameDate(remote, checkout))
        return KeepServer;
    if (sameDate(checkout, saved))
        return remote.isValid() && saved.isValid() && wholeSeconds(remote) > wholeSeconds(saved) ? TakeRemote : KeepServer;
    return Conflict;
}

SyncController::SyncCode SyncController::syncCode(const std::optional<QDateTime> &remote, const std::optional<QDateTime> &checkout,
                                                  const std::optional<QDateTime> &saved)
{
    if (!remote) {
        // Deleted on the client: removed only when the server left it as it was taken.
        return checkout && saved && sameDate(*checkout, *saved) ? DeletedOnClient : KeepServer;
    }
    if (!saved) {
        // Unknown to the server: new, or deleted on the server meanwhile, when the
        // client's own change comes back rather than being lost.
        return checkout && sameDate(*remote, *checkout) ? KeepServer : NewOnClient;
    }
    if (!checkout) {
        // No common ancestor (no snapshot): the same stamp is the same object, anything
        // else is for the user to decide.
        return sameDate(*remote, *saved) ? KeepServer : Conflict;
    }
    return compareRemoteDate(*remote, *checkout, *saved);
}
