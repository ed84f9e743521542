/*
 * Records one start or stop of a timer with its user and moment, and converts it to and from two
 * stored forms. The dictionary form carries the user identifier and also keeps keys it does not
 * know, so they survive a load and save. The archive form holds only user, date and action. New
 * entries come from the two factories, which rely on the constructor for the time.
 */
#include "model/jobevents/UserLog.h"

#include "foundation/dates/Clock.h"
#include "foundation/dates/IcuSupport.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyListValues.h"
#include "model/Logging.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/store/StoredDictionary.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

UserLog::UserLog()
    : m_user(u""_s)
    , m_userId(u""_s)
    , m_userLogDate(Clock::current().now())
{
}

std::shared_ptr<UserLog> UserLog::initWithTimerStarted()
{
    auto entry = std::make_shared<UserLog>();
    entry->m_timerAction = TimerStarted;
    return entry;
}

std::shared_ptr<UserLog> UserLog::initWithTimerStopped()
{
    auto entry = std::make_shared<UserLog>();
    entry->m_timerAction = TimerStopped;
    return entry;
}

QString UserLog::timeText() const
{
    return m_userLogDate.isValid() ? IcuSupport::formatDate(m_userLogDate, UDAT_NONE, UDAT_SHORT) : QString();
}

QString UserLog::startDateAsString() const
{
    // Tests for the opposite action, so an entry whose action is neither start nor stop shows its
    // time as both start and end.
    return m_timerAction == TimerStopped ? QString() : timeText();
}

QString UserLog::endDateAsString() const
{
    return m_timerAction == TimerStarted ? QString() : timeText();
}

QString UserLog::shortTimeFormatString()
{
    // Without a date style the pattern covers the time alone; TimedJobEvent reads the hour format
    // from it.
    return IcuSupport::datePattern(UDAT_NONE, UDAT_SHORT);
}

QVariantMap UserLog::dictionary() const
{
    // In key order, each placed at the end without a search: saves build one for every entry.
    QVariantMap d;
    d.insert(d.cend(), K::TimerAction, qint64(m_timerAction));
    // Null texts are left out, while empty ones are written.
    if (!m_user.isNull())
        d.insert(d.cend(), K::User, m_user);
    if (!m_userId.isNull())
        d.insert(d.cend(), K::UserId, m_userId);
    if (m_userLogDate.isValid())
        d.insert(d.cend(), K::UserLogDate, m_userLogDate);
    // Cannot overwrite the fields above, because loadWithDictionary() keeps their four keys out of
    // the kept values.
    d.insert(m_keptValues);
    return d;
}

QString UserLog::storeError() const
{
    // A date whose day lies well inside the stored range is storable in any zone: asked
    // of every entry at every save, this spares the conversion of a local time to an instant.
    constexpr qint64 EpochDay = 2440588;
    // The limit in days on either side of 1970-01-01. The two days taken off outweigh any time
    // zone offset, which could otherwise push a date near the edge out of range.
    constexpr qint64 SafeDays = PropertyListValues::MaxDateMSecs / 86'400'000 - 2;
    if (m_userLogDate.isValid() && std::abs(m_userLogDate.date().toJulianDay() - EpochDay) < SafeDays)
        return {};
    QString error;
    // Dates far out and invalid ones take the full conversion, which supplies the error text; an
    // empty result means the date can be stored.
    PropertyListValues::storedMSecs(m_userLogDate, &error);
    return error;
}

QVariantList UserLogEntries::dictionaries() const
{
    QVariantList log;
    log.reserve(entries.size());
    for (const UserLogPtr &entry : entries)
        log.append(entry->dictionary());
    return log;
}

bool UserLog::loadWithDictionary(const QVariantMap &dictionary)
{
    const StoredDictionary stored(dictionary, "UserLog");
    // The date is checked before any field changes, so a refused dictionary leaves the entry as it
    // was.
    const QDateTime date = stored.calendarDate(K::UserLogDate);
    if (!date.isValid())
        return false;
    m_userLogDate = date;
    m_user = stored.string(K::User);
    // Clamping keeps an oversized number from wrapping into a valid action: 4294967297 becomes
    // INT_MAX, where a plain cast would give 1.
    m_timerAction = int(std::clamp<qint64>(stored.integer(K::TimerAction), INT_MIN, INT_MAX));
    m_userId = stored.string(K::UserId);
    m_keptValues.clear();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const QString &key = it.key();
        // A field added to dictionary() must be excluded here too, or its old stored value would
        // overwrite the new one on saving.
        if (key != K::TimerAction && key != K::User && key != K::UserId && key != K::UserLogDate)
            m_keptValues.insert(m_keptValues.cend(), key, it.value());
    }
    return true;
}

std::shared_ptr<UserLog> UserLog::initWithData(const QByteArray &data)
{
    QString error;
    // The result is null both for unreadable data and for an archive holding another class, so
    // callers must check it.
    auto entry = std::dynamic_pointer_cast<UserLog>(KeyedUnarchiver::unarchivedObject(data, JobEventFactory::archiveClassNames(), &error));
    if (!entry)
        qCWarning(lcModel).noquote() << "cannot read a timer log archive:" << error;
    return entry;
}

QString UserLog::archiveClassName() const
{
    return u"UserLog"_s;
}

void UserLog::encodeWithCoder(KeyedArchiver &coder) const
{
    // Neither the user identifier nor the kept values are archived, so a round trip through an
    // archive loses them.
    coder.encodeString(m_user, K::User);
    coder.encodeDate(m_userLogDate, K::UserLogDate);
    coder.encodeInt(m_timerAction, K::TimerAction);
}

bool UserLog::initWithCoder(KeyedUnarchiver &coder)
{
    // Starts from empty fields: the user identifier is not archived.
    m_user = coder.decodeString(K::User);
    m_userId = QString();
    m_userLogDate = coder.decodeDate(K::UserLogDate);
    m_timerAction = int(std::clamp<qint64>(coder.decodeInt(K::TimerAction), INT_MIN, INT_MAX));
    // Unlike loadWithDictionary(), the fields are already overwritten when this returns false, so
    // the entry should then be discarded.
    return !coder.hasError();
}
