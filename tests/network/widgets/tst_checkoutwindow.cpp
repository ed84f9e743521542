/*
 * Drives the checkout window against a service in the same process and checks its outline, its
 * marks and its confirmations. ServedClients stores two clients with projects and connects Ann to
 * the service; selectClients then posts a selection, which the controller and window built before
 * it turn into outline rows. Marks are set through the outline's model and read back from the
 * controller as the clients and projects to check out. Alerts are answered from a script, so a
 * refused checkout can be followed to the point where it stops.
 */
#include "tests/controls/Gallery.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "network/checkout/Checkout.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "network/widgets/CheckoutWindow.h"
#include "transfer/ValueCopies.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Acme with the projects Site and Yard, and Bolt with Dock, served in-process to Ann.
struct ServedClients
{
    ServedClients()
    {
        acme = storedClient(u"Ada"_s, u"Acme"_s, {u"Site"_s, u"Yard"_s});
        bolt = storedClient(u"Bo"_s, u"Bolt"_s, {u"Dock"_s});
        // The service is set up after the clients are stored and before the client connects, which
        // needs a service to reach.
        ServerController::sharedInstance().setupSameMachineService();
        client.setUpForSameMachine();
    }
    // The body runs before the members are destroyed, so the service goes while the client and the
    // fixture's data still exist.
    ~ServedClients() { ServerController::resetSharedInstance(); }

    ClientPtr storedClient(const QString &first, const QString &company, const QStringList &projects)
    {
        ClientPtr stored = Client::initWithAddressBookRecord(data.addPerson(first, u"Lane"_s, company));
        ClientList::sharedInstance().insertInClients(stored, -1);
        Client::addClient(stored);
        for (const QString &name : projects) {
            ProjectPtr project = ClientFixture::storedProject(name, stored->uniqueIdentifier());
            stored->insertInProjects(project, stored->projects().size());
            // Objects and identifiers are both added at the end, which keeps the two lists in the
            // same order.
            stored->insertInProjectIds(project->uniqueIdentifier(), stored->projectIds().size());
        }
        return stored;
    }

    ClientFixture data;
    ClientPtr acme;
    ClientPtr bolt;
    NetClientController client{u"Ann"_s};
};

// Alerts by title, answered in turn from a script (then with the default button).
class ScriptedAlerts : public UserInterfaceServices
{
public:
    explicit ScriptedAlerts(const QList<int> &answers)
        : m_answers(answers)
    {
    }
    int runAlert(AlertStyle, const QString &title, const QString &, const QStringList &, int) override
    {
        titles.append(title);
        // An unscripted alert gets button 0 and doesn't block the test, but its title is still
        // recorded and shows up in the comparison.
        return m_answers.isEmpty() ? 0 : m_answers.takeFirst();
    }
    QStringList titles;

private:
    QList<int> m_answers;
};

// Call this once the controller and window exist, since the selection reaches them as a
// notification. An empty list is posted too and stands for no client selected.
void selectClients(const QList<ClientPtr> &clients)
{
    QVariantList specs;
    for (const ClientPtr &client : clients)
        specs.append(QVariant::fromValue(clientSpec(*client)));
    NotificationCenter::defaultCenter().post(CheckoutController::ClientSelectionChanged, nullptr, {{u"clients"_s, specs}});
}

QString grabName(const char *state)
{
    // Makes a data tag fit for a file name: "one client" becomes "checkoutwindow-one-client", and
    // commas are dropped.
    return u"checkoutwindow-"_s + QString::fromLatin1(state).replace(u' ', u'-').remove(u',');
}

} // namespace

class TestCheckoutWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void outlineFollowsTheSelection_data();
    void outlineFollowsTheSelection();
    void marksTravelBetweenClientAndProjects();
    void refusedConfirmationsLeaveEverything_data();
    void refusedConfirmationsLeaveEverything();
};

void TestCheckoutWindow::initTestCase()
{
    // Qt Test runs this slot once before the tests, so the classes are registered before the first
    // spec is posted.
    ClientSpec::registerArchiveClasses();
}

void TestCheckoutWindow::outlineFollowsTheSelection_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("no client") << 0 << u"No Clients"_s << QStringList();
    QTest::newRow("one client") << 1 << u"Acme"_s << QStringList{u"Acme"_s, u"Site"_s, u"Yard"_s};
    QTest::newRow("two clients") << 2 << u"Multiple Clients Selected"_s << QStringList{u"Acme"_s, u"Site"_s, u"Yard"_s, u"Bolt"_s, u"Dock"_s};
}

