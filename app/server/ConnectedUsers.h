#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

class ServerController;

// The clients connected to the service at this moment, by name, with a check box each that
// restricts that user: the service keeps the flag for the user and pushes it to that
// client alone. It follows the service's registrations, so a client that goes leaves the
// list of every view over it.
class ConnectedUsers : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, RestrictedColumn, ColumnCount };
    enum Role { ClientIdRole = Qt::UserRole + 1 };

    explicit ConnectedUsers(ServerController &service, QObject *parent = nullptr);

    QStringList clientIds() const { return m_clientIds; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void reload();

    QPointer<ServerController> m_service;
    QStringList m_clientIds;
};
