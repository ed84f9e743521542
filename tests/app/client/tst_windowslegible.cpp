#include "tests/panes/BillingTestSupport.h"
#include "tests/panes/ProjectsTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/CustomJobEvents.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/billing/BillingWindowController.h"
#include "panes/clients/ClientListController.h"
#include "panes/jobevents/CustomJobEventsController.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/projects/ProjectListController.h"
#include "panes/todos/ToDoController.h"
#include "panes/workday/TimelineController.h"
#include "shell/main/AppController.h"
#include "shell/main/MainWindow.h"
#include "shell/preferences/Preferences.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QHeaderView>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Names as long as users' real ones run, and amounts in the millions.
const QString LongLastName = u"Featherstonehaugh-Worthington"_s; // 29 characters
const QString LongProjectName = u"Quarterly Brand Refresh Phase2"_s; // 30 characters
constexpr double LargeAmount = 1234567.89;

// Whether a list may shorten its values.
enum class Shortened { None, Any };

// The headers in the window too narrow for their titles, the cells too narrow for their
// values where `allowed` does not let a list shorten them, and the cells whose text stands
// out from its ground by less than 4.5:1 in either grab, each named by its view.
QStringList faultsOf(QWidget &window, const LightAndDark &grabs, Shortened allowed)
{
    QStringList faults;
    const QList<QAbstractItemView *> views = window.findChildren<QAbstractItemView *>();
    for (QAbstractItemView *view : views) {
        if (!view->isVisibleTo(&window) || !view->model() || qobject_cast<QHeaderView *>(view))
            continue;
        const QString name = view->objectName().isEmpty() ? QString::fromLatin1(view->metaObject()->className()) : view->objectName();
        QHeaderView *header = nullptr;
        if (auto *table = qobject_cast<QTableView *>(view))
            header = table->horizontalHeader();
        else if (auto *tree = qobject_cast<QTreeView *>(view))
            header = tree->header();
        if (header && header->isVisibleTo(&window)) {
            for (const QString &title : clippedHeaderTitles(*header))
                faults.append(name + u": header \""_s + title + u"\" cut off"_s);
            QList<int> shown;
            for (int logical = 0; logical < header->count(); ++logical) {
                // Notes are free text, as long as users make them.
                if (!header->isSectionHidden(logical) && !view->model()->headerData(logical, Qt::Horizontal).toString().contains(u"Notes"_s))
                    shown.append(logical);
            }
            QSet<QString> shortened;
            for (const QString &cell : clippedValues(*view, shown))
                shortened.insert(cell.section(u':', 0, 0).section(u',', 1));
            if (allowed == Shortened::None && !shortened.isEmpty()) {
                for (const QString &cell : clippedValues(*view, shown))
                    faults.append(name + u": value "_s + cell + u" cut off"_s);
            }
        }
        for (const auto &[palette, grab] : {std::pair{u"light"_s, &grabs.light}, std::pair{u"dark"_s, &grabs.dark}}) {
            for (const QString &cell : lowContrastCells(*grab, window, *view))
                faults.append(name + u" (" + palette + u"): "_s + cell);
        }
    }
    return faults;
}

} // namespace

// Every pane of the main window and the preferences as a user meets them with data of
// real length, at the default size and on a 1280 by 800 screen, under the light and the
// dark palette: no header title cut off, every text legible; the grabs stay for review.
class TestWindowsLegible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void mainWindowPanes_data();
    void mainWindowPanes();
    void preferencesPanes_data();
    void preferencesPanes();

private:
    std::optional<QTemporaryDir> m_root;
    std::unique_ptr<AppController> m_program;
    std::unique_ptr<ClientListController> m_clients;
    std::unique_ptr<ProjectListController> m_projects;
    std::unique_ptr<CustomJobEventsController> m_presets;
    std::unique_ptr<JobEventListController> m_jobEvents;
    std::unique_ptr<TimelineController> m_workday;
    std::unique_ptr<BillingWindowController> m_billing;
    std::unique_ptr<ToDoController> m_toDos;
    QString m_client;
    QString m_project;
};

