/*
 * Tests how quick timer events enter the list and leave it, with the controller and the list
 * running over the in-process service. Events come in from a file the widget writes or from a
 * session bus signal, and go out by filing, by a drop onto a project or by deletion. Filed events
 * leave the list through a callback that init() registers with the shared entries, so without it
 * they would stay. Several tests finish by building a second QuickTimerList, which reads the saved
 * state and shows whether a change reached the disk. The layout test covers the window's two sizes
 * and its remembered position.
 */
#include "JobEventsTestSupport.h"

#include "foundation/plist/PropertyList.h"
#include "panes/projects/ProjectListDragAndDrop.h"
#include "shell/registry/SubsystemEntries.h"
#include "timing/quick/QuickTimerController.h"
#include "timing/quick/QuickTimerList.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/projects/ProjectSpec.h"

#include <QDBusConnectionInterface>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Marks a running event with "*", so that a single list comparison covers names, order and running
// state.
QStringList names(const QList<QuickTimerEventPtr> &events)
{
    QStringList list;
    for (const QuickTimerEventPtr &event : events)
        list.append(event->jobEventName() + (event->isRunning() ? u"*"_s : QString()));
    return list;
}

// One widget event as the widget writes it.
QVariantMap widgetEvent(const QString &name, qint64 hours, qint64 minutes, qint64 seconds, double rate = 50)
{
    return QVariantMap{{u"jobEventName"_s, name}, {u"jobEventRate"_s, rate}, {u"jobEventNotes"_s, QString(name + u" notes"_s)},
                       {u"hours"_s, hours},       {u"minutes"_s, minutes},   {u"seconds"_s, seconds}};
}

// "h:mm:ss" and "hh:mm:ss" alike.
int seconds(const QString &time)
{
    const QStringList parts = time.split(u':');
    return parts.size() == 3 ? parts.at(0).toInt() * 3600 + parts.at(1).toInt() * 60 + parts.at(2).toInt() : -1;
}

} // namespace

// The quick timer window over the real in-process service: a client Smith with the projects
// Website (holding the group Stage) and Brochure.
class TestQuickTimerController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void filing_data();
    void filing();
    void drops_data();
    void drops();
    void layouts();
    void deleteSheet();
    void widgetFile_data();
    void widgetFile();
    void widgetFileChangedWhileRead();
    void widgetSignal_data();
    void widgetSignal();

private:
    // Events named by the letters; "W" chooses Website, "B" Brochure, "S" Website's Stage,
    // "?" a project the service does not know, "-" none; "*" runs.
    QList<QuickTimerEventPtr> make(const QStringList &specs);

    JobEventsTest::Fixture m_fixture;
    std::unique_ptr<QuickTimerList> m_list;
    // Holds a reference to *m_list, so it is declared after the list and reset before it.
    std::unique_ptr<QuickTimerController> m_controller;
};

void TestQuickTimerController::init()
{
    Defaults &defaults = Defaults::standard();
    for (const QString &key : {u"onlyAllowOneTimer"_s, u"autoRound"_s, u"showTimeInDecimal"_s, QuickTimerController::FullViewDefault})
        defaults.removeObjectForKey(key);
    // Several events may run at once; with a single timer allowed, starting one could stop another
    // that a test expects to be running.
    defaults.setValue(u"onlyAllowOneTimer"_s, false);
    // A file left by an earlier run would otherwise be read as new widget events.
    QFile::remove(QuickTimerController::widgetEventsPath());
    QVERIFY(m_fixture.start());
    QVERIFY(!m_fixture.add(5, u"Stage"_s).isEmpty());
    m_list = std::make_unique<QuickTimerList>();
    // Makes the list known to the registry, so that stopAllTimers() in cleanup() reaches the quick
    // timers too.
    RunningTimerRegistry::current().setQuickTimers(m_list.get());
    // Filing, whether from the window or by a drop, reports the identifiers it stored, and this
    // takes those events out of the list.
    SubsystemEntries::shared().registerQuickTimerEventsFiled([this](const QStringList &identifiers) { m_list->removeFiledEvents(identifiers); });
    const bool onBus = QDBusConnection::sessionBus().isConnected();
    // Without a session bus the controller gets a connection that was never opened, so the tests
    // that need no signal still run.
    m_controller = std::make_unique<QuickTimerController>(*m_list, onBus ? QDBusConnection::sessionBus() : QDBusConnection(u"none"_s));
}

