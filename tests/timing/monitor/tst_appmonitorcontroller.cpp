/*
 * Drives the application monitor controller through its public calls, with a scripted front window
 * and a fixed clock in place of the display and real time. A test polls a sequence of front
 * windows, each poll followed by a step of the clock, and then compares a compact text picture of
 * the whole tree of applications, windows and intervals. Every test and data row starts with a new
 * controller, clock and log path, and with a cleared node registry, because nodes would otherwise
 * carry over from one run to the next. Later tests use the same polls to fill the log before they
 * try drag data, the stored file, the tray menu and the window with its sheets.
 */
#include "ShellTestSupport.h"

#include "calendar/StoredList.h"
#include "controls/lists/DocMonitorOutlineView.h"
#include "foundation/dates/Clock.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "network/client/NetSleepWatcher.h"
#include "timing/monitor/AppMonitorModels.h"
#include "timing/monitor/AppMonitorWindow.h"
#include "timing/monitor/ZYRAppMonitorController.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Given in UTC so that the local time zone and its clock changes cannot alter the seconds counted
// from here.
const QDateTime Noon(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

// The front window as a test sets it: the real display's source runs in its own test.
class ScriptedSource : public ActiveWindowSource
{
public:
    // Empty means that no window is in front, which the controller must take as a poll with
    // nothing to time.
    std::optional<FrontWindow> front;
    DesktopEntries entries;
    std::optional<FrontWindow> frontWindow() override { return front; }
    const DesktopEntries &desktopEntries() const override { return entries; }
};

// An empty application name gives no front window at all, while an empty title gives a window
// without a document name. The two cases lead to different results: the first times nothing, the
// second is timed under "No Window".
std::optional<FrontWindow> window(const QString &app, const QString &title)
{
    if (app.isEmpty())
        return std::nullopt;
    FrontWindow front;
    front.appName = app;
    front.title = app;
    front.windowTitle = title;
    front.pid = 100;
    return front;
}

// "app/title:intervals:open" for every window node, in tree order.
QStringList describe(const ZYRAppMonitorController &controller)
{
    QStringList lines;
    for (const ZYRAppMonitorPtr &application : controller.appMonitors()) {
        for (const ZYRAppMonitorPtr &node : application->children()) {
            const QList<ZYRAppUseLogPtr> logs = node->useLogs();
            const auto open = std::count_if(logs.cbegin(), logs.cend(), [](const ZYRAppUseLogPtr &log) { return !log->endDate().isValid(); });
            lines << u"%1/%2:%3:%4"_s.arg(application->title(), node->title()).arg(logs.size()).arg(open);
        }
    }
    return lines;
}

} // namespace

// Qt Test calls init() and cleanup() around every row, not just around every function, so rows
// never share intervals. A slot ending in _data supplies the rows for the slot of the same name.
class TestAppMonitorController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void switches_data();
    void switches();
    void startAndStop();
    void sleepClosesIntervals();
    void clearingKeepsFrontTimed_data();
    void clearingKeepsFrontTimed();
    void drops_data();
    void drops();
    void hostileDrops_data();
    void hostileDrops();
    void fileReadWhenMade();
    void unreadableFileMovedAside();
    void failedWriteLogged();
    void documentLookups();
    void trayMenu();
    void windowAndSheets();
    void windowNotes_data();
    void windowNotes();

private:
    std::unique_ptr<ZYRAppMonitorController> make();
    // The seconds pass after the check, so they count for the window named in this call. Its
    // interval stays open until a later poll, a stop or a sleep closes it.
    void poll(const QString &app, const QString &title, qint64 seconds = 10);

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<FixedClock> m_clock;
    // Declared after the clock it refers to, so that it is destroyed first.
    std::unique_ptr<ScopedHook<Clock>> m_clockHook;
    // Owned by the controller that make() returned last. It must not be used once that controller
    // is gone, or with one built without a source.
    ScriptedSource *m_source = nullptr;
    std::unique_ptr<ZYRAppMonitorController> m_controller;
};

