#include "timing/desktop/IdleSource.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// KDE Plasma's idle time on the bus, as a stand-in answers it: the counts it is given,
// one a question, the last one again after them.
class ScreenSaverStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QList<uint> counts;
    int asked = 0;

public Q_SLOTS:
    uint GetSessionIdleTime()
    {
        const uint count = counts.value(asked, counts.isEmpty() ? 0 : counts.last());
        ++asked;
        return count;
    }
};

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

// The session's idle sources: the X11 extension under Xvfb with input from xdotool, GNOME's
// idle monitor from a headless mutter on the test's private bus, KDE's from a stand-in on
// that bus, then neither.
class TestIdleSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void x11CountsEveryInput();
    void gnomeIdleMonitor();
    void kdeScreenSaverNeverWaits();
    void pointerWhenNoneAnswers();
};

void TestIdleSource::x11CountsEveryInput()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("runs on the virtual X server (tst_idlesource_x11)");
    std::unique_ptr<X11IdleSource> source = X11IdleSource::open();
    QVERIFY(source);
    QCOMPARE(IdleSource::forSession()->name(), u"X11"_s);
    QVERIFY(source->inputSinceLastSample());
    QTest::qWait(1100);
    QVERIFY(!source->inputSinceLastSample());
    // Typing is work as much as moving the pointer.
    QVERIFY(run(u"xdotool"_s, {u"key"_s, u"shift"_s}));
    QVERIFY(source->inputSinceLastSample());
    QTest::qWait(1100);
    QVERIFY(!source->inputSinceLastSample());
    QVERIFY(run(u"xdotool"_s, {u"mousemove_relative"_s, u"5"_s, u"5"_s}));
    QVERIFY(source->inputSinceLastSample());

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 100; ++i)
        source->inputSinceLastSample();
    QVERIFY(clock.elapsed() < 1000);
}

void TestIdleSource::gnomeIdleMonitor()
{
    if (QGuiApplication::platformName() == u"xcb"_s)
        QSKIP("runs on the private bus");
    QProcess mutter;
    mutter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mutter.start(u"mutter"_s, {u"--wayland"_s, u"--headless"_s, u"--no-x11"_s, u"--virtual-monitor"_s, u"1280x1024"_s});
    QVERIFY(mutter.waitForStarted());
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    QVERIFY(QTest::qWaitFor([bus] { return bus->isServiceRegistered(u"org.gnome.Mutter.IdleMonitor"_s).value(); }, 30'000));

    std::unique_ptr<DBusIdleSource> source = DBusIdleSource::open(DBusIdleSource::Desktop::GNOME);
    QVERIFY(source);
    QCOMPARE(IdleSource::forSession()->name(), u"GNOME"_s);
    QTest::qWait(300);
    QVERIFY(source->inputSinceLastSample());
    // Nobody types in the headless session: its idle time grows.
    QTest::qWait(1100);
    QVERIFY(!source->inputSinceLastSample());
    QTest::qWait(1100);
    QVERIFY(!source->inputSinceLastSample());

    mutter.terminate();
    QVERIFY(mutter.waitForFinished(10'000));
    QCOMPARE(mutter.exitStatus(), QProcess::NormalExit);
}

void TestIdleSource::kdeScreenSaverNeverWaits()
{
    if (QGuiApplication::platformName() == u"xcb"_s)
        QSKIP("runs on the private bus");
    QDBusConnection standInBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"kde-stand-in"_s);
    ScreenSaverStandIn standIn;
    standIn.counts = {100, 1100, 40, 1040};
    QVERIFY(standInBus.registerObject(u"/org/freedesktop/ScreenSaver"_s, &standIn, QDBusConnection::ExportAllSlots));
    QVERIFY(standInBus.registerService(u"org.freedesktop.ScreenSaver"_s));

    std::unique_ptr<DBusIdleSource> source = DBusIdleSource::open(DBusIdleSource::Desktop::KDE);
    QVERIFY(source);
    QCOMPARE(source->name(), u"KDE"_s);
    // No answer has come back yet: the sample does not wait, and an unknown time is input.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(source->inputSinceLastSample());
    QVERIFY(clock.elapsed() < 100);
    QVERIFY(QTest::qWaitFor([&] { return standIn.asked == 1; }));
    QTest::qWait(200);
    QVERIFY(source->inputSinceLastSample()); // 100, the first count seen
    QTest::qWait(200);
    QVERIFY(!source->inputSinceLastSample()); // 1100
    QTest::qWait(200);
    QVERIFY(source->inputSinceLastSample()); // 40: the counter went back
    QTest::qWait(200);
    QVERIFY(!source->inputSinceLastSample()); // 1040

    standInBus.unregisterService(u"org.freedesktop.ScreenSaver"_s);
    QDBusConnection::disconnectFromBus(u"kde-stand-in"_s);
}

void TestIdleSource::pointerWhenNoneAnswers()
{
    if (QGuiApplication::platformName() == u"xcb"_s)
        QSKIP("runs without the X server");
    QVERIFY(QTest::qWaitFor([] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(u"org.gnome.Mutter.IdleMonitor"_s).value(); }));
    QCOMPARE(IdleSource::forSession()->name(), u"pointer"_s);
    PointerIdleSource source;
    QVERIFY(source.inputSinceLastSample());
    QVERIFY(!source.inputSinceLastSample());
}

QTEST_MAIN(TestIdleSource)
#include "tst_idlesource.moc"