void TestQuickTimerController::cleanup()
{
    // Timers are stopped while the list and the service still exist; the controller then goes
    // before the list it refers to.
    RunningTimerRegistry::current().stopAllTimers(nullptr);
    m_controller.reset();
    m_list.reset();
    // Drops the callback that captures this object and reaches m_list, which has just been
    // destroyed.
    SubsystemEntries::resetShared();
    m_fixture.stop();
    QFile::remove(QuickTimerController::widgetEventsPath());
}

// Reads the first letter as the name, the second as the choice and a final "*" as running: "AS*"
// is event A in Website's group Stage with its timer on. Each spec therefore needs at least two
// characters.
QList<QuickTimerEventPtr> TestQuickTimerController::make(const QStringList &specs)
{
    QList<QuickTimerEventPtr> events;
    for (const QString &spec : specs) {
        auto event = std::make_shared<QuickTimerEvent>();
        event->setJobEventName(spec.left(1));
        // Half an hour already on the event, so filed times are compared against something other
        // than zero.
        event->setJobEventTime(u"0:30:00"_s);
        const QChar choice = spec.at(1);
        if (choice != u'-') {
            event->setSelectedClient(event->possibleClients().first());
            if (choice == u'?')
                event->setSelectedProject(std::make_shared<ProjectSpec>());
            else
                event->selectProjectWithIdentifier(choice == u'B' ? m_fixture.second : m_fixture.first);
            if (choice == u'S')
                event->selectJobEventGroupWithIdentifier(u"Stage-id"_s);
        }
        // An index of -1 appends, so the list keeps the order of the specs. The event joins the
        // list before its timer starts.
        m_list->insertObjectInQuickTimerEventsAtIndex(event, -1);
        if (spec.endsWith(u'*'))
            event->startTimer();
        events.append(event);
    }
    return events;
}

// An event without a project stays quietly, while one that the service refuses stays and raises an
// alert. In neither case may it hold back the others in the same selection.
void TestQuickTimerController::filing_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("staying");
    QTest::addColumn<QStringList>("filedInto");
    QTest::addColumn<bool>("told");
    QTest::newRow("one without project stays") << QStringList{u"AW"_s, u"BB"_s, u"C-"_s} << QStringList{u"C"_s} << QStringList{u"W"_s, u"B"_s} << false;
    QTest::newRow("into a group") << QStringList{u"AS"_s} << QStringList{} << QStringList{u"S"_s} << false;
    QTest::newRow("running one stops first") << QStringList{u"AW*"_s, u"BB"_s} << QStringList{} << QStringList{u"W"_s, u"B"_s} << false;
    QTest::newRow("refused one stays, told") << QStringList{u"AW"_s, u"B?"_s} << QStringList{u"B"_s} << QStringList{u"W"_s} << true;
}

