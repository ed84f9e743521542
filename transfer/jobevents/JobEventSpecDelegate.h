#pragma once

// What a job event copy tells the object above it when its timer state changes: its
// group copy, or a list of the interface. The copy holds its delegate weakly.
class JobEventSpecDelegate
{
public:
    virtual ~JobEventSpecDelegate() = default;

    // Whether a timer runs on any copy below the delegate, computed afresh.
    virtual bool checkTimerRunning() const = 0;
    virtual void setTimerRunning(bool running) = 0;
};
