#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// A Gregorian calendar of a locale (the user's by default) in the local time zone, with
// the foundation library's intervals: 0 week, 1 two weeks, 2 month, 3 quarter, 4 year,
// 5 day. Weekday 1 is Sunday, whatever the locale's first day of the week; week numbers
// follow the locale.
class Calendar
{
public:
    enum IntervalType { Week = 0, TwoWeeks = 1, Month = 2, Quarter = 3, Year = 4, Day = 5 };

    explicit Calendar(const QLocale &locale = QLocale());

    // How many intervals of the type fit in a year: 52, 26, 12, 4, 1, 365; 0 otherwise.
    static int intervalCountInYear(int type);

    bool dateOnSameDayAsDate(const QDateTime &date, const QDateTime &other) const;

    // The whole intervals from `from` to `to` (negative when `to` is earlier), truncated
    // toward zero; 0 for an unknown type.
    int numberOfIntervals(int type, const QDateTime &from, const QDateTime &to) const;

    // The date moved by `count` intervals; the date itself for an unknown type.
    QDateTime dateByAddingInterval(int type, int count, const QDateTime &date) const;

    // Midnight at the start of the date's interval; invalid for an unknown type.
    QDateTime dateByRoundingDownDate(const QDateTime &date, int type) const;

    // "Week"/"Weeks", "Two Weeks", "Month"/"Months", "Quarter"/"Quarters", "Year"/"Years",
    // "Day"/"Days" (lower case unless capitalized), translated; "unknown" for a count
    // below 1 or an unknown type.
    static QString calendarUnitNameForIntervalType(int type, bool capitalize, int unitCount);

    // The Sunday-based weekday (1 Sunday ... 7 Saturday) and the locale's week of year.
    int weekday(const QDateTime &date) const;
    int weekOfYear(const QDateTime &date) const;

private:
    QLocale m_locale;
};
