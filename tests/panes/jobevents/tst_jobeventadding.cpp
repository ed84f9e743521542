/*
 * Drives the job event list from the user's side, by menu, selection, drop and undo, and checks
 * what comes of it in two places: Fixture::shown() gives the event as the list has it,
 * m_fixture.stored() as the service holds it. A change goes to the service first and reaches the
 * list with the service's answer, so checks on the list often wait with the QTRY macros. Events
 * made through the fixture get their name plus "-id" as identifier, which lets tests select them
 * by name, while events made by the list get new ones. The undo stack and the permissions are
 * shared by the process, and each test starts and stops its own fixture.
 */
#include "FinanceOnBus.h"
#include "JobEventsTestSupport.h"

#include "controls/lists/JobEventOutlineView.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/jobevents/JobEventFactory.h"
#include "network/client/ClientPermissionsController.h"
#include "panes/billing/BillingWindowController.h"
#include "panes/jobevents/JobEventListModel.h"

#include <QDBusConnection>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QtTest>

using namespace Qt::StringLiterals;
using JobEventsTest::Fixture;
using Action = JobEventListController::Action;

// Lets the state be a column of test data. The macro has to stand at global scope, outside the
// class and the unnamed namespace.
Q_DECLARE_METATYPE(JobEventListController::MenuState)

namespace {

// A change of the list that undo and redo must take back and make again exactly.
enum class Step { Add, AddIntoGroup, Delete, Paste, PasteIntoGroup, Change, Move };

} // namespace

// Stands after the namespace because the macro needs the finished type and may not be used inside
// a namespace.
Q_DECLARE_METATYPE(Step)

// Adding and deleting job events from the list against the real in-process service: the
// undoable pairs that keep identifiers, adding by kind, into groups and from presets, the
// rates of new events, the deletion rules and the reselection, work from an estimate,
// and the job event menu's validation.
class TestJobEventAdding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A check that fails in init() makes Qt Test skip the test function, so no test runs on a
    // fixture that did not start.
    void init() { QVERIFY(m_fixture.start()); }
    // Lifts the restriction for whichever test set it, also when that test stopped at a failed
    // check before its end.
    void cleanup()
    {
        ClientPermissionsController::setRestrictedPermission(false);
        m_fixture.stop();
    }
    void addWithUndoAndRedo();
    void undoAndRedoKeepPlaces_data();
    void undoAndRedoKeepPlaces();
    void addIntoTheSelectedGroup();
    void addByTheProjectsKind();
    void addWithoutProject();
    void presetsFromTheMenus();
    void ratesOfNewEvents_data();
    void ratesOfNewEvents();
    void deleteWithUndoAndRedo();
    void deletionRules_data();
    void deletionRules();
    void insertIntoGroup();
    void workFromEstimate();
    void workAndEstimateTabs();
    void invoicesOfEvents();
    void menuValidation_data();
    void menuValidation();
    void menuFollowsTheList();
    void transactionToFinance();

private:
    // The controller belongs to the fixture, so the reference holds from start() to stop() and
    // must not be kept beyond one test.
    JobEventListController &list() { return *m_fixture.list; }
    void setProject(const QString &key, const QVariant &value);
    // The shown project's events as the service holds them, in its order: name and
    // identifier of each, a group's children in brackets.
    QString storedTree() const;
    // Answers false instead of failing by itself, so the caller's QVERIFY reports the line where
    // the selection went wrong.
    bool select(const QStringList &names);
    Fixture m_fixture;
};

// Changes the project the way any client does, through the gateway, and waits until the project
// list has the new value. The job event list works with a current project of its own, so it is
// refreshed last; done earlier, it could take up the old value.
void TestJobEventAdding::setProject(const QString &key, const QVariant &value)
{
    QVERIFY(NetClientController::sharedInstance().gateway().projectWithId(m_fixture.first, m_fixture.client, value, key));
    QTRY_COMPARE(ProjectListController::projectForId(m_fixture.first)->valueForKey(key), value);
    list().refreshCurrentProject();
    QCOMPARE(list().currentProject()->valueForKey(key), value);
}

