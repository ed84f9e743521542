#pragma once

#include "calendar/StoredList.h"
#include "spec/calendar/SyncRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The journal of pending calendar changes: at most one entry a job event or to-do, kept in
// the order the entries were made, and the pending ones saved in the file "SyncData" of a
// folder (the data folder for the shared journal). Main thread only.
class SyncJournal
{
public:
    static inline const QString FileName = QStringLiteral("SyncData");

    static SyncJournal &shared();
    // Tests: the next shared() starts empty on the data folder of then.
    static void resetShared();

    explicit SyncJournal(const QString &folder);

    QString filePath() const;

    // The entry of the identifier, made as a modification that is not pending when there
    // is none; null for an empty identifier.
    SyncRecordPtr syncRecordWithIdentifier(const QString &identifier);
    SyncRecordPtr findSyncRecordWithIdentifier(const QString &identifier) const;
    // The first entry, in journal order, naming the calendar item.
    SyncRecordPtr findSyncRecordWithCalIdentifier(const QString &calendarItemIdentifier) const;
    SyncRecordPtr makeDeleteEventSyncRecordForIdentifier(const QString &identifier);
    // Stores the entry under its identifier, replacing one there.
    void addSyncRecord(const SyncRecordPtr &record);
    void removeSyncRecord(const SyncRecordPtr &record);
    // The pending entries, in journal order.
    QList<SyncRecordPtr> syncRecordsForSync() const;
    void removeAllRecords();

    // Reads the file's entries into the journal; false when the file could not be read
    // (it is moved aside).
    bool loadSyncData();
    // Writes the pending entries unless the file holds them as they are; false when the
    // file cannot be written or an unreadable one could not be moved aside.
    bool writeToDisk();

private:
    QString m_folder;
    QStringList m_order;
    QHash<QString, SyncRecordPtr> m_records;
    bool m_blocked = false;
    // The first entry naming each calendar item, with what it was made from: the entries
    // as they stood (m_indexStale is set whenever one comes or goes) and the revision of
    // their calendar items.
    mutable QHash<QString, SyncRecordPtr> m_byCalIdentifier;
    mutable bool m_indexStale = true;
    mutable quint64 m_indexedRevision = 0;
    StoredList::Written m_written;
};
