/*
 * Runs the report builder against a service started in this process and compares what it shows,
 * prints and exports with sums the test makes itself. Before each test init() creates three
 * clients with one open project each, and addEvents() sends the events to the service while adding
 * up an Expected record for each project. The tests then go through openAll(), generateReport()
 * and the results window, and read the pies, the summary and the written files. PDF and text
 * output is read back with outside tools, so it is not judged by the code that wrote it. Settings,
 * the template library, hooks and permissions are shared by the whole process, and cleanup() puts
 * them back for the next test.
 */
#include "ProjectsTestSupport.h"
#include "ShellTestSupport.h"
#include "documents/web/WebPageHost.h"
#include "documents/widgets/JUVPDFView.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "foundation/widgets/ColorPalette.h"
#include "model/templates/JUVTemplate.h"
#include "panes/FileExport.h"
#include "panes/projects/ProjectListController.h"
#include "reports/builder/ReportBuilderSheet.h"
#include "reports/builder/ReportExportOptions.h"
#include "reports/builder/ReportPieSource.h"
#include "reports/builder/ReportResultsWindow.h"
#include "reports/builder/ReportRows.h"
#include "reports/builder/ReportsBuilderController.h"
#include "reports/charts/ZYRPieGraphContainerView.h"
#include "shell/registry/SubsystemEntries.h"
#include "tests/documents/PdfTestSupport.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectFilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPdfDocument>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

Decimal decimalOf(const QVariantMap &row, const QString &key)
{
    return makeDecimalFromNumber(row.value(key));
}

// One event as the test inserts it and what it earns and takes, by the test's own sums.
struct Event
{
    // Serves as the event's key too: an event inside a group names its parent by it, so names must
    // differ within one project.
    QString name;
    int type;
    // Goes to the service as it stands, after addEvents() has added the identifier and the name.
    QVariantMap values;
    // Signed as the report counts it, so a payment is negative. It is written out by hand and not
    // derived from the rate, which keeps it independent of the code under test.
    Decimal earnings;
    qint64 seconds = 0;
    // The name of a group earlier in the same list, or empty for an event at the top level.
    QString parent = {};
};

// What the test expects of a project: its events' sums, its discount and taxes.
struct Expected
{
    QString client;
    QString project;
    // The sum of all events, payments and expenses included, before discount and tax.
    Decimal withoutTaxes = Decimal::fromInt(0);
    // Everything but payments. The discount is taken from this sum, so a payment does not make it
    // smaller.
    Decimal positive = Decimal::fromInt(0);
    // Zero or negative, since payments are entered with negative earnings.
    Decimal payments = Decimal::fromInt(0);
    Decimal expenses = Decimal::fromInt(0);
    Decimal tax1 = Decimal::fromInt(0);
    // A fraction, 0.1 for ten percent. The service is given the percentage instead.
    Decimal discountRate = Decimal::fromInt(0);
    qint64 seconds = 0;
    Decimal discount() const { return positive * discountRate; }
    // For the first project this is 147.5 - 0 + 8.25 = 155.75, for the second 230 - 23 + 0 = 207.
    // Payments are already inside withoutTaxes and must not be subtracted again.
    Decimal total() const { return withoutTaxes - discount() + tax1; }
};

// The words of a PDF page by line, each line's words from left to right, as pdftotext's
// boxes place them.
QList<QStringList> linesOfWords(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString path = PdfTools::keep(pdf, u"summary"_s);
    const QString html = dir.filePath(u"words.html"_s);
    // A tool that fails gives an empty list. The checks look for certain lines in the result, so
    // they fail then instead of passing unnoticed.
    if (PdfTools::run(u"pdftotext"_s, {u"-bbox"_s, path, html}).exitCode != 0)
        return {};
    QFile file(html);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Captures the left edge, the top edge and the word; the other two edges are matched but not
    // kept.
    static const QRegularExpression word(u"<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>"_s);
    // Both maps sort by key, which puts the lines in order down the pages and the words in order
    // across each line, whatever order the tool writes them in.
    QMap<int, QMap<double, QString>> byLine;
    int page = 0;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // The page element comes before its words, so the count is already right when they are
        // read.
        if (line.contains(u"<page "_s))
            ++page;
        const auto match = word.match(line);
        // The line key joins page and rounded top edge: a word at 71.6 on page 2 gets 20072. Words
        // whose tops round to the same number form one line, and 10000 per page keeps the pages
        // apart.
        if (match.hasMatch())
            byLine[page * 10000 + qRound(match.captured(2).toDouble())].insert(match.captured(1).toDouble(), match.captured(3));
    }
    QList<QStringList> lines;
    for (const auto &words : std::as_const(byLine))
        lines.append(words.values());
    return lines;
}

// The rows a tab-separated export holds, as Python's csv module reads them (excel-tab).
QList<QStringList> csvRows(const QString &path)
{
    // Python reads the file and prints its rows as JSON, so quoted tabs and line breaks are
    // resolved by a reader independent of the exporter. newline='' leaves line breaks inside
    // quoted cells to the csv module.
    const PdfTools::Result read = PdfTools::run(u"python3"_s,
                                                {u"-c"_s,
                                                 u"import csv, json, sys\n"
                                                 u"with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                                 u"    print(json.dumps([r for r in csv.reader(f, dialect='excel-tab')]))\n"_s,
                                                 path});
    QList<QStringList> rows;
    // Output that is not JSON gives an empty array and so no rows, which the comparisons then
    // report.
    for (const QJsonValue &row : QJsonDocument::fromJson(read.output).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells.append(cell.toString());
        rows.append(cells);
    }
    return rows;
}

} // namespace

// The report builder over the service in this process: three clients with every kind of
// event, the sheet's checks, the rows, pies, totals, summary and exports all equal to the
// sums the test makes itself, and "createReports" on every path.
class TestReportsBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Money texts are compared as whole strings, so their separators must not depend on the
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init();
    void cleanup();

    void heading_data();
    void heading();
    void checkBoxes();
    void reportAddsUp();
    void consolidationKeepsTheSummaryWhole();
    void summaryAsksForTheEvents();
    void dateRange();
    void sliceLimits();
    void templates();
    void htmlTemplate();
    void exports();
    void forbiddenReports();

