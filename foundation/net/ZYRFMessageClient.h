#pragma once

#include "foundation/Error.h"
#include "foundation/net/ZYRFMessage.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <optional>

class QTcpSocket;

// Sends one message at a time to a message service and receives its reply on a fresh
// connection. The reply, or the error, goes to processRetunMessage, which subclasses
// override. Everything runs on the thread's event loop.
class ZYRFMessageClient : public QObject
{
    Q_OBJECT

public:
    static const QString OneCommandAtATimeText; // "We can only send one command at a time"
    // A request with no whole reply by then ends with a time-out error.
    static constexpr int DefaultTimeoutMilliseconds = 30000;

    // The server's IPv4 address and port.
    ZYRFMessageClient(const QHostAddress &address, quint16 port, QObject *parent = nullptr);
    ~ZYRFMessageClient() override;

    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    QString encyrptionKey() const { return m_key; }
    void setEncyrptionKey(const QString &key) { m_key = key; }
    quint16 lastSentMessageType() const { return m_lastSentMessageType; }
    void setTimeout(int milliseconds) { m_timeoutMilliseconds = milliseconds; }
    bool isWaiting() const { return m_connection != nullptr; }

    void sendMessage(const ZYRFMessage &message);

protected:
    // Receives the reply (or, when the connection failed, the sent message) and the error.
    virtual void processRetunMessage(const std::optional<ZYRFMessage> &message, const std::optional<Error> &error);

private:
    void finish(const std::optional<ZYRFMessage> &message, const std::optional<Error> &error);
    void readingEnded();
    void dropConnection();

    QHostAddress m_address;
    quint16 m_port;
    QString m_key;
    quint16 m_lastSentMessageType = 0;
    int m_timeoutMilliseconds = DefaultTimeoutMilliseconds;
    QTcpSocket *m_connection = nullptr;
    QByteArray m_received;
    std::optional<ZYRFMessage> m_sent;
    bool m_connected = false;
    QTimer m_timer;
};
