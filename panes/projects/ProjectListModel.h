#pragma once

#include "transfer/projects/ProjectSpec.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

// The rows of the project table: the listed project copies in table order, one column a
// key of the copies. It holds no other state: the controller decides what is listed and
// hands every edit to the data service.
class ProjectListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        NameColumn,
        NumberColumn,
        NotesColumn,
        StartDateColumn,
        DueDateColumn,
        StatusColumn,
        CompleteColumn,
        PaidColumn,
        InvoicedColumn,
        TimeColumn,
        EstimateColumn,
        BalanceColumn,
        EarningsColumn,
        ClientColumn,
        ColumnCount
    };
    enum Role { IdentifierRole = Qt::UserRole + 1 };

    // An edit typed into a cell: row, key, value. The controller sends it.
    using EditHandler = std::function<void(int row, const QString &key, const QVariant &value)>;

    explicit ProjectListModel(QObject *parent = nullptr);

    static QString columnIdentifier(int column);
    // -1 for an identifier of no column.
    static int columnForIdentifier(const QString &identifier);
    // "Open", "Closed", "On Hold", "Canceled", in status order.
    static QStringList statusNames();
    // The date of a date cell in the locale's short style; empty for none.
    static QString shortDateText(const QDateTime &date);

    void setEditHandler(EditHandler handler) { m_edit = std::move(handler); }
    // After quick timer events were filed in one of the projects.
    void setDropHandler(std::function<void()> handler) { m_dropped = std::move(handler); }

    const QList<ProjectSpecPtr> &projects() const { return m_projects; }
    ProjectSpecPtr project(int row) const { return row >= 0 && row < m_projects.size() ? m_projects.at(row) : nullptr; }
    int rowOf(const QString &identifier) const;

    // A new list.
    void setProjects(const QList<ProjectSpecPtr> &projects);
    void appendProject(const ProjectSpecPtr &project);
    void removeProjectAt(int row);
    void replaceProjectAt(int row, const ProjectSpecPtr &project);
    // The same copies in a new order; persistent indexes (the selection) follow them.
    void reorder(const QList<ProjectSpecPtr> &ordered);
    // Every row drawn again (the totals or colours of the copies changed).
    void refreshAll();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    // Projects drag out as copies; quick timer events drop onto a project's row.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) override;

private:
    QVariant displayValue(const ProjectSpec &project, int column) const;

    QList<ProjectSpecPtr> m_projects;
    EditHandler m_edit;
    std::function<void()> m_dropped;
};
