/*
 * Answers no to server presets and ignores requests to refresh clients.
 */
#include "model/hooks/DataServiceHooks.h"

bool DataServiceHooks::connectedUsersUseServerJobEvents() const
{
    return false;
}

void DataServiceHooks::refreshClientsOfAllConnectedUsers() const { }