void TestJobEventAdding::addWithUndoAndRedo()
{
    // The identifier is returned at once, while the row may still be on its way from the service.
    // That is why the next check waits and this one does not.
    const QString id = list().addNewJobEventWithId();
    QVERIFY(!id.isEmpty());
    QTRY_VERIFY(Fixture::shown(id));
    QCOMPARE(m_fixture.stored(id)->jobEventType(), uint(JobEventGroupSpec::TimedType));
    // The new event is selected, so a command that follows applies to it.
    QCOMPARE(list().selectedJobEvent(), Fixture::shown(id));
    QCOMPARE(sharedUndoStack().undoText(), u"Add Job Event"_s);

    sharedUndoStack().undo();
    QTRY_VERIFY(!Fixture::shown(id));
    // Undo removes the event at the service as well and does not just hide the row.
    QVERIFY(!m_fixture.stored(id));
    QCOMPARE(list().countOfJobEvents(), 0);
    // Redo puts back the same event, under the same identifier.
    sharedUndoStack().redo();
    QTRY_VERIFY(Fixture::shown(id));
    QVERIFY(m_fixture.stored(id));
    QCOMPARE(list().countOfJobEvents(), 1);
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

// Reads the service directly and bypasses the list, so a wrong place at the service cannot be
// covered up by the list's sorting. A group with two children reads as
// "Stage#Stage-id[P1#P1-id,P2#P2-id]". It goes one level down, which is as deep as these tests
// nest.
QString TestJobEventAdding::storedTree() const
{
    // The return type is spelled out so that a finished QString comes back even where adding
    // strings yields an unfinished builder object that refers to its parts.
    const auto text = [](const JobEventGroupSpecPtr &event) -> QString { return event->jobEventName() + u'#' + event->uniqueIdentifier(); };
    QStringList tree;
    for (const JobEventGroupSpecPtr &event : NetClientController::sharedInstance().gateway().jobEventSpecsForProjectWithId(m_fixture.first)) {
        QStringList children;
        for (const JobEventGroupSpecPtr &child : event->children())
            children.append(text(child));
        QString entry = text(event);
        if (!children.isEmpty())
            entry += u'[' + children.join(u',') + u']';
        tree.append(entry);
    }
    return tree.join(u',');
}

// Selects the rows of the events with these names in one go and drops what was selected before. An
// empty list clears the selection and counts as success, as zero rows were asked for and zero are
// selected. A row that cannot be selected makes the final count differ.
bool TestJobEventAdding::select(const QStringList &names)
{
    QItemSelection rows;
    for (const QString &name : names) {
        const JobEventGroupSpecPtr shown = Fixture::shown(name + u"-id"_s);
        if (!shown)
            return false;
        // The index is that of one cell. The Rows flag below widens it to the whole row.
        const QModelIndex index = list().model()->indexOf(shown.get());
        rows.select(index, index);
    }
    list().outlineView()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return list().selectedJobEvents().size() == names.size();
}

// Each row names a change and the events selected before it. The service holds A, B, Stage, C and
// D in this order, with P1, P2 and P3 inside Stage.
void TestJobEventAdding::undoAndRedoKeepPlaces_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QStringList>("selected");
    // The undo steps the change leaves.
    QTest::addColumn<int>("steps");
    QTest::newRow("add") << Step::Add << QStringList() << 1;
    // Runs the same code as the row above. The selected group alone decides that the event goes
    // inside it.
    QTest::newRow("add into a group") << Step::AddIntoGroup << QStringList{u"Stage"_s} << 1;
    QTest::newRow("delete apart") << Step::Delete << QStringList{u"A"_s, u"C"_s} << 1;
    // P2 stays between the two, so undo has to put one child before it and one after it.
    QTest::newRow("delete children") << Step::Delete << QStringList{u"P1"_s, u"P3"_s} << 1;
    // C stays while its neighbours go, and Stage takes its three children along. Undo has to put B
    // and Stage before C and D after it, with the children back inside.
    QTest::newRow("delete a group and events around it") << Step::Delete << QStringList{u"B"_s, u"Stage"_s, u"D"_s} << 1;
    // Places on two levels in one change: A and D count in the project, P2 counts inside Stage.
    QTest::newRow("delete across levels") << Step::Delete << QStringList{u"A"_s, u"P2"_s, u"D"_s} << 1;
    // The group is copied along with an ordinary event, so the paste has to give new identifiers
    // to the children too, and redo has to use those same ones again.
    QTest::newRow("paste") << Step::Paste << QStringList{u"A"_s, u"Stage"_s} << 1;
    QTest::newRow("paste into a group") << Step::PasteIntoGroup << QStringList{u"A"_s, u"C"_s} << 1;
    QTest::newRow("change") << Step::Change << QStringList{u"B"_s} << 1;
    // The places earlier steps name no longer hold: none is left to undo.
    QTest::newRow("move") << Step::Move << QStringList{u"A"_s} << 0;
}

