#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// A pending local change in the calendar journal: what happened to one job event or
// to-do since the last synchronisation.
class SyncRecord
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

    SyncRecord(const QString &identifier, ChangeType changeType);

    // The identifier of the job event or to-do.
    QString identifier() const { return m_identifier; }
    ChangeType changeType() const { return m_changeType; }
    void setChangeType(ChangeType changeType) { m_changeType = changeType; }

    // What a synchronisation pass needs to replay the change: changed values by key,
    // and the record's own entries (the calendar identifier under "calendar").
    void changedValue(const QVariant &value, const QString &key) { m_changedValues.insert(key, value); }
    QVariantMap changedValues() const { return m_changedValues; }
    void setValue(const QVariant &value, const QString &key) { m_values.insert(key, value); }
    QVariant value(const QString &key) const { return m_values.value(key); }

private:
    QString m_identifier;
    ChangeType m_changeType;
    QVariantMap m_changedValues;
    QVariantMap m_values;
};

using SyncRecordPtr = std::shared_ptr<SyncRecord>;
