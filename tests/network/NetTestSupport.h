#pragma once

#include "tests/model/ClientTestSupport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/rules/UserPasswords.h"
#include "network/service/ConnectedUser.h"
#include "network/service/ServerController.h"
#include "network/wire/NetClientConnection.h"
#include "network/wire/NetClientProtocal.h"
#include "network/wire/NetTls.h"
#include "network/wire/NetTrustQuestion.h"
#include "network/wire/ZYREncrypt.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <memory>

// A registration dictionary as a client sends it.
inline QByteArray registrationData(const QString &clientId, const QString &name = QStringLiteral("Ann"), const QVariantMap &extra = {})
{
    QVariantMap registration{{QStringLiteral("clientId"), clientId},
                             {QStringLiteral("clientName"), name},
                             {QStringLiteral("restrictedPermission"), false},
                             {QStringLiteral("passwordRequired"), false},
                             {QStringLiteral("singleUserVersion"), false}};
    registration.insert(extra);
    return ZYREncrypt::encryptObject(registration, ZYREncrypt::password(ZYREncrypt::Role::Registration));
}

// The password each listed user of the tests has; the administrator gives it (giveOwnPasswords).
inline QString passwordOf(const QString &name)
{
    return name.toLower() + QStringLiteral("-secret");
}

// Gives each named user its password, as the administrator does.
inline bool giveOwnPasswords(const QStringList &names)
{
    for (const QString &name : names) {
        if (!UserPasswords::setPassword(name, passwordOf(name)))
            return false;
    }
    return true;
}

// The service's listed users, each with its rules and its own password, written to the
// service's data folder as the administrator does, and the service's own defaults in the
// home it runs with: that folder, and every listed user let in unrestricted. The standard
// defaults are left naming that folder; the caller names its client's folder next.
inline bool listServiceUsers(const QString &serverHome, const QString &serverFolder, const QList<std::pair<QString, QVariantMap>> &users)
{
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, serverFolder);
    QList<std::shared_ptr<JUVPermissionUserSetting>> settings;
    QStringList names;
    QVariantMap unrestricted;
    for (const auto &[name, rules] : users) {
        auto setting = std::make_shared<JUVPermissionUserSetting>();
        setting->setName(name);
        if (!rules.isEmpty())
            setting->setRulesDictionary(rules);
        settings.append(setting);
        names.append(name);
        unrestricted.insert(name, false);
    }
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings(settings);
    const bool written = JUVPermissionsManager::sharedPermissionsManager().writeToDisk() && giveOwnPasswords(names);
    JUVPermissionsManager::resetSharedPermissionsManager();
    Defaults service(QDir(serverHome).filePath(QStringLiteral("config/ZYR Software/Juvo.plist")));
    service.setValue(DataFolder::RootDirectoryKey, serverFolder);
    service.setValue(QStringLiteral("restrictedConnectedUsers"), unrestricted);
    return written && service.synchronize();
}

// A registration that proves its user with the user's own password.
inline QByteArray loginData(const QString &clientId, const QString &name)
{
    return registrationData(clientId, name, {{QStringLiteral("password"), passwordOf(name)}});
}

// The administrator's word on each user's restricted flag, as the service keeps it between
// logins; a user it never set is restricted.
inline void setRestrictedUsers(const QVariantMap &flags)
{
    Defaults::standard().setValue(QStringLiteral("restrictedConnectedUsers"), flags);
}

// A user who trusts the certificate of every service met for the first time.
class TrustingUser : public NetTrustQuestion
{
public:
    bool trustNewService(const Service &) const override { return true; }
};

// The user met the service at the loopback port and trusted its certificate: it is pinned
// in the user's trust store, in place of whatever an earlier service at that port showed.
inline bool trustServiceAt(quint16 port)
{
    const TrustingUser user;
    const ScopedHook<NetTrustQuestion> answering(user);
    NetTrustStore trust(NetTrustStore::defaultPath());
    trust.forget(QStringLiteral("127.0.0.1"), port);
    return netConnectToService(QStringLiteral("127.0.0.1"), port, trust, nullptr, NetClientConnection::DefaultReplyTimeout) != nullptr;
}

// A client of the service at the loopback port, registered with the data given; null when
// it cannot connect or the service refuses the login.
inline std::unique_ptr<NetClientConnection> loggedInAt(quint16 port, const QByteArray &registration)
{
    NetTrustStore trust(NetTrustStore::defaultPath());
    QString error;
    std::unique_ptr<NetTransport> transport = netConnectToService(QStringLiteral("127.0.0.1"), port, trust, &error, 10'000);
    if (!transport) {
        qWarning() << error;
        return nullptr;
    }
    auto client = std::make_unique<NetClientConnection>(std::move(transport));
    if (!NetServerProxy(client.get()).registerConnectedClient(registration).valueOr(false))
        return nullptr;
    return client;
}

// Every file below the folders with a digest of its content and its modification time, so
// that a refusal can be shown to have written nothing.
inline QMap<QString, QByteArray> fileStamps(const QStringList &folders)
{
    QMap<QString, QByteArray> all;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all.insert(it.filePath(),
                           QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                               + QByteArray::number(file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()));
        }
    }
    return all;
}

