/*
 * Shows a held list of presets as a flat table and turns name edits and row drags into calls to
 * two handlers. The constructor and reload() fetch the list from CustomJobEvents, and the other
 * methods read that held list. A drag travels as this model's token and its row numbers, written
 * by mimeData() and checked by draggedRows() before a drop is accepted. The model never reorders
 * its rows itself: the move handler gets the rows, and reload() brings in a changed list.
 */
#include "panes/jobevents/PresetsTableModel.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventKeys.h"

#include <QDataStream>
#include <QIcon>
#include <QLocale>
#include <QMimeData>

#include <algorithm>

using namespace Qt::StringLiterals;

const QString PresetsTableModel::RowsMimeType = u"application/x-juvo-preset-rows"_s;

// The number follows the default locale, without a currency sign: a rate of 0.5 reads 0.500 for a
// quantity and 0.50 for a timed event where the decimal mark is a point.
QString PresetsTableModel::rateText(const JobEventGroup &preset)
{
    const bool units = preset.jobEventType() == JobEventGroup::QuantityType || preset.jobEventType() == JobEventGroup::MileageType;
    return QLocale().toString(preset.jobEventRate(), 'f', units ? 3 : 2);
}

// The token is made once and outlives reload(), so a drag begun before a reload is still
// recognised; draggedRows() therefore checks the row numbers as well.
PresetsTableModel::PresetsTableModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_presets(CustomJobEvents::customJobEvents())
    , m_token(generateUniqueId().toUtf8())
{
}

void PresetsTableModel::reload()
{
    // A reset makes the views drop their selection and persistent indexes, so a caller that wants
    // the selection kept has to restore it.
    beginResetModel();
    m_presets = CustomJobEvents::customJobEvents();
    endResetModel();
}

// Null for a row out of range, including the -1 of an invalid index; data() and setData() rely on
// this instead of checking bounds themselves.
JobEventPtr PresetsTableModel::preset(int row) const
{
    return row >= 0 && row < m_presets.size() ? m_presets.at(row) : nullptr;
}

int PresetsTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children in a table.
    return parent.isValid() ? 0 : int(m_presets.size());
}

int PresetsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PresetsTableModel::data(const QModelIndex &index, int role) const
{
    const JobEventPtr event = preset(index.row());
    if (!event || !index.isValid())
        return {};
    switch (index.column()) {
    // This column has no display text: the kind shows as an icon, and its name reaches the user
    // through the tool tip and screen readers.
    case TypeColumn:
        if (role == Qt::DecorationRole)
            return QIcon::fromTheme(event->jobEventType() == JobEventGroup::GroupType ? u"folder"_s : u"text-x-generic"_s);
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return event->jobEventTypeImage();
        return {};
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return event->jobEventName();
        return {};
    case RateColumn:
        if (role == Qt::DisplayRole)
            return rateText(*event);
        // The plain number, not the rounded text of the display role.
        if (role == Qt::EditRole)
            return event->jobEventRate();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant PresetsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return tr("Name");
    case RateColumn:
        return tr("Rate");
    default:
        return QString();
    }
}

Qt::ItemFlags PresetsTableModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the space outside the rows. It alone takes drops, as the rows
    // below get no drop flag, which keeps views from offering a drop onto a preset.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == NameColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool PresetsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != NameColumn || !preset(index.row()) || !m_edit)
        return false;
    // The handler returns nothing, so true means handed over, not stored. No dataChanged is
    // emitted here.
    m_edit(index.row(), JobEventKeys::JobEventName, value);
    return true;
}

QStringList PresetsTableModel::mimeTypes() const
{
    return {RowsMimeType};
}

// Views pass one index a cell, so a row comes several times: rows 4 and 1 selected across three
// columns give six indexes, which become 1, 4.
QMimeData *PresetsTableModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The token goes first; draggedRows() reads the two in the same order.
    stream << m_token << rows;
    auto *data = new QMimeData;
    data->setData(RowsMimeType, bytes);
    return data;
}

std::optional<QList<int>> PresetsTableModel::draggedRows(const QMimeData *data) const
{
    if (!data || !data->hasFormat(RowsMimeType))
        return std::nullopt;
    QByteArray bytes = data->data(RowsMimeType);
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    QByteArray token;
    QList<int> rows;
    stream >> token >> rows;
    if (stream.status() != QDataStream::Ok || token != m_token || rows.isEmpty())
        return std::nullopt;
    // The list may have become shorter since the drag began: row 5 of a table now holding five
    // presets refuses the whole drag.
    for (int row : std::as_const(rows)) {
        if (row < 0 || row >= m_presets.size())
            return std::nullopt;
    }
    return rows;
}

bool PresetsTableModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &parent) const
{
    // Between rows only, never onto one.
    return action == Qt::MoveAction && !parent.isValid() && draggedRows(data).has_value();
}

bool PresetsTableModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent)
{
    // Checked again so that draggedRows() below is known to hold a value when it is dereferenced.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    if (m_move)
        m_move(*draggedRows(data), row);
    // The move is done here: the view removes no source rows afterwards.
    return false;
}
