#include "spec/ConnectionHooks.h"

#include "spec/Logging.h"

namespace {
const ConnectionHooks g_defaults;
const ConnectionHooks *g_current = nullptr;
}

QByteArray ConnectionHooks::jobEventsForProjectWithId(const QString &) const
{
    return {};
}

QByteArray ConnectionHooks::workJobEventsForProject(const QString &) const
{
    return {};
}

QByteArray ConnectionHooks::retainerJobEventsForProjectWithId(const QString &) const
{
    return {};
}

void ConnectionHooks::startTimerOnClientWithId(const QString &clientIdentifier) const
{
    qCWarning(lcSpec) << "no data service to start a timer of client" << clientIdentifier;
}

QByteArray ConnectionHooks::projectsForClient(const QString &) const
{
    return {};
}

QByteArray ConnectionHooks::clientSpecForId(const QString &) const
{
    return {};
}

void ConnectionHooks::toDoWithIdTakeValue(const QString &toDoIdentifier, const QVariant &, const QString &key,
                                          const QString &) const
{
    qCWarning(lcSpec) << "no data service to send the change of" << key << "of to-do" << toDoIdentifier;
}

const ConnectionHooks &ConnectionHooks::current()
{
    return g_current ? *g_current : g_defaults;
}

void ConnectionHooks::setCurrent(const ConnectionHooks *hooks)
{
    g_current = hooks;
}
