#include "foundation/plist/KeyedArchiver.h"
#include "network/service/ServerController.h"
#include "network/wire/NetClientConnection.h"
#include "network/wire/NetTls.h"
#include "network/wire/NetTrustQuestion.h"
#include "network/wire/ZYREncrypt.h"

#include <QDir>
#include <QEventLoop>
#include <QSslSocket>
#include <QTimer>

#include "ManualTiming.h"
#include "NetBenchSupport.h"
#include "network/wire/NetTrustQuestion.h"

#include <benchmark/benchmark.h>

// The connection to the data service: an edit round trip (a job event's
// `takeValue:forKey:` request answered by its replacement push) in-process and over
// loopback TLS, a broadcast to 50 connected clients, and a login, next to a bare TLS
// socket echoing the same bytes as the floor. Service and clients share this process.
namespace {

QByteArray eventArchive()
{
    QVariantMap event;
    for (int i = 0; i < 40; ++i)
        event.insert(QStringLiteral("key%1").arg(i), QStringLiteral("value of the job event field %1").arg(i));
    return KeyedArchiver::archivedValue(event);
}

// One service for the whole run, vended both ways, with a stand-in edit handler.
struct Bench
{
    ServerController service;
    QByteArray event = eventArchive();

    Bench()
    {
        service.setupSameMachineService();
        service.createAndSetUpServiceOnPort(freeLoopbackPort());
        service.dispatch().handle<NetServerOps::jobEventWithId>(
            [this](NetRequestContext &context, const QString &id, const QString &parent, const QString &, const QVariant &, const QString &, const QString &) {
                service.proxyForClient(context.clientId()).replaceJobEventWithId(id, parent, qint64(0), event);
                return true;
            });
    }

    std::unique_ptr<NetClientConnection> connectTls() { return connectOverTls(service); }
};

Bench &bench()
{
    static Bench instance;
    return instance;
}

void editRoundTrip(benchmark::State &state, std::unique_ptr<NetClientConnection> client, const QString &clientId)
{
    if (!client) {
        state.SkipWithError("no connection");
        return;
    }
    int pushes = 0;
    client->pushes().handle<NetClientOps::replaceJobEventWithId>([&](NetPushContext &, const QString &, const QString &, qint64, const QByteArray &) {
        ++pushes;
        return true;
    });
    NetServerProxy server(client.get());
    server.registerConnectedClient(benchRegistration(clientId));
    for (auto _ : state) {
        const auto answer = server.jobEventWithId(QStringLiteral("event"), QString(), QStringLiteral("project"), QVariant(QStringLiteral("Design review")),
                                                  QStringLiteral("jobEventName"), clientId);
        benchmark::DoNotOptimize(answer.ok());
    }
    if (pushes != int(state.iterations()))
        state.SkipWithError("a push went missing");
}

void BM_EditRoundTripInProcess(benchmark::State &state)
{
    editRoundTrip(state, bench().service.connectInProcess(), QStringLiteral("in-process"));
}
BENCHMARK(BM_EditRoundTripInProcess)->Unit(benchmark::kMicrosecond)->Repetitions(3);

void BM_EditRoundTripTls(benchmark::State &state)
{
    editRoundTrip(state, bench().connectTls(), QStringLiteral("tls"));
}
BENCHMARK(BM_EditRoundTripTls)->Unit(benchmark::kMicrosecond)->Repetitions(3);

// The floor: a bare TLS socket pair echoing a request and a push of the same size.
void BM_EchoFloorTls(benchmark::State &state)
{
    TlsEcho pair(QDir(QDir::tempPath()).filePath(QStringLiteral("juvo-bench-echo")));
    NetTransport *client = pair.client.get();
    if (!client) {
        state.SkipWithError("no connection");
        return;
    }
    const QByteArray bytes(bench().event.size() + 120, 'e');
    qsizetype received = 0;
    QEventLoop loop;
    QObject::connect(client, &NetTransport::received, [&](const QByteArray &chunk) {
        received += chunk.size();
        if (received >= bytes.size())
            loop.quit();
    });
    for (auto _ : state) {
        received = 0;
        client->write(bytes);
        loop.exec();
    }
}
BENCHMARK(BM_EchoFloorTls)->Unit(benchmark::kMicrosecond)->Repetitions(3);

// One push of a client list to each of 50 TLS clients, until every one has it.
void BM_Broadcast50(benchmark::State &state)
{
    std::vector<std::unique_ptr<NetClientConnection>> clients;
    int received = 0;
    QEventLoop loop;
    for (int i = 0; i < 50; ++i) {
        std::unique_ptr<NetClientConnection> client = bench().connectTls();
        if (!client) {
            state.SkipWithError("no connection");
            return;
        }
        client->pushes().handle<NetClientOps::setClients>([&](NetPushContext &, const QByteArray &) {
            if (++received == 50)
                loop.quit();
            return true;
        });
        NetServerProxy(client.get()).registerConnectedClient(benchRegistration(QStringLiteral("broadcast %1").arg(i)));
        clients.push_back(std::move(client));
    }
    const QByteArray list = ZYREncrypt::encryptObject(QVariantList(20, bench().event), ZYREncrypt::password(ZYREncrypt::Role::ClientList));
    for (auto _ : state) {
        received = 0;
        const auto connected = bench().service.connectedClients();
        for (const auto &client : connected) {
            if (client.registration.value(QStringLiteral("clientId")).toString().startsWith(QStringLiteral("broadcast")))
                client.proxy.setClients(list);
        }
        loop.exec();
    }
}
BENCHMARK(BM_Broadcast50)->Unit(benchmark::kMillisecond)->Repetitions(3);

// A TLS handshake and a registration, then the client leaves.
void BM_Login(benchmark::State &state)
{
    int index = 0;
    for (auto _ : state) {
        std::unique_ptr<NetClientConnection> client = bench().connectTls();
        if (!client || !NetServerProxy(client.get()).registerConnectedClient(benchRegistration(QStringLiteral("login %1").arg(++index))).valueOr(false)) {
            state.SkipWithError("no login");
            return;
        }
        NetServerProxy(client.get()).unregisterConnectedClientWithId(QString());
    }
}
BENCHMARK(BM_Login)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

// The benchmark's own services on the loopback, met for the first time in a home of its
// own: the user trusts them.
class TrustingUser : public NetTrustQuestion
{
public:
    bool trustNewService(const Service &) const override { return true; }
};

int main(int argc, char **argv)
{
    TrustingUser user;
    const ScopedHook<NetTrustQuestion> trusting(user);
    runBenchmarksAtHome(argc, argv);
    return 0;
}
