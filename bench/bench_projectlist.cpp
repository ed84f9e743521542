#include "controls/lists/ProjectsTableView.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/AllClient.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "network/wire/NetTrustQuestion.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectListController.h"
#include "panes/projects/ProjectListModel.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectFilter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWidget>

#include "LargeDataFolder.h"
#include "ManualTiming.h"
#include "NetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

// The project list of All Clients over the in-process service of the large data folder
// (200 clients, 2,000 projects): the list asked for until the table is painted, a filter
// toggle, a search keystroke and the sort by number, each until the table is painted
// again; and the list asked for over loopback TLS from the service in a process of its
// own, as a network client asks. Goals: 300 ms, 50 ms, 16 ms, 50 ms and 1 s over TLS.
namespace {

LargeDataFolder::Fixture &largeFolder()
{
    static LargeDataFolder::Fixture folder;
    return folder;
}

// The benchmark's child: the service of the data folder at `root`, as the workgroup's server
// runs it, with settings of its own.
int serve(quint16 base, const QString &root)
{
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, root);
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, QDir(root).filePath(u"Contacts"_s));
    ServerController &service = ServerController::sharedInstance();
    service.loadClientData();
    // The workgroup's administrator offers All Clients to its users; a folder's flag is off
    // until then, and the network client's list would have no All Clients row.
    if (const std::shared_ptr<AllClient> all = ClientList::sharedInstance().allClient())
        all->setClientAvailable(true, false);
    if (!service.createAndSetUpServiceOnPort(base)) {
        std::fprintf(stderr, "not listening: %s\n", qPrintable(service.serviceError()));
        return 1;
    }
    std::printf("listening %s\n", qPrintable(service.currentPort()));
    std::fflush(stdout);
    const int status = QCoreApplication::exec();
    ServerController::resetSharedInstance();
    return status;
}

// The user of the network client trusts the new service, and the network edition runs.
class TrustingUser : public NetTrustQuestion
{
public:
    bool trustNewService(const Service &) const override { return true; }
};

class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

// The service in a process of its own, started from this program over the data folder with
// its settings, caches and data under `home`, never the user's; its port, 0 when it did not
// come up.
quint16 startService(QProcess &service, const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    for (const QString &variable : {u"XDG_CONFIG_HOME"_s, u"XDG_CACHE_HOME"_s, u"XDG_DATA_HOME"_s})
        environment.insert(variable, home.path());
    service.setProcessEnvironment(environment);
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QCoreApplication::applicationFilePath(), {u"--serve"_s, QString::number(freeLoopbackPort()), largeFolder().root.path()});
    if (!service.waitForStarted())
        return 0;
    QByteArray output;
    // Loading the large folder takes the service a while, and it says more before where
    // it listens.
    QDeadlineTimer deadline(600'000);
    qsizetype at = -1;
    while ((at < 0 || output.indexOf('\n', at) < 0) && !deadline.hasExpired() && service.state() == QProcess::Running) {
        service.waitForReadyRead(1000);
        output += service.readAllStandardOutput();
        at = output.indexOf("listening ");
    }
    if (at < 0 || output.indexOf('\n', at) < 0)
        return 0;
    return output.mid(at + 10, output.indexOf('\n', at) - at - 10).toUShort();
}

