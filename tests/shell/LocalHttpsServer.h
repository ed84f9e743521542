/*
 * Runs a TLS endpoint inside the test process, so that code can make HTTPS requests without
 * leaving the machine. start() has to succeed first: it makes the certificate that trust() hands
 * to the client and opens the port that address() writes into its URLs. A test fills the bodies by
 * path and reads afterwards which paths were asked for; the connection handlers use both from the
 * event loop, which therefore has to run while a request is under way.
 */
#pragma once

#include "foundation/plist/PropertyList.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

// An HTTPS server on loopback with a certificate of its own, answering each path with its
// body; a path without one is never answered.
class LocalHttpsServer : public QObject
{
public:
    bool start()
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), m_folder.filePath(QStringLiteral("key.pem")),
                       QStringLiteral("-out"), m_folder.filePath(QStringLiteral("cert.pem"))});
        // waitForFinished() also answers false when the program could not be started, so a machine
        // without openssl ends here.
        if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0)
            return false;
        QFile key(m_folder.filePath(QStringLiteral("key.pem")));
        QFile certificate(m_folder.filePath(QStringLiteral("cert.pem")));
        if (!key.open(QIODevice::ReadOnly) || !certificate.open(QIODevice::ReadOnly))
            return false;
        m_certificate = QSslCertificate(certificate.readAll());
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_certificate);
        configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        m_server.setSslConfiguration(configuration);
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        });
        // No port is named, so the system picks a free one and servers do not collide; address()
        // asks for it.
        return m_server.listen(QHostAddress::LocalHost);
    }

    // Trusts the server's own certificate alone.
    QSslConfiguration trust() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates({m_certificate});
        return configuration;
    }
    QString address(const QString &path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }

    QHash<QString, QByteArray> bodies;
    QStringList requested;

private:
    void answer(QTcpSocket *socket)
    {
        // A request may arrive in pieces; the socket's own property keeps what came before, apart
        // from other connections.
        const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /list.xml HTTP/1.1" split at its spaces gives "/list.xml" at 1.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        // Noted before the lookup, so a path without a body is recorded too.
        requested.append(path);
        if (!bodies.contains(path))
            return;
        const QByteArray body = bodies.value(path);
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes once the written bytes have gone out.
        socket->disconnectFromHost();
    }

    QTemporaryDir m_folder;
    QSslCertificate m_certificate;
    QSslServer m_server;
};

// A published version list: "Juvo" the version given, when valid, beside another entry.
inline QByteArray publishedVersionList(const QVariant &version)
{
    // With an invalid version this entry stands alone.
    QVariantMap list{{QStringLiteral("Other"), QStringLiteral("1.0")}};
    if (version.isValid())
        list.insert(QStringLiteral("Juvo"), version);
    return PropertyList::toXml(list);
}
