#pragma once

#include "foundation/plist/Archivable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// The repeat rule of a job event taken from a repeating calendar event: every so many
// days, weeks, months or years, a number of times or up to a date. The job events the
// rule makes are listed by the job event that owns it, so that they can be made again
// when the rule changes.
class RecurrenceEvent : public Archivable
{
public:
    // A rule with a new identifier that repeats nothing.
    RecurrenceEvent();

    static std::shared_ptr<RecurrenceEvent> initWithSyncRecord(const QVariantMap &record);
    // The identifier is the record's "recordIdentifier"; every other key names a field.
    // A key no field has, or a value not of its field's kind, is logged and skipped.
    void setValuesFromSyncRecord(const QVariantMap &record);

    // Occurrences including the first; 0 when the rule ends at a date.
    qint64 count() const { return m_count; }
    void setCount(qint64 count) { m_count = count; }
    qint64 interval() const { return m_interval; }
    void setInterval(qint64 interval) { m_interval = interval; }
    // "daily", "weekly", "monthly" or "yearly".
    QString frequency() const { return m_frequency; }
    void setFrequency(const QString &frequency) { m_frequency = frequency; }
    QDateTime until() const { return m_until; }
    void setUntil(const QDateTime &until) { m_until = until; }
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    // The job events the rule belongs to; the last is its owner.
    QStringList owner() const { return m_owner; }
    void setOwner(const QStringList &owner) { m_owner = owner; }

    // The rules change sets name, by identifier.
    static void addRecurrenceEvent(const std::shared_ptr<RecurrenceEvent> &rule);
    static std::shared_ptr<RecurrenceEvent> recurrenceEventForId(const QString &identifier);
    static void removeAllRecurrenceEvents();

    static void registerArchiveClass();
    // The class name archives write.
    static QString archiveName();
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    // Reads the values strictly, and gives the rule a new identifier: a decoded rule
    // never keeps its archived one.
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    // False when the value is not of the field's kind.
    bool setField(const QString &key, const QVariant &value);

    qint64 m_count = 0;
    qint64 m_interval = 0;
    QString m_frequency;
    QDateTime m_until;
    QString m_uniqueIdentifier;
    QStringList m_owner;
};

using RecurrenceEventPtr = std::shared_ptr<RecurrenceEvent>;
