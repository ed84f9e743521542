/*
 * Makes job events and to-dos out of calendar items, read either from the bytes of a calendar file
 * or from a calendar of the shared store, and leaves out those the project already holds. The four
 * reading functions follow one path: fetch the items, return nothing if that fails, else compare
 * them with the existing specs and convert the rest. Job events are limited to the project's span,
 * to-dos are not. The results are new objects with fresh identifiers that belong to the caller; an
 * empty list means that nothing new was found, not that reading failed.
 */
#include "calendar/import/CalendarFileImport.h"

#include "calendar/Logging.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/calendar/ICalendarCodec.h"
#include "foundation/dates/Clock.h"
#include "foundation/io/PathSafety.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/UniqueIdentifier.h"

#include <QFileInfo>
#include <QSet>

namespace CalendarFileImport {

namespace {

    // The store's reason is logged; the user is told whether the calendar's folder is there.
    std::nullopt_t unreadCalendar(const QString &calendar, const QString &reason, QString *error)
    {
        qCWarning(lcCalendar).noquote() << QStringLiteral("could not import from the calendar %1: %2").arg(calendar, reason);
        if (error) {
            // A name that childPath() turns into no path counts as a calendar that was not found.
            const std::optional<QString> folder = PathSafety::childPath(CalendarStore::sharedCalendarStore().directory(), calendar);
            *error
                = folder && QFileInfo(*folder).isDir() ? QStringLiteral("The calendar could not be read.") : QStringLiteral("The calendar could not be found.");
        }
        return std::nullopt;
    }

    // The job events a project holds, by item, by item and occurrence, and by start and
    // name. A single event is held when a job event has its UID, wherever the user moved
    // it; an occurrence of a repeating one when a job event has its UID and occurrence;
    // either when one has its start and name, as a job event made by hand.
    class HeldJobEvents
    {
    public:
        explicit HeldJobEvents(const QList<JobEventGroupSpecPtr> &existing)
        {
            for (const JobEventGroupSpecPtr &event : existing) {
                const qint64 start = instant(event->jobEventStartDate());
                m_items.insert(event->calEventID());
                // A job event without an occurrence date is filed under the lowest possible
                // instant, where no dated occurrence will match it.
                m_byOccurrence.insert({instant(event->occurrenceDate()), event->calEventID()});
                m_byName.insert({start, event->jobEventName()});
            }
        }

        // With a job event of UID U held for the occurrence of 3 March, the occurrence of 10 March
        // under U is still new, unless its start and name match. An item without a rule and with
        // UID U would be held on any date.
        bool holds(const CalendarOccurrence &occurrence) const
        {
            const QString &uid = occurrence.item.uid;
            const qint64 start = instant(startOf(occurrence.item));
            if (m_byName.contains({start, occurrence.item.summary}))
                return true;
            if (!occurrence.hasRule)
                return m_items.contains(uid);
            // Compares the occurrence date that jobEventOf() stores, not the start, so a job event
            // moved to another time is still recognised.
            return m_byOccurrence.contains({instant(occurrence.occurrence), uid});
        }

    private:
        // Equal dates give equal instants; a date that is not valid gives one no valid date has.
        static qint64 instant(const QDateTime &date) { return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(); }

        QSet<QString> m_items;
        QSet<std::pair<qint64, QString>> m_byOccurrence;
        QSet<std::pair<qint64, QString>> m_byName;
    };

    QList<std::shared_ptr<TimedJobEvent>> newJobEvents(const QList<CalendarOccurrence> &occurrences, const QList<JobEventGroupSpecPtr> &existing)
    {
        // Built once and not extended in the loop, so several occurrences of one repeating item
        // can all become job events in the same import.
        const HeldJobEvents held(existing);
        QList<std::shared_ptr<TimedJobEvent>> events;
        for (const CalendarOccurrence &occurrence : occurrences) {
            if (!held.holds(occurrence))
                events.append(jobEventOf(occurrence));
        }
        return events;
    }

