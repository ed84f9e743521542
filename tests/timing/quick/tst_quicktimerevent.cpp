/*
 * Drives QuickTimerEvent through ticking, starting and stopping, its display texts, its client and
 * project choice, widget input and archiving. Before each data row init() clears the shared
 * defaults, starts the fixture and hands a new list to the running timer registry; cleanup() takes
 * these down in turn. Time is under the tests' control: ticks come from direct timerFired() calls
 * and dates from the fixture's clock, so counted time and wall time can be checked apart. The
 * tests with a _data slot read their rows through QFETCH, and rows differ mostly in one input and
 * the outcome it should give.
 */
#include "JobEventsTestSupport.h"

#include "foundation/dates/DurationText.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/jobevents/UserLog.h"
#include "network/client/NetClientController.h"
#include "timing/quick/QuickTimerEvent.h"
#include "timing/quick/QuickTimerList.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <plist/plist.h>

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Plain numbers without padding, so one minute and one second give "0:1:1". This checks the stored
// counters apart from jobEventTime(), whose text changes with the decimal setting.
QString counters(const QuickTimerEvent &event)
{
    return u"%1:%2:%3"_s.arg(event.hours()).arg(event.minutes()).arg(event.seconds());
}

} // namespace

// Quick timer events over the real in-process service: a client Smith with the projects
// Website and Brochure, the first holding the group Stage.
class TestQuickTimerEvent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row, not once per test function, so no
    // row sees the events or timers of the row before.
    void init();
    void cleanup();
    void ticksCarry_data();
    void ticksCarry();
    void startsAndStops_data();
    void startsAndStops();
    void oneTimerRule_data();
    void oneTimerRule();
    void texts_data();
    void texts();
    void choiceKeptByIdentifier();
    void widgetDictionaries_data();
    void widgetDictionaries();
    void archiveReadsBackStopped();

private:
    JobEventsTest::Fixture m_fixture;
    // Made anew by init(). The registry gets only a bare pointer to it, so this member is what
    // keeps the list alive.
    std::unique_ptr<QuickTimerList> m_list;
};

void TestQuickTimerEvent::init()
{
    Defaults &defaults = Defaults::standard();
    // The defaults are one shared object, and the tests below write to them. Without this a row
    // that turns on rounding or the one-timer rule would change the rows after it.
    for (const QString &key : {u"onlyAllowOneTimer"_s, u"autoRound"_s, u"showTimeInDecimal"_s, u"IdleTimeValue"_s})
        defaults.removeObjectForKey(key);
    QVERIFY(m_fixture.start());
    // The Stage group must exist before the tests run: choiceKeptByIdentifier() expects exactly
    // one group in the first project and picks it as "Stage-id".
    QVERIFY(!m_fixture.add(5, u"Stage"_s).isEmpty());
    m_list = std::make_unique<QuickTimerList>();
    RunningTimerRegistry::current().setQuickTimers(m_list.get());
}

void TestQuickTimerEvent::cleanup()
{
    // Timers are stopped while the list and the service are both still there, since the registry
    // was given a pointer to the list and a job event's timer state is stored through the service.
    RunningTimerRegistry::current().stopAllTimers(nullptr);
    m_list.reset();
    m_fixture.stop();
}

// The carry works from seconds to minutes to hours. From 2:59:59 one tick makes the seconds 60,
// which become 0 and carry; the minutes then reach 60 and carry too, giving 3:0:0.
void TestQuickTimerEvent::ticksCarry_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("counted");
    QTest::addColumn<QString>("text");
    QTest::newRow("new event") << u"0:0:0"_s << 0 << u"0:0:0"_s << u"0:00:00"_s;
    QTest::newRow("61 ticks") << u"0:0:0"_s << 61 << u"0:1:1"_s << u"0:01:01"_s;
    QTest::newRow("an hour") << u"0:0:0"_s << 3600 << u"1:0:0"_s << u"1:00:00"_s;
    QTest::newRow("into the next hour") << u"2:59:59"_s << 1 << u"3:0:0"_s << u"3:00:00"_s;
}

