#pragma once

#include "foundation/Error.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>

class NetServiceBrowser;
struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiServiceResolver;

// A service announced over multicast DNS through the Avahi daemon: either one this
// process publishes (name, type, port) or one a NetServiceBrowser found, to resolve into
// addresses. Types are given as "_name._tcp." or "_name._tcp"; "" is the default domain.
class NetService : public QObject
{
    Q_OBJECT

public:
    using Address = QPair<QHostAddress, quint16>;

    // A service to publish.
    NetService(const QString &domain, const QString &type, const QString &name, quint16 port, QObject *parent = nullptr);
    ~NetService() override;

    QString domain() const { return m_domain; }
    QString type() const { return m_type; }
    QString name() const { return m_name; }
    quint16 port() const { return m_port; }

    void publish();
    // Resolves a found service into its IPv4 addresses, giving up after the time-out.
    void resolveWithTimeout(int milliseconds);
    // Stops publishing or resolving.
    void stop();

Q_SIGNALS:
    void didPublish();
    void didNotPublish(const Error &error);
    void didStop();
    void didResolveAddress(const QList<NetService::Address> &addresses);
    void didNotResolve(const Error &error);

private:
    friend class NetServiceBrowser;
    // A found service; resolution goes through the browser's connection to the daemon.
    NetService(NetServiceBrowser *browser, int interface, const QString &domain, const QString &type, const QString &name);

    void clientChanged(AvahiClient *client, int state);
    void groupChanged(int state);
    void failPublishing(int avahiError);
    void stopPublishing();
    void stopResolving();

    // Avahi's callbacks, with Avahi's own types, defined beside the implementation.
    struct Callbacks;
    friend struct Callbacks;

    QString m_domain;
    QString m_type;
    QString m_name;
    quint16 m_port = 0;
    int m_interface = -1;
    QPointer<NetServiceBrowser> m_browser;
    AvahiClient *m_client = nullptr;
    AvahiEntryGroup *m_group = nullptr;
    AvahiServiceResolver *m_resolver = nullptr;
    QTimer m_resolveTimer;
};

Q_DECLARE_METATYPE(NetService::Address)
