#pragma once

#include <QDockWidget>
#include <QStandardItemModel>

class QListView;
class QTreeView;
class TemplateTagsController;

// The tags a template may hold, in seven groups, dragged from the drawer into an editor as
// text, each followed by a line break. A drag that holds a group is refused.
class TemplateTagsModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit TemplateTagsModel(QObject *parent = nullptr);

    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
};

// The drawer beside the template library's window: the groups of tags, and below them the
// plain list of markers and page tags.
class TemplateTagsDrawer : public QDockWidget
{
    Q_OBJECT

public:
    explicit TemplateTagsDrawer(QWidget *parent = nullptr);

    QTreeView *outlineView() const { return m_outline; }
    TemplateTagsModel *tags() const { return m_tags; }
    QListView *invoiceTagsView() const { return m_invoiceTagsView; }
    TemplateTagsController *invoiceTags() const { return m_invoiceTags; }

private:
    TemplateTagsModel *m_tags;
    QTreeView *m_outline;
    TemplateTagsController *m_invoiceTags;
    QListView *m_invoiceTagsView;
};
