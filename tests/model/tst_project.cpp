/*
 * Exercises Project from construction through loading, saving, sorting, totals and timers, using
 * Qt Test slots, many of them driven by data tables. The helpers at the top build job events and
 * stored dictionaries, and the recording and fake classes stand in for alerts, the client delegate
 * and group rates, so a test can see what a project asked of them. Before each test or data row,
 * init() sets the fixed clock, points the data root at a new temporary folder, empties the
 * process-wide project registry and installs the alert recorder; cleanup() takes the recorder off
 * again. Tests that touch the disk then go through Project's own paths below that root and compare
 * bytes or dictionaries.
 */
#include "controls/PaintedPictures.h"
#include "foundation/ChangeNotifications.h"
#include "foundation/Clock.h"
#include "foundation/DataFolder.h"
#include "foundation/DataManager.h"
#include "foundation/Defaults.h"
#include "foundation/IdentifierRegistry.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PropertyList.h"
#include "foundation/UserInterfaceServices.h"
#include "model/GroupRateHooks.h"
#include "model/JUVMDItem.h"
#include "model/JobEventFactory.h"
#include "model/PaymentJobEvent.h"
#include "model/Project.h"
#include "model/ProjectDelegate.h"
#include "model/ProjectLoading.h"
#include "model/TimedJobEvent.h"
#include "model/UserLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// The seconds are not zero, so a test can tell a time cut to the minute (10:30) from a full stamp
// (10:30:45). The month is December, so a due date one month on has to cross into the next year.
const QDateTime Now(QDate(2009, 12, 15), QTime(10, 30, 45), Qt::LocalTime);
// Lies well before Now and is in UTC, so a stamp kept from a file cannot be mistaken for one taken
// from the clock during loading.
const QDateTime Stored(QDate(2008, 6, 1), QTime(12, 0, 0), Qt::UTC);
// Both identifiers have the 36-character form that a new project gives itself. Other forms are
// refused by the lookup, as identifiersFromOutsideNameNoFile() checks.
const QString IdA = u"11111111-2222-3333-4444-555555555555"_s;
const QString IdB = u"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"_s;

// Builds a flat rate event that belongs to no project yet. With the defaults it is unbilled and
// named "Work"; tests that look events up or sort them by name pass their own.
JobEventPtr flat(double amount, int paid = JobEventGroup::Unbilled, const QString &name = u"Work"_s)
{
    JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    event->setJobEventName(name);
    event->setJobEventRate(amount);
    event->setJobEventPaid(paid);
    return event;
}

// The amount keeps the sign the caller gives it. Money received goes in as a negative, such as
// payment(-500) for a retainer, and so lowers a balance. No name is set here, so a test that needs
// one sets it afterwards.
JobEventPtr payment(double amount, int paid = JobEventGroup::Unbilled)
{
    JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::PaymentType);
    event->setJobEventRate(amount);
    event->setJobEventPaid(paid);
    return event;
}

// A group whose children mix unbilled and paid answers invoiced (-1).
JobEventPtr invoicedGroup()
{
    JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    group->insertInChildren(flat(10, JobEventGroup::Unbilled), 0);
    group->insertInChildren(flat(10, JobEventGroup::Paid), 1);
    return group;
}

// Turns live events into the array of dictionaries found in a project file, so loading can be
// tested from a map without writing a project first.
QVariantList storedEvents(const QList<JobEventPtr> &events)
{
    QVariantList stored;
    for (const JobEventPtr &event : events)
        stored.append(event->dictionary());
    return stored;
}

// QVERIFY returns from this helper alone. If the file cannot be opened the test is marked as
// failed, but the calling slot still runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty bytes, the same answer an empty file gives.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using ProjectChange = std::function<void(Project &)>;

// Searches work, estimate and retainer events in that order, going one level down into groups, and
// returns the first match. The pointer is owned by the project and is dead once the event leaves
// it. The change table dereferences the result without a test for null, so names used there must
// exist in the project that everyChangeReachesTheSavedFile() builds.
JobEventGroup *eventNamed(const Project &project, const QString &name)
{
    // Holds the addresses of the project's own lists, so the loop copies none of them.
    for (const QList<JobEventPtr> *list : {&project.jobEvents(), &project.estimateJobEvents(), &project.retainerJobEvents()}) {
        for (const JobEventPtr &event : *list) {
            if (event->jobEventName() == name)
                return event.get();
            for (const JobEventPtr &child : event->children()) {
                if (child->jobEventName() == name)
                    return child.get();
            }
        }
    }
    return nullptr;
}

// Expects the timed event to stand last among the work events, and the list not to be empty. A
// last event of another type gives null.
TimedJobEvent *timedEvent(const Project &project)
{
    return dynamic_cast<TimedJobEvent *>(project.jobEvents().last().get());
}

} // namespace

// Lets a std::function travel through a QVariant, which QTest::addColumn and QFETCH need. The
// macro must stand at global scope, which is why the unnamed namespace closes before it and opens
// again after.
Q_DECLARE_METATYPE(ProjectChange)

namespace {

// Takes the place of the alert panel, so no test waits for a user. Entries at the same index of
// the three lists belong to one alert, and the answer is 0 whatever buttons were offered.
class RecordingServices : public UserInterfaceServices
{
public:
    int runAlert(AlertStyle style, const QString &title, const QString &text, const QStringList &) override
    {
        styles.append(style);
        titles.append(title);
        texts.append(text);
        return 0;
    }
    QList<AlertStyle> styles;
    QStringList titles;
    QStringList texts;
};

// A delegate with fixed answers: number "042", rate 55 and client name "Acme". What the project
// reports back goes into lists for the test to read.
class RecordingClient : public ProjectDelegate
{
public:
    QString nextProjectNumber() override { return u"042"_s; }
    void incrementLastProjectNumber(const QString &number) override { increments.append(number); }
    bool checkTimerRunning() const override { return running; }
    // Recorded, but not copied into running, which stays true unless a test changes it. So when
    // timers() sees the project deny a running timer at its end, that answer did not come from
    // this delegate alone.
    void setTimerRunning(bool value) override { timerStates.append(value); }
    QVariant rateForConnectedUserInfo(const QVariantMap &) const override { return 55.0; }
    QString clientName() const override { return u"Acme"_s; }
    QStringList increments;
    QList<bool> timerStates;
    bool running = true;
};

// Writes what a project archive holds, with a number for the name.
class BadProjectArchive : public Archivable
{
public:
    // The archive carries Project's class name, so decoding is handed to the class registered
    // under that name and not to initWithCoder() below, which exists to complete the interface.
    QString archiveClassName() const override { return Project::ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override { coder.encodeValue(QVariantMap{{u"projectName"_s, 1}}, u"dictionary"_s); }
    bool initWithCoder(KeyedUnarchiver &) override { return false; }
};

// Knows a rate for one user, "ann". Others get an invalid QVariant, meaning that the group has no
// rate for them.
class FakeGroupRate : public GroupRate
{
public:
    QString uniqueIdentifier() const override { return u"RATE-1"_s; }
    QVariant rateForConnectedUserInfo(const QVariantMap &info) const override { return info.value(u"clientName"_s) == u"ann"_s ? QVariant(80.0) : QVariant(); }
};

// Hands out the address of its own member, so it has to outlive a project that was given the rate.
class FakeGroupRates : public GroupRateHooks
{
public:
    const GroupRate *groupRateForId(const QString &identifier) const override { return identifier == rate.uniqueIdentifier() ? &rate : nullptr; }
    FakeGroupRate rate;
};
} // namespace

// Qt Test runs init() and cleanup() around each data row, while a "_data" function runs once,
// ahead of the init() of its first row. Events built in a data function therefore exist before the
// folder and the recorder are set up for the rows that use them.
class TestProject : public QObject
{
    Q_OBJECT

private:
    QString projectsFolder() const { return Project::projectSavePath(); }
    // The current file name is the identifier plus ".juvo"; older files have the bare identifier.
    // The path depends on the data root, so it is of use once init() has set that.
    QString filePath(const QString &id) const { return projectsFolder() + u'/' + id + u".juvo"_s; }
    // Takes the whole file name, so a caller can store either the older form (IdA) or the current
    // one (IdA plus ".juvo"). The content goes in as given, with no Project involved, which allows
    // dictionaries that a project would not write itself.
    void writeStored(const QString &name, const QVariantMap &dictionary)
    {
        QVERIFY(QDir().mkpath(projectsFolder()));
        QVERIFY(PropertyList::writeFile(projectsFolder() + u'/' + name, dictionary, PropertyList::Format::Xml));
    }

private Q_SLOTS:
    // Archive classes are registered by name for the whole process, so once is enough. Without it
    // the keyed archive test could not turn the names in an archive back into objects.
    void initTestCase()
    {
        JobEventFactory::registerArchiveClasses();
        Project::registerArchiveClass();
        ProjectToDo::registerArchiveClass();
        AssociatedFile::registerArchiveClass();
    }

