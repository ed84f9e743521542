/*
 * Compares the tab separated and QIF exports of a project list with fixed texts, while two users
 * are connected to one service. Bea creates the data through her own controller; the shared
 * controller reads it as this test's user, whose rules hide the earnings. The set-up builds and
 * selects one project that the tests share and do not change, so the data rows can run one after
 * the other. The last test ends the service, so a new test that needs it has to be declared before
 * that one.
 */
#include "NetTestSupport.h"
#include "ShellTestSupport.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientController.h"
#include "network/rules/JUVPermissionsManager.h"
#include "panes/FileExport.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectListController.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "shell/registry/PaneRegistry.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventExportRow.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Makes the application behave as the network edition for as long as the hook is installed.
class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

// Nine in the morning keeps the date well clear of midnight; day(3) appears in the exports as
// 3/3/09.
QDateTime day(int d)
{
    return QDateTime(QDate(2009, 3, d), QTime(9, 0));
}

// The QIF text of the events, which carries no times: the same in either setting.
QString exportedQif()
{
    // QIF ends each record with ^, and D, T, P and M carry the date, amount, payee and memo. The
    // amounts equal the amount column of the tab separated text, and only Design has notes, hence
    // the single M line.
    return u"!Account\r"
           "NUntitled\r"
           "D\r"
           "T\r"
           "^\r"
           "!Type:Bank\r"
           "D3/3/09\r"
           "T199.46\r"
           "PDesign\r"
           "Mfirst second  third\r"
           "^\r"
           "D3/4/09\r"
           "T0.00\r"
           "PFee\r"
           "^\r"
           "D3/3/09\r"
           "T25.00\r"
           "PPrints\r"
           "^\r"
           "D3/3/09\r"
           "T6.25\r"
           "PDrive\r"
           "^\r"
           "D3/3/09\r"
           "T0.00\r"
           "PDeposit\r"
           "^\r"
           "D3/3/09\r"
           "T0.00\r"
           "PEmpty\r"
           "^\r"
           "D3/3/09\r"
           "T116.67\r"
           "PReview\r"
           "^\r"
           "D3/3/09\r"
           "T6.00\r"
           "PCopies\r"
           "^\r"
           "D3/3/09\r"
           "T107.83\r"
           "PInner\r"
           "^\r"_s;
}

} // namespace

// The project list's export of a network client whose rules hide the earnings, against the data
// service in a process of its own over loopback TLS: every kind of event, groups and a group
// within a group, times carried and in decimal hours, exported exactly as before the service
// sent the rows themselves.
class TestProjectExportNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void exportText_data();
    void exportText();
    void unreadEventsWriteNothing();

private:
    // Inserts the event as Bea, who may do everything; its identifier.
    QString add(int type, const QString &name, const QVariantMap &values = {}, const QString &parentId = {});

    // Optional, so that the folder is made in the set-up and removed at a chosen point of the
    // clean-up, after its users are gone.
    std::optional<QTemporaryDir> m_root;
    // Declared before its hook: members are destroyed in reverse order, so the edition outlives
    // the hook even if the clean-up did not run to its end.
    NetworkEdition m_edition;
    std::optional<ScopedHook<ApplicationHooks>> m_editionHook;
    ShellInterfaceHooks m_shellHooks;
    std::optional<ScopedHook<InterfaceHooks>> m_interfaceHook;
    QProcess m_service;
    quint16 m_port = 0;
    std::unique_ptr<ClientListController> m_clients;
    std::unique_ptr<ProjectListController> m_projects;
    std::unique_ptr<NetClientController> m_bea;
    // Attached to the pushes of m_bea and therefore released before it, both here by member order
    // and in cleanupTestCase().
    std::unique_ptr<RecordingPushes> m_beaPushes;
    QString m_project;
};

