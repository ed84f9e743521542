#pragma once

#include "calendar/StoredList.h"
#include "calendar/journal/JournalLog.h"
#include "transfer/calendar/SyncRecord.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The journal of pending calendar changes: at most one entry a job event or to-do, kept in
// the order the entries were made (an entry that becomes pending again goes last when
// saved), and the pending ones saved in the file "SyncData" of a folder (the data folder
// for the shared journal). A save appends what changed to "SyncData.changes"; the file is
// written whole at the end of a pass, at quit and when the changes outgrow it. Main thread
// only.
class SyncJournal
{
public:
    static inline const QString FileName = QStringLiteral("SyncData");
    static inline const QString ChangesFileName = QStringLiteral("SyncData.changes");

    static SyncJournal &shared();
    // Tests: the next shared() starts empty on the data folder of then.
    static void resetShared();

    explicit SyncJournal(const QString &folder);

    QString filePath() const;
    QString changesFilePath() const;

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

    // Reads the file's entries and then the changes saved since into the journal; false
    // when either could not be read (it is moved aside, after what could be read of the
    // changes is taken). A last change cut short by a crash is left out, logged.
    bool loadSyncData();
    // Saves the entries changed, made pending, or removed since the last save; false when
    // they cannot be written or an unreadable file could not be moved aside.
    bool writeToDisk();
    // Writes the pending entries whole unless the file holds them as they are, and drops
    // the changes saved beside it.
    bool writeWholeFile();

private:
    QString m_folder;
    QStringList m_order;
    QHash<QString, SyncRecordPtr> m_records;
    bool m_blocked = false;
    JournalLog m_log;
    // What the saved journal holds: the entries pending in it, the changes of entries up to
    // this revision, and the hash and size of the whole file the changes go with.
    QSet<QString> m_saved;
    quint64 m_savedRevision = 0;
    QByteArray m_fileHash;
    qint64 m_fileSize = 0;
    // Entries added, and removed, since the last save, whatever their revision.
    QSet<QString> m_touched;
    QSet<QString> m_removed;
    // Set until the file is known as the journal last wrote or read it.
    bool m_wholeFileNeeded = true;

    bool applyChange(const JournalLog::Record &change);
    bool manyChanged() const;
    QList<JournalLog::Record> changesSinceSave();
    // The first entry naming each calendar item, with what it was made from: the entries
    // as they stood (m_indexStale is set whenever one comes or goes) and the revision of
    // their calendar items.
    mutable QHash<QString, SyncRecordPtr> m_byCalIdentifier;
    mutable bool m_indexStale = true;
    mutable quint64 m_indexedRevision = 0;
    StoredList::Written m_written;
};
