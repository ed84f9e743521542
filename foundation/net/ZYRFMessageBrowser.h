#pragma once

#include "foundation/Error.h"
#include "foundation/net/NetService.h"
#include "foundation/net/ZYRFMessageClient.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class NetServiceBrowser;
class ZYRFMessageBrowser;

// Told of the services a ZYRFMessageBrowser finds and of the clients it makes.
class ZYRFMessageBrowserDelegate
{
public:
    virtual ~ZYRFMessageBrowserDelegate();
    virtual void messageBrowserDidAddService(ZYRFMessageBrowser *browser, NetService *service, bool moreComing) = 0;
    virtual void messageBrowserDidRemoveService(ZYRFMessageBrowser *browser, NetService *service, bool moreComing) = 0;
    // The delegate takes the client.
    virtual void messageBrowserDidResolveClient(ZYRFMessageBrowser *browser, std::unique_ptr<ZYRFMessageClient> client, NetService *service,
                                                const std::optional<Error> &error)
        = 0;
};

// Finds message services of one type and makes a client for each one the delegate
// resolves. The found services are observable under the relationship key "services".
class ZYRFMessageBrowser : public QObject
{
    Q_OBJECT

public:
    static const QString ServicesKey; // "services"
    using ClientClass = std::function<std::unique_ptr<ZYRFMessageClient>(const QHostAddress &, quint16)>;

    // clientClass may be empty: no client is made then.
    ZYRFMessageBrowser(const QString &serviceIdentifier, ClientClass clientClass, QObject *parent = nullptr);
    ~ZYRFMessageBrowser() override;

    // Does nothing while a search runs.
    void startBrowsing();
    // Stops, drops the browser and empties the services.
    void stopBrowsing();
    void awakeFromNib();

    QList<NetService *> services() const;
    QString serviceIdentifyer() const { return m_serviceIdentifyer; }
    // The Bonjour type, "_<identifier>._tcp.".
    QString serviceType() const;
    ZYRFMessageBrowserDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZYRFMessageBrowserDelegate *delegate) { m_delegate = delegate; }

private:
    void didFindService(NetService *service, bool moreComing);
    void didRemoveService(const QString &name, const QString &type, const QString &domain, bool moreComing);
    void didResolve(NetService *service, const QList<NetService::Address> &addresses);

    NetServiceBrowser *m_browser = nullptr;
    QList<NetService *> m_services;
    QString m_serviceIdentifyer;
    ClientClass m_clientClass;
    ZYRFMessageBrowserDelegate *m_delegate = nullptr;
};
