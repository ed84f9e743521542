/*
 * Decides which drops the client outline accepts and carries them out: clients moved into or out
 * of groups, projects handed to another client, and project files inserted into a client. A client
 * drag starts in writeItems, which remembers the dragged identifiers; canDrop then tests a target,
 * and acceptDrop repeats the tests before it acts. Both look at the data's formats in the same
 * order: projects, then files when there is no client payload, then clients. Moves of clients and
 * projects go out through the gateway, and no shown entry is altered here. Dropped data serves to
 * identify clients and projects, which are then looked up among the copies already held.
 */
#include "panes/clients/ClientListDragAndDrop.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/plist/KeyedArchiver.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientPayloads.h"
#include "panes/DraggedProjects.h"
#include "panes/clients/ClientListController.h"
#include "panes/clients/ClientListModel.h"
#include "panes/clients/ProjectFileDrop.h"
#include "shell/main/AppController.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QHash>
#include <QMimeData>
#include <QSet>

using namespace Qt::StringLiterals;

const QString ClientListDragAndDrop::ClientsMimeType = u"application/x-juvo-clients"_s;

namespace {

// A move takes a project out of one client, as a deletion does, and adds it to another.
const QString MoveOutRule = u"deleteProjects"_s;
const QString MoveInRule = u"createProjects"_s;

// The project list's own copies of the dragged projects, each once, in the order dragged;
// nothing when the data names a project the list does not show. The data only names the
// projects: what each is and whose comes from the list.
std::optional<QList<ProjectSpecPtr>> listedProjects(const QMimeData &data)
{
    const std::optional<QList<ProjectSpecPtr>> dragged = DraggedProjects::read(data);
    if (!dragged)
        return std::nullopt;
    QHash<QString, ProjectSpecPtr> listed;
    for (const ProjectSpecPtr &project : InterfaceHooks::current().projectListProjects()) {
        if (project)
            listed.insert(project->uniqueIdentifier(), project);
    }
    QList<ProjectSpecPtr> projects;
    QSet<QString> seen;
    for (const ProjectSpecPtr &copy : *dragged) {
        const ProjectSpecPtr known = listed.value(copy->uniqueIdentifier());
        if (!known)
            return std::nullopt;
        // Keeps the first occurrence, so projects dragged as A, B, A come back as A, B and none is
        // moved twice.
        if (!seen.contains(known->uniqueIdentifier())) {
            seen.insert(known->uniqueIdentifier());
            projects.append(known);
        }
    }
    return projects;
}

// The client that may take the projects: a client, never a group or All Clients, and
// none of the projects already its own.
ClientSpecPtr projectsTarget(const QList<ProjectSpecPtr> &projects, const ArchivablePtr &target)
{
    const auto client = ClientListModel::clientOf(target);
    if (!client || client->isAllClient() || ClientListModel::groupOf(target))
        return nullptr;
    // One project already belonging to the target refuses the whole drop: projects of clients C1
    // and C2 together cannot be dropped on C1, not even for the sake of the one from C2.
    for (const ProjectSpecPtr &project : projects) {
        if (project->clientIdentifier() == client->uniqueIdentifier())
            return nullptr;
    }
    return client;
}

} // namespace

// The list is also the QObject parent, so this object is deleted along with the controller that
// m_list refers to.
ClientListDragAndDrop::ClientListDragAndDrop(ClientListController &list)
    : QObject(&list)
    , m_list(list)
{
}

// Leaves All Clients and entries that are not clients out of the drag. With nothing left it
// returns null; otherwise the caller receives a newly allocated data object.
QMimeData *ClientListDragAndDrop::writeItems(const QList<ArchivablePtr> &entries)
{
    QList<ClientSpecPtr> clients;
    for (const ArchivablePtr &entry : entries) {
        const auto client = ClientListModel::clientOf(entry);
        if (client && !client->isAllClient())
            clients.append(client);
    }
    // Cleared before the early return, so that the identifiers of an earlier drag cannot match
    // once a new one has begun.
    m_draggedIdentifiers.clear();
    if (clients.isEmpty())
        return nullptr;
    for (const auto &client : std::as_const(clients))
        m_draggedIdentifiers.append(client->uniqueIdentifier());
    auto *data = new QMimeData;
    // The payload holds whole archived clients, although readClientIdentifiers takes only their
    // identifiers back out.
    data->setData(ClientsMimeType, KeyedArchiver::archivedObjects(clients));
    return data;
}

// All or nothing: an empty or oversized payload, one that cannot be unpacked, or a single object
// that is no client or has no identifier gives nullopt rather than a shortened list.
std::optional<QStringList> ClientListDragAndDrop::readClientIdentifiers(const QMimeData &data)
{
    const QByteArray payload = data.data(ClientsMimeType);
    if (payload.isEmpty() || payload.size() > MaximumPayload)
        return std::nullopt;
    const std::optional<QList<ArchivablePtr>> objects = NetClientPayloads::objects(payload, ClientSpec::archiveClassNames());
    if (!objects)
        return std::nullopt;
    QStringList identifiers;
    for (const ArchivablePtr &object : *objects) {
        const auto client = ClientListModel::clientOf(object);
        if (!client || client->uniqueIdentifier().isEmpty())
            return std::nullopt;
        identifiers.append(client->uniqueIdentifier());
    }
    return identifiers;
}

