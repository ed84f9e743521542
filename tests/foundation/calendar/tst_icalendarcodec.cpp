/*
 * Feeds hand-written iCalendar text to the static functions read, write, update and occurrences of
 * ICalendarCodec and compares what comes back with fixed values, with a second round trip, or with
 * what Python scripts make of the same data. The small helpers wrap components in a calendar,
 * build one sample item and its alarms, and ask the outside reader. Tests with a _data function
 * run once for each row it adds, and take the row's columns by name. No state passes from one test
 * to the next, so they need no order. The tests that ask Python find their scripts through an
 * environment variable.
 */
#include "foundation/calendar/ICalendarCodec.h"
#include "tests/foundation/PythonScript.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

// What the iCalendar codec reads of other programs' data and gives back: their times in
// any zone, the occurrences of their events, their own properties through a write.
namespace {

// The body is pasted in as it stands, so it must end in CRLF itself; otherwise END:VCALENDAR would
// run into its last line. Several components, such as a VTIMEZONE and a VEVENT, can be joined in
// one body.
QByteArray calendarData(const QByteArray &body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another//Program//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// What python3-icalendar reads of the alarms of the data's items.
QJsonArray independentAlarms(const QByteArray &data)
{
    // With the variable unset the path starts at /calendar, the script does not open and the
    // function returns an empty array. The caller's check for exactly one item then fails, so a
    // broken setup cannot pass for agreement.
    QFile script(qEnvironmentVariable("JUVO_TEST_DATA") + u"/calendar/alarms.py"_s);
    QTemporaryDir dir;
    QFile file(dir.filePath(u"item.ics"_s));
    if (!script.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    // write() may leave the bytes in QFile's buffer; closing flushes them before the script opens
    // the file by its name.
    file.close();
    // Output that is no JSON array also ends as an empty array, which the caller's size check
    // catches.
    return QJsonDocument::fromJson(PythonScript::run(QString::fromUtf8(script.readAll()), {file.fileName()}, PythonScript::systemExecutable())).array();
}

// The texts hold what iCalendar has to escape (semicolon, comma, line break) along with quotes.
// The notes break their line with CRLF on purpose: the alarm rows expect a plain LF in its place.
// Changing a text here means changing the expected texts in those rows too.
CalendarItem dueDateEvent()
{
    CalendarItem item;
    item.uid = u"due-1007@example.org"_s;
    item.summary = u"Invoice \"1007\" due;\nsecond line, with a comma"_s;
    item.notes = u"Client is O'Brien & Sons\r\nSecond line"_s;
    item.allDay = true;
    item.startDate = QDate(2027, 4, 15);
    item.endDate = item.startDate;
    return item;
}

// The offset is in seconds and negative before the event, so -900 is 15 minutes before. The
// trigger time stays unset; a row for an alarm at a fixed moment passes 0 and sets the time
// afterwards.
CalendarAlarm alarmOf(CalendarAlarm::Action action, qint64 offset)
{
    CalendarAlarm alarm;
    alarm.action = action;
    alarm.triggerOffset = offset;
    return alarm;
}

} // namespace

// Has no fields and no init or cleanup: each test builds its own data, so tests can be added,
// dropped or reordered freely.
class TestICalendarCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the raw property line, the value the codec should hand out for it, and
    // whether the parameters must still be there after an update.
    void typedExtraPropertiesSurvive_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("expected");
        // Typed text is written untyped, its commas kept.
        QTest::addColumn<bool>("typeKept");
        // The value is expected as its bare text, not turned into another date format.
        QTest::newRow("date") << QByteArray("X-OTHER;VALUE=DATE:20270102") << u"20270102"_s << true;
        // As typeKept compares everything before the first colon, the TZID has to survive here as
        // well as the VALUE.
        QTest::newRow("date-time in a zone") << QByteArray("X-OTHER;VALUE=DATE-TIME;TZID=Europe/Berlin:20270102T101010") << u"20270102T101010"_s << true;
        QTest::newRow("integer") << QByteArray("X-OTHER;VALUE=INTEGER:42") << u"42"_s << true;
        QTest::newRow("duration") << QByteArray("X-OTHER;VALUE=DURATION:PT1H") << u"PT1H"_s << true;
        // In the calendar data this is a\,b\nc with its backslashes; reading takes the escapes
        // away, leaving a comma and a real line break.
        QTest::newRow("text with escapes") << QByteArray("X-OTHER;VALUE=TEXT:a\\,b\\nc") << u"a,b\nc"_s << false;
        // The value has a colon of its own. Cutting at the first colon still yields
        // X-OTHER;VALUE=URI, so the check on the kept type holds.
        QTest::newRow("uri") << QByteArray("X-OTHER;VALUE=URI:http://example.org/a") << u"http://example.org/a"_s << true;
        // Without parameters the part before the colon is just the name, so typeKept asks here
        // only that the property is still present.
        QTest::newRow("untyped") << QByteArray("X-OTHER:plain") << u"plain"_s << true;
    }

