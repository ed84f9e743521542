/*
 * Checks how repeating job events are worked out from rules and how those rules are read, stored
 * and looked up. The expansion tests build an event and a rule with small helpers, pass both to
 * RecurringJobEvents and compare the result as plain date texts, so a failure shows the dates
 * themselves. The other tests feed sync records and keyed archives to RecurrenceEvent, with values
 * of the right and the wrong kind. The register of rules by identifier is static and shared, so
 * the test that fills it also empties it.
 */
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/RecurringJobEvents.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QDateTime local(QDate day, QTime time)
{
    return QDateTime(day, time, Qt::LocalTime);
}

// The primitive setters store both dates as given. setJobEventStartDate would replace a midnight
// start with the current time of day, and the midnight row below would then test something else.
std::shared_ptr<TimedJobEvent> owner(const QDateTime &start, const QDateTime &end)
{
    auto event = std::make_shared<TimedJobEvent>();
    event->setJobEventName(u"Review"_s);
    event->setJobEventNotes(u"notes"_s);
    event->setJobEventRate(80);
    event->setPrimitiveJobEventStartDate(start);
    event->setPrimitiveJobEventEndDate(end);
    return event;
}

// Leaving out until passes an invalid QDateTime, which stands for a rule with no end date. A count
// of 0 likewise means that no count is set.
RecurrenceEvent rule(const QString &frequency, qint64 interval, qint64 count, const QDateTime &until = {})
{
    RecurrenceEvent made;
    made.setFrequency(frequency);
    made.setInterval(interval);
    made.setCount(count);
    made.setUntil(until);
    return made;
}

// Keeps the order of the list, so comparisons also check the order of events. The end shows only
// its time of day, which is enough while an event ends on the day it starts.
QStringList spans(const QList<std::shared_ptr<TimedJobEvent>> &events)
{
    QStringList out;
    for (const auto &event : events)
        out.append(event->jobEventStartDate().toString(u"yyyy-MM-dd HH:mm"_s) + u"-"_s + event->jobEventEndDate().toString(u"HH:mm"_s));
    return out;
}

} // namespace

