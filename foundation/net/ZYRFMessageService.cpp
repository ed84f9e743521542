/*
 * Listens on an IPv4 port chosen by the system, publishes that port through NetService and wraps
 * each accepted socket in a ZYRFMessageServiceConnection. Those connections call back into
 * processMessage for the reply. A name collision can restart the whole sequence under another
 * name; other publishing errors tear it down and reach recievedError.
 */
#include "foundation/net/ZYRFMessageService.h"

#include "foundation/Logging.h"
#include "foundation/net/NetService.h"
#include "foundation/net/ZYRFMessageServiceConnection.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

ZYRFMessageService::ZYRFMessageService(const QString &serviceIdentifier, const QString &name, QObject *parent)
    : QObject(parent)
    , m_serviceIdentifyer(serviceIdentifier)
    , m_serviceName(name)
{
}

ZYRFMessageService::~ZYRFMessageService()
{
    dropSocketAndService();
}

QString ZYRFMessageService::serviceType() const
{
    return u"_%1%2"_s.arg(m_serviceIdentifyer, u"._tcp."_s);
}

bool ZYRFMessageService::makeListeningSocket()
{
    if (m_listeningSocket)
        return true;
    auto *server = new QTcpServer(this);
    server->setListenBacklogSize(1);
    // Port 0 lets the system pick a free port, which m_chosenPort then records for publishing.
    if (!server->listen(QHostAddress::AnyIPv4, 0) || server->serverPort() == 0) {
        qCWarning(lcFoundation) << "message service cannot listen:" << server->errorString();
        delete server;
        return false;
    }
    m_listeningSocket = server;
    m_chosenPort = server->serverPort();
    return true;
}

void ZYRFMessageService::startService()
{
    if (!makeListeningSocket())
        return;
    if (!m_netService) {
        m_netService = new NetService(QString(), serviceType(), m_serviceName, m_chosenPort, this);
        connect(m_netService, &NetService::didPublish, this, &ZYRFMessageService::serviceDidStart);
        connect(m_netService, &NetService::didNotPublish, this, &ZYRFMessageService::publishFailed);
        // The pointer is cleared before serviceDidStop, so an override may call startService and
        // get a new NetService. Deletion waits because this runs inside the old one's signal.
        connect(m_netService, &NetService::didStop, this, [this] {
            if (m_netService)
                m_netService->deleteLater();
            m_netService = nullptr;
            serviceDidStop();
        });
    }
    // A repeated startService keeps the same socket; the unique connection stops acceptConnections
    // from being attached twice.
    connect(m_listeningSocket, &QTcpServer::newConnection, this, &ZYRFMessageService::acceptConnections, Qt::UniqueConnection);
    m_netService->publish();
}

void ZYRFMessageService::acceptConnections()
{
    // One signal may stand for several connections. The socket is tested on each pass because a
    // new connection reads at once, and its processMessage may stop the service.
    while (m_listeningSocket && m_listeningSocket->hasPendingConnections()) {
        QTcpSocket *socket = m_listeningSocket->nextPendingConnection();
        // The connection is a child of this service and deletes itself. It takes the key and
        // time-out now, so later setters affect later connections.
        new ZYRFMessageServiceConnection(socket, this, m_key, m_readTimeoutMilliseconds);
    }
}

void ZYRFMessageService::publishFailed(const Error &error)
{
    if (error.domain() == Error::Domain::NetServices && error.code() == Error::NetServicesCollision) {
        const std::optional<QString> other = serviceNameInUse(m_serviceName);
        // If "A" collides and the override returns "B", all is rebuilt as "B", on a newly chosen
        // port. Returning "A" again would collide again, so it is reported as an error.
        if (other && *other != m_serviceName) {
            m_serviceName = *other;
            dropSocketAndService();
            startService();
            return;
        }
    }
    dropSocketAndService();
    recievedError(error);
}

void ZYRFMessageService::stopService()
{
    // The didStop handler releases the NetService and calls serviceDidStop.
    if (m_netService)
        m_netService->stop();
    if (m_listeningSocket) {
        m_listeningSocket->close();
        m_listeningSocket->deleteLater();
        m_listeningSocket = nullptr;
    }
}

void ZYRFMessageService::dropSocketAndService()
{
    if (m_netService) {
        // Disconnected first, so this teardown does not call serviceDidStop, neither on a restart
        // nor from the destructor.
        m_netService->disconnect(this);
        m_netService->deleteLater();
        m_netService = nullptr;
    }
    if (m_listeningSocket) {
        m_listeningSocket->close();
        m_listeningSocket->deleteLater();
        m_listeningSocket = nullptr;
    }
}

std::optional<ZYRFMessage> ZYRFMessageService::processMessage(const ZYRFMessage &, std::optional<Error> *)
{
    // With neither reply nor error, the connection closes without writing anything.
    return std::nullopt;
}

std::optional<QString> ZYRFMessageService::serviceNameInUse(const QString &)
{
    return std::nullopt;
}

void ZYRFMessageService::serviceDidStart() { }

void ZYRFMessageService::serviceDidStop() { }

void ZYRFMessageService::recievedError(const Error &) { }
