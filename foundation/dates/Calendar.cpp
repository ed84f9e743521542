/*
 * Does calendar arithmetic in steps of a day, week, two weeks, month, quarter or year. Differences
 * and week numbers come from an ICU Gregorian calendar built for the constructor's locale, while
 * adding and rounding down work on Qt dates, with the week number deciding where two-week periods
 * start. The methods share no state but that locale, so they can be called in any order.
 */
#include "foundation/dates/Calendar.h"

#include "foundation/Logging.h"
#include "foundation/dates/IcuSupport.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

Calendar::Calendar(const QLocale &locale)
    : m_locale(locale)
{
}

int Calendar::intervalCountInYear(int type)
{
    switch (type) {
    case Week:
        return 52;
    case TwoWeeks:
        return 26;
    case Month:
        return 12;
    case Quarter:
        return 4;
    case Year:
        return 1;
    case Day:
        return 365;
    default:
        return 0;
    }
}

bool Calendar::dateOnSameDayAsDate(const QDateTime &date, const QDateTime &other) const
{
    return date.date() == other.date();
}

// Counts completed intervals, negative when to lies before from. Two-week periods and quarters are
// whole weeks and months divided by 2 and 3, rounding toward zero: 7 months are 2 quarters. A
// result of 0 also covers an unknown type and an ICU failure.
int Calendar::numberOfIntervals(int type, const QDateTime &from, const QDateTime &to) const
{
    UCalendarDateFields field;
    int divisor = 1;
    switch (type) {
    case Week:
        field = UCAL_WEEK_OF_YEAR;
        break;
    case TwoWeeks:
        field = UCAL_WEEK_OF_YEAR;
        divisor = 2;
        break;
    case Month:
        field = UCAL_MONTH;
        break;
    case Quarter:
        field = UCAL_MONTH;
        divisor = 3;
        break;
    case Year:
        field = UCAL_YEAR;
        break;
    case Day:
        field = UCAL_DATE;
        break;
    default:
        return 0;
    }
    IcuSupport::CalendarPointer calendar = IcuSupport::gregorianCalendar(from, m_locale);
    if (!calendar)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t difference = ucal_getFieldDifference(calendar.get(), IcuSupport::toUDate(to), field, &status);
    if (U_FAILURE(status))
        return 0;
    return difference / divisor;
}

// Month, quarter and year steps clamp to the last day of a shorter month: January 31 plus one
// month is the end of February. Adding 2 at once can therefore differ from adding 1 twice.
QDateTime Calendar::dateByAddingInterval(int type, int count, const QDateTime &date) const
{
    switch (type) {
    case Week:
        return date.addDays(7LL * count);
    case TwoWeeks:
        return date.addDays(14LL * count);
    case Month:
        return date.addMonths(count);
    case Quarter:
        return date.addMonths(3 * count);
    case Year:
        return date.addYears(count);
    case Day:
        return date.addDays(count);
    default:
        return date;
    }
}

int Calendar::weekday(const QDateTime &date) const
{
    // Qt counts Monday as 1 to Sunday as 7; this gives Sunday 1, Monday 2 and Saturday 7.
    return date.date().dayOfWeek() % 7 + 1;
}

int Calendar::weekOfYear(const QDateTime &date) const
{
    IcuSupport::CalendarPointer calendar = IcuSupport::gregorianCalendar(date, m_locale);
    if (!calendar)
        return date.date().weekNumber();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t week = ucal_get(calendar.get(), UCAL_WEEK_OF_YEAR, &status);
    return U_FAILURE(status) ? date.date().weekNumber() : week;
}

QDateTime Calendar::dateByRoundingDownDate(const QDateTime &date, int type) const
{
    const QDate day = date.date();
    QDate start;
    switch (type) {
    case Week:
        start = day.addDays(-(weekday(date) - 1));
        break;
    case TwoWeeks:
        // An odd week number goes back one week more: a date in week 7 moves to its Sunday and
        // then 7 days further, while one in week 6 stops at its Sunday.
        start = day.addDays(-(weekday(date) - 1) - (weekOfYear(date) % 2 == 1 ? 7 : 0));
        break;
    case Month:
        start = QDate(day.year(), day.month(), 1);
        break;
    case Quarter:
        // Integer division finds the quarter: August gives (8 - 1) / 3 * 3 + 1 = 7, so July 1.
        start = QDate(day.year(), (day.month() - 1) / 3 * 3 + 1, 1);
        break;
    case Year:
        start = QDate(day.year(), 1, 1);
        break;
    case Day:
        start = day;
        break;
    default:
        qCCritical(lcFoundation, "We would always have a date here");
        return {};
    }
    return QDateTime(start, QTime(0, 0), Qt::LocalTime);
}

QString Calendar::calendarUnitNameForIntervalType(int type, bool capitalize, int unitCount)
{
    static const QString unknown = u"unknown"_s;
    if (unitCount < 1)
        return unknown;
    const bool plural = unitCount != 1;
    const char *name = nullptr;
    switch (type) {
    case Week:
        name = plural ? "Weeks" : "Week";
        break;
    case TwoWeeks:
        name = "Two Weeks";
        break;
    case Month:
        name = plural ? "Months" : "Month";
        break;
    case Quarter:
        name = plural ? "Quarters" : "Quarter";
        break;
    case Year:
        name = plural ? "Years" : "Year";
        break;
    case Day:
        name = plural ? "Days" : "Day";
        break;
    default:
        return unknown;
    }
    QString english = QString::fromLatin1(name);
    if (!capitalize)
        english = english.toLower();
    // The lookup key is already in its final case, so "Weeks" and "weeks" are separate entries for
    // translation.
    const QString translated = QCoreApplication::translate("Calendar", english.toUtf8().constData());
    return translated.isEmpty() ? unknown : translated;
}