void TestAppMonitorController::init()
{
    // The old hook goes before the clock it points to is replaced; the other order would leave it
    // referring to a destroyed clock.
    m_clockHook.reset();
    m_clock = std::make_unique<FixedClock>(Noon);
    m_clockHook = std::make_unique<ScopedHook<Clock>>(*m_clock);
    // Nodes are shared through a registry that outlives a controller. Without this call a test
    // could meet the nodes of the one before it.
    ZYRAppMonitor::clearRegistry();
    m_path = QDir(m_dir.path()).filePath(u"AppUseLog"_s);
    // The controller reads the file while it is being made, so a leftover log has to be gone by
    // then.
    QFile::remove(m_path);
    m_controller = make();
}

void TestAppMonitorController::cleanup()
{
    // The controller goes first, so that no live one is working with the folder while its files
    // are removed.
    m_controller.reset();
    for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
        QFile::remove(QDir(m_dir.path()).filePath(name));
}

std::unique_ptr<ZYRAppMonitorController> TestAppMonitorController::make()
{
    auto source = std::make_unique<ScriptedSource>();
    // The plain pointer is taken before the move, which leaves the unique_ptr empty. Tests keep it
    // to change the front window while the controller owns the source.
    m_source = source.get();
    return std::make_unique<ZYRAppMonitorController>(std::move(source), QString(), m_path);
}

void TestAppMonitorController::poll(const QString &app, const QString &title, qint64 seconds)
{
    m_source->front = window(app, title);
    m_controller->checkActiveApplication();
    m_clock->advanceSeconds(seconds);
}

void TestAppMonitorController::switches_data()
{
    QTest::addColumn<QStringList>("fronts"); // "app|title", or "" for no window of this display
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no window to no window") << QStringList{u"A|"_s, u"B|"_s} << QStringList{u"A/No Window:1:0"_s, u"B/No Window:1:1"_s};
    // Coming back to a window reuses its node but starts a new interval: "one" ends with two
    // intervals, the second open, and "two" with one closed interval.
    QTest::newRow("two windows of one application and back") << QStringList{u"A|one"_s, u"A|two"_s, u"A|one"_s} << QStringList{u"A/one:2:1"_s, u"A/two:1:0"_s};
    // The extension is cut from the title before the node is looked up, so going from "Notes.rtf"
    // to "Notes" is no switch and the single interval stays open.
    QTest::newRow("with and without extension share a node") << QStringList{u"A|Notes.rtf"_s, u"A|Notes"_s} << QStringList{u"A/Notes:1:1"_s};
    QTest::newRow("only symbols is no window") << QStringList{u"A|\u2605\u2605"_s} << QStringList{u"A/No Window:1:1"_s};
    // The empty front closes the first interval, and the third poll opens a second one in the same
    // node, giving 2 intervals with 1 open.
    QTest::newRow("nothing in front times nothing") << QStringList{u"A|one"_s, u""_s, u"A|one"_s} << QStringList{u"A/one:2:1"_s};
    QTest::newRow("unchanged polls keep one interval") << QStringList{u"A|one"_s, u"A|one"_s, u"A|one"_s} << QStringList{u"A/one:1:1"_s};
}

void TestAppMonitorController::switches()
{
    QFETCH(QStringList, fronts);
    QFETCH(QStringList, expected);
    int checks = 0;
    NotificationCenter::defaultCenter().addObserver(this, ZYRAppMonitorController::DidCheckForActiveApplication, m_controller.get(),
                                                    [&checks](const Notification &) { ++checks; });
    for (const QString &front : fronts) {
        // An empty front splits into one empty part, and value() returns an empty string for the
        // missing title, so poll() sets no front window.
        const QStringList parts = front.split(u'|');
        poll(parts.value(0), parts.value(1));
    }
    // Removed before the comparisons, since a failing QCOMPARE returns at once and the observer
    // holds a reference to the local counter.
    NotificationCenter::defaultCenter().removeObserver(this);
    QCOMPARE(describe(*m_controller), expected);
    // The notification comes once for each check, also when the front is unchanged or when there
    // is none.
    QCOMPARE(checks, fronts.size());
}

