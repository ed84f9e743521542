#include "model/GroupRateHooks.h"

GroupRate::~GroupRate() = default;

namespace {
const GroupRateHooks g_defaultHooks;
const GroupRateHooks *g_currentHooks = nullptr;
} // namespace

const GroupRate *GroupRateHooks::groupRateForId(const QString &) const
{
    return nullptr;
}

const GroupRate *GroupRateHooks::defaultGroupRate() const
{
    return nullptr;
}

const GroupRateHooks &GroupRateHooks::current()
{
    return g_currentHooks ? *g_currentHooks : g_defaultHooks;
}

void GroupRateHooks::setCurrent(const GroupRateHooks *hooks)
{
    g_currentHooks = hooks;
}
