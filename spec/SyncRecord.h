#pragma once

#include <QString>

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

private:
    QString m_identifier;
    ChangeType m_changeType;
};

using SyncRecordPtr = std::shared_ptr<SyncRecord>;
