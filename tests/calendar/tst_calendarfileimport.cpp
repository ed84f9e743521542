/*
 * Imports iCalendar text and stored calendars through CalendarFileImport into a project over March
 * 2026, and compares the job events and to-dos that come out. Expected times are written in UTC,
 * while local time is fixed to Berlin and the clock to a set moment, so results do not depend on
 * the machine. To test a repeated import, the first results are turned into specs and passed back
 * as what the project already holds. The tests that use the shared calendar store point its
 * directory setting at a temporary folder, reset the store, and undo both afterwards.
 */
#include "calendar/import/CalendarFileImport.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/dates/Clock.h"
#include "foundation/objects/DataManager.h"
#include "foundation/settings/Defaults.h"
#include "model/projects/Project.h"
#include "tests/foundation/UnlistableFolder.h"
#include "transfer/ValueCopies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Matters where a project has no dates of its own and its span is counted from today.
const QDateTime Now(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());

// The body must hold whole components with their own CRLF line ends, as END:VCALENDAR is joined
// straight on to it.
QByteArray calendarData(const QByteArray &body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another//Program//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// A project over March 2026.
ProjectSpecPtr project()
{
    const DataManager::ClosedToAdditions closed;
    Project model;
    model.setUniqueIdentifier(u"P1"_s);
    model.setProjectStartDate(QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    // Midnight at the start of the 31st, yet that whole day belongs to the project: the daily
    // event at 08:00 UTC on 31 March is expected to come in.
    model.setProjectDueDate(QDateTime(QDate(2026, 3, 31), QTime(0, 0)));
    return projectSpec(model);
}

// "name start(UTC) minutes item", and the occurrence (UTC) where it is not the start.
QStringList describe(const QList<std::shared_ptr<TimedJobEvent>> &events)
{
    // Times are turned to UTC, so a wrong zone conversion shows as a wrong hour. The item is the
    // UID, which all occurrences of a repeating event share.
    QStringList lines;
    for (const auto &event : events) {
        QString line = u"%1 %2 %3 %4"_s.arg(event->jobEventName(), event->jobEventStartDate().toUTC().toString(Qt::ISODate))
                           .arg(event->hours() * 60 + event->minutes())
                           .arg(event->calEventID());
        // Only an occurrence moved away from its place in the series gets the extra part, as the
        // review of the 16th does, held on the 17th.
        if (event->occurrenceDate().isValid() && event->occurrenceDate() != event->jobEventStartDate())
            line += u" @"_s + event->occurrenceDate().toUTC().toString(Qt::ISODate);
        lines += line;
    }
    return lines;
}

} // namespace

class TestCalendarFileImport : public QObject
{
    Q_OBJECT

private:
    FixedClock m_clock{Now};
    // Optional so that the hook can be set in initTestCase and taken off in cleanupTestCase. It
    // refers to m_clock, which is declared first and so outlives it.
    std::optional<ScopedHook<Clock>> m_clockHook;

private Q_SLOTS:
    void initTestCase()
    {
        // Berlin is an hour ahead of UTC until 29 March 2026 and two hours from then on. The
        // floating, all-day and khal expectations rest on this.
        qputenv("TZ", "Europe/Berlin");
        m_clockHook.emplace(m_clock);
    }

    void cleanupTestCase() { m_clockHook.reset(); }

    void eventsOfAFile_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<QStringList>("imported");

        // New York is already on summer time on 10 March, four hours behind UTC, so 09:00 there is
        // 13:00 UTC. The floating 09:00 is read as Berlin time and becomes 08:00 UTC. The lengths
        // come from DTEND in two events and from DURATION in the other.
        QTest::newRow("zoned, UTC and floating times")
            << QByteArray("BEGIN:VEVENT\r\nUID:z\r\nSUMMARY:Zoned\r\nDTSTART;TZID=America/New_York:20260310T090000\r\n"
                          "DTEND;TZID=America/New_York:20260310T103000\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:u\r\nSUMMARY:Utc\r\nDTSTART:20260311T090000Z\r\nDURATION:PT45M\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:f\r\nSUMMARY:Floating\r\nDTSTART:20260312T090000\r\nDTEND:20260312T100000\r\nEND:VEVENT\r\n")
            << QStringList{u"Zoned 2026-03-10T13:00:00Z 90 z"_s, u"Utc 2026-03-11T09:00:00Z 45 u"_s, u"Floating 2026-03-12T08:00:00Z 60 f"_s};
        // 1 April is the day after the project ends. The import still succeeds, with an empty list
        // and no error.
        QTest::newRow("outside the project's dates") << QByteArray("BEGIN:VEVENT\r\nUID:o\r\nSUMMARY:Later\r\nDTSTART:20260401T090000Z\r\nEND:VEVENT\r\n")
                                                     << QStringList();
        // Midnight in Berlin on the 20th is 23:00 UTC on the 19th. With no DTEND, an event given
        // by date lasts one day, 1440 minutes.
        QTest::newRow("all day, kept at midnight") << QByteArray("BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:Offsite\r\nDTSTART;VALUE=DATE:20260320\r\nEND:VEVENT\r\n")
                                                   << QStringList{u"Offsite 2026-03-19T23:00:00Z 1440 d"_s};
        // Over a hundred occurrences: those in the project's dates come in.
        QTest::newRow("daily for a year") << QByteArray("BEGIN:VEVENT\r\nUID:y\r\nSUMMARY:Daily\r\nDTSTART:20260101T080000Z\r\nDTEND:20260101T081500Z\r\n"
                                                        "RRULE:FREQ=DAILY;COUNT=365\r\nEXDATE:20260302T080000Z\r\nEND:VEVENT\r\n")
                                          << [] {
                                                 // The series starts on 1 January, so 1 March is its
                                                 // 60th occurrence and 31 March its 90th. The EXDATE
                                                 // takes out 2 March, which leaves 30 lines.
                                                 QStringList days;
                                                 for (int day = 1; day <= 31; ++day) {
                                                     if (day != 2)
                                                         days += u"Daily 2026-03-%1T08:00:00Z 15 y"_s.arg(qlonglong(day), 2, 10, QChar(u'0'));
                                                 }
                                                 return days;
                                             }();
        // RFC 5545's occurrences: the start and each RDATE, less the EXDATEs.
        QTest::newRow("dates besides the start") << QByteArray(
            "BEGIN:VEVENT\r\nUID:r\r\nSUMMARY:Workshop\r\nDTSTART:20260303T090000Z\r\nDTEND:20260303T100000Z\r\n"
            "RDATE:20260310T090000Z,20260317T130000Z\r\nEND:VEVENT\r\n")
                                                 << QStringList{u"Workshop 2026-03-03T09:00:00Z 60 r"_s, u"Workshop 2026-03-10T09:00:00Z 60 r"_s,
                                                                u"Workshop 2026-03-17T13:00:00Z 60 r"_s};
        // Every second Monday gives 2, 16 and 30 March, the last still before the UNTIL. The
        // second component has the same UID, and its RECURRENCE-ID names the occurrence of the
        // 16th, so it replaces that one with its own name, day and half-hour length and does not
        // add a fourth.
        QTest::newRow("weekly with an interval until, one moved")
            << QByteArray("BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:Review\r\nDTSTART:20260302T150000Z\r\nDTEND:20260302T160000Z\r\n"
                          "RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20260331T000000Z\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:Review, moved\r\nRECURRENCE-ID:20260316T150000Z\r\n"
                          "DTSTART:20260317T150000Z\r\nDTEND:20260317T153000Z\r\nEND:VEVENT\r\n")
            << QStringList{u"Review 2026-03-02T15:00:00Z 60 w"_s, u"Review, moved 2026-03-17T15:00:00Z 30 w @2026-03-16T15:00:00Z"_s,
                           u"Review 2026-03-30T15:00:00Z 60 w"_s};
    }

    void eventsOfAFile()
    {
        QFETCH(QByteArray, events);
        QFETCH(QStringList, imported);
        QString error;
        const auto found = CalendarFileImport::jobEventsFromData(calendarData(events), *project(), {}, &error);
        QVERIFY2(found, qPrintable(error));
        QCOMPARE(describe(*found), imported);
        // Occurrences of one series share their UID, so it could not tell their job events apart;
        // each needs an identifier of its own.
        for (const auto &event : *found)
            QVERIFY(event->uniqueIdentifier() != event->calEventID());
    }

    // What the first import made is handed back as already held, so the second has nothing left to
    // bring; with only one of the two held, the other one still comes in.
    void secondImportBringsNothingNew()
    {
        const QByteArray data = calendarData("BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:Call\r\nDTSTART:20260305T090000Z\r\nEND:VEVENT\r\n"
                                             "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:Design\r\nDTSTART:20260306T090000Z\r\nEND:VEVENT\r\n");
        const ProjectSpecPtr spec = project();
        const auto first = CalendarFileImport::jobEventsFromData(data, *spec, {});
        QVERIFY(first);
        QCOMPARE(first->size(), 2);
        QList<JobEventGroupSpecPtr> held;
        for (const auto &event : *first)
            held += jobEventSpec(*event);
        QVERIFY(CalendarFileImport::jobEventsFromData(data, *spec, held)->isEmpty());
        // A job event of the same name and start made by hand counts as the same.
        QCOMPARE(CalendarFileImport::jobEventsFromData(data, *spec, {held.first()})->size(), 1);
    }

    // Re-import once the user moved the job events: the UID decides for a single event,
    // the UID and the occurrence for an occurrence of a repeating one.
    void movedJobEventsAreNotImportedAgain()
    {
        const QByteArray data = calendarData("BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:Call\r\nDTSTART:20260305T090000Z\r\nDTEND:20260305T100000Z\r\nEND:VEVENT\r\n"
                                             "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:Standup\r\nDTSTART:20260302T090000Z\r\nDTEND:20260302T091500Z\r\n"
                                             "RRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\n");
        const ProjectSpecPtr spec = project();
        const auto first = CalendarFileImport::jobEventsFromData(data, *spec, {});
        QVERIFY(first);
        // One call and three weekly standups, on 2, 9 and 16 March.
        QCOMPARE(first->size(), 4);
        QList<JobEventGroupSpecPtr> held;
        {
            const DataManager::ClosedToAdditions closed;
            for (const auto &event : *first) {
                // Each moved a day and an hour on, and renamed.
                event->setPrimitiveJobEventStartDate(event->jobEventStartDate().addSecs(25 * 3600));
                // Start and end move by the same 25 hours, so the length stays. The UID and the
                // occurrence date are left as imported, and by these the events must be
                // recognised, since neither name nor start matches the data any more.
                event->setPrimitiveJobEventEndDate(event->jobEventEndDate().addSecs(25 * 3600));
                event->setJobEventName(event->jobEventName() + u", moved"_s);
                held += jobEventSpec(*event);
            }
        }
        QCOMPARE(describe(*CalendarFileImport::jobEventsFromData(data, *spec, held)), QStringList());
        // An occurrence no job event stands for is still new, and only that one.
        QList<JobEventGroupSpecPtr> withoutLast = held;
        // The last one held is the standup of 16 March, as the list has the call first and then
        // the standups by date.
        withoutLast.removeLast();
        // It comes back at the time the calendar gives, not at the one it had been moved to.
        QCOMPARE(describe(*CalendarFileImport::jobEventsFromData(data, *spec, withoutLast)), QStringList{u"Standup 2026-03-16T09:00:00Z 15 w"_s});
        // A job event of another item at the same start is not the event.
        QList<JobEventGroupSpecPtr> otherItem;
        {
            const DataManager::ClosedToAdditions closed;
            TimedJobEvent other;
            other.setJobEventName(u"Something else"_s);
            // The start is exactly that of the call, but UID and name differ, so all four events
            // must still come in.
            other.setPrimitiveJobEventStartDate(QDateTime(QDate(2026, 3, 5), QTime(9, 0), QTimeZone::utc()));
            other.setCalEventID(u"b"_s);
            otherItem += jobEventSpec(other);
        }
        QCOMPARE(CalendarFileImport::jobEventsFromData(data, *spec, otherItem)->size(), 4);
    }

    void malformedDataChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("not iCalendar") << QByteArray("hello");
        // The length has to be given: the data begins with a zero byte, and without a length it
        // would be read as an empty string.
        QTest::newRow("binary") << QByteArray("\x00\x01\x02", 3);
        // The calendar around the long line is well formed, but both readers are to refuse the
        // data as a whole and not just leave the event out.
        QTest::newRow("a 3 MB line") << calendarData("BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:" + QByteArray(3 * 1024 * 1024, 'x') + "\r\nEND:VEVENT\r\n");
    }

    void malformedDataChangesNothing()
    {
        QFETCH(QByteArray, data);
        QString error;
        // A result that tests false means the data was refused. Data that reads well but brings
        // nothing gives an empty list instead, as for the event outside the project's dates.
        QVERIFY(!CalendarFileImport::jobEventsFromData(data, *project(), {}, &error));
        QVERIFY(!error.isEmpty());
        // Emptied so that the check after the next call cannot pass on the message of this one.
        error.clear();
        QVERIFY(!CalendarFileImport::toDosFromData(data, *project(), {}, &error));
        QVERIFY(!error.isEmpty());
    }

    // With no start or due date, the span runs from a year before the clock's day to a year after
    // it.
    void projectWithoutDatesReadsAYearEitherSide()
    {
        const ProjectSpec undated;
        QVERIFY(!undated.projectStartDate().isValid() && !undated.projectDueDate().isValid());
        const auto [from, to] = CalendarFileImport::projectSpan(undated);
        QCOMPARE(from, QDateTime(QDate(2025, 6, 15), QTime(0, 0)));
        // The end is the midnight that follows 15 June 2027, so that day is in the span in full,
        // as 15 June 2025 is at the other end.
        QCOMPARE(to, QDateTime(QDate(2027, 6, 16), QTime(0, 0)));
    }

    // Covers a due day, a UTC time, a time in another zone and no due date at all. To-dos are not
    // held to the project's dates: three are due on 1 April, after its end, and come in all the
    // same.
    void toDosOfEveryDueForm()
    {
        const QByteArray data = calendarData("BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Day\r\nDUE;VALUE=DATE:20260401\r\nPRIORITY:1\r\nEND:VTODO\r\n"
                                             "BEGIN:VTODO\r\nUID:t2\r\nSUMMARY:Utc\r\nDUE:20260401T170000Z\r\nSTATUS:COMPLETED\r\nEND:VTODO\r\n"
                                             "BEGIN:VTODO\r\nUID:t3\r\nSUMMARY:Zoned\r\nDUE;TZID=America/New_York:20260401T170000\r\nEND:VTODO\r\n"
                                             "BEGIN:VTODO\r\nUID:t4\r\nSUMMARY:None\r\nDESCRIPTION:a\\nb\r\nEND:VTODO\r\n"
                                             "BEGIN:VEVENT\r\nUID:e\r\nDTSTART:20260305T090000Z\r\nEND:VEVENT\r\n");
        QString error;
        const auto toDos = CalendarFileImport::toDosFromData(data, *project(), {}, &error);
        QVERIFY2(toDos, qPrintable(error));
        // Four and not five, since the VEVENT among the data is no to-do.
        QCOMPARE(toDos->size(), 4);
        QCOMPARE(toDos->at(0)->dueDate().date(), QDate(2026, 4, 1));
        QCOMPARE(toDos->at(0)->priority(), 1);
        QCOMPARE(toDos->at(1)->dueDate().toUTC(), QDateTime(QDate(2026, 4, 1), QTime(17, 0), QTimeZone::utc()));
        QCOMPARE(toDos->at(1)->completed(), 1);
        // 17:00 in New York, on summer time in April, is 21:00 UTC.
        QCOMPARE(toDos->at(2)->dueDate().toUTC(), QDateTime(QDate(2026, 4, 1), QTime(21, 0), QTimeZone::utc()));
        QCOMPARE(toDos->at(3)->hasDueDate(), 0);
        // The data holds a backslash followed by an n, iCalendar's escape for a line break, which
        // has to arrive as a real one.
        QCOMPARE(toDos->at(3)->notes(), u"a\nb"_s);
        QCOMPARE(toDos->at(3)->calEventID(), u"t4"_s);
        QCOMPARE(toDos->at(3)->projectIdentifier(), u"P1"_s);

        QList<ProjectToDoSpecPtr> held;
        for (const auto &toDo : *toDos)
            held += projectToDoSpec(*toDo);
        // This includes the to-do without a due date, so a missing date must not keep it from
        // being recognised.
        QVERIFY(CalendarFileImport::toDosFromData(data, *project(), held)->isEmpty());
    }

    void calendarOfTheStoreByIdentifier()
    {
        QTemporaryDir folder;
        // The setting has to change before the reset, so that the shared store fetched next opens
        // on the temporary folder.
        Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, folder.path());
        CalendarStore::resetSharedCalendarStore();
        CalendarStore &store = CalendarStore::sharedCalendarStore();
        const auto work = store.addCalendar(u"Work"_s);
        QVERIFY(work);
        CalendarItem event;
        event.uid = u"s1"_s;
        event.summary = u"Standup"_s;
        event.start = QDateTime(QDate(2026, 3, 4), QTime(8, 0), QTimeZone::utc());
        event.end = event.start.addSecs(900);
        QVERIFY(store.addItem(work->identifier, event));
        CalendarItem toDo;
        toDo.kind = CalendarItem::ToDo;
        toDo.uid = u"t1"_s;
        toDo.summary = u"Send"_s;
        QVERIFY(store.addItem(work->identifier, toDo));

        // The calendar holds an event and a to-do, and each reader takes only its own kind.
        QCOMPARE(describe(*CalendarFileImport::jobEventsFromCalendar(work->identifier, *project(), {})), QStringList{u"Standup 2026-03-04T08:00:00Z 15 s1"_s});
        QCOMPARE(CalendarFileImport::toDosFromCalendar(work->identifier, *project(), {})->size(), 1);
        // A calendar is found by its identifier alone. Its title, a path leading out of the
        // store's folder and an empty string must all give the same message.
        for (const QString &missing : {u"Work"_s, u"../Work"_s, QString()}) {
            QString error;
            QVERIFY(!CalendarFileImport::jobEventsFromCalendar(missing, *project(), {}, &error));
            QCOMPARE(error, u"The calendar could not be found."_s);
            error.clear();
            QVERIFY(!CalendarFileImport::toDosFromCalendar(missing, *project(), {}, &error));
            QCOMPARE(error, u"The calendar could not be found."_s);
        }
        // A calendar that is there but cannot be listed is told apart.
        const UnlistableFolder unlistable(QDir(store.directory()).filePath(work->identifier));
        // Where holds() is false these checks are skipped and the test goes on without them.
        if (unlistable.holds()) {
            QString error;
            QVERIFY(!CalendarFileImport::jobEventsFromCalendar(work->identifier, *project(), {}, &error));
            QCOMPARE(error, u"The calendar could not be read."_s);
            error.clear();
            QVERIFY(!CalendarFileImport::toDosFromCalendar(work->identifier, *project(), {}, &error));
            QCOMPARE(error, u"The calendar could not be read."_s);
        }
        // The temporary folder is deleted when the test ends, so the shared store must no longer
        // point at it.
        Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
        CalendarStore::resetSharedCalendarStore();
    }

    // A calendar folder khal wrote (data/khal/make-work.sh makes it again): zoned times,
    // another zone, a weekly rule the project's month cuts and a daily one its UNTIL ends,
    // both across the change to summer time, an all-day event and one after the month.
    void calendarKhalWrote()
    {
        // The calendar is copied first, so the import works on a folder of its own and the fixture
        // stays as it is.
        QTemporaryDir folder;
        const QDir fixture(qEnvironmentVariable("JUVO_TEST_DATA") + u"/khal/work"_s);
        const QStringList files = fixture.entryList({u"*.ics"_s}, QDir::Files, QDir::Name);
        // Stops here if the fixture folder is missing or incomplete, before the comparison below
        // could fail for that reason.
        QCOMPARE(files.size(), 6);
        QVERIFY(QDir(folder.path()).mkdir(u"work"_s));
        for (const QString &name : files)
            QVERIFY(QFile::copy(fixture.filePath(name), QDir(folder.path()).filePath(u"work/"_s + name)));
        Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, folder.path());
        CalendarStore::resetSharedCalendarStore();

        QString error;
        const auto found = CalendarFileImport::jobEventsFromCalendar(u"work"_s, *project(), {}, &error);
        // Undone ahead of the checks, because a failing one leaves the function at once and would
        // pass the setting on to later tests.
        Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
        CalendarStore::resetSharedCalendarStore();
        QVERIFY2(found, qPrintable(error));
        // The events come grouped by UID and not by date. The site check stays at 17:00 in Berlin
        // and the standup at 07:30, so both are an hour earlier in UTC once summer time begins on
        // 29 March. Five UIDs come from the six files, as the event after the month brings
        // nothing.
        QCOMPARE(describe(*found),
                 (QStringList{u"Site check 2026-03-27T16:00:00Z 15 367SG1PRK4WDK7PCWQ8XJLIDIAE6ZG34R5O4"_s,
                              u"Site check 2026-03-28T16:00:00Z 15 367SG1PRK4WDK7PCWQ8XJLIDIAE6ZG34R5O4"_s,
                              u"Site check 2026-03-29T15:00:00Z 15 367SG1PRK4WDK7PCWQ8XJLIDIAE6ZG34R5O4"_s,
                              u"Holiday 2026-03-19T23:00:00Z 1440 5Y1MUTGI0RS73J0XJNLLLC5DE4K5VV8MFMIJ"_s,
                              u"Site meeting 2026-03-12T08:00:00Z 90 840IKS9A81RIR81WC002JRUBU806ES9E431H"_s,
                              u"Call with the architect 2026-03-18T12:00:00Z 60 JE0P0CB31OKEKYWCT5XDORA3CWH0VCV55N2G"_s,
                              u"Standup 2026-03-16T06:30:00Z 30 RFHDRLKQH667WKC98DY2YTTFGM5VO5VCZVJP"_s,
                              u"Standup 2026-03-23T06:30:00Z 30 RFHDRLKQH667WKC98DY2YTTFGM5VO5VCZVJP"_s,
                              u"Standup 2026-03-30T05:30:00Z 30 RFHDRLKQH667WKC98DY2YTTFGM5VO5VCZVJP"_s}));

        // Index 4 is the site meeting, which has a description; index 3 is the holiday, which must
        // come in with empty notes.
        QCOMPARE(found->at(4)->jobEventNotes(), u"Roof and gutters"_s);
        QCOMPARE(found->at(3)->jobEventNotes(), QString());
    }
};

QTEST_GUILESS_MAIN(TestCalendarFileImport)
#include "tst_calendarfileimport.moc"
