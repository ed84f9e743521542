/*
 * Shows to-do copies as a flat table of four columns and moves it to each new list without a model
 * reset. setToDos is the one place here that changes the rows; it matches old and new by unique
 * identifier, so the views' persistent indexes follow their to-dos. Reading goes straight to the
 * copies through data. Writing goes out through the edit handler, and the new value shows once a
 * later setToDos brings a changed copy. The column identifiers tie this together: they name the
 * header sections and are the key of each edit.
 */
#include "panes/todos/ToDoListModel.h"

#include "controls/shared/ImageLookup.h"
#include "controls/tables/PersistentColumnsKeeper.h"
#include "model/projects/ProjectToDoKeys.h"

#include <QBrush>
#include <QHash>
#include <QPalette>
#include <QSet>

using namespace Qt::StringLiterals;
namespace TK = ProjectToDoKeys;

namespace {

// The header of the completion column shows a ticked box; that of the priority column the
// medium priority's image.
const QString CheckedHeaderImage = u"mini_checkbox_c.tiff"_s;
const QString PriorityHeaderImage = u"medium_priority.tiff"_s;

// Rows are the same to-do when their identifiers are: a pushed copy replaces the old one
// in its row.
bool sameRows(const QList<ProjectToDoSpecPtr> &a, const QList<ProjectToDoSpecPtr> &b)
{
    // Order counts, values do not: A B against B A differs, while B with a new name is still the
    // same row.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i)->uniqueIdentifier() != b.at(i)->uniqueIdentifier())
            return false;
    }
    return true;
}

} // namespace

ToDoListModel::ToDoListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString ToDoListModel::columnIdentifier(int column)
{
    switch (column) {
    case CompletedColumn:
        return TK::Completed;
    case PriorityColumn:
        return TK::PriorityImage;
    case NameColumn:
        return TK::Name;
    case AssignedToColumn:
        return TK::AssignedTo;
    default:
        return {};
    }
}

int ToDoListModel::columnForIdentifier(const QString &identifier)
{
    // Asks columnIdentifier, so a new column needs its key in one place only; an unknown
    // identifier gives -1.
    for (int column = 0; column < ColumnCount; ++column) {
        if (columnIdentifier(column) == identifier)
            return column;
    }
    return -1;
}

int ToDoListModel::rowOf(const QString &identifier) const
{
    // The number found holds only until the next setToDos, which may move or remove the row.
    for (qsizetype row = 0; row < m_toDos.size(); ++row) {
        if (m_toDos.at(row)->uniqueIdentifier() == identifier)
            return int(row);
    }
    return -1;
}

void ToDoListModel::setToDos(const QList<ProjectToDoSpecPtr> &toDos)
{
    // Works in three steps: remove, reorder, insert. With A B C shown and C A D wanted, B goes
    // first, A C then becomes C A by a layout change, and D is inserted at row 2. The steps rely
    // on copies that are not null and on each identifier occurring once in the new list.
    QHash<QString, ProjectToDoSpecPtr> wanted;
    wanted.reserve(toDos.size());
    for (const ProjectToDoSpecPtr &toDo : toDos)
        wanted.insert(toDo->uniqueIdentifier(), toDo);
    // Rows that go, from the last, so that the earlier rows keep their numbers.
    for (qsizetype row = m_toDos.size() - 1; row >= 0; --row) {
        if (!wanted.contains(m_toDos.at(row)->uniqueIdentifier())) {
            beginRemoveRows({}, int(row), int(row));
            m_toDos.removeAt(row);
            endRemoveRows();
        }
    }
    // The rows that stay take the newest copies; in their new order, when it differs, by
    // one layout change.
    QSet<QString> shown;
    // Swapped in place without a signal of their own; the dataChanged at the end covers them. The
    // rows without an entry in wanted were just removed, so value finds a copy for each row left.
    for (ProjectToDoSpecPtr &toDo : m_toDos) {
        toDo = wanted.value(toDo->uniqueIdentifier());
        shown.insert(toDo->uniqueIdentifier());
    }
    QList<ProjectToDoSpecPtr> staying;
    staying.reserve(m_toDos.size());
    for (const ProjectToDoSpecPtr &toDo : toDos) {
        if (shown.contains(toDo->uniqueIdentifier()))
            staying.append(toDo);
    }
    if (!sameRows(staying, m_toDos)) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Read only after layoutAboutToBeChanged, because views may save persistent indexes of
        // their own in answer to that signal.
        const QModelIndexList before = persistentIndexList();
        QHash<QString, int> newRows;
        for (qsizetype row = 0; row < staying.size(); ++row)
            newRows.insert(staying.at(row)->uniqueIdentifier(), int(row));
        QModelIndexList after;
        after.reserve(before.size());
        // Finds the old row's identifier in m_toDos, so this must run before the new order is
        // stored there.
        for (const QModelIndex &old : before)
            after.append(index(newRows.value(m_toDos.at(old.row())->uniqueIdentifier()), old.column()));
        m_toDos = staying;
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // New rows at their places: what stays is in order among them.
    for (qsizetype row = 0; row < toDos.size(); ++row) {
        // The rows above already equal the new list, so a mismatch here means a to-do not shown
        // yet, never one out of order.
        if (row < m_toDos.size() && m_toDos.at(row)->uniqueIdentifier() == toDos.at(row)->uniqueIdentifier())
            continue;
        beginInsertRows({}, int(row), int(row));
        m_toDos.insert(row, toDos.at(row));
        endInsertRows();
    }
    // One signal for the whole table, since nothing records which copies differ. An empty list has
    // no corner indexes to send.
    if (!m_toDos.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_toDos.size()) - 1, ColumnCount - 1));
}

int ToDoListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_toDos.size());
}

int ToDoListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ToDoListModel::data(const QModelIndex &index, int role) const
{
    // Guards the list access below: an index that is out of range, has a parent or belongs to
    // another model gives no value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ProjectToDoSpec &toDo = *m_toDos.at(index.row());
    if (role == ToDoRole)
        return QVariant::fromValue(m_toDos.at(index.row()));
    switch (index.column()) {
    case CompletedColumn:
        // Only 1 shows a tick; any other number reads as unchecked, while EditRole hands out the
        // number itself.
        if (role == Qt::CheckStateRole)
            return toDo.completed() == 1 ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::EditRole)
            return toDo.completed();
        // Leaves the switch instead of returning, so that ForegroundRole reaches the test for
        // completed to-dos below.
        break;
    case PriorityColumn:
        if (role == Qt::DecorationRole)
            return ImageLookup::imageNamed(toDo.priorityImage());
        if (role == Qt::EditRole)
            return toDo.priority();
        if (role == Qt::ToolTipRole)
            return toDo.priority() == 0 ? QString() : tr("Priority %1").arg(toDo.priority());
        break;
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return toDo.name();
        if (role == Qt::DecorationRole && !toDo.dueDateStatusImage().isEmpty())
            return ImageLookup::imageNamed(toDo.dueDateStatusImage());
        break;
    case AssignedToColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return toDo.assignedTo();
        break;
    default:
        break;
    }
    // A completed to-do reads gray; a selected row draws its own colours.
    if (role == Qt::ForegroundRole && toDo.completed() == 1 && index.column() != PriorityColumn)
        return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
    return {};
}

bool ToDoListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Without an edit handler the table refuses every write.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_edit)
        return false;
    QVariant sent = value;
    // A ticked box arrives as Qt::Checked, which is 2, and is sent on as 1; unchecked and
    // partially checked both become 0.
    if (index.column() == CompletedColumn && role == Qt::CheckStateRole)
        sent = value.toInt() == Qt::Checked ? 1 : 0;
    else if (role != Qt::EditRole)
        return false;
    // No dataChanged follows even when the edit is accepted, because the row still holds the old
    // copy.
    return m_edit(m_toDos.at(index.row()), columnIdentifier(index.column()), sent);
}

Qt::ItemFlags ToDoListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == CompletedColumn)
        flags |= Qt::ItemIsUserCheckable;
    // The priority column is neither checkable nor editable, so a view opens no editor in it.
    if (index.column() == NameColumn || index.column() == AssignedToColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant ToDoListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == PersistentColumnsKeeper::ColumnIdentifierRole)
        return columnIdentifier(section);
    if (role == Qt::DecorationRole && section == CompletedColumn)
        return ImageLookup::imageNamed(CheckedHeaderImage);
    if (role == Qt::DecorationRole && section == PriorityColumn)
        return ImageLookup::imageNamed(PriorityHeaderImage);
    // The two image columns have no title and give nothing for DisplayRole.
    if (role == Qt::DisplayRole && section == NameColumn)
        return tr("To Do");
    if (role == Qt::DisplayRole && section == AssignedToColumn)
        return tr("Assigned To");
    return {};
}

QHash<int, QByteArray> ToDoListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(ToDoRole, "toDo");
    return names;
}
