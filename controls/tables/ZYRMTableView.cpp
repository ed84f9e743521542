/*
 * Hands each paint to EmptyMessage first and draws the normal table only when that declines.
 */
#include "controls/tables/ZYRMTableView.h"

#include "controls/tables/EmptyMessage.h"

void ZYRMTableView::setEmptyMessage(const QString &message)
{
    m_emptyMessage = message;
    viewport()->update();
}

void ZYRMTableView::paintEvent(QPaintEvent *event)
{
    if (!EmptyMessage::paintIfEmpty(*this, m_emptyMessage))
        QTableView::paintEvent(event);
}
