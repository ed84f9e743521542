/*
 * Browses for a service type with an Avahi client of its own and turns the daemon's events into
 * signals. Each search replaces the one before. Found services are remembered through weak
 * pointers, because they borrow this client for resolving and must let go of it before stop()
 * frees it; the receiver may delete them at any time.
 */
#include "foundation/net/NetServiceBrowser.h"

#include "foundation/net/AvahiQtPoll.h"
#include "foundation/net/NetService.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

using namespace Qt::StringLiterals;

struct NetServiceBrowser::Callbacks
{
    static void browser(AvahiServiceBrowser *, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event, const char *name, const char *type,
                        const char *domain, AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<NetServiceBrowser *>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            // Avahi reports the type without its final dot, so it is put back: "_http._tcp"
            // becomes "_http._tcp.". A service seen on two interfaces is reported twice, each
            // object keeping its own interface.
            auto *service = new NetService(self, interface, QString::fromUtf8(domain), QString::fromUtf8(type) + u'.', QString::fromUtf8(name));
            self->m_found.append(service);
            Q_EMIT self->serviceFound(service, false);
            break;
        }
        case AVAHI_BROWSER_REMOVE:
            // Carries names and no object: the receiver has to match them to its own service,
            // which is neither deleted nor stopped here.
            Q_EMIT self->serviceRemoved(QString::fromUtf8(name), QString::fromUtf8(type) + u'.', QString::fromUtf8(domain), false);
            break;
        case AVAHI_BROWSER_FAILURE: {
            // The text is fetched now because stop() frees the client that holds the code.
            // Stopping is queued, as the browser must not be freed while its callback is running.
            const Error error(Error::Domain::NetServices, Error::NetServicesUnknown,
                              u"browsing failed: %1"_s.arg(QString::fromUtf8(avahi_strerror(avahi_client_errno(self->m_client)))));
            QMetaObject::invokeMethod(
                self,
                [self, error] {
                    self->stop();
                    Q_EMIT self->didNotSearch(error);
                },
                Qt::QueuedConnection);
            break;
        }
        default:
            break;
        }
    }
};

NetServiceBrowser::NetServiceBrowser(QObject *parent)
    : QObject(parent)
{
}

NetServiceBrowser::~NetServiceBrowser()
{
    stop();
}

void NetServiceBrowser::searchForServicesOfType(const QString &type, const QString &domain)
{
    stop();
    int code = 0;
    m_client = avahi_client_new(AvahiQtPoll::instance().poll(), AvahiClientFlags(0), nullptr, nullptr, &code);
    if (!m_client) {
        const Error error(Error::Domain::NetServices, Error::NetServicesUnknown,
                          u"cannot reach the Avahi daemon: %1"_s.arg(QString::fromUtf8(avahi_strerror(code))));
        // Queued, so that the signal comes after the call has returned.
        QMetaObject::invokeMethod(
            this, [this, error] { Q_EMIT didNotSearch(error); }, Qt::QueuedConnection);
        return;
    }
    QString trimmed = type;
    if (trimmed.endsWith(u'.'))
        trimmed.chop(1);
    const QByteArray domainBytes = domain.toUtf8();
    m_browser = avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, trimmed.toUtf8().constData(),
                                          domainBytes.isEmpty() ? nullptr : domainBytes.constData(), AvahiLookupFlags(0), Callbacks::browser, this);
    if (!m_browser) {
        const Error error(Error::Domain::NetServices, Error::NetServicesUnknown,
                          u"cannot browse: %1"_s.arg(QString::fromUtf8(avahi_strerror(avahi_client_errno(m_client)))));
        // Runs after the error text is built, as it frees m_client. Afterwards isSearching() is
        // false and client() is null.
        stop();
        QMetaObject::invokeMethod(
            this, [this, error] { Q_EMIT didNotSearch(error); }, Qt::QueuedConnection);
    }
}

void NetServiceBrowser::stop()
{
    // Services the receiver has deleted show up as null and are skipped. The others free their
    // resolvers here, since the client would otherwise free them and leave the services with
    // dangling pointers.
    for (const QPointer<NetService> &service : std::as_const(m_found)) {
        if (service)
            service->stopResolving();
    }
    m_found.clear();
    // The browser belongs to the client, so it is freed first.
    if (m_browser) {
        avahi_service_browser_free(m_browser);
        m_browser = nullptr;
    }
    if (m_client) {
        avahi_client_free(m_client);
        m_client = nullptr;
    }
}