private:
    void addEvents(const QString &client, const QString &project, const QList<Event> &events, const Decimal &discountRate = Decimal::fromInt(0));
    ReportsBuilderController &openAll();
    Decimal expectedTotal() const;
    qint64 expectedSeconds() const;

    // Optional so that each test gets a folder of its own: init() makes it and cleanup() removes
    // it with all that was stored in it.
    std::optional<QTemporaryDir> m_root;
    std::unique_ptr<ClientListController> m_list;
    std::unique_ptr<ProjectListController> m_projects;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ReportsBuilderController> m_builder;
    // Lives as long as the test object, through all tests, which is why init() empties the titles.
    RecordedAlerts m_alerts;
    // Keeps m_alerts in place as the user interface services for one test, so alerts are recorded
    // instead of waiting for a click.
    std::optional<ScopedHook<UserInterfaceServices>> m_alertHook;
    QList<std::shared_ptr<ClientSpec>> m_clients;
    // One entry for each open project, in the order of the clients. The tests pair entry i with
    // row i of the project and client reports, which works because each client has exactly one
    // open project.
    QList<Expected> m_expected;
    // The names of all inserted events, the group among them, for looking them up in the printed
    // summary.
    QStringList m_eventNames;
};

void TestReportsBuilder::init()
{
    m_root.emplace();
    // The data folder and the address book are pointed into the temporary folder before the
    // service starts. The shared address book is then reset so that it does not go on with an
    // earlier directory.
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();
    m_alerts.titles.clear();
    m_alertHook.emplace(m_alerts);
    m_list = std::make_unique<ClientListController>();
    QVERIFY(ProjectsTest::startService(*m_list));
    // The project list shows open projects alone.
    m_projects = std::make_unique<ProjectListController>();
    m_projects->setShowProjectOptions({{ProjectFilter::flagKey(ProjectFilter::ShowOpen), 1}});
    m_clients.clear();
    m_expected.clear();
    m_eventNames.clear();
    for (const QString &name : {u"Okafor"_s, u"Lindqvist"_s, u"Moreau"_s}) {
        m_clients.append(ProjectsTest::makeClient(*m_list, name));
        QVERIFY(m_clients.last());
    }
    // The three open projects come to 155.75, 207 and 200, together 562.75, and to 5400, 7200 and
    // 13500 seconds, together 7:15. Changing an event below changes the literal amounts and slice
    // counts in the tests further down.
    const QString okafor = m_clients.at(0)->uniqueIdentifier();
    const QString lindqvist = m_clients.at(1)->uniqueIdentifier();
    const QString moreau = m_clients.at(2)->uniqueIdentifier();
    using T = JobEventGroupSpec;
    // Timed, flat rate with a tax, quantity and a payment.
    addEvents(okafor, u"Branding"_s,
              {{u"Design"_s, T::TimedType, {{u"jobEventRate"_s, 40.0}, {u"minutes"_s, 90}}, dec("60"), 5400},
               {u"Sketches"_s, T::FlatRateType, {{u"jobEventRate"_s, 100.0}, {u"taxable"_s, 1}, {u"tax1"_s, 8.25}}, dec("100")},
               {u"Prints"_s, T::QuantityType, {{u"jobEventRate"_s, 12.5}, {u"quantity"_s, 3}}, dec("37.5")},
               {u"Deposit"_s, T::PaymentType, {{u"jobEventRate"_s, 50.0}}, dec("-50")}});
    // Left out by the project list's filter.
    const QString archive = ProjectsTest::makeProject(okafor, {u"Archive"_s, u"A-0"_s, ProjectSpec::Closed, QDateTime()});
    // The closed project is not added to m_expected: the filter set above must keep it out of
    // everything compared later.
    QVERIFY(!archive.isEmpty());
    // A discount, an expense and a zero rate.
    addEvents(lindqvist, u"Audit"_s,
              {{u"Review"_s, T::FlatRateType, {{u"jobEventRate"_s, 200.0}}, dec("200")},
               {u"Travel"_s, T::FlatRateType, {{u"jobEventRate"_s, 30.0}, {u"isExpense"_s, true}}, dec("30")},
               {u"Meeting"_s, T::TimedType, {{u"jobEventRate"_s, 0.0}, {u"minutes"_s, 120}}, dec("0"), 7200}},
              dec("0.1"));
    // A group, and an event named as the first client's but for its case.
    addEvents(moreau, u"Site"_s,
              {{u"Build"_s, T::GroupType, {{u"expanded"_s, 1}}, dec("0")},
               {u"Code"_s, T::TimedType, {{u"jobEventRate"_s, 50.0}, {u"minutes"_s, 180}}, dec("150"), 10800, u"Build"_s},
               {u"Hosting"_s, T::FlatRateType, {{u"jobEventRate"_s, 20.0}}, dec("20"), 0, u"Build"_s},
               {u"design"_s, T::TimedType, {{u"jobEventRate"_s, 40.0}, {u"minutes"_s, 45}}, dec("30"), 2700}});
    // Made before the builder, which is handed a plain pointer to it.
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 700);
    m_builder = std::make_unique<ReportsBuilderController>(m_window.get());
}

void TestReportsBuilder::cleanup()
{
    // Taken down in the reverse order of init(): the builder before the window it points to, and
    // the controllers before the service stops.
    m_builder.reset();
    m_window.reset();
    m_projects.reset();
    m_list.reset();
    m_clients.clear();
    ProjectsTest::stopService();
    // The template library is shared, so templates set by one test would otherwise be offered to
    // the next, which expects the default entry.
    TemplatesWindowController::resetSharedTemplatesController();
    // The choosers set by the tests capture local variables by reference and must not outlive
    // them.
    FileExport::setChooser({});
    m_alertHook.reset();
    InterfaceHooks::current().setPermissionSettings({});
    // Slice limits and the template order are stored settings. Left behind, a limit of 3 would
    // change the slice counts in later tests.
    for (const QString &key : {ReportPieSource::EarningsSlicesKey, ReportPieSource::TimeSlicesKey, TemplatesWindowController::TemplateOrderKey})
        Defaults::standard().removeObjectForKey(key);
    Defaults::standard().removeObjectForKey(AddressBook::kDirectoryDefaultsKey);
    Defaults::standard().removeObjectForKey(DataFolder::RootDirectoryKey);
    // The folder goes last, once the service has stopped and no setting points into it any more.
    m_root.reset();
}