void TestQuickTimerController::filing()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, staying);
    QFETCH(QStringList, filedInto);
    QFETCH(bool, told);
    const QList<QuickTimerEventPtr> made = make(events);
    m_controller->selectEvents(made);
    // Returns the number of events filed, not the number selected: in the first row three are
    // selected and two are filed.
    QCOMPARE(m_controller->committ(), int(filedInto.size()));
    QCOMPARE(names(m_list->quickTimerEvents()), staying);
    QCOMPARE(m_fixture.alerts.titles.size(), told ? 1 : 0);
    for (const QuickTimerEventPtr &event : made) {
        QVERIFY(!event->isRunning());
        // A filed job event keeps the quick timer's identifier, so each can be looked up by the
        // event it came from.
        const JobEventGroupSpecPtr stored = m_fixture.stored(event->uniqueIdentifier());
        if (m_list->quickTimerEvents().contains(event)) {
            // An event still in the list must not be in the service as well, or filing it again
            // would count its time twice.
            QVERIFY(!stored);
            continue;
        }
        QVERIFY2(stored, qPrintable(event->jobEventName()));
        QCOMPARE(stored->jobEventName(), event->jobEventName());
        // The stopped time is filed, not a running one.
        QCOMPARE(seconds(stored->jobEventTime()), seconds(event->jobEventTime()));
    }
    // The list on disk no longer holds the filed ones.
    QuickTimerList reread;
    QCOMPARE(names(reread.quickTimerEvents()), staying);
}

// The events have no project of their own; the drop supplies the project and, in the last row, the
// group.
void TestQuickTimerController::drops_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("dragged");
    QTest::addColumn<bool>("intoGroup");
    QTest::addColumn<QStringList>("staying");
    QTest::newRow("one of two") << QStringList{u"A-"_s, u"B-"_s} << QList<int>{1} << false << QStringList{u"A"_s};
    QTest::newRow("running one stopped before archived") << QStringList{u"A-*"_s, u"B-"_s} << QList<int>{0, 1} << false << QStringList{};
    QTest::newRow("into a group") << QStringList{u"A-"_s, u"B-"_s, u"C-"_s} << QList<int>{0, 2} << true << QStringList{u"B"_s};
}

void TestQuickTimerController::drops()
{
    QFETCH(QStringList, events);
    QFETCH(QList<int>, dragged);
    QFETCH(bool, intoGroup);
    QFETCH(QStringList, staying);
    const QList<QuickTimerEventPtr> made = make(events);
    m_controller->openWindow();
    QAbstractItemModel *model = m_controller->eventsView()->model();
    QModelIndexList rows;
    for (int row : dragged)
        rows << model->index(row, 0) << model->index(row, 1);
    // mimeData() hands ownership to the caller.
    const std::unique_ptr<QMimeData> data(model->mimeData(rows));
    QVERIFY(data);
    // Dragging stops the timers, so what lands is the time the user saw stop.
    for (int row : dragged)
        QVERIFY(!made.at(row)->isRunning());
    const int filed = ProjectListDragAndDrop::fileQuickTimerEvents(*data, m_fixture.first, intoGroup ? u"Stage-id"_s : QString());
    QCOMPARE(filed, int(dragged.size()));
    QCOMPARE(names(m_list->quickTimerEvents()), staying);
    for (int row : dragged) {
        const JobEventGroupSpecPtr stored = m_fixture.stored(made.at(row)->uniqueIdentifier());
        QVERIFY(stored);
        QCOMPARE(seconds(stored->jobEventTime()), seconds(made.at(row)->jobEventTime()));
    }
}

