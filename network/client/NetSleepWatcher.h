#pragma once

#include <QObject>

// Tells when the machine is about to sleep and when it woke, from logind's PrepareForSleep
// signal on the system bus. Without a system bus it stays silent.
//
// While any watcher lives, the process holds a delay lock of logind's on sleep, so that
// what the handlers of willSleep send (the running timers' times, the sign-off) leaves
// before the machine sleeps: the lock is released once every watcher's handlers ran, and
// taken again after the wake.
class NetSleepWatcher : public QObject
{
    Q_OBJECT

public:
    explicit NetSleepWatcher(QObject *parent = nullptr);
    ~NetSleepWatcher() override;

    bool isWatching() const { return m_watching; }
    // Whether the process holds the delay lock at the moment.
    static bool holdsDelayLock();

Q_SIGNALS:
    void willSleep();
    void didWake();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    bool m_watching = false;
};
