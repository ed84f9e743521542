/*
 * Serves this process's client data to connected clients, over TLS on a published port or over an
 * in-process pair of transports. A transport becomes a connection in adopt, a login makes it an
 * entry in the table of connected clients, and requests then pass the permission guard before
 * their handlers run. Connections, clients and pending logins are tracked on the service's own
 * thread; password checks, large encodings and search item writes run in thread pools and report
 * back through the event loop. One of the two set-up paths must have run before a client can
 * connect.
 */
#include "network/service/ServerController.h"

#include "foundation/SharedInstances.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/net/NetService.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/clients/Client.h"
#include "model/clients/ClientGroup.h"
#include "model/clients/ClientList.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/Project.h"
#include "model/templates/JUVTemplate.h"
#include "model/templates/JUVTemplateList.h"
#include "network/NetLogging.h"
#include "network/maintenance/UpdateController.h"
#include "network/rules/CheckoutRules.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/rules/PasswordHash.h"
#include "network/rules/UserPasswords.h"
#include "network/service/EveryClientProxy.h"
#include "network/service/ProjectWrites.h"
#include "network/service/ServerWindows.h"
#include "network/wire/NetRegistration.h"
#include "network/wire/NetTls.h"
#include "network/wire/ZYREncrypt.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QMessageAuthenticationCode>
#include <QNetworkInterface>
#include <QPromise>
#include <QSaveFile>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

const QString ServerController::DefaultServerName = QStringLiteral("JuvoServer");
const QString ServerController::ServiceType = QStringLiteral("_juvo._tcp.");
const QString ServerController::PasswordFileName = QStringLiteral("Server Password");
const QString ServerController::UsernameKey = QStringLiteral("username");
const QString ServerController::PasswordRequiredKey = QStringLiteral("passwordRequired");
const QString ServerController::PingChangedNotification = QStringLiteral("pingConnectedUsersValueChanged");
const QString ServerController::ProductPageAddressKey = QStringLiteral("productPageAddress");

namespace {

// Holds minutes; pingConnectedClientsFrequency turns them into seconds.
const QString PingValueDefault = QStringLiteral("pingConnectedUsersValue");
// User name -> the restricted flag the administrator last set for that user.
const QString RestrictedUsersDefault = QStringLiteral("restrictedConnectedUsers");
// readRegistration refuses longer ids, as an accepted id becomes a table key and is repeated in
// the log.
constexpr int MaxClientIdLength = 200;
// Shared by the two places that judge pings: the pass that sends them and the later one that looks
// for overdue answers.
const QString NoPingAnswer = QStringLiteral("it did not answer the ping");

SharedInstance<ServerController> &sharedServerController()
{
    // The slot is initialised at compile time, so it is usable from the first call on; the
    // controller itself is made on demand in sharedInstance.
    static constinit SharedInstance<ServerController> instance(SharedInstances::Stage::Connection);
    return instance;
}

// setServerPassword writes this file and passwordToProve reads it. The folder is asked for at each
// call rather than kept, so both follow what DataFolder returns at that moment.
QString passwordFilePath()
{
    return QDir(DataFolder::savePath()).filePath(ServerController::PasswordFileName);
}

// The number the next descriptor this process opens would take, as they are handed out
// lowest first; -1 when none is left. `held` is any descriptor the process holds.
int nextDescriptor(qintptr held)
{
    // Duplicating with a minimum of 0 makes the system pick the lowest free number. With 0 to 11
    // in use and 12 free the probe is 12; closing it at once frees the number again for the next
    // connection.
    const int probe = ::fcntl(int(held), F_DUPFD_CLOEXEC, 0);
    if (probe >= 0)
        ::close(probe);
    return probe;
}

// The rules and restricted flag of the user who checked out the work this process serves
// offline, read once a load of the data.
struct KeptCheckoutRules
{
    // False until checkoutRules has tried to read. loadClientData puts the whole struct back to
    // this state, so the next use reads the rules again.
    bool read = false;
    CheckoutRules kept;
};

KeptCheckoutRules &keptCheckoutRules()
{
    // One object for the process, reached both by checkoutRules, which fills it, and by
    // loadClientData, which empties it.
    static KeptCheckoutRules kept;
    return kept;
}

// The checked-out work's rules and flag: the ones kept with it, else the ones its user last had.
const CheckoutRules &checkoutRules()
{
    KeptCheckoutRules &kept = keptCheckoutRules();
    if (!kept.read) {
        // Set before the attempt, so a failed read is logged once and not repeated for each value
        // that passes the outgoing filter.
        kept.read = true;
        QString error;
        if (const std::optional<CheckoutRules> rules = CheckoutRules::read(&error)) {
            kept.kept = *rules;
        } else {
            qCWarning(lcNetServer).noquote() << QStringLiteral("server: %1; the checked-out work is served under the rules its user last had").arg(error);
            const Defaults &defaults = Defaults::standard();
            kept.kept.rules = defaults.dictionaryForKey(QStringLiteral("permissionSettings"));
            // A flag that was never stored counts as restricted; a stored false is what lifts the
            // restriction.
            kept.kept.restricted
                = !defaults.objectForKey(NetRegistration::RestrictedPermission).isValid() || defaults.boolForKey(NetRegistration::RestrictedPermission);
        }
    }
    // The reference points into the kept struct, which the next loadClientData empties. Whoever
    // needs the rules for longer must copy them, as permissionsFor does.
    return kept.kept;
}

} // namespace

// An entry that is neither a client nor a group gives an invalid value. encryptedClientList leaves
// such entries out, and insertClientToAllUsers unwraps them to a null pointer and sends nothing.
QVariant ServerController::entrySpec(ClientListEntry &entry)
{
    if (auto *client = dynamic_cast<Client *>(&entry))
        return QVariant::fromValue<ArchivablePtr>(clientSpec(*client));
    if (auto *group = dynamic_cast<ClientGroup *>(&entry))
        return QVariant::fromValue<ArchivablePtr>(clientGroupSpec(*group));
    return {};
}

// Makes the controller on the first call, and again on the first call after resetSharedInstance. A
// reference obtained before a reset must not be used after it.
ServerController &ServerController::sharedInstance()
{
    auto &slot = sharedServerController();
    if (!slot)
        slot = std::make_unique<ServerController>();
    return *slot;
}

void ServerController::resetSharedInstance()
{
    sharedServerController().reset();
}

ServerController::ServerController(QObject *parent)
    : QObject(parent)
    , m_dispatch(NetServerOps::all)
    , m_serverName(DefaultServerName)
{
    // The login gate is given readings of this one clock, in milliseconds, so the times of
    // failures and of new attempts can be compared.
    m_clock.start();
    // Password checks take a share of the machine, never all of it.
    m_hashPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
    // Large answers likewise: two at a time, the rest wait their turn.
    m_encodePool.setMaxThreadCount(2);
    // A single thread runs the queued search item writes one after another, so two changes of the
    // same project cannot write its file at the same time or finish in the wrong order.
    m_writePool.setMaxThreadCount(1);
    m_pingTimer.setSingleShot(false);
    connect(&m_pingTimer, &QTimer::timeout, this, &ServerController::timerClick);
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ServerController::stopService);
    registerHandlers();
    // A returned text refuses the request; an empty optional lets its handler run.
    m_dispatch.setGuard(
        [this](NetRequestContext &context, const QString &selector, const QCborArray &arguments) { return refusal(context, selector, arguments); });
    // A change of the rules is pushed to the network clients at once. The checks made here need no
    // push, as permissionsFor looks the rules up for each request.
    connect(&JUVPermissionsManager::sharedPermissionsManager(), &JUVPermissionsManager::permissionsChanged, this,
            &ServerController::updateConnectedClientsPermissions);
    netWriteOut(QStringLiteral("finished init\n"));
}

