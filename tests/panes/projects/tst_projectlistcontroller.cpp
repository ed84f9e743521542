/*
 * Runs a ProjectListController against the in-process service, through its own methods, its
 * widgets or changes made at the service, and compares the listed rows, texts, alerts and saved
 * defaults with expected values. init() builds the client list and the project list on emptied
 * defaults and a fixed date, then starts the service; cleanup() takes them down in the reverse
 * sense, controllers before service. Most tests call makeFixture() first and then
 * setCurrentClients(), which loads the rows that the later steps work on. Changes made through the
 * service's gateway come back to the list as pushes, as if another user had made them. Expected
 * row strings follow the start date order unless a test sorts otherwise.
 */
#include "AlertKeys.h"
#include "ProjectsTestSupport.h"
#include "ShellTestSupport.h"

#include "controls/lists/ClientsOutlineView.h"
#include "controls/lists/ProjectsTableView.h"
#include "controls/shared/SharedUndoStack.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "controls/windows/ZYRProgressController.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/Clock.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "panes/clients/ClientListCommands.h"
#include "panes/clients/ClientListFilter.h"
#include "panes/clients/ClientListModel.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/projects/ProjectListController.h"
#include "panes/projects/ProjectListModel.h"
#include "shell/registry/PaneRegistry.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectFilter.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;
using ProjectsTest::Values;

namespace {

// Noon keeps the date well away from midnight, so a start date or the fixed clock stays on the day
// written in the test.
QDateTime local(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0));
}

// Leaves the other fields at the defaults of Values, for tests that don't care about number,
// status or start date.
Values named(const QString &name)
{
    Values values;
    values.name = name;
    return values;
}

// The listed rows by name, in table order.
QString rows(const ProjectListController &list)
{
    // An empty list joins to an empty string, which is what a search without a match expects.
    // Splitting that string again would give one empty name, not none, so callers split only when
    // they expect rows.
    QStringList names;
    for (const auto &project : list.projects())
        names.append(project->projectName());
    return names.join(u',');
}

// Writes one digit per tag, so the position in the text is the tag: "010010" means tags 1 and 4
// are on. A flag that is not stored counts as 0.
QString flagsText(const ProjectListController &list)
{
    // Tags are read in rising order from 0; the digits would no longer match the expected texts in
    // filters_data() if this order changed.
    QString text;
    for (int tag = 0; tag < ProjectFilter::TagCount; ++tag)
        text += QString::number(list.showProjectOptions().value(ProjectFilter::flagKey(tag)).toInt());
    return text;
}

// A toggle of a filter button: its tag and the state it is switched to.
using Toggles = QList<QPair<int, bool>>;
// A search: its type and text.
using Searches = QList<QPair<int, QString>>;

} // namespace

// The project list over the real in-process service: loading the selected clients'
// projects, the filters, search and sorting, pushes, the undoable edit, adding and
// deleting, with PNG grabs of the table.
class TestProjectListController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each test function, once per data row. A
    // slot ending in _data supplies the rows for the slot of the same name.
    void init();
    void cleanup();
    void loadingAndClientColumn();
    void filters_data();
    void filters();
    void search_data();
    void search();
    void sorting_data();
    void sorting();
    void pushes();
    void allClientsTakesClientsAddedLater();
    void allClientsListsClientsThatArrive_data();
    void allClientsListsClientsThatArrive();
    void rowTotalsFollowTheEvents();
    void undoAndRedo();
    void restrictedEdit();
    void addWhileFiltered();
    void deleting_data();
    void deleting();
    void deleteQuestionLeftWithoutAClick_data();
    void deleteQuestionLeftWithoutAClick();
    void networkError();
    void hiddenProjectDeletedElsewhereLeavesTheCount_data();
    void hiddenProjectDeletedElsewhereLeavesTheCount();
    void mergedClientsShowTheKeptClient_data();
    void mergedClientsShowTheKeptClient();
    void printing();
    void firstLaunchColumns();
    void gallery();

private:
    // Smith's projects O1 (open, this year, number 10), H1 (on hold, this year, 9), C1
    // (closed, last year, A-10) and X1 (cancelled, this year, a-10); Jones's J1 (open).
    void makeFixture();
    // Looks the client up afresh on each call, so a test gets the spec the client list holds now.
    // After a client is taken out of the list the result is null, which one test checks.
    std::shared_ptr<ClientSpec> client(const QString &id) const { return ClientListController::clientSpecForId(id); }
    // All Clients is the first entry of the client list. The cast gives null if that entry is not
    // a ClientSpec.
    std::shared_ptr<ClientSpec> allClients() const { return std::dynamic_pointer_cast<ClientSpec>(m_clients->clients().first()); }

    // These members are optional or held by pointer so that init() can make them anew for each row
    // and cleanup() can drop them in a chosen order, independent of their order here.
    std::optional<QTemporaryDir> m_root;
    std::optional<FixedClock> m_clock;
    // Built from m_clock, so the clock has to be filled first and must stay in place while the
    // hook is set. The same holds for m_alerts and m_alertsHook.
    std::optional<ScopedHook<Clock>> m_clockHook;
    AnsweringAlerts m_alerts;
    std::optional<ScopedHook<UserInterfaceServices>> m_alertsHook;
    std::unique_ptr<ClientListController> m_clients;
    std::unique_ptr<ProjectListController> m_list;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Identifiers of the fixture's two clients, filled by makeFixture(). They stay empty in tests
    // that make their own clients.
    QString m_smith;
    QString m_jones;
};

// The order matters: defaults first, because the controllers restore their sorting, filters and
// columns from them, then the hooks, then the controllers, and the service last. If the check at
// the end fails, Qt Test skips the test function for that row.
void TestProjectListController::init()
{
    // A new directory for each row, so that no files carry over from one to the next.
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    // Sorting, filter flags, column widths and permissions outlive a controller in the defaults.
    // Without this, the order saved by sorting() or the flags saved by filters() would change the
    // rows of whatever test runs next.
    for (const QString &key : {ProjectListController::SortDescriptorKey, ProjectFilter::OptionsKey, ProjectListController::ClientColumnWidthKey,
                               ProjectListController::ClientColumnIndexKey, u"ZYRTableView Persistent Columns SavedProjectsTableView"_s,
                               u"NSTableView Columns SavedProjectsTableView"_s, u"permissionSettings"_s})
        defaults.removeObjectForKey(key);
    // The data folder and the contacts both go below the temporary directory, and have to be set
    // before anything opens them.
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    // With 1 April as the first day, the fixture's C1 of 1 February 2008 falls before the current
    // fiscal year, while O1, H1 and X1, from June to August 2008, fall inside it.
    defaults.setValue(ProjectFilter::FiscalYearMonthKey, 4);
    defaults.setValue(ProjectFilter::FiscalYearDayKey, 1);
    // Dropped after its directory is set, so that an address book made for an earlier folder is
    // not used again.
    AddressBook::resetSharedAddressBook();
    // 15 March 2009: the fiscal year runs from 1 April 2008.
    m_clock.emplace(local(2009, 3, 15));
    m_clockHook.emplace(*m_clock);
    // Clears the titles, texts and beeps recorded by an earlier row and puts the answer back to
    // its default, which in deleting() is the one that keeps the projects.
    m_alerts = {};
    m_alertsHook.emplace(m_alerts);
    // The stack is shared by the whole process; emptying it lets undoAndRedo() and
    // restrictedEdit() compare its count with exact numbers.
    resetSharedUndoStack();
    m_clients = std::make_unique<ClientListController>();
    m_list = std::make_unique<ProjectListController>();
    // Checks the model's consistency as rows are inserted, moved and removed, and reports a
    // violation as a test failure. It watches this list's model, not that of a second controller a
    // test builds later.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(ProjectsTest::startService(*m_clients));
}

