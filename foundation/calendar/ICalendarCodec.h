#pragma once

#include "foundation/calendar/CalendarItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// iCalendar data read and written with libical. Reading takes outside input: anything that
// is not iCalendar, or holds neither event nor to-do, is refused with the reason.
namespace ICalendarCodec {

// The largest file read; larger ones are refused rather than parsed.
constexpr qsizetype kMaxDataSize = 64 * 1024 * 1024;
// The longest line (folded lines joined) read: longer ones take libical seconds.
constexpr qsizetype kMaxLineLength = 2 * 1024 * 1024;

// The events and to-dos of the data, one for each component that is not an override of a
// repeating item's occurrence.
std::optional<QList<CalendarItem>> read(const QByteArray &data, QString *error = nullptr);

// The most occurrences one event gives in one read; further ones are left out (logged).
constexpr int kMaxOccurrences = 10000;

// The occurrences of the data's events that start in [from, to), in the order of their
// events and then of time. A repeating event's are RFC 5545's set: its start, those of
// its rule (RRULE) and its dates (RDATE), less its excluded dates (EXDATE). Rules libical
// cannot expand sensibly (an interval below 1, an unknown frequency, an end before the
// start) give nothing of their own (logged).
std::optional<QList<CalendarOccurrence>> occurrences(const QByteArray &data, const QDateTime &from, const QDateTime &to, QString *error = nullptr);

// A calendar holding the item alone.
QByteArray write(const CalendarItem &item);

// The data with the component of the item's kind and UID given the item's values; what
// the program does not write (rules, other programs' properties, alarms unless the item
// gives them) stays. Nothing when the data cannot be read or holds no such component.
std::optional<QByteArray> update(const QByteArray &data, const CalendarItem &item, QString *error = nullptr);

// The data with one occurrence of the repeating event of the UID given the item's values
// (an override of that occurrence, made or replaced), respectively left out (an excluded
// date, its override gone). Nothing when the data holds no such repeating event.
std::optional<QByteArray> updateOccurrence(const QByteArray &data, const CalendarItem &item, const QDateTime &occurrence, QString *error = nullptr);
std::optional<QByteArray> removeOccurrence(const QByteArray &data, const QString &uid, const QDateTime &occurrence, QString *error = nullptr);

} // namespace ICalendarCodec
