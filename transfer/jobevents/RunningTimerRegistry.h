#pragma once

#include "foundation/Hook.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QObject;
class TimedJobEventSpec;

using TimedJobEventSpecPtr = std::shared_ptr<TimedJobEventSpec>;

// The quick timers time tracking keeps beside the running copies, as the registry sees
// them.
class RunningQuickTimers
{
public:
    virtual ~RunningQuickTimers() = default;
    virtual bool anyQuickTimerRunning() const = 0;
    virtual void stopAllQuickTimers() = 0;
};

// The registry of the private copies whose timers run on this client. Time tracking
// installs its own registry, which adds idle-time monitoring, and attaches its quick
// timers; the default keeps the running copies and nothing else.
class RunningTimerRegistry : public Hook<RunningTimerRegistry, RunningTimerRegistry>
{
public:
    virtual ~RunningTimerRegistry() = default;

    qsizetype numberOfTimersRunning() const { return m_table.size(); }
    // Any one running copy (the table keeps no order), or null.
    TimedJobEventSpecPtr lastObject() const;
    TimedJobEventSpecPtr jobEventForId(const QString &identifier) const;
    // Every copy that ran a timer here since the start, by identifier, or null.
    TimedJobEventSpecPtr jobEventFromAllTimersForId(const QString &identifier) const;
    const QList<TimedJobEventSpecPtr> &runningTimers() const { return m_runningTimers; }

    // Registers the running copy at the index (-1 appends) and posts "updateStatusMenuItem".
    void insertInRunningTimers(const TimedJobEventSpecPtr &jobEvent, qsizetype index);
    // Drops the copy registered under the copy's identifier; the index is not used.
    void removeInRunningTimers(const TimedJobEventSpecPtr &jobEvent, qsizetype index);
    // Sends the running copies' times to the data service when any timer runs. Should the
    // service refuse any (the user's rules keep the event as it is), their timers stop, the
    // user is told and the job event list shows the stored times again.
    void updateServer();
    // Stops every running copy and every quick timer.
    void stopAllTimers(QObject *sender);
    virtual void stopAllQuickTimers();

    // The quick timers whose runs count as timers running; not owned, null forgets them.
    void setQuickTimers(RunningQuickTimers *timers) { m_quickTimers = timers; }
    RunningQuickTimers *quickTimers() const { return m_quickTimers; }
    bool anyTimerRunning() const { return !m_table.isEmpty() || (m_quickTimers && m_quickTimers->anyQuickTimerRunning()); }
    // Idle watching follows the timers of both kinds: a quick timer's start (re)starts it,
    // and it stops once no timer of either kind runs.
    void startMonitoring();
    void stopMonitoringUnlessTimersRun();

protected:
    // Idle-time monitoring, with the threshold in minutes from the "IdleTimeValue" default.
    virtual void startIdleMonitoring(float threshold);
    virtual void stopIdleMonitoring();

private:
    QList<TimedJobEventSpecPtr> m_runningTimers;
    QHash<QString, TimedJobEventSpecPtr> m_table;
    QHash<QString, TimedJobEventSpecPtr> m_allTimers;
    RunningQuickTimers *m_quickTimers = nullptr;
};
