/*
 * Tests the tree of job events: how groups own, register and total their children, how edits
 * notify and stamp the groups above, and how events are written to and read from dictionaries,
 * property lists and keyed archives. Events are linked by raw pointers upward and shared pointers
 * downward, and a static table finds them by identifier, so many tests check that links and table
 * change together. The clock is fixed and the table is emptied before each test. Loading tests
 * mostly compare what is written after reading with what was written before, because a stored form
 * that drifts with each save would corrupt files slowly.
 */
#include "ModelTestSupport.h"

#include "foundation/dates/Clock.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/hooks/DataServiceHooks.h"
#include "model/jobevents/FlatRateJobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/MileageJobEvent.h"
#include "model/jobevents/PaymentJobEvent.h"
#include "model/jobevents/QuantityJobEvent.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/ProjectLoading.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// A recurrence rule of calendar synchronisation, as far as job events see it.
// A repeat rule's archive whose count is no number, as a damaged file holds it.
class DamagedRule : public Archivable
{
public:
    // Archives under the real rule's class name, so reading the archive leads to a real recurrence
    // rule, which then meets the unusable count.
    QString archiveClassName() const override { return u"RecurrenceEvent"_s; }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeValue(QVariantMap{{u"count"_s, u"many"_s}, {u"frequency"_s, u"weekly"_s}}, u"keyedValues"_s);
    }
    bool initWithCoder(KeyedUnarchiver &) override { return false; }
};

// Answers true, the value sharingFlagPostsTheAdministrationState expects to find in the
// notification it receives.
class SharingHooks : public DataServiceHooks
{
public:
    bool connectedUsersUseServerJobEvents() const override { return true; }
};

// Makes the plainest child, with no rate unless the test sets one. Paid is 0 for unbilled and 1
// for paid; -1 would be stored as 1, so an invoiced child has to come from invoicedGroup.
JobEventPtr leaf(const QString &name, int paid = 0)
{
    auto event = std::make_shared<FlatRateJobEvent>();
    event->setJobEventName(name);
    event->setJobEventPaid(paid);
    return event;
}

// A group whose children mix unbilled and paid, so it answers -1.
JobEventPtr invoicedGroup()
{
    auto group = std::make_shared<JobEventGroup>();
    group->insertInChildren(leaf(u"u"_s, 0), 0);
    group->insertInChildren(leaf(u"p"_s, 1), 1);
    return group;
}

// One event of every kind with every stored field set, in a nested group.
JobEventPtr sampleTree()
{
    // Tests reach into this tree by position, so the order matters: timed event at 0, inner group
    // at 1, flat rate at 2, payment at 3.
    auto top = std::make_shared<JobEventGroup>();
    top->setJobEventName(u"Design"_s);
    top->setJobEventContact(u"Ann"_s);
    top->setExpanded(true);
    top->setRecurrenceJobEventIds({u"R1"_s, u"R2"_s});
    top->setCalEventID(u"CAL-1"_s);
    top->setICalLinkType(2);

    auto timed = std::make_shared<TimedJobEvent>();
    timed->setJobEventName(u"Sketches"_s);
    timed->setJobEventRate(50);
    timed->setHours(1);
    timed->setMinutes(20);
    timed->setSeconds(15);
    timed->setMarkup(1);
    timed->setMarkupRate(10);
    timed->setTaxable(1);
    timed->setTax1(8);
    timed->setTax2(2.5f);
    // Leaves one entry in the timed event's log, for user "ann" with connection "C1". The
    // round-trip tests count that entry and check which of its parts survive.
    timed->startTimer(nullptr, u"ann"_s, u"C1"_s);
    timed->setOccurrenceDate(kNow.addDays(-1));
    top->insertInChildren(timed, 0);

    auto inner = std::make_shared<JobEventGroup>();
    inner->setJobEventName(u"Materials"_s);
    inner->setJobEventPaid(1);
    auto quantity = std::make_shared<QuantityJobEvent>();
    // 3.5 is exact as a float, so it equals itself after being written as a double and read back.
    quantity->setQuantity(3.5f);
    quantity->setJobEventRate(19.99);
    quantity->setDiscounted(1);
    quantity->setDiscountRate(10);
    inner->insertInChildren(quantity, 0);
    auto mileage = std::make_shared<MileageJobEvent>();
    mileage->setQuantity(120);
    mileage->setJobEventRate(0.5);
    mileage->setNonBillable(true);
    inner->insertInChildren(mileage, 1);
    top->insertInChildren(inner, 1);

    auto flat = std::make_shared<FlatRateJobEvent>();
    flat->setJobEventRate(100);
    flat->setIsExpense(true);
    flat->setCheckedout(true);
    top->insertInChildren(flat, 2);
    auto payment = std::make_shared<PaymentJobEvent>();
    payment->setJobEventEarnings(250);
    payment->setICalEventType(0);
    top->insertInChildren(payment, 3);
    return top;
}

} // namespace

