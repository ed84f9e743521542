// A report of 100 clients, 10,000 projects and 200,000 job events over the in-process
// service: Generate to the six pies' rows and the totals (goal: under 1 s), beside the
// service's answer alone.
#include "foundation/contacts/AddressBook.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientList.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "panes/clients/ClientListController.h"
#include "reports/builder/ReportBuilderSheet.h"
#include "reports/builder/ReportRows.h"
#include "reports/builder/ReportsBuilderController.h"
#include "transfer/clients/ClientSpec.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include "DataFolderBench.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"service"_s, u"generate"_s})
            std::printf("%s: median %.2f ms, slowest %.2f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::fflush(stdout);
        served().finish();
    });
}
