#include "NetTestSupport.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientController.h"
#include "network/client/NetConnectionHooks.h"
#include "network/rules/JUVPermissionsManager.h"
#include "panes/clients/ClientListController.h"
#include "reports/builder/ReportBuilderSheet.h"
#include "reports/builder/ReportPieSource.h"
#include "reports/builder/ReportResultsWindow.h"
#include "reports/builder/ReportsBuilderController.h"
#include "reports/charts/ZYRPieGraphContainerView.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "shell/registry/PaneRegistry.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventFilter.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

// The rates and what the events would earn; none may show.
const QStringList Amounts{u"80.00"_s, u"120.00"_s, u"75.00"_s, u"12.50"_s, u"25.00"_s, u"220.00"_s};

} // namespace

// A network user whose rules hide the earnings, against the data service in a process of its
// own over loopback TLS: the report shows the time worked and no earnings, in the pies, the
// summary or the records.
class TestReportsBuilderNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void noEarningsShown();
    void anotherReportDuringTheWait();
    void anotherReportDuringTheSummary();
    void packedAnswerAsArchived();

private:
    std::optional<QTemporaryDir> m_root;
    NetworkEdition m_edition;
    std::optional<ScopedHook<ApplicationHooks>> m_editionHook;
    ShellInterfaceHooks m_shellHooks;
    std::optional<ScopedHook<InterfaceHooks>> m_interfaceHook;
    QProcess m_service;
    quint16 m_port = 0;
    std::unique_ptr<ClientListController> m_clients;
    std::unique_ptr<NetClientController> m_bea;
};

void TestReportsBuilderNetwork::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_root.emplace();
    const QString serverHome = m_root->filePath(u"server"_s);
    const QString serverFolder = m_root->filePath(u"server/folder"_s);
    const QString me = NetClientController::userFullName();
    // This test's own user may see neither earnings nor rates; Bea, who enters the work, may.
    QVERIFY(listServiceUsers(serverHome, serverFolder,
                             {{me, {{u"jobEventEarnings"_s, true}, {u"jobEventRate"_s, true}, {u"projectEarnings"_s, true}}}, {u"Bea"_s, {}}}));
    Defaults &defaults = Defaults::standard();
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->filePath(u"client"_s));
    defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();

    m_editionHook.emplace(m_edition);
    m_interfaceHook.emplace(m_shellHooks);
    m_port = startService(m_service, serverHome, freeBasePort());
    QVERIFY(m_port != 0);
    m_clients = std::make_unique<ClientListController>();

    m_bea = std::make_unique<NetClientController>(u"Bea"_s);
    m_bea->setPasswordPrompt([] { return passwordOf(u"Bea"_s); });
    QVERIFY(m_bea->createConnectionWithPort(m_port, u"127.0.0.1"_s));
    const NetClientGateway bea = m_bea->gateway();
    bea.createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Berg"_s}});

    NetClientController &reading = NetClientController::sharedInstance();
    reading.setPasswordPrompt([me] { return passwordOf(me); });
    QVERIFY(reading.createConnectionWithPort(m_port, u"127.0.0.1"_s));
    QVERIFY(reading.requestAllClients());
    QTRY_VERIFY(!m_clients->nonGroupClients().isEmpty());
    const QString client = m_clients->nonGroupClients().first()->uniqueIdentifier();
    ProjectSpec fresh;
    const QString project = fresh.uniqueIdentifier();
    QVERIFY(bea.insertProjectOnServer(fresh, client, -1));
    QVERIFY(bea.projectWithId(project, client, u"Survey"_s, u"projectName"_s));
    // The service takes each event; the answer says whether a shown list took it, and none shows.
    const auto add = [&](int type, const QString &name, QVariantMap values) {
        values.insert(u"jobEventName"_s, name);
        values.insert(u"uniqueIdentifier"_s, QString(name + u"-id"_s));
        values.insert(u"jobEventStartDate"_s, QDateTime(QDate(2009, 3, 3), QTime(9, 0)));
        bea.insertJobEventOfTypeOnServer(type, values, QString(), project);
    };
    add(JobEventGroupSpec::TimedType, u"Fieldwork"_s, {{u"jobEventRate"_s, 80.0}, {u"minutes"_s, 90}});
    add(JobEventGroupSpec::FlatRateType, u"Permit"_s, {{u"jobEventRate"_s, 75.0}});
    add(JobEventGroupSpec::QuantityType, u"Samples"_s, {{u"jobEventRate"_s, 12.5}, {u"quantity"_s, 2}});
}