ServerController::~ServerController()
{
    stopService();
    // The connections work with the dispatcher and other members, so they go while those still
    // exist. Children left to QObject would be deleted only after the members. A pointer already
    // cleared is null, and deleting null does nothing.
    for (const QPointer<NetServiceConnection> &connection : std::as_const(m_connections))
        delete connection.data();
}

void ServerController::registerHandlers()
{
    namespace Ops = NetServerOps;
    m_dispatch.handle<Ops::registerConnectedClient>(
        [this](NetRequestContext &context, const QByteArray &infoData) { return registerConnectedClient(context, infoData); });
    // Only a client's own registration can be undone, whatever id it names.
    m_dispatch.handle<Ops::unregisterConnectedClientWithId>([this](NetRequestContext &context, const QString &) {
        const QString own = context.clientId();
        return !own.isEmpty() && unregisterConnectedClientWithId(own);
    });
    m_dispatch.handle<Ops::queryConnectedClient>([this](NetRequestContext &, const QString &clientId) { return queryConnectedClient(clientId); });
    m_dispatch.handle<Ops::passwordRequiredForConnection>([this](NetRequestContext &) { return passwordRequiredForConnection(); });
    m_dispatch.handle<Ops::validConnection>([this](NetRequestContext &) { return validConnection(); });
    m_dispatch.handle<Ops::addresses>([this](NetRequestContext &) { return addresses(); });
    m_dispatch.handle<Ops::serverName>([this](NetRequestContext &) { return m_serverName; });
    m_dispatch.handle<Ops::machineIdentifier>([](NetRequestContext &) { return machineIdentifier(); });
    m_dispatch.handle<Ops::runUpdateToJuvo3>([this](NetRequestContext &) { return runUpdateToJuvo3(); });
    // The id named in the request is ignored for the one the connection logged in with, so a
    // client cannot ask for a list or rules on behalf of another. The context goes along because
    // the list is sent as a call to the client while this request is being answered.
    m_dispatch.handle<Ops::allClientsForClient>(
        [this](NetRequestContext &context, const QString &) { return allClientsForClient(context.clientId(), &context); });
    m_dispatch.handle<Ops::permissionSettingsForConnectedUserId>(
        [this](NetRequestContext &context, const QString &) { return permissionSettingsForConnectedUserId(context.clientId()); });
    registerClientRequests();
    registerProjectRequests();
    registerJobEventRequests();
    registerToDoRequests();
    registerAccountRequests();
    registerOptionRequests();
    registerTemplateRequests();
    registerBatchRequests();
    registerBackupRequests();
    registerCheckoutRequests();
}

void ServerController::observeNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Once, however many ways the service is vended.
    center.removeObserver(this);
    center.addObserver(this, PingChangedNotification, nullptr, [this](const Notification &) {
        // The timer stands still when the service is vended only in-process, and a changed value
        // must not start it. The new frequency is read when the timer next starts.
        if (m_pingTimer.isActive())
            pingConnectedClientTimerChanged();
    });
    center.addObserver(this, QStringLiteral("usersUseToDoItems"), nullptr,
                       [this](const Notification &notification) { connectedUsersUseToDoItems(notification.userInfo); });
    center.addObserver(this, QStringLiteral("usersUseCustomJobEvents"), nullptr,
                       [this](const Notification &notification) { connectedUsersUseCustomJobEvents(notification.userInfo); });
}

// Opens no port and starts no ping timer. It sets the flag that lets connectInProcess hand out
// transport pairs, and stopService clears that flag again.
void ServerController::setupSameMachineService()
{
    m_isSingleUserVersion = true;
    m_vendedInProcess = true;
    // stopService empties the name, so a service started again after a stop needs the default
    // back.
    if (m_serverName.isEmpty())
        m_serverName = DefaultServerName;
    observeNotifications();
    netWriteOut(QStringLiteral("Creating connection...\n"));
    netWriteOut(QStringLiteral("done.\n"));
}

// Gives null unless setupSameMachineService has run and no stop has followed. Each call makes a
// new pair: the service's end goes through adopt like a network transport, and the client's end
// belongs to the caller.
std::unique_ptr<NetClientConnection> ServerController::connectInProcess()
{
    if (!m_vendedInProcess)
        return nullptr;
    auto [clientEnd, serviceEnd] = NetDirectTransport::makePair();
    adopt(std::move(serviceEnd));
    return std::make_unique<NetClientConnection>(std::move(clientEnd));
}

// Takes ownership of the transport. A network transport must pass the connection limits, may push
// out an idle peer when descriptors run short, and gets a login deadline; an in-process one skips
// all three.
void ServerController::adopt(std::unique_ptr<NetTransport> transport)
{
    // Asked before the transport is moved into the connection, as the pointer is empty afterwards.
    const bool direct = transport->isDirect();
    if (!direct && !makeRoomForConnection(transport->peerDescription())) {
        // Refused and deleted at once: the transport reaches here from the event loop,
        // never from inside its socket's signal.
        transport->close();
        return;
    }
    auto *connection = new NetServiceConnection(std::move(transport), m_dispatch, this);
    m_connections.append(connection);
    connect(connection, &NetServiceConnection::closed, this, &ServerController::connectionClosed);
    if (direct)
        return;
    // At the descriptor ceiling a newcomer is refused at accept, before the caps above could
    // make way for it: when the next one would meet the ceiling, the oldest connection not
    // logged in goes now, so that peers that never log in cannot keep a user out until
    // their deadline.
    if (m_server) {
        // The listening socket serves as the descriptor to duplicate. With a ceiling of 200, a
        // next number of 199 still fits and 200 does not; -1 means the process has none left,
        // which is treated the same way.
        const int next = nextDescriptor(m_server->socketDescriptor());
        if (next < 0 || next >= m_server->descriptorCeiling()) {
            // Connections are appended as they arrive, so the first match is the oldest. The
            // newcomer must be excluded by name, since it has not logged in either, and a peer
            // whose password is being checked is spared.
            const auto oldest = std::find_if(m_connections.cbegin(), m_connections.cend(), [this, connection](const QPointer<NetServiceConnection> &other) {
                return other && other != connection && !other->isDirect() && other->clientId().isEmpty() && !m_loggingIn.contains(other.data());
            });
            if (oldest != m_connections.cend()) {
                // A copy, because closing can lead to connectionClosed, which removes the entry
                // from the list and leaves the iterator invalid.
                const QPointer<NetServiceConnection> leaving = *oldest;
                qCWarning(lcNetServer).noquote() << "server: the descriptors this service gives connections run out; closing the oldest not logged in, of"
                                                 << leaving->peerDescription();
                leaving->close(QStringLiteral("the descriptors ran out and it had not logged in"));
            }
        }
    }
    closeUnlessLoggedIn(connection, m_loginDeadline);
}

// adopt uses this for the login deadline, and finishLogin uses it again with a short grace after a
// late refusal.
void ServerController::closeUnlessLoggedIn(NetServiceConnection *connection, int milliseconds)
{
    // The connection is the timer's context: if it is deleted first, the timer's function does not
    // run and the plain pointer it captured is not touched.
    QTimer::singleShot(milliseconds, connection, [this, connection] {
        // A login that arrived in time is answered, however long its password takes to
        // check on a busy machine; a refusal gives the connection its end then.
        if (connection->clientId().isEmpty() && !m_loggingIn.contains(connection)) {
            qCInfo(lcNetServer).noquote() << "server: closing the connection of" << connection->peerDescription() << "- no login in time";
            connection->close(QStringLiteral("it did not log in in time"));
        }
    });
}