// Makes one open project, sends its events to the service and adds up beside it what the report
// should say. The order of calls decides the order of m_expected.
void TestReportsBuilder::addEvents(const QString &client, const QString &project, const QList<Event> &events, const Decimal &discountRate)
{
    const QString id = ProjectsTest::makeProject(client, {project, QString(), ProjectSpec::Open, QDateTime()});
    QVERIFY(!id.isEmpty());
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    if (!discountRate.isZero()) {
        // The rate is sent as a percentage, 0.1 becoming 10, and a flag of its own turns the
        // discount on. Both are needed, and a project without a discount is sent neither.
        QVERIFY(gateway.projectWithId(id, client, discountRate.toDouble() * 100, u"projectDiscountRate"_s));
        QVERIFY(gateway.projectWithId(id, client, 1, u"projectDiscounted"_s));
    }
    Expected expected;
    expected.client = client;
    expected.project = project;
    expected.discountRate = discountRate;
    QHash<QString, QString> ids;
    for (const Event &event : events) {
        // The identifier is chosen here and not by the service, so that a later event can name its
        // group as parent.
        ids.insert(event.name, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        QVariantMap values = event.values;
        values.insert(u"uniqueIdentifier"_s, ids.value(event.name));
        values.insert(u"jobEventName"_s, event.name);
        // A parent has to come earlier in the list: ids holds only events already passed, and an
        // unknown name would give an empty identifier.
        gateway.insertJobEventOfTypeOnServer(event.type, values, event.parent.isEmpty() ? QString() : ids.value(event.parent), id);
        m_eventNames.append(event.name);
        expected.withoutTaxes += event.earnings;
        expected.seconds += event.seconds;
        // Payments count in withoutTaxes and payments but not in positive, so they lower the total
        // without touching the discount.
        if (event.type == JobEventGroupSpec::PaymentType)
            expected.payments += event.earnings;
        else
            expected.positive += event.earnings;
        // An expense is counted here in addition: it also stays in positive, and so is discounted
        // like any other event. In the second project that is (200 + 30) * 0.1 = 23.
        if (values.value(u"isExpense"_s).toBool())
            expected.expenses += event.earnings;
        // Tax is worked out on the event's own earnings: 100 * 8.25 / 100 = 8.25. No discounted
        // project has a taxable event, so how the two combine is not covered.
        if (values.value(u"taxable"_s).toBool())
            expected.tax1 += event.earnings * Decimal::fromDouble(values.value(u"tax1"_s).toDouble()) / Decimal::fromInt(100);
    }
    m_expected.append(expected);
}

// 155.75 + 207 + 200 = 562.75 with the events of init().
Decimal TestReportsBuilder::expectedTotal() const
{
    Decimal total = Decimal::fromInt(0);
    for (const Expected &each : m_expected)
        total += each.total();
    return total;
}

// 5400 + 7200 + 13500 = 26100 seconds with the events of init(), which the report shows as 7:15.
qint64 TestReportsBuilder::expectedSeconds() const
{
    qint64 seconds = 0;
    for (const Expected &each : m_expected)
        seconds += each.seconds;
    return seconds;
}

// The common start of most tests: opens the sheet for all three clients and ticks every project,
// but makes no report yet. It can be called again in the same test, as dateRange() does, and hands
// back the same builder.
ReportsBuilderController &TestReportsBuilder::openAll()
{
    m_builder->openReportBuilderForClients(m_clients);
    m_builder->sheet()->checkUncheckAll(true);
    return *m_builder;
}

void TestReportsBuilder::heading_data()
{
    // The number of clients taken from the front of m_clients; the project names must then appear
    // in the same order.
    QTest::addColumn<int>("clients");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("projects");
    QTest::newRow("none") << 0 << u"No Clients"_s << QStringList();
    QTest::newRow("one") << 1 << u"Okafor"_s << QStringList{u"Branding"_s};
    QTest::newRow("three") << 3 << u"Multiple Clients Selected"_s << QStringList{u"Branding"_s, u"Audit"_s, u"Site"_s};
}

// The heading names the clients; the closed project stays out under the list's filter.
void TestReportsBuilder::heading()
{
    QFETCH(int, clients);
    QFETCH(QString, heading);
    QFETCH(QStringList, projects);
    QVERIFY(m_builder->openReportBuilderForClients(m_clients.mid(0, clients)));
    ReportBuilderSheet *sheet = m_builder->sheet();
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->heading()->text(), heading);
    QStringList shown;
    // Walks both levels of the outline, clients and then their projects. "Archive" would turn up
    // here if the filter were ignored.
    for (int c = 0; c < sheet->outline()->topLevelItemCount(); ++c) {
        for (int p = 0; p < sheet->outline()->topLevelItem(c)->childCount(); ++p)
            shown.append(sheet->outline()->topLevelItem(c)->child(p)->text(0));
    }
    QCOMPARE(shown, projects);
    // Nothing is ticked yet, and a report needs at least one project.
    QVERIFY(!sheet->generateButton()->isEnabled());
    // The sheet works on copies: the client list's clients are never ticked.
    for (const auto &client : std::as_const(m_clients))
        QVERIFY(client->projectSpecs().isEmpty() || client->includeInAnalysis() == 0);
}

