#pragma once

#include <QItemSelectionModel>
#include <QListView>
#include <QStringList>

// The names a people picker shows, in order.
inline QStringList shownNames(const QListView &view)
{
    QStringList names;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        names.append(view.model()->index(row, 0).data().toString());
    return names;
}

// Selects the rows of those names, and only them.
inline void selectNames(QListView &view, const QStringList &names)
{
    view.selectionModel()->clearSelection();
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        const QModelIndex index = view.model()->index(row, 0);
        if (names.contains(index.data().toString()))
            view.selectionModel()->select(index, QItemSelectionModel::Select);
    }
}
