#include "CalendarSyncSupport.h"

#include "calendar/sync/CalendarSyncDriver.h"
#include "calendar/sync/PullCache.h"
#include "foundation/calendar/CalendarStoreWatcher.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/FileIdentity.h"
#include "model/jobevents/JobEventKeys.h"
#include "network/wire/NetRequestBatch.h"
#include "tests/foundation/FileOpens.h"
#include "tests/foundation/WatchLimit.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

QDateTime march(int day, int hour)
{
    return QDateTime(QDate(2009, 3, day), QTime(hour, 0));
}

// A to-do of the session's project, made on the service; null when it refused.
std::shared_ptr<ProjectToDo> insertToDo(CalendarSyncSession &session, const QString &name)
{
    auto toDo = std::make_shared<ProjectToDo>();
    {
        const DataManager::ClosedToAdditions closed;
        toDo->setName(name);
    }
    return session.gateway().insertToDo(*toDo, -1, session.site->uniqueIdentifier()) ? toDo : nullptr;
}

void writeOtherProgramsFile(const QString &path, const QString &uid, const QString &summary)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:%2\r\n"
               "DTSTART:20090312T090000Z\r\nDTEND:20090312T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"_s.arg(uid, summary)
                   .toUtf8());
}

// `count` timed job events the project held before it was linked, each journalled as an
// addition, as linking a project with events does.
void journalUnlinkedEvents(CalendarSyncSession &session, int count)
{
    {
        const DataManager::ClosedToAdditions closed;
        for (int i = 0; i < count; ++i) {
            auto event = std::make_shared<TimedJobEvent>();
            event->setJobEventName(u"Meeting %1"_s.arg(i));
            event->setJobEventNotes(u"Notes of meeting %1"_s.arg(i));
            event->setPrimitiveJobEventStartDate(march(2 + i % 26, 7 + i / 26 % 12));
            event->setPrimitiveJobEventEndDate(event->jobEventStartDate().addSecs(3600));
            event->setMinutes(60);
            session.site->insertInJobEvents(event, session.site->jobEvents().size());
        }
    }
    for (const JobEventPtr &event : session.site->jobEvents())
        JobEventGroup::addJobEvent(event.get());
    session.site->writeProjectToDisk();
    const JUVCalendarPtr link = JUVCalendarList::sharedCalendarList().calendars().first();
    for (const JobEventPtr &event : CalendarSyncSession::timedEvents(session.site))
        session.journalHooks.addTypeSyncRecordForCalendar(jobEventSpec(*event), session.site->uniqueIdentifier(), link);
    SyncJournal::shared().writeToDisk();
}

// `count` events of another program in the session's calendar.
void writeForeignEvents(CalendarSyncSession &session, int count)
{
    for (int i = 0; i < count; ++i) {
        CalendarItem item;
        item.uid = u"theirs-%1"_s.arg(i);
        item.summary = u"Meeting %1"_s.arg(i);
        item.notes = u"Notes of meeting %1"_s.arg(i);
        item.start = march(2 + i % 26, 7 + i / 26 % 12);
        item.end = item.start.addSecs(3600);
        QVERIFY(CalendarSyncSession::store().addItem(session.calendar, item));
    }
}

// The events and items pair one to one, by the link of each event, with the same name and
// notes, and nothing waits; what is wrong otherwise.
QString pairing(const CalendarSyncSession &session, int count)
{
    QHash<QString, CalendarItem> items;
    for (const CalendarItem &item : session.items())
        items.insert(item.uid, item);
    QSet<QString> linked;
    int alike = 0;
    const QList<JobEventPtr> events = CalendarSyncSession::timedEvents(session.site);
    for (const JobEventPtr &event : events) {
        const auto item = items.constFind(event->calEventID());
        if (event->iCalLinkType() != 1 || item == items.cend())
            continue;
        linked.insert(event->calEventID());
        alike += item->summary == event->jobEventName() && item->notes == event->jobEventNotes();
    }
    const QList<SyncRecordPtr> pending = SyncJournal::shared().syncRecordsForSync();
    if (events.size() == count && items.size() == count && linked.size() == count && alike == count && pending.isEmpty())
        return {};
    return u"%1 events, %2 linked to items, %3 alike, %4 items, %5 entries pending (the first of type %6)"_s.arg(events.size())
        .arg(linked.size())
        .arg(alike)
        .arg(items.size())
        .arg(pending.size())
        .arg(pending.isEmpty() ? -1 : int(pending.first()->changeType()));
}

