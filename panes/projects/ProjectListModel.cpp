/*
 * Presents a list of shared project copies as a flat Qt table and turns what the user does in it
 * into calls to handlers set from outside. Reading runs from data() through displayValue() and the
 * column table, whose identifiers double as the keys read from each copy. An edit goes the other
 * way: setData() passes row, key and value to the edit handler and leaves the list alone, so the
 * cell changes when a newer copy is put into the list. The methods that change the list announce
 * it through Qt's model signals, which keeps views in step.
 */
#include "panes/projects/ProjectListModel.h"

#include "controls/drawing/Drawing.h"
#include "controls/shared/ImageLookup.h"
#include "controls/tables/PersistentColumnsKeeper.h"
#include "foundation/numbers/CurrencyText.h"
#include "panes/DraggedProjects.h"
#include "panes/projects/ProjectListDragAndDrop.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QPalette>

using namespace Qt::StringLiterals;

namespace {

struct ColumnInfo
{
    QString identifier;
    const char *title;
};

const ColumnInfo &columnInfo(int column)
{
    // The entries follow the order of the Column enum, since the column number is the position:
    // DueDateColumn is 4 and finds projectDueDate. Adding or moving an enum value needs the same
    // change here. The lookup below has no range check, so callers test the column first.
    static const ColumnInfo columns[ProjectListModel::ColumnCount] = {
        {u"projectName"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Project")},
        {u"projectNumber"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Number")},
        {u"projectNotes"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Notes")},
        {u"projectStartDate"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Start")},
        {u"projectDueDate"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Due")},
        {u"projectStatus"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Status")},
        {u"projectCompleteStatus"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Complete")},
        {u"projectPaidStatus"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Paid")},
        {u"projectInvoiced"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Invoiced")},
        {u"projectTime"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Time")},
        {u"projectEstimate"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Estimate")},
        {u"projectBalance"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Balance")},
        {u"projectEarnings"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Earnings")},
        {u"clientIdentifier"_s, QT_TRANSLATE_NOOP("ProjectListModel", "Client")},
    };
    return columns[column];
}

bool isCheckColumn(int column)
{
    return column == ProjectListModel::CompleteColumn || column == ProjectListModel::PaidColumn || column == ProjectListModel::InvoicedColumn;
}

bool isAmountColumn(int column)
{
    return column == ProjectListModel::EstimateColumn || column == ProjectListModel::BalanceColumn || column == ProjectListModel::EarningsColumn;
}

// Typed in place: what the user may change from the table itself.
bool isEditableColumn(int column)
{
    return column != ProjectListModel::ClientColumn && column != ProjectListModel::TimeColumn && !isAmountColumn(column) && !isCheckColumn(column);
}

// A value other than 0 and 1, such as 2 or -1, gives the partial mark.
Qt::CheckState checkState(int value)
{
    if (value == 0)
        return Qt::Unchecked;
    return value == 1 ? Qt::Checked : Qt::PartiallyChecked;
}

} // namespace

ProjectListModel::ProjectListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString ProjectListModel::columnIdentifier(int column)
{
    return column >= 0 && column < ColumnCount ? columnInfo(column).identifier : QString();
}

int ProjectListModel::columnForIdentifier(const QString &identifier)
{
    for (int column = 0; column < ColumnCount; ++column) {
        if (columnInfo(column).identifier == identifier)
            return column;
    }
    return -1;
}

QString ProjectListModel::shortDateText(const QDateTime &date)
{
    // Converted to local time before the day is taken: 23:30 UTC on the 4th is the 5th for a user
    // two hours ahead.
    return date.isValid() ? QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat) : QString();
}

// The position in the list is the stored status number, which displayValue() and
// ProjectStatusDelegate rely on, so the names may not change places: 1 is Closed, 3 is Canceled.
QStringList ProjectListModel::statusNames()
{
    return {tr("Open"), tr("Closed"), tr("On Hold"), tr("Canceled")};
}

int ProjectListModel::rowOf(const QString &identifier) const
{
    // Reads each pointer without a null test, so the list may hold no null copy. The first of two
    // equal identifiers wins.
    for (int row = 0; row < m_projects.size(); ++row) {
        if (m_projects.at(row)->uniqueIdentifier() == identifier)
            return row;
    }
    return -1;
}

void ProjectListModel::setProjects(const QList<ProjectSpecPtr> &projects)
{
    // A reset makes views drop their selection and persistent indexes; reorder() is the way to
    // keep them.
    beginResetModel();
    m_projects = projects;
    endResetModel();
}

void ProjectListModel::appendProject(const ProjectSpecPtr &project)
{
    // First and last are both the size before the append: with 3 rows listed the new one is row 3.
    // The announcement has to come before the list grows.
    beginInsertRows({}, int(m_projects.size()), int(m_projects.size()));
    m_projects.append(project);
    endInsertRows();
}

void ProjectListModel::removeProjectAt(int row)
{
    if (row < 0 || row >= m_projects.size())
        return;
    beginRemoveRows({}, row, row);
    m_projects.removeAt(row);
    endRemoveRows();
}

void ProjectListModel::replaceProjectAt(int row, const ProjectSpecPtr &project)
{
    if (row < 0 || row >= m_projects.size())
        return;
    m_projects[row] = project;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void ProjectListModel::reorder(const QList<ProjectSpecPtr> &ordered)
{
    // Sent before the indexes are collected, because selection models create persistent indexes in
    // answer to this signal, and those must be moved as well.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<ProjectSpecPtr> moved;
    // Row numbers lose their meaning once the list is replaced, so the copy behind each index is
    // remembered instead.
    for (const QModelIndex &each : before)
        moved.append(m_projects.at(each.row()));
    m_projects = ordered;
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i) {
        // With A, B, C listed and B selected, the order C, A, B finds B at row 2, and its index
        // moves from 1 to 2. The search compares pointers, so the new list must hold the very same
        // copies; one that is absent gets an invalid index and leaves the selection.
        const int row = int(m_projects.indexOf(moved.at(i)));
        after.append(row < 0 ? QModelIndex() : index(row, before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ProjectListModel::refreshAll()
{
    if (!m_projects.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_projects.size()) - 1, ColumnCount - 1));
}

int ProjectListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_projects.size());
}

int ProjectListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProjectListModel::displayValue(const ProjectSpec &project, int column) const
{
    switch (column) {
    case StartDateColumn:
        return shortDateText(project.projectStartDate());
    case DueDateColumn:
        return shortDateText(project.projectDueDate());
    case StatusColumn: {
        const QStringList names = statusNames();
        // A status outside the names, say 4, shows an empty cell.
        return project.projectStatus() >= 0 && project.projectStatus() < names.size() ? names.at(project.projectStatus()) : QString();
    }
    case EstimateColumn:
        return localizedString(Decimal::fromDouble(project.projectEstimate()));
    case BalanceColumn:
        return localizedString(Decimal::fromDouble(project.projectBalance()));
    case EarningsColumn:
        return localizedString(Decimal::fromDouble(project.projectEarnings()));
    case ClientColumn:
        return project.clientName();
    case CompleteColumn:
    case PaidColumn:
    case InvoicedColumn:
        // No text beside the box; data() answers the mark itself under Qt::CheckStateRole.
        return {};
    case NotesColumn:
        // A row shows one line; the whole text is in the notes pane.
        return project.valueForKey(columnIdentifier(column)).toString().section(u'\n', 0, 0);
    default:
        return project.valueForKey(columnIdentifier(column));
    }
}

QVariant ProjectListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ProjectSpec &project = *m_projects.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return displayValue(project, column);
    case Qt::EditRole:
        // The key of this column is the client's identifier, so the name is returned here in its
        // place.
        if (column == ClientColumn)
            return project.clientName();
        return project.valueForKey(columnIdentifier(column));
    case Qt::CheckStateRole:
        if (isCheckColumn(column))
            return checkState(project.valueForKey(columnIdentifier(column)).toInt());
        return {};
    // Each cell looks at one figure: with earnings of -50 and a balance of 20 the whole row is red
    // except for its balance cell.
    case Qt::ForegroundRole:
        // Losses in red: a project's negative earnings on its row, a negative balance in
        // its own cell.
        if (column == BalanceColumn ? project.projectBalance() < 0 : project.projectEarnings() < 0)
            return QBrush(Drawing::readableOn(QColor(0xc8, 0x1e, 0x1e), QGuiApplication::palette().color(QPalette::Base)));
        return {};
    case Qt::FontRole:
        if (project.timerRunning()) {
            // Only the weight is set, so the delegate keeps the family and size of the view's
            // font.
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::DecorationRole: {
        const QString image = column == DueDateColumn ? project.projectStatusImage() : column == EstimateColumn ? project.projectEstimateImage() : QString();
        return image.isEmpty() ? QVariant() : QVariant(ImageLookup::imageNamed(image));
    }
    case Qt::TextAlignmentRole:
        if (isAmountColumn(column) || column == TimeColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (isCheckColumn(column))
            return QVariant::fromValue(Qt::AlignCenter);
        return {};
    case IdentifierRole:
        return project.uniqueIdentifier();
    default:
        return {};
    }
}

QVariant ProjectListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return tr(columnInfo(section).title);
    if (role == PersistentColumnsKeeper::ColumnIdentifierRole)
        return columnInfo(section).identifier;
    return {};
}

Qt::ItemFlags ProjectListModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (isEditableColumn(index.column()))
        flags |= Qt::ItemIsEditable;
    // Paid and invoiced follow the project's job events and documents.
    if (index.column() == CompleteColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// True means that the edit was handed over, not that it was stored: neither m_projects nor
// dataChanged is touched here. Without a handler every edit is refused.
bool ProjectListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_edit)
        return false;
    const int column = index.column();
    QVariant sent = value;
    // The view sends Qt::Checked, which is 2, while checkState() reads 1 as checked; so 2 goes out
    // as 1 and any other state as 0.
    if (role == Qt::CheckStateRole && column == CompleteColumn)
        sent = value.toInt() == Qt::Checked ? 1 : 0;
    else if (role != Qt::EditRole || !isEditableColumn(column))
        return false;
    // The row shows the new value once the service's copy comes back.
    m_edit(index.row(), columnIdentifier(column), sent);
    return true;
}

QHash<int, QByteArray> ProjectListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(IdentifierRole, "identifier");
    return names;
}

QStringList ProjectListModel::mimeTypes() const
{
    return {DraggedProjects::MimeType, ProjectListDragAndDrop::QuickTimerEventsMimeType};
}

QMimeData *ProjectListModel::mimeData(const QModelIndexList &indexes) const
{
    // A selected row arrives as one index for each of its cells, up to 14, so each row number is
    // gathered once. Sorting then puts the dragged projects in table order, whatever order they
    // were selected in.
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    QList<ProjectSpecPtr> dragged;
    for (int row : std::as_const(rows))
        dragged.append(m_projects.at(row));
    return DraggedProjects::write(dragged);
}

// Qt reports a drop on an item as row -1 with the item as parent. Over the empty area the parent
// is invalid, its row is -1, and project(-1) gives null, which refuses the drop.
bool ProjectListModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent) const
{
    // Only onto a project's row, never between rows.
    return data && row == -1 && project(parent.row()) && ProjectListDragAndDrop::canDropOnProject(*data);
}

bool ProjectListModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // Zero events filed counts as a refused drop, and the drop handler is not told. The project
    // needs no null test, since canDropMimeData() has just found it.
    if (ProjectListDragAndDrop::fileQuickTimerEvents(*data, project(parent.row())->uniqueIdentifier()) == 0)
        return false;
    if (m_dropped)
        m_dropped();
    return true;
}
