#include "controls/pickers/ZYRMComboBox.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

ZYRMComboBox::ZYRMComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    view()->installEventFilter(this);
    // The list also closes without hidePopup(), on a click outside it.
    view()->window()->installEventFilter(this);
}

void ZYRMComboBox::showPopup()
{
    m_popupVisible = true;
    QComboBox::showPopup();
}

void ZYRMComboBox::hidePopup()
{
    m_popupVisible = false;
    QComboBox::hidePopup();
}

int ZYRMComboBox::highlightedRow() const
{
    // The list makes a row current when it takes the focus, without highlighting it.
    const QModelIndex current = view()->currentIndex();
    return m_popupVisible && current.isValid() && view()->selectionModel()->isSelected(current) ? current.row() : -1;
}

void ZYRMComboBox::takeHighlightedItem(int row)
{
    setCurrentIndex(row);
    // An edited text would otherwise stay in place of the item's.
    if (lineEdit())
        lineEdit()->setText(itemText(row));
}

bool ZYRMComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()->window() && event->type() == QEvent::Hide)
        m_popupVisible = false;
    if (watched != view() || event->type() != QEvent::KeyPress)
        return QComboBox::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const int row = highlightedRow();
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // The first arrow highlights the first (or last) item.
        if (row < 0 && count() > 0) {
            const QModelIndex first = model()->index(key->key() == Qt::Key_Down ? 0 : count() - 1, modelColumn(), rootModelIndex());
            view()->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
            return true;
        }
        return QComboBox::eventFilter(watched, event);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (row >= 0)
            takeHighlightedItem(row);
        hidePopup();
        // On to the box itself: the focus moves on, or the table's editor ends the edit.
        {
            QKeyEvent onward(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(this, &onward);
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row < 0)
            return QComboBox::eventFilter(watched, event);
        takeHighlightedItem(row);
        hidePopup();
        return true;
    default:
        return QComboBox::eventFilter(watched, event);
    }
}