    // The order matters: the data root must be set before the save folder is made below it, and
    // the recorded alerts are cleared before the recorder goes into use.
    void init()
    {
        m_clock.setNow(Now);
        // Dropping the previous QTemporaryDir deletes its folder, so files left by the test before
        // are gone as well.
        m_root.reset(new QTemporaryDir);
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
        QVERIFY(QDir().mkpath(DataFolder::savePath()));
        // The registry is static and IdA is used by several tests. An entry left over would answer
        // projectForId() without the file being read.
        Project::removeAllProjects();
        m_services = {};
        // The hook sits in an optional so that it can be put in place here and taken off in
        // cleanup(), once per test, instead of lasting as long as the fixture.
        m_installedServices.emplace(m_services);
    }

    // Runs after a failed test too, so the next one does not start with this one's projects,
    // alerts or metadata items.
    void cleanup()
    {
        m_installedServices.reset();
        Project::removeAllProjects();
        QDir(JUVMDItem::rootSavePath()).removeRecursively();
    }

    // The start is the current time with its seconds dropped, not rounded: 8:05:59 becomes 8:05.
    // The due date is one calendar month later, so 3 June gives 3 July and 15 December gives 15
    // January of the next year.
    void newProject_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("due");
        QTest::newRow("mid year") << QDateTime(QDate(2009, 6, 3), QTime(8, 5, 59), Qt::LocalTime) << QDateTime(QDate(2009, 6, 3), QTime(8, 5), Qt::LocalTime)
                                  << QDateTime(QDate(2009, 7, 3), QTime(8, 5), Qt::LocalTime);
        QTest::newRow("December is due in January") << Now << QDateTime(QDate(2009, 12, 15), QTime(10, 30), Qt::LocalTime)
                                                    << QDateTime(QDate(2010, 1, 15), QTime(10, 30), Qt::LocalTime);
    }

