#pragma once

#include "model/jobevents/JobEventFactory.h"
#include "network/service/ServerController.h"
#include "network/wire/NetClientConnection.h"
#include "network/wire/NetTls.h"
#include "network/wire/ZYREncrypt.h"

#include <QDateTime>
#include <QDir>
#include <QTcpServer>

#include <memory>

// The encrypted registration of a benchmark's client.
inline QByteArray benchRegistration(const QString &clientId)
{
    const QVariantMap info{{QStringLiteral("clientId"), clientId}, {QStringLiteral("clientName"), QStringLiteral("Bench")}};
    return ZYREncrypt::encryptObject(info, ZYREncrypt::password(ZYREncrypt::Role::Registration));
}

// A loopback port free at the moment.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A client of the service over loopback TLS; null when the connection fails.
inline std::unique_ptr<NetClientConnection> connectOverTls(const ServerController &service)
{
    NetTrustStore trust(NetTrustStore::defaultPath());
    QString error;
    std::unique_ptr<NetTransport> transport = netConnectToService(QStringLiteral("127.0.0.1"), service.currentPort().toUShort(), trust, &error);
    return transport ? std::make_unique<NetClientConnection>(std::move(transport)) : nullptr;
}

// Event i of a large benchmark project: the four plain kinds in turn, an hour apart from start.
inline JobEventPtr benchJobEvent(int i, const QDateTime &start)
{
    const int kinds[] = {JobEventGroup::TimedType, JobEventGroup::FlatRateType, JobEventGroup::QuantityType, JobEventGroup::MileageType};
    JobEventPtr event = JobEventFactory::jobEventByType(kinds[i % 4]);
    event->setJobEventName(QStringLiteral("Job event %1").arg(i));
    event->setJobEventNotes(QStringLiteral("Notes of the job event, a line or two as people write them (%1).").arg(i));
    event->setJobEventStartDate(start.addSecs(qint64(i) * 3600));
    event->setJobEventRate(40 + i % 60);
    return event;
}

// A bare TLS socket pair on the loopback whose server end echoes what it is sent: the floor
// of the service's round trips. The server's identity and the client's trust in it are kept
// in `folder`; `client` is null when the connection failed.
struct TlsEcho
{
    explicit TlsEcho(const QString &folder)
    {
        const std::optional<NetServerIdentity> identity = NetServerIdentity::loadOrCreate(folder);
        if (!identity)
            return;
        server = std::make_unique<NetTlsServer>(*identity);
        server->listen(QHostAddress::LocalHost, 0);
        QObject::connect(server.get(), &NetTlsServer::transportReady, [this](NetTransport *transport) {
            echo.reset(transport);
            QObject::connect(transport, &NetTransport::received, [transport](const QByteArray &bytes) { transport->write(bytes); });
        });
        NetTrustStore trust(QDir(folder).filePath(QStringLiteral("Trusted")));
        trust.forget(QStringLiteral("127.0.0.1"), server->serverPort());
        QString error;
        client = netConnectToService(QStringLiteral("127.0.0.1"), server->serverPort(), trust, &error);
    }

    std::unique_ptr<NetTlsServer> server;
    std::unique_ptr<NetTransport> echo;
    std::unique_ptr<NetTransport> client;
};
