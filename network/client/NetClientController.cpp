/*
 * Owns the client's single connection to a service, either the one in this process or one across
 * the network, and takes it from opening through registration to sign-off. Both ways meet in
 * adopt(), which retires the old connection and gives the new one the push handlers, and in
 * registerWithService(), which sends the client dictionary. Every later request names the client
 * by the identifier in that dictionary. Network failures are gathered in connectionFailed(), which
 * remembers them and tells the user. Changes of state go out as notifications, and sleep and wake
 * end and renew a network connection.
 */
#include "network/client/NetClientController.h"

#include "foundation/SharedInstances.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/NetLogging.h"
#include "network/client/ClientPermissionsController.h"
#include "network/client/NetClientPushes.h"
#include "network/client/NetConnectionHooks.h"
#include "network/client/NetSleepWatcher.h"
#include "network/service/ServerController.h"
#include "network/wire/NetClientProtocal.h"
#include "network/wire/NetRegistration.h"
#include "network/wire/NetTls.h"
#include "network/wire/ZYREncrypt.h"
#include "transfer/InterfaceHooks.h"

#include <QCoreApplication>
#include <QPointer>

#include <pwd.h>
#include <unistd.h>

// ConnectionEstablished follows a successful registration with either kind of service,
// ConnectedToRemoteServer only one over the network. ConnectionStatusChanged says that the state
// was set, not that it differs from before.
const QString NetClientController::ConnectionEstablished = QStringLiteral("distributedObjectsConnectionEstablished");
const QString NetClientController::ConnectedToRemoteServer = QStringLiteral("connectedToRemoteServer");
const QString NetClientController::ConnectionStatusChanged = QStringLiteral("connectionStatusChanged");

namespace {

SharedInstance<NetClientController> &sharedClientSlot()
{
    static constinit SharedInstance<NetClientController> instance(SharedInstances::Stage::Connection);
    return instance;
}

} // namespace

NetClientController &NetClientController::sharedInstance()
{
    auto &slot = sharedClientSlot();
    if (!slot)
        slot = std::make_unique<NetClientController>(userFullName());
    return *slot;
}

void NetClientController::resetSharedInstance()
{
    sharedClientSlot().reset();
}

NetClientController::NetClientController(const QString &name, QObject *parent)
    : QObject(parent)
    , m_connectedClientName(name)
{
    m_clientDictionary.insert(NetRegistration::ClientName, name);
    // Made once per controller and kept across reconnects, so a new connection registers under the
    // same identifier that signOff() took back on the old one.
    m_clientDictionary.insert(NetRegistration::ClientId, generateUniqueId());
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &NetClientController::appWillQuit);
    m_sleepWatcher = new NetSleepWatcher(this);
    connect(m_sleepWatcher, &NetSleepWatcher::willSleep, this, &NetClientController::computerWillSleep);
    connect(m_sleepWatcher, &NetSleepWatcher::didWake, this, &NetClientController::computerDidWake);
    setIsConnected(false);
    // Must come before the next line, which copies the loaded flag into the dictionary sent at
    // registration.
    ClientPermissionsController::loadPermissionsFromPreferences();
    m_clientDictionary.insert(NetRegistration::RestrictedPermission, ClientPermissionsController::restrictedPermission());
    // The handlers go into the controller's own table, not into a connection: none exists yet, and
    // adopt() gives them to each one that is made.
    NetClientPushes::install(m_pushes, {[this] { return requestAllClients(); }, m_connectedClientName});
    m_pushes.handle<NetClientOps::setPermissionSettingsData>([this](NetPushContext &, const QByteArray &data) { setPermissionSettingsData(data); });
    m_pushes.handle<NetClientOps::setRestrictedPermission>([this](NetPushContext &, bool restricted) { setRestrictedPermission(restricted); });
    m_hooks = std::make_unique<NetConnectionHooks>([this] { return gateway(); });
    // The hooks that were current are kept so that the destructor can put them back.
    m_previousHooks = ConnectionHooks::exchange(m_hooks.get());
}