    void newProject()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, due);
        m_clock.setNow(now);
        Project project;
        QCOMPARE(project.projectName(), u"Untitled"_s);
        QCOMPARE(project.projectNumber(), u"001"_s);
        QCOMPARE(project.projectNotes(), u""_s);
        QCOMPARE(project.projectStatus(), 0);
        QCOMPARE(project.projectDisplayCode(), 0);
        QCOMPARE(project.projectStartDate(), start);
        QCOMPARE(project.projectDueDate(), due);
        QCOMPARE(project.uniqueIdentifier().size(), 36);
        // The modification stamp keeps the seconds which the start and due dates lose.
        QCOMPARE(project.lastModifiedDate(), now);
    }

    // Separates two steps that are easily taken for one: reading the client's next number for a
    // new project, and telling the client that a number has been used.
    void initForClientTakesClientNumber()
    {
        RecordingClient client;
        const ProjectPtr project = Project::initForClient(&client);
        QCOMPARE(project->projectNumber(), u"042"_s);
        // Taking the number does not move the counter; setting one does.
        QVERIFY(client.increments.isEmpty());
        // The number is reported through the delegate, so that is set before setProjectNumber() is
        // called.
        project->setDelegate(&client);
        project->setProjectNumber(u"007"_s);
        QCOMPARE(client.increments, QStringList{u"007"_s});
    }

    // Tracked setters do two things: they post the key path that changed, and they move the
    // modification stamp to the current time. Both have to stay quiet while a project is being
    // loaded.
    void trackedSettersPostAndStamp()
    {
        Project project;
        QStringList keys;
        ScopedObserver observer(ChangeNotifications::PropertyValueChanged, &project,
                                [&keys](const Notification &n) { keys.append(n.userInfo.value(ChangeNotifications::KeyPathUserInfoKey).toString()); });
        // Moves the clock off the time of construction; otherwise a stamp that was never renewed
        // would look right.
        m_clock.advanceSeconds(90);
        project.setProjectName(u"Site"_s);
        project.setProjectNotes(u"n"_s);
        project.setProjectNumber(u"9"_s);
        project.setProjectStartDate(Now);
        // Five setters are called but four keys are expected: clearing the due date posts nothing.
        project.setProjectDueDate(QDateTime());
        QCOMPARE(keys, (QStringList{u"projectName"_s, u"projectNotes"_s, u"projectNumber"_s, u"projectStartDate"_s}));
        QCOMPARE(project.lastModifiedDate(), Now.addSecs(90));

        m_clock.advanceSeconds(90);
        {
            // While this scope lives, changes count as loading. The name is set, but no fifth key
            // arrives, and the stamp stays 90 seconds after Now although the clock has reached
            // 180.
            const ProjectLoading::Scope loading;
            project.setProjectName(u"Quiet"_s);
        }
        QCOMPARE(keys.size(), 4);
        QCOMPARE(project.lastModifiedDate(), Now.addSecs(90));
    }

    // Files without a "projectStatus" get one worked out. A "projectCompleteStatus" of 1 gives 1,
    // and so do events that are all paid; otherwise the result is 0. A "projectStatus" in the file
    // is used as it stands, even with an unbilled event beside it.
    void loading_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("status");

        const QList<JobEventPtr> allPaid{flat(100, 1), flat(50, 1)};
        const QList<JobEventPtr> oneOpen{flat(100, 1), flat(50, 0)};
        // A loaded project without a number keeps a null one. The "001" of a newly made project
        // must not turn up here, or older files would gain a number they never had.
        QTest::newRow("empty: defaults, no number") << QVariantMap{} << u"Untitled"_s << QString() << 0;
        QTest::newRow("older file, all paid") << QVariantMap{{u"projectName"_s, u"A"_s}, {u"jobEvents"_s, storedEvents(allPaid)}} << u"A"_s << QString() << 1;
        QTest::newRow("older file, one unbilled") << QVariantMap{{u"projectNumber"_s, u"12"_s}, {u"jobEvents"_s, storedEvents(oneOpen)}} << u"Untitled"_s
                                                  << u"12"_s << 0;
        QTest::newRow("older file, completed") << QVariantMap{{u"jobEvents"_s, storedEvents(oneOpen)}, {u"projectCompleteStatus"_s, 1}} << u"Untitled"_s
                                               << QString() << 1;
        QTest::newRow("stored status wins") << QVariantMap{{u"jobEvents"_s, storedEvents(oneOpen)}, {u"projectStatus"_s, 1}} << u"Untitled"_s << QString() << 1;
    }

    void loading()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(int, status);
        // The form check accepts a map with missing keys, even an empty one. It objects to values
        // of the wrong type, as the table of bad files shows.
        QVERIFY(Project::storedFormError(stored).isEmpty());
        RecordingClient client;
        const ProjectPtr project = Project::loadWithDictionary(stored);
        QCOMPARE(project->projectName(), name);
        QCOMPARE(project->projectNumber(), number);
        // QCOMPARE finds a null and an empty QString equal, so the difference is checked
        // separately.
        QCOMPARE(project->projectNumber().isNull(), number.isNull());
        QCOMPARE(project->projectStatus(), status);
        // Loading leaves the events' paid states as stored.
        const QVariantList events = stored.value(u"jobEvents"_s).toList();
        // Setting the status to settled by hand marks the events as paid (see
        // settingStatesChangesTheEvents()). Loading must not have that effect: in the "stored
        // status wins" row the project has status 1 while its second event stays at 0.
        for (qsizetype i = 0; i < events.size(); ++i)
            QCOMPARE(project->jobEvents().at(i)->jobEventPaid(), events[i].toMap().value(u"jobEventPaid"_s).toInt());
        // The loading state must end with the load. Left on, it would silence the setters of every
        // project afterwards.
        QVERIFY(!Project::projectsAreLoading());
    }

    void loadingKeepsListsDiscountAndStamp()
    {
        // The event is stored with a discount of 50 that is switched off, against the project's 10
        // that is switched on. After loading the event has the project's values, so the project's
        // discount overrules the one kept with a work event.
        JobEventPtr work = flat(100);
        work->setDiscountRate(50);
        work->setDiscounted(0);
        auto toDo = std::make_shared<ProjectToDo>();
        AssociatedFile file;
        // Besides the lists, the map holds an earnings figure that does not fit its events and a
        // key Project does not use. Neither may disturb the load.
        const QVariantMap stored{
            {u"projectDisplayCode"_s, 1},
            {u"projectDiscountRate"_s, 10.0},
            {u"projectDiscounted"_s, 1},
            {u"jobEvents"_s, storedEvents({work})},
            {u"estimateJobEvents"_s, storedEvents({flat(70), flat(30)})},
            {u"retainerJobEvents"_s, storedEvents({payment(-500)})},
            {u"toDos"_s, QVariantList{toDo->dictionary()}},
            {u"associatedFiles"_s, QVariantList{file.dictionary()}},
            {u"previousBalances"_s, QVariantList{10, 25.5}},
            {u"projectEarnings"_s, 9999.0},
            {u"lastModifiedDate"_s, Stored},
            {u"jobEvents2"_s, 1},
        };
        // If loading stamped the project, the stamp would now be an hour past Now instead of the
        // stored date.
        m_clock.advanceSeconds(3600);
        const ProjectPtr project = Project::loadWithDictionary(stored);
        QCOMPARE(project->projectDisplayCode(), 1);
        QCOMPARE(project->jobEvents().size(), 1);
        QCOMPARE(project->estimateJobEvents().size(), 2);
        QCOMPARE(project->retainerJobEvents().size(), 1);
        QCOMPARE(project->jobEvents().first()->discountRate(), 10.0f);
        QCOMPARE(project->jobEvents().first()->discounted(), 1u);
        QCOMPARE(project->toDos().size(), 1);
        QCOMPARE(project->toDoForId(toDo->uniqueIdentifier()), project->toDos().first());
        QCOMPARE(project->associatedFiles().size(), 1);
        // The previous balance is the last entry of the stored list, 25.5 and not 10.
        QCOMPARE(project->previousBalance(), 25.5);
        QCOMPARE(project->lastModifiedDate(), Stored);
        // Earnings are computed afresh: 100 less 10 percent.
        QCOMPARE(project->projectEarnings(), 90.0);
        QCOMPARE(project->dictionary().value(u"projectEarnings"_s).toDouble(), 90.0);
    }

    // One event of a type the factory does not build must not cost the user the rest of the
    // project. The two amounts differ, 5 and 7, so the earnings tell which event survived.
    void unknownEventTypeIsSkipped()
    {
        QVariantMap strange = flat(5)->dictionary();
        strange.insert(u"jobEventType"_s, 4);
        const ProjectPtr project = Project::loadWithDictionary({{u"jobEvents"_s, QVariantList{strange, flat(7)->dictionary()}}});
        QCOMPARE(project->jobEvents().size(), 1);
        QCOMPARE(project->jobEvents().first()->jobEventEarnings(), 7.0);
    }

    void fileRoundTrip()
    {
        auto project = std::make_shared<Project>();
        project->setProjectName(u"Website"_s);
        project->setProjectNotes(u"Launch in spring"_s);
        project->setClientIdentifier(IdB);
        project->setSyncWithiCal(true);
        project->setSyncDirection(2);
        project->insertInJobEvents(flat(120, 0, u"Design"_s), 0);
        project->insertInToDos(std::make_shared<ProjectToDo>(), 0);
        project->setPreviousBalance(12.5);
        QVERIFY(project->writeProjectToDisk());
        QVERIFY(m_services.titles.isEmpty());
        QVERIFY(QFile::exists(filePath(project->uniqueIdentifier())));

        // Time passes between saving and loading, so a project that stamped itself on the way in
        // would differ from the one saved.
        m_clock.advanceSeconds(500);
        const ProjectPtr back = Project::loadProjectWithId(project->uniqueIdentifier());
        QVERIFY(back);
        // Comparing the whole dictionaries covers the identifier, sync settings, events, to-dos
        // and balances at once.
        QCOMPARE(back->dictionary(), project->dictionary());
        QCOMPARE(back->lastModifiedDate(), project->lastModifiedDate());
    }

    // A save after a save writes again only the events that changed: whichever way a
    // change is made, the file must be what writing the whole project afresh gives.
    void everyChangeReachesTheSavedFile_data()
    {
        // The second column says whether the final file must differ from the first save. Without
        // it, a change that never took effect would pass, because the file would still agree with
        // the project.
        QTest::addColumn<ProjectChange>("change");
        QTest::addColumn<bool>("changesFile");
        // Wraps a change to one event as a change to the project, finding the event by name when
        // the row runs. Captures are by value because the row outlives this function's locals.
        const auto named = [](const QString &name, std::function<void(JobEventGroup &)> change) {
            return ProjectChange([=](Project &project) { change(*eventNamed(project, name)); });
        };
        QTest::newRow("tracked setter") << named(u"Design"_s, [](JobEventGroup &e) { e.setJobEventName(u"Redesign"_s); }) << true;
        // This setter leaves the modification stamp alone, so a save cannot rely on the stamp to
        // find out which events need writing again.
        QTest::newRow("untracked setter") << named(u"Design"_s, [](JobEventGroup &e) { e.setMarkupRate(12.5); }) << true;
        QTest::newRow("key-value coding") << named(u"Design"_s, [](JobEventGroup &e) { QVERIFY(e.takeValueForKey(u"Late"_s, u"jobEventNotes"_s)); }) << true;
        QTest::newRow("plain values") << named(u"Design"_s, [](JobEventGroup &e) { e.storePlainValues({.rate = 90, .earnings = 90}); }) << true;
        QTest::newRow("child of a group") << named(u"Child"_s, [](JobEventGroup &e) { e.setJobEventRate(99); }) << true;
        // Here the act of reading alters what will be saved. With Child at 70 and Sibling at 10
        // the group's rate comes out as 40, and the read stores it in the group. The child is set
        // through storePlainValues(), and the group itself is never set directly.
        QTest::newRow("sum read into a group") << ProjectChange([](Project &project) {
            eventNamed(project, u"Child"_s)->storePlainValues({.rate = 70, .earnings = 70});
            // Reading the rate stores the sum of the children's rates in the group.
            QCOMPARE(eventNamed(project, u"Group"_s)->jobEventRate(), 40.0);
        }) << true;
        QTest::newRow("timer started") << ProjectChange([](Project &project) { project.startTimer(nullptr, u"ann"_s, u"A1"_s); }) << true;
        // The same call works as a switch: the second one stops the timer that the first one
        // started. Afterwards no timer runs, yet the event must be written again.
        QTest::newRow("timer started and stopped") << ProjectChange([](Project &project) {
            project.startTimer(nullptr, u"ann"_s, u"A1"_s);
            project.startTimer(nullptr, u"ann"_s, u"A1"_s);
        }) << true;
        // The change goes straight to a log entry and calls no method that alters the event owning
        // it. The entry exists because the test starts and stops the timer once before its first
        // save.
        QTest::newRow("timer log edited in place") << ProjectChange([](Project &project) { timedEvent(project)->userLog().first()->setUser(u"bob"_s); })
                                                   << true;
        // Inserting at the front moves the unchanged events along by one, so anything kept from
        // the last save has to follow the event and not its position.
        QTest::newRow("event inserted first") << ProjectChange([](Project &project) { project.insertInJobEvents(flat(5, 0, u"New"_s), 0); }) << true;
        QTest::newRow("event removed") << ProjectChange([](Project &project) { project.removeInJobEvents(project.jobEvents().first(), 0); }) << true;
        QTest::newRow("events sorted") << ProjectChange([](Project &project) { project.sortEstimateJobEventsOrJobEventsWithKey(u"jobEventNameAscending:"_s); })
                                       << true;
        // The estimate and retainer rows are here because a save must notice changes in those
        // lists as well as among the work events.
        QTest::newRow("estimate event") << named(u"Estimate"_s, [](JobEventGroup &e) { e.setJobEventRate(300); }) << true;
        QTest::newRow("retainer event") << named(u"Retainer"_s, [](JobEventGroup &e) { e.setJobEventPaid(JobEventGroup::Paid); }) << true;
        QTest::newRow("project discount") << ProjectChange([](Project &project) {
            project.setProjectDiscounted(1);
            project.setProjectDiscountRate(10);
        }) << true;
        // Zero and minus zero compare as equal, so a test for changes with == would miss this one,
        // while the written text differs. The save in between makes sure that plain zero is what
        // was last written.
        QTest::newRow("zero becomes minus zero") << ProjectChange([](Project &project) {
            eventNamed(project, u"Design"_s)->setMarkupRate(0.0F);
            QVERIFY(project.writeProjectToDisk());
            eventNamed(project, u"Design"_s)->setMarkupRate(-0.0F);
        }) << true;
        // Untracked, so that no stamp moves on.
        QTest::newRow("changed and changed back") << ProjectChange([](Project &project) {
            // The save in the middle puts 5 in the file, so the last save has to write the event
            // again to get back to 0. Skipping it because the value matches the first save would
            // leave the 5 in place.
            eventNamed(project, u"Design"_s)->setMarkupRate(5);
            QVERIFY(project.writeProjectToDisk());
            eventNamed(project, u"Design"_s)->setMarkupRate(0);
        }) << false;
        QTest::newRow("after a failed save") << ProjectChange([](Project &project) {
            // XML cannot hold a null character, so this save fails. The one after it must still
            // write the corrected notes, with nothing left over from the failed attempt.
            eventNamed(project, u"Design"_s)->setJobEventNotes(u"bad\u0000"_s);
            // Qt Test fails the test if an announced message does not arrive, so this also checks
            // that the failure is logged.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Couldn't write project .* to disk.*"_s));
            QVERIFY(!project.writeProjectToDisk());
            eventNamed(project, u"Design"_s)->setJobEventNotes(u"Good"_s);
        }) << true;
    }

    // Builds a project with something in all three lists, saves it, applies one change and saves
    // again. The second file is then held against a full rendering of the project, against the
    // first file, and against what loading it gives.
    void everyChangeReachesTheSavedFile()
    {
        QFETCH(ProjectChange, change);
        QFETCH(bool, changesFile);
        auto project = std::make_shared<Project>();
        project->setProjectName(u"Website"_s);
        project->insertInJobEvents(flat(120, 0, u"Design"_s), 0);
        JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        group->setJobEventName(u"Group"_s);
        group->insertInChildren(flat(10, 0, u"Child"_s), 0);
        group->insertInChildren(flat(10, 0, u"Sibling"_s), 1);
        project->insertInJobEvents(group, 1);
        project->insertInEstimateJobEvents(flat(200, 0, u"Estimate"_s), 0);
        project->insertInRetainerJobEvents(payment(50), 0);
        project->retainerJobEvents().first()->setJobEventName(u"Retainer"_s);
        JobEventPtr timed = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        timed->setJobEventName(u"Timed"_s);
        // The timed event must end up last: startTimer() works on the last work event, and
        // timedEvent() looks there too.
        project->insertInJobEvents(timed, 2);
        // Started and stopped, so the log has a finished entry before the first save and no timer
        // is running when the change is made.
        project->startTimer(nullptr, u"ann"_s, u"A1"_s);
        project->startTimer(nullptr, u"ann"_s, u"A1"_s);
        QVERIFY(!timedEvent(*project)->userLog().isEmpty());
        QVERIFY(project->writeProjectToDisk());
        const QString path = filePath(project->uniqueIdentifier());
        const QByteArray first = readFile(path);

        // Lets a moved stamp show in the file. The row that changes a value and puts it back
        // depends on this, as it must end with the very same bytes.
        m_clock.advanceSeconds(90);
        change(*project);
        QVERIFY(project->writeProjectToDisk());
        const QByteArray saved = readFile(path);
        // The expected bytes come from the whole dictionary, without regard to what an earlier
        // save may have kept.
        QCOMPARE(saved, PropertyList::toXml(project->dictionary()));
        QCOMPARE(saved != first, changesFile);
        const ProjectPtr back = Project::loadProjectWithId(project->uniqueIdentifier());
        QVERIFY(back);
        QCOMPARE(back->dictionary(), PropertyList::fromData(saved)->toMap());
    }

    // With both files present, the one without an extension is read. Saving then writes the
    // ".juvo" file and removes the older one; if it stayed, the next load would prefer it and lose
    // the saved changes.
    void olderFileIsPreferredAndRemovedOnWrite()
    {
        writeStored(IdA, {{u"projectName"_s, u"Older"_s}, {u"uniqueIdentifier"_s, IdA}});
        writeStored(IdA + u".juvo"_s, {{u"projectName"_s, u"Newer"_s}, {u"uniqueIdentifier"_s, IdA}});
        const ProjectPtr project = Project::projectForId(IdA);
        QVERIFY(project);
        QCOMPARE(project->projectName(), u"Older"_s);
        QVERIFY(project->writeProjectToDisk());
        QVERIFY(!QFile::exists(projectsFolder() + u'/' + IdA));
        QCOMPARE(Project::loadProjectWithId(IdA)->projectName(), u"Older"_s);
    }

    // The identifier that was asked for wins over the one inside the file, and the project is
    // registered under it. A file named IdA that claims to be IdB is thus found as IdA, while
    // asking for IdB finds nothing.
    void lookupTakesTheRequestedIdentifier()
    {
        writeStored(IdA + u".juvo"_s, {{u"uniqueIdentifier"_s, IdB}});
        const ProjectPtr project = Project::projectForId(IdA);
        QVERIFY(project);
        QCOMPARE(project->uniqueIdentifier(), IdA);
        QCOMPARE(Project::projectsDict().value(IdA), project);
        QVERIFY(!Project::projectForId(QString()));
        QVERIFY(!Project::projectForId(IdB));
    }

    // While additions are closed, the lookup gives null even though the file is there, and
    // registers nothing. The refusal is not remembered: the same call succeeds once the scope has
    // ended.
    void lookupWhileGatedAddsNothing()
    {
        writeStored(IdA + u".juvo"_s, {{u"uniqueIdentifier"_s, IdA}});
        {
            DataManager::ClosedToAdditions closed;
            QVERIFY(!Project::projectForId(IdA));
            QVERIFY(Project::projectsDict().isEmpty());
        }
        QVERIFY(Project::projectForId(IdA));
    }

    // The rows go from the outside in: bytes that do not parse, a property list that is not a
    // dictionary, a project value of the wrong type, and last a wrong type inside a nested list
    // entry.
    void badFilesAreReportedAndSkipped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Good in itself, so the truncated row fails because half of it is missing and not because
        // of its content.
        const QByteArray good = PropertyList::toXml(QVariantMap{{u"projectName"_s, u"Fine"_s}});
        const auto xml = [](const QVariantMap &map) { return PropertyList::toXml(map); };
        QTest::newRow("truncated") << good.left(good.size() / 2);
        QTest::newRow("not a property list") << QByteArray("projectName = Fine;\n");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("array instead of dictionary") << PropertyList::toXml(QVariantList{1, 2});
        QTest::newRow("name is a number") << xml({{u"projectName"_s, 3}});
        QTest::newRow("status is text") << xml({{u"projectStatus"_s, u"open"_s}});
        QTest::newRow("start date is a number") << xml({{u"projectStartDate"_s, 5}});
        QTest::newRow("job events not an array") << xml({{u"jobEvents"_s, u"none"_s}});
        QTest::newRow("job event not a dictionary") << xml({{u"jobEvents"_s, QVariantList{u"x"_s}}});
        QTest::newRow("to-do with text priority") << xml({{u"toDos"_s, QVariantList{QVariantMap{{u"priority"_s, u"high"_s}}}}});
        QTest::newRow("file with array path") << xml({{u"associatedFiles"_s, QVariantList{QVariantMap{{u"path"_s, QVariantList{}}}}}});
        QTest::newRow("previous balance is text") << xml({{u"previousBalances"_s, QVariantList{u"ten"_s}}});
    }

    // A bad file gives null, stays out of the registry and is left on disk byte for byte, so
    // nothing in it is lost. Another project in the same folder still loads.
    void badFilesAreReportedAndSkipped()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(QDir().mkpath(projectsFolder()));
        writeFile(filePath(IdA), bytes);
        writeStored(IdB + u".juvo"_s, {{u"projectName"_s, u"Neighbour"_s}});

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"server: dictionary in file 11111111-2222-3333-4444-555555555555 appears to be bad.*"_s));
        QVERIFY(!Project::projectForId(IdA));
        QVERIFY(!Project::projectsDict().contains(IdA));
        QCOMPARE(readFile(filePath(IdA)), bytes);
        QCOMPARE(Project::projectForId(IdB)->projectName(), u"Neighbour"_s);
        // The user hears of it, once, with the file named.
        QCOMPARE(m_services.titles, QStringList{u"Could Not Read Project"_s});
        QVERIFY2(m_services.texts.first().contains(filePath(IdA)), qPrintable(m_services.texts.first()));
        // The second attempt logs its warning again, but the user gets no second alert for the
        // same file.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"server: dictionary in file .* appears to be bad.*"_s));
        QVERIFY(!Project::projectForId(IdA));
        QCOMPARE(m_services.titles.size(), 1);
        QCOMPARE(readFile(filePath(IdA)), bytes);
    }

    // An identifier becomes part of a file path, so one in the wrong form is turned away with a
    // warning. "Website" contains no path characters, which shows that the form itself is checked
    // and not just slashes and dots.
    void identifiersFromOutsideNameNoFile_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::newRow("parent folder") << u"../Projects/x"_s;
        QTest::newRow("absolute") << u"/etc/passwd"_s;
        QTest::newRow("not an identifier") << u"Website"_s;
    }

    void identifiersFromOutsideNameNoFile()
    {
        QFETCH(QString, identifier);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"server: refused to read a project named by .*"_s));
        QVERIFY(!Project::projectForId(identifier));
    }

    // A save that fails must leave the previous file as it was, tell the user with a critical
    // alert, and answer false.
    void failedWriteAlertsAndKeepsTheGoodFile()
    {
        auto project = std::make_shared<Project>();
        project->setProjectName(u"Good"_s);
        project->setNeedsSaving(true);
        QVERIFY(project->writeProjectToDisk());
        const QByteArray good = readFile(filePath(project->uniqueIdentifier()));

        // A value no property list can hold fails the write before anything is replaced.
        project->setPreviousBalance(QVariant(QSize(1, 1)));
        project->setNeedsSaving(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Couldn't write project Good with ID .* to disk.*"_s));
        QVERIFY(!project->writeProjectToDisk());
        QCOMPARE(m_services.titles, QStringList{u"Could Not Save Project"_s});
        QCOMPARE(m_services.styles, QList<UserInterfaceServices::AlertStyle>{UserInterfaceServices::AlertStyle::Critical});
        // The flag was set just before the write and is cleared although the write failed. Code
        // that saves whatever needs saving will not try this project again until something sets
        // the flag anew.
        QVERIFY(!project->needSaving());
        QCOMPARE(readFile(filePath(project->uniqueIdentifier())), good);
        // Hidden files are listed too, so a temporary file left behind by the failed write would
        // be counted.
        QCOMPARE(QDir(projectsFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void unwritableFolderAlerts()
    {
        QVERIFY(QDir().mkpath(projectsFolder()));
        Project project;
        // A folder where the file should go.
        QVERIFY(QDir().mkpath(filePath(project.uniqueIdentifier())));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Couldn't write project .* to disk.*"_s));
        QVERIFY(!project.writeProjectToDisk());
        QCOMPARE(m_services.titles.size(), 1);
    }

    // Deleting takes two calls in a fixed order: first the copy goes to the folder for deleted
    // projects, then deleteFromDisk() removes the originals.
    void deletedProjectMovesAside()
    {
        auto project = std::make_shared<Project>();
        project->setProjectName(u"Gone"_s);
        QVERIFY(project->writeProjectToDisk());
        // Adds a file under the older name, so the deletion has to clear both names as well as the
        // metadata item.
        writeStored(project->uniqueIdentifier(), project->dictionary());
        QVERIFY(JUVMDItem::writeToDiskWithInfo(project->metadataInfo()));
        const QString item = JUVMDItem::itemPath(project->uniqueIdentifier());
        QVERIFY(QFile::exists(item));

        QVERIFY(project->writeProjectToDeleteDirectory());
        project->deleteFromDisk();
        QVERIFY(!QFile::exists(item));
        QVERIFY(QDir(projectsFolder()).entryList(QDir::Files).isEmpty());
        const QString deleted = Project::projectDeletePath() + u'/' + project->uniqueIdentifier() + u".juvo"_s;
        // A read that fails turns into an empty map, so the comparison fails plainly instead of
        // reaching into an empty result.
        QCOMPARE(PropertyList::readFile(deleted).value_or(QVariant()).toMap(), project->dictionary());
        // Written again, the copy in "Deleted" is replaced.
        project->setProjectName(u"Gone again"_s);
        QVERIFY(project->writeProjectToDeleteDirectory());
        QCOMPARE(PropertyList::readFile(deleted).value_or(QVariant()).toMap().value(u"projectName"_s), QVariant(u"Gone again"_s));
    }

    // The archive holds the project and is decoded against a list of permitted class names. That
    // list needs the job event classes as well as Project, since events are part of what is
    // archived.
    void keyedArchiveRoundTrip()
    {
        Project project;
        project.setProjectName(u"Archived"_s);
        project.insertInJobEvents(flat(20), 0);
        const QByteArray data = KeyedArchiver::archivedData(project);
        QStringList allowed = JobEventFactory::archiveClassNames();
        allowed.append(Project::ArchiveClassName);
        const auto back = std::dynamic_pointer_cast<Project>(KeyedUnarchiver::unarchivedObject(data, allowed));
        QVERIFY(back);
        QCOMPARE(back->dictionary(), project.dictionary());

        // A project archive whose dictionary has a value of the wrong type is refused.
        BadProjectArchive bad;
        QString error;
        // The class name is on the list, so the refusal comes from the dictionary's content: the
        // project name in it is a number.
        QVERIFY(!KeyedUnarchiver::unarchivedObject(KeyedArchiver::archivedData(bad), allowed, &error));
        QVERIFY(!error.isEmpty());
    }

    void metadataInfo()
    {
        Project project;
        project.setProjectName(u"Website"_s);
        // Notes start out as an empty string, so they are set to null here to show that a missing
        // value leaves its key out of the result.
        project.setProjectNotes(QString());
        project.insertInJobEvents(flat(1, 0, u"A"_s), 0);
        project.insertInJobEvents(flat(1, 0, u"A"_s), 1);
        project.insertInJobEvents(flat(1, 0, u"B"_s), 2);
        JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        group->setJobEventName(u"B"_s);
        group->insertInChildren(flat(1, 0, u"Inner"_s), 0);
        project.insertInJobEvents(group, 3);
        const QVariantMap info = project.metadataInfo();
        // Keywords are the distinct names of the top-level events in order of first appearance. A,
        // A, B and the group B give A, B; "Inner" is missing because children are not searched.
        QCOMPARE(info.value(u"keywords"_s).toStringList(), (QStringList{u"A"_s, u"B"_s}));
        QVERIFY(!info.contains(u"notes"_s));
        QCOMPARE(info.value(u"projectId"_s), QVariant(project.uniqueIdentifier()));
        QCOMPARE(info.value(u"uniqueIdentifier"_s), QVariant(project.uniqueIdentifier()));
        QCOMPARE(info.value(u"itemDescription"_s), QVariant(u"Juvo Project"_s));
        QCOMPARE(info.value(u"dueDate"_s).toDateTime(), project.projectDueDate());
    }

    // insertInJobEvents() and removeInJobEvents() work on the list that the display code selects,
    // not on the work events in every case. Inserting also sets the event's project and registers
    // it both with the project and globally; removing undoes all three.
    void insertingFollowsTheDisplayCode()
    {
        Project project;
        project.setProjectDiscountRate(10);
        project.setProjectDiscounted(1);
        for (int i = 0; i < 3; ++i)
            project.insertInJobEvents(flat(10), 0);
        const JobEventPtr last = flat(5);
        // An index past the end is accepted: 10 in a list of three appends the event as the
        // fourth.
        project.insertInJobEvents(last, 10);
        QCOMPARE(project.jobEvents().size(), 4);
        QCOMPARE(project.jobEvents().last(), last);
        QCOMPARE(last->discountRate(), 10.0f);
        QCOMPARE(last->discounted(), 1u);
        QCOMPARE(last->project(), &project);
        QCOMPARE(JobEventGroup::jobEventForId(last->uniqueIdentifier()), last.get());

        project.setProjectDisplayCode(Project::EstimateList);
        const JobEventPtr estimate = flat(8);
        project.insertInJobEvents(estimate, 0);
        QCOMPARE(project.estimateJobEvents(), QList<JobEventPtr>{estimate});
        // The project's discount is passed on to work events but not to estimates, which stay
        // undiscounted.
        QCOMPARE(estimate->discounted(), 0u);
        QCOMPARE(project.jobEventForId(estimate->uniqueIdentifier()), estimate.get());
        QCOMPARE(project.jobEventsOrEstimateJobEvents(), project.estimateJobEvents());

        // Finding looks only at the selected list.
        QVERIFY(!project.jobEventWithId(estimate->uniqueIdentifier()));
        // This selection is separate from the display code. The code already stood on estimates,
        // yet jobEventWithId() did not find the estimate before this call, while jobEventForId()
        // did.
        project.setEstimateSelected(true);
        QCOMPARE(project.jobEventWithId(estimate->uniqueIdentifier()), estimate.get());
        QVERIFY(!project.jobEventWithId(last->uniqueIdentifier()));

        // The display code still stands on estimates, so the event leaves that list. The local
        // shared pointer keeps it alive for the checks that follow.
        project.removeInJobEvents(estimate, 0);
        QVERIFY(project.estimateJobEvents().isEmpty());
        QVERIFY(!project.jobEventForId(estimate->uniqueIdentifier()));
        QVERIFY(!JobEventGroup::jobEventForId(estimate->uniqueIdentifier()));
        QVERIFY(!estimate->project());
    }

    // Children of a group are registered along with it, so they can be found by identifier from
    // the project. A top-level event has no parent, and its parent is given as null.
    void registryAndRelations()
    {
        Project project;
        JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        const JobEventPtr child = flat(3);
        group->insertInChildren(child, 0);
        project.insertInJobEvents(flat(1), 0);
        project.insertInJobEvents(group, 1);
        QCOMPARE(project.jobEventForId(child->uniqueIdentifier()), child.get());
        QCOMPARE(project.jobEventWithId(child->uniqueIdentifier()), child.get());
        QCOMPARE(project.parentForItem(child.get()), group.get());
        QVERIFY(!project.parentForItem(group.get()));
        QCOMPARE(project.identicalJobEvent(child.get()), child.get());
        // An event with the same rate as a stored one is still not identical to it, since it has
        // its own identifier.
        QVERIFY(!project.identicalJobEvent(flat(1).get()));

        QTest::ignoreMessage(QtWarningMsg, "server: tried to insert nil event into dictionary");
        project.addJobEvent(nullptr);

        const JobEventPtr replacement = flat(9);
        // The replacement shares its identifier with the group it replaces. Taking the old event
        // out of the registries must not take the new one with it, so both lookups are checked
        // afterwards.
        replacement->setUniqueIdentifier(group->uniqueIdentifier());
        project.replaceObjectInJobEventsAtIndex(1, replacement);
        QCOMPARE(project.jobEvents().at(1), replacement);
        QCOMPARE(project.jobEventForId(group->uniqueIdentifier()), replacement.get());
        QCOMPARE(JobEventGroup::jobEventForId(group->uniqueIdentifier()), replacement.get());
        // The replaced group's child is no longer found.
        QVERIFY(!project.jobEventForId(child->uniqueIdentifier()));

        m_clock.advanceSeconds(30);
        // The event is not in the project, so nothing is removed: the index 0 beside it does not
        // cost the event at that place. The project is stamped all the same.
        project.removeInJobEvents(flat(4), 0);
        QCOMPARE(project.jobEvents().size(), 2);
        QCOMPARE(project.lastModifiedDate(), Now.addSecs(30));
    }

    // A value of -1 stands for a mixture. An empty project answers 0 to both questions, not "all
    // paid".
    void invoicedAndPaidStates_data()
    {
        QTest::addColumn<QList<JobEventPtr>>("events");
        QTest::addColumn<int>("invoiced");
        QTest::addColumn<int>("paid");
        QTest::newRow("unbilled and paid") << QList<JobEventPtr>{flat(1, 0), flat(1, 1), flat(1, 1)} << -1 << -1;
        QTest::newRow("all paid") << QList<JobEventPtr>{flat(1, 1), flat(1, 1)} << 1 << 1;
        QTest::newRow("none") << QList<JobEventPtr>{} << 0 << 0;
        // Groups with one unbilled and one paid child count as invoiced but not as paid, so this
        // project is fully invoiced with a paid state of 0.
        QTest::newRow("all invoiced") << QList<JobEventPtr>{invoicedGroup(), invoicedGroup()} << 1 << 0;
        QTest::newRow("all unbilled") << QList<JobEventPtr>{flat(1, 0)} << 0 << 0;
    }

    void invoicedAndPaidStates()
    {
        QFETCH(QList<JobEventPtr>, events);
        QFETCH(int, invoiced);
        QFETCH(int, paid);
        Project project;
        project.addJobEvents(events);
        QCOMPARE(project.projectInvoiced(), invoiced);
        QCOMPARE(project.projectPaidStatus(), paid);
    }

    // Status 2 leaves the events alone, while settling marks them as paid. Going back with a paid
    // state of 0 makes both events unbilled, including the one that was paid at the start, so
    // earlier states of single events are not brought back.
    void settingStatesChangesTheEvents()
    {
        Project project;
        project.addJobEvents({flat(1, 0), flat(1, 1)});
        project.setProjectStatus(2);
        QCOMPARE(project.projectStatus(), 2);
        QCOMPARE(project.jobEvents().at(0)->jobEventPaid(), 0);

        // Invoiced is kept as paid by the events.
        project.setProjectStatus(Project::Settled);
        QCOMPARE(project.jobEvents().at(0)->jobEventPaid(), 1);
        project.setProjectPaidStatus(0);
        QCOMPARE(project.jobEvents().at(0)->jobEventPaid(), 0);
        QCOMPARE(project.jobEvents().at(1)->jobEventPaid(), 0);
        project.setProjectPaidStatus(1);
        QCOMPARE(project.jobEvents().at(0)->jobEventPaid(), 1);
        QCOMPARE(project.projectPaidStatus(), 1);
    }

    // A project counts as settled when no billable work is left open. A non-billable event does
    // not hold it open, a group of mixed children does, and a project without work events is not
    // settled.
    void updateProjectStatus_data()
    {
        QTest::addColumn<QList<JobEventPtr>>("events");
        QTest::addColumn<int>("status");
        JobEventPtr free = flat(10, 0);
        free->setNonBillable(true);
        QTest::newRow("only unbilled event is non-billable") << QList<JobEventPtr>{free, flat(5, 1)} << 1;
        QTest::newRow("no work events") << QList<JobEventPtr>{} << 0;
        QTest::newRow("billable unbilled") << QList<JobEventPtr>{flat(5, 0), flat(5, 1)} << 0;
        QTest::newRow("mixed group") << QList<JobEventPtr>{invoicedGroup()} << 0;
    }

    void updateProjectStatus()
    {
        QFETCH(QList<JobEventPtr>, events);
        QFETCH(int, status);
        Project project;
        // Comes before the events are added, because settling a project marks the events it has as
        // paid and would spoil the row. Starting from settled also makes the rows that expect 0
        // prove a change.
        project.setProjectStatus(Project::Settled);
        project.addJobEvents(events);
        project.updateProjectStatus();
        QCOMPARE(project.projectStatus(), status);
    }

    // Earnings are (100 + 50) less 10 percent, 135: the payment, the non-billable 70 and the
    // negative flat rate are left out. The balance does count the payment and the negative amount,
    // (150 - 30 - 20) * 0.9 = 90, but not the non-billable event.
    void totals()
    {
        Project project;
        JobEventPtr free = flat(70);
        free->setNonBillable(true);
        project.addJobEvents({flat(100), flat(50), payment(-30), free, flat(0), flat(-20)});
        project.setProjectDiscountRate(10);
        project.setProjectDiscounted(1);
        QCOMPARE(project.projectEarnings(), 135.0);
        // Unbilled billable events, the payment among them; zero adds nothing.
        QCOMPARE(project.projectBalance(), (150.0 - 30.0 - 20.0) * 0.9);
        // Paying the 100 takes it out of the balance, (50 - 30 - 20) * 0.9 = 0, and makes it the
        // total of paid events, 90 after the discount.
        project.jobEvents().at(0)->setJobEventPaid(1);
        QCOMPARE(project.projectBalance(), (50.0 - 30.0 - 20.0) * 0.9);
        QCOMPARE(project.totalOfPaidJobEvents(), 90.0);

        project.setProjectDisplayCode(Project::EstimateList);
        project.addJobEvents({flat(200), payment(-50)});
        // The estimate leaves out the payment and takes no discount, although the project's
        // discount is still on.
        QCOMPARE(project.projectEstimate(), 200.0);
    }

    // Retainers are negative, so a balance below zero is money still in hand: -500 and 200 billed
    // leave -300. The result stops at zero: -500 and 600 billed give 0, not 100.
    void retainerBalance_data()
    {
        QTest::addColumn<QList<double>>("retainers");
        QTest::addColumn<double>("billed");
        QTest::addColumn<double>("balance");
        QTest::newRow("partly used") << QList<double>{-500} << 200.0 << -300.0;
        QTest::newRow("used up") << QList<double>{-500} << 600.0 << 0.0;
        QTest::newRow("no retainers") << QList<double>{} << 200.0 << 0.0;
    }

    void retainerBalance()
    {
        QFETCH(QList<double>, retainers);
        QFETCH(double, billed);
        QFETCH(double, balance);
        Project project;
        project.insertInJobEvents(flat(billed, JobEventGroup::Paid), 0);
        // Unbilled work draws nothing from a retainer. If it counted, the 999 would use up the 500
        // in the first row.
        project.insertInJobEvents(flat(999, JobEventGroup::Unbilled), 1);
        for (double amount : std::as_const(retainers))
            project.insertInRetainerJobEvents(payment(amount), 0);
        QCOMPARE(project.retainerBalance(), balance);
        // A row has one retainer at most, so the first amount is the expected total. The test for
        // an empty list is needed because first() may not be called on one.
        QCOMPARE(project.unInvoicedRetainerTotal(), retainers.isEmpty() ? 0.0 : retainers.first());
    }

    void previousBalance()
    {
        Project project;
        QCOMPARE(project.previousBalance(), 0.0);
        project.insertInPreviousBalances(10, 5);
        // The index is 0, yet the value ends up behind the 10: new balances go to the end whatever
        // index is given. The last entry is the current previous balance, now 25.
        project.insertInPreviousBalances(25, 0);
        QCOMPARE(project.previousBalance(), 25.0);
        QCOMPARE(project.previousBalances(), (QVariantList{10, 25}));
    }

    // The two events make 1 hour and 75 minutes, shown as 02:15. A quantity appears in brackets
    // before the time, with the decimal sign of the default locale.
    void projectTime_data()
    {
        QTest::addColumn<float>("quantity");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("no quantity") << 0.0f << u"en_US"_s << u"02:15"_s;
        QTest::newRow("with quantity") << 2.5f << u"en_US"_s << u"(2.5) 02:15"_s;
        QTest::newRow("decimal comma") << 2.5f << u"de_DE"_s << u"(2,5) 02:15"_s;
    }

    void projectTime()
    {
        QFETCH(float, quantity);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        // QCOMPARE leaves the function when it fails, so the default locale is put back by a
        // guard. Otherwise a failed German row would affect the tests after it.
        const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });
        Project project;
        JobEventPtr first = flat(1);
        first->setHours(1);
        first->setMinutes(45);
        JobEventPtr second = flat(1);
        second->setMinutes(30);
        project.addJobEvents({first, second});
        if (quantity > 0) {
            JobEventPtr counted = JobEventFactory::jobEventByType(JobEventGroup::QuantityType);
            counted->setQuantity(quantity);
            project.insertInJobEvents(counted, 2);
        }
        // The sums are kept raw: 75 minutes are not carried into the hours here, only in the text
        // from projectTime().
        QCOMPARE(project.hours(), 1);
        QCOMPARE(project.minutes(), 75);
        QCOMPARE(project.projectTime(), text);
    }

    // Moving retainers replaces each with a payment event that has the same identifier and name,
    // and sets the display code back to 0. The retainer starts as a flat rate event, so the cast
    // below proves that a new object of the right type was made.
    void retainersBecomePaymentsAtOnce()
    {
        Project project;
        project.insertInJobEvents(flat(100), 0);
        const JobEventPtr retainer = flat(-400);
        retainer->setJobEventName(u"Retainer"_s);
        project.insertInRetainerJobEvents(retainer, 0);
        project.setProjectDisplayCode(Project::RetainerList);
        project.moveRetainerEventsToJobEvents();
        QCOMPARE(project.projectDisplayCode(), 0);
        QVERIFY(project.retainerJobEvents().isEmpty());
        QCOMPARE(project.jobEvents().size(), 2);
        const JobEventPtr moved = project.jobEvents().last();
        QVERIFY(dynamic_cast<PaymentJobEvent *>(moved.get()));
        QCOMPARE(moved->jobEventType(), 3);
        QCOMPARE(moved->uniqueIdentifier(), retainer->uniqueIdentifier());
        QCOMPARE(moved->jobEventName(), u"Retainer"_s);
        QCOMPARE(project.jobEventForId(moved->uniqueIdentifier()), moved.get());
        // Counted as a payment before any reload.
        QCOMPARE(project.projectEarnings(), 100.0);
        QCOMPARE(project.projectBalance(), -300.0);
    }

    void timers()
    {
        RecordingClient client;
        Project project;
        project.setDelegate(&client);
        JobEventPtr timed = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        project.addJobEvents({timed, flat(10)});
        // The last work event is a flat rate one, so the call starts nothing, although a timed
        // event stands before it. Once the flat rate event is removed, the timed one is last and
        // the same call starts it.
        project.startTimer(nullptr, u"ann"_s, u"1"_s);
        QVERIFY(!timed->timerRunning());

        project.removeInJobEvents(project.jobEvents().last(), 1);
        project.startTimer(nullptr, u"ann"_s, u"1"_s);
        QVERIFY(timed->timerRunning());
        QVERIFY(project.checkTimerRunning());
        QVERIFY(project.timerRunning());
        QVERIFY(!client.timerStates.isEmpty());
        project.stopAllTimers(nullptr);
        QVERIFY(!timed->timerRunning());
        QVERIFY(!project.checkTimerRunning());
    }

    // Checking out a project has to reach the events in all three lists, whichever list the
    // display code selects.
    void checkoutReachesEveryList()
    {
        Project project;
        project.insertInJobEvents(flat(1), 0);
        project.insertInEstimateJobEvents(flat(1), 0);
        project.insertInRetainerJobEvents(payment(-1), 0);
        project.setCheckedout(true);
        QVERIFY(project.checkedout());
        for (const auto *list : {&project.jobEvents(), &project.estimateJobEvents(), &project.retainerJobEvents()})
            QVERIFY(list->first()->checkedout());
    }

    // Sorting covers the selected list and the children of its groups, but not the children of
    // groups inside those. The estimates are filled in to show that a list not on display keeps
    // its order.
    void sortingJobEventsSortsOneLevelOfChildren()
    {
        const auto names = [](const QList<JobEventPtr> &events) {
            QStringList list;
            for (const JobEventPtr &event : events)
                list.append(event->jobEventName());
            return list;
        };
        // Judges the order by the comparison itself, so it holds for either direction and for
        // events that compare as equal.
        const auto isSorted = [](const QList<JobEventPtr> &events, JobEventGroup::Comparison comparison) {
            for (qsizetype i = 1; i < events.size(); ++i) {
                if (comparison(*events[i - 1], *events[i]) > 0)
                    return false;
            }
            return true;
        };
        Project project;
        JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        group->setJobEventName(u"M"_s);
        JobEventPtr inner = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        inner->setJobEventName(u"A"_s);
        // Y, Z, X is sorted in neither direction, so sorting this inner group by mistake would
        // show.
        for (const QString &name : {u"Y"_s, u"Z"_s, u"X"_s})
            inner->insertInChildren(flat(1, 0, name), inner->children().size());
        group->insertInChildren(flat(1, 0, u"C"_s), 0);
        group->insertInChildren(inner, 1);
        group->insertInChildren(flat(1, 0, u"K"_s), 2);
        project.addJobEvents({flat(1, 0, u"Z"_s), group, flat(1, 0, u"B"_s)});
        project.insertInEstimateJobEvents(flat(1, 0, u"Q"_s), 0);
        project.insertInEstimateJobEvents(flat(1, 0, u"P"_s), 1);

        const QString key = u"jobEventNameDescending:"_s;
        const JobEventGroup::Comparison comparison = JobEventGroup::comparisonNamed(key);
        project.sortEstimateJobEventsOrJobEventsWithKey(key);
        QVERIFY(isSorted(project.jobEvents(), comparison));
        QVERIFY(isSorted(group->children(), comparison));
        QCOMPARE(names(inner->children()), (QStringList{u"Y"_s, u"Z"_s, u"X"_s}));
        // Only the list of the display code.
        QCOMPARE(names(project.estimateJobEvents()), (QStringList{u"Q"_s, u"P"_s}));
        project.sortEstimateJobEventsOrJobEventsWithKey(QString());
    }

    void toDoList()
    {
        Project project;
        QList<QVariantMap> added;
        QList<QVariantMap> removed;
        ScopedObserver onAdd(ChangeNotifications::RelationshipValueAdded, &project, [&added](const Notification &n) { added.append(n.userInfo); });
        ScopedObserver onRemove(ChangeNotifications::RelationshipValueRemoved, &project, [&removed](const Notification &n) { removed.append(n.userInfo); });
        auto first = std::make_shared<ProjectToDo>();
        auto second = std::make_shared<ProjectToDo>();
        first->setPriority(1);
        second->setPriority(9);
        project.insertInToDos(first, 0);
        project.insertInToDos(second, 1);
        QCOMPARE(added.size(), 2);
        QCOMPARE(added.last().value(ChangeNotifications::IndexUserInfoKey).toUInt(), 1u);
        QCOMPARE(ProjectToDo::projectToDoWithId(second->uniqueIdentifier()), second.get());

        // The to-do with priority 9 comes before the one with 1: here too, an "Ascending" key puts
        // the larger value first, as with the project comparisons further down.
        project.sortToDosWithKey(u"priorityImageAscending:"_s);
        QCOMPARE(project.toDos().first(), second);
        project.sortToDosWithKey(QString());
        QCOMPARE(project.toDos().first(), second);

        m_clock.advanceSeconds(10);
        // The to-do is found by itself and not by the index, which is -1 here. The notification
        // carries the place where it really stood, 1 after the sort.
        project.removeInToDos(first, -1);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().value(ChangeNotifications::IndexUserInfoKey).toUInt(), 1u);
        QCOMPARE(project.toDos(), QList<ProjectToDoPtr>{second});
        QVERIFY(!project.toDoForId(first->uniqueIdentifier()));
        QVERIFY(!ProjectToDo::projectToDoWithId(first->uniqueIdentifier()));
        QCOMPARE(project.lastModifiedDate(), Now.addSecs(10));

        auto third = std::make_shared<ProjectToDo>();
        project.replaceObjectInToDosAtIndex(0, third);
        QCOMPARE(project.toDos(), QList<ProjectToDoPtr>{third});
        QCOMPARE(project.toDoForId(third->uniqueIdentifier()), third);
        // After a replacement the old to-do is out of the list but can still be found by its
        // identifier. This differs from removeInToDos(), which takes it out of both lookups.
        QCOMPARE(project.toDoForId(second->uniqueIdentifier()), second);
    }

    void associatedFiles()
    {
        Project project;
        auto file = std::make_shared<AssociatedFile>();
        // The index 5 lies beyond the end of an empty list, and the file is appended.
        project.insertInAssociatedFiles(file, 5);
        QCOMPARE(project.associatedFiles().size(), 1);
        // The text is compared exactly, so it has to match the message letter for letter.
        QTest::ignoreMessage(QtWarningMsg, "sever: couldn't remove associated file");
        project.removeInAssociatedFiles(std::make_shared<AssociatedFile>(), 0);
        QCOMPARE(project.associatedFiles().size(), 1);
        auto same = std::make_shared<AssociatedFile>();
        same->setUniqueIdentifier(file->uniqueIdentifier());
        // A different object with the same identifier removes the stored one, so files are matched
        // by identifier; the index 3 plays no part.
        project.removeInAssociatedFiles(same, 3);
        QVERIFY(project.associatedFiles().isEmpty());
    }

    // Three sources can supply a rate. Without a group the delegate's 55 is the answer, even with
    // a fixed rate of 40 set; with a group, the group's 80 for "ann" comes first. Locals are
    // destroyed in reverse order, so the project goes before the delegate, the hook and the rates
    // it points to.
    void rateGroup()
    {
        FakeGroupRates rates;
        const ScopedHook<GroupRateHooks> installed(rates);
        RecordingClient client;
        auto project = std::make_shared<Project>();
        project->setDelegate(&client);
        project->setUseFixedRate(true);
        project->setProjectRate(40);
        QVERIFY(project->useFixedRate());
        QCOMPARE(project->rateForConnectedUserInfo({}), QVariant(55.0));

        // Choosing a group switches the fixed rate off and sets the project's own rate to 0. It
        // also saves the project: nothing else in this test writes the file that is read below.
        project->setGroupRate(&rates.rate);
        QCOMPARE(project->groupRate(), &rates.rate);
        QCOMPARE(project->rateForConnectedUserInfo({{u"clientName"_s, u"ann"_s}}), QVariant(80.0));
        QVERIFY(!project->useFixedRate());
        QCOMPARE(project->projectRate(), 0.0f);
        QCOMPARE(PropertyList::readFile(filePath(project->uniqueIdentifier())).value_or(QVariant()).toMap().value(u"groupRateIdentifier"_s),
                 QVariant(u"RATE-1"_s));
        project->removeGroupRate();
        QVERIFY(!project->groupRate());
    }

    // In the "Ascending" comparisons a smaller value gives 1, so it sorts behind the larger one.
    // The balance row has the opposite sign because the project named small holds the larger
    // balance: 10 unbilled, against paid work worth 0.
    void sortComparisons_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("ascending");
        // 1 where the first project holds the smaller value.
        QTest::newRow("name, ignoring case") << u"projectName"_s << 1;
        QTest::newRow("number") << u"projectNumber"_s << 1;
        QTest::newRow("notes") << u"projectNotes"_s << 1;
        QTest::newRow("due date") << u"projectDueDate"_s << 1;
        QTest::newRow("start date") << u"projectStartDate"_s << 1;
        QTest::newRow("status") << u"projectStatus"_s << 1;
        QTest::newRow("complete status") << u"projectCompleteStatus"_s << 1;
        QTest::newRow("invoiced") << u"projectInvoiced"_s << 1;
        QTest::newRow("paid status") << u"projectPaidStatus"_s << 1;
        // 1:59 and 2:00 are compared as 119 and 120 minutes, so the hours and the minutes cannot
        // be compared apart from each other.
        QTest::newRow("time 119 against 120") << u"projectTime"_s << 1;
        QTest::newRow("estimate") << u"projectEstimate"_s << 1;
        QTest::newRow("balance") << u"projectBalance"_s << -1;
        QTest::newRow("earnings") << u"projectEarnings"_s << 1;
    }

    void sortComparisons()
    {
        QFETCH(QString, key);
        QFETCH(int, ascending);
        Project small;
        Project large;
        small.setProjectName(u"a"_s);
        // A capital B comes before a small a in character order, so the name row passes only if
        // case is ignored.
        large.setProjectName(u"B"_s);
        small.setProjectNumber(u"001"_s);
        large.setProjectNumber(u"002"_s);
        small.setProjectNotes(u"alpha"_s);
        large.setProjectNotes(u"Beta"_s);
        large.setProjectDueDate(small.projectDueDate().addDays(1));
        large.setProjectStartDate(small.projectStartDate().addDays(1));
        large.setProjectStatus(1);
        large.setProjectCompleteStatus(1);
        JobEventPtr shortWork = flat(10, 0);
        shortWork->setHours(1);
        shortWork->setMinutes(59);
        JobEventPtr longWork = flat(20, 1);
        longWork->setHours(2);
        small.insertInJobEvents(shortWork, 0);
        large.insertInJobEvents(longWork, 0);
        large.insertInJobEvents(flat(30, 1), 1);
        large.insertInEstimateJobEvents(flat(5), 0);
        // The receivers' cached values.
        for (Project *project : {&small, &large}) {
            // The results are dropped on purpose: the calls are made for the values they store. A
            // comparison reads the stored value of its first project, and both projects take that
            // place below.
            project->projectInvoiced();
            project->projectPaidStatus();
            project->projectEstimate();
            project->projectBalance();
            project->projectEarnings();
        }
        const Project::Comparison up = Project::comparisonNamed(key + u"Ascending:"_s);
        const Project::Comparison down = Project::comparisonNamed(key + u"Descending:"_s);
        QVERIFY(up && down);
        QCOMPARE(up(small, large), ascending);
        QCOMPARE(down(small, large), -ascending);
        QCOMPARE(up(large, small), -ascending);
        QCOMPARE(up(small, small), 0);
    }

    // The key says "Ascending", yet B comes before a. The comparison answers 1 for (a, B), which
    // places a after B.
    void sortingProjectsByName()
    {
        auto a = std::make_shared<Project>();
        auto b = std::make_shared<Project>();
        a->setProjectName(u"a"_s);
        b->setProjectName(u"B"_s);
        QList<ProjectPtr> projects{a, b};
        Project::sortProjects(projects, Project::comparisonNamed(u"projectNameAscending:"_s));
        QCOMPARE(projects, (QList<ProjectPtr>{b, a}));
        Project::sortProjects(projects, Project::comparisonNamed(u"projectNameDescending:"_s));
        QCOMPARE(projects, (QList<ProjectPtr>{a, b}));
    }

    // The quantity 0.6 counts as 0 in this comparison, so 30 minutes against 30 minutes come out
    // equal. Rounded up or kept as a fraction, it would set the left project apart.
    void timeSortTruncatesQuantity()
    {
        Project left;
        Project right;
        JobEventPtr half = flat(1);
        half->setMinutes(30);
        JobEventPtr counted = JobEventFactory::jobEventByType(JobEventGroup::QuantityType);
        counted->setQuantity(0.6f);
        left.addJobEvents({half, counted});
        JobEventPtr thirty = flat(1);
        thirty->setMinutes(30);
        right.insertInJobEvents(thirty, 0);
        QCOMPARE(Project::comparisonNamed(u"projectTimeAscending:"_s)(left, right), 0);
    }

    // The first project of a comparison is judged by the balance it last computed, the second by a
    // fresh one. The other project's balance is never asked for here, yet its 50 outweighs the
    // receiver's 0 in the last line.
    void receiverComparesItsLastComputedBalance()
    {
        Project receiver;
        Project other;
        const JobEventPtr work = flat(100, 0);
        receiver.insertInJobEvents(work, 0);
        other.insertInJobEvents(flat(50, 0), 0);
        receiver.projectBalance();
        work->setJobEventPaid(1);
        // Still compared as 100 against 50.
        QCOMPARE(Project::comparisonNamed(u"projectBalanceDescending:"_s)(receiver, other), 1);
        // This call computes the balance again and stores 0, which is what turns the next
        // comparison round.
        QCOMPARE(receiver.projectBalance(), 0.0);
        QCOMPARE(Project::comparisonNamed(u"projectBalanceDescending:"_s)(receiver, other), -1);
    }

    void documentIconDrawsOnACopy()
    {
        QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::white);
        // QImage copies share their pixels until one is written to. Had the drawing changed icon,
        // this copy would still hold the white picture.
        const QImage before = icon;
        Project project;
        project.setProjectNumber(u"88"_s);
        // Headless, nothing is drawn.
        QVERIFY(project.imageForFile(icon).isNull());
        // Supplies the painting that the plain test run lacks. With the hook in place the result
        // has the size of the icon but different pixels.
        PaintedPictures painter;
        const ScopedHook<PictureHooks> installed(painter);
        const QImage drawn = project.imageForFile(icon);
        QCOMPARE(icon, before);
        QCOMPARE(drawn.size(), icon.size());
        QVERIFY(drawn != icon);
    }

    // Results are rounded to two places, and in both signs the half goes away from zero: 2.675 to
    // 2.68 and -2.675 to -2.68. The numbers come from text because a double cannot hold 2.675
    // exactly. Dividing by zero gives a NaN value instead of stopping the program.
    void decimalBehavior()
    {
        const Project project;
        const DecimalBehavior behavior = project.decimalBehavior();
        QCOMPARE(Decimal::fromString(u"2.675"_s).multiply(Decimal::fromInt(1), behavior), Decimal::fromString(u"2.68"_s));
        QCOMPARE(Decimal::fromString(u"-2.675"_s).multiply(Decimal::fromInt(1), behavior), Decimal::fromString(u"-2.68"_s));
        QVERIFY(Decimal::fromInt(1).divide(Decimal::fromInt(0), behavior).isNaN());
    }

    // One project makes one line of seven cells, so there are six tabs. The line break belongs to
    // the string and sits at the end of the last cell, the notes.
    void tabDelimitedLine()
    {
        Project project;
        project.setProjectName(u"Site"_s);
        project.setProjectNumber(u"7"_s);
        project.setProjectNotes(u"notes"_s);
        const QStringList cells = project.tabDelimitedString().split(u'\t');
        QCOMPARE(cells.size(), 7);
        QCOMPARE(cells.at(2), u"Site"_s);
        QCOMPARE(cells.at(3), u"7"_s);
        QCOMPARE(cells.at(4), u"00:00"_s);
        QCOMPARE(cells.at(6), u"notes\n"_s);
    }

private:
    // The clock must be declared before the hook that refers to it, since members are built in
    // this order and destroyed in reverse. This hook lasts for the whole fixture; init() merely
    // sets the time back to Now.
    FixedClock m_clock{Now};
    ScopedHook<Clock> m_scopedClock{m_clock};
    std::unique_ptr<QTemporaryDir> m_root;
    // Declared ahead of its hook for the same reason: the recorder has to exist for as long as the
    // hook refers to it.
    RecordingServices m_services;
    std::optional<ScopedHook<UserInterfaceServices>> m_installedServices;
};

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates for it is
// included below, after the class is complete.
QTEST_MAIN(TestProject)
#include "tst_project.moc"
