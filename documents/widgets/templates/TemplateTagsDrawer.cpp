#include "documents/widgets/templates/TemplateTagsDrawer.h"

#include "documents/tags/TagTables.h"
#include "documents/widgets/templates/TemplateTagsController.h"

#include <QListView>
#include <QMimeData>
#include <QSplitter>
#include <QTreeView>

TemplateTagsModel::TemplateTagsModel(QObject *parent)
    : QStandardItemModel(parent)
{
    using Kind = TagTables::Kind;
    const QList<std::pair<QString, Kind>> groups = {
        {tr("Miscellaneous"), Kind::MiscInvoice}, {tr("Statement"), Kind::Activity}, {tr("Employee Tags"), Kind::Employee},
        {tr("User Log Tags"), Kind::UserLog},     {tr("Client"), Kind::Client},      {tr("Project"), Kind::Project},
        {tr("Job Event"), Kind::JobEvent},
    };
    setHorizontalHeaderLabels({tr("Tag")});
    for (const auto &[title, kind] : groups) {
        auto *group = new QStandardItem(title);
        group->setEditable(false);
        group->setDragEnabled(false);
        for (const TagTables::Entry &entry : TagTables::table(kind)) {
            auto *tag = new QStandardItem(entry.tag);
            tag->setEditable(false);
            tag->setDragEnabled(true);
            group->appendRow(tag);
        }
        appendRow(group);
    }
}

QMimeData *TemplateTagsModel::mimeData(const QModelIndexList &indexes) const
{
    QStringList tags;
    for (const QModelIndex &index : indexes) {
        // A group is no tag.
        if (hasChildren(index))
            return nullptr;
        tags.append(index.data().toString());
    }
    return TemplateTagsController::tagsMimeData(tags);
}

TemplateTagsDrawer::TemplateTagsDrawer(QWidget *parent)
    : QDockWidget(tr("Tags"), parent)
    , m_tags(new TemplateTagsModel(this))
    , m_outline(new QTreeView(this))
    , m_invoiceTags(new TemplateTagsController(TemplateTagsController::ResourcePath, this))
    , m_invoiceTagsView(new QListView(this))
{
    setObjectName(QStringLiteral("drawer"));
    m_outline->setObjectName(QStringLiteral("tagOutline"));
    m_outline->setModel(m_tags);
    m_outline->setHeaderHidden(true);
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setDragEnabled(true);
    m_outline->setDragDropMode(QAbstractItemView::DragOnly);
    m_invoiceTagsView->setObjectName(QStringLiteral("invoiceTags"));
    m_invoiceTagsView->setModel(m_invoiceTags);
    m_invoiceTagsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_invoiceTagsView->setDragEnabled(true);
    m_invoiceTagsView->setDragDropMode(QAbstractItemView::DragOnly);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_outline);
    split->addWidget(m_invoiceTagsView);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    setWidget(split);
}
