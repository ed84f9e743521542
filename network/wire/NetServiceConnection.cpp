/*
 * Runs the service's end of one client connection: receive cuts the transport's bytes into frames,
 * handle passes requests to the dispatch, and replies, pushes and pings join one outbox that feed
 * hands to the transport. A held entry stops feed until answer fills it, which keeps later frames
 * from overtaking a deferred reply. The outbox, its offset and its byte count must change
 * together, since the send limit is judged from them. Once close has run, nothing more is queued
 * or sent.
 */
#include "network/wire/NetServiceConnection.h"

#include "network/NetLogging.h"

QString NetRequestContext::clientId() const
{
    return connection ? connection->clientId() : QString();
}

// The dispatch is kept by reference, so it must outlive the connection; the transport is owned.
NetServiceConnection::NetServiceConnection(std::unique_ptr<NetTransport> transport, const NetServerDispatch &dispatch, QObject *parent)
    : QObject(parent)
    , m_transport(std::move(transport))
    , m_dispatch(dispatch)
{
    m_opened.start();
    connect(m_transport.get(), &NetTransport::received, this, &NetServiceConnection::receive);
    connect(m_transport.get(), &NetTransport::closed, this, [this] { close(QStringLiteral("closed by the client")); });
    connect(m_transport.get(), &NetTransport::progressed, this, [this] {
        // feed leaves a running timer alone, so without this stop progress would not count.
        // Stopped here, it starts afresh if bytes are still pending, and the client gets the full
        // stall time again.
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
    // The transport is a member and goes after this body has run; cut off here, its signals no
    // longer reach slots that use members already destroyed.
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
    // Set before the transport is closed: if that signals back into close, the guard above ends
    // the second call, so the first reason stands and closed is emitted once.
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

bool NetServiceConnection::mayQueueMore()
{
    // Judged on the whole frames that wait behind the one being handed on, before another
    // is queued: one large frame is no backlog, as it goes out as the socket drains, but
    // what piles up behind it is.
    const bool handingHead = !m_outbox.isEmpty() && !m_outbox.first().held;
    // With a 10 MiB head of which 4 MiB are handed on and a 3 MiB frame behind it, m_outboxBytes
    // is 9 MiB and waiting is 9 - (10 - 4) = 3 MiB.
    const qint64 waiting = handingHead ? m_outboxBytes - (m_outbox.first().bytes.size() - m_outboxOffset) : m_outboxBytes;
    // The size of the frame about to be queued does not count, only what waits already. The test
    // for more than zero lets a frame through an empty queue even with a limit of 0.
    if (waiting > 0 && waiting >= m_sendLimit) {
        qCWarning(lcNetServer).noquote() << "server: client" << m_clientId << "does not read what it is sent," << waiting << "bytes wait, dropping it";
        close(QStringLiteral("its send queue overflowed"));
        return false;
    }
    return true;
}

void NetServiceConnection::write(const NetFrame &frame, bool ping)
{
    if (!m_closed)
        queue(frame.encode(), ping);
}

void NetServiceConnection::queue(QByteArray bytes, bool ping)
{
    if (m_closed || !mayQueueMore())
        return;
    m_outboxBytes += bytes.size();
    m_outbox.append(Outgoing{std::move(bytes), false, 0, ping});
    feed();
}

void NetServiceConnection::feed()
{
    if (m_closed)
        return;
    constexpr qsizetype Slice = 256 * 1024;
    // The in-process transport delivers each write at once: frames go whole.
    const bool direct = m_transport->isDirect();
    while (!m_outbox.isEmpty() && !m_outbox.first().held && m_transport->pendingBytes() < SocketHighWater) {
        Outgoing &head = m_outbox.first();
        const qsizetype headSize = head.bytes.size();
        // A 600 KiB frame leaves as 256, 256 and 88 KiB, with the pending bytes checked before
        // each slice.
        const qsizetype length = direct ? headSize - m_outboxOffset : std::min(Slice, headSize - m_outboxOffset);
        const QByteArray slice = m_outboxOffset == 0 && length == headSize ? head.bytes : head.bytes.mid(m_outboxOffset, length);
        // All bookkeeping is done before the write, which can lead back into this object: a nested
        // feed or close then finds the outbox without the bytes being written. For the same reason
        // head must not be used after removeFirst.
        m_outboxOffset += length;
        m_outboxBytes -= length;
        m_handedTotal += length;
        if (m_outboxOffset == headSize) {
            if (head.ping)
                m_pingEnd = m_handedTotal;
            m_outbox.removeFirst();
            m_outboxOffset = 0;
        }
        m_transport->write(slice);
        if (m_closed)
            return;
    }
    notePingLeft();
    // Restarted only by progress: writing more to a client that takes nothing is no sign
    // of life. A place held for an answer being made is the service's wait, not the client's.
    if (m_transport->pendingBytes() == 0)
        m_stallTimer.stop();
    else if (!m_stallTimer.isActive())
        m_stallTimer.start(m_stallTimeout);
}

void NetServiceConnection::notePingLeft()
{
    // Handed total minus pending bytes is what has left the transport. With a ping ending at 5000
    // and 9000 bytes handed over, the clock starts once pending falls to 4000. An already valid
    // timer is not restarted.
    if (m_pingOutstanding && !m_pingLeft.isValid() && m_pingEnd >= 0 && m_handedTotal - m_transport->pendingBytes() >= m_pingEnd)
        m_pingLeft.start();
}

void NetServiceConnection::answer(qint64 requestId, const NetOutcome &outcome, Filtered filtered)
{
    if (m_closed || !mayQueueMore())
        return;
    const auto place
        = std::find_if(m_outbox.begin(), m_outbox.end(), [requestId](const Outgoing &outgoing) { return outgoing.held && outgoing.awaiting == requestId; });
    if (place == m_outbox.end())
        return;
    place->bytes = answerBytes(requestId, outcome, filtered);
    place->held = false;
    // A held place counts as zero bytes, so its size is added only now. If requests 5 and 6 are
    // both deferred and 6 is answered first, its reply still waits, as feed stops at the place of
    // 5.
    m_outboxBytes += place->bytes.size();
    feed();
}

QByteArray NetServiceConnection::answerBytes(qint64 requestId, const NetOutcome &outcome, Filtered filtered) const
{
    if (outcome.failed()) {
        qCInfo(lcNetServer).noquote() << "server:" << outcome.error;
        return NetFrame::errorReply(requestId, outcome.error).encode();
    }
    // Error replies have returned above and do not pass the filter.
    const bool filter = m_outgoingFilter && filtered == Filtered::No;
    return NetFrame::reply(requestId, filter ? m_outgoingFilter(outcome.result) : outcome.result).encode();
}

void NetServiceConnection::sendPush(const QString &operation, const QCborArray &arguments, qint64 answersRequest)
{
    if (m_held) {
        // Stored unfiltered; the filter runs only on a push that is sent.
        m_held->append({operation, arguments, answersRequest});
        return;
    }
    const QCborArray sent = m_outgoingFilter ? m_outgoingFilter(arguments).toArray() : arguments;
    // An id whose handler has returned, deferred or not, is no longer in m_serving, and the push
    // then goes out with 0, answering nothing.
    write(NetFrame::push(answersRequest > 0 && m_serving.contains(answersRequest) ? answersRequest : 0, operation, sent));
}

QList<NetServiceConnection::HeldPush> NetServiceConnection::takeHeldPushes()
{
    QList<HeldPush> held = m_held.value_or(QList<HeldPush>());
    m_held.reset();
    return held;
}

void NetServiceConnection::sendPing()
{
    if (m_pingOutstanding)
        return;
    // The ping's state is reset before the write, since a direct transport delivers at once and
    // the answer may clear the flag before write returns.
    m_pingOutstanding = true;
    m_pingLeft.invalidate();
    m_pingEnd = -1;
    write(NetFrame::ping(++m_pingNumber), true);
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
        // Unknown operations are let through to the dispatch; only known ones that are not open
        // get this refusal, and the connection stays up.
        if (m_clientId.isEmpty() && m_dispatch.isKnown(frame.operation) && m_dispatch.access(frame.operation) != NetAccess::Open) {
            write(NetFrame::errorReply(frame.id, QStringLiteral("%1 needs a registered client.").arg(frame.operation)));
            return;
        }
        // Kept alive across the handler: a handler may drop this very client.
        QPointer<NetServiceConnection> self(this);
        // Listed only while the handler runs, so that sendPush can tie a push to this request.
        // removeLast takes it off again, which needs nested requests to end in reverse order.
        m_serving.append(frame.id);
        NetRequestContext context{this, frame.id};
        const NetOutcome outcome = m_dispatch.dispatch(context, frame.operation, frame.arguments);
        if (!self)
            return;
        m_serving.removeLast();
        if (m_closed)
            return;
        if (context.deferred)
            m_outbox.append(Outgoing{QByteArray(), true, frame.id, false});
        else
            queue(answerBytes(frame.id, outcome, Filtered::No));
        return;
    }
    case NetFrame::Pong:
        // A pong to an earlier ping emits nothing, though receive has already taken it as a sign
        // of life.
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
