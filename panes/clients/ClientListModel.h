#pragma once

#include "foundation/plist/Archivable.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>

class ClientGroupSpec;
class ClientListDragAndDrop;
class ClientSpec;

// The client outline's rows over the list's own copies: All Clients, clients and client
// groups at the top, a group's members beneath it. Each change is one insertion, removal
// or data change; a new list resets. Sorting moves rows and keeps persistent indexes
// (and so the view's selection) on their entries.
class ClientListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The columns are named by the keys of the copies they show.
    enum Column { NameColumn, StatusColumn, BalanceColumn, OverdueInvoicesColumn, ColumnCount };
    enum Role {
        IdentifierRole = Qt::UserRole + 1,
        IsGroupRole,
        IsAllClientRole,
        // A ClientSpecPtr, null for a group.
        ClientRole,
        // A ClientGroupSpecPtr, null for a client.
        GroupRole,
    };
    Q_ENUM(Role)

    static constexpr int TallRowHeight = 30;
    static constexpr int RowHeight = 18;

    explicit ClientListModel(QObject *parent = nullptr);

    static QString columnIdentifier(int column);
    // -1 for a key no column shows.
    static int columnForIdentifier(const QString &identifier);

    // The entries' shared helpers: each is a ClientSpec (All Clients too) or a
    // ClientGroupSpec.
    static std::shared_ptr<ClientSpec> clientOf(const ArchivablePtr &entry);
    static std::shared_ptr<ClientGroupSpec> groupOf(const ArchivablePtr &entry);
    static QString identifierOf(const ArchivablePtr &entry);
    static QString nameOf(const ArchivablePtr &entry);

    const QList<ArchivablePtr> &entries() const { return m_entries; }
    ArchivablePtr entry(const QModelIndex &index) const;
    // The row of a top-level entry, or -1.
    qsizetype rowOfIdentifier(const QString &identifier) const;
    QModelIndex indexOfEntry(const ArchivablePtr &entry, int column = 0) const;

    void setEntries(const QList<ArchivablePtr> &entries);
    // The row is clamped to the list.
    void insertEntry(qsizetype row, const ArchivablePtr &entry);
    void removeEntry(qsizetype row);
    void replaceEntry(qsizetype row, const ArchivablePtr &entry);
    void insertMember(const std::shared_ptr<ClientGroupSpec> &group, qsizetype row, const std::shared_ptr<ClientSpec> &member);
    void removeMember(const std::shared_ptr<ClientGroupSpec> &group, qsizetype row);
    void replaceMember(const std::shared_ptr<ClientGroupSpec> &group, qsizetype row, const std::shared_ptr<ClientSpec> &member);
    // Orders the top level and each group's members; All Clients stays first.
    void sortEntries(const std::function<bool(const ArchivablePtr &, const ArchivablePtr &)> &lessThan);
    // Every cell asks its copy again (display names, figures).
    void refreshAll();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Drags of clients and drops on groups and the top level go through it; none: no
    // drag and drop.
    void setDragAndDrop(ClientListDragAndDrop *dragAndDrop) { m_dragAndDrop = dragAndDrop; }
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) override;
    // Files and projects come as copies, clients as moves.
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    // The group a member index points into; null at the top level.
    ClientGroupSpec *groupOfIndex(const QModelIndex &index) const;
    qsizetype rowOfGroup(const ClientGroupSpec *group) const;
    QVariant cellData(const ArchivablePtr &entry, int column, int role) const;

    QList<ArchivablePtr> m_entries;
    ClientListDragAndDrop *m_dragAndDrop = nullptr;
};
