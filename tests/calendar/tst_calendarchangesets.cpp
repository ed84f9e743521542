/*
 * Hands hand-built calendar records to CalendarChangeSets and checks which job events, calendar
 * links and journal records come of them. Where a test uses rules, it processes them before the
 * events that name them, and a rule record in turn names its owning event. Results are read back
 * as short text lines, so that one comparison covers which events exist, when they start and which
 * of them a rule made. Rules outlive a session and are therefore cleared after each test.
 */
#include "CalendarSyncSupport.h"

#include "calendar/changes/CalendarChangeSets.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/RecurringJobEvents.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Answers alerts in the user's place with a preset number and keeps their texts, so a test can
// check both how often the user was asked and what was said.
class AnsweringAlerts : public UserInterfaceServices
{
public:
    int runAlert(AlertStyle, const QString &, const QString &text, const QStringList &, int) override
    {
        texts.append(text);
        return answer;
    }
    QStringList texts;
    // Doubles as the button chosen: in deletedEvents 0 keeps the events and 1 deletes them.
    int answer = 0;
};

// Local time, like the project dates set in addedEvents, so the hour given here is the one
// listed() is expected to print in whatever zone the test runs.
QDateTime march(int day, int hour)
{
    return QDateTime(QDate(2009, 3, day), QTime(hour, 0), Qt::LocalTime);
}

// Each record lasts one hour. The rules are identifiers of rule records, not the rules themselves.
QVariantMap eventRecord(const QString &identifier, const QString &calendar, const QString &summary, const QDateTime &start, const QStringList &rules = {})
{
    QVariantMap record{{u"recordIdentifier"_s, identifier},
                       {u"calendarIdentifier"_s, calendar},
                       {u"summary"_s, summary},
                       {u"description"_s, u"notes"_s},
                       {u"start date"_s, start},
                       {u"end date"_s, start.addSecs(3600)}};
    // Without rules the key is left out instead of holding an empty list. modifiedEvents depends
    // on this: its changed record names no rule, and the repeat is still expected to be there.
    if (!rules.isEmpty())
        record.insert(u"recurrences"_s, QVariant(QVariantList(rules.cbegin(), rules.cend())));
    return record;
}

// The count takes in the event itself: a count of 3 for an event on 2 March gives that event and
// repeats on the 9th and 16th.
QVariantMap ruleRecord(const QString &identifier, const QString &owner, qint64 count)
{
    return {{u"recordIdentifier"_s, identifier}, {u"frequency"_s, u"weekly"_s}, {u"interval"_s, 1}, {u"count"_s, count}, {u"owner"_s, QVariantList{owner}}};
}

// Name and start of each timed event, with "*" for one a rule made.
QStringList listed(const ProjectPtr &project)
{
    // Keeps the order timedEvents() gives, which need not be by date: modifiedRecurrences expects
    // remade repeats after later events. An iCalEventType of 0 marks a repeat.
    QStringList out;
    for (const JobEventPtr &event : CalendarSyncSession::timedEvents(project))
        out.append(event->jobEventName() + u" "_s + event->jobEventStartDate().toString(u"d HH"_s) + (event->iCalEventType() == 0 ? u"*"_s : u""_s));
    return out;
}

} // namespace