// Returns false only when the newcomer must be refused. With a limit of 100, 99 logged-in clients
// and one idle peer, the idle one is closed and the newcomer enters; with 100 logged-in clients it
// is turned away. In-process connections are not counted.
bool ServerController::makeRoomForConnection(const QString &peer)
{
    QList<NetServiceConnection *> waiting;
    qsizetype open = 0;
    for (const QPointer<NetServiceConnection> &connection : std::as_const(m_connections)) {
        if (!connection || connection->isDirect())
            continue;
        ++open;
        // A peer whose password is being checked counts as open but not as waiting, so it cannot
        // be closed to make room.
        if (connection->clientId().isEmpty() && !m_loggingIn.contains(connection.data()))
            waiting.append(connection.data());
    }
    // The oldest connection that has not logged in makes way: a flood of idle peers cannot
    // keep a client that logs in at once out.
    if (waiting.size() >= m_unregisteredLimit || (open >= m_connectionLimit && !waiting.isEmpty())) {
        qCWarning(lcNetServer).noquote() << "server:" << waiting.size() << "connections have not logged in and" << open
                                         << "are open; closing the oldest not logged in, of" << waiting.first()->peerDescription();
        // The list was gathered in order of arrival, so its first element is the oldest. The
        // method returns right after closing it, since the pointers and counts collected above no
        // longer hold.
        waiting.first()->close(QStringLiteral("too many connections had not logged in"));
        return true;
    }
    if (open >= m_connectionLimit) {
        qCWarning(lcNetServer).noquote() << "server:" << open << "connections are open, the most this service takes; refusing" << peer;
        return false;
    }
    return true;
}

void ServerController::connectionClosed(NetServiceConnection *connection, const QString &reason)
{
    const QString clientId = connection->clientId();
    // The entry must still belong to this connection. After a new login under the same id the
    // table points to the newer connection, and the end of the old one must not remove that.
    if (!clientId.isEmpty() && m_connectedClients.value(clientId).proxy.connection() == connection) {
        netWriteOut(QStringLiteral("server: Client %1 no longer there, removing...\n").arg(clientId));
        qCInfo(lcNetServer).noquote() << "server: connection of" << clientId << "ended:" << reason;
        unregisterConnectedClientWithId(clientId);
    }
    // Both collections forget the pointer before the object is handed over for deletion, so later
    // walks and lookups cannot meet it.
    m_connections.removeAll(connection);
    m_loggingIn.remove(connection);
    // Not deleted at once: the connection may be inside one of its own handlers.
    connection->deleteLater();
}

// A blank port means the built-in base port. The other two parameters have no names and no effect
// here.
void ServerController::setupServiceWithPort(const QString &port, const QString &, const QString &)
{
    qCInfo(lcNetServer) << "Creating connection...";
    m_isSingleUserVersion = false;
    if (port.trimmed().isEmpty()) {
        createAndSetUpService();
        return;
    }
    bool isNumber = false;
    const uint base = port.trimmed().toUInt(&isNumber);
    // The service may try PortTries ports in a row, so the last one, base + PortTries - 1, must
    // not pass 65535. A higher base would wrap round to low port numbers when narrowed to 16 bits.
    constexpr uint highestBase = 65535 - (PortTries - 1);
    // Text and negative numbers fail the conversion; 0 converts but is refused because it is not a
    // port a client could be told.
    if (!isNumber || base == 0 || base > highestBase) {
        m_serviceError = tr("The port must be a number from 1 to %1.").arg(highestBase);
        qCWarning(lcNetServer).noquote() << "server: not listening on port" << port << "-" << m_serviceError;
        Q_EMIT serviceStatusChanged();
        return;
    }
    createAndSetUpServiceOnPort(quint16(base));
}

// State 1 starts the service and any other value stops it. Starting while a network service exists
// changes nothing, as createAndSetUpServiceOnPort returns early.
void ServerController::toggleService(int state, const QString &port, const QString &socket)
{
    if (state == 1)
        setupServiceWithPort(port, socket, QString());
    else
        stopService();
}

void ServerController::openServerControllerWindow()
{
    if (!ServerWindowHooks::current().openSetUpServer(*this)) {
        qCWarning(lcNetServer).noquote() << "Failed to load SetUpServerSetUpServer.nib";
        UserInterfaceServices::current().beep();
    }
}

void ServerController::createAndSetUpService()
{
    createAndSetUpServiceOnPort(BasePort);
}

// Loads or creates the server's certificate, then tries consecutive ports until one can be
// listened on, and publishes that port last. A failure on the way stores a text in m_serviceError,
// emits serviceStatusChanged and returns false.
bool ServerController::createAndSetUpServiceOnPort(quint16 port)
{
    m_isSingleUserVersion = false;
    // Returns without touching the running service, its port or its error text; a change of port
    // needs stopService first.
    if (m_service || m_server) {
        qCInfo(lcNetServer) << "server: net service already exists, did not try to create or publish a service";
        return false;
    }
    QString error;
    const std::optional<NetServerIdentity> identity = NetServerIdentity::loadOrCreate(DataFolder::savePath(), &error);
    if (!identity) {
        m_serviceError = error;
        qCWarning(lcNetServer).noquote() << "server:" << error;
        Q_EMIT serviceStatusChanged();
        return false;
    }
    // What a client's first connection asks its user to compare.
    qCInfo(lcNetServer).noquote() << "server: the certificate's SHA-256 fingerprint is" << NetTrustStore::fingerprint(identity->certificate);
    qCInfo(lcNetServer) << "server: will try setting service on port" << port;
    auto server = std::make_unique<NetTlsServer>(*identity);
    int listening = -1;
    // The number in the name follows the try, not the port: if base port 5000 is taken and 5001 is
    // free, i is 1 and the service is called JuvoServer1 on port 5001.
    for (int i = 0; i < PortTries; ++i) {
        const QString name = DefaultServerName + QString::number(i);
        if (server->listen(QHostAddress::Any, quint16(port + i))) {
            m_serverName = name;
            listening = port + i;
            qCInfo(lcNetServer).noquote() << QStringLiteral("server: Successfully listening, name = %1, port = %2").arg(name).arg(listening);
            break;
        }
        qCInfo(lcNetServer).noquote() << QStringLiteral("server: Error listening, name = %1, port = %2: %3").arg(name).arg(port + i).arg(server->errorString());
    }
    if (listening < 0) {
        m_serviceError = QStringLiteral("The service cannot listen on any of the ports %1 to %2.").arg(port).arg(port + PortTries - 1);
        qCWarning(lcNetServer).noquote() << "server: can't listen on any port...giving up;" << m_serviceError;
        m_currentPort = QStringLiteral("-1");
        Q_EMIT serviceStatusChanged();
        return false;
    }
    // The signal carries a plain pointer and the receiver becomes its owner here. A second
    // receiver that also took it over would delete it twice.
    connect(server.get(), &NetTlsServer::transportReady, this, [this](NetTransport *transport) { adopt(std::unique_ptr<NetTransport>(transport)); });
    m_server = std::move(server);
    observeNotifications();
    m_serviceError.clear();
    m_currentPort = QString::number(listening);
    startPingTimer();
    // Published with the port that was really obtained, which can differ from the one asked for,
    // and only once the server is listening on it.
    startServiceForDomain(QString(), ServiceType, m_serverName, quint16(listening));
    netWriteOut(QStringLiteral("done.\n"));
    Q_EMIT serviceStatusChanged();
    return true;
}

