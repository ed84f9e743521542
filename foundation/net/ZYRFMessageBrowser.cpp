/*
 * Runs a multicast DNS search for one service type and keeps the list of services found. Each find
 * or removal changes the list first, then tells the key observers, then the delegate. Nothing here
 * starts resolving a service; once one reports its addresses, didResolve turns an IPv4 address
 * into a client and hands it to the delegate.
 */
#include "foundation/net/ZYRFMessageBrowser.h"

#include "foundation/net/NetServiceBrowser.h"
#include "foundation/objects/ChangeNotifications.h"

using namespace Qt::StringLiterals;

const QString ZYRFMessageBrowser::ServicesKey = u"services"_s;

ZYRFMessageBrowserDelegate::~ZYRFMessageBrowserDelegate() = default;

ZYRFMessageBrowser::ZYRFMessageBrowser(const QString &serviceIdentifier, ClientClass clientClass, QObject *parent)
    : QObject(parent)
    , m_serviceIdentifyer(serviceIdentifier)
    , m_clientClass(std::move(clientClass))
{
}

ZYRFMessageBrowser::~ZYRFMessageBrowser()
{
    stopBrowsing();
}

QString ZYRFMessageBrowser::serviceType() const
{
    return u"_%1%2"_s.arg(m_serviceIdentifyer, u"._tcp."_s);
}

QList<NetService *> ZYRFMessageBrowser::services() const
{
    return m_services;
}

void ZYRFMessageBrowser::awakeFromNib()
{
    startBrowsing();
}

void ZYRFMessageBrowser::startBrowsing()
{
    if (m_browser)
        return;
    m_browser = new NetServiceBrowser(this);
    // Both signals are connected before the search starts, so that no early result is missed.
    connect(m_browser, &NetServiceBrowser::serviceFound, this, &ZYRFMessageBrowser::didFindService);
    connect(m_browser, &NetServiceBrowser::serviceRemoved, this, &ZYRFMessageBrowser::didRemoveService);
    m_browser->searchForServicesOfType(serviceType(), QString());
}

void ZYRFMessageBrowser::stopBrowsing()
{
    // The member is emptied before the deletes, so the list never holds dangling pointers. Unlike
    // didRemoveService, this tells neither observers nor the delegate.
    const QList<NetService *> services = m_services;
    m_services.clear();
    for (NetService *service : services) {
        service->disconnect(this);
        delete service;
    }
    delete m_browser;
    m_browser = nullptr;
}

void ZYRFMessageBrowser::didFindService(NetService *service, bool moreComing)
{
    // The browser becomes the owner; stopBrowsing or didRemoveService deletes the service.
    service->setParent(this);
    // Taken before the append, so it is the new entry's position: with two services present it is
    // 2.
    const auto index = quint32(m_services.size());
    m_services.append(service);
    connect(service, &NetService::didResolveAddress, this, [this, service](const QList<NetService::Address> &addresses) { didResolve(service, addresses); });
    notifyKeyedRelationshipValueAdded(this, ServicesKey, QVariant::fromValue(static_cast<QObject *>(service)), index);
    if (m_delegate)
        m_delegate->messageBrowserDidAddService(this, service, moreComing);
}

void ZYRFMessageBrowser::didRemoveService(const QString &name, const QString &type, const QString &domain, bool moreComing)
{
    // The signal carries no pointer, so name, type and domain must all match. An unknown service
    // is ignored.
    for (qsizetype i = 0; i < m_services.size(); ++i) {
        NetService *service = m_services.at(i);
        if (service->name() != name || service->type() != type || service->domain() != domain)
            continue;
        service->disconnect(this);
        m_services.removeAt(i);
        notifyKeyedRelationshipValueRemoved(this, ServicesKey, QVariant::fromValue(static_cast<QObject *>(service)), quint32(i));
        if (m_delegate)
            m_delegate->messageBrowserDidRemoveService(this, service, moreComing);
        // Deletion is deferred because observers and the delegate have just been given this
        // pointer.
        service->deleteLater();
        return;
    }
}

void ZYRFMessageBrowser::didResolve(NetService *service, const QList<NetService::Address> &addresses)
{
    // The first IPv4 address wins: of one IPv6 and two IPv4 addresses, the second entry is used.
    // With no IPv4 address the service is not stopped and may report again.
    for (const NetService::Address &address : addresses) {
        if (address.first.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        service->stop();
        if (m_clientClass && m_delegate)
            m_delegate->messageBrowserDidResolveClient(this, m_clientClass(address.first, address.second), service, std::nullopt);
        return;
    }
}
