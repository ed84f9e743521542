#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// One alarm of an event or to-do (VALARM).
struct CalendarAlarm
{
    enum class Action {
        Display,
        Email,
        Audio,
    };

    Action action = Action::Display;
    // An absolute trigger when valid; otherwise the alarm fires `triggerOffset` seconds
    // after the item's start (negative: before it), or after its end when `relatedToEnd`.
    QDateTime triggerTime;
    qint64 triggerOffset = 0;
    bool relatedToEnd = false;
    // The alarm's SUMMARY and DESCRIPTION. Empty ones are written as the item's summary and
    // notes, since mail and message alarms must carry a text.
    QString summary;
    QString description;
    // The addresses of a mail alarm (ATTENDEE mailto:); only plain addresses are written.
    QStringList recipients;

    bool operator==(const CalendarAlarm &) const = default;
};

// One event or to-do of a calendar as the program reads and writes it. Times are
// absolute (converted from the file's zone); an all-day event keeps its dates in
// `startDate` and `endDate` (the last day, inclusive) and no times. Properties the program
// does not know stay in the file when an item is replaced.
struct CalendarItem
{
    enum Kind {
        Event,
        ToDo,
    };

    Kind kind = Event;
    // The item's UID, chosen by the caller; the store names the file after it safely.
    QString uid;
    QString summary;
    // DESCRIPTION: notes of events and to-dos alike.
    QString notes;

    // Events.
    bool allDay = false;
    QDateTime start;
    QDateTime end;
    QDate startDate;
    QDate endDate;

    // To-dos. A due date without a time is kept as a date (`dueIsDate`).
    QDateTime due;
    bool dueIsDate = false;
    // 0 (none) to 9, as the file stores it: 1 is the highest.
    int priority = 0;
    bool completed = false;

    // X- properties by name ("X-JUVO-PROJECT"), values as text.
    QMap<QString, QString> extraProperties;

    // The item's alarms. Nothing when they are not known (an item read without alarms, or
    // made without saying): replacing the item then keeps the file's. A list, even empty,
    // replaces them.
    std::optional<QList<CalendarAlarm>> alarms;

    bool operator==(const CalendarItem &) const = default;
};

// One occurrence of an event in a span of time: a single event once, a repeating one once
// for each time its rule gives (less its excluded dates), an override of one of them
// with its own values.
struct CalendarOccurrence
{
    // The event's values at this occurrence: start and end moved to it.
    CalendarItem item;
    // When the rule puts the occurrence (an override's RECURRENCE-ID); for an all-day
    // event midnight of its day.
    QDateTime occurrence;
    // An override the file keeps of this occurrence.
    bool detached = false;
    // The occurrence is one of a repeating event's (a rule or dates of its own).
    bool hasRule = false;
};
