#include "foundation/calendar/CalendarStore.h"
#include "foundation/calendar/CalendarStoreWatcher.h"
#include "foundation/calendar/ICalendarCodec.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/Defaults.h"
#include "tests/foundation/FileSystemSyncs.h"
#include "tests/foundation/NoFreeDescriptors.h"
#include "tests/foundation/PythonScript.h"
#include "tests/foundation/WatchLimit.h"
#include "tests/foundation/calendar/CalendarStoreFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString pythonScript()
{
    QFile file(qEnvironmentVariable("JUVO_TEST_DATA") + u"/calendar/dump.py"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What python3-icalendar reads from the files, one object a component.
QJsonArray independentRead(const QStringList &paths)
{
    return QJsonDocument::fromJson(PythonScript::run(pythonScript(), paths, PythonScript::systemExecutable())).array();
}

// Every file under the folder, relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files += QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Syncs of single files or folders.
int g_fileSyncs = 0;

} // namespace

extern "C" int fsync(int fd)
{
    ++g_fileSyncs;
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd)
{
    ++g_fileSyncs;
    return int(::syscall(SYS_fdatasync, fd));
}

class TestCalendarStore
    : public QObject
    , CalendarStoreFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(openStore()); }
    void cleanup() { closeStore(); }

    void calendarsAndTheirTitles()
    {
        QDir root(m_folder.path());
        QVERIFY(root.mkdir(u"khal-personal"_s));
        writeFile(root.filePath(u"khal-personal/displayname"_s), "Personal\n");
        QVERIFY(root.mkdir(u"untitled"_s));
        writeFile(root.filePath(u"not-a-calendar.ics"_s), calendarData(""));

        const QList<CalendarStore::Calendar> calendars = m_store->calendars();
        QCOMPARE(calendars.size(), 3);
        QCOMPARE(m_store->calendar(m_calendar)->title, u"Work \"Main\""_s);
        QCOMPARE(m_store->calendar(m_calendar)->color, u"#3a86ff"_s);
        QCOMPARE(m_store->calendar(u"khal-personal"_s)->title, u"Personal"_s);
        // Without a displayname file the folder's name is the title.
        QCOMPARE(m_store->calendar(u"untitled"_s)->title, u"untitled"_s);
        QVERIFY(m_store->calendar(u"khal-personal"_s)->editable);

        QVERIFY(m_store->setCalendarTitle(u"untitled"_s, u"Renamed"_s));
        QCOMPARE(m_store->calendar(u"untitled"_s)->title, u"Renamed"_s);
        // Identifiers never leave the store's folder.
        for (const QString &hostile : QStringList{u"../"_s + QFileInfo(m_folder.path()).fileName(), u".."_s, u"."_s, u"a/b"_s, QString()}) {
            QVERIFY(!m_store->calendar(hostile));
            QVERIFY(!m_store->items(hostile));
            CalendarItem item = timedEvent(u"x"_s, u"x"_s);
            QString error;
            QVERIFY(!m_store->addItem(hostile, item, &error));
            QVERIFY(!error.isEmpty());
        }
    }

    void itemsReadBackIndependently_data()
    {
        QTest::addColumn<CalendarItem>("item");
        QTest::addColumn<QJsonObject>("expected");

        CalendarItem timed = timedEvent(u"timed-1@example.org"_s, u"Design \"review\", part 1; notes\\"_s);
        timed.notes = u"First line\nSecond line, with \"quotes\"\r\nThird; and a comma, too"_s;
        QTest::newRow("timed event, quotes and line breaks")
            << timed
            << QJsonObject{{u"kind"_s, u"VEVENT"_s},
                           {u"UID"_s, timed.uid},
                           {u"SUMMARY"_s, timed.summary},
                           {u"DESCRIPTION"_s, u"First line\nSecond line, with \"quotes\"\nThird; and a comma, too"_s},
                           {u"DTSTART"_s, u"2026-03-02T09:30:00Z"_s},
                           {u"DTEND"_s, u"2026-03-02T11:00:00Z"_s}};

        CalendarItem zoned = timedEvent(u"zoned"_s, u"Call"_s);
        zoned.start = QDateTime(QDate(2026, 7, 1), QTime(8, 0), QTimeZone("Europe/Berlin"));
        zoned.end = zoned.start.addSecs(1800);
        QTest::newRow("time from another zone, in UTC") << zoned
                                                        << QJsonObject{{u"kind"_s, u"VEVENT"_s},
                                                                       {u"UID"_s, u"zoned"_s},
                                                                       {u"SUMMARY"_s, u"Call"_s},
                                                                       {u"DTSTART"_s, u"2026-07-01T06:00:00Z"_s},
                                                                       {u"DTEND"_s, u"2026-07-01T06:30:00Z"_s}};

        CalendarItem allDay;
        allDay.uid = u"all-day"_s;
        allDay.summary = u"Offsite"_s;
        allDay.allDay = true;
        allDay.startDate = QDate(2026, 12, 31);
        allDay.endDate = QDate(2027, 1, 1);
        allDay.extraProperties.insert(u"X-JUVO-PROJECT"_s, u"P-1"_s);
        QTest::newRow("all-day over the new year") << allDay << QJsonObject{{u"kind"_s, u"VEVENT"_s},      {u"UID"_s, u"all-day"_s},
                                                                            {u"SUMMARY"_s, u"Offsite"_s},  {u"DTSTART"_s, u"2026-12-31"_s},
                                                                            {u"DTEND"_s, u"2027-01-02"_s}, {u"X-JUVO-PROJECT"_s, u"P-1"_s}};

        CalendarItem toDo;
        toDo.kind = CalendarItem::ToDo;
        toDo.uid = u"todo-1"_s;
        toDo.summary = u"Send \"final\" invoice"_s;
        toDo.notes = u"Line one\nLine two"_s;
        toDo.due = QDateTime(QDate(2026, 4, 1), QTime(17, 0), QTimeZone::utc());
        toDo.priority = 1;
        QTest::newRow("to-do due at a time") << toDo << QJsonObject{{u"kind"_s, u"VTODO"_s},
                                                                    {u"UID"_s, u"todo-1"_s},
                                                                    {u"SUMMARY"_s, toDo.summary},
                                                                    {u"DESCRIPTION"_s, toDo.notes},
                                                                    {u"DUE"_s, u"2026-04-01T17:00:00Z"_s},
                                                                    {u"PRIORITY"_s, u"1"_s},
                                                                    {u"STATUS"_s, u"NEEDS-ACTION"_s}};

        CalendarItem doneToDo = toDo;
        doneToDo.uid = u"todo-2"_s;
        doneToDo.notes.clear();
        doneToDo.due = QDateTime(QDate(2026, 4, 2), QTime(0, 0));
        doneToDo.dueIsDate = true;
        doneToDo.priority = 0;
        doneToDo.completed = true;
        QTest::newRow("completed to-do due on a day") << doneToDo
                                                      << QJsonObject{{u"kind"_s, u"VTODO"_s},
                                                                     {u"UID"_s, u"todo-2"_s},
                                                                     {u"SUMMARY"_s, toDo.summary},
                                                                     {u"DUE"_s, u"2026-04-02"_s},
                                                                     {u"STATUS"_s, u"COMPLETED"_s}};
    }

    void itemsReadBackIndependently()
    {
        QFETCH(CalendarItem, item);
        QFETCH(QJsonObject, expected);
        if (!PythonScript::run(u"import icalendar; print('ok')"_s, {}, PythonScript::systemExecutable()).startsWith("ok"))
            QSKIP("python3-icalendar is not installed");

        CalendarItem added = item;
        QString error;
        QVERIFY2(m_store->addItem(m_calendar, added, &error), qPrintable(error));
        const QStringList files = QDir(calendarFolder()).entryList({u"*.ics"_s}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QJsonArray read = independentRead({QDir(calendarFolder()).filePath(files.first())});
        QCOMPARE(read.size(), 1);
        QJsonObject object = read.first().toObject();
        object.remove(u"file"_s);
        QCOMPARE(object, expected);

        // The store reads back what it wrote, times as the same instants.
        const std::optional<CalendarItem> back = m_store->item(m_calendar, item.uid, &error);
        QVERIFY2(back, qPrintable(error));
        CalendarItem wanted = item;
        if (!item.allDay && item.kind == CalendarItem::Event) {
            QCOMPARE(back->start, item.start.toUTC());
            QCOMPARE(back->end, item.end.toUTC());
            wanted.start = back->start;
            wanted.end = back->end;
        }
        if (item.kind == CalendarItem::ToDo && !item.dueIsDate) {
            QCOMPARE(back->due, item.due.toUTC());
            wanted.due = back->due;
        }
        // Line breaks are kept as the file can hold them: CR LF reads back as LF.
        wanted.notes.replace(u"\r\n"_s, u"\n"_s);
        QCOMPARE(*back, wanted);
    }

    void hostileUidsStayInTheFolder_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::newRow("parent path") << u"../../outside"_s;
        QTest::newRow("absolute path") << u"/tmp/juvo-outside"_s;
        QTest::newRow("dot dot") << u".."_s;
        QTest::newRow("hidden name") << u".displayname"_s;
        QTest::newRow("metadata name") << u"displayname"_s;
        QTest::newRow("line break") << u"a\nb"_s;
        QTest::newRow("very long") << QString(5000, u'x');
        QTest::newRow("non-ASCII") << u"événement/é"_s;
    }

    void hostileUidsStayInTheFolder()
    {
        QFETCH(QString, uid);
        CalendarItem item = timedEvent(uid, u"Hostile"_s);
        QString error;
        QVERIFY2(m_store->addItem(m_calendar, item, &error), qPrintable(error));
        QCOMPARE(item.uid, uid);

        const QStringList files = filesUnder(m_folder.path());
        QCOMPARE(files.size(), 3); // displayname, color and the item
        const QString itemFile = files.filter(u".ics"_s).value(0);
        QCOMPARE(QFileInfo(itemFile).path(), m_calendar);
        QCOMPARE(readFile(QDir(calendarFolder()).filePath(u"displayname"_s)), QByteArray("Work \"Main\""));

        QCOMPARE(m_store->item(m_calendar, uid)->uid, uid);
        item.summary = u"Changed"_s;
        QVERIFY(m_store->replaceItem(m_calendar, item, &error));
        QCOMPARE(m_store->item(m_calendar, uid)->summary, u"Changed"_s);
        CalendarItem twice = item;
        QVERIFY(!m_store->addItem(m_calendar, twice, &error));
        QVERIFY(m_store->removeItem(m_calendar, uid, &error));
        QCOMPARE(filesUnder(m_folder.path()).size(), 2);
    }

    void replaceKeepsWhatOtherProgramsWrote()
    {
        const QByteArray theirs = calendarData("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                                               "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                                               "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
                                               "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                                               "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
                                               "BEGIN:VEVENT\r\nUID:theirs\r\nSUMMARY:Standup\r\nDTSTART;TZID=Europe/Berlin:20260302T090000\r\n"
                                               "DTEND;TZID=Europe/Berlin:20260302T091500\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nLOCATION:Room 4\r\n"
                                               "X-OTHER-APP:kept\r\nSEQUENCE:3\r\n"
                                               "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Soon\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n"
                                               "END:VEVENT\r\n");
        const QString path = QDir(calendarFolder()).filePath(u"named-by-them.ics"_s);
        writeFile(path, theirs);

        std::optional<CalendarItem> item = m_store->item(m_calendar, u"theirs"_s);
        QVERIFY(item);
        QCOMPARE(item->start, QDateTime(QDate(2026, 3, 2), QTime(8, 0), QTimeZone::utc()));
        QCOMPARE(item->extraProperties.value(u"X-OTHER-APP"_s), u"kept"_s);
        item->summary = u"Standup, \"moved\""_s;
        item->start = item->start.addSecs(3600);
        item->end = item->end.addSecs(3600);
        item->extraProperties.insert(u"X-JUVO-PROJECT"_s, u"P-2"_s);
        QString error;
        QVERIFY2(m_store->replaceItem(m_calendar, *item, &error), qPrintable(error));

        // The same file, every foreign property still there.
        QCOMPARE(QDir(calendarFolder()).entryList({u"*.ics"_s}), QStringList{u"named-by-them.ics"_s});
        const QByteArray written = readFile(path);
        for (const QByteArray &kept : {QByteArray("RRULE:FREQ=WEEKLY;COUNT=4"), QByteArray("LOCATION:Room 4"), QByteArray("X-OTHER-APP:kept"),
                                       QByteArray("BEGIN:VALARM"), QByteArray("TRIGGER:-PT10M"), QByteArray("SEQUENCE:4")})
            QVERIFY2(written.contains(kept), kept.constData());
        const std::optional<CalendarItem> back = m_store->item(m_calendar, u"theirs"_s);
        QCOMPARE(*back, *item);
    }

    void oneOccurrenceChangedOrLeftOut_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QDateTime>("second");
        QTest::addColumn<QDateTime>("third");
        const QDateTime week2(QDate(2026, 3, 9), QTime(9, 0), QTimeZone::utc());
        QTest::newRow("timed") << QByteArray("DTSTART:20260302T090000Z") << week2 << week2.addDays(7);
        QTest::newRow("in a zone") << QByteArray("DTSTART;TZID=Europe/Berlin:20260302T100000") << week2 << week2.addDays(7);
        QTest::newRow("all day") << QByteArray("DTSTART;VALUE=DATE:20260302") << QDateTime(QDate(2026, 3, 9), QTime(0, 0))
                                 << QDateTime(QDate(2026, 3, 16), QTime(0, 0));
    }

    void oneOccurrenceChangedOrLeftOut()
    {
        QFETCH(QByteArray, start);
        QFETCH(QDateTime, second);
        QFETCH(QDateTime, third);
        const QString path = QDir(calendarFolder()).filePath(u"weekly.ics"_s);
        writeFile(path, calendarData("BEGIN:VEVENT\r\nUID:weekly\r\nSUMMARY:Standup\r\n" + start + "\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\n"));
        const QDateTime from(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc());
        const QDateTime to(QDate(2026, 4, 1), QTime(0, 0), QTimeZone::utc());
        auto summaries = [&] {
            QStringList found;
            const std::optional<QList<CalendarOccurrence>> read = m_store->occurrences(m_calendar, from, to);
            for (const CalendarOccurrence &o : *read)
                found += o.item.summary + (o.detached ? u"*"_s : QString());
            return found;
        };

        CalendarItem moved = m_store->occurrences(m_calendar, from, to)->at(2).item;
        moved.summary = u"Standup, \"moved\""_s;
        QString error;
        QVERIFY2(m_store->replaceOccurrence(m_calendar, moved, third, &error), qPrintable(error));
        QCOMPARE(summaries(), (QStringList{u"Standup"_s, u"Standup"_s, u"Standup, \"moved\"*"_s}));
        // Changed again: still one override.
        moved.summary = u"Standup, moved twice"_s;
        QVERIFY(m_store->replaceOccurrence(m_calendar, moved, third));
        QCOMPARE(summaries(), (QStringList{u"Standup"_s, u"Standup"_s, u"Standup, moved twice*"_s}));
        QCOMPARE(readFile(path).count("RECURRENCE-ID"), 1);

        QVERIFY(m_store->removeOccurrence(m_calendar, u"weekly"_s, second, &error));
        QCOMPARE(summaries(), (QStringList{u"Standup"_s, u"Standup, moved twice*"_s}));
        // Leaving out the moved one drops its override too.
        QVERIFY(m_store->removeOccurrence(m_calendar, u"weekly"_s, third));
        QCOMPARE(summaries(), QStringList{u"Standup"_s});
        QCOMPARE(readFile(path).count("RECURRENCE-ID"), 0);
        QCOMPARE(readFile(path).count("EXDATE"), 2);
        QCOMPARE(m_store->item(m_calendar, u"weekly"_s)->summary, u"Standup"_s);

        // Only repeating events have occurrences of their own.
        CalendarItem single = timedEvent(u"single"_s, u"Single"_s);
        QVERIFY(m_store->addItem(m_calendar, single));
        QVERIFY(!m_store->removeOccurrence(m_calendar, u"single"_s, single.start, &error));
        QVERIFY(!error.isEmpty());
    }

    // A floating time the local clocks skip (the suite runs in New York) once made its
    // file unreadable, and with it every deletion in the calendar.
    void fileWithATimeTheClocksSkipIsRead()
    {
        writeFile(QDir(calendarFolder()).filePath(u"gap.ics"_s),
                  calendarData("BEGIN:VEVENT\r\nUID:gap\r\nSUMMARY:Early\r\nDTSTART:20090308T023000\r\nDTEND:20090308T043000\r\nEND:VEVENT\r\n"));
        QStringList unreadable;
        const std::optional<QList<CalendarItem>> items = m_store->items(m_calendar, &unreadable);
        QVERIFY(items);
        QCOMPARE(unreadable, QStringList());
        QCOMPARE(items->size(), 1);
        QCOMPARE(items->first().start, QDateTime(QDate(2009, 3, 8), QTime(7, 30), QTimeZone::utc()));
        QCOMPARE(items->first().end, QDateTime(QDate(2009, 3, 8), QTime(8, 30), QTimeZone::utc()));
    }

    void occurrencesInTheStore()
    {
        writeFile(QDir(calendarFolder()).filePath(u"rule.ics"_s),
                  calendarData("BEGIN:VEVENT\r\nUID:r\r\nDTSTART:20260302T090000Z\r\nRRULE:FREQ=DAILY;COUNT=5\r\nEND:VEVENT\r\n"));
        writeFile(QDir(calendarFolder()).filePath(u"bad.ics"_s), "garbage");
        QStringList unreadable;
        const std::optional<QList<CalendarOccurrence>> found = m_store->occurrences(m_calendar, QDateTime(QDate(2026, 3, 3), QTime(0, 0), QTimeZone::utc()),
                                                                                    QDateTime(QDate(2026, 3, 5), QTime(0, 0), QTimeZone::utc()), &unreadable);
        QVERIFY(found);
        QCOMPARE(found->size(), 2);
        QCOMPARE(found->first().item.start, QDateTime(QDate(2026, 3, 3), QTime(9, 0), QTimeZone::utc()));
        QCOMPARE(unreadable, QStringList{u"bad.ics"_s});
        QVERIFY(!m_store->occurrences(u"missing"_s, QDateTime(), QDateTime()));
    }

    void itemsOfOneKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("uids");
        QTest::newRow("every kind") << -1 << QStringList{u"e1"_s, u"t1"_s, u"t2"_s};
        QTest::newRow("events") << int(CalendarItem::Event) << QStringList{u"e1"_s};
        QTest::newRow("to-dos") << int(CalendarItem::ToDo) << QStringList{u"t1"_s, u"t2"_s};
    }

    void itemsOfOneKind()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, uids);
        // One file of another program's holding an event and a to-do, one of a to-do, one unreadable.
        writeFile(QDir(calendarFolder()).filePath(u"a.ics"_s),
                  calendarData("BEGIN:VEVENT\r\nUID:e1\r\nDTSTART:20260302T090000Z\r\nEND:VEVENT\r\n"
                               "BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Call\r\nEND:VTODO\r\n"));
        writeFile(QDir(calendarFolder()).filePath(u"b.ics"_s), calendarData("BEGIN:VTODO\r\nUID:t2\r\nEND:VTODO\r\n"));
        writeFile(QDir(calendarFolder()).filePath(u"bad.ics"_s), "garbage");

        QStringList unreadable;
        const std::optional<QList<CalendarItem>> items
            = kind < 0 ? m_store->items(m_calendar, &unreadable) : m_store->items(m_calendar, CalendarItem::Kind(kind), &unreadable);
        QVERIFY(items);
        QStringList found;
        for (const CalendarItem &item : *items)
            found.append(item.uid);
        QCOMPARE(found, uids);
        QCOMPARE(unreadable, QStringList{u"bad.ics"_s});
        QVERIFY(!m_store->items(u"missing"_s, CalendarItem::ToDo));
    }

    void badFilesAreSkippedAndKept_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << calendarData("BEGIN:VEVENT\r\nUID:cut\r\nDTSTART:2026").left(70);
        QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe BEGIN:VCALENDAR\x00", 20);
        QTest::newRow("no UID") << calendarData("BEGIN:VEVENT\r\nSUMMARY:x\r\nDTSTART:20260302T090000Z\r\nEND:VEVENT\r\n");
        QTest::newRow("no start") << calendarData("BEGIN:VEVENT\r\nUID:nostart\r\nSUMMARY:x\r\nEND:VEVENT\r\n");
        QTest::newRow("a 10 MB line") << calendarData("BEGIN:VEVENT\r\nUID:long\r\nDTSTART:20260302T090000Z\r\nSUMMARY:" + QByteArray(10 * 1024 * 1024, 'a')
                                                      + "\r\nEND:VEVENT\r\n");
        QByteArray folded = "BEGIN:VEVENT\r\nUID:folded\r\nDTSTART:20260302T090000Z\r\nDESCRIPTION:";
        for (int i = 0; i < 40000; ++i)
            folded += QByteArray(70, 'b') + "\r\n ";
        QTest::newRow("a 2.8 MB line folded") << calendarData(folded + "\r\nEND:VEVENT\r\n");
        QTest::newRow("only a journal") << calendarData("BEGIN:VJOURNAL\r\nUID:j\r\nEND:VJOURNAL\r\n");
    }

    void badFilesAreSkippedAndKept()
    {
        QFETCH(QByteArray, data);
        const QString bad = QDir(calendarFolder()).filePath(u"bad.ics"_s);
        writeFile(bad, data);
        CalendarItem good = timedEvent(u"good"_s, u"Good"_s);
        QVERIFY(m_store->addItem(m_calendar, good));

        QStringList unreadable;
        const std::optional<QList<CalendarItem>> items = m_store->items(m_calendar, &unreadable);
        QVERIFY(items);
        QCOMPARE(items->size(), 1);
        QCOMPARE(items->first().uid, u"good"_s);
        QCOMPARE(unreadable, QStringList{u"bad.ics"_s});

        QString error;
        QVERIFY(!m_store->item(m_calendar, u"cut"_s, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!m_store->removeItem(m_calendar, u"nostart"_s));
        QCOMPARE(readFile(bad), data);
    }

    void longLinesWithinTheLimitRead()
    {
        const QString notes(1024 * 1024, u'n');
        const std::optional<QList<CalendarItem>> items
            = ICalendarCodec::read(calendarData("BEGIN:VEVENT\r\nUID:l\r\nDTSTART:20260302T090000Z\r\nDESCRIPTION:" + notes.toUtf8() + "\r\nEND:VEVENT\r\n"));
        QVERIFY(items);
        QCOMPARE(items->first().notes, notes);
    }

    void unreadableItemFileIsNotReplaced()
    {
        CalendarItem item = timedEvent(u"becomes-bad"_s, u"Fine"_s);
        QVERIFY(m_store->addItem(m_calendar, item));
        const QString path = QDir(calendarFolder()).filePath(u"becomes-bad.ics"_s);
        const QByteArray broken = readFile(path).replace("DTSTART", "XXSTART");
        writeFile(path, broken);
        QString error;
        QVERIFY(!m_store->replaceItem(m_calendar, item, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(path), broken);
        // A new item of the same UID takes a file of its own.
        CalendarItem again = item;
        QVERIFY(m_store->addItem(m_calendar, again, &error));
        QCOMPARE(readFile(path), broken);
        QCOMPARE(QDir(calendarFolder()).entryList({u"*.ics"_s}).size(), 2);
    }

    void itemsOtherProgramsNameAreFound()
    {
        const QDir folder(calendarFolder());
        CalendarItem mine = timedEvent(u"mine"_s, u"Mine"_s);
        QVERIFY(m_store->addItem(m_calendar, mine));
        QVERIFY(!m_store->item(m_calendar, u"theirs"_s));
        // Named as another program names its files, after the store read the folder.
        writeFile(folder.filePath(u"0001-other-name.ics"_s), ICalendarCodec::write(timedEvent(u"theirs"_s, u"Theirs"_s)));
        QCOMPARE(m_store->item(m_calendar, u"theirs"_s)->summary, u"Theirs"_s);
        CalendarItem again = timedEvent(u"theirs"_s, u"Twice"_s);
        QVERIFY(!m_store->addItem(m_calendar, again));
        // Moved to another file name: found there.
        QVERIFY(QFile::rename(folder.filePath(u"0001-other-name.ics"_s), folder.filePath(u"0002-renamed.ics"_s)));
        CalendarItem changed = timedEvent(u"theirs"_s, u"Changed"_s);
        QVERIFY(m_store->replaceItem(m_calendar, changed));
        QCOMPARE(ICalendarCodec::read(readFile(folder.filePath(u"0002-renamed.ics"_s)))->first().summary, u"Changed"_s);
        QVERIFY(m_store->removeItem(m_calendar, u"theirs"_s));
        QCOMPARE(folder.entryList({u"*.ics"_s}), QStringList{u"mine.ics"_s});
    }

    // An item without a UID gets a new one, which no other item holds: the store writes its
    // one file without reading the calendar's others, and finds it afterwards.
    void newItemsAreAddedWithoutReadingTheCalendar()
    {
        writeAlphaAndBravo();
        CalendarStore fresh(m_folder.path());
        CalendarItem made = timedEvent(QString(), u"Made"_s);
        QVERIFY(fresh.addItem(m_calendar, made));
        QVERIFY(!made.uid.isEmpty());
        QCOMPARE(fresh.itemFilesLookedAt(), 0);
        QCOMPARE(QDir(calendarFolder()).entryList({u"*.ics"_s}).size(), 3);
        QCOMPARE(fresh.item(m_calendar, made.uid)->summary, u"Made"_s);
        QCOMPARE(fresh.items(m_calendar)->size(), 3);
        // A UID the caller chose is looked for first.
        CalendarItem taken = timedEvent(u"a"_s, u"Again"_s);
        QVERIFY(!fresh.addItem(m_calendar, taken));
    }

    // Deferred, the store's writes and removals sync nothing one by one: one sync of the file
    // system makes them durable, a failed one leaves them for the next, and the end of the
    // scope syncs what is left. The files replaced keep their permissions and no temporary
    // file stays behind. Outside a scope each write syncs its file and folder.
    void deferredWritesAreSyncedTogether()
    {
        const QDir folder(calendarFolder());
        CalendarItem kept = timedEvent(u"kept"_s, u"Kept"_s);
        CalendarItem gone = timedEvent(u"gone"_s, u"Gone"_s);
        QVERIFY(m_store->addItem(m_calendar, kept));
        QVERIFY(m_store->addItem(m_calendar, gone));
        const QByteArray keptPath = QFile::encodeName(folder.filePath(u"kept.ics"_s));
        QCOMPARE(::chmod(keptPath.constData(), 0640), 0);
        g_fileSyncs = 0;
        FileSystemSyncs::count = 0;
        {
            const CalendarStore::DeferredSyncs deferred(*m_store);
            for (int i = 0; i < 10; ++i) {
                CalendarItem item = timedEvent(u"new-%1"_s.arg(i), u"New"_s);
                QVERIFY(m_store->addItem(m_calendar, item));
            }
            kept.summary = u"Changed"_s;
            QVERIFY(m_store->replaceItem(m_calendar, kept));
            QVERIFY(m_store->removeItem(m_calendar, gone.uid));
            QCOMPARE(g_fileSyncs, 0);
            QCOMPARE(FileSystemSyncs::count, 0);

            FileSystemSyncs::failing = true;
            QString error;
            QVERIFY(!m_store->syncWrites(&error));
            FileSystemSyncs::failing = false;
            QVERIFY2(error.contains(folder.path()), qPrintable(error));
            QVERIFY(m_store->syncWrites());
            QCOMPARE(FileSystemSyncs::count, 2);
            QVERIFY(m_store->syncWrites());
            QCOMPARE(FileSystemSyncs::count, 2);
            CalendarItem last = timedEvent(u"last"_s, u"Last"_s);
            QVERIFY(m_store->addItem(m_calendar, last));
        }
        QCOMPARE(FileSystemSyncs::count, 3);
        QCOMPARE(g_fileSyncs, 0);

        QStringList expected{u"displayname"_s, u"color"_s, u"kept.ics"_s, u"last.ics"_s};
        for (int i = 0; i < 10; ++i)
            expected.append(u"new-%1.ics"_s.arg(i));
        expected.sort();
        QCOMPARE(filesUnder(folder.path()), expected);
        struct stat info
        {
        };
        QCOMPARE(::stat(keptPath.constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        QCOMPARE(m_store->item(m_calendar, u"kept"_s)->summary, u"Changed"_s);
        QCOMPARE(m_store->items(m_calendar)->size(), 12);

        CalendarItem alone = timedEvent(u"alone"_s, u"Alone"_s);
        QVERIFY(m_store->addItem(m_calendar, alone));
        QVERIFY(g_fileSyncs >= 2);
        QCOMPARE(FileSystemSyncs::count, 3);
    }

    // Only a calendar read whole may say an item is gone: a file that cannot be read may
    // hold it, and a calendar that cannot be read holds what it held.
    void presenceOfAnItem()
    {
        using P = CalendarStore::Presence;
        const QDir folder(calendarFolder());
        CalendarItem mine = timedEvent(u"mine"_s, u"Mine"_s);
        QVERIFY(m_store->addItem(m_calendar, mine));
        QCOMPARE(m_store->presence(m_calendar, u"mine"_s), P::Present);
        QCOMPARE(m_store->presence(m_calendar, u"gone"_s), P::Absent);
        writeFile(folder.filePath(u"broken.ics"_s), "BEGIN:VCALENDAR\r\nBEGIN:VEV");
        QCOMPARE(m_store->presence(m_calendar, u"gone"_s), P::Unknown);
        QCOMPARE(m_store->presence(m_calendar, u"mine"_s), P::Present);
        QVERIFY(QFile::remove(folder.filePath(u"broken.ics"_s)));
        QCOMPARE(m_store->presence(m_calendar, u"gone"_s), P::Absent);
        QCOMPARE(m_store->presence(u"no-such-calendar"_s, u"mine"_s), P::Unknown);
    }

    // Removing an item removes its file and leaves every other file's items found, also
    // another file holding the same UID.
    void removingOneOfTwoFilesOfAUid()
    {
        const QDir folder(calendarFolder());
        writeFile(folder.filePath(u"x.ics"_s), calendarData(eventData("x", "Own")));
        writeFile(folder.filePath(u"z.ics"_s), calendarData(eventData("x", "Copy") + eventData("w", "Whiskey")));
        letStampsSettle();
        QCOMPARE(m_store->items(m_calendar)->size(), 3);
        QVERIFY(m_store->removeItem(m_calendar, u"x"_s));
        QCOMPARE(folder.entryList({u"*.ics"_s}), QStringList{u"z.ics"_s});
        letStampsSettle();
        QCOMPARE(m_store->item(m_calendar, u"w"_s).value_or(CalendarItem()).summary, u"Whiskey"_s);
        QCOMPARE(m_store->item(m_calendar, u"x"_s).value_or(CalendarItem()).summary, u"Copy"_s);
        CalendarItem again = timedEvent(u"w"_s, u"Twice"_s);
        QVERIFY(!m_store->addItem(m_calendar, again));
    }

    // Calendars whose folders cannot be watched (the user's watches run out, here in a
    // user namespace of their own) are named, and those watched are still told.
    void unwatchableCalendarsAreReported()
    {
        if (!WatchLimit::inside()) {
            const WatchLimit::Run run = WatchLimit::runWithWatches(2, QString::fromLatin1(QTest::currentTestFunction()));
            if (!run.ran)
                QSKIP(qPrintable(u"no user namespace with a limit of watches: "_s + run.output));
            QVERIFY2(run.passed, qPrintable(run.output));
            return;
        }
        QVERIFY(m_store->addCalendar(u"Home"_s));
        QVERIFY(m_store->addCalendar(u"Club"_s));
        CalendarStoreWatcher watcher(*m_store);
        QSignalSpy items(&watcher, &CalendarStoreWatcher::itemFilesChanged);
        // The store's folder and the first calendar's take the two watches.
        QStringList calendars;
        for (const CalendarStore::Calendar &calendar : m_store->calendars())
            calendars.append(calendar.identifier);
        QCOMPARE(calendars.size(), 3);
        QCOMPARE(watcher.unwatchedCalendars(), calendars.mid(1));
        writeFile(QDir(m_folder.path()).filePath(calendars.first() + u"/theirs.ics"_s), calendarData(eventData("theirs", "Theirs")));
        QTRY_COMPARE(items.count(), 1);
        QCOMPARE(items.first().first().toString(), calendars.first());
        QCOMPARE(watcher.unwatchedCalendars(), calendars.mid(1));
    }

    void watcherTellsOtherProgramsChanges()
    {
        CalendarStoreWatcher watcher(*m_store);
        QSignalSpy items(&watcher, &CalendarStoreWatcher::itemFilesChanged);
        QSignalSpy calendars(&watcher, &CalendarStoreWatcher::calendarsChanged);
        const QDir folder(calendarFolder());

        // The store's own writes are not told, nor pending before the burst settles.
        CalendarItem mine = timedEvent(u"mine"_s, u"Mine"_s);
        QVERIFY(m_store->addItem(m_calendar, mine));
        mine.summary = u"Mine, changed"_s;
        QVERIFY(m_store->replaceItem(m_calendar, mine));
        QVERIFY(!watcher.changesPending());
        QTest::qWait(400);
        QCOMPARE(items.size(), 0);

        // Another program adds one file, rewrites the store's and removes nothing yet.
        QSaveFile theirs(folder.filePath(u"theirs.ics"_s));
        QVERIFY(theirs.open(QIODevice::WriteOnly));
        theirs.write(ICalendarCodec::write(timedEvent(u"theirs"_s, u"Theirs"_s)));
        QVERIFY(theirs.commit());
        QSaveFile over(folder.filePath(u"mine.ics"_s));
        QVERIFY(over.open(QIODevice::WriteOnly));
        over.write(ICalendarCodec::write(timedEvent(u"mine"_s, u"Edited elsewhere"_s)));
        QVERIFY(over.commit());
        QVERIFY(watcher.changesPending());
        QTRY_COMPARE(items.size(), 1);
        QVERIFY(!watcher.changesPending());
        QCOMPARE(items.first().at(0).toString(), m_calendar);
        QCOMPARE(items.first().at(1).toStringList(), (QStringList{u"mine.ics"_s, u"theirs.ics"_s}));

        QVERIFY(m_store->removeItem(m_calendar, u"mine"_s));
        QVERIFY(!watcher.changesPending());
        QVERIFY(QFile::remove(folder.filePath(u"theirs.ics"_s)));
        QVERIFY(watcher.changesPending());
        QTRY_COMPARE(items.size(), 2);
        QCOMPARE(items.last().at(1).toStringList(), QStringList{u"theirs.ics"_s});
        QCOMPARE(calendars.size(), 0);

        // A new calendar and a new title.
        QVERIFY(m_store->addCalendar(u"Home"_s));
        QVERIFY(watcher.changesPending());
        QTRY_COMPARE(calendars.size(), 1);
        QVERIFY(m_store->setCalendarTitle(m_calendar, u"Office"_s));
        QTRY_COMPARE(calendars.size(), 2);
    }

    // Folders the watcher cannot list are no empty folders: no file reads as deleted, and
    // once they can be listed again no file reads as changed.
    void watcherWaitsOutFailedListings()
    {
        const QDir folder(calendarFolder());
        CalendarItem alpha = timedEvent(u"a"_s, u"Alpha"_s);
        QVERIFY(m_store->addItem(m_calendar, alpha));
        writeFile(folder.filePath(u"theirs.ics"_s), calendarData(eventData("b", "Bravo")));
        CalendarStoreWatcher watcher(*m_store);
        QSignalSpy items(&watcher, &CalendarStoreWatcher::itemFilesChanged);
        QSignalSpy calendars(&watcher, &CalendarStoreWatcher::calendarsChanged);

        // Files of no item wake the watcher; it lists while it cannot.
        writeFile(folder.filePath(u"notes.txt"_s), "one");
        {
            const NoFreeDescriptors exhausted;
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"could not open the folder"_s));
            QTest::qWait(500);
        }
        QCOMPARE(items.size(), 0);
        QCOMPARE(calendars.size(), 0);

        writeFile(folder.filePath(u"more-notes.txt"_s), "two");
        QTest::qWait(500);
        QCOMPARE(items.size(), 0);
        QCOMPARE(calendars.size(), 0);
        // And it still watches every calendar.
        writeFile(folder.filePath(u"later.ics"_s), calendarData(eventData("c", "Charlie")));
        QTRY_COMPARE(items.size(), 1);
        QCOMPARE(items.first().at(1).toStringList(), QStringList{u"later.ics"_s});
        QCOMPARE(calendars.size(), 0);
    }

    void sharedStoreFolder()
    {
        // Beside the address book by default; the user default points it elsewhere.
        QCOMPARE(QFileInfo(CalendarStore::defaultDirectory()).path(), QFileInfo(AddressBook::defaultDirectory()).path());
        Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, m_folder.path());
        CalendarStore::resetSharedCalendarStore();
        QCOMPARE(CalendarStore::sharedCalendarStore().directory(), QDir::cleanPath(m_folder.path()));
        QCOMPARE(CalendarStore::sharedCalendarStore().calendars().size(), 1);
        Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
        CalendarStore::resetSharedCalendarStore();
        QCOMPARE(CalendarStore::sharedCalendarStore().directory(), CalendarStore::defaultDirectory());
        CalendarStore::resetSharedCalendarStore();
    }
};

QTEST_GUILESS_MAIN(TestCalendarStore)
#include "tst_calendarstore.moc"
