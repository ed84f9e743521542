#include "network/wire/NetServiceConnection.h"

#include "network/NetLogging.h"

QString NetRequestContext::clientId() const
{
    return connection ? connection->clientId() : QString();
}

NetServiceConnection::NetServiceConnection(std::unique_ptr<NetTransport> transport, const NetServerDispatch &dispatch, QObject *parent)
    : QObject(parent)
    , m_transport(std::move(transport))
    , m_dispatch(dispatch)
{
    connect(m_transport.get(), &NetTransport::received, this, &NetServiceConnection::receive);
    connect(m_transport.get(), &NetTransport::closed, this, [this] { close(QStringLiteral("closed by the client")); });
}

NetServiceConnection::~NetServiceConnection()
{
    m_transport->disconnect(this);
}

void NetServiceConnection::setClientId(const QString &clientId)
{
    m_clientId = clientId;
    m_reader.setLimit(clientId.isEmpty() ? NetFrameReader::UnregisteredLimit : NetFrameReader::DefaultLimit);
}

void NetServiceConnection::close(const QString &reason)
{
    if (m_closed)
        return;
    m_closed = true;
    m_transport->close();
    Q_EMIT closed(this, reason);
}

void NetServiceConnection::write(const NetFrame &frame)
{
    if (m_closed)
        return;
    m_transport->write(frame.encode());
    if (m_transport->pendingBytes() > m_sendLimit) {
        qCWarning(lcNetServer).noquote() << "server: client" << m_clientId << "does not read what it is sent, dropping it";
        close(QStringLiteral("its send queue overflowed"));
    }
}

void NetServiceConnection::sendPush(const QString &operation, const QCborArray &arguments, bool answersRequest)
{
    const QCborArray sent = m_outgoingFilter ? m_outgoingFilter(arguments).toArray() : arguments;
    write(NetFrame::push(answersRequest && !m_serving.isEmpty() ? m_serving.last() : 0, operation, sent));
}

void NetServiceConnection::sendPing()
{
    if (m_pingOutstanding)
        return;
    m_pingOutstanding = true;
    m_pingSent.start();
    write(NetFrame::ping(++m_pingNumber));
}

bool NetServiceConnection::isPingOverdue(qint64 milliseconds) const
{
    return m_pingOutstanding && m_pingSent.elapsed() >= milliseconds;
}

void NetServiceConnection::receive(const QByteArray &bytes)
{
    m_reader.append(bytes);
    while (!m_closed) {
        std::optional<NetFrame> frame = m_reader.next();
        if (!frame)
            break;
        handle(std::move(*frame));
    }
    if (m_reader.isBroken() && !m_closed) {
        qCWarning(lcNetServer).noquote() << "server: closing the connection of" << peerDescription() << "-" << m_reader.error();
        close(m_reader.error());
    }
}

void NetServiceConnection::handle(NetFrame &&frame)
{
    switch (frame.kind) {
    case NetFrame::Request: {
        if (m_clientId.isEmpty() && m_dispatch.isKnown(frame.operation) && m_dispatch.access(frame.operation) != NetAccess::Open) {
            write(NetFrame::errorReply(frame.id, QStringLiteral("%1 needs a registered client.").arg(frame.operation)));
            return;
        }
        // Kept alive across the handler: a handler may drop this very client.
        QPointer<NetServiceConnection> self(this);
        m_serving.append(frame.id);
        NetRequestContext context{this, frame.id};
        const NetOutcome outcome = m_dispatch.dispatch(context, frame.operation, frame.arguments);
        if (!self)
            return;
        m_serving.removeLast();
        if (outcome.failed()) {
            qCInfo(lcNetServer).noquote() << "server:" << outcome.error;
            write(NetFrame::errorReply(frame.id, outcome.error));
        } else {
            write(NetFrame::reply(frame.id, m_outgoingFilter ? m_outgoingFilter(outcome.result) : outcome.result));
        }
        return;
    }
    case NetFrame::Pong:
        if (frame.id == m_pingNumber) {
            m_pingOutstanding = false;
            Q_EMIT pongReceived();
        }
        return;
    case NetFrame::Reply:
    case NetFrame::ErrorReply:
    case NetFrame::Push:
    case NetFrame::Ping:
        qCWarning(lcNetServer).noquote() << "server: closing the connection of" << peerDescription() << "- it sent a frame of kind" << int(frame.kind);
        close(QStringLiteral("it sent a frame a client does not send"));
        return;
    }
}