void TestReportsBuilder::checkBoxes()
{
    m_builder->openReportBuilderForClients(m_clients);
    ReportBuilderSheet *sheet = m_builder->sheet();
    QTreeWidget *outline = sheet->outline();
    grabLightAndDark(*sheet, u"reportbuilder-sheet"_s);
    // A project's box makes its client read checked.
    outline->topLevelItem(1)->child(0)->setCheckState(0, Qt::Checked);
    // The state travels up from the project to its client, and the count covers projects only, so
    // one tick is counted once.
    QCOMPARE(outline->topLevelItem(1)->checkState(0), Qt::Checked);
    QCOMPARE(sheet->numberOfSelectedProjects(), 1);
    QVERIFY(sheet->generateButton()->isEnabled());
    // A client's box clears all its projects.
    outline->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    // The same link the other way round: clearing the client clears the project below it, and no
    // report can be made any more.
    QCOMPARE(outline->topLevelItem(1)->child(0)->checkState(0), Qt::Unchecked);
    QVERIFY(!sheet->canMakeReport());

    // Check Selected, and with Alt held, clears them.
    sheet->show();
    // The selection mixes levels, the first client as a whole and the third client's project
    // alone. Checking it must tick two projects and leave the second client out.
    outline->topLevelItem(0)->setSelected(true);
    outline->topLevelItem(2)->child(0)->setSelected(true);
    QTest::mouseClick(sheet->checkSelectedButton(), Qt::LeftButton);
    QCOMPARE(outline->topLevelItem(0)->child(0)->checkState(0), Qt::Checked);
    QCOMPARE(outline->topLevelItem(2)->checkState(0), Qt::Checked);
    QCOMPARE(sheet->numberOfSelectedProjects(), 2);
    grabLightAndDark(*sheet, u"reportbuilder-sheet-checked"_s);
    // The same selection is still in place, so the modified click undoes exactly what the plain
    // click did.
    QTest::mouseClick(sheet->checkSelectedButton(), Qt::LeftButton, Qt::AltModifier);
    QCOMPARE(sheet->numberOfSelectedProjects(), 0);

    // The first click ticks all three projects and the second clears them again, so the box works
    // as a toggle.
    sheet->checkAllBox()->click();
    QCOMPARE(sheet->numberOfSelectedProjects(), 3);
    sheet->checkAllBox()->click();
    QCOMPARE(sheet->numberOfSelectedProjects(), 0);
    // Opening again starts with nothing checked.
    sheet->checkUncheckAll(true);
    // The sheet pointer taken at the start is used after opening again, so the builder has to
    // reuse its sheet and reset it rather than make a new one.
    m_builder->openReportBuilderForClients(m_clients);
    QVERIFY(!sheet->checkAllBox()->isChecked());
    QCOMPARE(sheet->numberOfSelectedProjects(), 0);
}

