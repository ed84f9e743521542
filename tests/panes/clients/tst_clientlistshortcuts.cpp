/*
 * Triggers items of the client list's menu and checks what the other panes, the main window and
 * the service hold afterwards. Before each test, init builds the window, the service and the
 * panes, and shows the projects tab; cleanup takes them down in the opposite direction. The tests
 * store documents or projects through the shared gateway, select a client, announce the menu and
 * trigger an item found by its title. Two tests run once per data row, and expected names are
 * listed alphabetically because the shown ones are sorted before comparing.
 */
#include "BillingServiceTest.h"

#include "model/accounts/InvoiceReminder.h"
#include "panes/billing/BillingFilterModel.h"
#include "panes/billing/BillingWindowController.h"
#include "panes/clients/ClientListCommands.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectListController.h"
#include "shell/main/AppController.h"
#include "shell/main/MainWindow.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/projects/ProjectFilter.h"

#include <QAbstractButton>
#include <QMenu>

using namespace Qt::StringLiterals;
using namespace BillingTest;
using Entry = SubsystemEntries::Entry;

namespace {

enum class Shortcut { OverdueInvoices, ClientBalance };

// Works on its own copy, so the caller's list keeps its order and the comparisons don't depend on
// how a pane orders its rows.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

} // namespace

// Stands at file scope because the macro specialises a Qt template, which can't be done inside the
// unnamed namespace.
Q_DECLARE_METATYPE(Shortcut)

// The client list's shortcuts into the other panes, in the program's main window over the
// real in-process service: the billing tab with the overdue invoices or every activity,
// the projects tab with the open projects, and the invoice of the open projects.
class TestClientListShortcuts : public BillingServiceTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void billingShortcuts_data();
    void billingShortcuts();
    void invoiceOfOpenProjects_data();
    void invoiceOfOpenProjects();
    void shortcutsNeedTheirPanes();

private:
    // Puts the document under m_smith, changing the caller's object, and sends it to the service.
    // A failed QVERIFY in here returns from this helper only; the calling test is marked failed
    // but runs on.
    void storeDocument(const std::shared_ptr<ArchivedInvoice> &document);
    QString selectedName() const;
    // Exact match on the text of the menu's own items, without descending into submenus; null when
    // none fits, so callers check the result before using it.
    QAction *menuItem(const QString &title) const;

    std::unique_ptr<AppController> m_app;
    // Made and destroyed inside the callbacks given to startService and stopService;
    // shortcutsNeedTheirPanes empties it earlier, and resetting it again in cleanup does no harm.
    std::unique_ptr<ProjectListController> m_projects;
};

void TestClientListShortcuts::init()
{
    // The program's window and hooks first, so that the test's answers to alerts come
    // over them.
    m_app = std::make_unique<AppController>(AppController::Options{});
    prepare();
    startService([this] { m_projects = std::make_unique<ProjectListController>(&*m_defaults); });
    m_app->window()->resize(1100, 700);
    // The starting tab matters: billingShortcuts relies on the billing pane not having fetched
    // yet, and a switch to the billing tab can only be noticed from another tab.
    QVERIFY(m_app->window()->selectMainTab(MainWindow::ProjectsTab));
}

void TestClientListShortcuts::cleanup()
{
    // Lifts the restriction a forbidden row sets, while the program's hooks are still in place.
    InterfaceHooks::current().setPermissionSettings({});
    // The entry invoiceOfOpenProjects registers captures that test's locals by reference, and they
    // are gone by now, so it must not stay callable.
    SubsystemEntries::resetShared();
    stopService([this] { m_projects.reset(); });
    m_app.reset();
}

void TestClientListShortcuts::storeDocument(const std::shared_ptr<ArchivedInvoice> &document)
{
    document->setClientIdentifier(m_smith);
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // Reminders have a gateway call of their own; the cast picks it from the object's real type,
    // so callers pass either kind alike.
    const bool sent
        = dynamic_cast<InvoiceReminder *>(document.get()) ? gateway.setInvoiceReminder(document, m_smith) : gateway.setArchivedInvoice(document, m_smith);
    QVERIFY(sent);
}

