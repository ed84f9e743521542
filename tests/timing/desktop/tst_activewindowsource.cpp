#include "foundation/objects/NotificationCenter.h"
#include "timing/desktop/ActiveWindowSource.h"
#include "timing/monitor/MonitorActiveAppChange.h"
#include "timing/monitor/ZYRAppMonitorController.h"

#include <QDialog>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

bool activate(WId window)
{
    return QProcess::execute(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, QString::number(window)}) == 0;
}

// The window of a started program, by its WM_CLASS instance.
WId windowOfClass(const QString &instance)
{
    WId found = 0;
    (void)QTest::qWaitFor(
        [&] {
            QProcess search;
            search.start(u"xdotool"_s, {u"search"_s, u"--classname"_s, instance});
            search.waitForFinished();
            found = search.readAllStandardOutput().split('\n').constFirst().toULongLong();
            return found != 0;
        },
        10'000);
    return found;
}

struct Program
{
    QProcess process;
    ~Program()
    {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace

class TestActiveWindowSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void ownWindowsAndDialogs();
    void unchangedPollAsksNothing();
    void otherPrograms_data();
    void otherPrograms();
    void retitledByEscapes();
    void watcherPostsChanges();
    void monitorFollowsWindows();
    void unavailable();
    void desktopEntries_data();
    void desktopEntries();
    void entryMatches_data();
    void entryMatches();
    void launches();

private:
    std::optional<FrontWindow> frontOnceTitled(const QString &windowTitle);

    QTemporaryDir m_data;
    std::unique_ptr<X11ActiveWindowSource> m_source;
};

void TestActiveWindowSource::initTestCase()
{
    // This program's own entry, in a data folder of its own.
    QDir(m_data.path()).mkpath(u"applications"_s);
    QFile entry(QDir(m_data.path()).filePath(u"applications/tst_activewindowsource.desktop"_s));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Monitor Probe\nName[de]=Monitorsonde\nExec=\"" + QCoreApplication::applicationFilePath().toUtf8()
                + "\" %f\n");
    entry.close();
    qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    // The runs without a window manager, or without a display, check only that.
    if (QCoreApplication::arguments().contains(u"unavailable"_s) || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    QString reason;
    QTRY_VERIFY_WITH_TIMEOUT((m_source = X11ActiveWindowSource::open(&reason)) != nullptr, 10'000);
}

void TestActiveWindowSource::init()
{
    static const QList<QByteArray> onDisplay{"ownWindowsAndDialogs", "unchangedPollAsksNothing", "otherPrograms",
                                             "retitledByEscapes",    "watcherPostsChanges",      "monitorFollowsWindows"};
    if (!m_source && onDisplay.contains(QTest::currentTestFunction()))
        QSKIP("needs an X11 display with a window manager: the virtual server's run checks it");
}

std::optional<FrontWindow> TestActiveWindowSource::frontOnceTitled(const QString &windowTitle)
{
    std::optional<FrontWindow> front;
    (void)QTest::qWaitFor(
        [&] {
            QCoreApplication::processEvents();
            front = m_source->frontWindow();
            return front && front->windowTitle == windowTitle;
        },
        10'000);
    return front;
}

void TestActiveWindowSource::ownWindowsAndDialogs()
{
    QWidget window;
    window.setWindowTitle(u"*Report.odt - Monitor Probe"_s);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(activate(window.winId()));
    std::optional<FrontWindow> front = frontOnceTitled(u"*Report.odt - Monitor Probe"_s);
    QVERIFY(front);
    QCOMPARE(front->appName, u"tst_activewindowsource"_s);
    QCOMPARE(front->title, u"Monitor Probe"_s);
    QCOMPARE(front->pid, QCoreApplication::applicationPid());
    QCOMPARE(front->executable, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());

    // A dialog names the document of the window it is for.
    QDialog dialog(&window);
    dialog.setWindowTitle(u"Save As"_s);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(activate(dialog.winId()));
    QTest::qWait(200);
    front = frontOnceTitled(u"*Report.odt - Monitor Probe"_s);
    QVERIFY(front);
    // The owner's retitling reaches the poll through its property events.
    window.setWindowTitle(u"Plan.odt - Monitor Probe"_s);
    QVERIFY(frontOnceTitled(u"Plan.odt - Monitor Probe"_s));
    dialog.hide();
}

void TestActiveWindowSource::unchangedPollAsksNothing()
{
    QWidget window;
    window.setWindowTitle(u"Quiet"_s);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(activate(window.winId()));
    QVERIFY(frontOnceTitled(u"Quiet"_s));
    QTest::qWait(300);
    m_source->frontWindow();
    const quint64 reads = m_source->displayReads();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(m_source->frontWindow()->windowTitle, u"Quiet"_s);
    QCOMPARE(m_source->displayReads(), reads);
    window.setWindowTitle(u"Loud"_s);
    QVERIFY(frontOnceTitled(u"Loud"_s));
    QVERIFY(m_source->displayReads() > reads);
}

void TestActiveWindowSource::otherPrograms_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("windowTitle");
    // xmessage sets no _NET_WM_PID: the X-Resource extension gives its process.
    QTest::newRow("xmessage") << u"xmessage"_s << QStringList{u"-name"_s, u"probe-message"_s, u"-title"_s, u"Reminder"_s, u"hello"_s} << u"probe-message"_s
                              << u"Xmessage"_s << u"Reminder"_s;
    QTest::newRow("xterm") << u"xterm"_s << QStringList{u"-name"_s, u"probe-term"_s, u"-T"_s, u"Notes.txt - XTerm"_s} << u"probe-term"_s << u"XTerm"_s
                           << u"Notes.txt - XTerm"_s;
}

void TestActiveWindowSource::otherPrograms()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, instance);
    QFETCH(QString, appName);
    QFETCH(QString, windowTitle);
    Program started;
    started.process.start(program, arguments);
    QVERIFY(started.process.waitForStarted());
    const WId window = windowOfClass(instance);
    QVERIFY(window);
    QVERIFY(activate(window));
    const std::optional<FrontWindow> front = frontOnceTitled(windowTitle);
    QVERIFY(front);
    QCOMPARE(front->pid, started.process.processId());
    QCOMPARE(front->executable, QFileInfo(QStandardPaths::findExecutable(program)).canonicalFilePath());
    // Debian's own entries may name the program; without one, WM_CLASS's class names it.
    if (!m_source->desktopEntries().match(instance, appName, front->executable))
        QCOMPARE(front->appName, appName);
}

void TestActiveWindowSource::retitledByEscapes()
{
    Program started;
    started.process.start(
        u"xterm"_s,
        {u"-name"_s, u"probe-retitle"_s, u"-T"_s, u"first"_s, u"-e"_s, u"sh"_s, u"-c"_s, u"sleep 1; printf '\\033]2;Budget.ods - Sheets\\007'; sleep 30"_s});
    QVERIFY(started.process.waitForStarted());
    const WId window = windowOfClass(u"probe-retitle"_s);
    QVERIFY(window);
    QVERIFY(activate(window));
    QVERIFY(frontOnceTitled(u"Budget.ods - Sheets"_s));
}

void TestActiveWindowSource::watcherPostsChanges()
{
    QStringList posted;
    NotificationCenter::defaultCenter().addObserver(this, MonitorActiveAppChange::DidChangeNotification, nullptr, [&posted](const Notification &n) {
        posted << n.userInfo.value(MonitorActiveAppChange::ApplicationKey).toString();
    });
    MonitorActiveAppChange watcher(*m_source);
    QWidget own;
    own.setWindowTitle(u"Own"_s);
    own.show();
    QVERIFY(QTest::qWaitForWindowExposed(&own));
    QVERIFY(activate(own.winId()));
    QVERIFY(frontOnceTitled(u"Own"_s));
    watcher.beginMonitoringWithTimeInterval(0.1);
    QTest::qWait(300);
    QVERIFY(posted.isEmpty()); // the first check only records the name
    Program started;
    started.process.start(u"xmessage"_s, {u"-name"_s, u"probe-watch"_s, u"watch"_s});
    QVERIFY(started.process.waitForStarted());
    const WId window = windowOfClass(u"probe-watch"_s);
    QVERIFY(activate(window));
    QTRY_COMPARE_WITH_TIMEOUT(posted.size(), 1, 15000); // a loaded machine maps and polls late
    QVERIFY(activate(own.winId()));
    QTRY_COMPARE_WITH_TIMEOUT(posted.size(), 2, 15000);
    QCOMPARE(posted.last(), u"tst_activewindowsource"_s);
    watcher.stopMonitoring();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TestActiveWindowSource::monitorFollowsWindows()
{
    QString reason;
    QTemporaryDir dir;
    ZYRAppMonitor::clearRegistry();
    ZYRAppMonitorController monitor(X11ActiveWindowSource::open(&reason), reason, dir.filePath(u"AppUseLog"_s));
    QVERIFY(monitor.canMonitor());
    QWidget own;
    own.setWindowTitle(u"*Report.odt - Monitor Probe"_s);
    own.show();
    QVERIFY(QTest::qWaitForWindowExposed(&own));
    QVERIFY(activate(own.winId()));
    QVERIFY(frontOnceTitled(u"*Report.odt - Monitor Probe"_s));
    monitor.startMonitoring();
    QTRY_VERIFY(monitor.activeWindowMonitor() && monitor.activeWindowMonitor()->title() == u"Report"_s);
    Program started;
    started.process.start(u"xmessage"_s, {u"-name"_s, u"probe-monitor"_s, u"-title"_s, u"Reminder"_s, u"hello"_s});
    QVERIFY(started.process.waitForStarted());
    const WId window = windowOfClass(u"probe-monitor"_s);
    QVERIFY(activate(window));
    QTRY_VERIFY_WITH_TIMEOUT(monitor.activeWindowMonitor() && monitor.activeWindowMonitor()->title() == u"Reminder"_s, 5000);
    QVERIFY(activate(own.winId()));
    QTRY_VERIFY_WITH_TIMEOUT(monitor.activeWindowMonitor() && monitor.activeWindowMonitor()->title() == u"Report"_s, 5000);
    monitor.stopMonitoring();
    // Each document with its own time in the tray menu: the probe's report twice in front.
    QStringList documents;
    QMenu menu;
    monitor.fillMenu(menu);
    for (QAction *action : menu.actions()) {
        for (QAction *item : action->menu() ? action->menu()->actions().mid(1) : QList<QAction *>())
            documents << item->text().section(u' ', 0, 0);
    }
    QCOMPARE(documents, (QStringList{u"Report"_s, u"Reminder"_s}));
    QCOMPARE(monitor.appMonitors().constFirst()->title(), u"Monitor Probe"_s);
    QCOMPARE(monitor.appMonitors().constFirst()->children().constFirst()->countOfUseLogs(), 2);
}

void TestActiveWindowSource::unavailable()
{
    if (m_source)
        QSKIP("a window manager runs: the runs without one check this");
    QString reason;
    QVERIFY(!X11ActiveWindowSource::open(&reason));
    QVERIFY2(reason.contains(qEnvironmentVariableIsEmpty("DISPLAY") ? u"no X11 display"_s : u"window manager"_s), qPrintable(reason));
}

void TestActiveWindowSource::desktopEntries_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("name"); // empty: not an application's entry
    QTest::addColumn<QString>("program");
    const QString sh = QFileInfo(QStandardPaths::findExecutable(u"sh"_s)).canonicalFilePath();
    QTest::newRow("plain") << QByteArray("[Desktop Entry]\nType=Application\nName=Probe\nExec=sh -c true\n") << u"C"_s << u"Probe"_s << sh;
    QTest::newRow("env before the program") << QByteArray("[Desktop Entry]\nType=Application\nName=Probe\nExec=env A=1 B=2 sh %f\n") << u"C"_s << u"Probe"_s
                                            << sh;
    QTest::newRow("localized name") << QByteArray("[Desktop Entry]\nType=Application\nName=Probe\nName[de]=Sonde\nExec=sh\n") << u"de_CH"_s << u"Sonde"_s << sh;
    QTest::newRow("other sections ignored") << QByteArray(
        "[Desktop Entry]\nType=Application\nName=Probe\nExec=sh\n[Desktop Action New]\nName=Other\nExec=/nowhere\n")
                                            << u"C"_s << u"Probe"_s << sh;
    QTest::newRow("program not installed") << QByteArray("[Desktop Entry]\nType=Application\nName=Probe\nExec=no-such-program-here\n") << u"C"_s << u"Probe"_s
                                           << QString();
    QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nName=Probe\nHidden=true\n") << u"C"_s << QString() << QString();
    QTest::newRow("a link") << QByteArray("[Desktop Entry]\nType=Link\nName=Probe\nURL=https://example.com\n") << u"C"_s << QString() << QString();
    QTest::newRow("no name") << QByteArray("[Desktop Entry]\nType=Application\nExec=sh\n") << u"C"_s << QString() << QString();
}

void TestActiveWindowSource::desktopEntries()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, locale);
    QFETCH(QString, name);
    QFETCH(QString, program);
    QTemporaryDir dir;
    QFile file(dir.filePath(u"probe.desktop"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QLocale::setDefault(QLocale(locale));
    const std::optional<DesktopEntries::Entry> entry = DesktopEntries::read(file.fileName(), u"probe"_s);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(entry.has_value(), !name.isEmpty());
    if (!entry)
        return;
    QCOMPARE(entry->name, name);
    QCOMPARE(entry->program, program);
}

void TestActiveWindowSource::entryMatches_data()
{
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("windowClass");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("id"); // empty: no entry
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QTest::newRow("by the instance") << u"tst_activewindowsource"_s << u"Other"_s << QString() << u"tst_activewindowsource"_s;
    QTest::newRow("by the class, any case") << u"x"_s << u"TST_ACTIVEWINDOWSOURCE"_s << QString() << u"tst_activewindowsource"_s;
    QTest::newRow("by the program") << u"x"_s << u"y"_s << self << u"tst_activewindowsource"_s;
    QTest::newRow("none") << u"x"_s << u"y"_s << u"/nowhere/z"_s << QString();
}

void TestActiveWindowSource::entryMatches()
{
    QFETCH(QString, instance);
    QFETCH(QString, windowClass);
    QFETCH(QString, executable);
    QFETCH(QString, id);
    // The entry of initTestCase names this program by its path in the build.
    QVERIFY(QFile::exists(QDir(m_data.path()).filePath(u"applications/tst_activewindowsource.desktop"_s)));
    const DesktopEntries entries;
    const DesktopEntries::Entry *found = entries.match(instance, windowClass, executable);
    QCOMPARE(found ? found->id : QString(), id);
    if (found)
        QCOMPARE(entries.entryForId(id), found);
}

void TestActiveWindowSource::launches()
{
    // "Show" in the tray menu launches the application through its desktop entry.
    const QString mark = QDir(m_data.path()).filePath(u"launched"_s);
    QFile entry(QDir(m_data.path()).filePath(u"applications/probe-launch.desktop"_s));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Launch Probe\nExec=touch \"" + mark.toUtf8() + "\"\n");
    entry.close();
    const DesktopEntries entries;
    QVERIFY(ActiveWindowSource::launch(entries, u"probe-launch"_s));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 10'000);
    QVERIFY(!ActiveWindowSource::launch(entries, u"no-such-application-here"_s));
}

QTEST_MAIN(TestActiveWindowSource)
#include "tst_activewindowsource.moc"
