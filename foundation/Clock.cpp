#include "foundation/Clock.h"

namespace {
const Clock systemClock;
const Clock *installedClock = nullptr;
} // namespace

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

const Clock &Clock::current()
{
    return installedClock ? *installedClock : systemClock;
}

void Clock::setCurrent(const Clock *clock)
{
    installedClock = clock;
}

ScopedClock::ScopedClock(const Clock &clock)
    : m_previous(installedClock)
{
    installedClock = &clock;
}

ScopedClock::~ScopedClock()
{
    installedClock = m_previous;
}
