// A report of 100 clients, 10,000 projects and 200,000 job events over the in-process
// service: Generate to the six pies' rows and the totals (goal: under 1 s), beside the
// service's answer alone and the Generate Report command as a whole. Then the summary of
// one client's 2,000 events through the default report template, beside the engine's fill
// and PDF of the same template alone (goal: within 1.2x).
#include "documents/layout/JUVDataLayout.h"
#include "documents/widgets/InvoiceFill.h"
#include "foundation/contacts/AddressBook.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "model/projects/Project.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "panes/clients/ClientListController.h"
#include "reports/builder/ReportBuilderSheet.h"
#include "reports/builder/ReportResultsWindow.h"
#include "reports/builder/ReportRows.h"
#include "reports/builder/ReportSummary.h"
#include "reports/builder/ReportsBuilderController.h"
#include "transfer/clients/ClientSpec.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include "DataFolderBench.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

int clientCount()
{
    return benchCount("JUVO_BENCH_REPORT_CLIENTS", 100);
}

int projectsPerClient()
{
    return benchCount("JUVO_BENCH_REPORT_PROJECTS", 100);
}

int eventsPerProject()
{
    return benchCount("JUVO_BENCH_REPORT_EVENTS", 20);
}

struct Served
{
    Served()
    {
        useDataFolder(root);
        // Timed events and flat fees, some names shared, so consolidation has work to do.
        const QVariantMap stored
            = storedProjectOf(eventsPerProject(), [](int e) { return numberedEvent(e % 3 == 0 ? JobEventGroup::FlatRateType : JobEventGroup::TimedType, e); });
        const ContactGroup group = ClientAddressBook::book().addGroup(ClientAddressBook::GroupName);
        ClientList::sharedInstance().loadClients();
        for (int c = 0; c < clientCount(); ++c) {
            ContactCard person;
            person.lastName = u"Client %1"_s.arg(c);
            addClientWithProjects(group, person, stored, projectsPerClient(), [](int p) { return u"Project %1"_s.arg(p); });
        }
        saveDataFolder();
        ServerController::sharedInstance().setupSameMachineService();
        ServerController::sharedInstance().loadClientDataWhenLaunched();
        NetClientController::sharedInstance().setUpForSameMachine();
        QElapsedTimer limit;
        limit.start();
        while ((!NetClientController::sharedInstance().requestAllClients() || clients->nonGroupClients().size() < clientCount()) && limit.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The service takes in the projects it loaded while the program is idle; a user's
        // report comes after.
        const auto takingIn = [] {
            const auto &projects = Project::projectsDict();
            return std::any_of(projects.cbegin(), projects.cend(), [](const ProjectPtr &project) { return project->takingInLoaded(); });
        };
        while (takingIn() && limit.elapsed() < 240'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        builder->openReportBuilderForClients(clients->nonGroupClients());
        builder->sheet()->checkUncheckAll(true);
        builder->sheet()->reject();
    }

    // The windows go while the application is still there.
    void finish()
    {
        builder.reset();
        window.reset();
    }

    ~Served()
    {
        NetClientController::resetSharedInstance();
        ServerController::resetSharedInstance();
        emptyModelTables();
    }

    QTemporaryDir root;
    std::unique_ptr<ClientListController> clients = std::make_unique<ClientListController>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::unique_ptr<ReportsBuilderController> builder = std::make_unique<ReportsBuilderController>(window.get());
};

Served &served()
{
    static Served instance;
    return instance;
}

void BM_ServiceAnswer(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto clients = served().builder->reportClients();
        recordTime(state, u"service"_s, timer);
        state.counters["clients"] = double(clients.size());
    }
}
BENCHMARK(BM_ServiceAnswer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GenerateToPiesAndTotals(benchmark::State &state)
{
    ReportsBuilderController &builder = *served().builder;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        builder.setClientsForReport(builder.reportClients());
        benchmark::DoNotOptimize(ReportRows::totalsDictionary(builder.clientsForReport()));
        recordTime(state, u"generate"_s, timer);
        state.counters["events"] = double(builder.jobEventReportValues().size());
    }
}
BENCHMARK(BM_GenerateToPiesAndTotals)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The Generate Report button as the user presses it: the sheet's checks to the results
// window with its pies; the summary waits for its tab.
void BM_GenerateReportCommand(benchmark::State &state)
{
    ReportsBuilderController &builder = *served().builder;
    for (auto _ : state) {
        builder.sheet()->open();
        QElapsedTimer timer;
        timer.start();
        const bool made = builder.generateReport();
        recordTime(state, u"command"_s, timer);
        if (!made)
            state.SkipWithError("no report was made");
        builder.resultsWindow()->hide();
    }
}
BENCHMARK(BM_GenerateReportCommand)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// From the service's answer, taken once, to the pies' rows and the totals: the program's
// own part of Generate.
void BM_AnswerToPiesAndTotals(benchmark::State &state)
{
    ReportsBuilderController &builder = *served().builder;
    const auto clients = builder.reportClients();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        builder.setClientsForReport(clients);
        benchmark::DoNotOptimize(ReportRows::totalsDictionary(builder.clientsForReport()));
        recordTime(state, u"rows"_s, timer);
    }
}
BENCHMARK(BM_AnswerToPiesAndTotals)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The first client's report with its job events, as the summary asks for them: every one
// of its projects' events, 2,000 at the default sizes.
QList<std::shared_ptr<ClientSpec>> summaryClients()
{
    static const QList<std::shared_ptr<ClientSpec>> clients = served().builder->reportClients(NetClientGateway::ReportContent::RowsAndJobEvents);
    return {clients.constFirst()};
}

