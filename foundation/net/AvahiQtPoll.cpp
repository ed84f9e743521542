/*
 * Lets Avahi wait for sockets and times on Qt's event loop. The constructor fills Avahi's function
 * table with the small functions below, which make, change and release AvahiWatch and AvahiTimeout
 * objects; these turn Qt signals into Avahi's callbacks. Releasing clears the callback, so a
 * signal still on its way reaches nobody.
 */
#include "foundation/net/AvahiQtPoll.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <avahi-common/timeval.h>

// Avahi frees watches and time-outs from inside their own callbacks, so they are only
// switched off there and deleted once control is back in the event loop.
struct AvahiWatch : QObject
{
    AvahiWatch(int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void *userdata)
        : fd(fd)
        , callback(callback)
        , userdata(userdata)
    {
        read = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        write = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
        QObject::connect(read, &QSocketNotifier::activated, this, [this] { fire(AVAHI_WATCH_IN); });
        QObject::connect(write, &QSocketNotifier::activated, this, [this] { fire(AVAHI_WATCH_OUT); });
        // A new QSocketNotifier starts out enabled, so this also switches off a direction that was
        // not asked for.
        update(events);
    }

    void update(AvahiWatchEvent events)
    {
        read->setEnabled(events & AVAHI_WATCH_IN);
        write->setEnabled(events & AVAHI_WATCH_OUT);
    }

    // Keeps the event in happened while the callback runs, as Avahi may ask for it through
    // watchGetEvents(); at other times the answer is 0. The reset afterwards touches the watch
    // even if the callback freed it, which works because release() defers the deletion.
    void fire(AvahiWatchEvent event)
    {
        if (!callback)
            return;
        happened = event;
        callback(this, fd, event, userdata);
        happened = AvahiWatchEvent(0);
    }

    void release()
    {
        callback = nullptr;
        read->setEnabled(false);
        write->setEnabled(false);
        deleteLater();
    }

    int fd;
    AvahiWatchCallback callback;
    void *userdata;
    QSocketNotifier *read;
    QSocketNotifier *write;
    AvahiWatchEvent happened = AvahiWatchEvent(0);
};

struct AvahiTimeout : QObject
{
    AvahiTimeout(const struct timeval *when, AvahiTimeoutCallback callback, void *userdata)
        : callback(callback)
        , userdata(userdata)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            if (this->callback)
                this->callback(this, this->userdata);
        });
        update(when);
    }

    // A null time switches the time-out off; times are absolute.
    void update(const struct timeval *when)
    {
        timer.stop();
        if (!when)
            return;
        // avahi_age() gives the microseconds since a time, so its negative is the time left: 1.5 s
        // ahead gives 1500000, a timer of 1500 ms. A past time comes out negative and is raised to
        // 0, firing at the next turn of the event loop. The upper bound, one day or 86400000 ms,
        // fits an int.
        const AvahiUsec wait = -avahi_age(when);
        timer.start(int(std::clamp<AvahiUsec>(wait / 1000, 0, 24 * 3600 * 1000)));
    }

    void release()
    {
        callback = nullptr;
        timer.stop();
        deleteLater();
    }

    AvahiTimeoutCallback callback;
    void *userdata;
    QTimer timer;
};

namespace {

AvahiWatch *watchNew(const AvahiPoll *, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void *userdata)
{
    return new AvahiWatch(fd, event, callback, userdata);
}

void watchUpdate(AvahiWatch *watch, AvahiWatchEvent event)
{
    watch->update(event);
}

AvahiWatchEvent watchGetEvents(AvahiWatch *watch)
{
    return watch->happened;
}

void watchFree(AvahiWatch *watch)
{
    watch->release();
}

AvahiTimeout *timeoutNew(const AvahiPoll *, const struct timeval *when, AvahiTimeoutCallback callback, void *userdata)
{
    return new AvahiTimeout(when, callback, userdata);
}

void timeoutUpdate(AvahiTimeout *timeout, const struct timeval *when)
{
    timeout->update(when);
}

void timeoutFree(AvahiTimeout *timeout)
{
    timeout->release();
}

} // namespace

AvahiQtPoll::AvahiQtPoll()
{
    m_poll.userdata = this;
    m_poll.watch_new = watchNew;
    m_poll.watch_update = watchUpdate;
    m_poll.watch_get_events = watchGetEvents;
    m_poll.watch_free = watchFree;
    m_poll.timeout_new = timeoutNew;
    m_poll.timeout_update = timeoutUpdate;
    m_poll.timeout_free = timeoutFree;
}

AvahiQtPoll &AvahiQtPoll::instance()
{
    // Notifiers and timers work in the thread that makes them, hence one instance per thread.
    static thread_local AvahiQtPoll poll;
    return poll;
}
