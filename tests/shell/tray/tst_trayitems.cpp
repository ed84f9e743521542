/*
 * Checks the application icon's menu and number badge, and the tray items for timers and for the
 * application monitor, all without a real tray. Events reach the dock menu through the installed
 * InterfaceHooks, running timers through the RunningTimerRegistry, and the texts, menus and
 * pictures of other parts through SubsystemEntries. A test sets up these sources, then refreshes
 * directly or posts a notification, and reads back titles, image names and menu items. The hooks,
 * registry entries and tray items are shared by the process, so they are scoped or reset after
 * each row.
 */
#include "ShellTestSupport.h"

#include "foundation/objects/NotificationCenter.h"
#include "model/jobevents/FlatRateJobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/TimedJobEvent.h"
#include "shell/ShellImages.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "shell/tray/DocMonitorStatusItemController.h"
#include "shell/tray/DockController.h"
#include "shell/tray/StatusItemController.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A bare copy without hours, for tests where only the identifier and name count.
std::shared_ptr<TimedJobEventSpec> timed(const QString &identifier, const QString &name, const QString &notes = {}, int paid = JobEventGroupSpec::Unbilled)
{
    auto event = std::make_shared<TimedJobEventSpec>();
    event->setUniqueIdentifier(identifier);
    event->setJobEventName(name);
    event->setJobEventNotes(notes);
    event->setJobEventPaid(paid);
    return event;
}

// A stored timed event of 1:30 hours, as the job event list holds its copy.
std::shared_ptr<TimedJobEvent> stored(const QString &identifier, const QString &name, const QString &notes = {}, int paid = JobEventGroupSpec::Unbilled,
                                      bool running = false)
{
    auto event = std::make_shared<TimedJobEvent>(identifier);
    event->setJobEventName(name);
    event->setJobEventNotes(notes);
    event->setJobEventPaid(paid);
    // The dock menu shows this time as "01:30:00".
    event->setHours(1);
    event->setMinutes(30);
    // Only the event's own flag; whether this machine runs the timer is a matter of the registry,
    // which the dock menu rows fill separately.
    event->setTimerRunning(running);
    return event;
}

// Takes a const reference, so a row can pass a temporary event; what comes back is a separate copy
// that outlives it.
std::shared_ptr<JobEventGroupSpec> copied(const JobEventGroup &event)
{
    return jobEventSpec(event);
}

// The group lives only inside this function. Its copy brings the children along, which dockMenu()
// later reads through children().
std::shared_ptr<JobEventGroupSpec> copiedGroup(const QList<JobEventPtr> &children)
{
    JobEventGroup group(u"G"_s);
    group.setJobEventName(u"Group"_s);
    for (const JobEventPtr &child : children)
        group.insertInChildren(child, -1);
    return jobEventSpec(group);
}

// The job event list of a project: what the interface hooks answer for it.
class ProjectEvents : public InterfaceHooks
{
public:
    // Answers with the list as it is at the time of the call, so a test can fill events after
    // making the object.
    QList<std::shared_ptr<JobEventGroupSpec>> jobEventListJobEvents() const override { return events; }
    QList<std::shared_ptr<JobEventGroupSpec>> events;
};

QStringList titles(const QMenu &menu)
{
    QStringList all;
    for (const QAction *item : menu.actions())
        all.append(item->text());
    return all;
}

// The leftmost column holding a white pixel inside the badge's corner.
int numberLeftEdge(const QImage &icon)
{
    // Inside the badge's disc, clear of its white rim.
    for (int x = 85; x < icon.width() - 4; ++x) {
        // For an icon 128 wide this looks at columns 85 to 123 and rows 22 to 33, column by
        // column, so the first hit is the leftmost.
        for (int y = 22; y < 34; ++y) {
            // The limits leave out the blended pixels at the edge of the digits and anything
            // nearly transparent.
            const QColor colour = icon.pixelColor(x, y);
            if (colour.red() > 230 && colour.green() > 230 && colour.blue() > 230 && colour.alpha() > 200)
                return x;
        }
    }
    // No white pixel at all, which is the expected result for an icon without a badge.
    return -1;
}

} // namespace

// The application icon's menu and badge, and the timer item, with no tray host.
class TestTrayItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void onlyTheListsPostsRebuild();
    void dockMenu_data();
    void dockMenu();
    void badge_data();
    void badge();
    void timerItem_data();
    void timerItem();
    void timerTicksKeepTheMenu();
    void docMonitorItem_data();
    void docMonitorItem();
};