// The timer is never started here. Each timerFired() call stands for one second, so an hour is
// counted without waiting for it.
void TestQuickTimerEvent::ticksCarry()
{
    QFETCH(QString, from);
    QFETCH(int, ticks);
    QFETCH(QString, counted);
    QFETCH(QString, text);
    QuickTimerEvent event;
    QCOMPARE(event.jobEventName(), u"Untitled"_s);
    event.setJobEventTime(from);
    int posted = 0;
    // The observer is bound to this one event as the sender, and is added after setJobEventTime()
    // so that only the ticks are counted.
    NotificationCenter::defaultCenter().addObserver(this, u"updateStatusMenuItem"_s, &event, [&posted](const Notification &) { ++posted; });
    for (int i = 0; i < ticks; ++i)
        event.timerFired();
    // The callback holds a reference to the local counter, so it has to go before the function
    // ends. It is removed ahead of the comparisons because a failing QCOMPARE returns at once.
    NotificationCenter::defaultCenter().removeObserver(this);
    QCOMPARE(counters(event), counted);
    QCOMPARE(event.jobEventTime(), text);
    // One notification for each tick, and none for the row without ticks.
    QCOMPARE(posted, ticks);
}

void TestQuickTimerEvent::startsAndStops_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("autoRound");
    // True where the event already has time on it: starting it again goes on with earlier work and
    // keeps the first start date. With a zero time the start date moves to the moment of starting.
    QTest::addColumn<bool>("keepsStart");
    QTest::addColumn<QString>("stopped");
    // The clock stands at 15 March 12:00; the event was made on the 1st.
    QTest::newRow("fresh event") << u"0:00:00"_s << 0 << false << u"0:0:0"_s;
    QTest::newRow("event with time") << u"0:07:10"_s << 0 << true << u"0:7:10"_s;
    // Rounding goes up and drops the seconds: 7 minutes 10 seconds become 12 minutes. The next row
    // shows that a time already on a step is left as it is.
    QTest::newRow("rounded to the step") << u"0:07:10"_s << 1 << true << u"0:12:0"_s;
    QTest::newRow("rounding on a step") << u"1:12:00"_s << 1 << true << u"1:12:0"_s;
}

// The clock moves 90 seconds between start and stop, but no tick is fired, so the counters do not
// grow: 0:07:10 stops as 0:7:10. The end date and the log entry do take the later clock time.
void TestQuickTimerEvent::startsAndStops()
{
    QFETCH(QString, time);
    QFETCH(int, autoRound);
    QFETCH(bool, keepsStart);
    QFETCH(QString, stopped);
    Defaults::standard().setValue(u"autoRound"_s, autoRound);
    auto event = std::make_shared<QuickTimerEvent>();
    // A start date two weeks before the clock's time makes a kept date and a replaced one easy to
    // tell apart.
    event->setPrimitiveJobEventStartDate(JobEventsTest::at(1));
    event->setJobEventTime(time);
    m_list->insertInQuickTimerEvents(event);

    event->toggleTimer();
    QVERIFY(event->isRunning());
    QVERIFY(m_list->timerRunning());
    QCOMPARE(event->jobEventStartDate(), keepsStart ? JobEventsTest::at(1) : JobEventsTest::at(15, 12));
    m_fixture.clock->advanceSeconds(90);
    event->toggleTimer();
    QVERIFY(!event->isRunning());
    QCOMPARE(counters(*event), stopped);
    QCOMPARE(event->jobEventEndDate(), JobEventsTest::at(15, 12).addSecs(90));
    // One entry for the start and one for the stop, oldest first. The second carries the user's
    // name and the clock's time at the stop.
    QCOMPARE(event->userLog().size(), 2);
    QCOMPARE(event->userLog().at(0)->timerAction(), int(UserLog::TimerStarted));
    QCOMPARE(event->userLog().at(1)->timerAction(), int(UserLog::TimerStopped));
    QCOMPARE(event->userLog().at(1)->user(), NetClientController::userFullName());
    QCOMPARE(event->userLog().at(1)->userLogDate(), JobEventsTest::at(15, 12).addSecs(90));
}

void TestQuickTimerEvent::oneTimerRule_data()
{
    QTest::addColumn<bool>("onlyOne");
    QTest::newRow("one timer") << true;
    QTest::newRow("many timers") << false;
}

