/*
 * Presents a two-level list of job events to Qt views: top-level events in m_events, and the
 * children of groups below them. A top-level index carries a null internal pointer and a child
 * index carries its group's address, so item(), index() and parent() can tell the levels apart.
 * Those addresses are turned back into rows through the m_rows map, which is rebuilt on demand
 * after the list changes. Changes to the list come in through the insert, remove, replace and
 * rearrange methods, which wrap them in the matching model signals, while edits and drops from a
 * view go out to callbacks.
 */
#include "panes/jobevents/JobEventListModel.h"

#include "controls/cells/AmountCell.h"
#include "controls/drawing/Drawing.h"
#include "controls/shared/ImageLookup.h"
#include "controls/tables/PersistentColumnsKeeper.h"
#include "panes/jobevents/JobEventPasteboard.h"
#include "panes/projects/ProjectListDragAndDrop.h"
#include "shell/registry/SubsystemEntries.h"

#include <QColor>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QPalette>

using namespace Qt::StringLiterals;

namespace {

// Indexed by column number, so the order here has to follow the order of the column constants.
// columnForIdentifier() searches the same array in reverse.
const QString Identifiers[JobEventListModel::ColumnCount] = {u"jobEventStartDate"_s, u"jobEventName"_s,  u"jobEventTime"_s,    u"jobEventRate"_s,
                                                             u"jobEventEarnings"_s,  u"jobEventNotes"_s, u"jobEventEndDate"_s, u"jobEventContact"_s};

// The time of day is dropped, and an invalid date gives an empty cell instead of a placeholder
// text.
QString shortDate(const QDateTime &date)
{
    return date.isValid() ? QLocale().toString(date.date(), QLocale::ShortFormat) : QString();
}

// The raw key of the internal identifier: a child's index points at its group.
const JobEventGroupSpec *groupOf(const QModelIndex &index)
{
    // The pointer is null for a top-level index. Callers test it, compare it or look it up in
    // m_rows but don't dereference it, because an index may outlive the group it names.
    return static_cast<const JobEventGroupSpec *>(index.internalPointer());
}

} // namespace

JobEventListModel::JobEventListModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_nameTitle(tr("Job Event"))
    , m_timeTitle(tr("Time"))
{
    m_font.setPointSize(11);
}

QString JobEventListModel::columnIdentifier(int column)
{
    return column >= 0 && column < ColumnCount ? Identifiers[column] : QString();
}

int JobEventListModel::columnForIdentifier(const QString &identifier)
{
    for (int column = 0; column < ColumnCount; ++column) {
        if (Identifiers[column] == identifier)
            return column;
    }
    return -1;
}

// Returns null for an invalid index, an index of another model, a row past the end, or a child
// whose group is no longer in the list.
JobEventGroupSpecPtr JobEventListModel::item(const QModelIndex &index) const
{
    // The model check has to come before groupOf(), since another model's internal pointer may
    // mean something quite different.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    if (const JobEventGroupSpec *group = groupOf(index)) {
        const int row = rowOfTopLevel(group);
        if (row < 0)
            return nullptr;
        const QList<JobEventGroupSpecPtr> &children = m_events.at(row)->children();
        return index.row() < children.size() ? children.at(index.row()) : nullptr;
    }
    return index.row() < m_events.size() ? m_events.at(index.row()) : nullptr;
}

// Gives -1 for anything that isn't a top-level event, children included. The map is rebuilt only
// when m_rowsStale is set, so a run of changes costs one pass over the list at the next lookup. If
// the same object stood in the list twice, the later row would win.
int JobEventListModel::rowOfTopLevel(const JobEventGroupSpec *event) const
{
    if (m_rowsStale) {
        m_rows.clear();
        m_rows.reserve(m_events.size());
        for (qsizetype row = 0; row < m_events.size(); ++row)
            m_rows.insert(m_events.at(row).get(), int(row));
        m_rowsStale = false;
    }
    return m_rows.value(event, -1);
}

// Patches the map for a single swapped row, which avoids a full rebuild.
void JobEventListModel::rowReplaced(const JobEventGroupSpec *old, const JobEventGroupSpec *event, int row)
{
    // A stale map is rebuilt from m_events at the next lookup anyway, so there is nothing to
    // patch.
    if (m_rowsStale)
        return;
    // Removing comes before inserting so that an event replaced by itself still ends up in the
    // map.
    m_rows.remove(old);
    m_rows.insert(event, row);
}