void TestTrayItems::initTestCase()
{
    // Once for the whole class, since the images are needed by all tests and cleanup() does not
    // take them away.
    ShellImages::registerAll();
}

void TestTrayItems::cleanup()
{
    // Entries and items of one row would otherwise still answer in the next, such as a registered
    // picture in a row that expects none.
    PaneRegistry::resetShared();
    SubsystemEntries::resetShared();
    StatusItemController::resetSharedInstance();
    DocMonitorStatusItemController::resetSharedInstance();
}

void TestTrayItems::onlyTheListsPostsRebuild()
{
    ProjectEvents list;
    list.events = {timed(u"E1"_s, u"Sketch"_s)};
    ScopedHook<InterfaceHooks> installed(list);
    RecordingPane jobEventList;
    ScopedPane registered(PaneRegistry::Role::JobEventList, jobEventList);
    // Made before the posts, as a notification reaches only those already listening.
    DockController dock;
    // Its address serves as a sender that is not the job event list.
    int someCopy = 0;
    NotificationCenter::defaultCenter().post(DockController::UpdateDockMenuNotification, &someCopy);
    QCOMPARE(dock.dockMenu()->actions().size(), 0);
    // Senders are compared by address, and a base class part can lie at another address than the
    // whole object, so the pointer is turned into one to ShellPane first.
    NotificationCenter::defaultCenter().post(DockController::UpdateDockMenuNotification, static_cast<const ShellPane *>(&jobEventList));
    // One event gives two items, the toggle and the description below it.
    QCOMPARE(dock.dockMenu()->actions().size(), 2);
}

void TestTrayItems::dockMenu_data()
{
    QTest::addColumn<QList<std::shared_ptr<JobEventGroupSpec>>>("events");
    // Identifiers of the events whose timers run and that the registry of running timers knows.
    QTest::addColumn<QStringList>("registered");
    // Each item's title, a checked toggle marked "[x] ".
    QTest::addColumn<QStringList>("items");

    using Copies = QList<std::shared_ptr<JobEventGroupSpec>>;
    const int unbilled = JobEventGroupSpec::Unbilled;
    // Three events give six items, while the group itself gives none. B is the only one
    // registered, so only its toggle is checked and reads "Stop". Notes follow the name after a
    // hyphen, as in "Review-with the client".
    QTest::newRow("a group of three, one running, in outline order")
        << Copies{copiedGroup({stored(u"A"_s, u"Sketch"_s), stored(u"B"_s, u"Draft"_s, {}, unbilled, true), stored(u"C"_s, u"Review"_s, u"with the client"_s)})}
        << QStringList{u"B"_s} << QStringList{u"Start Timer On:"_s,  u"  Sketch 01:30:00"_s, u"[x] Stop Timer On:"_s,
                                              u"  Draft 01:30:00"_s, u"Start Timer On:"_s,   u"  Review-with the client 01:30:00"_s};
    // Of the four events only the open timed one is left with its two items.
    QTest::newRow("flat-rate, invoiced and paid events give nothing")
        << Copies{copied(FlatRateJobEvent(u"F"_s)), copied(*stored(u"I"_s, u"Invoiced"_s, {}, JobEventGroupSpec::Invoiced)),
                  copied(*stored(u"P"_s, u"Paid"_s, {}, JobEventGroupSpec::Paid)), copied(*stored(u"U"_s, u"Open"_s))}
        << QStringList() << QStringList{u"Start Timer On:"_s, u"  Open 01:30:00"_s};
    // The event says that its timer runs, but the registry here does not know it, so the toggle
    // offers to start it.
    QTest::newRow("a timer running elsewhere can only be started here")
        << Copies{copied(*stored(u"R"_s, u"Remote"_s, {}, unbilled, true))} << QStringList() << QStringList{u"Start Timer On:"_s, u"  Remote 01:30:00"_s};
    // Both copies carry the identifier D, so the second is passed over.
    QTest::newRow("an event listed twice gets one pair") << Copies{copied(*stored(u"D"_s, u"Twice"_s)), copied(*stored(u"D"_s, u"Twice"_s))} << QStringList()
                                                         << QStringList{u"Start Timer On:"_s, u"  Twice 01:30:00"_s};
}