void TestCheckoutWindow::outlineFollowsTheSelection()
{
    QFETCH(int, selected);
    QFETCH(QString, field);
    QFETCH(QStringList, rows);

    ServedClients served;
    CheckoutController controller(served.client);
    CheckoutWindow window(controller);
    window.show();
    // mid(0, selected) takes the first clients: 0 gives none, 1 gives Acme, 2 gives Acme and Bolt.
    selectClients(QList<ClientPtr>{served.acme, served.bolt}.mid(0, selected));

    QCOMPARE(window.currentClientField()->text(), field);
    // The rows as the expanded outline shows them, top to bottom.
    QStringList shown;
    const QAbstractItemModel *model = window.outlineView()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex client = model->index(row, CheckoutOutlineModel::ProjectNameColumn);
        shown.append(client.data().toString());
        // Projects hang under the client's index in column 0, and expansion is asked of that index
        // too; the name column serves just for the text.
        QVERIFY(window.outlineView()->isExpanded(model->index(row, 0)));
        for (int project = 0; project < model->rowCount(model->index(row, 0)); ++project)
            shown.append(model->index(project, CheckoutOutlineModel::ProjectNameColumn, model->index(row, 0)).data().toString());
    }
    QCOMPARE(shown, rows);
    Gallery::grab(window, grabName(QTest::currentDataTag()));
}

void TestCheckoutWindow::marksTravelBetweenClientAndProjects()
{
    ServedClients served;
    CheckoutController controller(served.client);
    CheckoutWindow window(controller);
    window.show();
    selectClients({served.acme, served.bolt});
    QAbstractItemModel *model = window.outlineView()->model();
    // These are plain indexes, not persistent ones, so they are taken after the selection has
    // filled the rows. Yard is row 1 under Acme because Site was stored first.
    const QModelIndex acme = model->index(0, CheckoutOutlineModel::ShouldCheckoutColumn);
    const QModelIndex yard = model->index(1, CheckoutOutlineModel::ShouldCheckoutColumn, model->index(0, 0));

    // A project marked marks its client, which then travels with that project alone.
    QVERIFY(model->setData(yard, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(acme.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    QCOMPARE(controller.clientsToCheckout().size(), 1);
    QCOMPARE(controller.clientsToCheckout().first()->uniqueIdentifier(), served.acme->uniqueIdentifier());
    QCOMPARE(controller.projectsToCheckout().size(), 1);
    QCOMPARE(controller.projectsToCheckout().first()->projectName(), u"Yard"_s);
    Gallery::grab(window, grabName("project marked"));

    // A client unmarked takes its projects with it; marked, it takes them all.
    QVERIFY(model->setData(acme, Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(controller.projectsToCheckout().isEmpty());
    // Row 1 is Bolt. Acme was unmarked just before, so the one project expected is Bolt's Dock; a
    // leftover Yard would make it two.
    QVERIFY(model->setData(model->index(1, CheckoutOutlineModel::ShouldCheckoutColumn), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(controller.projectsToCheckout().size(), 1);
    QCOMPARE(controller.projectsToCheckout().first()->projectName(), u"Dock"_s);
    Gallery::grab(window, grabName("client marked"));
}

void TestCheckoutWindow::refusedConfirmationsLeaveEverything_data()
{
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("nothing marked") << false << QList<int>() << QStringList{u"No Clients or Projects Selected"_s};
    // The service runs here: "Cancel" is the default.
    QTest::newRow("service here, cancelled") << true << QList<int>{0} << QStringList{u"Juvo Server is running on this computer"_s};
    // The answers are button numbers whose meaning depends on the alert: the first 1 goes on past
    // the warning about the running service, the second 1 turns down the question about the
    // directory.
    QTest::newRow("data folder there, cancelled") << true << QList<int>{1, 1}
                                                  << QStringList{u"Juvo Server is running on this computer"_s, u"Directory Already Exists"_s};
}

void TestCheckoutWindow::refusedConfirmationsLeaveEverything()
{
    QFETCH(bool, marked);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, titles);

    // With nothing marked the checkout ends at its first alert, so that row needs no machine
    // identity. The marked rows expect the alert about this computer, which depends on it.
    if (marked && ServerController::machineIdentifier().isEmpty())
        QSKIP("This machine has no identity to tell the service's machine by.");
    ServedClients served;
    ScriptedAlerts alerts(answers);
    // Declared after alerts, so the hook is taken out before the object it points to is destroyed.
    const ScopedHook<UserInterfaceServices> installed(alerts);
    CheckoutController controller(served.client);
    CheckoutWindow window(controller);
    window.show();
    selectClients({served.acme});
    if (marked)
        QVERIFY(window.outline()->setData(window.outline()->index(0, CheckoutOutlineModel::ShouldCheckoutColumn), Qt::Checked, Qt::CheckStateRole));

    QTest::mouseClick(window.checkoutButton(), Qt::LeftButton);
    // The whole list is compared, so an alert that is missing, extra or out of order fails the
    // row.
    QCOMPARE(alerts.titles, titles);
    // Nothing moved, nothing sent: the data folder and the service are as they were.
    QVERIFY(window.isVisible());
    QVERIFY(QDir(ClientList::savePath()).exists());
    QVERIFY(!QFileInfo::exists(QDir(ClientList::rootDirectory()).filePath(u"Juvo-Previous"_s)));
    QVERIFY(!ClientList::userIsCheckedout());
    QVERIFY(!Checkout::loadCheckoutWithId(ClientList::sharedInstance().uniqueIdentifier()));
    // A refusal leaves the window open for another try; Cancel is what closes it.
    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TestCheckoutWindow)
#include "tst_checkoutwindow.moc"