void TestAppMonitorController::startAndStop()
{
    int changes = 0;
    QList<bool> states;
    NotificationCenter::defaultCenter().addObserver(this, ZYRAppMonitorController::DidChangeActivationState, m_controller.get(),
                                                    [&states](const Notification &n) { states << n.userInfo.value(u"ApplicationMonitorIsActive"_s).toBool(); });
    NotificationCenter::defaultCenter().addObserver(this, ZYRAppMonitorController::ActiveApplicationDidChange, m_controller.get(),
                                                    [&changes](const Notification &) { ++changes; });
    // The front is set directly instead of through poll(), because startMonitoring() makes the
    // first check itself. That is why the interval is already open before the clock moves.
    m_source->front = window(u"A"_s, u"one"_s);
    QCOMPARE(m_controller->buttonTitle(), u"Start Monitoring"_s);
    m_controller->startMonitoring();
    // The second start must change nothing: the states seen at the end hold a single true, and
    // there is still one interval.
    m_controller->startMonitoring();
    QVERIFY(m_controller->isMonitoring());
    QCOMPARE(m_controller->buttonTitle(), u"Stop Monitoring"_s);
    QCOMPARE(describe(*m_controller), QStringList{u"A/one:1:1"_s});
    m_clock->advanceSeconds(75);
    m_controller->toggleMonitoring();
    NotificationCenter::defaultCenter().removeObserver(this);
    QVERIFY(!m_controller->isMonitoring());
    QCOMPARE(states, (QList<bool>{true, false}));
    QCOMPARE(changes, 2); // the name at the first poll, and none at the stop
    QCOMPARE(describe(*m_controller), QStringList{u"A/one:1:0"_s});
    // 75 seconds pass between start and stop, which is 1 minute and 15 seconds. The stop closes
    // the interval at the clock's current time, so no further poll is needed to count them.
    QCOMPARE(m_controller->appMonitors().constFirst()->formattedTime(), u"00:01:15"_s);
    QCOMPARE(m_controller->activeAppMonitor(), nullptr);
}

void TestAppMonitorController::sleepClosesIntervals()
{
    NetSleepWatcher watcher;
    m_controller->followSleep(watcher);
    poll(u"A"_s, u"one"_s, 30);
    // The sleep signal alone closes the open interval, before the clock moves on, so the hour that
    // follows belongs to no window.
    Q_EMIT watcher.willSleep();
    QCOMPARE(describe(*m_controller), QStringList{u"A/one:1:0"_s});
    m_clock->advanceSeconds(3600); // asleep
    Q_EMIT watcher.didWake();
    poll(u"A"_s, u"one"_s, 20);
    QCOMPARE(describe(*m_controller), QStringList{u"A/one:2:1"_s});
    // 30 seconds before sleep and 20 after waking make 50. The second interval is still open and
    // counts up to the present time of the clock.
    QCOMPARE(m_controller->appMonitors().constFirst()->totalSeconds(), 50);
}

void TestAppMonitorController::clearingKeepsFrontTimed_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("delete logs of the active window node") << u"window"_s << QStringList{u"A/one:1:1"_s, u"B/two:1:0"_s};
    // The application is removed with its windows and then made again because it is still in
    // front, so it now comes after B. Clearing only the window node keeps the order.
    QTest::newRow("delete logs of its application") << u"application"_s << QStringList{u"B/two:1:0"_s, u"A/one:1:1"_s};
    QTest::newRow("clear all logs") << u"all"_s << QStringList{u"A/one:1:1"_s};
    QTest::newRow("delete its intervals") << u"intervals"_s << QStringList{u"A/one:1:1"_s, u"B/two:1:0"_s};
}

