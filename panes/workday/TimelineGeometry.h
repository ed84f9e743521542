#pragma once

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QStringList>

#include <optional>

class QLocale;

// The rules of the day timeline apart from any widget: the hour labels, the boxes of the
// job events, the hit zones of a box and the quarter-hour moves of a drag. Dates keep
// their own time zone; a row is an hour of elapsed time from the day's midnight, so on
// the days clocks change a box and its event's times still agree.
namespace TimelineGeometry {

inline constexpr int DefaultStartHour = 8;
inline constexpr int DefaultEndHour = 5;
// The labels fill the strip left of this line; the boxes start a little right of it.
inline constexpr qreal GridLeft = 25;
inline constexpr qreal BoxLeft = 31;
inline constexpr qreal MinimumBoxHeight = 13;
// A box taller than this shows its times under its name.
inline constexpr qreal TimesShownAbove = 30;
inline constexpr qreal EdgeZone = 5;
// Mouse travel before a press becomes a drag.
inline constexpr qreal DragThreshold = 2;

// "StartHour" is the first row's hour; "EndHour" counts afternoon hours from 4 pm, so the
// last row is "EndHour" + 4 on the 12-hour clock.
int labelCount(int startHour, int endHour);
// With the midnight of the day shown, each row is labelled by the clock's hour then.
QStringList hourLabels(int startHour, int endHour, bool twentyFourHour, const QDateTime &midnight = {});
// Whether the locale's short time shows hours 0 to 23.
bool usesTwentyFourHourClock(const QLocale &locale);

// Whole minutes to the nearest quarter hour as the timeline snaps them; a negative
// value is rounded by its size and keeps its sign.
int roundToQuarterHour(int minutes);

// The day at the wall-clock time in the zone of `like`; a time the clocks skip that day
// lands as far past the change as it was asked.
QDateTime atWallClock(const QDateTime &like, const QDate &day, const QTime &time);
// The midnight that begins the date's own day, in its zone.
QDateTime dayStart(const QDateTime &date);
// The date at a wall-clock time of its own day: `minuteOfDay` past its midnight, carried
// into the neighbouring days when outside one day.
QDateTime atMinuteOfDay(const QDateTime &date, int minuteOfDay);

struct Box
{
    QDateTime start;
    QDateTime end;
    QRectF rect;
};
// The box of each event in `bounds`, with rows of bounds.height / `labels`: the top at
// its start, the height to its end (to the bottom when it ends on a later day), at least
// MinimumBoxHeight; events that overlap share the width in as many columns as overlap at
// once, each in a column of its own.
void layOut(QList<Box> &boxes, const QSizeF &bounds, int startHour, int labels);
qreal rowHeight(const QSizeF &bounds, int labels);

// What a press in a box takes hold of.
enum class Portion { Top = 0, Body = 1, Bottom = 2 };
// `selected`: the box was selected before the press (its short-box edge zone is thinner).
Portion portionAt(const QRectF &box, const QPointF &point, bool selected);

// The travel of a drag from its press point, snapped to whole quarter hours of the row.
qreal snappedTravel(qreal travel, qreal rowHeight);

struct Span
{
    QDateTime start;
    QDateTime end;
    bool operator==(const Span &) const = default;
};
// The span after moving the portion by `dy` points of elapsed time, each edge's minute
// within its hour rounded to a quarter hour; nothing when the end would not come after
// the start.
std::optional<Span> moved(const Span &span, qreal dy, qreal rowHeight, Portion portion);

} // namespace TimelineGeometry
