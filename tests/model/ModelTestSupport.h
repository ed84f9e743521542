#pragma once

#include "foundation/dates/Clock.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/JobEventOwner.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The moment the model tests run at (the tests run in America/New_York).
inline const QDateTime kNow(QDate(2009, 3, 1), QTime(14, 5, 27), Qt::LocalTime);

// Holds the clock at kNow, movable by the test, for the life of the test object.
struct TestClock
{
    FixedClock clock{kNow};
    ScopedHook<Clock> scope{clock};
};

// A project stand-in that records what job events ask of their owner.
class RecordingOwner : public JobEventOwner
{
public:
    void registerJobEvent(JobEventGroup *event) override { registered.append(event); }
    void unregisterJobEvent(JobEventGroup *event) override { unregistered.append(event); }
    bool checkTimerRunning() const override
    {
        for (const JobEventPtr &event : events) {
            if (event->timerRunning())
                return true;
        }
        return false;
    }
    void setTimerRunning(bool running) override { timerStates.append(running); }
    QString projectName() const override { return name; }
    QString projectClientName() const override { return clientName; }

    // Adds a top-level event the way a project does.
    void adopt(const JobEventPtr &event)
    {
        event->setDelegate(this);
        event->setProject(this);
        JobEventGroup::addJobEvent(event.get());
        events.append(event);
    }

    QList<JobEventPtr> events;
    QList<JobEventGroup *> registered;
    QList<JobEventGroup *> unregistered;
    QList<bool> timerStates;
    QString name = QStringLiteral("Website");
    QString clientName = QStringLiteral("Acme");
};
