/*
 * Publishes a service through an Avahi client of its own, or resolves a found one through its
 * browser's client. Publishing runs in steps driven by callbacks: publish() connects,
 * clientChanged() registers the service once the daemon is running, and groupChanged() reports the
 * outcome. Resolving ends with an answer, a failure or the timer, whichever comes first. Both use
 * raw Avahi handles that are null while idle; those pointers serve as the state and guard against
 * starting twice.
 */
#include "foundation/net/NetService.h"

#include "foundation/Logging.h"
#include "foundation/net/AvahiQtPoll.h"
#include "foundation/net/NetServiceBrowser.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>

#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// Avahi spells types without the final dot.
QByteArray avahiType(const QString &type)
{
    QString trimmed = type;
    if (trimmed.endsWith(u'.'))
        trimmed.chop(1);
    return trimmed.toUtf8();
}

// Codes without a counterpart become NetServicesUnknown, but Avahi's own wording stays in the
// text.
Error avahiError(int code, const QString &what)
{
    const int mapped = code == AVAHI_ERR_COLLISION ? Error::NetServicesCollision
        : code == AVAHI_ERR_TIMEOUT                ? Error::NetServicesTimeout
        : code == AVAHI_ERR_NOT_FOUND              ? Error::NetServicesNotFound
                                                   : Error::NetServicesUnknown;
    return Error(Error::Domain::NetServices, mapped, u"%1: %2"_s.arg(what, QString::fromUtf8(avahi_strerror(code))));
}

} // namespace

// Avahi takes plain functions, so these get the service back from the userdata given at creation
// and pass the call on.
struct NetService::Callbacks
{
    static void client(AvahiClient *client, AvahiClientState state, void *userdata) { static_cast<NetService *>(userdata)->clientChanged(client, state); }

    static void group(AvahiEntryGroup *, AvahiEntryGroupState state, void *userdata) { static_cast<NetService *>(userdata)->groupChanged(state); }

    static void resolver(AvahiServiceResolver *, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char *, const char *, const char *, const char *,
                         const AvahiAddress *address, uint16_t port, AvahiStringList *, AvahiLookupResultFlags, void *userdata)
    {
        auto *service = static_cast<NetService *>(userdata);
        if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
            const QHostAddress host(qFromBigEndian<quint32>(address->data.ipv4.address));
            // The first IPv4 answer ends the resolution. Stopping before the signal leaves
            // m_resolver null, so a receiver may start a new resolution at once.
            service->stopResolving();
            Q_EMIT service->didResolveAddress({Address(host, port)});
            return;
        }
        // Read before the resolver is freed, so that no later call can replace the code. Without a
        // browser or its client there is no code to ask for, and the general failure stands in.
        const int code = service->m_browser && service->m_browser->client() ? avahi_client_errno(service->m_browser->client()) : AVAHI_ERR_FAILURE;
        service->stopResolving();
        Q_EMIT service->didNotResolve(avahiError(code, u"cannot resolve %1"_s.arg(service->m_name)));
    }
};

NetService::NetService(const QString &domain, const QString &type, const QString &name, quint16 port, QObject *parent)
    : QObject(parent)
    , m_domain(domain)
    , m_type(type)
    , m_name(name)
    , m_port(port)
{
}

// A found service has no parent and its port() stays 0; the real port comes with
// didResolveAddress.
NetService::NetService(NetServiceBrowser *browser, int interface, const QString &domain, const QString &type, const QString &name)
    : m_domain(domain)
    , m_type(type)
    , m_name(name)
    , m_interface(interface)
    , m_browser(browser)
{
    m_resolveTimer.setSingleShot(true);
    connect(&m_resolveTimer, &QTimer::timeout, this, [this] {
        stopResolving();
        Q_EMIT didNotResolve(avahiError(AVAHI_ERR_TIMEOUT, u"cannot resolve %1"_s.arg(m_name)));
    });
}

// Calls the two halves of stop() directly, so that no didStop is sent from a destructor.
NetService::~NetService()
{
    stopResolving();
    stopPublishing();
}

void NetService::publish()
{
    // A client means that publishing is under way or done; publishing again needs a stop() or a
    // reported failure first.
    if (m_client)
        return;
    int code = 0;
    // The client calls back from inside avahi_client_new, so m_client is set there too.
    AvahiClient *client = avahi_client_new(AvahiQtPoll::instance().poll(), AvahiClientFlags(0), Callbacks::client, this, &code);
    if (!client) {
        Q_EMIT didNotPublish(avahiError(code, u"cannot reach the Avahi daemon"_s));
        return;
    }
    m_client = client;
    // Covers a client that is running without its callback having made the group yet; if it has,
    // m_group is set and nothing is registered twice.
    if (avahi_client_get_state(client) == AVAHI_CLIENT_S_RUNNING && !m_group)
        clientChanged(client, AVAHI_CLIENT_S_RUNNING);
}

