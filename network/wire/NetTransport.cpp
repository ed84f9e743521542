#include "network/wire/NetTransport.h"

#include <QSslSocket>

std::pair<std::unique_ptr<NetDirectTransport>, std::unique_ptr<NetDirectTransport>> NetDirectTransport::makePair()
{
    std::unique_ptr<NetDirectTransport> first(new NetDirectTransport);
    std::unique_ptr<NetDirectTransport> second(new NetDirectTransport);
    first->m_peer = second.get();
    second->m_peer = first.get();
    return {std::move(first), std::move(second)};
}

NetDirectTransport::~NetDirectTransport()
{
    close();
}

void NetDirectTransport::write(const QByteArray &bytes)
{
    if (m_peer)
        Q_EMIT m_peer->received(bytes);
}

void NetDirectTransport::close()
{
    QPointer<NetDirectTransport> peer = m_peer;
    if (!peer)
        return;
    m_peer = nullptr;
    peer->m_peer = nullptr;
    Q_EMIT closed();
    if (peer)
        Q_EMIT peer->closed();
}

NetTlsTransport::NetTlsTransport(QSslSocket *socket, QObject *parent)
    : NetTransport(parent)
    , m_socket(socket)
{
    m_socket->setParent(this);
    connect(m_socket, &QSslSocket::readyRead, this, &NetTlsTransport::takeBytes);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &NetTransport::progressed);
    connect(m_socket, &QSslSocket::disconnected, this, [this] {
        // After what arrived before the end has been handed on.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_closed) {
                    m_closed = true;
                    Q_EMIT closed();
                }
            },
            Qt::QueuedConnection);
    });
    // Bytes that came with the end of the handshake have had their signal already.
    takeBytes();
}

void NetTlsTransport::takeBytes()
{
    m_inbox += m_socket->readAll();
    if (m_inbox.isEmpty() || m_deliveryScheduled)
        return;
    // Handed on from the event loop, not from inside the socket's signal: a handler that
    // waits for more bytes would otherwise never hear of them, as sockets do not signal
    // new bytes while their signal is being handled.
    m_deliveryScheduled = true;
    QMetaObject::invokeMethod(this, &NetTlsTransport::deliver, Qt::QueuedConnection);
}

void NetTlsTransport::deliver()
{
    m_deliveryScheduled = false;
    const QByteArray bytes = std::exchange(m_inbox, QByteArray());
    if (!bytes.isEmpty())
        Q_EMIT received(bytes);
}

void NetTlsTransport::readPending()
{
    // What the kernel holds is decrypted now rather than at the socket's next signal.
    if (isOpen())
        m_socket->waitForReadyRead(0);
    m_inbox += m_socket->readAll();
    deliver();
}

NetTlsTransport::~NetTlsTransport()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

void NetTlsTransport::write(const QByteArray &bytes)
{
    if (isOpen())
        m_socket->write(bytes);
}

void NetTlsTransport::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_socket->abort();
    Q_EMIT closed();
}

bool NetTlsTransport::isOpen() const
{
    return !m_closed && m_socket->state() == QAbstractSocket::ConnectedState;
}

qint64 NetTlsTransport::pendingBytes() const
{
    return m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite();
}

QString NetTlsTransport::peerDescription() const
{
    return m_socket->peerAddress().toString() + QLatin1Char(':') + QString::number(m_socket->peerPort());
}

QString NetTlsTransport::peerAddress() const
{
    const QHostAddress address = m_socket->peerAddress();
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4).toString() : address.toString();
}