// Every level, every pie, the totals, the summary and the text export equal the test's
// own sums.
void TestReportsBuilder::reportAddsUp()
{
    ReportsBuilderController &builder = openAll();
    QVERIFY(builder.generateReport());
    QVERIFY(!builder.sheet()->isVisible());
    ReportResultsWindow *results = builder.resultsWindow();
    QVERIFY(results->isVisible());

    // Projects, then clients, from their events.
    const QList<QVariantMap> projects = builder.projectReportValues();
    QCOMPARE(projects.size(), m_expected.size());
    for (qsizetype i = 0; i < m_expected.size(); ++i) {
        // Row i of both reports belongs to entry i here. With one project to a client, the
        // client's earnings and time must equal the project's.
        const Expected &expected = m_expected.at(i);
        QCOMPARE(projects.at(i).value(u"name"_s).toString(), expected.project);
        QCOMPARE(decimalOf(projects.at(i), u"totalEarnings"_s), expected.total());
        QCOMPARE(decimalOf(projects.at(i), u"totalTimeValue"_s), Decimal::fromInt(expected.seconds));
        QCOMPARE(decimalOf(projects.at(i), u"tax1"_s), expected.tax1);
        QCOMPARE(decimalOf(projects.at(i), u"discountAmount"_s), expected.discount());
        QCOMPARE(decimalOf(projects.at(i), u"paymentsTotal"_s), expected.payments);
        QCOMPARE(decimalOf(projects.at(i), u"expensesTotal"_s), expected.expenses);
        const QVariantMap client = builder.clientReportValues().at(i);
        QCOMPARE(decimalOf(client, u"totalEarnings"_s), expected.total());
        QCOMPARE(decimalOf(client, u"totalTimeValue"_s), Decimal::fromInt(expected.seconds));
        QVERIFY(client.value(u"color"_s).value<QColor>().isValid());
    }
    QCOMPARE(builder.totalClientTime(), ReportRows::timeText(Decimal::fromInt(expectedSeconds())));
    // All three levels are sums over the same events, so their times agree, here at 7:15.
    QCOMPARE(builder.totalProjectTime(), builder.totalClientTime());
    QCOMPARE(builder.totalJobEventTime(), builder.totalClientTime());

    // The pies' headers: money for earnings, hours and minutes for time.
    for (int i = 0; i < ReportResultsWindow::PieCount; ++i)
        QTRY_VERIFY(results->pie(i)->sliceCount() > 0);
    // The clients' and projects' pies are headed with the full net of 562.75, after tax, discount
    // and payments. The job event pie below has a different sum.
    const QString money = localizedString(expectedTotal());
    QCOMPARE(results->pie(ReportResultsWindow::ClientsEarnings)->subtitle(), money);
    QCOMPARE(results->pie(ReportResultsWindow::ProjectsEarnings)->subtitle(), money);
    for (const int time : {ReportResultsWindow::ClientsTime, ReportResultsWindow::ProjectsTime, ReportResultsWindow::JobEventsTime})
        QCOMPARE(results->pie(time)->subtitle(), builder.totalClientTime());
    // The job event earnings pie: every event that earned, once, after its project's discount.
    Decimal earned = Decimal::fromInt(0);
    for (const QVariantMap &row : builder.pieSource()->topLevelRows(results->pie(ReportResultsWindow::JobEventsEarnings)))
        earned += decimalOf(row, u"earnings"_s);
    // Positive earnings less discounts are 197.5 + 207 + 200 = 604.5. Tax and the payment of 50
    // belong to no slice, which is why this is not the 562.75 of the other two pies.
    Decimal expectedEarned = Decimal::fromInt(0);
    for (const Expected &each : std::as_const(m_expected))
        expectedEarned += each.positive - each.discount();
    QCOMPARE(earned, expectedEarned);
    QCOMPARE(results->pie(ReportResultsWindow::JobEventsEarnings)->subtitle(), localizedString(earned));
    for (QSplitter *splitter : results->splitters()) {
        // The minimum width matters only where pies stand side by side, so vertical splitters are
        // exempt.
        for (int i = 0; i < splitter->count(); ++i)
            QVERIFY(splitter->widget(i)->minimumWidth() >= ReportResultsWindow::MinimumPieSize || splitter->orientation() == Qt::Vertical);
    }
    // The picture is taken once the slices have stopped moving; ten seconds is the limit for each
    // pie.
    for (int i = 0; i < ReportResultsWindow::PieCount; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(!results->pie(i)->isAnimating(), 10000);
    grabLightAndDark(*results, u"reportbuilder-results"_s);

    // The totals and the summary's lines.
    const QVariantMap totals = ReportRows::totalsDictionary(builder.clientsForReport());
    QCOMPARE(makeDecimalFromNumber(totals.value(u"totalEarnings"_s)), expectedTotal());
    QCOMPARE(makeDecimalFromNumber(totals.value(u"totalTax"_s)), dec("8.25"));
    // Ten percent of the second project's 230, the only discount among the three.
    QCOMPARE(makeDecimalFromNumber(totals.value(u"totalDiscount"_s)), dec("23"));
    QCOMPARE(makeDecimalFromNumber(totals.value(u"totalExpense"_s)), dec("30"));
    // The deposit keeps its negative sign in the totals.
    QCOMPARE(makeDecimalFromNumber(totals.value(u"totalDeductions"_s)), dec("-50"));
    QCOMPARE(totals.value(u"totalTime"_s).toString(), builder.totalClientTime());
    // The summary is made when its tab is first shown, not before the pies.
    QVERIFY(!results->pdfView()->document());
    // Showing the tab is what makes the summary, so the check for no document has to come before
    // it.
    results->showSummaryTab();
    QVERIFY(results->pdfView()->document());
    QCOMPARE(results->pdfView()->document(), builder.summaryDocument());
    QVERIFY2(!builder.summary().isEmpty(), qPrintable(builder.summary().error));
    QCOMPARE(builder.summaryDocument()->status(), QPdfDocument::Status::Ready);
    // The view renders its pages on a thread of its own; the picture waits for them.
    QTest::qWait(1000);
    grabLightAndDark(*results, u"reportbuilder-summary"_s);
    const QList<QStringList> lines = linesOfWords(builder.summary().pdf);
    // Compares whole lines, so the label and its value must stand on the same line with nothing
    // else beside them.
    QVERIFY(lines.contains(QStringList{u"Total"_s, u"time"_s, builder.totalClientTime()}));
    QVERIFY(lines.contains(QStringList{u"Taxes"_s, localizedString(dec("8.25"))}));
    QVERIFY(lines.contains(QStringList{u"Total"_s, money}));
    // Each event on a line of its own, once.
    for (const QString &name : std::as_const(m_eventNames)) {
        // "Build" is the group and not an event with an amount, so it is left out of this count.
        if (name == u"Build"_s)
            continue;
        // Matches whole words and respects case, so "Design" and "design" count as two events with
        // one line each.
        const auto count = std::count_if(lines.cbegin(), lines.cend(), [&name](const QStringList &line) { return line.contains(name); });
        QVERIFY2(count == 1, qPrintable(name));
    }

    // The records, as a spreadsheet reads them: each client's net as its projects'.
    QTemporaryDir dir;
    // Given without an extension; the file is read back below with the .txt the export adds.
    const QString path = dir.filePath(u"records"_s);
    FileExport::setChooser([&path](QWidget *, const QString &, const QString &, const QString &) { return path; });
    // The first flag chooses the summary's text; with it off, the other three choose the records
    // of clients, projects and job events.
    QVERIFY(builder.exportTextToFile({false, true, true, true}));
    const QList<QStringList> rows = csvRows(path + u".txt"_s);
    QStringList clientNets;
    QStringList projectNets;
    // The export writes a heading row before each record, so a row is known by the first cell of
    // the one above it. That is why the loop starts at 1. The net stands in column 8 of a client
    // and column 10 of a project, counted from 0.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        if (rows.at(i - 1).value(0) == u"Client Name"_s)
            clientNets.append(rows.at(i).value(8));
        if (rows.at(i - 1).value(0) == u"Project Name"_s)
            projectNets.append(rows.at(i).value(10));
    }
    QStringList expectedNets;
    for (const Expected &expected : std::as_const(m_expected))
        expectedNets.append(plainDecimalText(expected.total()));
    // Exact texts are compared, without currency signs or grouping, since the file is meant for a
    // spreadsheet.
    QCOMPARE(clientNets, expectedNets);
    QCOMPARE(projectNets, expectedNets);
    QVERIFY(m_alerts.titles.isEmpty());
}

// Merged rows make the pies; the summary and the records still list every event once.
void TestReportsBuilder::consolidationKeepsTheSummaryWhole()
{
    ReportsBuilderController &builder = openAll();
    QVERIFY(builder.generateReport());
    // Both are kept from before the box is clicked, as the reference for what merging may and may
    // not change.
    const qsizetype separate = builder.jobEventReportValues().size();
    const QString summary = builder.summary().text;
    builder.resultsWindow()->consolidateBox()->click();
    QVERIFY(builder.consolidates());
    QVERIFY(builder.sheet()->consolidates());
    const ReportRows::JobEventRowLevel merged = builder.jobEventReportValues();
    // Just one pair merges, "Design" of the first client and "design" of the third, so the list
    // becomes one row shorter. The merged row keeps the first spelling.
    QCOMPARE(merged.size(), separate - 1);
    const auto design = std::find_if(merged.cbegin(), merged.cend(), [](const JobEventReportRow &row) { return row.name == u"Design"_s; });
    QVERIFY(design != merged.cend());
    const QVariantMap shown = design->dictionary();
    // 5400 + 2700 seconds are 8100, or 2:15, and the earnings below are 60 + 30 = 90.
    QCOMPARE(decimalOf(shown, u"totalTimeValue"_s), Decimal::fromInt(8100));
    QCOMPARE(shown.value(u"timeAsString"_s).toString(), u"2:15"_s);
    QCOMPARE(shown.value(u"timeInfo"_s).toString(), u"Design\n2:15"_s);
    QCOMPARE(decimalOf(shown, u"earnings"_s), dec("90"));
    QCOMPARE(ReportRows::sum(merged, ReportRows::Pie::Earnings),
             ReportRows::sum(ReportRows::jobEventRows(builder.clientsForReport()), ReportRows::Pie::Earnings));
    // The lower-case "design" has gone from the merged rows but must still be in the summary,
    // which is made from the separate events.
    QCOMPARE(builder.summary().text, summary);
    QVERIFY(summary.contains(u"design"_s));
    QTRY_COMPARE(builder.resultsWindow()->pie(ReportResultsWindow::JobEventsTime)->subtitle(), builder.totalClientTime());
}