void NetService::clientChanged(AvahiClient *client, int state)
{
    m_client = client;
    if (state == AVAHI_CLIENT_FAILURE) {
        failPublishing(avahi_client_errno(client));
        return;
    }
    // The running state can be reported again later, and the group must not be made a second time.
    // Other states are waited out.
    if (state != AVAHI_CLIENT_S_RUNNING || m_group)
        return;
    m_group = avahi_entry_group_new(client, Callbacks::group, this);
    if (!m_group) {
        failPublishing(avahi_client_errno(client));
        return;
    }
    const QByteArray domain = m_domain.toUtf8();
    // A null domain or host means Avahi's default, and the last null ends the empty list of TXT
    // records. The domain has a variable of its own because its bytes must outlive the choice
    // between pointer and null.
    const int code = avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0), m_name.toUtf8().constData(),
                                                   avahiType(m_type).constData(), domain.isEmpty() ? nullptr : domain.constData(), nullptr, m_port, nullptr);
    // A failed add skips the commit and brings its own code; a failed commit leaves the code with
    // the client.
    if (code < 0 || avahi_entry_group_commit(m_group) < 0) {
        failPublishing(code < 0 ? code : avahi_client_errno(client));
        return;
    }
}

void NetService::groupChanged(int state)
{
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED)
        Q_EMIT didPublish();
    else if (state == AVAHI_ENTRY_GROUP_COLLISION)
        failPublishing(AVAHI_ERR_COLLISION);
    else if (state == AVAHI_ENTRY_GROUP_FAILURE)
        failPublishing(avahi_client_errno(m_client));
}

// The error is built at once, while its cause is known, but teardown and signal wait for the event
// loop. With this as context, the queued call is dropped if the service is destroyed first.
void NetService::failPublishing(int avahiError_)
{
    const Error error = avahiError(avahiError_, u"cannot publish %1"_s.arg(m_name));
    qCWarning(lcFoundation) << error.localizedDescription();
    // Avahi must not be torn down from inside its own callback.
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            stopPublishing();
            Q_EMIT didNotPublish(error);
        },
        Qt::QueuedConnection);
}

// The group goes first, since freeing the client also frees its groups and would leave m_group
// dangling. Clearing the pointers makes repeated calls harmless and lets publish() start anew.
void NetService::stopPublishing()
{
    if (m_group) {
        avahi_entry_group_free(m_group);
        m_group = nullptr;
    }
    if (m_client) {
        avahi_client_free(m_client);
        m_client = nullptr;
    }
}

void NetService::resolveWithTimeout(int milliseconds)
{
    // Returns without a signal if a resolution is running, if the service was made for publishing
    // and so has no browser, or if the browser has stopped.
    if (m_resolver || !m_browser || !m_browser->client())
        return;
    const QByteArray domain = m_domain.toUtf8();
    m_resolver = avahi_service_resolver_new(m_browser->client(), AvahiIfIndex(m_interface), AVAHI_PROTO_INET, m_name.toUtf8().constData(),
                                            avahiType(m_type).constData(), domain.isEmpty() ? nullptr : domain.constData(), AVAHI_PROTO_INET,
                                            AvahiLookupFlags(0), Callbacks::resolver, this);
    if (!m_resolver) {
        const Error error = avahiError(avahi_client_errno(m_browser->client()), u"cannot resolve %1"_s.arg(m_name));
        // Queued, so that the caller hears of the failure after this method has returned, as with
        // failures reported later.
        QMetaObject::invokeMethod(
            this, [this, error] { Q_EMIT didNotResolve(error); }, Qt::QueuedConnection);
        return;
    }
    m_resolveTimer.start(milliseconds);
}

// Must run while the browser's client still exists, because the resolver belongs to it;
// NetServiceBrowser::stop() sees to that order.
void NetService::stopResolving()
{
    m_resolveTimer.stop();
    if (m_resolver) {
        avahi_service_resolver_free(m_resolver);
        m_resolver = nullptr;
    }
}

void NetService::stop()
{
    // Noted before stopPublishing() clears m_client. A resolution that is stopped ends without any
    // signal.
    const bool published = m_client != nullptr;
    stopResolving();
    stopPublishing();
    if (published)
        Q_EMIT didStop();
}
