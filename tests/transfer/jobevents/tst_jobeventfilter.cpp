/*
 * Checks which events a job event filter keeps, which archives its reader refuses and how it
 * shrinks repeated values. In the choosing test a filter goes through data() and fromData() before
 * its predicate is used, so each row covers the archive form as well as the selection. The same
 * predicate then runs over the stored events and over their copies, and both must keep the same
 * identifiers.
 */
#include "foundation/plist/KeyedArchiver.h"
#include "model/jobevents/JobEventFactory.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventFilter.h"
#include "transfer/projects/ProjectSpec.h"

#include <QtTest>

namespace {

const QDateTime kMarch1(QDate(2009, 3, 1), QTime(9, 0), Qt::UTC);

// Four events a day apart: timed unbilled, flat rate paid, quantity invoiced, flat rate
// unbilled, named e0 to e3.
QList<JobEventPtr> events()
{
    // Both arrays are read with the index that also gives the identifier and the day: i = 2 makes
    // e2, a quantity event, invoiced, starting on 3 March.
    const int types[] = {JobEventGroup::TimedType, JobEventGroup::FlatRateType, JobEventGroup::QuantityType, JobEventGroup::FlatRateType};
    const int paid[] = {JobEventGroup::Unbilled, JobEventGroup::Paid, JobEventGroup::Invoiced, JobEventGroup::Unbilled};
    QList<JobEventPtr> list;
    for (int i = 0; i < 4; ++i) {
        JobEventPtr event = JobEventFactory::jobEventByType(types[i]);
        event->setUniqueIdentifier(QStringLiteral("e%1").arg(i));
        event->setJobEventStartDate(kMarch1.addDays(i));
        event->setJobEventPaid(paid[i]);
        list.append(event);
    }
    return list;
}

} // namespace

// The data table carries filters inside QVariant, which needs the type declared, at global scope
// and ahead of its use in addColumn and QFETCH.
Q_DECLARE_METATYPE(JobEventFilter)

// The job event filter that reports and invoices are made under: plain choices that the
// service turns into its own filter.
class TestJobEventFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosing_data();
    void choosing();
    void refusingData_data();
    void refusingData();
    void repeatsCollapse();
};

