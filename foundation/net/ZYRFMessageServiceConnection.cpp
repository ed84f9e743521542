/*
 * Serves one request on an accepted socket. Bytes gather in m_data until a frame is whole, then
 * the request is decoded, answered by the service and the reply is written. Socket errors, bad
 * frames and the time-out go through answerWithError instead. Every path ends in close, which sets
 * m_answered, and the object then deletes itself.
 */
#include "foundation/net/ZYRFMessageServiceConnection.h"

#include "foundation/Logging.h"
#include "foundation/net/MessageFrame.h"
#include "foundation/net/SocketErrors.h"
#include "foundation/net/ZYRFMessageService.h"

#include <QTcpSocket>
#include <QtEndian>

using namespace Qt::StringLiterals;

ZYRFMessageServiceConnection::ZYRFMessageServiceConnection(QTcpSocket *connection, ZYRFMessageService *service, const QString &key, int readTimeoutMilliseconds)
    : QObject(service)
    , m_key(key)
    , m_service(service)
    , m_connection(connection)
    , m_readTimeoutMilliseconds(readTimeoutMilliseconds)
{
    connection->setParent(this);
    connect(connection, &QTcpSocket::readyRead, this, &ZYRFMessageServiceConnection::read);
    connect(connection, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError code) { answerWithError(posixErrorForSocket(code, m_connection->errorString())); });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { answerWithError(Error(Error::Domain::Url, Error::UrlTimedOut, u"The request did not arrive in time."_s)); });
    m_timer.start(readTimeoutMilliseconds);
    // Bytes may have arrived before readyRead was connected, and no further signal is certain to
    // announce them.
    read();
}

void ZYRFMessageServiceConnection::read()
{
    if (m_answered)
        return;
    m_data.append(m_connection->readAll());
    // The payload length is a big-endian 32-bit number at offset 6: bytes 0, 0, 1, 0 mean 256.
    // Testing it once the header is in refuses an oversized request before its payload is
    // collected.
    if (m_data.size() >= MessageFrame::HeaderSize && qFromBigEndian<quint32>(m_data.constData() + 6) > MessageFrame::MaxPayloadSize) {
        answerWithError(Error(Error::Domain::Url, Error::UrlCannotDecodeRawData, u"The request is larger than a frame may be."_s));
        return;
    }
    if (!zyrfIsMessageComplete(m_data))
        return;
    std::optional<Error> error;
    const auto request = zyrfMessageUsingEncyrptionKey(m_data, m_key, &error);
    if (!request) {
        // Relies on the decoder setting an error whenever it returns no message.
        answerWithError(*error);
        return;
    }
    // Cleared so that anything left from decoding is not taken for an error of processMessage.
    error.reset();
    std::optional<ZYRFMessage> reply = m_service ? m_service->processMessage(*request, &error) : std::nullopt;
    if (!reply && error)
        reply = ZYRFMessage::messageWithError(*error);
    QByteArray frame;
    if (reply) {
        std::optional<Error> writeError;
        frame = zyrfDataForMessage(*reply, m_key, &writeError);
        // A reply that cannot be encoded is replaced by an error message, built without m_key.
        if (frame.isEmpty())
            frame = zyrfDataForMessage(ZYRFMessage::messageWithError(*writeError), QString());
    }
    close(frame);
}

void ZYRFMessageServiceConnection::answerWithError(const Error &error)
{
    if (m_answered)
        return;
    qCInfo(lcFoundation) << "message service answers with an error:" << error.localizedDescription();
    close(zyrfDataForMessage(ZYRFMessage::messageWithError(error), QString()));
}

void ZYRFMessageServiceConnection::close(const QByteArray &reply)
{
    m_answered = true;
    m_timer.stop();
    // From here on, late data or socket errors no longer reach read or answerWithError.
    m_connection->disconnect(this);
    if (!reply.isEmpty() && m_connection->state() == QAbstractSocket::ConnectedState)
        m_connection->write(reply);
    // Closing flushes what is written first; the connection object goes once it is closed.
    connect(m_connection, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_connection->disconnectFromHost();
    // An already closed socket emits no further disconnected signal, so deletion is arranged here.
    if (m_connection->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    // A peer that never takes the reply does not keep the connection alive for ever.
    QTimer::singleShot(m_readTimeoutMilliseconds, this, [this] {
        // Writing gets its own period: by default up to 30000 ms to read, then 30000 ms more to
        // deliver the reply.
        m_connection->abort();
        deleteLater();
    });
}
