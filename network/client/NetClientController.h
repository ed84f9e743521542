#pragma once

#include "network/client/NetClientGateway.h"
#include "network/wire/NetClientConnection.h"
#include "network/wire/NetClientProtocal.h"
#include "network/wire/NetConnectFailure.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class NetService;
class NetServiceBrowser;
class NetSleepWatcher;

// The application's one connection to the data service: it finds the service (in-process
// or at the host and port of the user defaults), logs in with the registration dictionary
// and holds the proxy every request of the interface goes through.
class ConnectionHooks;
class NetConnectionHooks;

class NetClientController : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 5345;
    static constexpr int ReplyTimeout = 30'000;

    // Notification names.
    static const QString ConnectionEstablished; // "distributedObjectsConnectionEstablished"
    static const QString ConnectedToRemoteServer; // "connectedToRemoteServer"
    static const QString ConnectionStatusChanged; // "connectionStatusChanged"

    // Asks the user for the service's password; none when the user cancelled.
    using PasswordPrompt = std::function<std::optional<QString>()>;
    // Shows the user why a connection failed.
    using FailureReporter = std::function<void(const NetConnectFailure &)>;

    // Made on first use with the user's full name.
    static NetClientController &sharedInstance();
    // Tests: disconnects and drops the shared instance.
    static void resetSharedInstance();

    explicit NetClientController(const QString &name, QObject *parent = nullptr);
    ~NetClientController() override;

    // The connect step of start-up: in-process for the single-user edition and a
    // checked-out copy, else the service the defaults name.
    void appFinishedLaunching();
    // Connects to and registers with the in-process service; true when registered.
    bool setUpForSameMachine();
    // Connects to the host and port of the defaults when "connectToRemoteServer" is set,
    // else browses for the service on the local network.
    bool connectToRemoteServer();
    // Browses for the service; the first one resolved while not connected is logged in to.
    void setupBrowser();
    // Keeps a connection that still answers, else logs in at the service's first address.
    bool setupConnectionToServerWithNetService(const QString &name, const QList<QPair<QHostAddress, quint16>> &addresses);
    // Opens a TLS connection to the service and logs in; true when registered. A service
    // found by browsing gives the name it was found under, which its certificate is pinned
    // by as well.
    bool createConnectionWithPort(quint16 port, const QString &host, const QString &serviceName = {});

    // Asks the service to push this client's client list; false without a connection.
    bool requestAllClients();
    // Unregisters and drops the connection.
    void disconnectFromServer();
    // On the application's quit.
    void appWillQuit();
    // Signs off before the machine sleeps; a network client connects again after it woke.
    void computerWillSleep();
    void computerDidWake();

    // True in the single-user edition; else the network connection's state.
    bool isConnected() const;
    void setIsConnected(bool connected);

    // The service as this client calls it; every request fails at once while there is no
    // connection.
    NetServerProxy server() const { return NetServerProxy(m_connection.get()); }
    // Every read and edit of the interface goes through it.
    NetClientGateway gateway() const { return NetClientGateway(m_connection.get(), clientId()); }
    NetClientConnection *connection() const { return m_connection.get(); }
    bool isSingleUserVersion() const { return m_isSingleUserVersion; }
    QString connectedClientName() const { return m_connectedClientName; }
    QString clientId() const;
    QVariantMap clientDictionary() const { return m_clientDictionary; }
    QString currentIPAddress() const { return m_currentIPAddress; }
    QString currentPort() const { return m_currentPort; }
    void setPasswordPrompt(PasswordPrompt prompt) { m_passwordPrompt = std::move(prompt); }
    // Every failure to connect or log in reaches the user through the reporter; without one,
    // a refused login is the alert "Server Registration" and any other failure but a
    // cancelled login an alert of its own. Answers the reporter it replaces.
    FailureReporter setFailureReporter(FailureReporter reporter) { return std::exchange(m_failureReporter, std::move(reporter)); }
    // Why the last attempt to connect failed; no failure once one succeeded.
    const NetConnectFailure &lastConnectionFailure() const { return m_lastFailure; }
    // Handlers of the service's pushes, installed on every connection this client opens.
    NetPushDispatch &pushes() { return m_pushes; }
    // Whether the service runs on this machine, by the machine identity the service reports.
    bool clientServerOnSameMachine() const;
    const QList<QPointer<NetService>> &discoveredServices() const { return m_discoveredServices; }

    // Permissions. The service enforces them; the client's copy serves its user. Asks the
    // service for the user's rules and hands them to the interface: none in the single-user
    // edition, the ones last stored while checked out.
    void getPermissionsSettingsFromServer();
    // Pushed after the administrator changed the rules.
    void setPermissionSettingsData(const QByteArray &data);
    bool restrictedPermission() const;
    void setRestrictedPermission(bool restricted);

    // The full name of the user running the program, or the login name without one.
    static QString userFullName();

private:
    void adopt(std::unique_ptr<NetClientConnection> connection);
    // Opens a TLS connection to the service and makes it this client's.
    bool openConnection(quint16 port, const QString &host, const QString &serviceName);
    // Asks for the password where the service wants one and registers; the service at the
    // same host, port and name is connected to again where it closed the connection meanwhile.
    bool logIn(quint16 port, const QString &host, const QString &serviceName);
    // Fails when unanswered; answers false when the service refused the registration.
    NetResult<bool> registerWithService(const QVariantMap &credentials = {});
    // Signs the connection off the service and drops it, deleting it from the event loop:
    // one of its own pushes or waits may be what retires it.
    void retireConnection();
    // Signs the connection off the service and closes it; the caller deletes it.
    std::unique_ptr<NetClientConnection> signOff();
    void connectionLost();
    void refuseRegistration();
    // Records the failure and has it shown.
    void connectionFailed(const NetConnectFailure &failure);
    // Hands values to this client's own receiver of a push, as if the service had sent it.
    template<typename Op, typename... Args>
    void handToReceiver(Args &&...arguments);
    void readWorkgroupOptions();
    void emptyClientList();
    // NetClientDiscovery.cpp
    void serviceFound(NetService *service);
    void serviceRemoved(const QString &name);
    void stopBrowsing();

    std::unique_ptr<NetClientConnection> m_connection;
    QString m_connectedClientName;
    QVariantMap m_clientDictionary;
    QString m_currentIPAddress;
    QString m_currentPort;
    bool m_isSingleUserVersion = false;
    bool m_isConnected = false;
    PasswordPrompt m_passwordPrompt;
    FailureReporter m_failureReporter;
    NetConnectFailure m_lastFailure;
    // Installed while this controller lives, so value copies reach its connection.
    std::unique_ptr<NetConnectionHooks> m_hooks;
    const ConnectionHooks *m_previousHooks = nullptr;
    NetPushDispatch m_pushes{NetClientOps::all};
    QString m_serverMachineIdentifier;
    std::unique_ptr<NetServiceBrowser> m_serviceBrowser;
    QList<QPointer<NetService>> m_discoveredServices;
    // The found service this client is logged in to.
    QString m_connectedServiceName;
    NetSleepWatcher *m_sleepWatcher = nullptr;
    bool m_reconnectAfterWake = false;
};