void TestWindowsLegible::initTestCase()
{
    QLocale::setDefault(QLocale(u"en_US"_s));
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    defaults.setValue(u"SetupAssistantHasBeenDisplayedV4"_s, true);
    // The program as it starts: the shell, then the panes, registered before the connection.
    m_program = std::make_unique<AppController>(AppController::Options{});
    m_clients = std::make_unique<ClientListController>();
    m_projects = std::make_unique<ProjectListController>();
    m_presets = std::make_unique<CustomJobEventsController>();
    m_jobEvents = std::make_unique<JobEventListController>();
    m_workday = std::make_unique<TimelineController>(*m_jobEvents);
    m_billing = std::make_unique<BillingWindowController>();
    m_toDos = std::make_unique<ToDoController>();
    m_program->start();
    QVERIFY(m_program->isConnected());
    m_program->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_program->window()));

    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    const auto client = ProjectsTest::makeClient(*m_clients, LongLastName);
    QVERIFY(client);
    m_client = client->uniqueIdentifier();
    QVERIFY(m_clients->selectClientWithIdentifier(m_client));
    // A project started in each month, the last one shown with its job events.
    for (int month = 1; month <= 12; ++month) {
        m_project = ProjectsTest::makeProject(m_client,
                                              {LongProjectName.left(26) + u" %1"_s.arg(month, 2, 10, QLatin1Char('0')), u"2026-%1"_s.arg(month),
                                               ProjectSpec::Open, QDateTime(QDate(2026, month, 1 + month), QTime(9, 0))});
        QVERIFY(!m_project.isEmpty());
    }
    // The projects pane follows the client list's selection.
    QVERIFY(m_clients->selectClientWithIdentifier(ClientSpec::AllClientIdentifier));
    QVERIFY(m_clients->selectClientWithIdentifier(m_client));
    QTRY_COMPARE(m_projects->projects().size(), 12);
    QVERIFY(m_projects->selectProject(ProjectListController::projectForId(m_project)));
    QTRY_VERIFY(m_jobEvents->currentProject() && m_jobEvents->currentProject()->uniqueIdentifier() == m_project);
    for (int month = 1; month <= 12; ++month) {
        const QVariantMap values{{u"jobEventName"_s, u"Design review and revisions %1"_s.arg(month, 2, 10, QLatin1Char('0'))},
                                 {u"uniqueIdentifier"_s, u"event-%1"_s.arg(month)},
                                 {u"jobEventRate"_s, LargeAmount},
                                 {u"jobEventStartDate"_s, QDateTime(QDate(2026, month, 28), QTime(14, 30))},
                                 {u"jobEventNotes"_s, u"Notes that run on\nover a second line"_s}};
        QVERIFY(gateway.insertJobEventOfTypeOnServer(month % 2 ? JobEventGroupSpec::FlatRateType : JobEventGroupSpec::TimedType, values, QString(), m_project));
    }
    QTRY_COMPARE(m_jobEvents->jobEvents().size(), 12);
}

void TestWindowsLegible::cleanupTestCase()
{
    Preferences::resetSharedInstance();
    m_toDos.reset();
    m_billing.reset();
    m_workday.reset();
    m_jobEvents.reset();
    m_presets.reset();
    m_projects.reset();
    m_clients.reset();
    m_program.reset();
    resetProgramState();
    m_root.reset();
}

