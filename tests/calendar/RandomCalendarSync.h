/*
 * Drives a synchronised project through random edits and broken passes, then compares both sides.
 * The program's edits go through the session's gateway, while the calendar's go through a second
 * store on the same folder, so the two sides meet only in the files and in a pass. Each side notes
 * the names it changed under one common counter, and the program also the starts it moved;
 * valuesHeld() uses these notes to tell a lost change from one the other side replaced. The notes
 * run on from round to round, so one object must make the edits and check them.
 */
#pragma once

#include "CalendarSyncSupport.h"

#include "calendar/sync/CalendarPull.h"
#include "calendar/sync/CalendarPush.h"
#include "calendar/sync/CalendarSyncDriver.h"
#include "model/projects/ProjectToDoKeys.h"

#include <QRandomGenerator>

// Rounds of edits on both sides of a synchronised project: the program's job events and
// to-dos through the connection, the calendar's events, repeating events, occurrences
// and tasks as another program changes its files; and passes broken at random points
// (requests failing, the journal and links read again from their files). `check()` then
// runs clean passes and says what is wrong: events and items, to-dos and tasks paired one
// to one, nothing pending, and a further pass changing nothing. Empty when all is well.
class RandomCalendarSync
{
public:
    // The session is kept by reference and must outlive this object. The second store opens the
    // session's folder directly rather than through the shared store.
    RandomCalendarSync(CalendarSyncSession &session, quint32 seed)
        : m_session(session)
        , m_random(seed)
        , m_other(session.calendars.path())
    {
    }

    // Makes one to four edits, as bounded(4) gives 0 to 3, and then a single broken pass. What
    // that pass leaves undone is carried into the next round or into check().
    void round()
    {
        const int edits = 1 + int(m_random.bounded(4));
        for (int i = 0; i < edits; ++i) {
            if (m_random.bounded(2) == 0)
                programEdit();
            else
                calendarEdit();
        }
        brokenPass();
    }

    // The order of the tests matters: valuesHeld() skips an event or to-do whose item it cannot
    // find, so pairing() has to have ruled that case out first. The first difference found is
    // returned and the later tests are not run.
    QString check()
    {
        {
            CalendarSyncDriver driver([this] { return m_session.gateway(); });
            // Two passes are granted to settle what the rounds left behind; the one after the
            // snapshot must then find nothing to do.
            driver.sync();
            driver.sync();
        }
        if (!SyncJournal::shared().syncRecordsForSync().isEmpty())
            return QStringLiteral("%1 entries still pending").arg(SyncJournal::shared().syncRecordsForSync().size());
        const QString pairs = pairing();
        if (!pairs.isEmpty())
            return pairs;
        const QString values = valuesHeld();
        if (!values.isEmpty())
            return values;
        // The snapshot holds the text of the files, so even a file written again with equal values
        // but different text counts as a change.
        const QString before = snapshot();
        {
            CalendarSyncDriver driver([this] { return m_session.gateway(); });
            driver.sync();
        }
        const QString after = snapshot();
        if (before != after)
            return QStringLiteral("a further pass changed things:\n%1\n%2").arg(before, after);
        return {};
    }

private:
    // Each draw in a statement of its own: the order in which a call's arguments are worked
    // out is the compiler's, and a seed must make the same edits under every compiler.
    QDateTime someTime()
    {
        // Days run from 2 to 27, hours from 8 to 16, minutes over 0, 15, 30 and 45. Draws of 25, 8
        // and 3 give the latest start, 27 March 16:45; with the longest length programEdit() adds,
        // 105 minutes, such an event ends at 18:30, well inside the month pairing() looks at.
        const int day = 2 + int(m_random.bounded(26));
        const int hour = 8 + int(m_random.bounded(9));
        const int minute = 15 * int(m_random.bounded(4));
        return QDateTime(QDate(2009, 3, day), QTime(hour, minute));
    }

    // One of a thousand names, N0 to N999, so the same name can turn up twice. Objects are
    // therefore matched by identifier and changes by their number, never by name.
    QString someName() { return QStringLiteral("N%1").arg(m_random.bounded(1000)); }