void TestAppMonitorController::clearingKeepsFrontTimed()
{
    QFETCH(QString, how);
    QFETCH(QStringList, expected);
    m_source->front = window(u"A"_s, u"one"_s);
    m_controller->startMonitoring();
    m_clock->advanceSeconds(10);
    poll(u"B"_s, u"two"_s);
    poll(u"A"_s, u"one"_s);
    // At this point "one" has two intervals, the second open, and "two" has one closed. Each way
    // of clearing removes the open interval too, so the single open one expected afterwards is a
    // new one.
    const ZYRAppMonitorPtr active = m_controller->activeWindowMonitor();
    if (how == u"window"_s)
        m_controller->performClearLog({active});
    else if (how == u"application"_s)
        m_controller->performClearLog({active->parent()});
    else if (how == u"all"_s)
        m_controller->performClearAllLogs();
    else
        m_controller->deleteUseLogs(active->useLogs());
    QCOMPARE(describe(*m_controller), expected);
    // The controller must point to the node that is timed now, not to one that was just removed
    // from the tree.
    QVERIFY(m_controller->activeWindowMonitor()->active());
    m_controller->stopMonitoring();
}

void TestAppMonitorController::drops_data()
{
    QTest::addColumn<bool>("table"); // intervals from the table, else nodes from the outline
    QTest::addColumn<bool>("foreign"); // the data come from another process
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("table rows") << true << false << qint64(10) << QStringList{u"A/one:1:0"_s, u"B/two:2:1"_s};
    // Dragging the application takes its window along, so no line for A is left.
    QTest::newRow("outline node") << false << false << qint64(30) << QStringList{u"B/two:2:1"_s};
    QTest::newRow("another process's rows") << true << true << qint64(10) << QStringList{u"A/one:2:0"_s, u"B/two:2:1"_s};
    QTest::newRow("another process's node") << false << true << qint64(30) << QStringList{u"A/one:2:0"_s, u"B/two:2:1"_s};
}

void TestAppMonitorController::drops()
{
    QFETCH(bool, table);
    QFETCH(bool, foreign);
    QFETCH(qint64, seconds);
    QFETCH(QStringList, left);
    // A gets intervals of 10 and 20 seconds, and B one of 5 and an open one. The first interval of
    // A therefore drops 10 seconds, and the whole application 30.
    poll(u"A"_s, u"one"_s, 10);
    poll(u"B"_s, u"two"_s, 5);
    poll(u"A"_s, u"one"_s, 20);
    poll(u"B"_s, u"two"_s, 0);
    const ZYRAppMonitorPtr one = m_controller->appMonitors().constFirst();
    QCOMPARE(ZYRAppMonitorController::sumTimeForUseLogs(one->useLogs()), (QVariantMap{{u"totalSeconds"_s, 30}, {u"appName"_s, u"A"_s}}));
    std::unique_ptr<QMimeData> data(table ? m_controller->mimeDataForUseLogs({one->children().constFirst()->useLogs().constFirst()})
                                          : m_controller->mimeDataForNodes({one}));
    if (foreign) {
        // What another process put on the clipboard: the same archive, its own drag.
        auto copy = std::make_unique<QMimeData>();
        // The archive is copied byte for byte and only the format that identifies the drag is
        // changed. The seconds can then still be read, but removeDropped() must not take the rows
        // for its own.
        for (const QString &format : data->formats())
            copy->setData(format, format.endsWith(u"-drag"_s) ? QByteArray("4242-feed") : data->data(format));
        data = std::move(copy);
    }
    // As the job event list takes a drop: the seconds, then what was dragged goes.
    QCOMPARE(m_controller->droppedSeconds(*data), std::optional<qint64>(seconds));
    m_controller->removeDropped(*data);
    QCOMPARE(describe(*m_controller), left);
    // A second drop of the same data adds the time again but removes nothing more.
    const QStringList before = describe(*m_controller);
    // The seconds come from the archive inside the data and not from the live nodes, so they can
    // be read after those nodes are gone.
    QCOMPARE(m_controller->droppedSeconds(*data), std::optional<qint64>(seconds));
    m_controller->removeDropped(*data);
    QCOMPARE(describe(*m_controller), before);
}