void TestProjectExportNetwork::initTestCase()
{
    // The expected texts are in United States form, such as $80.00 and 3/3/09, whatever the
    // machine is set to.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_root.emplace();
    const QString serverHome = m_root->filePath(u"server"_s);
    const QString serverFolder = m_root->filePath(u"server/folder"_s);
    const QString me = NetClientController::userFullName();
    // The service's users: the rules of this test's own user hide the earnings; Bea's hide nothing.
    QVERIFY(listServiceUsers(serverHome, serverFolder, {{me, {{u"jobEventEarnings"_s, true}}}, {u"Bea"_s, {}}}));
    Defaults &defaults = Defaults::standard();
    // The client's data and contacts go below the temporary folder, apart from the service's own.
    // The address book is reset afterwards so that it does not keep an earlier directory.
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->filePath(u"client"_s));
    defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();

    m_editionHook.emplace(m_edition);
    m_interfaceHook.emplace(m_shellHooks);
    // A port of 0 means that the service did not start.
    m_port = startService(m_service, serverHome, freeBasePort());
    QVERIFY(m_port != 0);
    m_clients = std::make_unique<ClientListController>();
    m_projects = std::make_unique<ProjectListController>();

    m_bea = std::make_unique<NetClientController>(u"Bea"_s);
    m_beaPushes = std::make_unique<RecordingPushes>(m_bea->pushes());
    // The prompt is set before connecting, so that the password is answered without a dialog.
    m_bea->setPasswordPrompt([] { return passwordOf(u"Bea"_s); });
    QVERIFY(m_bea->createConnectionWithPort(m_port, u"127.0.0.1"_s));
    const NetClientGateway bea = m_bea->gateway();
    bea.createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Berg"_s}});

    NetClientController &reading = NetClientController::sharedInstance();
    reading.setPasswordPrompt([me] { return passwordOf(me); });
    QVERIFY(reading.createConnectionWithPort(m_port, u"127.0.0.1"_s));
    QVERIFY(reading.requestAllClients());
    // The list fills only when the service's answer has been handled; first() below needs at least
    // one client.
    QTRY_VERIFY(!m_clients->nonGroupClients().isEmpty());
    const QString client = m_clients->nonGroupClients().first()->uniqueIdentifier();
    // The identifier is taken from the spec before it is sent, so add() and the tests can address
    // the project. It gets no name here, and the texts expected later say Untitled.
    ProjectSpec fresh;
    m_project = fresh.uniqueIdentifier();
    QVERIFY(bea.insertProjectOnServer(fresh, client, -1));

    // Minutes and seconds above 59 carry over: 1 h + 75 min + 70 s is 02:16:10. The expected
    // amount is 80.00 for 2 h 16 min = 181.33, plus 10 % = 199.46; the last 10 seconds add
    // nothing. In the notes the tab, the carriage return and the line feed each become one space,
    // or they would break the row apart.
    QVERIFY(!add(JobEventGroupSpec::TimedType, u"Design"_s,
                 {{u"jobEventRate"_s, 80.0},
                  {u"hours"_s, 1},
                  {u"minutes"_s, 75},
                  {u"seconds"_s, 70},
                  {u"taxable"_s, 1},
                  {u"tax1"_s, 5.0},
                  {u"markup"_s, 1},
                  {u"markupRate"_s, 10.0},
                  {u"jobEventNotes"_s, u"first\tsecond\r\nthird"_s}})
                 .isEmpty());
    // Dated a day after the others but expected second, so the rows keep the order of insertion
    // and are not sorted by date.
    QVERIFY(!add(JobEventGroupSpec::FlatRateType, u"Fee"_s,
                 {{u"jobEventRate"_s, 100.0}, {u"markup"_s, 1}, {u"markupRate"_s, 10.0}, {u"taxable"_s, 1}, {u"tax2"_s, 8.0}, {u"jobEventStartDate"_s, day(4)}})
                 .isEmpty());
    // The amount uses the full quantity, 10.00 x 2.5 = 25.00, although the quantity column is
    // expected to read 2.
    QVERIFY(!add(JobEventGroupSpec::QuantityType, u"Prints"_s, {{u"jobEventRate"_s, 10.0}, {u"quantity"_s, 2.5}}).isEmpty());
    QVERIFY(!add(JobEventGroupSpec::MileageType, u"Drive"_s, {{u"jobEventRate"_s, 0.5}, {u"quantity"_s, 12.5}}).isEmpty());
    QVERIFY(!add(JobEventGroupSpec::PaymentType, u"Deposit"_s, {{u"jobEventRate"_s, 20.0}}).isEmpty());
    QVERIFY(!add(JobEventGroupSpec::GroupType, u"Empty"_s).isEmpty());
    // A top-level group with content has no row of its own: the date of day(5) appears nowhere in
    // the expected text, and Review, Copies and Inner stand in its place. The group Empty does
    // keep a row.
    const QString stage = add(JobEventGroupSpec::GroupType, u"Stage"_s, {{u"jobEventStartDate"_s, day(5)}});
    QVERIFY(!stage.isEmpty());
    QVERIFY(!add(JobEventGroupSpec::TimedType, u"Review"_s, {{u"jobEventRate"_s, 50.0}, {u"hours"_s, 2}, {u"minutes"_s, 20}}, stage).isEmpty());
    QVERIFY(!add(JobEventGroupSpec::QuantityType, u"Copies"_s, {{u"jobEventRate"_s, 2.0}, {u"quantity"_s, 3.0}}, stage).isEmpty());
    // A group within a group becomes one summed row. Time is 1:50 + 0:45 = 02:35, with the 4.5
    // sheets in brackets; the amount is 73.33 + 4.50 + 30.00 = 107.83, and the rate is the mean of
    // 40, 1 and 40, which is 27.00.
    const QString inner = add(JobEventGroupSpec::GroupType, u"Inner"_s, {}, stage);
    QVERIFY(!inner.isEmpty());
    QVERIFY(!add(JobEventGroupSpec::TimedType, u"Deep"_s, {{u"jobEventRate"_s, 40.0}, {u"hours"_s, 1}, {u"minutes"_s, 50}}, inner).isEmpty());
    QVERIFY(!add(JobEventGroupSpec::QuantityType, u"Sheets"_s, {{u"jobEventRate"_s, 1.0}, {u"quantity"_s, 4.5}}, inner).isEmpty());
    QVERIFY(!add(JobEventGroupSpec::TimedType, u"More"_s, {{u"jobEventRate"_s, 40.0}, {u"minutes"_s, 45}}, inner).isEmpty());

    m_projects->setCurrentClients({ClientListController::clientSpecForId(client)});
    // The project has to be in the list before it can be selected, and the exports work from the
    // selection.
    QTRY_COMPARE(m_projects->projects().size(), 1);
    QVERIFY(m_projects->selectProjects({ProjectListController::projectForId(m_project)}));
}