// Whether a request was refused: it answered NO, no data, or nothing at all, or the service
// refused one that answers nothing.
template<typename R>
bool refused(const NetResult<R> &result)
{
    if (!result.ok())
        return result.error().startsWith(QStringLiteral("The service refused "));
    if constexpr (std::is_same_v<R, bool>)
        return !result.value();
    else if constexpr (std::is_same_v<R, QByteArray>)
        return result.value().isEmpty();
    else
        return true;
}

// Whether the number appears anywhere in a property list.
inline bool holdsNumber(const QVariant &value, double number)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        return std::any_of(map.cbegin(), map.cend(), [number](const QVariant &each) { return holdsNumber(each, number); });
    }
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return std::any_of(list.cbegin(), list.cend(), [number](const QVariant &each) { return holdsNumber(each, number); });
    }
    if (value.typeId() == QMetaType::QString) {
        // The number as a word of its own, so that an identifier's hex digits never match it.
        const QRegularExpression word(QStringLiteral("(?<![0-9A-Za-z])") + QRegularExpression::escape(QString::number(number))
                                      + QStringLiteral("0*(?![0-9A-Za-z])"));
        return word.match(value.toString()).hasMatch();
    }
    bool isNumber = false;
    const double held = value.toDouble(&isNumber);
    return isNumber && value.typeId() != QMetaType::Bool && qFuzzyCompare(held, number);
}

// Records the alerts as "title / text" instead of showing them.
class RecordingAlerts : public UserInterfaceServices
{
public:
    int runAlert(AlertStyle, const QString &title, const QString &text, const QStringList &, int) override
    {
        alerts.append(title + QStringLiteral(" / ") + text);
        return 0;
    }
    QStringList alerts;
};

#ifdef JUVO_TEST_SERVICE
// Starts the service in a process of its own on the data folder under `home` (the test's own
// when empty), listening from `base`, through a launcher such as prlimit when one is given,
// its log in a file when one is named, with its login deadline (in milliseconds) and the most
// connections it keeps open when they are given; the port it listens on, or 0.
inline quint16 startService(QProcess &service, const QString &home, quint16 base, const QStringList &launcher = {}, const QString &logFile = {},
                            int loginDeadline = 0, int connectionLimit = 0)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty()) {
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    }
    service.setProcessEnvironment(environment);
    // A log left unread in a pipe would stop the service.
    if (logFile.isEmpty())
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        service.setStandardErrorFile(logFile);
    QStringList arguments{QStringLiteral(JUVO_TEST_SERVICE), QString::number(base)};
    if (loginDeadline > 0 || connectionLimit > 0)
        arguments.append(QString::number(loginDeadline));
    if (connectionLimit > 0)
        arguments.append(QString::number(connectionLimit));
    if (launcher.isEmpty())
        service.start(arguments.first(), arguments.mid(1));
    else
        service.start(launcher.first(), launcher.mid(1) + arguments);
    if (!service.waitForStarted())
        return 0;
    QByteArray output;
    // A sanitized service loading a large folder on a busy machine takes its time: under
    // fifty jobs on eight cores, more than a minute and a half.
    QDeadlineTimer deadline(300'000);
    qsizetype at = -1;
    // The service says more before it says where it listens.
    while ((at < 0 || output.indexOf('\n', at) < 0) && !deadline.hasExpired() && service.state() == QProcess::Running) {
        service.waitForReadyRead(100);
        output += service.readAllStandardOutput();
        at = output.indexOf("listening ");
    }
    if (at < 0 || output.indexOf('\n', at) < 0)
        return 0;
    const quint16 port = output.mid(at + 10, output.indexOf('\n', at) - at - 10).toUShort();
    return trustServiceAt(port) ? port : 0;
}
#endif

// The client Ada Lane of Acme, in the address book and the client list, which the
// workgroup's users see.
inline ClientPtr addWorkgroupClient(ClientFixture &data)
{
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    ClientPtr client = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Ada"), QStringLiteral("Lane"), QStringLiteral("Acme")));
    client->setClientAvailable(true);
    list.insertInClients(client, -1);
    return client;
}