// Runs three timers: one on a stored job event, then two quick ones. The first two start with the
// setting absent, which lets them run side by side; the rule is set only afterwards, so it is the
// start of the second quick timer that must apply it to timers already running.
void TestQuickTimerEvent::oneTimerRule()
{
    QFETCH(bool, onlyOne);
    const QString id = m_fixture.add(0, u"Design"_s);
    QVERIFY(!id.isEmpty());
    std::static_pointer_cast<TimedJobEventSpec>(m_fixture.shown(id))->startTimer(nullptr);
    // This count covers job event timers and not quick ones: in the row for many timers it stays 1
    // although two quick timers are running as well.
    QCOMPARE(RunningTimerRegistry::current().numberOfTimersRunning(), 1);
    auto first = std::make_shared<QuickTimerEvent>();
    auto second = std::make_shared<QuickTimerEvent>();
    m_list->insertInQuickTimerEvents(first);
    m_list->insertInQuickTimerEvents(second);
    first->toggleTimer();

    Defaults::standard().setValue(u"onlyAllowOneTimer"_s, onlyOne);
    second->toggleTimer();
    QVERIFY(second->isRunning());
    QCOMPARE(first->isRunning(), !onlyOne);
    QCOMPARE(RunningTimerRegistry::current().numberOfTimersRunning(), onlyOne ? 0 : 1);
    // The stored copy is polled, since the change may reach the service some time after
    // toggleTimer() has returned.
    QVERIFY(QTest::qWaitFor([&] { return m_fixture.stored(id)->timerRunning() == !onlyOne; }));
    // Stopping under the rule stops this one as well.
    second->toggleTimer();
    QVERIFY(!second->isRunning());
}

void TestQuickTimerEvent::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("decimal");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("withProject");
    QTest::addColumn<bool>("withClient");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("name alone") << u"Meeting"_s << false << u"1:30:05"_s << false << false << u"1:30:05"_s << u"Meeting"_s;
    // The expected text is made from hours and minutes alone, so the 5 seconds play no part in the
    // decimal form.
    QTest::newRow("decimal") << u"Meeting"_s << true << u"1:30:05"_s << false << false << decimalHoursText(1, 30) << u"Meeting"_s;
    QTest::newRow("project") << u"Meeting"_s << false << u"0:00:00"_s << true << false << u"0:00:00"_s << u"Meeting (Website)"_s;
    // The client appears only inside the brackets after the project.
    QTest::newRow("project and client") << u"Meeting"_s << false << u"0:00:00"_s << true << true << u"0:00:00"_s << u"Meeting (Website - Smith)"_s;
}

// Client and project are both chosen first and then taken away as the row asks. The client comes
// first because the projects to choose from belong to it.
void TestQuickTimerEvent::texts()
{
    QFETCH(QString, name);
    QFETCH(bool, decimal);
    QFETCH(QString, time);
    QFETCH(bool, withProject);
    QFETCH(bool, withClient);
    QFETCH(QString, text);
    QFETCH(QString, title);
    Defaults::standard().setValue(u"showTimeInDecimal"_s, decimal);
    QuickTimerEvent event;
    event.setJobEventName(name);
    event.setJobEventTime(time);
    event.setSelectedClient(ClientListController::clientSpecForId(m_fixture.client));
    event.selectProjectWithIdentifier(m_fixture.first);
    if (!withProject)
        event.setSelectedProject(nullptr);
    // A project known without its client, as after a client is gone from the list.
    if (!withClient) {
        event.setPossibleClients({});
        // Changing the client also drops the chosen project, so the project is held here and put
        // back afterwards. That leaves a project without a client, which the title must cope with.
        const auto project = event.selectedProject();
        event.setSelectedClient(nullptr);
        if (project)
            event.setSelectedProject(project);
    }
    QCOMPARE(event.jobEventTime(), text);
    QCOMPARE(event.menuItemTitle(), title);
    // Filing needs a project and a client. No group is chosen in these rows, so a group is not
    // required.
    QCOMPARE(event.canCommit(), withProject && withClient);
}

