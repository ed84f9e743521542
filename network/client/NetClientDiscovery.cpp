/*
 * Finds services with a browser, resolves their addresses and logs in at one of them. Browser and
 * resolver signals drive it: a found service joins m_discoveredServices and starts resolving, its
 * addresses pass through the event loop to the login step, and a removed service is taken off the
 * list again. The name recorded after a successful login decides whether a later removal also ends
 * the connection. setIsConnected and isConnected keep late resolutions from starting a second
 * login.
 */
#include "network/client/NetClientController.h"

#include "foundation/net/NetService.h"
#include "foundation/net/NetServiceBrowser.h"
#include "network/NetLogging.h"
#include "network/service/ServerController.h"

// Finding the service on the local network: every service found is resolved, and the first
// one resolved while this client is not connected is logged in to.

namespace {

constexpr int ResolveTimeout = 60'000;

} // namespace

// May be called again: the browser and its handlers are made once, so a repeated search does not
// deliver a found service twice.
void NetClientController::setupBrowser()
{
    // Cleared first because isConnected answers true in the single-user edition, which would make
    // the resolve handler below ignore the services found.
    m_isSingleUserVersion = false;
    if (!m_serviceBrowser) {
        m_serviceBrowser = std::make_unique<NetServiceBrowser>();
        connect(m_serviceBrowser.get(), &NetServiceBrowser::serviceFound, this, [this](NetService *service, bool) { serviceFound(service); });
        connect(m_serviceBrowser.get(), &NetServiceBrowser::serviceRemoved, this,
                [this](const QString &name, const QString &, const QString &, bool) { serviceRemoved(name); });
        connect(m_serviceBrowser.get(), &NetServiceBrowser::didNotSearch, this, [this](const Error &error) {
            qCWarning(lcNetClient).noquote() << "client: There was an error in searching. Error Dictionary follows..." << error.localizedDescription();
            // Without a server found nothing else would happen: the user is told to type its address.
            if (!isConnected())
                connectionFailed({NetConnectFailure::Kind::NoDiscovery,
                                  QStringLiteral("Servers on this network cannot be looked for (%1). Type the name or the address of the computer "
                                                 "Juvo Server runs on.")
                                      .arg(error.localizedDescription())});
        });
    }
    setIsConnected(false);
    qCInfo(lcNetClient) << "client: We're about to start searching for services...";
    m_serviceBrowser->searchForServicesOfType(ServerController::ServiceType, QString());
}

void NetClientController::serviceFound(NetService *service)
{
    // Owned here; the browser stops its resolution when it stops.
    service->setParent(this);
    qCInfo(lcNetClient).noquote() << QStringLiteral("client: Found service named %1.").arg(service->name());
    m_discoveredServices.append(service);
    connect(service, &NetService::didResolveAddress, this, [this, service](const QList<NetService::Address> &addresses) {
        const QString name = service->name();
        if (isConnected()) {
            qCInfo(lcNetClient).noquote()
                << QStringLiteral("client: service %1 found but not going to try and resolve because we are already connected").arg(name);
            return;
        }
        // The queued call holds copies of the name and addresses, so it does not need the service
        // object to exist when it runs.
        qCInfo(lcNetClient).noquote() << QStringLiteral("client: Going to try to setup connection for %1.").arg(name);
        // Logging in may stop the browser, which must not happen inside its own callback.
        QMetaObject::invokeMethod(
            this, [this, name, addresses] { setupConnectionToServerWithNetService(name, addresses); }, Qt::QueuedConnection);
    });
    connect(service, &NetService::didNotResolve, this, [service](const Error &) {
        qCWarning(lcNetClient).noquote() << QStringLiteral("client: There was an error while attempting to resolve address for %1").arg(service->name());
    });
    qCInfo(lcNetClient).noquote() << QStringLiteral("client: Attempting to resolve address for %1...").arg(service->name());
    service->resolveWithTimeout(ResolveTimeout);
}

void NetClientController::serviceRemoved(const QString &name)
{
    // Walks from the end so that takeAt shifts just the entries already looked at: taking index 1
    // of three moves index 2 down, and the loop goes on at 0. Entries whose service was deleted
    // elsewhere are null and go too.
    for (qsizetype i = m_discoveredServices.size() - 1; i >= 0; --i) {
        if (!m_discoveredServices.at(i) || m_discoveredServices.at(i)->name() == name) {
            if (NetService *service = m_discoveredServices.takeAt(i))
                service->deleteLater();
        }
    }
    // Another server leaving the network leaves this client's connection alone.
    if (name != m_connectedServiceName)
        return;
    qCWarning(lcNetClient).noquote() << QStringLiteral("we lost our connection from server:%1").arg(name);
    retireConnection();
    setIsConnected(false);
    if (m_discoveredServices.isEmpty())
        emptyClientList();
}

bool NetClientController::setupConnectionToServerWithNetService(const QString &name, const QList<QPair<QHostAddress, quint16>> &addresses)
{
    if (m_connection && m_isConnected) {
        // A check that fails or goes unanswered counts as a dead connection, which is retired
        // before the new login.
        if (server().validConnection().valueOr(false))
            return true;
        qCInfo(lcNetClient) << "Client: not connected, dumping current connection, going to try and reslove new service";
        retireConnection();
    }
    // The first IPv4 address decides. Given an IPv6 address and two IPv4 ones, the second entry is
    // tried, and if that login fails the answer is false without trying the third.
    for (const QPair<QHostAddress, quint16> &address : addresses) {
        if (address.first.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (!createConnectionWithPort(address.second, address.first.toString(), name))
            return false;
        // Recorded after the login, so serviceRemoved compares against a service this client
        // really got into.
        m_connectedServiceName = name;
        return true;
    }
    return false;
}

void NetClientController::stopBrowsing()
{
    if (m_serviceBrowser)
        m_serviceBrowser->stop();
    // Services are deleted from the event loop, since a signal of one of them may be on the stack;
    // clearing the list drops the pointers at once.
    for (const QPointer<NetService> &service : std::as_const(m_discoveredServices)) {
        if (service)
            service->deleteLater();
    }
    m_discoveredServices.clear();
}