// Runs after a failed test too, so each reset has to work on members the test has already emptied,
// as firstLaunchColumns() does with m_tester.
void TestProjectListController::cleanup()
{
    // The tester goes before the list that owns its model, and both controllers go before the
    // service they talk to.
    m_tester.reset();
    m_list.reset();
    m_clients.reset();
    ProjectsTest::stopService();
    // deleting() checks whether a progress controller exists at all. One left by the row of 50
    // would make a later check for none fail.
    ZYRProgressController::resetSharedInstance();
    // Permissions are held outside the controllers, so rules set by restrictedEdit() or the merge
    // test would still bind the next test.
    InterfaceHooks::current().setPermissionSettings({});
    // The hooks come off while the clock and the alerts they were built from still exist; the
    // temporary directory goes last.
    m_alertsHook.reset();
    m_clockHook.reset();
    m_root.reset();
}

// A failed QVERIFY here returns from this method only. The calling test carries on and then fails
// at its own row comparison, so look for the first failure in the log.
void TestProjectListController::makeFixture()
{
    const auto smith = ProjectsTest::makeClient(*m_clients, u"Smith"_s);
    const auto jones = ProjectsTest::makeClient(*m_clients, u"Jones"_s);
    QVERIFY(smith && jones);
    m_smith = smith->uniqueIdentifier();
    m_jones = jones->uniqueIdentifier();
    // The projects are made in the order O1, H1, C1, X1 but dated so that C1 comes first, which
    // keeps creation order and start date order apart.
    QVERIFY(!ProjectsTest::makeProject(m_smith, {u"O1"_s, u"10"_s, ProjectSpec::Open, local(2008, 6, 1)}).isEmpty());
    // Number 9 against O1's 10 tells the two ways of sorting apart: as integers 9 comes first, as
    // text "10" would.
    QVERIFY(!ProjectsTest::makeProject(m_smith, {u"H1"_s, u"9"_s, ProjectSpec::OnHold, local(2008, 7, 1)}).isEmpty());
    QVERIFY(!ProjectsTest::makeProject(m_smith, {u"C1"_s, u"A-10"_s, ProjectSpec::Closed, local(2008, 2, 1)}).isEmpty());
    // "a-10" differs from C1's "A-10" only in case, so the two tie when numbers are compared
    // without case.
    QVERIFY(!ProjectsTest::makeProject(m_smith, {u"X1"_s, u"a-10"_s, ProjectSpec::Cancelled, local(2008, 8, 1)}).isEmpty());
    // Dated between C1 and O1, so with all clients listed by start date J1 stands second and row 0
    // is still Smith's C1.
    QVERIFY(!ProjectsTest::makeProject(m_jones, {u"J1"_s, u"1"_s, ProjectSpec::Open, local(2008, 5, 1)}).isEmpty());
}

void TestProjectListController::loadingAndClientColumn()
{
    makeFixture();
    QHeaderView *header = m_list->tableView()->horizontalHeader();
    m_list->setCurrentClients({client(m_smith)});
    // By start date, the first launch's order.
    QCOMPARE(rows(*m_list), u"C1,O1,H1,X1"_s);
    // With a single client the column would repeat one name on each row, so it is hidden.
    QVERIFY(header->isSectionHidden(ProjectListModel::ClientColumn));
    QCOMPARE(m_list->infoText(), u"No projects filtered out"_s);
    QCOMPARE(m_list->tableView()->emptyMessage(), u"Double Click\nto Add a Project"_s);

    // All Clients alone stands for every client, and shows whose project each row is.
    m_list->setCurrentClients({allClients()});
    // Smith's four and Jones's one.
    QCOMPARE(m_list->projects().size(), 5);
    QVERIFY(!header->isSectionHidden(ProjectListModel::ClientColumn));
    // The column appears leftmost, 50 wide as long as no width has been saved for it.
    QCOMPARE(header->visualIndex(ProjectListModel::ClientColumn), 0);
    QCOMPARE(header->sectionSize(ProjectListModel::ClientColumn), 50);
    QCOMPARE(m_list->model()->index(0, ProjectListModel::ClientColumn).data().toString(), client(m_smith)->clientName());
    // Wider than the first width of 50, so the checks below can tell a restored width from the
    // default.
    header->resizeSection(ProjectListModel::ClientColumn, 120);

    // Its width survives a list of one client's projects.
    m_list->setCurrentClients({client(m_jones)});
    QCOMPARE(rows(*m_list), u"J1"_s);
    QVERIFY(header->isSectionHidden(ProjectListModel::ClientColumn));
    // The width reaches the defaults when the column is hidden, because a hidden section has no
    // width of its own to read back later.
    QCOMPARE(Defaults::standard().doubleForKey(ProjectListController::ClientColumnWidthKey), 120.0);
    // Two chosen clients need the column as much as All Clients does, and it returns at the saved
    // 120.
    m_list->setCurrentClients({client(m_smith), client(m_jones)});
    QCOMPARE(header->sectionSize(ProjectListModel::ClientColumn), 120);
    QCOMPARE(m_list->projects().size(), 5);

    // Without a client the rows and the selection go, the totals fall to zero, and the empty table
    // asks for a client first, since a new project would have no owner.
    m_list->setCurrentClients({});
    QVERIFY(m_list->projects().isEmpty());
    QVERIFY(!m_list->selectedProject());
    QCOMPARE(m_list->tableView()->emptyMessage(), u"Select Client\nand Double Click\n to Add a Project"_s);
    QCOMPARE(m_list->totalsText(), u"0.00/0.00"_s);
    QVERIFY(m_alerts.titles.isEmpty());
}

