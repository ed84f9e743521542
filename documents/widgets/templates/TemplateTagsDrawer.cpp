#include "documents/widgets/templates/TemplateTagsDrawer.h"

#include "documents/tags/TagTables.h"

#include <QMimeData>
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
    QString text;
    for (const QModelIndex &index : indexes) {
        if (hasChildren(index))
            return nullptr;
        text += index.data().toString() + u'\n';
    }
    if (text.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

TemplateTagsDrawer::TemplateTagsDrawer(QWidget *parent)
    : QDockWidget(tr("Tags"), parent)
    , m_tags(new TemplateTagsModel(this))
    , m_outline(new QTreeView(this))
{
    setObjectName(QStringLiteral("drawer"));
    m_outline->setObjectName(QStringLiteral("tagOutline"));
    m_outline->setModel(m_tags);
    m_outline->setHeaderHidden(true);
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setDragEnabled(true);
    m_outline->setDragDropMode(QAbstractItemView::DragOnly);
    setWidget(m_outline);
}
