#include "model/DataServiceHooks.h"

namespace {
const DataServiceHooks g_defaults;
const DataServiceHooks *g_current = nullptr;
} // namespace

bool DataServiceHooks::connectedUsersUseServerJobEvents() const
{
    return false;
}

void DataServiceHooks::refreshClientsOfAllConnectedUsers() const { }

const DataServiceHooks &DataServiceHooks::current()
{
    return g_current ? *g_current : g_defaults;
}

void DataServiceHooks::setCurrent(const DataServiceHooks *hooks)
{
    g_current = hooks;
}
