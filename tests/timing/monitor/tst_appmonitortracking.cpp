/*
 * Drives the application monitor through a scripted front window and checks what its results do to
 * a job event in a real list over the in-process service. One test ties a job event to a document
 * and watches the event's timer follow that window; the other drags recorded intervals onto an
 * event and checks the added time and what the monitor keeps. Both change the scripted front
 * window and then call checkActiveApplication() themselves, so the steps don't wait for polling.
 * init() builds the timer list, the timers, their hook and the monitor in dependency order, and
 * cleanup() takes them down in reverse.
 */
#include "JobEventsTestSupport.h"

#include "shell/registry/SubsystemEntries.h"
#include "timing/desktop/IdleSource.h"
#include "timing/idle/ZYRIdleTime.h"
#include "timing/monitor/ZYRAppMonitorController.h"
#include "timing/quick/QuickTimerList.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Answers with whatever the test last put in the public fields. Changing front has no effect by
// itself; the monitor has to look again. An empty optional means that no window is in front.
class ScriptedSource : public ActiveWindowSource
{
public:
    std::optional<FrontWindow> front;
    DesktopEntries entries;
    std::optional<FrontWindow> frontWindow() override { return front; }
    const DesktopEntries &desktopEntries() const override { return entries; }
};

FrontWindow frontOf(const QString &app, const QString &title)
{
    FrontWindow front;
    front.appName = app;
    // Only the Writer has a readable title apart from its identifier; another application shows
    // its identifier as its title.
    front.title = app == u"org.example.Writer"_s ? u"Writer"_s : app;
    front.windowTitle = title;
    front.pid = 77;
    return front;
}

} // namespace

// Documents opened from the file cabinet with tracking: the job event's timer in the real
// job event list, over the in-process service, follows the document's window.
class TestAppMonitorTracking : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void timerFollowsDocument_data();
    void timerFollowsDocument();
    void dropOntoJobEvent_data();
    void dropOntoJobEvent();

private:
    bool running() const;

    JobEventsTest::Fixture m_fixture;
    std::unique_ptr<QuickTimerList> m_quickTimers;
    std::unique_ptr<ZYRIdleTime> m_timers;
    std::optional<ScopedHook<RunningTimerRegistry>> m_timersHook;
    QTemporaryDir m_dir;
    // Borrowed from m_monitor, which owns the source. It dangles once cleanup() has reset the
    // monitor, until the next init() sets it again.
    ScriptedSource *m_source = nullptr;
    std::unique_ptr<ZYRAppMonitorController> m_monitor;
    QString m_jobEvent;
};

void TestAppMonitorTracking::init()
{
    Defaults::standard().removeObjectForKey(u"onlyAllowOneTimer"_s);
    Defaults::standard().setValue(u"IdleTimeValue"_s, 0);
    QVERIFY(m_fixture.start());
    m_quickTimers = std::make_unique<QuickTimerList>();
    // Holds a reference to the quick timer list, so the list is created first and destroyed last
    // of the two.
    m_timers = std::make_unique<ZYRIdleTime>(*m_quickTimers, std::make_unique<PointerIdleSource>(), true, [] { return nullptr; });
    m_timersHook.emplace(*m_timers);
    m_jobEvent = m_fixture.add(0, u"Write report"_s);
    QVERIFY(!m_jobEvent.isEmpty());
    // The registry is static and outlives a single monitor, so nodes of an earlier row would
    // otherwise still be found in this one.
    ZYRAppMonitor::clearRegistry();
    auto source = std::make_unique<ScriptedSource>();
    // Taken before the move below, which leaves the local pointer null.
    m_source = source.get();
    m_monitor = std::make_unique<ZYRAppMonitorController>(std::move(source), QString(), m_dir.filePath(u"AppUseLog"_s));
    // As the program registers it: the file cabinet reaches the monitor only through it.
    SubsystemEntries::shared().registerDocumentTracking(
        [this](const QString &title, const QString &application, const QString &jobEvent) { m_monitor->trackDocument(title, application, jobEvent); });
    // Both callbacks look m_monitor up when they are called, not when they are registered, so they
    // have to be withdrawn before the monitor is reset.
    SubsystemEntries::shared().registerAppUseLogDrop(
        {[this](const QMimeData &data) { return m_monitor->droppedSeconds(data); }, [this](const QMimeData &data) { m_monitor->removeDropped(data); }});
}