void TestAppMonitorController::hostileDrops_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("not ours") << u"text/plain"_s << QByteArray("0:10:00");
    QTest::newRow("garbage") << ZYRAppMonitorController::ItemsMimeType << QByteArray("bplist00\xff\xff");
    // A well-formed archive of the wrong kind: it decodes, but holds an application node where
    // intervals are expected.
    QTest::newRow("nodes where intervals go") << ZYRAppMonitorController::SummaryMimeType
                                              << StoredList::toData({ZYRAppMonitor::forApplication(u"a"_s, u"A"_s, {})});
}

void TestAppMonitorController::hostileDrops()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, data);
    poll(u"A"_s, u"one"_s);
    QMimeData mime;
    mime.setData(format, data);
    // The answer is no value rather than zero, so the caller can tell data it cannot use from a
    // drop of no time.
    QCOMPARE(m_controller->droppedSeconds(mime), std::nullopt);
    m_controller->removeDropped(mime);
    QCOMPARE(describe(*m_controller), QStringList{u"A/one:1:1"_s});
}

void TestAppMonitorController::fileReadWhenMade()
{
    poll(u"A"_s, u"one"_s, 40);
    poll(u"B"_s, u"two"_s, 20);
    poll(u"B"_s, u"two"_s, 5);
    QVERIFY(m_controller->saveMonitorData());
    m_controller.reset();
    // Cleared after the controller is gone, so the nodes compared below can only have come from
    // the file.
    ZYRAppMonitor::clearRegistry();
    // A run that never starts monitoring writes back what it read.
    m_controller = make();
    // The interval of B was open when saved, yet it is read back closed: a new run must not go on
    // timing a window from the run before.
    QCOMPARE(describe(*m_controller), (QStringList{u"A/one:1:0"_s, u"B/two:1:0"_s}));
    QCOMPARE(m_controller->appMonitors().at(1)->totalSeconds(), 20); // open at save: up to the last poll
    QVERIFY(m_controller->saveMonitorData());
    m_controller.reset();
    ZYRAppMonitor::clearRegistry();
    m_controller = make();
    QCOMPARE(describe(*m_controller), (QStringList{u"A/one:1:0"_s, u"B/two:1:0"_s}));
    // The poll finds the stored application again by its name.
    poll(u"A"_s, u"one"_s);
    QCOMPARE(describe(*m_controller), (QStringList{u"A/one:2:1"_s, u"B/two:1:0"_s}));

    // A restore brings another file: the monitor reads it.
    auto other = ZYRAppMonitor::forApplication(u"C"_s, u"C"_s, {});
    other->createChildForWindowWithTitle(u"three"_s);
    // Written behind the back of the live controller, which still holds A and B until it is told
    // to reload. The reload replaces them and does not merge.
    QVERIFY(StoredList::write(m_path, {other}));
    m_controller->reloadMonitorData();
    QCOMPARE(describe(*m_controller), QStringList{u"C/three:0:0"_s});
}

void TestAppMonitorController::unreadableFileMovedAside()
{
    // The controller from init() was made before the bad file exists, so it is dropped and another
    // one made to read the file.
    m_controller.reset();
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an archive");
    file.close();
    m_controller = make();
    QVERIFY(m_controller->appMonitors().isEmpty());
    QVERIFY(QFile::exists(m_path + u".unreadable"_s));
    poll(u"A"_s, u"one"_s);
    // Saving writes a new log at the normal path; the check below shows that this leaves the file
    // moved aside as it was.
    QVERIFY(m_controller->saveMonitorData());
    QFile aside(m_path + u".unreadable"_s);
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), QByteArray("not an archive"));
}