void ServerController::startServiceForDomain(const QString &domain, const QString &type, const QString &name, quint16 port)
{
    m_service = std::make_unique<NetService>(domain, type, name, port);
    NetService *service = m_service.get();
    // The captured pointer is the sender itself, which m_service owns, so it is valid whenever one
    // of these signals arrives.
    connect(service, &NetService::didPublish, this, [service] { qCInfo(lcNetServer).noquote() << "server: Publishing service" << service->name(); });
    // A failed publication is only logged. The server goes on listening, so a client that is given
    // the address and port can still connect.
    connect(service, &NetService::didNotPublish, this, [service](const Error &error) {
        qCWarning(lcNetServer).noquote() << "server: Could not publish the service" << service->name() << ". Error dictionary follows...";
        qCWarning(lcNetServer).noquote() << error.localizedDescription();
    });
    connect(service, &NetService::didStop, this, [service] { qCInfo(lcNetServer).noquote() << "server: Stopping service" << service->name(); });
    service->publish();
}

void ServerController::stopService()
{
    // Taken before anything is cleared. Quitting the application and destroying the controller
    // both end up here, and the second call then finds nothing running and emits no signal.
    const bool wasRunning = m_service || m_server || m_vendedInProcess;
    m_pingTimer.stop();
    if (m_service) {
        m_service->stop();
        m_service.reset();
    }
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    m_vendedInProcess = false;
    m_currentPort = QStringLiteral("-1");
    m_serverName.clear();
    NotificationCenter::defaultCenter().removeObserver(this);
    if (wasRunning)
        Q_EMIT serviceStatusChanged();
}

bool ServerController::isOnline() const
{
    // An in-process service has no socket to ask, so its flag alone counts as online.
    return (m_server && m_server->isListening()) || m_vendedInProcess;
}

bool ServerController::passwordRequiredForConnection() const
{
    // Rules for individual users make a password necessary even when the service has none of its
    // own, since passwordToProve asks a listed user for that user's password.
    return servicePasswordRequired() || !JUVPermissionsManager::sharedPermissionsManager().permissionUserSettings().isEmpty();
}

bool ServerController::servicePasswordRequired() const
{
    const QVariant stored = Defaults::standard().objectForKey(PasswordRequiredKey);
    return stored.isValid() && Defaults::standard().boolForKey(PasswordRequiredKey);
}

QStringList ServerController::addresses() const
{
    QStringList texts;
    const QList<QHostAddress> all = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : all)
        texts.append(address.toString());
    return texts;
}

// Gives an empty string when the file cannot be opened or holds only white space. Otherwise the
// result is 64 hexadecimal digits and is the same at each call as long as the machine id stays the
// same.
QString ServerController::machineIdentifier()
{
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray id = file.read(64).trimmed();
    if (id.isEmpty())
        return {};
    // The program's name keyed with the machine id: peers learn a value of this program's own.
    return QString::fromLatin1(QMessageAuthenticationCode::hash(QByteArrayLiteral("Juvo"), id, QCryptographicHash::Sha256).toHex());
}

bool ServerController::setServerPassword(const QString &password, QString *error)
{
    const QByteArray line = PasswordHash::make(password) + '\n';
    // A length of 1 means that only the line break is there: PasswordHash::make returned nothing,
    // and storing that would replace a working password with a blank line.
    if (line.size() == 1) {
        if (error)
            *error = QStringLiteral("No random bytes for the password's salt.");
        return false;
    }
    QDir().mkpath(DataFolder::savePath());
    // QSaveFile writes to a temporary file and puts it in place of the old one at commit, so a
    // failure in one of these steps leaves the earlier password as it was. The permissions are
    // narrowed before the content is written.
    QSaveFile file(passwordFilePath());
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(line) != line.size()
        || !file.flush() || !file.commit()) {
        if (error)
            *error = QStringLiteral("The server's password cannot be written to %1.").arg(passwordFilePath());
        return false;
    }
    return true;
}

// The result has three meanings. No value refuses the login outright, an empty array admits it
// without a password, and anything else is the stored form that the typed password must match.
std::optional<QByteArray> ServerController::passwordToProve(const QVariantMap &registration) const
{
    const QString name = registration.value(NetRegistration::ClientName).toString();
    JUVPermissionsManager &rules = JUVPermissionsManager::sharedPermissionsManager();
    // A listed user's name is theirs alone: the service's password does not stand for it.
    if (rules.permissionSettingsForConnectedUserInfo(registration)) {
        // A listed user for whom no password is stored is refused, not admitted without one; that
        // is why an empty result becomes no value here.
        const QByteArray stored = UserPasswords::storedPassword(name);
        return stored.isEmpty() ? std::nullopt : std::optional<QByteArray>(stored);
    }
    if (!rules.mayRegister(registration))
        return std::nullopt;
    if (!servicePasswordRequired())
        return QByteArray();
    // The service's own password goes with one user name from the settings. Another name is
    // refused before the password is looked at.
    if (registration.value(NetRegistration::Username).toString() != Defaults::standard().stringForKey(UsernameKey))
        return std::nullopt;
    // A file that cannot be read, or is empty, must give no value. Passing the empty array on
    // would read as "no password needed" in registerConnectedClient.
    QFile file(passwordFilePath());
    const QByteArray stored = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return stored.isEmpty() ? std::nullopt : std::optional<QByteArray>(stored);
}

// Decrypts the registration and settles which user it speaks for, without changing the service's
// state. No value means refusal: the data did not decrypt to a map, the id is empty or too long,
// or this connection has logged in or is doing so.
std::optional<QVariantMap> ServerController::readRegistration(NetServiceConnection &connection, const QByteArray &infoData) const
{
    const std::optional<QVariant> decrypted = ZYREncrypt::decryptData(infoData, ZYREncrypt::password(ZYREncrypt::Role::Registration));
    if (!decrypted || decrypted->typeId() != QMetaType::QVariantMap) {
        qCInfo(lcNetServer).noquote() << "server: a registration from" << connection.peerDescription() << "does not decrypt, denying connection";
        return std::nullopt;
    }
    QVariantMap registration = decrypted->toMap();
    // The name typed at login is the user's when the service lists it, whatever the name of
    // the client's computer account: the password then proves that user's own.
    const QString typed = registration.value(NetRegistration::Username).toString();
    // If the computer account is called frontdesk and the user typed sales, a listed user, the
    // registration goes on as sales. A typed name that is not listed leaves the account's name in
    // place.
    if (!typed.isEmpty() && JUVPermissionsManager::sharedPermissionsManager().permissionSettingsForConnectedUserInfo({{NetRegistration::ClientName, typed}}))
        registration.insert(NetRegistration::ClientName, typed);
    const QString clientId = registration.value(NetRegistration::ClientId).toString();
    qCInfo(lcNetServer).noquote() << QStringLiteral("server: got a request to register client \"%1\" with name %2")
                                         .arg(connection.peerDescription(), registration.value(NetRegistration::ClientName).toString());
    // One connection carries one client: a second registration on it is refused, also while the
    // password of the first is still being checked.
    if (clientId.isEmpty() || clientId.size() > MaxClientIdLength || !connection.clientId().isEmpty() || m_loggingIn.contains(&connection)) {
        qCInfo(lcNetServer) << "Can't register client";
        return std::nullopt;
    }
    return registration;
}