NetClientController::~NetClientController()
{
    // Leaves the service's table of connected clients at once rather than at its next ping.
    // The receivers of pushes may be gone already, so they are not told.
    signOff();
    stopBrowsing();
    setIsConnected(false);
    // The found services resolve through the browser's connection to the daemon.
    m_serviceBrowser.reset();
    // Restores the earlier hooks only while this controller's are still current; otherwise it
    // would throw out hooks that someone installed later.
    if (&ConnectionHooks::current() == m_hooks.get())
        ConnectionHooks::setCurrent(m_previousHooks);
}

// Tries the full name, then the login name, then the environment. A comment field of "Front
// Desk,Room 2,555" gives "Front Desk"; ",Room 2" has an empty first field and gives the login
// name. USER is read only when the account has no entry.
QString NetClientController::userFullName()
{
    if (const passwd *entry = getpwuid(getuid())) {
        // The first field of the comment is the full name; the rest are room and phones.
        const QString full = QString::fromLocal8Bit(entry->pw_gecos).section(u',', 0, 0).trimmed();
        if (!full.isEmpty())
            return full;
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

QString NetClientController::clientId() const
{
    return m_clientDictionary.value(NetRegistration::ClientId).toString();
}

void NetClientController::appFinishedLaunching()
{
    if (ApplicationHooks::current().singleUserVersion()) {
        setUpForSameMachine();
    } else if (ClientList::checkoutFromDisk()) {
        // A checked-out copy works on its own data folder through the in-process service.
        ClientList::setUserIsCheckedout(true);
        setUpForSameMachine();
        // setUpForSameMachine() does not go through setIsConnected(), so the change of status is
        // announced here, whether or not the set-up succeeded.
        NotificationCenter::defaultCenter().post(ConnectionStatusChanged);
    } else {
        connectToRemoteServer();
    }
}

bool NetClientController::setUpForSameMachine()
{
    // Set for a checked-out copy as well as for the single-user edition: it marks the service as
    // in-process, which is what makes the sleep and wake handlers leave the connection alone.
    m_isSingleUserVersion = true;
    // The old registration is signed off before the service is asked for a new connection. adopt()
    // retires again and then finds nothing to do.
    retireConnection();
    ServerController &service = ServerController::sharedInstance();
    std::unique_ptr<NetClientConnection> connection = service.connectInProcess();
    if (!connection) {
        qCWarning(lcNetClient).noquote() << QStringLiteral("couldn't connect with %1 server").arg(service.serverName());
        requestAllClients();
        return false;
    }
    adopt(std::move(connection));
    // Both entries have to be in place before registerWithService(), which sends the dictionary as
    // it stands at that moment.
    m_clientDictionary.insert(NetRegistration::PasswordRequired, false);
    m_clientDictionary.insert(NetRegistration::SingleUserVersion, true);
    // A registration that went unanswered is treated here like a refused one, unlike in logIn(),
    // which tells the two apart.
    if (!registerWithService().valueOr(false)) {
        netWriteOut(QStringLiteral("failed.. already a client with same name attached.\n"));
        retireConnection();
        refuseRegistration();
        requestAllClients();
        return false;
    }
    netWriteOut(QStringLiteral("done\n"));
    m_serverMachineIdentifier = server().machineIdentifier().valueOr(QString());
    NotificationCenter::defaultCenter().post(ConnectionEstablished, this);
    requestAllClients();
    return true;
}

// Returns true only after a completed login. Without the default that asks for a fixed server it
// starts browsing instead and returns false, which is then no failure.
bool NetClientController::connectToRemoteServer()
{
    const Defaults &defaults = Defaults::standard();
    if (!defaults.boolForKey(QStringLiteral("connectToRemoteServer"))) {
        setupBrowser();
        return false;
    }
    const QString host = defaults.stringForKey(QStringLiteral("remoteIP"));
    int port = DefaultPort;
    if (defaults.objectForKey(QStringLiteral("remotePort")).isValid())
        port = defaults.stringForKey(QStringLiteral("remotePort")).trimmed().toInt();
    // Port numbers outside the 16-bit range become 0 before the cast, which would otherwise wrap
    // them to another port: 70000 would turn into 4464. Text that is no number is already 0 from
    // toInt().
    if (port < 0 || port > 65535)
        port = 0;
    return createConnectionWithPort(quint16(port), host);
}

bool NetClientController::createConnectionWithPort(quint16 port, const QString &host, const QString &serviceName)
{
    m_isSingleUserVersion = false;
    m_lastFailure = {};
    if (!openConnection(port, host, serviceName)) {
        // A failed attempt leaves an earlier connection in place, since openConnection() adopts
        // only after the transport stands. The status therefore drops only when there is no
        // connection at all.
        if (!m_connection)
            setIsConnected(false);
        return false;
    }
    return logIn(port, host, serviceName);
}

// Opens the transport without registering, and reports its own failure, so callers must not report
// it a second time. The address and port are recorded only on success and keep describing the last
// service reached.
bool NetClientController::openConnection(quint16 port, const QString &host, const QString &serviceName)
{
    // The trust store holds the certificate the user accepted for this host and port (and
    // name): a connection made again reaches the same service or none.
    NetTrustStore trust(NetTrustStore::defaultPath());
    NetConnectFailure failure;
    std::unique_ptr<NetTransport> transport = netConnectToService(host, port, trust, nullptr, ReplyTimeout, serviceName, &failure);
    if (!transport) {
        qCWarning(lcNetClient).noquote() << "client: could not look up server:" << failure.text;
        connectionFailed(failure);
        return false;
    }
    m_currentIPAddress = host;
    m_currentPort = QString::number(port);
    auto connection = std::make_unique<NetClientConnection>(std::move(transport));
    connection->setReplyTimeout(ReplyTimeout);
    adopt(std::move(connection));
    setIsConnected(true);
    return true;
}

void NetClientController::adopt(std::unique_ptr<NetClientConnection> connection)
{
    retireConnection();
    m_connection = std::move(connection);
    // A new connection gets the handlers before anything is requested through it, so that pushes
    // arriving during the first wait find their receivers.
    m_connection->pushes() = m_pushes;
    connect(m_connection.get(), &NetClientConnection::disconnected, this, &NetClientController::connectionLost);
}

namespace {

// No value means the data does not read or is not a map, and callers then keep the rules they
// have. Data that decodes to an invalid variant is accepted and gives an empty map.
std::optional<QVariantMap> unarchivedRules(const QByteArray &data)
{
    const std::optional<QVariant> rules = KeyedUnarchiver::unarchivedValue(data);
    if (!rules || (rules->isValid() && rules->typeId() != QMetaType::QVariantMap)) {
        qCWarning(lcNetClient) << "client: the permission rules from the server do not read";
        return std::nullopt;
    }
    return rules->toMap();
}

} // namespace

void NetClientController::getPermissionsSettingsFromServer()
{
    const QByteArray data = server().permissionSettingsForConnectedUserId(clientId()).valueOr(QByteArray());
    // No answer and an empty answer both leave the current rules untouched, also for the two cases
    // below that do not use the data itself.
    if (data.isEmpty())
        return;
    const InterfaceHooks &interface = InterfaceHooks::current();
    if (ApplicationHooks::current().singleUserVersion()) {
        interface.setPermissionSettings({});
    } else if (ClientList::userIsCheckedout()) {
        // A checked-out client takes the rules from its own defaults, not from the in-process
        // service that answered.
        interface.setPermissionSettings(Defaults::standard().dictionaryForKey(QStringLiteral("permissionSettings")));
    } else if (const std::optional<QVariantMap> rules = unarchivedRules(data)) {
        interface.setPermissionSettings(*rules);
    }
}

void NetClientController::setPermissionSettingsData(const QByteArray &data)
{
    const std::optional<QVariantMap> rules = unarchivedRules(data);
    // The single-user edition gets an empty set of rules whatever was pushed, but only when the
    // pushed data reads.
    if (rules)
        InterfaceHooks::current().setPermissionSettings(ApplicationHooks::current().singleUserVersion() ? QVariantMap() : *rules);
}

bool NetClientController::restrictedPermission() const
{
    return ClientPermissionsController::restrictedPermission();
}

void NetClientController::setRestrictedPermission(bool restricted)
{
    ClientPermissionsController::setRestrictedPermission(restricted);
}

void NetClientController::retireConnection()
{
    // Deleted later and not at once, because this can run while a request is still waiting inside
    // the old connection. release() gives up ownership first, so that the pointer does not delete
    // it as well.
    if (std::unique_ptr<NetClientConnection> old = signOff())
        old.release()->deleteLater();
}

// Hands the closed connection to the caller, who decides when it dies: the destructor drops it on
// the spot, retireConnection() defers it. A connection that is already dead skips the request but
// is still detached and closed. Returns null when there was none.
std::unique_ptr<NetClientConnection> NetClientController::signOff()
{
    // A registration of this client id that the service still holds can only be undone
    // through the connection that made it, so the old connection signs off first.
    if (m_connection && m_connection->isConnected()) {
        const auto removed = server().unregisterConnectedClientWithId(clientId());
        if (!removed.ok())
            qCInfo(lcNetClient) << "client: tried to remove client, but server isn't there";
    }
    if (!m_connection)
        return nullptr;
    // Detached before closing, so that a deliberate close does not reach connectionLost() and
    // count as a lost connection.
    m_connection->disconnect(this);
    m_connection->close();
    m_connectedServiceName.clear();
    m_serverMachineIdentifier.clear();
    // The move leaves the member null, which the checks for a missing connection elsewhere rely
    // on.
    return std::move(m_connection);
}

// Expects a connection opened by openConnection() with the same three arguments, which it needs
// again should it have to reconnect. Every failure ends in disconnectFromServer(), so a false
// return leaves no half-registered connection behind.
bool NetClientController::logIn(quint16 port, const QString &host, const QString &serviceName)
{
    using Kind = NetConnectFailure::Kind;
    const QString where = QStringLiteral("%1 port %2").arg(host).arg(port);
    // The first request on the connection also shows whether the service answers at all, before
    // the user is asked for a password.
    const auto required = server().passwordRequiredForConnection();
    if (!required.ok()) {
        qCWarning(lcNetClient).noquote() << "client: getting server proxy failed:" << required.error();
        // The connection is taken down before the failure is reported, so whoever hears of it
        // already finds the client disconnected.
        disconnectFromServer();
        connectionFailed({Kind::NoAnswer, QStringLiteral("The server at %1 took the connection but did not answer: %2").arg(where, required.error())});
        return false;
    }
    QVariantMap credentials;
    if (required.valueOr(false)) {
        // With no prompt installed, a required password counts as a cancelled login.
        const std::optional<QString> password = m_passwordPrompt ? m_passwordPrompt() : std::nullopt;
        if (!password) {
            disconnectFromServer();
            connectionFailed({Kind::LoginCancelled, QStringLiteral("The login to the server at %1 was cancelled.").arg(where)});
            return false;
        }
        m_clientDictionary.insert(NetRegistration::PasswordRequired, true);
        m_clientDictionary.insert(NetRegistration::Username, Defaults::standard().stringForKey(NetRegistration::Username));
        credentials.insert(NetRegistration::Password, *password);
    }
    NetResult<bool> registered = registerWithService(credentials);
    // The service closes a connection that has not logged in within its deadline. A user
    // slower than that at the prompt is logged in on a new connection with what they typed.
    if (!registered.ok() && !m_connection->isConnected()) {
        qCInfo(lcNetClient) << "client: the service closed the connection before the login, connecting again";
        if (!openConnection(port, host, serviceName)) {
            // openConnection() has already reported why it failed; only the clean-up is left.
            disconnectFromServer();
            return false;
        }
        registered = registerWithService(credentials);
    }
    if (!registered.ok()) {
        disconnectFromServer();
        connectionFailed({Kind::NoAnswer, QStringLiteral("The server at %1 did not answer the login: %2").arg(where, registered.error())});
        return false;
    }
    // Here the service did answer, and its answer was no; the missing answer was dealt with above.
    if (!registered.value()) {
        disconnectFromServer();
        connectionFailed({Kind::LoginRefused,
                          QStringLiteral("The server at %1 refused the login: the name or the password is not the one it "
                                         "knows, someone is already connected from this computer, or you may not connect.")
                              .arg(where)});
        return false;
    }
    m_serverMachineIdentifier = server().machineIdentifier().valueOr(QString());
    // The options are read only when the service accepted the request for the clients. The login
    // counts as successful either way.
    if (requestAllClients())
        readWorkgroupOptions();
    // Posted last, once the registration, the machine identifier and the options are settled, so
    // that observers can use them.
    NotificationCenter::defaultCenter().post(ConnectionEstablished, this);
    NotificationCenter::defaultCenter().post(ConnectedToRemoteServer, this);
    return true;
}

void NetClientController::readWorkgroupOptions()
{
    // A service that does not offer an option leaves this client's choice as it is.
    const auto customJobEvents = server().usersUseCustomJobEvents();
    const auto presets = server().serverCustomJobEvents();
    // One operation carries the switch and the presets together, so it needs both answers. The
    // to-do option below stands alone and is applied even when this pair is missing.
    if (customJobEvents.ok() && presets.ok())
        handToReceiver<NetClientOps::setUsesServerJobEvents>(customJobEvents.value(), presets.value());
    const auto toDoItems = server().usersUseServerToDoItems();
    if (toDoItems.ok())
        handToReceiver<NetClientOps::setUsesServerToDoItems>(toDoItems.value());
}

// Runs an operation as if the service had pushed it: the arguments are encoded and dispatched
// through the same table, so a local change and a pushed one reach the same handler.
template<typename Op, typename... Args>
void NetClientController::handToReceiver(Args &&...arguments)
{
    // The connection is null when this is called after a disconnect, as emptyClientList() does, so
    // handlers must not count on having one.
    NetPushContext context{m_connection.get()};
    const NetOutcome outcome = m_pushes.dispatch(context, netSelector(Op::selector), netEncodeArguments<Op>(std::forward<Args>(arguments)...));
    if (outcome.failed())
        qCDebug(lcNetClient).noquote() << "client:" << outcome.error;
}

bool NetClientController::clientServerOnSameMachine() const
{
    // The identifier is empty while unconnected or when the service did not give one. That must
    // not count as a match, even if this machine's own identifier were empty too.
    return !m_serverMachineIdentifier.isEmpty() && m_serverMachineIdentifier == ServerController::machineIdentifier();
}

// The result has three outcomes that callers rely on: no answer, an answer of false for a refusal,
// and true. The credentials are merged into a copy, where they replace entries of the same key.
NetResult<bool> NetClientController::registerWithService(const QVariantMap &credentials)
{
    // The password travels in the encrypted registration only; the dictionary kept here
    // never holds it.
    QVariantMap registration = m_clientDictionary;
    registration.insert(credentials);
    const QByteArray data = ZYREncrypt::encryptObject(registration, ZYREncrypt::password(ZYREncrypt::Role::Registration));
    const auto registered = server().registerConnectedClient(data);
    if (!registered.ok())
        qCWarning(lcNetClient).noquote() << "client: the registration went unanswered:" << registered.error();
    return registered;
}

void NetClientController::connectionFailed(const NetConnectFailure &failure)
{
    // Recorded first, so a reporter that asks for the last failure finds this one. An installed
    // reporter replaces every alert below. Without one, a refusal shows the fixed registration
    // text, a cancelled login shows nothing, and the rest show their own text.
    m_lastFailure = failure;
    if (m_failureReporter)
        m_failureReporter(failure);
    else if (failure.kind == NetConnectFailure::Kind::LoginRefused)
        refuseRegistration();
    else if (failure.kind != NetConnectFailure::Kind::LoginCancelled)
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, QStringLiteral("Could Not Connect"), failure.text,
                                                  {QStringLiteral("OK")});
}

void NetClientController::refuseRegistration()
{
    const QString text = QStringLiteral("Juvo could not register with the server. This could be because:\n\n"
                                        " -You entered the incorrect username and password.\n\n"
                                        "-Someone is already connected from this machine.\n\n"
                                        "-You do not have appropriate permissions.");
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, QStringLiteral("Server Registration"), text, {QStringLiteral("OK")});
}