class TestRecurrences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the classes are registered by the time the
    // archive tests read anything back.
    void initTestCase() { JobEventFactory::registerArchiveClasses(); }

    void expands_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDateTime>("until");
        QTest::addColumn<QStringList>("made");
        const QDateTime monday = local(QDate(2009, 3, 2), QTime(9, 0));
        // The count includes the event itself, so three occurrences make two new events: 2 March
        // plus 14 days is the 16th, and 14 more is the 30th.
        QTest::newRow("every other week, three times")
            << monday << 60 << u"weekly"_s << 2 << 3 << QDateTime() << QStringList{u"2009-03-16 09:00-10:00"_s, u"2009-03-30 09:00-10:00"_s};
        // Each month is added to the previous occurrence, not to the first. 31 January is cut to
        // 28 February, and the day then stays 28 in March and April instead of going back to the
        // 31st or 30th.
        QTest::newRow("monthly from the 31st, from each previous")
            << local(QDate(2009, 1, 31), QTime(8, 0)) << 30 << u"monthly"_s << 1 << 4 << QDateTime()
            << QStringList{u"2009-02-28 08:00-08:30"_s, u"2009-03-28 08:00-08:30"_s, u"2009-04-28 08:00-08:30"_s};
        // The until date is compared with its time. The occurrence on the 6th would start at
        // 09:00, after midnight of that day, so the last one made is on the 5th.
        QTest::newRow("daily up to the sixth at midnight")
            << local(QDate(2009, 3, 1), QTime(9, 0)) << 60 << u"daily"_s << 1 << 0 << local(QDate(2009, 3, 6), QTime(0, 0))
            << QStringList{u"2009-03-02 09:00-10:00"_s, u"2009-03-03 09:00-10:00"_s, u"2009-03-04 09:00-10:00"_s, u"2009-03-05 09:00-10:00"_s};
        // By date alone this rule would run through March, but the count of 2 leaves just one
        // event besides the original.
        QTest::newRow("a count wins over an until date")
            << monday << 60 << u"daily"_s << 1 << 2 << local(QDate(2009, 4, 1), QTime(0, 0)) << QStringList{u"2009-03-03 09:00-10:00"_s};
        QTest::newRow("yearly every two") << monday << 60 << u"yearly"_s << 2 << 2 << QDateTime() << QStringList{u"2011-03-02 09:00-10:00"_s};
        // Guards against building occurrences with the start setter that reads midnight as a day
        // without a time and fills in the current time.
        QTest::newRow("a midnight start stays at midnight")
            << local(QDate(2009, 3, 2), QTime(0, 0)) << 120 << u"daily"_s << 1 << 2 << QDateTime() << QStringList{u"2009-03-03 00:00-02:00"_s};
        QTest::newRow("once is the event itself") << monday << 60 << u"daily"_s << 1 << 1 << QDateTime() << QStringList();
        // With neither a count nor an until date nothing limits the rule, and it makes no events
        // rather than running up to the maximum.
        QTest::newRow("no count and no end") << monday << 60 << u"daily"_s << 1 << 0 << QDateTime() << QStringList();
        QTest::newRow("until before the start") << monday << 60 << u"daily"_s << 1 << 0 << monday.addDays(-3) << QStringList();
        // An interval of 0 would never move past the start and a negative one would move
        // backwards, so both give an empty list even though a count is set.
        QTest::newRow("an interval of 0") << monday << 60 << u"daily"_s << 0 << 5 << QDateTime() << QStringList();
        QTest::newRow("a negative interval") << monday << 60 << u"weekly"_s << -1 << 5 << QDateTime() << QStringList();
        // An unknown frequency has no step to add. It is tried with an until date and with a
        // count, since either could be the limit that ends the expansion.
        QTest::newRow("an unknown frequency up to a date") << monday << 60 << u"hourly"_s << 1 << 0 << local(QDate(2009, 4, 1), QTime(0, 0)) << QStringList();
        QTest::newRow("an unknown frequency counted") << monday << 60 << u"secondly"_s << 1 << 5 << QDateTime() << QStringList();
    }

    void expands()
    {
        QFETCH(QDateTime, start);
        QFETCH(int, minutes);
        QFETCH(QString, frequency);
        QFETCH(int, interval);
        QFETCH(int, count);
        QFETCH(QDateTime, until);
        QFETCH(QStringList, made);
        // The end is derived from the start, so the minutes column alone sets the length that each
        // occurrence has to keep.
        const auto template_ = owner(start, start.addSecs(minutes * 60));
        const auto events = RecurringJobEvents::jobEventsForRecurrenceEvent(rule(frequency, interval, count, until), *template_);
        QCOMPARE(spans(events), made);
        // Occurrences copy the name, notes, rate and length of the event but need identifiers of
        // their own, or they could not be told apart from it.
        for (const auto &event : events) {
            QCOMPARE(event->iCalEventType(), 0);
            QCOMPARE(event->jobEventName(), u"Review"_s);
            QCOMPARE(event->jobEventNotes(), u"notes"_s);
            QCOMPARE(event->jobEventRate(), 80.0);
            QCOMPARE(event->minutes() + 60 * event->hours(), uint(minutes));
            QVERIFY(event->uniqueIdentifier() != template_->uniqueIdentifier());
        }
    }

    // Rules that would make thousands of events, or count for ever, stop at the bound and
    // at once.
    void hostileRulesAreBounded_data()
    {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QDateTime>("until");
        QTest::addColumn<int>("made");
        // The event itself counts as the first occurrence, so a rule stopped by the bound makes
        // one event fewer than MaxOccurrences.
        const int most = int(RecurringJobEvents::MaxOccurrences) - 1;
        QTest::newRow("a count of a billion") << u"daily"_s << qint64(1000000000) << QDateTime() << most;
        // Any arithmetic that raises this count before it is limited would overflow a signed
        // 64-bit integer.
        QTest::newRow("the largest count") << u"weekly"_s << std::numeric_limits<qint64>::max() << QDateTime() << most;
        // From 2009 this is about 2.9 million days, so stepping through all of them before
        // applying the bound would be slow.
        QTest::newRow("daily until the year 9999") << u"daily"_s << qint64(0) << local(QDate(9999, 12, 31), QTime(0, 0)) << most;
        QTest::newRow("unknown, until the year 9999") << u"minutely"_s << qint64(0) << local(QDate(9999, 12, 31), QTime(0, 0)) << 0;
    }

    void hostileRulesAreBounded()
    {
        QFETCH(QString, frequency);
        QFETCH(qint64, count);
        QFETCH(QDateTime, until);
        QFETCH(int, made);
        const QDateTime start = local(QDate(2009, 3, 2), QTime(9, 0));
        const auto template_ = owner(start, start.addSecs(3600));
        const auto events = RecurringJobEvents::jobEventsForRecurrenceEvent(rule(frequency, 1, count, until), *template_);
        QCOMPARE(events.size(), made);
        // Counting stops one past the bound, which tells a caller that the limit was exceeded
        // without giving the real number.
        QCOMPARE(RecurringJobEvents::countOfEvents(start, local(QDate(9999, 12, 31), QTime(0, 0)), u"daily"_s, 1), RecurringJobEvents::MaxOccurrences + 1);
    }

    void everyRuleOfAnEventInOrder()
    {
        const QDateTime start = local(QDate(2009, 3, 2), QTime(9, 0));
        const auto event = owner(start, start.addSecs(3600));
        auto weekly = std::make_shared<RecurrenceEvent>(rule(u"weekly"_s, 1, 2));
        auto daily = std::make_shared<RecurrenceEvent>(rule(u"daily"_s, 1, 2));
        event->setRecurrences({weekly, daily});
        // Results follow the order of the rules and are not sorted by date: the weekly rule comes
        // first, so 9 March stands before 3 March.
        QCOMPARE(spans(RecurringJobEvents::createdRecurringJobEvents(*event)), (QStringList{u"2009-03-09 09:00-10:00"_s, u"2009-03-03 09:00-10:00"_s}));
    }

    void syncRecordsSetKnownFields()
    {
        // A whole number stored as a double is accepted, so 4.0 becomes a count of 4. The unknown
        // colour key is ignored, and text is not accepted as an until date.
        const auto made = RecurrenceEvent::initWithSyncRecord({{u"recordIdentifier"_s, u"R7"_s},
                                                               {u"frequency"_s, u"weekly"_s},
                                                               {u"interval"_s, 2},
                                                               {u"count"_s, 4.0},
                                                               {u"owner"_s, QVariantList{u"E1"_s, u"E2"_s}},
                                                               {u"colour"_s, u"red"_s},
                                                               {u"until"_s, u"tomorrow"_s}});
        QCOMPARE(made->uniqueIdentifier(), u"R7"_s);
        QCOMPARE(made->frequency(), u"weekly"_s);
        QCOMPARE(made->interval(), 2);
        QCOMPARE(made->count(), 4);
        QCOMPARE(made->owner(), (QStringList{u"E1"_s, u"E2"_s}));
        // A value of another kind leaves its field as it was.
        QVERIFY(!made->until().isValid());
        // None of these is converted: 2.5 is not cut to 2, true does not become an interval of 1,
        // and 3 does not become text.
        made->setValuesFromSyncRecord({{u"count"_s, 2.5}, {u"interval"_s, true}, {u"frequency"_s, 3}});
        QCOMPARE(made->count(), 4);
        QCOMPARE(made->interval(), 2);
        QCOMPARE(made->frequency(), u"weekly"_s);
    }

    // Only the record's identifier keys a rule: a uniqueIdentifier the record also carries
    // never moves it to another rule's key.
    void syncRecordIdentifier_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("the record identifier") << QVariantMap{{u"recordIdentifier"_s, u"R7"_s}} << u"R7"_s;
        QTest::newRow("both keys") << QVariantMap{{u"recordIdentifier"_s, u"R7"_s}, {u"uniqueIdentifier"_s, u"R1"_s}} << u"R7"_s;
        QTest::newRow("a unique identifier alone") << QVariantMap{{u"uniqueIdentifier"_s, u"R1"_s}} << QString();
    }

    void syncRecordIdentifier()
    {
        QFETCH(QVariantMap, record);
        QFETCH(QString, identifier);
        const auto made = RecurrenceEvent::initWithSyncRecord(record);
        // An empty expected identifier means that the rule must have made one itself. It can't be
        // compared with a fixed text, so the test checks that it exists and is not the R1 from the
        // record.
        if (identifier.isEmpty()) {
            QVERIFY(!made->uniqueIdentifier().isEmpty());
            QVERIFY(made->uniqueIdentifier() != u"R1"_s);
        } else {
            QCOMPARE(made->uniqueIdentifier(), identifier);
        }
    }

    void registeredByIdentifier()
    {
        const auto made = RecurrenceEvent::initWithSyncRecord({{u"recordIdentifier"_s, u"R9"_s}});
        RecurrenceEvent::addRecurrenceEvent(made);
        QCOMPARE(RecurrenceEvent::recurrenceEventForId(u"R9"_s), made);
        QCOMPARE(RecurrenceEvent::recurrenceEventForId(u"R8"_s), nullptr);
        // The register outlives this test, so emptying it keeps R9 from being found by later ones.
        RecurrenceEvent::removeAllRecurrenceEvents();
        QCOMPARE(RecurrenceEvent::recurrenceEventForId(u"R9"_s), nullptr);
    }

    void archiveKeepsTheValuesAndNotTheIdentifier()
    {
        RecurrenceEvent made = rule(u"monthly"_s, 3, 0, local(QDate(2009, 12, 1), QTime(0, 0)));
        made.setUniqueIdentifier(u"R1"_s);
        const QByteArray data = KeyedArchiver::archivedData(made);
        QString error;
        // The list names the classes the archive may hold. The cast gives null for a failed read
        // as well as for another type, and the next line then reports the unarchiver's error.
        const auto read = std::dynamic_pointer_cast<RecurrenceEvent>(KeyedUnarchiver::unarchivedObject(data, {RecurrenceEvent::archiveName()}, &error));
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->frequency(), u"monthly"_s);
        QCOMPARE(read->interval(), 3);
        QCOMPARE(read->count(), 0);
        QCOMPARE(read->until(), made.until());
        QVERIFY(!read->uniqueIdentifier().isEmpty());
        QVERIFY(read->uniqueIdentifier() != u"R1"_s);
        // Reading the same bytes twice gives two identifiers, which shows that a new one is made
        // for each read and not derived from the data.
        const auto again = std::dynamic_pointer_cast<RecurrenceEvent>(KeyedUnarchiver::unarchivedObject(data, {RecurrenceEvent::archiveName()}));
        QVERIFY(again->uniqueIdentifier() != read->uniqueIdentifier());
    }

    // Archives whose values are not of their kinds are refused whole.
    void damagedArchivesAreRefused_data()
    {
        QTest::addColumn<QVariant>("values");
        QTest::newRow("no values") << QVariant();
        QTest::newRow("values not a dictionary") << QVariant(QVariantList{1, 2});
        QTest::newRow("a count as text") << QVariant(QVariantMap{{u"count"_s, u"3"_s}});
        QTest::newRow("an interval with a fraction") << QVariant(QVariantMap{{u"interval"_s, 1.5}});
        QTest::newRow("a frequency as a number") << QVariant(QVariantMap{{u"frequency"_s, 7}});
        QTest::newRow("an until as text") << QVariant(QVariantMap{{u"until"_s, u"20090301"_s}});
    }

    void damagedArchivesAreRefused()
    {
        QFETCH(QVariant, values);
        // Writes an archive under the class name of RecurrenceEvent, so that reading it runs the
        // real class on contents its own encoder would not write.
        class Damaged : public Archivable
        {
        public:
            QVariant values;
            QString archiveClassName() const override { return RecurrenceEvent::archiveName(); }
            void encodeWithCoder(KeyedArchiver &coder) const override
            {
                // An invalid QVariant leaves the key out altogether, which gives the row without
                // values.
                if (values.isValid())
                    coder.encodeValue(values, u"keyedValues"_s);
            }
            bool initWithCoder(KeyedUnarchiver &) override { return false; }
        } damaged;
        damaged.values = values;
        QString error;
        // A refusal has two parts: no object comes back, not even one with default values, and the
        // error text is filled in.
        QVERIFY(!KeyedUnarchiver::unarchivedObject(KeyedArchiver::archivedData(damaged), {RecurrenceEvent::archiveName()}, &error));
        QVERIFY(!error.isEmpty());
    }
};

// Runs the tests with a core application and no GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecurrences)
#include "tst_recurrences.moc"