void TestWindowsLegible::mainWindowPanes_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("infoTab");
    QTest::addColumn<QSize>("size");

    for (const auto &[name, size] : {std::pair{"default size", MainWindow::DefaultSize}, std::pair{"1280x800", QSize(1280, 800)}}) {
        QTest::addRow("projects and job events, %s", name) << int(MainWindow::ProjectsTab) << -1 << size;
        QTest::addRow("projects and to-dos, %s", name) << int(MainWindow::ProjectsTab) << int(MainWindow::ToDosTab) << size;
        QTest::addRow("projects and workday, %s", name) << int(MainWindow::ProjectsTab) << int(MainWindow::WorkdayTab) << size;
        QTest::addRow("projects and event log, %s", name) << int(MainWindow::ProjectsTab) << int(MainWindow::EventLogTab) << size;
        QTest::addRow("billing, %s", name) << int(MainWindow::BillingTab) << -1 << size;
    }
}

void TestWindowsLegible::mainWindowPanes()
{
    QFETCH(int, tab);
    QFETCH(int, infoTab);
    QFETCH(QSize, size);
    MainWindow &window = *m_program->window();
    window.resize(size);
    QVERIFY(window.selectMainTab(tab));
    if (tab == MainWindow::BillingTab) {
        // What the service pushes for the selected client: documents and payments of every month.
        QList<AccountActivityPtr> activities;
        for (int month = 1; month <= 12; ++month) {
            const QDateTime date(QDate(2026, month, 15), QTime(10, 0));
            const auto invoice
                = BillingTest::document(u"Invoice for %1"_s.arg(LongProjectName), u"1234567.89"_s, AccountActivity::Open, date, date.addDays(30));
            const auto payment = BillingTest::payment(u"Payment received by transfer"_s, u"1234567.89"_s, date.addDays(10));
            invoice->setClientIdentifier(m_client);
            payment->setClientIdentifier(m_client);
            activities << invoice << payment;
        }
        m_billing->setAccountActivities(BillingTest::pushed(activities));
    }
    if (infoTab >= 0) {
        window.showInfoPane();
        window.showInfoTab(MainWindow::InfoTab(infoTab));
    } else {
        window.hideInfoPane();
    }
    QTRY_COMPARE(window.size(), size);
    QApplication::processEvents();
    const QString name = u"legible-main-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u", "_s, u"-"_s).replace(u' ', u'-');
    const LightAndDark grabs = grabLightAndDark(window, name);
    // The lists have the window's width, as a first launch gives them: every value shows in
    // full. Beside the info pane, which the user opens and closes, the lists shorten the
    // values of the columns that need most.
    QVERIFY(window.infoPaneVisible() == (infoTab >= 0));
    const Shortened allowed = infoTab >= 0 ? Shortened::Any : Shortened::None;
    const QStringList faults = faultsOf(window, grabs, allowed);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestWindowsLegible::preferencesPanes_data()
{
    QTest::addColumn<int>("pane");
    QTest::newRow("general") << int(Preferences::General);
    QTest::newRow("invoices") << int(Preferences::Invoices);
    QTest::newRow("workday") << int(Preferences::Workday);
    QTest::newRow("clients") << int(Preferences::Clients);
    QTest::newRow("advanced") << int(Preferences::Advanced);
}

void TestWindowsLegible::preferencesPanes()
{
    QFETCH(int, pane);
    Preferences &preferences = Preferences::sharedInstance();
    preferences.openPreferences();
    preferences.showPane(pane);
    QTRY_COMPARE(preferences.currentPane(), pane);
    QTest::qWait(200);
    const QString name = u"legible-preferences-"_s + QString::fromLatin1(QTest::currentDataTag());
    const LightAndDark grabs = grabLightAndDark(preferences, name);
    QStringList faults = faultsOf(preferences, grabs, Shortened::None);
    // Every control's text fits the width the pane gives it.
    const QList<QWidget *> controls = preferences.findChildren<QWidget *>();
    for (const QWidget *control : controls) {
        if (control->isVisibleTo(&preferences) && control->width() < control->minimumSizeHint().width())
            faults.append(control->objectName() + u" narrower than its text"_s);
    }
    preferences.close();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

QTEST_MAIN(TestWindowsLegible)
#include "tst_windowslegible.moc"
