#include "foundation/dates/CalendarDate.h"

#include "foundation/dates/IcuSupport.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <unicode/udat.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

namespace CalendarDate {

namespace {
    int ordering(int left, int right)
    {
        return left < right ? -1 : (left > right ? 1 : 0);
    }

    int nearDayCompare(const QDateTime &date, const QDateTime &other, int days)
    {
        const QDate a = date.date();
        const QDate b = other.date();
        if (a.year() == b.year() && a.month() == b.month() && std::abs(a.day() - b.day()) <= days)
            return 0;
        return corseCompare(date, other);
    }

    QString localizedDate(const QDateTime &date, UDateFormatStyle style)
    {
        if (!date.isValid())
            return {};
        return IcuSupport::formatDate(date, style, UDAT_NONE);
    }
} // namespace

namespace {
    // The calendar date of an instant in whole seconds, in the local zone.
    QDateTime localCalendarDate(qint64 seconds);
} // namespace

QDateTime calendarDate(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // Property lists hand out instants in the UTC zone, either as Qt::UTC or as the UTC
    // time zone.
    const bool instant = date.timeSpec() == Qt::UTC || (date.timeSpec() == Qt::TimeZone && date.timeZone() == QTimeZone::utc());
    if (!instant)
        return date;
    // Whole seconds taken from the instant: setting the local time instead would take the
    // first pass of an hour the clock goes through twice for the second.
    const qint64 msecs = date.toMSecsSinceEpoch();
    const qint64 seconds = msecs - (msecs % 1000 + 1000) % 1000;
    // A load converts the same instant again and again (an event's start and end, events
    // of one day): the last answer is kept for as long as the zone the C library converts
    // in, which it takes from TZ alone, is the same.
    struct LastAnswer
    {
        qint64 seconds = 0;
        std::optional<std::string> zone;
        QDateTime answer;
    };
    thread_local LastAnswer last;
    const char *zone = ::getenv("TZ");
    const bool sameZone = zone ? last.zone && *last.zone == zone : !last.zone;
    if (last.answer.isValid() && last.seconds == seconds && sameZone)
        return last.answer;
    last = {seconds, zone ? std::optional<std::string>(zone) : std::nullopt, localCalendarDate(seconds)};
    return last.answer;
}

namespace {
    QDateTime localCalendarDate(qint64 seconds)
    {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(seconds, Qt::LocalTime);
        // Local time names an instant by its wall clock and daylight flag alone, which cannot
        // tell the passes of an hour repeated without a change of that flag (Moscow, October
        // 2014) apart; such an instant keeps the offset the C library gives it. Not the system
        // zone: Qt cannot make one from a TZ given as a file path, nor name every zone.
        if (local.toMSecsSinceEpoch() == seconds)
            return local;
        const time_t when = time_t(seconds / 1000);
        struct tm parts
        {
        };
        if (::localtime_r(&when, &parts) == nullptr)
            return QDateTime::fromMSecsSinceEpoch(seconds, Qt::UTC);
        return QDateTime::fromMSecsSinceEpoch(seconds, Qt::OffsetFromUTC, int(parts.tm_gmtoff));
    }
} // namespace

QString storedText(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    return date.toString(u"yyyy-MM-dd HH:mm:ss "_s) + utcOffsetText(date.offsetFromUtc());
}

QString utcOffsetText(int offsetSeconds)
{
    const int minutes = std::abs(offsetSeconds) / 60;
    return (offsetSeconds < 0 ? u'-' : u'+') + u"%1%2"_s.arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime fromStoredText(QStringView text)
{
    static const QRegularExpression pattern(u"^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) ([+-])(\\d{2})(\\d{2})$"_s);
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    const QDate day(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
    const QTime time(m.capturedView(4).toInt(), m.capturedView(5).toInt(), m.capturedView(6).toInt());
    const int offset = (m.capturedView(8).toInt() * 60 + m.capturedView(9).toInt()) * 60 * (m.capturedView(7) == u"-" ? -1 : 1);
    if (!day.isValid() || !time.isValid())
        return {};
    return QDateTime(day, time, Qt::OffsetFromUTC, offset);
}

QDateTime calendarDateAtStartOfDay(const QDateTime &date)
{
    return QDateTime(date.date(), QTime(0, 0, 0), Qt::LocalTime);
}

QDateTime calendarDateAtEndOfDay(const QDateTime &date)
{
    return QDateTime(date.date(), QTime(23, 59, 59), Qt::LocalTime);
}

QString localizedShortFormatString(const QDateTime &date)
{
    return localizedDate(date, UDAT_SHORT);
}

QString localizedMediumFormatString(const QDateTime &date)
{
    return localizedDate(date, UDAT_MEDIUM);
}

QString localizedLongFormatString(const QDateTime &date)
{
    return localizedDate(date, UDAT_LONG);
}

QString monthFormat(const QDateTime &date)
{
    return QString::number(date.date().month());
}

QString monthAndYearFormat(const QDateTime &date)
{
    return u"%1 %2"_s.arg(date.date().month()).arg(date.date().year());
}

QString monthAndYearTextFormat(const QDateTime &date)
{
    return QLocale().monthName(date.date().month(), QLocale::ShortFormat) + u' ' + QString::number(date.date().year());
}

int corseCompare(const QDateTime &date, const QDateTime &other)
{
    const QDate a = date.date();
    const QDate b = other.date();
    if (a.year() != b.year())
        return ordering(a.year(), b.year());
    if (a.month() != b.month())
        return ordering(a.month(), b.month());
    return ordering(a.day(), b.day());
}

int compareMonthAndYear(const QDateTime &date, const QDateTime &other)
{
    const QDate a = date.date();
    const QDate b = other.date();
    if (a.year() != b.year())
        return ordering(a.year(), b.year());
    return ordering(a.month(), b.month());
}

int compareYear(const QDateTime &date, const QDateTime &other)
{
    return ordering(date.date().year(), other.date().year());
}

int oneDayCorseCompare(const QDateTime &date, const QDateTime &other)
{
    return nearDayCompare(date, other, 1);
}

int twoDayCorseCompare(const QDateTime &date, const QDateTime &other)
{
    return nearDayCompare(date, other, 2);
}

} // namespace CalendarDate
