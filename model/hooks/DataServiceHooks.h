#pragma once

#include "foundation/Hook.h"

// What the stored model asks of the data service's administration. The data service
// installs its own hooks; without them the headless defaults below answer.
class DataServiceHooks : public Hook<DataServiceHooks>
{
public:
    virtual ~DataServiceHooks() = default;

    // Whether connected users use the server's job event presets (an administration
    // option); off by default.
    virtual bool connectedUsersUseServerJobEvents() const;

    // Sends every connected user the list of clients again, after the stored clients
    // changed outside a request (shown flags, address-book changes); nothing by default.
    virtual void refreshClientsOfAllConnectedUsers() const;
};
