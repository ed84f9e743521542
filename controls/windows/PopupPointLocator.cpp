/*
 * Works out the anchor point of a table cell and translates it from the table's viewport to its
 * window.
 */
#include "controls/windows/PopupPointLocator.h"

#include <QHeaderView>
#include <QTableView>

QPoint popupPointForColumn(const QTableView &table, int column, int row)
{
    const QRect cell = table.visualRect(table.model()->index(row, column, table.rootIndex()));
    // A cell at (100, 40) in a column 80 wide with a default row height of 20 gives (140, 50),
    // still in viewport coordinates.
    const QPoint centre(cell.x() + table.columnWidth(column) / 2, cell.y() + table.verticalHeader()->defaultSectionSize() / 2);
    return table.viewport()->mapTo(table.window(), centre);
}