// Against the real service, with the list showing its rows in the reverse of the service's
// order: undo gives back the same events with the same identifiers in the same places, groups
// with their children, and redo makes the same change again, as often as asked.
void TestJobEventAdding::undoAndRedoKeepPlaces()
{
    QFETCH(Step, step);
    QFETCH(QStringList, selected);
    QFETCH(int, steps);
    // Added in the order in which the service keeps them. The days rise in the same order, so
    // sorting by start date can turn the view around exactly.
    for (const auto &[name, day] : {std::pair{u"A"_s, 1}, std::pair{u"B"_s, 2}, std::pair{u"Stage"_s, 3}, std::pair{u"C"_s, 4}, std::pair{u"D"_s, 5}}) {
        const int type = name == u"Stage"_s ? JobEventGroupSpec::GroupType : JobEventGroupSpec::FlatRateType;
        QVERIFY(!m_fixture.add(type, name, {{u"jobEventStartDate"_s, JobEventsTest::at(day)}}).isEmpty());
    }
    for (const auto &[name, day] : {std::pair{u"P1"_s, 6}, std::pair{u"P2"_s, 7}, std::pair{u"P3"_s, 8}})
        QVERIFY(!m_fixture.add(JobEventGroupSpec::FlatRateType, name, {{u"jobEventStartDate"_s, JobEventsTest::at(day)}}, u"Stage-id"_s).isEmpty());
    list().setSortDescriptors({{JobEventListController::StartDateKey, true}});
    // The list was sorted upwards by start date, and a click on the same column turns it around. A
    // is now stored at place 0 and shown last, so a change that recorded a row of the view in
    // place of the service's would put events back wrongly.
    list().columnClicked(JobEventListController::StartDateKey);
    QCOMPARE(JobEventsTest::outline(list().jobEvents()), u"D,C,Stage[P3,P2,P1],B,A"_s);
    // Children can be selected only while their group is open.
    list().outlineView()->expandAll();
    const QString before = storedTree();

    QVERIFY(select(selected));
    switch (step) {
    case Step::Add:
    case Step::AddIntoGroup:
        QVERIFY(!list().addNewJobEventWithId().isEmpty());
        break;
    case Step::Delete:
        QVERIFY(list().deleteJobEvent());
        break;
    case Step::Paste:
    case Step::PasteIntoGroup:
        // Copies what the data row selected. The next line changes the selection to the target of
        // the paste: nothing for the top level, Stage for the group.
        QVERIFY(list().copy());
        QVERIFY(select(step == Step::Paste ? QStringList() : QStringList{u"Stage"_s}));
        QVERIFY(list().paste());
        break;
    case Step::Change: {
        const JobEventGroupSpecPtr event = list().selectedJobEvent();
        // Names the event by its own identifier, its parent's and the project's, followed by the
        // new value and its key.
        QVERIFY(list().jobEventWithId(event->uniqueIdentifier(), JobEventListController::parentIdOf(*event), m_fixture.first, u"Renamed"_s, u"jobEventName"_s));
        break;
    }
    case Step::Move: {
        const std::unique_ptr<QMimeData> data(list().dragData(list().selectedJobEvents()));
        // The group is the parent of the drop and 0 the place inside it, so A ends up before P1.
        const QModelIndex group = list().model()->indexOf(Fixture::shown(u"Stage-id"_s).get());
        QVERIFY(list().model()->canDropMimeData(data.get(), Qt::CopyAction, 0, 0, group));
        QVERIFY(list().model()->dropMimeData(data.get(), Qt::CopyAction, 0, 0, group));
        break;
    }
    }
    // Taken with the identifiers, so redo below cannot pass by making new events that merely look
    // the same.
    const QString after = storedTree();
    QVERIFY(after != before);
    // One step at most, however many events the change touched: three deleted events are undone
    // together. The move leaves none.
    QCOMPARE(sharedUndoStack().count(), steps);
    QVERIFY(m_fixture.alerts.titles.isEmpty());
    // Two rounds for a change that can be undone and none for the move, whose step count is 0. The
    // second round finds an undo or redo that works only once, for example by using up the events
    // it had kept.
    for (int round = 0; round < steps * 2; ++round) {
        sharedUndoStack().undo();
        // Compared without waiting: the service has the change by the time undo() returns.
        QCOMPARE(storedTree(), before);
        sharedUndoStack().redo();
        QCOMPARE(storedTree(), after);
    }
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

void TestJobEventAdding::addIntoTheSelectedGroup()
{
    // Made through the list and not the fixture, so this group has an undo step of its own, the
    // first of three in this test.
    const QString group = list().addEventOfThisType(JobEventGroupSpec::GroupType);
    QTRY_VERIFY(Fixture::shown(group));
    QVERIFY(list().selectJobEvent(group));
    const QString child = list().addNewJobEventWithId();
    QTRY_VERIFY(Fixture::shown(child));
    QCOMPARE(Fixture::shown(child)->parent(), Fixture::shown(group));
    QCOMPARE(m_fixture.stored(group)->children().size(), 1);
    // Adding into a closed group opens it, as the new row would be out of sight otherwise.
    QVERIFY(list().outlineView()->isExpanded(list().model()->indexOf(Fixture::shown(group).get())));
    // A group always goes to the top level.
    QVERIFY(list().selectJobEvent(group));
    const QString second = list().addEventOfThisType(JobEventGroupSpec::GroupType);
    QTRY_VERIFY(Fixture::shown(second));
    QVERIFY(!Fixture::shown(second)->parent());
    // Counts the top level only: two groups, with the child not among them.
    QCOMPARE(list().countOfJobEvents(), 2);
    // Undo of the child's add takes it out of its group and redo puts it back there.
    sharedUndoStack().undo();
    // Three steps are on the stack: the group, the child and the second group. The first undo
    // takes the second group away, this one the child.
    sharedUndoStack().undo();
    QTRY_COMPARE(m_fixture.stored(group)->children().size(), 0);
    sharedUndoStack().redo();
    QTRY_COMPARE(m_fixture.stored(group)->children().size(), 1);
    QCOMPARE(m_fixture.stored(group)->children().first()->uniqueIdentifier(), child);
}

void TestJobEventAdding::addByTheProjectsKind()
{
    // In a retainer list the plain add command makes a payment instead of the usual timed event.
    setProject(u"projectDisplayCode"_s, ProjectSpec::RetainerList);
    const QString id = list().addNewJobEventWithId();
    QVERIFY(!id.isEmpty());
    QTRY_VERIFY(m_fixture.stored(id));
    QCOMPARE(m_fixture.stored(id)->jobEventType(), uint(JobEventGroupSpec::PaymentType));
}

void TestJobEventAdding::addWithoutProject()
{
    m_fixture.projects->setCurrentClients({});
    QTRY_VERIFY(!list().currentProject());
    // Refused at once with an empty identifier and an alert. Nothing changed, so no undo step may
    // be left that would have nothing to take back.
    QVERIFY(list().addNewJobEventWithId().isEmpty());
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Job Event Error"_s});
    QCOMPARE(sharedUndoStack().count(), 0);
}

void TestJobEventAdding::presetsFromTheMenus()
{
    const JobEventPtr design = JobEventFactory::jobEventByType(JobEventGroupSpec::FlatRateType);
    design->setJobEventName(u"Design"_s);
    design->setJobEventRate(80.0);
    const JobEventPtr phase = JobEventFactory::jobEventByType(JobEventGroupSpec::GroupType);
    phase->setJobEventName(u"Phase"_s);
    const JobEventPtr step = JobEventFactory::jobEventByType(JobEventGroupSpec::TimedType);
    step->setJobEventName(u"Step"_s);
    phase->insertInChildren(step, 0);
    // Places 0 and 1 are the tags used with the menu calls below: 0 is the flat rate Design, 1 the
    // group Phase with one child.
    CustomJobEvents::setCustomJobEvents({design, phase});
    const QString presetId = design->uniqueIdentifier();
    setProject(u"useFixedRate"_s, true);
    // A fixed project rate that differs from the preset's 80 shows which of the two an event
    // takes.
    setProject(u"projectRate"_s, 99.0f);

    // A preset keeps its own rate and takes the present moment as its dates.
    const QString made = list().addNewJobEventFromMenu(0);
    QTRY_VERIFY(m_fixture.stored(made));
    QCOMPARE(m_fixture.stored(made)->jobEventRate(), 80.0);
    // The comparison is exact because the event gets its time from the fixture's clock, which the
    // test can read as well.
    QCOMPARE(m_fixture.stored(made)->jobEventStartDate(), m_fixture.clock->now());
    QVERIFY(made != presetId);
    // The event was made from a copy: the preset kept its identifier, and so it can be used any
    // number of times.
    QCOMPARE(design->uniqueIdentifier(), presetId);
    // A group preset brings its children with identifiers of their own.
    const QString group = list().addNewJobEventFromMenu(1);
    QTRY_VERIFY(m_fixture.stored(group));
    QCOMPARE(m_fixture.stored(group)->children().size(), 1);
    QVERIFY(m_fixture.stored(group)->children().first()->uniqueIdentifier() != step->uniqueIdentifier());
    // Past the presets: a new timed event at the project's fixed rate, at the top level
    // without a group selected.
    list().outlineView()->clearSelection();
    // With two presets, tag 7 names none of them. The call falls back to a plain new event and
    // does not fail.
    const QString plain = list().addNewJobEventFromMenu(7);
    QTRY_VERIFY(m_fixture.stored(plain));
    QCOMPARE(m_fixture.stored(plain)->jobEventRate(), 99.0);

    // The child menu puts into the selected group, or the selected event's group.
    QVERIFY(list().selectJobEvent(group));
    const QString child = list().addNewChildJobEventFromMenu(0);
    // The group came with one child from its preset, and the new event is added after it.
    QTRY_COMPARE(m_fixture.stored(group)->children().size(), 2);
    QCOMPARE(m_fixture.stored(group)->children().last()->uniqueIdentifier(), child);
    // Tag 1 is the group preset, and a group cannot go into a group, so nothing is added and the
    // identifier is empty.
    QVERIFY(list().addNewChildJobEventFromMenu(1).isEmpty());
    QVERIFY(list().selectJobEvent(child));
    // With a child selected, the new event becomes its sibling in the same group. The tag -1 is
    // what the Untitled item of the child menu sends.
    const QString untitled = list().addNewChildJobEventFromMenu(-1);
    QTRY_COMPARE(m_fixture.stored(group)->children().size(), 3);
    QCOMPARE(m_fixture.stored(untitled)->jobEventType(), uint(JobEventGroupSpec::TimedType));

    // The file cabinet adds by name: the preset of that name, or a new timed event.
    const QString byName = list().addCustomJobEventWithName(u"Design"_s);
    QTRY_VERIFY(m_fixture.stored(byName));
    QCOMPARE(m_fixture.stored(byName)->jobEventType(), uint(JobEventGroupSpec::FlatRateType));
    // A name that no preset has is not refused: it becomes the name of a new event.
    const QString unknown = list().addCustomJobEventWithName(u"report.pdf"_s);
    QTRY_VERIFY(m_fixture.stored(unknown));
    QCOMPARE(m_fixture.stored(unknown)->jobEventName(), u"report.pdf"_s);
}

// The first three columns are switches, and the last two what the new event should have. The type
// column goes to the factory as a number; 5 is the group, which takes no taxes.
void TestJobEventAdding::ratesOfNewEvents_data()
{
    QTest::addColumn<bool>("defaultRate");
    QTest::addColumn<bool>("fixedRate");
    QTest::addColumn<bool>("defaultTaxes");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("rate");
    QTest::addColumn<uint>("taxable");
    QTest::newRow("nothing") << false << false << false << 0 << 0.0 << 0u;
    QTest::newRow("default rate") << true << false << false << 0 << 65.5 << 0u;
    // Both rates are switched on here, 65.5 by default and 42 from the project, and the project's
    // is used.
    QTest::newRow("fixed rate wins") << true << true << false << 0 << 42.0 << 0u;
    QTest::newRow("default taxes") << false << false << true << 1 << 0.0 << 1u;
    QTest::newRow("group: no taxes") << false << false << true << 5 << 0.0 << 0u;
}

void TestJobEventAdding::ratesOfNewEvents()
{
    QFETCH(bool, defaultRate);
    QFETCH(bool, fixedRate);
    QFETCH(bool, defaultTaxes);
    QFETCH(int, type);
    QFETCH(double, rate);
    QFETCH(uint, taxable);
    // The default rate and the taxes are filled in for every row and only the switches vary. The
    // row with all switches off thus shows that a stored rate does nothing until it is turned on.
    CustomJobEvents::setDefaultRateInfo({{CustomJobEvents::UseDefaultRateKey, defaultRate},
                                         {CustomJobEvents::DefaultRateKey, 65.5},
                                         {CustomJobEvents::UseDefaultTaxRatesKey, defaultTaxes},
                                         {CustomJobEvents::DefaultTaxRate1Key, 8.0},
                                         {CustomJobEvents::DefaultTaxRate2Key, 2.5}});
    if (fixedRate) {
        setProject(u"useFixedRate"_s, true);
        setProject(u"projectRate"_s, 42.0f);
    }
    const JobEventPtr made = JobEventFactory::jobEventByType(type);
    // Works on an event outside any list, so nothing is sent to the service and the result can be
    // read off at once.
    list().adjustRateOfJobEvent(*made);
    QCOMPARE(made->jobEventRate(), rate);
    QCOMPARE(made->valueForKey(u"taxable"_s).toUInt(), taxable);
    // An event that is not taxed has no tax rate to compare.
    if (taxable)
        QCOMPARE(made->tax1(), 8.0f);
}

void TestJobEventAdding::deleteWithUndoAndRedo()
{
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s);
    const QString child = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {{u"jobEventRate"_s, 12.0}}, group);
    // Begins on a day of its own, as a second event at the top level beside the group.
    const QString other = m_fixture.add(JobEventGroupSpec::TimedType, u"Other"_s, {{u"jobEventStartDate"_s, JobEventsTest::at(9)}});
    // The group and its child together: one removal, the group's.
    list().outlineView()->expandAll();
    // Selects all three rows, so the child is named twice: by itself and as part of its group. The
    // deletion has to count it once.
    list().outlineView()->selectAll();
    QVERIFY(list().selectedJobEvents().size() == 3);
    QVERIFY(list().deleteJobEvent());
    QTRY_COMPARE(list().countOfJobEvents(), 0);
    QVERIFY(!m_fixture.stored(group) && !m_fixture.stored(child) && !m_fixture.stored(other));
    // The two removals at the top level form one step, so a single undo brings everything back.
    QCOMPARE(sharedUndoStack().count(), 1);
    QCOMPARE(sharedUndoStack().undoText(), u"Delete Job Event"_s);

    // Undo brings back the same events, with their identifiers, children and values.
    sharedUndoStack().undo();
    // Two and not three, since children do not count at this level.
    QTRY_COMPARE(list().countOfJobEvents(), 2);
    // One child, so it came back inside its group and not a second time as an event removed by
    // itself.
    QCOMPARE(m_fixture.stored(group)->children().size(), 1);
    QCOMPARE(m_fixture.stored(child)->jobEventRate(), 12.0);
    QVERIFY(m_fixture.stored(other));
    sharedUndoStack().redo();
    QTRY_COMPARE(list().countOfJobEvents(), 0);
    QVERIFY(!m_fixture.stored(child));
}