void TestReportsBuilderNetwork::cleanupTestCase()
{
    m_clients.reset();
    m_bea.reset();
    NetClientController::resetSharedInstance();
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

void TestReportsBuilderNetwork::noEarningsShown()
{
    QWidget window;
    ReportsBuilderController builder(&window);
    QVERIFY(builder.openReportBuilderForClients(m_clients->nonGroupClients()));
    builder.sheet()->checkUncheckAll(true);
    QVERIFY(builder.generateReport());
    ReportResultsWindow *results = builder.resultsWindow();

    // The time is there: an hour and a half.
    QCOMPARE(builder.totalJobEventTime(), u"1:30"_s);
    QTRY_VERIFY(results->pie(ReportResultsWindow::JobEventsTime)->sliceCount() > 0);
    // No earnings anywhere in the rows, so no earnings pie has a slice.
    for (const ReportPieSource::Level level : {ReportPieSource::Level::Clients, ReportPieSource::Level::Projects, ReportPieSource::Level::JobEvents}) {
        for (const QVariantMap &row : builder.pieSource()->rows(level)) {
            for (const char *key : {"totalEarnings", "earnings"})
                QVERIFY2(makeDecimalFromNumber(row.value(QString::fromLatin1(key))).isZero(), key);
        }
    }
    for (const int pie : {ReportResultsWindow::ClientsEarnings, ReportResultsWindow::ProjectsEarnings, ReportResultsWindow::JobEventsEarnings})
        QCOMPARE(results->pie(pie)->sliceCount(), 0);
    // Nor in the summary or the records.
    const QString records = builder.exportText({false, true, true, true});
    QVERIFY(records.contains(u"Fieldwork"_s));
    for (const QString &amount : Amounts) {
        QVERIFY2(!builder.summary().text.contains(amount), qPrintable(builder.summary().text));
        QVERIFY2(!records.contains(amount), qPrintable(records));
        QVERIFY2(!records.contains(QString(amount).remove(u".00"_s) + u'\t'), qPrintable(amount));
    }
}

// Over the network the waits for the service let the window in: a report asked for again
// meanwhile, as a second press of Generate Report asks, leaves the first one whole.
void TestReportsBuilderNetwork::anotherReportDuringTheWait()
{
    QWidget window;
    ReportsBuilderController builder(&window);
    QVERIFY(builder.openReportBuilderForClients(m_clients->nonGroupClients()));
    builder.sheet()->checkUncheckAll(true);
    int again = 0;
    QTimer::singleShot(0, &builder, [&] {
        ++again;
        builder.processClientsForTextReport();
    });
    QVERIFY(builder.generateReport());
    QCOMPARE(again, 1);
    QCOMPARE(builder.clientsForReport().size(), m_clients->nonGroupClients().size());
    QCOMPARE(builder.totalJobEventTime(), u"1:30"_s);
    QVERIFY2(builder.summary().text.contains(u"Fieldwork"_s), qPrintable(builder.summary().text));
}

// A report made while the summary waits for its events, here one restricted to a range
// before any work: the summary is of that newer report.
void TestReportsBuilderNetwork::anotherReportDuringTheSummary()
{
    QWidget window;
    ReportsBuilderController builder(&window);
    QVERIFY(builder.openReportBuilderForClients(m_clients->nonGroupClients()));
    ReportBuilderSheet *sheet = builder.sheet();
    sheet->checkUncheckAll(true);
    QVERIFY(builder.generateReport());
    sheet->restrictBox()->setChecked(true);
    sheet->startField()->setDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    sheet->endField()->setDateTime(QDateTime(QDate(2001, 12, 31), QTime(23, 59)));
    int again = 0;
    QTimer::singleShot(0, &builder, [&] {
        ++again;
        builder.processClientsForTextReport();
    });
    const ReportSummary &summary = builder.summary();
    QCOMPARE(again, 1);
    QCOMPARE(builder.totalJobEventTime(), u"0:00"_s);
    QVERIFY2(!summary.isEmpty(), qPrintable(summary.error));
    QVERIFY2(!summary.text.contains(u"Fieldwork"_s), qPrintable(summary.text));
}

// The report builder's packed answer carries what the archived copies and the events fetched
// project by project carry, to the byte of their own archives: all of it for Bea, and for
// this test's user, whose earnings and rates the service withholds, none of those.
void TestReportsBuilderNetwork::packedAnswerAsArchived()
{
    const auto archives = [](const std::optional<QList<std::shared_ptr<ProjectSpec>>> &specs) {
        QList<QByteArray> all;
        for (const auto &spec : specs.value_or(QList<std::shared_ptr<ProjectSpec>>())) {
            all.append(spec->data());
            for (const JobEventGroupSpecPtr &row : spec->jobEvents())
                all.append(row->data());
        }
        return all;
    };
    const auto earnings = [](const std::optional<QList<std::shared_ptr<ProjectSpec>>> &specs) {
        double sum = 0;
        for (const auto &spec : specs.value_or(QList<std::shared_ptr<ProjectSpec>>())) {
            for (const JobEventGroupSpecPtr &row : spec->jobEvents())
                sum += row->jobEventEarnings() + row->jobEventRate();
        }
        return sum;
    };
    JobEventFilter march3;
    march3.startDate = QDateTime(QDate(2009, 3, 3), QTime(0, 0));
    const QString client = m_clients->nonGroupClients().constFirst()->uniqueIdentifier();
    const QList<std::shared_ptr<ProjectSpec>> projects
        = NetClientController::sharedInstance().gateway().projectSpecsForClientWithId(client).value_or(QList<std::shared_ptr<ProjectSpec>>());
    QCOMPARE(projects.size(), 1);
    for (NetClientController *reader : {&NetClientController::sharedInstance(), m_bea.get()}) {
        const NetClientGateway gateway = reader->gateway();
        const NetConnectionHooks connection([gateway] { return gateway; });
        const ScopedHook<ConnectionHooks> hooks(connection);
        for (const std::optional<JobEventFilter> &filter : {std::optional<JobEventFilter>(), std::optional<JobEventFilter>(march3)}) {
            const auto packed = gateway.packedReportFromProjects(projects, filter);
            QVERIFY(packed);
            QCOMPARE(packed->constFirst()->jobEvents().size(), 3);
            QCOMPARE(archives(packed), archives(gateway.projectSpecsForReportFromProjects(projects, filter)));
            QCOMPARE(earnings(packed) > 0, reader == m_bea.get());
        }
    }
}

QTEST_MAIN(TestReportsBuilderNetwork)
#include "tst_reportsbuildernetwork.moc"
