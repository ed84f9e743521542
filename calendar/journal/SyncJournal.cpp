/*
 * Holds the pending calendar changes in memory and saves them as a whole file plus a log of what
 * changed since. m_records finds an entry by its identifier and m_order keeps the sequence; the
 * two change together. A save uses m_saved, m_savedRevision, m_touched and m_removed to find what
 * the disk lacks, then appends it to the log or writes the file whole. loadSyncData reads the
 * file, replays the log on top and sets that bookkeeping anew. Before a load or a whole write has
 * done so, a save writes the file whole.
 */
#include "calendar/journal/SyncJournal.h"

#include "calendar/Logging.h"
#include "calendar/StoredList.h"
#include "foundation/SharedInstances.h"
#include "foundation/settings/DataFolder.h"
#include "transfer/calendar/SyncRecordKeys.h"

#include <QDir>

#include <memory>

namespace {

// Changes are appended up to the size of the file, and this much over a small one.
constexpr qint64 FoldSize = 1024 * 1024;
// A save changing this many entries, and half of them or more, writes the file whole: its
// changes would cost more.
constexpr qsizetype ManyChanges = 64;

SharedInstance<SyncJournal> &sharedJournal()
{
    static constinit SharedInstance<SyncJournal> journal(SharedInstances::Stage::Calendar);
    return journal;
}

} // namespace

SyncJournal &SyncJournal::shared()
{
    auto &journal = sharedJournal();
    if (!journal)
        journal = std::make_unique<SyncJournal>(DataFolder::savePath());
    return *journal;
}

void SyncJournal::resetShared()
{
    sharedJournal().reset();
}

SyncJournal::SyncJournal(const QString &folder)
    : m_folder(folder)
    , m_log(QDir(folder).filePath(ChangesFileName))
{
    SyncRecord::registerArchiveClass();
}

QString SyncJournal::filePath() const
{
    return QDir(m_folder).filePath(FileName);
}

QString SyncJournal::changesFilePath() const
{
    return m_log.path();
}

SyncRecordPtr SyncJournal::syncRecordWithIdentifier(const QString &identifier)
{
    if (identifier.isEmpty()) {
        qCWarning(lcCalendar) << "can't get sync record for nil ID, returning nil.";
        return nullptr;
    }
    if (const SyncRecordPtr found = m_records.value(identifier))
        return found;
    const auto record = std::make_shared<SyncRecord>(identifier, SyncRecord::JobEventModify);
    addSyncRecord(record);
    return record;
}

SyncRecordPtr SyncJournal::findSyncRecordWithIdentifier(const QString &identifier) const
{
    if (identifier.isEmpty()) {
        qCWarning(lcCalendar) << "can't get sync record for nil ID, returning nil.";
        return nullptr;
    }
    return m_records.value(identifier);
}

// Answers from an index rebuilt on demand. Two things make it old: entries that come, go or move
// set m_indexStale, while an entry given another calendar item shows in the revision compared
// here.
SyncRecordPtr SyncJournal::findSyncRecordWithCalIdentifier(const QString &calendarItemIdentifier) const
{
    if (m_indexStale || m_indexedRevision != SyncRecord::calendarItemRevision()) {
        m_byCalIdentifier.clear();
        for (const QString &identifier : m_order) {
            const SyncRecordPtr &record = m_records[identifier];
            const QString item = record->value(SyncRecordKeys::CalEventID).toString();
            if (!m_byCalIdentifier.contains(item))
                m_byCalIdentifier.insert(item, record);
        }
        m_indexStale = false;
        m_indexedRevision = SyncRecord::calendarItemRevision();
    }
    return m_byCalIdentifier.value(calendarItemIdentifier);
}

SyncRecordPtr SyncJournal::makeDeleteEventSyncRecordForIdentifier(const QString &identifier)
{
    const SyncRecordPtr record = syncRecordWithIdentifier(identifier);
    if (record) {
        record->setChangeType(SyncRecord::JobEventDelete);
        record->setEntityName(SyncRecordKeys::EventEntity);
        record->setChanged(true);
    }
    return record;
}

void SyncJournal::addSyncRecord(const SyncRecordPtr &record)
{
    const QString identifier = record->identifier();
    // A replaced entry keeps its place; listed twice, it would come back twice from
    // syncRecordsForSync.
    if (!m_records.contains(identifier))
        m_order.append(identifier);
    m_records.insert(identifier, record);
    // Noted by identifier as well, since the record put in may carry a revision from before the
    // last save, which the revision test alone would pass over.
    m_touched.insert(identifier);
    m_indexStale = true;
}

