#pragma once

#include "controls/tables/ListController.h"
#include "controls/tables/ListGestures.h"
#include "controls/tables/PersistentColumnsKeeper.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

// A list view of the given base with the shared editing gestures: every press tells the
// drawn editors to stop first, double-clicks add or inspect, Delete goes to the
// controller. The lists set their rules in their constructors.
template<typename Base>
class EditingList : public Base
{
public:
    using Base::Base;

    void setController(ListController *controller) { m_controller = controller; }
    ListController *controller() const { return m_controller; }
    const ListGestures &gestures() const { return m_gestures; }

    // The identifiers of the shown columns, in display order.
    QStringList displayedColumnIdentifiers() const
    {
        QStringList ids;
        const QHeaderView *header = columnHeader();
        for (int visual = 0; header && visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical))
                ids << this->model()->headerData(logical, Qt::Horizontal, PersistentColumnsKeeper::ColumnIdentifierRole).toString();
        }
        return ids;
    }

    // The first shown column, in display order, whose cells in the current row (the
    // first when none) are editable and drawn by the plain delegate, not a custom one;
    // -1 when there is none.
    int nextEditableColumn() const
    {
        const QHeaderView *header = columnHeader();
        if (!header || !this->model())
            return -1;
        const int row = this->currentIndex().isValid() ? this->currentIndex().row() : 0;
        const QModelIndex parent = this->currentIndex().parent();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (header->isSectionHidden(logical))
                continue;
            const QAbstractItemDelegate *cell = this->itemDelegateForColumn(logical);
            if (!cell)
                cell = this->itemDelegate();
            const bool plain = cell && cell->metaObject() == &QStyledItemDelegate::staticMetaObject;
            if (plain && (this->model()->flags(this->model()->index(row, logical, parent)) & Qt::ItemIsEditable))
                return logical;
        }
        return -1;
    }

protected:
    enum class EndOfEdit { Platform, Table, JobEventOutline };

    virtual QHeaderView *columnHeader() const = 0;

    // Return ends an in-place edit on its row instead of moving down; in the job event
    // outlines so does Tab where it would run into the notes or earnings.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        const QModelIndex edited = this->currentIndex();
        bool staysOnRow = hint == QAbstractItemDelegate::SubmitModelCache && m_endOfEdit != EndOfEdit::Platform;
        if (hint == QAbstractItemDelegate::EditNextItem && m_endOfEdit == EndOfEdit::JobEventOutline) {
            const QString column = this->model()->headerData(edited.column(), Qt::Horizontal, PersistentColumnsKeeper::ColumnIdentifierRole).toString();
            const bool group = this->model()->hasChildren(edited.siblingAtColumn(0));
            staysOnRow = ListGestures::tabEndsJobEventEdit(displayedColumnIdentifiers(), int(displayedColumnIdentifiers().indexOf(column)), group);
        }
        if (!staysOnRow) {
            Base::closeEditor(editor, hint);
            return;
        }
        Base::closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (m_endOfEdit == EndOfEdit::JobEventOutline) {
            this->selectionModel()->select(edited, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            this->scrollTo(edited);
        }
        this->setFocus(Qt::OtherFocusReason);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // The view turns a double-click off its pressed item into a press: told once.
        if (!m_inDoubleClick)
            m_gestures.press(*this, m_controller);
        Base::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        m_gestures.doubleClick(*this, m_controller, *event);
        m_inDoubleClick = true;
        Base::mouseDoubleClickEvent(event);
        m_inDoubleClick = false;
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!m_gestures.key(*this, m_controller, *event))
            Base::keyPressEvent(event);
    }

    ListGestures m_gestures;
    EndOfEdit m_endOfEdit = EndOfEdit::Platform;
    ListController *m_controller = nullptr;

private:
    bool m_inDoubleClick = false;
};
