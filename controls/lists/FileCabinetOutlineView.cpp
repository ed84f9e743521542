#include "controls/lists/FileCabinetOutlineView.h"

#include "controls/shared/StopEditing.h"

#include <QHash>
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
    if (!model() || values.isEmpty())
        return true;
    // The outcome of walking the shown rows once per value, top to bottom, in one walk:
    // a row takes part from the pass that revealed it on, so it is expanded in the first
    // pass at or after that one whose value names it, and reveals its children in it.
    QHash<QString, QList<int>> passesByText;
    for (int pass = 0; pass < values.size(); ++pass)
        passesByText[values.at(pass).toString()].append(pass);
    struct Row
    {
        QModelIndex index;
        int revealedInPass;
    };
    std::vector<Row> pending;
    auto revealChildren = [&](const QModelIndex &parent, int pass) {
        for (int child = model()->rowCount(parent) - 1; child >= 0; --child)
            pending.push_back({model()->index(child, 0, parent), pass});
    };
    revealChildren(rootIndex(), 0);
    // With a layout pending the view only notes each expansion and lays its rows out once
    // afterwards, instead of searching and shifting its shown rows for every folder.
    scheduleDelayedItemsLayout();
    while (!pending.empty()) {
        const Row row = pending.back();
        pending.pop_back();
        const bool wasExpanded = isExpanded(row.index);
        int expandedInPass = -1;
        const QVariant value = m_dataSource->uniqueValueForObservedObject(row.index);
        const auto passes = passesByText.constFind(value.toString());
        if (passes != passesByText.cend()) {
            for (auto pass = std::lower_bound(passes->cbegin(), passes->cend(), row.revealedInPass); pass != passes->cend(); ++pass) {
                if (values.at(*pass) == value) {
                    expandedInPass = *pass;
                    break;
                }
            }
        }
        if (expandedInPass >= 0 && !wasExpanded)
            expand(row.index);
        if (wasExpanded)
            revealChildren(row.index, row.revealedInPass);
        else if (expandedInPass >= 0)
            revealChildren(row.index, expandedInPass);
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
