/*
 * Checks that job events added through the installed calendar hooks become pending journal
 * entries, and that links and journal survive a save and load. Each case puts its own hooks in
 * place with a ScopedHook and works on objects shared by the process: the link list, the sync
 * journal and the calendar store. Since those outlive a case, links and journal are dropped before
 * each one, in memory and on disk. The store is pointed at a temporary folder once and is not
 * emptied between cases.
 */
#include "calendar/CalendarJournalHooks.h"
#include "calendar/journal/SyncJournal.h"
#include "calendar/links/JUVCalendarList.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/objects/DataManager.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "transfer/ValueCopies.h"
#include "transfer/calendar/SyncRecordKeys.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds a job event at 09:00 UTC on 2 March 2026 and returns its transfer spec. An empty
// calendarItem gives link type 0, an event with no calendar item yet; any other value gives link
// type 1 and becomes the item's identifier.
JobEventGroupSpecPtr timedEvent(const QString &identifier, const QString &calendarItem)
{
    const DataManager::ClosedToAdditions closed;
    auto event = std::make_shared<TimedJobEvent>();
    event->setUniqueIdentifier(identifier);
    event->setJobEventName(u"Design"_s);
    event->setJobEventStartDate(QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()));
    event->setICalEventType(1);
    event->setICalLinkType(calendarItem.isEmpty() ? 0 : 1);
    event->setCalEventID(calendarItem);
    return jobEventSpec(*event);
}

} // namespace

// The hooks the program installs, over the shared links, journal and calendar store in
// the test's private data folder.
class TestCalendarJournalHooks : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_calendars;

private Q_SLOTS:
    void initTestCase()
    {
        JobEventSpecFactory::registerArchiveClasses();
        JobEventFactory::registerArchiveClasses();
        // The folder must be in the defaults before the reset, so that the store made at the next
        // use opens on it.
        Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, m_calendars.path());
        CalendarStore::resetSharedCalendarStore();
    }

    // Each case starts from no links and an empty journal.
    void init()
    {
        // The resets come first, so that the paths are asked of new objects. Removing the files as
        // well keeps a later load from bringing old entries back.
        SyncJournal::resetShared();
        JUVCalendarList::resetShared();
        QFile::remove(SyncJournal::shared().filePath());
        QFile::remove(JUVCalendarList::sharedCalendarList().savePath());
    }

    void cleanupTestCase()
    {
        CalendarStore::resetSharedCalendarStore();
        SyncJournal::resetShared();
        JUVCalendarList::resetShared();
    }

    void additionsSkipItemsTheCalendarHolds()
    {
        CalendarJournalHooks hooks;
        const ScopedHook<CalendarLinkHooks> installed(hooks);
        CalendarStore &store = CalendarStore::sharedCalendarStore();
        const std::optional<CalendarStore::Calendar> work = store.addCalendar(u"Work"_s);
        QVERIFY(work);
        CalendarItem item;
        item.uid = u"item-1"_s;
        item.start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
        QVERIFY(store.addItem(work->identifier, item));
        const auto link = std::make_shared<JUVCalendar>(work->identifier, u"Work"_s);

        const CalendarLinkHooks &links = CalendarLinkHooks::current();
        // Two of the four additions are kept: new has no item, and item-gone names item-2, which
        // the store lacks. The event in-calendar names item-1, which the store holds, and
        // no-calendar comes without a link, so neither gets an entry.
        links.addTypeSyncRecordForCalendar(timedEvent(u"new"_s, QString()), u"P1"_s, link);
        links.addTypeSyncRecordForCalendar(timedEvent(u"in-calendar"_s, u"item-1"_s), u"P1"_s, link);
        links.addTypeSyncRecordForCalendar(timedEvent(u"item-gone"_s, u"item-2"_s), u"P1"_s, link);
        links.addTypeSyncRecordForCalendar(timedEvent(u"no-calendar"_s, QString()), u"P1"_s, nullptr);

        QStringList pending;
        for (const SyncRecordPtr &record : SyncJournal::shared().syncRecordsForSync())
            pending += record->identifier();
        QCOMPARE(pending, (QStringList{u"new"_s, u"item-gone"_s}));
        const SyncRecordPtr added = links.findSyncRecordWithIdentifier(u"new"_s);
        QCOMPARE(added->changeType(), SyncRecord::JobEventAdd);
        QCOMPARE(added->calendarIdentifier(), work->identifier);
        QCOMPARE(added->value(SyncRecordKeys::ProjectIdentifier).toString(), u"P1"_s);
        QCOMPARE(added->value(SyncRecordKeys::Summary).toString(), u"Design"_s);
        // An entry for an item without identifier is kept nowhere.
        QVERIFY(links.syncRecordWithIdentifier(QString()));
        QVERIFY(!links.findSyncRecordWithIdentifier(QString()));
    }

    void savedAndLoadedWithTheProgram()
    {
        CalendarJournalHooks hooks;
        const ScopedHook<CalendarLinkHooks> installed(hooks);
        JUVCalendarList::sharedCalendarList().setCalendars({std::make_shared<JUVCalendar>(u"C1"_s, u"Work"_s)});
        JUVCalendarList::sharedCalendarList().calendarWithId(u"C1"_s)->setProjectIds({u"P1"_s});
        // The change is given under the key jobEventName and read back below under the Summary
        // key. It also makes E1 pending, while E2 is created without a change.
        hooks.syncRecordWithIdentifier(u"E1"_s)->changedValue(u"Design"_s, u"jobEventName"_s);
        hooks.syncRecordWithIdentifier(u"E2"_s);
        CalendarJournalHooks::save();
        SyncJournal::resetShared();
        JUVCalendarList::resetShared();
        // The null link shows that the reset emptied memory and that a lookup does not read the
        // file by itself, so what follows can come from load alone.
        QVERIFY(!hooks.calendarWithId(u"C1"_s));

        CalendarJournalHooks::load();
        QCOMPARE(hooks.calendarWithName(u"Work"_s)->projectIds(), QStringList{u"P1"_s});
        QCOMPARE(hooks.findSyncRecordWithIdentifier(u"E1"_s)->value(SyncRecordKeys::Summary).toString(), u"Design"_s);
        // Only pending entries are kept.
        QVERIFY(!hooks.findSyncRecordWithIdentifier(u"E2"_s));
    }
};

QTEST_GUILESS_MAIN(TestCalendarJournalHooks)
#include "tst_calendarjournalhooks.moc"