// Logins that need no password check are answered by the return value. The others are deferred:
// wait as the gate demands, compare in the hash pool, then finishLogin on the service's thread
// sends the answer.
bool ServerController::registerConnectedClient(NetRequestContext &context, const QByteArray &infoData)
{
    NetServiceConnection *connection = context.connection;
    if (!connection)
        return false;
    std::optional<QVariantMap> registration = readRegistration(*connection, infoData);
    if (!registration)
        return false;
    // Being in-process is the transport's, never the client's word.
    if (connection->isDirect())
        return admit(*connection, *registration);
    const std::optional<QByteArray> stored = passwordToProve(*registration);
    const QString address = connection->peerAddress();
    const qint64 now = m_clock.elapsed();
    if (!stored) {
        // No check ran, yet it is booked as started and failed, so that wrong user names count
        // against the address just as wrong passwords do.
        m_loginGate.started(address);
        m_loginGate.finished(address, false, now);
        qCInfo(lcNetServer) << "server: invalid username or password, sorry, denying connection";
        return false;
    }
    // An empty array, unlike no value, means that neither the user nor the service has a password
    // to prove.
    if (stored->isEmpty())
        return admit(*connection, *registration);
    // The check of the password waits out the address's earlier failures and runs off the
    // service's thread; the answer follows when it is done, the others are served meanwhile.
    LoginGate::Refusal refusal = LoginGate::Refusal::None;
    // The gate gets what remains of the connection's login time as its limit. With a deadline of
    // 30000 ms and a connection 5000 ms old that leaves 25000 ms. No value means the login is
    // refused now.
    const std::optional<qint64> wait = m_loginGate.waitFor(address, now, m_loginDeadline - connection->age(), &refusal);
    if (!wait) {
        qCWarning(lcNetServer).noquote() << "server: refusing a login from" << address << "-"
                                         << (refusal == LoginGate::Refusal::Busy ? "too many logins are being checked"
                                                                                 : "too many failed logins from there, it must wait");
        return false;
    }
    context.defer();
    m_loginGate.started(address);
    // Marks the connection as busy logging in. Until finishLogin or connectionClosed removes it,
    // the login deadline and the search for an idle peer to close pass it over.
    m_loggingIn.insert(connection);
    // The peer may leave and be deleted during the wait or the check; the guarded pointer then
    // turns null, where a plain one would dangle.
    QPointer<NetServiceConnection> peer(connection);
    const qint64 requestId = context.requestId;
    const QString password = registration->value(NetRegistration::Password).toString();
    // While it waits, the login holds one of its address's checks: a peer that leaves gives
    // it back at once, not when the wait is over, or the next login from there is refused.
    auto *waiting = new QTimer(connection);
    waiting->setSingleShot(true);
    // Covers a peer that leaves during the wait. Stopping the timer keeps the check from starting,
    // and the gate gets its place back exactly once.
    const QMetaObject::Connection left = connect(connection, &NetServiceConnection::closed, waiting, [this, waiting, address] {
        waiting->stop();
        m_loginGate.abandoned(address);
    });
    connect(waiting, &QTimer::timeout, this, [this, waiting, left, peer, requestId, address, registration = *registration, stored = *stored, password] {
        // From here on the outcome is reported by this function or by finishLogin. Were the closed
        // handler still connected, a peer leaving during the check would have its place given back
        // twice.
        disconnect(left);
        waiting->deleteLater();
        if (!peer || !peer->isOpen()) {
            m_loginGate.abandoned(address);
            return;
        }
        // A QPromise can be moved but not copied, while the pool takes a copyable function, so the
        // promise is held through a shared pointer.
        auto promise = std::make_shared<QPromise<bool>>();
        QFuture<bool> future = promise->future();
        promise->start();
        m_hashPool.start([promise, stored, password] {
            promise->addResult(PasswordHash::matches(stored, password));
            promise->finish();
        });
        // Naming this object as the context brings the continuation back to the service's thread,
        // where the client table and the login gate may be used.
        future.then(this, [this, peer, requestId, address, registration](bool matched) { finishLogin(peer, requestId, address, registration, matched); });
    });
    waiting->start(int(*wait));
    // Not the client's answer: the request was deferred above, and finishLogin sends the real
    // result under the request id.
    return false;
}

void ServerController::finishLogin(const QPointer<NetServiceConnection> &peer, qint64 requestId, const QString &address, const QVariantMap &registration,
                                   bool matched)
{
    // Comes before the check for a vanished peer: the address's place in the gate must be given
    // back, and a wrong password counted, even if nobody is left to answer.
    m_loginGate.finished(address, matched, m_clock.elapsed());
    if (!peer)
        return;
    m_loggingIn.remove(peer.data());
    if (!peer->isOpen())
        return;
    if (!matched)
        qCInfo(lcNetServer) << "server: invalid username or password, sorry, denying connection";
    // admit can still refuse a login whose password matched, when the id is held by another user.
    const bool admitted = matched && admit(*peer, registration);
    peer->answer(requestId, NetOutcome{QCborValue(admitted), {}});
    // Past its deadline a connection cannot try again; it stays only until the refusal has
    // had time to reach its peer, as closing at once would throw the answer away.
    if (!admitted && peer->age() >= m_loginDeadline)
        closeUnlessLoggedIn(peer.data(), RefusedLateLoginGrace);
}

// A user without rules has nothing hidden, so the set is empty.
QSet<QString> ServerController::hiddenFigureKeys(const QVariantMap &registration)
{
    const std::optional<QVariantMap> rules = JUVPermissionsManager::permissionSettingsForConnectedUser(registration);
    return rules ? ServerPermissions::hiddenKeys(*rules) : QSet<QString>();
}

// For answers whose encoding does not depend on what is hidden; the other overload does the work
// and still filters the result.
QByteArray ServerController::encodedAnswer(NetRequestContext &context, std::function<QByteArray()> encode)
{
    return encodedAnswer(context, [encode = std::move(encode)](const QSet<QString> &) { return encode(); });
}

// For a network client the function runs on a pool thread, later than this call, so it must own
// copies of what it encodes and not reach into the model. For an in-process client it runs here,
// before the method returns.
QByteArray ServerController::encodedAnswer(NetRequestContext &context, std::function<QByteArray(const QSet<QString> &hidden)> encode)
{
    NetServiceConnection *connection = context.connection;
    if (!connection || connection->isDirect())
        return encode({});
    context.defer();
    // By the rules as they stand when the request is served, as the copies are.
    const QSet<QString> hidden = hiddenFigureKeys(m_connectedClients.value(context.clientId()).registration);
    m_encodePool.start([this, peer = QPointer<NetServiceConnection>(connection), requestId = context.requestId, encode = std::move(encode), hidden] {
        // Hidden figures are taken out on the pool thread too, so the answer is marked as filtered
        // when it is handed to the connection.
        const QCborValue result = ServerPermissions::withoutHiddenFigures(NetWire::toCbor(encode(hidden)), hidden);
        // Always through the event loop, so never before the request's place is held, however
        // quickly the encoding ends.
        QMetaObject::invokeMethod(
            this,
            [peer, requestId, result] {
                if (peer)
                    peer->answer(requestId, NetOutcome{result, {}}, NetServiceConnection::Filtered::Yes);
            },
            Qt::QueuedConnection);
    });
    // A placeholder: the request was deferred, and the pool's result is sent in its place.
    return {};
}

