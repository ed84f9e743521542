#pragma once

#include "foundation/plist/Archivable.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// A pending local change in the calendar journal: what happened to one job event or
// to-do since the last synchronisation, with the values to send under the journal's keys
// (SyncRecordKeys).
class SyncRecord : public Archivable
{
public:
    enum ChangeType {
        JobEventAdd = 0,
        JobEventDelete = 1,
        JobEventModify = 2,
        ToDoAdd = 3,
        ToDoDelete = 4,
        ToDoModify = 5,
    };

    static inline const QString ArchiveClassName = QStringLiteral("SyncRecord");
    static void registerArchiveClass();

    // A fresh entry: an event modification, not pending.
    SyncRecord();
    SyncRecord(const QString &identifier, ChangeType changeType);

    // The identifier of the job event or to-do.
    QString identifier() const;
    ChangeType changeType() const { return m_changeType; }
    void setChangeType(ChangeType changeType);
    QString entityName() const { return m_entityName; }
    void setEntityName(const QString &name);
    // Whether the entry waits to be carried to the calendar; only those are saved.
    bool changed() const { return m_changed; }
    void setChanged(bool changed);

    // The journal key of a model key ("jobEventName" is "summary"); others stay.
    static QString syncKeyForModelKey(const QString &modelKey);
    // The value as the journal keeps it under the model key: a calendar identifier as a
    // one-element list.
    static QVariant convertedValue(const QVariant &value, const QString &modelKey);

    // Records a change of the model key: marks the entry pending and keeps the converted
    // value under the journal key (an invalid value removes it).
    void changedValue(const QVariant &value, const QString &modelKey);
    // The changes recorded since the entry was made or read, by journal key (not saved).
    QVariantMap changedValues() const { return m_changes; }

    QVariantMap dictionary() const { return m_dictionary; }
    QVariant value(const QString &journalKey) const { return m_dictionary.value(journalKey); }
    // Stores a value as it is under a journal key; an invalid value removes it.
    void setValue(const QVariant &value, const QString &journalKey);
    // Goes up whenever any entry's calendar item is set, so that an index of entries by
    // item knows when to be made again. Main thread only.
    static quint64 calendarItemRevision();
    // Taken from one counter of all entries at every change of this one (made, set or read),
    // so that a journal finds the entries changed since it last saved. Main thread only.
    quint64 revision() const { return m_revision; }
    static quint64 lastRevision();
    // The calendar the entry goes to: the last element of "calendar".
    QString calendarIdentifier() const;

    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    QVariantMap m_dictionary;
    ChangeType m_changeType = JobEventModify;
    QString m_entityName;
    QVariantMap m_changes;
    bool m_changed = false;
    quint64 m_revision = 0;

    void touch();
};

using SyncRecordPtr = std::shared_ptr<SyncRecord>;
