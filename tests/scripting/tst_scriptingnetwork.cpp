/*
 * Connects to a data service under permission rules and checks that gdbus calls are refused as
 * those rules demand. The setup stores a client and a project, restricts the current user, starts
 * the service process, logs in to it and puts the scripting service on the session bus. A row then
 * makes one permitted read and one forbidden call, and looks at the stored project afterwards. The
 * rows share the connection and the project, so a row has to leave both as it found them.
 */
#include "NetTestSupport.h"

#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "model/projects/Project.h"
#include "network/client/NetClientController.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/rules/JUVUserSetting.h"
#include "scripting/ScriptingService.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QDBusConnection>
#include <QProcess>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

class NetworkEdition : public ApplicationHooks
{
public:
    // Held in place by m_editionHook from before the login until cleanup.
    bool singleUserVersion() const override { return false; }
};

// gdbus, waited for while this process's event loop answers its call.
std::pair<int, QString> gdbus(const QStringList &arguments)
{
    QProcess process;
    process.start(u"gdbus"_s, QStringList{u"call"_s, u"--session"_s, u"--dest"_s, ScriptingService::NetworkServiceName} + arguments);
    // The called object lives in this process, so blocking here would leave gdbus without an
    // answer. qWaitFor keeps the event loop running until the process ends or 30 seconds pass.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30'000)) {
        process.kill();
        process.waitForFinished();
        // A timeout gives -1 and no text. The refusal checks look at the text too, so a hung call
        // cannot pass as a refusal.
        return {-1, QString()};
    }
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // gdbus prints replies on standard output and errors on standard error; joined, they let a
    // caller search one string for either.
    return {code, QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed()};
}

} // namespace

// The network client's scripting for a user the workgroup's rules restrict: the data
// service in a process of its own over loopback TLS, the scripts gdbus on a private bus.
class TestScriptingNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void rulesRefuseWithAReason_data();
    void rulesRefuseWithAReason();

private:
    std::unique_ptr<ClientFixture> m_data;
    NetworkEdition m_edition;
    // Declared after m_edition, so it is destroyed before the object it was given, even if cleanup
    // did not reset it.
    std::optional<ScopedHook<ApplicationHooks>> m_editionHook;
    QProcess m_service;
    std::optional<ScriptingService> m_scripting;
    QString m_clientId;
    QString m_projectId;
};

void TestScriptingNetwork::initTestCase()
{
    m_data = std::make_unique<ClientFixture>();
    ClientSpec::registerArchiveClasses();
    const ClientPtr client = addWorkgroupClient(*m_data);
    // The service is a separate process and cannot see objects in this one's memory, so the
    // client, the project and the rules go to disk before it starts.
    QVERIFY(ClientList::sharedInstance().writeToDisk());
    m_data->book().save();
    m_clientId = client->uniqueIdentifier();
    Project project;
    project.setProjectName(u"Site"_s);
    project.setClientIdentifier(m_clientId);
    QVERIFY(QDir().mkpath(Project::projectSavePath()));
    QVERIFY(project.writeProjectToDisk());
    m_projectId = project.uniqueIdentifier();
    // This program's user may neither see balances nor edit projects.
    const QString user = NetClientController::userFullName();
    auto setting = std::make_shared<JUVPermissionUserSetting>();
    setting->setName(user);
    // True switches a restriction on: displayBalance set to true hides the balance.
    setting->setRulesDictionary({{u"displayBalance"_s, true}, {u"editProjects"_s, true}});
    JUVPermissionsManager &rules = JUVPermissionsManager::sharedPermissionsManager();
    rules.setPermissionUserSettings({setting});
    QVERIFY(rules.writeToDisk());
    QVERIFY(UserPasswords::setPassword(user, u"user-secret"_s));
    setRestrictedUsers({{user, true}});
    // Flushed before the service starts, as another process cannot read values still held in
    // memory here.
    QVERIFY(Defaults::standard().synchronize());

    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    // The returned port is the one to connect to, and it need not equal base. Zero means failure
    // for both calls.
    const quint16 port = startService(m_service, QString(), base);
    QVERIFY(port != 0);
    Defaults::standard().setValue(u"connectToRemoteServer"_s, true);
    Defaults::standard().setValue(u"remoteIP"_s, u"127.0.0.1"_s);
    Defaults::standard().setValue(u"remotePort"_s, QString::number(port));
    Defaults::standard().setValue(u"username"_s, user);
    m_editionHook.emplace(m_edition);
    NetClientController &connection = NetClientController::sharedInstance();
    // Answers the login without a dialog, with the password stored for this user above.
    connection.setPasswordPrompt([] { return std::optional<QString>(u"user-secret"_s); });
    QVERIFY2(connection.connectToRemoteServer(), qPrintable(connection.lastConnectionFailure().text));
    // As the program asks once it is connected.
    connection.getPermissionsSettingsFromServer();
    // Stops the run here if the rules did not reach this process; the rows that expect a stated
    // reason depend on them.
    QVERIFY(InterfaceHooks::current().permissionRuleIsSet(u"displayBalance"_s));
    // gdbus is started with --session, so the objects must be on that same bus.
    m_scripting.emplace(QDBusConnection::sessionBus());
    QString error;
    QVERIFY2(m_scripting->start(true, &error), qPrintable(error));
}

