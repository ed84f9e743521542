/*
 * Sends one request per TCP connection and passes the outcome to processRetunMessage. The frame is
 * written once the socket connects; incoming bytes gather in m_received until a frame is whole or
 * the server closes, and readingEnded decodes them. Failures and the time-out go through finish.
 * Both paths drop the connection before reporting, and a non-null m_connection marks the client as
 * busy.
 */
#include "foundation/net/ZYRFMessageClient.h"

#include "foundation/Logging.h"
#include "foundation/net/MessageFrame.h"
#include "foundation/net/SocketErrors.h"

#include <QTcpSocket>

using namespace Qt::StringLiterals;

const QString ZYRFMessageClient::OneCommandAtATimeText = u"We can only send one command at a time"_s;

ZYRFMessageClient::ZYRFMessageClient(const QHostAddress &address, quint16 port, QObject *parent)
    : QObject(parent)
    , m_address(address)
    , m_port(port)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { finish(std::nullopt, Error(Error::Domain::Url, Error::UrlTimedOut, u"The server did not answer in time."_s)); });
}

ZYRFMessageClient::~ZYRFMessageClient()
{
    dropConnection();
}

void ZYRFMessageClient::sendMessage(const ZYRFMessage &message)
{
    // Both refusals return before any state changes, so a request under way keeps its message and
    // received bytes.
    if (m_connection) {
        // A programming error of the caller; nothing is sent.
        qCCritical(lcFoundation).noquote() << OneCommandAtATimeText;
        return;
    }
    if (m_address.protocol() != QAbstractSocket::IPv4Protocol) {
        qCWarning(lcFoundation) << "message client needs an IPv4 address, not" << m_address;
        return;
    }
    // Kept because the frame is built only after connecting, and because a failed connection hands
    // the message back.
    m_sent = message;
    m_received.clear();
    m_connected = false;
    m_connection = new QTcpSocket(this);
    QTcpSocket *socket = m_connection;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        m_connected = true;
        m_lastSentMessageType = m_sent->messageType();
        std::optional<Error> error;
        const QByteArray frame = zyrfDataForMessage(*m_sent, m_key, &error);
        if (frame.isEmpty()) {
            finish(std::nullopt, error);
            return;
        }
        socket->write(frame);
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        m_received.append(socket->readAll());
        // Bounds the buffer at one header plus the largest payload, whatever the server goes on
        // sending.
        if (m_received.size() > MessageFrame::HeaderSize + qsizetype(MessageFrame::MaxPayloadSize)) {
            finish(std::nullopt, Error(Error::Domain::Url, Error::UrlCannotDecodeRawData, u"The server's reply is larger than a frame may be."_s));
        } else if (zyrfIsMessageComplete(m_received)) {
            // A whole reply is all there is to read, whether or not the server closes.
            readingEnded();
        }
    });
    // Queued so that bytes arriving with the close are read first; a later request's
    // connection must not be taken for this one.
    connect(
        socket, &QTcpSocket::disconnected, this,
        [this, socket] {
            if (socket == m_connection)
                readingEnded();
        },
        Qt::QueuedConnection);
    // Before the connection stands, the unsent message is returned with the error. Afterwards a
    // close by the server is no error here: the disconnected handler decodes what arrived.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError code) {
        if (!m_connected) {
            m_lastSentMessageType = m_sent->messageType();
            finish(m_sent, Error(Error::Domain::Url, Error::UrlCannotConnectToHost, u"Cannot connect to the server: %1."_s.arg(socket->errorString())));
        } else if (code != QAbstractSocket::RemoteHostClosedError) {
            finish(std::nullopt, posixErrorForSocket(code, socket->errorString()));
        }
    });
    // Started before connecting and not restarted by incoming data, so the limit covers the whole
    // exchange.
    m_timer.start(m_timeoutMilliseconds);
    socket->connectToHost(m_address, m_port);
}

void ZYRFMessageClient::readingEnded()
{
    if (!m_connection)
        return;
    m_received.append(m_connection->readAll());
    const QByteArray received = m_received;
    dropConnection();
    std::optional<Error> error;
    auto reply = zyrfMessageUsingEncyrptionKey(received, m_key, &error);
    // An error message from the server becomes the error, and the override then gets no message.
    if (reply && reply->isErrorMessage()) {
        error = reply->error();
        if (!error)
            error = Error(Error::Domain::Url, Error::UrlCannotDecodeRawData, u"The server reported an error without details."_s);
        reply.reset();
    }
    processRetunMessage(reply, error);
}

void ZYRFMessageClient::finish(const std::optional<ZYRFMessage> &message, const std::optional<Error> &error)
{
    // Without a connection the outcome has already been reported, so a second one is dropped.
    if (!m_connection)
        return;
    dropConnection();
    processRetunMessage(message, error);
}

void ZYRFMessageClient::dropConnection()
{
    m_timer.stop();
    if (!m_connection)
        return;
    QTcpSocket *socket = m_connection;
    // Cleared and disconnected before abort, whose signals would otherwise re-enter this object.
    // The socket is deleted later because this may run inside one of its own signals.
    m_connection = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// The base class discards the outcome. An override may call sendMessage at once, as the connection
// is already gone.
void ZYRFMessageClient::processRetunMessage(const std::optional<ZYRFMessage> &, const std::optional<Error> &) { }