    // Another program's X- property with a value type keeps its value through the
    // program's read, write and update (the fuzz target's round trip found it blanked).
    void typedExtraPropertiesSurvive()
    {
        QFETCH(QByteArray, property);
        QFETCH(QString, expected);
        QFETCH(bool, typeKept);
        const QByteArray data = calendarData("BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:S\r\nDTSTART:20260302T090000Z\r\n" + property + "\r\nEND:VEVENT\r\n");
        const std::optional<QList<CalendarItem>> items = ICalendarCodec::read(data);
        QVERIFY(items);
        const CalendarItem item = items->first();
        QCOMPARE(item.extraProperties.value(u"X-OTHER"_s), expected);
        // Written alone and read back.
        const std::optional<QList<CalendarItem>> alone = ICalendarCodec::read(ICalendarCodec::write(item));
        // The whole item is compared below, so a loss in any field that takes part in its equality
        // fails here, not only one in the extra property.
        QVERIFY(alone);
        QCOMPARE(alone->first(), item);
        // Written over the data it came from: unchanged, and its type kept.
        const std::optional<QByteArray> updated = ICalendarCodec::update(data, item);
        QVERIFY(updated);
        // Where the type goes, the search is for the name with the colon right behind it, which
        // matches only if no parameter is left in between. Where it stays, the search is for the
        // name with its parameters, such as X-OTHER;VALUE=DATE.
        QVERIFY2(updated->contains(typeKept ? property.split(':').first() : QByteArray("X-OTHER:")), updated->constData());
        QCOMPARE(ICalendarCodec::read(*updated)->first(), item);
        // Changed by the program: text the type need not hold, read back as written.
        CalendarItem changed = item;
        // For the date, integer and duration rows this text does not fit the declared type, so the
        // new value has to win over the old type. The insert replaces the value already stored
        // under the same key.
        changed.extraProperties.insert(u"X-OTHER"_s, u"not a date"_s);
        const std::optional<QByteArray> rewritten = ICalendarCodec::update(data, changed);
        QVERIFY(rewritten);
        QCOMPARE(ICalendarCodec::read(*rewritten)->first().extraProperties.value(u"X-OTHER"_s), u"not a date"_s);
    }

