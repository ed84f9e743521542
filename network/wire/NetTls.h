#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <memory>
#include <optional>

class NetTransport;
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

// The client's memory of each service's certificate, by host: the first certificate seen
// is trusted, a different one later is refused.
class NetTrustStore
{
public:
    enum class Verdict { Trusted, FirstUse, Changed };

    explicit NetTrustStore(const QString &path);

    // Records the certificate on first use.
    Verdict check(const QString &host, const QSslCertificate &certificate);
    void forget(const QString &host);
    QString path() const { return m_path; }

    // "Trusted Services" in the user's data folder.
    static QString defaultPath();

private:
    void load();
    bool save() const;

    QString m_path;
    QHash<QString, QByteArray> m_digests;
};

// Listens for clients and hands over each connection once its TLS handshake (1.2 or newer)
// is done. Handshakes that fail or take too long are dropped, and when too many are under
// way the oldest makes way for the new one, so idle peers cannot hold every descriptor.
class NetTlsServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr int HandshakeTimeout = 10'000;
    static constexpr int ResumeInterval = 500;
    static constexpr int DefaultHandshakeLimit = 64;

    NetTlsServer(const NetServerIdentity &identity, QObject *parent = nullptr);

    void setHandshakeLimit(int handshakes) { m_handshakeLimit = handshakes; }

Q_SIGNALS:
    void transportReady(NetTransport *transport);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    NetServerIdentity m_identity;
    QTimer m_resume;
    bool m_acceptFailing = false;
    // Sockets still in their handshake, oldest first.
    QList<QPointer<QSslSocket>> m_handshaking;
    int m_handshakeLimit = DefaultHandshakeLimit;
};

// Opens a TLS connection to a service and checks its certificate against the trust store;
// the transport, or nothing with a message for the user.
std::unique_ptr<NetTransport> netConnectToService(const QString &host, quint16 port, NetTrustStore &trust, QString *error, int timeout = 30'000);
