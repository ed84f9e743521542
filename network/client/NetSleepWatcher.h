#pragma once

#include <QObject>

// Tells when the machine is about to sleep and when it woke, from logind's PrepareForSleep
// signal on the system bus. Without a system bus it stays silent.
class NetSleepWatcher : public QObject
{
    Q_OBJECT

public:
    explicit NetSleepWatcher(QObject *parent = nullptr);

    bool isWatching() const { return m_watching; }

Q_SIGNALS:
    void willSleep();
    void didWake();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    bool m_watching = false;
};