    // The start lines come in the forms other programs use. QDateTime compares instants, so an
    // expected value in UTC matches a start the codec keeps in another zone.
    void otherProgramsTimes_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("UTC") << QByteArray("DTSTART:20260302T090000Z") << QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
        // New York has been on summer time since 8 March 2026, four hours behind UTC, so 09:00
        // there is 13:00 UTC. The data carries no zone rules, so they must come from the zone's
        // name.
        QTest::newRow("named zone without VTIMEZONE") << QByteArray("DTSTART;TZID=America/New_York:20260310T090000")
                                                      << QDateTime(QDate(2026, 3, 10), QTime(13, 0), QTimeZone::utc());
        // A Windows name is no IANA id and has to be mapped to one. In January that zone is one
        // hour ahead of UTC, which makes 09:00 into 08:00 UTC.
        QTest::newRow("Windows zone name") << QByteArray("DTSTART;TZID=W. Europe Standard Time:20260110T090000")
                                           << QDateTime(QDate(2026, 1, 10), QTime(8, 0), QTimeZone::utc());
        // A QDateTime built without a zone is in local time, so this row and the next expect the
        // local 09:00 whatever zone the machine is in.
        QTest::newRow("floating") << QByteArray("DTSTART:20260302T090000") << QDateTime(QDate(2026, 3, 2), QTime(9, 0));
        QTest::newRow("unknown zone taken as local") << QByteArray("DTSTART;TZID=Mars/Olympus_Mons:20260302T090000")
                                                     << QDateTime(QDate(2026, 3, 2), QTime(9, 0));
    }

    void otherProgramsTimes()
    {
        QFETCH(QByteArray, start);
        QFETCH(QDateTime, expected);
        const std::optional<QList<CalendarItem>> items
            = ICalendarCodec::read(calendarData("BEGIN:VEVENT\r\nUID:t\r\nSUMMARY:S\r\n" + start + "\r\nDURATION:PT1H\r\nEND:VEVENT\r\n"));
        QVERIFY(items);
        QCOMPARE(items->first().start, expected);
        // The data gives DURATION:PT1H and no DTEND, so the end must be worked out as start plus
        // 3600 seconds.
        QCOMPARE(items->first().end, expected.addSecs(3600));
    }

    // Times whose instant falls outside the years the program writes, though their wall
    // clock does not, read as no time: the item reads back as it was read.
    void timesAtTheEdgeOfTheWritableYears_data()
    {
        QTest::addColumn<QByteArray>("times");
        // 23:00 in Berlin is 22:00 UTC, and two hours later it is 00:00 UTC on 1 January 3001,
        // past the last year, although the start is still inside it.
        QTest::newRow("an end an exact duration past the last year") << QByteArray("DTSTART;TZID=Europe/Berlin:30001231T230000\r\nDURATION:PT2H");
        // At five hours behind UTC the start is 23:00 UTC on 31 December 3000, still in range,
        // while the end at 22:00 local is 03:00 UTC on 1 January 3001.
        QTest::newRow("an end west of UTC past the last year")
            << QByteArray("DTSTART;TZID=America/New_York:30001231T180000\r\nDTEND;TZID=America/New_York:30001231T220000");
        // Tokyo is some nine hours ahead of UTC, so one o'clock on the first day of year 1 is an
        // instant on the day before, outside the range.
        QTest::newRow("a start east of UTC before the first year") << QByteArray("DTSTART;TZID=Asia/Tokyo:00010101T010000\r\nDURATION:PT1H");
    }

    void timesAtTheEdgeOfTheWritableYears()
    {
        QFETCH(QByteArray, times);
        const QByteArray data = calendarData("BEGIN:VEVENT\r\nUID:e\r\nSUMMARY:Edge\r\n" + times + "\r\nEND:VEVENT\r\n");
        const std::optional<QList<CalendarItem>> items = ICalendarCodec::read(data);
        if (!items)
            return; // no start the program can write: not read at all
        const CalendarItem item = items->first();
        // An end that read() accepted but write() could not put down would be missing from the
        // second reading, and the comparison below would fail.
        const std::optional<QList<CalendarItem>> back = ICalendarCodec::read(ICalendarCodec::write(item));
        QVERIFY(back);
        QCOMPARE(back->first(), item);
    }

    // The expected objects are compared whole, so a key the script reports beyond those listed
    // fails the row. That is how the sound row also shows that no DESCRIPTION is written for it.
    // TRIGGER is in seconds, except for an alarm at a fixed moment.
    void alarmsAsAnotherReaderReadsThem_data()
    {
        QTest::addColumn<CalendarAlarm>("alarm");
        QTest::addColumn<QJsonObject>("expected");

        // These are the summary and notes of dueDateEvent(), the latter with LF for CRLF. They are
        // expected in alarms that bring no texts of their own, as the item's texts are filled in.
        const QString title = u"Invoice \"1007\" due;\nsecond line, with a comma"_s;
        const QString notes = u"Client is O'Brien & Sons\nSecond line"_s;
        QTest::newRow("message 15 minutes before") << alarmOf(CalendarAlarm::Action::Display, -900)
                                                   << QJsonObject{{u"ACTION"_s, u"DISPLAY"_s}, {u"TRIGGER"_s, -900}, {u"DESCRIPTION"_s, notes}};
        CalendarAlarm mail = alarmOf(CalendarAlarm::Action::Email, -3 * 86400);
        // Of the four, the one with a line break in it and the one in quotes must be left out,
        // while the two plain addresses around them are kept in their order as mailto: values.
        mail.recipients = {u"billing@example.org"_s, u"x@example.org\nBCC: victim@example.org"_s, u"\"quoted\"@example.org"_s, u"me@example.org"_s};
        QTest::newRow("mail 3 days before, junk addresses left out")
            << mail
            << QJsonObject{{u"ACTION"_s, u"EMAIL"_s},
                           {u"TRIGGER"_s, -259200},
                           {u"SUMMARY"_s, title},
                           {u"DESCRIPTION"_s, notes},
                           {u"ATTENDEE"_s, QJsonArray{u"mailto:billing@example.org"_s, u"mailto:me@example.org"_s}}};
        // Here the alarm's own summary and description must win over the item's. The positive
        // offset of 7200 seconds puts it two hours after the start.
        CalendarAlarm ownTexts = alarmOf(CalendarAlarm::Action::Email, 7200);
        ownTexts.summary = u"Pay \"now\""_s;
        ownTexts.description = u"Line one\nLine two; three"_s;
        ownTexts.recipients = {u"a.b+c@mail.example.org"_s};
        QTest::newRow("mail 2 hours after, its own texts") << ownTexts
                                                           << QJsonObject{{u"ACTION"_s, u"EMAIL"_s},
                                                                          {u"TRIGGER"_s, 7200},
                                                                          {u"SUMMARY"_s, u"Pay \"now\""_s},
                                                                          {u"DESCRIPTION"_s, u"Line one\nLine two; three"_s},
                                                                          {u"ATTENDEE"_s, QJsonArray{u"mailto:a.b+c@mail.example.org"_s}}};
        CalendarAlarm sound = alarmOf(CalendarAlarm::Action::Audio, 300);
        // Only this row expects a RELATED key: the offset counts from the end, where otherwise it
        // counts from the start.
        sound.relatedToEnd = true;
        QTest::newRow("sound 5 minutes after the end") << sound << QJsonObject{{u"ACTION"_s, u"AUDIO"_s}, {u"TRIGGER"_s, 300}, {u"RELATED"_s, u"END"_s}};
        CalendarAlarm absolute = alarmOf(CalendarAlarm::Action::Display, 0);
        // Berlin is on summer time in April, two hours ahead, so 09:00 is written as 07:00 UTC.
        // The zone is not kept, only the instant, which is enough for the comparison after reading
        // back.
        absolute.triggerTime = QDateTime(QDate(2027, 4, 15), QTime(9, 0), QTimeZone(QByteArrayLiteral("Europe/Berlin")));
        QTest::newRow("message at a moment") << absolute
                                             << QJsonObject{{u"ACTION"_s, u"DISPLAY"_s},
                                                            {u"TRIGGER"_s, u"2027-04-15T07:00:00Z"_s},
                                                            {u"VALUE"_s, u"DATE-TIME"_s},
                                                            {u"DESCRIPTION"_s, notes}};
    }

    // Each alarm as another program reads it, and as the codec reads it back.
    void alarmsAsAnotherReaderReadsThem()
    {
        QFETCH(CalendarAlarm, alarm);
        QFETCH(QJsonObject, expected);
        CalendarItem item = dueDateEvent();
        item.alarms = QList<CalendarAlarm>{alarm};
        const QByteArray data = ICalendarCodec::write(item);
        const QJsonArray read = independentAlarms(data);
        QCOMPARE(read.size(), 1);
        // A bare date without a time shows that the other reader, too, takes the event as all-day.
        QCOMPARE(read.at(0).toObject().value(u"DTSTART"_s).toString(), u"2027-04-15"_s);
        const QJsonArray alarms = read.at(0).toObject().value(u"alarms"_s).toArray();
        QCOMPARE(alarms.size(), 1);
        QCOMPARE(alarms.at(0).toObject(), expected);

        const std::optional<QList<CalendarItem>> back = ICalendarCodec::read(data);
        // alarms is an optional list and is dereferenced below, so both it and the result have to
        // be checked first.
        QVERIFY(back && back->first().alarms);
        QCOMPARE(back->first().alarms->size(), 1);
        // The fields are compared one by one because the alarms need not be equal as a whole: the
        // mail row gives four recipients and only two reach the file.
        const CalendarAlarm readAlarm = back->first().alarms->first();
        QCOMPARE(readAlarm.action, alarm.action);
        QCOMPARE(readAlarm.triggerOffset, alarm.triggerOffset);
        QCOMPARE(readAlarm.triggerTime, alarm.triggerTime);
        QCOMPARE(readAlarm.relatedToEnd, alarm.relatedToEnd);
    }

    // A mail alarm nobody could receive is no alarm; one at a time the file cannot hold
    // neither.
    void alarmsThatCannotBeWritten()
    {
        CalendarItem item = dueDateEvent();
        CalendarAlarm mail = alarmOf(CalendarAlarm::Action::Email, -60);
        // The second entry is two addresses in one string, which does not count as a plain address
        // either, so no recipient is left and the whole alarm has to go.
        mail.recipients = {u"not an address"_s, u"a@b.org, c@d.org"_s};
        CalendarAlarm far = alarmOf(CalendarAlarm::Action::Display, 0);
        // An absolute time in the year 9999 lies past the last year the codec writes, so this
        // alarm is dropped for its time, not for its content.
        far.triggerTime = QDateTime(QDate(9999, 1, 1), QTime(0, 0), QTimeZone::utc());
        item.alarms = QList<CalendarAlarm>{mail, far, alarmOf(CalendarAlarm::Action::Audio, -60)};
        // Each call covers a single message, hence the same line twice, once for each bad
        // recipient. They must come before the write that logs them, and QtTest fails the test if
        // an announced message never appears, so the warnings themselves are tested here too.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"recipient that is no plain mail address"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"recipient that is no plain mail address"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"a mail alarm without a recipient"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"an alarm at a time the file cannot hold"_s));
        const std::optional<QList<CalendarItem>> back = ICalendarCodec::read(ICalendarCodec::write(item));
        QVERIFY(back);
        // Of the three alarms given, just the sound alarm is left: an alarm that cannot be written
        // must not take its neighbours with it.
        QCOMPARE(back->first().alarms->size(), 1);
        QCOMPARE(back->first().alarms->first().action, CalendarAlarm::Action::Audio);
    }

    // Replacing an item keeps the alarms it does not give, and another program's kinds of
    // alarm whatever it gives.
    void replacingKeepsAlarms()
    {
        // Two alarms, one of a kind the codec knows and one with an action of another program. The
        // second never shows in item.alarms, so it can only be looked for in the bytes.
        const QByteArray data = calendarData("BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:S\r\nDTSTART;VALUE=DATE:20270415\r\n"
                                             "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Soon\r\nEND:VALARM\r\n"
                                             "BEGIN:VALARM\r\nACTION:X-OTHER-ACTION\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\n"
                                             "END:VEVENT\r\n");
        CalendarItem item = ICalendarCodec::read(data)->first();
        QVERIFY(item.alarms);
        // One and not two: the foreign alarm is left out of what read() returns. A caller that
        // writes the item back therefore does not know of it, and update() has to preserve it by
        // itself.
        QCOMPARE(item.alarms->size(), 1);
        QCOMPARE(item.alarms->first().triggerOffset, -900);
        QCOMPARE(item.alarms->first().description, u"Soon"_s);

        // Read, changed and written back.
        item.summary = u"Changed"_s;
        const std::optional<QByteArray> kept = ICalendarCodec::update(data, item);
        QVERIFY(kept);
        QCOMPARE(ICalendarCodec::read(*kept)->first().alarms, item.alarms);
        QVERIFY(kept->contains("X-OTHER-ACTION"));

        // Made anew without a word of alarms.
        CalendarItem fresh = item;
        // No value and an empty list mean different things. No value says nothing about alarms and
        // keeps those in the data; an empty list, tried at the end, removes the known kinds.
        fresh.alarms.reset();
        const std::optional<QByteArray> untouched = ICalendarCodec::update(data, fresh);
        QVERIFY(untouched);
        QCOMPARE(ICalendarCodec::read(*untouched)->first().alarms, item.alarms);

        // Given: the program's own kinds replaced, the other kept.
        CalendarItem replaced = item;
        replaced.alarms = QList<CalendarAlarm>{alarmOf(CalendarAlarm::Action::Audio, -60)};
        const std::optional<QByteArray> changed = ICalendarCodec::update(data, replaced);
        QVERIFY(changed);
        QCOMPARE(ICalendarCodec::read(*changed)->first().alarms, replaced.alarms);
        QVERIFY(changed->contains("X-OTHER-ACTION"));
        // The old alarm's text being gone shows that it was replaced, not joined by the new one.
        QVERIFY(!changed->contains("Soon"));
        replaced.alarms = QList<CalendarAlarm>{};
        const std::optional<QByteArray> none = ICalendarCodec::update(data, replaced);
        // With no alarm of a known kind left, reading gives no value again, not an empty list,
        // even though the foreign alarm is still in the data.
        QVERIFY(!ICalendarCodec::read(*none)->first().alarms);
        QVERIFY(none->contains("X-OTHER-ACTION"));
    }

    // Expected lines are written in the short form the test builds: UID and start in UTC, or the
    // date for all-day events, followed by marks for what is out of the ordinary.
    void occurrencesOfRepeatingEvents_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<QStringList>("expected");

        // Left without END:VEVENT so that each row can append its own rule and dates, and must
        // then close the event itself. Its length of 15 minutes is the one the test does not spell
        // out.
        const QByteArray weekly = "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:Standup\r\nDTSTART:20260302T090000Z\r\nDTEND:20260302T091500Z\r\n";
        QTest::newRow("single event") << QByteArray("BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20260305T100000Z\r\nEND:VEVENT\r\n")
                                      << QStringList{u"s 2026-03-05T10:00:00Z single"_s};
        QTest::newRow("weekly, count") << weekly + "RRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\n"
                                       << QStringList{u"w 2026-03-02T09:00:00Z"_s, u"w 2026-03-09T09:00:00Z"_s, u"w 2026-03-16T09:00:00Z"_s};
        QTest::newRow("excluded date") << weekly + "RRULE:FREQ=WEEKLY;COUNT=3\r\nEXDATE:20260309T090000Z\r\nEND:VEVENT\r\n"
                                       << QStringList{u"w 2026-03-02T09:00:00Z"_s, u"w 2026-03-16T09:00:00Z"_s};
        // The second VEVENT has the same UID and names the occurrence it replaces by
        // RECURRENCE-ID. The one on 9 March must vanish, and the new one on 10 March must carry
        // its own summary.
        QTest::newRow("moved occurrence") << weekly
                + "RRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:w\r\nSUMMARY:Moved\r\n"
                  "RECURRENCE-ID:20260309T090000Z\r\nDTSTART:20260310T140000Z\r\nEND:VEVENT\r\n"
                                          << QStringList{u"w 2026-03-02T09:00:00Z"_s, u"w 2026-03-10T14:00:00Z detached Moved"_s, u"w 2026-03-16T09:00:00Z"_s};
        // Berlin changes on 29 March 2026: 09:00 is 08:00 UTC on the 23rd and 07:00 UTC from the
        // 30th on. The occurrence of 6 April is still before the UNTIL of that evening and counts.
        QTest::newRow("weekly until, across the change to summer time")
            << QByteArray("BEGIN:VEVENT\r\nUID:b\r\nDTSTART;TZID=Europe/Berlin:20260323T090000\r\n"
                          "RRULE:FREQ=WEEKLY;INTERVAL=1;UNTIL=20260406T235959Z\r\nEND:VEVENT\r\n")
            << QStringList{u"b 2026-03-23T08:00:00Z"_s, u"b 2026-03-30T07:00:00Z"_s, u"b 2026-04-06T07:00:00Z"_s};
        // The start on 31 January is missing from the expected lines because the span asked for
        // begins on 1 March. The following one, on 30 September at the latest, would be past
        // UNTIL.
        QTest::newRow("monthly every second month until")
            << QByteArray("BEGIN:VEVENT\r\nUID:m\r\nDTSTART:20260131T120000Z\r\nRRULE:FREQ=MONTHLY;INTERVAL=2;UNTIL=20260801T000000Z\r\nEND:VEVENT\r\n")
            << QStringList{u"m 2026-03-31T12:00:00Z"_s, u"m 2026-05-31T12:00:00Z"_s, u"m 2026-07-31T12:00:00Z"_s};
        QTest::newRow("all-day, at midnight") << QByteArray(
            "BEGIN:VEVENT\r\nUID:d\r\nDTSTART;VALUE=DATE:20260302\r\nRRULE:FREQ=DAILY;COUNT=2\r\nEND:VEVENT\r\n")
                                              << QStringList{u"d 2026-03-02 all day"_s, u"d 2026-03-03 all day"_s};
        // A rule libical cannot read leaves the event as a single one.
        QTest::newRow("interval 0") << weekly + "RRULE:FREQ=WEEKLY;INTERVAL=0\r\nEND:VEVENT\r\n" << QStringList{u"w 2026-03-02T09:00:00Z single"_s};
        QTest::newRow("unknown frequency") << weekly + "RRULE:FREQ=FORTNIGHTLY\r\nEND:VEVENT\r\n" << QStringList{u"w 2026-03-02T09:00:00Z single"_s};
        // The rule can be read but ends before it begins, so nothing occurs, not even the start
        // itself. This differs from the two rows above, where the event stays as a single one.
        QTest::newRow("until before the start") << weekly + "RRULE:FREQ=DAILY;UNTIL=20250101T000000Z\r\nEND:VEVENT\r\n" << QStringList();
        QTest::newRow("outside the span") << QByteArray("BEGIN:VEVENT\r\nUID:o\r\nDTSTART:20270101T100000Z\r\nEND:VEVENT\r\n") << QStringList();
        // The plain date takes over the event's 15 minutes and gets no mark, while the period
        // brings its own length: 12:00 plus two hours ends at 14:00.
        QTest::newRow("dates, one a period of its own length")
            << weekly + "RDATE:20260305T100000Z\r\nRDATE;VALUE=PERIOD:20260306T120000Z/PT2H\r\nEND:VEVENT\r\n"
            << QStringList{u"w 2026-03-02T09:00:00Z"_s, u"w 2026-03-05T10:00:00Z"_s, u"w 2026-03-06T12:00:00Z until 14:00"_s};
        // 10 March is both added and excluded, and the exclusion wins, leaving the start and 4
        // March.
        QTest::newRow("all-day dates") << QByteArray("BEGIN:VEVENT\r\nUID:d\r\nDTSTART;VALUE=DATE:20260302\r\nRDATE;VALUE=DATE:20260304,20260310\r\n"
                                                     "EXDATE;VALUE=DATE:20260310\r\nEND:VEVENT\r\n")
                                       << QStringList{u"d 2026-03-02 all day"_s, u"d 2026-03-04 all day"_s};
    }

    void occurrencesOfRepeatingEvents()
    {
        QFETCH(QByteArray, events);
        QFETCH(QStringList, expected);
        const std::optional<QList<CalendarOccurrence>> found
            = ICalendarCodec::occurrences(calendarData(events), QDateTime(QDate(2026, 3, 1), QTime(0, 0)), QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
        QVERIFY(found);
        QStringList described;
        for (const CalendarOccurrence &o : *found) {
            QString line
                = o.item.uid + u' ' + (o.item.allDay ? o.item.startDate.toString(Qt::ISODate) + u" all day"_s : o.item.start.toUTC().toString(Qt::ISODate));
            if (o.detached)
                line += u" detached "_s + o.item.summary;
            // Events that repeat only through RDATE must have hasRule set as well, or their lines
            // would gain this mark.
            if (!o.hasRule)
                line += u" single"_s;
            // The end is named only if it differs from the usual 15 minutes. An invalid end or one
            // equal to the start adds nothing, so rows without a DTEND need no mark.
            if (!o.item.allDay && !o.detached && o.item.start.secsTo(o.item.end) != 15 * 60 && o.item.end.isValid() && o.item.end != o.item.start)
                line += u" until "_s + o.item.end.toUTC().time().toString(u"HH:mm"_s);
            described += line;
            if (o.item.allDay)
                QCOMPARE(o.occurrence.time(), QTime(0, 0));
        }
        // Compares the order too: a moved occurrence has to stand where its new time puts it.
        QCOMPARE(described, expected);
    }

    // The instants of each occurrence, checked against python3-dateutil's reading of the
    // same event (RFC 5545's set of occurrences, its reading of wall-clock times).
    void occurrencesAsTheReferenceReads_data()
    {
        QTest::addColumn<QString>("zone"); // empty: floating times, read in the local zone
        QTest::addColumn<QStringList>("lines"); // every time a wall-clock time of the zone
        // The number of occurrences worked out by hand. It is held against the reference's answer,
        // so that an empty or broken answer cannot agree with an equally empty one from the codec.
        QTest::addColumn<int>("count");

        const QString berlin = u"Europe/Berlin"_s;
        QTest::newRow("two dates besides the start") << berlin
                                                     << QStringList{u"DTSTART:20260302T090000"_s, u"DTEND:20260302T100000"_s,
                                                                    u"RDATE:20260305T090000,20260310T140000"_s}
                                                     << 3;
        // The rule gives 2, 9 and 16 March. The added 9 March coincides with one of them and must
        // not count twice, so only 11 March comes on top, making four.
        QTest::newRow("a rule and dates, one of them the rule's")
            << berlin
            << QStringList{u"DTSTART:20260302T090000"_s, u"DTEND:20260302T093000"_s, u"RRULE:FREQ=WEEKLY;COUNT=3"_s, u"RDATE:20260309T090000"_s,
                           u"RDATE:20260311T120000"_s}
            << 4;
        QTest::newRow("a date excluded") << berlin
                                         << QStringList{u"DTSTART:20260302T090000"_s, u"DURATION:PT1H"_s, u"RDATE:20260305T090000,20260306T090000"_s,
                                                        u"EXDATE:20260305T090000"_s}
                                         << 2;
        QTest::newRow("the start excluded, dates kept")
            << berlin << QStringList{u"DTSTART:20260302T090000"_s, u"DURATION:PT1H"_s, u"RDATE:20260305T090000"_s, u"EXDATE:20260302T090000"_s} << 1;
        QTest::newRow("floating dates") << QString() << QStringList{u"DTSTART:20260302T090000"_s, u"DTEND:20260302T100000"_s, u"RDATE:20260402T090000"_s} << 2;

        // Wall-clock times the clocks skip or show twice (RFC 5545 §3.3.5): 02:30 on the
        // day Berlin and New York move to summer time is read with the offset before the
        // change, 02:30 (01:30 in New York) on the day they move back as the first of the two.
        const QString newYork = u"America/New_York"_s;
        // 02:30 read with the offset before the change is 01:30 UTC, and 04:30 with the one after
        // it is 02:30 UTC. The event lasts one hour, though the wall clock suggests two.
        QTest::newRow("Berlin, a time the clocks skip") << berlin << QStringList{u"DTSTART:20090329T023000"_s, u"DTEND:20090329T043000"_s} << 1;
        QTest::newRow("Berlin, a time the clocks skip, lasting an hour") << berlin << QStringList{u"DTSTART:20090329T023000"_s, u"DURATION:PT1H"_s} << 1;
        QTest::newRow("New York, a time the clocks skip") << newYork << QStringList{u"DTSTART:20090308T023000"_s, u"DTEND:20090308T043000"_s} << 1;
        // The first 02:30 is still summer time, 00:30 UTC, and 03:30 is winter time, 02:30 UTC, so
        // this event lasts two hours and not one.
        QTest::newRow("Berlin, a time shown twice") << berlin << QStringList{u"DTSTART:20091025T023000"_s, u"DTEND:20091025T033000"_s} << 1;
        QTest::newRow("New York, a time shown twice") << newYork << QStringList{u"DTSTART:20091101T013000"_s, u"DTEND:20091101T023000"_s} << 1;
        QTest::newRow("floating, a time the local clocks skip") << QString() << QStringList{u"DTSTART:20090308T023000"_s, u"DURATION:PT1H"_s} << 1;
        // The third of the four Sundays is 29 March, when 02:30 is skipped. It must still count
        // towards COUNT and not be dropped or made up for by a later week.
        QTest::newRow("weekly at 02:30 over the change, counted")
            << berlin << QStringList{u"DTSTART:20090315T023000"_s, u"DURATION:PT1H"_s, u"RRULE:FREQ=WEEKLY;COUNT=4"_s} << 4;
        QTest::newRow("daily at 02:30 over the change back, counted")
            << berlin << QStringList{u"DTSTART:20091023T023000"_s, u"DURATION:PT1H"_s, u"RRULE:FREQ=DAILY;COUNT=4"_s} << 4;
        // The excluded time is itself one the clocks skip. It only removes the occurrence of 8
        // March if both are read as the same instant.
        QTest::newRow("weekly in New York over the change, the skipped one excluded")
            << newYork << QStringList{u"DTSTART:20090301T023000"_s, u"DURATION:PT30M"_s, u"RRULE:FREQ=WEEKLY;COUNT=3"_s, u"EXDATE:20090308T023000"_s} << 2;
        QTest::newRow("dates the clocks skip and show twice")
            << berlin << QStringList{u"DTSTART:20090301T023000"_s, u"DURATION:PT1H"_s, u"RDATE:20090329T023000,20091025T023000"_s} << 3;
    }

    void occurrencesAsTheReferenceReads()
    {
        QFETCH(QString, zone);
        QFETCH(QStringList, lines);
        QFETCH(int, count);
        QFile script(qEnvironmentVariable("JUVO_TEST_DATA") + u"/calendar/occurrences.py"_s);
        QVERIFY(script.open(QIODevice::ReadOnly));
        // Asks for the library with a tiny script first, so that a machine without it skips the
        // row instead of failing at the count below.
        if (!PythonScript::run(u"import dateutil.rrule; print('ok')"_s, {}, PythonScript::systemExecutable()).startsWith("ok"))
            QSKIP("python3-dateutil is not installed");

        const QDateTime from(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc());
        const QDateTime to(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc());
        // Floating times have no zone to pass on, so the reference is told the system's zone, the
        // one the codec reads them in. Both sides then work with the same local clock.
        const QString referenceZone = zone.isEmpty() ? QString::fromUtf8(QTimeZone::systemTimeZoneId()) : zone;
        const QStringList arguments = QStringList{referenceZone, from.toString(Qt::ISODate), to.toString(Qt::ISODate)} + lines;
        const QByteArray answer = PythonScript::run(QString::fromUtf8(script.readAll()), arguments, PythonScript::systemExecutable());
        const QJsonArray reference = QJsonDocument::fromJson(answer).array();
        QStringList expected;
        for (const QJsonValue &pair : reference)
            expected += pair[0].toString() + u' ' + pair[1].toString();
        QCOMPARE(expected.size(), count);

        QByteArray event = "BEGIN:VEVENT\r\nUID:r\r\nSUMMARY:Reference\r\n";
        for (const QString &line : lines) {
            const QString name = line.section(u':', 0, 0);
            const bool timed = name == u"DTSTART"_s || name == u"DTEND"_s || name == u"RDATE"_s || name == u"EXDATE"_s;
            // Adds the zone to the properties that hold a wall-clock time, turning
            // DTSTART:20260302T090000 into DTSTART;TZID=Europe/Berlin:20260302T090000. RRULE and
            // DURATION pass unchanged, as does every line when the times are floating.
            event += (timed && !zone.isEmpty() ? name + u";TZID="_s + zone + u':' + line.section(u':', 1) : line).toUtf8() + "\r\n";
        }
        event += "END:VEVENT\r\n";
        const std::optional<QList<CalendarOccurrence>> found = ICalendarCodec::occurrences(calendarData(event), from, to);
        QVERIFY(found);
        QStringList described;
        // Dates alone make an event a repeating one, just as a rule does, and hasRule is expected
        // to say so for either.
        const bool repeats = !lines.filter(u"RRULE:"_s).isEmpty() || !lines.filter(u"RDATE:"_s).isEmpty();
        for (const CalendarOccurrence &o : *found) {
            QCOMPARE(o.hasRule, repeats);
            // No row here moves an occurrence, so the time that identifies it has to be its actual
            // start.
            QCOMPARE(o.occurrence, o.item.start);
            described += o.item.start.toUTC().toString(Qt::ISODate) + u' ' + o.item.end.toUTC().toString(Qt::ISODate);
        }
        QCOMPARE(described, expected);
    }

    // A zone only the file's own VTIMEZONE defines is read by its rules, skipped and
    // repeated times as in a named zone: the same event in a zone of Berlin's rules under
    // another name gives the instants it gives in Europe/Berlin (checked against the
    // reference), not the local zone's.
    void fileOwnZoneIsReadByItsRules()
    {
        // The name is in no zone database, so the rules can only come from this block: one hour
        // ahead of UTC, two from the last Sunday of March to the last Sunday of October.
        const QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Juvo Test/Central\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                                "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                                "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\n"
                                "TZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
        // Builds the same event for either zone name, so the two readings can differ only through
        // the zone. It touches a skipped time on 29 March and a repeated one on 25 October.
        auto event = [](const QByteArray &tzid) -> QByteArray {
            return "BEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=" + tzid + ":20090315T023000\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nRDATE;TZID=" + tzid
                + ":20091025T023000\r\nEXDATE;TZID=" + tzid + ":20090322T023000\r\nEND:VEVENT\r\n";
        };
        const QDateTime from(QDate(2009, 1, 1), QTime(0, 0), QTimeZone::utc());
        const QDateTime to(QDate(2010, 1, 1), QTime(0, 0), QTimeZone::utc());
        const std::optional<QList<CalendarOccurrence>> own = ICalendarCodec::occurrences(calendarData(zone + event("Juvo Test/Central")), from, to);
        const std::optional<QList<CalendarOccurrence>> named = ICalendarCodec::occurrences(calendarData(event("Europe/Berlin")), from, to);
        QVERIFY(own && named);
        // COUNT=4 gives 15, 22 and 29 March and 5 April. The exclusion takes away the 22nd and the
        // extra date adds 25 October, which makes four again.
        QCOMPARE(own->size(), 4);
        // A fixed instant besides the comparison: 02:30 in winter time is 01:30 UTC. Were both
        // zones misread in the same way, comparing them with each other would not show it.
        QCOMPARE(own->first().item.start, QDateTime(QDate(2009, 3, 15), QTime(1, 30), QTimeZone::utc()));
        for (qsizetype i = 0; i < own->size(); ++i) {
            QCOMPARE(own->at(i).item.start, named->at(i).item.start);
            QCOMPARE(own->at(i).item.end, named->at(i).item.end);
        }
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestICalendarCodec)
#include "tst_icalendarcodec.moc"