void TestJobEventFilter::choosing_data()
{
    QTest::addColumn<JobEventFilter>("filter");
    QTest::addColumn<QStringList>("kept");

    const QStringList all{QStringLiteral("e0"), QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3")};
    QTest::newRow("nothing chosen keeps all") << JobEventFilter() << all;
    JobEventFilter range;
    range.startDate = kMarch1.addDays(1);
    range.endDate = kMarch1.addDays(2);
    // Both ends are inside the range.
    QTest::newRow("date range, ends included") << range << QStringList{QStringLiteral("e1"), QStringLiteral("e2")};
    JobEventFilter from;
    // One second after e2 starts, so e2 just misses the range and only e3 is left.
    from.startDate = kMarch1.addDays(2).addSecs(1);
    QTest::newRow("open end") << from << QStringList{QStringLiteral("e3")};
    JobEventFilter kinds;
    // Values within one list are alternatives: e0 is timed, e1 and e3 are flat rate.
    kinds.jobEventTypes = {JobEventGroup::FlatRateType, JobEventGroup::TimedType};
    QTest::newRow("kinds") << kinds << QStringList{QStringLiteral("e0"), QStringLiteral("e1"), QStringLiteral("e3")};
    JobEventFilter unbilledFlat;
    unbilledFlat.jobEventTypes = {JobEventGroup::FlatRateType};
    // Different lists must all agree: e1 is flat rate but paid, e0 is unbilled but timed, and only
    // e3 meets both.
    unbilledFlat.paidStates = {JobEventGroup::Unbilled};
    QTest::newRow("every choice must hold") << unbilledFlat << QStringList{QStringLiteral("e3")};
    JobEventFilter ids;
    // An identifier that no event has is no error. The result follows the order of the events, not
    // that of this list.
    ids.jobEventIds = {QStringLiteral("e2"), QStringLiteral("e0"), QStringLiteral("nobody")};
    QTest::newRow("identifiers") << ids << QStringList{QStringLiteral("e0"), QStringLiteral("e2")};
}

void TestJobEventFilter::choosing()
{
    QFETCH(JobEventFilter, filter);
    QFETCH(QStringList, kept);
    JobEventFactory::registerArchiveClasses();

    // What the interface sends is what the service reads.
    const std::optional<JobEventFilter> sent = JobEventFilter::fromData(filter.data());
    // QVERIFY leaves the function when it fails, so the optional is not dereferenced while empty.
    QVERIFY(sent);
    QCOMPARE(*sent, filter);

    const QList<JobEventPtr> list = events();
    QStringList stored;
    for (const JobEventPtr &event : sent->predicate().filtered(list))
        stored.append(event->uniqueIdentifier());
    QCOMPARE(stored, kept);
    // The copies answer the same keys, so the client narrows its rows alike.
    QStringList copies;
    for (const JobEventPtr &event : list) {
        if (sent->predicate().evaluate(*jobEventSpec(*event)))
            copies.append(event->uniqueIdentifier());
    }
    QCOMPARE(copies, kept);
}

void TestJobEventFilter::refusingData_data()
{
    QTest::addColumn<QByteArray>("data");

    // Archives a dictionary with a single entry, so that a refusal concerns that key or its value.
    const auto dictionary = [](const QString &key, const QVariant &value) { return KeyedArchiver::archivedValue(QVariantMap{{key, value}}); };
    QTest::newRow("not an archive") << QByteArray("jobEventType == 1");
    // A well formed archive, but its top value is a list.
    QTest::newRow("not a dictionary") << KeyedArchiver::archivedValue(QStringList{QStringLiteral("e1")});
    QTest::newRow("unknown key") << dictionary(QStringLiteral("predicateFormat"), QStringLiteral("TRUEPREDICATE"));
    QTest::newRow("text for a date") << dictionary(JobEventFilter::StartDateKey, QStringLiteral("2009-03-01"));
    // One wrong element refuses the entire list; the text 2 is not turned into a number.
    QTest::newRow("text among kinds") << dictionary(JobEventFilter::JobEventTypesKey, QVariantList{1, QStringLiteral("2")});
    // 0.5 must not be cut to a whole number and taken for a state.
    QTest::newRow("fraction among paid states") << dictionary(JobEventFilter::PaidStatesKey, QVariantList{0.5});
    QTest::newRow("number among identifiers") << dictionary(JobEventFilter::JobEventIdsKey, QVariantList{QStringLiteral("e1"), 2});
    QVariantList many;
    // The <= makes one entry more than allowed. The entries differ from each other because
    // repeated ones would collapse and stay under the limit.
    for (qsizetype i = 0; i <= JobEventFilter::MaxIdentifiers; ++i)
        many.append(QString::number(i));
    QTest::newRow("too many identifiers") << dictionary(JobEventFilter::JobEventIdsKey, many);
    QVariantList kinds;
    for (qsizetype i = 0; i <= JobEventFilter::MaxChoices; ++i)
        kinds.append(int(i));
    QTest::newRow("too many kinds") << dictionary(JobEventFilter::JobEventTypesKey, kinds);
    QTest::newRow("too many paid states") << dictionary(JobEventFilter::PaidStatesKey, kinds);
    // A long list of one value is walked once and cut short only past the listed cap.
    QTest::newRow("list past the cap") << dictionary(JobEventFilter::JobEventTypesKey, QVariantList(JobEventFilter::MaxListed + 1, 1));
    // With the class registered, the refusal cannot be put down to an unknown class name.
    ProjectSpec::registerArchiveClass();
    QTest::newRow("an object of the program's") << KeyedArchiver::archivedData(ProjectSpec());
}

void TestJobEventFilter::refusingData()
{
    QFETCH(QByteArray, data);
    QVERIFY(!JobEventFilter::fromData(data));
}

// A peer that repeats one kind or identifier thousands of times gets the filter of one.
void TestJobEventFilter::repeatsCollapse()
{
    // With the one appended below, the list has exactly MaxListed entries, the longest that is
    // still read.
    QVariantList kinds(JobEventFilter::MaxListed - 1, JobEventGroup::FlatRateType);
    kinds.append(JobEventGroup::TimedType);
    QVariantList ids(JobEventFilter::MaxListed - 1, QStringLiteral("e2"));
    ids.append(QStringLiteral("e1"));
    const QVariantMap dictionary{{JobEventFilter::JobEventTypesKey, kinds}, {JobEventFilter::JobEventIdsKey, ids}};
    const std::optional<JobEventFilter> filter = JobEventFilter::fromData(KeyedArchiver::archivedValue(dictionary));
    QVERIFY(filter);
    // Each value is kept once, in the order of its first appearance.
    QCOMPARE(filter->jobEventTypes, (QList<int>{JobEventGroup::FlatRateType, JobEventGroup::TimedType}));
    QCOMPARE(filter->jobEventIds, (QStringList{QStringLiteral("e2"), QStringLiteral("e1")}));
    QStringList kept;
    for (const JobEventPtr &event : filter->predicate().filtered(events()))
        kept.append(event->uniqueIdentifier());
    // e2 has a listed identifier but is a quantity event, so only e1 passes both choices.
    QCOMPARE(kept, QStringList{QStringLiteral("e1")});
}

QTEST_GUILESS_MAIN(TestJobEventFilter)
#include "tst_jobeventfilter.moc"
