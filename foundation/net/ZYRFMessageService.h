#pragma once

#include "foundation/Error.h"
#include "foundation/net/NetService.h"
#include "foundation/net/ZYRFMessage.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QTcpServer;

// Answers messages over TCP and publishes itself over multicast DNS as
// "_<identifier>._tcp." in the default domain. Subclasses answer through processMessage.
class ZYRFMessageService : public QObject
{
    Q_OBJECT

public:
    // A connection with no whole request by then is answered with a time-out error.
    static constexpr int DefaultReadTimeoutMilliseconds = 30000;

    ZYRFMessageService(const QString &serviceIdentifier, const QString &name, QObject *parent = nullptr);
    ~ZYRFMessageService() override;

    void startService();
    void stopService();

    QTcpServer *listeningSocket() const { return m_listeningSocket; }
    NetService *netService() const { return m_netService; }
    quint16 chosenPort() const { return m_chosenPort; }
    QString serviceName() const { return m_serviceName; }
    QString serviceIdentifyer() const { return m_serviceIdentifyer; }
    // The Bonjour type, "_<identifier>._tcp.".
    QString serviceType() const;
    QString encyrptionKey() const { return m_key; }
    void setEncyrptionKey(const QString &key) { m_key = key; }
    int readTimeout() const { return m_readTimeoutMilliseconds; }
    void setReadTimeout(int milliseconds) { m_readTimeoutMilliseconds = milliseconds; }

    // The reply to a request; nothing here. An error set without a reply is answered as
    // an error message.
    virtual std::optional<ZYRFMessage> processMessage(const ZYRFMessage &message, std::optional<Error> *error);
    // Another name after a name collision; nothing here.
    virtual std::optional<QString> serviceNameInUse(const QString &name);
    virtual void serviceDidStart();
    virtual void serviceDidStop();
    virtual void recievedError(const Error &error);

private:
    bool makeListeningSocket();
    void dropSocketAndService();
    void acceptConnections();
    void publishFailed(const Error &error);

    QString m_serviceIdentifyer;
    QString m_serviceName;
    QString m_key;
    quint16 m_chosenPort = 0;
    int m_readTimeoutMilliseconds = DefaultReadTimeoutMilliseconds;
    QTcpServer *m_listeningSocket = nullptr;
    QPointer<NetService> m_netService;
};
