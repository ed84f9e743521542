#pragma once

#include "timing/quick/QuickTimerEvent.h"
#include "transfer/jobevents/RunningTimerRegistry.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class IdleSource;
class QAction;
class QWidget;
class QuickTimerList;
class TimersRunningSheet;

// The registry of the timers that run in this client, with idle watching: while a timer
// of either kind runs and the "IdleTimeValue" default is not 0, it samples the session
// every second and counts the minutes without input; when the user comes back after the
// threshold, the sheet "TimersRunning" asks which timers lose the idle time. It also
// pushes the running copies' times to the data service every 60 s (single-user) or 180 s.
class ZYRIdleTime
    : public QObject
    , public RunningTimerRegistry
{
    Q_OBJECT

public:
    enum class State {
        Off, // no sampling
        Sampling, // sampling, nothing counted
        Counting, // idle minutes are being counted
        Exceeded, // counting, the threshold reached
        SheetUp, // the sheet is up or waits to come up: nothing is sampled
    };
    Q_ENUM(State)

    // A running timer as the sheet lists it: a job event copy or a quick timer.
    struct RunningTimer
    {
        TimedJobEventSpecPtr jobEvent;
        QuickTimerEventPtr quickTimer;
        QString identifier() const;
        QString name() const;
        uint hours() const;
        uint minutes() const;
    };

    // Attaches the quick timers; the main window is where the sheet comes down.
    ZYRIdleTime(QuickTimerList &quickTimers, std::unique_ptr<IdleSource> source, bool singleUser, std::function<QWidget *()> mainWindow);
    ~ZYRIdleTime() override;

    // The running job event copies in start order, then the running quick timers.
    QList<RunningTimer> allRunningTimers() const;
    // "Other Running Timers:" (disabled), then one item a running copy, which stops it.
    QList<QAction *> menuItemsOfRunningTimers(QObject *parent) const;
    int updateServerPeriod() const { return m_updateServerTimer.interval() / 1000; }

    // Idle watching with the threshold in minutes: starts afresh while a timer runs and
    // the threshold is not 0, else stops.
    void beginMonitoringIdleTime(float threshold);
    void stopMonitoring();
    // "IdleTimeChanged": 0 stops watching; another value becomes the threshold.
    void changeIdleTime();

    // One sample of the session (every second) and one idle minute (every 60 s); public
    // so that tests drive them without waiting.
    void checkForInput();
    void userWasIdle();

    State state() const;
    int hours() const { return m_hours; }
    int minutes() const { return m_minutes; }
    float idleTime() const { return m_idleTime; }
    // The sheet while it is up or waits for an open dialog to close; else null.
    TimersRunningSheet *sheet() const;

    // Shows the sheet once no other dialog is open; it never ends another's.
    void openWindow();
    // The end of the sheet: the counted idle time comes off the timers checked on it,
    // then the count starts again.
    void sheetDidEnd(const QStringList &checkedIdentifiers);

    struct Time
    {
        int hours = 0;
        int minutes = 0;
    };
    // The time of a timer less the idle time; never below 0:00.
    static Time timeLessIdle(Time time, Time idle);

protected:
    void startIdleMonitoring(float threshold) override;
    void stopIdleMonitoring() override;

private:
    void resetTime();
    void showSheet();

    QuickTimerList &m_quickTimers;
    std::unique_ptr<IdleSource> m_source;
    std::function<QWidget *()> m_mainWindow;
    QTimer m_monitor;
    QTimer m_idleTimer;
    QTimer m_updateServerTimer;
    QTimer m_waitForDialogs;
    QPointer<TimersRunningSheet> m_sheet;
    int m_hours = 0;
    int m_minutes = 0;
    float m_idleTime = 0;
    bool m_idleTimeExceeded = false;
    bool m_sheetDown = false;
};
