/*
 * Answers null for any identifier and names no recurrence classes.
 */
#include "model/hooks/CalendarSyncHooks.h"

ArchivablePtr CalendarSyncHooks::recurrenceEventForId(const QString &) const
{
    return nullptr;
}

QStringList CalendarSyncHooks::recurrenceClassNames() const
{
    return {};
}