// The guard column names what the test sets up before deleting: nothing, a rule, a restriction, or
// a restriction with the event checked out. Where the deletion is refused, all three events and
// the selection stay as they were.
void TestJobEventAdding::deletionRules_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("guard");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<QString>("alert");
    QTest::newRow("last row: the one above") << u"C"_s << QString() << u"A,B"_s << u"B-id"_s << QString();
    QTest::newRow("middle row: the one below") << u"B"_s << QString() << u"A,C"_s << u"C-id"_s << QString();
    QTest::newRow("rule forbids") << u"B"_s << u"rule"_s << u"A,B,C"_s << u"B-id"_s << u"Restricted Permission"_s;
    QTest::newRow("restricted, checked out") << u"B"_s << u"checkout"_s << u"A,B,C"_s << u"B-id"_s << u"Restricted Permission"_s;
    // A restriction alone does not protect an event. The row above has the event checked out as
    // well, and that is what keeps it.
    QTest::newRow("restricted, not checked out") << u"B"_s << u"restricted"_s << u"A,C"_s << u"C-id"_s << QString();
}

void TestJobEventAdding::deletionRules()
{
    QFETCH(QString, selected);
    QFETCH(QString, guard);
    QFETCH(QString, remaining);
    QFETCH(QString, selectedAfter);
    QFETCH(QString, alert);
    for (const auto &[name, day] : {std::pair{u"A"_s, 1}, std::pair{u"B"_s, 2}, std::pair{u"C"_s, 3}})
        QVERIFY(!m_fixture.add(JobEventGroupSpec::FlatRateType, name, {{u"jobEventStartDate"_s, JobEventsTest::at(day)}}).isEmpty());
    // Despite its wording, a value of true under this key forbids deleting.
    if (guard == u"rule"_s)
        InterfaceHooks::current().setPermissionSettings({{u"deleteJobEvents"_s, true}});
    if (guard == u"checkout"_s || guard == u"restricted"_s)
        ClientPermissionsController::setRestrictedPermission(true);
    // Set on the list's own copy of the event. Selecting and deleting work on that copy, so the
    // service need not know of it.
    if (guard == u"checkout"_s)
        Fixture::shown(selected + u"-id"_s)->setCheckedout(true);
    QVERIFY(list().selectJobEvent(selected + u"-id"_s));
    list().deleteJobEvent();
    QStringList names;
    // The function is run again at each try, so it has to empty the names first. Without that, the
    // names of an earlier try would stay in front and the comparison could not come true.
    QTRY_VERIFY([&] {
        names.clear();
        for (const JobEventGroupSpecPtr &event : list().jobEvents())
            names.append(event->jobEventName());
        return names.join(u',') == remaining;
    }());
    QCOMPARE(list().selectedJobEvent()->uniqueIdentifier(), selectedAfter);
    // value(0) gives an empty string when there was no alert, so one comparison covers both the
    // rows that expect an alert and those that do not.
    QCOMPARE(m_fixture.alerts.titles.value(0), alert);
}

