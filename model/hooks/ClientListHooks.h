#pragma once

#include "foundation/Hook.h"

#include <QString>

// What the activities ask of the client list (the interface's client value objects, or
// the data service's stored clients). The owner installs its own hooks; without them
// the headless defaults below answer.
class ClientListHooks : public Hook<ClientListHooks>
{
public:
    virtual ~ClientListHooks() = default;

    // The name of the client with that identifier; empty by default.
    virtual QString clientName(const QString &clientIdentifier) const;
};