void TestQuickTimerController::layouts()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("placement needs a window manager on an X server");
    make({u"AW*"_s, u"B-"_s});
    m_controller->openWindow();
    QWidget *window = m_controller->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->move(200, 150);
    // The window manager moves the window some time after move() returns, so the position is
    // waited for before anything is derived from it.
    QTRY_COMPARE(window->frameGeometry().topLeft(), QPoint(200, 150));
    // The position of the content without the frame. Both layouts must keep this corner while the
    // size changes.
    const QPoint corner = window->geometry().topLeft();
    QCOMPARE(window->size(), QuickTimerController::MiniSize);
    grabLightAndDark(*window, u"quicktimer-compact"_s);

    m_controller->showFullView();
    QTRY_COMPARE(window->size(), QuickTimerController::FullSize);
    QCOMPARE(window->geometry().topLeft(), corner);
    QVERIFY(Defaults::standard().boolForKey(QuickTimerController::FullViewDefault));
    m_controller->selectEvents({m_list->objectInQuickTimerEventsAtIndex(0)});
    grabLightAndDark(*window, u"quicktimer-full"_s);

    m_controller->showMiniView();
    QTRY_COMPARE(window->size(), QuickTimerController::MiniSize);
    QCOMPARE(window->geometry().topLeft(), corner);
    // The default has to be stored as false. A value that was merely removed would read as false
    // too, so boolForKey() alone couldn't tell the two apart.
    QVERIFY(Defaults::standard().hasStoredValue(QuickTimerController::FullViewDefault));
    QVERIFY(!Defaults::standard().boolForKey(QuickTimerController::FullViewDefault));

    // A new window opens in the layout last chosen, where the last one stood.
    m_controller->showFullView();
    // The old controller must be gone before the next is built, so that the position it leaves
    // behind is the one the new window reads.
    m_controller.reset();
    m_controller = std::make_unique<QuickTimerController>(*m_list, QDBusConnection(u"none"_s));
    m_controller->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_controller->window()));
    QTRY_COMPARE(m_controller->window()->size(), QuickTimerController::FullSize);
    QVERIFY(m_controller->inFullView());
    QTRY_COMPARE(m_controller->window()->geometry().topLeft(), corner);
}

void TestQuickTimerController::deleteSheet()
{
    const QList<QuickTimerEventPtr> made = make({u"A-*"_s, u"B-"_s, u"C-"_s});
    m_controller->openWindow();
    m_controller->showFullView();
    // Cancel comes first and must leave all three events and the running timer alone; Delete then
    // acts on the same selection and leaves only B.
    for (const QString &button : {u"Cancel"_s, u"Delete"_s}) {
        m_controller->selectEvents({made.at(0), made.at(2)});
        m_controller->removeEvent();
        auto *sheet = m_controller->window()->findChild<QMessageBox *>(u"deleteSheet"_s);
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->text(), u"Delete selected unfiled event(s)? This action can NOT be undone."_s);
        if (button == u"Cancel"_s)
            grabLightAndDark(*sheet, u"quicktimer-delete-sheet"_s);
        QPushButton *chosen = nullptr;
        for (QAbstractButton *each : sheet->buttons()) {
            if (each->text() == button)
                chosen = qobject_cast<QPushButton *>(each);
        }
        QVERIFY(chosen);
        QTest::mouseClick(chosen, Qt::LeftButton);
        // The sheet is looked up by its object name, so the first has to be gone before the second
        // pass, which would otherwise find the old one.
        QTRY_VERIFY(!m_controller->window()->findChild<QMessageBox *>(u"deleteSheet"_s));
        QCOMPARE(names(m_list->quickTimerEvents()), button == u"Cancel"_s ? QStringList({u"A*"_s, u"B"_s, u"C"_s}) : QStringList{u"B"_s});
    }
    // The deleted running one stopped as it left.
    QVERIFY(!made.at(0)->isRunning());
    // The deletion has to be on disk too, not just in this list.
    QuickTimerList reread;
    QCOMPARE(names(reread.quickTimerEvents()), QStringList{u"B"_s});
}

// The file goes once events were taken from it and stays otherwise. A bad event is skipped without
// spoiling the good ones beside it, but a batch over the limit is refused whole.
void TestQuickTimerController::widgetFile_data()
{
    QTest::addColumn<QVariant>("contents");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<bool>("fileKept");
    const QVariantList two{widgetEvent(u"Call"_s, 1, 15, 30), widgetEvent(u"Draft"_s, 0, 45, 0, 80.5)};
    QTest::newRow("two events") << QVariant(QVariantMap{{u"events"_s, two}}) << QStringList{u"Call"_s, u"Draft"_s} << false;
    QTest::newRow("empty array") << QVariant(QVariantMap{{u"events"_s, QVariantList{}}}) << QStringList{} << true;
    QTest::newRow("no dictionary") << QVariant(QVariantList{two}) << QStringList{} << true;
    QVariantList many;
    // The loop includes the limit itself, which makes one event too many.
    for (int i = 0; i <= QuickTimerController::MaxWidgetEvents; ++i)
        many.append(widgetEvent(u"E%1"_s.arg(i), 0, 1, 0));
    QTest::newRow("more than a batch") << QVariant(QVariantMap{{u"events"_s, many}}) << QStringList{} << true;
    // Negative hours make the event invalid; the good one that follows must still be read.
    QVariantMap negative = widgetEvent(u"Neg"_s, -1, 0, 0);
    QTest::newRow("a bad event among good ones") << QVariant(QVariantMap{{u"events"_s, QVariantList{negative, two.at(0)}}}) << QStringList{u"Call"_s} << false;
}