void TestJobEventAdding::insertIntoGroup()
{
    // Inserting needs a selected event to tell it the group. Without one there is an alert and
    // nothing is added.
    list().insertNewJobEvent();
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Insert Job Event Error"_s});
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s);
    const QString child = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {}, group);
    list().outlineView()->expandAll();
    // The child is selected, not the group: the new event goes into the group of the selected
    // event, after the existing child.
    QVERIFY(list().selectJobEvent(child));
    list().insertNewJobEvent();
    QTRY_COMPARE(m_fixture.stored(group)->children().size(), 2);
    QCOMPARE(m_fixture.stored(group)->children().last()->jobEventType(), uint(JobEventGroupSpec::TimedType));
    // Unlike adding, inserting leaves nothing on the undo stack.
    QCOMPARE(sharedUndoStack().count(), 0);
}

void TestJobEventAdding::workFromEstimate()
{
    setProject(u"projectDisplayCode"_s, ProjectSpec::EstimateList);
    // Choosing the other project and coming back makes the list take up the project again, now as
    // an estimate.
    QVERIFY(m_fixture.choose(m_fixture.second));
    QVERIFY(m_fixture.choose(m_fixture.first));
    QVERIFY(list().canMakeWorkFromEstimate());
    const QString estimate = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Quote"_s, {{u"jobEventRate"_s, 300.0}});
    QVERIFY(!estimate.isEmpty());
    list().createWorkEventsFromEstimateEvents();
    // The work list shows copies with new identifiers; the estimate keeps its own.
    QTRY_COMPARE(list().currentProject()->projectDisplayCode(), int(ProjectSpec::WorkList));
    // The estimate list held one event as well, so this count proves nothing by itself. The wait
    // for the work list just above has to come first.
    QTRY_COMPARE(list().countOfJobEvents(), 1);
    const JobEventGroupSpecPtr work = list().jobEvents().first();
    QCOMPARE(work->jobEventName(), u"Quote"_s);
    QVERIFY(work->uniqueIdentifier() != estimate);
    // Still held by the service although the list no longer shows it: work is copied from an
    // estimate, not moved out of it.
    QVERIFY(m_fixture.stored(estimate));
}

