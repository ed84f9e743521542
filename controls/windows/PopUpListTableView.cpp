/*
 * Shows a single-selection, read-only list without headers or grid and turns keys and clicks into
 * the userSelectedRow signal. Tab is caught in event(), Return and Enter in keyPressEvent and
 * clicks in mousePressEvent; each reports what selectedRow() finds at that moment.
 */
#include "controls/windows/PopUpListTableView.h"

#include <QHeaderView>
#include <QKeyEvent>

PopUpListTableView::PopUpListTableView(QWidget *parent)
    : QTableView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
}

int PopUpListTableView::selectedRow() const
{
    // There is no selection model until a model is set, and the answer is then -1.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool PopUpListTableView::event(QEvent *event)
{
    // Tab chooses rather than moving the focus.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // QWidget::event spends Tab on moving the focus before keyPressEvent is reached, so it has
        // to be caught here. Shift+Tab arrives as Key_Backtab.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            Q_EMIT userSelectedRow(selectedRow(), event);
            return true;
        }
    }
    return QTableView::event(event);
}

void PopUpListTableView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Q_EMIT userSelectedRow(selectedRow(), event);
    else
        QTableView::keyPressEvent(event);
}

void PopUpListTableView::mousePressEvent(QMouseEvent *event)
{
    // The base class runs first because it moves the selection to the clicked row; emitting
    // earlier would report the previous one.
    QTableView::mousePressEvent(event);
    Q_EMIT userSelectedRow(selectedRow(), event);
}