    template<typename T>
    T pick(const QList<T> &list)
    {
        // The list must not be empty; callers test that first. The element is returned as a copy,
        // so it stays usable when its list changes.
        return list.at(qsizetype(m_random.bounded(quint32(list.size()))));
    }

    // The calendar's own folder, where its .ics files lie, as opposed to the store's folder above
    // it that `m_other` was given.
    QString folder() const { return QDir(m_session.calendars.path()).filePath(m_session.calendar); }

    // One edit by the user of the program. An edit that needs an existing event or to-do does
    // nothing when there is none, so a round may change less than it drew. Names and starts are
    // noted only when the gateway reported success, because valuesHeld() later insists on them.
    void programEdit()
    {
        const ProjectPtr &site = m_session.site;
        const QList<JobEventPtr> events = CalendarSyncSession::timedEvents(site);
        switch (m_random.bounded(6)) {
        case 0: {
            const QString name = someName();
            const QDateTime start = someTime();
            // Lengths run from 30 minutes to 30 + 15 * 5 = 105 in steps of a quarter of an hour.
            // Only one draw is left inside the call, so the order of the draws is fixed.
            m_session.addJobEvent(site, name, start, 30 + 15 * int(m_random.bounded(6)));
            break;
        }
        case 1:
            if (!events.isEmpty()) {
                const JobEventPtr event = pick(events);
                const QString name = someName();
                // Occurrences of repeating events are not noted, since valuesHeld() passes over
                // them.
                if (m_session.editJobEvent(site, event->uniqueIdentifier(), name, JobEventKeys::JobEventName) && !isOccurrence(event))
                    m_programNames.insert(event->uniqueIdentifier(), change(name));
            }
            break;
        case 2:
            if (!events.isEmpty()) {
                // The event is the project's own object in this process, so after the request its
                // start can be read back from it instead of trusting the time that was asked for.
                const JobEventPtr event = pick(events);
                const QDateTime start = someTime();
                // The start the event takes: one past its end keeps the time it had.
                if (m_session.editJobEvent(site, event->uniqueIdentifier(), start, JobEventKeys::JobEventStartDate) && !isOccurrence(event))
                    m_programStarts.insert(event->uniqueIdentifier(), event->jobEventStartDate());
            }
            break;
        case 3:
            if (!events.isEmpty()) {
                // The identifier is copied out, as it is still needed for the notes after the
                // event has been removed.
                const QString event = pick(events)->uniqueIdentifier();
                m_session.removeJobEvent(site, event);
                // With the event gone there is nothing left to hold these values, so its notes go
                // too.
                m_programNames.remove(event);
                m_programStarts.remove(event);
            }
            break;
        case 4: {
            auto toDo = std::make_shared<ProjectToDo>();
            {
                // As in addJobEvent(), the guard ends before the request is made, so that the
                // service can enter the to-do it inserts.
                const DataManager::ClosedToAdditions closed;
                toDo->setName(someName());
            }
            m_session.gateway().insertToDo(*toDo, -1, site->uniqueIdentifier());
            break;
        }
        default:
            if (!site->toDos().isEmpty()) {
                const ProjectToDoPtr toDo = pick(site->toDos());
                // Half the draws rename the to-do, the other half remove it.
                if (m_random.bounded(2) == 0) {
                    const QString name = someName();
                    if (m_session.gateway().toDoWithId(toDo->uniqueIdentifier(), name, ProjectToDoKeys::Name, site->uniqueIdentifier()))
                        m_programToDoNames.insert(toDo->uniqueIdentifier(), change(name));
                } else {
                    m_session.gateway().removeToDo(*toDo, -1, site->uniqueIdentifier());
                    m_programToDoNames.remove(toDo->uniqueIdentifier());
                }
            }
            break;
        }
    }