// The pies come without the events; the summary asks the service for them when it is first
// made, so it lists the events as they are then, with totals of its own that agree with
// them. Without every client's answer it makes no summary, says why, and asks again when
// next needed.
void TestReportsBuilder::summaryAsksForTheEvents()
{
    ReportsBuilderController &builder = openAll();
    QVERIFY(builder.generateReport());
    // Shows that the report came without events, so an event found in the summary later can only
    // have been fetched for it.
    for (const auto &client : builder.clientsForReport()) {
        for (const auto &project : client->projectSpecs())
            QVERIFY(project->jobEvents().isEmpty());
    }
    const Decimal piesTotal = makeDecimalFromNumber(ReportRows::totalsDictionary(builder.clientsForReport()).value(u"totalEarnings"_s));
    QCOMPARE(piesTotal, expectedTotal());
    // A fee added to the first client's project after the pies were made.
    const auto branding = builder.clientsForReport().constFirst()->projectSpecs().constFirst();
    // Goes straight to the service, past the builder, which is not told that the project has
    // changed.
    QVERIFY(NetClientController::sharedInstance().gateway().insertJobEventOfTypeOnServer(
        JobEventGroupSpec::FlatRateType, {{u"jobEventName"_s, u"Rush"_s}, {u"jobEventRate"_s, 25.0}}, QString(), branding->uniqueIdentifier()));
    // The first use of the summary in this test, and so the moment when the events are asked for.
    QVERIFY2(!builder.summary().isEmpty(), qPrintable(builder.summary().error));
    const QList<QStringList> lines = linesOfWords(builder.summary().pdf);
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QStringList &line) { return line.contains(u"Rush"_s); }));
    // 562.75 + 25 = 587.75: the summary adds up the events it has just fetched and does not take
    // over the total of the pies.
    QVERIFY(lines.contains(QStringList{u"Total"_s, localizedString(expectedTotal() + Decimal::fromInt(25))}));
    // The pies stay as they were made.
    QCOMPARE(makeDecimalFromNumber(ReportRows::totalsDictionary(builder.clientsForReport()).value(u"totalEarnings"_s)), piesTotal);

    // Another report, then the service is gone before its summary is made.
    QVERIFY(builder.sheet()->canMakeReport());
    // Starts a new report whose summary has not been made yet. Without this the summary from above
    // would still be at hand and the service would not be asked.
    builder.processClientsForTextReport();
    // From here on no client can answer the builder, which is the failure the rest of the test
    // looks at.
    NetClientController::resetSharedInstance();
    ReportResultsWindow *results = builder.resultsWindow();
    results->showSummaryTab();
    QVERIFY(builder.summary().isEmpty());
    QCOMPARE(builder.summary().error, u"The summary cannot be made: the data service did not send every client of the report. Generate the report again."_s);
    // isVisibleTo() asks whether the message would show with its window shown, so the answer does
    // not depend on the window itself being on screen.
    QVERIFY(results->summaryError()->isVisibleTo(results));
    QVERIFY(!results->printButton()->isEnabled());
    QVERIFY(!results->exportPDFButton()->isEnabled());
    // The disabled buttons are not the only guard: called directly, the export has to refuse as
    // well.
    QVERIFY(!builder.exportPDF());
    grabLightAndDark(*results, u"reportbuilder-summary-unanswered"_s);
}

// Restricted to a range before any work, the report keeps its clients and projects and
// lists no events; unrestricted, it lists them all.
void TestReportsBuilder::dateRange()
{
    ReportsBuilderController &builder = openAll();
    ReportBuilderSheet *sheet = builder.sheet();
    sheet->restrictBox()->setChecked(true);
    // The range lies in 2001, long before the events, which the test has only just inserted.
    sheet->startField()->setDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    sheet->endField()->setDateTime(QDateTime(QDate(2001, 12, 31), QTime(23, 59)));
    QVERIFY(sheet->restrictsByDate());
    QVERIFY(builder.generateReport());
    // A client without events in the range keeps its row, with no time and therefore no slice in
    // the pie.
    QCOMPARE(builder.clientReportValues().size(), m_clients.size());
    QVERIFY(builder.jobEventReportValues().isEmpty());
    QCOMPARE(builder.totalClientTime(), u"0:00"_s);
    QTRY_COMPARE(builder.resultsWindow()->pie(ReportResultsWindow::ClientsEarnings)->sliceCount(), 0);

    openAll();
    // The sheet is the same one as before, so the restriction is taken off by hand before the
    // second report.
    sheet->restrictBox()->setChecked(false);
    QVERIFY(builder.generateReport());
    QCOMPARE(builder.totalClientTime(), ReportRows::timeText(Decimal::fromInt(expectedSeconds())));
}

