/*
 * Keeps one shared set of held projects; ending the asking empties it, projects held by direct
 * calls included.
 */
#include "calendar/sync/FirstSyncHolds.h"

FirstSyncHolds &FirstSyncHolds::shared()
{
    static FirstSyncHolds holds;
    return holds;
}

void FirstSyncHolds::setAsking(bool asking)
{
    m_asking = asking;
    if (!asking)
        m_held.clear();
}

void FirstSyncHolds::changed(const QString &projectIdentifier)
{
    if (m_asking)
        hold(projectIdentifier);
}
