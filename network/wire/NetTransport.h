#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <utility>

class QSslSocket;

// The byte stream under one connection. Frames are written whole; what arrives is handed
// on as it comes.
class NetTransport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void write(const QByteArray &bytes) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Bytes written but not yet taken by the peer.
    virtual qint64 pendingBytes() const { return 0; }
    // The in-process transport delivers every write before write() returns.
    virtual bool isDirect() const { return false; }
    virtual QString peerDescription() const = 0;
    // The peer's address alone (an IPv4 address mapped into IPv6 as IPv4); empty in process.
    virtual QString peerAddress() const { return {}; }
    // Hands on at once what has arrived and not yet been handed on.
    virtual void readPending() { }

Q_SIGNALS:
    void received(const QByteArray &bytes);
    void closed();
    // Some of the pending bytes were taken by the peer.
    void progressed();
};

// Two ends in one process: a write reaches the other end at once, as bytes, so both sides
// only ever hold their own copies of what crosses.
class NetDirectTransport : public NetTransport
{
    Q_OBJECT

public:
    static std::pair<std::unique_ptr<NetDirectTransport>, std::unique_ptr<NetDirectTransport>> makePair();
    ~NetDirectTransport() override;

    void write(const QByteArray &bytes) override;
    void close() override;
    bool isOpen() const override { return !m_peer.isNull(); }
    bool isDirect() const override { return true; }
    QString peerDescription() const override { return QStringLiteral("in-process"); }

private:
    NetDirectTransport() = default;
    QPointer<NetDirectTransport> m_peer;
};

// A TLS socket. The transport owns the socket.
class NetTlsTransport : public NetTransport
{
    Q_OBJECT

public:
    // The socket is already encrypted.
    explicit NetTlsTransport(QSslSocket *socket, QObject *parent = nullptr);
    ~NetTlsTransport() override;

    void write(const QByteArray &bytes) override;
    void close() override;
    bool isOpen() const override;
    qint64 pendingBytes() const override;
    QString peerDescription() const override;
    QString peerAddress() const override;
    void readPending() override;

    QSslSocket *socket() const { return m_socket; }

private:
    void takeBytes();
    void deliver();

    QSslSocket *m_socket;
    QByteArray m_inbox;
    bool m_deliveryScheduled = false;
    bool m_closed = false;
};