void TestQuickTimerController::widgetFile()
{
    QFETCH(QVariant, contents);
    QFETCH(QStringList, added);
    QFETCH(bool, fileKept);
    const QString path = QuickTimerController::widgetEventsPath();
    // The directory may not exist yet, and writing the file does not have to create it.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(PropertyList::writeFile(path, contents, PropertyList::Format::Xml));
    QCOMPARE(m_controller->loadWidgetEvents(), int(added.size()));
    QCOMPARE(names(m_list->quickTimerEvents()), added);
    QCOMPARE(QFile::exists(path), fileKept);
    // value(0) gives an empty string for rows that add nothing, so those skip the detailed checks.
    if (added.value(0) == u"Call"_s) {
        const QuickTimerEventPtr call = m_list->objectInQuickTimerEventsAtIndex(0);
        QCOMPARE(call->jobEventTime(), u"1:15:30"_s);
        QCOMPARE(call->jobEventRate(), 50.0);
        QCOMPARE(call->jobEventNotes(), u"Call notes"_s);
    }
    // Saved before the file went: a new list reads them.
    QuickTimerList reread;
    QCOMPARE(names(reread.quickTimerEvents()), added);
}

void TestQuickTimerController::widgetFileChangedWhileRead()
{
    const QString path = QuickTimerController::widgetEventsPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(PropertyList::writeFile(path, QVariantMap{{u"events"_s, QVariantList{widgetEvent(u"Call"_s, 0, 5, 0)}}}, PropertyList::Format::Xml));
    // The widget writes its next event while the first is being added.
    const QVariantMap next{{u"events"_s, QVariantList{widgetEvent(u"Later"_s, 0, 1, 0)}}};
    bool written = false;
    connect(m_list.get(), &QuickTimerList::eventsChanged, this, [&] {
        // exchange() lets the write happen on the first change only; otherwise the second load
        // would write the file again while taking "Later" from it.
        if (!std::exchange(written, true))
            QVERIFY(PropertyList::writeFile(path, next, PropertyList::Format::Xml));
    });
    QCOMPARE(m_controller->loadWidgetEvents(), 1);
    QVERIFY(written);
    // The file now holds an event that the first load never read. Deleting it after that load
    // would lose "Later", so it must still be there and go only with the second load.
    QVERIFY(QFile::exists(path));
    QCOMPARE(m_controller->loadWidgetEvents(), 1);
    QCOMPARE(names(m_list->quickTimerEvents()), (QStringList{u"Call"_s, u"Later"_s}));
    QVERIFY(!QFile::exists(path));
}

