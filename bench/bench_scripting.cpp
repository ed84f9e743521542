/*
 * Prices the scripting layer by timing each kind of work twice, through scripting and one layer
 * below it. The benchmarks share one Setup, made on first use, which holds the service, the lists
 * and the identifiers of the client, project and job event they work on. The same process is
 * service and caller, so waiting means running the event loop, never blocking. The two bus
 * benchmarks send real messages; the others call the gateway or an adaptor directly and can run
 * without a bus.
 */
#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientKeys.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "panes/clients/ClientListController.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/projects/ProjectListController.h"
#include "scripting/ClientAdaptor.h"
#include "scripting/JobEventAdaptor.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptingService.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// Scripting over the in-process service: a property read on the session bus beside the
// bus's own Ping of the same service (goal: within 2x), the Projects of a client with 1,000
// projects beside the gateway's projectSpecsForClientWithId alone (1.2x), and 1,000 renames
// by a script beside the same edits sent by the gateway (1.2x). Run it under
// dbus-run-session; without a session bus the bus benchmarks report an error.
namespace {

// Also the size that both project listings are checked against, so a short answer is reported as
// an error and not as a fast time.
constexpr int ProjectCount = 1000;
constexpr int RenameCount = 1000;

// Tests the condition before each turn of the event loop and gives up after 60 seconds with false.
// The condition is called again on each turn, so one that sends a request may send it many times.
bool spinUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(60'000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The client's lists over the in-process service of a new data folder: one client with
// 1,000 projects, the first shown with one timed job event.
struct Setup
{
    QTemporaryDir root;
    std::unique_ptr<ClientListController> clients;
    std::unique_ptr<ProjectListController> projects;
    std::unique_ptr<JobEventListController> jobEvents;
    std::unique_ptr<ScriptingService> service;
    QString client;
    QString project;
    QString jobEvent;
    // Separate from ready: with no session bus the service can fail to start while the data is
    // complete, and the benchmarks that need no bus still run.
    bool onBus = false;
    // Set as the last step. Each early return in the constructor leaves it false, and leaves
    // service null, so it has to be checked before service is dereferenced.
    bool ready = false;

    Setup()
    {
        // Both locations point into the temporary directory before the service loads its data, so
        // the run starts from an empty folder and leaves the user's own data alone.
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, QDir(root.path()).filePath(u"Contacts"_s));
        clients = std::make_unique<ClientListController>();
        projects = std::make_unique<ProjectListController>();
        jobEvents = std::make_unique<JobEventListController>();
        ServerController::sharedInstance().setupSameMachineService();
        ServerController::sharedInstance().loadClientDataWhenLaunched();
        NetClientController &connection = NetClientController::sharedInstance();
        // The request is repeated on each turn until it is accepted and the list has something to
        // show.
        if (!connection.setUpForSameMachine() || !spinUntil([&] { return connection.requestAllClients() && !clients->clients().isEmpty(); }))
            return;
        const NetClientGateway gateway = connection.gateway();
        gateway.createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Bench"_s}});
        if (!spinUntil([&] { return !clients->nonGroupClients().isEmpty(); }))
            return;
        // Relies on the folder being new: the first client outside a group is taken to be the one
        // just created.
        client = clients->nonGroupClients().first()->uniqueIdentifier();
        for (int i = 0; i < ProjectCount; ++i) {
            ProjectSpec fresh;
            fresh.setClientIdentifier(client);
            if (!gateway.insertProjectOnServer(fresh, client, -1))
                return;
            // The first project's identifier is kept; the job event goes into that project, and
            // its name is what the bus benchmark reads.
            if (i == 0)
                project = fresh.uniqueIdentifier();
        }
        // The project is made current before its event is inserted, because the wait below looks
        // for the event through the job event list.
        jobEvents->setCurrentProject(gateway.projectForProjectWithId(project), true);
        // An identifier chosen here lets the wait, and later the renames, name the event without
        // asking the service for it.
        jobEvent = u"bench-event"_s;
        if (!gateway.insertJobEventOfTypeOnServer(0, {{u"jobEventName"_s, u"Design"_s}, {u"uniqueIdentifier"_s, jobEvent}}, {}, project)
            || !spinUntil([&] { return JobEventListController::jobEventSpecForId(jobEvent) != nullptr; }))
            return;
        service = std::make_unique<ScriptingService>(QDBusConnection::sessionBus());
        onBus = service->start(false);
        ready = true;
    }
};

Setup &setup()
{
    // Never deleted, so its controllers and service are not destroyed at exit, after the
    // application they depend on.
    static Setup *made = new Setup;
    return *made;
}

// A script's connection of its own, so that its calls travel through the bus daemon.
QDBusConnection caller()
{
    static const QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"bench-script"_s);
    return connection;
}

