#include "timing/idle/TimersRunningSheet.h"

#include "foundation/objects/NotificationCenter.h"
#include "timing/idle/ZYRIdleTime.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

TimersRunningModel::TimersRunningModel(const ZYRIdleTime &timers, QObject *parent)
    : QAbstractTableModel(parent)
    , m_timers(timers)
{
}

int TimersRunningModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TimersRunningModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TimersRunningModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = m_rows.at(index.row());
    if (index.column() == IsSelected)
        return role == Qt::CheckStateRole ? QVariant(m_checked.contains(row.identifier) ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    return index.column() == Name ? row.name : row.time;
}

bool TimersRunningModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() != IsSelected || role != Qt::CheckStateRole)
        return false;
    const QString identifier = m_rows.at(index.row()).identifier;
    if (value.value<Qt::CheckState>() == Qt::Checked)
        m_checked.insert(identifier);
    else
        m_checked.remove(identifier);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TimersRunningModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | (index.column() == IsSelected ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
}

QVariant TimersRunningModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name:
        return tr("Timer");
    case Time:
        return tr("Time");
    default:
        return QString();
    }
}

void TimersRunningModel::reload()
{
    QList<Row> rows;
    QSet<QString> running;
    for (const ZYRIdleTime::RunningTimer &timer : m_timers.allRunningTimers()) {
        rows.append({timer.identifier(), timer.name(), timer.jobEvent ? timer.jobEvent->jobEventTime() : timer.quickTimer->jobEventTime()});
        running.insert(timer.identifier());
    }
    const bool sameRows = rows.size() == m_rows.size()
        && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(), [](const Row &a, const Row &b) { return a.identifier == b.identifier; });
    m_checked.intersect(running);
    if (sameRows) {
        // A tick changes the times only: only the cells that changed are drawn again.
        const auto changedRange = [&rows, this](auto field) {
            qsizetype first = -1;
            qsizetype last = -1;
            for (qsizetype row = 0; row < rows.size(); ++row) {
                if (rows.at(row).*field != m_rows.at(row).*field) {
                    first = first < 0 ? row : first;
                    last = row;
                }
            }
            return std::pair{int(first), int(last)};
        };
        const auto [firstName, lastName] = changedRange(&Row::name);
        const auto [firstTime, lastTime] = changedRange(&Row::time);
        m_rows = rows;
        if (firstName >= 0)
            Q_EMIT dataChanged(index(firstName, Name), index(lastName, Name), {Qt::DisplayRole});
        if (firstTime >= 0)
            Q_EMIT dataChanged(index(firstTime, Time), index(lastTime, Time), {Qt::DisplayRole});
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

QStringList TimersRunningModel::checkedIdentifiers() const
{
    QStringList checked;
    for (const Row &row : m_rows) {
        if (m_checked.contains(row.identifier))
            checked.append(row.identifier);
    }
    return checked;
}

TimersRunningSheet::TimersRunningSheet(const ZYRIdleTime &timers, QWidget *parent)
    : QDialog(parent)
    , m_model(timers)
    , m_tableView(new QTableView(this))
    , m_acceptMinutesField(new QLabel(this))
{
    setObjectName(u"TimersRunning"_s);
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(tr("Idle Time"));
    auto *layout = new QVBoxLayout(this);
    auto *message = new QLabel(tr("You have been away from the computer. Check the timers that should not count the idle time:"), this);
    message->setWordWrap(true);
    layout->addWidget(message);
    m_acceptMinutesField->setObjectName(u"acceptMinutesField"_s);
    layout->addWidget(m_acceptMinutesField);
    m_tableView->setModel(&m_model);
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setSectionResizeMode(TimersRunningModel::Name, QHeaderView::Stretch);
    m_tableView->horizontalHeader()->setSectionResizeMode(TimersRunningModel::IsSelected, QHeaderView::ResizeToContents);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_tableView);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Take Off Idle Time"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // However it ends, Escape included.
    connect(this, &QDialog::finished, this, [this] { Q_EMIT ended(m_model.checkedIdentifiers()); });
    // Every running quick timer ticks on its own: the ticks of one turn of the event loop
    // reload the rows once.
    NotificationCenter::defaultCenter().addObserver(this, u"updateStatusMenuItem"_s, nullptr, [this](const Notification &) {
        if (!isVisible() || m_reloadScheduled)
            return;
        m_reloadScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_reloadScheduled = false;
            if (isVisible())
                reloadData();
        });
    });
    resize(420, 260);
}

void TimersRunningSheet::setIdleTimeText(const QString &text)
{
    m_acceptMinutesField->setText(tr("Idle time: %1").arg(text));
}

void TimersRunningSheet::reloadData()
{
    m_model.reload();
}