// The tabs above the outline switch the project between its work and estimate lists, and
// follow the project's list.
void TestJobEventAdding::workAndEstimateTabs()
{
    // Tab 0 is the work list and tab 1 the estimate list.
    QTabBar *tabs = list().listTabs();
    QVERIFY(tabs->isEnabled());
    QCOMPARE(tabs->currentIndex(), 0);
    // A change by wheel or arrow key switches the list as a click does.
    tabs->setCurrentIndex(1);
    // Two waits, because the project's record changes first and the list's current project follows
    // it.
    QTRY_COMPARE(ProjectListController::projectForId(m_fixture.first)->projectDisplayCode(), int(ProjectSpec::EstimateList));
    QTRY_COMPARE(list().currentProject()->projectDisplayCode(), int(ProjectSpec::EstimateList));
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(list().canMakeWorkFromEstimate());
    // Back and forth once more, so that the tabs are seen to work in both directions and not just
    // the first time.
    tabs->setCurrentIndex(0);
    QTRY_COMPARE(list().currentProject()->projectDisplayCode(), int(ProjectSpec::WorkList));
    tabs->setCurrentIndex(1);
    QTRY_COMPARE(list().currentProject()->projectDisplayCode(), int(ProjectSpec::EstimateList));
    // The Work tab also leaves a retainer's list.
    setProject(u"projectDisplayCode"_s, int(ProjectSpec::RetainerList));
    // A retainer's list has no tab of its own and shows the work tab as current.
    QCOMPARE(tabs->currentIndex(), 0);
    // The tab is already current, so selecting it would send no change of index. Only the click
    // itself can be noticed, and it is sent here as the tab bar sends it.
    Q_EMIT tabs->tabBarClicked(0);
    QTRY_COMPARE(ProjectListController::projectForId(m_fixture.first)->projectDisplayCode(), int(ProjectSpec::WorkList));
    m_fixture.projects->selectProjects({});
    QTRY_VERIFY(!list().currentProject());
    // Without a project there is no list to switch, so the tabs are turned off.
    QVERIFY(!tabs->isEnabled());
}

