/*
 * Turns logind's PrepareForSleep signal into willSleep and didWake, and holds sleep back while the
 * handlers run. A watcher that could subscribe attaches to the shared SleepDelayLock, which asks
 * logind for a file descriptor; sleep is delayed while that stays open. Before a sleep each
 * watcher emits willSleep and then reports told(), and the last report closes the descriptor.
 * After the wake the lock is asked for again. The shared state has no mutex, so watchers belong on
 * one thread.
 */
#include "network/client/NetSleepWatcher.h"

#include "network/NetLogging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QSet>

#include <memory>

namespace {

const QString Logind = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// The process's one delay lock, shared by its watchers: taken while any watcher lives and
// the machine is awake, released once every watcher has told its handlers of a sleep.
class SleepDelayLock
{
public:
    static SleepDelayLock &shared()
    {
        static SleepDelayLock lock;
        return lock;
    }

    void attach(const NetSleepWatcher *watcher)
    {
        // For a second watcher take() returns at once if the lock is held or already asked for.
        m_watchers.insert(watcher);
        take();
    }

    void detach(const NetSleepWatcher *watcher)
    {
        m_watchers.remove(watcher);
        // The told set must not keep a dead watcher: a new one at the same address would count as
        // told.
        m_told.remove(watcher);
        if (m_watchers.isEmpty())
            release();
        else
            releaseWhenAllTold();
    }

    void told(const NetSleepWatcher *watcher)
    {
        m_told.insert(watcher);
        releaseWhenAllTold();
    }

    void woke()
    {
        // Runs once for each watcher that hears of the wake; after the first, the set is already
        // empty and take() finds its request pending.
        m_told.clear();
        take();
    }

    bool held() const { return m_lock.isValid(); }

private:
    void releaseWhenAllTold()
    {
        // With watchers A and B, told {A} does not cover both and the lock stays; told {A, B}
        // releases it. If B is destroyed first, {A} suffices.
        if (!m_told.isEmpty() && m_told.contains(m_watchers))
            release();
    }

    void release()
    {
        if (m_lock.isValid())
            qCInfo(lcNetClient) << "client: releasing the sleep delay lock";
        // Dropping the descriptor closes it, which is how logind learns that the delay is over.
        m_lock = QDBusUnixFileDescriptor();
        // Counted up even when no lock is held, to void a request still under way: asked at 0, its
        // reply finds 1 and is dropped.
        ++m_generation;
    }

    // Asked without waiting: the answer comes back through the event loop.
    void take()
    {
        if (m_lock.isValid() || m_asking || !QDBusUnixFileDescriptor::isSupported())
            return;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(Logind, LogindPath, LogindManager, QStringLiteral("Inhibit"));
        // Inhibit takes what, who, why and mode. The delay mode only postpones sleep, up to a
        // limit set in logind, so willSleep handlers must be quick.
        call << QStringLiteral("sleep") << QStringLiteral("Juvo") << QStringLiteral("Sending the running timers' times to the data service")
             << QStringLiteral("delay");
        m_asking = true;
        const quint64 generation = m_generation;
        auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(call));
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, pending, [this, generation](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            // Cleared before any of the returns below, or take() would never ask again.
            m_asking = false;
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
            if (reply.isError()) {
                qCInfo(lcNetClient).noquote() << "client: no sleep delay lock:" << reply.error().message();
                return;
            }
            // A sleep or the last watcher came first: the lock is no longer wanted.
            if (generation != m_generation || m_watchers.isEmpty() || !m_told.isEmpty())
                return;
            m_lock = reply.value();
        });
    }

    QSet<const NetSleepWatcher *> m_watchers;
    QSet<const NetSleepWatcher *> m_told;
    QDBusUnixFileDescriptor m_lock;
    quint64 m_generation = 0;
    bool m_asking = false;
};

} // namespace

NetSleepWatcher::NetSleepWatcher(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qCInfo(lcNetClient) << "client: no system bus, sleep and wake go unnoticed";
        return;
    }
    // If the subscription fails, the watcher does not attach: a lock would delay sleeps that it
    // never hears of.
    m_watching = bus.connect(Logind, LogindPath, LogindManager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    if (m_watching)
        SleepDelayLock::shared().attach(this);
}

NetSleepWatcher::~NetSleepWatcher()
{
    if (m_watching)
        SleepDelayLock::shared().detach(this);
}

bool NetSleepWatcher::holdsDelayLock()
{
    return SleepDelayLock::shared().held();
}

void NetSleepWatcher::prepareForSleep(bool sleeping)
{
    if (!sleeping) {
        SleepDelayLock::shared().woke();
        Q_EMIT didWake();
        return;
    }
    // The handlers send what they must before the lock goes.
    Q_EMIT willSleep();
    // Emitting returns once directly connected handlers have run; work in queued connections is
    // not waited for.
    SleepDelayLock::shared().told(this);
}
