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
    RandomCalendarSync(CalendarSyncSession &session, quint32 seed)
        : m_session(session)
        , m_random(seed)
        , m_other(session.calendars.path())
    {
    }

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

    QString check()
    {
        {
            CalendarSyncDriver driver([this] { return m_session.gateway(); });
            driver.sync();
            driver.sync();
        }
        if (!SyncJournal::shared().syncRecordsForSync().isEmpty())
            return QStringLiteral("%1 entries still pending").arg(SyncJournal::shared().syncRecordsForSync().size());
        const QString pairs = pairing();
        if (!pairs.isEmpty())
            return pairs;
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
        const int day = 2 + int(m_random.bounded(26));
        const int hour = 8 + int(m_random.bounded(9));
        const int minute = 15 * int(m_random.bounded(4));
        return QDateTime(QDate(2009, 3, day), QTime(hour, minute));
    }

    QString someName() { return QStringLiteral("N%1").arg(m_random.bounded(1000)); }

    template<typename T>
    T pick(const QList<T> &list)
    {
        return list.at(qsizetype(m_random.bounded(quint32(list.size()))));
    }

    QString folder() const { return QDir(m_session.calendars.path()).filePath(m_session.calendar); }

    void programEdit()
    {
        const ProjectPtr &site = m_session.site;
        const QList<JobEventPtr> events = CalendarSyncSession::timedEvents(site);
        switch (m_random.bounded(6)) {
        case 0: {
            const QString name = someName();
            const QDateTime start = someTime();
            m_session.addJobEvent(site, name, start, 30 + 15 * int(m_random.bounded(6)));
            break;
        }
        case 1:
            if (!events.isEmpty()) {
                const QString event = pick(events)->uniqueIdentifier();
                m_session.editJobEvent(site, event, someName(), JobEventKeys::JobEventName);
            }
            break;
        case 2:
            if (!events.isEmpty()) {
                const QString event = pick(events)->uniqueIdentifier();
                m_session.editJobEvent(site, event, someTime(), JobEventKeys::JobEventStartDate);
            }
            break;
        case 3:
            if (!events.isEmpty())
                m_session.removeJobEvent(site, pick(events)->uniqueIdentifier());
            break;
        case 4: {
            auto toDo = std::make_shared<ProjectToDo>();
            {
                const DataManager::ClosedToAdditions closed;
                toDo->setName(someName());
            }
            m_session.gateway().insertToDo(*toDo, -1, site->uniqueIdentifier());
            break;
        }
        default:
            if (!site->toDos().isEmpty()) {
                const ProjectToDoPtr toDo = pick(site->toDos());
                if (m_random.bounded(2) == 0)
                    m_session.gateway().toDoWithId(toDo->uniqueIdentifier(), someName(), ProjectToDoKeys::Name, site->uniqueIdentifier());
                else
                    m_session.gateway().removeToDo(*toDo, -1, site->uniqueIdentifier());
            }
            break;
        }
    }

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
            item.uid = QStringLiteral("other-%1").arg(m_random.generate());
            item.summary = someName();
            item.start = someTime();
            item.end = item.start.addSecs(3600);
            m_other.addItem(m_session.calendar, item);
            break;
        }
        case 1: {
            // A weekly event of three occurrences, written as another program writes it.
            const QDateTime start = QDateTime(QDate(2009, 3, 2 + int(m_random.bounded(12))), QTime(9, 0)).toUTC();
            const QString uid = QStringLiteral("weekly-%1").arg(m_random.generate());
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
                CalendarItem item = pick(events);
                item.summary = someName();
                m_other.replaceItem(m_session.calendar, item);
            }
            break;
        case 3:
            if (!events.isEmpty())
                m_other.removeItem(m_session.calendar, pick(events).uid);
            break;
        case 4: {
            // One occurrence of a repeating event left out, or given its own name.
            const auto occurrences
                = m_other.occurrences(m_session.calendar, QDateTime(QDate(2009, 3, 1), QTime(0, 0)), QDateTime(QDate(2009, 4, 1), QTime(0, 0)));
            QList<CalendarOccurrence> repeating;
            for (const CalendarOccurrence &each : occurrences.value_or(QList<CalendarOccurrence>()))
                if (each.hasRule)
                    repeating.append(each);
            if (repeating.isEmpty())
                break;
            const CalendarOccurrence occurrence = pick(repeating);
            if (m_random.bounded(2) == 0) {
                m_other.removeOccurrence(m_session.calendar, occurrence.item.uid, occurrence.occurrence);
            } else {
                CalendarItem changed = occurrence.item;
                changed.summary = someName();
                m_other.replaceOccurrence(m_session.calendar, changed, occurrence.occurrence);
            }
            break;
        }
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
                    m_other.replaceItem(m_session.calendar, task);
                } else {
                    m_other.removeItem(m_session.calendar, task.uid);
                }
            }
            break;
        }
    }

    // A pass that stops at a random step, or whose requests fail from a random step on;
    // sometimes the program starts again, reading the journal and links from their files.
    void brokenPass()
    {
        const int stop = int(m_random.bounded(7));
        const bool failing = m_random.bounded(2) == 0;
        const NetClientGateway working = m_session.gateway();
        const NetClientGateway broken(nullptr, QStringLiteral("Ann"));
        const JUVCalendar &link = m_session.link();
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
            steps[step](step >= stop ? broken : working);
        }
        if (m_random.bounded(3) == 0) {
            SyncJournal::resetShared();
            JUVCalendarList::resetShared();
            CalendarJournalHooks::load();
        }
    }

    QString pairing() const
    {
        const auto occurrences = m_other.occurrences(m_session.calendar, QDateTime(QDate(2009, 3, 1), QTime(0, 0)), QDateTime(QDate(2009, 4, 1), QTime(0, 0)));
        QMap<QString, int> calendarSide;
        for (const CalendarOccurrence &each : occurrences.value_or(QList<CalendarOccurrence>()))
            calendarSide[each.item.uid + QLatin1Char('@') + (each.hasRule ? each.occurrence.toUTC().toString(Qt::ISODate) : QString())] += 1;
        QMap<QString, int> programSide;
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(m_session.site)) {
            const auto timed = std::dynamic_pointer_cast<TimedJobEvent>(event);
            const QDateTime occurrence = timed ? timed->occurrenceDate() : QDateTime();
            programSide[event->calEventID() + QLatin1Char('@') + (occurrence.isValid() ? occurrence.toUTC().toString(Qt::ISODate) : QString())] += 1;
        }
        if (calendarSide != programSide)
            return QStringLiteral("events and items differ:\n%1\n%2").arg(describe(calendarSide), describe(programSide));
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

    static QString describe(const QMap<QString, int> &counts)
    {
        QStringList lines;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            lines.append(QStringLiteral("%1 x%2").arg(it.key()).arg(it.value()));
        return lines.join(QLatin1Char(' '));
    }

    QString snapshot() const
    {
        QStringList lines;
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(m_session.site))
            lines.append(event->uniqueIdentifier() + event->jobEventName() + event->jobEventStartDate().toString(Qt::ISODate) + event->calEventID());
        for (const ProjectToDoPtr &toDo : m_session.site->toDos())
            lines.append(toDo->uniqueIdentifier() + toDo->name() + toDo->calEventID());
        const QDir dir(folder());
        for (const QString &name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            lines.append(name + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString()));
        }
        return lines.join(QLatin1Char('\n'));
    }

    CalendarSyncSession &m_session;
    QRandomGenerator m_random;
    CalendarStore m_other;
};
