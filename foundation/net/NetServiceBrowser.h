#pragma once

#include "foundation/Error.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

struct AvahiClient;
struct AvahiServiceBrowser;
class NetService;

// Finds services of a type over multicast DNS through the Avahi daemon (IPv4 only). Found
// services are made here, owned by the receiver of serviceFound, and resolve through this
// browser's connection to the daemon, so they must not outlive it.
class NetServiceBrowser : public QObject
{
    Q_OBJECT

public:
    explicit NetServiceBrowser(QObject *parent = nullptr);
    ~NetServiceBrowser() override;

    // "" is the default domains.
    void searchForServicesOfType(const QString &type, const QString &domain);
    void stop();
    bool isSearching() const { return m_browser != nullptr; }

    AvahiClient *client() const { return m_client; }

Q_SIGNALS:
    // The receiver takes the service.
    void serviceFound(NetService *service, bool moreComing);
    void serviceRemoved(const QString &name, const QString &type, const QString &domain, bool moreComing);
    void didNotSearch(const Error &error);

private:
    struct Callbacks;
    friend struct Callbacks;

    AvahiClient *m_client = nullptr;
    AvahiServiceBrowser *m_browser = nullptr;
    // Freeing the client frees their resolvers too.
    QList<QPointer<NetService>> m_found;
};