// Each test builds its own small tree. Raw pointers from get() are used for comparing and walking,
// while the shared pointers held by the test or by a parent group keep the events alive.
class TestJobEventGroup : public QObject
{
    Q_OBJECT

private:
    TestClock m_time;
    // Refers into m_time and so must stay declared after it, since members are initialised in the
    // order of declaration.
    FixedClock &m_clock = m_time.clock;

private Q_SLOTS:
    // Texts such as "$1,250.50" and "3/1/09" depend on the locale. Fixing it keeps them the same
    // on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        // Several tests move the clock forward, so it is put back before each one.
        m_clock.setNow(kNow);
        // The table is static. Without this, events registered by an earlier test could still
        // answer to their identifiers.
        JobEventGroup::removeAllJobEvents();
    }

    // These are the defaults of a new group, not of a loaded one: a dictionary without the sharing
    // flag or the calendar event type loads both as 0, where a new group has 1.
    void newGroupHasItsDefaults()
    {
        JobEventGroup group;
        QCOMPARE(group.jobEventName(), u"Untitled"_s);
        QCOMPARE(group.jobEventType(), 5);
        QCOMPARE(group.shareOverNetwork(), 1u);
        QCOMPARE(group.iCalEventType(), 1);
        QCOMPARE(group.jobEventPaid(), 0);
        // Checked with isNull because QCOMPARE does not tell a null string from an empty one.
        QVERIFY(group.jobEventContact().isNull());
        QCOMPARE(group.jobEventNotes(), QString(u""_s));
        QCOMPARE(group.jobEventStartDate(), QDateTime(QDate(2009, 3, 1), QTime(14, 5, 0), Qt::LocalTime));
        QCOMPARE(group.jobEventEndDate(), group.jobEventStartDate());
        QCOMPARE(group.uniqueIdentifier().size(), 36);
        QVERIFY(group.jobEventTypeImage().isNull());
        QVERIFY(group.expandable());
        QVERIFY(!group.ratesEditable());
    }

    // Covers each type number the factory knows, plus 4 and -1, which it must refuse. A null class
    // name in a row means that no event is expected.
    void factoryMakesEachKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("image");
        QTest::newRow("timed") << 0 << u"TimedJobEvent"_s << u"timed_image"_s;
        QTest::newRow("flat rate") << 1 << u"FlatRateJobEvent"_s << u"flatrate_image"_s;
        QTest::newRow("quantity") << 2 << u"QuantityJobEvent"_s << u"quantity_image"_s;
        QTest::newRow("payment") << 3 << u"PaymentJobEvent"_s << u"expense_image"_s;
        QTest::newRow("group") << 5 << u"JobEventGroup"_s << QString();
        // Mileage events show the same image as quantity events, so the image alone does not
        // identify the kind.
        QTest::newRow("mileage") << 6 << u"MileageJobEvent"_s << u"quantity_image"_s;
        QTest::newRow("4 names no kind") << 4 << QString() << QString();
        QTest::newRow("negative") << -1 << QString() << QString();
    }

    void factoryMakesEachKind()
    {
        QFETCH(int, type);
        QFETCH(QString, className);
        QFETCH(QString, image);
        const JobEventPtr event = JobEventFactory::jobEventByType(type);
        // Returns early for the refused types, since the checks below would dereference a null
        // pointer.
        if (className.isNull()) {
            QVERIFY(!event);
            return;
        }
        QVERIFY(event);
        QCOMPARE(event->archiveClassName(), className);
        QCOMPARE(event->jobEventType(), type);
        QCOMPARE(event->jobEventTypeImage(), image);
        QCOMPARE(event->expandable(), type == 5);
    }

    void factoryWithDictionaryTakesTheTypeAndClearsFlatRateTime()
    {
        // The stored type 0 disagrees with the type asked for, to show that the argument wins. The
        // 5400 seconds are 1 hour 30 minutes: the timed event keeps them, the flat rate event
        // drops them.
        const QVariantMap stored{{u"jobEventType"_s, 0}, {u"timeInterval"_s, 5400.0}, {u"jobEventName"_s, u"Preset"_s}};
        const JobEventPtr flat = JobEventFactory::jobEventByType(1, stored);
        QCOMPARE(flat->jobEventType(), 1);
        QCOMPARE(flat->jobEventName(), u"Preset"_s);
        QCOMPARE(flat->hours(), 0u);
        QCOMPARE(flat->minutes(), 0u);
        const JobEventPtr timed = JobEventFactory::jobEventByType(0, stored);
        QCOMPARE(timed->hours(), 1u);
        QCOMPARE(timed->minutes(), 30u);
        QVERIFY(!JobEventFactory::jobEventByType(4, stored));
    }

    // Relinking reaches the project from any depth, and removal takes the whole
    // subtree out of the tables.
    void treeKeepsOwnersAndTablesInStep()
    {
        RecordingOwner project;
        auto top = std::make_shared<JobEventGroup>();
        // The project adopts the top group first, so each later insert can reach it through the
        // chain of owners and be recorded.
        project.adopt(top);
        auto middle = std::make_shared<JobEventGroup>();
        top->insertInChildren(middle, 0);
        auto timed = std::make_shared<TimedJobEvent>();
        timed->setJobEventName(u"Call"_s);
        middle->insertInChildren(timed, 0);

        QCOMPARE(middle->parent(), top.get());
        // A child's delegate is the group directly above it, whereas project() climbs to the owner
        // at the top of the tree.
        QCOMPARE(middle->delegate(), static_cast<JobEventOwner *>(top.get()));
        QCOMPARE(middle->project(), static_cast<JobEventOwner *>(&project));
        QCOMPARE(timed->delegate(), static_cast<JobEventOwner *>(middle.get()));
        // Only the inserted events are listed, in order of insertion. The adopted top group is not
        // among them.
        QCOMPARE(project.registered, (QList<JobEventGroup *>{middle.get(), timed.get()}));
        QCOMPARE(JobEventGroup::jobEventForId(timed->uniqueIdentifier()), timed.get());
        // The project and client names come from the project two groups up, so this also proves
        // that the chain of owners is complete.
        QCOMPARE(timed->nameWithProjectAndClientNames(), u"Call (Website - Acme)"_s);

        timed->startTimer(nullptr, u"ann"_s, u"C1"_s);
        // The running state climbs from the timed event through its group to the project, which
        // hears of each change once.
        QVERIFY(middle->timerRunning());
        QCOMPARE(project.timerStates, QList<bool>{true});
        timed->stopTimer(nullptr, u"ann"_s, u"C1"_s);
        QCOMPARE(project.timerStates, (QList<bool>{true, false}));

        top->removeInChildren(middle, 0);
        QVERIFY(top->children().isEmpty());
        QCOMPARE(JobEventGroup::jobEventForId(middle->uniqueIdentifier()), nullptr);
        QCOMPARE(JobEventGroup::jobEventForId(timed->uniqueIdentifier()), nullptr);
        // Removing the middle group unregisters the timed event below it as well, parent first.
        QCOMPARE(project.unregistered, (QList<JobEventGroup *>{middle.get(), timed.get()}));
        QCOMPARE(middle->parent(), nullptr);
        QCOMPARE(middle->delegate(), nullptr);
        // Still linked below the removed group, and edits there reach no removed owner.
        QCOMPARE(timed->parent(), middle.get());
        timed->setJobEventName(u"Later"_s);
    }

    // The test holds its own shared pointer, so the child lives on when the block ends and its
    // group is destroyed. The child's link upward is a raw pointer, which the dying group has to
    // clear.
    void childrenOutliveTheirGroupSafely()
    {
        auto child = std::make_shared<TimedJobEvent>();
        {
            auto group = std::make_shared<JobEventGroup>();
            group->insertInChildren(child, 0);
            QCOMPARE(child->parent(), group.get());
        }
        QCOMPARE(child->parent(), nullptr);
        QCOMPARE(child->delegate(), nullptr);
        child->setTimerRunning(true); // reaches no freed owner
        child->setJobEventName(u"still fine"_s);
    }

    // A group can't hold itself or a group above it: with shared pointers downward such a ring
    // would never be freed, and a walk down the tree would not end. The insert is refused without
    // changing either side, and leaf events refuse children altogether.
    void insertionRefusesCyclesAndLeaves()
    {
        auto top = std::make_shared<JobEventGroup>();
        auto inner = std::make_shared<JobEventGroup>();
        top->insertInChildren(inner, 0);
        inner->insertInChildren(top, 0);
        top->insertInChildren(top, 0);
        QVERIFY(inner->children().isEmpty());
        QCOMPARE(top->children().size(), 1);

        auto flat = std::make_shared<FlatRateJobEvent>();
        flat->insertInChildren(std::make_shared<FlatRateJobEvent>(), 0);
        QVERIFY(flat->children().isEmpty());

        // Indexes beyond the end append; removing an index that is not there changes nothing.
        top->insertInChildren(leaf(u"b"_s), 99);
        // A negative index appends too. The group already holds inner and "b", so "a" lands at
        // index 2.
        top->insertInChildren(leaf(u"a"_s), -1);
        QCOMPARE(top->childAtIndex(2)->jobEventName(), u"a"_s);
        QVERIFY(!top->childAtIndex(3));
        top->removeInChildren(nullptr, 7);
        QCOMPARE(top->children().size(), 3);
    }

    // Groups nest as deep as a project file holds, built one insert at a time or as a
    // whole subtree; deeper is refused.
    void nestingStopsWhereTheFileDoes()
    {
        // Levels count from 1 for a group with no parent, so the loop starts at 2 and makes one
        // group fewer than the limit.
        const int levels = JobEventGroup::maxLevels();
        auto top = std::make_shared<JobEventGroup>();
        // A raw pointer is enough for the walk down, because each new group is owned by the one
        // above it and top keeps the whole chain.
        JobEventGroup *deepest = top.get();
        for (int level = 2; level <= levels; ++level) {
            auto inner = std::make_shared<JobEventGroup>();
            deepest->insertInChildren(inner, 0);
            QCOMPARE(deepest->children().size(), 1);
            deepest = inner.get();
        }
        QCOMPARE(deepest->level(), levels);
        QCOMPARE(top->height(), levels);
        // Has to be announced before the insert. The test fails if the warning does not appear, so
        // the refusal must be reported and not silent.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refusing to insert job event .* deeper than a project file holds"_s));
        deepest->insertInChildren(leaf(u"one too deep"_s), 0);
        QVERIFY(deepest->children().isEmpty());

        // A file with the deepest nest reads back whole.
        const QVariantMap stored = top->dictionary();
        QString error;
        // Wrapped in a jobEvents list as in a project file, because the list and the outer map
        // take up nesting of their own.
        const QByteArray file = PropertyList::toXml(QVariantMap{{u"jobEvents"_s, QVariantList{stored}}}, &error);
        QVERIFY2(!file.isEmpty(), qPrintable(error));
        QVERIFY(PropertyList::fromData(file));

        // A subtree two levels high does not fit below the deepest group but one.
        auto pair = std::make_shared<JobEventGroup>();
        // The pair is two levels high. Below the group at level max - 1 it would reach max + 1 and
        // is refused; below the one at max - 2 it ends exactly at max and fits.
        pair->insertInChildren(leaf(u"below"_s), 0);
        QVERIFY(!deepest->parent()->canHold(*pair));
        QVERIFY(deepest->parent()->parent()->canHold(*pair));
    }

    void replacingAndReloadingChildrenRelinksThem()
    {
        RecordingOwner project;
        auto group = std::make_shared<JobEventGroup>();
        project.adopt(group);
        auto old = leaf(u"old"_s);
        group->insertInChildren(old, 0);
        auto replacement = leaf(u"new"_s);
        // Both events share one identifier, so the order of table changes matters: removing the
        // old event's entry last would also lose the replacement's.
        replacement->setUniqueIdentifier(old->uniqueIdentifier());

        QList<quint32> added;
        ScopedObserver observer(u"children"_s, group.get(),
                                [&added](const Notification &n) { added.append(n.userInfo.value(ChangeNotifications::IndexUserInfoKey).toUInt()); });
        // One call has to unlink the old event, link and register the new one, and post the index
        // that changed.
        group->replaceObjectInChildrenAtIndex(0, replacement);
        QCOMPARE(group->childAtIndex(0), replacement);
        QCOMPARE(JobEventGroup::jobEventForId(old->uniqueIdentifier()), replacement.get());
        QCOMPARE(replacement->parent(), group.get());
        QCOMPARE(old->parent(), nullptr);
        QCOMPARE(added, QList<quint32>{0});
        {
            // While a project loads, the same replacement posts nothing, so the count of
            // notifications stays at 1.
            ProjectLoading::Scope loading;
            group->replaceObjectInChildrenAtIndex(0, replacement);
        }
        QCOMPARE(added.size(), 1);

        // Empties the table but leaves the tree alone, so that loadChildren has to register the
        // existing child again. It answers true here and false for a group without children.
        JobEventGroup::removeAllJobEvents();
        QVERIFY(group->loadChildren());
        QCOMPARE(JobEventGroup::jobEventForId(replacement->uniqueIdentifier()), replacement.get());
        QVERIFY(!std::make_shared<JobEventGroup>()->loadChildren());
    }

    void tableHonoursTheAdditionGuard()
    {
        auto group = std::make_shared<JobEventGroup>();
        auto child = leaf(u"copy"_s);
        {
            // While this guard lives, inserting still links the child to its group but puts
            // nothing in the table, and neither does a direct addJobEvent. Copies can therefore
            // share identifiers with the originals without taking over their entries.
            DataManager::ClosedToAdditions closed;
            group->insertInChildren(child, 0);
            JobEventGroup::addJobEvent(group.get());
        }
        QCOMPARE(JobEventGroup::jobEventForId(child->uniqueIdentifier()), nullptr);
        QCOMPARE(JobEventGroup::jobEventForId(group->uniqueIdentifier()), nullptr);

        // A new identifier moves the entry; a dying event leaves the table.
        JobEventGroup::addJobEvent(child.get());
        const QString before = child->uniqueIdentifier();
        child->setUniqueIdentifier(u"MOVED"_s);
        QCOMPARE(JobEventGroup::jobEventForId(before), nullptr);
        QCOMPARE(JobEventGroup::jobEventForId(u"MOVED"_s), child.get());
        // The group holds a shared pointer to the child, so both have to be let go before the
        // child is destroyed and leaves the table.
        group.reset();
        child.reset();
        QCOMPARE(JobEventGroup::jobEventForId(u"MOVED"_s), nullptr);
    }

    // Separates three kinds of change: setters that notify and stamp, a setter that only stores,
    // and edits made while loading. A stamp climbs from the event through each group above it.
    void trackedSettersNotifyAndStampUpward()
    {
        auto top = std::make_shared<JobEventGroup>();
        auto inner = std::make_shared<JobEventGroup>();
        auto event = std::make_shared<TimedJobEvent>();
        top->insertInChildren(inner, 0);
        inner->insertInChildren(event, 0);
        const QDateTime before = top->lastModifiedDate();

        QStringList keys;
        ScopedObserver observer(ChangeNotifications::PropertyValueChanged, event.get(),
                                [&keys](const Notification &n) { keys.append(n.userInfo.value(ChangeNotifications::KeyPathUserInfoKey).toString()); });
        // The extra 450 milliseconds must vanish from the stamp, which keeps whole seconds only.
        m_clock.setNow(kNow.addSecs(60).addMSecs(450));
        event->setJobEventNotes(u"n"_s);
        event->setMarkupRate(5); // stores only
        event->setHours(2);
        event->setJobEventPaid(-1);
        QCOMPARE(keys, (QStringList{u"jobEventNotes"_s, u"hours"_s, u"jobEventPaid"_s}));
        const QDateTime stamp = kNow.addSecs(60); // whole seconds
        QCOMPARE(event->lastModifiedDate(), stamp);
        QCOMPARE(inner->lastModifiedDate(), stamp);
        QCOMPARE(top->lastModifiedDate(), stamp);
        QVERIFY(top->lastModifiedDate() != before);

        m_clock.setNow(kNow.addSecs(120));
        {
            // The scope covers all events, so this edit neither notifies nor moves a stamp
            // anywhere in the tree.
            ProjectLoading::Scope loading;
            event->setJobEventName(u"quiet"_s);
        }
        QCOMPARE(keys.size(), 3);
        QCOMPARE(top->lastModifiedDate(), stamp);

        // The flag on a single event is weaker than the scope: the notification still goes out and
        // the groups above are stamped, but the event itself keeps its date.
        event->setLoading(true);
        event->setJobEventName(u"loading"_s);
        event->setLoading(false);
        QCOMPARE(keys.last(), u"jobEventName"_s);
        QCOMPARE(event->lastModifiedDate(), stamp); // the loading event keeps its stamp
        QCOMPARE(top->lastModifiedDate(), kNow.addSecs(120)); // its groups do not
    }

    void sharingFlagPostsTheAdministrationState()
    {
        SharingHooks hooks;
        JobEventGroup preset;
        QVariantMap info;
        ScopedObserver observer(u"usersUseCustomJobEvents"_s, &preset, [&info](const Notification &n) { info = n.userInfo; });
        {
            // The hooks are installed only around the setter, so the state in the notification is
            // the one read while it ran.
            const ScopedHook<DataServiceHooks> installed(hooks);
            preset.setShareOverNetwork(0);
        }
        QCOMPARE(preset.shareOverNetwork(), 0u);
        QCOMPARE(info.value(u"usersUseCustomJobEventsState"_s), QVariant(true));
    }

    // Rules for a group's answer: unbilled together with paid gives -1, as does a group whose
    // children are all invoiced. Otherwise invoiced children are passed over and the rest decide,
    // so {0, -1} gives 0 and {1, -1} gives 1. An empty group is unbilled.
    void paidStateOfAGroup_data()
    {
        QTest::addColumn<QList<int>>("children");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << QList<int>{} << 0;
        QTest::newRow("unbilled, paid, invoiced") << QList<int>{0, 1, -1} << -1;
        QTest::newRow("all invoiced") << QList<int>{-1, -1} << -1;
        QTest::newRow("unbilled and invoiced") << QList<int>{0, -1} << 0;
        QTest::newRow("paid and invoiced") << QList<int>{1, -1} << 1;
        QTest::newRow("paid") << QList<int>{1, 1} << 1;
    }

    void paidStateOfAGroup()
    {
        QFETCH(QList<int>, children);
        QFETCH(int, expected);
        JobEventGroup group;
        for (int state : children)
            group.insertInChildren(state == -1 ? invoicedGroup() : leaf(u"x"_s, state), group.children().size());
        QCOMPARE(group.jobEventPaid(), expected);
        // The dictionary must hold the state worked out from the children, not a field of the
        // group that may be out of date.
        QCOMPARE(group.dictionary().value(u"jobEventPaid"_s).toInt(), expected);
    }

    // No event stores -1. On a leaf it becomes 1, and on a group it passes down until each leaf,
    // however deep, is paid. With no mix left, the group itself then answers 1.
    void invoicedIsStoredAsPaidThroughTheTree()
    {
        auto event = leaf(u"a"_s);
        event->setJobEventPaid(-1);
        QCOMPARE(event->jobEventPaid(), 1);
        auto group = invoicedGroup();
        auto nested = invoicedGroup();
        group->insertInChildren(nested, 2);
        group->setJobEventPaid(-1);
        for (JobEventGroup *e : {group->childAtIndex(0).get(), nested->childAtIndex(0).get(), nested->childAtIndex(1).get()})
            QCOMPARE(e->jobEventPaid(), 1);
        QCOMPARE(group->jobEventPaid(), 1);
    }

    // The children have rates 10 (unbilled), 30 (paid but not billable), 20 (paid) and 40
    // (unbilled, taxed), then an invoiced group worth 0. Earnings leave out the 30, giving 70, and
    // the balance also takes off the paid 20, giving 50.
    void groupTotalsFollowTheirChildren()
    {
        JobEventGroup group;
        auto billable = leaf(u"billable"_s);
        billable->setJobEventRate(10);
        auto excluded = leaf(u"excluded"_s, 1);
        excluded->setJobEventRate(30);
        excluded->setNonBillable(true);
        auto paid = leaf(u"paid"_s, 1);
        paid->setJobEventRate(20);
        // The cast holds because leaf always makes a flat rate event.
        auto taxed = std::static_pointer_cast<FlatRateJobEvent>(leaf(u"taxed"_s));
        taxed->setJobEventRate(40);
        taxed->setTaxable(1);
        taxed->setTax1(7.5f);
        taxed->setTax2(5);
        // The taxed event is cast back because the entries of a braced list in a range loop must
        // share one type.
        for (const auto &child : {billable, excluded, paid, std::static_pointer_cast<JobEventGroup>(taxed)})
            group.insertInChildren(child, group.children().size());
        group.insertInChildren(invoicedGroup(), 4); // a child group adds no taxes

        QCOMPARE(group.jobEventEarnings(), 70.0);
        QCOMPARE(group.jobEventEarningsWithoutDiscountApplied(), 70.0);
        QCOMPARE(group.jobEventBalance(), 50.0);
        QCOMPARE(group.jobEventRate(), 20.0); // (10 + 30 + 20 + 40 + 0) / 5
        QCOMPARE(group.dictionary().value(u"jobEventRate"_s).toDouble(), 100.0); // the running sum
        // 7.5 percent of the only taxed child's 40 is 3, and 5 percent is 2. Compounded, the
        // second tax is taken on 40 + 3, which gives 2.15.
        QCOMPARE(group.earningsFromTaxes1(), 3.0);
        QCOMPARE(group.earningsFromTaxes2(), 2.0);
        QCOMPARE(group.earningsFromCompoundedTaxes2(), 2.15);
        QCOMPARE(group.markupAmount(), 0.0);
        QVERIFY(!group.isExpense());
        QCOMPARE(group.taxable(), 0u);
    }

    void groupTimeSumsChildren()
    {
        JobEventGroup group;
        auto timed = std::make_shared<TimedJobEvent>();
        timed->setHours(1);
        timed->setMinutes(50);
        auto quantity = std::make_shared<QuantityJobEvent>();
        quantity->setQuantity(3);
        group.insertInChildren(timed, 0);
        group.insertInChildren(quantity, 1);
        // Quantities and time add up separately: the quantity total stands in brackets before
        // hours and minutes, and is left out when the group has none.
        QCOMPARE(group.jobEventTime(), u"(3.0) 01:50"_s);

        auto more = std::make_shared<TimedJobEvent>();
        more->setMinutes(45);
        group.insertInChildren(more, 2);
        QCOMPARE(group.hours(), 1u);
        QCOMPARE(group.minutes(), 95u); // answers sum without carrying
        QCOMPARE(group.quantity(), 3.0f);
        // The answers are 1 hour and 95 minutes. Only the text carries, turning them into 2 hours
        // 35 minutes.
        QCOMPARE(group.jobEventTime(), u"(3.0) 02:35"_s);
        QCOMPARE(JobEventGroup().jobEventTime(), u"00:00"_s);
    }

    // 135 minutes carry to 2:15 and 150 seconds to 2:30 minutes, together 2:17:30 or 8250 seconds.
    // The total is read from the dictionary, because a group's hours and minutes answers are sums
    // over its children.
    void timeSettersCarry()
    {
        JobEventGroup group;
        group.setMinutes(135);
        group.setSeconds(150);
        QCOMPARE(group.seconds(), 30u);
        QCOMPARE(group.dictionary().value(u"timeInterval"_s).toDouble(), 2 * 3600.0 + 17 * 60 + 30);
        // Setting the time as text changes nothing, so the same interval is checked again.
        group.setJobEventTime(u"whatever"_s);
        QCOMPARE(group.dictionary().value(u"timeInterval"_s).toDouble(), 2 * 3600.0 + 17 * 60 + 30);
    }

    // Setting one of these on a group sets it on each child as well. The children start without
    // these values, so finding them there shows that they were passed down.
    void groupSettersPassDownward()
    {
        auto group = invoicedGroup();
        group->setDiscounted(1);
        group->setDiscountRate(12.5f);
        group->setCheckedout(true);
        group->setNonBillable(true);
        group->setIsExpense(true);
        for (const JobEventPtr &child : group->children()) {
            QCOMPARE(child->discounted(), 1u);
            QCOMPARE(child->discountRate(), 12.5f);
            QVERIFY(child->checkedout());
            QVERIFY(child->nonBillable());
            QVERIFY(child->isExpense());
        }
        // A group never answers as an expense here, yet it stores the flag it was given. The
        // getter and the dictionary differ on purpose of this test, so both are checked.
        QVERIFY(!group->isExpense());
        QVERIFY(group->dictionary().value(u"isExpense"_s).toBool());
    }

    // An invalid QVariant stands for nil. For the rate it stores 0, and for the earnings it also
    // clears the rate, since a flat rate event earns its rate. Other numbers such as hours refuse
    // nil and return false.
    void nilForRateAndEarningsSetsZero()
    {
        FlatRateJobEvent event;
        event.setJobEventRate(12);
        event.setHours(3);
        QVERIFY(event.takeValueForKey(QVariant(), u"jobEventRate"_s));
        QCOMPARE(event.jobEventRate(), 0.0);
        event.setJobEventRate(12);
        QVERIFY(event.takeValueForKey(QVariant(), u"jobEventEarnings"_s));
        QCOMPARE(event.jobEventRate(), 0.0);
        QVERIFY(!event.takeValueForKey(QVariant(), u"hours"_s));
        QVERIFY(event.takeValueForKey(u"Renamed"_s, u"jobEventName"_s));
        QCOMPARE(event.jobEventName(), u"Renamed"_s);
        QVERIFY(!event.valueForKey(u"noSuchKey"_s).isValid());
    }

    void comparisonsSortByName_data()
    {
        QTest::addColumn<QString>("comparison");
        QTest::addColumn<QStringList>("order");
        // Names: a (rate 3, 2:00 so earnings 6, paid, 3 Mar), B (1, 0:30, unbilled, 1 Mar),
        // c (2, 1:00, unbilled, 2 Mar); "Ascending" orders put the larger value first.
        QTest::newRow("name ascending") << u"jobEventNameAscending:"_s << QStringList{u"c"_s, u"B"_s, u"a"_s};
        // Case is ignored. Sorted by character code, the capital B would come before a and the
        // order would be B, a, c.
        QTest::newRow("name descending") << u"jobEventNameDescending:"_s << QStringList{u"a"_s, u"B"_s, u"c"_s};
        QTest::newRow("notes ascending") << u"jobEventNotesAscending:"_s << QStringList{u"a"_s, u"B"_s, u"c"_s};
        QTest::newRow("start ascending") << u"jobEventStartDateAscending:"_s << QStringList{u"a"_s, u"c"_s, u"B"_s};
        QTest::newRow("start descending") << u"jobEventStartDateDescending:"_s << QStringList{u"B"_s, u"c"_s, u"a"_s};
        QTest::newRow("rate ascending") << u"jobEventRateAscending:"_s << QStringList{u"a"_s, u"c"_s, u"B"_s};
        QTest::newRow("rate descending") << u"jobEventRateDescending:"_s << QStringList{u"B"_s, u"c"_s, u"a"_s};
        // Earnings are rate times hours: a gives 3 x 2 = 6, c gives 2 x 1 = 2 and B gives 1 x 0.5
        // = 0.5.
        QTest::newRow("earnings ascending") << u"jobEventEarningsAscending:"_s << QStringList{u"a"_s, u"c"_s, u"B"_s};
        QTest::newRow("earnings descending") << u"jobEventEarningsDescending:"_s << QStringList{u"B"_s, u"c"_s, u"a"_s};
        QTest::newRow("time ascending") << u"jobEventTimeAscending:"_s << QStringList{u"a"_s, u"c"_s, u"B"_s};
        QTest::newRow("time descending") << u"jobEventTimeDescending:"_s << QStringList{u"B"_s, u"c"_s, u"a"_s};
        // Paid runs the other way from the keys above: ascending puts unbilled 0 before paid 1. B
        // and c tie at 0 and are expected in the order they were built, in both directions.
        QTest::newRow("paid ascending") << u"jobEventPaidAscending:"_s << QStringList{u"B"_s, u"c"_s, u"a"_s};
        QTest::newRow("paid descending") << u"jobEventPaidDescending:"_s << QStringList{u"a"_s, u"B"_s, u"c"_s};
    }

    void comparisonsSortByName()
    {
        QFETCH(QString, comparison);
        QFETCH(QStringList, order);
        QList<JobEventPtr> events;
        // Each row holds name, notes, rate, hours, minutes, paid state and the day in March 2009.
        // The values are chosen so that the different keys don't all give the same order.
        const QList<std::tuple<QString, QString, double, uint, uint, int, int>> rows{
            {u"a"_s, u"z"_s, 3, 2, 0, 1, 3}, {u"B"_s, u"y"_s, 1, 0, 30, 0, 1}, {u"c"_s, u"X"_s, 2, 1, 0, 0, 2}};
        for (const auto &[name, notes, rate, hours, minutes, paid, day] : rows) {
            auto event = std::make_shared<TimedJobEvent>();
            event->setJobEventName(name);
            event->setJobEventNotes(notes);
            event->setJobEventRate(rate);
            event->setHours(hours);
            event->setMinutes(minutes);
            event->setJobEventPaid(paid);
            event->forceSetJobEventStartDate(QDateTime(QDate(2009, 3, day), QTime(9, 0), Qt::LocalTime));
            events.append(event);
        }
        const JobEventGroup::Comparison compare = JobEventGroup::comparisonNamed(comparison);
        // An unknown name gives an empty comparison, so it has to be checked before sorting with
        // it.
        QVERIFY(compare);
        JobEventGroup::sortJobEvents(events, compare);
        QStringList names;
        for (const JobEventPtr &event : events)
            names.append(event->jobEventName());
        QCOMPARE(names, order);
        QVERIFY(!JobEventGroup::comparisonNamed(u"jobEventColourAscending:"_s));
    }

    // The first event decides what is compared: a quantity event compares quantities, a timed
    // event compares minutes. The mixed pair therefore answers -1 whichever way round it is
    // passed.
    void quantityEventsCompareByQuantity()
    {
        QuantityJobEvent small;
        small.setQuantity(2.9f);
        QuantityJobEvent large;
        large.setQuantity(5);
        TimedJobEvent long_;
        long_.setHours(3);
        // Positive means that the first event goes after the second, and ascending puts the larger
        // one first, so 2.9 against 5 gives 1.
        QCOMPARE(JobEventGroup::comparisonNamed(u"jobEventTimeAscending:"_s)(small, large), 1);
        QCOMPARE(JobEventGroup::comparisonNamed(u"jobEventTimeDescending:"_s)(small, large), -1);
        QCOMPARE(JobEventGroup::comparisonNamed(u"jobEventTimeAscending:"_s)(small, long_), -1); // 0 (timed has no quantity) against 2
        QCOMPARE(JobEventGroup::comparisonNamed(u"jobEventTimeAscending:"_s)(long_, small), -1); // 182 minutes against 2.9 truncated
    }

    void textsOfAnEvent()
    {
        FlatRateJobEvent event;
        event.setJobEventName(u"Logo"_s);
        event.setJobEventNotes(u"two drafts"_s);
        event.setJobEventRate(1250.5);
        QCOMPARE(event.jobEventRateString(), u"$1,250.50"_s);
        QCOMPARE(event.jobEventEarningsString(), u"$1,250.50"_s);
        // Tabs separate date, name, rate, "NA", earnings and notes, and a newline ends the row.
        // The date is the default start, taken from the fixed clock and written in the US short
        // form.
        QCOMPARE(event.tabDelimitedString(), u"3/1/09\tLogo\t$1,250.50\tNA\t$1,250.50\ttwo drafts\n"_s);
    }

    // Time may be stored as one interval or as separate hours, minutes and seconds, and both forms
    // must load. Values out of range are limited and values of the wrong type are dropped, without
    // losing the rest of the dictionary.
    void readsOlderAndDamagedDictionaries_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<uint>("hours");
        QTest::addColumn<uint>("minutes");
        QTest::addColumn<uint>("seconds");
        QTest::addColumn<QString>("name");
        const QVariantMap base{{u"jobEventType"_s, 5}, {u"jobEventName"_s, u"Kept"_s}};
        // Lays the given values over the base. Inserting replaces an existing key, which is how
        // one row swaps the good name for a number.
        auto with = [base](std::initializer_list<std::pair<const QString, QVariant>> values) {
            QVariantMap map = base;
            for (const auto &[key, value] : values)
                map.insert(key, value);
            return map;
        };
        QTest::newRow("separate fields") << with({{u"hours"_s, 2}, {u"minutes"_s, 15}, {u"seconds"_s, 30}}) << 2u << 15u << 30u << u"Kept"_s;
        QTest::newRow("minutes past an hour") << with({{u"hours"_s, 1}, {u"minutes"_s, 75}}) << 2u << 15u << 0u << u"Kept"_s;
        // 3725.9 seconds are 3600 + 2 x 60 + 5, and the fraction is cut off, not rounded.
        QTest::newRow("interval") << with({{u"timeInterval"_s, 3725.9}}) << 1u << 2u << 5u << u"Kept"_s;
        QTest::newRow("interval as text") << with({{u"timeInterval"_s, u"7200"_s}}) << 2u << 0u << 0u << u"Kept"_s;
        QTest::newRow("negative interval") << with({{u"timeInterval"_s, -50.0}}) << 0u << 0u << 0u << u"Kept"_s;
        // The limit is 2147483647 seconds, the largest signed 32-bit number: 596523 hours, 14
        // minutes and 7 seconds. The row with huge minutes ends at the same limit, so the sum must
        // not overflow before it is checked.
        QTest::newRow("huge interval") << with({{u"timeInterval"_s, 1e300}}) << 596523u << 14u << 7u << u"Kept"_s;
        QTest::newRow("negative hours") << with({{u"hours"_s, -3}}) << 0u << 0u << 0u << u"Kept"_s;
        QTest::newRow("huge minutes") << with({{u"hours"_s, 1}, {u"minutes"_s, std::numeric_limits<qint64>::max()}}) << 596523u << 14u << 7u << u"Kept"_s;
        QTest::newRow("name of wrong type") << with({{u"jobEventName"_s, 12}}) << 0u << 0u << 0u << QString();
        QTest::newRow("interval of wrong type") << with({{u"timeInterval"_s, QVariantList{1}}}) << 0u << 0u << 0u << u"Kept"_s;
    }

    void readsOlderAndDamagedDictionaries()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(uint, hours);
        QFETCH(uint, minutes);
        QFETCH(uint, seconds);
        QFETCH(QString, name);
        TimedJobEvent event; // a leaf, so the time answers are its own fields
        // The stored type 5 does not turn this object into a group. The event stays a timed one
        // and answers for itself.
        event.loadWithDictionary(stored);
        QCOMPARE(event.hours(), hours);
        QCOMPARE(event.minutes(), minutes);
        QCOMPARE(event.seconds(), seconds);
        QCOMPARE(event.jobEventName(), name);
        QCOMPARE(event.shareOverNetwork(), 0u); // absent: 0, not the default 1
        QCOMPARE(event.iCalEventType(), 0);
        // The dictionaries hold no modification date, so the event has the current time of the
        // fixed clock.
        QCOMPARE(event.lastModifiedDate(), kNow);
    }

    void readingSkipsWhatItCannotUse()
    {
        // A plain child that must come through whole, as a contrast to the damaged entries listed
        // beside it.
        const QVariantMap goodChild{{u"jobEventType"_s, 1}, {u"jobEventRate"_s, 5.0}, {u"jobEventName"_s, u"good"_s}};
        const QVariantMap stored{
            {u"jobEventType"_s, 5},
            {u"children"_s,
             QVariantList{goodChild, QVariantMap{{u"jobEventType"_s, 4}}, u"not a dictionary"_s, QVariantMap{{u"jobEventType"_s, 2}, {u"quantity"_s, 2.0}}}},
            {u"jobEventStartDate"_s, u"yesterday"_s},
            {u"jobEventEndDate"_s, u"2009-02-27 18:30:00 -0500"_s},
            {u"recurrenceJobEventIds"_s, QVariantList{u"A"_s, 7}},
            {u"uniqueIdentifier"_s, 42},
            {u"jobEventPaid"_s, -1},
        };
        const JobEventPtr group = JobEventFactory::jobEventWithDictionary(stored);
        QVERIFY(group);
        // The child of unknown type and the text entry are dropped and the others close up, so the
        // quantity event moves from position 3 to 1.
        QCOMPARE(group->children().size(), 2);
        QCOMPARE(group->childAtIndex(0)->jobEventName(), u"good"_s);
        QCOMPARE(group->childAtIndex(1)->quantity(), 2.0f);
        QCOMPARE(group->uniqueIdentifier().size(), 36); // the fresh identifier stays
        // The number in the list is skipped while the text beside it is kept.
        QCOMPARE(group->recurrenceJobEventIds(), QStringList{u"A"_s});
        // The end pulled the default start back to it; the unreadable start kept that.
        const QDateTime end(QDate(2009, 2, 27), QTime(18, 30), QTimeZone(-5 * 3600));
        QCOMPARE(group->jobEventEndDate(), end);
        QCOMPARE(group->jobEventStartDate(), end);
        // A group's state comes back as written, -1 included.
        QCOMPARE(group->dictionary().value(u"jobEventPaid"_s).toInt(), -1);

        QVERIFY(!JobEventFactory::jobEventWithDictionary({{u"jobEventType"_s, 9}}));
        // 1e12 does not fit an int. It has to be refused and not cut down to a number that might
        // name a real type.
        QVERIFY(!JobEventFactory::jobEventWithDictionary({{u"jobEventType"_s, 1e12}}));
        const JobEventPtr flat = JobEventFactory::jobEventWithDictionary({{u"jobEventType"_s, 1}, {u"children"_s, QVariantList{goodChild}}});
        QVERIFY(flat->children().isEmpty()); // a leaf takes no stored children
        const JobEventPtr unnamed = JobEventFactory::jobEventWithDictionary({{u"jobEventType"_s, 1}, {u"uniqueIdentifier"_s, u""_s}});
        QCOMPARE(unnamed->uniqueIdentifier().size(), 36); // an empty identifier is no identifier
    }

    // A project's load makes its events without the dates a new event starts with and
    // takes them only where the stored dates need them: each kind reads as any other read
    // of the same dictionary does.
    void projectLoadReadsDatesAsAnyRead_data()
    {
        // The columns are QVariant so that a row can hold a date, a stored text or nothing at all.
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<QVariant>("end");
        const QDateTime earlier(QDate(2009, 2, 27), QTime(9, 30), Qt::UTC);
        const QDateTime later(QDate(2009, 3, 4), QTime(17, 0), Qt::UTC);
        QTest::newRow("none") << QVariant() << QVariant();
        QTest::newRow("start only, before now") << QVariant(earlier) << QVariant();
        // The case where the missing date matters: the end defaults to now, which lies before this
        // start.
        QTest::newRow("start only, after now") << QVariant(later) << QVariant();
        QTest::newRow("end only, before now") << QVariant() << QVariant(earlier);
        QTest::newRow("end only, after now") << QVariant() << QVariant(later);
        QTest::newRow("in order") << QVariant(earlier) << QVariant(later);
        QTest::newRow("one instant") << QVariant(later) << QVariant(later);
        QTest::newRow("reversed") << QVariant(later) << QVariant(earlier);
        QTest::newRow("unreadable start") << QVariant(u"yesterday"_s) << QVariant(earlier);
        // The offsets differ, so only the instants can be compared: 23:30 UTC on 27 February comes
        // before 07:00 UTC on 28 February. In the next row the start is 23:30 UTC on 2 March,
        // after the end.
        QTest::newRow("stored texts") << QVariant(u"2009-02-27 18:30:00 -0500"_s) << QVariant(u"2009-02-28 08:00:00 +0100"_s);
        QTest::newRow("stored texts reversed") << QVariant(u"2009-03-02 18:30:00 -0500"_s) << QVariant(u"2009-02-28 08:00:00 +0100"_s);
    }

    void projectLoadReadsDatesAsAnyRead()
    {
        QFETCH(QVariant, start);
        QFETCH(QVariant, end);
        // QDateTime's == compares instants only. Two dates with different offsets could pass as
        // equal yet be written differently, so the time specification and the offset are compared
        // too.
        const auto sameDate = [](const QDateTime &a, const QDateTime &b) {
            return a == b && a.isValid() == b.isValid() && a.timeSpec() == b.timeSpec() && a.offsetFromUtc() == b.offsetFromUtc();
        };
        for (const int type : {int(JobEventGroup::TimedType), int(JobEventGroup::FlatRateType), int(JobEventGroup::GroupType)}) {
            QVariantMap stored{{u"jobEventType"_s, type}, {u"lastModifiedDate"_s, kNow.addDays(-3)}};
            if (start.isValid())
                stored.insert(u"jobEventStartDate"_s, start);
            if (end.isValid())
                stored.insert(u"jobEventEndDate"_s, end);
            // Both reads run inside the same scope, so a difference can only come from how each
            // event was made.
            const ProjectLoading::Scope loading;
            // Made as a new event is, with its dates, then read.
            const JobEventPtr read = JobEventFactory::jobEventByType(type);
            read->loadWithDictionary(stored);
            const JobEventPtr loaded = JobEventFactory::jobEventWithDictionary(stored);
            QVERIFY2(sameDate(loaded->jobEventStartDate(), read->jobEventStartDate()), qPrintable(QString::number(type)));
            QVERIFY2(sameDate(loaded->jobEventEndDate(), read->jobEventEndDate()), qPrintable(QString::number(type)));
            QVERIFY(sameDate(loaded->lastModifiedDate(), read->lastModifiedDate()));
            QVariantMap written = loaded->dictionary();
            QVariantMap expected = read->dictionary();
            // Each event makes its own identifier when none is stored, so the two can't match and
            // are left out.
            written.remove(u"uniqueIdentifier"_s);
            expected.remove(u"uniqueIdentifier"_s);
            QCOMPARE(written, expected);
        }
    }

    void valuesBeyondAFloatAreRefusedOnLoad_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("loaded");
        QTest::newRow("quantity") << 2 << u"quantity"_s << 1.3e120 << 0.0;
        QTest::newRow("mileage") << 6 << u"quantity"_s << -1e39 << 0.0;
        // The largest float is about 3.4028e38, so 3.5e38 is just beyond it. The last row holds
        // the limit itself, which must still load unchanged.
        QTest::newRow("markup rate") << 1 << u"markupRate"_s << 3.5e38 << 0.0;
        QTest::newRow("discount rate") << 1 << u"discountRate"_s << -3.5e38 << 0.0;
        QTest::newRow("tax") << 0 << u"tax1"_s << 1e300 << 0.0;
        QTest::newRow("largest float") << 2 << u"quantity"_s << double(std::numeric_limits<float>::max()) << double(std::numeric_limits<float>::max());
    }

    // A value a float cannot hold would load as an infinity, which the next load refuses:
    // the stored form would change with every save.
    void valuesBeyondAFloatAreRefusedOnLoad()
    {
        QFETCH(int, type);
        QFETCH(QString, key);
        QFETCH(double, value);
        QFETCH(double, loaded);
        // The key under test is added to an otherwise good dictionary, and the event must load
        // even when that one value is refused.
        const JobEventPtr event = JobEventFactory::jobEventWithDictionary({{u"jobEventType"_s, type}, {u"jobEventRate"_s, 0.5}, {key, value}});
        QVERIFY(event);
        const QVariantMap written = event->dictionary();
        QCOMPARE(written.value(key).toDouble(), loaded);
        // The first event is still alive and registered, and the second read brings the same
        // identifier, so the table is emptied in between.
        JobEventGroup::removeAllJobEvents();
        QCOMPARE(JobEventFactory::jobEventWithDictionary(written)->dictionary(), written);
    }

    void loadedFuzzFindingsWriteWhatTheyRead_data()
    {
        QTest::addColumn<QString>("file");
        // As found, the input has NUL characters in a key and bytes after the list, which
        // the reader refuses; this copy is without them.
        QTest::newRow("quantity beyond a float") << u"regression-quantity-beyond-float-readable.plist"_s;
        QTest::newRow("minutes beyond the interval") << u"regression-minutes-beyond-interval.plist"_s;
    }

    void loadedFuzzFindingsWriteWhatTheyRead()
    {
        QFETCH(QString, file);
        const ProjectLoading::Scope loading;
        // The path is built from an environment variable that must name the test data folder.
        // Without it, or without the input file, nothing is read and the next check fails.
        const std::optional<QVariant> stored = PropertyList::readFile(qEnvironmentVariable("JUVO_TEST_DATA") + u"/../../fuzz/corpus/jobevents/"_s + file);
        QVERIFY(stored);
        const JobEventPtr event = JobEventFactory::jobEventWithDictionary(stored->toMap());
        QVERIFY(event);
        const QVariantMap written = event->dictionary();
        const JobEventPtr again = JobEventFactory::jobEventWithDictionary(written);
        QVERIFY(again);
        // The second form is compared with the first one written, not with the file, because the
        // first read may correct values. After that, reading and writing must change nothing.
        QCOMPARE(again->dictionary(), written);
    }

    void storedFormRoundTripsThroughAPropertyList()
    {
        JobEventPtr tree;
        QVariantMap written;
        JobEventPtr loaded;
        {
            tree = sampleTree();
            auto recurrence = std::make_shared<RecurrenceEvent>();
            recurrence->setFrequency(u"weekly"_s);
            recurrence->setInterval(2);
            recurrence->setCount(3);
            tree->setRecurrences({recurrence});
            // A day passes before writing and reading, so a date filled in from the clock would
            // differ from the stored one and fail the comparison.
            m_clock.setNow(kNow.addDays(1));

            written = tree->dictionary();
            QCOMPARE(written.value(u"children"_s).toList().size(), 4);
            const std::optional<QVariant> read = PropertyList::fromData(PropertyList::toXml(written));
            QVERIFY(read);
            // The original tree stays alive under the same identifiers. Emptying the table makes
            // room for the loaded events, whose entry is looked up below.
            JobEventGroup::removeAllJobEvents();
            // Reading under the loading scope keeps the stored modification date, which is
            // compared below.
            ProjectLoading::Scope loading;
            loaded = JobEventFactory::jobEventWithDictionary(read->toMap());
        }
        QVERIFY(loaded);
        // The rules apart, whose identifiers are new each time they are read.
        const auto withoutRules = [](QVariantMap form) {
            form.remove(u"recurrencesData"_s);
            return form;
        };
        QCOMPARE(withoutRules(loaded->dictionary()), withoutRules(written));
        // A rule read again has an identifier of its own.
        const auto rule = std::dynamic_pointer_cast<RecurrenceEvent>(loaded->recurrences().value(0));
        QVERIFY(rule);
        QCOMPARE(rule->frequency(), u"weekly"_s);
        QCOMPARE(rule->interval(), 2);
        QCOMPARE(rule->count(), 3);
        QVERIFY(rule->uniqueIdentifier() != std::dynamic_pointer_cast<RecurrenceEvent>(tree->recurrences().value(0))->uniqueIdentifier());
        QCOMPARE(loaded->lastModifiedDate(), tree->lastModifiedDate());
        const JobEventGroup *timed = loaded->childAtIndex(0).get();
        QCOMPARE(JobEventGroup::jobEventForId(timed->uniqueIdentifier()), timed);
        QCOMPARE(timed->userLog().size(), 1);
        // The preset form is the full dictionary without its start, end and identifier. Only the
        // top level is stripped here, so the children have to keep theirs.
        QVariantMap custom = withoutRules(written);
        custom.remove(u"jobEventStartDate"_s);
        custom.remove(u"jobEventEndDate"_s);
        custom.remove(u"uniqueIdentifier"_s);
        QCOMPARE(withoutRules(loaded->customJobEventDictionary()), custom);
    }

    void unreadableRecurrencesAreKeptAsTheyAre()
    {
        // Builds the archive in a group that is then thrown away, since only the bytes are needed.
        const QByteArray archive = [] {
            JobEventGroup group;
            group.setRecurrences({std::make_shared<DamagedRule>()});
            return group.dictionary().value(u"recurrencesData"_s).toByteArray();
        }();
        QVERIFY(!archive.isEmpty());
        JobEventGroup group;
        group.loadWithDictionary({{u"jobEventType"_s, 5}, {u"recurrencesData"_s, archive}});
        QVERIFY(group.recurrences().isEmpty());
        // The group shows no rules but writes back the same bytes, so opening and saving a project
        // does not lose rules that could not be read.
        QCOMPARE(group.dictionary().value(u"recurrencesData"_s).toByteArray(), archive);
    }

    void keyedArchiveRoundTrips()
    {
        const JobEventPtr tree = sampleTree();
        const QByteArray data = tree->data();
        QVERIFY(!data.isEmpty());
        // With the original's entries gone as well, the lookup below finds nothing only if the
        // copy did not register itself.
        JobEventGroup::removeAllJobEvents();
        JobEventPtr copy;
        {
            // The copy has the same identifiers as the original, so it is read with the table
            // closed.
            DataManager::ClosedToAdditions closed;
            copy = JobEventFactory::initWithData(data);
        }
        QVERIFY(copy);
        // Timer log entries travel without their connection identifier.
        tree->childAtIndex(0)->userLog().value(0)->setUserId(QString());
        QCOMPARE(copy->dictionary(), tree->dictionary());
        QCOMPARE(JobEventGroup::jobEventForId(copy->childAtIndex(0)->uniqueIdentifier()), nullptr);
        const UserLogPtr entry = copy->childAtIndex(0)->userLog().value(0);
        QVERIFY(entry);
        QCOMPARE(entry->user(), u"ann"_s);
        QVERIFY(entry->userId().isNull()); // not archived

        QVERIFY(!JobEventFactory::initWithData(QByteArray("not an archive")));
        // A well-formed archive is not enough: its root object must be a job event, and here it is
        // a log entry.
        QVERIFY(!JobEventFactory::initWithData(KeyedArchiver::archivedData(UserLog())));
    }
};

// No display is needed, as the events answer image names and not loaded images. The moc file is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestJobEventGroup)
#include "tst_jobeventgroup.moc"