void TestTrayItems::dockMenu()
{
    QFETCH(QList<std::shared_ptr<JobEventGroupSpec>>, events);
    QFETCH(QStringList, registered);
    QFETCH(QStringList, items);
    ProjectEvents list;
    list.events = events;
    ScopedHook<InterfaceHooks> installed(list);
    RunningTimerRegistry timers;
    ScopedHook<RunningTimerRegistry> timersInstalled(timers);
    for (const auto &top : events) {
        // A group stands for its children, an event without children for itself.
        for (const auto &event : top->children().isEmpty() ? QList<std::shared_ptr<JobEventGroupSpec>>{top} : top->children()) {
            // Identifiers in this column must belong to timed events: the static cast below does
            // not check the type, and a flat-rate event would be used as something it is not.
            if (registered.contains(event->uniqueIdentifier()))
                timers.insertInRunningTimers(std::static_pointer_cast<TimedJobEventSpec>(event), -1);
        }
    }
    DockController dock;
    // A stale menu goes first.
    dock.dockMenu()->addAction(u"stale"_s);
    dock.refreshDockMenu();
    // Titles alone do not show the state of a toggle, so a checked one gets the mark used in the
    // rows.
    QStringList shown;
    for (const QAction *item : dock.dockMenu()->actions())
        shown.append((item->isChecked() ? u"[x] "_s : QString()) + item->text());
    QCOMPARE(shown, items);
    // Only the toggles act; the descriptions are disabled.
    for (const QAction *item : dock.dockMenu()->actions())
        QCOMPARE(item->isEnabled(), item->text().endsWith(u':'));
    // Counts the registry, not the events' own flags: the timer running elsewhere gives 0.
    QCOMPARE(dock.numberOfRunningTimers(), int(registered.size()));
}

void TestTrayItems::badge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("leftFrom");
    QTest::addColumn<int>("leftTo");

    // One digit starts at column 94 to 99; the range leaves room for differences between fonts.
    QTest::newRow("nine") << 9 << 94 << 99;
    // Two digits take more width, so the number starts further left than a single one.
    QTest::newRow("ten") << 10 << 86 << 91;
    // Both limits are -1, so only "no white pixel found" passes.
    QTest::newRow("none: the plain icon") << 0 << -1 << -1;
}

void TestTrayItems::badge()
{
    QFETCH(int, count);
    QFETCH(int, leftFrom);
    QFETCH(int, leftTo);
    // This constructor leaves the pixels uninitialised; the image gives only size and format to
    // the copy below.
    const QImage plain = QImage(128, 128, QImage::Format_ARGB32_Premultiplied);
    QImage transparent = plain;
    // With a transparent base any white pixel found comes from the badge and not from the icon.
    transparent.fill(Qt::transparent);
    const QImage icon = DockController::badgedIcon(transparent, count);
    const int left = numberLeftEdge(icon);
    QVERIFY2(left >= leftFrom && left <= leftTo, qPrintable(QString::number(left)));
    // Kept for looking at by eye. The result of save() is not checked, so a folder that cannot be
    // written to does not fail the test.
    icon.save(QDir(qEnvironmentVariable("JUVO_GALLERY_DIR", QDir::tempPath())).filePath(u"badge-%1.png"_s.arg(count)));
}

void TestTrayItems::timerItem_data()
{
    QTest::addColumn<QString>("quickTimer");
    QTest::addColumn<bool>("jobEventTimer");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("title");

    QTest::newRow("nothing runs") << QString() << false << u"status_item_dimmed"_s << QString();
    // A running job event timer lights the image but adds no title; only a quick timer brings a
    // time.
    QTest::newRow("only a job event timer") << QString() << true << u"status_item"_s << QString();
    QTest::newRow("a quick timer") << u"0:25"_s << false << u"status_item"_s << u"0:25"_s;
}

