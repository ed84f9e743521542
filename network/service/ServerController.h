#pragma once

#include "network/maintenance/BackupRestoreController.h"
#include "network/rules/ServerPermissions.h"
#include "network/service/LoginGate.h"
#include "network/wire/NetClientConnection.h"
#include "network/wire/NetServiceConnection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>

class Checkout;
class Client;
class ClientListEntry;
class JobEventGroup;
class NetService;
class NetTlsServer;
class Project;
class ProjectToDo;

// The data service: the one object that changes and writes the stored business data. It is
// vended in-process (the single-user edition, a checked-out copy) or on the network over
// TLS, and serves the requests of NetServerProtocal; handlers of the requests live beside
// it and register on its dispatch. Identity belongs to the connection: a request is the
// request of the client registered on its connection, whatever id it names.
class ServerController
    : public QObject
    , public BackupRestoreControllerDelegate
{
    Q_OBJECT

public:
    static constexpr quint16 BasePort = 5345;
    static constexpr int PortTries = 5;
    static constexpr int DefaultReplyTimeout = 7;
    static constexpr int DefaultLoginDeadline = 10'000;
    // How long a connection refused after its login deadline stays for the refusal to leave.
    static constexpr int RefusedLateLoginGrace = 1'000;
    static constexpr int DefaultConnectionLimit = 512;
    static constexpr int DefaultUnregisteredLimit = 64;
    static const QString DefaultServerName; // "JuvoServer"
    static const QString ServiceType; // "_juvo._tcp."
    static const QString PasswordFileName; // "Server Password"
    // The defaults of the server's login, and the notice that the ping interval changed.
    static const QString UsernameKey; // "username"
    static const QString PasswordRequiredKey; // "passwordRequired"
    static const QString PingChangedNotification; // "pingConnectedUsersValueChanged"

    // One entry of the table of connected clients.
    struct ConnectedClient
    {
        // The registration dictionary, without its password.
        QVariantMap registration;
        NetClientProxy proxy;
        // Whether the client may connect over the network: permission rules hold only there.
        bool network = false;
        bool restricted = false;
    };

    static ServerController &sharedInstance();
    // Tests: ends the service and drops the shared instance.
    static void resetSharedInstance();

    explicit ServerController(QObject *parent = nullptr);
    ~ServerController() override;

    // The dispatch of every request; the families of requests register their handlers here.
    NetServerDispatch &dispatch() { return m_dispatch; }

    // A read whose answer takes long to encode. Over the network `encode` runs on the
    // service's encoding threads, with the figures the requester may not see taken out
    // there too, and the request is answered once it is done while the others are served;
    // in process it runs at once and its result is the answer. `encode` must touch nothing
    // stored: it works on value copies taken before, the snapshot the answer is made of.
    QByteArray encodedAnswer(NetRequestContext &context, std::function<QByteArray()> encode);
    // The same for an answer made of figures worked out from the copies, which the taking
    // out cannot reach: `encode` is given the keys of the figures to leave out (none in
    // process), so that it works them out from copies without them.
    QByteArray encodedAnswer(NetRequestContext &context, std::function<QByteArray(const QSet<QString> &hidden)> encode);

    // Writes the project's search item, answering the request with `answer` once it is on
    // disk. Over the network the write runs on the service's writing thread, in the order
    // asked, while the others are served; in process or within a batch of requests it is
    // written (or left to the batch's end) at once, and `answer` is the handler's to return.
    bool answerOnceSearchItemWritten(NetRequestContext &context, const Project &project, bool answer);

    // Vending.
    void setupSameMachineService();
    // A client connection to this service through the in-process transport.
    std::unique_ptr<NetClientConnection> connectInProcess();
    // Listens from the port given, or from the base port when none is; a port that is not a
    // number the five tries fit above is refused with the service's error. The socket and
    // the address are not used.
    void setupServiceWithPort(const QString &port, const QString &socket, const QString &ip);
    void createAndSetUpService();
    // Listens on the first free port of the five from the base; false, publishing nothing,
    // when all five fail.
    bool createAndSetUpServiceOnPort(quint16 port);
    void startServiceForDomain(const QString &domain, const QString &type, const QString &name, quint16 port);
    void stopService();
    // The set-up window's switch: state 1 starts the network service from the form's port
    // and socket cells, any other state stops it.
    void toggleService(int state, const QString &port, const QString &socket);
    // Brings the set-up window to the front; logs and beeps when there is none.
    void openServerControllerWindow();
    bool isOnline() const;
    // What went wrong with the last set-up; empty while it runs.
    QString serviceError() const { return m_serviceError; }

    // Registration and connected clients. The connection registers; over the network it
    // proves its user (loginProvesUser).
    // Over the network a login that must prove a password is answered later
    // (NetRequestContext::defer): the hash is checked on a thread of its own, after the
    // wait the peer's address has earned by failed logins (LoginGate).
    bool registerConnectedClient(NetRequestContext &context, const QByteArray &infoData);
    bool unregisterConnectedClientWithId(const QString &clientId);
    bool queryConnectedClient(const QString &clientId) const { return m_connectedClients.contains(clientId); }
    // Answers whether the client is there; a client that let a ping go unanswered past the
    // reply time-out is not.
    bool clientOnline(const NetClientProxy &proxy);
    // Whether a network login must give a password: the service's, or a listed user's own.
    bool passwordRequiredForConnection() const;
    // Whether the service's shared password admits unlisted names.
    bool servicePasswordRequired() const;
    // What a network registration must prove who it names with: a listed user's name needs
    // that user's own password, any other name the service's password when it asks for one
    // (nothing to prove when it does not). The stored form of that password, empty when
    // none is needed; nothing when the login is refused whatever its password.
    std::optional<QByteArray> passwordToProve(const QVariantMap &registration) const;
    // A connection that has not logged in by then is closed.
    void setLoginDeadline(int milliseconds) { m_loginDeadline = milliseconds; }
    // The most network connections open at once, and of them not logged in. When either is
    // reached, the oldest connection not logged in is closed for the new one; with none,
    // the new one is refused.
    void setConnectionLimits(int open, int notLoggedIn)
    {
        m_connectionLimit = open;
        m_unregisteredLimit = notLoggedIn;
    }
    bool validConnection() const { return true; }
    QStringList addresses() const;
    // This machine told apart from others without giving away its /etc/machine-id; empty
    // when the file cannot be read.
    static QString machineIdentifier();

    // Keeps the server's password in the data folder, as PasswordHash makes it.
    static bool setServerPassword(const QString &password, QString *error = nullptr);

    // Administration.
    QStringList getConnectedClientNames();
    int getNumberOfConnectedClients() const { return int(m_connectedClients.size()); }
    const QMap<QString, ConnectedClient> &connectedClients() const { return m_connectedClients; }
    NetClientProxy proxyForClient(const QString &clientId) const;
    // The callback proxy of the client that sent the request being served; pushes to it
    // go nowhere when that client is not registered.
    NetClientProxy requester(const NetRequestContext &context) const { return proxyForClient(context.clientId()); }
    // Sets the flag of the connected client, remembers it for its user (the client's own
    // word at its next login does not undo it) and pushes it to that client.
    void setRestrictedPermissions(bool restricted, const QString &clientId);

    // Permissions. A request is checked against the user its connection logged in as.
    UserPermissions permissionsFor(const QString &clientId) const;
    UserPermissions permissionsFor(const NetRequestContext &context) const { return permissionsFor(context.clientId()); }
    // For handlers that find the job event a request changes themselves.
    bool mayChangeJobEvent(const NetRequestContext &context, const JobEventGroup &event, const QString &key) const
    {
        return ServerPermissions::mayChangeJobEvent(permissionsFor(context), event, key);
    }
    bool mayReplaceJobEvent(const NetRequestContext &context, const JobEventGroup &stored, const JobEventGroup &replacement) const
    {
        return ServerPermissions::mayReplaceJobEvent(permissionsFor(context), stored, replacement);
    }
    // The rate a requester's new event takes in the project from the rate groups or the
    // project's fixed rate, if any; none in process.
    std::optional<double> givenRate(const NetRequestContext &context, Project &owner) const;
    // What the check-in must call on the clients coming back before it merges them.
    QStringList screenCheckIn(const NetRequestContext &context, QList<ClientPtr> &returned) const
    {
        return ServerPermissions::screenCheckIn(permissionsFor(context), returned, [this, &context](Project &owner) { return givenRate(context, owner); });
    }
    // The keyed archive of the rules of the client's user (empty rules for an unlisted one).
    QByteArray permissionSettingsForConnectedUserId(const QString &clientId) const;
    // Pushes every connected network client its user's rules, after the rules changed.
    void updateConnectedClientsPermissions();
    QString serverName() const { return m_serverName; }
    void setServerName(const QString &name) { m_serverName = name; }
    QString currentPort() const { return m_currentPort; }
    void setCurrentPort(const QString &port) { m_currentPort = port; }
    bool isSingleUserVersion() const { return m_isSingleUserVersion; }
    void setReplyTimeout(int seconds) { m_replyTimeout = seconds; }
    int replyTimeout() const { return m_replyTimeout; }

    // Broadcasts.
    // The list of clients to one connected client; with a request, its push answers it.
    bool allClientsForClient(const QString &clientId, const NetRequestContext *answering = nullptr);
    void refreshClientsOfAllConnectedUsers();
    // The list of clients as every connected client is sent it, encrypted.
    QByteArray encryptedClientList() const;
    void refreshClientForAllConnectedUsers(Client &client);
    // A client's or a group's row.
    bool insertClientToAllUsers(ClientListEntry &entry, qint64 index);
    // Links a stored client to another person of the address book, for the service's own
    // windows: its projects, the client table and the client list follow the new
    // identifier, and every connected client is given the client in place of the old one.
    // False, changing nothing, for an identifier that names no client of the list, a person
    // who is not in the book, another client's person, or a client an open check-out holds.
    bool reassociateClient(const QString &clientId, const QString &personId);
    // The user of the open check-out that holds the client; nothing when none does. A
    // held client keeps its identifier: the check-in finds it by that.
    std::optional<QString> checkedOutBy(const QString &clientId) const;
    // Tells every connected client but the one named that the client replaced the old one.
    void replaceClientForOtherUsers(const QString &exceptClientId, const QString &oldIdentifier, Client &client);
    // A project's to-do that the service's own windows added (`index` its place), deleted
    // (`index` where it stood) or changed, pushed to every connected client as a client's
    // own change is answered to it, so that a client showing the project follows.
    enum class ToDoChange { Added, Deleted, Changed };
    void pushToDoToAllUsers(ToDoChange change, const ProjectToDo &toDo, qint64 index = -1);
    // On "usersUseToDoItems": tells every client whether to-dos are the server's (state 1).
    void connectedUsersUseToDoItems(const QVariantMap &userInfo);
    // On "usersUseCustomJobEvents": tells every client whether the presets are the
    // server's (state 1), with the presets the server shares.
    void connectedUsersUseCustomJobEvents(const QVariantMap &userInfo);
    // The keyed archive of the presets the server shares, in order (an empty list too).
    static QByteArray serverCustomJobEvents();
    // Backup and restore of the data folder, for the in-process edition and the server's
    // own windows; false, starting nothing, while a restore runs (or, for a restore, a
    // backup). Each ends with "BackupDidFinish" or "RestoreDidFinish" carrying the outcome.
    bool backupFilesToPath(const QString &path);
    bool restoreWithFileAtPath(const QString &path, bool restoreABPeople);
    bool isRestoring() const { return !m_restore.isNull(); }
    void backupRestoreControllerDidFinishBackup(BackupRestoreController &controller) override;
    void backupRestoreControllerDidFinishRestore(BackupRestoreController &controller, bool restoreABPeople) override;

    // The copy of a row of the client list that travels: a client's or a group's.
    static QVariant entrySpec(ClientListEntry &entry);

    // Ping.
    void timerClick();
    void pingConnectedClients();
    double pingConnectedClientsFrequency() const;
    void pingConnectedClientTimerChanged();
    const QTimer &pingTimer() const { return m_pingTimer; }

    // Start-up: loads the client list and carries data of older versions to the current one.
    void loadClientData();
    // The launch's load: loadClientData once the event loop runs, so that a declined
    // upgrade notice can quit it. The shell asks for it right after making the service.
    void loadClientDataWhenLaunched();
    // The conversions of data of version 3; always true.
    bool runUpdateToJuvo3();
    // Where the notice of an old upgrade sends a user who wants the earlier version.
    static const QString ProductPageAddressKey;
    static QString productPageAddress();

Q_SIGNALS:
    // The administration list follows these.
    void clientRegistered(const QVariantMap &registration);
    void clientUnregistered(const QVariantMap &registration);
    void serviceStatusChanged();

private:
    void registerHandlers();
    // While vended: the ping's frequency and the workgroup options that reach every client.
    void observeNotifications();
    std::optional<QString> refusal(NetRequestContext &context, const QString &selector, const QCborArray &arguments) const;
    // ServerClientRequests.cpp
    void registerClientRequests();
    // ServerProjectRequests.cpp
    void registerProjectRequests();
    // ServerJobEventRequests.cpp
    void registerJobEventRequests();
    // The refusal of linking events to calendar items: when the lists do not fit, or the
    // user may not send one of the requests that link one event.
    std::optional<QString> linkRefusal(const UserPermissions &user, const QCborArray &arguments) const;
    // ServerToDoRequests.cpp
    void registerToDoRequests();
    // ServerAccountRequests.cpp
    void registerAccountRequests();
    // ServerOptionRequests.cpp
    void registerOptionRequests();
    // ServerTemplateRequests.cpp
    void registerTemplateRequests();
    // ServerBatchRequests.cpp
    void registerBatchRequests();
    // The refusal of a batch of requests: when it is not one, or the user may not send one
    // of the requests it holds.
    std::optional<QString> batchRefusal(const UserPermissions &user, const QCborArray &arguments) const;
    QVariant applyRequests(NetRequestContext &context, const QByteArray &data, const QString &projectId);
    // Pushes to every connected client once; one found gone is dropped and the walk starts
    // again from the first, as the table has changed, past those already told.
    void pushToEveryClient(const std::function<void(const QString &clientId, const ConnectedClient &client)> &push);
    // ServerBackupRequests.cpp
    void registerBackupRequests();
    std::optional<QString> backupRefusal(const NetRequestContext &context, const QString &selector) const;
    // ServerCheckoutRequests.cpp
    void registerCheckoutRequests();
    // The name the client logged in with; null for a client not registered.
    QString userName(const QString &clientId) const;
    // Pushes the conflicts a taken check-in found to the client that checks in, and keeps
    // them as that client's to decide (replaceEventsOnServer).
    void offerConflicts(const QString &clientId, const Checkout &record);
    // Whether the event of the project was pushed to the client as a conflict to decide;
    // a decided conflict is forgotten, in the used record as well.
    bool takeConflict(const QString &clientId, const QString &projectId, const QString &eventId);
    // The registration a connection sent, read and checked; nothing when it is refused.
    std::optional<QVariantMap> readRegistration(NetServiceConnection &connection, const QByteArray &infoData) const;
    void finishLogin(const QPointer<NetServiceConnection> &peer, qint64 requestId, const QString &address, const QVariantMap &registration, bool matched);
    // The keys of the figures the rules of the registration's user hide; none for a user
    // without rules.
    static QSet<QString> hiddenFigureKeys(const QVariantMap &registration);
    // Enters a proven registration in the table.
    bool admit(NetServiceConnection &connection, QVariantMap registration);
    void adopt(std::unique_ptr<NetTransport> transport);
    // Closes the connection after the time given unless it has logged in by then or its
    // login is being checked.
    void closeUnlessLoggedIn(NetServiceConnection *connection, int milliseconds);
    // False when a new network connection must be refused.
    bool makeRoomForConnection(const QString &peer);
    void connectionClosed(NetServiceConnection *connection, const QString &reason);
    // Unregisters the client and closes its connection, telling the connection why.
    void dropClient(const QString &clientId, const QString &reason);
    void dropOverdueClients();
    void startPingTimer();

    NetServerDispatch m_dispatch;
    QMap<QString, ConnectedClient> m_connectedClients;
    std::unique_ptr<NetService> m_service;
    std::unique_ptr<NetTlsServer> m_server;
    QList<QPointer<NetServiceConnection>> m_connections;
    QString m_serverName;
    bool m_isSingleUserVersion = false;
    bool m_vendedInProcess = false;
    QTimer m_pingTimer;
    QString m_currentPort = QStringLiteral("-1");
    QString m_serviceError;
    int m_replyTimeout = DefaultReplyTimeout;
    QPointer<BackupRestoreController> m_restore;
    int m_backupsRunning = 0;
    // By client: the job events pushed to it as conflicts of its check-in, as
    // "project/event" identifiers.
    QHash<QString, QSet<QString>> m_pendingConflicts;
    // By client: the identifier of the used check-out record that keeps those conflicts
    // on disk.
    QHash<QString, QString> m_conflictRecords;
    LoginGate m_loginGate;
    QElapsedTimer m_clock;
    int m_loginDeadline = DefaultLoginDeadline;
    int m_connectionLimit = DefaultConnectionLimit;
    int m_unregisteredLimit = DefaultUnregisteredLimit;
    // Connections whose login is being checked.
    QSet<NetServiceConnection *> m_loggingIn;
    // Last, so that they are destroyed first, waiting for the work under way.
    QThreadPool m_encodePool;
    QThreadPool m_hashPool;
    // One thread, so that the writes of one file land in the order asked.
    QThreadPool m_writePool;
};
