#pragma once

#include "model/hooks/DataServiceHooks.h"

#include <QPointer>

class ServerController;

// What the stored model asks of the data service, answered by the service of this process:
// the presets option as the administrator set it, and the client list sent again to every
// client connected to that service. Both programs install one for the service they host.
class ServiceDataHooks : public DataServiceHooks
{
public:
    // Without a service the client list goes nowhere.
    explicit ServiceDataHooks(ServerController *service = nullptr);

    bool connectedUsersUseServerJobEvents() const override;
    void refreshClientsOfAllConnectedUsers() const override;

    // The administrator's option "usersUseCustomJobEventsState": on only when it is 1.
    static bool usersUseServerJobEvents();

private:
    QPointer<ServerController> m_service;
};
