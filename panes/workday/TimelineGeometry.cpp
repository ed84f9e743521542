#include "panes/workday/TimelineGeometry.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::StringLiterals;

namespace TimelineGeometry {

namespace {

    constexpr int MinutesPerDay = 24 * 60;
    // A drag step of a quarter row moves an edge by 17.5 minutes before the rounding, so
    // that a single step always lands on the next quarter hour.
    constexpr double DragMinutesPerRow = 70;

    // Hours of the timeline are hours of elapsed time since the midnight of the box's day:
    // on the days clocks change, a box is as long as its event lasts.
    qreal hoursIntoDay(const QDateTime &date)
    {
        return dayStart(date).secsTo(date) / 3600.0;
    }

    qreal boxTop(const QDateTime &start, int startHour, qreal row)
    {
        return (hoursIntoDay(start) - startHour) * row;
    }

    QRectF boxRect(const Box &box, const QSizeF &bounds, int startHour, qreal row, qreal x, qreal width)
    {
        const qreal y = boxTop(box.start, startHour, row);
        qreal height = 0;
        const QDate first = box.start.date(), last = box.end.date();
        if (last == first)
            height = box.start.secsTo(box.end) / 3600.0 * row;
        else if (last > first)
            height = bounds.height() - y;
        return {x, y, width, std::max(height, MinimumBoxHeight)};
    }

} // namespace

int labelCount(int startHour, int endHour)
{
    // Twelve afternoon hours and the row of the last hour; never less than one row, so
    // that a start after the end still draws.
    return std::clamp(endHour + 4 - startHour + 13, 1, 48);
}

QStringList hourLabels(int startHour, int endHour, bool twentyFourHour, const QDateTime &midnight)
{
    QStringList labels;
    const int count = labelCount(startHour, endHour);
    for (int hour = startHour; hour < startHour + count; ++hour) {
        // A row is an hour of elapsed time: on a day the clocks change, its label is the
        // clock's hour then.
        int shown = midnight.isValid() ? midnight.addSecs(qint64(hour) * 3600).time().hour() : ((hour % 24) + 24) % 24;
        if (!twentyFourHour) {
            shown %= 12;
            if (shown == 0)
                shown = 12;
        }
        labels.append(u"%1:00"_s.arg(shown));
    }
    return labels;
}

bool usesTwentyFourHourClock(const QLocale &locale)
{
    return locale.timeFormat(QLocale::ShortFormat).contains(u'H');
}

int roundToQuarterHour(int minutes)
{
    const int size = std::abs(minutes);
    int rounded = 60;
    if (size <= 6)
        rounded = 0;
    else if (size <= 22)
        rounded = 15;
    else if (size <= 36)
        rounded = 30;
    else if (size <= 52)
        rounded = 45;
    // A fast drag can pass more than an hour in one step: its whole hours stay.
    if (size > 60)
        rounded = size / 60 * 60 + roundToQuarterHour(size % 60);
    return minutes < 0 ? -rounded : rounded;
}

QDateTime atWallClock(const QDateTime &like, const QDate &day, const QTime &time)
{
    const auto make = [&like](const QDate &d, const QTime &t) {
        switch (like.timeSpec()) {
        case Qt::TimeZone:
            return QDateTime(d, t, like.timeZone());
        case Qt::OffsetFromUTC:
            return QDateTime(d, t, Qt::OffsetFromUTC, like.offsetFromUtc());
        default:
            return QDateTime(d, t, like.timeSpec());
        }
    };
    const QDateTime result = make(day, time);
    if (result.isValid() || !time.isValid())
        return result;
    // Inside a gap: the last valid minute before it, moved on by the minutes asked past it.
    const int asked = time.msecsSinceStartOfDay() / 60000;
    for (int back = 1; back <= 3 * 60; ++back) {
        const int minute = asked - back;
        const QDateTime before = minute >= 0 ? make(day, QTime(minute / 60, minute % 60, time.second()))
                                             : make(day.addDays(-1), QTime((minute + MinutesPerDay) / 60, (minute + MinutesPerDay) % 60, time.second()));
        if (before.isValid())
            return before.addSecs(qint64(back) * 60);
    }
    return result;
}

QDateTime dayStart(const QDateTime &date)
{
    return atWallClock(date, date.date(), QTime(0, 0));
}

QDateTime atMinuteOfDay(const QDateTime &date, int minute)
{
    const int days = minute >= 0 ? minute / MinutesPerDay : -((MinutesPerDay - 1 - minute) / MinutesPerDay);
    const int rest = minute - days * MinutesPerDay;
    // Date and wall-clock time are set apart from the instant, so the zone's offset of
    // that day applies.
    return atWallClock(date, date.date().addDays(days), QTime(rest / 60, rest % 60));
}

qreal rowHeight(const QSizeF &bounds, int labels)
{
    return labels > 0 ? bounds.height() / labels : 0;
}

void layOut(QList<Box> &boxes, const QSizeF &bounds, int startHour, int labels)
{
    const qreal row = rowHeight(bounds, labels);
    const qreal fullWidth = (bounds.width() - 27) * 0.92;
    QList<QRectF> full;
    full.reserve(boxes.size());
    for (const Box &box : std::as_const(boxes))
        full.append(boxRect(box, bounds, startHour, row, BoxLeft, fullWidth));
    // Calendar column packing: from the top down, each box takes the leftmost column whose
    // last box ends above it; a run of boxes that overlap one another, directly or through
    // others, shares the width among as many columns as it needs, so none hides another.
    QList<qsizetype> order(boxes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&full](qsizetype a, qsizetype b) { return full.at(a).top() < full.at(b).top(); });
    QList<int> column(boxes.size(), 0);
    const auto place = [&](qsizetype first, qsizetype last, int columns) {
        const qreal width = fullWidth / columns;
        for (qsizetype at = first; at < last; ++at) {
            const qsizetype i = order.at(at);
            const QRectF &rect = full.at(i);
            boxes[i].rect = QRectF(BoxLeft + column.at(i) * width, rect.top(), width, rect.height());
        }
    };
    QList<qreal> columnBottoms;
    qsizetype runStart = 0;
    qreal runBottom = 0;
    for (qsizetype at = 0; at < order.size(); ++at) {
        const QRectF &rect = full.at(order.at(at));
        if (at > runStart && rect.top() >= runBottom) {
            place(runStart, at, int(columnBottoms.size()));
            columnBottoms.clear();
            runStart = at;
        }
        qsizetype free = 0;
        while (free < columnBottoms.size() && columnBottoms.at(free) > rect.top())
            ++free;
        if (free == columnBottoms.size())
            columnBottoms.append(rect.bottom());
        else
            columnBottoms[free] = rect.bottom();
        column[order.at(at)] = int(free);
        runBottom = at == runStart ? rect.bottom() : std::max(runBottom, rect.bottom());
    }
    if (!order.isEmpty())
        place(runStart, order.size(), int(columnBottoms.size()));
}