// Follows one choice of client, project and group out to identifiers, back into a new event, and
// then through a change of client. Each level's list depends on the choice above it, so the
// selections go from the top down.
void TestQuickTimerEvent::choiceKeptByIdentifier()
{
    QuickTimerEvent event;
    QCOMPARE(event.possibleClients().size(), 1);
    event.setSelectedClient(event.possibleClients().first());
    QCOMPARE(event.possibleProjects().size(), 2);
    event.selectProjectWithIdentifier(m_fixture.first);
    QCOMPARE(event.possibleJobEventGroups().size(), 1);
    event.selectJobEventGroupWithIdentifier(u"Stage-id"_s);
    const QVariantMap chosen{
        {u"clientIdentifier"_s, m_fixture.client}, {u"projectIdentifier"_s, m_fixture.first}, {u"jobEventGroupIdentifier"_s, u"Stage-id"_s}};
    QCOMPARE(event.identifiers(), chosen);

    // The lists are copies: the choice comes back from the identifiers alone.
    QuickTimerEvent restored;
    restored.setIdentifiers(chosen);
    // Setting the identifiers and finding the objects are two steps: this call looks the
    // identifiers up in the event's lists and selects what it finds.
    restored.restoreSelectionsFromIdentifiers();
    QVERIFY(restored.canCommit());
    QCOMPARE(restored.selectedProject()->projectName(), u"Website"_s);
    QCOMPARE(restored.selectedJobEventGroup()->jobEventName(), u"Stage"_s);
    QCOMPARE(restored.identifiers(), chosen);

    // A choice whose project is gone is not taken, and the event cannot be filed.
    QuickTimerEvent orphan;
    orphan.setIdentifiers({{u"clientIdentifier"_s, m_fixture.client}, {u"projectIdentifier"_s, u"gone"_s}});
    orphan.restoreSelectionsFromIdentifiers();
    // The lookup keeps what it can: the client is still found and selected although the project is
    // not.
    QVERIFY(orphan.selectedClient());
    QVERIFY(!orphan.selectedProject());
    QVERIFY(!orphan.canCommit());

    // Another client clears the project and group, and their identifiers.
    const auto other = ProjectsTest::makeClient(*m_fixture.clients, u"Jones"_s);
    QVERIFY(other);
    // Jones was made after this event filled its list, so the list has to be read again before the
    // new client can be chosen from it.
    event.updatePossibleClients();
    event.setSelectedClient(other);
    QVERIFY(!event.selectedProject());
    QVERIFY(!event.selectedJobEventGroup());
    QVERIFY(event.possibleProjects().isEmpty());
    // Only the client's key is left. The keys for project and group are gone altogether, not kept
    // with empty values.
    QCOMPARE(event.identifiers(), (QVariantMap{{u"clientIdentifier"_s, other->uniqueIdentifier()}}));
}

// An empty "made" text means the dictionary must be refused. Otherwise it holds name, rate, notes
// and counters joined by bars.
void TestQuickTimerEvent::widgetDictionaries_data()
{
    QTest::addColumn<QVariantMap>("dictionary");
    QTest::addColumn<QString>("made");
    const QVariantMap call{{u"jobEventName"_s, u"Call"_s},
                           {u"jobEventRate"_s, 42.5},
                           {u"jobEventNotes"_s, u"About the site"_s},
                           {u"hours"_s, 1},
                           {u"minutes"_s, 20},
                           {u"seconds"_s, 5}};
    // Works on a copy of the full dictionary, so each row built with it differs from an accepted
    // one in a single key and a refusal can only come from that key.
    const auto with = [&call](const QString &key, const QVariant &value) {
        QVariantMap changed = call;
        changed.insert(key, value);
        return changed;
    };
    QTest::newRow("whole") << call << u"Call|42.5|About the site|1:20:5"_s;
    // Missing keys are no error: the event gets the name Untitled, a zero rate, no notes and zero
    // counters.
    QTest::newRow("nothing given") << QVariantMap() << u"Untitled|0||0:0:0"_s;
    // 3605 seconds are one hour and 5 seconds, so 1:20 with them becomes 2:20:5.
    QTest::newRow("counters carried") << with(u"seconds"_s, 3605) << u"Call|42.5|About the site|2:20:5"_s;
    // A whole number held as a double is accepted as a counter, while the text "5" further down is
    // not turned into a number.
    QTest::newRow("counter as double") << with(u"minutes"_s, 20.0) << u"Call|42.5|About the site|1:20:5"_s;
    QTest::newRow("negative counter") << with(u"hours"_s, -1) << QString();
    // Widened to 64 bits before adding one, so the sum cannot overflow whatever the limit is.
    QTest::newRow("counter too large") << with(u"minutes"_s, qint64(QuickTimerEvent::MaxWidgetCounter) + 1) << QString();
    QTest::newRow("counter not a number") << with(u"seconds"_s, u"5"_s) << QString();
    QTest::newRow("counter NaN") << with(u"hours"_s, qQNaN()) << QString();
    QTest::newRow("rate infinite") << with(u"jobEventRate"_s, qInf()) << QString();
    QTest::newRow("rate negative") << with(u"jobEventRate"_s, -3.0) << QString();
    QTest::newRow("rate a text") << with(u"jobEventRate"_s, u"12"_s) << QString();
    QTest::newRow("name a list") << with(u"jobEventName"_s, QVariantList{u"Call"_s}) << QString();
    QTest::newRow("name too long") << with(u"jobEventName"_s, QString(QuickTimerEvent::MaxWidgetNameLength + 1, u'x')) << QString();
    QTest::newRow("notes too long") << with(u"jobEventNotes"_s, QString(QuickTimerEvent::MaxWidgetNotesLength + 1, u'x')) << QString();
}

