/*
 * Measures how soon the server's client outline is on view, first when its window is made and then
 * after an edit arrives from a connected client. Both benchmarks work on one stored list, which
 * has to be filled before a window is made over it. Painting is forced by grabbing the view, so a
 * measurement ends with a finished picture and not with a paint event still queued.
 */
#include "app/server/ClientListController_Server.h"
#include "app/server/ServerClientOutlineModel.h"
#include "controls/lists/Server_ClientsTableView.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientGroup.h"
#include "model/clients/ClientList.h"
#include "network/service/ServerController.h"
#include "network/wire/NetClientProtocal.h"
#include "network/wire/NetServerProtocal.h"
#include "network/wire/NetTrustQuestion.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>

#include "ManualTiming.h"
#include "NetBenchSupport.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

// The server's outline of 500 stored clients, 200 of them in 20 groups: the window made
// over the loaded list until it is painted, and a connected client's rename over loopback
// TLS until the outline is painted again. Goals: 150 ms and 50 ms.
namespace {

constexpr int Clients = 500;
constexpr int Groups = 20;
// Clients 0 to 199 go into the groups, ten to each; 200 to 499 stay outside them.
constexpr int GroupedClients = 200;

// Says yes to each new service, so the TLS connection can be made with no one there to answer.
class TrustingBench : public NetTrustQuestion
{
public:
    bool trustNewService(const Service &) const override { return true; }
};

ClientPtr benchClient(int number)
{
    auto client = std::make_shared<Client>();
    client->setUniqueIdentifier(u"client-%1"_s.arg(number));
    client->setFirstName(u"Pat"_s);
    // Padded to three digits, so number 7 is "Client 007" and names sort in number order. The
    // identifier is not padded: "client-7".
    client->setLastName(u"Client %1"_s.arg(number, 3, 10, QLatin1Char('0')));
    client->setClientAvailable(true);
    return client;
}

// The stored list, in a data folder of its own.
struct StoredClients
{
    StoredClients()
    {
        // The folder has to be set before loadClients below, which would otherwise read from
        // another place.
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        Defaults::standard().setValue(u"restrictedConnectedUsers"_s, QVariantMap{{u"Bench"_s, false}});
        QDir().mkpath(DataFolder::savePath());
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        for (int number = GroupedClients; number < Clients; ++number)
            list.insertInClients(benchClient(number), -1);
        for (int group = 0; group < Groups; ++group) {
            auto entry = std::make_shared<ClientGroup>();
            entry->setName(u"Group %1"_s.arg(group));
            // Group 3's member 4 is client 3 * 10 + 4 = 34, so the groups take consecutive tens
            // and no client is in two of them.
            for (int member = 0; member < GroupedClients / Groups; ++member)
                entry->insertObjectInChildrenAtIndex(benchClient(group * (GroupedClients / Groups) + member), member);
            list.insertInClients(entry, -1);
        }
    }

    QTemporaryDir root;
};

// Filled by whichever benchmark runs first. Both call it, since a filter on the command line may
// leave just one of them.
StoredClients &stored()
{
    static StoredClients clients;
    return clients;
}

struct ShownOutline
{
    ShownOutline()
    {
        controller.window()->resize(420, 800);
        controller.window()->show();
        // Opens the groups so that their 200 members are rows as well; the events are then
        // processed to let the window settle.
        controller.outlineView()->expandAll();
        QApplication::processEvents();
    }
    // grab() renders the viewport at once and the picture is dropped. An update() would just queue
    // the painting for later.
    void paint() { controller.outlineView()->viewport()->grab(); }

    ClientListController_Server controller{ServerController::sharedInstance(), ClientList::sharedInstance()};
};

void BM_OutlineToFirstPaint(benchmark::State &state)
{
    stored();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ShownOutline shown;
        shown.paint();
        // Recorded while the window still exists, so taking it down is not counted.
        recordTime(state, u"first paint"_s, timer);
    }
}
BENCHMARK(BM_OutlineToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConnectedClientsEditShown(benchmark::State &state)
{
    stored();
    TrustingBench trusting;
    // Has to be in place before the connection is made, and lasts until the function ends.
    const ScopedHook<NetTrustQuestion> answering(trusting);
    ServerController &service = ServerController::sharedInstance();
    // The library may call this function several times while it settles the number of iterations,
    // so the service can already be online from an earlier call.
    if (!service.isOnline() && !service.createAndSetUpServiceOnPort(freeLoopbackPort())) {
        state.SkipWithError("the service does not listen");
        return;
    }
    std::unique_ptr<NetClientConnection> connection = connectOverTls(service);
    if (!connection) {
        state.SkipWithError("no connection");
        return;
    }
    NetServerProxy server(connection.get());
    // A call that fails counts the same as a refusal.
    if (!server.registerConnectedClient(benchRegistration(u"bench"_s)).valueOr(false)) {
        state.SkipWithError("not registered");
        return;
    }
    ShownOutline shown;
    // Painted once before the loop, so the first edit does not carry the cost of the first paint.
    shown.paint();
    int edit = 0;
    for (auto _ : state) {
        const QString name = u"Renamed %1"_s.arg(++edit);
        QElapsedTimer timer;
        timer.start();
        // The targets go round clients 200 to 299, all outside the groups: edit 1 renames
        // client-201, edit 100 client-200, and edit 101 client-201 again under a new name.
        server.clientWithId(u"client-%1"_s.arg(GroupedClients + edit % 100), name, u"lastName"_s, u"bench"_s);
        shown.paint();
        recordTime(state, u"edit shown"_s, timer);
    }
}
BENCHMARK(BM_ConnectedClientsEditShown)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Runs after the benchmarks, which share these objects: the service goes first, then the list,
    // then the clients themselves.
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        ServerController::resetSharedInstance();
        ClientList::resetSharedInstance();
        Client::removeAllClients();
    });
    return 0;
}
