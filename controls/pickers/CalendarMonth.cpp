/*
 * Converts between dates and cells of the month grid; both directions rest on startOffset(), so
 * they undo each other within a month.
 */
#include "controls/pickers/CalendarMonth.h"

#include <algorithm>

namespace CalendarMonth {

int startOffset(int year, int month)
{
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0.
    return QDate(year, month, 1).dayOfWeek() % 7;
}

int daysInMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

int dayForTag(const QDate &date, int tag)
{
    // With offset 3, tag 3 gives day 1, while tag 2 gives 0 and is outside.
    const int day = tag - startOffset(date.year(), date.month()) + 1;
    return day >= 1 && day <= daysInMonth(date.year(), date.month()) ? day : 0;
}

int tagForDate(const QDate &date)
{
    return startOffset(date.year(), date.month()) + date.day() - 1;
}

QDateTime dateForTag(const QDateTime &selected, int tag)
{
    const QDate month = selected.date();
    const int day = dayForTag(month, tag);
    if (day == 0)
        return {};
    const QTime time = selected.time();
    return QDateTime(QDate(month.year(), month.month(), day), QTime(time.hour(), time.minute(), time.second()));
}

QDateTime stepMonth(const QDateTime &selected, bool forward)
{
    // Steps from day 1, which every month has: 31 January 2023 forward becomes 28 February.
    const QDate first = QDate(selected.date().year(), selected.date().month(), 1).addMonths(forward ? 1 : -1);
    const int day = std::min(selected.date().day(), first.daysInMonth());
    return QDateTime(QDate(first.year(), first.month(), day), QTime(0, 0));
}

} // namespace CalendarMonth
