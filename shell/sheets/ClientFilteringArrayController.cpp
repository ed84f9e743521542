/*
 * Filters client rows by a search text looked up in a few named roles of the source. Setting the
 * source or the text finds those role numbers afresh, and a changed text has the rows judged
 * again. A row handed over as new passes one check without matching, and that check itself forgets
 * it.
 */
#include "shell/sheets/ClientFilteringArrayController.h"

using namespace Qt::StringLiterals;

ClientFilteringArrayController::ClientFilteringArrayController(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void ClientFilteringArrayController::setSourceModel(QAbstractItemModel *model)
{
    QSortFilterProxyModel::setSourceModel(model);
    findRoles();
}

void ClientFilteringArrayController::findRoles()
{
    m_roles.clear();
    if (!sourceModel())
        return;
    const QHash<int, QByteArray> names = sourceModel()->roleNames();
    for (const QByteArray &name : {QByteArrayLiteral("firstName"), QByteArrayLiteral("lastName"), QByteArrayLiteral("clientCompany")}) {
        // key() searches the hash by value; -1 marks a name the source lacks, and that role is
        // left out. With no roles found, a non-empty search matches no row.
        const int role = names.key(name, -1);
        if (role >= 0)
            m_roles.append(role);
    }
}

void ClientFilteringArrayController::setSearchString(const QString &text)
{
    if (text == m_searchString)
        return;
    m_searchString = text;
    // A source may name its roles after it was set.
    findRoles();
    if (m_searchString.isEmpty())
        m_newObject = QPersistentModelIndex();
    invalidateFilter();
}

void ClientFilteringArrayController::setNewObject(const QModelIndex &sourceIndex)
{
    // The filter compares with indexes of column 0, so the row is kept by its first column.
    m_newObject = sourceIndex.siblingAtColumn(0);
    invalidateFilter();
}

bool ClientFilteringArrayController::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_searchString.isEmpty())
        return true;
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    if (m_newObject.isValid() && row == m_newObject) {
        m_newObject = QPersistentModelIndex();
        return true;
    }
    for (int role : m_roles) {
        if (row.data(role).toString().contains(m_searchString, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
