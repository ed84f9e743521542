#pragma once

#include <QString>
#include <QVariant>

// The job event list's editing rules as pure functions, so that they are tested apart from
// any window: what a cell does when asked to edit, the order of the paid states, the
// inspector field a column opens, and manual rounding of a time.
namespace JobEventEditRules {

enum class CellEdit {
    // Without the Option key nothing is edited in place: the inspector's rate field takes
    // the keyboard instead.
    FocusInspector,
    Refuse,
    Edit,
    OpenNotes,
    OpenCalendar,
};

// Column identifier, the event's type (5 a group), whether Option is held, and the stored
// "editDatesWithCalendar" (invalid when absent).
CellEdit cellEdit(const QString &column, uint type, bool optionHeld, const QVariant &editDatesWithCalendar);

// Mark as paid: unbilled → invoiced → paid → unbilled; any other value stays.
int nextPaidState(int paid);

// The pop-up inspector's field for a column (1 name, 2 start, 3 end, 4 rate, 5 time, 6 notes).
int editablePropertyTagForIdentifier(const QString &column);

struct Time
{
    int hours = 0;
    int minutes = 0;
    bool operator==(const Time &) const = default;
};
// Minutes raised to the next multiple of the step (a multiple stays), carried into hours,
// seconds dropped; a step of 0 or less rounds nothing.
Time roundedTime(int hours, int minutes, int step);
// "hh:mm:00".
QString timeText(const Time &time);

} // namespace JobEventEditRules