void TestProjectListController::filters_data()
{
    // The toggles are applied one after another to Smith's four projects, starting from "100000".
    // Switching on any other tag clears the first digit.
    QTest::addColumn<Toggles>("toggles");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("flags");

    // Flags by tag: all, closed, cancelled, on hold, open, this year.
    QTest::newRow("closed switches all off") << Toggles{{1, true}} << u"C1"_s << u"010000"_s;
    QTest::newRow("the last one off switches all on") << Toggles{{1, true}, {1, false}} << u"C1,O1,H1,X1"_s << u"100000"_s;
    // Status flags add up: open brings O1 and closed brings C1.
    QTest::newRow("open or closed") << Toggles{{4, true}, {1, true}} << u"C1,O1"_s << u"010010"_s;
    // This year narrows the chosen statuses instead of adding to them. If it added, the cancelled
    // X1, which is dated this year, would be listed as well.
    QTest::newRow("open, on hold, this year") << Toggles{{4, true}, {3, true}, {5, true}} << u"O1,H1"_s << u"000111"_s;
    // No status is chosen, so the date alone decides and only C1 from February 2008 drops out.
    QTest::newRow("this year alone") << Toggles{{5, true}} << u"O1,H1,X1"_s << u"000001"_s;
    // The first toggle gives "000010"; switching tag 0 on then clears tag 4 again.
    QTest::newRow("all clears the others") << Toggles{{4, true}, {0, true}} << u"C1,O1,H1,X1"_s << u"100000"_s;
    // Switching off the only flag that is set would leave none, so the list turns it straight back
    // on.
    QTest::newRow("all off alone comes back on") << Toggles{{0, false}} << u"C1,O1,H1,X1"_s << u"100000"_s;
}

void TestProjectListController::filters()
{
    QFETCH(Toggles, toggles);
    QFETCH(QString, listed);
    QFETCH(QString, flags);

    makeFixture();
    m_list->setCurrentClients({client(m_smith)});
    // Later toggles depend on the state the earlier ones left, so their order in the row counts.
    for (const auto &[tag, on] : toggles) {
        QAbstractButton *button = m_list->filterButton(tag);
        // A click flips the button, so it is used where the button differs from the wanted state.
        // Where they already agree, a click would ask for the opposite, and the method is called
        // directly instead.
        if (button->isChecked() != on)
            button->click();
        else
            m_list->filterProjects(tag, on);
    }
    QCOMPARE(rows(*m_list), listed);
    QCOMPARE(flagsText(*m_list), flags);
    // The list may change buttons other than the one clicked, so all of them are compared with the
    // flags.
    for (int tag = 0; tag < ProjectFilter::TagCount; ++tag)
        QCOMPARE(m_list->filterButton(tag)->isChecked(), flags.at(tag) == u'1');
    // With all 4 shown the text says nothing is filtered out; with 2 it reads "Showing 2 of 4
    // projects".
    const qsizetype shown = m_list->projects().size();
    QCOMPARE(m_list->infoText(), shown == 4 ? u"No projects filtered out"_s : u"Showing %1 of 4 projects"_s.arg(shown));
    // The hidden projects leave the registry; the flags last to the next launch.
    QCOMPARE(m_list->registry().size(), shown);
    // The flags are written to the defaults here, so this call has to come before they are read
    // back.
    m_list->appWillTerminate();
    QCOMPARE(Defaults::standard().dictionaryForKey(ProjectFilter::OptionsKey), m_list->showProjectOptions());
}

void TestProjectListController::search_data()
{
    // A row's searches run in order on the same list, to show what an earlier text leaves behind.
    // Type 1 looks at names, 2 at numbers, 4 at client names, and 0 belongs to the client list.
    QTest::addColumn<Searches>("searches");
    QTest::addColumn<QString>("listed");

    // Each of the four names ends in 1, so nothing is hidden.
    QTest::newRow("by name") << Searches{{1, u"1"_s}} << u"C1,O1,H1,X1"_s;
    QTest::newRow("by name, ignoring case") << Searches{{1, u"o"_s}} << u"O1"_s;
    // Matches inside the number and not just at its start: A-10 and a-10 contain "-10", 10 does
    // not.
    QTest::newRow("by number") << Searches{{2, u"-10"_s}} << u"C1,X1"_s;
    QTest::newRow("by client name") << Searches{{4, u"smi"_s}} << u"C1,O1,H1,X1"_s;
    // Jones matches "jo", but only Smith is selected, and a search stays within the selected
    // clients.
    QTest::newRow("no client of that name") << Searches{{4, u"jo"_s}} << QString();
    // A longer text narrows, a shorter one widens again: every text searches all.
    QTest::newRow("typed on and deleted back") << Searches{{2, u"1"_s}, {2, u"10"_s}, {2, u"1"_s}} << u"C1,O1,X1"_s;
    // After "O1" just one row is left. Searching for "H1" among the listed rows alone would find
    // nothing, so the hidden projects have to be searched too.
    QTest::newRow("a different text of the same length") << Searches{{1, u"O1"_s}, {1, u"H1"_s}} << u"H1"_s;
    QTest::newRow("cleared") << Searches{{1, u"H"_s}, {1, QString()}} << u"C1,O1,H1,X1"_s;
    QTest::newRow("the client search leaves projects alone") << Searches{{0, u"zzz"_s}} << u"C1,O1,H1,X1"_s;
}

void TestProjectListController::search()
{
    QFETCH(Searches, searches);
    QFETCH(QString, listed);

    makeFixture();
    m_list->setCurrentClients({client(m_smith)});
    // Each call replaces the previous text, as typing in the search field would.
    for (const auto &[type, text] : searches)
        m_list->beginSearch(text, type);
    QCOMPARE(rows(*m_list), listed);
    QVERIFY(!m_list->selectedProject());
    QCOMPARE(m_list->registry().size(), m_list->projects().size());
    // A project is either listed and registered, or kept among the hidden ones. The two counts
    // together stay at Smith's four, so a search loses no project.
    QCOMPARE(m_list->hiddenProjects().size(), 4 - m_list->projects().size());
}