// A base port with the five ports above it free at the moment, so parallel runs do not meet.
inline quint16 freeBasePort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, 0))
            continue;
        const quint16 base = probe.serverPort();
        probe.close();
        if (base > 65530)
            continue;
        bool free = true;
        for (int i = 0; i < ServerController::PortTries && free; ++i) {
            QTcpServer other;
            free = other.listen(QHostAddress::Any, quint16(base + i));
        }
        if (free)
            return base;
    }
    return 0;
}

// Every push of NetClientProtocal, recorded in order with its arguments as they came; each
// answers `answer` (or nothing for pushes that answer nothing).
class RecordingPushes
{
    template<typename Op>
    auto recorder();

public:
    struct Record
    {
        QString operation;
        QCborArray arguments;
    };

    explicit RecordingPushes(NetPushDispatch &dispatch);

    QStringList operations() const
    {
        QStringList names;
        for (const Record &record : records)
            names.append(record.operation);
        return names;
    }

    QList<Record> records;
    bool answer = true;
};

template<typename Op>
auto RecordingPushes::recorder()
{
    return [this](NetPushContext &, const auto &...arguments) {
        records.append({netSelector(Op::selector), NetWire::encodeArguments(arguments...)});
        using R = typename NetSignature<typename Op::Signature>::Return;
        if constexpr (std::is_same_v<R, bool>)
            return answer;
        else if constexpr (!std::is_void_v<R>)
            return R{};
    };
}

inline RecordingPushes::RecordingPushes(NetPushDispatch &dispatch)
{
#define JUVO_RECORD_PUSH(name, wire, access, R, ...) dispatch.handle<NetClientOps::name>(recorder<NetClientOps::name>());
    JUVO_NET_CLIENT_OPERATIONS(JUVO_RECORD_PUSH)
#undef JUVO_RECORD_PUSH
}

// A service vended both ways at once, and clients of either transport.
class ServiceFixture
{
public:
    enum class Transport { InProcess, Tls };

    ServiceFixture()
    {
        service.setupSameMachineService();
        basePort = freeBasePort();
        listening = basePort != 0 && service.createAndSetUpServiceOnPort(basePort) && trustServiceAt(service.currentPort().toUShort());
    }

    std::unique_ptr<NetClientConnection> connect(Transport transport, QString *error = nullptr)
    {
        if (transport == Transport::InProcess)
            return service.connectInProcess();
        NetTrustStore trust(NetTrustStore::defaultPath());
        std::unique_ptr<NetTransport> tls = netConnectToService(QStringLiteral("127.0.0.1"), service.currentPort().toUShort(), trust, error, 10'000);
        return tls ? std::make_unique<NetClientConnection>(std::move(tls)) : nullptr;
    }

    ServerController service;
    quint16 basePort = 0;
    bool listening = false;
};

Q_DECLARE_METATYPE(ServiceFixture::Transport)

// Another client of a service vended both ways, registered under its own id.
struct RemoteClient
{
    RemoteClient(ServiceFixture &services, ServiceFixture::Transport transport, const QString &clientId, const QString &name, const QVariantMap &extra = {})
        : connection(services.connect(transport, &error))
    {
        if (!connection)
            return;
        pushes = std::make_unique<RecordingPushes>(connection->pushes());
        server = NetServerProxy(connection.get());
        registered = server.registerConnectedClient(registrationData(clientId, name, extra)).valueOr(false);
    }

    QString error;
    std::unique_ptr<NetClientConnection> connection;
    std::unique_ptr<RecordingPushes> pushes;
    NetServerProxy server;
    bool registered = false;
};

// One client "me" registered with a service of its own: the single-user edition served
// in-process, or a service vended both ways as the network edition, reached in-process. A
// test's session starts it once its data are in place and stops it before they go.
struct ServiceClient
{
    void start(bool network)
    {
        if (network) {
            services = std::make_unique<ServiceFixture>();
            connection = services->connect(ServiceFixture::Transport::InProcess);
        } else {
            own = std::make_unique<ServerController>();
            own->setupSameMachineService();
            connection = own->connectInProcess();
        }
        pushes = std::make_unique<RecordingPushes>(connection->pushes());
        server = NetServerProxy(connection.get());
        registered = server.registerConnectedClient(registrationData(QStringLiteral("me"))).valueOr(false);
    }

    void stop()
    {
        server = NetServerProxy();
        pushes.reset();
        connection.reset();
        services.reset();
        own.reset();
    }

    ServerController &service() { return own ? *own : services->service; }

    std::unique_ptr<ServerController> own;
    std::unique_ptr<ServiceFixture> services;
    std::unique_ptr<NetClientConnection> connection;
    std::unique_ptr<RecordingPushes> pushes;
    NetServerProxy server;
    bool registered = false;
};