void TestQuickTimerEvent::widgetDictionaries()
{
    QFETCH(QVariantMap, dictionary);
    QFETCH(QString, made);
    QString error;
    const QuickTimerEventPtr event = QuickTimerEvent::initWithWidgetDictionary(dictionary, &error);
    // A refusal gives a null event together with an error text; the return keeps the checks below
    // from using the null pointer.
    if (made.isEmpty()) {
        QVERIFY(!event);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(event, qPrintable(error));
    QVERIFY(!event->isRunning());
    // The dictionary carries no start date, so the event takes the clock's current time.
    QCOMPARE(event->jobEventStartDate(), JobEventsTest::at(15, 12));
    // The last arg() call fills two places at once, so a percent sign within the notes would not
    // be taken for a placeholder.
    QCOMPARE(u"%1|%2|%3|%4"_s.arg(event->jobEventName()).arg(event->jobEventRate()).arg(event->jobEventNotes(), counters(*event)), made);
}

// Archives an event while its timer runs. What was counted and chosen must survive, but the event
// read back must not be running.
void TestQuickTimerEvent::archiveReadsBackStopped()
{
    auto event = std::make_shared<QuickTimerEvent>();
    event->setJobEventName(u"R&D"_s);
    event->setSelectedClient(event->possibleClients().first());
    event->selectProjectWithIdentifier(m_fixture.second);
    m_list->insertInQuickTimerEvents(event);
    event->startTimer();
    // One tick gives the counters a value other than zero, so a loss of them in the archive would
    // show.
    event->timerFired();
    const QByteArray data = KeyedArchiver::archivedData(*event);
    QVERIFY(!data.isEmpty());

    // An independent reader finds the class and the choice under their stored names.
    plist_t root = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    QVERIFY(root);
    plist_t objects = plist_dict_get_item(root, "$objects");
    QStringList classes;
    bool identifiers = false;
    // A keyed archive keeps its objects in one flat array. Event fields and class descriptions are
    // dictionaries there; plain strings and numbers are passed over.
    for (uint32_t i = 0; i < plist_array_get_size(objects); ++i) {
        plist_t item = plist_array_get_item(objects, i);
        if (plist_get_node_type(item) != PLIST_DICT)
            continue;
        identifiers |= plist_dict_get_item(item, "identifiers") != nullptr;
        if (plist_t name = plist_dict_get_item(item, "$classname")) {
            char *text = nullptr;
            plist_get_string_val(name, &text);
            classes.append(QString::fromUtf8(text));
            // The library hands out a copy of the string that the caller must free, unlike the
            // item nodes, which belong to the root and go with it.
            std::free(text);
        }
    }
    plist_free(root);
    QVERIFY(classes.contains(u"QuickTimerEvent"_s));
    QVERIFY(identifiers);

    // The second argument names the classes that may be read. The cast gives null if the archive's
    // top object is of another kind, which the next check catches.
    const auto read = std::dynamic_pointer_cast<QuickTimerEvent>(KeyedUnarchiver::unarchivedObject(data, QuickTimerEvent::archiveClassNames()));
    QVERIFY(read);
    QVERIFY(!read->isRunning());
    QCOMPARE(read->jobEventName(), u"R&D"_s);
    QCOMPARE(read->uniqueIdentifier(), event->uniqueIdentifier());
    QCOMPARE(counters(*read), u"0:0:1"_s);
    QCOMPARE(read->identifiers(), event->identifiers());
    // Only the start is logged. Coming back stopped adds no entry for a stop.
    QCOMPARE(read->userLog().size(), 1);
}

// The test class is declared in this source file, so its moc output has to be included below for
// the Q_OBJECT parts to be built.
QTEST_MAIN(TestQuickTimerEvent)
#include "tst_quicktimerevent.moc"
