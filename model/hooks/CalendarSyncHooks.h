#pragma once

#include "foundation/Hook.h"
#include "foundation/plist/Archivable.h"

#include <QString>
#include <QStringList>

// What the stored model asks of calendar synchronisation: the recurrence objects that
// job events keep. Calendar synchronisation installs its own hooks; the headless
// defaults know no recurrences.
class CalendarSyncHooks : public Hook<CalendarSyncHooks>
{
public:
    virtual ~CalendarSyncHooks() = default;

    // The recurrence registered under the identifier, or null.
    virtual ArchivablePtr recurrenceEventForId(const QString &identifier) const;
    // The archived class names of recurrence objects, allowed when job events decode
    // their recurrences.
    virtual QStringList recurrenceClassNames() const;
};