// Holds the client's answer back until the project's search item has been written or has failed.
// The failure does not change the answer.
bool ServerController::answerOnceSearchItemWritten(NetRequestContext &context, const Project &project, bool answer)
{
    NetServiceConnection *connection = context.connection;
    // Without a network connection to answer later, or with a batch of writes open, the item goes
    // through ProjectWrites and the answer is returned directly.
    if (!connection || connection->isDirect() || ProjectWrites::batchOpen()) {
        ProjectWrites::writeSearchItem(project);
        return answer;
    }
    context.defer();
    // The item as the project now is, and where it goes, taken here: the model and the
    // data folder's settings are this thread's.
    const QVariantMap info = project.metadataInfo();
    const QString path = JUVMDItem::itemPath(project.uniqueIdentifier());
    m_writePool.start([this, peer = QPointer<NetServiceConnection>(connection), requestId = context.requestId, info, path, answer] {
        QString error;
        // An empty path counts as not written, and the file call is then skipped.
        const bool written = !path.isEmpty() && PropertyList::writeFile(path, info, PropertyList::Format::Xml, &error);
        // Always through the event loop, so never before the request's place is held.
        QMetaObject::invokeMethod(
            this,
            [peer, requestId, written, error, path, answer] {
                // Like a search item written at once, one that cannot be written is only told
                // of: the change itself is on disk with its project.
                if (!written)
                    qCWarning(lcNetServer).noquote() << "server: could not write the search item" << path << error;
                if (peer)
                    peer->answer(requestId, NetOutcome{NetWire::toCbor(answer), {}});
            },
            Qt::QueuedConnection);
    });
    return answer;
}

// Enters the client in the table; a password, where one is needed, has been proved before. The
// registration is taken by value because it is changed here before it is kept.
bool ServerController::admit(NetServiceConnection &connection, QVariantMap registration)
{
    const QString clientId = registration.value(NetRegistration::ClientId).toString();
    const QString clientName = registration.value(NetRegistration::ClientName).toString();
    if (!connection.isDirect()) {
        // The same user again from the same client replaces a registration whose
        // connection died unnoticed; anyone else is refused the id.
        const auto held = m_connectedClients.constFind(clientId);
        // If sales holds an id and support asks for the same one, support is refused. If sales
        // asks again, the old entry and its connection are dropped first and the new ones take
        // their place.
        if (held != m_connectedClients.cend() && held->registration.value(NetRegistration::ClientName).toString() != clientName) {
            qCInfo(lcNetServer) << "Can't register client";
            return false;
        }
        if (held != m_connectedClients.cend()) {
            qCInfo(lcNetServer).noquote() << "server: client" << clientId << "logged in again, replacing its earlier registration";
            dropClient(clientId, QStringLiteral("its user logged in again from the same client"));
        }
    }
    // The table, the outgoing filter and the clientRegistered signal all carry copies of this map,
    // so the password is taken out before the first copy is made.
    registration.remove(NetRegistration::Password);
    // The administrator's last word on this user holds; a network user never set by the
    // administrator is restricted, whatever the client says.
    const QVariantMap restrictedUsers = Defaults::standard().objectForKey(RestrictedUsersDefault).toMap();
    // A stored flag wins whatever the kind of connection. For a name without one, a network user
    // starts restricted and an in-process user does not. The line below overwrites whatever flag
    // the client sent.
    const bool restricted = restrictedUsers.contains(clientName) ? restrictedUsers.value(clientName).toBool() : !connection.isDirect();
    registration.insert(NetRegistration::RestrictedPermission, restricted);
    connection.setClientId(clientId);
    m_connectedClients.insert(clientId, ConnectedClient{registration, NetClientProxy(&connection), !connection.isDirect(), restricted});
    // The filter keeps its own copy of the registration but looks the rules up for each value, so
    // changed rules take effect without a new login.
    if (!connection.isDirect()) {
        // The figures the user's rules hide never leave the service, whichever request or
        // broadcast made the copy.
        connection.setOutgoingFilter(
            [registration](const QCborValue &value) { return ServerPermissions::withoutHiddenFigures(value, hiddenFigureKeys(registration)); });
    } else {
        // Checked-out work is served to its user under that user's rules, as online.
        connection.setOutgoingFilter([](const QCborValue &value) {
            // Asked for each value rather than once at login, as the data may be checked out or
            // returned while the connection stays open.
            return ClientList::userIsCheckedout() ? ServerPermissions::withoutHiddenFigures(value, ServerPermissions::hiddenKeys(checkoutRules().rules))
                                                  : value;
        });
    }
    qCInfo(lcNetServer).noquote() << QStringLiteral("server: registering client client \"%1\" with name %2").arg(connection.peerDescription(), clientName);
    // Emitted last, so a receiver finds the client in the table and its filter in place.
    Q_EMIT clientRegistered(registration);
    return true;
}

// Removes the client from the table but leaves its connection open; dropClient is the one that
// closes it too. An unknown id gives false and no signal.
bool ServerController::unregisterConnectedClientWithId(const QString &clientId)
{
    // A copy: the caller's id may be the key of the entry erased below.
    const QString id = clientId;
    const auto it = m_connectedClients.find(id);
    if (it == m_connectedClients.end())
        return false;
    // Copied out because the connection and the registration are still needed after the entry is
    // gone.
    const ConnectedClient client = it.value();
    m_connectedClients.erase(it);
    m_pendingConflicts.remove(id);
    m_conflictRecords.remove(id);
    // Clearing the id keeps connectionClosed from removing the client a second time and lets the
    // same connection register again, which readRegistration allows only without an id.
    if (NetServiceConnection *connection = client.proxy.connection(); connection && connection->clientId() == id)
        connection->setClientId(QString());
    Q_EMIT clientUnregistered(client.registration);
    return true;
}

NetClientProxy ServerController::proxyForClient(const QString &clientId) const
{
    // An unknown id gives a default proxy; callers test its connection before they rely on it.
    return m_connectedClients.value(clientId).proxy;
}

// Writes the flag to the table entry, to the kept registration and, under the user's name, to the
// settings, where admit finds it at the next login; then the client is told. An id that is not
// connected is ignored, and nothing is stored for it.
void ServerController::setRestrictedPermissions(bool restricted, const QString &clientId)
{
    const auto it = m_connectedClients.find(clientId);
    if (it == m_connectedClients.end())
        return;
    it->restricted = restricted;
    it->registration.insert(NetRegistration::RestrictedPermission, restricted);
    Defaults &defaults = Defaults::standard();
    QVariantMap restrictedUsers = defaults.objectForKey(RestrictedUsersDefault).toMap();
    restrictedUsers.insert(it->registration.value(NetRegistration::ClientName).toString(), restricted);
    defaults.setValue(RestrictedUsersDefault, restrictedUsers);
    it->proxy.setRestrictedPermission(restricted);
}

// Worked out afresh at each call, so a change of rules holds from the next request on. An
// in-process client has rules only while the data is checked out; otherwise its entry's flag is
// all that is filled in.
UserPermissions ServerController::permissionsFor(const QString &clientId) const
{
    const auto it = m_connectedClients.constFind(clientId);
    if (it == m_connectedClients.cend())
        return {};
    UserPermissions permissions;
    permissions.restricted = it->restricted;
    if (it->network)
        permissions.rules = JUVPermissionsManager::permissionSettingsForConnectedUser(it->registration).value_or(QVariantMap());
    else if (ClientList::userIsCheckedout()) {
        // Checked-out work is changed offline as its user may change it online.
        permissions.rules = checkoutRules().rules;
        // The flag kept with the checked-out work replaces the one from the login.
        permissions.restricted = checkoutRules().restricted;
    }
    return permissions;
}