void SyncJournal::removeSyncRecord(const SyncRecordPtr &record)
{
    if (!record)
        return;
    const QString identifier = record->identifier();
    if (m_records.remove(identifier)) {
        m_order.removeOne(identifier);
        m_removed.insert(identifier);
    }
    m_indexStale = true;
}

QList<SyncRecordPtr> SyncJournal::syncRecordsForSync() const
{
    QList<SyncRecordPtr> pending;
    for (const QString &identifier : m_order) {
        const SyncRecordPtr &record = m_records[identifier];
        if (record->changed())
            pending.append(record);
    }
    return pending;
}

void SyncJournal::removeAllRecords()
{
    qCInfo(lcCalendar) << "clearing all sync records";
    m_order.clear();
    m_records.clear();
    m_indexStale = true;
    // The removals are not noted one by one, so the log could not tell of them; the next save has
    // to write the file whole.
    m_wholeFileNeeded = true;
}

bool SyncJournal::loadSyncData()
{
    const bool wasEmpty = m_records.isEmpty();
    QByteArray data;
    const std::optional<QList<ArchivablePtr>> objects = StoredList::read(filePath(), {SyncRecord::ArchiveClassName}, &m_blocked, &data);
    if (objects) {
        for (const ArchivablePtr &object : *objects) {
            if (const auto record = std::dynamic_pointer_cast<SyncRecord>(object))
                addSyncRecord(record);
        }
    }
    // The changes of an unreadable file are whole entries still: they are taken too.
    JournalLog::Contents changes = m_log.read(JournalLog::baseHash(data));
    if (changes.state == JournalLog::State::Stale) {
        qCInfo(lcCalendar).noquote() << QStringLiteral("%1 was written before %2 was last written whole; it is dropped").arg(m_log.path(), filePath());
        changes.records.clear();
    }
    // Replayed in the order they were saved, as a later change replaces or drops what an earlier
    // one put. The first that cannot be decoded ends the replay, and those before it are kept.
    for (const JournalLog::Record &change : std::as_const(changes.records)) {
        if (!applyChange(change)) {
            changes.state = JournalLog::State::Unreadable;
            break;
        }
    }
    bool read = objects.has_value();
    if (changes.state == JournalLog::State::Unreadable) {
        read = false;
        if (!StoredList::moveAside(m_log.path()))
            m_blocked = true;
    }
    // Worked out after the replay, which may have added or dropped entries. addSyncRecord marked
    // what it took as touched; the marks are cleared below, or the next save would write again
    // what was just read.
    m_saved.clear();
    for (const SyncRecordPtr &record : std::as_const(m_records)) {
        if (record->changed())
            m_saved.insert(record->identifier());
    }
    m_savedRevision = SyncRecord::lastRevision();
    m_touched.clear();
    m_removed.clear();
    m_fileHash = JournalLog::baseHash(data);
    m_fileSize = data.size();
    // Entries of before the load, or files that are not the journal as read, go whole.
    m_wholeFileNeeded = !wasEmpty || !objects || changes.state == JournalLog::State::Stale || changes.state == JournalLog::State::Unreadable;
    return read;
}

// A drop is not noted in m_removed, since the log already tells of it. A put has to hold exactly
// one record; it replaces a known entry in place and adds an unknown one at the end, which
// changesSinceSave relies on for the order.
bool SyncJournal::applyChange(const JournalLog::Record &change)
{
    if (change.kind == JournalLog::Kind::Drop) {
        const QString identifier = QString::fromUtf8(change.data);
        if (m_records.remove(identifier))
            m_order.removeOne(identifier);
        m_indexStale = true;
        return true;
    }
    QString error;
    const std::optional<QList<ArchivablePtr>> objects = StoredList::fromData(change.data, {SyncRecord::ArchiveClassName}, &error);
    const auto record = objects && objects->size() == 1 ? std::dynamic_pointer_cast<SyncRecord>(objects->first()) : nullptr;
    if (!record) {
        qCWarning(lcCalendar).noquote() << QStringLiteral("could not read a change in %1: %2").arg(m_log.path(), error);
        return false;
    }
    addSyncRecord(record);
    return true;
}

