/*
 * Tests the retainer window by comparing three things after each action: the deposits the window
 * lists, those the service stores, and how often the job event list was told to refresh. init
 * prepares one client with two projects without deposits, and the deposit helper fills them
 * through a short-lived window of its own. Most tests then open a second window over one or both
 * projects and act on its rows. A row counts across all listed projects while storage is per
 * project, so the tests with two projects check both of them.
 */
#include "ProjectsTestSupport.h"
#include "ShellTestSupport.h"

#include "foundation/dates/Clock.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "network/client/NetClientReceivers.h"
#include "panes/projects/ProjectListController.h"
#include "panes/projects/RetainerWindowController.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QDialog>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Counts the job event list's refreshes.
class RefreshCounter : public JobEventListReceiver
{
public:
    // Only counts and reloads nothing, so a test can compare the number before and after an
    // action.
    void refreshCurrentProject() override { ++refreshes; }
    int refreshes = 0;
};

// The names of a project's deposits as the service keeps them.
QString storedDeposits(const QString &projectId)
{
    // Asks the service anew on each call, so it shows what was really sent. Names are joined in
    // the order received, as in "F1,F2"; a project without deposits gives an empty string.
    QStringList names;
    const QByteArray data = NetClientController::sharedInstance().gateway().retainerJobEventsForProjectWithId(projectId);
    for (const auto &deposit : JobEventSpecFactory::jobEventsWithData(data))
        names.append(deposit->jobEventName());
    return names.join(u',');
}

// The window's own rows in the same format, across all its projects. Comparing it with
// storedDeposits shows whether window and service agree.
QString listed(const RetainerWindowController &window)
{
    QStringList names;
    for (const auto &deposit : window.deposits())
        names.append(deposit.jobEvent->jobEventName());
    return names.join(u',');
}

} // namespace

// The deposits of the projects chosen in the project list, against the real in-process
// service: read, added to and deleted from their own project by identifier, edited in
// place, the job event list told each time, with PNG grabs of the dialog.
class TestRetainerWindowController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void openedFromTheProjectList();
    void addToOwnProject();
    void deleteByIdentifier();
    void editInPlace();
    void typedAmounts_data();
    void typedAmounts();

private:
    // Add a deposit to each project named, in turn, and name it.
    void deposit(const QString &projectId, const QString &name);

    std::optional<QTemporaryDir> m_root;
    // The fixed clock and its hook are a pair: the hook is emplaced over the clock, so it is
    // declared later and reset before the folder goes.
    std::optional<FixedClock> m_clock;
    std::optional<ScopedHook<Clock>> m_clockHook;
    AnsweringAlerts m_alerts;
    std::optional<ScopedHook<UserInterfaceServices>> m_alertsHook;
    RefreshCounter m_refreshes;
    std::optional<ScopedHook<JobEventListReceiver>> m_refreshHook;
    std::unique_ptr<ClientListController> m_clients;
    std::unique_ptr<ProjectListController> m_list;
    QString m_first;
    QString m_second;
};

// The clock, alerts and refresh hooks are in place before the service starts and the projects are
// made, so all of that already runs under the test's own objects.
void TestRetainerWindowController::init()
{
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();
    m_clock.emplace(QDateTime(QDate(2009, 3, 15), QTime(12, 0)));
    m_clockHook.emplace(*m_clock);
    m_alerts = {};
    m_alertsHook.emplace(m_alerts);
    m_clients = std::make_unique<ClientListController>();
    m_list = std::make_unique<ProjectListController>();
    // Assigning a fresh value zeroes the count but keeps the object's address, which the hook
    // emplaced next refers to.
    m_refreshes = {};
    m_refreshHook.emplace(m_refreshes);
    QVERIFY(ProjectsTest::startService(*m_clients));
    const auto smith = ProjectsTest::makeClient(*m_clients, u"Smith"_s);
    QVERIFY(smith);
    ProjectsTest::Values first;
    first.name = u"First"_s;
    ProjectsTest::Values second;
    second.name = u"Second"_s;
    m_first = ProjectsTest::makeProject(smith->uniqueIdentifier(), first);
    m_second = ProjectsTest::makeProject(smith->uniqueIdentifier(), second);
    QVERIFY(!m_first.isEmpty() && !m_second.isEmpty());
    m_list->setCurrentClients({smith});
    // Waits for both projects, since the tests select them from this list or open windows over
    // them.
    QTRY_COMPARE(m_list->projects().size(), 2);
    m_list->paneView()->resize(640, 300);
    m_list->paneView()->show();
}