std::optional<QString> ServerController::refusal(NetRequestContext &context, const QString &selector, const QCborArray &arguments) const
{
    // Asked before the client id is looked at, so it also applies to connections that have not
    // logged in.
    if (std::optional<QString> refused = backupRefusal(context, selector))
        return refused;
    const QString clientId = context.clientId();
    if (clientId.isEmpty())
        return std::nullopt;
    // A batch's refusal logs its own reason.
    if (selector == netSelector(NetServerOps::applyRequests::selector))
        return batchRefusal(permissionsFor(clientId), arguments);
    if (selector == netSelector(NetServerOps::linkJobEventsWithIds::selector))
        return linkRefusal(permissionsFor(clientId), arguments);
    std::optional<QString> refused = ServerPermissions::refusal(permissionsFor(clientId), selector, arguments);
    if (refused)
        qCInfo(lcNetServer).noquote() << "server: refused" << selector << "to" << clientId << "by its permissions";
    return refused;
}

QByteArray ServerController::permissionSettingsForConnectedUserId(const QString &clientId) const
{
    // An unknown client gets an empty array, while a known client without rules gets the archive
    // of an empty map.
    if (!m_connectedClients.contains(clientId))
        return {};
    return KeyedArchiver::archivedValue(permissionsFor(clientId).rules);
}

// In-process clients are passed over, as their rules come from the checked-out work and not from
// the permissions manager.
void ServerController::updateConnectedClientsPermissions()
{
    pushToEveryClient([this](const QString &clientId, const ConnectedClient &client) {
        if (client.network)
            client.proxy.setPermissionSettingsData(permissionSettingsForConnectedUserId(clientId));
    });
}

// Does not wait for the answer: it judges the last ping and sends a new one, and
// dropOverdueClients looks at the outcome later.
bool ServerController::clientOnline(const NetClientProxy &proxy)
{
    // Reading pending data can close the connection or lead to its deletion, hence the guarded
    // pointer and the second test below.
    QPointer<NetServiceConnection> connection = proxy.connection();
    if (!connection || !connection->isOpen())
        return false;
    // An answer that waits to be read is an answer: the service may have been the slow one.
    connection->readPending();
    if (!connection || !connection->isOpen())
        return false;
    if (connection->isPingOverdue(qint64(m_replyTimeout) * 1000)) {
        qCInfo(lcNetServer) << "server: time out exception, client didn't respond to ping";
        return false;
    }
    connection->sendPing();
    return connection->isOpen();
}

// Despite its name it returns the client ids, the keys of the table. Clients already found gone
// are dropped first; those that fail to answer the pings just sent are still included.
QStringList ServerController::getConnectedClientNames()
{
    pingConnectedClients();
    return m_connectedClients.keys();
}

void ServerController::pingConnectedClients()
{
    // Removing a client changes the table, so the pass starts again from its first entry.
    bool removed = true;
    while (removed) {
        removed = false;
        for (auto it = m_connectedClients.cbegin(); it != m_connectedClients.cend(); ++it) {
            if (!clientOnline(it->proxy)) {
                // The key belongs to the entry that is about to be erased, and the iterator is
                // invalid afterwards, so the loop is left at once and started anew.
                dropClient(it.key(), NoPingAnswer);
                removed = true;
                break;
            }
        }
    }
    // The answers come later; whoever has not answered by the reply time-out is dropped.
    QTimer::singleShot(m_replyTimeout * 1000 + 50, this, &ServerController::dropOverdueClients);
}

void ServerController::dropOverdueClients()
{
    // Answers that arrived while the service was busy are read before anyone is judged.
    const QList<QPointer<NetServiceConnection>> connections = m_connections;
    for (const QPointer<NetServiceConnection> &connection : connections) {
        if (connection)
            connection->readPending();
    }
    const QStringList ids = m_connectedClients.keys();
    for (const QString &clientId : ids) {
        // Dropping one client can have removed others meanwhile, so each id is looked up again.
        if (!m_connectedClients.contains(clientId))
            continue;
        NetServiceConnection *connection = m_connectedClients.value(clientId).proxy.connection();
        if (!connection || connection->isPingOverdue(qint64(m_replyTimeout) * 1000)) {
            qCInfo(lcNetServer) << "server: time out exception, client didn't respond to ping";
            dropClient(clientId, NoPingAnswer);
        }
    }
}

void ServerController::dropClient(const QString &clientId, const QString &reason)
{
    netWriteOut(QStringLiteral("server: Client %1 no longer there, removing...\n").arg(clientId));
    qCInfo(lcNetServer).noquote() << "server: dropping client" << clientId << "-" << reason;
    // Fetched before the entry goes, because the connection cannot be found through the id
    // afterwards. The id itself may refer to the erased key and must not be read after the next
    // line.
    NetClientProxy proxy = proxyForClient(clientId);
    unregisterConnectedClientWithId(clientId);
    if (NetServiceConnection *connection = proxy.connection())
        connection->close(reason);
}

void ServerController::timerClick()
{
    // Called for its pings; the list it returns is not used.
    getConnectedClientNames();
}

// In seconds: a stored 4 gives 240, the same as when nothing is stored.
double ServerController::pingConnectedClientsFrequency() const
{
    const QVariant minutes = Defaults::standard().objectForKey(PingValueDefault);
    if (!minutes.isValid())
        return 240.0;
    return double(Defaults::standard().floatForKey(PingValueDefault)) * 60.0;
}

// A stored 0 becomes one second, or 1000 ms, and 4 minutes become 240000 ms.
void ServerController::startPingTimer()
{
    // A frequency of zero or less would ping without pause.
    m_pingTimer.start(int(std::max(1.0, pingConnectedClientsFrequency()) * 1000));
}

void ServerController::pingConnectedClientTimerChanged()
{
    // Stopped and started so that the new interval counts from now and not from the last tick.
    m_pingTimer.stop();
    startPingTimer();
}

// Leaves out clients the users do not see. The result does not depend on the receiver, which is
// why one list can go to everyone.
QByteArray ServerController::encryptedClientList() const
{
    QVariantList specs;
    for (const ClientEntryPtr &entry : ClientList::sharedInstance().clients()) {
        if (usersSeeClient(*this, *entry)) {
            const QVariant spec = entrySpec(*entry);
            if (spec.isValid())
                specs.append(spec);
        }
    }
    return ZYREncrypt::encryptObject(specs, ZYREncrypt::password(ZYREncrypt::Role::ClientList));
}

// The list travels as a call to the client, not as the return value, which only tells whether
// there was a connection to send it on. Without a context it is sent as a plain push.
bool ServerController::allClientsForClient(const QString &clientId, const NetRequestContext *answering)
{
    const NetClientProxy proxy = proxyForClient(clientId);
    if (!proxy.connection())
        return false;
    (answering ? proxy.answering(*answering) : proxy).setClients(encryptedClientList());
    return true;
}

void ServerController::refreshClientsOfAllConnectedUsers()
{
    // Every user is sent the same list: it is made and encrypted once.
    const QByteArray list = encryptedClientList();
    const QStringList ids = m_connectedClients.keys();
    for (const QString &clientId : ids) {
        // Looked up anew for each id: a client dropped earlier in the walk gives a proxy without a
        // connection and is skipped.
        const NetClientProxy proxy = proxyForClient(clientId);
        if (proxy.connection())
            proxy.setClients(list);
    }
}

