#include "spec/TimedJobEventSpec.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/JobEventKeys.h"
#include "model/TimedJobEvent.h"
#include "spec/UserLogSpec.h"
#include "spec/ValueCopies.h"

#include <cmath>

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

TimedJobEventSpec::TimedJobEventSpec()
{
    m_jobEventType = TimedType;
}

void TimedJobEventSpec::setValuesFromJobEvent(const JobEventGroup &event)
{
    JobEventSpec::setValuesFromJobEvent(event);
    m_userLog.clear();
    for (const UserLogPtr &entry : event.userLog())
        m_userLog.append(userLogSpec(*entry));
    if (const auto *timed = dynamic_cast<const TimedJobEvent *>(&event)) {
        m_nameWithProjectAndClientNames = timed->nameWithProjectAndClientNames();
        m_occurrenceDate = timed->occurrenceDate();
    }
}

QString TimedJobEventSpec::archiveClassName() const
{
    return u"TimedJobEventSpec"_s;
}

void TimedJobEventSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    JobEventSpec::encodeWithCoder(coder);
    coder.encodeObjectList(QList<ArchivablePtr>(m_userLog.cbegin(), m_userLog.cend()), K::UserLog);
    if (!m_nameWithProjectAndClientNames.isNull())
        coder.encodeString(m_nameWithProjectAndClientNames, K::NameWithProjectAndClientNames);
    coder.encodeDate(m_occurrenceDate, K::OccurrenceDate);
}

bool TimedJobEventSpec::initWithCoder(KeyedUnarchiver &coder)
{
    if (!JobEventSpec::initWithCoder(coder))
        return false;
    m_userLog.clear();
    for (const ArchivablePtr &object : coder.decodeObjectList(K::UserLog)) {
        auto entry = std::dynamic_pointer_cast<UserLogSpec>(object);
        if (!entry) {
            coder.fail(u"the timer log of job event %1 holds something other than log entries"_s.arg(m_uniqueIdentifier));
            return false;
        }
        m_userLog.append(entry);
    }
    if (coder.containsValueForKey(K::NameWithProjectAndClientNames))
        m_nameWithProjectAndClientNames = coder.decodeString(K::NameWithProjectAndClientNames);
    m_occurrenceDate = coder.decodeDate(K::OccurrenceDate);
    return !coder.hasError();
}

QVariantMap TimedJobEventSpec::dictionary() const
{
    QVariantMap d = JobEventSpec::dictionary();
    QVariantList log;
    log.reserve(m_userLog.size());
    for (const UserLogSpecPtr &entry : m_userLog)
        log.append(entry->dictionary());
    d.insert(K::UserLog, log);
    if (m_occurrenceDate.isValid())
        d.insert(K::OccurrenceDate, m_occurrenceDate);
    return d;
}

QString TimedJobEventSpec::timeText(bool withSeconds) const
{
    while (m_seconds > 59) {
        m_minutes += 1;
        m_seconds -= 60;
    }
    while (m_minutes > 59) {
        m_hours += 1;
        m_minutes -= 60;
    }
    if (showTimeInDecimal())
        m_jobEventTime = formatTimeFromNumber(double(float(m_hours * 60 + m_minutes) / 60));
    else if (withSeconds)
        m_jobEventTime = QString::asprintf("%.2d:%.2d:%.2d", int(m_hours), int(m_minutes), int(m_seconds));
    else
        m_jobEventTime = QString::asprintf("%.2d:%.2d", int(m_hours), int(m_minutes));
    return m_jobEventTime;
}

QString TimedJobEventSpec::jobEventTime() const
{
    return timeText(true);
}

QString TimedJobEventSpec::shortJobEventTime() const
{
    return timeText(false);
}

QString TimedJobEventSpec::formatTimeFromNumber(double hours)
{
    return TimedJobEvent::formatTimeFromNumber(hours);
}

double TimedJobEventSpec::jobEventEarnings() const
{
    const double rate = m_jobEventRate;
    double earnings = roundCurrency(double(m_minutes) / 60 * rate + rate * double(m_hours));
    if (markupApplies())
        earnings = earnings + earnings * m_markupRate / 100;
    if (discounted() == 1)
        earnings = earnings - double(m_discountRate) / 100 * earnings;
    return roundCurrency(earnings);
}

double TimedJobEventSpec::markupAmount() const
{
    if (!markupApplies())
        return 0;
    const double rate = m_jobEventRate;
    const double amount = (double(m_minutes) / 60 * rate + rate * double(m_hours)) * m_markupRate / 100;
    // Whole cents, halves to even (the default rounding mode).
    return std::nearbyint(amount * 100) / 100;
}
