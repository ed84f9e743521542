#pragma once

#include <QDate>
#include <QDateTime>

// The month grid of the calendar controls: 6 rows of 7 day cells, Sunday first, tagged 0
// to 41 row by row. The days of a month fill the tags from its start offset on.
namespace CalendarMonth {

inline constexpr int Rows = 6;
inline constexpr int Columns = 7;
inline constexpr int Cells = Rows * Columns;

// Weekday of the month's first day, 0 Sunday ... 6 Saturday: the tag of its cell.
int startOffset(int year, int month);
// Days of the month in the Gregorian calendar.
int daysInMonth(int year, int month);

// The day number a cell shows in the month of `date`, or 0 for a cell outside the month.
int dayForTag(const QDate &date, int tag);
// The cell of the day of `date` in its month.
int tagForDate(const QDate &date);

// The chosen cell's day in the month of `selected`, at the time of day of `selected`, in
// local time; invalid for a cell outside the month.
QDateTime dateForTag(const QDateTime &selected, int tag);

// The same day one month later (or earlier) at 00:00:00 local time; a day the target
// month lacks becomes its last day.
QDateTime stepMonth(const QDateTime &selected, bool forward);

} // namespace CalendarMonth
