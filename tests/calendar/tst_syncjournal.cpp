/*
 * Checks a journal of pending calendar changes, both its entries in memory and the two files that
 * carry them over a restart. A whole write replaces the journal file and removes the changes file,
 * while an ordinary save can add just the altered entries to the changes file; loading reads the
 * first and replays the second over it. The tests edit a journal in a temporary folder, often
 * tamper with its files, then load them into a second journal and compare the pending entries of
 * both as text. The torn and damaged cases share one prepared journal, so that byte offsets and
 * expected entries belong together.
 */
#include "calendar/StoredList.h"
#include "calendar/journal/SyncJournal.h"
#include "transfer/calendar/JUVCalendar.h"
#include "transfer/calendar/SyncRecordKeys.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
namespace SRK = SyncRecordKeys;

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened, so a missing file
// has to be checked with QFile::exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from this helper alone: a failed open marks the test as failed, but the caller
// runs on. The file closes when the function ends, so the bytes are flushed before a journal reads
// them.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Keeps the order of the list, because the tests compare the order of entries as well as their
// names.
QStringList identifiers(const QList<SyncRecordPtr> &records)
{
    QStringList ids;
    for (const SyncRecordPtr &record : records)
        ids += record->identifier();
    return ids;
}

// The pending entries in journal order, each with all it saves.
QStringList pendingEntries(const SyncJournal &journal)
{
    QStringList entries;
    for (const SyncRecordPtr &record : journal.syncRecordsForSync()) {
        QString entry;
        // The temporary QDebug writes into the string and flushes when it is destroyed at the end
        // of this statement, so the text is complete on the next line. Comparing text covers type,
        // entity and values at once and shows the difference when a test fails.
        QDebug(&entry) << record->changeType() << record->entityName() << record->dictionary();
        entries += entry;
    }
    return entries;
}

// A journal written whole with three entries, then changed edit by edit: one entry
// renamed, one made, one removed, and last the new one renamed. The files, with the
// changes file's size before its last change and the entries before and after it.
struct ChangedJournal
{
    // The journal file as the whole write left it: it holds A, B and C before the later edits,
    // which are found in the changes alone.
    QByteArray file;
    QByteArray changes;
    // The offset in the changes at which the last change starts. Cutting there leaves the earlier
    // changes complete.
    qsizetype beforeLast = 0;
    QStringList entriesBeforeLast;
    QStringList entries;
};

// Each edit is saved on its own, so the changes file gets one change per edit and the last one
// holds nothing but the second renaming of D. The folder goes when the function returns; the
// result therefore carries the bytes and not the paths.
ChangedJournal makeChangedJournal()
{
    QTemporaryDir folder;
    SyncJournal journal(folder.path());
    for (const QString &identifier : {u"A"_s, u"B"_s, u"C"_s}) {
        journal.syncRecordWithIdentifier(identifier)->changedValue(QString(u"Meeting "_s + identifier), u"jobEventName"_s);
        // Asking again for the same identifier answers the entry made on the line before, so both
        // values land in one entry.
        journal.syncRecordWithIdentifier(identifier)->changedValue(u"Cal-1"_s, u"calendar"_s);
    }
    journal.writeWholeFile();
    journal.findSyncRecordWithIdentifier(u"A"_s)->changedValue(u"Review"_s, u"jobEventName"_s);
    journal.writeToDisk();
    // The pointer is kept because D is edited again after two more saves; the journal still saves
    // edits made through it.
    const SyncRecordPtr made = journal.syncRecordWithIdentifier(u"D"_s);
    made->setChangeType(SyncRecord::ToDoAdd);
    made->setEntityName(SRK::TaskEntity);
    made->changedValue(u"Call back"_s, u"name"_s);
    journal.writeToDisk();
    journal.removeSyncRecord(journal.findSyncRecordWithIdentifier(u"B"_s));
    journal.writeToDisk();
    ChangedJournal changed;
    // Size and entries have to be taken here, after the removal of B is saved and before D is
    // renamed. Later the file already contains the last change.
    changed.beforeLast = readFile(journal.changesFilePath()).size();
    changed.entriesBeforeLast = pendingEntries(journal);
    made->changedValue(u"Call back today"_s, u"name"_s);
    journal.writeToDisk();
    changed.entries = pendingEntries(journal);
    changed.file = readFile(journal.filePath());
    changed.changes = readFile(journal.changesFilePath());
    return changed;
}