void TestAppMonitorTracking::cleanup()
{
    // The shared entries outlive the fixture's objects; clearing them first leaves no callback
    // that could reach a destroyed monitor.
    SubsystemEntries::shared().registerDocumentTracking(nullptr);
    SubsystemEntries::shared().registerAppUseLogDrop({});
    m_monitor->stopMonitoring();
    m_timers->stopAllTimers(nullptr);
    m_monitor.reset();
    // The hook refers to *m_timers and so has to go before it.
    m_timersHook.reset();
    m_timers.reset();
    m_quickTimers.reset();
    m_fixture.stop();
    Defaults::standard().removeObjectForKey(u"IdleTimeValue"_s);
}

// Reads the event as the list shows it, not as the service stores it. An event that isn't shown,
// or is shown as another type, counts as not running.
bool TestAppMonitorTracking::running() const
{
    const auto shown = std::dynamic_pointer_cast<TimedJobEventSpec>(JobEventsTest::Fixture::shown(m_jobEvent));
    return shown && shown->timerRunning();
}

void TestAppMonitorTracking::timerFollowsDocument_data()
{
    QTest::addColumn<bool>("frontFirst"); // the document's window is in front before tracking
    QTest::newRow("document comes to the front later") << false;
    QTest::newRow("document already in front") << true;
}

void TestAppMonitorTracking::timerFollowsDocument()
{
    QFETCH(bool, frontFirst);
    // The edit mark, extension and program name differ from the plain "Report" tracked below, so
    // the match depends on the monitor cleaning the window title.
    m_source->front = frontOf(frontFirst ? u"org.example.Writer"_s : u"org.example.Terminal"_s, frontFirst ? u"*Report.odt - Writer"_s : u"make"_s);
    if (frontFirst) {
        m_monitor->startMonitoring();
        QVERIFY(!running());
    }
    // What the file cabinet sends: the file's name without its extension and the desktop
    // entry that opens it.
    QVERIFY(SubsystemEntries::shared().trackDocument(u"Report"_s, u"org.example.Writer"_s, m_jobEvent));
    QVERIFY(m_monitor->isMonitoring());
    // Compared without waiting: with the document already in front, the timer must be running by
    // the time trackDocument() returns.
    QCOMPARE(running(), frontFirst);
    m_source->front = frontOf(u"org.example.Writer"_s, u"Report.odt - Writer"_s);
    m_monitor->checkActiveApplication();
    QTRY_VERIFY(running());
    QCOMPARE(m_monitor->activeWindowMonitor()->jobEventID(), m_jobEvent);

    // The tray menu names the running job event beside the document and checks both.
    QMenu menu;
    m_monitor->fillMenu(menu);
    QAction *document = nullptr;
    QMenu *application = nullptr;
    for (QAction *action : menu.actions()) {
        // An action without a submenu contributes an empty list, so separators and plain commands
        // are skipped.
        for (QAction *item : action->menu() ? action->menu()->actions() : QList<QAction *>()) {
            if (item->text() == u"Report 00:00:00 - Write report"_s) {
                document = item;
                application = action->menu();
            }
        }
    }
    QVERIFY(document);
    QVERIFY(document->isChecked());
    QVERIFY(application->menuAction()->isChecked());

    // Another window in front stops the timer; the document back starts it again.
    m_source->front = frontOf(u"org.example.Terminal"_s, u"make"_s);
    m_monitor->checkActiveApplication();
    QTRY_VERIFY(!running());
    // The shown spec and the stored event are checked separately, since the stop has to reach the
    // service as well as the list.
    QTRY_VERIFY(!m_fixture.stored(m_jobEvent)->timerRunning());
    m_source->front = frontOf(u"org.example.Writer"_s, u"Report.odt - Writer"_s);
    m_monitor->checkActiveApplication();
    QTRY_VERIFY(running());
    // The document is still in front here, so it is the end of monitoring that stops the timer,
    // not a window change.
    m_monitor->stopMonitoring();
    QTRY_VERIFY(!running());
}

