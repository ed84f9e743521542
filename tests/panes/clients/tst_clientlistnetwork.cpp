#include "NetTestSupport.h"
#include "PanesTestSupport.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/checkout/CheckoutController.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "network/widgets/CheckoutWindow.h"
#include "panes/clients/ClientListCommands.h"
#include "panes/clients/ClientListController.h"
#include "panes/clients/ClientListModel.h"
#include "shell/main/AppController.h"
#include "shell/main/MainMenus.h"
#include "shell/main/MainWindow.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "shell/sheets/AddClientController.h"
#include "transfer/clients/ClientSpec.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

// The program, launched, goes to the service at the loopback port, past the setup assistant.
void goToServiceAt(quint16 port)
{
    Defaults &defaults = Defaults::standard();
    defaults.setValue(u"SetupAssistantHasBeenDisplayedV4"_s, true);
    defaults.setValue(u"connectToRemoteServer"_s, true);
    defaults.setValue(u"remoteIP"_s, u"127.0.0.1"_s);
    defaults.setValue(u"remotePort"_s, QString::number(port));
}

// The people the add-client sheet lists for a typed search, by name.
QStringList listedPeople(AddClientController &sheet, const QString &search)
{
    sheet.searchField()->clear();
    QTest::keyClicks(sheet.searchField(), search);
    QStringList names;
    const QAbstractItemModel *people = sheet.peopleView()->model();
    for (int row = 0; row < people->rowCount(); ++row)
        names.append(people->index(row, 0).data().toString());
    return names;
}

} // namespace

// The network client's list against the data service in a process of its own over
// loopback TLS: what another user does shows up, clients are added from the service's
// people or, checked out, from the computer's own, and the service gone leaves the list.
class TestClientListNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void anotherUsersChangesShowUp();
    void addingClientsOnlineAndCheckedOut();
    void checkoutWindowFromTheMenu();

private:
    std::optional<QTemporaryDir> m_root;
};

void TestClientListNetwork::init()
{
    m_root.emplace();
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->filePath(u"client"_s));
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();
}

void TestClientListNetwork::cleanup()
{
    CheckoutController::resetSharedInstance();
    SubsystemEntries::resetShared();
    NetClientController::resetSharedInstance();
    ClientList::setUserIsCheckedout(false);
    ServerController::resetSharedInstance();
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    AddressBook::resetSharedAddressBook();
    PaneRegistry::resetShared();
    m_root.reset();
}

