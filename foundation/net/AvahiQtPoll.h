#pragma once

#include <avahi-common/watch.h>

// Avahi's main-loop interface on Qt's event loop: watches are QSocketNotifiers, time-outs
// QTimers. One instance serves any number of Avahi clients of the thread it lives in and
// must outlive them.
class AvahiQtPoll
{
public:
    AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll &) = delete;
    AvahiQtPoll &operator=(const AvahiQtPoll &) = delete;

    const AvahiPoll *poll() const { return &m_poll; }
    // The thread's shared instance.
    static AvahiQtPoll &instance();

private:
    AvahiPoll m_poll;
};
