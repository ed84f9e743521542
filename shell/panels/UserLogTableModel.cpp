/*
 * Turns a list of timer log entries into a flat table for the event log view. The constructor
 * fixes the columns as a list of identifiers, and the count, data and header methods all go by
 * that list, so leaving out the user column needs no other change. setUserLog replaces all rows at
 * once.
 */
#include "shell/panels/UserLogTableModel.h"

#include "controls/shared/ImageLookup.h"
#include "transfer/jobevents/UserLogSpec.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

const QString ActionColumn = u"timerActionImage"_s;
const QString UserColumn = u"user"_s;
const QString DateColumn = u"userLogDate"_s;

} // namespace

UserLogTableModel::UserLogTableModel(bool showsUser, QObject *parent)
    : QAbstractTableModel(parent)
{
    // The order here is the order on screen; data and headerData compare identifiers, not
    // positions.
    m_columns.append(ActionColumn);
    if (showsUser)
        m_columns.append(UserColumn);
    m_columns.append(DateColumn);
}

void UserLogTableModel::setUserLog(const QList<std::shared_ptr<UserLogSpec>> &log)
{
    // The list is swapped between the two reset calls, so views drop their old indexes before rows
    // change.
    beginResetModel();
    m_log = log;
    endResetModel();
}

int UserLogTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_log.size());
}

int UserLogTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant UserLogTableModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, foreign or out-of-range indexes before the lists are accessed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const UserLogSpec &entry = *m_log.at(index.row());
    const QString &column = m_columns.at(index.column());
    if (role == ColumnIdentifierRole)
        return column;
    if (column == ActionColumn) {
        if (role == Qt::DecorationRole)
            return ImageLookup::imageNamed(entry.timerActionImage());
        if (role == Qt::ToolTipRole || role == SortRole)
            return entry.timerAction() == UserLogSpec::TimerStarted ? tr("Started") : tr("Stopped");
        return {};
    }
    if (column == UserColumn)
        return role == Qt::DisplayRole || role == SortRole ? QVariant(entry.user()) : QVariant();
    // Sorting gets the date itself, since the localized text would not sort by time.
    if (role == SortRole)
        return entry.userLogDate();
    if (role == Qt::DisplayRole)
        return QLocale().toString(entry.userLogDate(), QLocale::ShortFormat);
    return {};
}

QVariant UserLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size())
        return {};
    const QString &column = m_columns.at(section);
    // The picture column has an empty title rather than the section number.
    if (column == ActionColumn)
        return QString();
    return column == UserColumn ? tr("User") : tr("Date");
}

QHash<int, QByteArray> UserLogTableModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(ColumnIdentifierRole, "columnIdentifier");
    names.insert(SortRole, "sortValue");
    return names;
}
