/*
 * Lays out item views in a grid of equal cells over a gradient and keeps at most one item
 * selected. Adding, resizing and a new item size all run layoutItems(); a click goes through
 * indexAt() to setSelectionIndex(), which uses the same column count.
 */
#include "controls/views/GradientCollectionView.h"

#include "controls/drawing/Drawing.h"
#include "controls/views/IconViewBox.h"
#include "controls/views/SelectionCollectionViewItem.h"

#include <QMouseEvent>
#include <QPainter>

GradientCollectionView::GradientCollectionView(QWidget *parent)
    : QWidget(parent)
    , m_top(Drawing::white(0.92))
    , m_bottom(Drawing::white(0.82))
{
}

void GradientCollectionView::addItem(SelectionCollectionViewItem *item)
{
    // As the parent, the collection deletes the item and its view with itself.
    item->setParent(this);
    if (IconViewBox *view = item->view())
        view->setParent(this);
    m_items.append(item);
    layoutItems();
    updateGeometry();
}

void GradientCollectionView::setItemSize(const QSize &size)
{
    m_itemSize = size;
    layoutItems();
    updateGeometry();
}

void GradientCollectionView::setSelectionIndex(int index)
{
    // -1 means no selection. Choosing the current index again emits nothing.
    if (index < -1 || index >= m_items.size() || index == m_selection)
        return;
    if (m_selection >= 0)
        m_items[m_selection]->setSelected(false);
    m_selection = index;
    if (m_selection >= 0)
        m_items[m_selection]->setSelected(true);
    Q_EMIT selectionChanged(m_selection);
}

int GradientCollectionView::columns() const
{
    // At least one column, even when narrower than an item; 250 wide with items of 100 gives 2.
    return std::max(1, width() / std::max(1, m_itemSize.width()));
}

int GradientCollectionView::indexAt(const QPoint &point) const
{
    if (point.x() < 0 || point.y() < 0 || m_itemSize.isEmpty())
        return -1;
    const int column = point.x() / m_itemSize.width();
    // Rejects the strip right of the last column, which would otherwise count as the next row's
    // first item.
    if (column >= columns())
        return -1;
    const int index = (point.y() / m_itemSize.height()) * columns() + column;
    return index < m_items.size() ? index : -1;
}

QSize GradientCollectionView::sizeHint() const
{
    const int perRow = std::max(1, std::min(int(m_items.size()), 3));
    // Rounds up: 7 items at 3 per row need 3 rows.
    const int rows = m_items.isEmpty() ? 1 : int((m_items.size() + perRow - 1) / perRow);
    return QSize(perRow * m_itemSize.width(), rows * m_itemSize.height());
}

void GradientCollectionView::layoutItems()
{
    const int perRow = columns();
    for (int i = 0; i < m_items.size(); ++i) {
        if (IconViewBox *view = m_items[i]->view()) {
            view->setGeometry(QRect(QPoint((i % perRow) * m_itemSize.width(), (i / perRow) * m_itemSize.height()), m_itemSize));
            // Qt keeps a child added to a visible parent hidden until it is shown.
            view->show();
        }
    }
}

void GradientCollectionView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Drawing::fillVerticalGradient(painter, QRectF(rect()), m_top, m_bottom);
}

void GradientCollectionView::mousePressEvent(QMouseEvent *event)
{
    // A click beside the items yields -1 and clears the selection.
    setSelectionIndex(indexAt(event->position().toPoint()));
    QWidget::mousePressEvent(event);
}

void GradientCollectionView::resizeEvent(QResizeEvent *event)
{
    layoutItems();
    QWidget::resizeEvent(event);
}