// The controllers go before the service they talk to, and the temporary folder goes last.
void TestRetainerWindowController::cleanup()
{
    m_refreshHook.reset();
    m_list.reset();
    m_clients.reset();
    ProjectsTest::stopService();
    m_alertsHook.reset();
    m_clockHook.reset();
    m_root.reset();
}

void TestRetainerWindowController::deposit(const QString &projectId, const QString &name)
{
    RetainerWindowController window;
    window.runRetainerSheetOnWindow(m_list->paneView()->window(), {projectId});
    // The count before adding is also the new deposit's row, as the window covers a single
    // project: the first call edits row 0, a second one for the same project row 1.
    const qsizetype before = window.deposits().size();
    QVERIFY(window.addRetainer());
    QCOMPARE(window.deposits().size(), before + 1);
    window.editDeposit(int(before), RetainerWindowController::NameColumn, name);
}

void TestRetainerWindowController::openedFromTheProjectList()
{
    // The list's action menu opens it for the selected projects, window-modal.
    QVERIFY(m_list->selectProjects(m_list->projects()));
    QAction *item = nullptr;
    // Found by its visible title, so a changed menu text fails at the check below.
    for (QAction *each : m_list->projectsMenu()->actions()) {
        if (each->text() == u"Retainers…"_s)
            item = each;
    }
    QVERIFY(item);
    // The menu is not really opened, so its signal is emitted by hand to bring the item's state up
    // to date with the selection.
    Q_EMIT m_list->projectsMenu()->aboutToShow();
    QVERIFY(item->isEnabled());
    item->trigger();
    RetainerWindowController *window = m_list->retainerWindowController();
    QCOMPARE(window->projectIdentifiers().size(), 2);
    QVERIFY(window->dialog()->isVisible());
    QCOMPARE(window->dialog()->windowModality(), Qt::WindowModal);
    QVERIFY(window->deposits().isEmpty());
    window->ok();
    QVERIFY(!window->dialog()->isVisible());
    // Nothing selected: nothing to open.
    m_list->selectProjects({});
    Q_EMIT m_list->projectsMenu()->aboutToShow();
    QVERIFY(!item->isEnabled());
}

void TestRetainerWindowController::addToOwnProject()
{
    deposit(m_first, u"F1"_s);
    QCOMPARE(storedDeposits(m_first), u"F1"_s);
    RetainerWindowController window;
    window.runRetainerSheetOnWindow(m_list->paneView()->window(), {m_first, m_second});
    QCOMPARE(listed(window), u"F1"_s);
    // With the first project's deposit selected, the new one goes after it in that
    // project, not at an index counted over both.
    window.table()->selectRow(0);
    const int before = m_refreshes.refreshes;
    // Row 0 is F1 of the first project, so the new deposit, named "Deposit" by default, lands
    // behind it there and the second project stays empty.
    QVERIFY(window.addRetainer());
    QCOMPARE(storedDeposits(m_first), u"F1,Deposit"_s);
    QCOMPARE(storedDeposits(m_second), QString());
    QCOMPARE(listed(window), u"F1,Deposit"_s);
    QVERIFY(m_refreshes.refreshes > before);
    // Nothing selected: the last listed project.
    window.table()->clearSelection();
    // With no row to take a project from, the last identifier passed in decides, which is
    // m_second. Its deposit becomes the third row.
    QVERIFY(window.addRetainer());
    QCOMPARE(storedDeposits(m_second), u"Deposit"_s);
    QCOMPARE(listed(window), u"F1,Deposit,Deposit"_s);
    grabLightAndDark(*window.dialog(), u"retainer-window"_s);
}

