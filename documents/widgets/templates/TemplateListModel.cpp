/*
 * Presents the library's templates as a flat two-column table whose rows can be dragged to a new
 * place. Rows are not cached: they are read from the library when asked for, and its listChanged
 * signal resets the model. A drag starts in mimeData, which encodes row numbers; canDropMimeData
 * and dropMimeData decode them, and the latter asks the library to do the move. Row numbers, not
 * identifiers, travel with the drag, so they name the right templates only while the list stays
 * unchanged until the drop.
 */
#include "documents/widgets/templates/TemplateListModel.h"

#include "documents/widgets/TemplatesWindowController.h"
#include "model/templates/JUVTemplate.h"

#include <QDataStream>
#include <QIODevice>
#include <QIcon>
#include <QMimeData>
#include <QPixmap>

using namespace Qt::StringLiterals;

const QString TemplateListModel::MimeType = u"application/x-juvo-ZYRInvoiceTemplatePBoardType"_s;

namespace {

constexpr int kRowThumbnail = 32;

// The rows a drag carries, as the drag wrote them; nothing for data of any other form.
QList<qsizetype> draggedRows(const QMimeData *data)
{
    QList<qsizetype> rows;
    if (!data || !data->hasFormat(TemplateListModel::MimeType))
        return rows;
    QDataStream stream(data->data(TemplateListModel::MimeType));
    // The element type must match the one mimeData writes. Truncated data sets a status other than
    // Ok, and the partly read rows are then dropped as a whole.
    stream >> rows;
    return stream.status() == QDataStream::Ok ? rows : QList<qsizetype>();
}

} // namespace

TemplateListModel::TemplateListModel(TemplatesWindowController &library, QObject *parent)
    : QAbstractTableModel(parent)
    , m_library(library)
{
    // Every change of the list is a new list to show; the window restores the selection.
    connect(&m_library, &TemplatesWindowController::listChanged, this, [this] {
        // A reset voids the indexes that views hold, so selection and current row are lost here.
        // Nothing needs rebuilding between the two calls, as no rows are kept.
        beginResetModel();
        endResetModel();
    });
}

int TemplateListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : int(m_library.templates().size());
}

int TemplateListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TemplateListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const std::shared_ptr<JUVTemplate> shown = templateAt(index.row());
    if (!shown)
        return {};
    if (role == IdentifierRole)
        return shown->uniqueIdentifier();
    if (index.column() == NameColumn) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return shown->name();
        // A template with no thumbnail gives no decoration. The aspect ratio is kept, so a 64 by
        // 48 picture becomes 32 by 24.
        if (role == Qt::DecorationRole && !shown->thumbnailImage().isNull())
            return QPixmap::fromImage(shown->thumbnailImage().scaled(kRowThumbnail, kRowThumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else if (index.column() == TypeColumn && role == Qt::DisplayRole) {
        return shown->typeName();
    }
    return {};
}

QVariant TemplateListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == NameColumn ? tr("Name") : section == TypeColumn ? tr("Type") : QVariant();
}

QHash<int, QByteArray> TemplateListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(IdentifierRole, "identifier");
    return names;
}

Qt::ItemFlags TemplateListModel::flags(const QModelIndex &index) const
{
    // No row takes a drop: a drop lands between rows.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QMimeData *TemplateListModel::mimeData(const QModelIndexList &indexes) const
{
    QList<qsizetype> rows;
    // A selected row can come with one index per column, so repeats are skipped: rows 3, 3, 1, 1
    // become 1, 3 after sorting.
    for (const QModelIndex &index : indexes)
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    stream << rows;
    auto *data = new QMimeData;
    data->setData(MimeType, encoded);
    return data;
}

bool TemplateListModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &parent) const
{
    return action == Qt::MoveAction && !parent.isValid() && !draggedRows(data).isEmpty();
}

bool TemplateListModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    QList<qsizetype> rows = draggedRows(data);
    // The numbers come from outside the model and are checked again. With five rows, 4, 1, 1, 9
    // loses the 9, is sorted, and ends as 1, 4; std::unique needs the sorting because it only
    // joins neighbours.
    rows.removeIf([this](qsizetype each) { return each < 0 || each >= rowCount(); });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Below the last row the view gives no row: the block goes to the end.
    const qsizetype first = m_library.moveTemplates(rows, row < 0 ? rowCount() : row);
    // A negative result means that nothing landed, so no rowsDropped is sent.
    if (first < 0)
        return false;
    Q_EMIT rowsDropped(int(first), int(rows.size()));
    // The move is done here; the view must not remove the dragged rows again.
    return false;
}

std::shared_ptr<JUVTemplate> TemplateListModel::templateAt(int row) const
{
    const QList<std::shared_ptr<JUVTemplate>> templates = m_library.templates();
    return row >= 0 && row < templates.size() ? templates.at(row) : nullptr;
}

int TemplateListModel::rowOf(const QString &identifier) const
{
    const QList<std::shared_ptr<JUVTemplate>> templates = m_library.templates();
    for (int row = 0; row < templates.size(); ++row)
        if (templates.at(row)->uniqueIdentifier() == identifier)
            return row;
    return -1;
}