// Tries the event as a top-level row first, then as a child of its parent. The parent must itself
// be top-level here; otherwise the result is an invalid index. A child is found by walking its
// siblings and comparing addresses.
QModelIndex JobEventListModel::indexOf(const JobEventGroupSpec *event, int column) const
{
    if (!event)
        return {};
    const int row = rowOfTopLevel(event);
    if (row >= 0)
        return createIndex(row, column, nullptr);
    const JobEventGroupSpecPtr parent = event->parent();
    if (!parent || rowOfTopLevel(parent.get()) < 0)
        return {};
    const QList<JobEventGroupSpecPtr> &children = parent->children();
    for (qsizetype each = 0; each < children.size(); ++each) {
        if (children.at(each).get() == event)
            return createIndex(int(each), column, const_cast<JobEventGroupSpec *>(parent.get()));
    }
    return {};
}

// A reset invalidates every persistent index, so views lose selection and open groups. rearrange()
// is the way to change the list and keep them.
void JobEventListModel::setJobEvents(const QList<JobEventGroupSpecPtr> &events)
{
    beginResetModel();
    m_events = events;
    rowsChanged();
    endResetModel();
}

void JobEventListModel::insertJobEvent(const JobEventGroupSpecPtr &event, int row)
{
    // Out-of-range rows are pulled to the nearest end: with three events, -1 becomes 0 and 99
    // becomes 3, which appends.
    row = std::clamp(row, 0, int(m_events.size()));
    beginInsertRows({}, row, row);
    m_events.insert(row, event);
    rowsChanged();
    endInsertRows();
}

// The callback does the actual insertion into the group; this method only announces it. The
// callback must add exactly one child at the clamped row, or views will disagree with the data.
void JobEventListModel::insertChild(const JobEventGroupSpecPtr &group, int row, const std::function<void()> &insert)
{
    const QModelIndex parent = indexOf(group.get());
    // A group that isn't shown in this list still gets its child, just without signals, as no view
    // has rows for it.
    if (!parent.isValid()) {
        insert();
        return;
    }
    row = std::clamp(row, 0, int(group->children().size()));
    beginInsertRows(parent, row, row);
    insert();
    endInsertRows();
}

void JobEventListModel::removeJobEventAt(int row)
{
    if (row < 0 || row >= m_events.size())
        return;
    beginRemoveRows({}, row, row);
    m_events.removeAt(row);
    rowsChanged();
    endRemoveRows();
}

// Counterpart of insertChild(): the callback must take out exactly the child at this row. It runs
// in every case, but is announced only when the group is in the list and the row exists.
void JobEventListModel::removeChild(const JobEventGroupSpecPtr &group, int row, const std::function<void()> &remove)
{
    const QModelIndex parent = indexOf(group.get());
    if (!parent.isValid() || row < 0 || row >= group->children().size()) {
        remove();
        return;
    }
    beginRemoveRows(parent, row, row);
    remove();
    endRemoveRows();
}

