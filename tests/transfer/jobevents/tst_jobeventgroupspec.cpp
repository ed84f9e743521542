/*
 * Compares copies of job events with the stored events or archives they were made from: figures,
 * texts, tree links, timers and logs. jobEventSpec() makes a copy from a stored event,
 * JobEventSpecFactory reads one from an archive, and jobEventWithJobEventSpec() turns a copy into
 * a stored event again. FakeArchive supplies values, gaps and wrong types that the stored model
 * would not write. Some getters of a group store what they work out, so the order of calls matters
 * in several tests. The user defaults are shared by the tests and reset in init().
 */
#include "RecordingHooks.h"
#include "SpecTestSupport.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/FlatRateJobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/PaymentJobEvent.h"
#include "model/jobevents/QuantityJobEvent.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/Project.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/FlatRateJobEventSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/PaymentJobEventSpec.h"
#include "transfer/jobevents/QuantityJobEventSpec.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/jobevents/UserLogSpec.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The rate is for an hour: 1 hour 30 minutes at 60 earns 90.
std::shared_ptr<TimedJobEvent> timed(const QString &name, uint hours, uint minutes, double rate = 0)
{
    auto event = std::make_shared<TimedJobEvent>();
    event->setJobEventName(name);
    event->setHours(hours);
    event->setMinutes(minutes);
    event->setJobEventRate(rate);
    return event;
}

JobEventPtr group(const QString &name, const QList<JobEventPtr> &children)
{
    auto event = std::make_shared<JobEventGroup>();
    event->setJobEventName(name);
    // The index -1 puts a child behind those already there, so the children keep the order of the
    // list. Tests that ask for childAtIndex(1) depend on that.
    for (const JobEventPtr &child : children)
        event->insertInChildren(child, -1);
    return event;
}

// A copy decoded from an archive whose group and children hold exactly the values given.
JobEventGroupSpecPtr decodedGroup(const QVariantMap &values, const QList<QVariantMap> &children, const QString &childClass = u"JobEventSpec"_s)
{
    QVariantList archivedChildren;
    for (const QVariantMap &child : children)
        archivedChildren.append(QVariant::fromValue(ArchivablePtr(std::make_shared<FakeArchive>(childClass, child))));
    QVariantMap all = values;
    // Type and children are inserted after the caller's values and replace entries of the same
    // name. Type 5 is the group kind.
    all.insert(u"jobEventType"_s, 5);
    all.insert(u"children"_s, archivedChildren);
    return JobEventSpecFactory::initWithData(FakeArchive(u"JobEventGroupSpec"_s, all).data());
}

// Clears the text in the whole tree. Decoding does not restore it, so a copy that still held one
// would not give the same bytes after a round trip.
void clearTimeTexts(const JobEventGroupSpecPtr &event)
{
    // The plain store: the timed kind's own setter reads the text as a time.
    event->JobEventGroupSpec::setJobEventTime(QString());
    for (const JobEventGroupSpecPtr &child : event->children())
        clearTimeTexts(child);
}

// Whether some object of the archive is written with the key.
bool archiveHasKey(const QByteArray &data, const QString &key)
{
    const auto plist = PropertyList::fromData(data);
    // A keyed archive keeps its objects in one flat list, so a key is found here however deep its
    // object sits in the tree. Data that is no property list gives an empty list and the answer
    // false.
    const QVariantList objects = plist ? plist->toMap().value(u"$objects"_s).toList() : QVariantList();
    return std::any_of(objects.cbegin(), objects.cend(), [&key](const QVariant &o) { return o.toMap().contains(key); });
}

// Notes each timer state it is told and answers the running question from the copy it watches.
// With nothing watched the answer is false.
class RecordingDelegate : public JobEventSpecDelegate
{
public:
    bool checkTimerRunning() const override { return watched && watched->timerRunning(); }
    void setTimerRunning(bool running) override { states.append(running); }
    JobEventGroupSpecPtr watched;
    QList<bool> states;
};

} // namespace

