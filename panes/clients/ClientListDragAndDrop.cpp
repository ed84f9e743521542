#include "panes/clients/ClientListDragAndDrop.h"

#include "foundation/plist/KeyedArchiver.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientPayloads.h"
#include "panes/clients/ClientListController.h"
#include "panes/clients/ClientListModel.h"
#include "panes/clients/ProjectFileDrop.h"
#include "shell/main/AppController.h"
#include "spec/clients/ClientGroupSpec.h"
#include "spec/clients/ClientSpec.h"

#include <QMimeData>

using namespace Qt::StringLiterals;

const QString ClientListDragAndDrop::ClientsMimeType = u"application/x-juvo-clients"_s;

ClientListDragAndDrop::ClientListDragAndDrop(ClientListController &list)
    : QObject(&list)
    , m_list(list)
{
}

QMimeData *ClientListDragAndDrop::writeItems(const QList<ArchivablePtr> &entries)
{
    QList<ClientSpecPtr> clients;
    for (const ArchivablePtr &entry : entries) {
        const auto client = ClientListModel::clientOf(entry);
        if (client && !client->isAllClient())
            clients.append(client);
    }
    m_draggedIdentifiers.clear();
    if (clients.isEmpty())
        return nullptr;
    for (const auto &client : std::as_const(clients))
        m_draggedIdentifiers.append(client->uniqueIdentifier());
    auto *data = new QMimeData;
    data->setData(ClientsMimeType, KeyedArchiver::archivedObjects(clients));
    return data;
}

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

bool ClientListDragAndDrop::validateDrop(const QList<ArchivablePtr> &dragged, const ArchivablePtr &target)
{
    const auto targetGroup = ClientListModel::groupOf(target);
    bool allowed = !dragged.isEmpty();
    for (const ArchivablePtr &node : dragged) {
        const auto client = ClientListModel::clientOf(node);
        const auto group = client ? client->parent() : nullptr;
        if (!client)
            return false;
        if (!group)
            return targetGroup != nullptr;
        if (!target)
            continue;
        if (!targetGroup || targetGroup == group)
            return false;
    }
    return allowed;
}

QList<ArchivablePtr> ClientListDragAndDrop::draggedEntries(const QMimeData &data) const
{
    const std::optional<QStringList> identifiers = readClientIdentifiers(data);
    // Only a drag that started in this outline moves anything.
    if (!identifiers || *identifiers != m_draggedIdentifiers)
        return {};
    QList<ArchivablePtr> entries;
    for (const QString &identifier : *identifiers) {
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

bool ClientListDragAndDrop::canDrop(const QMimeData &data, const ArchivablePtr &target) const
{
    if (!data.hasFormat(ClientsMimeType))
        return canDropFiles(data, target);
    return validateDrop(draggedEntries(data), target);
}

bool ClientListDragAndDrop::acceptDrop(const QMimeData &data, const ArchivablePtr &target)
{
    if (!data.hasFormat(ClientsMimeType)) {
        if (!canDropFiles(data, target))
            return false;
        const int inserted = ProjectFileDrop::insertProjectsFromFiles(data.urls(), ClientListModel::identifierOf(target));
        NetClientController::sharedInstance().requestAllClients();
        return inserted > 0;
    }
    const QList<ArchivablePtr> dragged = draggedEntries(data);
    m_draggedIdentifiers.clear();
    if (!validateDrop(dragged, target))
        return false;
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
