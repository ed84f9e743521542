/*
 * Runs khal, a separate calendar program, on the folder of a test session and checks both
 * directions of the sync. In one case khal writes events, the pull turns them into job events, and
 * their UTC times are compared. In the other a job event and a to-do are pushed, and the resulting
 * files are read twice, by khal's own listing and by an independent parser. Both cases build their
 * own session, so neither depends on the other's files.
 */
#include "CalendarSyncSupport.h"
#include "IndependentCalendar.h"
#include "Khal.h"

#include "calendar/sync/CalendarPull.h"
#include "calendar/sync/CalendarPush.h"
#include "calendar/sync/SyncItems.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using IndependentCalendar::independentRead;

namespace {

// khal's clock times are taken as Berlin time here: one hour ahead of UTC in winter, two from 29
// March 2009.
const QTimeZone kBerlin("Europe/Berlin");

QString utc(const QDateTime &time)
{
    return time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ssZ"_s);
}

} // namespace

// Calendars another calendar program keeps: what it writes is pulled, and what the push
// writes it reads, as python3-icalendar does.
class TestCalendarKhal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A failure in initTestCase makes Qt Test skip the cases, so a machine without khal reports a
    // failure and does not pass.
    void initTestCase() { QVERIFY2(!Khal::executable().isEmpty(), "khal is not installed"); }

    void itsEventsArePulled()
    {
        CalendarSyncSession session;
        const Khal khal(QDir(session.calendars.path()).filePath(session.calendar));
        QVERIFY(khal.run({u"new"_s, u"-a"_s, u"work"_s, u"2009-03-12"_s, u"09:00"_s, u"10:00"_s, u"Meeting"_s, u"::"_s, u"Roof notes"_s}).has_value());
        // Weekly across the change to summer time on 29 March.
        QVERIFY(khal.run({u"new"_s, u"-a"_s, u"work"_s, u"2009-03-02"_s, u"09:00"_s, u"09:30"_s, u"Standup"_s, u"--repeat"_s, u"weekly"_s, u"--until"_s,
                          u"2009-04-06"_s})
                    .has_value());
        // Without times this is an all-day event. The expected list below has no Holiday, since
        // the pull makes no timed job event of it.
        QVERIFY(khal.run({u"new"_s, u"-a"_s, u"work"_s, u"2009-03-13"_s, u"Holiday"_s}).has_value());

        CalendarPull::refreshJobEventsFromCalendarStore(session.gateway(), session.link(), true);
        QStringList found;
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(session.site)) {
            // mid(11) cuts the date and its T off the end time, so 2009-03-12T09:00:00Z becomes
            // 09:00:00Z. An event without notes leaves a trailing space.
            found.append(
                u"%1 %2-%3 %4"_s.arg(event->jobEventName(), utc(event->jobEventStartDate()), utc(event->jobEventEndDate()).mid(11), event->jobEventNotes()));
        }
        found.sort();
        // Standup stays at 09:00 in Berlin, so its UTC start moves from 08:00 to 07:00 on 30
        // March.
        QCOMPARE(found,
                 (QStringList{u"Meeting 2009-03-12T08:00:00Z-09:00:00Z Roof notes"_s, u"Standup 2009-03-02T08:00:00Z-08:30:00Z "_s,
                              u"Standup 2009-03-09T08:00:00Z-08:30:00Z "_s, u"Standup 2009-03-16T08:00:00Z-08:30:00Z "_s,
                              u"Standup 2009-03-23T08:00:00Z-08:30:00Z "_s, u"Standup 2009-03-30T07:00:00Z-07:30:00Z "_s}));
    }

    void pushedItemsAreReadByOthers()
    {
        CalendarSyncSession session;
        const QString folder = QDir(session.calendars.path()).filePath(session.calendar);
        const Khal khal(folder);
        const QDateTime start(QDate(2009, 3, 10), QTime(14, 15), QTimeZone::utc());
        QVERIFY(!session.addJobEvent(session.site, u"Drawings"_s, start, 90).isEmpty());
        auto toDo = std::make_shared<ProjectToDo>();
        {
            const DataManager::ClosedToAdditions closed;
            toDo->setName(u"Order tiles"_s);
            toDo->setHasDueDate(1);
            toDo->setDueDate(QDateTime(QDate(2009, 3, 20), QTime(16, 0), QTimeZone::utc()));
            toDo->setPriority(5);
        }
        QVERIFY(session.gateway().insertToDo(*toDo, -1, session.site->uniqueIdentifier()));
        CalendarPush::refreshCalendarStoreFromJobEvents(session.gateway());
        CalendarPush::refreshCalendarStoreFromToDos(session.gateway());

        // A failed run becomes an empty string, which then fails the check for the event's line.
        const QString listed = khal.run({u"list"_s, u"2009-03-10"_s, u"2009-03-11"_s}).value_or(QString());
        // 14:15 UTC is 15:15 in Berlin, and 90 minutes later is 16:45, so the listing must hold
        // 15:15-16:45 Drawings.
        const QString berlin
            = u"%1-%2 Drawings"_s.arg(start.toTimeZone(kBerlin).toString(u"HH:mm"_s), start.addSecs(90 * 60).toTimeZone(kBerlin).toString(u"HH:mm"_s));
        QVERIFY2(listed.contains(berlin), qPrintable(listed));

        const QJsonArray read = independentRead(folder);
        // The count is checked first, since the loop would pass on an empty array.
        QCOMPARE(read.size(), 2);
        for (const QJsonValue &each : read) {
            const QJsonObject item = each.toObject();
            QCOMPARE(item.value(u"X-JUVO-PROJECT"_s).toString(), session.site->uniqueIdentifier());
            if (item.value(u"kind"_s).toString() == u"VEVENT"_s) {
                QCOMPARE(item.value(u"SUMMARY"_s).toString(), u"Drawings"_s);
                QCOMPARE(item.value(u"DTSTART"_s).toString(), utc(start));
                QCOMPARE(item.value(u"DTEND"_s).toString(), utc(start.addSecs(90 * 60)));
            } else {
                QCOMPARE(item.value(u"SUMMARY"_s).toString(), u"Order tiles"_s);
                QCOMPARE(item.value(u"DUE"_s).toString(), u"2009-03-20T16:00:00Z"_s);
                QCOMPARE(item.value(u"PRIORITY"_s).toString(), u"5"_s);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestCalendarKhal)
#include "tst_calendarkhal.moc"
