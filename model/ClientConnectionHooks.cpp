#include "model/ClientConnectionHooks.h"

#include "model/Logging.h"

namespace {
const ClientConnectionHooks g_defaults;
const ClientConnectionHooks *g_current = nullptr;
} // namespace

bool ClientConnectionHooks::accountActivityWithId(const QString &activityIdentifier, const QVariant &, const QString &key, const QString &) const
{
    qCInfo(lcModel).noquote() << "no connection to send" << key << "of" << activityIdentifier;
    return false;
}

const ClientConnectionHooks &ClientConnectionHooks::current()
{
    return g_current ? *g_current : g_defaults;
}

void ClientConnectionHooks::setCurrent(const ClientConnectionHooks *hooks)
{
    g_current = hooks;
}
