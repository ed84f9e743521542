#include "timing/idle/ZYRIdleTime.h"

#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "panes/PaneImages.h"
#include "timing/TimingLogging.h"
#include "timing/desktop/IdleSource.h"
#include "timing/idle/TimersRunningSheet.h"
#include "timing/quick/QuickTimerList.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString IdleTimeValue = u"IdleTimeValue"_s;
const QString IdleTimeChanged = u"IdleTimeChanged"_s;

QString clockText(int hours, int minutes)
{
    return QString::asprintf("%d:%.2d", hours, minutes);
}

} // namespace

QString ZYRIdleTime::RunningTimer::identifier() const
{
    return jobEvent ? jobEvent->uniqueIdentifier() : quickTimer->uniqueIdentifier();
}

QString ZYRIdleTime::RunningTimer::name() const
{
    return jobEvent ? jobEvent->nameWithProjectAndClientNames() : quickTimer->menuItemTitle();
}

uint ZYRIdleTime::RunningTimer::hours() const
{
    return jobEvent ? jobEvent->hours() : quickTimer->hours();
}

uint ZYRIdleTime::RunningTimer::minutes() const
{
    return jobEvent ? jobEvent->minutes() : quickTimer->minutes();
}

ZYRIdleTime::ZYRIdleTime(QuickTimerList &quickTimers, std::unique_ptr<IdleSource> source, bool singleUser, std::function<QWidget *()> mainWindow)
    : m_quickTimers(quickTimers)
    , m_source(std::move(source))
    , m_mainWindow(std::move(mainWindow))
{
    setQuickTimers(&quickTimers);
    m_monitor.setInterval(1000);
    connect(&m_monitor, &QTimer::timeout, this, &ZYRIdleTime::checkForInput);
    m_idleTimer.setInterval(60'000);
    connect(&m_idleTimer, &QTimer::timeout, this, &ZYRIdleTime::userWasIdle);
    m_updateServerTimer.setInterval(singleUser ? 60'000 : 180'000);
    connect(&m_updateServerTimer, &QTimer::timeout, this, [this] { updateServer(); });
    m_updateServerTimer.start();
    m_waitForDialogs.setInterval(250);
    connect(&m_waitForDialogs, &QTimer::timeout, this, &ZYRIdleTime::showSheet);
    NotificationCenter::defaultCenter().addObserver(this, IdleTimeChanged, nullptr, [this](const Notification &) { changeIdleTime(); });
    qCInfo(lcTiming).noquote() << "idle time from" << m_source->name();
}

ZYRIdleTime::~ZYRIdleTime()
{
    setQuickTimers(nullptr);
    delete m_sheet;
}

QList<ZYRIdleTime::RunningTimer> ZYRIdleTime::allRunningTimers() const
{
    QList<RunningTimer> timers;
    for (const TimedJobEventSpecPtr &jobEvent : runningTimers())
        timers.append({jobEvent, nullptr});
    for (const QuickTimerEventPtr &quickTimer : m_quickTimers.runningTimers())
        timers.append({nullptr, quickTimer});
    return timers;
}

QList<QAction *> ZYRIdleTime::menuItemsOfRunningTimers(QObject *parent) const
{
    auto *title = new QAction(tr("Other Running Timers:"), parent);
    title->setEnabled(false);
    QList<QAction *> items{title};
    for (const TimedJobEventSpecPtr &jobEvent : runningTimers()) {
        QString name = jobEvent->nameWithProjectAndClientNames();
        auto *item = new QAction(PaneImages::timerImage(), name.replace(u'&', u"&&"_s), parent);
        connect(item, &QAction::triggered, item, [weak = std::weak_ptr<TimedJobEventSpec>(jobEvent)] {
            if (const TimedJobEventSpecPtr running = weak.lock())
                running->stopTimer(nullptr);
        });
        items.append(item);
    }
    return items;
}

void ZYRIdleTime::startIdleMonitoring(float threshold)
{
    beginMonitoringIdleTime(threshold);
}

void ZYRIdleTime::stopIdleMonitoring()
{
    stopMonitoring();
}

void ZYRIdleTime::beginMonitoringIdleTime(float threshold)
{
    if (!anyTimerRunning() || threshold == 0) {
        stopMonitoring();
        return;
    }
    m_idleTime = threshold;
    m_idleTimeExceeded = false;
    m_sheetDown = false;
    m_source->inputSinceLastSample();
    m_monitor.start();
    m_idleTimer.stop();
    m_hours = 0;
    m_minutes = 0;
}

void ZYRIdleTime::stopMonitoring()
{
    m_monitor.stop();
    m_idleTimer.stop();
}

void ZYRIdleTime::changeIdleTime()
{
    const float value = Defaults::standard().floatForKey(IdleTimeValue);
    if (value == 0)
        stopMonitoring();
    else
        m_idleTime = value;
}

void ZYRIdleTime::checkForInput()
{
    if (m_sheetDown || !m_monitor.isActive())
        return;
    if (!m_source->inputSinceLastSample()) {
        if (!m_idleTimer.isActive())
            m_idleTimer.start();
        return;
    }
    m_idleTimer.stop();
    if (m_idleTimeExceeded) {
        m_sheetDown = true;
        openWindow();
    } else {
        m_hours = 0;
        m_minutes = 0;
    }
}

void ZYRIdleTime::userWasIdle()
{
    if (m_sheetDown)
        return;
    if (++m_minutes > 59) {
        m_minutes = 0;
        ++m_hours;
    }
    m_idleTimeExceeded = float(m_hours * 60 + m_minutes) >= m_idleTime;
}

ZYRIdleTime::State ZYRIdleTime::state() const
{
    if (!m_monitor.isActive())
        return State::Off;
    if (m_sheetDown)
        return State::SheetUp;
    if (!m_idleTimer.isActive())
        return State::Sampling;
    return m_idleTimeExceeded ? State::Exceeded : State::Counting;
}

TimersRunningSheet *ZYRIdleTime::sheet() const
{
    return m_sheet;
}

void ZYRIdleTime::openWindow()
{
    m_sheetDown = true;
    if (!m_sheet) {
        m_sheet = new TimersRunningSheet(*this, m_mainWindow ? m_mainWindow() : nullptr);
        connect(m_sheet, &TimersRunningSheet::ended, this, &ZYRIdleTime::sheetDidEnd);
    }
    m_sheet->setIdleTimeText(clockText(m_hours, m_minutes));
    m_sheet->reloadData();
    showSheet();
}

void ZYRIdleTime::showSheet()
{
    // Another dialog keeps its session: the sheet waits until it closes.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != m_sheet) {
        m_waitForDialogs.start();
        return;
    }
    m_waitForDialogs.stop();
    if (!m_sheet || m_sheet->isVisible())
        return;
    if (QWidget *window = m_sheet->parentWidget()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    m_sheet->open();
}

void ZYRIdleTime::sheetDidEnd(const QStringList &checkedIdentifiers)
{
    const Time idle{m_hours, m_minutes};
    for (const RunningTimer &timer : allRunningTimers()) {
        if (!checkedIdentifiers.contains(timer.identifier()))
            continue;
        const Time left = timeLessIdle({int(timer.hours()), int(timer.minutes())}, idle);
        const QString text = clockText(left.hours, left.minutes);
        if (timer.quickTimer) {
            timer.quickTimer->setHours(uint(left.hours));
            timer.quickTimer->setMinutes(uint(left.minutes));
            timer.quickTimer->setJobEventTime(text);
        } else {
            timer.jobEvent->setHours(uint(left.hours));
            timer.jobEvent->setMinutes(left.minutes);
            InterfaceHooks::current().jobEventListTakeValue(timer.jobEvent->uniqueIdentifier(), {}, {}, text, u"jobEventTime"_s);
        }
    }
    resetTime();
    beginMonitoringIdleTime(Defaults::standard().floatForKey(IdleTimeValue));
    if (m_sheet)
        m_sheet->hide();
}

ZYRIdleTime::Time ZYRIdleTime::timeLessIdle(Time time, Time idle)
{
    const int left = std::max(0, (time.hours * 60 + time.minutes) - (idle.hours * 60 + idle.minutes));
    return {left / 60, left % 60};
}

void ZYRIdleTime::resetTime()
{
    m_idleTimer.stop();
    m_hours = 0;
    m_minutes = 0;
    m_idleTimeExceeded = false;
    // Watching comes back only with a timer that runs: the sheet no longer holds it off.
    m_sheetDown = false;
}
