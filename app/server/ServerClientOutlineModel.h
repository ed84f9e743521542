#pragma once

#include "model/clients/ClientListEntry.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>

#include <functional>

class ClientGroup;
class ClientList;
struct Notification;

// The server's client outline as an item model over the stored rows themselves: the All
// Clients row, clients and client groups in the list's order, each group's members below
// it. It follows the model's change notifications (the list's rows, a group's members,
// any row's properties, a restore), so an edit made by a connected client shows at once.
class ServerClientOutlineModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, AvailableColumn, ColumnCount };
    enum Role { IdentifierRole = Qt::UserRole + 1, IsGroupRole, IsAllClientRole };
    // The drag's type: the identifiers of the dragged clients, one a line.
    static const QString ClientPboardType; // "ZYRClientPboardType"

    // Moves a client into a group (null: the top level) at the index; false when nothing
    // moved.
    using Mover = std::function<bool(const ClientPtr &client, ClientGroup *group, int index)>;

    explicit ServerClientOutlineModel(ClientList &list, QObject *parent = nullptr);
    ~ServerClientOutlineModel() override;

    void setMover(Mover mover) { m_mover = std::move(mover); }
    // Builds the rows anew from the list; a load of the list needs it.
    void reload();

    ClientEntryPtr entry(const QModelIndex &index) const;
    QModelIndex indexOf(const ClientListEntry *entry, int column = NameColumn) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) override;

Q_SIGNALS:
    // A cell edit changed the row in the stored model; the controller writes and tells.
    void entryEdited(const ClientEntryPtr &entry);

private:
    struct Row
    {
        ClientEntryPtr entry;
        QList<ClientPtr> children;
    };

    void relationshipChanged(const Notification &notification, bool added);
    void listChanged(const Notification &notification, bool added);
    void childrenChanged(const Notification &notification, bool added);
    void propertyChanged(const Notification &notification);
    void reindex();
    // Whether the rows are the list's rows and members, in order.
    bool showsListRows() const;
    int topRowOf(const void *entry) const { return m_topRows.value(entry, -1); }
    // The clients a drop names that may move there, in the order dragged.
    QList<ClientPtr> droppedClients(const QMimeData *data, const QModelIndex &parent) const;

    ClientList &m_list;
    QList<Row> m_rows;
    // Top-level row by entry, and for members the group's entry.
    QHash<const void *, int> m_topRows;
    QHash<const void *, const ClientListEntry *> m_memberGroups;
    Mover m_mover;
};
