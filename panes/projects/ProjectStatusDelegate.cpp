/*
 * Edits a status cell with a combo box whose item position is the status number: Closed is read
 * and written as 1.
 */
#include "panes/projects/ProjectStatusDelegate.h"

#include "panes/projects/ProjectListModel.h"

#include <QComboBox>

QWidget *ProjectStatusDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *states = new QComboBox(parent);
    states->addItems(ProjectListModel::statusNames());
    // A choice ends the edit at once.
    connect(states, &QComboBox::activated, this, [this, states] {
        auto *self = const_cast<ProjectStatusDelegate *>(this);
        // Commit comes first, because closing lets the view discard the editor whose value is
        // still needed.
        Q_EMIT self->commitData(states);
        Q_EMIT self->closeEditor(states);
    });
    return states;
}

void ProjectStatusDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QComboBox *>(editor)->setCurrentIndex(index.data(Qt::EditRole).toInt());
}

void ProjectStatusDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const int status = static_cast<QComboBox *>(editor)->currentIndex();
    // A stored status outside the list selects nothing, and that -1 is not written back.
    if (status >= 0)
        model->setData(index, status, Qt::EditRole);
}
