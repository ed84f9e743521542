/*
 * Gives callers a blocking request over a transport that delivers bytes through signals. call()
 * writes a request and runs a local event loop; receive() cuts the bytes into frames, and handle()
 * files replies by request id or runs push handlers, then emits frameHandled to wake the waits.
 * Waits can nest, because a push handler may call() again. An id stays in m_waiting until its
 * reply comes, the connection is lost or its call ends on that loss, and lose() ends the
 * connection for good.
 */
#include "network/wire/NetClientConnection.h"

#include "network/NetLogging.h"
#include "network/wire/NetClientProtocal.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

NetClientConnection::NetClientConnection(std::unique_ptr<NetTransport> transport, QObject *parent)
    : QObject(parent)
    , m_transport(std::move(transport))
    , m_pushes(NetClientOps::all)
{
    connect(m_transport.get(), &NetTransport::received, this, &NetClientConnection::receive);
    connect(m_transport.get(), &NetTransport::closed, this, [this] { lose(QStringLiteral("The connection to the service was closed.")); });
}

NetClientConnection::~NetClientConnection()
{
    // The transport is destroyed after this body, and a signal it sent then would reach an object
    // already partly taken down.
    m_transport->disconnect(this);
}

bool NetClientConnection::isConnected() const
{
    // m_lostReason is also the flag for a lost connection: it is never cleared, so a lost
    // connection does not come back.
    return m_lostReason.isEmpty() && m_transport->isOpen();
}

void NetClientConnection::close()
{
    m_transport->close();
}

void NetClientConnection::lose(const QString &reason)
{
    // The first reason stands, and disconnected() goes out once, though closing and a broken
    // stream may both lead here.
    if (!m_lostReason.isEmpty())
        return;
    m_lostReason = reason;
    // No reply comes any more: nothing is kept for the requests sent.
    m_waiting.clear();
    // m_replies is kept: a call whose reply was read before the loss still finds it and returns
    // it.
    m_abandoned.clear();
    qCInfo(lcNetClient).noquote() << "client:" << reason;
    Q_EMIT disconnected();
    // No further frame will wake the loops in call(), so this does; they then see that the
    // connection is gone.
    Q_EMIT frameHandled();
}

