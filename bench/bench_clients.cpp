/*
 * Writes a data folder once through the model's own save methods, then times reading it back: the
 * project files alone, the clients file alone, and the clients with their projects and status.
 * fixture() builds the folder on first use, and the benchmarks share it. Each iteration calls
 * emptyModelTables() before starting its timer, so that objects loaded earlier do not stand in for
 * a read from disk. The times are recorded under names that main() looks up again to print the
 * ratios.
 */
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/JUVPayment.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>

#include "DataFolderBench.h"
#include "ManualTiming.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

// A data folder of 500 clients (JUVO_BENCH_CLIENTS sets another count), each with 20
// projects of 10 job events, 50 archived documents (45 invoices, 5 estimates) and 10
// payments: the time to load the clients file and compute every client's balance and
// status, next to loading the same project files alone.
namespace {

// With 500 clients these give 10,000 projects, 100,000 job events, 25,000 documents and 5,000
// payments.
constexpr int ProjectsPerClient = 20;
constexpr int EventsPerProject = 10;
constexpr int DocumentsPerClient = 50;
constexpr int PaymentsPerClient = 10;

int clientCount()
{
    return benchCount("JUVO_BENCH_CLIENTS", 500);
}

// Fills the folder in its constructor and keeps the project identifiers for the benchmark that
// loads projects without their clients. The QTemporaryDir removes the folder when the fixture is
// destroyed.
struct DataFolderFixture
{
    QTemporaryDir root;
    QStringList projectIdentifiers;

    DataFolderFixture()
    {
        // Has to come before any path is asked for or any file is loaded or written, so that the
        // whole fixture lands in the temporary folder.
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        QDir().mkpath(Project::projectSavePath());
        const QDateTime start(QDate(2009, 1, 5), QTime(9, 0));
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        for (int c = 0; c < clientCount(); ++c) {
            auto client = std::make_shared<Client>();
            client->setLastName(u"Client %1"_s.arg(c));
            for (int p = 0; p < ProjectsPerClient; ++p) {
                Project project;
                project.setProjectName(u"Project %1"_s.arg(p));
                project.setClientIdentifier(client->uniqueIdentifier());
                for (int e = 0; e < EventsPerProject; ++e) {
                    JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
                    event->setJobEventName(u"Task %1"_s.arg(e));
                    event->setJobEventRate(25.0 + e);
                    // Events 0, 4 and 8 of each project are paid, the other seven unbilled.
                    event->setJobEventPaid(e % 4 == 0 ? JobEventGroup::Paid : JobEventGroup::Unbilled);
                    project.insertInJobEvents(event, e);
                }
                project.writeProjectToDisk();
                // The project object ends with this pass of the loop; the client and the fixture
                // keep just its identifier, and the benchmarks read the project back from its
                // file.
                client->insertInProjectIds(project.uniqueIdentifier(), p);
                projectIdentifiers.append(project.uniqueIdentifier());
            }
            for (int d = 0; d < DocumentsPerClient; ++d) {
                ArchivedInvoice document;
                // The amount varies by document and by client: document 10 of client 3 is 100 + 10
                // + 0.75 = 110.75.
                document.setInvoiceAmount(100.0 + d + 0.25 * c);
                document.setDate(start.addDays(d * 3));
                document.setDueDate(start.addDays(d * 3 + 30));
                document.setIsEstimate(d % 10 == 9);
                // Documents 0, 3, 6 up to 48 are open, 17 of the 50. Two of those, 9 and 39, are
                // estimates, which leaves 15 open invoices.
                document.setStatus(d % 3 == 0 ? ArchivedInvoice::Open : ArchivedInvoice::Paid);
                document.setClientIdentifier(client->uniqueIdentifier());
                document.writeToDisk();
                client->insertInInvoiceIds(document.uniqueIdentifier(), d);
            }
            for (int p = 0; p < PaymentsPerClient; ++p) {
                auto payment = std::make_shared<JUVPayment>();
                // Payments carry negative amounts, from -90.50 to -99.50 for each client.
                payment->setAmount(Decimal::fromString(u"-%1.50"_s.arg(90 + p)));
                payment->setDateReceived(start.addDays(p * 15 + 1));
                client->insertObjectInPaymentsAtIndex(payment, p);
            }
            client->writePaymentsToDisk();
            // Comes after the documents and payments have been added and before the list is
            // written, so the status is worked out from the full set.
            client->updateClientStatus();
            list.insertInClients(client, -1);
        }
        list.writeToDisk();
        // Drops the objects made while writing, so they do not stay in memory beside the ones the
        // benchmarks load.
        emptyModelTables();
    }
};

DataFolderFixture &fixture()
{
    // A function static is constructed on the first call and only then, so whichever benchmark
    // runs first pays for writing the folder. The benchmarks call fixture() ahead of their loops
    // to keep that cost out of the timing.
    static DataFolderFixture folder;
    return folder;
}

void BM_LoadProjectFilesAlone(benchmark::State &state)
{
    const QStringList &identifiers = fixture().projectIdentifiers;
    for (auto _ : state) {
        emptyModelTables();
        QElapsedTimer timer;
        timer.start();
        // The identifiers come from the fixture, so no clients file is needed to find the
        // projects.
        for (const QString &identifier : identifiers)
            benchmark::DoNotOptimize(Project::projectForId(identifier));
        recordTime(state, u"projects"_s, timer);
    }
    state.counters["projects"] = double(Project::projectsDict().size());
}

void BM_LoadClientsFile(benchmark::State &state)
{
    fixture();
    for (auto _ : state) {
        emptyModelTables();
        QElapsedTimer timer;
        timer.start();
        ClientList::sharedInstance().loadClients();
        recordTime(state, u"clients file"_s, timer);
    }
    state.counters["clients"] = double(ClientList::sharedInstance().realClients().size());
}

void BM_LoadClientsWithBalanceAndStatus(benchmark::State &state)
{
    fixture();
    qint64 documents = 0;
    for (auto _ : state) {
        emptyModelTables();
        QElapsedTimer timer;
        timer.start();
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        for (const ClientPtr &client : list.realClients()) {
            client->loadProjects();
            client->updateClientStatus();
        }
        recordTime(state, u"clients with status"_s, timer);
        // Taken after the time is recorded, and before another iteration could empty the table
        // again.
        documents = ArchivedInvoice::archivedInvoices().size();
    }
    state.counters["documents"] = double(documents);
}

// One iteration each, as a single pass already goes through the whole folder.
BENCHMARK(BM_LoadProjectFilesAlone)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadClientsFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadClientsWithBalanceAndStatus)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    runBenchmarksAtHome(argc, argv, emptyModelTables);
    const QMap<QString, double> &measured = measuredSeconds();
    const double projects = measured.value(u"projects"_s);
    // A missing name yields 0, so when a filter leaves out the projects benchmark nothing is
    // printed and nothing is divided by zero. With 2 s for the projects and 3 s for the clients
    // with status, the line reads 1.50 x.
    if (projects > 0) {
        for (const QString &name : {u"clients file"_s, u"clients with status"_s}) {
            if (measured.contains(name))
                std::printf("%s: %.2f x loading the project files alone\n", qPrintable(name), measured[name] / projects);
        }
    }
    return 0;
}
