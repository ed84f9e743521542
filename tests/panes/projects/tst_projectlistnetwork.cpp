#include "NetTestSupport.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientController.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectInspectorView.h"
#include "panes/projects/ProjectListController.h"
#include "panes/projects/ProjectListModel.h"
#include "shell/registry/PaneRegistry.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

// The listed projects by name, in alphabetical order.
QString names(const ProjectListController &list)
{
    QStringList shown;
    for (const auto &project : list.projects())
        shown.append(project->projectName());
    shown.sort();
    return shown.join(u',');
}

// A new project of the client, named, made by the user of `gateway`; its identifier.
QString addProject(const NetClientGateway &gateway, const QString &client, const QString &name, qint64 index)
{
    ProjectSpec project;
    const QString identifier = project.uniqueIdentifier();
    if (!gateway.insertProjectOnServer(project, client, index) || !gateway.projectWithId(identifier, client, name, u"projectName"_s))
        return {};
    return identifier;
}

} // namespace

// The network client's project list against the data service in a process of its own over
// loopback TLS: the projects another user adds, deletes and moves between clients come
// and go as that user's own list shows them.
class TestProjectListNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void anotherUsersProjectsFollow();
    void anEditAfterTheServerStoppedNamesTheLostConnection();

private:
    std::optional<QTemporaryDir> m_root;
};

void TestProjectListNetwork::init()
{
    m_root.emplace();
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->filePath(u"client"_s));
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();
}

void TestProjectListNetwork::cleanup()
{
    NetClientController::resetSharedInstance();
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    AddressBook::resetSharedAddressBook();
    PaneRegistry::resetShared();
    m_root.reset();
}

void TestProjectListNetwork::anotherUsersProjectsFollow()
{
    NetworkEdition edition;
    ScopedHook<ApplicationHooks> networkClient(edition);
    QProcess service;
    const quint16 port = startService(service, m_root->filePath(u"server"_s), freeBasePort());
    QVERIFY(port != 0);
    ClientListController clients;
    ProjectListController list;
    NetClientController &me = NetClientController::sharedInstance();
    QVERIFY(me.createConnectionWithPort(port, u"127.0.0.1"_s));
    QVERIFY(me.requestAllClients());

    // Another user of the same service, whose own pushes are recorded.
    NetClientController other(u"Bea"_s);
    RecordingPushes theirs(other.pushes());
    QVERIFY(other.createConnectionWithPort(port, u"127.0.0.1"_s));
    const NetClientGateway gateway = other.gateway();
    for (const QString &name : {u"Berg"_s, u"Dahl"_s})
        gateway.createNewClientWithInfo({{ClientDetailsKeys::LastName, name}});
    QTRY_COMPARE(clients.nonGroupClients().size(), 2);
    QString berg;
    QString dahl;
    for (const auto &client : clients.nonGroupClients())
        (client->lastName() == u"Berg"_s ? berg : dahl) = client->uniqueIdentifier();
    list.setCurrentClients({ClientListController::clientSpecForId(berg)});
    QCOMPARE(names(list), QString());

    // Added by the other user, whether or not its own list takes the push.
    const QString roof = addProject(gateway, berg, u"Roof"_s, -1);
    const QString porch = addProject(gateway, berg, u"Porch"_s, 0);
    QVERIFY(!roof.isEmpty() && !porch.isEmpty());
    QTRY_COMPARE(names(list), u"Porch,Roof"_s);
    const QString inserted = netSelector(NetClientOps::insertProject::selector);
    // The requester is told once, and only when it asked.
    QCOMPARE(theirs.operations().count(inserted), 1);

    // Deleted by the other user.
    QVERIFY(gateway.removeProjectWithIdOnServer(porch, berg, 0));
    QTRY_COMPARE(names(list), u"Roof"_s);
    QVERIFY(!ProjectListController::projectForId(porch));

    // Moved to a client the list does not show, then one moved onto the client it shows.
    QVERIFY(gateway.moveProjectWithId(roof, berg, dahl));
    QTRY_COMPARE(names(list), QString());
    const QString shed = addProject(gateway, dahl, u"Shed"_s, -1);
    QVERIFY(!shed.isEmpty());
    QVERIFY(gateway.moveProjectWithId(shed, dahl, berg));
    QTRY_COMPARE(names(list), u"Shed"_s);
    QCOMPARE(ProjectListController::projectForId(shed)->clientIdentifier(), berg);

    // A list of both clients follows a move between them, with the owner in its column.
    list.setCurrentClients({ClientListController::clientSpecForId(berg), ClientListController::clientSpecForId(dahl)});
    QCOMPARE(names(list), u"Roof,Shed"_s);
    QVERIFY(gateway.moveProjectWithId(roof, dahl, berg));
    QTRY_COMPARE(list.model()->index(list.model()->rowOf(roof), ProjectListModel::ClientColumn).data().toString(),
                 ClientListController::clientSpecForId(berg)->clientName());
    QCOMPARE(names(list), u"Roof,Shed"_s);

    // Pushes that come while the other user leaves still find their recorder.
    other.disconnectFromServer();
    service.kill();
    service.waitForFinished();
}

// The service stops while the user names a project in its pop-up inspector: the alert says
// the connection was lost, and both the pop-up and the row show the stored name.
void TestProjectListNetwork::anEditAfterTheServerStoppedNamesTheLostConnection()
{
    NetworkEdition edition;
    ScopedHook<ApplicationHooks> networkClient(edition);
    RecordingAlerts alerts;
    ScopedHook<UserInterfaceServices> recording(alerts);
    QProcess service;
    const quint16 port = startService(service, m_root->filePath(u"server"_s), freeBasePort());
    QVERIFY(port != 0);
    ClientListController clients;
    ProjectListController list;
    QWidget window;
    window.resize(900, 500);
    list.paneView()->setParent(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    NetClientController &me = NetClientController::sharedInstance();
    QVERIFY(me.createConnectionWithPort(port, u"127.0.0.1"_s));
    QVERIFY(me.requestAllClients());
    me.gateway().createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Berg"_s}});
    QTRY_COMPARE(clients.nonGroupClients().size(), 1);
    const QString berg = clients.nonGroupClients().first()->uniqueIdentifier();
    const QString roof = addProject(me.gateway(), berg, u"Roof"_s, -1);
    QVERIFY(!roof.isEmpty());
    list.setCurrentClients({ClientListController::clientSpecForId(berg)});
    QTRY_COMPARE(names(list), u"Roof"_s);
    QVERIFY(list.selectProject(ProjectListController::projectForId(roof)));
    QVERIFY(list.getInfo());
    QVERIFY(list.inspectorView());
    auto *name = list.inspectorView()->findChild<QLineEdit *>(u"projectName"_s);
    QVERIFY(name);
    QCOMPARE(name->text(), u"Roof"_s);

    service.kill();
    service.waitForFinished();
    QCOMPARE(service.exitStatus(), QProcess::CrashExit);
    name->selectAll();
    QTest::keyClicks(name, u"Attic"_s);
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(alerts.alerts.size(), 1);
    QVERIFY2(alerts.alerts.first().startsWith(u"Connection Lost / "_s), qPrintable(alerts.alerts.first()));
    QCOMPARE(name->text(), u"Roof"_s);
    QCOMPARE(names(list), u"Roof"_s);
    list.closePopupInspector();
    list.paneView()->setParent(nullptr);
}

QTEST_MAIN(TestProjectListNetwork)
#include "tst_projectlistnetwork.moc"