    // One edit by another calendar program. The items are read afresh from the files each time, so
    // this side sees what the passes wrote; a calendar that cannot be read counts as empty. Only
    // names are changed here, never the times of an existing item.
    void calendarEdit()
    {
        const QList<CalendarItem> items = m_other.items(m_session.calendar).value_or(QList<CalendarItem>());
        QList<CalendarItem> events;
        QList<CalendarItem> tasks;
        for (const CalendarItem &item : items)
            (item.kind == CalendarItem::Event ? events : tasks).append(item);
        switch (m_random.bounded(7)) {
        case 0: {
            CalendarItem item;
            // The random number keeps the uid apart from those of other items, and the uid is what
            // links an item to its job event.
            item.uid = QStringLiteral("other-%1").arg(m_random.generate());
            item.summary = someName();
            item.start = someTime();
            item.end = item.start.addSecs(3600);
            m_other.addItem(m_session.calendar, item);
            break;
        }
        // The first occurrence falls on 2 to 13 March. From the 13th the others follow on the 20th
        // and 27th, so the whole series stays inside the range pairing() reads.
        case 1: {
            // A weekly event of three occurrences, written as another program writes it.
            const QDateTime start = QDateTime(QDate(2009, 3, 2 + int(m_random.bounded(12))), QTime(9, 0)).toUTC();
            // The prefix is how the rest of the class recognises a repeating event by its uid
            // alone, so no other kind of item may use it.
            const QString uid = RepeatingPrefix + QString::number(m_random.generate());
            QFile file(QDir(folder()).filePath(uid + QStringLiteral(".ics")));
            if (file.open(QIODevice::WriteOnly))
                file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:%2\r\n"
                                          "DTSTART:%3\r\nDTEND:%4\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                               .arg(uid, someName(), start.toString(QStringLiteral("yyyyMMddTHHmmssZ")),
                                    start.addSecs(1800).toString(QStringLiteral("yyyyMMddTHHmmssZ")))
                               .toUtf8());
            break;
        }
        case 2:
            if (!events.isEmpty()) {
                // A copy is changed and written back whole, so the fields not touched here keep
                // the values just read.
                CalendarItem item = pick(events);
                item.summary = someName();
                // A repeating event's name is each of its occurrences' but those of their own.
                if (m_other.replaceItem(m_session.calendar, item) && !item.uid.startsWith(RepeatingPrefix))
                    m_calendarSummaries.insert(item.uid, change(item.summary));
            }
            break;
        case 3:
            if (!events.isEmpty()) {
                const QString uid = pick(events).uid;
                m_other.removeItem(m_session.calendar, uid);
                // The program's events still carry the uid at this point, because no pass has run
                // since the item was removed. A repeating event can have several events linked to
                // it.
                QStringList linked;
                for (const JobEventPtr &event : CalendarSyncSession::timedEvents(m_session.site)) {
                    if (event->calEventID() == uid)
                        linked.append(event->uniqueIdentifier());
                }
                removedByCalendar(m_calendarSummaries, m_programNames, uid, linked);
            }
            break;
        case 4: {
            // One occurrence of a repeating event left out, or given its own name.
            const auto occurrences
                = m_other.occurrences(m_session.calendar, QDateTime(QDate(2009, 3, 1), QTime(0, 0)), QDateTime(QDate(2009, 4, 1), QTime(0, 0)));
            QList<CalendarOccurrence> repeating;
            for (const CalendarOccurrence &each : occurrences.value_or(QList<CalendarOccurrence>()))
                if (each.hasRule)
                    repeating.append(each);
            // Leaves the case without an edit, as pick() needs a list that is not empty.
            if (repeating.isEmpty())
                break;
            const CalendarOccurrence occurrence = pick(repeating);
            if (m_random.bounded(2) == 0) {
                // The uid names the series and the date names the one occurrence in it; both are
                // needed. Neither this edit nor the renaming below is noted, since valuesHeld()
                // does not look at occurrences.
                m_other.removeOccurrence(m_session.calendar, occurrence.item.uid, occurrence.occurrence);
            } else {
                CalendarItem changed = occurrence.item;
                changed.summary = someName();
                m_other.replaceOccurrence(m_session.calendar, changed, occurrence.occurrence);
            }
            break;
        }
        // The task is given no date. The session sets onlyImportToDosWithDueDate to false, and
        // pairing() expects a to-do for such a task as well.
        case 5: {
            CalendarItem task;
            task.kind = CalendarItem::ToDo;
            task.uid = QStringLiteral("task-%1").arg(m_random.generate());
            task.summary = someName();
            m_other.addItem(m_session.calendar, task);
            break;
        }
        default:
            if (!tasks.isEmpty()) {
                CalendarItem task = pick(tasks);
                if (m_random.bounded(2) == 0) {
                    task.summary = someName();
                    // Noted in a map apart from the events' summaries, to be compared with the
                    // to-dos' names only.
                    if (m_other.replaceItem(m_session.calendar, task))
                        m_calendarTaskSummaries.insert(task.uid, change(task.summary));
                } else {
                    m_other.removeItem(m_session.calendar, task.uid);
                    // Gathers the to-dos linked to the removed task, as is done above for events,
                    // so that names already replaced by the calendar are no longer expected of
                    // them.
                    QStringList linked;
                    for (const ProjectToDoPtr &toDo : m_session.site->toDos()) {
                        if (toDo->calEventID() == task.uid)
                            linked.append(toDo->uniqueIdentifier());
                    }
                    removedByCalendar(m_calendarTaskSummaries, m_programToDoNames, task.uid, linked);
                }
            }
            break;
        }
    }

    // A pass that stops at a random step, or whose requests fail from a random step on;
    // sometimes the program starts again, reading the journal and links from their files.
    void brokenPass()
    {
        // The value runs from 0 to 6 for six steps. With 2, steps 0 and 1 work; the remaining four
        // are then either left out or run with failing requests. With 6 the whole pass works.
        const int stop = int(m_random.bounded(7));
        const bool failing = m_random.bounded(2) == 0;
        const NetClientGateway working = m_session.gateway();
        // Has no client behind it, which is what makes its requests fail.
        const NetClientGateway broken(nullptr, QStringLiteral("Ann"));
        // Belongs to the shared list, so it may be used only until that list is reset at the end
        // of this method; the steps capture it by reference and have run by then.
        const JUVCalendar &link = m_session.link();
        // Job events come first and to-dos after them, each with a pull, a push and a second pull.
        // Keeping the steps apart lets a pass break between any two of them.
        const QList<std::function<void(const NetClientGateway &)>> steps{
            [&](const NetClientGateway &g) { CalendarPull::refreshJobEventsFromCalendarStore(g, link, true); },
            [&](const NetClientGateway &g) { CalendarPush::refreshCalendarStoreFromJobEvents(g); },
            [&](const NetClientGateway &g) { CalendarPull::refreshJobEventsFromCalendarStore(g, link, false); },
            [&](const NetClientGateway &g) { CalendarPull::refreshToDosFromCalendarStore(g, link, true); },
            [&](const NetClientGateway &g) { CalendarPush::refreshCalendarStoreFromToDos(g); },
            [&](const NetClientGateway &g) { CalendarPull::refreshToDosFromCalendarStore(g, link, false); },
        };
        for (int step = 0; step < steps.size(); ++step) {
            if (step >= stop && !failing)
                break;
            // The gateway is chosen anew for each step, so the steps before the break do real work
            // and leave a half-finished state behind.
            steps[step](step >= stop ? broken : working);
        }
        // One time in three the shared objects are dropped and loaded again, so anything that was
        // only in memory is lost. This comes after the last step, so the next round begins from
        // what the files held.
        if (m_random.bounded(3) == 0) {
            SyncJournal::resetShared();
            JUVCalendarList::resetShared();
            CalendarJournalHooks::load();
        }
    }

    // Counts each side by a key of uid, "@" and occurrence date, and compares the counts. An
    // occurrence at 08:00 UTC on 9 March has a key ending in "@2009-03-09T08:00:00Z", a single
    // item one ending in "@". Counting instead of collecting makes a doubled event show as x2
    // against x1.
    QString pairing() const
    {
        const auto occurrences = m_other.occurrences(m_session.calendar, QDateTime(QDate(2009, 3, 1), QTime(0, 0)), QDateTime(QDate(2009, 4, 1), QTime(0, 0)));
        QMap<QString, int> calendarSide;
        for (const CalendarOccurrence &each : occurrences.value_or(QList<CalendarOccurrence>()))
            calendarSide[each.item.uid + QLatin1Char('@') + (each.hasRule ? each.occurrence.toUTC().toString(Qt::ISODate) : QString())] += 1;
        QMap<QString, int> programSide;
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(m_session.site)) {
            const auto timed = std::dynamic_pointer_cast<TimedJobEvent>(event);
            // The occurrence's date is used and not the event's start, so an occurrence the user
            // moved still pairs with its place in the series.
            const QDateTime occurrence = timed ? timed->occurrenceDate() : QDateTime();
            programSide[event->calEventID() + QLatin1Char('@') + (occurrence.isValid() ? occurrence.toUTC().toString(Qt::ISODate) : QString())] += 1;
        }
        // An event with an empty calEventID also ends up here, as its key is a bare "@" with no
        // uid before it.
        if (calendarSide != programSide)
            return QStringLiteral("events and items differ:\n%1\n%2").arg(describe(calendarSide), describe(programSide));
        // Tasks need no occurrence date, so the uid alone is their key.
        QMap<QString, int> tasks;
        for (const CalendarItem &item : m_other.items(m_session.calendar).value_or(QList<CalendarItem>())) {
            if (item.kind == CalendarItem::ToDo)
                tasks[item.uid] += 1;
        }
        QMap<QString, int> toDos;
        for (const ProjectToDoPtr &toDo : m_session.site->toDos())
            toDos[toDo->calEventID()] += 1;
        if (tasks != toDos)
            return QStringLiteral("to-dos and tasks differ:\n%1\n%2").arg(describe(tasks), describe(toDos));
        return {};
    }

    // False for an event that is not a TimedJobEvent, and for a timed one without an occurrence
    // date, which stands for an item of its own.
    static bool isOccurrence(const JobEventPtr &event)
    {
        const auto timed = std::dynamic_pointer_cast<TimedJobEvent>(event);
        return timed && timed->occurrenceDate().isValid();
    }

    // A side's change of a field, numbered in the order the rounds made the changes.
    struct Change
    {
        QString value;
        // Zero means no change was made; change() gives numbers from 1 on.
        quint64 order = 0;
    };

    // One counter serves both sides and every kind of name, so any two changes can be put in order
    // by their numbers.
    Change change(const QString &value) { return {value, ++m_changes}; }

    // Removed, what the item held is no longer the calendar's: a pending change of the
    // program makes it again from the object linked to it, which holds the last change
    // either side made. A change of the program's that a later one of the calendar's
    // replaced is no longer the object's.
    static void removedByCalendar(QHash<QString, Change> &calendar, QHash<QString, Change> &program, const QString &uid, const QStringList &linked)
    {
        // Without a note for the uid, take() gives a default Change of order 0. No program change
        // is lower than that, so none is dropped below.
        const Change removed = calendar.take(uid);
        for (const QString &identifier : linked) {
            const auto programs = program.find(identifier);
            // If the program's name is change 3 and the calendar's is 5, the program's is
            // forgotten, having been replaced before the removal. If the program's is 7, it stays
            // and must still be found later.
            if (programs != program.end() && programs->order < removed.order)
                program.erase(programs);
        }
    }

    // The value a field must hold on both sides: the last one the program gave it when
    // only the program changed it, the calendar's likewise; when both did, either.
    static std::optional<QString> lastChange(const QHash<QString, Change> &program, const QString &identifier, const QHash<QString, Change> &calendar,
                                             const QString &uid)
    {
        // Gives nothing when neither side changed the field, and also when both did, so the caller
        // then makes no demand on which name won.
        const auto programs = program.constFind(identifier);
        const auto calendars = calendar.constFind(uid);
        if (programs != program.cend() && calendars == calendar.cend())
            return programs->value;
        if (programs == program.cend() && calendars != calendar.cend())
            return calendars->value;
        return std::nullopt;
    }

    // Each event of its own and each to-do holds what its item holds, and what one side
    // alone changed of it.
    QString valuesHeld() const
    {
        // Keyed by uid, so that each event and to-do can look up its item through calEventID().
        QHash<QString, CalendarItem> items;
        for (const CalendarItem &item : m_other.items(m_session.calendar).value_or(QList<CalendarItem>()))
            items.insert(item.uid, item);
        QStringList wrong;
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(m_session.site)) {
            const auto item = items.constFind(event->calEventID());
            // Occurrences and repeating items are left out because one item stands for several
            // events there, whose names and times may differ from it. An event without an item is
            // pairing()'s concern.
            if (isOccurrence(event) || item == items.cend() || item->uid.startsWith(RepeatingPrefix))
                continue;
            const QString id = event->uniqueIdentifier();
            // Without a noted start the item's own is used, which makes the last comparison below
            // hold by itself.
            const QDateTime start = m_programStarts.value(id, item->start);
            if (event->jobEventName() != item->summary || event->jobEventNotes() != item->notes || event->jobEventStartDate() != item->start
                || event->jobEventEndDate() != item->end || item->start != start)
                wrong.append(QStringLiteral("event %1 (%2 %3) and item %4 (%5 %6), moved to %7")
                                 .arg(id, event->jobEventName(), event->jobEventStartDate().toString(Qt::ISODate), item->uid, item->summary,
                                      item->start.toString(Qt::ISODate), start.toString(Qt::ISODate)));
            const std::optional<QString> name = lastChange(m_programNames, id, m_calendarSummaries, item->uid);
            // Comparing with the item is enough: that the event and its item have the same name
            // was tested just above.
            if (name && *name != item->summary)
                wrong.append(QStringLiteral("event %1 lost the name %2: %3").arg(id, *name, item->summary));
        }
        for (const ProjectToDoPtr &toDo : m_session.site->toDos()) {
            const auto item = items.constFind(toDo->calEventID());
            if (item == items.cend())
                continue;
            // To-dos are compared by name and notes only, as the edits here give them no times.
            if (toDo->name() != item->summary || toDo->notes() != item->notes)
                wrong.append(QStringLiteral("to-do %1 (%2) and task %3 (%4)").arg(toDo->uniqueIdentifier(), toDo->name(), item->uid, item->summary));
            const std::optional<QString> name = lastChange(m_programToDoNames, toDo->uniqueIdentifier(), m_calendarTaskSummaries, item->uid);
            if (name && *name != item->summary)
                wrong.append(QStringLiteral("to-do %1 lost the name %2: %3").arg(toDo->uniqueIdentifier(), *name, item->summary));
        }
        // Empty when nothing was wrong, which check() takes as success.
        return wrong.join(QLatin1Char('\n'));
    }

    // Gives the keys in sorted order with their counts, such as "other-5@ x1", so the two sides of
    // a failure can be read against each other.
    static QString describe(const QMap<QString, int> &counts)
    {
        QStringList lines;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            lines.append(QStringLiteral("%1 x%2").arg(it.key()).arg(it.value()));
        return lines.join(QLatin1Char(' '));
    }

    // Events and to-dos are listed in the project's order, so a mere change of order shows up as a
    // difference too.
    QString snapshot() const
    {
        QStringList lines;
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(m_session.site))
            lines.append(event->uniqueIdentifier() + event->jobEventName() + event->jobEventStartDate().toString(Qt::ISODate) + event->calEventID());
        for (const ProjectToDoPtr &toDo : m_session.site->toDos())
            lines.append(toDo->uniqueIdentifier() + toDo->name() + toDo->calEventID());
        const QDir dir(folder());
        // Sorted by name, because an order that varied between two readings would look like a
        // change.
        for (const QString &name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            // A file that cannot be opened adds only its name.
            lines.append(name + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString()));
        }
        return lines.join(QLatin1Char('\n'));
    }

    static inline const QString RepeatingPrefix = QStringLiteral("weekly-");

    CalendarSyncSession &m_session;
    // Draws for all edits and breaks come from this one generator, so adding or moving a draw
    // changes everything that follows for a given seed.
    QRandomGenerator m_random;
    // A store apart from the shared one, so that edits made with it reach the program only through
    // the files.
    CalendarStore m_other;
    // The last change each side made of a field, by job event or to-do and by item.
    QHash<QString, Change> m_programNames;
    // Needs no order number and no counterpart for the calendar, since calendarEdit() never moves
    // an existing item.
    QHash<QString, QDateTime> m_programStarts;
    QHash<QString, Change> m_programToDoNames;
    // Keyed by the item's uid, while the program's maps are keyed by the identifier of the event
    // or to-do; calEventID() joins the two.
    QHash<QString, Change> m_calendarSummaries;
    QHash<QString, Change> m_calendarTaskSummaries;
    // Raised before it is used, so the first change is number 1.
    quint64 m_changes = 0;
};
