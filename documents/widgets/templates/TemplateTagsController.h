#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The plain list of tags beside the groups of the tag drawer: the line-block markers and
// the page tags, which no tag table holds, read once from the resource "Invoice_Tags" (a
// flat array of tag texts). Each row shows its tag; dragged, a tag becomes its text
// followed by a line break, as the drawer's tags do.
class TemplateTagsController : public QAbstractListModel
{
    Q_OBJECT

public:
    static const QString ResourcePath; // ":/tags/Invoice_Tags.plist"

    // A missing or damaged resource leaves the list empty, with a log line.
    explicit TemplateTagsController(const QString &resourcePath = ResourcePath, QObject *parent = nullptr);

    QStringList tags() const { return m_tags; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    // Tags dragged into a template: each as text on a line of its own; none for no tags.
    static QMimeData *tagsMimeData(const QStringList &tags);

private:
    QStringList m_tags;
};
