/*
 * Holds an item's selection and passes it on to whichever view the item has at the time.
 */
#include "controls/views/SelectionCollectionViewItem.h"

#include "controls/views/IconViewBox.h"

SelectionCollectionViewItem::SelectionCollectionViewItem(IconViewBox *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
}

void SelectionCollectionViewItem::setView(IconViewBox *view)
{
    // The view set before is not touched; the new one takes over the current selection.
    m_view = view;
    if (m_view)
        m_view->setSelected(m_selected);
}

void SelectionCollectionViewItem::setSelected(bool selected)
{
    m_selected = selected;
    if (m_view)
        m_view->setSelected(selected);
}
