#include "documents/widgets/templates/TemplateTagsController.h"

#include "documents/widgets/DocumentWidgetsLogging.h"
#include "foundation/plist/PropertyList.h"

#include <QMimeData>

using namespace Qt::StringLiterals;

const QString TemplateTagsController::ResourcePath = u":/tags/Invoice_Tags.plist"_s;

TemplateTagsController::TemplateTagsController(const QString &resourcePath, QObject *parent)
    : QAbstractListModel(parent)
{
    QString error;
    const std::optional<QVariant> stored = PropertyList::readFile(resourcePath, &error);
    if (!stored || stored->typeId() != QMetaType::QVariantList) {
        qCWarning(lcDocumentWidgets).noquote() << "The tag list" << resourcePath << "cannot be read:" << (stored ? u"not a list"_s : error);
        return;
    }
    for (const QVariant &entry : stored->toList()) {
        // Only texts are tags; anything else in the list is passed over.
        if (entry.typeId() == QMetaType::QString && !entry.toString().isEmpty())
            m_tags.append(entry.toString());
    }
}

int TemplateTagsController::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tags.size());
}

QVariant TemplateTagsController::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return role == Qt::DisplayRole ? QVariant(m_tags.at(index.row())) : QVariant();
}

Qt::ItemFlags TemplateTagsController::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

QMimeData *TemplateTagsController::mimeData(const QModelIndexList &indexes) const
{
    QStringList tags;
    for (const QModelIndex &index : indexes)
        tags.append(index.data().toString());
    return tagsMimeData(tags);
}

QMimeData *TemplateTagsController::tagsMimeData(const QStringList &tags)
{
    QString text;
    for (const QString &tag : tags)
        text += tag + u'\n';
    if (text.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}