void TestClientListNetwork::anotherUsersChangesShowUp()
{
    NetworkEdition edition;
    ScopedHook<ApplicationHooks> networkClient(edition);
    QProcess service;
    const quint16 port = startService(service, m_root->filePath(u"server"_s), freeBasePort());
    QVERIFY(port != 0);
    ClientListController list;
    NetClientController &me = NetClientController::sharedInstance();
    QVERIFY(me.createConnectionWithPort(port, u"127.0.0.1"_s));
    // The service's pushes come before its answer.
    QVERIFY(me.requestAllClients());
    const qsizetype before = list.nonGroupClients().size();

    // Another user of the same service, whose own pushes are only noted.
    NetClientController other(u"Bea"_s);
    RecordingPushes absorbed(other.pushes());
    QVERIFY(other.createConnectionWithPort(port, u"127.0.0.1"_s));
    other.gateway().createNewClientWithInfo({{ClientDetailsKeys::FirstName, u"Ola"_s}, {ClientDetailsKeys::LastName, u"Berg"_s}});
    QTRY_COMPARE(list.nonGroupClients().size(), before + 1);
    QString ola;
    for (const auto &client : list.nonGroupClients()) {
        if (client->lastName() == u"Berg"_s)
            ola = client->uniqueIdentifier();
    }
    QVERIFY(!ola.isEmpty());
    QVERIFY(list.selectClientWithIdentifier(ola));

    // Renamed by the other user: the change arrives by itself, in the same row, with the
    // same client still selected.
    const qsizetype row = list.model()->rowOfIdentifier(ola);
    QVERIFY(other.gateway().clientWithId(ola, u"Bergen"_s, u"lastName"_s));
    QTRY_COMPARE(list.registry().clientSpecForId(ola)->lastName(), u"Bergen"_s);
    QCOMPARE(list.model()->rowOfIdentifier(ola), row);
    QCOMPARE(ClientListModel::identifierOf(list.selectedClient()), ola);

    // Removed by the other user.
    QVERIFY(other.gateway().removeClientWithId(ola, -1));
    QTRY_COMPARE(list.nonGroupClients().size(), before);
    QCOMPARE(list.model()->rowOfIdentifier(ola), -1);

    // The service killed: the list keeps what it showed, and a request sent afterwards
    // fails and changes nothing.
    const qsizetype shown = list.model()->rowCount();
    service.kill();
    QVERIFY(service.waitForFinished(10'000));
    QTRY_VERIFY(!me.isConnected());
    QVERIFY(!me.gateway().removeClientWithId(list.nonGroupClients().isEmpty() ? ola : list.nonGroupClients().first()->uniqueIdentifier(), -1));
    me.gateway().createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Lost"_s}});
    QCOMPARE(list.model()->rowCount(), shown);
}

// The network client adds clients from the service's people while online, and from its
// own address book to the work it checked out, against the service in its own process.
void TestClientListNetwork::addingClientsOnlineAndCheckedOut()
{
    // A person of the service's address book who is no client yet, and one of this
    // computer's own book.
    const QString serverHome = m_root->filePath(u"server"_s);
    const QString serverContacts = m_root->filePath(u"server-contacts"_s);
    ContactCard nell;
    nell.firstName = u"Nell"_s;
    nell.lastName = u"Ford"_s;
    {
        AddressBook book(serverContacts);
        QVERIFY(book.addPerson(nell));
        QVERIFY(book.save());
        Defaults serviceDefaults(QDir(serverHome).filePath(u"config/ZYR Software/Juvo.plist"_s));
        serviceDefaults.setValue(AddressBook::kDirectoryDefaultsKey, serverContacts);
        QVERIFY(serviceDefaults.synchronize());
    }
    ContactCard lou;
    lou.firstName = u"Lou"_s;
    lou.lastName = u"Kim"_s;
    QVERIFY(AddressBook::sharedAddressBook().addPerson(lou));
    QVERIFY(AddressBook::sharedAddressBook().save());
    QProcess service;
    const quint16 port = startService(service, serverHome, freeBasePort());
    QVERIFY(port != 0);
    // The network client's program, whose shell serves the check-out in process.
    goToServiceAt(port);
    AppController controller(AppController::Options{true});
    ScriptedAnswers answers;
    answers.button = u"OK"_s;
    ScopedHook<UserInterfaceServices> answering(answers);
    ClientListController list;
    QWidget window;
    list.paneView()->setParent(&window);
    window.show();
    controller.start();
    QTRY_VERIFY_WITH_TIMEOUT(controller.isConnected(), 20'000);
    NetClientController &me = NetClientController::sharedInstance();
    ClientListCommands &commands = list.commands();

    // Online: the service's people, not this computer's; the one added comes back selected.
    commands.addNewClient();
    AddClientController *sheet = commands.addClientSheet();
    QVERIFY(sheet && sheet->isVisible());
    QVERIFY(sheet->useRemoteABPeople());
    QCOMPARE(listedPeople(*sheet, u"kim"_s), QStringList());
    QCOMPARE(listedPeople(*sheet, u"ford"_s).size(), 1);
    sheet->peopleView()->selectAll();
    sheet->findChild<QPushButton *>(u"add"_s)->click();
    QTRY_VERIFY(list.registry().contains(nell.uniqueId));
    QCOMPARE(ClientListModel::identifierOf(list.selectedClient()), nell.uniqueId);

    // That client checked out: this computer's book, and the client made from it joins the
    // offline work the in-process service keeps.
    CheckoutController checkout(me);
    checkout.getProjectsForClients({list.registry().clientSpecForId(nell.uniqueId)});
    QCOMPARE(checkout.clients().size(), 1);
    checkout.clients().first()->setShouldCheckout(1);
    QVERIFY(checkout.checkout());
    QVERIFY(ClientList::userIsCheckedout());
    QTRY_VERIFY(controller.isConnected());
    answers.said.clear();
    commands.addNewClient();
    QCOMPARE(answers.said, QStringList());
    QVERIFY(sheet->isVisible());
    QVERIFY(!sheet->useRemoteABPeople());
    QCOMPARE(listedPeople(*sheet, u"kim"_s).size(), 1);
    sheet->peopleView()->selectAll();
    sheet->findChild<QPushButton *>(u"add"_s)->click();
    QTRY_VERIFY(list.registry().contains(lou.uniqueId));
    QCOMPARE(ClientListModel::identifierOf(list.selectedClient()), lou.uniqueId);
    QVERIFY(ClientList::sharedInstance().clientWithId(lou.uniqueId));
    service.kill();
    service.waitForFinished();
}

// The network client's "Checkout From Server..." opens the check-out window once, showing
// the client selected in the list with its projects.
void TestClientListNetwork::checkoutWindowFromTheMenu()
{
    QProcess service;
    const quint16 port = startService(service, m_root->filePath(u"server"_s), freeBasePort());
    QVERIFY(port != 0);
    goToServiceAt(port);
    AppController controller(AppController::Options{true});
    ClientListController list;
    controller.start();
    QTRY_VERIFY_WITH_TIMEOUT(controller.isConnected(), 20'000);
    NetClientController &me = NetClientController::sharedInstance();
    me.gateway().createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Berg"_s}});
    QTRY_VERIFY(!list.nonGroupClients().isEmpty());
    const QString client = list.nonGroupClients().first()->uniqueIdentifier();
    for (const QString &name : {u"Roof"_s, u"Porch"_s}) {
        ProjectSpec project;
        project.setProjectName(name);
        QVERIFY(me.gateway().insertProjectOnServer(project, client, -1));
    }
    QVERIFY(list.selectClientWithIdentifier(client));

    QAction *checkout = controller.menus()->action(MenuValidation::Command::OpenCheckoutFromServerWindow);
    QVERIFY(checkout);
    controller.menus()->validateAll();
    QVERIFY(checkout->isEnabled());
    checkout->trigger();
    auto *window = controller.window()->findChild<CheckoutWindow *>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QTRY_VERIFY(window->currentClientField()->text().contains(u"Berg"_s));
    const QAbstractItemModel &outline = *window->outline();
    QCOMPARE(outline.rowCount(), 1);
    QTRY_COMPARE(outline.rowCount(outline.index(0, 0)), 2);
    // Asked again, the same window comes forward.
    checkout->trigger();
    QCOMPARE(controller.window()->findChildren<CheckoutWindow *>().size(), 1);
    QVERIFY(window->isVisible());
}

QTEST_MAIN(TestClientListNetwork)
#include "tst_clientlistnetwork.moc"