// A null target is the top level. A member of group G1 may be dropped there or on another group
// G2, but not on G1 itself or on a plain client.
bool ClientListDragAndDrop::validateDrop(const QList<ArchivablePtr> &dragged, const ArchivablePtr &target)
{
    const auto targetGroup = ClientListModel::groupOf(target);
    // An empty list is refused here, and that is how a payload rejected by draggedEntries ends up
    // as a refused drop.
    bool allowed = !dragged.isEmpty();
    for (const ArchivablePtr &node : dragged) {
        const auto client = ClientListModel::clientOf(node);
        const auto group = client ? client->parent() : nullptr;
        if (!client)
            return false;
        if (!group)
            return targetGroup != nullptr;
        // At the top level there is no group to compare with: the member simply leaves its own.
        if (!target)
            continue;
        if (!targetGroup || targetGroup == group)
            return false;
    }
    return allowed;
}

QList<ArchivablePtr> ClientListDragAndDrop::draggedEntries(const QMimeData &data) const
{
    // Identifiers must agree in number and order with those writeItems remembered: after a drag of
    // A, B, a payload of B, A or of A alone yields nothing.
    const std::optional<QStringList> identifiers = readClientIdentifiers(data);
    // Only a drag that started in this outline moves anything.
    if (!identifiers || *identifiers != m_draggedIdentifiers)
        return {};
    QList<ArchivablePtr> entries;
    for (const QString &identifier : *identifiers) {
        // The registry may have changed since the drag began, as the service can push a removal
        // meanwhile. One missing entry cancels the whole drag instead of moving the rest.
        const ArchivablePtr entry = m_list.registry().entryForId(identifier);
        if (!entry)
            return {};
        entries.append(entry);
    }
    return entries;
}

bool ClientListDragAndDrop::canDropFiles(const QMimeData &data, const ArchivablePtr &target)
{
    const auto client = ClientListModel::clientOf(target);
    // Files go into this machine's data, which only the single-user edition holds.
    return AppController::singleUserVersion() && client && !client->isAllClient() && data.hasUrls() && ProjectFileDrop::acceptsFiles(data.urls());
}

bool ClientListDragAndDrop::canDropProjects(const QMimeData &data, const ArchivablePtr &target)
{
    const std::optional<QList<ProjectSpecPtr>> projects = listedProjects(data);
    return projects && projectsTarget(*projects, target);
}

// Returns true once at least one project has moved, even if the service refused others.
bool ClientListDragAndDrop::moveProjects(const QMimeData &data, const ArchivablePtr &target)
{
    const std::optional<QList<ProjectSpecPtr>> projects = listedProjects(data);
    const ClientSpecPtr client = projects ? projectsTarget(*projects, target) : nullptr;
    if (!client)
        return false;
    const InterfaceHooks &rules = InterfaceHooks::current();
    // A set rule forbids the action, so either one is enough to stop the move before anything is
    // sent.
    if (rules.permissionRuleIsSet(MoveOutRule) || rules.permissionRuleIsSet(MoveInRule)) {
        NetClientGateway::runPermissionsAlertPanel();
        return false;
    }
    // The service takes each project out of its client and appends it to the target's as
    // one change, and pushes the removal, the insert and both clients' status.
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    const QString targetId = client->uniqueIdentifier();
    int moved = 0;
    bool refused = false;
    for (const ProjectSpecPtr &project : std::as_const(*projects)) {
        // Each project is sent with its own present client as the source, so one drag can gather
        // projects from several clients. A refusal does not stop the loop: of three projects with
        // the second refused, the other two still move.
        if (gateway.moveProjectWithId(project->uniqueIdentifier(), project->clientIdentifier(), targetId))
            ++moved;
        else
            refused = true;
    }
    // Reported after the loop, so several refusals bring up a single alert.
    if (refused) {
        UserInterfaceServices::current().runAlert(
            UserInterfaceServices::AlertStyle::Critical, tr("Server Error"),
            tr("The %1 could not be found and/or modified on the server.  Perhaps it was deleted by another user or is in use by another user.")
                .arg(tr("project")));
    }
    return moved > 0;
}

// Tests without changing the remembered identifiers, so it can be asked repeatedly during one
// drag.
bool ClientListDragAndDrop::canDrop(const QMimeData &data, const ArchivablePtr &target) const
{
    if (data.hasFormat(DraggedProjects::MimeType))
        return canDropProjects(data, target);
    if (!data.hasFormat(ClientsMimeType))
        return canDropFiles(data, target);
    return validateDrop(draggedEntries(data), target);
}

bool ClientListDragAndDrop::acceptDrop(const QMimeData &data, const ArchivablePtr &target)
{
    if (data.hasFormat(DraggedProjects::MimeType)) {
        m_draggedIdentifiers.clear();
        return moveProjects(data, target);
    }
    if (!data.hasFormat(ClientsMimeType)) {
        if (!canDropFiles(data, target))
            return false;
        const int inserted = ProjectFileDrop::insertFromFiles(data.urls(), ClientListModel::identifierOf(target));
        // Requested whatever the count, while the result tells whether at least one project was
        // inserted.
        NetClientController::sharedInstance().requestAllClients();
        return inserted > 0;
    }
    const QList<ArchivablePtr> dragged = draggedEntries(data);
    // Must follow draggedEntries, which compares the payload with these identifiers; cleared
    // earlier, they would make every client drop fail. Clearing them here also ends the drag, so
    // the same payload cannot be accepted twice.
    m_draggedIdentifiers.clear();
    if (!validateDrop(dragged, target))
        return false;
    // Null for a drop at the top level, and this picks the branch below: into the group, or out of
    // the client's present one.
    const auto targetGroup = ClientListModel::groupOf(target);
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    bool moved = false;
    for (const ArchivablePtr &node : dragged) {
        const auto client = ClientListModel::clientOf(node);
        if (targetGroup) {
            gateway.moveClient(*client, targetGroup.get(), 0);
            moved = true;
        } else if (client->parent()) {
            // Appended: the first place is All Clients', and the list sorts itself.
            gateway.moveClient(*client, nullptr, -1);
            moved = true;
        }
    }
    return moved;
}
