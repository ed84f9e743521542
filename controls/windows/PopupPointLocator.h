#pragma once

#include <QPoint>

class QTableView;

// Where a pop-up inspector attaches to a cell: the centre of the cell at `column` and
// `row`, in the coordinates of the table's window.
QPoint popupPointForColumn(const QTableView &table, int column, int row);
