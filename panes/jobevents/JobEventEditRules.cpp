/*
 * Decides how a job event cell reacts to an edit request and does the small calculations around
 * editing: paid states, inspector field tags and rounded times. The functions keep no state
 * between calls and depend on their arguments alone.
 */
#include "panes/jobevents/JobEventEditRules.h"

#include "transfer/jobevents/JobEventGroupSpec.h"

using namespace Qt::StringLiterals;

namespace JobEventEditRules {

// The checks run from general to specific, and the first match wins. A group's time, rate and
// earnings are refused before the payment exception is reached.
CellEdit cellEdit(const QString &column, uint type, bool optionHeld, const QVariant &editDatesWithCalendar)
{
    if (!optionHeld)
        return CellEdit::FocusInspector;
    const bool group = type == JobEventGroupSpec::GroupType;
    if (group && (column == u"jobEventTime"_s || column == u"jobEventRate"_s || column == u"jobEventEarnings"_s))
        return CellEdit::Refuse;
    // Earnings are computed, except a payment's, which is its amount.
    if (column == u"jobEventEarnings"_s && type != JobEventGroupSpec::PaymentType)
        return CellEdit::Refuse;
    if (column == u"jobEventNotes"_s)
        return CellEdit::OpenNotes;
    // An absent setting counts as on: an invalid variant or 1 opens the calendar, and any other
    // value lets the date be edited in place.
    if (column == u"jobEventStartDate"_s && (!editDatesWithCalendar.isValid() || editDatesWithCalendar.toInt() == 1))
        return CellEdit::OpenCalendar;
    return CellEdit::Edit;
}

int nextPaidState(int paid)
{
    switch (paid) {
    case 0:
        return -1;
    case -1:
        return 1;
    case 1:
        return 0;
    default:
        return paid;
    }
}

int editablePropertyTagForIdentifier(const QString &column)
{
    // The order is the numbering: a column's tag is its position plus one, so reordering the list
    // sends columns to other fields.
    static const QString tags[] = {u"jobEventName"_s, u"jobEventStartDate"_s, u"jobEventEndDate"_s, u"jobEventRate"_s, u"jobEventTime"_s, u"jobEventNotes"_s};
    for (int i = 0; i < 6; ++i) {
        if (tags[i] == column)
            return i + 1;
    }
    // An unknown column gets the name's tag.
    return 1;
}

// With a step of 15, 1:50 has a remainder of 5, gains 10 minutes to reach 60, and is carried to
// 2:00.
Time roundedTime(int hours, int minutes, int step)
{
    if (step <= 0)
        return {hours, minutes};
    Time time{hours, minutes};
    if (time.minutes % step != 0)
        time.minutes += step - time.minutes % step;
    time.hours += time.minutes / 60;
    time.minutes %= 60;
    return time;
}

QString timeText(const Time &time)
{
    return u"%1:%2:00"_s.arg(time.hours, 2, 10, QLatin1Char('0')).arg(time.minutes, 2, 10, QLatin1Char('0'));
}

} // namespace JobEventEditRules