NetOutcome NetClientConnection::call(const QString &operation, const QCborArray &arguments)
{
    if (!isConnected())
        return NetOutcome::noAnswer(m_lostReason.isEmpty() ? QStringLiteral("Not connected to the service.") : m_lostReason);
    // Ids start at 1, which leaves 0 for a push that belongs to no request.
    const qint64 id = ++m_lastId;
    // Entered before the write, so that a reply arriving while the request is being written is
    // already known.
    m_waiting.insert(id, {operation, arguments});
    Q_EMIT requestSent(operation);
    m_transport->write(NetFrame::request(id, operation, arguments).encode());
    // What runs during the wait may let the connection go (a quit does): the wait then
    // ends at once and reads nothing of it.
    const QPointer<NetClientConnection> self(this);
    QElapsedTimer elapsed;
    elapsed.start();
    // Each frame handled ends one turn, whichever request it was for. If request 1 waits and a
    // push handler sends request 2, a reply to 1 read by the inner wait stays in m_replies; the
    // inner wait goes on until 2 is answered, and the outer one then finds its reply.
    while (!m_replies.contains(id)) {
        if (!isConnected()) {
            m_pushAnswers.remove(id);
            m_waiting.remove(id);
            m_abandoned.remove(id);
            return NetOutcome::noAnswer(m_lostReason.isEmpty() ? QStringLiteral("The connection to the service was lost.") : m_lostReason);
        }
        // The time-out covers the whole wait and does not start again with each frame: with 30000
        // ms allowed and 12000 gone, the next turn gets 18000.
        const qint64 left = m_replyTimeout - elapsed.elapsed();
        if (left <= 0) {
            abandon(id);
            qCWarning(lcNetClient).noquote() << "client: no answer to" << operation << "in time";
            return NetOutcome::noAnswer(QStringLiteral("The service did not answer %1 in time.").arg(operation));
        }
        QEventLoop loop;
        connect(this, &NetClientConnection::frameHandled, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a timer still pending goes with it at the end
        // of the turn.
        QTimer::singleShot(left, &loop, &QEventLoop::quit);
        // After the program's quit no loop of this thread runs any more (exec answers -1
        // at once): waiting on would only spin until the time-out.
        const bool quitting = loop.exec() == -1;
        // Must come before any member is touched, as the object may have been deleted inside the
        // loop.
        if (!self)
            return NetOutcome::noAnswer(QStringLiteral("The connection to the service was closed while waiting for %1.").arg(operation));
        if (quitting && !m_replies.contains(id)) {
            abandon(id);
            qCInfo(lcNetClient).noquote() << "client: the program quit while waiting for" << operation;
            return NetOutcome::noAnswer(QStringLiteral("The request %1 was cancelled: the program is quitting.").arg(operation));
        }
    }
    NetOutcome outcome = m_replies.take(id);
    // A push bearing this request's id was handled here before the reply came; its handler's
    // result replaces the reply's own. A refusal keeps its error, and the handler's result is
    // dropped.
    if (m_pushAnswers.contains(id)) {
        const QCborValue answer = m_pushAnswers.take(id);
        if (!outcome.failed())
            outcome.result = answer;
    }
    return outcome;
}

void NetClientConnection::abandon(qint64 id)
{
    // The request stays in m_waiting on purpose: handle() needs the entry to recognise the late
    // reply, and awaitsLateAnswer() is true until then.
    m_pushAnswers.remove(id);
    if (m_waiting.contains(id))
        m_abandoned.insert(id);
}

void NetClientConnection::receive(const QByteArray &bytes)
{
    // The bytes may end in the middle of a frame or hold several, so the reader keeps the rest and
    // the loop takes out each complete frame.
    m_reader.append(bytes);
    while (std::optional<NetFrame> frame = m_reader.next())
        handle(std::move(*frame));
    if (m_reader.isBroken()) {
        qCWarning(lcNetClient).noquote() << "client: closing the connection:" << m_reader.error();
        close();
        lose(m_reader.error());
    }
}

void NetClientConnection::handle(NetFrame &&frame)
{
    switch (frame.kind) {
    case NetFrame::Reply:
    case NetFrame::ErrorReply: {
        const auto found = m_waiting.constFind(frame.id);
        if (found == m_waiting.cend()) {
            qCWarning(lcNetClient) << "client: ignoring a reply to no request sent, numbered" << frame.id;
            break;
        }
        // Copied before the erase, which invalidates the iterator; the operation and arguments are
        // still needed for frameRead.
        const auto request = *found;
        m_waiting.erase(found);
        // A late reply is logged and not stored, since no call would ever take it out of
        // m_replies.
        if (m_abandoned.remove(frame.id))
            qCInfo(lcNetClient).noquote() << "client: the answer to" << request.first << "came after its wait ended";
        else if (frame.kind == NetFrame::Reply)
            m_replies.insert(frame.id, NetOutcome{frame.result, {}});
        else
            m_replies.insert(frame.id, NetOutcome::failure(frame.error.isEmpty() ? QStringLiteral("The service refused the request.") : frame.error));
        Q_EMIT frameRead(true, request.first, request.second);
        break;
    }
    case NetFrame::Push: {
        Q_EMIT frameRead(false, frame.operation, frame.arguments);
        NetPushContext context{this};
        // The handler runs to its end here, including any request it sends, before this frame
        // counts as handled.
        const NetOutcome outcome = m_pushes.dispatch(context, frame.operation, frame.arguments);
        if (outcome.failed()) {
            qCWarning(lcNetClient).noquote() << "client:" << outcome.error;
            Q_EMIT pushRefused(frame.operation, outcome.error);
        } else if (frame.id > 0 && m_waiting.contains(frame.id) && !m_abandoned.contains(frame.id)) {
            // Kept only while the request named by the push still has a caller waiting; otherwise
            // nobody would collect the result.
            m_pushAnswers.insert(frame.id, outcome.result);
        }
        break;
    }
    case NetFrame::Ping:
        m_transport->write(NetFrame::pong(frame.id).encode());
        break;
    case NetFrame::Request:
    case NetFrame::Pong:
        qCWarning(lcNetClient) << "client: ignoring a frame the service does not send, of kind" << int(frame.kind);
        break;
    }
    // Sent last, when the reply or push result is already stored, so that a woken wait finds it.
    // Pings and ignored frames wake the waits too, which then simply go round again.
    Q_EMIT frameHandled();
}

// One text for the request stubs that the header's macro generates; they return it when the proxy
// has no connection.
QString NetServerProxy::notConnected()
{
    return QStringLiteral("Not connected to the service.");
}
