#pragma once

#include "foundation/Hook.h"

#include <QDateTime>

// The source of "now" for everything that stamps or compares times. Tests install a
// FixedClock so that nothing depends on the real date.
class Clock : public Hook<Clock>
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const;

    QDate today() const { return now().date(); }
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
