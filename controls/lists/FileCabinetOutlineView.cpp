#include "controls/lists/FileCabinetOutlineView.h"

#include "controls/shared/StopEditing.h"

#include <QKeyEvent>
#include <QMouseEvent>

QModelIndexList FileCabinetOutlineView::shownRows() const
{
    QModelIndexList rows;
    if (!model())
        return rows;
    for (QModelIndex index = model()->index(0, 0, rootIndex()); index.isValid(); index = indexBelow(index))
        rows.append(index);
    return rows;
}

std::optional<QVariantList> FileCabinetOutlineView::expandedState() const
{
    if (!m_dataSource)
        return std::nullopt;
    QVariantList values;
    const QModelIndexList rows = shownRows();
    for (const QModelIndex &row : rows) {
        if (!isExpanded(row))
            continue;
        const QVariant value = m_dataSource->uniqueValueForObservedObject(row);
        if (!value.isValid())
            return std::nullopt;
        values.append(value);
    }
    return values;
}

bool FileCabinetOutlineView::restoreExpandedStateWithArray(const QVariantList &values)
{
    if (!m_dataSource)
        return false;
    for (const QVariant &value : values) {
        // Rows are counted again after each expansion, which reveals children.
        for (int i = 0; i < shownRows().size(); ++i) {
            const QModelIndex row = shownRows().at(i);
            if (m_dataSource->uniqueValueForObservedObject(row) == value)
                expand(row);
        }
    }
    return true;
}

void FileCabinetOutlineView::mousePressEvent(QMouseEvent *event)
{
    StopEditing::post(this);
    ZYRMOutlineView::mousePressEvent(event);
}

void FileCabinetOutlineView::mouseDoubleClickEvent(QMouseEvent *event)
{
    StopEditing::post(this);
    const bool rowSelected = selectionModel() && selectionModel()->hasSelection();
    if (m_dataSource && !rowSelected)
        m_dataSource->addNewFile();
    else if (m_dataSource && !(event->modifiers() & Qt::AltModifier))
        m_dataSource->showPopUpInspectorAtPoint(viewport()->mapTo(window(), event->position().toPoint()));
    ZYRMOutlineView::mouseDoubleClickEvent(event);
}

void FileCabinetOutlineView::keyPressEvent(QKeyEvent *event)
{
    const bool deleteKey = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (deleteKey && m_dataSource && selectionModel() && selectionModel()->hasSelection()) {
        m_dataSource->deleteFile();
        return;
    }
    ZYRMOutlineView::keyPressEvent(event);
}
