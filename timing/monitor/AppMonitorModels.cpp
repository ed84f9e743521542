#include "timing/monitor/AppMonitorModels.h"

#include "timing/monitor/ZYRAppMonitorController.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLocale>
#include <QMimeData>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

QString modelText(const char *source)
{
    return QCoreApplication::translate("AppMonitorWindow", source);
}

} // namespace

AppMonitorTreeModel::AppMonitorTreeModel(ZYRAppMonitorController &controller, QObject *parent)
    : QAbstractItemModel(parent)
    , m_controller(controller)
{
    connect(&controller, &ZYRAppMonitorController::treeChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(&controller, &ZYRAppMonitorController::timesChanged, this, &AppMonitorTreeModel::refreshTimes);
}

void AppMonitorTreeModel::refreshTimes()
{
    const int applications = rowCount();
    if (applications == 0)
        return;
    Q_EMIT dataChanged(index(0, TimeColumn), index(applications - 1, TimeColumn), {Qt::DisplayRole});
    if (const ZYRAppMonitorPtr window = m_controller.activeWindowMonitor()) {
        const QModelIndex application = indexOf(window->parent());
        if (const int windows = rowCount(application); windows > 0)
            Q_EMIT dataChanged(index(0, TitleColumn, application), index(windows - 1, TimeColumn, application));
    }
}

ZYRAppMonitorPtr AppMonitorTreeModel::node(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    const auto *parentNode = static_cast<const ZYRAppMonitor *>(index.internalPointer());
    if (!parentNode)
        return m_controller.appMonitors().value(index.row());
    return parentNode->children().value(index.row());
}

QModelIndex AppMonitorTreeModel::indexOf(const ZYRAppMonitorPtr &node) const
{
    if (!node)
        return {};
    if (const ZYRAppMonitorPtr parentNode = node->parent()) {
        const qsizetype row = parentNode->children().indexOf(node);
        return row < 0 ? QModelIndex() : createIndex(int(row), 0, parentNode.get());
    }
    const qsizetype row = m_controller.appMonitors().indexOf(node);
    return row < 0 ? QModelIndex() : createIndex(int(row), 0, nullptr);
}

QModelIndex AppMonitorTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, nullptr);
    return createIndex(row, column, node(parent).get());
}

QModelIndex AppMonitorTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || !child.internalPointer())
        return {};
    const auto *parentNode = static_cast<const ZYRAppMonitor *>(child.internalPointer());
    const QList<ZYRAppMonitorPtr> &applications = m_controller.appMonitors();
    for (qsizetype row = 0; row < applications.size(); ++row) {
        if (applications.at(row).get() == parentNode)
            return createIndex(int(row), 0, nullptr);
    }
    return {};
}

int AppMonitorTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_controller.appMonitors().size());
    if (parent.column() != 0 || parent.internalPointer())
        return 0;
    const ZYRAppMonitorPtr application = node(parent);
    return application ? int(application->children().size()) : 0;
}

int AppMonitorTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant AppMonitorTreeModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ZYRAppMonitorPtr shown = node(index);
    if (!shown)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == TitleColumn ? shown->title() : shown->formattedTime();
    case Qt::DecorationRole:
        if (index.column() == TitleColumn && !shown->scaledImage().isNull())
            return QIcon(QPixmap::fromImage(shown->scaledImage()));
        return {};
    case Qt::FontRole:
        if (shown->active()) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == TimeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case NodeRole:
        return QVariant::fromValue(static_cast<void *>(shown.get()));
    default:
        return {};
    }
}

QVariant AppMonitorTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == TitleColumn ? modelText("Application or Document") : modelText("Time");
}

Qt::ItemFlags AppMonitorTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList AppMonitorTreeModel::mimeTypes() const
{
    return {ZYRAppMonitorController::SummaryMimeType};
}

QMimeData *AppMonitorTreeModel::mimeData(const QModelIndexList &indexes) const
{
    QList<ZYRAppMonitorPtr> nodes;
    for (const QModelIndex &index : indexes) {
        const ZYRAppMonitorPtr dragged = node(index);
        if (dragged && !nodes.contains(dragged))
            nodes.append(dragged);
    }
    return nodes.isEmpty() ? nullptr : m_controller.mimeDataForNodes(nodes);
}

AppUseLogTableModel::AppUseLogTableModel(ZYRAppMonitorController &controller, QObject *parent)
    : QAbstractTableModel(parent)
    , m_controller(controller)
{
    connect(&controller, &ZYRAppMonitorController::treeChanged, this, &AppUseLogTableModel::refresh);
    connect(&controller, &ZYRAppMonitorController::timesChanged, this, [this] {
        const ZYRAppMonitorPtr active = m_controller.activeWindowMonitor();
        if (!active || m_logs.isEmpty())
            return;
        for (const ZYRAppMonitorPtr &shown : std::as_const(m_nodes)) {
            if (shown == active || shown == active->parent()) {
                refresh();
                return;
            }
        }
    });
}

void AppUseLogTableModel::setNodes(const QList<ZYRAppMonitorPtr> &nodes)
{
    m_nodes = nodes;
    refresh();
}

void AppUseLogTableModel::refresh()
{
    QList<ZYRAppUseLogPtr> logs;
    for (const ZYRAppMonitorPtr &shown : std::as_const(m_nodes)) {
        for (const ZYRAppUseLogPtr &log : shown->useLogs()) {
            if (!logs.contains(log))
                logs.append(log);
        }
    }
    if (logs == m_logs) {
        if (!m_logs.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(int(m_logs.size()) - 1, ColumnCount - 1));
        return;
    }
    beginResetModel();
    m_logs = logs;
    endResetModel();
}

int AppUseLogTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_logs.size());
}

int AppUseLogTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AppUseLogTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ZYRAppUseLogPtr &log = m_logs.at(index.row());
    if (role == Qt::TextAlignmentRole && index.column() == TimeColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const QLocale locale;
    switch (index.column()) {
    case StartColumn:
        return locale.toString(log->startDate().toLocalTime(), QLocale::ShortFormat);
    case EndColumn:
        return log->endDate().isValid() ? locale.toString(log->endDate().toLocalTime(), QLocale::ShortFormat) : modelText("In use");
    case TimeColumn:
        return ZYRAppUseLog::formattedDuration(double(log->seconds()));
    default:
        return {};
    }
}

QVariant AppUseLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case StartColumn:
        return modelText("Start");
    case EndColumn:
        return modelText("End");
    case TimeColumn:
        return modelText("Time");
    default:
        return {};
    }
}

Qt::ItemFlags AppUseLogTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList AppUseLogTableModel::mimeTypes() const
{
    return {ZYRAppMonitorController::ItemsMimeType};
}

QMimeData *AppUseLogTableModel::mimeData(const QModelIndexList &indexes) const
{
    QList<ZYRAppUseLogPtr> logs;
    for (const QModelIndex &index : indexes) {
        const ZYRAppUseLogPtr log = m_logs.value(index.row());
        if (log && !logs.contains(log))
            logs.append(log);
    }
    return logs.isEmpty() ? nullptr : m_controller.mimeDataForUseLogs(logs);
}