// Built once on first use and then shared by the data functions and the tests, so a row's cut and
// the entries it is compared with come from the same bytes.
const ChangedJournal &changedJournal()
{
    static const ChangedJournal changed = makeChangedJournal();
    return changed;
}

} // namespace

class TestSyncJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modelKeysBecomeJournalKeys_data()
    {
        QTest::addColumn<QString>("modelKey");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("journalKey");
        QTest::addColumn<QVariant>("stored");
        // A fixed UTC time keeps the expected values independent of the time zone of the machine.
        const QDateTime when(QDate(2026, 3, 2), QTime(9, 30), QTimeZone::utc());
        QTest::newRow("due date") << u"dueDate"_s << QVariant(when) << u"due date"_s << QVariant(when);
        QTest::newRow("to-do name") << u"name"_s << QVariant(u"Call"_s) << u"summary"_s << QVariant(u"Call"_s);
        QTest::newRow("job event name") << u"jobEventName"_s << QVariant(u"Design"_s) << u"summary"_s << QVariant(u"Design"_s);
        QTest::newRow("start") << u"jobEventStartDate"_s << QVariant(when) << u"start date"_s << QVariant(when);
        QTest::newRow("end") << u"jobEventEndDate"_s << QVariant(when) << u"end date"_s << QVariant(when);
        QTest::newRow("occurrence") << u"occurrenceDate"_s << QVariant(when) << u"occurrence"_s << QVariant(when);
        QTest::newRow("notes") << u"jobEventNotes"_s << QVariant(u"a\nb"_s) << u"description"_s << QVariant(u"a\nb"_s);
        // The calendar is the one row whose value changes shape: a single identifier goes in and a
        // list with that one identifier is stored.
        QTest::newRow("calendar as a list") << u"calendar"_s << QVariant(u"C1"_s) << u"calendar"_s << QVariant(QVariantList{u"C1"_s});
        QTest::newRow("other keys stay") << u"priority"_s << QVariant(3) << u"priority"_s << QVariant(3);
    }

    // changedValue translates the key, stores the value and marks the entry as changed, where
    // merely building a record does not. For "dueDate" the value is found under "due date", in the
    // entry itself and among its changed values.
    void modelKeysBecomeJournalKeys()
    {
        QFETCH(QString, modelKey);
        QFETCH(QVariant, value);
        QFETCH(QString, journalKey);
        QFETCH(QVariant, stored);
        SyncRecord record(u"E-1"_s, SyncRecord::JobEventModify);
        QVERIFY(!record.changed());
        record.changedValue(value, modelKey);
        QVERIFY(record.changed());
        QCOMPARE(record.value(journalKey), stored);
        QCOMPARE(record.changedValues().value(journalKey), stored);
        // A cleared value leaves the entry.
        record.changedValue(QVariant(), modelKey);
        QVERIFY(!record.dictionary().contains(journalKey));
    }

    void oneEntryAnItemInJournalOrder()
    {
        QTemporaryDir folder;
        SyncJournal journal(folder.path());
        // A null identifier neither makes an entry nor finds one.
        QVERIFY(!journal.syncRecordWithIdentifier(QString()));
        QVERIFY(!journal.findSyncRecordWithIdentifier(QString()));

        // B is made before A on purpose: the expected order B, A, C can then come only from the
        // order of making and not from sorting the names.
        const SyncRecordPtr b = journal.syncRecordWithIdentifier(u"B"_s);
        const SyncRecordPtr a = journal.syncRecordWithIdentifier(u"A"_s);
        const SyncRecordPtr c = journal.makeDeleteEventSyncRecordForIdentifier(u"C"_s);
        // A second request for B has to answer the same object, otherwise edits would be split
        // between two entries.
        QCOMPARE(journal.syncRecordWithIdentifier(u"B"_s), b);
        QCOMPARE(b->changeType(), SyncRecord::JobEventModify);
        QCOMPARE(c->changeType(), SyncRecord::JobEventDelete);
        // Made entries wait only once something marks them.
        QCOMPARE(identifiers(journal.syncRecordsForSync()), QStringList{u"C"_s});
        a->changedValue(u"Design"_s, u"jobEventName"_s);
        b->changedValue(u"Review"_s, u"jobEventName"_s);
        QCOMPARE(identifiers(journal.syncRecordsForSync()), (QStringList{u"B"_s, u"A"_s, u"C"_s}));

        // Two entries now claim the same item. The lookup answers the one that comes first in the
        // journal, which is A, as the order is B, A, C.
        a->setValue(u"item-1"_s, SRK::CalEventID);
        c->setValue(u"item-1"_s, SRK::CalEventID);
        QCOMPARE(journal.findSyncRecordWithCalIdentifier(u"item-1"_s), a);
        QVERIFY(!journal.findSyncRecordWithCalIdentifier(u"item-2"_s));
        // Entries change their items after a lookup: the next one sees it.
        a->setValue(u"item-2"_s, SRK::CalEventID);
        QCOMPARE(journal.findSyncRecordWithCalIdentifier(u"item-1"_s), c);
        QCOMPARE(journal.findSyncRecordWithCalIdentifier(u"item-2"_s), a);
        // Back on item-1, A wins over C again because its place in the journal has not changed,
        // and nothing is left under item-2.
        a->setValue(u"item-1"_s, SRK::CalEventID);
        QCOMPARE(journal.findSyncRecordWithCalIdentifier(u"item-1"_s), a);
        QVERIFY(!journal.findSyncRecordWithCalIdentifier(u"item-2"_s));

        // A replacement keeps the first place; a removal frees it.
        const auto again = std::make_shared<SyncRecord>(u"B"_s, SyncRecord::JobEventAdd);
        // A new record is not pending by itself; without this mark B would be missing from the
        // list checked below.
        again->setChanged(true);
        journal.addSyncRecord(again);
        QCOMPARE(journal.findSyncRecordWithIdentifier(u"B"_s), again);
        journal.removeSyncRecord(a);
        QCOMPARE(identifiers(journal.syncRecordsForSync()), (QStringList{u"B"_s, u"C"_s}));
        QCOMPARE(journal.findSyncRecordWithCalIdentifier(u"item-1"_s), c);
        // Added again after its removal, A goes to the end: the order is now B, C, A. For item-1
        // this makes C the first holder, so the lookup changes its answer although neither entry
        // was edited.
        journal.addSyncRecord(a);
        QCOMPARE(identifiers(journal.syncRecordsForSync()), (QStringList{u"B"_s, u"C"_s, u"A"_s}));
        QCOMPARE(journal.findSyncRecordWithCalIdentifier(u"item-1"_s), c);
        journal.removeAllRecords();
        QVERIFY(journal.syncRecordsForSync().isEmpty());
        QVERIFY(!journal.findSyncRecordWithIdentifier(u"A"_s));
        QVERIFY(!journal.findSyncRecordWithCalIdentifier(u"item-1"_s));
    }

    void pendingEntriesSurviveARestart()
    {
        QTemporaryDir folder;
        const QDateTime start(QDate(2026, 3, 2), QTime(9, 30), QTimeZone::utc());
        {
            // The inner block ends this journal before the next one loads, so what is read back
            // can come only from the files.
            SyncJournal journal(folder.path());
            const SyncRecordPtr add = journal.syncRecordWithIdentifier(u"E-1"_s);
            // Quotes and a line break in the title check that the stored form gives text back
            // unaltered.
            add->changedValue(u"Design \"review\"\nsecond line"_s, u"jobEventName"_s);
            add->changedValue(start, u"jobEventStartDate"_s);
            add->changedValue(u"C1"_s, u"calendar"_s);
            add->setChangeType(SyncRecord::JobEventAdd);
            const SyncRecordPtr task = journal.syncRecordWithIdentifier(u"T-1"_s);
            task->changedValue(2, u"priority"_s);
            task->setChangeType(SyncRecord::ToDoModify);
            task->setEntityName(SRK::TaskEntity);
            // Made but never marked as changed, so it is not pending and must not be found after
            // loading.
            journal.syncRecordWithIdentifier(u"never-pending"_s);
            QVERIFY(journal.writeToDisk());
        }
        SyncJournal read(folder.path());
        QVERIFY(read.loadSyncData());
        QCOMPARE(identifiers(read.syncRecordsForSync()), (QStringList{u"E-1"_s, u"T-1"_s}));
        const SyncRecordPtr add = read.findSyncRecordWithIdentifier(u"E-1"_s);
        QCOMPARE(add->changeType(), SyncRecord::JobEventAdd);
        QCOMPARE(add->value(SRK::Summary).toString(), u"Design \"review\"\nsecond line"_s);
        QCOMPARE(add->value(SRK::StartDate).toDateTime(), start);
        QCOMPARE(add->calendarIdentifier(), u"C1"_s);
        // No entity was set for this entry: the event entity is what a record has until
        // setEntityName replaces it, as it does for T-1.
        QCOMPARE(add->entityName(), SRK::EventEntity);
        const SyncRecordPtr task = read.findSyncRecordWithIdentifier(u"T-1"_s);
        QCOMPARE(task->changeType(), SyncRecord::ToDoModify);
        QCOMPARE(task->entityName(), SRK::TaskEntity);
        QCOMPARE(task->value(SRK::Priority).toInt(), 2);
        QVERIFY(!read.findSyncRecordWithIdentifier(u"never-pending"_s));

        // With nothing pending the file still goes: an empty journal.
        read.removeAllRecords();
        QVERIFY(read.writeToDisk());
        SyncJournal empty(folder.path());
        QVERIFY(empty.loadSyncData());
        QVERIFY(empty.syncRecordsForSync().isEmpty());
    }

    // The size of a save has to follow the edit and not the journal. With 200 similar entries, a
    // twentieth of the file is about ten entries, so one edit stays below the limit with room to
    // spare while a rewrite would exceed it many times.
    void editWritesOnlyItsChange()
    {
        QTemporaryDir folder;
        SyncJournal journal(folder.path());
        for (int i = 0; i < 200; ++i)
            journal.syncRecordWithIdentifier(u"E-%1"_s.arg(i))->changedValue(u"Meeting"_s, u"jobEventName"_s);
        QVERIFY(journal.writeWholeFile());
        const QByteArray whole = readFile(journal.filePath());
        QVERIFY(!QFile::exists(journal.changesFilePath()));

        journal.findSyncRecordWithIdentifier(u"E-7"_s)->changedValue(u"Review"_s, u"jobEventName"_s);
        QVERIFY(journal.writeToDisk());
        QCOMPARE(readFile(journal.filePath()), whole);
        const qsizetype oneEdit = readFile(journal.changesFilePath()).size();
        QVERIFY2(oneEdit < whole.size() / 20, qPrintable(u"%1 bytes for one edit of %2"_s.arg(oneEdit).arg(whole.size())));
        // Nothing changed, nothing written.
        QVERIFY(journal.writeToDisk());
        QCOMPARE(readFile(journal.changesFilePath()).size(), oneEdit);

        // Written whole, the file takes the changes in and they go.
        const QStringList entries = pendingEntries(journal);
        QVERIFY(journal.writeWholeFile());
        QVERIFY(!QFile::exists(journal.changesFilePath()));
        SyncJournal read(folder.path());
        QVERIFY(read.loadSyncData());
        QCOMPARE(pendingEntries(read), entries);
    }

    // Random edits saved one by one read back as the journal writes itself whole.
    void changesReadBackAsTheWholeFile_data()
    {
        QTest::addColumn<quint32>("seed");
        // Fixed seeds repeat the same edits on every run, so a failing row can be run again by its
        // name.
        for (quint32 seed : {1u, 2u, 3u, 17u, 4242u})
            QTest::addRow("seed %u", seed) << seed;
    }

    // Replays the same kind of mixed history for each seed and compares three views of it: the
    // journal in memory, a load from the file with its changes, and a load after a whole write.
    // Any added or moved draw from the generator alters every later step of a seed.
    void changesReadBackAsTheWholeFile()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QTemporaryDir folder;
        SyncJournal journal(folder.path());
        QVERIFY(journal.loadSyncData());
        for (int step = 0; step < 300; ++step) {
            // Only twelve identifiers for 300 steps, so edits, removals and replacements keep
            // meeting entries that already exist.
            const QString identifier = u"E-%1"_s.arg(random.bounded(12));
            const SyncRecordPtr found = journal.findSyncRecordWithIdentifier(identifier);
            switch (random.bounded(8)) {
            case 0:
                journal.syncRecordWithIdentifier(identifier)->changedValue(u"Name %1"_s.arg(step), u"jobEventName"_s);
                break;
            case 1:
                if (found)
                    found->setChangeType(random.bounded(2) ? SyncRecord::JobEventAdd : SyncRecord::JobEventDelete);
                break;
            case 2:
                // Pushed: no longer pending.
                if (found)
                    found->setChanged(false);
                break;
            case 3:
                // Passed on unchecked: for an identifier without an entry this is a removal of
                // null, which has to leave the journal as it is.
                journal.removeSyncRecord(found);
                break;
            case 4: {
                const auto replacement = std::make_shared<SyncRecord>(identifier, SyncRecord::ToDoModify);
                // changedValue also marks the replacement as pending; it then takes the place of
                // an entry with this identifier or joins at the end.
                replacement->changedValue(qint64(step), u"priority"_s);
                journal.addSyncRecord(replacement);
                break;
            }
            case 5:
                // Makes an entry that is not pending when none exists, so saves also meet entries
                // they must leave out.
                journal.syncRecordWithIdentifier(identifier);
                break;
            case 6:
                if (found)
                    found->setValue(u"item-%1"_s.arg(step), SRK::CalEventID);
                break;
            default:
                // Reached by one draw in eight and then taken by one in forty, so a step clears
                // the journal with a chance of 1 in 320, about once in a run of 300 steps.
                if (random.bounded(40) == 0)
                    journal.removeAllRecords();
                break;
            }
            // About one step in four goes unsaved, so some saves carry the edits of several steps
            // together.
            if (random.bounded(4) != 0)
                QVERIFY(journal.writeToDisk());
        }
        // Picks up edits from closing steps that were not saved; without it the files could lag
        // behind the entries compared below.
        QVERIFY(journal.writeToDisk());
        // The replay is tested only if changes are really there: had the last save rewritten
        // everything, the load below would read one plain file.
        QVERIFY(QFile::exists(journal.changesFilePath()));
        const QStringList entries = pendingEntries(journal);
        SyncJournal replayed(folder.path());
        QVERIFY(replayed.loadSyncData());
        QCOMPARE(pendingEntries(replayed), entries);

        QVERIFY(journal.writeWholeFile());
        SyncJournal whole(folder.path());
        QVERIFY(whole.loadSyncData());
        QCOMPARE(pendingEntries(whole), entries);
    }

    // A crash mid-append leaves any part of the last change, or its room filled with zeros.
    void tornLastChangeIsLeftOut_data()
    {
        QTest::addColumn<QByteArray>("changes");
        const ChangedJournal &changed = changedJournal();
        // Starts with nothing of the last change and ends one byte short of all of it. The
        // complete file is no row, as its last change would rightly be read.
        for (qsizetype size = changed.beforeLast; size < changed.changes.size(); ++size)
            QTest::addRow("cut after %lld bytes", qlonglong(size)) << changed.changes.left(size);
        // Both rows keep the full size of the file. If the last change took 100 bytes, this one
        // would keep its first 4 and fill 96 with zeros, and the next would fill all 100.
        QTest::addRow("zeros after the length") << changed.changes.left(changed.beforeLast + 4)
                + QByteArray(changed.changes.size() - changed.beforeLast - 4, '\0');
        QTest::addRow("all zeros") << changed.changes.left(changed.beforeLast) + QByteArray(changed.changes.size() - changed.beforeLast, '\0');
    }

    void tornLastChangeIsLeftOut()
    {
        QFETCH(QByteArray, changes);
        const ChangedJournal &changed = changedJournal();
        QTemporaryDir folder;
        SyncJournal journal(folder.path());
        writeFile(journal.filePath(), changed.file);
        writeFile(journal.changesFilePath(), changes);
        // An unfinished last change is an expected trace of a crash, so loading still succeeds and
        // the earlier changes count.
        QVERIFY(journal.loadSyncData());
        QCOMPARE(pendingEntries(journal), changed.entriesBeforeLast);

        // The torn bytes hide no later change.
        journal.findSyncRecordWithIdentifier(u"D"_s)->changedValue(u"Call back today"_s, u"name"_s);
        QVERIFY(journal.writeToDisk());
        // The journal file is untouched, so the edit went to the changes file, where the torn
        // bytes must not stand in its way. It repeats the last edit of the prepared journal, which
        // is why the expected entries are the same.
        QCOMPARE(readFile(journal.filePath()), changed.file);
        SyncJournal read(folder.path());
        QVERIFY(read.loadSyncData());
        QCOMPARE(pendingEntries(read), changed.entries);
    }

    void damagedChangesAreKeptAside()
    {
        const ChangedJournal &changed = changedJournal();
        QTemporaryDir folder;
        SyncJournal journal(folder.path());
        writeFile(journal.filePath(), changed.file);
        // A bit flipped in the change before the last.
        QByteArray damaged = changed.changes;
        // The index comes down to beforeLast - 3. With 500 bytes in all and 400 before the last
        // change, it is 500 - 100 - 3 = 397, inside the change that removes B. Writing to the copy
        // detaches it, so the shared journal keeps its bytes.
        damaged[damaged.size() - (changed.changes.size() - changed.beforeLast) - 3] ^= 0x10;
        writeFile(journal.changesFilePath(), damaged);
        // Unlike a torn end, damage with a further change behind it makes loading report failure,
        // and the changes file is moved aside whole.
        QVERIFY(!journal.loadSyncData());
        QCOMPARE(readFile(journal.changesFilePath() + u".unreadable"_s), damaged);
        QVERIFY(!QFile::exists(journal.changesFilePath()));
        // What came before the damage stays.
        QVERIFY(journal.findSyncRecordWithIdentifier(u"A"_s));
        QVERIFY(journal.findSyncRecordWithIdentifier(u"D"_s));

        // Saving after the failed load has to leave files that load without complaint and give the
        // same entries, with the kept copy unaltered.
        QVERIFY(journal.writeToDisk());
        SyncJournal read(folder.path());
        QVERIFY(read.loadSyncData());
        QCOMPARE(pendingEntries(read), pendingEntries(journal));
        QCOMPARE(readFile(journal.changesFilePath() + u".unreadable"_s), damaged);
    }

    // A crash after the file was written whole, before its changes went: they are older.
    void changesOlderThanTheFileAreDropped()
    {
        QTemporaryDir folder;
        SyncJournal journal(folder.path());
        journal.syncRecordWithIdentifier(u"A"_s)->changedValue(u"First"_s, u"jobEventName"_s);
        QVERIFY(journal.writeWholeFile());
        journal.findSyncRecordWithIdentifier(u"A"_s)->changedValue(u"Second"_s, u"jobEventName"_s);
        journal.syncRecordWithIdentifier(u"B"_s)->changedValue(u"Gone later"_s, u"jobEventName"_s);
        QVERIFY(journal.writeToDisk());
        // Taken before the next whole write, which removes the changes file; put back afterwards,
        // it stands for the crash between those two steps.
        const QByteArray older = readFile(journal.changesFilePath());
        journal.findSyncRecordWithIdentifier(u"A"_s)->changedValue(u"Third"_s, u"jobEventName"_s);
        journal.removeSyncRecord(journal.findSyncRecordWithIdentifier(u"B"_s));
        QVERIFY(journal.writeWholeFile());
        writeFile(journal.changesFilePath(), older);

        SyncJournal read(folder.path());
        QVERIFY(read.loadSyncData());
        QCOMPARE(pendingEntries(read), pendingEntries(journal));
        // Had the old changes been replayed, A would read "Second" and B would be back.
        QCOMPARE(read.findSyncRecordWithIdentifier(u"A"_s)->value(SRK::Summary).toString(), u"Third"_s);
    }

    void unreadableJournalIsMovedAside_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("not an archive") << QByteArray("garbage, not a property list");
        // The eight bytes that open a binary property list and two more, so the file is recognised
        // by its start but ends too early.
        QTest::newRow("truncated") << QByteArray("bplist00\xd4\x01\x02", 10);
        // A file that exists but is empty counts as unreadable, while a folder without any journal
        // loads successfully.
        QTest::newRow("empty") << QByteArray();
    }

    void unreadableJournalIsMovedAside()
    {
        QFETCH(QByteArray, data);
        QTemporaryDir folder;
        SyncJournal journal(folder.path());
        writeFile(journal.filePath(), data);
        QVERIFY(!journal.loadSyncData());
        QCOMPARE(readFile(journal.filePath() + u".unreadable"_s), data);
        QVERIFY(!QFile::exists(journal.filePath()));

        // The next save writes a fresh journal; the kept file stays as it was.
        journal.syncRecordWithIdentifier(u"E-1"_s)->changedValue(u"x"_s, u"name"_s);
        QVERIFY(journal.writeToDisk());
        QCOMPARE(readFile(journal.filePath() + u".unreadable"_s), data);
        // A second unreadable journal is kept beside the first.
        writeFile(journal.filePath(), "also garbage");
        // A second journal on the same folder meets the name already taken and has to number its
        // copy, not overwrite the first one.
        SyncJournal again(folder.path());
        QVERIFY(!again.loadSyncData());
        QCOMPARE(readFile(journal.filePath() + u".unreadable-2"_s), QByteArray("also garbage"));
        QCOMPARE(readFile(journal.filePath() + u".unreadable"_s), data);
    }

    void journalOfOtherObjectsIsRefused()
    {
        QTemporaryDir folder;
        SyncJournal journal(folder.path());
        // A list of calendar links where entries belong: refused whole, kept aside.
        JUVCalendar::registerArchiveClass();
        // This is a well-formed archive, so reading it works and the refusal depends on the class
        // of the objects inside.
        QVERIFY(StoredList::write(journal.filePath(), {std::make_shared<JUVCalendar>(u"C1"_s, u"Work"_s)}));
        const QByteArray links = readFile(journal.filePath());
        QVERIFY(!journal.loadSyncData());
        QVERIFY(journal.syncRecordsForSync().isEmpty());
        QCOMPARE(readFile(journal.filePath() + u".unreadable"_s), links);
    }
};

// Runs without a GUI application, since nothing here needs widgets. The moc include below is
// required because the test class is declared in this source file.
QTEST_GUILESS_MAIN(TestSyncJournal)
#include "tst_syncjournal.moc"