struct Shown
{
    explicit Shown(bool overTls)
        : tls(overTls)
    {
        largeFolder();
        if (tls) {
            editionHook.emplace(edition);
            trustHook.emplace(trusting);
            const quint16 port = startService(service, serviceHome);
            // The user met the service and trusted its certificate, which is pinned.
            NetTrustStore trust(NetTrustStore::defaultPath());
            trust.forget(u"127.0.0.1"_s, port);
            NetClientController::sharedInstance().setPasswordPrompt([] { return QString(); });
            if (!port || !netConnectToService(u"127.0.0.1"_s, port, trust, nullptr)
                || !NetClientController::sharedInstance().createConnectionWithPort(port, u"127.0.0.1"_s))
                return;
        } else {
            ServerController::sharedInstance().setupSameMachineService();
            ServerController::sharedInstance().loadClientDataWhenLaunched();
            NetClientController::sharedInstance().setUpForSameMachine();
        }
        QElapsedTimer limit;
        limit.start();
        while ((!NetClientController::sharedInstance().requestAllClients() || clients.clients().isEmpty()) && limit.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (const ArchivablePtr &entry : clients.clients()) {
            if (const auto client = std::dynamic_pointer_cast<ClientSpec>(entry); client && client->isAllClient())
                all = client;
        }
        if (!all)
            return;
        view->resize(900, 700);
        view->show();
        QApplication::processEvents();
    }
    ~Shown()
    {
        // The panes go before the service they listen to.
        delete view;
        projects.reset();
        clientList.reset();
        NetClientController::resetSharedInstance();
        ServerController::resetSharedInstance();
        if (tls) {
            service.kill();
            service.waitForFinished(10'000);
        }
    }
    void paint() { list.tableView()->viewport()->grab(); }

    bool tls = false;
    NetworkEdition edition;
    std::optional<ScopedHook<ApplicationHooks>> editionHook;
    TrustingUser trusting;
    std::optional<ScopedHook<NetTrustQuestion>> trustHook;
    QTemporaryDir serviceHome;
    QProcess service;

    std::unique_ptr<ClientListController> clientList = std::make_unique<ClientListController>();
    std::unique_ptr<ProjectListController> projects = std::make_unique<ProjectListController>();
    ClientListController &clients = *clientList;
    ProjectListController &list = *projects;
    QPointer<QWidget> view = list.paneView();
    std::shared_ptr<ClientSpec> all;
};

// Made on first use, dropped before the application goes.
std::unique_ptr<Shown> &shownSlot()
{
    static std::unique_ptr<Shown> instance;
    return instance;
}

// The list over the in-process service, or over TLS; one of them at a time.
Shown &shown(bool overTls = false)
{
    if (shownSlot() && shownSlot()->tls != overTls)
        shownSlot().reset();
    if (!shownSlot())
        shownSlot() = std::make_unique<Shown>(overTls);
    return *shownSlot();
}

void allClientsToFirstPaint(benchmark::State &state, bool overTls, const QString &name)
{
    Shown &list = shown(overTls);
    if (!list.all) {
        state.SkipWithError("the service did not answer with the All Clients row");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list.list.setCurrentClients({list.all});
        // Over the network the projects come in pushes after the requests.
        while (list.list.projects().size() < 2000 && timer.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        list.paint();
        recordTime(state, name, timer);
        if (list.list.projects().size() < 2000) {
            const std::string listed = std::to_string(list.list.projects().size());
            state.SkipWithError(("the projects never came: " + listed + " of 2000 listed").c_str());
        }
    }
}

void BM_AllClientsToFirstPaint(benchmark::State &state)
{
    allClientsToFirstPaint(state, false, u"first paint"_s);
}
BENCHMARK(BM_AllClientsToFirstPaint)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_FilterToggle(benchmark::State &state)
{
    Shown &list = shown();
    list.list.setCurrentClients({list.all});
    bool on = false;
    for (auto _ : state) {
        on = !on;
        QElapsedTimer timer;
        timer.start();
        list.list.filterProjects(ProjectFilter::ShowThisYear, on);
        list.paint();
        recordTime(state, u"filter toggle"_s, timer);
    }
    list.list.filterProjects(ProjectFilter::ShowAll, true);
}
BENCHMARK(BM_FilterToggle)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State &state)
{
    Shown &list = shown();
    list.list.setCurrentClients({list.all});
    const QStringList texts{u"p"_s, u"pr"_s, u"pro"_s, u"proj"_s, u"pro"_s, u""_s};
    qsizetype at = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list.list.beginSearch(texts.at(at++ % texts.size()), ProjectListController::NameSearch);
        list.paint();
        recordTime(state, u"keystroke"_s, timer);
    }
}
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

void BM_SortByNumber(benchmark::State &state)
{
    Shown &list = shown();
    list.list.setCurrentClients({list.all});
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list.list.columnClicked(u"projectNumber"_s);
        list.paint();
        recordTime(state, u"sort by number"_s, timer);
    }
}
BENCHMARK(BM_SortByNumber)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Last: it stops the in-process service for one in a process of its own.
void BM_AllClientsToFirstPaintOverTls(benchmark::State &state)
{
    allClientsToFirstPaint(state, true, u"first paint over TLS"_s);
}
BENCHMARK(BM_AllClientsToFirstPaintOverTls)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 3 && QByteArray(argv[1]) == "--serve") {
        QCoreApplication application(argc, argv);
        return serve(QByteArray(argv[2]).toUShort(), QCoreApplication::arguments().at(3));
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"first paint"_s, u"filter toggle"_s, u"keystroke"_s, u"sort by number"_s, u"first paint over TLS"_s})
            std::printf("%s: median %.1f ms, slowest %.1f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::fflush(stdout);
        shownSlot().reset();
    });
}