// Besides listing the changes, this updates m_saved and may reorder the journal, so the caller
// must store the result or write the file whole. With A, B, C in order and A and C saved, B
// becoming pending gives one put of B and the order A, C, B, just as a load makes it from the file
// and the log.
QList<JournalLog::Record> SyncJournal::changesSinceSave()
{
    QList<JournalLog::Record> changes;
    QSet<QString> newlyPending;
    auto put = [&changes](const SyncRecordPtr &record) { changes.append({JournalLog::Kind::Put, StoredList::toData({record})}); };
    auto drop = [this, &changes](const QString &identifier) {
        // An identifier the disk does not hold needs no drop, and taking it out of m_saved keeps a
        // second one from being written.
        if (m_saved.remove(identifier))
            changes.append({JournalLog::Kind::Drop, identifier.toUtf8()});
    };
    // Dropped first: one removed and made again since goes last, as it does here.
    for (const QString &identifier : std::as_const(m_removed))
        drop(identifier);
    // The hash has no fixed order, which does no harm: a put of a saved entry replaces it in place
    // on replay. Newly pending entries wait for the ordered pass below.
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        const SyncRecordPtr &record = it.value();
        if (record->revision() <= m_savedRevision && !m_touched.contains(it.key()))
            continue;
        if (!record->changed())
            drop(it.key());
        else if (m_saved.contains(it.key()))
            put(record);
        else
            newlyPending.insert(it.key());
    }
    if (newlyPending.isEmpty())
        return changes;
    // A replayed entry that was not in the file goes last: so it does here.
    QStringList order;
    order.reserve(m_order.size());
    QStringList last;
    for (const QString &identifier : std::as_const(m_order))
        (newlyPending.contains(identifier) ? last : order).append(identifier);
    for (const QString &identifier : std::as_const(last)) {
        put(m_records.value(identifier));
        m_saved.insert(identifier);
    }
    m_order = order + last;
    // The index keeps the first entry of an item, and the new order may have changed which one
    // that is.
    m_indexStale = true;
    return changes;
}

// Both limits must be met: 64 changed of 128 entries writes the file whole, 64 of 129 or 63 of 63
// does not. Entries that are not pending count on both sides; removed ones do not count.
bool SyncJournal::manyChanged() const
{
    qsizetype changed = 0;
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        if (it.value()->revision() > m_savedRevision || m_touched.contains(it.key()))
            ++changed;
    }
    return changed >= ManyChanges && changed * 2 >= m_records.size();
}

bool SyncJournal::writeToDisk()
{
    if (m_blocked) {
        qCWarning(lcCalendar).noquote() << QStringLiteral("not writing %1 over an unreadable journal").arg(filePath());
        return false;
    }
    if (m_wholeFileNeeded || manyChanged())
        return writeWholeFile();
    const QList<JournalLog::Record> changes = changesSinceSave();
    if (m_saved.isEmpty())
        qCInfo(lcCalendar) << "no sync data to save";
    // An entry made and removed between two saves, or changed without being pending, leaves
    // nothing to write. Moving the marks on spares the next save from weighing it again.
    if (changes.isEmpty()) {
        m_touched.clear();
        m_removed.clear();
        m_savedRevision = SyncRecord::lastRevision();
        return true;
    }
    if (!m_log.append(changes, m_fileHash)) {
        // changesSinceSave has already altered m_saved for changes that did not reach the disk.
        // The flag keeps later saves from comparing against it until a whole write has set it
        // anew.
        m_wholeFileNeeded = true;
        return writeWholeFile();
    }
    // Settled before the fold, so that a fold that fails leaves marks matching the appended log.
    // With a 300 KiB file the fold comes once the log passes 1 MiB, with a 5 MiB file once it
    // passes 5 MiB.
    m_touched.clear();
    m_removed.clear();
    m_savedRevision = SyncRecord::lastRevision();
    // Folded in once they outgrow the file, the changes cost at most what they saved.
    if (m_log.size() > qMax(FoldSize, m_fileSize))
        return writeWholeFile();
    return true;
}

bool SyncJournal::writeWholeFile()
{
    if (m_blocked) {
        qCWarning(lcCalendar).noquote() << QStringLiteral("not writing %1 over an unreadable journal").arg(filePath());
        return false;
    }
    const QList<SyncRecordPtr> pending = syncRecordsForSync();
    if (pending.isEmpty())
        qCInfo(lcCalendar) << "no sync data to save";
    if (!StoredList::write(filePath(), QList<ArchivablePtr>(pending.cbegin(), pending.cend()), &m_written))
        return false;
    // The next append opens its log with this hash, and a load compares it with the hash of the
    // file's bytes.
    m_fileHash = JournalLog::baseHash(m_written.data);
    m_fileSize = m_written.data.size();
    // Left behind, the changes name the file before this one: a load drops them.
    m_log.remove();
    m_saved.clear();
    for (const SyncRecordPtr &record : pending)
        m_saved.insert(record->identifier());
    m_savedRevision = SyncRecord::lastRevision();
    m_touched.clear();
    m_removed.clear();
    m_wholeFileNeeded = false;
    return true;
}
