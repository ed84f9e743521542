#include "foundation/settings/Defaults.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventFactory.h"
#include "timing/desktop/QuickTimerServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

struct Call
{
    int exitCode = -1;
    QString output;
    QString error;
};

// A client of its own process: `gdbus call` on the test's private bus.
Call gdbusCall(const QString &method, const QStringList &arguments = {})
{
    QProcess gdbus;
    gdbus.start(u"gdbus"_s,
                QStringList{u"call"_s, u"--session"_s, u"--dest"_s, QuickTimerServer::ServiceName, u"--object-path"_s, QuickTimerServer::ObjectPath,
                            u"--method"_s, u"com.zyrsoftware.Juvo.QuickTimerServer."_s + method}
                    + arguments);
    Call call;
    // The server answers from this process's event loop.
    if (!QTest::qWaitFor([&gdbus] { return gdbus.state() == QProcess::NotRunning; }, 10'000))
        return call;
    call.exitCode = gdbus.exitStatus() == QProcess::NormalExit ? gdbus.exitCode() : -1;
    call.output = QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    call.error = QString::fromUtf8(gdbus.readAllStandardError()).trimmed();
    return call;
}

JobEventPtr preset(int type, const QString &identifier, const QString &name, double rate)
{
    const JobEventPtr made = JobEventFactory::jobEventByType(type);
    made->setUniqueIdentifier(identifier);
    made->setJobEventName(name);
    made->setJobEventNotes(name + u" notes"_s);
    made->setJobEventRate(rate);
    return made;
}

} // namespace

// The server on a private session bus, its clients other processes (`gdbus call`) and a
// connection of the test's own.
class TestQuickTimerServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void presets_data();
    void presets();
    void clientsComeAndGo();
    void takenName();

private:
    std::unique_ptr<QuickTimerServer> m_server;
};

void TestQuickTimerServer::initTestCase()
{
    QFile::remove(CustomJobEvents::savePath());
    Defaults::standard().removeObjectForKey(CustomJobEvents::SavedPresetsDefault);
    CustomJobEvents::reset();
    CustomJobEvents::setCustomJobEvents({preset(JobEventGroup::TimedType, u"T-1"_s, u"Design"_s, 80.5),
                                         preset(JobEventGroup::FlatRateType, u"F-1"_s, u"Setup fee"_s, 200),
                                         preset(JobEventGroup::TimedType, u"T-2"_s, u"Support & calls"_s, 45)});
    m_server = std::make_unique<QuickTimerServer>();
    QVERIFY(m_server->setupServer());
}

void TestQuickTimerServer::cleanupTestCase()
{
    m_server.reset();
    CustomJobEvents::reset();
}

void TestQuickTimerServer::presets_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer");
    QTest::newRow("timed identifiers in order") << u"DefaultEventIDs"_s << QStringList() << u"(['T-1', 'T-2'],)"_s;
    QTest::newRow("name") << u"NameOfEventWithID"_s << QStringList{u"T-2"_s} << u"('Support & calls',)"_s;
    QTest::newRow("notes") << u"NoteOfEventWithID"_s << QStringList{u"T-1"_s} << u"('Design notes',)"_s;
    QTest::newRow("rate") << u"RateOfEventWithID"_s << QStringList{u"T-1"_s} << u"(80.5,)"_s;
    // Asked by a hostile or confused client.
    QTest::newRow("flat-rate preset") << u"NameOfEventWithID"_s << QStringList{u"F-1"_s} << QString();
    QTest::newRow("unknown identifier") << u"RateOfEventWithID"_s << QStringList{u"T-9"_s} << QString();
    QTest::newRow("empty identifier") << u"NoteOfEventWithID"_s << QStringList{u""_s} << QString();
    QTest::newRow("not a text") << u"NameOfEventWithID"_s << QStringList{u"42"_s} << QString();
    QTest::newRow("too many arguments") << u"DefaultEventIDs"_s << QStringList{u"T-1"_s} << QString();
    QTest::newRow("no such method") << u"Quit"_s << QStringList() << QString();
}

void TestQuickTimerServer::presets()
{
    QFETCH(QString, method);
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);
    const Call call = gdbusCall(method, arguments);
    if (answer.isEmpty()) {
        QVERIFY(call.exitCode > 0);
        QVERIFY(!call.error.isEmpty());
    } else {
        QCOMPARE(call.exitCode, 0);
        QCOMPARE(call.output, answer);
    }
    // The server is still there after whatever it was asked.
    QCOMPARE(gdbusCall(u"DefaultEventIDs"_s).exitCode, 0);
}

void TestQuickTimerServer::clientsComeAndGo()
{
    // A client that stays on the bus, and one whose process ends right after its call.
    QDBusConnection stays = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"staying-client"_s);
    const QDBusMessage add = QDBusMessage::createMethodCall(QuickTimerServer::ServiceName, QuickTimerServer::ObjectPath,
                                                            u"com.zyrsoftware.Juvo.QuickTimerServer"_s, u"AddClient"_s);
    QDBusPendingCall pending = stays.asyncCall(add);
    QVERIFY(QTest::qWaitFor([&pending] { return pending.isFinished(); }));
    QVERIFY(!pending.isError());
    QCOMPARE(m_server->connectedClients(), QStringList{stays.baseService()});

    QTest::ignoreMessage(QtInfoMsg, "Removed dead client!");
    QCOMPARE(gdbusCall(u"AddClient"_s).exitCode, 0);
    QVERIFY(QTest::qWaitFor([this] { return m_server->connectedClients().size() == 1; }));
    QCOMPARE(m_server->connectedClients(), QStringList{stays.baseService()});

    pending = stays.asyncCall(QDBusMessage::createMethodCall(QuickTimerServer::ServiceName, QuickTimerServer::ObjectPath,
                                                             u"com.zyrsoftware.Juvo.QuickTimerServer"_s, u"RemoveClient"_s));
    QVERIFY(QTest::qWaitFor([&pending] { return pending.isFinished(); }));
    QVERIFY(m_server->connectedClients().isEmpty());
    QDBusConnection::disconnectFromBus(u"staying-client"_s);
}

void TestQuickTimerServer::takenName()
{
    QuickTimerServer second;
    QTest::ignoreMessage(QtWarningMsg, "Error: failed to register server!");
    QVERIFY(!second.setupServer());
    QCOMPARE(gdbusCall(u"DefaultEventIDs"_s).exitCode, 0);
}

QTEST_GUILESS_MAIN(TestQuickTimerServer)
#include "tst_quicktimerserver.moc"
