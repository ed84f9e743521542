#pragma once

#include <QString>

#include <optional>

class JobEventGroup;

// What a job event asks of the object above it: its project, or the group it was
// inserted into after loading. A group answers by passing each request upward, so an
// event at any depth reaches its project. Job events hold their owner without owning
// it; an owner detaches its events (setDelegate and setProject with null) before it
// goes.
class JobEventOwner
{
public:
    virtual ~JobEventOwner();

    // Enters an event into the owner's own registry of job events.
    virtual void registerJobEvent(JobEventGroup *event) = 0;
    // Takes an event out of that registry (the event left its group).
    virtual void unregisterJobEvent(JobEventGroup *event) = 0;
    // Whether a timer runs on any event below the owner, computed afresh.
    virtual bool checkTimerRunning() const = 0;
    // Takes the owner's new timer state and passes it on upward.
    virtual void setTimerRunning(bool running) = 0;
    // The names of the project and of its client, for composed event names.
    virtual QString projectName() const = 0;
    virtual QString projectClientName() const = 0;

    // The discount rate and flag an event at the top of the owner's tree takes, and with
    // it every event below; none where each event keeps its own (the default).
    struct Discount
    {
        float rate = 0;
        uint discounted = 0;
    };
    virtual std::optional<Discount> discountFor(const JobEventGroup &topEvent) const;
};
