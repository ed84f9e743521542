#pragma once

#include <QItemSelectionModel>
#include <QListView>
#include <QStringList>
#include <QTest>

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

// The row of that name; invalid when the list shows none.
inline QModelIndex rowNamed(const QListView &view, const QString &name)
{
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        const QModelIndex index = view.model()->index(row, 0);
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

// Double-clicks a row as the window system delivers it: press, release, press,
// double-click and release on the viewport. A view takes a double-click only on the row
// its last press went to, so the double-click event alone reaches nothing.
inline void doubleClickRow(QAbstractItemView &view, const QModelIndex &row)
{
    view.scrollTo(row);
    const QPoint point = view.visualRect(row).center();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, point);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, point);
}
