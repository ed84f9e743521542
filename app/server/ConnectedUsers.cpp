/*
 * Presents the service's connected clients as a two-column table. The model holds just a snapshot
 * of client identifiers, which fixes the rows; names and restriction flags are looked up in the
 * service at each read. A registration or departure takes the snapshot anew under a model reset,
 * and a click on a check box goes to the service rather than into the model.
 */
#include "app/server/ConnectedUsers.h"

#include "network/service/ServerController.h"
#include "network/wire/NetRegistration.h"

ConnectedUsers::ConnectedUsers(ServerController &service, QObject *parent)
    : QAbstractTableModel(parent)
    , m_service(&service)
{
    connect(&service, &ServerController::clientRegistered, this, &ConnectedUsers::reload);
    connect(&service, &ServerController::clientUnregistered, this, &ConnectedUsers::reload);
    // Clients that registered before the model existed raise no signal now, so the first snapshot
    // is taken here.
    reload();
}

void ConnectedUsers::reload()
{
    beginResetModel();
    m_clientIds = m_service ? m_service->connectedClients().keys() : QStringList();
    endResetModel();
}

int ConnectedUsers::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_clientIds.size());
}

int ConnectedUsers::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConnectedUsers::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_service || index.row() >= m_clientIds.size())
        return {};
    const QString &clientId = m_clientIds.at(index.row());
    const auto it = m_service->connectedClients().constFind(clientId);
    // The snapshot can still name a client the service has already dropped; its cells stay empty
    // until the next reload.
    if (it == m_service->connectedClients().cend())
        return {};
    if (role == ClientIdRole)
        return clientId;
    if (index.column() == NameColumn && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return it->registration.value(NetRegistration::ClientName).toString();
    if (index.column() == RestrictedColumn && role == Qt::CheckStateRole)
        return it->restricted ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ConnectedUsers::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !m_service || index.column() != RestrictedColumn || role != Qt::CheckStateRole || index.row() >= m_clientIds.size())
        return false;
    // A copy, not a reference: the push below can set off a reload, which replaces m_clientIds
    // while the identifier is still needed.
    const QString clientId = m_clientIds.at(index.row());
    if (!m_service->connectedClients().contains(clientId))
        return false;
    // The value is a check state, where Checked is 2; both 0 and 1 lift the restriction.
    m_service->setRestrictedPermissions(value.toInt() == Qt::Checked, clientId);
    // The push may have found the client gone, which changes the whole list.
    if (m_service->connectedClients().contains(clientId))
        Q_EMIT dataChanged(index, index);
    return true;
}

Qt::ItemFlags ConnectedUsers::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == RestrictedColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ConnectedUsers::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == NameColumn ? tr("User") : tr("Restricted");
}