// The limits the user sets are kept and cut the job event pies at once, the rest under
// "Others", which opens onto them.
void TestReportsBuilder::sliceLimits()
{
    ReportsBuilderController &builder = openAll();
    QVERIFY(builder.generateReport());
    ReportResultsWindow *results = builder.resultsWindow();
    ZYRPieGraphContainerView *earnings = results->pie(ReportResultsWindow::JobEventsEarnings);
    // Eight of the eleven events have positive earnings. The deposit is negative, while the
    // meeting and the group are zero, and none of these gets a slice.
    QTRY_COMPARE(earnings->sliceCount(), 8);
    results->earningsSlicesField()->setValue(3);
    // The field writes the limit to the settings at once, which is also why cleanup() removes the
    // key.
    QCOMPARE(Defaults::standard().integerForKey(ReportPieSource::EarningsSlicesKey), 3);
    // The limit counts ordinary slices only: three of them and "Others" make four, with 8 - 3 = 5
    // events under the last.
    QTRY_COMPARE(earnings->sliceCount(), 4);
    const QList<QVariantMap> shown = builder.pieSource()->topLevelRows(earnings);
    QCOMPARE(shown.last().value(u"name"_s).toString(), u"Others"_s);
    const auto rest = shown.last().value(ReportRows::OthersChildrenKey).value<ReportRows::OthersChildren>();
    QCOMPARE(rest.size(), 5);
    // "Others" opens onto its rows, each in the colour of its place among the job events.
    ReportPieSource *source = builder.pieSource();
    // An invalid item stands for the top level, and "Others" is always its last row, here at index
    // 3. The variant returned is then passed back as the parent to reach its children.
    const QVariant others = source->graphContainerViewChildAtIndex(earnings, int(shown.size()) - 1, QVariant());
    QCOMPARE(source->graphContainerViewNumberOfChildrenOfItem(earnings, others), 5);
    const ReportRows::JobEventRowLevel &level = builder.jobEventReportValues();
    for (int i = 0; i < 5; ++i) {
        const QVariantMap child = source->graphContainerViewChildAtIndex(earnings, i, others).toMap();
        QCOMPARE(child.value(u"name"_s).toString(), rest.at(i).name);
        // The place in the level is found by name, earnings and start date together, so that a row
        // is not mistaken for another that merely shares its name.
        const auto place = std::find_if(level.cbegin(), level.cend(), [&](const JobEventReportRow &row) {
            return row.name == rest.at(i).name && row.earnings == rest.at(i).earnings && row.startDate == rest.at(i).startDate;
        });
        QVERIFY(place != level.cend());
        // The colour goes by the place among all job events and not by i, so opening "Others" does
        // not recolour its rows.
        QCOMPARE(child.value(u"color"_s).value<QColor>(), rainbowColorAt(int(std::distance(level.cbegin(), place))));
    }
    // The slices together are still what every event earned.
    Decimal total = Decimal::fromInt(0);
    for (const QVariantMap &row : shown)
        total += decimalOf(row, u"earnings"_s);
    Decimal earned = Decimal::fromInt(0);
    for (const Expected &each : std::as_const(m_expected))
        earned += each.positive - each.discount();
    // Cutting the pie moves earnings into "Others" without losing any: the slices still add up to
    // 604.5, and the header keeps showing that sum.
    QCOMPARE(total, earned);
    QCOMPARE(earnings->subtitle(), localizedString(earned));
    // The time pie keeps its own limit.
    QCOMPARE(builder.pieSource()->topLevelRows(results->pie(ReportResultsWindow::JobEventsTime)).size(), 4);
    results->earningsSlicesField()->setValue(ReportRows::DefaultSliceLimit);
}

// The pop-up lists the report templates and keeps the choice by identifier; without any,
// the default report template makes the summary.
void TestReportsBuilder::templates()
{
    ReportsBuilderController &builder = openAll();
    QComboBox *popUp = builder.resultsWindow()->templatePopUp();
    QCOMPARE(popUp->itemText(0), u"Default Report Template"_s);
    QCOMPARE(popUp->itemText(popUp->count() - 1), u"Show Templates..."_s);
    QVERIFY(builder.generateReport());
    QVERIFY(builder.summary().text.contains(u"REPORT"_s));

    const auto plain = ReportSummary::defaultReportTemplate();
    plain->setName(u"Plain"_s);
    // The part between the BEGIN and END marks is repeated for each client, while the total after
    // it appears once.
    plain->setRTFData(QByteArray("{\\rtf1\\ansi Plain <$BEGIN CLIENT LINE><CLIENT NAME> <$END CLIENT LINE>total <SUM TOTAL>\\par}"));
    auto brief = ReportSummary::defaultReportTemplate();
    brief->setName(u"Brief"_s);
    brief->setRTFData(QByteArray("{\\rtf1\\ansi Brief <$BEGIN CLIENT LINE><CLIENT NAME> <$END CLIENT LINE>total <SUM TOTAL>\\par}"));
    const auto invoice = JUVTemplate::create();
    invoice->loadDefaultTemplate();
    TemplatesWindowController &library = TemplatesWindowController::sharedTemplatesController();
    // The invoice comes first in the library, yet "Plain" is first in the pop-up: positions in the
    // two lists differ and must not be used for each other.
    library.setTemplates(QList<std::shared_ptr<JUVTemplate>>{invoice, plain});
    QCOMPARE(popUp->count(), 3);
    QCOMPARE(popUp->itemText(0), u"Plain"_s);
    QCOMPARE(builder.currentTemplate(), plain);
    // A template ahead of the chosen one leaves the choice where it was.
    library.insertObjectInTemplatesAtIndex(brief, 0);
    // "Brief" now stands ahead of "Plain". A choice kept by index would have moved on to it.
    QCOMPARE(builder.currentTemplate(), plain);
    QCOMPARE(popUp->currentText(), u"Plain"_s);
    // Show Templates opens the library and keeps the choice.
    int shown = 0;
    // Registers a counter in place of the real library window. It captures a local variable, so
    // the entry is emptied at the end of the test.
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::ShowTemplates, [&shown] { ++shown; });
    const QString before = builder.summary().text;
    // Sends the signal a user's choice would send, with the index of the last entry. The pop-up
    // has to take it as a command and go back to the chosen template.
    popUp->activated(popUp->count() - 1);
    QCOMPARE(shown, 1);
    QCOMPARE(popUp->currentText(), u"Plain"_s);
    QCOMPARE(builder.summary().text, before);
    // Choosing a template makes the summary again.
    const int briefIndex = popUp->findText(u"Brief"_s);
    popUp->setCurrentIndex(briefIndex);
    // Setting the index from code does not send activated(), which Qt reserves for a choice by the
    // user, so the test sends it itself.
    popUp->activated(briefIndex);
    QCOMPARE(builder.currentTemplate(), brief);
    // The repeated part begins with the first client, so its name follows the template's first
    // word directly.
    QVERIFY(builder.summary().text.startsWith(u"Brief Okafor"_s));
    QVERIFY(builder.summary().text.contains(u"total "_s + localizedString(expectedTotal())));
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::ShowTemplates, {});
}

