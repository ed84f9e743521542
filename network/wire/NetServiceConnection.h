#pragma once

#include "network/wire/NetClientProtocal.h"
#include "network/wire/NetFrame.h"
#include "network/wire/NetOperation.h"
#include "network/wire/NetTransport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

#include <memory>
#include <optional>

class NetServiceConnection;

// What a request handler knows of its request: the connection it came on, which carries
// the requester's identity (the client id it registered with).
struct NetRequestContext
{
    NetServiceConnection *connection = nullptr;
    qint64 requestId = 0;
    // Set by a handler that answers later, through NetServiceConnection::answer; what it
    // returns is then not sent. The answer keeps the request's place in what the client
    // is sent: nothing written to it after the request overtakes the answer.
    bool deferred = false;

    QString clientId() const;
    void defer() { deferred = true; }
};
using NetServerDispatch = NetDispatch<NetRequestContext>;

// The service's end of one client's connection. Requests are served as they arrive, one at
// a time; pushes and replies go out in order on the one stream, a deferred answer in the
// place of its request. The service never waits for the client: what it writes is queued
// and handed to the socket as the socket drains, so a large reply does not hold the others
// up. A client that lets more than the limit wait from earlier frames, or takes nothing for
// the stall time, is dropped; a single frame, however large, streams to a client that reads
// it.
class NetServiceConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultSendLimit = 64 * 1024 * 1024;
    static constexpr int DefaultStallTimeout = 30'000;
    // What the socket is handed at a time; more follows as it drains.
    static constexpr qint64 SocketHighWater = 1024 * 1024;

    NetServiceConnection(std::unique_ptr<NetTransport> transport, const NetServerDispatch &dispatch, QObject *parent = nullptr);
    ~NetServiceConnection() override;

    // The id the client registered with; empty before registration.
    QString clientId() const { return m_clientId; }
    void setClientId(const QString &clientId);
    bool isDirect() const { return m_transport->isDirect(); }
    bool isOpen() const { return !m_closed && m_transport->isOpen(); }
    QString peerDescription() const { return m_transport->peerDescription(); }
    QString peerAddress() const { return m_transport->peerAddress(); }
    // Milliseconds since the connection was handed to the service.
    qint64 age() const { return m_opened.elapsed(); }
    // Bytes of whole frames that may wait behind the one being sent when another is written.
    void setSendLimit(qint64 bytes) { m_sendLimit = bytes; }
    void setStallTimeout(int milliseconds) { m_stallTimeout = milliseconds; }
    // Bytes written and not yet taken by the client.
    qint64 backlog() const;
    // Applied to every reply's result and push's arguments before they are written: what
    // this client is sent passes through it.
    using OutgoingFilter = std::function<QCborValue(const QCborValue &)>;
    void setOutgoingFilter(OutgoingFilter filter) { m_outgoingFilter = std::move(filter); }

    // A push to the client; when `answersRequest` names a request of this client still
    // being served, the client takes its handler's result as that request's answer. Any
    // other push, even one sent while a request runs, leaves every answer alone.
    void sendPush(const QString &operation, const QCborArray &arguments, qint64 answersRequest = 0);
    // While held, pushes wait in their order instead of going out; taking them ends the hold
    // and sends none of them, so that the caller sends what it makes of them.
    struct HeldPush
    {
        QString operation;
        QCborArray arguments;
        qint64 answersRequest = 0;
    };
    void holdPushes() { m_held.emplace(); }
    QList<HeldPush> takeHeldPushes();

    // Liveness: a ping the client answers on its own. Overdue when the last ping has been on
    // its way for the given time, counted from when it left (a ping queued behind a large
    // reply has not), and no frame at all came back since.
    void sendPing();
    bool isPingOverdue(qint64 milliseconds);
    bool hasPingOutstanding() const { return m_pingOutstanding; }
    // Reads and serves what has arrived, so a judgement on the client sees its answers.
    void readPending();

    void close(const QString &reason);

    // The answer of a request whose handler deferred it; nothing for a request that waits
    // for no answer or a connection that closed meanwhile. A result already filtered for
    // this client skips the outgoing filter.
    enum class Filtered { No, Yes };
    void answer(qint64 requestId, const NetOutcome &outcome, Filtered filtered = Filtered::No);

