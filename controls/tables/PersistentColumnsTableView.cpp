/*
 * Puts a column keeper on the table's horizontal header and offers deletion keys to
 * m_keyDownTarget first.
 */
#include "controls/tables/PersistentColumnsTableView.h"

#include <QHeaderView>
#include <QKeyEvent>

PersistentColumnsTableView::PersistentColumnsTableView(QWidget *parent, Defaults *defaults)
    : ZYRMTableView(parent)
    , m_keeper(new PersistentColumnsKeeper(this, horizontalHeader(), defaults))
{
    horizontalHeader()->setSectionsMovable(true);
}

void PersistentColumnsTableView::keyPressEvent(QKeyEvent *event)
{
    const bool deleteKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // removeByTableViewKeyDown() is tried only when remove() returns false; if both do, the base
    // class gets the key.
    if (deleteKey && m_keyDownTarget && (m_keyDownTarget->remove() || m_keyDownTarget->removeByTableViewKeyDown()))
        return;
    ZYRMTableView::keyPressEvent(event);
}