// An HTML report template is filled and laid out by the page host, as documents are.
void TestReportsBuilder::htmlTemplate()
{
    auto web = JUVTemplate::create();
    web->setTemplateType(JUVTemplate::ReportType);
    web->setTemplateFormat(JUVTemplate::HTMLFormat);
    web->setName(u"Web"_s);
    web->setHTMLString(u"<html><body style=\"background:#fff\"><h1>Web report</h1>"
                       "<$BEGIN CLIENT LINE><p>Client <CLIENT NAME></p><$END CLIENT LINE>"
                       "<p>Total <SUM TOTAL></p><p>Time <SUM TIME></p></body></html>"_s);
    // Set before the results window is used. As the only template in the library, it becomes the
    // current one without being chosen.
    TemplatesWindowController::sharedTemplatesController().setTemplates(QList<std::shared_ptr<JUVTemplate>>{web});
    ReportsBuilderController &builder = openAll();
    QCOMPARE(builder.currentTemplate(), web);
    QVERIFY(builder.generateReport());
    QVERIFY2(!builder.summary().isEmpty(), qPrintable(builder.summary().error));
    const QList<QStringList> lines = linesOfWords(builder.summary().pdf);
    QVERIFY(lines.contains(QStringList{u"Web"_s, u"report"_s}));
    // The marked paragraph must come out once for each client, with its words on a line of their
    // own.
    for (const auto &client : std::as_const(m_clients))
        QVERIFY(lines.contains(QStringList{u"Client"_s, client->clientName()}));
    QVERIFY(lines.contains(QStringList{u"Total"_s, localizedString(expectedTotal())}));
    QVERIFY(lines.contains(QStringList{u"Time"_s, builder.totalClientTime()}));
}

void TestReportsBuilder::exports()
{
    ReportsBuilderController &builder = openAll();
    // No summary yet: nothing to print or export as PDF.
    QVERIFY(!builder.exportPDF());
    QVERIFY(!builder.resultsWindow()->printButton()->isEnabled());
    QVERIFY(builder.generateReport());

    QTemporaryDir dir;
    QString typed;
    // Reads typed at the time of the call, so each export below goes to whatever path was assigned
    // last.
    FileExport::setChooser([&typed](QWidget *, const QString &, const QString &, const QString &) { return typed; });
    // The extension is added only when missing.
    typed = dir.filePath(u"report.txt"_s);
    // Default options write the summary's text, not the records.
    QVERIFY(builder.exportTextToFile({}));
    QFile summary(typed);
    QVERIFY(summary.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(summary.readAll()), builder.summary().text);
    QVERIFY(!QFile::exists(typed + u".txt"_s));
    typed = dir.filePath(u"report"_s);
    QVERIFY(builder.exportPDF());
    // The export turns the window to the summary, so the user sees what was written.
    QCOMPARE(builder.resultsWindow()->tabs()->currentWidget()->objectName(), ReportResultsWindow::SummaryTabIdentifier);
    QFile pdf(typed + u".pdf"_s);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // The file holds the very bytes of the summary, not a second rendering.
    QCOMPARE(pdf.readAll(), builder.summary().pdf);
    // A failed write is told.
    typed = dir.filePath(u"missing/report.txt"_s);
    // The folder "missing" does not exist, so the file cannot be opened for writing. The export
    // must return false and show one alert, the only one so far in this test.
    QVERIFY(!builder.exportTextToFile({}));
    QCOMPARE(m_alerts.titles, QStringList{u"The File Could Not Be Saved"_s});
    // No record kind: OK stays off, and nothing is written.
    ReportExportOptions options;
    options.recordsButton()->setChecked(true);
    // The options dialog is tested on its own, apart from the builder. One ticked kind is enough
    // to bring OK back.
    for (QCheckBox *kind : {options.clientsBox(), options.projectsBox(), options.jobEventsBox()})
        kind->setChecked(false);
    QVERIFY(!options.okButton()->isEnabled());
    options.jobEventsBox()->setChecked(true);
    QVERIFY(options.okButton()->isEnabled());
    // The builder refuses an empty choice as well, so it does not depend on the dialog having
    // blocked it.
    QVERIFY(!builder.exportTextToFile({false, false, false, false}));
    // Clients and job events without projects: each client's record, then its events'.
    const QString records = builder.exportText({false, true, false, true});
    QVERIFY(records.contains(u"Event Name"_s));
    QVERIFY(!records.contains(u"Project Name"_s));

    // Printing draws every page of the summary.
    QPrinter printer(QPrinter::HighResolution);
    // Printing into a PDF file needs no printer and gives a page count to compare with the
    // summary's own.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(u"printed.pdf"_s));
    QVERIFY(builder.printSummary(printer));
    QFile printed(dir.filePath(u"printed.pdf"_s));
    QVERIFY(printed.open(QIODevice::ReadOnly));
    QCOMPARE(PdfTools::pageCount(printed.readAll()), builder.summaryDocument()->pageCount());
}

// A user the rule forbids reports gets the alert, whichever way the builder is reached.
void TestReportsBuilder::forbiddenReports()
{
    ReportsBuilderController &builder = openAll();
    // Set only after the sheet is open, so that generating is refused on a sheet that was opened
    // while reports were still allowed. The value true turns the prohibition on.
    InterfaceHooks::current().setPermissionSettings({{ReportsBuilderController::CreateReportsRule, true}});
    QVERIFY(!builder.generateReport());
    QVERIFY(builder.clientsForReport().isEmpty());
    // Closes the sheet first; otherwise the check that it is not visible after the second refusal
    // would fail on the sheet left open from before.
    builder.sheet()->reject();
    QVERIFY(!builder.openReportBuilderForClients(m_clients));
    QVERIFY(!builder.sheet()->isVisible());
    // One alert for each refusal: the first from generating, the second from opening the builder.
    QCOMPARE(m_alerts.titles, (QStringList{u"Restricted Permission"_s, u"Restricted Permission"_s}));
}

// Written out in place of QTEST_MAIN, which would create the application before anything could be
// set up.
int main(int argc, char **argv)
{
    // Qt WebEngine takes its context attribute and the page host's scheme only before the
    // application is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPageHost::registerScheme();
    QApplication app(argc, argv);
    // Declared after the application and so destroyed before it, as the widgets the test object
    // may still hold require.
    TestReportsBuilder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_reportsbuilder.moc"