Q_SIGNALS:
    // Once, when the connection ends for whatever reason.
    void closed(NetServiceConnection *connection, const QString &reason);
    void pongReceived();

private:
    void receive(const QByteArray &bytes);
    void handle(NetFrame &&frame);
    // One frame queued, or the place held for a deferred answer.
    struct Outgoing
    {
        QByteArray bytes;
        // Held for the answer of the deferred request `awaiting` until it is in.
        bool held = false;
        qint64 awaiting = 0;
        bool ping = false;
    };

    void write(const NetFrame &frame, bool ping = false);
    void queue(QByteArray bytes, bool ping = false);
    // False, closing the connection, when the client lets too much wait already.
    bool mayQueueMore();
    // Hands the socket the queued bytes it has room for, up to a place still held.
    void feed();
    void notePingLeft();
    QByteArray answerBytes(qint64 requestId, const NetOutcome &outcome, Filtered filtered) const;

    std::unique_ptr<NetTransport> m_transport;
    const NetServerDispatch &m_dispatch;
    NetFrameReader m_reader{NetFrameReader::UnregisteredLimit};
    QString m_clientId;
    QList<qint64> m_serving;
    QElapsedTimer m_opened;
    qint64 m_sendLimit = DefaultSendLimit;
    int m_stallTimeout = DefaultStallTimeout;
    // Frames not yet handed to the socket; the first is handed on from its offset.
    QList<Outgoing> m_outbox;
    qsizetype m_outboxOffset = 0;
    qint64 m_outboxBytes = 0;
    // Every byte handed to the socket since the connection opened, and where the last ping
    // ends in them (-1 while it waits in the outbox).
    qint64 m_handedTotal = 0;
    qint64 m_pingEnd = -1;
    QTimer m_stallTimer;
    qint64 m_pingNumber = 0;
    bool m_pingOutstanding = false;
    QElapsedTimer m_pingLeft;
    bool m_closed = false;
    OutgoingFilter m_outgoingFilter;
    std::optional<QList<HeldPush>> m_held;
};

// The service's handle on one client's callback object: one typed push per operation of
// NetClientProtocal. Pushes to a client that is gone go nowhere.
class NetClientProxy
{
public:
    explicit NetClientProxy(NetServiceConnection *connection = nullptr, qint64 answers = 0)
        : m_connection(connection)
        , m_answers(answers)
    {
    }

    bool isValid() const { return m_connection && m_connection->isOpen(); }
    NetServiceConnection *connection() const { return m_connection; }
    // The same proxy whose pushes answer the request of the context, when that request is
    // this client's; pushes through any other proxy answer nothing.
    NetClientProxy answering(const NetRequestContext &context) const
    {
        return NetClientProxy(m_connection, context.connection && context.connection == m_connection ? context.requestId : 0);
    }

#define JUVO_NET_CLIENT_STUB(name, wire, access, R, ...)                                                                                                       \
    template<typename... Args>                                                                                                                                 \
    void name(Args &&...arguments) const                                                                                                                       \
    {                                                                                                                                                          \
        if (m_connection)                                                                                                                                      \
            m_connection->sendPush(netSelector(NetClientOps::name::selector), netEncodeArguments<NetClientOps::name>(std::forward<Args>(arguments)...),        \
                                   m_answers);                                                                                                                 \
    }
    JUVO_NET_CLIENT_OPERATIONS(JUVO_NET_CLIENT_STUB)
#undef JUVO_NET_CLIENT_STUB

private:
    QPointer<NetServiceConnection> m_connection;
    qint64 m_answers = 0;
};