// The user info is in GVariant text form, where <...> wraps a value of any type. Plain integers
// are 32-bit, and the good event mixes in an int64 so that both widths must be accepted.
void TestQuickTimerController::widgetSignal_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("userInfo");
    QTest::addColumn<QStringList>("added");
    const QString good = u"{'jobEventName': <'Call'>, 'jobEventRate': <50.0>, 'hours': <1>, 'minutes': <int64 2>, 'seconds': <3>}"_s;
    // Draft gives neither rate nor time, so a missing key is acceptable where a value of the wrong
    // type is not.
    QTest::newRow("two events") << u"eventsFromJuvoWidgetAvailable"_s << u"{'events': <[%1, {'jobEventName': <'Draft'>, 'jobEventNotes': <'x'>}]>}"_s.arg(good)
                                << QStringList{u"Call"_s, u"Draft"_s};
    QTest::newRow("another notification") << u"DNAccounts"_s << u"{'events': <[%1]>}"_s.arg(good) << QStringList{};
    QTest::newRow("events not a list") << u"eventsFromJuvoWidgetAvailable"_s << u"{'events': <'Call'>}"_s << QStringList{};
    QTest::newRow("negative hours") << u"eventsFromJuvoWidgetAvailable"_s << u"{'events': <[{'jobEventName': <'N'>, 'hours': <-1>}]>}"_s << QStringList{};
    // The largest 64-bit integer; turning that many minutes into seconds would overflow, so it has
    // to be refused before any arithmetic.
    QTest::newRow("huge minutes") << u"eventsFromJuvoWidgetAvailable"_s << u"{'events': <[{'jobEventName': <'N'>, 'minutes': <int64 9223372036854775807>}]>}"_s
                                  << QStringList{};
    QTest::newRow("name no text") << u"eventsFromJuvoWidgetAvailable"_s << u"{'events': <[{'jobEventName': <7>}, %1]>}"_s.arg(good) << QStringList{u"Call"_s};
    QTest::newRow("rate a text") << u"eventsFromJuvoWidgetAvailable"_s << u"{'events': <[{'jobEventName': <'R'>, 'jobEventRate': <'lots'>}]>}"_s
                                 << QStringList{};
    // One character over the limit, the shortest name that has to be refused.
    QTest::newRow("name too long") << u"eventsFromJuvoWidgetAvailable"_s
                                   << u"{'events': <[{'jobEventName': <'%1'>}]>}"_s.arg(QString(QuickTimerEvent::MaxWidgetNameLength + 1, u'x'))
                                   << QStringList{};
    QStringList many;
    for (int i = 0; i <= QuickTimerController::MaxWidgetEvents; ++i)
        many.append(u"{'minutes': <1>}"_s);
    QTest::newRow("more than a batch") << u"eventsFromJuvoWidgetAvailable"_s << u"{'events': <[%1]>}"_s.arg(many.join(u", "_s)) << QStringList{};
}

void TestQuickTimerController::widgetSignal()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus");
    QFETCH(QString, name);
    QFETCH(QString, userInfo);
    QFETCH(QStringList, added);
    // Any program of the session may send it.
    QProcess widget;
    // The name is quoted because gdbus parses each parameter as GVariant text. The arguments go
    // straight to the process without a shell, so they need no further quoting.
    widget.start(u"gdbus"_s,
                 {u"emit"_s, u"--session"_s, u"--object-path"_s, u"/com/zyrsoftware/DistributedNotifications"_s, u"--signal"_s,
                  u"com.zyrsoftware.DistributedNotifications.Notification"_s, u"'%1'"_s.arg(name), userInfo});
    QVERIFY(widget.waitForFinished(30000));
    QCOMPARE(widget.exitStatus(), QProcess::NormalExit);
    QVERIFY2(widget.exitCode() == 0, widget.readAllStandardError().constData());
    // A round trip on the bus: the signal came before its answer.
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(u"org.freedesktop.DBus"_s).value());
    // For rows that add nothing this holds at once, before a late signal could be handled. Hence
    // the short wait below and the second comparison after it.
    QTRY_COMPARE(names(m_list->quickTimerEvents()), added);
    // Events from the widget arrive with their time but stopped; starting them is left to the
    // user.
    for (const QuickTimerEventPtr &event : m_list->quickTimerEvents())
        QVERIFY(!event->isRunning());
    if (!added.isEmpty())
        QCOMPARE(m_list->objectInQuickTimerEventsAtIndex(0)->jobEventTime(), u"1:02:03"_s);
    else
        QTest::qWait(100);
    QCOMPARE(names(m_list->quickTimerEvents()), added);
}

QTEST_MAIN(TestQuickTimerController)
#include "tst_quicktimercontroller.moc"