// The invoices that billed the selected events are selected in the real billing pane.
void TestJobEventAdding::invoicesOfEvents()
{
    // The first two events are marked as billed and the third is not, though invoices below name
    // all three. The menu checks at the end rely on that difference.
    const QString billed = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {{u"jobEventPaid"_s, 1}});
    const QString also = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Hosting"_s, {{u"jobEventPaid"_s, 1}});
    const QString other = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Other"_s);
    // Without a billing pane: a beep.
    QVERIFY(list().selectJobEvent(billed));
    QVERIFY(!list().showInvoicesForSelectedEvents());
    QCOMPARE(m_fixture.alerts.beeps, 1);

    // Building the pane is enough for the list to find it. The same call that beeped before now
    // gets as far as searching, finds no invoice and says so in an alert.
    BillingWindowController billing;
    QVERIFY(!list().showInvoicesForSelectedEvents());
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Invoice Not Found"_s});
    QCOMPARE(m_fixture.alerts.texts.constFirst(), u"We couldn't find an invoice for the job event.  The invoice was probably deleted."_s);

    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    QStringList made;
    // Four invoices, called 0 to 3 by their place in made: the first names billed, the second
    // other, the third other and also, the fourth billed and also.
    for (const QStringList &eventIds : {QStringList{billed}, QStringList{other}, QStringList{other, also}, QStringList{billed, also}}) {
        auto invoice = std::make_shared<ArchivedInvoice>();
        invoice->setClientIdentifier(m_fixture.client);
        invoice->setProjectIDs({m_fixture.first});
        invoice->setJobEventIDs(eventIds);
        invoice->setInvoiceAmount(10);
        invoice->setDate(JobEventsTest::at(5));
        QVERIFY(gateway.setArchivedInvoice(invoice, m_fixture.client));
        made.append(invoice->uniqueIdentifier());
    }
    // Sorted because identifiers come in no useful order. The expected lists are sorted the same
    // way before they are compared.
    const auto selectedInvoices = [&billing] {
        QStringList selected;
        for (const AccountActivityPtr &activity : billing.selectedActivities())
            selected.append(activity->uniqueIdentifier());
        selected.sort();
        return selected;
    };
    QVERIFY(list().showInvoicesForSelectedEvents());
    // Invoices 0 and 3 name the selected event. Invoice 3 counts although it names another event
    // too.
    QStringList expected{made.at(0), made.at(3)};
    expected.sort();
    QCOMPARE(selectedInvoices(), expected);
    QCOMPARE(billing.clients().size(), 1);
    // Two selected events: each invoice that billed either, once.
    list().outlineView()->selectAll();
    // Everything but the unbilled event stays selected. Invoices 0, 2 and 3 name one of the two
    // that are left, 1 names neither, and 3 names both and may appear once only.
    list().outlineView()->selectionModel()->select(list().model()->indexOf(Fixture::shown(other).get()),
                                                   QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    QVERIFY(list().showInvoicesForSelectedEvents());
    expected = QStringList{made.at(0), made.at(2), made.at(3)};
    expected.sort();
    QCOMPARE(selectedInvoices(), expected);
    // Still the one alert from before there were invoices: the searches that found some raised
    // none.
    QCOMPARE(m_fixture.alerts.titles.size(), 1);

    // The menu item follows the selection's state and the project's list.
    QVERIFY(list().selectJobEvent(other));
    // The items are brought up to date when the menu is about to open, so the signal is sent by
    // hand before each look at them.
    Q_EMIT list().jobEventsMenu()->aboutToShow();
    // Two invoices name this event, but it is not marked as billed, and the item goes by the
    // event's own state without searching the invoices.
    QVERIFY(!list().menuAction(Action::ShowInvoices)->isEnabled());
    QVERIFY(list().selectJobEvent(billed));
    Q_EMIT list().jobEventsMenu()->aboutToShow();
    QVERIFY(list().menuAction(Action::ShowInvoices)->isEnabled());
    QCOMPARE(list().menuAction(Action::ShowInvoices)->text(), u"Show Invoice"_s);
    // Only the estimate list's item names the estimate.
    for (const auto &[code, text] :
         {std::pair{int(ProjectSpec::RetainerList), u"Show Invoice"_s}, std::pair{int(ProjectSpec::EstimateList), u"Show Estimate"_s}}) {
        // The text is chosen anew for each list. A retainer's list keeps the wording of the work
        // list.
        setProject(u"projectDisplayCode"_s, code);
        QTRY_COMPARE(list().currentProject()->projectDisplayCode(), code);
        Q_EMIT list().jobEventsMenu()->aboutToShow();
        QCOMPARE(list().menuAction(Action::ShowInvoices)->text(), text);
    }
}

// Each state is copied from the one before with something added, so neighbouring rows differ by
// little: first no project, then a project, two selected rows, the estimate list and the billing
// tab.
void TestJobEventAdding::menuValidation_data()
{
    using State = JobEventListController::MenuState;
    QTest::addColumn<int>("action");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("enabled");
    const State none;
    State project;
    project.hasProject = true;
    State selected = project;
    selected.selectedRows = 2;
    selected.hasJobEvents = true;
    State estimate = selected;
    // The code 1 is the estimate list, which is what allows making work from it. The selected
    // state keeps the default code and is refused.
    estimate.displayCode = 1;
    // Still an estimate, but with the billing tab in front, where the same command is refused.
    State billing = estimate;
    billing.billingTabSelected = true;
    QTest::newRow("add, no project") << int(Action::AddJobEvent) << none << false;
    QTest::newRow("add") << int(Action::AddJobEvent) << project << true;
    QTest::newRow("group") << int(Action::AddJobEventGroup) << project << true;
    QTest::newRow("child preset, no project") << int(Action::AddChildFromPreset) << none << false;
    QTest::newRow("delete, nothing selected") << int(Action::DeleteJobEvent) << project << false;
    QTest::newRow("delete") << int(Action::DeleteJobEvent) << selected << true;
    QTest::newRow("get info") << int(Action::EditJobEvent) << selected << true;
    QTest::newRow("mark as paid, nothing selected") << int(Action::MarkAsPaid) << project << false;
    QTest::newRow("work from work") << int(Action::CreateWorkFromEstimate) << selected << false;
    QTest::newRow("work from estimate") << int(Action::CreateWorkFromEstimate) << estimate << true;
    QTest::newRow("work from estimate, billing tab") << int(Action::CreateWorkFromEstimate) << billing << false;
    // Stopping all timers needs neither a project nor a selection, so it is open even in the empty
    // state.
    QTest::newRow("stop all") << int(Action::StopAllTimers) << none << true;
    // Taken from the work state, so it differs from the unbilled row only in that the selection
    // holds a billed event.
    State paid = selected;
    paid.selectedPaid = true;
    QTest::newRow("show invoice, unbilled") << int(Action::ShowInvoices) << selected << false;
    QTest::newRow("show invoice, billed") << int(Action::ShowInvoices) << paid << true;
}

