#pragma once

#include <QString>

// What the activities ask of the client list (the interface's client value objects, or
// the data service's stored clients). The owner installs its own hooks; without them
// the headless defaults below answer.
class ClientListHooks
{
public:
    virtual ~ClientListHooks() = default;

    // The name of the client with that identifier; empty by default.
    virtual QString clientName(const QString &clientIdentifier) const;

    // The hooks in use; never null. Installing nullptr restores the defaults. The caller
    // keeps ownership and removes its hooks before they die.
    static const ClientListHooks &current();
    static void setCurrent(const ClientListHooks *hooks);
};
