/*
 * Paints the delegate's row colours beneath the table's own drawing and tells the delegate about
 * clicks. A press closes the pop-up inspector and posts a stop-editing request; a double-click
 * does the same, then opens the inspector at the pointer if a row is selected and Alt is not held.
 * m_inDoubleClick spans the base class's double-click handling, so a press raised inside it skips
 * both steps.
 */
#include "controls/lists/BillingTableView.h"

#include "controls/drawing/RoundRect.h"
#include "controls/shared/StopEditing.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

void BillingTableView::mousePressEvent(QMouseEvent *event)
{
    // The table turns a double-click off its pressed row into a press, which must not
    // close the inspector the double-click opened.
    if (m_delegate && !m_inDoubleClick)
        m_delegate->closePopupInspector();
    if (!m_inDoubleClick)
        StopEditing::post();
    ZYRMTableView::mousePressEvent(event);
    viewport()->update();
}

void BillingTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click has selected the row; the selection is read before the table's own handling.
    const bool rowSelected = selectionModel() && selectionModel()->hasSelection();
    if (m_delegate)
        m_delegate->closePopupInspector();
    StopEditing::post();
    if (m_delegate && rowSelected && !(event->modifiers() & Qt::AltModifier))
        m_delegate->showPopUpInspectorAtPoint(viewport()->mapTo(window(), event->position().toPoint()));
    m_inDoubleClick = true;
    ZYRMTableView::mouseDoubleClickEvent(event);
    m_inDoubleClick = false;
    viewport()->update();
}

void BillingTableView::paintEvent(QPaintEvent *event)
{
    if (m_delegate && model() && model()->rowCount(rootIndex()) > 0) {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const int width = horizontalHeader()->length();
        // Starts at the topmost visible row; the -1 chosen after the last row ends the loop.
        for (int row = rowAt(0); row >= 0 && rowViewportPosition(row) < viewport()->height(); row = row + 1 < model()->rowCount(rootIndex()) ? row + 1 : -1) {
            if (selectionModel() && selectionModel()->isRowSelected(row, rootIndex()))
                continue;
            if (const std::optional<QColor> colour = m_delegate->backgroundColorForRow(row)) {
                // Follows horizontal scrolling: 600 pixels of columns scrolled by 50 span -50 to
                // 550.
                const QRectF rect(-horizontalOffset(), rowViewportPosition(row), width, rowHeight(row));
                painter.fillPath(RoundRect::bezierPathWithRoundedRect(rect, 8), *colour);
            }
        }
    }
    // Comes last so that cells draw over the fills, once the block has destroyed its painter.
    ZYRMTableView::paintEvent(event);
}