Portion portionAt(const QRectF &box, const QPointF &point, bool selected)
{
    QRectF hit = box;
    qreal edge = EdgeZone;
    if (box.height() <= MinimumBoxHeight) {
        hit.setHeight(MinimumBoxHeight + box.height());
        edge = selected ? 1 : 3;
    }
    if (point.y() < hit.top() + edge)
        return Portion::Top;
    if (point.y() > hit.bottom() - edge)
        return Portion::Bottom;
    return Portion::Body;
}

qreal snappedTravel(qreal travel, qreal row)
{
    const qreal quarter = row / 4;
    return quarter > 0 ? quarter * std::round(travel / quarter) : 0;
}

std::optional<Span> moved(const Span &span, qreal dy, qreal row, Portion portion)
{
    if (row <= 0)
        return std::nullopt;
    const double shift = std::trunc(dy) * (DragMinutesPerRow / row);
    // Steps are of elapsed time from the midnight of the edge's day, its minutes within
    // the hour rounded to a quarter: on a normal day the wall clock's, and on the days
    // clocks change the box moves as far as the stored times do.
    const auto shifted = [shift](const QDateTime &date) {
        const QDateTime midnight = dayStart(date);
        const qint64 minutes = midnight.secsTo(date) / 60;
        const qint64 hour = minutes >= 0 ? minutes / 60 : -((59 - minutes) / 60);
        const double minute = std::clamp(double(minutes - hour * 60) + shift, -1e6, 1e6);
        return midnight.addSecs((hour * 60 + roundToQuarterHour(int(std::trunc(minute)))) * 60);
    };
    Span result = span;
    if (portion != Portion::Bottom)
        result.start = shifted(span.start);
    if (portion != Portion::Top)
        result.end = shifted(span.end);
    if (!(result.end > result.start))
        return std::nullopt;
    return result;
}

} // namespace TimelineGeometry