// True means that the service accepted the request; the clients are not in this answer. Without a
// live connection it fails at once and sends nothing.
bool NetClientController::requestAllClients()
{
    if (!m_connection || !m_connection->isConnected()) {
        qCWarning(lcNetClient) << "client: no connection, not going to request all clients";
        return false;
    }
    return server().allClientsForClient(clientId()).valueOr(false);
}

// Signs off while the connection can still carry the request, then announces the new status, and
// empties the client list last. Calling it with no connection is harmless to the sign-off, which
// then does nothing.
void NetClientController::disconnectFromServer()
{
    retireConnection();
    stopBrowsing();
    setIsConnected(false);
    emptyClientList();
}

void NetClientController::emptyClientList()
{
    handToReceiver<NetClientOps::setClients>(QByteArray());
}

void NetClientController::appWillQuit()
{
    qCInfo(lcNetClient) << "client: quitting going to disconnect from server";
    disconnectFromServer();
}

void NetClientController::computerWillSleep()
{
    // An in-process service does not lose its connection to sleep. With no connection there is
    // nothing to restore, so the flag for waking stays unset.
    if (m_isSingleUserVersion || !m_connection)
        return;
    const auto removed = server().unregisterConnectedClientWithId(clientId());
    if (!removed.valueOr(false))
        qCInfo(lcNetClient) << "client: Couldn't disconnect when sleeping";
    disconnectFromServer();
    m_reconnectAfterWake = true;
}

void NetClientController::computerDidWake()
{
    // The sleep dropped the connection; a network client finds its service again.
    if (m_isSingleUserVersion || !m_reconnectAfterWake)
        return;
    // Cleared before connecting, so that a second wake without a sleep in between does not connect
    // again. The attempt goes by the defaults, as at launch, and may therefore start browsing or
    // ask for the password.
    m_reconnectAfterWake = false;
    connectToRemoteServer();
}

void NetClientController::connectionLost()
{
    // The dead connection stays until the next connect or disconnect: a request may still
    // be waiting inside it, and every further one fails at once.
    qCWarning(lcNetClient) << "client: lost the connection to the service";
    // Only the status changes here: unlike disconnectFromServer(), a lost connection leaves the
    // client list as it was.
    setIsConnected(false);
}

// The single-user edition counts as connected whatever the flag says, even before its service is
// set up.
bool NetClientController::isConnected() const
{
    return ApplicationHooks::current().singleUserVersion() || m_isConnected;
}

void NetClientController::setIsConnected(bool connected)
{
    m_isConnected = connected;
    // Posted on every call, also when the value stays the same, and after the flag is stored, so
    // that observers read the new state.
    NotificationCenter::defaultCenter().post(ConnectionStatusChanged);
}
