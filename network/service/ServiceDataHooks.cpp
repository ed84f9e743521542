/*
 * Answers the model from the stored settings and passes its refresh request to the service, if one
 * is present.
 */
#include "network/service/ServiceDataHooks.h"

#include "foundation/numbers/NumberVariant.h"
#include "foundation/settings/Defaults.h"
#include "network/service/ServerController.h"

ServiceDataHooks::ServiceDataHooks(ServerController *service)
    : m_service(service)
{
}

bool ServiceDataHooks::connectedUsersUseServerJobEvents() const
{
    return usersUseServerJobEvents();
}

void ServiceDataHooks::refreshClientsOfAllConnectedUsers() const
{
    // The QPointer becomes null once the service is destroyed, so a late call does nothing.
    if (m_service)
        m_service->refreshClientsOfAllConnectedUsers();
}

bool ServiceDataHooks::usersUseServerJobEvents()
{
    const QVariant state = Defaults::standard().objectForKey(QStringLiteral("usersUseCustomJobEventsState"));
    return isNumber(state) && state.toLongLong() == 1;
}
