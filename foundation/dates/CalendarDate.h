#pragma once

#include <QDateTime>
#include <QString>

// Calendar dates: instants with their own time zone and calendar fields. An instant (a
// UTC QDateTime, as property lists hold them) becomes a calendar date in the local time
// zone; a date that already carries a zone is a calendar date as it is.
namespace CalendarDate {

// The calendar format of stored date texts, "%Y-%m-%d %H:%M:%S %z".
inline const QString StoredFormat = QStringLiteral("%Y-%m-%d %H:%M:%S %z");

// The date itself when it already is a calendar date, else the calendar date read back
// from its stored text: local time zone, whole seconds (fractions are dropped).
QDateTime calendarDate(const QDateTime &date);

// The stored text of a date, such as "2009-03-01 14:05:00 -0500".
QString storedText(const QDateTime &date);
// A UTC offset in seconds as "+hhmm" or "-hhmm".
QString utcOffsetText(int offsetSeconds);
// The calendar date read from a stored text (in the text's own offset); invalid when the
// text does not fit the format.
QDateTime fromStoredText(QStringView text);

// The date's year, month and day at 00:00:00, respectively 23:59:59, in the local zone.
QDateTime calendarDateAtStartOfDay(const QDateTime &date);
QDateTime calendarDateAtEndOfDay(const QDateTime &date);

// The date alone (no time) in the user's short, medium or long date style.
QString localizedShortFormatString(const QDateTime &date);
QString localizedMediumFormatString(const QDateTime &date);
QString localizedLongFormatString(const QDateTime &date);

// "3"; "3 2009"; "Mar 2009" (the locale's abbreviated month name).
QString monthFormat(const QDateTime &date);
QString monthAndYearFormat(const QDateTime &date);
QString monthAndYearTextFormat(const QDateTime &date);

// Orderings that look only at the calendar day, month or year: 1 when the first date is
// later, -1 when earlier, 0 when the same.
int corseCompare(const QDateTime &date, const QDateTime &other);
int compareMonthAndYear(const QDateTime &date, const QDateTime &other);
int compareYear(const QDateTime &date, const QDateTime &other);
// 0 when both lie in the same year and month and their days differ by at most one
// (respectively two); otherwise as corseCompare.
int oneDayCorseCompare(const QDateTime &date, const QDateTime &other);
int twoDayCorseCompare(const QDateTime &date, const QDateTime &other);

} // namespace CalendarDate
