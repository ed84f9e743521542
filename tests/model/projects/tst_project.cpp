/*
 * Tests Project as the holder of job events, estimates, retainers, to-dos and associated files:
 * the values of a new project, the messages of its setters, the lists and lookup tables, the
 * totals, and the comparisons for sorting. Many tests fill a project with events from flat,
 * payment or JobEventFactory and compare what the getters work out. The display code decides which
 * list insertInJobEvents, addJobEvents and the sort work on, while the estimate-selected flag
 * steers jobEventWithId and the time totals. The tests move the clock by hand, so stamps can be
 * compared exactly.
 */
#include "ProjectTestSupport.h"

#include "controls/shared/PaintedPictures.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/NotificationCenter.h"
#include "model/jobevents/EventThreads.h"
#include "model/jobevents/PaymentJobEvent.h"
#include "model/projects/ProjectLoading.h"

#include <QImage>
#include <QScopeGuard>

#include <bit>
#include <iterator>

// Each test builds its own Project. The events are shared pointers, so a test can still look at
// one after the project has dropped it.
class TestProject : public ProjectFixture
{
    Q_OBJECT

private Q_SLOTS:
    void newProject_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("due");
        // The seconds are dropped from the start date, 8:05:59 giving 8:05, and the due date is
        // the same time one month on.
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
        // Set before the project is made, because its constructor reads the clock. The modified
        // date keeps the seconds that the start date drops.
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
        QCOMPARE(project.lastModifiedDate(), now);
    }

    void initForClientTakesClientNumber()
    {
        RecordingClient client;
        const ProjectPtr project = Project::initForClient(&client);
        QCOMPARE(project->projectNumber(), u"042"_s);
        // Taking the number does not move the counter; setting one does.
        QVERIFY(client.increments.isEmpty());
        // Setting a number reaches the client through the delegate, so the delegate has to be in
        // place first.
        project->setDelegate(&client);
        project->setProjectNumber(u"007"_s);
        QCOMPARE(client.increments, QStringList{u"007"_s});
    }

    void trackedSettersPostAndStamp()
    {
        Project project;
        QStringList keys;
        // Listens to this project alone and collects the key of each message in order. The
        // observer refers to keys, which is declared first and so outlives it.
        ScopedObserver observer(ChangeNotifications::PropertyValueChanged, &project,
                                [&keys](const Notification &n) { keys.append(n.userInfo.value(ChangeNotifications::KeyPathUserInfoKey).toString()); });
        m_clock.advanceSeconds(90);
        project.setProjectName(u"Site"_s);
        project.setProjectNotes(u"n"_s);
        project.setProjectNumber(u"9"_s);
        project.setProjectStartDate(Now);
        // An invalid due date posts nothing, which is why five setters give four keys.
        project.setProjectDueDate(QDateTime());
        QCOMPARE(keys, (QStringList{u"projectName"_s, u"projectNotes"_s, u"projectNumber"_s, u"projectStartDate"_s}));
        QCOMPARE(project.lastModifiedDate(), Now.addSecs(90));

        m_clock.advanceSeconds(90);
        {
            // While this scope lives, setters neither post nor stamp. The inner braces end it
            // before the checks.
            const ProjectLoading::Scope loading;
            project.setProjectName(u"Quiet"_s);
        }
        QCOMPARE(keys.size(), 4);
        QCOMPARE(project.lastModifiedDate(), Now.addSecs(90));
    }

    void insertingFollowsTheDisplayCode()
    {
        Project project;
        // An event inserted in the work list takes over the project's discount rate and flag, so
        // both are set before the first insertion.
        project.setProjectDiscountRate(10);
        project.setProjectDiscounted(1);
        for (int i = 0; i < 3; ++i)
            project.insertInJobEvents(flat(10), 0);
        const JobEventPtr last = flat(5);
        // Position 10 lies past the three events already there; the event goes to the end instead
        // of failing.
        project.insertInJobEvents(last, 10);
        QCOMPARE(project.jobEvents().size(), 4);
        QCOMPARE(project.jobEvents().last(), last);
        QCOMPARE(last->discountRate(), 10.0f);
        QCOMPARE(last->discounted(), 1u);
        QCOMPARE(last->project(), &project);
        // Beside filling the list, inserting sets the event's project and enters the event in the
        // project's own table and in the static one of JobEventGroup.
        QCOMPARE(JobEventGroup::jobEventForId(last->uniqueIdentifier()), last.get());

        project.setProjectDisplayCode(Project::EstimateList);
        const JobEventPtr estimate = flat(8);
        project.insertInJobEvents(estimate, 0);
        QCOMPARE(project.estimateJobEvents(), QList<JobEventPtr>{estimate});
        // Estimates don't take over the project's discount, although it is still switched on.
        QCOMPARE(estimate->discounted(), 0u);
        QCOMPARE(project.jobEventForId(estimate->uniqueIdentifier()), estimate.get());
        QCOMPARE(project.jobEventsOrEstimateJobEvents(), project.estimateJobEvents());

        // Finding looks only at the selected list.
        QVERIFY(!project.jobEventWithId(estimate->uniqueIdentifier()));
        project.setEstimateSelected(true);
        QCOMPARE(project.jobEventWithId(estimate->uniqueIdentifier()), estimate.get());
        QVERIFY(!project.jobEventWithId(last->uniqueIdentifier()));

        // With the display code on estimates, this takes the event from the estimate list and
        // undoes the project pointer and both table entries. The test's own pointer keeps the
        // event alive for the checks.
        project.removeInJobEvents(estimate, 0);
        QVERIFY(project.estimateJobEvents().isEmpty());
        QVERIFY(!project.jobEventForId(estimate->uniqueIdentifier()));
        QVERIFY(!JobEventGroup::jobEventForId(estimate->uniqueIdentifier()));
        QVERIFY(!estimate->project());
    }

    // The project's table is listed at its first lookup: what changed before then shows.
    void firstLookupSeesTheChangesBeforeIt()
    {
        Project project;
        const JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        const JobEventPtr child = flat(3);
        // The child joins the group before the group joins the project, so the listing has to go
        // down into groups to find it.
        group->insertInChildren(child, 0);
        const JobEventPtr kept = flat(1);
        const JobEventPtr gone = flat(2);
        project.insertInJobEvents(kept, 0);
        project.insertInJobEvents(gone, 1);
        project.insertInJobEvents(group, 2);
        project.removeInJobEvents(gone, 1);
        project.setProjectDisplayCode(Project::EstimateList);
        const JobEventPtr estimate = flat(8);
        project.insertInJobEvents(estimate, 0);

        // This is the first lookup. gone was inserted and removed before it and must not appear,
        // while the estimate must, although it sits in another list.
        QCOMPARE(project.jobEventForId(kept->uniqueIdentifier()), kept.get());
        QCOMPARE(project.jobEventForId(child->uniqueIdentifier()), child.get());
        QCOMPARE(project.jobEventForId(estimate->uniqueIdentifier()), estimate.get());
        QVERIFY(!project.jobEventForId(gone->uniqueIdentifier()));
        // And what changes after it.
        project.removeInJobEvents(estimate, 0);
        QVERIFY(!project.jobEventForId(estimate->uniqueIdentifier()));
    }

    // Events below a group's children are found as the children are, and go with them.
    void everyLevelIsInTheTable()
    {
        Project project;
        const JobEventPtr top = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        const JobEventPtr middle = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        const JobEventPtr leaf = flat(3);
        middle->insertInChildren(leaf, 0);
        top->insertInChildren(middle, 0);
        project.insertInJobEvents(top, 0);
        // This lookup fills the table before later is added, so the next insertion, two levels
        // down, has to reach a table already in use.
        QCOMPARE(project.jobEventForId(leaf->uniqueIdentifier()), leaf.get());
        const JobEventPtr later = flat(4);
        middle->insertInChildren(later, 1);
        QCOMPARE(project.jobEventForId(later->uniqueIdentifier()), later.get());

        project.removeInJobEvents(top, 0);
        // Taking out the top group has to clear the entries of each level below it, including the
        // event added after the first lookup.
        for (const JobEventPtr &event : {top, middle, leaf, later})
            QVERIFY(!project.jobEventForId(event->uniqueIdentifier()));
    }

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
        // The parent is the group that directly holds the event; an event at the top of the list
        // has none and gives null.
        QCOMPARE(project.parentForItem(child.get()), group.get());
        QVERIFY(!project.parentForItem(group.get()));
        QCOMPARE(project.identicalJobEvent(child.get()), child.get());
        // An event that isn't in the project gives null. The temporary pointer lives until the end
        // of the expression, so the raw pointer is valid during the call.
        QVERIFY(!project.identicalJobEvent(flat(1).get()));

        QTest::ignoreMessage(QtWarningMsg, "server: tried to insert nil event into dictionary");
        // A null event is logged and passed over; the checks below go on with the same two events.
        project.addJobEvent(nullptr);

        const JobEventPtr replacement = flat(9);
        // Sharing the identifier is the hard case: if the old event were taken out of the tables
        // after the new one was entered, the new entry would go with it.
        replacement->setUniqueIdentifier(group->uniqueIdentifier());
        project.replaceObjectInJobEventsAtIndex(1, replacement);
        QCOMPARE(project.jobEvents().at(1), replacement);
        QCOMPARE(project.jobEventForId(group->uniqueIdentifier()), replacement.get());
        QCOMPARE(JobEventGroup::jobEventForId(group->uniqueIdentifier()), replacement.get());
        // The replaced group's child is no longer found.
        QVERIFY(!project.jobEventForId(child->uniqueIdentifier()));

        m_clock.advanceSeconds(30);
        // Removing an event the project doesn't hold leaves the list alone but still stamps the
        // project as modified.
        project.removeInJobEvents(flat(4), 0);
        QCOMPARE(project.jobEvents().size(), 2);
        QCOMPARE(project.lastModifiedDate(), Now.addSecs(30));
    }

    void invoicedAndPaidStates_data()
    {
        QTest::addColumn<QList<JobEventPtr>>("events");
        QTest::addColumn<int>("invoiced");
        QTest::addColumn<int>("paid");
        // 1 means that all events have the state, 0 that none has, and -1 a mixture. Paid counts
        // as invoiced too, so two paid events give 1 and 1, while two invoiced groups give 1 and
        // 0. An empty project gives 0 for both.
        QTest::newRow("unbilled and paid") << QList<JobEventPtr>{flat(1, 0), flat(1, 1), flat(1, 1)} << -1 << -1;
        QTest::newRow("all paid") << QList<JobEventPtr>{flat(1, 1), flat(1, 1)} << 1 << 1;
        QTest::newRow("none") << QList<JobEventPtr>{} << 0 << 0;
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

    void settingStatesChangesTheEvents()
    {
        Project project;
        project.addJobEvents({flat(1, 0), flat(1, 1)});
        // Status 2 concerns the project alone: the unbilled event stays at 0.
        project.setProjectStatus(2);
        QCOMPARE(project.projectStatus(), 2);
        QCOMPARE(project.jobEvents().at(0)->jobEventPaid(), 0);

        // Invoiced is kept as paid by the events.
        project.setProjectStatus(Project::Settled);
        QCOMPARE(project.jobEvents().at(0)->jobEventPaid(), 1);
        // Takes the paid state from both events, also from the second, which was paid before the
        // project was settled.
        project.setProjectPaidStatus(0);
        QCOMPARE(project.jobEvents().at(0)->jobEventPaid(), 0);
        QCOMPARE(project.jobEvents().at(1)->jobEventPaid(), 0);
        project.setProjectPaidStatus(1);
        QCOMPARE(project.jobEvents().at(0)->jobEventPaid(), 1);
        QCOMPARE(project.projectPaidStatus(), 1);
    }

    void updateProjectStatus_data()
    {
        QTest::addColumn<QList<JobEventPtr>>("events");
        QTest::addColumn<int>("status");
        JobEventPtr free = flat(10, 0);
        free->setNonBillable(true);
        // The status becomes 1 when no billable event is left unbilled: the 10 is non-billable and
        // the 5 is paid. A project without events doesn't count as finished and gets 0.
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
        // Starting from Settled makes the rows that expect 0 depend on the recalculation. It has
        // to come before the events are added, as settling marks those already present as paid.
        project.setProjectStatus(Project::Settled);
        project.addJobEvents(events);
        project.updateProjectStatus();
        QCOMPARE(project.projectStatus(), status);
    }

    void totals()
    {
        Project project;
        JobEventPtr free = flat(70);
        free->setNonBillable(true);
        project.addJobEvents({flat(100), flat(50), payment(-30), free, flat(0), flat(-20)});
        // The discount is set after the events were added and still has to reach them, as the
        // totals below show.
        project.setProjectDiscountRate(10);
        project.setProjectDiscounted(1);
        // 100 and 50 less 10 percent make 135. The payment, the non-billable 70, the zero and the
        // negative amount are left out.
        QCOMPARE(project.projectEarnings(), 135.0);
        // Unbilled billable events, the payment among them; zero adds nothing.
        QCOMPARE(project.projectBalance(), (150.0 - 30.0 - 20.0) * 0.9);
        project.jobEvents().at(0)->setJobEventPaid(1);
        // With the 100 paid, 50 - 30 - 20 leaves nothing open. The paid 100 less 10 percent then
        // shows up as 90 in the next total.
        QCOMPARE(project.projectBalance(), (50.0 - 30.0 - 20.0) * 0.9);
        QCOMPARE(project.totalOfPaidJobEvents(), 90.0);

        project.setProjectDisplayCode(Project::EstimateList);
        project.addJobEvents({flat(200), payment(-50)});
        // The payment is left out of the estimate, and the project's 10 percent discount isn't
        // applied to it.
        QCOMPARE(project.projectEstimate(), 200.0);
    }

    // The totals read in one walk, on several threads for a large project, are each the
    // getter's to the last bit: the events' amounts summed in their order.
    void totalsInOneWalk_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("threaded");
        const char *const shapes[] = {"no events", "paid, unbilled, a payment, non-billable, discounted", "groups of mixed states, negative and zero earnings",
                                      "time and quantity carried, of the selected estimate", "time and quantity of the work list, an estimate beside it"};
        // Each shape gives two rows with the same events, so the threaded walk and the plain one
        // are held to the same getters.
        for (int shape = 0; shape < int(std::size(shapes)); ++shape) {
            QTest::addRow("%s, one thread", shapes[shape]) << shape << false;
            QTest::addRow("%s, several threads", shapes[shape]) << shape << true;
        }
    }

    void totalsInOneWalk()
    {
        QFETCH(int, shape);
        QFETCH(bool, threaded);
        if (threaded)
            EventThreads::threadFrom(2);
        // Runs on every way out, a failed check included, since the setting outlives this test and
        // would reach later ones.
        const auto restore = qScopeGuard([] { EventThreads::threadFrom(2000); });
        Project project;
        const auto timed = [](int hours, int minutes, double rate, int paid = JobEventGroup::Unbilled) {
            JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
            event->setJobEventRate(rate);
            event->setHours(hours);
            event->setMinutes(minutes);
            event->setJobEventPaid(paid);
            return event;
        };
        const auto counted = [](float quantity) {
            JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::QuantityType);
            event->setQuantity(quantity);
            event->setJobEventRate(3);
            return event;
        };
        // Amounts of many sizes, whose sum in another order differs in its last bits.
        const auto amount = [](int i) { return i % 3 == 0 ? 1e7 + i * 0.01 : 0.1 * (i % 7) + 0.03; };
        // Shape 0 has no case of its own and leaves the project empty.
        switch (shape) {
        case 1:
            // Six events in each of 300 rounds make 1800. Their sizes lie far apart, amount(3)
            // being 10000000.03 and amount(4) 0.43, and each addition rounds. Partial sums made
            // per thread and joined afterwards could therefore differ from the getter's result.
            for (int i = 0; i < 300; ++i) {
                JobEventPtr free = flat(amount(i));
                free->setNonBillable(true);
                project.addJobEvents({flat(amount(i + 1), JobEventGroup::Paid), flat(amount(i + 2)), payment(-amount(i + 3)), free, timed(1, 50, amount(i)),
                                      flat(amount(i + 4), JobEventGroup::Invoiced)});
            }
            project.setProjectDiscountRate(12.5);
            project.setProjectDiscounted(1);
            break;
        case 2:
            for (int i = 0; i < 300; ++i)
                project.addJobEvents({invoicedGroup(), flat(0), flat(-amount(i)), payment(-amount(i + 1), JobEventGroup::Paid)});
            break;
        case 3:
        case 4:
            // Shapes 3 and 4 fill both lists alike and differ in the one selected afterwards. The
            // minutes run past 59, with 40 and 35 in each round of estimates, so the time text has
            // to carry them into hours.
            for (int i = 0; i < 200; ++i) {
                project.addJobEvents({timed(2, 45, 30), counted(1.5f + float(i % 5) * 0.1f), timed(0, 50, 60, JobEventGroup::Paid)});
                project.setProjectDisplayCode(Project::EstimateList);
                project.addJobEvents({timed(3, 40, 10), timed(0, 35, 10), counted(2.25f + float(i % 3) * 0.01f)});
                // Back to the work list, or the next round's first three events would land among
                // the estimates.
                project.setProjectDisplayCode(Project::WorkList);
            }
            project.setEstimateSelected(shape == 3);
            break;
        }
        // Taken before the getters are called, so that the walk can't profit from a value they
        // remember, as projectBalance does for the comparisons.
        const Project::Totals totals = project.totals();
        const int hours = project.hours();
        const int minutes = project.minutes();
        // QCOMPARE accepts doubles that are nearly equal. Comparing the bit patterns demands full
        // equality and even tells 0.0 from -0.0.
        const auto bits = [](double value) { return std::bit_cast<quint64>(value); };
        QCOMPARE(totals.invoiced, project.projectInvoiced());
        QCOMPARE(totals.paidStatus, project.projectPaidStatus());
        QCOMPARE(bits(totals.earnings), bits(project.projectEarnings()));
        QCOMPARE(bits(totals.balance), bits(project.projectBalance()));
        QCOMPARE(totals.hours, hours);
        QCOMPARE(totals.minutes, minutes);
        QCOMPARE(std::bit_cast<quint32>(totals.quantity), std::bit_cast<quint32>(project.quantity()));
        QCOMPARE(totals.time, project.projectTime());
    }

    void retainerBalance_data()
    {
        QTest::addColumn<QList<double>>("retainers");
        QTest::addColumn<double>("billed");
        QTest::addColumn<double>("balance");
        // Paid work uses up the retainers: -500 + 200 leaves -300. With -500 + 600 the sum would
        // be 100, and the balance stops at 0.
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
        // Unbilled work doesn't draw on the retainers, so the 999 must change nothing.
        project.insertInJobEvents(flat(999, JobEventGroup::Unbilled), 1);
        for (double amount : std::as_const(retainers))
            project.insertInRetainerJobEvents(payment(amount), 0);
        QCOMPARE(project.retainerBalance(), balance);
        // The rows have at most one retainer, so the first is also the total.
        QCOMPARE(project.unInvoicedRetainerTotal(), retainers.isEmpty() ? 0.0 : retainers.first());
    }

    void previousBalance()
    {
        Project project;
        QCOMPARE(project.previousBalance(), 0.0);
        // The position isn't followed: 5 is accepted on an empty list, and 25 with position 0
        // still lands behind 10. The last entry is the previous balance, and an empty list gives
        // 0.
        project.insertInPreviousBalances(10, 5);
        project.insertInPreviousBalances(25, 0);
        QCOMPARE(project.previousBalance(), 25.0);
        QCOMPARE(project.previousBalances(), (QVariantList{10, 25}));
    }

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
        // A default-constructed QLocale takes the current default. That default belongs to the
        // whole process, so it is captured before the change and put back on every way out.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });
        Project project;
        JobEventPtr first = flat(1);
        first->setHours(1);
        first->setMinutes(45);
        JobEventPtr second = flat(1);
        second->setMinutes(30);
        project.addJobEvents({first, second});
        // A quantity of 0 adds no event, and the text then has no part in parentheses.
        if (quantity > 0) {
            JobEventPtr counted = JobEventFactory::jobEventByType(JobEventGroup::QuantityType);
            counted->setQuantity(quantity);
            project.insertInJobEvents(counted, 2);
        }
        // Hours and minutes are plain sums, 1 and 45 + 30 = 75. The text does the carrying: 1 h 75
        // min becomes 02:15.
        QCOMPARE(project.hours(), 1);
        QCOMPARE(project.minutes(), 75);
        QCOMPARE(project.projectTime(), text);
    }

    void retainersBecomePaymentsAtOnce()
    {
        Project project;
        project.insertInJobEvents(flat(100), 0);
        // Made as a flat event and not as a payment, so that the move has something to turn into a
        // PaymentJobEvent.
        const JobEventPtr retainer = flat(-400);
        retainer->setJobEventName(u"Retainer"_s);
        project.insertInRetainerJobEvents(retainer, 0);
        project.setProjectDisplayCode(Project::RetainerList);
        project.moveRetainerEventsToJobEvents();
        QCOMPARE(project.projectDisplayCode(), 0);
        QVERIFY(project.retainerJobEvents().isEmpty());
        QCOMPARE(project.jobEvents().size(), 2);
        // The moved event is a new object that takes over the identifier and name of the old one.
        // A pointer to the retainer kept from before the move no longer refers to the project's
        // event.
        const JobEventPtr moved = project.jobEvents().last();
        QVERIFY(dynamic_cast<PaymentJobEvent *>(moved.get()));
        QCOMPARE(moved->jobEventType(), 3);
        QCOMPARE(moved->uniqueIdentifier(), retainer->uniqueIdentifier());
        QCOMPARE(moved->jobEventName(), u"Retainer"_s);
        QCOMPARE(project.jobEventForId(moved->uniqueIdentifier()), moved.get());
        // Counted as a payment before any reload.
        QCOMPARE(project.projectEarnings(), 100.0);
        // This is 100 - 400: as a payment the 400 lowers the balance but not the earnings.
        QCOMPARE(project.projectBalance(), -300.0);
    }

    void timers()
    {
        RecordingClient client;
        Project project;
        project.setDelegate(&client);
        JobEventPtr timed = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        project.addJobEvents({timed, flat(10)});
        // With no event named, a project of two events starts nothing. Once the flat one is
        // removed, the same call starts the timed event that is left.
        project.startTimer(nullptr, u"ann"_s, u"1"_s);
        QVERIFY(!timed->timerRunning());

        project.removeInJobEvents(project.jobEvents().last(), 1);
        project.startTimer(nullptr, u"ann"_s, u"1"_s);
        QVERIFY(timed->timerRunning());
        QVERIFY(project.checkTimerRunning());
        QVERIFY(project.timerRunning());
        // The delegate has been told of the timer as well; it was set before the first start for
        // that reason.
        QVERIFY(!client.timerStates.isEmpty());
        project.stopAllTimers(nullptr);
        QVERIFY(!timed->timerRunning());
        QVERIFY(!project.checkTimerRunning());
    }

    void checkoutReachesEveryList()
    {
        Project project;
        // These inserts name their list, so they fill all three whatever the display code is.
        project.insertInJobEvents(flat(1), 0);
        project.insertInEstimateJobEvents(flat(1), 0);
        project.insertInRetainerJobEvents(payment(-1), 0);
        project.setCheckedout(true);
        QVERIFY(project.checkedout());
        for (const auto *list : {&project.jobEvents(), &project.estimateJobEvents(), &project.retainerJobEvents()})
            QVERIFY(list->first()->checkedout());
    }

    void sortingJobEventsSortsOneLevelOfChildren()
    {
        const auto names = [](const QList<JobEventPtr> &events) {
            QStringList list;
            for (const JobEventPtr &event : events)
                list.append(event->jobEventName());
            return list;
        };
        const auto isSorted = [](const QList<JobEventPtr> &events, JobEventGroup::Comparison comparison) {
            // Checks neighbours with the same comparison the sort is asked for, so the test
            // needn't know which way it runs. Equal neighbours pass, and a list of one or none
            // counts as sorted.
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
        // Y, Z, X is in neither rising nor falling order, so a sort of this second level in either
        // direction would show.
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
        // An empty key merely has to return; no order is compared after it.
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

        // The second to-do was inserted behind the first, so it can come to the front through the
        // sort alone: ascending puts priority 9 before priority 1.
        project.sortToDosWithKey(u"priorityImageAscending:"_s);
        QCOMPARE(project.toDos().first(), second);
        // An empty key leaves the order as it is.
        project.sortToDosWithKey(QString());
        QCOMPARE(project.toDos().first(), second);

        m_clock.advanceSeconds(10);
        // The position passed in isn't used: the to-do itself is looked for, and the message
        // carries its real position, which is 1 after the sort.
        project.removeInToDos(first, -1);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().value(ChangeNotifications::IndexUserInfoKey).toUInt(), 1u);
        QCOMPARE(project.toDos(), QList<ProjectToDoPtr>{second});
        QVERIFY(!project.toDoForId(first->uniqueIdentifier()));
        QVERIFY(!ProjectToDo::projectToDoWithId(first->uniqueIdentifier()));
        QCOMPARE(project.lastModifiedDate(), Now.addSecs(10));

        auto third = std::make_shared<ProjectToDo>();
        // Replacing swaps the list entry and enters the new to-do in the project's table, while
        // the old one can still be found there by its identifier.
        project.replaceObjectInToDosAtIndex(0, third);
        QCOMPARE(project.toDos(), QList<ProjectToDoPtr>{third});
        QCOMPARE(project.toDoForId(third->uniqueIdentifier()), third);
        QCOMPARE(project.toDoForId(second->uniqueIdentifier()), second);
    }

    void associatedFiles()
    {
        Project project;
        auto file = std::make_shared<AssociatedFile>();
        // Position 5 on an empty list is accepted, and the file becomes its first entry.
        project.insertInAssociatedFiles(file, 5);
        QCOMPARE(project.associatedFiles().size(), 1);
        QTest::ignoreMessage(QtWarningMsg, "sever: couldn't remove associated file");
        project.removeInAssociatedFiles(std::make_shared<AssociatedFile>(), 0);
        QCOMPARE(project.associatedFiles().size(), 1);
        auto same = std::make_shared<AssociatedFile>();
        // Files are matched by identifier and not by address or position: another object with the
        // same identifier, given with position 3, still removes the file.
        same->setUniqueIdentifier(file->uniqueIdentifier());
        project.removeInAssociatedFiles(same, 3);
        QVERIFY(project.associatedFiles().isEmpty());
    }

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
        // Without a group rate the answer is 55 and not the project's own 40, even though the
        // fixed rate is on.
        QCOMPARE(project->rateForConnectedUserInfo({}), QVariant(55.0));

        // A group replaces the project's own pricing: the fixed rate is switched off and the
        // project rate falls to 0. Setting it also writes the project's file, which is read back
        // below with no saving step between.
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

    void sortComparisons_data()
    {
        // An ascending comparison gives 1 when its first project is the smaller, the reverse of
        // the usual sign, so sorting with it puts larger values first.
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
        // 1 h 59 min against 2 h: the total minutes count, so the 59 can't outweigh the 0.
        QTest::newRow("time 119 against 120") << u"projectTime"_s << 1;
        QTest::newRow("estimate") << u"projectEstimate"_s << 1;
        // small has 10 still unbilled while large is fully paid, so here the first project holds
        // the larger value.
        QTest::newRow("balance") << u"projectBalance"_s << -1;
        QTest::newRow("earnings") << u"projectEarnings"_s << 1;
    }

    void sortComparisons()
    {
        QFETCH(QString, key);
        QFETCH(int, ascending);
        Project small;
        Project large;
        // By character code B comes before a, so the expected result holds when case is ignored.
        // The notes alpha and Beta do the same.
        small.setProjectName(u"a"_s);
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
            // Called for their effect and not their result: a comparison reads what the first
            // project last computed, so without these calls it would miss the events just
            // inserted.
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
        // Swapping the projects turns the sign, and comparing one with itself gives 0. A sort
        // relies on both to reach a consistent order.
        QCOMPARE(up(large, small), -ascending);
        QCOMPARE(up(small, small), 0);
    }

    void sortingProjectsByName()
    {
        auto a = std::make_shared<Project>();
        auto b = std::make_shared<Project>();
        a->setProjectName(u"a"_s);
        b->setProjectName(u"B"_s);
        QList<ProjectPtr> projects{a, b};
        // The ascending comparison gives 1 for a against B, so a goes behind B and the list turns
        // round.
        Project::sortProjects(projects, Project::comparisonNamed(u"projectNameAscending:"_s));
        QCOMPARE(projects, (QList<ProjectPtr>{b, a}));
        Project::sortProjects(projects, Project::comparisonNamed(u"projectNameDescending:"_s));
        QCOMPARE(projects, (QList<ProjectPtr>{a, b}));
    }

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
        // The quantity 0.6 is cut to 0 before it counts, so both sides come to 30 and compare as
        // equal.
        QCOMPARE(Project::comparisonNamed(u"projectTimeAscending:"_s)(left, right), 0);
    }

    void receiverComparesItsLastComputedBalance()
    {
        Project receiver;
        Project other;
        const JobEventPtr work = flat(100, 0);
        receiver.insertInJobEvents(work, 0);
        other.insertInJobEvents(flat(50, 0), 0);
        // Makes receiver remember 100. Marking the work as paid doesn't renew that value; the next
        // call of projectBalance does.
        receiver.projectBalance();
        work->setJobEventPaid(1);
        // Still compared as 100 against 50.
        QCOMPARE(Project::comparisonNamed(u"projectBalanceDescending:"_s)(receiver, other), 1);
        QCOMPARE(receiver.projectBalance(), 0.0);
        // Now it is 0 against 50. The test doesn't ask other for its balance, so the comparison
        // has to work out the second project's value itself.
        QCOMPARE(Project::comparisonNamed(u"projectBalanceDescending:"_s)(receiver, other), -1);
    }

    void documentIconDrawsOnACopy()
    {
        QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::white);
        // QImage shares its pixels until one of the copies is written to, so this costs little and
        // still holds the first state if icon were painted on.
        const QImage before = icon;
        Project project;
        project.setProjectNumber(u"88"_s);
        // Headless, nothing is drawn.
        QVERIFY(project.imageForFile(icon).isNull());
        PaintedPictures painter;
        const ScopedHook<PictureHooks> installed(painter);
        const QImage drawn = project.imageForFile(icon);
        QCOMPARE(icon, before);
        QCOMPARE(drawn.size(), icon.size());
        QVERIFY(drawn != icon);
    }

    void decimalBehavior()
    {
        const Project project;
        const DecimalBehavior behavior = project.decimalBehavior();
        // Ties at the third decimal go away from zero, 2.675 to 2.68 and -2.675 to -2.68. The
        // values are built from text because 2.675 has no exact binary form and would be no tie as
        // a double.
        QCOMPARE(Decimal::fromString(u"2.675"_s).multiply(Decimal::fromInt(1), behavior), Decimal::fromString(u"2.68"_s));
        QCOMPARE(Decimal::fromString(u"-2.675"_s).multiply(Decimal::fromInt(1), behavior), Decimal::fromString(u"-2.68"_s));
        // Dividing by zero under this behavior gives NaN instead of raising an error.
        QVERIFY(Decimal::fromInt(1).divide(Decimal::fromInt(0), behavior).isNaN());
    }

    void tabDelimitedLine()
    {
        Project project;
        project.setProjectName(u"Site"_s);
        project.setProjectNumber(u"7"_s);
        project.setProjectNotes(u"notes"_s);
        // The line break belongs to the last cell, so splitting at tabs leaves it on the notes.
        // The time cell of a project without events reads 00:00.
        const QStringList cells = project.tabDelimitedString().split(u'\t');
        QCOMPARE(cells.size(), 7);
        QCOMPARE(cells.at(2), u"Site"_s);
        QCOMPARE(cells.at(3), u"7"_s);
        QCOMPARE(cells.at(4), u"00:00"_s);
        QCOMPARE(cells.at(6), u"notes\n"_s);
    }
};

// QTEST_MAIN creates a GUI application, which drawing text on a QImage needs; the core application
// of QTEST_GUILESS_MAIN would not do.
QTEST_MAIN(TestProject)
#include "tst_project.moc"