QString TestClientListShortcuts::selectedName() const
{
    const AccountActivityPtr selected = m_pane->selectedActivity();
    // Rows are told apart by their notes; an empty string means nothing is selected.
    return selected ? selected->notes() : QString();
}

QAction *TestClientListShortcuts::menuItem(const QString &title) const
{
    for (QAction *item : m_clients->clientsMenu()->actions()) {
        if (item->text() == title)
            return item;
    }
    return nullptr;
}

void TestClientListShortcuts::billingShortcuts_data()
{
    QTest::addColumn<Shortcut>("shortcut");
    QTest::addColumn<bool>("forbidden");
    // Tags of the filter buttons expected to be checked; each tag left out must be unchecked.
    // Forbidden rows return before this column and the next two are compared.
    QTest::addColumn<QList<int>>("filtersOn");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("selected");

    const QStringList every{u"due early"_s, u"due late"_s, u"not due"_s, u"paid"_s, u"payment"_s, u"reminder"_s};
    // Two of the documents are overdue, due at day(-20) and day(-2), and the later one is expected
    // to be selected. The reminder shows too, since its filter is switched on along with the
    // overdue one.
    QTest::newRow("overdue invoices") << Shortcut::OverdueInvoices << false << QList<int>{BillingFilterModel::Reminders, BillingFilterModel::OverdueInvoices}
                                      << QStringList{u"due early"_s, u"due late"_s, u"reminder"_s} << u"due late"_s;
    QTest::newRow("overdue invoices, billing forbidden")
        << Shortcut::OverdueInvoices << true << QList<int>{BillingFilterModel::ShowAll} << QStringList() << QString();
    // The empty last column means the selection isn't checked for this row.
    QTest::newRow("client balance") << Shortcut::ClientBalance << false << QList<int>{BillingFilterModel::ShowAll} << every << QString();
    QTest::newRow("client balance, billing forbidden")
        << Shortcut::ClientBalance << true << QList<int>{BillingFilterModel::ShowAll} << QStringList() << QString();
}

