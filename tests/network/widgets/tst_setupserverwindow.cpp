/*
 * Works the server set-up window by keyboard and mouse and checks that its switch and status text
 * agree with the service, and that the port really opens and closes. A service can show a window
 * only while window hooks are installed, so the tests install them for a scope and read the window
 * back from them. Ports come from freeBasePort(), where 0 means that none was found. Failed starts
 * are tried with bad port texts and with occupied ports, each followed by a good start in the same
 * window.
 */
#include "../../controls/Gallery.h"
#include "../NetTestSupport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "network/service/ServerController.h"
#include "network/widgets/SetUpServerWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>

#include <QtTest>

namespace {

// The beep is how the service tells the user that it has no window to open, so the count stands
// for refused requests.
class CountingBeeps : public UserInterfaceServices
{
public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

// The set-up window of a service of its own, opened as the menu command opens it.
struct OpenWindow
{
    // A failed check leaves the constructor early, with the pointers not yet looked up still null.
    OpenWindow()
    {
        service.openServerControllerWindow();
        window = hooks.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        port = window->findChild<QLineEdit *>(QStringLiteral("port"));
        toggle = window->findChild<QPushButton *>(QStringLiteral("serviceSwitch"));
        QVERIFY(port && toggle);
    }

    void typePort(const QString &text) const
    {
        port->selectAll();
        QTest::keyClicks(port, text);
    }

    // The order of these three matters: members are destroyed in reverse, so the service goes
    // first, then the installation, and last the hooks it refers to.
    SetUpServerWindowHooks hooks;
    ScopedHook<ServerWindowHooks> installed{hooks};
    ServerController service;
    SetUpServerWindow *window = nullptr;
    QLineEdit *port = nullptr;
    QPushButton *toggle = nullptr;
};

// A connection completes once the system is listening on the port, so the service need not have
// accepted it yet. A refused one returns false without using up the five seconds.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(5000);
}

} // namespace

class TestSetUpServerWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnlyWithWindows();
    void switchStartsAndStops();
    void showsWhyItDidNotStart_data();
    void showsWhyItDidNotStart();
};

void TestSetUpServerWindow::opensOnlyWithWindows()
{
    CountingBeeps interface;
    ScopedHook<UserInterfaceServices> beeps(interface);
    ServerController service;
    // The headless service has no window to show.
    QTest::ignoreMessage(QtWarningMsg, "Failed to load SetUpServerSetUpServer.nib");
    // The warning announced above has to come from this call, since QtTest fails a test whose
    // expected message never arrives.
    service.openServerControllerWindow();
    QCOMPARE(interface.beeps, 1);

    SetUpServerWindowHooks hooks;
    ScopedHook<ServerWindowHooks> installed(hooks);
    service.openServerControllerWindow();
    // Becomes null if closing destroys the window, so the checks after close() never use a
    // dangling pointer.
    QPointer<SetUpServerWindow> first = hooks.window();
    QVERIFY(first);
    QVERIFY(QTest::qWaitForWindowActive(first));
    first->close();
    // Asked again, the same window comes back to the front.
    service.openServerControllerWindow();
    QCOMPARE(hooks.window(), first.data());
    QVERIFY(QTest::qWaitForWindowActive(first));
    // Still the one beep from before the hooks were installed: neither opening with a window added
    // another.
    QCOMPARE(interface.beeps, 1);
    QCOMPARE(first->stringValueOfCellWithTag(0), QStringLiteral("5345"));
    QCOMPARE(first->stringValueOfCellWithTag(1), QString());
}

void TestSetUpServerWindow::switchStartsAndStops()
{
    OpenWindow open;
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    Gallery::grab(*open.window, QStringLiteral("setupserver-stopped"));
    open.typePort(QString::number(base));
    QTest::mouseClick(open.toggle, Qt::LeftButton);

    QVERIFY(open.service.isOnline());
    // The service got the very port that was typed and did not have to move on to a later one.
    QCOMPARE(open.service.currentPort(), QString::number(base));
    QVERIFY(open.toggle->isChecked());
    QCOMPARE(open.toggle->text(), QStringLiteral("Stop"));
    QVERIFY(open.window->statusText().contains(QString::number(base)));
    QVERIFY(accepts(base));
    Gallery::grab(*open.window, QStringLiteral("setupserver-running"));

    QTest::mouseClick(open.toggle, Qt::LeftButton);
    QVERIFY(!open.service.isOnline());
    QVERIFY(!open.toggle->isChecked());
    QCOMPARE(open.toggle->text(), QStringLiteral("Start"));
    QCOMPARE(open.window->statusText(), QStringLiteral("The service is stopped."));
    // The listening socket itself must be gone, not just the online flag.
    QVERIFY(!accepts(base));
}

void TestSetUpServerWindow::showsWhyItDidNotStart_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("portsTaken");
    QTest::addColumn<QString>("why");

    QTest::newRow("not a number") << QStringLiteral("53x5") << false << QStringLiteral("must be a number from 1 to 65531");
    // 65533 fits in 16 bits and is still refused, because the highest base accepted is 65531.
    QTest::newRow("out of range") << QStringLiteral("65533") << false << QStringLiteral("must be a number from 1 to 65531");
    // The port is left out because a free base is known only at run time; the test fills it in.
    QTest::newRow("every port taken") << QString() << true << QStringLiteral("cannot listen on any of the ports");
}

void TestSetUpServerWindow::showsWhyItDidNotStart()
{
    QFETCH(QString, port);
    QFETCH(bool, portsTaken);
    QFETCH(QString, why);

    // Keeps the blocking sockets open until cleared. They cover base to base + PortTries - 1, so
    // every port the service tries is in use.
    std::vector<std::unique_ptr<QTcpServer>> taken;
    if (portsTaken) {
        const quint16 base = freeBasePort();
        QVERIFY(base != 0);
        for (int i = 0; i < ServerController::PortTries; ++i) {
            taken.push_back(std::make_unique<QTcpServer>());
            QVERIFY(taken.back()->listen(QHostAddress::Any, quint16(base + i)));
        }
        port = QString::number(base);
    }
    OpenWindow open;
    open.typePort(port);
    QTest::mouseClick(open.toggle, Qt::LeftButton);

    QVERIFY(!open.service.isOnline());
    QVERIFY(!open.toggle->isChecked());
    QCOMPARE(open.toggle->text(), QStringLiteral("Start"));
    QVERIFY2(open.window->statusText().contains(why), qPrintable(open.window->statusText()));
    // The reason is kept by the service as well as shown in the window.
    QVERIFY(open.service.serviceError().contains(why));
    Gallery::grab(*open.window, QStringLiteral("setupserver-failed-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));

    // Once the port is free, the same switch starts the service and the message goes.
    taken.clear();
    // The row with taken ports retries the same base, now released; the others typed an unusable
    // text and need a fresh port.
    open.typePort(portsTaken ? port : QString::number(freeBasePort()));
    QTest::mouseClick(open.toggle, Qt::LeftButton);
    QVERIFY(open.service.isOnline());
    QVERIFY(!open.window->statusText().contains(why));
}

QTEST_MAIN(TestSetUpServerWindow)
#include "tst_setupserverwindow.moc"