    QList<std::shared_ptr<ProjectToDo>> newToDos(const QList<CalendarItem> &items, const ProjectSpec &project, const QList<ProjectToDoSpecPtr> &existing)
    {
        QSet<QString> held;
        for (const ProjectToDoSpecPtr &toDo : existing)
            held.insert(toDo->calEventID());
        QList<std::shared_ptr<ProjectToDo>> toDos;
        for (const CalendarItem &item : items) {
            // Data from a file can hold events as well, which are passed over here.
            if (item.kind != CalendarItem::ToDo || held.contains(item.uid))
                continue;
            // Unlike with job events, the UID is added at once: of two to-dos sharing a UID in the
            // same data, the first is kept.
            held.insert(item.uid);
            const std::shared_ptr<ProjectToDo> toDo = toDoOf(item, project);
            toDos.append(toDo);
        }
        return toDos;
    }

} // namespace

// An all-day item is placed by its date alone, at local midnight.
QDateTime startOf(const CalendarItem &item)
{
    return item.allDay ? QDateTime(item.startDate, QTime(0, 0)) : item.start;
}

// The end date of an all-day item is its last day, included. One from 3 to 4 May runs from 3 May
// 00:00 to 5 May 00:00, which jobEventOf() turns into 2880 minutes.
QDateTime endOf(const CalendarItem &item)
{
    return item.allDay ? QDateTime(item.endDate.addDays(1), QTime(0, 0)) : item.end;
}

std::shared_ptr<TimedJobEvent> jobEventOf(const CalendarOccurrence &occurrence)
{
    const CalendarItem &item = occurrence.item;
    // Copies that travel to the service, never registered here.
    const DataManager::ClosedToAdditions closed;
    auto event = std::make_shared<TimedJobEvent>();
    event->setUniqueIdentifier(generateUniqueId());
    event->setJobEventName(item.summary);
    event->setJobEventNotes(item.notes);
    // As read: an occurrence at midnight stays at midnight.
    event->setPrimitiveJobEventStartDate(startOf(item));
    event->setPrimitiveJobEventEndDate(endOf(item));
    // Whole minutes, rounded down: 90 seconds give 1. An end before the start gives 0, as a
    // negative number would become a huge one when made unsigned.
    event->setMinutes(uint(qMax<qint64>(0, startOf(item).secsTo(endOf(item)) / 60)));
    event->setCalEventID(item.uid);
    // Together with the UID this date lets HeldJobEvents know the occurrence again at the next
    // import; an item without a rule is known by its UID alone.
    if (occurrence.hasRule)
        event->setOccurrenceDate(occurrence.occurrence);
    return event;
}

std::shared_ptr<ProjectToDo> toDoOf(const CalendarItem &item, const ProjectSpec &project)
{
    // As in jobEventOf(), the guard has to stand before the object is made.
    const DataManager::ClosedToAdditions closed;
    auto toDo = std::make_shared<ProjectToDo>();
    toDo->setUniqueIdentifier(generateUniqueId());
    toDo->setName(item.summary);
    toDo->setNotes(item.notes);
    toDo->setPriority(item.priority);
    toDo->setCompleted(item.completed ? 1 : 0);
    // Flag and date go together: without a valid due date the flag is 0 and the date stays as
    // constructed.
    toDo->setHasDueDate(item.due.isValid() ? 1 : 0);
    if (item.due.isValid())
        toDo->setDueDate(item.due);
    // The UID by which newToDos() recognises this to-do in a later import.
    toDo->setCalEventID(item.uid);
    toDo->setProjectIdentifier(project.uniqueIdentifier());
    return toDo;
}

// Covers whole local days, up to the midnight after the last one: 1 to 31 March gives 1 March
// 00:00 to 1 April 00:00. Each end falls back separately, so on 10 June a project with only a due
// date starts on 10 June of the year before. Dates are made local before the day is taken, as late
// evening in UTC can already be the next day.
std::pair<QDateTime, QDateTime> projectSpan(const ProjectSpec &project)
{
    const QDate today = Clock::current().today();
    const QDate first = project.projectStartDate().isValid() ? project.projectStartDate().toLocalTime().date() : today.addYears(-1);
    const QDate last = project.projectDueDate().isValid() ? project.projectDueDate().toLocalTime().date() : today.addYears(1);
    return {QDateTime(first, QTime(0, 0)), QDateTime(last.addDays(1), QTime(0, 0))};
}

std::optional<QList<std::shared_ptr<TimedJobEvent>>> jobEventsFromData(const QByteArray &data, const ProjectSpec &project,
                                                                       const QList<JobEventGroupSpecPtr> &existing, QString *error)
{
    const auto [from, to] = projectSpan(project);
    // The span also bounds repeating items, so a rule without an end still gives a finite list.
    const std::optional<QList<CalendarOccurrence>> occurrences = ICalendarCodec::occurrences(data, from, to, error);
    if (!occurrences)
        return std::nullopt;
    return newJobEvents(*occurrences, existing);
}

std::optional<QList<std::shared_ptr<TimedJobEvent>>> jobEventsFromCalendar(const QString &calendar, const ProjectSpec &project,
                                                                           const QList<JobEventGroupSpecPtr> &existing, QString *error)
{
    const auto [from, to] = projectSpan(project);
    QString reason;
    // The reason is kept apart from the caller's error, which unreadCalendar() words anew.
    const std::optional<QList<CalendarOccurrence>> occurrences = CalendarStore::sharedCalendarStore().occurrences(calendar, from, to, nullptr, &reason);
    if (!occurrences)
        return unreadCalendar(calendar, reason, error);
    return newJobEvents(*occurrences, existing);
}

std::optional<QList<std::shared_ptr<ProjectToDo>>> toDosFromData(const QByteArray &data, const ProjectSpec &project, const QList<ProjectToDoSpecPtr> &existing,
                                                                 QString *error)
{
    // No span is applied: to-dos are taken for any due date, and the project only lends them its
    // identifier.
    const std::optional<QList<CalendarItem>> items = ICalendarCodec::read(data, error);
    if (!items)
        return std::nullopt;
    return newToDos(*items, project, existing);
}

std::optional<QList<std::shared_ptr<ProjectToDo>>> toDosFromCalendar(const QString &calendar, const ProjectSpec &project,
                                                                     const QList<ProjectToDoSpecPtr> &existing, QString *error)
{
    QString reason;
    // The store is asked for to-dos alone, so the test of the kind in newToDos() matters mainly
    // for file data.
    const std::optional<QList<CalendarItem>> items = CalendarStore::sharedCalendarStore().items(calendar, CalendarItem::ToDo, nullptr, &reason);
    if (!items)
        return unreadCalendar(calendar, reason, error);
    return newToDos(*items, project, existing);
}

} // namespace CalendarFileImport