void TestProjectExportNetwork::cleanupTestCase()
{
    Defaults::standard().removeObjectForKey(u"showTimeInDecimal"_s);
    // The panes go before the connections they read from, and the recorder before Bea's
    // controller. The hooks and the folder come last, when the objects created under them have
    // been released.
    m_projects.reset();
    m_clients.reset();
    m_beaPushes.reset();
    m_bea.reset();
    NetClientController::resetSharedInstance();
    // Does no harm if unreadEventsWriteNothing() has already ended the process.
    m_service.kill();
    m_service.waitForFinished();
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    AddressBook::resetSharedAddressBook();
    PaneRegistry::resetShared();
    m_interfaceHook.reset();
    m_editionHook.reset();
    m_root.reset();
}

QString TestProjectExportNetwork::add(int type, const QString &name, const QVariantMap &values, const QString &parentId)
{
    // Works on a copy, so a given start date is kept and a missing one becomes day(3). The
    // identifier is derived from the name, as in Design-id, so names must differ within the
    // project. An empty result means that the service refused the event, which the callers check.
    QVariantMap dictionary = values;
    const QString id = name + u"-id"_s;
    dictionary.insert(u"jobEventName"_s, name);
    dictionary.insert(u"uniqueIdentifier"_s, id);
    if (!dictionary.contains(u"jobEventStartDate"_s))
        dictionary.insert(u"jobEventStartDate"_s, day(3));
    return m_bea->gateway().insertJobEventOfTypeOnServer(type, dictionary, parentId, m_project) ? id : QString();
}

void TestProjectExportNetwork::exportText_data()
{
    QTest::addColumn<bool>("decimal");
    // Fee and Deposit show the effect of the rules: their rates of 100.00 and 20.00 are expected
    // as $0.00, while amounts worked out from time or quantity stay visible.
    QTest::addColumn<QString>("tabSeparated");
    // The rules hide the earnings: none where an event keeps them, the rest worked out.
    QTest::newRow("hours and minutes") << false
                                       << u"3/3/09\tDesign\t$80.00\t02:16:10\t$199.46\t$9.97\t$0.00\t$19.95\tfirst second  third\r"
                                          "3/4/09\tFee\t$0.00\tNA\t$0.00\t$0.00\t$0.00\t$0.00\t\r"
                                          "3/3/09\tPrints\t$10.00\t2\t$25.00\t$0.00\t$0.00\t$0.00\t\r"
                                          "3/3/09\tDrive\t$0.50\t12.5\t$6.25\t$0.00\t$0.00\t$0.00\t\r"
                                          "3/3/09\tDeposit\t$0.00\tNA\t$0.00\t$0.00\t$0.00\t$0.00\t\r"
                                          "3/3/09\tEmpty\t$0.00\t00:00\t$0.00\t$0.00\t$0.00\t$0.00\t\r"
                                          "3/3/09\tReview\t$50.00\t02:20:00\t$116.67\t$0.00\t$0.00\t$0.00\t\r"
                                          "3/3/09\tCopies\t$2.00\t3\t$6.00\t$0.00\t$0.00\t$0.00\t\r"
                                          "3/3/09\tInner\t$27.00\t(4.5) 02:35\t$107.83\t$0.00\t$0.00\t$0.00\t\r"_s;
    // Only the time column differs from the first row: 02:16:10 reads 2.27, 02:20 reads 2.33 and
    // 02:35 reads 2.58. An empty group gives "0." here.
    QTest::newRow("decimal hours") << true
                                   << u"3/3/09\tDesign\t$80.00\t2.27\t$199.46\t$9.97\t$0.00\t$19.95\tfirst second  third\r"
                                      "3/4/09\tFee\t$0.00\tNA\t$0.00\t$0.00\t$0.00\t$0.00\t\r"
                                      "3/3/09\tPrints\t$10.00\t2\t$25.00\t$0.00\t$0.00\t$0.00\t\r"
                                      "3/3/09\tDrive\t$0.50\t12.5\t$6.25\t$0.00\t$0.00\t$0.00\t\r"
                                      "3/3/09\tDeposit\t$0.00\tNA\t$0.00\t$0.00\t$0.00\t$0.00\t\r"
                                      "3/3/09\tEmpty\t$0.00\t0.\t$0.00\t$0.00\t$0.00\t$0.00\t\r"
                                      "3/3/09\tReview\t$50.00\t2.33\t$116.67\t$0.00\t$0.00\t$0.00\t\r"
                                      "3/3/09\tCopies\t$2.00\t3\t$6.00\t$0.00\t$0.00\t$0.00\t\r"
                                      "3/3/09\tInner\t$27.00\t(4.5) 2.58\t$107.83\t$0.00\t$0.00\t$0.00\t\r"_s;
}