void TestJobEventAdding::menuValidation()
{
    QFETCH(int, action);
    QFETCH(JobEventListController::MenuState, state);
    QFETCH(bool, enabled);
    // The answer depends on the action and the state alone, so the rows need no events, project or
    // menu. The action travels as a number because its type is not declared for use in test data.
    QCOMPARE(JobEventListController::validateMenuItem(Action(action), state), enabled);
}

void TestJobEventAdding::menuFollowsTheList()
{
    QMenu *menu = list().jobEventsMenu();
    Q_EMIT menu->aboutToShow();
    QVERIFY(list().menuAction(Action::AddJobEvent)->isEnabled());
    // Nothing is selected in the empty list. After the event has been added below, it is selected,
    // and the same item is enabled without a further click.
    QVERIFY(!list().menuAction(Action::DeleteJobEvent)->isEnabled());
    list().menuAction(Action::AddJobEvent)->trigger();
    QTRY_COMPARE(list().countOfJobEvents(), 1);
    Q_EMIT menu->aboutToShow();
    QVERIFY(list().menuAction(Action::DeleteJobEvent)->isEnabled());
    list().menuAction(Action::DeleteJobEvent)->trigger();
    QTRY_COMPARE(list().countOfJobEvents(), 0);
    // The presets' menu follows the presets.
    const JobEventPtr design = JobEventFactory::jobEventByType(JobEventGroupSpec::FlatRateType);
    design->setJobEventName(u"Design"_s);
    CustomJobEvents::setCustomJobEvents({design});
    // The presets were set directly and not through their controller, so the notice the controller
    // sends after a change is posted here by hand. The menu has to be rebuilt before its items are
    // read.
    NotificationCenter::defaultCenter().post(CustomJobEventsController::ChangedNotification);
    QMenu *presets = list().menuAction(Action::AddFromPreset)->menu();
    QVERIFY(presets);
    // Looked up by its text and not by position, as fixed items and separators stand around the
    // presets in the same menu.
    QAction *item = nullptr;
    for (QAction *each : presets->actions()) {
        if (each->text() == u"Design"_s)
            item = each;
    }
    QVERIFY(item);
    item->trigger();
    QTRY_COMPARE(list().countOfJobEvents(), 1);
    QCOMPARE(list().jobEvents().first()->jobEventName(), u"Design"_s);
}

// The selected event goes to the finance application as money spent, exact to the cent,
// with its name, notes and start; nothing goes without a selection.
void TestJobEventAdding::transactionToFinance()
{
    // The messages go over the session bus, so a bus must be there. The text explains a failure to
    // whoever runs the test without one.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test runs on a private session bus");
    // Stands in for the finance application on the bus and keeps what it receives in transactions.
    FinanceOnBus finance;
    // Made anew after the receiver is on the bus, so nothing the shared instance learned earlier
    // carries over. It is reset again at the end, before the receiver goes away.
    InterAppCommunication::resetSharedInstance();
    const QString fee = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {{u"jobEventRate"_s, 100000.01}, {u"jobEventNotes"_s, u"Yearly"_s}});
    list().outlineView()->clearSelection();
    // Without a selection the call answers false. The count of one transaction below confirms that
    // nothing was sent for it.
    QVERIFY(!list().makeTransactionInFenro(u"A-1"_s));
    QVERIFY(list().selectJobEvent(fee));
    QVERIFY(list().makeTransactionInFenro(u"A-1"_s));
    QTRY_COMPARE(finance.transactions.size(), 1);
    const QVariantMap sent = finance.transactions.constFirst();
    QCOMPARE(sent.value(u"DNAccountIdentifier"_s).toString(), u"A-1"_s);
    // Money spent is sent as a negative amount, and as text. The rate needs the precision of a
    // double: in single precision 100000.01 would become 100000.0078 and the text would be off.
    QCOMPARE(sent.value(u"DNtransactionAmount"_s).toString(), u"-100000.01"_s);
    QCOMPARE(sent.value(u"DNTransactionName"_s).toString(), u"Fee"_s);
    QCOMPARE(sent.value(u"DNtransactionMemo"_s).toString(), u"Yearly"_s);
    // The event was added without a start, so this is the start the fixture gives by default. It
    // travels as text in ISO form and is turned back into a date to compare moments, not
    // spellings.
    QCOMPARE(QDateTime::fromString(sent.value(u"DNtransactionDate"_s).toString(), Qt::ISODate), JobEventsTest::at(3));
    InterAppCommunication::resetSharedInstance();
}

QTEST_MAIN(TestJobEventAdding)
#include "tst_jobeventadding.moc"