// The summary of the first client's report: its request for the events, then the default
// report template filled and made a PDF.
void BM_Summary(benchmark::State &state)
{
    ReportsBuilderController &builder = *served().builder;
    builder.openReportBuilderForClients(served().clients->nonGroupClients().mid(0, 1));
    builder.sheet()->checkUncheckAll(true);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto clients = builder.reportClients(NetClientGateway::ReportContent::RowsAndJobEvents);
        const ReportSummary summary = ReportSummary::make(nullptr, clients);
        recordTime(state, u"summary"_s, timer);
        if (summary.isEmpty())
            state.SkipWithError(qPrintable(summary.error));
        state.counters["pdf bytes"] = double(summary.pdf.size());
    }
    builder.sheet()->reject();
}
BENCHMARK(BM_Summary)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The engine alone: the loaded template's layout filled with the same client and totals,
// and its PDF.
void BM_SummaryEngineAlone(benchmark::State &state)
{
    const auto clients = summaryClients();
    const auto jobTemplate = ReportSummary::defaultReportTemplate();
    const QVariantMap totals = ReportRows::totalsDictionary(clients);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<JUVDataLayout> layout = InvoiceFill::dataLayoutFromTemplate(*jobTemplate);
        layout->setClients(clients);
        layout->setOtherInfo(totals);
        const bool filled = layout->replaceTags();
        const QByteArray pdf = layout->isHtml() ? layout->PDFDataFromWebView() : layout->PDFData();
        recordTime(state, u"engine"_s, timer);
        if (!filled || pdf.isEmpty())
            state.SkipWithError(qPrintable(layout->errorString()));
        state.counters["pdf bytes"] = double(pdf.size());
    }
}
BENCHMARK(BM_SummaryEngineAlone)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"service"_s, u"generate"_s, u"rows"_s, u"summary"_s, u"engine"_s})
            std::printf("%s: median %.2f ms, slowest %.2f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::printf("summary / engine alone: %.2f (goal at most 1.2)\n", warmMedian(u"summary"_s) / warmMedian(u"engine"_s));
        std::fflush(stdout);
        served().finish();
    });
}