void TestClientListShortcuts::billingShortcuts()
{
    QFETCH(Shortcut, shortcut);
    QFETCH(bool, forbidden);
    QFETCH(QList<int>, filtersOn);
    QFETCH(QStringList, rows);
    QFETCH(QString, selected);

    const auto early = document(u"due early"_s, u"10"_s, AccountActivity::Open, day(-30), day(-20));
    storeDocument(early);
    storeDocument(document(u"due late"_s, u"20"_s, AccountActivity::Open, day(-30), day(-2)));
    // Past its due date, day(-1), but paid, so the overdue filter has to leave it out by status
    // and not by date alone.
    storeDocument(document(u"paid"_s, u"30"_s, AccountActivity::Paid, day(-30), day(-1)));
    storeDocument(document(u"not due"_s, u"40"_s, AccountActivity::Open, day(-30), day(5)));
    storeDocument(reminder(u"reminder"_s, early));
    // The sixth activity, after four invoices and a reminder: the count of 6 awaited below
    // includes it.
    QVERIFY(NetClientController::sharedInstance().gateway().insertNewPayment(QVariantMap{{u"activityType"_s, AccountActivity::ActivityTypePayment},
                                                                                         {u"uniqueIdentifier"_s, u"payment-1"_s},
                                                                                         {u"amount"_s, QVariant::fromValue(Decimal::fromString(u"-5"_s))},
                                                                                         {u"dateReceived"_s, day(-3)},
                                                                                         {u"notes"_s, u"payment"_s},
                                                                                         {u"paymentAllocations"_s, QVariantList()}},
                                                                             m_smith));
    // Chosen while the projects tab shows: the billing pane fetches its list only when
    // the shortcut shows it, so the overdue invoice is selected once the list arrives.
    QVERIFY(m_clients->selectClientWithIdentifier(m_smith));
    QVERIFY(m_pane->needsDataRefetched());
    // True in this map means restricted, not allowed. It is set after the documents are stored and
    // the client selected, so it bears on the shortcut alone.
    if (forbidden)
        InterfaceHooks::current().setPermissionSettings({{u"clientBilling"_s, true}});

    const QString title = shortcut == Shortcut::OverdueInvoices ? u"Show Overdue Invoices"_s : u"Show Client Balance"_s;
    QAction *item = menuItem(title);
    QVERIFY(item);
    // The menu isn't opened on screen, so the signal that brings its items up to date is sent by
    // hand.
    Q_EMIT m_clients->clientsMenu()->aboutToShow();
    QVERIFY(item->isEnabled());
    item->trigger();

    // The item stays enabled under the restriction; the refusal comes on triggering, as an alert,
    // and leaves tab, filter and unfetched list as they were.
    if (forbidden) {
        QCOMPARE(m_alerts.titles, QStringList{u"Restricted Permission"_s});
        QVERIFY(!m_app->window()->billingTabSelected());
        QVERIFY(m_pane->needsDataRefetched());
        QVERIFY(m_pane->filterButton(BillingFilterModel::ShowAll)->isChecked());
        return;
    }
    QVERIFY(m_alerts.titles.isEmpty());
    QVERIFY(m_app->window()->billingTabSelected());
    // Counts the fetched list before filtering: 6 for the overdue row as well, though just 3 of
    // them are shown.
    QTRY_COMPARE(m_pane->activities().size(), 6);
    if (!selected.isEmpty())
        QTRY_COMPARE(selectedName(), selected);
    // The shown names come joined by commas, so no test document may have a comma in its notes.
    QCOMPARE(sorted(shown(*m_pane).split(u',')), rows);
    for (int tag = 0; tag < BillingFilterModel::FilterCount; ++tag)
        QCOMPARE(m_pane->filterButton(tag)->isChecked(), filtersOn.contains(tag));
    grabLightAndDark(*m_app->window(), u"clientlist-shortcut-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
}

void TestClientListShortcuts::invoiceOfOpenProjects_data()
{
    QTest::addColumn<bool>("allClients");
    QTest::newRow("one client") << false;
    // Each project under its own client, though the selected row names none of them.
    QTest::newRow("All Clients") << true;
}

void TestClientListShortcuts::invoiceOfOpenProjects()
{
    QFETCH(bool, allClients);
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    const auto jones = ProjectsTest::makeClient(*m_clients, u"Jones"_s);
    QVERIFY(jones);
    struct Made
    {
        QString client;
        QString name;
        int status;
        int displayCode;
    };
    // The codes make a change visible: Roof at 2 and Barn at 1 must drop to 0 when invoiced, while
    // closed Porch must keep its 2. Gate starts at 0 and stays there.
    const QList<Made> made{{m_smith, u"Roof"_s, ProjectSpec::Open, 2},
                           {m_smith, u"Porch"_s, ProjectSpec::Closed, 2},
                           {m_smith, u"Gate"_s, ProjectSpec::Open, 0},
                           {jones->uniqueIdentifier(), u"Barn"_s, ProjectSpec::Open, 1}};
    QHash<QString, QString> ids;
    for (const Made &each : made) {
        ProjectsTest::Values values;
        values.name = each.name;
        values.status = each.status;
        const QString id = ProjectsTest::makeProject(each.client, values);
        QVERIFY(!id.isEmpty());
        QVERIFY(gateway.projectWithId(id, each.client, each.displayCode, u"projectDisplayCode"_s));
        ids.insert(each.name, id);
    }
    int invoices = 0;
    QStringList selectedWhenInvoiced;
    // Stands in for the invoice pane. The selection is noted inside the entry because what counts
    // is what is selected at the moment the command asks for the invoice.
    SubsystemEntries::shared().registerEntry(Entry::CreateInvoice, [&] {
        ++invoices;
        for (const auto &project : m_projects->selectedProjects())
            selectedWhenInvoiced.append(project->projectName());
    });
    QVERIFY(m_clients->selectClientWithIdentifier(allClients ? ClientSpec::AllClientIdentifier : m_smith));
    // Smith has Roof, Porch and Gate, 3 projects; Barn under Jones makes 4. Waiting for the full
    // list, closed project included, shows that the later narrowing comes from the shortcut.
    const int listed = allClients ? 4 : 3;
    QTRY_COMPARE(m_projects->projects().size(), listed);
    // Leaves the projects tab first, so that the shortcut has to bring it back.
    QVERIFY(m_app->window()->selectMainTab(MainWindow::BillingTab));

    QAction *item = menuItem(u"Invoice Open Projects"_s);
    QVERIFY(item);
    Q_EMIT m_clients->clientsMenu()->aboutToShow();
    QVERIFY(item->isEnabled());
    item->trigger();

    QVERIFY(!m_app->window()->billingTabSelected());
    QVERIFY(m_projects->filterButton(ProjectFilter::ShowOpen)->isChecked());
    QStringList open{u"Gate"_s, u"Roof"_s};
    if (allClients)
        open.append(u"Barn"_s);
    QStringList names;
    for (const auto &project : m_projects->projects())
        names.append(project->projectName());
    QCOMPARE(sorted(names), sorted(open));
    // One invoice request for the whole selection, even when the projects belong to two clients.
    QCOMPARE(invoices, 1);
    QCOMPARE(sorted(selectedWhenInvoiced), sorted(open));
    // Only the open projects shown were marked for the invoice; the closed one kept its list.
    const auto storedCode = [&](const QString &client, const QString &name) {
        // Asks the service again instead of reading the pane's list, so the codes compared are the
        // stored ones.
        const auto stored = gateway.projectSpecsForClientWithId(client);
        for (const auto &project : stored.value_or(QList<ProjectSpecPtr>())) {
            if (project->uniqueIdentifier() == ids.value(name))
                return project->projectDisplayCode();
        }
        // Matches none of the codes used here, so a failed request or a missing project fails the
        // comparison.
        return -1;
    };
    QCOMPARE(storedCode(m_smith, u"Roof"_s), 0);
    QCOMPARE(storedCode(m_smith, u"Gate"_s), 0);
    QCOMPARE(storedCode(m_smith, u"Porch"_s), 2);
    // With Smith alone selected, Barn isn't listed and keeps its 1.
    QCOMPARE(storedCode(jones->uniqueIdentifier(), u"Barn"_s), allClients ? 0 : 1);
    grabLightAndDark(*m_app->window(), u"clientlist-invoice-open-projects-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
}

// A pane not built in disables the shortcuts into it, and they change nothing.
void TestClientListShortcuts::shortcutsNeedTheirPanes()
{
    QVERIFY(m_clients->selectClientWithIdentifier(m_smith));
    // Destroying the controllers is what makes the panes absent; the window and the client list
    // stay.
    m_pane.reset();
    m_projects.reset();
    Q_EMIT m_clients->clientsMenu()->aboutToShow();
    for (const QString &title : {u"Show Open Projects"_s, u"Show Overdue Invoices"_s, u"Show Client Balance"_s, u"Invoice Open Projects"_s}) {
        QAction *item = menuItem(title);
        QVERIFY2(item && !item->isEnabled(), qPrintable(title));
    }
    // Called directly, since triggering a disabled item does nothing: the commands themselves must
    // cope with an absent pane.
    ClientListCommands &commands = m_clients->commands();
    commands.showOverdueInvoices();
    commands.showClientBalance();
    QVERIFY(!m_app->window()->billingTabSelected());
    // The first two commands would lead to the billing tab and were tried from the projects tab;
    // the next two lead the other way, so they start from billing.
    QVERIFY(m_app->window()->selectMainTab(MainWindow::BillingTab));
    commands.showOpenProjects();
    commands.makeInvoiceOfOpenProjects();
    QVERIFY(m_app->window()->billingTabSelected());
    // Unlike a missing permission, a missing pane raises no alert.
    QVERIFY(m_alerts.titles.isEmpty());
}

QTEST_MAIN(TestClientListShortcuts)
#include "tst_clientlistshortcuts.moc"
