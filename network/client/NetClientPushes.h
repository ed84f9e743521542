#pragma once

#include "network/wire/NetClientConnection.h"

#include <QString>

// The client's handlers of the service's pushes: each unpacks its payload and hands it to
// the pane that keeps the list (NetClientReceivers.h). The permission pushes are
// NetClientController's own. `requestAllClients` is what the push of that name runs;
// `clientName` names this client in the log.
class NetClientPushes
{
public:
    struct Callbacks
    {
        std::function<bool()> requestAllClients;
        QString clientName;
    };

    static void install(NetPushDispatch &dispatch, Callbacks callbacks);

    // Posted when the service changed an archived invoice; the user information holds the
    // pushed data under the same name.
    static const QString ArchivedInvoiceChanged; // "archivedInvoiceChanged"

    // The delays before a pushed change reaches its pane, so the push returns first.
    static constexpr int SelectionDelay = 10;
    static constexpr int AccountActivityDelay = 10;
    static constexpr int RefreshDelay = 100;
};