// Swaps in the list returned by the callback while persistent indexes follow their events by
// unique identifier, not by address, so the new list may hold fresh objects. Identifiers therefore
// need to be unique across both levels; with a duplicate, the place recorded last is used.
void JobEventListModel::rearrange(const std::function<QList<JobEventGroupSpecPtr>()> &change)
{
    Q_EMIT layoutAboutToBeChanged();
    // Taken after the signal, because views and proxies may create persistent indexes of their own
    // in response to it.
    const QModelIndexList before = persistentIndexList();
    QList<QPair<QString, int>> keys;
    keys.reserve(before.size());
    for (const QModelIndex &index : before) {
        // Identifiers must be read before change() runs, while the old rows can still be resolved.
        const JobEventGroupSpecPtr event = item(index);
        keys.append({event ? event->uniqueIdentifier() : QString(), index.column()});
    }
    m_events = change();
    rowsChanged();
    // Maps an identifier to its row and its group, with a null group for top-level events. If
    // event "b" moves from row 1 to row 0, its entry is {0, null} and its old indexes become row 0
    // in the same column.
    QHash<QString, QPair<int, const JobEventGroupSpec *>> places;
    for (qsizetype row = 0; row < m_events.size(); ++row) {
        const JobEventGroupSpecPtr &event = m_events.at(row);
        places.insert(event->uniqueIdentifier(), {int(row), nullptr});
        const QList<JobEventGroupSpecPtr> &children = event->children();
        for (qsizetype child = 0; child < children.size(); ++child)
            places.insert(children.at(child)->uniqueIdentifier(), {int(child), event.get()});
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (const auto &[identifier, column] : std::as_const(keys)) {
        const auto found = places.constFind(identifier);
        // An event that vanished, or one without an identifier, gets an invalid index, which drops
        // it from selections.
        after.append(found == places.cend() || identifier.isEmpty() ? QModelIndex()
                                                                    : createIndex(found->first, column, const_cast<JobEventGroupSpec *>(found->second)));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

// Swaps one top-level event for a newer copy. Without children on either side a plain dataChanged
// is enough; otherwise it is handled as a layout change below that row, since child indexes carry
// the old group's address and have to be moved to the new one.
void JobEventListModel::replaceJobEventAt(int row, const JobEventGroupSpecPtr &event)
{
    if (!event || row < 0 || row >= m_events.size())
        return;
    // This copy keeps the old event alive after the list lets go of it; its address and children
    // are still needed below.
    const JobEventGroupSpecPtr old = m_events.at(row);
    // A row without children keeps its place and every index pointing at it.
    if (old->children().isEmpty() && event->children().isEmpty() && old->expandable() == event->expandable()) {
        m_events.replace(row, event);
        rowReplaced(old.get(), event.get(), row);
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
        return;
    }
    const QList<QPersistentModelIndex> parents{index(row, 0)};
    Q_EMIT layoutAboutToBeChanged(parents);
    QModelIndexList before;
    QModelIndexList after;
    const QModelIndexList saved = persistentIndexList();
    for (const QModelIndex &each : saved) {
        // Top-level indexes have a null group and are skipped; their row doesn't change.
        if (groupOf(each) != old.get())
            continue;
        const QList<JobEventGroupSpecPtr> &children = old->children();
        // Children are matched by identifier. With old children A, B, C and new children C, A, an
        // index on A goes from row 0 to row 1, and one on B becomes invalid.
        const QString identifier = each.row() < children.size() ? children.at(each.row())->uniqueIdentifier() : QString();
        const QList<JobEventGroupSpecPtr> &now = event->children();
        const auto found = std::find_if(now.cbegin(), now.cend(), [&](const JobEventGroupSpecPtr &child) { return child->uniqueIdentifier() == identifier; });
        before.append(each);
        after.append(identifier.isEmpty() || found == now.cend() ? QModelIndex() : createIndex(int(found - now.cbegin()), each.column(), event.get()));
    }
    m_events.replace(row, event);
    rowReplaced(old.get(), event.get(), row);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged(parents);
}

void JobEventListModel::refreshRow(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // A dataChanged range must lie under one parent, so the children need a signal of their own.
    Q_EMIT dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
    // Column 0 is required here, because rowCount() reports no children for other columns. A child
    // row gives 0 as well, so only its own cells are refreshed.
    const int children = rowCount(index.siblingAtColumn(0));
    if (children > 0)
        Q_EMIT dataChanged(this->index(0, 0, index.siblingAtColumn(0)), this->index(children - 1, ColumnCount - 1, index.siblingAtColumn(0)));
}

void JobEventListModel::refreshAll()
{
    if (m_events.isEmpty())
        return;
    Q_EMIT dataChanged(index(0, 0), index(int(m_events.size()) - 1, ColumnCount - 1));
    // One signal for each group with children, as a single range can't span several parents.
    for (qsizetype row = 0; row < m_events.size(); ++row) {
        const int children = int(m_events.at(row)->children().size());
        if (children > 0)
            Q_EMIT dataChanged(index(0, 0, index(int(row), 0)), index(children - 1, ColumnCount - 1, index(int(row), 0)));
    }
}

void JobEventListModel::setTitles(const QString &name, const QString &time)
{
    if (name == m_nameTitle && time == m_timeTitle)
        return;
    m_nameTitle = name;
    m_timeTitle = time;
    Q_EMIT headerDataChanged(Qt::Horizontal, NameColumn, TimeColumn);
}

QModelIndex JobEventListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return row < m_events.size() ? createIndex(row, column, nullptr) : QModelIndex();
    // A parent that is itself a child has nothing below it, which limits the tree to two levels.
    if (groupOf(parent))
        return {};
    const JobEventGroupSpecPtr group = item(parent);
    if (!group || row >= group->children().size())
        return {};
    return createIndex(row, column, group.get());
}

// Parents are reported in column 0, the only column that has children. A group no longer in the
// list gives an invalid index.
QModelIndex JobEventListModel::parent(const QModelIndex &child) const
{
    const JobEventGroupSpec *group = child.isValid() ? groupOf(child) : nullptr;
    if (!group)
        return {};
    const int row = rowOfTopLevel(group);
    return row < 0 ? QModelIndex() : createIndex(row, 0, nullptr);
}

int JobEventListModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_events.size());
    if (parent.column() != 0 || groupOf(parent))
        return 0;
    const JobEventGroupSpecPtr group = item(parent);
    return group && group->expandable() ? int(group->children().size()) : 0;
}

int JobEventListModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool JobEventListModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !m_events.isEmpty();
    // Groups are the only items that open, even while empty.
    const JobEventGroupSpecPtr group = parent.column() == 0 && !groupOf(parent) ? item(parent) : nullptr;
    return group && group->expandable();
}

QString JobEventListModel::rateText(const JobEventGroupSpec &event)
{
    // These two types show three decimals, so 0.5 reads 0.500 in an English locale; data() reports
    // the same 3 under FractionDigitsRole.
    if (event.jobEventType() == JobEventGroupSpec::QuantityType || event.jobEventType() == JobEventGroupSpec::MileageType)
        return QLocale().toString(event.jobEventRate(), 'f', 3);
    return event.jobEventRateString();
}

// The order of the tests decides. A discounted amount in the earnings column comes first, even on
// a paid event; then paid, checked-out and non-billable events are muted, so a negative amount on
// a paid event is grey and not red. An empty QVariant leaves the view's default colour.
QVariant JobEventListModel::textColor(const JobEventGroupSpec &event, int column)
{
    // Drawn on the list's ground under whatever palette is set: greys fade the palette's own
    // text and signal colours are shifted, each only as far as it stays legible.
    const QPalette palette = QGuiApplication::palette();
    const QColor ground = palette.color(QPalette::Base);
    if (column == EarningsColumn && event.discounted() == 1)
        return event.jobEventType() == JobEventGroupSpec::PaymentType ? QVariant() : QVariant(Drawing::readableOn(QColor(0xff, 0x80, 0x00), ground));
    if (event.jobEventPaid() == JobEventGroupSpec::Paid || event.checkedout() || event.nonBillable())
        return Drawing::mutedText(palette.color(QPalette::Text), ground);
    if (event.jobEventEarnings() < 0)
        return Drawing::readableOn(QColor(Qt::red), ground);
    return {};
}

