#pragma once

#include "network/wire/NetConnectFailure.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

#include <memory>
#include <optional>

class NetTransport;
class QSocketNotifier;
class QSslSocket;

// The service's TLS identity: a private key and a self-signed certificate, made in its data
// folder at first start (the key readable by its owner only) and read back afterwards.
struct NetServerIdentity
{
    QSslKey key;
    QSslCertificate certificate;

    static const QString KeyFileName;
    static const QString CertificateFileName;

    static std::optional<NetServerIdentity> loadOrCreate(const QString &folder, QString *error = nullptr);
};

// The client's memory of each service's certificate, by host and port, and for a service
// found by browsing by its advertised name as well: a certificate the user trusted once is
// trusted from then on, a different one is refused.
class NetTrustStore
{
public:
    enum class Verdict { Trusted, FirstUse, Changed };

    explicit NetTrustStore(const QString &path);

    // What the store says of the certificate the service shows; `name` is the name it
    // was found under by browsing, empty for a service at a fixed address. Changed when any
    // pin of the service names another certificate.
    Verdict check(const QString &host, quint16 port, const QSslCertificate &certificate, const QString &name = {}) const;
    // Pins the certificate for the service; false when the store cannot be written.
    bool trust(const QString &host, quint16 port, const QSslCertificate &certificate, const QString &name = {});
    void forget(const QString &host, quint16 port, const QString &name = {});
    QString path() const { return m_path; }

    // The certificate's SHA-256 digest as the user compares it: pairs of hex digits
    // joined by colons.
    static QString fingerprint(const QSslCertificate &certificate);

    // "Trusted Services" in the user's settings folder.
    static QString defaultPath();

private:
    void load();
    bool save() const;
    static QStringList keys(const QString &host, quint16 port, const QString &name);

    QString m_path;
    QHash<QString, QByteArray> m_digests;
};

// Listens for clients and hands over each connection once its TLS handshake (1.2 or newer)
// is done. Handshakes that fail or take too long are dropped, and when too many are under
// way the oldest makes way for the new one, so idle peers cannot hold every descriptor.
// The last descriptors the process may open are never given to a connection: the service
// needs them to store what its users send (and a sanitizer of test builds to check types).
// A connection that would take one is closed at once until enough are free again.
class NetTlsServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr int HandshakeTimeout = 10'000;
    static constexpr int ResumeInterval = 500;
    static constexpr int DefaultHandshakeLimit = 64;
    // Descriptors kept from connections: this many, or an eighth of the process's limit.
    static constexpr int DescriptorReserve = 16;

    // Connections taken at one wake before the others get their turn.
    static constexpr int AcceptBurst = 64;

    NetTlsServer(const NetServerIdentity &identity, QObject *parent = nullptr);
    ~NetTlsServer() override;

    // Listening as QTcpServer does, accepting through acceptWaiting.
    bool listen(const QHostAddress &address = QHostAddress::Any, quint16 port = 0);
    void close();

    void setHandshakeLimit(int handshakes) { m_handshakeLimit = handshakes; }
    // The first descriptor number no connection gets.
    qintptr descriptorCeiling() const { return m_descriptorCeiling; }

Q_SIGNALS:
    // From the event loop, never from inside a socket's signal; the receiver owns the
    // transport.
    void transportReady(NetTransport *transport);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void acceptWaiting();
    void handOver(QSslSocket *socket);

    NetServerIdentity m_identity;
    std::unique_ptr<QSocketNotifier> m_accepting;
    QTimer m_resume;
    bool m_acceptFailing = false;
    bool m_sparingDescriptors = false;
    qintptr m_descriptorCeiling = 0;
    // Sockets still in their handshake, oldest first.
    QList<QPointer<QSslSocket>> m_handshaking;
    int m_handshakeLimit = DefaultHandshakeLimit;
};

// Opens a TLS connection to a service and checks its certificate against the trust store;
// a certificate never seen for the service is trusted only when the user says so
// (NetTrustQuestion). The transport, or nothing with a message for the user and, where asked
// for, why. `name` is the name the service was found under by browsing.
std::unique_ptr<NetTransport> netConnectToService(const QString &host, quint16 port, NetTrustStore &trust, QString *error, int timeout = 30'000,
                                                  const QString &name = {}, NetConnectFailure *failure = nullptr);