// The event starts at 0:59:50. Report gathers 90 seconds and Notes 60, so the table row gives
// 59:50 + 1:30 = 1:01:20, and the whole application node gives 59:50 + 2:30 = 1:02:20. The
// expected texts have no padding, hence "1:1:20".
void TestAppMonitorTracking::dropOntoJobEvent_data()
{
    QTest::addColumn<bool>("table"); // intervals from the table, else a node from the outline
    QTest::addColumn<bool>("foreign"); // another process's drag
    QTest::addColumn<bool>("onEvent"); // onto the job event, else onto the list's empty space
    QTest::addColumn<QString>("time"); // the event's h:m:s after the drop
    QTest::addColumn<int>("nodesLeft");
    QTest::newRow("table rows") << true << false << true << u"1:1:20"_s << 1;
    QTest::newRow("outline node") << false << false << true << u"1:2:20"_s << 0;
    // The time is added as for an own drag, but the monitor keeps its intervals, because they are
    // not this process's to remove.
    QTest::newRow("another process's rows") << true << true << true << u"1:1:20"_s << 1;
    QTest::newRow("onto no event") << true << false << false << u"0:59:50"_s << 1;
}

void TestAppMonitorTracking::dropOntoJobEvent()
{
    QFETCH(bool, table);
    QFETCH(bool, foreign);
    QFETCH(bool, onEvent);
    QFETCH(QString, time);
    QFETCH(int, nodesLeft);
    // 59 minutes and 50 seconds make the added time carry from seconds into minutes and from
    // minutes into hours.
    const QString id = m_fixture.add(0, u"Design"_s, {{u"minutes"_s, 59}, {u"seconds"_s, 50}});
    QVERIFY(!id.isEmpty());
    m_source->front = frontOf(u"org.example.Writer"_s, u"Report.odt - Writer"_s);
    m_monitor->checkActiveApplication();
    m_fixture.clock->advanceSeconds(90);
    m_source->front = frontOf(u"org.example.Writer"_s, u"Notes"_s);
    m_monitor->checkActiveApplication();
    m_fixture.clock->advanceSeconds(60);
    // With no window in front, the Notes interval is closed at 60 seconds.
    m_source->front.reset();
    m_monitor->checkActiveApplication();
    const ZYRAppMonitorPtr writer = m_monitor->appMonitors().constFirst();
    std::unique_ptr<QMimeData> data(table ? m_monitor->mimeDataForUseLogs(writer->children().constFirst()->useLogs()) : m_monitor->mimeDataForNodes({writer}));
    if (foreign) {
        auto copy = std::make_unique<QMimeData>();
        // The other formats are copied unchanged and only the one ending in "-drag" gets a
        // different value, so the data still reads as intervals but no longer as this process's
        // drag.
        for (const QString &format : data->formats())
            copy->setData(format, format.endsWith(u"-drag"_s) ? QByteArray("4242-feed") : data->data(format));
        data = std::move(copy);
    }
    QAbstractItemModel *model = m_fixture.list->model();
    const QModelIndex target = onEvent ? m_fixture.list->model()->indexOf(JobEventsTest::Fixture::shown(id).get()) : QModelIndex();
    QCOMPARE(model->canDropMimeData(data.get(), Qt::CopyAction, -1, 0, target), onEvent);
    QCOMPARE(model->dropMimeData(data.get(), Qt::CopyAction, -1, 0, target), onEvent);
    const auto stored = [&] {
        const JobEventGroupSpecPtr event = m_fixture.stored(id);
        return u"%1:%2:%3"_s.arg(event->hours()).arg(event->minutes()).arg(event->seconds());
    };
    QTRY_COMPARE(stored(), time);
    if (onEvent)
        QCOMPARE(m_fixture.stored(id)->jobEventEndDate(), m_fixture.clock->now());
    QCOMPARE(m_monitor->appMonitors().size(), nodesLeft);
    // Report loses its one interval only when its own table row landed on an event. The outline
    // row leaves no node, so the guard above keeps constFirst() off an empty list.
    if (nodesLeft)
        QCOMPARE(m_monitor->appMonitors().constFirst()->children().constFirst()->countOfUseLogs(), table && !foreign && onEvent ? 0 : 1);
}

QTEST_MAIN(TestAppMonitorTracking)
#include "tst_appmonitortracking.moc"