void TestProjectListController::sorting_data()
{
    // The clicks are column identifiers in the order they are clicked, all starting from the start
    // date order C1, O1, H1, X1.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<int>("indicatorOrder");

    // Numbers as integers, then as text without case: A-10 and a-10 read as 0.
    QTest::newRow("number") << QStringList{u"projectNumber"_s} << u"C1,X1,H1,O1"_s << int(Qt::AscendingOrder);
    // Descending by 10, 9, 0, 0 gives O1, H1, then the tied pair. C1 stays before X1, so ties keep
    // their order and the result is not the ascending list read backwards.
    QTest::newRow("number twice") << QStringList{u"projectNumber"_s, u"projectNumber"_s} << u"O1,H1,C1,X1"_s << int(Qt::DescendingOrder);
    QTest::newRow("name") << QStringList{u"projectName"_s} << u"C1,H1,O1,X1"_s << int(Qt::AscendingOrder);
    // The rows come sorted by start date: a click turns the order round, another back.
    QTest::newRow("start date") << QStringList{u"projectStartDate"_s} << u"X1,H1,O1,C1"_s << int(Qt::DescendingOrder);
    QTest::newRow("start date twice") << QStringList{u"projectStartDate"_s, u"projectStartDate"_s} << u"C1,O1,H1,X1"_s << int(Qt::AscendingOrder);
    // The last click decides. A newly clicked column starts ascending, whatever was sorted before
    // it.
    QTest::newRow("status, then name") << QStringList{u"projectStatus"_s, u"projectName"_s} << u"C1,H1,O1,X1"_s << int(Qt::AscendingOrder);
    // Sorts by status in the order open, closed, on hold, cancelled, not by the names of the
    // statuses.
    QTest::newRow("status") << QStringList{u"projectStatus"_s} << u"O1,C1,H1,X1"_s << int(Qt::AscendingOrder);
}

void TestProjectListController::sorting()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, listed);
    QFETCH(int, indicatorOrder);

    makeFixture();
    m_list->setCurrentClients({client(m_smith)});
    QHeaderView *header = m_list->tableView()->horizontalHeader();
    // Row 2 is H1, which most of these sorts move to another row. The selection has to follow the
    // project and not stay on the row number.
    QVERIFY(m_list->selectProject(m_list->projects().at(2)));
    const QString selected = m_list->selectedProject()->projectName();
    // The header's signal is emitted by hand, without a mouse click, so the arrow checked below
    // has to be set by the code that answers the signal.
    for (const QString &column : std::as_const(clicks))
        Q_EMIT header->sectionClicked(ProjectListModel::columnForIdentifier(column));
    QCOMPARE(rows(*m_list), listed);
    // The arrow shows the order of the rows.
    QCOMPARE(header->sortIndicatorSection(), ProjectListModel::columnForIdentifier(clicks.last()));
    QCOMPARE(int(header->sortIndicatorOrder()), indicatorOrder);
    QCOMPARE(m_list->selectedProject()->projectName(), selected);

    // The order comes back at the next launch.
    m_list.reset();
    // The first controller is gone by now, so the second can take the order only from what was
    // saved.
    m_list = std::make_unique<ProjectListController>();
    m_list->setCurrentClients({client(m_smith)});
    QCOMPARE(rows(*m_list), listed);
    QCOMPARE(int(m_list->tableView()->horizontalHeader()->sortIndicatorOrder()), indicatorOrder);
}

// The checks after each gateway call don't wait: they rely on the in-process service delivering
// its pushes before the call returns.
void TestProjectListController::pushes()
{
    makeFixture();
    m_list->setCurrentClients({client(m_smith)});
    // Calls on the gateway go straight to the service and past the list, which makes them stand in
    // for another user's work.
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();

    // Another client's project changes only the registry.
    const QString other = ProjectsTest::makeProject(m_jones, named(u"J2"_s));
    QVERIFY(gateway.projectWithId(other, m_jones, u"J2 renamed"_s, u"projectName"_s));
    QCOMPARE(rows(*m_list), u"C1,O1,H1,X1"_s);
    QCOMPARE(m_list->registry().projectForId(other)->projectName(), u"J2 renamed"_s);

    // A change of a listed project shows in its row.
    const auto h1 = m_list->projects().at(2);
    // Selected before the spy is made, so that a signal sent by the selection itself is not
    // counted.
    QVERIFY(m_list->selectProject(h1));
    QSignalSpy refreshed(m_list.get(), &ProjectListController::selectedProjectRefreshed);
    QVERIFY(gateway.projectWithId(h1->uniqueIdentifier(), m_smith, u"H1b"_s, u"projectName"_s));
    // The new name leaves H1b in its place, because the rows are sorted by start date.
    QCOMPARE(rows(*m_list), u"C1,O1,H1b,X1"_s);
    QCOMPARE(refreshed.size(), 1);

    // Removing the selected project selects the row that took its place in the table,
    // not the row at its index within the client (1).
    QVERIFY(gateway.removeProjectWithIdOnServer(h1->uniqueIdentifier(), m_smith, 2));
    QCOMPARE(rows(*m_list), u"C1,O1,X1"_s);
    QCOMPARE(m_list->selectedProject()->projectName(), u"X1"_s);
    // X1 was the last row, so no row takes its place and the selection falls back to the one
    // above, O1.
    QVERIFY(gateway.removeProjectWithIdOnServer(m_list->selectedProject()->uniqueIdentifier(), m_smith, 2));
    QCOMPARE(m_list->selectedProject()->projectName(), u"O1"_s);
    QVERIFY(!m_list->registry().contains(h1->uniqueIdentifier()));

    // An unselected project's removal keeps the selection.
    QVERIFY(gateway.removeProjectWithIdOnServer(m_list->projects().first()->uniqueIdentifier(), m_smith, 0));
    QCOMPARE(rows(*m_list), u"O1"_s);
    QCOMPARE(m_list->selectedProject()->projectName(), u"O1"_s);
}

// All Clients stands for the clients added after it was chosen too: a project moved to one
// stays listed, under its new client's name.
void TestProjectListController::allClientsTakesClientsAddedLater()
{
    makeFixture();
    m_list->setCurrentClients({allClients()});
    QCOMPARE(m_list->projects().size(), 5);
    // Made after All Clients was chosen, so Brown was not among the clients when the list loaded.
    const auto brown = ProjectsTest::makeClient(*m_clients, u"Brown"_s);
    QVERIFY(brown);
    QString moved;
    for (const auto &project : m_list->projects()) {
        if (project->projectName() == u"J1"_s)
            moved = project->uniqueIdentifier();
    }
    QVERIFY(!moved.isEmpty());
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // The count stays at 5: the move must neither drop the project nor list it a second time.
    QVERIFY(gateway.moveProjectWithId(moved, m_jones, brown->uniqueIdentifier()));
    QCOMPARE(m_list->projects().size(), 5);
    // The row is looked up by identifier, since the move may place the project elsewhere in the
    // table. A negative row means it is not listed.
    const int row = m_list->model()->rowOf(moved);
    QVERIFY(row >= 0);
    QCOMPARE(m_list->model()->index(row, ProjectListModel::ClientColumn).data().toString(), brown->clientName());
    QCOMPARE(m_list->infoText(), u"No projects filtered out"_s);

    // A list of chosen clients lets a project moved to another client go.
    m_list->setCurrentClients({client(m_smith), client(m_jones)});
    // J1 belongs to Brown now, so Smith and Jones together have Smith's four.
    QCOMPARE(m_list->projects().size(), 4);
    const auto green = ProjectsTest::makeClient(*m_clients, u"Green"_s);
    QVERIFY(green);
    // The first row is Smith's C1. Green is not among the chosen clients, so the row goes and
    // three remain.
    QVERIFY(gateway.moveProjectWithId(m_list->projects().first()->uniqueIdentifier(), m_smith, green->uniqueIdentifier()));
    QCOMPARE(m_list->projects().size(), 3);
    QVERIFY(m_alerts.titles.isEmpty());
}