void TestTrayItems::timerItem()
{
    QFETCH(QString, quickTimer);
    QFETCH(bool, jobEventTimer);
    QFETCH(QString, image);
    QFETCH(QString, title);
    RunningTimerRegistry timers;
    ScopedHook<RunningTimerRegistry> timersInstalled(timers);
    if (jobEventTimer)
        timers.insertInRunningTimers(timed(u"E1"_s, u"Sketch"_s), -1);
    // Without a quick timer the entry stays unregistered, so these rows also cover a text that
    // nobody supplies.
    if (!quickTimer.isEmpty())
        SubsystemEntries::shared().registerText(SubsystemEntries::Text::RunningQuickTimerTime, [quickTimer] { return quickTimer; });
    SubsystemEntries::shared().registerMenu(SubsystemEntries::Menu::QuickTimers, [] {
        auto *menu = new QMenu;
        menu->addAction(u"Quick Timer 1"_s);
        return menu;
    });

    // Nothing without the item.
    StatusItemController::refreshMenu();
    QCOMPARE(StatusItemController::statusItem(), nullptr);
    // From here on an item exists; before, refreshMenu() must neither fail nor create one.
    StatusItemController::setUpStatusItem(true);
    QVERIFY(StatusItemController::statusItem());
    StatusItemController::refreshMenu();
    QCOMPARE(StatusItemController::imageName(), image);
    QCOMPARE(StatusItemController::title(), title);
    QCOMPARE(titles(*StatusItemController::statusItem()->contextMenu()), QStringList{u"Quick Timer 1"_s});
    // Each timer's start and stop refreshes it.
    timers.removeInRunningTimers(timed(u"E1"_s, u"Sketch"_s), 0);
    // Replaces the earlier entry; an empty text means that no quick timer runs.
    SubsystemEntries::shared().registerText(SubsystemEntries::Text::RunningQuickTimerTime, [] { return QString(); });
    NotificationCenter::defaultCenter().post(StatusItemController::UpdateStatusMenuItemNotification);
    // Read right after the post with no turn of the event loop between, so the image has to change
    // during the post itself.
    QCOMPARE(StatusItemController::imageName(), u"status_item_dimmed"_s);
    StatusItemController::setUpStatusItem(false);
    QCOMPARE(StatusItemController::statusItem(), nullptr);
}

void TestTrayItems::timerTicksKeepTheMenu()
{
    RunningTimerRegistry timers;
    ScopedHook<RunningTimerRegistry> timersInstalled(timers);
    // Captured by reference below, so changing this variable changes what the entry answers at the
    // next question.
    QString time = u"0:00:01"_s;
    int menusMade = 0;
    SubsystemEntries::shared().registerText(SubsystemEntries::Text::RunningQuickTimerTime, [&time] { return time; });
    SubsystemEntries::shared().registerMenu(SubsystemEntries::Menu::QuickTimers, [&menusMade] {
        ++menusMade;
        return new QMenu;
    });
    StatusItemController::setUpStatusItem(true);
    // Setting up the item builds the first menu; the counts below start from this 1.
    QCOMPARE(menusMade, 1);
    // Kept to show later that the very same menu object is still attached, not an equal new one.
    const QMenu *menu = StatusItemController::statusItem()->contextMenu();

    // The ticks of one turn change the title once and keep the menu.
    time = u"0:00:02"_s;
    // The "tick" value marks a post that only moves the time on; posts without it, further below,
    // lead to a new menu.
    NotificationCenter::defaultCenter().post(StatusItemController::UpdateStatusMenuItemNotification, nullptr, {{u"tick"_s, true}});
    NotificationCenter::defaultCenter().post(StatusItemController::UpdateStatusMenuItemNotification, nullptr, {{u"tick"_s, true}});
    // Still the old time: a tick is not applied during the post but when the event loop next runs,
    // which is how two ticks become one change.
    QCOMPARE(StatusItemController::title(), u"0:00:01"_s);
    QTRY_COMPARE(StatusItemController::title(), u"0:00:02"_s);
    // A rebuild put off by mistake would happen in this time and raise the count.
    QTest::qWait(10);
    QCOMPARE(menusMade, 1);
    QCOMPARE(StatusItemController::statusItem()->contextMenu(), menu);

    // Changes of events and presets rebuild it, once for a burst.
    time = u"0:00:03"_s;
    NotificationCenter::defaultCenter().post(StatusItemController::UpdateStatusMenuItemNotification);
    NotificationCenter::defaultCenter().post(StatusItemController::CustomJobEventsChangedNotification);
    NotificationCenter::defaultCenter().post(StatusItemController::UpdateStatusMenuItemNotification);
    // Without the tick mark the title changes at once, while the menu follows from the event loop.
    QCOMPARE(StatusItemController::title(), u"0:00:03"_s);
    // Three posts, one rebuild: the count goes from 1 to 2, and the wait after it would show a
    // third menu.
    QVERIFY(QTest::qWaitFor([&menusMade] { return menusMade == 2; }));
    QTest::qWait(10);
    QCOMPARE(menusMade, 2);
    StatusItemController::setUpStatusItem(false);
    // The registered functions refer to variables of this test, so they are removed or replaced
    // before those go out of scope.
    SubsystemEntries::shared().unregister(SubsystemEntries::Menu::QuickTimers);
    SubsystemEntries::shared().registerText(SubsystemEntries::Text::RunningQuickTimerTime, [] { return QString(); });
}

