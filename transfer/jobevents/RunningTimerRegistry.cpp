/*
 * Tracks the job event copies whose timers run here and keeps their list, their lookup table and
 * the idle watch in step. A started copy enters through insertInRunningTimers and leaves through
 * removeInRunningTimers, both of which post a notification for the status menu. updateServer sends
 * the times of the copies still registered, so a stopping timer has to call it before it
 * unregisters. Quick timers are not stored here, but they count when deciding whether the idle
 * watch may stop.
 */
#include "transfer/jobevents/RunningTimerRegistry.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/ConnectionHooks.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
const QString UpdateStatusMenuItem = u"updateStatusMenuItem"_s;
const QString IdleTimeValue = u"IdleTimeValue"_s;
} // namespace

TimedJobEventSpecPtr RunningTimerRegistry::lastObject() const
{
    // The hash may be empty, and its begin iterator must not be read then.
    return m_table.isEmpty() ? nullptr : m_table.cbegin().value();
}

TimedJobEventSpecPtr RunningTimerRegistry::jobEventForId(const QString &identifier) const
{
    return m_table.value(identifier);
}

TimedJobEventSpecPtr RunningTimerRegistry::jobEventFromAllTimersForId(const QString &identifier) const
{
    // Entries here outlive the timer: removeInRunningTimers leaves this table alone, so a stopped
    // copy can still be found and stays alive.
    return m_allTimers.value(identifier);
}

void RunningTimerRegistry::insertInRunningTimers(const TimedJobEventSpecPtr &jobEvent, qsizetype index)
{
    if (!jobEvent)
        return;
    // An event runs once: a second copy of it replaces the first, which would otherwise
    // tick on unseen.
    if (const TimedJobEventSpecPtr previous = m_table.value(jobEvent->uniqueIdentifier())) {
        // Registering the same object again must not stop its own ticking.
        if (previous != jobEvent)
            previous->invalidateTimer();
        m_runningTimers.removeOne(previous);
    }
    // Checked after the removal above, which may have shortened the list: replacing the sole copy
    // at index 1 finds a size of 0, so the index becomes 0.
    if (index < 0 || index > m_runningTimers.size())
        index = m_runningTimers.size();
    m_runningTimers.insert(index, jobEvent);
    m_table.insert(jobEvent->uniqueIdentifier(), jobEvent);
    m_allTimers.insert(jobEvent->uniqueIdentifier(), jobEvent);
    startMonitoring();
    NotificationCenter::defaultCenter().post(UpdateStatusMenuItem, this);
}

void RunningTimerRegistry::removeInRunningTimers(const TimedJobEventSpecPtr &jobEvent, qsizetype)
{
    if (!jobEvent)
        return;
    // Looked up by identifier, since the caller may hold a different copy of the same event than
    // the registered one.
    const TimedJobEventSpecPtr registered = m_table.take(jobEvent->uniqueIdentifier());
    if (registered)
        m_runningTimers.removeOne(registered);
    stopMonitoringUnlessTimersRun();
    NotificationCenter::defaultCenter().post(UpdateStatusMenuItem, this);
}

void RunningTimerRegistry::updateServer()
{
    if (m_table.isEmpty())
        return;
    const ConnectionHooks &connection = ConnectionHooks::current();
    const QList<JobEventGroupSpecPtr> events(m_runningTimers.cbegin(), m_runningTimers.cend());
    if (connection.updateTimeForJobEventsOnServer(JobEventSpecFactory::dataWithJobEvents(events)))
        return;
    // One answer covers them all: each is sent again alone to find the refused ones. None of
    // a refused timer's time would be kept, so it stops and leaves the registry, and the
    // list, which takes a running copy's time over the stored one, shows the stored time.
    const QList<TimedJobEventSpecPtr> running = m_runningTimers;
    // Walks a snapshot, because removeInRunningTimers below changes m_runningTimers.
    for (const TimedJobEventSpecPtr &copy : running) {
        if (connection.updateTimeForJobEventsOnServer(JobEventSpecFactory::dataWithJobEvents({copy})))
            continue;
        copy->setTimerRunning(false);
        copy->invalidateTimer();
        removeInRunningTimers(copy, -1);
    }
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, QCoreApplication::translate("RunningTimerRegistry", "Time Not Saved"),
                                              QCoreApplication::translate("RunningTimerRegistry",
                                                                          "Juvo Server did not take the time of a running timer: your permissions do not "
                                                                          "allow changes to that job event, or it is no longer there. Its timer stopped, "
                                                                          "and the job events show the time the server keeps."));
    InterfaceHooks::current().refreshJobEvents();
}

void RunningTimerRegistry::stopAllTimers(QObject *sender)
{
    // Each stop unregisters its copy, so walk a snapshot.
    const QList<TimedJobEventSpecPtr> running = m_runningTimers;
    for (const TimedJobEventSpecPtr &jobEvent : running)
        jobEvent->stopTimer(sender);
    // Quick timers have no entry in the list above, so they need their own stop.
    stopAllQuickTimers();
    NotificationCenter::defaultCenter().post(UpdateStatusMenuItem, this);
}

void RunningTimerRegistry::startMonitoring()
{
    // Read at each start, so a changed threshold counts from the next timer on.
    startIdleMonitoring(Defaults::standard().floatForKey(IdleTimeValue));
}

void RunningTimerRegistry::stopMonitoringUnlessTimersRun()
{
    if (!anyTimerRunning())
        stopIdleMonitoring();
}

// Does nothing by default; a registry that watches for idle time overrides this and its
// counterpart.
void RunningTimerRegistry::startIdleMonitoring(float) { }

void RunningTimerRegistry::stopIdleMonitoring() { }

void RunningTimerRegistry::stopAllQuickTimers()
{
    if (m_quickTimers)
        m_quickTimers->stopAllQuickTimers();
}
