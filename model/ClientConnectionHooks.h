#pragma once

#include "foundation/Hook.h"

#include <QString>
#include <QVariant>

// What the activities send to the data service through the client connection. The
// connection installs its own hooks; without them the headless defaults below answer.
class ClientConnectionHooks : public Hook<ClientConnectionHooks>
{
public:
    virtual ~ClientConnectionHooks() = default;

    // Sends a generic edit of an account activity of a client; false when it was not
    // sent (the default: there is no connection).
    virtual bool accountActivityWithId(const QString &activityIdentifier, const QVariant &value, const QString &key, const QString &clientIdentifier) const;
};
