#pragma once

#include "network/wire/NetFrame.h"
#include "network/wire/NetOperation.h"
#include "network/wire/NetServerProtocal.h"
#include "network/wire/NetTransport.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>

class NetClientConnection;

struct NetPushContext
{
    NetClientConnection *connection = nullptr;
};
using NetPushDispatch = NetDispatch<NetPushContext>;

// The client's end of a connection to the data service. Requests are synchronous: the
// caller waits for the reply while the pushes that come first are handed to their
// handlers in order; a handler may itself send a request, and a reply that arrives for an
// outer wait is kept for it.
class NetClientConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultReplyTimeout = 30'000;

    explicit NetClientConnection(std::unique_ptr<NetTransport> transport, QObject *parent = nullptr);
    ~NetClientConnection() override;

    // Handlers of the service's pushes, by operation of NetClientProtocal.
    NetPushDispatch &pushes() { return m_pushes; }
    void setReplyTimeout(int milliseconds) { m_replyTimeout = milliseconds; }
    bool isConnected() const;
    void close();
    NetTransport *transport() const { return m_transport.get(); }

    // Sends a request and waits for its reply.
    NetOutcome call(const QString &operation, const QCborArray &arguments);
    // Whether a request whose wait ended is still without its answer: the service is still
    // on it, or stopped answering.
    bool awaitsLateAnswer() const { return !m_abandoned.isEmpty(); }

    template<typename Op, typename... Args>
    NetResult<NetReturn<Op>> send(Args &&...arguments)
    {
        using R = typename NetSignature<typename Op::Signature>::Return;
        const QString operation = netSelector(Op::selector);
        return netTypedResult<R>(call(operation, netEncodeArguments<Op>(std::forward<Args>(arguments)...)), operation);
    }

Q_SIGNALS:
    void disconnected();
    // A push that had no handler or whose arguments did not fit.
    void pushRefused(const QString &operation, const QString &error);
    void frameHandled();
    // As a request is written, before anything of its answer is read.
    void requestSent(const QString &operation);
    // Before frameHandled, for a reply (or a refusal) and a push: the operation and the
    // arguments of the request it answers, or of the push.
    void frameRead(bool isReply, const QString &operation, const QCborArray &arguments);

private:
    void receive(const QByteArray &bytes);
    void handle(NetFrame &&frame);
    void lose(const QString &reason);
    void abandon(qint64 id);

    std::unique_ptr<NetTransport> m_transport;
    NetFrameReader m_reader;
    NetPushDispatch m_pushes;
    qint64 m_lastId = 0;
    QHash<qint64, NetOutcome> m_replies;
    // The requests still waiting for their reply, by id, until it comes or the connection
    // goes; those whose caller stopped waiting are in m_abandoned too, so that a late reply
    // still names its request and is not kept.
    QHash<qint64, std::pair<QString, QCborArray>> m_waiting;
    QSet<qint64> m_abandoned;
    // Results of the handlers of pushes that answer a request, by request id.
    QHash<qint64, QCborValue> m_pushAnswers;
    int m_replyTimeout = DefaultReplyTimeout;
    QString m_lostReason;
};

// The service as the client calls it: one typed operation per request of NetServerProtocal.
// Without a connection every request fails at once with "not connected".
class NetServerProxy
{
public:
    explicit NetServerProxy(NetClientConnection *connection = nullptr)
        : m_connection(connection)
    {
    }

    NetClientConnection *connection() const { return m_connection; }

#define JUVO_NET_SERVER_STUB(name, selector, access, R, ...)                                                                                                   \
    template<typename... Args>                                                                                                                                 \
    NetResult<NetReturn<NetServerOps::name>> name(Args &&...arguments) const                                                                                   \
    {                                                                                                                                                          \
        if (!m_connection)                                                                                                                                     \
            return NetResult<NetReturn<NetServerOps::name>>::failure(notConnected(), true);                                                                    \
        return m_connection->send<NetServerOps::name>(std::forward<Args>(arguments)...);                                                                       \
    }
    JUVO_NET_SERVER_OPERATIONS(JUVO_NET_SERVER_STUB)
#undef JUVO_NET_SERVER_STUB

private:
    static QString notConnected();

    NetClientConnection *m_connection;
};