class TestCalendarChangeSets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The tests use the same rule identifiers with different counts, so a rule left behind by one
    // could give the next one's events the wrong repeats.
    void cleanup() { RecurrenceEvent::removeAllRecurrenceEvents(); }

    // Added events go to the projects of their calendar whose dates hold them, with the
    // repeats of their rules; added again, they are not doubled.
    void addedEvents()
    {
        CalendarSyncSession session(true);
        QVERIFY(session.connected);
        // With this project moved to April, the records part by date: E2 on 6 April belongs here,
        // E1 on 2 March to the other project, and E3 on 1 June to neither.
        session.shop->setProjectStartDate(QDateTime(QDate(2009, 4, 1), QTime(0, 0)));
        session.shop->setProjectDueDate(QDateTime(QDate(2009, 4, 30), QTime(0, 0)));
        session.shop->writeProjectToDisk();
        CalendarChangeSets::processAddedRecurrences(session.gateway(), {ruleRecord(u"R1"_s, u"E1"_s, 3)});
        // E1 also names a rule that was never added; that must not cost it the repeats of R1.
        const QList<QVariantMap> added{eventRecord(u"E1"_s, session.calendar, u"Standup"_s, march(2, 9), {u"R1"_s, u"unknown"_s}),
                                       eventRecord(u"E2"_s, session.calendar, u"Review"_s, QDateTime(QDate(2009, 4, 6), QTime(10, 0))),
                                       eventRecord(u"E3"_s, session.calendar, u"Later"_s, QDateTime(QDate(2009, 6, 1), QTime(10, 0))),
                                       eventRecord(u"E4"_s, u"elsewhere"_s, u"Other calendar"_s, march(3, 9))};
        CalendarChangeSets::processAddedEvents(session.gateway(), added);
        // The very same records once more: the lists below would show each event twice if
        // identifiers were not matched.
        CalendarChangeSets::processAddedEvents(session.gateway(), added);
        QCOMPARE(listed(session.site), (QStringList{u"Standup 2 09"_s, u"Standup 9 09*"_s, u"Standup 16 09*"_s}));
        QCOMPARE(listed(session.shop), QStringList{u"Review 6 10"_s});
        JobEventGroup *standup = session.site->jobEventForId(u"E1"_s);
        QVERIFY(standup);
        QCOMPARE(standup->jobEventNotes(), u"notes"_s);
        // Two and not three, as the event itself is the first of the rule's count.
        QCOMPARE(standup->recurrenceJobEventIds().size(), 2);
    }

    // A changed event takes the calendar's values and its repeats follow its new dates;
    // a change naming no job event of a project changes nothing there.
    void modifiedEvents()
    {
        CalendarSyncSession session;
        CalendarChangeSets::processAddedRecurrences(session.gateway(), {ruleRecord(u"R1"_s, u"E1"_s, 2)});
        CalendarChangeSets::processAddedEvents(session.gateway(), {eventRecord(u"E1"_s, session.calendar, u"Standup"_s, march(2, 9), {u"R1"_s})});
        // E1 moves from the 2nd at 9 to the 3rd at 8, so its repeat has to go from the 9th at 9 to
        // the 10th at 8, a week after the new start.
        CalendarChangeSets::processModifiedEvents(
            session.gateway(),
            {eventRecord(u"E1"_s, session.calendar, u"Stand-up"_s, march(3, 8)), eventRecord(u"nobody"_s, session.calendar, u"Ghost"_s, march(4, 8))});
        QCOMPARE(listed(session.site), (QStringList{u"Stand-up 3 08"_s, u"Stand-up 10 08*"_s}));
    }

    // A rule changed in the calendar makes its owner's repeats again; events owning none of
    // the changed rules keep theirs.
    void modifiedRecurrences()
    {
        CalendarSyncSession session;
        CalendarChangeSets::processAddedRecurrences(session.gateway(), {ruleRecord(u"R1"_s, u"E1"_s, 2), ruleRecord(u"R2"_s, u"E2"_s, 2)});
        CalendarChangeSets::processAddedEvents(session.gateway(),
                                               {eventRecord(u"E1"_s, session.calendar, u"Standup"_s, march(2, 9), {u"R1"_s}),
                                                eventRecord(u"E2"_s, session.calendar, u"Review"_s, march(3, 14), {u"R2"_s})});
        // The count goes from 2 to 4, so E1 has three repeats where it had one. Its old repeat is
        // made anew too, which is why all three are listed after Review's.
        CalendarChangeSets::processModifiedRecurrences(session.gateway(), {ruleRecord(u"R1"_s, u"E1"_s, 4)});
        QCOMPARE(listed(session.site),
                 (QStringList{u"Standup 2 09"_s, u"Review 3 14"_s, u"Review 10 14*"_s, u"Standup 9 09*"_s, u"Standup 16 09*"_s, u"Standup 23 09*"_s}));
        // A rule of a billion repeats makes the bounded number.
        CalendarChangeSets::processModifiedRecurrences(session.gateway(), {ruleRecord(u"R1"_s, u"E1"_s, 1000000000)});
        // The limit counts the event itself, hence one repeat fewer than MaxOccurrences.
        QCOMPARE(session.site->jobEventForId(u"E1"_s)->recurrenceJobEventIds().size(), RecurringJobEvents::MaxOccurrences - 1);
    }

    // Deleted events go with their repeats once the user agrees; "Do Not Delete" keeps all.
    void deletedEvents_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("do not delete") << 0 << QStringList{u"Standup 2 09"_s, u"Standup 9 09*"_s, u"Review 3 14"_s};
        QTest::newRow("delete") << 1 << QStringList{u"Review 3 14"_s};
    }

    void deletedEvents()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        CalendarSyncSession session;
        CalendarChangeSets::processAddedRecurrences(session.gateway(), {ruleRecord(u"R1"_s, u"E1"_s, 2)});
        CalendarChangeSets::processAddedEvents(
            session.gateway(),
            {eventRecord(u"E1"_s, session.calendar, u"Standup"_s, march(2, 9), {u"R1"_s}), eventRecord(u"E2"_s, session.calendar, u"Review"_s, march(3, 14))});
        AnsweringAlerts alerts;
        alerts.answer = answer;
        const ScopedHook<UserInterfaceServices> answering(alerts);
        // With nothing to delete the user must not be asked at all.
        CalendarChangeSets::processDeletedEvents(session.gateway(), {});
        QVERIFY(alerts.texts.isEmpty());
        CalendarChangeSets::processDeletedEvents(session.gateway(), {eventRecord(u"E1"_s, session.calendar, u"Standup"_s, march(2, 9))});
        QCOMPARE(alerts.texts.size(), 1);
        // Only the event named by the record is counted, although its repeat goes with it.
        QVERIFY(alerts.texts.first().startsWith(u"1 event(s)"_s));
        QCOMPARE(listed(session.site), left);
        // Whatever the answer, a deletion that came from the calendar leaves nothing in the
        // journal to be carried back to it.
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
    }

    // Adding a calendar whose identifier is already known changes nothing, and a change without a
    // title keeps the name there is.
    void calendars()
    {
        CalendarSyncSession session;
        CalendarChangeSets::addCalendarForSyncChange({{u"recordIdentifier"_s, u"home"_s}, {u"title"_s, u"Home"_s}});
        CalendarChangeSets::addCalendarForSyncChange({{u"recordIdentifier"_s, u"home"_s}, {u"title"_s, u"Again"_s}});
        CalendarChangeSets::modifyCalendarForSyncChange({{u"recordIdentifier"_s, session.calendar}, {u"title"_s, u"Office"_s}});
        CalendarChangeSets::modifyCalendarForSyncChange({{u"recordIdentifier"_s, session.calendar}});
        // Drops the list held in memory, so that the checks below see what was written to disk.
        JUVCalendarList::resetShared();
        JUVCalendarList &links = JUVCalendarList::sharedCalendarList();
        QVERIFY(links.loadFromDisk());
        QCOMPARE(links.calendars().size(), 2);
        QCOMPARE(links.calendarWithId(session.calendar)->calendarName(), u"Office"_s);
        // Renaming a calendar must not lose its link to the project.
        QCOMPARE(links.calendarWithId(session.calendar)->projectIds(), QStringList{session.site->uniqueIdentifier()});
        QCOMPARE(links.calendarWithId(u"home"_s)->calendarName(), u"Home"_s);
    }
};

QTEST_GUILESS_MAIN(TestCalendarChangeSets)
#include "tst_calendarchangesets.moc"
