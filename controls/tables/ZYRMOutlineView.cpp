/*
 * Paints either the tree or, once EmptyMessage reports that it has painted, only the message; a
 * new message repaints the viewport.
 */
#include "controls/tables/ZYRMOutlineView.h"

#include "controls/tables/EmptyMessage.h"

void ZYRMOutlineView::setEmptyMessage(const QString &message)
{
    m_emptyMessage = message;
    viewport()->update();
}

void ZYRMOutlineView::paintEvent(QPaintEvent *event)
{
    if (!EmptyMessage::paintIfEmpty(*this, m_emptyMessage))
        QTreeView::paintEvent(event);
}