QVariant JobEventListModel::data(const QModelIndex &index, int role) const
{
    const JobEventGroupSpecPtr event = item(index);
    if (!event)
        return {};
    const int column = index.column();
    if (role == Qt::EditRole) {
        // Editors take the values themselves, never their texts.
        switch (column) {
        case StartDateColumn:
            return event->jobEventStartDate();
        case EndDateColumn:
            return event->jobEventEndDate();
        case RateColumn:
            return event->jobEventRate();
        case EarningsColumn:
            return event->jobEventEarnings();
        case NotesColumn:
            return event->jobEventNotes();
        // Columns without a value of their own, such as the name, go on to the next switch, where
        // EditRole shares the display text.
        default:
            break;
        }
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case StartDateColumn:
            return shortDate(event->jobEventStartDate());
        case EndDateColumn:
            return shortDate(event->jobEventEndDate());
        case NameColumn:
            return event->jobEventName();
        case TimeColumn:
            return event->jobEventTime();
        case RateColumn:
            return rateText(*event);
        case EarningsColumn:
            return event->jobEventEarningsString();
        case NotesColumn:
            // Only the first line fits the row: "Call" for "Call\nBring plans". The tooltip
            // carries the full notes.
            return event->jobEventNotes().section(u'\n', 0, 0);
        case ContactColumn:
            return event->jobEventContact();
        default:
            return {};
        }
    case Qt::ToolTipRole:
        return column == NotesColumn && !event->jobEventNotes().isEmpty() ? QVariant(event->jobEventNotes()) : QVariant();
    case Qt::FontRole: {
        // A copy, so that bold for one row doesn't leak into the shared m_font.
        QFont font = m_font;
        // A group with a running timer below it stands out.
        font.setBold(event->expandable() && event->timerRunning());
        return font;
    }
    case Qt::ForegroundRole:
        return textColor(*event, column);
    case Qt::DecorationRole:
        if (column == TimeColumn && !event->timerImage().isEmpty())
            return ImageLookup::imageNamed(event->timerImage());
        return {};
    case Qt::TextAlignmentRole:
        if (column == TimeColumn)
            return int(Qt::AlignCenter);
        if (column == RateColumn || column == EarningsColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case IdentifierRole:
        return event->uniqueIdentifier();
    case AmountCell::FractionDigitsRole:
        // Quantities and miles are priced to a tenth of a cent; other amounts in the currency's digits.
        if (column == RateColumn && (event->jobEventType() == JobEventGroupSpec::QuantityType || event->jobEventType() == JobEventGroupSpec::MileageType))
            return 3;
        return {};
    default:
        return {};
    }
}

QVariant JobEventListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    // Unlike the titles, these identifiers don't change with the translation or with setTitles().
    if (role == PersistentColumnsKeeper::ColumnIdentifierRole)
        return Identifiers[section];
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case StartDateColumn:
        return tr("Date");
    case NameColumn:
        return m_nameTitle;
    case TimeColumn:
        return m_timeTitle;
    case RateColumn:
        return tr("Rate");
    case EarningsColumn:
        return tr("Earnings");
    case NotesColumn:
        return tr("Notes");
    case EndDateColumn:
        return tr("End Date");
    case ContactColumn:
        return tr("Contact");
    default:
        return {};
    }
}

Qt::ItemFlags JobEventListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // What a row allows depends on which callbacks are set: without an edit handler it is
    // read-only, and without m_drag.write it neither drags nor accepts drops.
    if (m_editHandler)
        flags |= Qt::ItemIsEditable;
    if (m_drag.write)
        flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return flags;
}

QStringList JobEventListModel::mimeTypes() const
{
    return {JobEventPasteboard::MimeType, ProjectListDragAndDrop::QuickTimerEventsMimeType, SubsystemEntries::AppUseLogSummaryMimeType,
            SubsystemEntries::AppUseLogItemsMimeType};
}

// Qt's views pass one index per selected cell, so a row may turn up several times; events already
// collected are skipped. Returning null means there is nothing to drag.
QMimeData *JobEventListModel::mimeData(const QModelIndexList &indexes) const
{
    if (!m_drag.write)
        return nullptr;
    // One entry a row, in the order the rows were chosen.
    QList<JobEventGroupSpecPtr> rows;
    for (const QModelIndex &index : indexes) {
        const JobEventGroupSpecPtr event = item(index);
        if (event && !rows.contains(event))
            rows.append(event);
    }
    return rows.isEmpty() ? nullptr : m_drag.write(rows);
}

bool JobEventListModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent) const
{
    // The same callback serves the trial and the real drop; the last argument is false here and
    // true in dropMimeData(). The target event is null when the position is not on or inside a
    // row.
    return m_drag.drop && data && m_drag.drop(data, item(parent), row, false);
}

bool JobEventListModel::dropMimeData(const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent)
{
    // The rows change when the service's pushes come back.
    return m_drag.drop && data && m_drag.drop(data, item(parent), row, true);
}

// Hands the event, the column and the editor's value to the handler and returns its verdict. The
// model stores nothing and emits no dataChanged here.
bool JobEventListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const JobEventGroupSpecPtr event = item(index);
    if (role != Qt::EditRole || !event || !m_editHandler)
        return false;
    // The row changes when the service's copy comes back.
    return m_editHandler(event, index.column(), value);
}
