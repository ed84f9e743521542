#include "calendar/journal/SyncJournal.h"

#include "calendar/Logging.h"
#include "calendar/StoredList.h"
#include "foundation/settings/DataFolder.h"
#include "spec/calendar/SyncRecordKeys.h"

#include <QDir>

#include <memory>

namespace {

std::unique_ptr<SyncJournal> &sharedJournal()
{
    static std::unique_ptr<SyncJournal> journal;
    return journal;
}

} // namespace

SyncJournal &SyncJournal::shared()
{
    std::unique_ptr<SyncJournal> &journal = sharedJournal();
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
{
    SyncRecord::registerArchiveClass();
}

QString SyncJournal::filePath() const
{
    return QDir(m_folder).filePath(FileName);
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
    if (!m_records.contains(identifier))
        m_order.append(identifier);
    m_records.insert(identifier, record);
    m_indexStale = true;
}

void SyncJournal::removeSyncRecord(const SyncRecordPtr &record)
{
    if (!record)
        return;
    const QString identifier = record->identifier();
    if (m_records.remove(identifier))
        m_order.removeOne(identifier);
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
}

bool SyncJournal::loadSyncData()
{
    const std::optional<QList<ArchivablePtr>> objects = StoredList::read(filePath(), {SyncRecord::ArchiveClassName}, &m_blocked);
    if (!objects)
        return false;
    for (const ArchivablePtr &object : *objects) {
        if (const auto record = std::dynamic_pointer_cast<SyncRecord>(object))
            addSyncRecord(record);
    }
    return true;
}

bool SyncJournal::writeToDisk()
{
    if (m_blocked) {
        qCWarning(lcCalendar).noquote() << QStringLiteral("not writing %1 over an unreadable journal").arg(filePath());
        return false;
    }
    const QList<SyncRecordPtr> pending = syncRecordsForSync();
    if (pending.isEmpty())
        qCInfo(lcCalendar) << "no sync data to save";
    return StoredList::write(filePath(), QList<ArchivablePtr>(pending.cbegin(), pending.cend()), &m_written);
}
