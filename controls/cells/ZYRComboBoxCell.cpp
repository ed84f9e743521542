/*
 * Draws a combo box by style calls while a cell is at rest and creates a real one for editing. The
 * view calls createEditor first, then setEditorData to load the model's edit value, and
 * setModelData to write the text back. Painting lays down the row, the box and the text in that
 * order, each over the one before.
 */
#include "controls/cells/ZYRComboBoxCell.h"

#include "controls/pickers/ZYRMComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

ZYRComboBoxCell::ZYRComboBoxCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ZYRComboBoxCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The row's selection behind, the box narrower in front.
    item.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    QStyleOptionComboBox box;
    // initFrom takes its rectangle and state from the whole view, so the cell's own values must be
    // set after it.
    box.initFrom(widget);
    // A cell 200 wide gets a box of 120, while its editor is 215 wide.
    box.rect = option.rect.adjusted(0, 0, -DrawnNarrowerBy, 0);
    // The box is drawn enabled even where the row's state lacks that flag.
    box.state = option.state | QStyle::State_Enabled;
    box.editable = true;
    box.frame = true;
    box.currentText = index.data(Qt::DisplayRole).toString();
    style->drawComplexControl(QStyle::CC_ComboBox, &box, painter, widget);
    // An editable box leaves its text to its line edit: draw it in the edit field.
    const QRect field = style->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField, widget).adjusted(2, 0, -2, 0);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(field, Qt::AlignVCenter | Qt::AlignLeft, option.fontMetrics.elidedText(box.currentText, Qt::ElideRight, field.width()));
    painter->restore();
}

QWidget *ZYRComboBoxCell::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new ZYRMComboBox(parent);
    // QComboBox makes the first item current when items are added to an empty box, so the index
    // has to be cleared after this call.
    editor->addItems(m_items);
    // No item is highlighted until the user arrows to one.
    editor->setCurrentIndex(-1);
    QFont small = editor->view()->font();
    small.setPointSize(10);
    editor->view()->setFont(small);
    return editor;
}

void ZYRComboBoxCell::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The cast relies on createEditor, which makes no other kind of editor.
    auto *box = static_cast<ZYRMComboBox *>(editor);
    box->setEditText(index.data(Qt::EditRole).toString());
}

void ZYRComboBoxCell::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Takes the text in the edit field and not an item index, so a typed value that is not in the
    // list is stored as well.
    model->setData(index, static_cast<ZYRMComboBox *>(editor)->currentText(), Qt::EditRole);
}

void ZYRComboBoxCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect.adjusted(0, 0, EditedWiderBy, 0));
}