void TestProjectExportNetwork::exportText()
{
    QFETCH(bool, decimal);
    QFETCH(QString, tabSeparated);
    // Set before either export is made. The QIF text is compared in both rows to show that the
    // setting does not reach it.
    Defaults::standard().setValue(u"showTimeInDecimal"_s, decimal);
    // A failed export turns into an empty text, so it shows up as a difference in the comparison
    // below.
    const QString tab = QString::fromUtf8(m_projects->tabDelimitedFromSelectedProjects().value_or(QByteArray()));
    const QString q = QString::fromUtf8(m_projects->qifStringFromSelectedProjects().value_or(QByteArray()));
    QCOMPARE(tab, tabSeparated);
    QCOMPARE(q, exportedQif());

    // A reader whose rules hide nothing: the rows the service sends are those of the whole
    // copies it sends the same reader.
    const NetClientGateway bea = m_bea->gateway();
    // Puts each row through both formatters, so one comparison covers the fields used by either
    // format.
    const auto text = [](const QList<JobEventExportRow> &rows) {
        QString all;
        for (const JobEventExportRow &row : rows)
            all += ProjectListController::tabDelimitedJobEvent(row) + ProjectListController::qifStringFromJobEvent(row);
        return all;
    };
    const std::optional<QList<JobEventExportRow>> sent = bea.jobEventExportRowsForProjectWithId(m_project);
    // No value means that the rows could not be read, which is different from a project without
    // events.
    QVERIFY(sent);
    // Thirteen events were added. Stage gives way to its three children, and the three events
    // within Inner are summed in its row, which leaves 9.
    QCOMPARE(sent->size(), 9);
    QCOMPARE(text(*sent), text(JobEventExportRow::rowsForJobEvents(bea.jobEventSpecsForProjectWithId(m_project))));
    // Bea sees what the other reader does not: 100.00 plus 10 % is 110.00, and the second tax is 8
    // % of that, 8.80.
    QVERIFY(text(*sent).contains(u"\tFee\t$100.00\tNA\t$110.00\t$0.00\t$8.80\t$11.00\t"_s));
}

// The service gone before the project's events are read: the export fails with the reason
// and writes no file that would pass for the whole project. Last, as it ends the service.
void TestProjectExportNetwork::unreadEventsWriteNothing()
{
    // Records the alerts instead of showing them, so the export can fail without waiting for a
    // user.
    AnsweringAlerts alerts;
    const ScopedHook<UserInterfaceServices> alertsHook(alerts);
    const QString chosen = m_root->filePath(u"events.txt"_s);
    // Answers the file dialog with a path in the temporary folder. The path is captured by value,
    // so the function does not depend on this test's local variable.
    FileExport::setChooser([chosen](QWidget *, const QString &, const QString &, const QString &) { return chosen; });
    m_service.kill();
    QVERIFY(m_service.waitForFinished());
    // kill() gives the service no chance to shut down in order, which QProcess reports as a crash.
    QCOMPARE(m_service.exitStatus(), QProcess::CrashExit);
    m_projects->exportSelectedProjects();
    // Taken back before the checks below, because a failing QVERIFY returns at once and would
    // leave the replacement in place.
    FileExport::setChooser({});
    QVERIFY(alerts.titles.contains(u"The Job Events Could Not Be Exported"_s));
    // Titles and texts are parallel lists. The check above makes sure that indexOf() finds the
    // title, so at() gets a valid index.
    QVERIFY(alerts.texts.at(alerts.titles.indexOf(u"The Job Events Could Not Be Exported"_s)).contains(u"Untitled"_s));
    QVERIFY(!QFileInfo::exists(chosen));
}

QTEST_MAIN(TestProjectExportNetwork)
#include "tst_projectexportnetwork.moc"