void ServerController::refreshClientForAllConnectedUsers(Client &client)
{
    if (!usersSeeClient(*this, client))
        return;
    const QByteArray spec
        = ZYREncrypt::encryptObject(QVariant::fromValue<ArchivablePtr>(clientSpec(client)), ZYREncrypt::password(ZYREncrypt::Role::ClientList));
    // A copy: a client that overflows is dropped from the table during the walk.
    const QMap<QString, ConnectedClient> clients = m_connectedClients;
    for (const ConnectedClient &connected : clients)
        connected.proxy.clientChanged(spec);
}

// Returns false when there is nothing to send or nobody is connected. True means that clients were
// connected when the sending began, not that they have received the entry.
bool ServerController::insertClientToAllUsers(ClientListEntry &entry, qint64 index)
{
    const ArchivablePtr spec = entrySpec(entry).value<ArchivablePtr>();
    if (!spec || !usersSeeClient(*this, entry))
        return false;
    // The users' lists hold only the clients they see: the index counts those before it.
    const QList<ClientEntryPtr> &all = ClientList::sharedInstance().clients();
    // With index 3 and the entries before it seen, hidden and seen, the users' index is 2. The
    // entry itself is not counted, should it already stand before the index.
    qint64 shown = 0;
    for (qsizetype at = 0; at < all.size() && at < index; ++at) {
        if (all.at(at).get() != &entry && usersSeeClient(*this, *all.at(at)))
            ++shown;
    }
    const QByteArray archive = KeyedArchiver::archivedData(*spec);
    const QMap<QString, ConnectedClient> clients = m_connectedClients;
    for (const ConnectedClient &connected : clients)
        connected.proxy.insertInClientSpecs(archive, shown);
    return !clients.isEmpty();
}

// A state of 1 means on; another number or a missing value means off.
void ServerController::connectedUsersUseToDoItems(const QVariantMap &userInfo)
{
    const bool uses = userInfo.value(QStringLiteral("usersUseToDoItemsState")).toInt() == 1;
    pushToEveryClient([uses](const QString &, const ConnectedClient &client) { client.proxy.setUsesServerToDoItems(uses); });
}

// Calls push once for each connected client, even when clients come or go during the walk. Each
// change of the table starts the walk over with fresh ids, and those already served are skipped.
void ServerController::pushToEveryClient(const std::function<void(const QString &clientId, const ConnectedClient &client)> &push)
{
    QSet<QString> told;
    bool changed = true;
    while (changed) {
        changed = false;
        const QStringList ids = m_connectedClients.keys();
        for (const QString &clientId : ids) {
            if (told.contains(clientId))
                continue;
            const auto it = m_connectedClients.constFind(clientId);
            if (it == m_connectedClients.cend()) {
                changed = true;
                break;
            }
            // An entry without a usable connection is dropped instead of being pushed to.
            if (!it->proxy.isValid()) {
                dropClient(clientId, QStringLiteral("its connection is gone"));
                changed = true;
                break;
            }
            // A copy: a client that overflows is dropped from the table during its push.
            const ConnectedClient client = it.value();
            push(clientId, client);
            told.insert(clientId);
            // If B of A, B and C is dropped during its own push, the walk restarts; A and B are in
            // the set of those told, so C is next.
            if (!m_connectedClients.contains(clientId)) {
                changed = true;
                break;
            }
        }
    }
}

// Loads the client list and raises older data step by step. Version 1 needs the user's consent
// first, version 3 gets its own upgrade, and data above version 4 needs no conversion; the rest
// goes through the loop at the end.
void ServerController::loadClientData()
{
    ClientList &list = ClientList::sharedInstance();
    QString error;
    if (!list.loadClients(&error))
        qCWarning(lcNetServer).noquote() << "server: the client list did not load:" << error;
    // Other data may be checked out now, with the rules of another user.
    keptCheckoutRules() = {};
    // Asked before the address book's sync, which raises old data to version 3 and writes
    // it: a user who quits must find the data as the earlier version left it.
    if (list.versionNumber() == 1) {
        const int answer = UpdateController::run2point2UpdateNoticePanel();
        if (answer == UpdateController::Onward) {
            list.setVersionNumber(2);
            list.writeToDiskAndSaveAddressBookDataIfNecessary();
            list.doSyncWithAddressBookSequence();
            return;
        }
        // Choosing to download opens the product page first; that choice and a plain refusal both
        // quit with the list's version number unchanged.
        if (answer == UpdateController::QuitToDownload)
            UpgradeHooks::current().openProductPage(QUrl(productPageAddress()));
        UpgradeHooks::current().quitApplication();
        return;
    }
    list.doSyncWithAddressBookSequence();
    // Read again, since the sync just above can have raised the version.
    if (list.versionNumber() == 3) {
        runUpdateToJuvo3();
        UpgradeHooks::current().upgradeToJuvo3();
        Defaults::standard().setValue(QStringLiteral("UpgradeToJuvo3Complete"), true);
    }
    // Later data has been converted before, so it only gets the current number in memory and is
    // not written here.
    if (list.versionNumber() > 4) {
        list.setVersionNumber(ClientList::HighestVersionNumber);
        return;
    }
    UserInterfaceServices &interface = UserInterfaceServices::current();
    interface.startProgress(tr("Upgrading data..."), 0);
    JUVTemplateList &templates = JUVTemplateList::sharedTemplateList();
    templates.loadTemplates();
    for (const JUVTemplatePtr &each : templates.templates())
        each->makeThumbnail();
    const QList<ClientEntryPtr> entries = list.clientsAndChildrenClients();
    interface.startProgress(tr("Upgrading data..."), int(entries.size()));
    for (const ClientEntryPtr &entry : entries) {
        if (auto client = std::dynamic_pointer_cast<Client>(entry)) {
            // The projects must be loaded before the loop below can move their events; the invoice
            // figures are worked out after the move.
            client->loadProjects();
            for (const ProjectPtr &project : client->projects())
                project->moveRetainerEventsToJobEvents();
            client->updateOpenInvoicesInfo();
            client->updateStatusBasedOnOpenInvoicesInfo();
            client->updateClientStatus();
            client->reloadInvoices();
            for (const ArchivedInvoicePtr &invoice : client->invoices())
                invoice->writeToDisk();
        }
        // Counted for entries that are not clients as well, since the total above includes them
        // and the bar would otherwise stop short.
        interface.advanceProgress(1);
    }
    interface.stopProgress();
    // Raised and written only after the loop, so a run that is cut short does not mark the data as
    // converted here.
    list.setVersionNumber(ClientList::HighestVersionNumber);
    list.writeToDisk();
}

void ServerController::loadClientDataWhenLaunched()
{
    // A delay of zero runs the load once control is back in the event loop, after the launch code
    // that called this has returned.
    QTimer::singleShot(0, this, &ServerController::loadClientData);
}

QString ServerController::productPageAddress()
{
    const Defaults &defaults = Defaults::standard();
    // A stored address takes precedence over the built-in one.
    return defaults.hasStoredValue(ProductPageAddressKey) ? defaults.stringForKey(ProductPageAddressKey) : QStringLiteral("https://juvo.app/downloads");
}

// The flag covers the search metadata alone, which is made once and only for data below version 4.
// The payments step runs at each call, whether it comes from loadClientData or from a client's
// request, and the result is true in either case.
bool ServerController::runUpdateToJuvo3()
{
    static const QString indexed = QStringLiteral("indexedDataForSpotlightComplete");
    Defaults &defaults = Defaults::standard();
    if (!defaults.boolForKey(indexed) && ClientList::sharedInstance().versionNumber() < 4) {
        UpdateController::createMetadataFilesForSpotlight();
        defaults.setValue(indexed, true);
    }
    UpdateController::createPaymentsFromPastInvoices();
    return true;
}
