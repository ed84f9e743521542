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
    m_opened.start();
    connect(m_transport.get(), &NetTransport::received, this, &NetServiceConnection::receive);
    connect(m_transport.get(), &NetTransport::closed, this, [this] { close(QStringLiteral("closed by the client")); });
    connect(m_transport.get(), &NetTransport::progressed, this, [this] {
        m_stallTimer.stop();
        feed();
    });
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, [this] {
        qCWarning(lcNetServer).noquote() << "server: client" << m_clientId << peerDescription() << "took nothing of what it is sent for"
                                         << m_stallTimeout / 1000 << "s, dropping it";
        close(QStringLiteral("it stopped reading"));
    });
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
    m_stallTimer.stop();
    m_outbox.clear();
    m_outboxBytes = 0;
    m_transport->close();
    Q_EMIT closed(this, reason);
}

qint64 NetServiceConnection::backlog() const
{
    return m_outboxBytes + m_transport->pendingBytes();
}

void NetServiceConnection::write(const NetFrame &frame)
{
    if (m_closed)
        return;
    // Judged on the whole frames that wait behind the one being handed on, before this one
    // is queued: one large frame is no backlog, as it goes out as the socket drains, but
    // what piles up behind it is.
    const qint64 waiting = m_outbox.isEmpty() ? 0 : m_outboxBytes - (m_outbox.first().size() - m_outboxOffset);
    if (waiting > 0 && waiting >= m_sendLimit) {
        qCWarning(lcNetServer).noquote() << "server: client" << m_clientId << "does not read what it is sent," << waiting << "bytes wait, dropping it";
        close(QStringLiteral("its send queue overflowed"));
        return;
    }
    QByteArray bytes = frame.encode();
    m_queuedTotal += bytes.size();
    if (m_transport->isDirect()) {
        // Delivered before write() returns: nothing ever waits.
        m_transport->write(bytes);
        notePingLeft();
        return;
    }
    m_outboxBytes += bytes.size();
    m_outbox.append(std::move(bytes));
    feed();
}

void NetServiceConnection::feed()
{
    if (m_closed)
        return;
    constexpr qsizetype Slice = 256 * 1024;
    while (!m_outbox.isEmpty() && m_transport->pendingBytes() < SocketHighWater) {
        const qsizetype headSize = m_outbox.first().size();
        const qsizetype length = std::min(Slice, headSize - m_outboxOffset);
        const QByteArray slice = m_outboxOffset == 0 && length == headSize ? m_outbox.first() : m_outbox.first().mid(m_outboxOffset, length);
        m_outboxOffset += length;
        m_outboxBytes -= length;
        if (m_outboxOffset == headSize) {
            m_outbox.removeFirst();
            m_outboxOffset = 0;
        }
        m_transport->write(slice);
    }
    notePingLeft();
    // Restarted only by progress: writing more to a client that takes nothing is no sign
    // of life.
    if (backlog() == 0)
        m_stallTimer.stop();
    else if (!m_stallTimer.isActive())
        m_stallTimer.start(m_stallTimeout);
}

void NetServiceConnection::notePingLeft()
{
    if (m_pingOutstanding && !m_pingLeft.isValid() && m_queuedTotal - backlog() >= m_pingEnd)
        m_pingLeft.start();
}

void NetServiceConnection::answer(qint64 requestId, const NetOutcome &outcome)
{
    if (m_deferred.remove(requestId))
        writeAnswer(requestId, outcome);
}

void NetServiceConnection::writeAnswer(qint64 requestId, const NetOutcome &outcome)
{
    if (outcome.failed()) {
        qCInfo(lcNetServer).noquote() << "server:" << outcome.error;
        write(NetFrame::errorReply(requestId, outcome.error));
    } else {
        write(NetFrame::reply(requestId, m_outgoingFilter ? m_outgoingFilter(outcome.result) : outcome.result));
    }
}

void NetServiceConnection::sendPush(const QString &operation, const QCborArray &arguments, qint64 answersRequest)
{
    const QCborArray sent = m_outgoingFilter ? m_outgoingFilter(arguments).toArray() : arguments;
    write(NetFrame::push(answersRequest > 0 && m_serving.contains(answersRequest) ? answersRequest : 0, operation, sent));
}

void NetServiceConnection::sendPing()
{
    if (m_pingOutstanding)
        return;
    m_pingOutstanding = true;
    m_pingLeft.invalidate();
    const NetFrame ping = NetFrame::ping(++m_pingNumber);
    m_pingEnd = m_queuedTotal + ping.encode().size();
    write(ping);
}

bool NetServiceConnection::isPingOverdue(qint64 milliseconds)
{
    notePingLeft();
    return m_pingOutstanding && m_pingLeft.isValid() && m_pingLeft.elapsed() >= milliseconds;
}

void NetServiceConnection::readPending()
{
    if (!m_closed)
        m_transport->readPending();
}

void NetServiceConnection::receive(const QByteArray &bytes)
{
    m_reader.append(bytes);
    while (!m_closed) {
        std::optional<NetFrame> frame = m_reader.next();
        if (!frame)
            break;
        // Whatever the client sends shows it alive, a request queued before the ping's answer too.
        m_pingOutstanding = false;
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
        if (context.deferred)
            m_deferred.insert(frame.id);
        else
            writeAnswer(frame.id, outcome);
        return;
    }
    case NetFrame::Pong:
        if (frame.id == m_pingNumber)
            Q_EMIT pongReceived();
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