void TestScriptingNetwork::cleanupTestCase()
{
    // Taken down in the reverse order of setup: scripting before the connection it works through,
    // the connection before the service process, and the data last.
    m_scripting.reset();
    NetClientController::resetSharedInstance();
    m_editionHook.reset();
    m_service.terminate();
    // terminate() only asks the process to end, so the exit status and code can be checked once it
    // has finished.
    QVERIFY(m_service.waitForFinished(10'000));
    QCOMPARE(m_service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_service.exitCode(), 0);
    for (const QString &key : {u"connectToRemoteServer"_s, u"remoteIP"_s, u"remotePort"_s, u"username"_s})
        Defaults::standard().removeObjectForKey(key);
    InterfaceHooks::current().setPermissionSettings({});
    JUVPermissionsManager::resetSharedPermissionsManager();
    m_data.reset();
}

void TestScriptingNetwork::rulesRefuseWithAReason_data()
{
    QTest::addColumn<bool>("client");
    QTest::addColumn<QString>("property");
    // Empty means the row reads the property. Otherwise this is the value to set, in GVariant
    // text: the angle brackets wrap the string in the variant that Properties.Set takes.
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("clientKnows");
    QTest::newRow("hidden balance") << true << u"ScriptBalance"_s << QString() << true;
    QTest::newRow("project name") << false << u"ProjectName"_s << u"<'Forbidden'>"_s << true;
    QTest::newRow("project notes") << false << u"ProjectNotes"_s << u"<'Forbidden'>"_s << true;
    // Rules changed since the client last heard: the service's rules hold.
    QTest::newRow("project name, the service alone refusing") << false << u"ProjectName"_s << u"<'Forbidden'>"_s << false;
}

void TestScriptingNetwork::rulesRefuseWithAReason()
{
    QFETCH(bool, client);
    QFETCH(QString, property);
    QFETCH(QString, written);
    QFETCH(bool, clientKnows);
    const QVariantMap rules = InterfaceHooks::current().permissionSettings();
    // A failed QVERIFY returns from the function at once; the guard still puts the rules back for
    // the next row.
    const auto restore = qScopeGuard([rules] { InterfaceHooks::current().setPermissionSettings(rules); });
    // Empties the rules of this process only. The service keeps its own, so the refusal has to
    // come back from there.
    if (!clientKnows)
        InterfaceHooks::current().setPermissionSettings({});
    const QString path = client ? m_scripting->path(ScriptingService::Kind::Client, m_clientId).path()
                                : m_scripting->path(ScriptingService::Kind::Project, m_projectId).path();
    const QString interface = client ? u"com.zyrsoftware.Juvo.Client"_s : u"com.zyrsoftware.Juvo.Project"_s;
    // What the rules leave the user is read as ever.
    const auto name
        = gdbus({u"--object-path"_s, path, u"--method"_s, u"org.freedesktop.DBus.Properties.Get"_s, interface, client ? u"UniqueID"_s : u"ProjectName"_s});
    // A working read first shows that the path and interface are right, so the failure below is
    // not due to a wrong address.
    QCOMPARE(name.first, 0);
    const auto ran = written.isEmpty()
        ? gdbus({u"--object-path"_s, path, u"--method"_s, u"org.freedesktop.DBus.Properties.Get"_s, interface, property})
        : gdbus({u"--object-path"_s, path, u"--method"_s, u"org.freedesktop.DBus.Properties.Set"_s, interface, property, written});
    QVERIFY(ran.first != 0);
    // The error name tells a refusal from other failures, such as an unknown property.
    QVERIFY2(ran.second.contains(u"AccessDenied"_s), qPrintable(ran.second));
    // The wording is checked only where this process knows the rule; in the last row the error
    // name is enough.
    if (clientKnows)
        QVERIFY2(ran.second.contains(u"permission rules"_s), qPrintable(ran.second));
    // The service's project is as it was.
    const auto stored = NetClientController::sharedInstance().gateway().projectForProjectWithId(m_projectId);
    QVERIFY(stored);
    QCOMPARE(stored->projectName(), u"Site"_s);
    // Setup never gave the project notes, so any text here would come from a forbidden write.
    QVERIFY(stored->projectNotes().isEmpty());
}

QTEST_MAIN(TestScriptingNetwork)
#include "tst_scriptingnetwork.moc"