void TestTrayItems::docMonitorItem_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("ownPicture");
    // The name of the built-in image shown; empty when the application's own picture takes its
    // place.
    QTest::addColumn<QString>("image");

    // An empty time also means an empty title, and the tool tip is not compared for this row.
    QTest::newRow("no active application") << QString() << false << u"AppMonitor"_s;
    QTest::newRow("an application without an image of its own") << u"0:12:05"_s << false << u"AppMonitor"_s;
    QTest::newRow("an application with its own image") << u"1:00:00"_s << true << QString();
}

void TestTrayItems::docMonitorItem()
{
    QFETCH(QString, time);
    QFETCH(bool, ownPicture);
    QFETCH(QString, image);
    SubsystemEntries &entries = SubsystemEntries::shared();
    entries.registerMenu(SubsystemEntries::Menu::AppMonitor, [] {
        auto *menu = new QMenu;
        menu->addAction(u"Editor: 0:12:05"_s);
        return menu;
    });

    DocMonitorStatusItemController::refreshMenu();
    QCOMPARE(DocMonitorStatusItemController::statusItem(), nullptr);
    DocMonitorStatusItemController::setUpStatusItem(true);
    QVERIFY(DocMonitorStatusItemController::statusItem());
    // No time or picture is registered yet, so a fresh item looks the same in all rows.
    QCOMPARE(DocMonitorStatusItemController::imageName(), u"AppMonitor"_s);
    QCOMPARE(DocMonitorStatusItemController::title(), QString());

    // The monitor's check refreshes the item.
    entries.registerText(SubsystemEntries::Text::ActiveAppMonitorTime, [time] { return time; });
    if (ownPicture) {
        entries.registerPicture(SubsystemEntries::Picture::ActiveAppMonitor, [] {
            // Wider than high and red all over; the pixel checked below, at (32, 10), lies inside
            // a picture of this size.
            QPixmap picture(64, 32);
            picture.fill(Qt::red);
            return picture;
        });
    }
    // Title, image and menu are compared straight after this, so the item has to follow the
    // monitor without a turn of the event loop.
    NotificationCenter::defaultCenter().post(DocMonitorStatusItemController::MonitorCheckedNotification);
    QCOMPARE(DocMonitorStatusItemController::imageName(), image);
    QCOMPARE(DocMonitorStatusItemController::title(), time);
    QSystemTrayIcon *item = DocMonitorStatusItemController::statusItem();
    QCOMPARE(titles(*item->contextMenu()), QStringList{u"Editor: 0:12:05"_s});
    QVERIFY(!item->icon().isNull());
    if (!time.isEmpty())
        QCOMPARE(item->toolTip(), time);
    // The application's own image, scaled to fit the item, is what it shows.
    if (ownPicture) {
        // Asks the item's icon itself, since an empty image name alone does not show that the
        // picture arrived.
        const QImage shown = item->icon().pixmap(64, 64).toImage();
        QCOMPARE(shown.pixelColor(32, 10), QColor(Qt::red));
    }
    // One picture per row for looking at, the row's name with hyphens for blanks as file name,
    // such as "docmonitor-no-active-application.png".
    item->icon().pixmap(64, 64).save(QDir(qEnvironmentVariable("JUVO_GALLERY_DIR", QDir::tempPath()))
                                         .filePath(u"docmonitor-%1.png"_s.arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'))));

    // Taking the item away must leave a null pointer behind, as statusItem() is also asked when
    // there is none.
    DocMonitorStatusItemController::setUpStatusItem(false);
    QCOMPARE(DocMonitorStatusItemController::statusItem(), nullptr);
}

QTEST_MAIN(TestTrayItems)
#include "tst_trayitems.moc"