void TestProjectListController::allClientsListsClientsThatArrive_data()
{
    QTest::addColumn<bool>("projectPushedFirst");
    QTest::newRow("a client arrives") << false;
    // Its project is listed by the push, then again among the client's projects.
    QTest::newRow("one of its projects pushed first") << true;
}

// With All Clients shown, a client the service pushes later has the projects it already
// holds listed, each once.
void TestProjectListController::allClientsListsClientsThatArrive()
{
    QFETCH(bool, projectPushedFirst);
    makeFixture();
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // Gives Jones a second project, so that all of Jones's projects arriving can be told from just
    // the pushed one.
    QVERIFY(!ProjectsTest::makeProject(m_jones, named(u"J2"_s)).isEmpty());
    // A list of chosen clients takes no client that arrives.
    m_clients->removeInClientSpecsClientWithId(m_jones, -1);
    QVERIFY(!client(m_jones));
    m_list->setCurrentClients({client(m_smith)});
    m_clients->insertInClientSpecs(gateway.clientSpecForId(m_jones), 1, false);
    // Lets queued work run first; otherwise a late request for Jones's projects would slip past
    // the check that nothing was added.
    QCoreApplication::processEvents();
    QCOMPARE(m_list->projects().size(), 4);

    // The list has not heard of Jones when All Clients is chosen.
    m_clients->removeInClientSpecsClientWithId(m_jones, -1);
    m_list->setCurrentClients({allClients()});
    // All Clients means the clients the client list knows, not all that the service holds, so
    // Jones's two projects are not listed yet.
    QCOMPARE(m_list->projects().size(), 4);

    m_clients->insertInClientSpecs(gateway.clientSpecForId(m_jones), 1, false);
    if (projectPushedFirst) {
        // Hands one of Jones's projects to the list as a push would, before the list has fetched
        // that client's projects.
        const auto held = gateway.projectSpecsForClientWithId(m_jones);
        QVERIFY(held && held->size() == 2);
        m_list->insertInProjectSpecs(held->first(), 0, false);
        QCOMPARE(m_list->projects().size(), 5);
    }
    // The projects are fetched some time after the client arrives, hence the wait. Smith's four
    // and Jones's two make 6; listing the pushed project twice would make 7.
    QTRY_COMPARE(m_list->projects().size(), 6);
    // J2 is made from a name alone, so its place in the start date order is left open and the
    // names are compared sorted.
    QStringList names = rows(*m_list).split(u',');
    names.sort();
    QCOMPARE(names.join(u','), u"C1,H1,J1,J2,O1,X1"_s);
    for (const auto &project : m_list->projects()) {
        if (project->clientIdentifier() == m_jones)
            QCOMPARE(m_list->model()->index(m_list->model()->rowOf(project->uniqueIdentifier()), ProjectListModel::ClientColumn).data().toString(),
                     client(m_jones)->clientName());
    }
    // Heard of again, the client is not asked for twice.
    m_clients->insertInClientSpecs(gateway.clientSpecForId(m_jones), 1, false);
    // As above, a second request would be queued, so it gets its chance to run before the count is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(m_list->projects().size(), 6);
    QVERIFY(m_alerts.titles.isEmpty());
}

// The row's balance and earnings, and the totals under the table, follow every change of the
// project's events, not only those that settle or reopen it.
void TestProjectListController::rowTotalsFollowTheEvents()
{
    makeFixture();
    // The job event list beside it, showing the project, takes the service's answers.
    JobEventListController events;
    m_list->setCurrentClients({client(m_smith)});
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // Kept by identifier, so that the totals can be read even if an update moves the row.
    const QString o1 = m_list->projects().at(1)->uniqueIdentifier();
    QCOMPARE(m_list->projects().at(1)->projectName(), u"O1"_s);
    QVERIFY(m_list->selectProject(m_list->projects().at(1)));
    // The event list takes up the selection a little later. Events inserted before it shows the
    // project would not go through it.
    QTRY_VERIFY(events.currentProject());
    // Gives the row's balance and earnings, a bar, then the field under the table. O1 is the one
    // project with events, so both halves must show the same two amounts.
    const auto totals = [&] {
        const int row = m_list->model()->rowOf(o1);
        const ProjectListModel &model = *m_list->model();
        return u"%1 %2 | %3"_s.arg(model.index(row, ProjectListModel::BalanceColumn).data().toString(),
                                   model.index(row, ProjectListModel::EarningsColumn).data().toString(), m_list->totalsText());
    };
    QCOMPARE(totals(), u"0.00 0.00 | 0.00/0.00"_s);
    QVERIFY(gateway.insertJobEventOfTypeOnServer(
        JobEventGroupSpec::FlatRateType, {{u"jobEventName"_s, u"Fee"_s}, {u"uniqueIdentifier"_s, u"fee-id"_s}, {u"jobEventRate"_s, 100.0}}, QString(), o1));
    QCOMPARE(totals(), u"100.00 100.00 | 100.00/100.00"_s);
    QVERIFY(gateway.insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType,
                                                 {{u"jobEventName"_s, u"Permit"_s}, {u"uniqueIdentifier"_s, u"permit-id"_s}, {u"jobEventRate"_s, 40.0}},
                                                 QString(), o1));
    QCOMPARE(totals(), u"140.00 140.00 | 140.00/140.00"_s);
    // The fee rises from 100 to 250 and the permit stays at 40, which makes 290.
    QVERIFY(gateway.jobEventWithId(u"fee-id"_s, QString(), o1, 250.0, u"jobEventRate"_s));
    QCOMPARE(totals(), u"290.00 290.00 | 290.00/290.00"_s);
    // Billed work leaves the balance; the project stays open for the permit.
    QVERIFY(gateway.jobEventWithId(u"fee-id"_s, QString(), o1, int(JobEventGroupSpec::Paid), u"jobEventPaid"_s));
    QCOMPARE(totals(), u"40.00 290.00 | 40.00/290.00"_s);
    QCOMPARE(m_list->registry().projectForId(o1)->projectStatus(), int(ProjectSpec::Open));
    // Without the permit just the paid fee is left: nothing is owed and 250 is earned.
    QVERIFY(gateway.removeJobEventWithIdOnServer(u"permit-id"_s, 1, QString(), o1));
    QCOMPARE(totals(), u"0.00 250.00 | 0.00/250.00"_s);
    QVERIFY(m_alerts.titles.isEmpty());
}

