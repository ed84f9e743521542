#include "spec/calendar/SyncRecord.h"

SyncRecord::SyncRecord(const QString &identifier, ChangeType changeType)
    : m_identifier(identifier)
    , m_changeType(changeType)
{
}
