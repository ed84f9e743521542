#include "CalendarSyncSupport.h"
#include "RandomCalendarSync.h"

#include "calendar/sync/CalendarPull.h"
#include "calendar/sync/CalendarPush.h"
#include "calendar/sync/SyncItems.h"
#include "foundation/calendar/ICalendarCodec.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "model/projects/ProjectToDoKeys.h"
#include "network/wire/NetRequestBatch.h"
#include "tests/foundation/FileSystemSyncs.h"
#include "tests/foundation/NoFreeDescriptors.h"
#include "tests/foundation/RenamesInto.h"
#include "tests/foundation/UnlistableFolder.h"
#include "transfer/calendar/SyncRecordKeys.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QDateTime march(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2009, 3, day), QTime(hour, minute));
}

CalendarItem timedItem(const QString &uid, const QString &summary, const QDateTime &start, int minutes = 60)
{
    CalendarItem item;
    item.uid = uid;
    item.summary = summary;
    item.start = start;
    item.end = start.addSecs(minutes * 60);
    return item;
}

// A calendar file as another program writes it.
void writeOtherProgramsFile(const QString &folder, const QString &name, const QByteArray &data)
{
    QFile file(QDir(folder).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

void pull(CalendarSyncSession &session, bool allowDeletes = true)
{
    CalendarPull::refreshJobEventsFromCalendarStore(session.gateway(), session.link(), allowDeletes);
}

void push(CalendarSyncSession &session)
{
    CalendarPush::refreshCalendarStoreFromJobEvents(session.gateway());
}

// The user's answers to the questions of the pull.
class AnsweringAlerts : public UserInterfaceServices
{
public:
    int runAlert(AlertStyle, const QString &title, const QString &, const QStringList &, int) override
    {
        alerts.append(title);
        return answer;
    }
    QStringList alerts;
    int answer = 0;
};

QStringList names(const QList<JobEventPtr> &events)
{
    QStringList list;
    for (const JobEventPtr &event : events)
        list.append(event->jobEventName());
    list.sort();
    return list;
}

// Item files renamed into place; the one of this count fails, as on a full disk (-1: none).
int g_itemRenames = 0;
int g_failedItemRename = -1;

} // namespace

extern "C" int rename(const char *from, const char *to)
{
    const size_t length = std::strlen(to);
    if (length > 4 && std::strcmp(to + length - 4, ".ics") == 0 && g_itemRenames++ == g_failedItemRename) {
        errno = ENOSPC;
        return -1;
    }
    return int(::syscall(SYS_rename, from, to));
}

// The push carries the journal into the calendar store and the pull brings the calendar
// into the projects, over the data service in-process and a store on a folder of its own.
class TestCalendarSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pushedEventsReachTheCalendarOnce()
    {
        CalendarSyncSession session;
        QVERIFY(session.connected);
        const QString id = session.addJobEvent(session.site, u"Design"_s, march(10, 9));
        QVERIFY(!id.isEmpty());
        const SyncRecordPtr added = SyncJournal::shared().findSyncRecordWithIdentifier(id);
        QVERIFY(added);
        QCOMPARE(added->changeType(), SyncRecord::JobEventAdd);
        // Renamed before the push: one item, of the new name.
        QVERIFY(session.editJobEvent(session.site, id, u"Drawings"_s, JobEventKeys::JobEventName));

        // A pass broken after the save: the item is there, the job event not linked yet.
        CalendarPush::refreshCalendarStoreFromJobEvents(NetClientGateway(nullptr, u"Ann"_s));
        QCOMPARE(session.items().size(), 1);
        const QString uid = session.items().first().uid;
        QCOMPARE(SyncJournal::shared().findSyncRecordWithIdentifier(id)->value(SyncRecordKeys::CalEventID).toString(), uid);
        QVERIFY(session.site->jobEventForId(id)->calEventID().isEmpty());
        // The pull leaves an item the journal names to the push.
        pull(session);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);

        push(session);
        QCOMPARE(session.items().size(), 1);
        const CalendarItem item = session.items().first();
        QCOMPARE(item.uid, uid);
        QCOMPARE(item.summary, u"Drawings"_s);
        QCOMPARE(item.start, march(10, 9));
        QCOMPARE(item.end, march(10, 10));
        QCOMPARE(item.extraProperties.value(SyncItems::ProjectProperty), session.site->uniqueIdentifier());
        QCOMPARE(session.site->jobEventForId(id)->calEventID(), uid);
        QCOMPARE(session.site->jobEventForId(id)->iCalLinkType(), 1);
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());

        // Edited and deleted: the same item changes, then goes.
        QVERIFY(session.editJobEvent(session.site, id, march(10, 8), JobEventKeys::JobEventStartDate));
        push(session);
        QCOMPARE(session.items().size(), 1);
        QCOMPARE(session.items().first().start, march(10, 8));
        QVERIFY(session.removeJobEvent(session.site, id));
        push(session);
        QVERIFY(session.items().isEmpty());
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
        pull(session);
        QVERIFY(CalendarSyncSession::timedEvents(session.site).isEmpty());
    }

    // The links of a pass's new items travel in one request a project, and the journal is
    // saved at most twice a pass however many entries it carries out: the new UIDs before
    // any item is saved, what is left at the end. Its changes are appended; the pass's
    // driver writes it whole.
    void aPushLinksInOneRequestAndWritesTheJournalAtMostTwice()
    {
        CalendarSyncSession session;
        QStringList ids;
        for (int i = 0; i < 3; ++i)
            ids.append(session.addJobEvent(session.site, u"Event %1"_s.arg(i), march(10 + i, 9)));
        QStringList answered;
        const QMetaObject::Connection counting = QObject::connect(session.gateway().server().connection(), &NetClientConnection::frameRead,
                                                                  [&answered](bool isReply, const QString &operation, const QCborArray &) {
                                                                      if (isReply)
                                                                          answered.append(operation);
                                                                  });
        const QString folder = QFileInfo(SyncJournal::shared().filePath()).absolutePath();
        RenamesInto renames(folder);
        RenamesInto appends(folder, IN_CLOSE_WRITE);
        push(session);
        QObject::disconnect(counting);
        QCOMPARE(renames.of(SyncJournal::FileName), 0);
        const int writes = appends.of(SyncJournal::ChangesFileName);
        QVERIFY2(writes >= 1 && writes <= 2, qPrintable(QString::number(writes)));
        QCOMPARE(answered.count(u"linkJobEventsWithIds:toCalendarItems:inProjectWithId:from:"_s), 1);
        QCOMPARE(answered.count(u"applyRequests:inProjectWithId:from:"_s), 0);
        QCOMPARE(answered.count(u"jobEventWithId:parentWithId:inProjectWithId:takeValue:forKey:from:"_s), 0);
        QCOMPARE(session.items().size(), 3);
        for (const QString &id : std::as_const(ids)) {
            QVERIFY(!session.site->jobEventForId(id)->calEventID().isEmpty());
            QCOMPARE(session.site->jobEventForId(id)->iCalLinkType(), 1);
        }
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
    }

    // A push makes the items it wrote durable with one sync before it links any or lets its
    // entry go, so that no job event or journal is left naming an item a crash could take
    // back: a failed sync leaves every entry to the next pass, a failed write its own, and
    // the next pass saves the same items again, none twice.
    void itemsAreDurableBeforeTheyAreLinked_data()
    {
        QTest::addColumn<bool>("syncFails");
        QTest::addColumn<int>("failedWrite");
        // Tried again before the journal is written, and at the end.
        QTest::addColumn<int>("syncs");
        QTest::newRow("every write") << false << -1 << 1;
        QTest::newRow("the sync fails") << true << -1 << 3;
        QTest::newRow("a write fails mid-pass") << false << 2 << 1;
    }

    void itemsAreDurableBeforeTheyAreLinked()
    {
        QFETCH(bool, syncFails);
        QFETCH(int, failedWrite);
        QFETCH(int, syncs);
        CalendarSyncSession session;
        QStringList ids;
        for (int i = 0; i < 5; ++i)
            ids.append(session.addJobEvent(session.site, u"Event %1"_s.arg(i), march(10 + i, 9)));
        FileSystemSyncs::count = 0;
        g_itemRenames = 0;
        FileSystemSyncs::failing = syncFails;
        g_failedItemRename = failedWrite;
        push(session);
        FileSystemSyncs::failing = false;
        g_failedItemRename = -1;
        QCOMPARE(FileSystemSyncs::count, syncs);

        QSet<QString> saved;
        for (const CalendarItem &item : session.items())
            saved.insert(item.uid);
        QCOMPARE(saved.size(), failedWrite < 0 ? 5 : 4);
        // What the journal's file holds, as a program started again reads it.
        SyncJournal::resetShared();
        JUVCalendarList::resetShared();
        CalendarJournalHooks::load();
        qsizetype linked = 0;
        for (const QString &id : std::as_const(ids)) {
            const QString uid = session.site->jobEventForId(id)->calEventID();
            const SyncRecordPtr pending = SyncJournal::shared().findSyncRecordWithIdentifier(id);
            QCOMPARE(!pending, !uid.isEmpty());
            if (uid.isEmpty())
                continue;
            QVERIFY2(saved.contains(uid), qPrintable(uid));
            ++linked;
        }
        QCOMPARE(linked, syncFails ? 0 : saved.size());

        push(session);
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
        QCOMPARE(session.items().size(), 5);
        QSet<QString> links;
        for (const QString &id : std::as_const(ids))
            links.insert(session.site->jobEventForId(id)->calEventID());
        saved.clear();
        for (const CalendarItem &item : session.items())
            saved.insert(item.uid);
        QCOMPARE(links, saved);
    }

    // After one edit the pull asks the service for no job event again: the push of the edit
    // changed the one it keeps.
    void oneEditKeepsThePullsOtherAnswers()
    {
        CalendarSyncSession session;
        QStringList ids;
        for (int i = 0; i < 3; ++i)
            ids.append(session.addJobEvent(session.site, u"Event %1"_s.arg(i), march(10 + i, 9)));
        push(session);
        pull(session);
        QVERIFY(session.editJobEvent(session.site, ids.at(1), u"Renamed"_s, JobEventKeys::JobEventName));
        push(session);
        QStringList answered;
        const QMetaObject::Connection counting = QObject::connect(session.gateway().server().connection(), &NetClientConnection::frameRead,
                                                                  [&answered](bool isReply, const QString &operation, const QCborArray &) {
                                                                      if (isReply)
                                                                          answered.append(operation);
                                                                  });
        pull(session);
        QObject::disconnect(counting);
        QVERIFY2(!answered.contains(u"workJobEventsForProject:"_s), qPrintable(answered.join(u", "_s)));
        QCOMPARE(names(CalendarSyncSession::timedEvents(session.site)), (QStringList{u"Event 0"_s, u"Event 2"_s, u"Renamed"_s}));
        // The calendar's edit of the same event still reaches it.
        CalendarItem item = *CalendarSyncSession::store().item(session.calendar, session.site->jobEventForId(ids.at(1))->calEventID());
        item.summary = u"From the calendar"_s;
        QVERIFY(CalendarSyncSession::store().replaceItem(session.calendar, item));
        pull(session);
        QCOMPARE(session.site->jobEventForId(ids.at(1))->jobEventName(), u"From the calendar"_s);
    }

    // An entry for a job event whose item was deleted in the calendar makes the item
    // again; a deletion of an item that is gone is done.
    void itemsGoneFromTheCalendar()
    {
        CalendarSyncSession session;
        const QString id = session.addJobEvent(session.site, u"Design"_s, march(10, 9));
        push(session);
        const QString uid = session.site->jobEventForId(id)->calEventID();
        QVERIFY(CalendarSyncSession::store().removeItem(session.calendar, uid));
        QVERIFY(session.editJobEvent(session.site, id, u"Notes"_s, JobEventKeys::JobEventNotes));
        push(session);
        QCOMPARE(session.items().size(), 1);
        QCOMPARE(session.items().first().notes, u"Notes"_s);
        QCOMPARE(session.items().first().summary, u"Design"_s);

        QVERIFY(CalendarSyncSession::store().removeItem(session.calendar, session.items().first().uid));
        QVERIFY(session.removeJobEvent(session.site, id));
        push(session);
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
    }

    // A pass saved a new event's item and broke before the service took its link; the user
    // then deletes the event. The item goes too, and does not come back as the calendar's.
    void removedBeforeItsLinkCameBack()
    {
        CalendarSyncSession session;
        const QString id = session.addJobEvent(session.site, u"Design"_s, march(10, 9));
        CalendarPush::refreshCalendarStoreFromJobEvents(NetClientGateway(nullptr, u"Ann"_s));
        QCOMPARE(session.items().size(), 1);
        QVERIFY(session.site->jobEventForId(id)->calEventID().isEmpty());

        QVERIFY(session.removeJobEvent(session.site, id));
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        driver.sync();
        driver.sync();
        QVERIFY(session.items().isEmpty());
        QVERIFY(CalendarSyncSession::timedEvents(session.site).isEmpty());
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
    }

    // The program moves an event's start; the event's span and its item's agree after one
    // pass, and the next finds nothing to carry.
    void movedStartSettlesInOnePass_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("expectedStart");
        QTest::addColumn<QDateTime>("expectedEnd");
        QTest::newRow("earlier the same day") << march(10, 8) << march(10, 8) << march(10, 10);
        // Past the end: the event keeps its times of day on the new day.
        QTest::newRow("a later day") << march(12, 14) << march(12, 9) << march(12, 10);
        QTest::newRow("later the same day, past the end") << march(10, 11) << march(10, 9) << march(10, 10);
        QTest::newRow("an earlier day") << march(8, 14) << march(8, 14) << march(10, 10);
        // A day chosen alone (midnight) takes the clock's time of day, here 03:15:27.
        const auto local = [](int day, QTime time) { return QDateTime(QDate(2009, 3, day), time, Qt::LocalTime); };
        QTest::newRow("midnight the same day") << local(10, QTime(0, 0)) << local(10, QTime(3, 15, 27)) << march(10, 10);
        QTest::newRow("midnight of an earlier day") << local(9, QTime(0, 0)) << local(9, QTime(3, 15, 27)) << march(10, 10);
    }

    void movedStartSettlesInOnePass()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, expectedStart);
        QFETCH(QDateTime, expectedEnd);
        CalendarSyncSession session;
        const QString id = session.addJobEvent(session.site, u"Design"_s, march(10, 9));
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        driver.sync();
        {
            FixedClock clock(QDateTime(QDate(2009, 3, 1), QTime(3, 15, 27), Qt::LocalTime));
            const ScopedHook<Clock> now(clock);
            QVERIFY(session.editJobEvent(session.site, id, start, JobEventKeys::JobEventStartDate));
        }
        const JobEventGroup *event = session.site->jobEventForId(id);
        QCOMPARE(event->jobEventStartDate(), expectedStart);
        QCOMPARE(event->jobEventEndDate(), expectedEnd);

        driver.sync();
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
        QCOMPARE(session.items().size(), 1);
        QCOMPARE(session.items().first().start, expectedStart);
        QCOMPARE(session.items().first().end, expectedEnd);
        const QString before = session.items().first().extraProperties.value(SyncItems::WrittenProperty);
        driver.sync();
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
        QCOMPARE(session.items().first().extraProperties.value(SyncItems::WrittenProperty), before);
        QCOMPARE(event->jobEventStartDate(), expectedStart);
        QCOMPARE(event->jobEventEndDate(), expectedEnd);
    }

    void pullBringsCalendarItemsIn()
    {
        CalendarSyncSession session;
        QVERIFY(session.connected);
        CalendarStore &store = CalendarSyncSession::store();
        CalendarItem plain = timedItem(u"plain"_s, u"Call"_s, march(12, 14), 30);
        plain.notes = u"About the roof"_s;
        QVERIFY(store.addItem(session.calendar, plain));
        CalendarItem allDay;
        allDay.uid = u"all-day"_s;
        allDay.summary = u"Holiday"_s;
        allDay.allDay = true;
        allDay.startDate = QDate(2009, 3, 13);
        allDay.endDate = QDate(2009, 3, 13);
        QVERIFY(store.addItem(session.calendar, allDay));
        CalendarItem outside = timedItem(u"outside"_s, u"Later"_s, QDateTime(QDate(2009, 5, 1), QTime(9, 0)));
        QVERIFY(store.addItem(session.calendar, outside));
        writeOtherProgramsFile(QDir(session.calendars.path()).filePath(session.calendar), u"weekly.ics"_s,
                               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VEVENT\r\nUID:weekly\r\nSUMMARY:Standup\r\n"
                               "DTSTART:20090302T090000Z\r\nDTEND:20090302T091500Z\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");

        pull(session);
        QCOMPARE(names(CalendarSyncSession::timedEvents(session.site)), (QStringList{u"Call"_s, u"Standup"_s, u"Standup"_s, u"Standup"_s}));
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(session.site)) {
            QCOMPARE(event->iCalLinkType(), 1);
            if (event->jobEventName() == u"Call"_s) {
                QCOMPARE(event->jobEventNotes(), u"About the roof"_s);
                QCOMPARE(event->jobEventStartDate(), march(12, 14));
                QCOMPARE(event->jobEventEndDate(), march(12, 14, 30));
            } else {
                QCOMPARE(std::dynamic_pointer_cast<TimedJobEvent>(event)->occurrenceDate(), event->jobEventStartDate());
            }
        }
        // Arriving linked, they make no journal entries; a second pull brings nothing twice.
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
        pull(session);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 4);

        // Another program renames the item and leaves out an occurrence.
        CalendarStore other(session.calendars.path());
        plain.summary = u"Phone call"_s;
        plain.start = march(12, 15);
        plain.end = march(12, 16);
        QVERIFY(other.replaceItem(session.calendar, plain));
        QVERIFY(other.removeOccurrence(session.calendar, u"weekly"_s, QDateTime(QDate(2009, 3, 9), QTime(9, 0), QTimeZone::utc())));
        pull(session);
        QCOMPARE(names(CalendarSyncSession::timedEvents(session.site)), (QStringList{u"Phone call"_s, u"Standup"_s, u"Standup"_s}));
        JobEventPtr call;
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(session.site)) {
            if (event->jobEventName() == u"Phone call"_s)
                call = event;
        }
        QCOMPARE(call->jobEventStartDate(), march(12, 15));
        QCOMPARE(call->hours() * 60 + call->minutes(), 60u);
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
    }

    // More new job events than the service takes in one batch arrive whole, once each and in
    // the calendar's order, however the pull cuts them.
    void pullLargerThanABatch()
    {
        CalendarSyncSession session;
        QVERIFY(session.connected);
        const int count = int(NetRequestBatch::MaxRequests) + 5;
        writeOtherProgramsFile(QDir(session.calendars.path()).filePath(session.calendar), u"minutes.ics"_s,
                               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VEVENT\r\nUID:minutes\r\nSUMMARY:Tick\r\n"
                               "DTSTART:20090302T090000Z\r\nDTEND:20090302T090100Z\r\nRRULE:FREQ=MINUTELY;COUNT="
                                   + QByteArray::number(count) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        pull(session);
        QList<JobEventPtr> events = CalendarSyncSession::timedEvents(session.site);
        QCOMPARE(events.size(), count);
        const QDateTime first(QDate(2009, 3, 2), QTime(9, 0), QTimeZone::utc());
        for (int i = 0; i < count; ++i)
            QCOMPARE(std::dynamic_pointer_cast<TimedJobEvent>(events.at(i))->occurrenceDate(), first.addSecs(60 * i));
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
        pull(session);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), count);
    }

    // A repeating event whose every occurrence is left out stays in the calendar, but no
    // occurrence is left for its job events: they go, as one left out does.
    void everyOccurrenceLeftOut()
    {
        CalendarSyncSession session;
        QVERIFY(session.connected);
        writeOtherProgramsFile(QDir(session.calendars.path()).filePath(session.calendar), u"weekly.ics"_s,
                               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VEVENT\r\nUID:weekly\r\nSUMMARY:Standup\r\n"
                               "DTSTART:20090302T090000Z\r\nDTEND:20090302T091500Z\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n"
                               "RDATE:20090320T140000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        CalendarItem plain = timedItem(u"plain"_s, u"Call"_s, march(12, 14), 30);
        QVERIFY(CalendarSyncSession::store().addItem(session.calendar, plain));
        pull(session);
        QCOMPARE(names(CalendarSyncSession::timedEvents(session.site)), (QStringList{u"Call"_s, u"Standup"_s, u"Standup"_s, u"Standup"_s}));

        CalendarStore other(session.calendars.path());
        for (const QDateTime &occurrence :
             {QDateTime(QDate(2009, 3, 2), QTime(9, 0), QTimeZone::utc()), QDateTime(QDate(2009, 3, 9), QTime(9, 0), QTimeZone::utc()),
              QDateTime(QDate(2009, 3, 20), QTime(14, 0), QTimeZone::utc())})
            QVERIFY(other.removeOccurrence(session.calendar, u"weekly"_s, occurrence));
        QVERIFY(other.item(session.calendar, u"weekly"_s));
        pull(session);
        QCOMPARE(names(CalendarSyncSession::timedEvents(session.site)), QStringList{u"Call"_s});
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
        // Nothing is pushed back into the calendar.
        push(session);
        QCOMPARE(CalendarSyncSession::store().item(session.calendar, u"weekly"_s)->summary, u"Standup"_s);
        QCOMPARE(CalendarSyncSession::store().occurrences(session.calendar, march(1, 0), march(31, 0))->size(), 1);
    }

    // A linked event is deleted only when every calendar, read whole, lacks its item, and
    // never while its change waits or because the project's dates moved.
    void deletionsOnlyOnAWholeReadMiss_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("item gone") << u"gone"_s << true;
        QTest::newRow("deletes not allowed") << u"not allowed"_s << false;
        QTest::newRow("an unreadable file") << u"unreadable"_s << false;
        QTest::newRow("a pending change") << u"pending"_s << false;
        QTest::newRow("project dates moved") << u"dates"_s << false;
        QTest::newRow("the user declines") << u"declined"_s << false;
    }

    void deletionsOnlyOnAWholeReadMiss()
    {
        QFETCH(QString, situation);
        QFETCH(bool, deleted);
        CalendarSyncSession session;
        CalendarItem kept = timedItem(u"keep"_s, u"Keep"_s, march(11, 9));
        QVERIFY(CalendarSyncSession::store().addItem(session.calendar, kept));
        CalendarItem item = timedItem(u"item"_s, u"Review"_s, march(12, 9));
        QVERIFY(CalendarSyncSession::store().addItem(session.calendar, item));
        pull(session);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 2);
        QString reviewId;
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(session.site)) {
            if (event->calEventID() == u"item"_s)
                reviewId = event->uniqueIdentifier();
        }

        AnsweringAlerts alerts;
        const ScopedHook<UserInterfaceServices> answering(alerts);
        bool allow = true;
        if (situation == u"gone"_s || situation == u"not allowed"_s || situation == u"pending"_s || situation == u"declined"_s)
            QVERIFY(CalendarSyncSession::store().removeItem(session.calendar, u"item"_s));
        if (situation == u"not allowed"_s)
            allow = false;
        if (situation == u"unreadable"_s) {
            QVERIFY(CalendarSyncSession::store().removeItem(session.calendar, u"item"_s));
            writeOtherProgramsFile(QDir(session.calendars.path()).filePath(session.calendar), u"broken.ics"_s, "BEGIN:VCALENDAR\r\nBEGIN:VEV");
        }
        if (situation == u"pending"_s)
            QVERIFY(session.editJobEvent(session.site, reviewId, u"Reviewed"_s, JobEventKeys::JobEventName));
        if (situation == u"dates"_s) {
            session.site->setProjectStartDate(QDateTime(QDate(2009, 3, 20), QTime(0, 0)));
            session.site->writeProjectToDisk();
        }
        if (situation == u"declined"_s) {
            Defaults::standard().setValue(u"notifySyncDeletes"_s, true);
            alerts.answer = 0; // Cancel
        }
        pull(session, allow);
        QCOMPARE(session.site->jobEventForId(reviewId) == nullptr, deleted);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), deleted ? 1 : 2);
        QCOMPARE(alerts.alerts.size(), situation == u"declined"_s ? 1 : 0);
        Defaults::standard().setValue(u"notifySyncDeletes"_s, false);
    }

    // A calendar folder that cannot be listed (out of descriptors here) is skipped by the
    // pull: none of its events or to-dos counts as gone.
    void unlistedCalendarLosesNothing()
    {
        CalendarSyncSession session;
        CalendarItem event = timedItem(u"item"_s, u"Review"_s, march(12, 9));
        QVERIFY(CalendarSyncSession::store().addItem(session.calendar, event));
        CalendarItem task;
        task.kind = CalendarItem::ToDo;
        task.uid = u"task"_s;
        task.summary = u"Call the plumber"_s;
        QVERIFY(CalendarSyncSession::store().addItem(session.calendar, task));
        pull(session);
        CalendarPull::refreshToDosFromCalendarStore(session.gateway(), session.link(), true);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        QCOMPARE(session.site->toDos().size(), 1);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"skipping the pull of events"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"skipping the pull of to-dos"_s));
        {
            const NoFreeDescriptors exhausted;
            pull(session);
            CalendarPull::refreshToDosFromCalendarStore(session.gateway(), session.link(), true);
        }
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        QCOMPARE(session.site->toDos().size(), 1);
        pull(session);
        CalendarPull::refreshToDosFromCalendarStore(session.gateway(), session.link(), true);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        QCOMPARE(session.site->toDos().size(), 1);
    }

    // An item another program moved to a calendar that cannot be listed now is not made
    // again in the calendar its entry names; its change reaches it once it can be.
    void itemInAnUnlistableCalendarIsNotMadeAgain()
    {
        CalendarSyncSession session;
        CalendarStore &store = CalendarSyncSession::store();
        const QString id = session.addJobEvent(session.site, u"Design"_s, march(10, 9));
        push(session);
        QCOMPARE(session.items().size(), 1);
        const CalendarItem moved = session.items().first();
        const QString home = store.addCalendar(u"Home"_s)->identifier;
        const QString homeFolder = QDir(session.calendars.path()).filePath(home);
        writeOtherProgramsFile(homeFolder, u"moved.ics"_s, ICalendarCodec::write(moved));
        QVERIFY(store.removeItem(session.calendar, moved.uid));
        QVERIFY(session.editJobEvent(session.site, id, u"Ask twice"_s, JobEventKeys::JobEventNotes));

        {
            const UnlistableFolder unlistable(homeFolder);
            if (!unlistable.holds())
                QSKIP("this process lists folders whatever their modes");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"not making the calendar item .* again"_s));
            push(session);
        }
        QVERIFY(session.items().isEmpty());
        QCOMPARE(QDir(homeFolder).entryList({u"*.ics"_s}), QStringList{u"moved.ics"_s});
        QCOMPARE(store.items(home)->size(), 1);
        QCOMPARE(store.items(home)->first().notes, moved.notes);
        QVERIFY(!SyncJournal::shared().syncRecordsForSync().isEmpty());

        push(session);
        QVERIFY(session.items().isEmpty());
        const QList<CalendarItem> items = store.items(home).value_or(QList<CalendarItem>());
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().uid, moved.uid);
        QCOMPARE(items.first().notes, u"Ask twice"_s);
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
    }

    // The calendar's change is taken unless the item is as the program last wrote it;
    // then the program's side is newer (another user changed the job event) and goes to
    // the calendar.
    void newerSideWins()
    {
        CalendarSyncSession session;
        const QString id = session.addJobEvent(session.site, u"Design"_s, march(10, 9));
        push(session);
        // Another user renames the event: the service changes it without this journal.
        QVERIFY(session.gateway().processChanges(QVariantMap{{JobEventKeys::ICalSummary, u"Plans"_s}}, id, session.site->uniqueIdentifier()));
        pull(session);
        QCOMPARE(session.site->jobEventForId(id)->jobEventName(), u"Plans"_s);
        push(session);
        QCOMPARE(session.items().first().summary, u"Plans"_s);
        pull(session);
        QCOMPARE(session.site->jobEventForId(id)->jobEventName(), u"Plans"_s);
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());

        // Another program changes the item: the calendar's values come in, and stay.
        CalendarStore other(session.calendars.path());
        CalendarItem item = session.items().first();
        item.summary = u"Site plans"_s;
        QVERIFY(other.replaceItem(session.calendar, item));
        pull(session);
        QCOMPARE(session.site->jobEventForId(id)->jobEventName(), u"Site plans"_s);
        push(session);
        pull(session);
        QCOMPARE(session.items().first().summary, u"Site plans"_s);
        QCOMPARE(session.site->jobEventForId(id)->jobEventName(), u"Site plans"_s);
    }

    // Each item goes to one project of its calendar: the one its X- property names, else
    // the first whose dates hold it.
    void noItemInTwoProjects()
    {
        CalendarSyncSession session(true);
        CalendarItem named = timedItem(u"named"_s, u"Tiles"_s, march(12, 9));
        named.extraProperties.insert(SyncItems::ProjectProperty, session.shop->uniqueIdentifier());
        QVERIFY(CalendarSyncSession::store().addItem(session.calendar, named));
        CalendarItem unnamed = timedItem(u"unnamed"_s, u"Paint"_s, march(13, 9));
        QVERIFY(CalendarSyncSession::store().addItem(session.calendar, unnamed));
        pull(session);
        pull(session);
        QCOMPARE(names(CalendarSyncSession::timedEvents(session.site)), QStringList{u"Paint"_s});
        QCOMPARE(names(CalendarSyncSession::timedEvents(session.shop)), QStringList{u"Tiles"_s});
        // Pushed from a project, an item comes back to it alone.
        session.addJobEvent(session.shop, u"Grout"_s, march(14, 9));
        push(session);
        pull(session);
        QCOMPARE(names(CalendarSyncSession::timedEvents(session.site)), QStringList{u"Paint"_s});
        QCOMPARE(names(CalendarSyncSession::timedEvents(session.shop)), (QStringList{u"Grout"_s, u"Tiles"_s}));
    }

    void toDosBothWays()
    {
        CalendarSyncSession session;
        // A to-do of the program goes to the calendar, linked.
        auto toDo = std::make_shared<ProjectToDo>();
        {
            const DataManager::ClosedToAdditions closed;
            toDo->setUniqueIdentifier(u"todo-1"_s);
            toDo->setName(u"Order tiles"_s);
            toDo->setHasDueDate(1);
            toDo->setDueDate(march(20, 17));
            toDo->setPriority(1);
        }
        QVERIFY(session.gateway().insertToDo(*toDo, -1, session.site->uniqueIdentifier()));
        QVERIFY(session.gateway().toDoWithId(u"todo-1"_s, u"Ask for samples"_s, ProjectToDoKeys::Notes, session.site->uniqueIdentifier()));
        CalendarPush::refreshCalendarStoreFromToDos(session.gateway());
        QCOMPARE(session.items(CalendarItem::ToDo).size(), 1);
        CalendarItem task = session.items(CalendarItem::ToDo).first();
        QCOMPARE(task.summary, u"Order tiles"_s);
        QCOMPARE(task.notes, u"Ask for samples"_s);
        QCOMPARE(task.due, march(20, 17));
        QCOMPARE(task.priority, 1);
        QCOMPARE(session.site->toDoForId(u"todo-1"_s)->calEventID(), task.uid);
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());

        // Edited after the push: the same task changes, no second one is made.
        QVERIFY(session.gateway().toDoWithId(u"todo-1"_s, u"Order blue tiles"_s, ProjectToDoKeys::Name, session.site->uniqueIdentifier()));
        CalendarPush::refreshCalendarStoreFromToDos(session.gateway());
        QCOMPARE(session.items(CalendarItem::ToDo).size(), 1);
        QCOMPARE(session.items(CalendarItem::ToDo).first().uid, task.uid);
        QCOMPARE(session.items(CalendarItem::ToDo).first().summary, u"Order blue tiles"_s);
        QCOMPARE(session.site->toDoForId(u"todo-1"_s)->calEventID(), task.uid);
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());

        // The due date switched off leaves the task; switched on again, the to-do's date
        // comes back, and a new date follows.
        QVERIFY(session.gateway().toDoWithId(u"todo-1"_s, 0, ProjectToDoKeys::HasDueDate, session.site->uniqueIdentifier()));
        CalendarPush::refreshCalendarStoreFromToDos(session.gateway());
        QVERIFY(!session.items(CalendarItem::ToDo).first().due.isValid());
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
        QVERIFY(session.gateway().toDoWithId(u"todo-1"_s, 1, ProjectToDoKeys::HasDueDate, session.site->uniqueIdentifier()));
        CalendarPush::refreshCalendarStoreFromToDos(session.gateway());
        QCOMPARE(session.items(CalendarItem::ToDo).first().due, march(20, 17));
        QVERIFY(session.gateway().toDoWithId(u"todo-1"_s, march(22, 12), ProjectToDoKeys::DueDate, session.site->uniqueIdentifier()));
        QVERIFY(session.gateway().toDoWithId(u"todo-1"_s, 0, ProjectToDoKeys::HasDueDate, session.site->uniqueIdentifier()));
        CalendarPush::refreshCalendarStoreFromToDos(session.gateway());
        QVERIFY(!session.items(CalendarItem::ToDo).first().due.isValid());
        QCOMPARE(session.items(CalendarItem::ToDo).size(), 1);
        QVERIFY(session.gateway().toDoWithId(u"todo-1"_s, 1, ProjectToDoKeys::HasDueDate, session.site->uniqueIdentifier()));
        CalendarPush::refreshCalendarStoreFromToDos(session.gateway());
        QCOMPARE(session.items(CalendarItem::ToDo).first().due, march(22, 12));
        // Pulled back, the to-do keeps its date switched on.
        CalendarPull::refreshToDosFromCalendarStore(session.gateway(), session.link(), true);
        QCOMPARE(session.site->toDoForId(u"todo-1"_s)->hasDueDate(), 1);
        QCOMPARE(session.site->toDoForId(u"todo-1"_s)->dueDate(), march(22, 12));
        task = session.items(CalendarItem::ToDo).first();

        // Completed in the calendar, and a new task there: both come in, once.
        CalendarStore other(session.calendars.path());
        task.completed = true;
        QVERIFY(other.replaceItem(session.calendar, task));
        CalendarItem fresh;
        fresh.kind = CalendarItem::ToDo;
        fresh.uid = u"fresh"_s;
        fresh.summary = u"Call the plumber"_s;
        QVERIFY(other.addItem(session.calendar, fresh));
        CalendarPull::refreshToDosFromCalendarStore(session.gateway(), session.link(), true);
        CalendarPull::refreshToDosFromCalendarStore(session.gateway(), session.link(), true);
        QCOMPARE(session.site->toDos().size(), 2);
        QCOMPARE(session.site->toDoForId(u"todo-1"_s)->completed(), 1);
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());

        // Removed in the calendar: the to-do goes; removed here: the task goes.
        QVERIFY(other.removeItem(session.calendar, u"fresh"_s));
        CalendarPull::refreshToDosFromCalendarStore(session.gateway(), session.link(), true);
        QCOMPARE(session.site->toDos().size(), 1);
        QVERIFY(session.gateway().removeToDo(*session.site->toDoForId(u"todo-1"_s), -1, session.site->uniqueIdentifier()));
        CalendarPush::refreshCalendarStoreFromToDos(session.gateway());
        QVERIFY(session.items(CalendarItem::ToDo).isEmpty());
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
    }

    // New to-dos go to the calendar from one answer of the project's to-do list: the
    // service's pushes of each to-do's change keep it current.
    void toDoAddsAskForTheListOnce()
    {
        CalendarSyncSession session;
        auto insert = [&session](int number) {
            auto toDo = std::make_shared<ProjectToDo>();
            {
                const DataManager::ClosedToAdditions closed;
                toDo->setUniqueIdentifier(u"todo-%1"_s.arg(number));
                toDo->setName(u"Task %1"_s.arg(number));
            }
            return session.gateway().insertToDo(*toDo, -1, session.site->uniqueIdentifier());
        };
        QStringList answered;
        const QMetaObject::Connection counting = QObject::connect(session.gateway().server().connection(), &NetClientConnection::frameRead,
                                                                  [&answered](bool isReply, const QString &operation, const QCborArray &) {
                                                                      if (isReply)
                                                                          answered.append(operation);
                                                                  });
        for (int number = 1; number <= 3; ++number)
            QVERIFY(insert(number));
        CalendarPush::refreshCalendarStoreFromToDos(session.gateway());
        QCOMPARE(session.items(CalendarItem::ToDo).size(), 3);
        QVERIFY2(answered.count(u"toDosForProjectWithId:"_s) <= 1, qPrintable(answered.join(u", "_s)));

        // Added and renamed since: the list kept from the pushes holds both changes.
        answered.clear();
        QVERIFY(insert(4));
        QVERIFY(session.gateway().toDoWithId(u"todo-4"_s, u"Renamed"_s, ProjectToDoKeys::Name, session.site->uniqueIdentifier()));
        CalendarPush::refreshCalendarStoreFromToDos(session.gateway());
        QObject::disconnect(counting);
        QVERIFY2(!answered.contains(u"toDosForProjectWithId:"_s), qPrintable(answered.join(u", "_s)));
        QCOMPARE(session.items(CalendarItem::ToDo).size(), 4);
        QVERIFY(!session.site->toDoForId(u"todo-4"_s)->calEventID().isEmpty());
        QStringList summaries;
        for (const CalendarItem &task : session.items(CalendarItem::ToDo))
            summaries.append(task.summary);
        summaries.sort();
        QCOMPARE(summaries, (QStringList{u"Renamed"_s, u"Task 1"_s, u"Task 2"_s, u"Task 3"_s}));
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
    }

    // Files no calendar program should write: each is skipped with a log line, what
    // they may hold is not taken as deleted, and nothing stored is lost.
    void badFilesLoseNothing_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("imported");
        // Whether the file counts as unreadable, so that the item it may hold is not taken
        // as deleted.
        QTest::addColumn<bool>("unreadable");
        const QByteArray head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VEVENT\r\n";
        const QByteArray tail = "END:VEVENT\r\nEND:VCALENDAR\r\n";
        const QByteArray times = "DTSTART:20090312T090000Z\r\nDTEND:20090312T100000Z\r\n";
        QTest::newRow("truncated") << head + "UID:cut\r\nSUMMARY:Cut" << 0 << true;
        QByteArray binary(4096, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 131) % 256);
        QTest::newRow("binary") << binary << 0 << true;
        QTest::newRow("a 10 MB line") << head + "UID:long\r\n" + times + "SUMMARY:" + QByteArray(10 * 1024 * 1024, 'x') + "\r\n" + tail << 0 << true;
        QTest::newRow("interval 0") << head + "UID:zero\r\nSUMMARY:Zero\r\n" + times + "RRULE:FREQ=DAILY;INTERVAL=0;COUNT=5\r\n" + tail << 0 << true;
        QTest::newRow("until before the start") << head + "UID:until\r\nSUMMARY:Until\r\n" + times + "RRULE:FREQ=DAILY;UNTIL=20090301T000000Z\r\n" + tail << 0
                                                << false;
        QTest::newRow("an unknown zone") << head
                + "UID:zone\r\nSUMMARY:Zone\r\nDTSTART;TZID=Nowhere/Else:20090312T090000\r\n"
                  "DTEND;TZID=Nowhere/Else:20090312T100000\r\n"
                + tail << 1 << false;
        QTest::newRow("a UID with a slash") << head + "UID:../../escape/me\r\nSUMMARY:Slash\r\n" + times + tail << 1 << false;
    }

    void badFilesLoseNothing()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, imported);
        QFETCH(bool, unreadable);
        CalendarSyncSession session;
        CalendarItem kept = timedItem(u"keep"_s, u"Keep"_s, march(11, 9));
        QVERIFY(CalendarSyncSession::store().addItem(session.calendar, kept));
        pull(session);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        // The only item is gone, as far as the files that can be read tell.
        QVERIFY(CalendarSyncSession::store().removeItem(session.calendar, u"keep"_s));
        writeOtherProgramsFile(QDir(session.calendars.path()).filePath(session.calendar), u"bad.ics"_s, data);
        pull(session);
        pull(session);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), (unreadable ? 1 : 0) + imported);
        push(session);
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
        // The file is as the other program left it.
        QFile file(QDir(QDir(session.calendars.path()).filePath(session.calendar)).filePath(u"bad.ics"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), data);
    }

    // Random rounds of edits on both sides with passes broken anywhere end, after a clean
    // pass, with every event and to-do once on each side, holding what its item holds and
    // every change only one side made.
    void randomEditsOnBothSides_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("rounds");
        for (const quint32 seed : {1u, 2u, 3u, 5u, 7u, 11u, 13u, 42u, 2026u})
            QTest::addRow("seed %u", seed) << seed << 12;
        // The long run that once left an occurrence of a repeating event on one side.
        QTest::addRow("seed 9, 30 rounds") << 9u << 30;
        // Another program deletes a repeating event while an occurrence's edit is pending.
        QTest::addRow("seed 33, 30 rounds") << 33u << 30;
        // A pass breaks before a new event's link is taken: the next pass links it.
        QTest::addRow("seed 23, 30 rounds") << 23u << 30;
        // The calendar renames an event the program renamed before, then deletes it while a
        // change of the program's is pending: made again, the item has the calendar's name.
        QTest::addRow("seed 154, 30 rounds") << 154u << 30;
    }

    void randomEditsOnBothSides()
    {
        QFETCH(quint32, seed);
        QFETCH(int, rounds);
        qInfo() << "seed" << seed;
        CalendarSyncSession session;
        QVERIFY(session.connected);
        RandomCalendarSync random(session, seed);
        for (int round = 0; round < rounds; ++round)
            random.round();
        const QString wrong = random.check();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

QTEST_GUILESS_MAIN(TestCalendarSync)
#include "tst_calendarsync.moc"
