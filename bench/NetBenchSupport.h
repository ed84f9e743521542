#pragma once

#include "network/NetClientConnection.h"
#include "network/NetTls.h"
#include "network/ServerController.h"
#include "network/ZYREncrypt.h"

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
