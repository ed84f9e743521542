#pragma once

#include <QDateTime>

// The source of "now" for everything that stamps or compares times. Tests install a
// FixedClock so that nothing depends on the real date.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const;

    QDate today() const { return now().date(); }

    // The clock in use; never null. Installing nullptr restores the system clock.
    // The caller keeps ownership of an installed clock and removes it before it dies.
    static const Clock &current();
    static void setCurrent(const Clock *clock);
};

// A clock that stands still until told to move.
class FixedClock : public Clock
{
public:
    explicit FixedClock(const QDateTime &now)
        : m_now(now)
    {
    }

    QDateTime now() const override { return m_now; }
    void setNow(const QDateTime &now) { m_now = now; }
    void advanceSeconds(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};

// Installs a clock for the life of a scope, then restores the previous one.
class ScopedClock
{
public:
    explicit ScopedClock(const Clock &clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    const Clock *m_previous;
};
