#pragma once

#include "transfer/projects/ProjectToDoSpec.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>

// The rows of the to-do table: the to-do copies the filter lets through, in the list's
// order. It never changes a copy; an edit of a cell goes to the edit handler, which sends
// it to the data service.
class ToDoListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { CompletedColumn, PriorityColumn, NameColumn, AssignedToColumn, ColumnCount };
    enum Role { ToDoRole = Qt::UserRole + 1 };

    // The to-do of the row, the column's identifier and the value; false when refused.
    using EditHandler = std::function<bool(const ProjectToDoSpecPtr &toDo, const QString &key, const QVariant &value)>;

    explicit ToDoListModel(QObject *parent = nullptr);

    static QString columnIdentifier(int column);
    static int columnForIdentifier(const QString &identifier);

    void setEditHandler(EditHandler handler) { m_edit = std::move(handler); }
    const QList<ProjectToDoSpecPtr> &toDos() const { return m_toDos; }
    ProjectToDoSpecPtr toDoAt(int row) const { return row >= 0 && row < m_toDos.size() ? m_toDos.at(row) : nullptr; }
    int rowOf(const QString &identifier) const;

    // Shows these rows: a row that stays keeps its place in the view (and its
    // selection), rows that go are removed, new ones inserted. A changed order (a sort) is
    // one layout change.
    void setToDos(const QList<ProjectToDoSpecPtr> &toDos);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<ProjectToDoSpecPtr> m_toDos;
    EditHandler m_edit;
};
