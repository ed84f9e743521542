#include "model/ClientListHooks.h"

namespace {
const ClientListHooks g_defaults;
const ClientListHooks *g_current = nullptr;
} // namespace

QString ClientListHooks::clientName(const QString &) const
{
    return {};
}

const ClientListHooks &ClientListHooks::current()
{
    return g_current ? *g_current : g_defaults;
}

void ClientListHooks::setCurrent(const ClientListHooks *hooks)
{
    g_current = hooks;
}
