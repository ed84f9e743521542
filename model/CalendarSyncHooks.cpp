#include "model/CalendarSyncHooks.h"

namespace {
const CalendarSyncHooks g_defaults;
const CalendarSyncHooks *g_current = nullptr;
} // namespace

ArchivablePtr CalendarSyncHooks::recurrenceEventForId(const QString &) const
{
    return nullptr;
}

QStringList CalendarSyncHooks::recurrenceClassNames() const
{
    return {};
}

const CalendarSyncHooks &CalendarSyncHooks::current()
{
    return g_current ? *g_current : g_defaults;
}

void CalendarSyncHooks::setCurrent(const CalendarSyncHooks *hooks)
{
    g_current = hooks;
}