void TestRetainerWindowController::deleteByIdentifier()
{
    deposit(m_first, u"F1"_s);
    deposit(m_first, u"F2"_s);
    deposit(m_second, u"S1"_s);
    RetainerWindowController window;
    window.runRetainerSheetOnWindow(m_list->paneView()->window(), {m_first, m_second});
    QCOMPARE(listed(window), u"F1,F2,S1"_s);
    // The second project's deposit leaves its own project, the first keeps both; the
    // last of three deleted selects the new last row.
    window.table()->selectRow(2);
    // S1 is row 2 in the window but the only deposit of its project. Using the row number as an
    // index into that project would miss it.
    QVERIFY(window.deleteRetainer());
    QCOMPARE(storedDeposits(m_second), QString());
    QCOMPARE(storedDeposits(m_first), u"F1,F2"_s);
    QCOMPARE(window.selectedRow(), 1);
    window.table()->selectRow(0);
    // Deleting row 0 moves F2 up into it and the selection stays at 0, so the next delete needs no
    // new selection.
    QVERIFY(window.deleteRetainer());
    QCOMPARE(storedDeposits(m_first), u"F2"_s);
    QCOMPARE(window.selectedRow(), 0);
    QVERIFY(window.deleteRetainer());
    QVERIFY(window.deposits().isEmpty());
    QCOMPARE(window.selectedRow(), -1);
    // With no rows left the selection is -1, and deleting reports false.
    QVERIFY(!window.deleteRetainer());
}

void TestRetainerWindowController::editInPlace()
{
    deposit(m_first, u"F1"_s);
    RetainerWindowController window;
    window.runRetainerSheetOnWindow(m_list->paneView()->window(), {m_first});
    const int before = m_refreshes.refreshes;
    // Typed into the cells as the user would.
    window.table()->item(0, RetainerWindowController::NameColumn)->setText(u"Advance"_s);
    window.table()->item(0, RetainerWindowController::AmountColumn)->setText(u"250.75"_s);
    window.table()->item(0, RetainerWindowController::NotesColumn)->setText(u"by cheque"_s);
    QCOMPARE(storedDeposits(m_first), u"Advance"_s);
    const auto stored = window.deposits().first().jobEvent;
    // Compared without its sign, so the test fixes the size of the stored rate and leaves open
    // whether a deposit is kept as a negative one.
    QCOMPARE(qAbs(stored->jobEventRate()), 250.75);
    QCOMPARE(stored->jobEventNotes(), u"by cheque"_s);
    QCOMPARE(window.table()->item(0, RetainerWindowController::AmountColumn)->text(), u"250.75"_s);
    // Three edits must give at least three refreshes. More are allowed, so the lower bound is
    // tested and not an exact count.
    QVERIFY(m_refreshes.refreshes >= before + 3);
    // The same value again sends nothing.
    const int after = m_refreshes.refreshes;
    window.table()->item(0, RetainerWindowController::NameColumn)->setText(u"Advance"_s);
    // An exact comparison this time: one refresh more would mean that the unchanged name was sent
    // again.
    QCOMPARE(m_refreshes.refreshes, after);
}

// The stored column gives the amount left after typing. Where the text is refused it is 20, the
// amount entered beforehand, and told holds the one alert title expected.
void TestRetainerWindowController::typedAmounts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("below the cent") << u"100.004"_s << 100.0 << QStringList();
    QTest::newRow("grouped") << u"1,234.5"_s << 1234.5 << QStringList();
    QTest::newRow("letters") << u"abc"_s << 20.0 << QStringList{u"Not an Amount"_s};
    QTest::newRow("empty") << QString() << 20.0 << QStringList{u"Not an Amount"_s};
}

// What is stored is what shows; text that is no amount changes nothing and says so.
void TestRetainerWindowController::typedAmounts()
{
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(QStringList, told);
    deposit(m_first, u"F1"_s);
    RetainerWindowController window;
    window.runRetainerSheetOnWindow(m_list->paneView()->window(), {m_first});
    // A known amount goes in first, so that refused text has something to leave unchanged. It must
    // raise no alert itself, or the titles compared at the end would not match.
    window.table()->item(0, RetainerWindowController::AmountColumn)->setText(u"20"_s);
    window.table()->item(0, RetainerWindowController::AmountColumn)->setText(typed);
    QCOMPARE(qAbs(window.deposits().first().jobEvent->jobEventRate()), stored);
    // The expected text is built from the stored amount and not from what was typed: 100.004 must
    // show as 100 does, and "abc" must give way to the text for 20.
    QCOMPARE(window.table()->item(0, RetainerWindowController::AmountColumn)->text(), stringRepresentation(Decimal::fromDouble(stored)));
    QCOMPARE(m_alerts.titles, told);
}

QTEST_MAIN(TestRetainerWindowController)
#include "tst_retainerwindowcontroller.moc"