// Each item's name and notes by its UID.
QMap<QString, QString> itemTexts(const CalendarSyncSession &session)
{
    QMap<QString, QString> texts;
    for (const CalendarItem &item : session.items())
        texts.insert(item.uid, item.summary + u'|' + item.notes);
    return texts;
}

// Answers the delete question, the first time after asking for another pass, as a change
// of another program arriving during the question would.
class QuestionDuringAPass : public UserInterfaceServices
{
public:
    // `meanwhile` runs during the first question instead of asking for another pass.
    explicit QuestionDuringAPass(CalendarSyncDriver &driver, std::function<void()> meanwhile = {})
        : m_driver(driver)
        , m_meanwhile(std::move(meanwhile))
    {
    }

    int runAlert(AlertStyle, const QString &title, const QString &, const QStringList &, int) override
    {
        titles.append(title);
        if (titles.size() == 1) {
            passesDuringQuestion = m_driver.passes();
            if (m_meanwhile)
                m_meanwhile();
            else
                m_driver.sync();
        }
        return answer;
    }

    QStringList titles;
    int passesDuringQuestion = -1;
    int answer = 0;

private:
    CalendarSyncDriver &m_driver;
    std::function<void()> m_meanwhile;
};

} // namespace

// The driver runs whole passes over the data service in-process and a calendar store of
// the test's own, one at a time.
class TestCalendarSyncDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Defaults::standard().removeObjectForKey(CalendarSyncDriver::SyncAutomaticallyKey); }

    void aPassCarriesBothSides()
    {
        CalendarSyncSession session;
        QVERIFY(session.connected);
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        CalendarItem theirs;
        theirs.uid = u"theirs"_s;
        theirs.summary = u"Site visit"_s;
        theirs.start = march(12, 9);
        theirs.end = march(12, 11);
        QVERIFY(CalendarSyncSession::store().addItem(session.calendar, theirs));
        QVERIFY(!session.addJobEvent(session.site, u"Drawings"_s, march(13, 9)).isEmpty());
        QVERIFY(insertToDo(session, u"Order tiles"_s));

        driver.sync();
        QCOMPARE(driver.passes(), 1);
        QVERIFY(!driver.isSyncing());
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 2);
        QCOMPARE(session.items().size(), 2);
        QCOMPARE(session.items(CalendarItem::ToDo).size(), 1);
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(session.site))
            QCOMPARE(event->iCalLinkType(), 1);

        // A second pass finds both sides alike and writes nothing.
        const QStringList files = QDir(QDir(session.calendars.path()).filePath(session.calendar)).entryList(QDir::Files, QDir::Time);
        QMap<QString, QDateTime> stamps;
        for (const QString &name : files)
            stamps.insert(name, QFileInfo(QDir(QDir(session.calendars.path()).filePath(session.calendar)).filePath(name)).lastModified());
        driver.sync();
        for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
            QCOMPARE(QFileInfo(QDir(QDir(session.calendars.path()).filePath(session.calendar)).filePath(it.key())).lastModified(), it.value());
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 2);
        QCOMPARE(session.site->toDos().size(), 1);
    }

    // A pass over unchanged sides sends no request and writes no file; a change the
    // service pushes (here the server's own edit of a to-do) reaches the calendar by the
    // next pass, from the push alone.
    void anUnchangedPassAsksAndWritesNothing()
    {
        CalendarSyncSession session;
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        QVERIFY(!session.addJobEvent(session.site, u"Drawings"_s, march(13, 9)).isEmpty());
        const std::shared_ptr<ProjectToDo> toDo = insertToDo(session, u"Order tiles"_s);
        QVERIFY(toDo);
        driver.sync();
        driver.sync();
        QCOMPARE(session.items(CalendarItem::ToDo).size(), 1);
        const QString journal = SyncJournal::shared().filePath();
        const std::optional<FileStamp> written = fileStamp(journal);
        QVERIFY(written);

        // Every answer and push the connection reads is a frame.
        QSignalSpy frames(session.client->connection(), &NetClientConnection::frameHandled);
        driver.sync();
        QCOMPARE(frames.count(), 0);
        QVERIFY(fileStamp(journal) == written);

        ProjectToDo *stored = session.site->toDoForId(toDo->uniqueIdentifier()).get();
        QVERIFY(stored);
        stored->setName(u"Order blue tiles"_s);
        ServerController::sharedInstance().pushToDoToAllUsers(ServerController::ToDoChange::Changed, *stored);
        QTRY_VERIFY(!frames.isEmpty());
        const qsizetype pushed = frames.count();
        driver.sync();
        QCOMPARE(frames.count(), pushed);
        QCOMPARE(session.items(CalendarItem::ToDo).value(0).summary, u"Order blue tiles"_s);
    }

    // The service's pushes of this client's edits change the cached events: the next read
    // holds the last of them without asking, and an added event makes it ask again.
    void pushedEditsReachTheCache_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("added");
        QTest::newRow("one edit") << QStringList{u"Drawings, second set"_s} << false;
        QTest::newRow("two edits of one event") << QStringList{u"Plans"_s, u"Elevations"_s} << false;
        QTest::newRow("an edit, then an added event") << QStringList{u"Plans"_s} << true;
    }

    void pushedEditsReachTheCache()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, added);
        CalendarSyncSession session;
        const QString project = session.site->uniqueIdentifier();
        const QString edited = session.addJobEvent(session.site, u"Drawings"_s, march(13, 9));
        QVERIFY(!edited.isEmpty());
        PullCache::shared().forgetAll();
        QVERIFY(PullCache::shared().timedEvents(session.gateway(), project));
        for (const QString &name : std::as_const(names))
            QVERIFY(session.gateway().jobEventWithId(edited, QString(), project, name, JobEventKeys::JobEventName));
        if (added)
            QVERIFY(!session.addJobEvent(session.site, u"Site visit"_s, march(14, 9)).isEmpty());

        QSignalSpy frames(session.client->connection(), &NetClientConnection::frameHandled);
        const auto events = PullCache::shared().timedEvents(session.gateway(), project);
        QVERIFY(events);
        QCOMPARE(frames.count(), added ? 1 : 0);
        QCOMPARE(events->size(), added ? 2 : 1);
        const auto held = std::find_if(events->cbegin(), events->cend(), [&](const auto &event) { return event->uniqueIdentifier() == edited; });
        QVERIFY(held != events->cend());
        QCOMPARE((*held)->jobEventName(), names.constLast());
    }

    // Between passes an answer is trusted for a while only, so that what the service does
    // not push reaches the next pass; an answer a pass fetched itself is trusted until that
    // pass ends, however long it runs.
    void aPassFetchesWhatItFetchedOnce()
    {
        CalendarSyncSession session;
        const QString project = session.site->uniqueIdentifier();
        QVERIFY(!session.addJobEvent(session.site, u"Drawings"_s, march(13, 9)).isEmpty());
        PullCache &cache = PullCache::shared();
        cache.forgetAll();
        cache.setTrustedMilliseconds(40);
        const auto restore = qScopeGuard([&cache] { cache.setTrustedMilliseconds(PullCache::kTrustedMilliseconds); });
        QSignalSpy frames(session.client->connection(), &NetClientConnection::frameHandled);
        // The frames one read of the events takes, after the trust of the last ran out.
        const auto readLater = [&] {
            QTest::qWait(80);
            frames.clear();
            const auto events = cache.timedEvents(session.gateway(), project);
            return events && events->size() == 1 ? frames.count() : -1;
        };
        QCOMPARE(readLater(), 1);
        {
            const PullCache::Pass pass;
            QCOMPARE(readLater(), 1);
            QCOMPARE(readLater(), 0);
            QCOMPARE(readLater(), 0);
        }
        QCOMPARE(readLater(), 1);
        const PullCache::Pass next;
        QCOMPARE(readLater(), 1);
        QCOMPARE(readLater(), 0);
    }

    // A pass asked for during the delete question runs after the pass, never inside it;
    // the first pass of a project deletes nothing.
    void onePassAtATime()
    {
        CalendarSyncSession session;
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        CalendarItem item;
        item.uid = u"item"_s;
        item.summary = u"Review"_s;
        item.start = march(12, 9);
        item.end = march(12, 10);
        QVERIFY(CalendarSyncSession::store().addItem(session.calendar, item));
        driver.sync();
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        QVERIFY(CalendarSyncSession::store().removeItem(session.calendar, u"item"_s));

        Defaults::standard().setValue(u"notifySyncDeletes"_s, true);
        QuestionDuringAPass alerts(driver);
        const ScopedHook<UserInterfaceServices> answering(alerts);
        driver.performInitialSync();
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        QVERIFY(alerts.titles.isEmpty());

        alerts.answer = 0; // Cancel
        driver.sync();
        QCOMPARE(alerts.titles, (QStringList{u"Events Will Be Deleted"_s, u"Events Will Be Deleted"_s}));
        QCOMPARE(alerts.passesDuringQuestion, 2);
        // The pass asked for in the question ran once after, and asked again.
        QCOMPARE(driver.passes(), 4);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        Defaults::standard().setValue(u"notifySyncDeletes"_s, false);
    }

    // A calendar that cannot be watched (the user's watches run out, here in a user
    // namespace of their own) is read by every pass, as no change of it is told: a file
    // added, then one changed in place, reach the next pass over what changed and the next
    // full one.
    void unwatchedCalendarsAreReadByEveryPass()
    {
        if (!WatchLimit::inside()) {
            const WatchLimit::Run run = WatchLimit::runWithWatches(1, QString::fromLatin1(QTest::currentTestFunction()));
            if (!run.ran)
                QSKIP(qPrintable(u"no user namespace with a limit of watches: "_s + run.output));
            QVERIFY2(run.passed, qPrintable(run.output));
            return;
        }
        CalendarSyncSession session;
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        driver.sync();
        const QString visit = QDir(QDir(session.calendars.path()).filePath(session.calendar)).filePath(u"visit.ics"_s);
        writeOtherProgramsFile(visit, u"visit"_s, u"Visit"_s);
        driver.syncChanges();
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        auto name = [&session] { return CalendarSyncSession::timedEvents(session.site).value(0)->jobEventName(); };
        QTest::qWait(120);
        writeOtherProgramsFile(visit, u"visit"_s, u"Visit, moved"_s);
        driver.syncChanges();
        QCOMPARE(name(), u"Visit, moved"_s);
        QTest::qWait(120);
        writeOtherProgramsFile(visit, u"visit"_s, u"Visit, moved again"_s);
        driver.sync();
        QCOMPARE(name(), u"Visit, moved again"_s);
    }

    void otherProgramsChangesStartAPass_data()
    {
        QTest::addColumn<bool>("automatically");
        QTest::newRow("sync automatically") << true;
        QTest::newRow("on command only") << false;
    }

    void otherProgramsChangesStartAPass()
    {
        QFETCH(bool, automatically);
        CalendarSyncSession session;
        Defaults::standard().setValue(CalendarSyncDriver::SyncAutomaticallyKey, automatically);
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        driver.sync();
        writeOtherProgramsFile(QDir(QDir(session.calendars.path()).filePath(session.calendar)).filePath(u"visit.ics"_s), u"visit"_s, u"Visit"_s);
        if (automatically) {
            QTRY_COMPARE_WITH_TIMEOUT(CalendarSyncSession::timedEvents(session.site).size(), 1, 10'000);
            QCOMPARE(driver.passes(), 2);
        } else {
            QTest::qWait(2'000);
            QCOMPARE(driver.passes(), 1);
            QVERIFY(CalendarSyncSession::timedEvents(session.site).isEmpty());
        }
    }

    // Turning "syncAutomatically" on starts the timer and runs a pass at once; turning it
    // off stops the timer, and other programs' changes start no pass.
    void syncAutomaticallyOnAndOff()
    {
        CalendarSyncSession session;
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        const QDir folder(QDir(session.calendars.path()).filePath(session.calendar));
        // The file is told of before sync is turned on, as it is once the moment passed: told
        // during the first pass, it would rightly start another.
        CalendarStoreWatcher watcher(CalendarStore::sharedCalendarStore());
        QSignalSpy told(&watcher, &CalendarStoreWatcher::itemFilesChanged);
        writeOtherProgramsFile(folder.filePath(u"visit.ics"_s), u"visit"_s, u"Visit"_s);
        QVERIFY(told.wait(10'000));
        QTest::qWait(200);
        QVERIFY(!driver.syncTimerRunning());
        Defaults::standard().setValue(CalendarSyncDriver::SyncAutomaticallyKey, true);
        QVERIFY(driver.syncTimerRunning());
        QCOMPARE(driver.passes(), 1);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        // Stored again without a change, it runs nothing more.
        Defaults::standard().setValue(CalendarSyncDriver::SyncAutomaticallyKey, true);
        QCOMPARE(driver.passes(), 1);

        Defaults::standard().setValue(CalendarSyncDriver::SyncAutomaticallyKey, false);
        QVERIFY(!driver.syncTimerRunning());
        writeOtherProgramsFile(folder.filePath(u"tiles.ics"_s), u"tiles"_s, u"Tiles"_s);
        QTest::qWait(2'000);
        QCOMPARE(driver.passes(), 1);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
    }

    // While an editor or inspector is open, the passes of the timer and of commands are
    // skipped; the first one after a project starts to synchronise is not, and another
    // program's change closes them and runs its pass.
    void openEditorsSkipAPass()
    {
        CalendarSyncSession session;
        Defaults::standard().setValue(CalendarSyncDriver::SyncAutomaticallyKey, true);
        // The calendar holds the file before the driver watches it: written after, it is a
        // change the watcher may tell during the first pass, which rightly starts another.
        const QDir folder(QDir(session.calendars.path()).filePath(session.calendar));
        writeOtherProgramsFile(folder.filePath(u"visit.ics"_s), u"visit"_s, u"Visit"_s);
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        bool open = true;
        int closed = 0;
        driver.setEditorWindows({[&open] { return open; },
                                 [&open, &closed] {
                                     open = false;
                                     ++closed;
                                 }});
        driver.sync();
        driver.syncChanges();
        QCOMPARE(driver.passes(), 0);
        QVERIFY(CalendarSyncSession::timedEvents(session.site).isEmpty());
        driver.performInitialSync();
        QCOMPARE(driver.passes(), 1);
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        QCOMPARE(closed, 0);

        writeOtherProgramsFile(folder.filePath(u"tiles.ics"_s), u"tiles"_s, u"Tiles"_s);
        QTRY_COMPARE_WITH_TIMEOUT(CalendarSyncSession::timedEvents(session.site).size(), 2, 10'000);
        QCOMPARE(closed, 1);
        QVERIFY(!open);
        const int passes = driver.passes();
        driver.sync();
        QCOMPARE(driver.passes(), passes + 1);
    }

    // A calendar folder swapped for another of the same name, by a rename or by deleting it
    // and making it again, and then changed in place, leaves no watch on the folder now
    // there: the next full pass looks at its files, and the folder is watched again, so
    // that the change starts a pass.
    void aFolderSwappedInIsSeen_data()
    {
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<bool>("automatically");
        QTest::newRow("renamed, the next full pass") << true << false;
        QTest::newRow("renamed, the pass the change starts") << true << true;
        QTest::newRow("made again, the next full pass") << false << false;
        QTest::newRow("made again, the pass the change starts") << false << true;
    }

    void aFolderSwappedInIsSeen()
    {
        QFETCH(bool, renamed);
        QFETCH(bool, automatically);
        CalendarSyncSession session;
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        const QString folder = QDir(session.calendars.path()).filePath(session.calendar);
        writeOtherProgramsFile(QDir(folder).filePath(u"visit.ics"_s), u"visit"_s, u"Visit"_s);
        driver.sync();
        auto name = [&session] { return CalendarSyncSession::timedEvents(session.site).value(0)->jobEventName(); };
        QCOMPARE(name(), u"Visit"_s);

        // The other program's copy, made beside the store on the same file system.
        const QTemporaryDir elsewhere(QDir(session.calendars.path()).filePath(u"../swap-XXXXXX"_s));
        QVERIFY(elsewhere.isValid());
        const QDir copy(elsewhere.filePath(u"copy"_s));
        QVERIFY(QDir().mkpath(copy.path()));
        for (const QString &file : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            QVERIFY(QFile::copy(QDir(folder).filePath(file), copy.filePath(file)));
        writeOtherProgramsFile(copy.filePath(u"visit.ics"_s), u"visit"_s, u"Visit, swapped"_s);
        Defaults::standard().setValue(CalendarSyncDriver::SyncAutomaticallyKey, true);
        if (renamed)
            QCOMPARE(::rename(QFile::encodeName(folder).constData(), QFile::encodeName(elsewhere.filePath(u"old"_s)).constData()), 0);
        else
            QVERIFY(QDir(folder).removeRecursively());
        QCOMPARE(::rename(QFile::encodeName(copy.path()).constData(), QFile::encodeName(folder).constData()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(name(), u"Visit, swapped"_s, 10'000);
        // Read again once the stamps can be trusted, so that a pass may keep what it read.
        QTest::qWait(120);
        driver.sync();
        driver.sync();

        Defaults::standard().setValue(CalendarSyncDriver::SyncAutomaticallyKey, automatically);
        // In place, at the same size.
        writeOtherProgramsFile(QDir(folder).filePath(u"visit.ics"_s), u"visit"_s, u"Visit, changed"_s);
        if (automatically) {
            QTRY_COMPARE_WITH_TIMEOUT(name(), u"Visit, changed"_s, 10'000);
        } else {
            driver.sync();
            QCOMPARE(name(), u"Visit, changed"_s);
        }
    }

    // Another program's change of a file in place leaves the folder's stamp as it was. A
    // pass over what changed before it takes the item from what the store kept, listing no
    // folder; the change still reaches a full pass run at once, before the watcher tells it,
    // and the pass it starts.
    void changesInPlaceReachTheNextPass_data()
    {
        QTest::addColumn<bool>("automatically");
        QTest::newRow("a full pass at once") << false;
        QTest::newRow("the pass the change starts") << true;
    }

    void changesInPlaceReachTheNextPass()
    {
        QFETCH(bool, automatically);
        CalendarSyncSession session;
        const QString folder = QDir(session.calendars.path()).filePath(session.calendar);
        const QString path = QDir(folder).filePath(u"visit.ics"_s);
        // Written before the watcher starts, so that nothing waits to be told; then longer
        // than a stamp takes to be trusted, so that passes may keep what they read.
        writeOtherProgramsFile(path, u"visit"_s, u"Visit"_s);
        QTest::qWait(120);
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        driver.sync();
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        const QString visit = CalendarSyncSession::timedEvents(session.site).first()->uniqueIdentifier();

        QVERIFY(session.editJobEvent(session.site, visit, u"gate code 42"_s, JobEventKeys::JobEventNotes));
        FileOpens opens(folder);
        driver.syncChanges();
        QCOMPARE(opens.takeListings(), 0);
        QCOMPARE(CalendarSyncSession::store().item(session.calendar, u"visit"_s).value_or(CalendarItem()).notes, u"gate code 42"_s);

        Defaults::standard().setValue(CalendarSyncDriver::SyncAutomaticallyKey, automatically);
        writeOtherProgramsFile(path, u"visit"_s, u"Visit, moved"_s);
        auto name = [&session] { return CalendarSyncSession::timedEvents(session.site).value(0)->jobEventName(); };
        if (automatically) {
            QTRY_COMPARE_WITH_TIMEOUT(name(), u"Visit, moved"_s, 10'000);
        } else {
            driver.sync();
            QCOMPARE(name(), u"Visit, moved"_s);
        }
    }

    // After another program rewrote, added or removed an item file of a calendar a pass
    // read whole, the pass that change starts opens no other item file, looks at fewer
    // files than a whole read does, and takes the change in.
    void aPassLooksAtTheChangedFilesOnly_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<int>("events");
        QTest::newRow("rewritten") << u"rewrite"_s << QStringList{u"theirs-3.ics"_s} << 40;
        QTest::newRow("added") << u"add"_s << QStringList{u"visit.ics"_s} << 41;
        QTest::newRow("removed") << u"remove"_s << QStringList() << 39;
    }

    void aPassLooksAtTheChangedFilesOnly()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, opened);
        QFETCH(int, events);
        CalendarSyncSession session;
        writeForeignEvents(session, 40);
        const QDir folder(QDir(session.calendars.path()).filePath(session.calendar));
        // Longer than a stamp takes to be trusted, so that the pass may keep what it read.
        QTest::qWait(120);
        Defaults::standard().setValue(CalendarSyncDriver::SyncAutomaticallyKey, true);
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        driver.sync();
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 40);

        const qint64 before = CalendarSyncSession::store().itemFilesLookedAt();
        FileOpens opens(folder.path());
        if (change == u"rewrite"_s)
            writeOtherProgramsFile(folder.filePath(u"theirs-3.ics"_s), u"theirs-3"_s, u"Moved"_s);
        else if (change == u"add"_s)
            writeOtherProgramsFile(folder.filePath(u"visit.ics"_s), u"visit"_s, u"Moved"_s);
        else
            QVERIFY(QFile::remove(folder.filePath(u"theirs-3.ics"_s)));
        QTRY_COMPARE_WITH_TIMEOUT(driver.passes(), 2, 10'000);
        // The test's own write opens the file too.
        QStringList items = opens.take().filter(CalendarStore::kItemExtension);
        items.removeDuplicates();
        QCOMPARE(items, opened);
        QVERIFY(CalendarSyncSession::store().itemFilesLookedAt() - before < 40);
        QStringList names;
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(session.site))
            names += event->jobEventName();
        QCOMPARE(names.size(), events);
        QCOMPARE(names.contains(u"Moved"_s), change != u"remove"_s);
        QCOMPARE(names.contains(u"Meeting 3"_s), change == u"add"_s);
    }

    // A project's events pushed into an empty calendar, or a calendar's events pulled into
    // an empty project, pair one to one after the first pass, many requests of one project
    // and all; a second pass changes nothing on either side.
    void aWholeSideReachesTheOtherOnce_data()
    {
        QTest::addColumn<bool>("push");
        QTest::newRow("push") << true;
        QTest::newRow("pull") << false;
    }

    void aWholeSideReachesTheOtherOnce()
    {
        QFETCH(bool, push);
        const int count = 300;
        CalendarSyncSession session;
        QVERIFY(session.connected);
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        if (push) {
            journalUnlinkedEvents(session, count);
            driver.sync();
        } else {
            writeForeignEvents(session, count);
            driver.performInitialSync();
        }
        const QString first = pairing(session, count);
        QVERIFY2(first.isEmpty(), qPrintable(first));

        const QMap<QString, QString> before = itemTexts(session);
        driver.sync();
        const QString second = pairing(session, count);
        QVERIFY2(second.isEmpty(), qPrintable(second));
        QCOMPARE(itemTexts(session), before);
    }

    void theWindowIsServedDuringAPass_data() { aWholeSideReachesTheOtherOnce_data(); }

    // A pass over more events than one request carries lets the window in between its
    // requests, as the wait for a service across the network does: the user's rename of an
    // event meanwhile reaches its item, and the pass asked for meanwhile runs once after.
    void theWindowIsServedDuringAPass()
    {
        QFETCH(bool, push);
        const int count = int(NetRequestBatch::MaxRequests) + 5;
        CalendarSyncSession session;
        QVERIFY(session.connected);
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        if (push)
            journalUnlinkedEvents(session, count);
        else
            writeForeignEvents(session, count);
        const int before = driver.passes();
        bool duringThePass = false;
        int passesThen = -1;
        bool renamed = false;
        std::function<void()> meanwhile;
        meanwhile = [&] {
            // In a pull, once the first request brought events in.
            const QList<JobEventPtr> events = CalendarSyncSession::timedEvents(session.site);
            if (events.isEmpty()) {
                QMetaObject::invokeMethod(&driver, meanwhile, Qt::QueuedConnection);
                return;
            }
            duringThePass = driver.isSyncing();
            renamed = session.editJobEvent(session.site, events.first()->uniqueIdentifier(), u"Renamed meanwhile"_s, JobEventKeys::JobEventName);
            driver.sync();
            passesThen = driver.passes();
        };
        QMetaObject::invokeMethod(&driver, meanwhile, Qt::QueuedConnection);
        if (push)
            driver.sync();
        else
            driver.performInitialSync();
        QVERIFY(duringThePass);
        QVERIFY(renamed);
        QCOMPARE(passesThen, before);
        QCOMPARE(driver.passes(), before + 2);
        const QString paired = pairing(session, count);
        QVERIFY2(paired.isEmpty(), qPrintable(paired));
        const QMap<QString, QString> texts = itemTexts(session);
        QCOMPARE(std::count_if(texts.cbegin(), texts.cend(), [](const QString &text) { return text.startsWith(u"Renamed meanwhile|"_s); }), 1);
    }

    // The service pushes a project after each change of its events: the pull cache takes it
    // in place of its copy, so the next read asks nothing again and sees the change.
    void aPushedProjectTakesItsCachedPlace()
    {
        CalendarSyncSession session(true);
        const NetClientGateway gateway = session.gateway();
        const QStringList identifiers{session.site->uniqueIdentifier(), session.shop->uniqueIdentifier()};
        const auto before = PullCache::shared().projects(gateway, identifiers);
        QVERIFY(before);
        QCOMPARE(before->size(), 2);
        QCOMPARE(before->at(0)->hours() * 60 + before->at(0)->minutes(), 0);

        QVERIFY(!session.addJobEvent(session.site, u"Visit"_s, QDateTime(QDate(2009, 3, 2), QTime(9, 0)), 90).isEmpty());
        // The push follows the insert's answer.
        const auto minutes = [&] {
            const auto cached = PullCache::shared().projects(gateway, identifiers);
            return cached && cached->size() == 2 ? cached->at(0)->hours() * 60 + cached->at(0)->minutes() : -1;
        };
        QTRY_COMPARE(minutes(), 90);
        const auto after = PullCache::shared().projects(gateway, identifiers);
        QVERIFY(after);
        QCOMPARE(after->at(0)->uniqueIdentifier(), session.site->uniqueIdentifier());
        // The other project's copy is the one read before.
        QCOMPARE(after->at(1), before->at(1));
    }

    // Another program's change that lands during a pass over what changed (here while the
    // user is asked about an item gone from another calendar) is not told yet when the push
    // writes a job event's change into its item: the push reads the item from its file, so
    // the other program's change stays beside the job event's.
    void aChangeDuringAPassIsNotWrittenOver()
    {
        CalendarSyncSession session(true);
        // Site in the session's calendar, Shop in one of its own.
        const QString home = CalendarSyncSession::store().addCalendar(u"Home"_s)->identifier;
        auto work = std::make_shared<JUVCalendar>(session.calendar, u"Work"_s);
        work->setProjectIds({session.site->uniqueIdentifier()});
        auto other = std::make_shared<JUVCalendar>(home, u"Home"_s);
        other->setProjectIds({session.shop->uniqueIdentifier()});
        JUVCalendarList::sharedCalendarList().setCalendars({work, other});
        session.shop->setCalendarIdentifier(home);
        const QString visit = QDir(QDir(session.calendars.path()).filePath(session.calendar)).filePath(u"visit.ics"_s);
        const QString review = QDir(QDir(session.calendars.path()).filePath(home)).filePath(u"review.ics"_s);
        writeOtherProgramsFile(visit, u"visit"_s, u"Visit"_s);
        writeOtherProgramsFile(review, u"review"_s, u"Review"_s);
        QTest::qWait(120);
        Defaults::standard().setValue(CalendarSyncDriver::SyncAutomaticallyKey, true);
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        driver.sync();
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        QCOMPARE(CalendarSyncSession::timedEvents(session.shop).size(), 1);

        // The user's change waits in the journal; the other program's deletion in the other
        // calendar starts a pass, whose question lets the other program change the item.
        const QString event = CalendarSyncSession::timedEvents(session.site).first()->uniqueIdentifier();
        QVERIFY(session.editJobEvent(session.site, event, u"gate code 42"_s, JobEventKeys::JobEventNotes));
        Defaults::standard().setValue(u"notifySyncDeletes"_s, true);
        QuestionDuringAPass alerts(driver, [&visit] { writeOtherProgramsFile(visit, u"visit"_s, u"Visit, moved"_s); });
        const ScopedHook<UserInterfaceServices> answering(alerts);
        QVERIFY(QFile::remove(review));
        QTRY_COMPARE_WITH_TIMEOUT(driver.passes(), 2, 10'000);
        Defaults::standard().setValue(u"notifySyncDeletes"_s, false);
        QCOMPARE(alerts.titles, QStringList{u"Events Will Be Deleted"_s});

        const CalendarItem item = CalendarSyncSession::store().item(session.calendar, u"visit"_s).value_or(CalendarItem());
        QCOMPARE(item.summary, u"Visit, moved"_s);
        QCOMPARE(item.notes, u"gate code 42"_s);
    }

    void aHeldProjectIsLeftAlone_data()
    {
        QTest::addColumn<QString>("pass");
        QTest::newRow("full") << u"full"_s;
        QTest::newRow("changes") << u"changes"_s;
        QTest::newRow("initial of another project") << u"initial"_s;
        QTest::newRow("sync, then") << u"then"_s;
    }

    // Until its first-sync choice lets it go, no pass pulls into a project or pushes its
    // entries; the first pass that lets it go takes both sides.
    void aHeldProjectIsLeftAlone()
    {
        QFETCH(QString, pass);
        CalendarSyncSession session;
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        const QString project = session.site->uniqueIdentifier();
        CalendarItem theirs;
        theirs.uid = u"theirs"_s;
        theirs.summary = u"Site visit"_s;
        theirs.start = march(12, 9);
        theirs.end = march(12, 11);
        QVERIFY(CalendarSyncSession::store().addItem(session.calendar, theirs));
        journalUnlinkedEvents(session, 1);
        driver.holdProject(project);
        bool then = false;
        if (pass == u"full"_s)
            driver.sync();
        else if (pass == u"changes"_s)
            driver.syncChanges();
        else if (pass == u"initial"_s)
            driver.performInitialSync({u"another"_s});
        else
            driver.syncThen([&then, &driver] { then = !driver.isSyncing(); });
        QCOMPARE(driver.passes(), 1);
        QCOMPARE(then, pass == u"then"_s);
        QVERIFY(driver.holdsProject(project));
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 1);
        QCOMPARE(session.items().size(), 1);
        QCOMPARE(SyncJournal::shared().syncRecordsForSync().size(), 1);

        driver.performInitialSync({project});
        QVERIFY(!driver.holdsProject(project));
        QCOMPARE(CalendarSyncSession::timedEvents(session.site).size(), 2);
        QCOMPARE(session.items().size(), 2);
        QVERIFY(SyncJournal::shared().syncRecordsForSync().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCalendarSyncDriver)
#include "tst_calendarsyncdriver.moc"