// Sends one message at a time and waits for its reply, so the figure is the latency of a full
// round trip and not a throughput. Ping and the property read share this loop, which keeps their
// ratio down to what the two calls themselves cost.
void busCall(benchmark::State &state, const QDBusMessage &message)
{
    Setup &s = setup();
    if (!s.ready || !s.onBus) {
        state.SkipWithError("no session bus or no service");
        return;
    }
    for (auto _ : state) {
        // This process answers the call: its event loop runs until the reply is in.
        QDBusPendingCall pending = caller().asyncCall(message);
        // These flags do not wait for events, so the loop spins and no sleep is added to the time.
        // Blocking on the pending call would stop the event loop that has to produce the answer.
        while (!pending.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (pending.isError()) {
            state.SkipWithError(qPrintable(pending.error().message()));
            return;
        }
    }
}

void BM_BusPing(benchmark::State &state)
{
    // Ping belongs to the standard Peer interface and carries no data either way, which makes it
    // the floor for any call to this service.
    busCall(state, QDBusMessage::createMethodCall(ScriptingService::ServiceName, u"/com/zyrsoftware/Juvo"_s, u"org.freedesktop.DBus.Peer"_s, u"Ping"_s));
}
BENCHMARK(BM_BusPing)->Unit(benchmark::kMicrosecond);

void BM_ProjectNameRead(benchmark::State &state)
{
    Setup &s = setup();
    // service is null if the setup stopped early. The empty path that then stands in is never
    // sent, because busCall checks ready first.
    QDBusMessage get = QDBusMessage::createMethodCall(ScriptingService::ServiceName,
                                                      s.service ? s.service->path(ScriptingService::Kind::Project, s.project).path() : QString(),
                                                      ScriptingService::PropertiesInterface, u"Get"_s);
    // The standard Get takes the interface name first and the property name second.
    get << u"com.zyrsoftware.Juvo.Project"_s << u"ProjectName"_s;
    busCall(state, get);
}
BENCHMARK(BM_ProjectNameRead)->Unit(benchmark::kMicrosecond);

void BM_GatewayProjects(benchmark::State &state)
{
    Setup &s = setup();
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    for (auto _ : state) {
        // The answer may be absent, so it is tested before its size is read.
        const auto projects = gateway.projectSpecsForClientWithId(s.client);
        if (!projects || projects->size() != ProjectCount) {
            state.SkipWithError("the service did not list the projects");
            return;
        }
    }
}
BENCHMARK(BM_GatewayProjects)->Unit(benchmark::kMillisecond);

void BM_ScriptProjects(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ready) {
        state.SkipWithError("no service");
        return;
    }
    // The object and its adaptor are made outside the loop, and projects() is called directly, so
    // the time holds the adaptor's work and no bus traffic.
    ScriptObject object(*s.service, s.client);
    ClientAdaptor adaptor(&object);
    for (auto _ : state) {
        if (adaptor.projects().size() != ProjectCount) {
            state.SkipWithError("the script did not list the projects");
            return;
        }
    }
}
BENCHMARK(BM_ScriptProjects)->Unit(benchmark::kMillisecond);

void BM_GatewayRenames(benchmark::State &state)
{
    Setup &s = setup();
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    for (auto _ : state) {
        // One iteration is 1,000 renames, so a shown 2 ms means 2 µs each. Each name differs from
        // the one before it, also where "Name 999" is followed by "Name 0" of the next iteration,
        // so no rename sets the name the event already has.
        for (int i = 0; i < RenameCount; ++i)
            gateway.jobEventWithId(s.jobEvent, {}, s.project, u"Name %1"_s.arg(i), u"jobEventName"_s);
    }
}
BENCHMARK(BM_GatewayRenames)->Unit(benchmark::kMillisecond);

void BM_ScriptRenames(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ready) {
        state.SkipWithError("no service");
        return;
    }
    ScriptObject object(*s.service, s.jobEvent);
    JobEventAdaptor adaptor(&object);
    for (auto _ : state) {
        // The same count on the same event as the gateway's renames, so the two times can be
        // divided directly. The other prefix makes the first rename a real change too.
        for (int i = 0; i < RenameCount; ++i)
            adaptor.setJobEventName(u"Script name %1"_s.arg(i));
    }
}
BENCHMARK(BM_ScriptRenames)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set before the application is made, as Qt reads it then. A platform that is already given is
    // kept, so the run can be watched on a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv);
}