class TestJobEventGroupSpec : public QObject
{
    Q_OBJECT

private:
    // newGroupCopy() compares a fresh start date with kNow exactly, which a moving clock would not
    // allow.
    TestClock m_time;

private Q_SLOTS:
    // QtTest calls this before each test function and each data row. The expected texts, such as
    // $80.00 and 3/2/09, need the US locale, and groupTimeText() and groupSums() leave their
    // defaults set, which would change the sums and texts of later tests.
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Defaults::standard().removeObjectForKey(u"compoundTaxes"_s);
        Defaults::standard().removeObjectForKey(u"showTimeInDecimal"_s);
    }

    void newGroupCopy()
    {
        const JobEventGroupSpec a;
        const JobEventGroupSpec b;
        QCOMPARE(a.jobEventName(), u"Untitled"_s);
        QCOMPARE(a.jobEventType(), 5u);
        QCOMPARE(a.iCalEventType(), 1);
        QCOMPARE(a.jobEventStartDate(), kNow);
        QVERIFY(a.children().isEmpty());
        // The length of a UUID written with hyphens and without braces.
        QCOMPARE(a.uniqueIdentifier().size(), 36);
        QVERIFY(a.uniqueIdentifier() != b.uniqueIdentifier());
    }

    void groupWithoutChildren()
    {
        // The archive puts 42 into the rate field. The getter averages the children and answers 0
        // for none of them, without dividing by zero and without storing the 0, so the rate text,
        // made from the field, still shows $42.00.
        const auto empty = decodedGroup({{u"jobEventRate"_s, 42.0}}, {});
        QVERIFY(empty);
        QCOMPARE(empty->jobEventEarnings(), 0.0);
        QCOMPARE(empty->markupAmount(), 0.0);
        QCOMPARE(empty->earningsFromTaxes1(), 0.0);
        QCOMPARE(empty->earningsFromTaxes2(), 0.0);
        QCOMPARE(empty->jobEventBalance(), 0.0);
        QCOMPARE(empty->tax1(), 0.0f);
        QCOMPARE(empty->tax2(), 0.0f);
        QCOMPARE(empty->taxable(), 0u);
        QCOMPARE(empty->quantity(), 0.0f);
        QCOMPARE(empty->jobEventRate(), 0.0);
        QCOMPARE(empty->jobEventRateString(), u"$42.00"_s); // the field stays
        empty->refreshJobEventPaid();
        QCOMPARE(empty->jobEventPaid(), 0);
        QCOMPARE(empty->jobEventTime(), u"00:00"_s);
    }

    void groupTimeText_data()
    {
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<float>("quantity");
        QTest::addColumn<QString>("text");
        // The children last 50 and 20 minutes. The 70 minutes read 01:10 as a clock and 70 / 60 =
        // 1.17 as a decimal.
        QTest::newRow("clock") << false << 0.0f << u"01:10"_s;
        QTest::newRow("decimal") << true << 0.0f << u"1.17"_s;
        QTest::newRow("clock with quantity") << false << 2.5f << u"(2.5) 01:10"_s;
        QTest::newRow("decimal with quantity") << true << 2.5f << u"(2.5) 1.17"_s;
    }

    void groupTimeText()
    {
        QFETCH(bool, decimal);
        QFETCH(float, quantity);
        QFETCH(QString, text);
        Defaults::standard().setValue(u"showTimeInDecimal"_s, decimal);
        // A quantity event adds its quantity but no time. With a sum of 0 the part in brackets is
        // left out of the text.
        auto units = std::make_shared<QuantityJobEvent>();
        units->setQuantity(quantity);
        const auto copy = jobEventSpec(*group(u"G"_s, {timed(u"a"_s, 0, 50), timed(u"b"_s, 0, 20), units}));
        QCOMPARE(copy->jobEventTime(), text);
        // Reading by key has to give the same built text as the getter, not the plain field.
        QCOMPARE(copy->valueForKey(u"jobEventTime"_s).toString(), text);
        QCOMPARE(copy->minutes(), 70u); // the sums carry nothing
        QCOMPARE(copy->hours(), 0u);
    }

    void groupSums()
    {
        // 1 hour at 100 earns 100, with taxes of 10 and 5 on top.
        auto taxed = timed(u"taxed"_s, 1, 0, 100);
        taxed->setTaxable(1);
        taxed->setTax1(10);
        taxed->setTax2(5);
        // Half an hour at 60 earns 30, and the markup of 10 per cent adds 3. This child is paid
        // and carries no tax.
        auto plain = timed(u"plain"_s, 0, 30, 60);
        plain->setJobEventPaid(1);
        plain->setMarkup(1);
        plain->setMarkupRate(10);
        const auto copy = jobEventSpec(*group(u"G"_s, {taxed, plain}));
        // A child's earnings already hold its markup: 100 + 30 + 3 = 133. The combined getter two
        // lines on adds the markup sum of 3 to that and gives 136.
        QCOMPARE(copy->jobEventEarnings(), 133.0);
        QCOMPARE(copy->markupAmount(), 3.0);
        QCOMPARE(copy->jobEventEarningsPlusmarkupAmount(), 136.0);
        QCOMPARE(copy->tax1(), 5.0f); // the untaxed child counts in the divisor
        QCOMPARE(copy->tax2(), 2.5f);
        QCOMPARE(copy->taxable(), 1u);
        // The children's own taxes are added up: 10 per cent of 100 and nothing for the other
        // child. The group's average of 5 per cent on 133 would give 6.65 instead.
        QCOMPARE(copy->earningsFromTaxes1(), 10.0);
        QCOMPARE(copy->earningsFromTaxes2(), 5.0);
        // 133 + 10 + 5.
        QCOMPARE(copy->jobEventEarningsPlusTax(), 148.0);
        // The open child counts with its earnings of 100, without its taxes of 15.
        QCOMPARE(copy->jobEventBalance(), 100.0); // the paid child is settled
        // The plain average of 100 and 60, not weighted by time.
        QCOMPARE(copy->jobEventRate(), 80.0);
        QCOMPARE(copy->jobEventRateString(), u"$80.00"_s); // stored back into the field

        Defaults::standard().setValue(u"compoundTaxes"_s, 1);
        // With compound taxes the second tax is taken on the earnings plus the first tax: 5 per
        // cent of 100 + 10 is 5.5. The copy is the same one as before, so the setting is read on
        // each call and not kept from the first.
        QCOMPARE(copy->earningsFromTaxes2(), 5.5);
        QCOMPARE(copy->earningsFromCompoundedTaxes2(), 5.5);
    }

    void groupPaidState_data()
    {
        QTest::addColumn<QList<int>>("children");
        QTest::addColumn<int>("state");
        // The states are 0 for unbilled, 1 for paid and -1 for invoiced. Children that agree pass
        // on their state. An invoiced child beside another leaves the state to the other one,
        // while unbilled beside paid gives -1.
        QTest::newRow("unbilled and paid") << QList<int>{0, 1} << -1;
        QTest::newRow("unbilled and invoiced") << QList<int>{0, -1} << 0;
        QTest::newRow("paid and invoiced") << QList<int>{1, -1} << 1;
        QTest::newRow("all invoiced") << QList<int>{-1, -1} << -1;
        QTest::newRow("all paid") << QList<int>{1, 1} << 1;
    }

    void groupPaidState()
    {
        QFETCH(QList<int>, children);
        QFETCH(int, state);
        // The states come from an archive because the stored model turns invoiced into paid, so
        // stored events could not supply the -1 rows.
        QList<QVariantMap> archived;
        for (int paid : children)
            archived.append({{u"jobEventPaid"_s, paid}});
        const auto copy = decodedGroup({}, archived);
        QCOMPARE(copy->children().size(), children.size());
        // Only a child in state 0 counts as uninvoiced; a paid one does not.
        QCOMPARE(copy->containsUninvoicedChildren(), children.contains(0));
        copy->refreshJobEventPaid();
        QCOMPARE(copy->jobEventPaid(), state);
    }

    void paidStateTravelsAsUnsigned()
    {
        // Another writer may send invoiced as the unsigned number with all bits set.
        const auto copy = decodedGroup({}, {{{u"jobEventPaid"_s, qint64(0xFFFFFFFF)}}});
        // 0xFFFFFFFF is 4294967295, too large for a signed 32-bit number; the same bits read as
        // signed are -1.
        QCOMPARE(copy->childAtIndex(0)->jobEventPaid(), -1);
    }

    void dictionaryOfALeaf()
    {
        const auto copy = JobEventSpecFactory::initWithData(FakeArchive(u"TimedJobEventSpec"_s,
                                                                        {{u"jobEventName"_s, u"Design"_s},
                                                                         {u"jobEventNotes"_s, u"first draft"_s},
                                                                         {u"uniqueIdentifier"_s, u"E-1"_s},
                                                                         {u"hours"_s, 2},
                                                                         {u"minutes"_s, 30},
                                                                         {u"seconds"_s, 15},
                                                                         {u"quantity"_s, 2.5}})
                                                                .data());
        const QVariantMap d = copy->dictionary();
        QCOMPARE(d.value(u"hours"_s).toLongLong(), 2);
        QCOMPARE(d.value(u"minutes"_s).toLongLong(), 30);
        QCOMPARE(d.value(u"seconds"_s).toLongLong(), 15);
        QCOMPARE(d.value(u"quantity"_s).toFloat(), 2.5f);
        // The archive names no type, and 0 is the timed kind.
        QCOMPARE(d.value(u"jobEventType"_s).toLongLong(), 0);
        QCOMPARE(d.value(u"jobEventName"_s).toString(), u"Design"_s);
        QCOMPARE(d.value(u"jobEventNotes"_s).toString(), u"first draft"_s);
        QCOMPARE(d.value(u"uniqueIdentifier"_s).toString(), u"E-1"_s);
        QCOMPARE(d.value(u"children"_s).toList(), QVariantList());
        // Neither key was in the archive: the dictionary has an entry for them all the same, so a
        // reader finds the key even when no value was sent.
        QVERIFY(d.contains(u"tax1"_s) && d.contains(u"taxable"_s));
        QVERIFY(!d.contains(u"jobEventContact"_s));
    }

    void flattenChildren()
    {
        const auto copy = jobEventSpec(*group(u"G"_s, {timed(u"a"_s, 0, 1), timed(u"b"_s, 0, 1)}));
        const auto c = jobEventSpec(*timed(u"c"_s, 0, 1));
        QStringList names;
        // A group comes after its children and stays in the list itself; an event without children
        // is passed on as it is.
        for (const auto &event : JobEventGroupSpec::flattenChildrenEventsInEvents({copy, c}))
            names.append(event->jobEventName());
        QCOMPARE(names, (QStringList{u"a"_s, u"b"_s, u"G"_s, u"c"_s}));
    }

    void copiesOfEachKind_data()
    {
        QTest::addColumn<JobEventPtr>("stored");
        QTest::addColumn<QString>("className");
        QTest::addColumn<uint>("type");

        // Markup and discount are both switched on, so that stored event and copy are compared
        // with the two adjustments in play together.
        auto flat = std::make_shared<FlatRateJobEvent>();
        flat->setJobEventRate(100);
        flat->setMarkup(1);
        flat->setMarkupRate(15);
        flat->setDiscounted(1);
        flat->setDiscountRate(10);
        QTest::newRow("flat rate") << JobEventPtr(flat) << u"FlatRateJobEventSpec"_s << 1u;
        auto payment = std::make_shared<PaymentJobEvent>();
        payment->setJobEventRate(200);
        payment->setMarkup(1);
        payment->setMarkupRate(10);
        QTest::newRow("payment") << JobEventPtr(payment) << u"PaymentJobEventSpec"_s << 3u;
        auto units = std::make_shared<QuantityJobEvent>();
        // A rate of 19.99 with 10 per cent markup does not come out in whole cents, so both sides
        // must also agree on what happens to the fraction.
        units->setQuantity(3);
        units->setJobEventRate(19.99);
        units->setMarkup(1);
        units->setMarkupRate(10);
        QTest::newRow("quantity") << JobEventPtr(units) << u"QuantityJobEventSpec"_s << 2u;
        QTest::newRow("mileage") << JobEventFactory::jobEventByType(6) << u"MileageJobEventSpec"_s << 6u;
        QTest::newRow("timed") << JobEventPtr(timed(u"t"_s, 1, 30, 60)) << u"TimedJobEventSpec"_s << 0u;
        QTest::newRow("group") << group(u"G"_s, {timed(u"t"_s, 1, 30, 60)}) << u"JobEventGroupSpec"_s << 5u;
    }

    void copiesOfEachKind()
    {
        QFETCH(JobEventPtr, stored);
        QFETCH(QString, className);
        QFETCH(uint, type);
        const auto copy = jobEventSpec(*stored);
        QCOMPARE(copy->archiveClassName(), className);
        QCOMPARE(copy->jobEventType(), type);
        QCOMPARE(copy->uniqueIdentifier(), stored->uniqueIdentifier());
        // A copy answers the stored event's figures, built here or read from its archive.
        QCOMPARE(copy->jobEventEarnings(), stored->jobEventEarnings());
        QCOMPARE(copy->copy()->jobEventEarnings(), stored->jobEventEarnings());
    }

    void storedEventsFromCopies()
    {
        auto call = timed(u"call"_s, 1, 5, 80);
        call->setTaxable(1);
        call->setTax1(7.5f);
        call->setSeconds(20);
        call->insertInUserLog(std::make_shared<UserLog>(), 0);
        call->setOccurrenceDate(kNow);
        auto flat = std::make_shared<FlatRateJobEvent>();
        flat->setJobEventRate(100);
        flat->setMarkup(1);
        flat->setMarkupRate(15);
        auto payment = std::make_shared<PaymentJobEvent>();
        // A negative amount, to see that the sign survives both conversions.
        payment->setJobEventRate(-200);
        payment->setJobEventPaid(1);
        auto units = std::make_shared<QuantityJobEvent>();
        units->setQuantity(2.5f);
        units->setJobEventRate(40);
        units->setNonBillable(true);
        const JobEventPtr stored = group(u"G"_s, {call, flat, payment, units});
        stored->setExpanded(true);

        // The interface sends a copy for insertion; the data service makes it stored again.
        const auto sent = JobEventSpecFactory::initWithData(jobEventSpec(*stored)->data());
        const JobEventPtr rebuilt = jobEventWithJobEventSpec(*sent);
        QVERIFY(rebuilt);
        // The dictionary compared below describes values, not the C++ class, so the class is
        // checked on its own: a plain event with the right type number would not do.
        QVERIFY(dynamic_cast<FlatRateJobEvent *>(rebuilt->childAtIndex(1).get()));
        // Each child keeps its own flags; a group's rate is an average its getter makes anew.
        QVariantMap expected = stored->dictionary();
        QVariantMap actual = rebuilt->dictionary();
        // take() removes the rate while reading it and the next line drops it from the other side,
        // so neither dictionary holds it when they are compared.
        QCOMPARE(actual.take(u"jobEventRate"_s).toDouble(), rebuilt->jobEventRate());
        expected.remove(u"jobEventRate"_s);
        QCOMPARE(actual, expected);
        // Equal fields are not enough: the rebuilt tree has to work out the same money from them.
        QCOMPARE(rebuilt->jobEventEarnings(), stored->jobEventEarnings());
        QCOMPARE(rebuilt->childAtIndex(0)->userLog().size(), 1);
        QCOMPARE(rebuilt->childAtIndex(0)->userLog().first()->userId(), QString()); // copies carry no connection

        // The stored model keeps invoiced events as paid.
        const auto invoiced = JobEventSpecFactory::initWithData(FakeArchive(u"TimedJobEventSpec"_s, {{u"jobEventPaid"_s, -1}}).data());
        QCOMPARE(jobEventWithJobEventSpec(*invoiced)->jobEventPaid(), 1);
        // The archive itself is readable and gives a copy. Only the step to a stored event refuses
        // type 4, with this warning and a null result.
        QTest::ignoreMessage(QtWarningMsg, "a job event copy of type 4 names no kind");
        QVERIFY(!jobEventWithJobEventSpec(*JobEventSpecFactory::initWithData(FakeArchive(u"JobEventSpec"_s, {{u"jobEventType"_s, 4}}).data())));
    }

    void copiesOfListsAndLogs()
    {
        auto call = timed(u"call"_s, 1, 5, 80);
        auto flat = std::make_shared<FlatRateJobEvent>();
        flat->setJobEventName(u"fee"_s);
        const QList<JobEventPtr> stored{call, group(u"G"_s, {timed(u"inner"_s, 0, 10)}), flat};
        const QList<JobEventGroupSpecPtr> copies = jobEventSpecsForJobEvents(stored);
        // The list holds four events in all, but inner stays inside its group, so there is one
        // copy for each top entry and in the same order.
        QCOMPARE(copies.size(), 3);
        for (qsizetype i = 0; i < copies.size(); ++i) {
            QCOMPARE(copies.at(i)->uniqueIdentifier(), stored.at(i)->uniqueIdentifier());
            // QCOMPARE wants both sides of one type, hence the cast.
            QCOMPARE(copies.at(i)->jobEventType(), uint(stored.at(i)->jobEventType()));
        }
        QCOMPARE(copies.at(1)->children().size(), 1);
        QVERIFY(jobEventSpecsForJobEvents({}).isEmpty());

        const UserLogPtr started = UserLog::initWithTimerStarted();
        started->setUser(u"ann"_s);
        started->setUserLogDate(kNow);
        const UserLogPtr stopped = UserLog::initWithTimerStopped();
        stopped->setUser(u"bob"_s);
        stopped->setUserLogDate(kNow.addSecs(600));
        // The position is given with each entry, and the copies must come in that order.
        call->insertInUserLog(started, 0);
        call->insertInUserLog(stopped, 1);
        const QList<UserLogSpecPtr> log = userLogSpecs(*call);
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0)->user(), u"ann"_s);
        QCOMPARE(log.at(0)->timerAction(), started->timerAction());
        QCOMPARE(log.at(1)->user(), u"bob"_s);
        QCOMPARE(log.at(1)->userLogDate(), kNow.addSecs(600));
        QVERIFY(log.at(0)->timerAction() != log.at(1)->timerAction());
        // New copies each time: changing the stored log later leaves them as they were.
        call->removeInUserLog(stopped, 1);
        QCOMPARE(log.size(), 2);
        QCOMPARE(userLogSpecs(*call).size(), 1);
    }

    void archiveRoundTrip()
    {
        auto child = timed(u"call"_s, 1, 5, 80);
        child->setJobEventContact(u"Ann"_s);
        child->setTaxable(1);
        child->setTax1(7.5f);
        child->setICalEventType(0);
        child->setCalEventID(u"cal-1"_s);
        child->setRecurrenceJobEventIds({u"r1"_s, u"r2"_s});
        child->insertInUserLog(std::make_shared<UserLog>(), 0);
        child->setOccurrenceDate(kNow);
        auto units = std::make_shared<QuantityJobEvent>();
        units->setQuantity(2.5f);
        units->setNonBillable(true);
        const JobEventPtr stored = group(u"G"_s, {child, units});
        stored->setExpanded(true);

        const auto original = jobEventSpec(*stored);
        clearTimeTexts(original); // written, never read back
        const QByteArray data = original->data();
        // The property iCalEventType is archived under a different name, iCalJobEventType. A
        // writer using the property's name would produce archives in which readers do not find the
        // value.
        QVERIFY(archiveHasKey(data, u"iCalJobEventType"_s));
        QVERIFY(!archiveHasKey(data, u"iCalEventType"_s));

        const auto decoded = JobEventSpecFactory::initWithData(data);
        QVERIFY(decoded);
        // Comparing bytes covers the fields not checked one by one below: a value that is written
        // but lost or changed in reading makes the second archive differ.
        QCOMPARE(decoded->data(), data);
        QCOMPARE(decoded->children().size(), 2);
        QCOMPARE(decoded->childAtIndex(0)->jobEventName(), u"call"_s);
        QCOMPARE(decoded->childAtIndex(1)->archiveClassName(), u"QuantityJobEventSpec"_s);
        // The links to the parent must be set again in reading, and to the decoded group itself.
        for (const auto &c : decoded->children())
            QCOMPARE(c->parent(), decoded);
        // 0 was chosen because a new copy starts with 1, so the value must have come through the
        // archive.
        QCOMPARE(decoded->childAtIndex(0)->iCalEventType(), 0);
        QCOMPARE(decoded->childAtIndex(0)->userLog().size(), 1);
        QCOMPARE(decoded->childAtIndex(0)->occurrenceDate(), kNow);
        // Dates are handed out in local time after decoding, which the day shown in texts depends
        // on.
        QVERIFY(decoded->childAtIndex(0)->jobEventStartDate().timeSpec() == Qt::LocalTime);
    }

    void copyIsDeepAndDetached()
    {
        const auto original = jobEventSpec(*group(u"G"_s, {timed(u"a"_s, 0, 1)}));
        // Gives the original a parent. Without one, the check that the copy has none would prove
        // nothing.
        auto holder = std::make_shared<JobEventGroupSpec>();
        holder->insertInChildren(original, 0);
        const auto copy = original->copy();
        QVERIFY(copy != original);
        QVERIFY(!copy->parent());
        // The children are copied too, and their parent is the new group, so changing the one tree
        // leaves the other as it was.
        QVERIFY(copy->childAtIndex(0) != original->childAtIndex(0));
        QCOMPARE(copy->childAtIndex(0)->parent(), copy);
    }

    // The calendar changes a stored rule in place; a copy taken before, which may be
    // encoded on another thread meanwhile, keeps the rule as it was.
    void copyOwnsItsRepeatRules()
    {
        const auto stored = timed(u"Weekly"_s, 0, 1);
        auto rule = std::make_shared<RecurrenceEvent>();
        rule->setFrequency(u"weekly"_s);
        rule->setCount(4);
        stored->setRecurrences({rule});
        // The copy has to be taken between the first values and the changes below; taken later it
        // would hold daily and 9 anyway.
        const auto copy = jobEventSpec(*stored);
        rule->setFrequency(u"daily"_s);
        rule->setCount(9);
        QCOMPARE(copy->recurrences().size(), 1);
        const auto kept = std::dynamic_pointer_cast<RecurrenceEvent>(copy->recurrences().constFirst());
        QVERIFY(kept);
        QCOMPARE(kept->frequency(), u"weekly"_s);
        QCOMPARE(kept->count(), 4);
        // The copied rule is another object but keeps its identifier, so it can still be matched
        // with the stored rule.
        QCOMPARE(kept->uniqueIdentifier(), rule->uniqueIdentifier());
    }

    void decodedCopyRebuildsItsTimeText()
    {
        const auto stored = group(u"G"_s, {timed(u"a"_s, 1, 15)});
        const auto decoded = JobEventSpecFactory::initWithData(jobEventSpec(*stored)->data());
        // The decoded copy has no text of its own to write, so jobEventTime() must build 01:15
        // from the child's hour and minutes.
        QVERIFY(!archiveHasKey(decoded->data(), u"jobEventTime"_s));
        QCOMPARE(decoded->jobEventTime(), u"01:15"_s);
    }

    void unreadableArchives()
    {
        // A stored event's archive is no copy, and a copy's child must be a job event.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a job event copy:.*not allowed"_s));
        QVERIFY(!JobEventSpecFactory::initWithData(timed(u"a"_s, 0, 1)->data()));
        // UserLogSpec is a copy class too; what is refused here is its place among the children.
        const QVariantList foreignChild{QVariant::fromValue(ArchivablePtr(std::make_shared<FakeArchive>(u"UserLogSpec"_s, QVariantMap())))};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a job event copy:.*"_s));
        QVERIFY(!JobEventSpecFactory::initWithData(FakeArchive(u"JobEventGroupSpec"_s, {{u"children"_s, foreignChild}}).data()));
        // The warning has to name the key at fault. Text in a number field refuses the archive and
        // is not read as 0.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a job event copy:.*hours.*"_s));
        QVERIFY(!JobEventSpecFactory::initWithData(FakeArchive(u"TimedJobEventSpec"_s, {{u"hours"_s, u"ten"_s}}).data()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a job event copy:.*"_s));
        QVERIFY(!JobEventSpecFactory::initWithData("garbage"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a list of job event copies:.*"_s));
        // A single event is no list. The list reader answers an empty list where the single reader
        // answers null, so a caller cannot tell refused data from a list without events.
        QVERIFY(JobEventSpecFactory::jobEventsWithData(timed(u"a"_s, 0, 1)->data()).isEmpty());
    }

    void missingKeysLeaveEmptyValues()
    {
        // Decoding must not fill gaps with the values a new copy gets. A made-up identifier, the
        // name Untitled or the current time would look like data that had been sent.
        const auto bare = JobEventSpecFactory::initWithData(FakeArchive(u"TimedJobEventSpec"_s, {}).data());
        QVERIFY(bare);
        QVERIFY(bare->uniqueIdentifier().isNull());
        QVERIFY(bare->jobEventName().isNull());
        QVERIFY(!bare->jobEventStartDate().isValid());
        QVERIFY(bare->children().isEmpty());
        QVERIFY(bare->userLog().isEmpty());
        QCOMPARE(bare->jobEventEarnings(), 0.0);
    }

    void listsOfCopies()
    {
        const QList<JobEventGroupSpecPtr> events{jobEventSpec(*timed(u"a"_s, 0, 1)), jobEventSpec(*group(u"G"_s, {}))};
        const auto read = JobEventSpecFactory::jobEventsWithData(JobEventSpecFactory::dataWithJobEvents(events));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(1)->jobEventName(), u"G"_s);
        // No data at all also reads as a list without events.
        QVERIFY(JobEventSpecFactory::jobEventsWithData(QByteArray()).isEmpty());
    }

    void treeReferences()
    {
        const auto copy = jobEventSpec(*group(u"G"_s, {group(u"H"_s, {timed(u"a"_s, 0, 1)})}));
        const auto inner = copy->childAtIndex(0);
        const auto leaf = inner->childAtIndex(0);
        QVERIFY(leaf->isDescendantOfGroup(copy.get()));
        // An event counts as its own descendant.
        QVERIFY(leaf->isDescendantOfGroup(leaf.get()));
        QVERIFY(!copy->isDescendantOfGroup(leaf.get()));
        // One match in the list is enough. The opposite case below asks for inner under its own
        // child, which is false.
        QVERIFY(leaf->isDescendantOfGroupInArray({leaf, copy}));
        QVERIFY(!inner->isDescendantOfGroupInArray({leaf}));

        copy->setCheckedout(true);
        // The state is set on the top group and asked two levels down, so one call on a group
        // covers its whole tree.
        QVERIFY(leaf->checkedout());

        inner->replaceObjectInChildrenAtIndex(0, jobEventSpec(*timed(u"b"_s, 0, 1)));
        // The leaf that was taken out still names inner as its parent, and the new child names
        // none. A caller that needs the link after a replacement has to set it itself.
        QCOMPARE(leaf->parent(), inner); // replacement sets no back-references
        QCOMPARE(inner->childAtIndex(0)->parent(), nullptr);
    }

    void timerStateFollowsTheChildren()
    {
        const auto copy = jobEventSpec(*group(u"G"_s, {timed(u"a"_s, 0, 1), timed(u"b"_s, 0, 1)}));
        auto recorder = std::make_shared<RecordingDelegate>();
        // Lets the group's question go through the delegate and come back to the copy, once the
        // delegate is set further down.
        recorder->watched = copy;
        const auto child = copy->childAtIndex(1);
        QVERIFY(!copy->timerRunning());
        // No delegate is set yet, so the group finds the running timer through its children.
        child->setTimerRunning(true);
        QVERIFY(copy->timerRunning());
        QVERIFY(copy->checkTimerRunning());

        // The delegate set on the group reaches every child, which then tells it directly.
        copy->setDelegate(recorder);
        child->setTimerRunning(false);
        // One entry only: the child tells the delegate, and the group does not report the same
        // change again.
        QCOMPARE(recorder->states, QList<bool>{false});
        // A group has no timer of its own, although timerRunning() answers true for it while a
        // child's timer runs.
        QVERIFY(copy->canHaveTimer() == false && child->canHaveTimer());
    }

    void groupsRunNoTimer()
    {
        RecordingInterface interface;
        {
            // The interface is declared outside this block, so it outlives the hook and its
            // recorded calls can be read after the hook is gone.
            const ScopedHook<InterfaceHooks> installed(interface);
            const auto empty = jobEventSpec(*group(u"G"_s, {}));
            empty->stopAllTimers(nullptr); // without children it tries its own, which a group has not
            empty->startTimer(nullptr);
        }
        // One call each from stopAllTimers() and startTimer(): both end up asking the interface
        // for the sheet.
        QCOMPARE(interface.calls.count(u"timerSheet"_s), 2);
    }

    void textsAndTransaction()
    {
        auto event = timed(u"Design"_s, 1, 30, 60);
        event->setJobEventNotes(u"logo"_s);
        event->setJobEventStartDate(QDateTime(QDate(2009, 3, 2), QTime(9, 0), Qt::LocalTime));
        const auto copy = jobEventSpec(*event);
        // The cells are start day, name, rate, time, earnings and notes, closed by a line break. A
        // timed copy shows seconds, unlike a group, and 1.5 hours at 60 make $90.00.
        QCOMPARE(copy->tabDelimitedString(), u"3/2/09\tDesign\t$60.00\t01:30:00\t$90.00\tlogo\n"_s);
        QCOMPARE(copy->jobEventStartDateAsString(), u"3/2/09"_s);
        QCOMPARE(copy->timeUnitsName(), u"Time"_s);

        const QVariantMap transaction = copy->notificationDictionary();
        // Earnings are sent with the sign turned: 90 earned goes out as -90.
        QCOMPARE(transaction.value(u"DNtransactionAmount"_s).value<Decimal>(), Decimal::fromString(u"-90"_s));
        QCOMPARE(transaction.value(u"DNTransactionName"_s).toString(), u"Design"_s);
        QCOMPARE(transaction.value(u"DNtransactionMemo"_s).toString(), u"logo"_s);
        QCOMPARE(transaction.value(u"DNtransactionDate"_s).toDateTime(), event->jobEventStartDate());

        const auto bare = JobEventSpecFactory::initWithData(FakeArchive(u"JobEventGroupSpec"_s, {}).data());
        // Empty values get no entry, so a receiver must be ready for a missing name, memo or date.
        // The amount is there even when nothing was earned.
        QCOMPARE(bare->notificationDictionary().keys(), QStringList{u"DNtransactionAmount"_s});
    }

    // The finance application gets the amount exact to the cent, however large.
    void transactionAmountIsExact_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<uint>("minutes");
        QTest::addColumn<QString>("amount");
        // Written with six significant digits, a common default when a double becomes text,
        // 100000.01 would turn into 100000 and lose the cent.
        QTest::newRow("above 100,000") << 100000.01 << 60u << u"-100000.01"_s;
        QTest::newRow("millions") << 1234567.89 << 60u << u"-1234567.89"_s;
        // 100 * 20 / 60 is 33.333..., which must be rounded to the cent before it is sent.
        QTest::newRow("a third of an hour") << 100.0 << 20u << u"-33.33"_s;
        QTest::newRow("nothing earned") << 0.0 << 60u << u"0"_s;
    }

    void transactionAmountIsExact()
    {
        QFETCH(double, rate);
        QFETCH(uint, minutes);
        QFETCH(QString, amount);
        const auto copy = jobEventSpec(*timed(u"Audit"_s, minutes / 60, minutes % 60, rate));
        const QVariant sent = copy->notificationDictionary().value(u"DNtransactionAmount"_s);
        // The type is checked first because value() gives a default Decimal for a content it
        // cannot convert, which would hide a wrong type in the row that expects 0.
        QCOMPARE(sent.userType(), qMetaTypeId<Decimal>());
        QCOMPARE(sent.value<Decimal>(), Decimal::fromString(amount));
    }

    void tabRowsQuoteTheirCells_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("nameCell");
        QTest::addColumn<QString>("notesCell");
        QTest::newRow("plain") << u"Logo"_s << u"two drafts"_s << u"Logo"_s << u"two drafts"_s;
        // A tab inside a cell puts the cell in quotes. Empty notes give an empty cell without
        // quotes.
        QTest::newRow("tab in the name") << u"Logo\tv2"_s << u""_s << u"\"Logo\tv2\""_s << u""_s;
        QTest::newRow("line breaks in the notes") << u"Logo"_s << u"one\ntwo\r\n"_s << u"Logo"_s << u"\"one\ntwo\r\n\""_s;
        // Quotes inside a cell are doubled and the cell is quoted as a whole, so a single quote
        // mark becomes four.
        QTest::newRow("quotes") << u"the \"big\" one"_s << u"\""_s << u"\"the \"\"big\"\" one\""_s << u"\"\"\"\""_s;
    }

    // A stored group, a stored project and a job event copy each give one row whose
    // cells a tab or line break inside them cannot split.
    void tabRowsQuoteTheirCells()
    {
        QFETCH(QString, name);
        QFETCH(QString, notes);
        QFETCH(QString, nameCell);
        QFETCH(QString, notesCell);
        const JobEventPtr stored = group(name, {});
        stored->setJobEventNotes(notes);
        const auto leaf = timed(name, 1, 0, 60);
        leaf->setJobEventNotes(notes);
        Project project;
        project.setProjectName(name);
        project.setProjectNotes(notes);
        // The tabs on both sides make sure the cell is matched complete; searching for the bare
        // name would also succeed on an unquoted one.
        const QString middle = u'\t' + nameCell + u'\t';
        const QString end = u'\t' + notesCell + u'\n';
        // The three rows have different columns, but in each the name stands between two tabs and
        // the notes come last.
        for (const QString &row : {stored->tabDelimitedString(), jobEventSpec(*leaf)->tabDelimitedString(), project.tabDelimitedString()}) {
            QVERIFY2(row.contains(middle), qPrintable(row));
            QVERIFY2(row.endsWith(end), qPrintable(row));
        }
    }

    void formatForInvoiceClearsExpandedGroupsOnly()
    {
        const auto stored = group(u"G"_s, {timed(u"a"_s, 1, 0, 50)});
        // The copy takes over the expanded flag at the time it is made, so it is made before the
        // flag is set; the second copy below gets the flag.
        const auto collapsed = jobEventSpec(*stored);
        stored->setExpanded(true);
        const auto expanded = jobEventSpec(*stored);
        // Called for its side effect: the getter stores the average of the children in the rate
        // field. Without it the field would not hold the 50 that the text of the collapsed group
        // is expected to show.
        collapsed->jobEventRate();
        expanded->jobEventRate();
        collapsed->formatForInvoice();
        expanded->formatForInvoice();
        QCOMPARE(collapsed->jobEventRateString(), u"$50.00"_s);
        // formatForInvoice() empties the stored rate of the expanded group, and the text is made
        // from that field.
        QCOMPARE(expanded->jobEventRateString(), u"$0.00"_s);
        QCOMPARE(expanded->valueForKey(u"expanded"_s).toBool(), true);
    }

    void unknownKeysAnswerNil()
    {
        const JobEventGroupSpec copy;
        // Asking for an unknown key is no failure: it is noted at info level and gives an invalid
        // value.
        QTest::ignoreMessage(QtInfoMsg, "called nil key noSuchKey on job event spec, returning nil");
        QVERIFY(!copy.valueForKey(u"noSuchKey"_s).isValid());
        // Only local state is set by key; everything else is an edit of the data service.
        JobEventGroupSpec target;
        QVERIFY(target.takeValueForKey(true, u"expanded"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no data service to send the change of \"jobEventName\""_s));
        // The answer is true although nothing could be sent and the name stays Untitled, so a
        // caller must not take it as proof that the change was made.
        QVERIFY(target.takeValueForKey(u"renamed"_s, u"jobEventName"_s));
        QCOMPARE(target.jobEventName(), u"Untitled"_s);
    }
};

// Runs on a QCoreApplication, without a display. The class with Q_OBJECT is defined in this source
// file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestJobEventGroupSpec)
#include "tst_jobeventgroupspec.moc"
