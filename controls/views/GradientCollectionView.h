#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class SelectionCollectionViewItem;

// A grid of item views on a light grey gradient. A click selects the item under the
// pointer (the item views let clicks through); one item is selected at a time.
class GradientCollectionView : public QWidget
{
    Q_OBJECT

public:
    explicit GradientCollectionView(QWidget *parent = nullptr);

    // The view takes the item and its view; items are laid out in the order added.
    void addItem(SelectionCollectionViewItem *item);
    QList<SelectionCollectionViewItem *> items() const { return m_items; }

    QSize itemSize() const { return m_itemSize; }
    void setItemSize(const QSize &size);

    // -1 without a selection.
    int selectionIndex() const { return m_selection; }
    void setSelectionIndex(int index);
    int indexAt(const QPoint &point) const;

    QColor gradientTop() const { return m_top; }
    QColor gradientBottom() const { return m_bottom; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int columns() const;
    void layoutItems();

    QList<SelectionCollectionViewItem *> m_items;
    QSize m_itemSize{160, 140};
    int m_selection = -1;
    QColor m_top;
    QColor m_bottom;
};
