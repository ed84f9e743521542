/*
 * Knows no rate group, so both lookups return null and callers must check for it.
 */
#include "model/hooks/GroupRateHooks.h"

GroupRate::~GroupRate() = default;

const GroupRate *GroupRateHooks::groupRateForId(const QString &) const
{
    return nullptr;
}

const GroupRate *GroupRateHooks::defaultGroupRate() const
{
    return nullptr;
}