void TestProjectListController::undoAndRedo()
{
    makeFixture();
    m_list->setCurrentClients({client(m_smith)});
    QUndoStack &undo = sharedUndoStack();
    ProjectListModel &model = *m_list->model();
    // Row 1 in the start date order is O1. Neither edit changes a start date, so the row number
    // stays good for the whole test.
    const QModelIndex name = model.index(1, ProjectListModel::NameColumn);
    QVERIFY(model.setData(name, u"Opened"_s));
    QCOMPARE(model.index(1, ProjectListModel::NameColumn).data().toString(), u"Opened"_s);
    // One edit makes one command, so a single undo takes back the whole change.
    QCOMPARE(undo.count(), 1);
    QCOMPARE(undo.undoText(), u"Project Change"_s);
    // A check box cell sends 1 or 0.
    QVERIFY(model.setData(model.index(1, ProjectListModel::CompleteColumn), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(model.index(1, ProjectListModel::CompleteColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Commands come off in reverse: the check box first, then the name.
    undo.undo();
    QCOMPARE(model.index(1, ProjectListModel::CompleteColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    undo.undo();
    QCOMPARE(model.index(1, ProjectListModel::NameColumn).data().toString(), u"O1"_s);
    // Redoes the name alone. The check box command stays on the stack undone, which is why the
    // count is still 2 below.
    undo.redo();
    QCOMPARE(model.index(1, ProjectListModel::NameColumn).data().toString(), u"Opened"_s);
    // What the service holds, not only the copies.
    QCOMPARE(NetClientController::sharedInstance().gateway().projectForProjectWithId(model.project(1)->uniqueIdentifier())->projectName(), u"Opened"_s);

    // A refresh keeps the undo actions; the user choosing another project drops them.
    m_list->selectionDidChange();
    QCOMPARE(undo.count(), 2);
    // Goes through the table's selection model, as a user's click does, and not through
    // selectProject().
    m_list->tableView()->selectionModel()->select(model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(undo.count(), 0);
    QVERIFY(m_alerts.titles.isEmpty());
}

void TestProjectListController::restrictedEdit()
{
    makeFixture();
    m_list->setCurrentClients({client(m_smith)});
    // A rule set to true forbids the action or hides the column it names. Storing the rules is not
    // enough; the list applies them when updateForPermissionSettings() is called.
    InterfaceHooks::current().setPermissionSettings({{u"editProjects"_s, true}, {u"projectEarnings"_s, true}});
    m_list->updateForPermissionSettings(InterfaceHooks::current().permissionSettings());
    ProjectListModel &model = *m_list->model();
    // The refusal is judged by its effects: one alert, the old name still in the cell and nothing
    // to undo.
    model.setData(model.index(0, ProjectListModel::NameColumn), u"Changed"_s);
    QCOMPARE(m_alerts.titles, QStringList{u"Restricted Permission"_s});
    QCOMPARE(model.index(0, ProjectListModel::NameColumn).data().toString(), u"C1"_s);
    QCOMPARE(sharedUndoStack().count(), 0);
    // The guarded column leaves the table and its total the totals field.
    QVERIFY(m_list->tableView()->horizontalHeader()->isSectionHidden(ProjectListModel::EarningsColumn));
    // With the earnings hidden, the field drops from two amounts to the balance alone, so the
    // total gives nothing away either.
    QCOMPARE(m_list->totalsText(), u"0.00"_s);
}

void TestProjectListController::addWhileFiltered()
{
    makeFixture();
    m_list->setCurrentClients({client(m_smith)});
    // Leaves C1 alone listed, so an open project would normally be hidden.
    m_list->filterProjects(ProjectFilter::ShowClosed, true);
    QCOMPARE(rows(*m_list), u"C1"_s);
    QVERIFY(m_list->addNewProject());
    // The new, open project stays listed and selected whatever the filters say.
    QCOMPARE(m_list->projects().size(), 2);
    QCOMPARE(m_list->selectedProject(), m_list->projects().last());
    QVERIFY(m_list->selectedProject()->projectOpen());

    // All Clients takes no new project: a beep.
    m_list->setCurrentClients({allClients()});
    // The filter is still on here, so the count is taken as it is instead of being written as a
    // number.
    const qsizetype before = m_list->projects().size();
    // The call succeeds even though nothing is added, so the beep and the unchanged count have to
    // show the refusal.
    QVERIFY(m_list->addNewProject());
    QCOMPARE(m_alerts.beeps, 1);
    QCOMPARE(m_list->projects().size(), before);
}

void TestProjectListController::deleting_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("progress");

    // The two rows sit on either side of the limit: a deletion of 50 projects is the first to show
    // progress.
    QTest::newRow("49 leave the progress bar alone") << 49 << false;
    QTest::newRow("50 drive it") << 50 << true;
}

void TestProjectListController::deleting()
{
    QFETCH(int, count);
    QFETCH(bool, progress);

    const auto smith = ProjectsTest::makeClient(*m_clients, u"Smith"_s);
    QVERIFY(smith);
    // One more than will be deleted, so that a survivor shows the deletion kept to the selection.
    // Two digits keep the names in order: P00, P01 and so on.
    for (int i = 0; i < count + 1; ++i)
        QVERIFY(!ProjectsTest::makeProject(smith->uniqueIdentifier(), named(u'P' + QString::number(i).rightJustified(2, u'0'))).isEmpty());
    m_list->setCurrentClients({smith});
    QCOMPARE(m_list->projects().size(), count + 1);
    // Leaves out the first row, P00, and leaves exactly count projects to delete.
    QList<std::shared_ptr<ProjectSpec>> doomed = m_list->projects().mid(1);
    QVERIFY(m_list->selectProjects(doomed));

    // The default answer keeps them.
    m_list->deleteProject();
    QCOMPARE(m_alerts.titles, QStringList{u"Permanently Delete Project"_s});
    QCOMPARE(m_alerts.texts.first(), u"Delete %1 selected projects?\nThis operation can not be undone."_s.arg(count));
    QCOMPARE(m_list->projects().size(), count + 1);

    // From here on the question is answered with the deleting button.
    m_alerts.answer = 1;
    m_list->deleteProject();
    // Checks that the controller was not even created for 49, not merely that it stayed at zero.
    QCOMPARE(ZYRProgressController::hasSharedInstance(), progress);
    if (progress)
        QCOMPARE(ZYRProgressController::sharedInstance().value(), double(count));
    // Chooses the client again so the list is loaded anew, which shows the projects are gone from
    // the service and not just from the table.
    m_list->setCurrentClients({client(smith->uniqueIdentifier())});
    QCOMPARE(rows(*m_list), u"P00"_s);
}

void TestProjectListController::deleteQuestionLeftWithoutAClick_data()
{
    QTest::addColumn<AlertExit>("exit");
    QTest::newRow("Return") << AlertExit::Return;
    QTest::newRow("Escape") << AlertExit::Escape;
    QTest::newRow("closed") << AlertExit::Close;
}

// The program's real alert, left by a key or a close, deletes nothing.
void TestProjectListController::deleteQuestionLeftWithoutAClick()
{
    QFETCH(AlertExit, exit);
    WindowedInterfaceServices windowed;
    // Replaces the recording alerts for this test. Declared after the services it points to, so it
    // is undone before they are destroyed and before cleanup() takes off the outer hook.
    const ScopedHook<UserInterfaceServices> asking(windowed);
    makeFixture();
    m_list->setCurrentClients({client(m_smith)});
    const QList<std::shared_ptr<ProjectSpec>> shown = m_list->projects();
    QCOMPARE(shown.size(), 4);
    QVERIFY(m_list->selectProjects(shown));
    // Set up before the question is asked, because deleteProject() does not return until the alert
    // has been left. Just the Return row passes a name for a picture.
    AlertLeaver leaver(exit, exit == AlertExit::Return ? u"project-delete-question"_s : QString());
    m_list->deleteProject();
    QVERIFY(leaver.left());
    QCOMPARE(leaver.chosen, u"Cancel"_s);
    m_list->setCurrentClients({client(m_smith)});
    QCOMPARE(m_list->projects().size(), 4);
    // The client's own record must still hold the four identifiers, besides the reloaded list.
    QCOMPARE(Client::clientForId(m_smith)->projectIds().size(), 4);
}

void TestProjectListController::networkError()
{
    makeFixture();
    // Clients the service does not know: one alert, and no request after the first.
    const auto ghost = [](const QString &id) {
        auto spec = std::make_shared<ClientSpec>();
        spec->setUniqueIdentifier(id);
        return spec;
    };
    // Smith comes last on purpose: the first unknown client ends the load, so even Smith's
    // existing projects are not listed.
    m_list->setCurrentClients({ghost(u"ghost-1"_s), ghost(u"ghost-2"_s), client(m_smith)});
    QCOMPARE(m_alerts.titles, QStringList{u"Network Error"_s});
    QVERIFY(m_list->projects().isEmpty());
    // The in-process service stays connected.
    QVERIFY(NetClientController::sharedInstance().isConnected());
}

void TestProjectListController::hiddenProjectDeletedElsewhereLeavesTheCount_data()
{
    QTest::addColumn<bool>("byFilter");
    QTest::newRow("hidden by a filter") << true;
    QTest::newRow("hidden by the search") << false;
}

// A project the filters or the search hide, deleted by another user, leaves the count of
// all projects at once.
void TestProjectListController::hiddenProjectDeletedElsewhereLeavesTheCount()
{
    QFETCH(bool, byFilter);
    makeFixture();
    m_list->setCurrentClients({client(m_smith)});
    // Both ways leave C1 listed and O1, H1 and X1 hidden, so the rest of the test is the same for
    // them.
    if (byFilter)
        m_list->filterProjects(1, true);
    else
        m_list->beginSearch(u"C1"_s, ProjectListController::NameSearch);
    QCOMPARE(rows(*m_list), u"C1"_s);
    // Reads the label in the pane and not infoText(), because what matters is that the shown text
    // is brought up to date.
    const QLabel *shown = m_list->paneView()->findChild<QLabel *>(u"projectInfoField"_s);
    QVERIFY(shown);
    QCOMPARE(shown->text(), u"Showing 1 of 4 projects"_s);
    QString hidden;
    for (const auto &each : m_list->hiddenProjects()) {
        if (each->projectName() == u"H1"_s)
            hidden = each->uniqueIdentifier();
    }
    QVERIFY(!hidden.isEmpty());
    // H1 has no row in the table, so -1 is passed as its index.
    QVERIFY(NetClientController::sharedInstance().gateway().removeProjectWithIdOnServer(hidden, m_smith, -1));
    // C1 is still shown, and O1 and X1 are still hidden, which makes 3.
    QTRY_COMPARE(shown->text(), u"Showing 1 of 3 projects"_s);
    QCOMPARE(rows(*m_list), u"C1"_s);
}

void TestProjectListController::mergedClientsShowTheKeptClient_data()
{
    QTest::addColumn<bool>("forbidden");
    QTest::newRow("merged") << false;
    QTest::newRow("the user's rules forbid deleting clients") << true;
}

// Two clients merged from the client list: the kept one, under the new identifier the
// service gives it, stays selected with every project of both, and no alert is shown.
// A user whose rules forbid deleting clients is not offered the merge, and is told.
void TestProjectListController::mergedClientsShowTheKeptClient()
{
    QFETCH(bool, forbidden);
    makeFixture();
    // Set before the menu is about to show, since that is when the merge item is switched on or
    // off.
    if (forbidden)
        InterfaceHooks::current().setPermissionSettings({{u"deleteClients"_s, true}});
    QItemSelectionModel *selection = m_clients->outlineView()->selectionModel();
    for (const QString &identifier : {m_smith, m_jones}) {
        // The view shows the filter and not the model, so an entry's index in the model has to be
        // mapped before it can be selected.
        const QModelIndex row = m_clients->filter()->mapFromSource(m_clients->model()->indexOfEntry(m_clients->registry().entryForId(identifier)));
        selection->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Nothing here calls setCurrentClients(): the project list follows the client list's selection
    // by itself, a little later.
    QTRY_COMPARE(m_list->projects().size(), 5);
    QStringList before = rows(*m_list).split(u',');
    before.sort();
    // The first selected client gives the merged one its name; it is noted now because the merge
    // replaces its identifier.
    const std::shared_ptr<ClientSpec> kept = ClientListModel::clientOf(m_clients->selectedClients().first());
    QVERIFY(kept);

    QAction *merge = nullptr;
    for (QAction *each : m_clients->clientsMenu()->actions()) {
        if (each->text() == u"Merge Clients..."_s)
            merge = each;
    }
    QVERIFY(merge);
    // The menu isn't opened, so its signal is sent by hand to bring the items' enabled state up to
    // date.
    Q_EMIT m_clients->clientsMenu()->aboutToShow();
    QCOMPARE(merge->isEnabled(), !forbidden);
    m_alerts.answer = 1;
    // Called in the forbidden case too, past the disabled item, to show that the command itself
    // refuses.
    m_clients->commands().combineClients();
    if (forbidden) {
        QCOMPARE(m_alerts.titles, QStringList{u"Restricted Permission"_s});
        QVERIFY(ClientList::sharedInstance().clientWithId(m_smith) && ClientList::sharedInstance().clientWithId(m_jones));
        QCOMPARE(m_list->projects().size(), 5);
        return;
    }
    QCOMPARE(m_alerts.titles, QStringList{u"Merge Clients"_s});
    const QList<ArchivablePtr> selected = m_clients->selectedClients();
    QCOMPARE(selected.size(), 1);
    const std::shared_ptr<ClientSpec> shown = ClientListModel::clientOf(selected.first());
    QVERIFY(shown);
    // The merged client carries a new identifier, so a list that still asked for the old one would
    // raise an alert or lose its rows.
    QVERIFY(shown->uniqueIdentifier() != kept->uniqueIdentifier());
    QCOMPARE(shown->clientName(), kept->clientName());
    QStringList after = rows(*m_list).split(u',');
    // Compared sorted: what counts is that no project is lost or doubled, not where it stands.
    after.sort();
    QCOMPARE(after, before);
    QVERIFY(NetClientController::sharedInstance().isConnected());
}

void TestProjectListController::printing()
{
    makeFixture();
    m_list->setCurrentClients({client(m_smith)});
    // Printing goes to a PDF file in the temporary directory, so no real printer is needed.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = m_root->filePath(u"projects.pdf"_s);
    printer.setOutputFileName(path);
    m_list->printTable(printer);
    QFile pdf(path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray data = pdf.readAll();
    QVERIFY(data.startsWith("%PDF"));
    // The character after "/Page" is part of each pattern, so the "/Type /Pages" node of the page
    // tree is not counted. Four projects fit on one page.
    QCOMPARE(data.count("/Type /Page\n") + data.count("/Type /Page\r") + data.count("/Type /Page "), 1);
}

// The pane is made before its window shows: its columns keep their first-launch widths
// until the table is laid out, then are saved; a width the user set comes back.
void TestProjectListController::firstLaunchColumns()
{
    const QString key = u"ZYRTableView Persistent Columns SavedProjectsTableView"_s;
    Defaults &defaults = Defaults::standard();
    // The list was made in init(), so this also shows that making it saves no widths.
    QVERIFY(!defaults.objectForKey(key).isValid());
    QWidget window;
    window.resize(1000, 300);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list->paneView());
    // Adding the pane to a window that is not shown must not save them either, because the widths
    // would be those of a table without its final size.
    QCOMPARE(defaults.objectForKey(key), QVariant());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(defaults.objectForKey(key).isValid());
    auto *table = m_list->paneView()->findChild<ProjectsTableView *>();
    QVERIFY(table);
    const QHeaderView *header = table->horizontalHeader();
    // Every shown column but the last, which stretches, at its first-launch width or its
    // title's where that is wider, together narrowed to the table, and saved so.
    const QList<int> widths = {160, 60, 140, 80, 80, 70, 64, 44, 60, 60, 80, 80, 80, 100};
    const PersistentColumns saved = *PersistentColumnSet::read(defaults.objectForKey(key));
    // The client, the balance and the notes (which have their own field) wait in the column menu.
    QCOMPARE(saved.size(), 11);
    for (const QString &hidden : {u"clientIdentifier"_s, u"projectBalance"_s, u"projectNotes"_s})
        QVERIFY2(!table->columns().tableColumnIsVisible(hidden), qPrintable(hidden));
    QCOMPARE(clippedHeaderTitles(*header), QStringList());
    int total = 0;
    for (const PersistentColumn &column : saved) {
        // Saved columns are found by identifier, since their place in the saved list need not be
        // their logical index.
        const int logical = table->columns().persistentTableColumnWithIdentifier(column.identifier);
        QCOMPARE(column.width, header->sectionSize(logical));
        total += header->sectionSize(logical);
    }
    QVERIFY(total <= table->viewport()->width());
    // Leaves out the last saved column, which may grow past its first width to fill the table.
    for (const PersistentColumn &column : saved.mid(0, saved.size() - 1)) {
        const int logical = table->columns().persistentTableColumnWithIdentifier(column.identifier);
        // Where the title needs more room than the first width, the column may be wider, so the
        // limit is checked just for the others.
        if (header->sectionSizeHint(logical) <= widths.at(logical))
            QVERIFY(header->sectionSize(logical) <= widths.at(logical));
    }
    grabLightAndDark(window, u"projectlist-first-launch"_s);

    // Lets pending layout work finish, so that the name column is measured at its settled width.
    QTest::qWait(0);
    const int nameWidth = header->sectionSize(ProjectListModel::NameColumn);
    // Stands for the user dragging the column edge.
    table->horizontalHeader()->resizeSection(ProjectListModel::NumberColumn, 123);
    // The pane goes with its controller, so it leaves the window's layout first.
    layout->removeWidget(m_list->paneView());
    m_list.reset();
    m_tester.reset();
    m_list = std::make_unique<ProjectListController>();
    const auto *again = m_list->paneView()->findChild<ProjectsTableView *>();
    // The new pane has not been in any window, so both widths can come only from what was saved.
    // The name column shows that resizing one column left another alone.
    QCOMPARE(again->horizontalHeader()->sectionSize(ProjectListModel::NumberColumn), 123);
    QCOMPARE(again->horizontalHeader()->sectionSize(ProjectListModel::NameColumn), nameWidth);
    // The column menu hangs under the item the shell gives.
    QAction columns(u"Project Columns"_s);
    QVERIFY(m_list->setColumnMenuItem(&columns));
    QCOMPARE(columns.menu(), const_cast<ProjectsTableView *>(again)->columns().columnMenu());
}

// Makes pictures for people to look at; apart from the selection it checks nothing about the rows.
void TestProjectListController::gallery()
{
    makeFixture();
    QWidget *view = m_list->paneView();
    // A fixed size keeps the pictures comparable from one run to the next.
    view->resize(640, 260);
    view->show();
    m_list->setCurrentClients({allClients()});
    QVERIFY(m_list->selectProject(m_list->projects().at(1)));
    grabLightAndDark(*view, u"projectlist-all-clients"_s);
    m_list->setCurrentClients({client(m_smith)});
    m_list->filterProjects(ProjectFilter::ShowOpen, true);
    // Open and this year together leave O1 alone in the picture.
    m_list->filterProjects(ProjectFilter::ShowThisYear, true);
    grabLightAndDark(*view, u"projectlist-filtered"_s);
    // Clears the two flags, so that the search finds both C1 and X1. With them still on, neither
    // would be listed.
    m_list->filterProjects(ProjectFilter::ShowAll, true);
    m_list->beginSearch(u"-10"_s, ProjectListController::NumberSearch);
    grabLightAndDark(*view, u"projectlist-search"_s);
    m_list->setCurrentClients({});
    grabLightAndDark(*view, u"projectlist-empty"_s);
}

// Makes a main() with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestProjectListController)
#include "tst_projectlistcontroller.moc"
