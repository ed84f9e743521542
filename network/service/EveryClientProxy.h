#pragma once

#include "model/clients/ClientGroup.h"
#include "network/service/ServerController.h"
#include "network/service/ServerRequestLookups.h"

#include <QList>

// Whether the users of the service see the client and what it holds: in process its one
// user sees every client, on the network the workgroup sees the entries of the list made
// available to it. A group travels whole in the lists it is sent with, so its members are
// seen with it, whatever their own flags say.
inline bool usersSeeClient(const ServerController &service, const ClientListEntry &client)
{
    if (service.isSingleUserVersion())
        return true;
    const auto *member = dynamic_cast<const Client *>(&client);
    const ClientGroup *group = member ? member->parent() : nullptr;
    return group ? group->clientAvailable() : client.clientAvailable();
}

// A change's pushes to the requester and to every other connected client whose user sees
// the client it belongs to, so that each one's lists follow it whoever made it. Only the
// requester's push may answer its request; each connection takes out of what it sends the
// figures its user's rules hide.
class EveryClientProxy
{
public:
    enum class Answering { Request, Nothing };

    EveryClientProxy(const ServerController &service, const NetRequestContext &context, const QString &clientIdentifier,
                     Answering answering = Answering::Request)
        : EveryClientProxy(service, context, clientIdentifier, answering, true)
    {
    }

    // The same pushes to the others alone, for a change whose requester is told otherwise
    // or holds it already.
    static EveryClientProxy others(const ServerController &service, const NetRequestContext &context, const QString &clientIdentifier)
    {
        return EveryClientProxy(service, context, clientIdentifier, Answering::Nothing, false);
    }

#define JUVO_NET_EVERY_CLIENT_STUB(name, wire, access, R, ...)                                                                                                 \
    template<typename... Args>                                                                                                                                 \
    void name(const Args &...arguments) const                                                                                                                  \
    {                                                                                                                                                          \
        for (const NetClientProxy &proxy : m_proxies)                                                                                                          \
            proxy.name(arguments...);                                                                                                                          \
    }
    JUVO_NET_CLIENT_OPERATIONS(JUVO_NET_EVERY_CLIENT_STUB)
#undef JUVO_NET_EVERY_CLIENT_STUB

private:
    EveryClientProxy(const ServerController &service, const NetRequestContext &context, const QString &clientIdentifier, Answering answering,
                     bool withRequester)
    {
        const ClientPtr owner = requestedClient(clientIdentifier);
        const bool seen = owner ? usersSeeClient(service, *owner) : service.isSingleUserVersion();
        for (const ServerController::ConnectedClient &client : service.connectedClients()) {
            if (context.connection && client.proxy.connection() == context.connection) {
                if (withRequester)
                    m_proxies.append(answering == Answering::Request ? client.proxy.answering(context) : client.proxy);
            } else if (seen) {
                m_proxies.append(client.proxy);
            }
        }
    }

    QList<NetClientProxy> m_proxies;
};