void TestAppMonitorController::failedWriteLogged()
{
    // The data folder's place is taken by a file: nothing can be written under it.
    QFile blocker(QDir(m_dir.path()).filePath(u"blocker"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path leads through a plain file as if it were a folder, so the write fails whatever
    // rights the user running the test has.
    m_path = QDir(blocker.fileName()).filePath(u"AppUseLog"_s);
    m_controller = make();
    poll(u"A"_s, u"one"_s);
    // Must come before the save. Qt Test also fails the test if the announced warning never
    // arrives, so this line checks the logging as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Couldn't write the document monitor's log"_s));
    QVERIFY(!m_controller->saveMonitorData());
}

void TestAppMonitorController::documentLookups()
{
    // The application's name after the dash and the extension are both cut from the title, which
    // leaves "Report".
    poll(u"libreoffice-writer"_s, u"Report.odt - libreoffice-writer"_s);
    QCOMPARE(describe(*m_controller), QStringList{u"libreoffice-writer/Report:1:1"_s});
    const ZYRAppMonitorPtr application = m_controller->appMonitors().constFirst();
    // Here the application's name has to contain the given text, in any case. The full search
    // below works the other way round: the given text has to contain the whole name, so "writer"
    // alone finds nothing.
    QCOMPARE(m_controller->appMonitorBySearchingAllKeysContainingKey(u"WRITER"_s), application);
    QCOMPARE(m_controller->appMonitorForFullSearchOfKey(u"Open libreoffice-writer now"_s), application);
    QCOMPARE(m_controller->appMonitorForFullSearchOfKey(u"writer"_s), nullptr);
    // The file cabinet's document meets the poll's node.
    QCOMPARE(m_controller->appMonitorChildForDocumentWithTitle(u"Report"_s, u"libreoffice-writer"_s), m_controller->activeWindowMonitor());
    // Neither the application nor the document is known yet, so both nodes are made. The later
    // poll for "Plan.ods" has to find this same node and not add a second one.
    const ZYRAppMonitorPtr made = m_controller->appMonitorChildForDocumentWithTitle(u"Plan"_s, u"org.example.Sheets"_s);
    QCOMPARE(made->parent()->appName(), u"org.example.Sheets"_s);
    QCOMPARE(m_controller->appMonitors().size(), 2);
    poll(u"org.example.Sheets"_s, u"Plan.ods"_s);
    QCOMPARE(m_controller->activeWindowMonitor(), made);
}

void TestAppMonitorController::trayMenu()
{
    // A single ampersand in a menu text marks a shortcut letter, so names that contain one must
    // show up with it doubled in the action texts.
    poll(u"R&D Tool"_s, u"Q&A.txt"_s, 65);
    poll(u"B"_s, u"two"_s, 5);
    // Linking one window node checks the entry of its application in the menu, while the node's
    // own item stays unchecked.
    m_controller->appMonitorChildForDocumentWithTitle(u"linked"_s, u"B"_s)->setJobEventID(u"no-such-event"_s);
    QMenu menu;
    m_controller->fillMenu(menu);
    QStringList titles;
    for (QAction *action : menu.actions()) {
        titles << action->text();
        if (QMenu *sub = action->menu()) {
            for (QAction *item : sub->actions())
                titles << u"  "_s + item->text() + (item->isChecked() ? u" [x]"_s : u""_s);
            // This mark tells that the application's own entry is checked, but it is added to the
            // last line of its submenu, which here happens to be the linked document.
            if (action->isChecked())
                titles.last() += u" {linked}"_s;
        }
    }
    QCOMPARE(titles,
             (QStringList{u"Start Monitoring"_s, QString(), u"R&&D Tool 00:01:05"_s, u"  Show R&&D Tool"_s, u"  Q&&A 00:01:05"_s, u"B 00:00:05"_s,
                          u"  Show B"_s, u"  two 00:00:05"_s, u"  linked 00:00:00 {linked}"_s, QString(), u"Manage..."_s}));
}

void TestAppMonitorController::windowAndSheets()
{
    AnsweringAlerts alerts;
    // Installed before the first action that can beep, so that the beep is counted by the test's
    // object.
    const ScopedHook<UserInterfaceServices> alertsHook(alerts);
    AppMonitorWindow &window = m_controller->window();
    // Both testers stay attached for the whole test and check the models after each change, so a
    // wrong row signal during the deletions below fails the test.
    QAbstractItemModelTester tree(window.treeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester table(window.useLogModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Nothing to clear: the beep.
    m_controller->clearAllLogs();
    QCOMPARE(alerts.beeps, 1);
    poll(u"Writer"_s, u"Report.odt"_s, 125);
    poll(u"Writer"_s, u"Notes"_s, 30);
    poll(u"Terminal"_s, u"make - Terminal"_s, 3725);
    // The repeated poll keeps the same interval open, now with 3725 seconds in it. It must survive
    // the deletions in the other application.
    poll(u"Terminal"_s, u"make - Terminal"_s, 0);
    window.resize(520, 420);
    window.show();
    window.outline()->expandAll();
    // The inner index is the first application and the outer one its first window, so this selects
    // "Report" and the table shows its one interval of 125 seconds, 0:02:05.
    const QModelIndex report = window.treeModel()->index(0, 0, window.treeModel()->index(0, 0));
    window.outline()->selectionModel()->select(report, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(window.useLogModel()->rowCount(), 1);
    QCOMPARE(window.table()->model()->index(0, AppUseLogTableModel::TimeColumn).data().toString(), u"0:02:05"_s);
    const LightAndDark grabs = grabLightAndDark(window, u"appmonitor-window"_s);
    QVERIFY(!grabs.light.isNull() && !grabs.dark.isNull());
    QVERIFY(grabs.light != grabs.dark);

    // "Delete Logs" on a window node empties it and leaves it in the outline.
    for (const QString &button : {u"Cancel"_s, u"Delete Logs"_s}) {
        // Selected anew in each round, so that both answers start from the same node.
        window.outline()->selectionModel()->select(window.treeModel()->index(0, 0, window.treeModel()->index(0, 0)),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::keyClick(window.outline(), Qt::Key_Delete);
        auto *sheet = window.findChild<QMessageBox *>(u"deleteLogsSheet"_s);
        QVERIFY(sheet);
        // The sheet exists as soon as the key is handled but may appear later, so the event loop
        // has to run before it is grabbed or answered.
        QTRY_VERIFY(sheet->isVisible());
        if (button == u"Cancel"_s)
            grabLightAndDark(*sheet, u"appmonitor-delete-logs-sheet"_s);
        for (QAbstractButton *each : sheet->buttons()) {
            if (each->text() == button)
                each->click();
        }
        // Waits until the sheet is destroyed and not just hidden; otherwise the next round could
        // find the old one by its name.
        QTRY_VERIFY(!window.findChild<QMessageBox *>(u"deleteLogsSheet"_s));
    }
    QCOMPARE(describe(*m_controller), (QStringList{u"Writer/Report:0:0"_s, u"Writer/Notes:1:0"_s, u"Terminal/make:1:1"_s}));

    // The table's Delete key removes the selected intervals.
    window.outline()->selectionModel()->select(window.treeModel()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // An application's row shows the intervals of all its windows. "Report" is empty by now, so
    // the one row is that of "Notes".
    QCOMPARE(window.useLogModel()->rowCount(), 1);
    window.table()->selectRow(0);
    QTest::keyClick(window.table(), Qt::Key_Delete);
    QCOMPARE(describe(*m_controller), (QStringList{u"Writer/Report:0:0"_s, u"Writer/Notes:0:0"_s, u"Terminal/make:1:1"_s}));

    // The start-on-launch box is the default's one setter.
    Defaults::standard().removeObjectForKey(ZYRAppMonitorController::StartOnLaunchDefault);
    window.findChild<QCheckBox *>(u"startOnLaunch"_s)->click();
    QVERIFY(Defaults::standard().boolForKey(ZYRAppMonitorController::StartOnLaunchDefault));
    window.findChild<QCheckBox *>(u"startOnLaunch"_s)->click();
    QVERIFY(!Defaults::standard().boolForKey(ZYRAppMonitorController::StartOnLaunchDefault));

    // Clear All Logs, monitoring on: monitoring stops and the tree empties.
    m_controller->startMonitoring();
    QCOMPARE(window.toggleButton()->text(), u"Stop Monitoring"_s);
    // This path stops monitoring as well. performClearAllLogs() called while monitoring goes on
    // would open an interval for the front window again, and the tree would not stay empty.
    window.findChild<QPushButton *>(u"clearAllLogs"_s)->click();
    auto *sheet = window.findChild<QMessageBox *>(u"clearAllLogsSheet"_s);
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->isVisible());
    grabLightAndDark(*sheet, u"appmonitor-clear-all-sheet"_s);
    for (QAbstractButton *each : sheet->buttons()) {
        if (each->text() == u"Clear All Logs"_s)
            each->click();
    }
    QTRY_VERIFY(m_controller->appMonitors().isEmpty());
    QVERIFY(!m_controller->isMonitoring());
    QCOMPARE(window.toggleButton()->text(), u"Start Monitoring"_s);
}

void TestAppMonitorController::windowNotes_data()
{
    QTest::addColumn<bool>("source"); // the display lets the monitor follow the front window
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<QStringList>("noted");
    QTest::newRow("X11 with a window manager") << true << false << QStringList{};
    // A source is present, so monitoring works and the button stays enabled; the note only adds a
    // warning. Without a source, the button is disabled too.
    QTest::newRow("Wayland session") << true << true << QStringList{u"Wayland"_s};
    QTest::newRow("no window manager") << false << false << QStringList{u"window manager"_s};
}

void TestAppMonitorController::windowNotes()
{
    QFETCH(bool, source);
    QFETCH(bool, wayland);
    QFETCH(QStringList, noted);
    // A null value means that the variable was not set, which the end of the test needs to know to
    // unset it again instead of leaving it empty.
    const QByteArray waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    if (wayland)
        qputenv("WAYLAND_DISPLAY", "wayland-0");
    else
        qunsetenv("WAYLAND_DISPLAY");
    const QString reason = u"The window manager does not tell which window is active, so the document monitor cannot follow it."_s;
    // The environment is set by now, so the new controller and its window are made under the
    // conditions of the row, unlike the one from init().
    m_controller.reset();
    if (source)
        m_controller = make();
    else
        m_controller = std::make_unique<ZYRAppMonitorController>(nullptr, reason, m_path);
    AppMonitorWindow &window = m_controller->window();
    window.resize(520, 420);
    // Shown before the check, because a label in a hidden window is not visible whatever its own
    // state.
    window.show();
    auto *note = window.findChild<QLabel *>(u"note"_s);
    QCOMPARE(note->isVisible(), !noted.isEmpty());
    for (const QString &word : noted)
        QVERIFY2(note->text().contains(word), qPrintable(note->text()));
    QCOMPARE(window.toggleButton()->isEnabled(), source);
    QCOMPARE(window.toggleButton()->toolTip(), source ? QString() : reason);
    // Start does nothing without a source; the menu shows it disabled.
    m_controller->startMonitoring();
    QCOMPARE(m_controller->isMonitoring(), source);
    m_controller->stopMonitoring();
    QMenu menu;
    m_controller->fillMenu(menu);
    QCOMPARE(menu.actions().constFirst()->isEnabled(), source);
    if (!noted.isEmpty())
        grabLightAndDark(window, u"appmonitor-note-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    if (waylandDisplay.isNull())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", waylandDisplay);
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here or the program will not link.
QTEST_MAIN(TestAppMonitorController)
#include "tst_appmonitorcontroller.moc"
