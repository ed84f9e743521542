/*
 * Exercises the money arithmetic of the job event kinds: earnings with markup and discount, taxes,
 * rounding, stored dictionaries, report dictionaries and change notifications. The table-driven
 * earnings test builds its events through the factory by numeric type, while the other tests
 * construct concrete classes directly and drive them through setters, key-value writes or a loaded
 * dictionary. Rounding depends on the process-wide default locale, so the locale is put back to US
 * English before each test function and data row. Expected amounts are written out as literals, so
 * a change in the order of rounding, markup or discount shows up as a failed comparison.
 */
#include "ModelTestSupport.h"

#include "foundation/dates/Clock.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/NotificationCenter.h"
#include "model/jobevents/FlatRateJobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/MileageJobEvent.h"
#include "model/jobevents/PaymentJobEvent.h"
#include "model/jobevents/QuantityJobEvent.h"
#include "model/jobevents/TimedJobEvent.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One row's inputs for make(). The data rows fill it by position, so reordering the fields would
// silently change what each row means.
struct Markings
{
    double rate;
    // For timed events 1.20 means 1 hour 20 minutes, not 1.2 hours.
    float count; // quantity, or hours and minutes as h.mm for timed events
    float markup; // 0: off
    float discount; // 0: off
};

// Builds an event of the given type through the factory and applies the markings with ordinary
// setters, so each kind's own overrides take part. The order matters: the rate goes in first and
// once more after a discount.
JobEventPtr make(int type, const Markings &m)
{
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventRate(m.rate);
    if (type == JobEventGroup::TimedType) {
        event->setHours(uint(m.count));
        // Takes the two decimals as minutes: 1.20f leaves about 0.2000000477, times 100 is
        // 20.000005, which rounds to 20. Rounding instead of truncating matters for fractions that
        // a float holds slightly too low: 1.15f would otherwise give 14 minutes.
        event->setMinutes(uint(std::lround((m.count - std::floor(m.count)) * 100)));
    } else {
        event->setQuantity(m.count);
    }
    // The switch and its percentage are separate properties and both are set here. With 0 neither
    // setter runs, so the event keeps the state it was created with.
    if (m.markup > 0) {
        event->setMarkup(1);
        event->setMarkupRate(m.markup);
    }
    if (m.discount > 0) {
        event->setDiscounted(1);
        event->setDiscountRate(m.discount);
        event->setJobEventRate(m.rate); // a flat rate's discount setter resets its amount to the rate
    }
    return event;
}

} // namespace

// Lets Markings travel through QVariant as a test column. The macro specializes a Qt template, so
// it has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Markings)

class TestJobEventKinds : public QObject
{
    Q_OBJECT

private:
    TestClock m_time;

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. Without it the Swiss
    // locale set by one test would leak into later ones and change their rounding.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The type column holds the factory's numbers: 0 timed, 1 flat rate, 2 quantity, 3 payment, 6
    // mileage. beforeDiscount includes the markup but not the discount. For the first quantity
    // row, 19.99 * 3 = 59.97, marked up to 65.967; taking 10% off that gives 59.3703, stored as
    // 59.37.
    void earningsOfEachKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Markings>("markings");
        QTest::addColumn<double>("earnings");
        QTest::addColumn<double>("beforeDiscount");
        // Quantity: discount from the marked-up amount, rounded at the end.
        QTest::newRow("quantity") << 2 << Markings{19.99, 3, 10, 10} << 59.37 << 65.97;
        QTest::newRow("mileage") << 6 << Markings{0.55, 120, 0, 0} << 66.0 << 66.0;
        // 0.125 lies exactly between 0.12 and 0.13 and is exact in binary, so the row really tests
        // the tie: the even digit wins.
        QTest::newRow("quantity rounds half to even") << 2 << Markings{0.125, 1, 0, 0} << 0.12 << 0.12;
        // Flat rate: markup and discount from the unmarked amount.
        QTest::newRow("flat rate") << 1 << Markings{100, 0, 15, 10} << 105.0 << 115.0;
        QTest::newRow("flat rate plain") << 1 << Markings{99.999, 0, 0, 0} << 100.0 << 100.0;
        // Payment: markup, never a discount.
        QTest::newRow("payment") << 3 << Markings{-200, 0, 10, 50} << -220.0 << -220.0;
        // Timed: rounded before markup and discount only; seconds never count.
        QTest::newRow("timed") << 0 << Markings{50, 1.20f, 0, 0} << 66.67 << 66.67;
        // 50 * 1h20 is 66.666..., rounded to 66.67 first; 10% markup then gives 73.337, which
        // stays unrounded as earnings. The amount before discount is rounded again, to 73.34.
        QTest::newRow("timed marked up") << 0 << Markings{50, 1.20f, 10, 0} << 73.337 << 73.34;
        // The 5% comes off the unrounded 73.337, giving 69.67015, and not off the 73.34 in the
        // last column.
        QTest::newRow("timed discounted") << 0 << Markings{50, 1.20f, 10, 5} << 69.67015 << 73.34;
    }

    void earningsOfEachKind()
    {
        QFETCH(int, type);
        QFETCH(Markings, markings);
        QFETCH(double, earnings);
        QFETCH(double, beforeDiscount);
        const JobEventPtr event = make(type, markings);
        QCOMPARE(event->jobEventEarnings(), earnings);
        QCOMPARE(event->jobEventEarnings(), earnings); // asking again changes nothing
        QCOMPARE(event->jobEventEarningsWithoutDiscountApplied(), beforeDiscount);
        // The dictionary must carry the same computed earnings as the getter, including the extra
        // decimals of the timed rows.
        QCOMPARE(event->dictionary().value(u"jobEventEarnings"_s).toDouble(), earnings);
        QCOMPARE(event->jobEventRate(), markings.rate); // rates are never rounded
    }

    void secondsNeverEarn()
    {
        TimedJobEvent event;
        // At 3600 an hour each second would be worth 1, so counting the seconds would show up as
        // 59.
        event.setJobEventRate(3600);
        event.setSeconds(59);
        QCOMPARE(event.jobEventEarnings(), 0.0);
    }

    void paymentKeepsItsStoredAmount()
    {
        PaymentJobEvent payment;
        payment.setJobEventEarnings(-200);
        payment.setMarkup(1);
        payment.setMarkupRate(10);
        QCOMPARE(payment.jobEventEarnings(), -220.0);
        // A second read must start from the stored -200 again; applying the markup to the previous
        // result would give -242.
        QCOMPARE(payment.jobEventEarnings(), -220.0);
        QCOMPARE(payment.jobEventBalance(), -200.0); // the stored amount, not recomputed
        payment.setJobEventPaid(1);
        QCOMPARE(payment.jobEventBalance(), 0.0);
    }

    // Positive input is negated and negative input is kept, whichever of the two keys is used.
    // Zero stays zero.
    void paymentSettersStoreNegativeAmounts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("stored");
        QTest::newRow("earnings positive") << u"jobEventEarnings"_s << 250.0 << -250.0;
        QTest::newRow("earnings negative") << u"jobEventEarnings"_s << -40.0 << -40.0;
        QTest::newRow("rate positive") << u"jobEventRate"_s << 12.5 << -12.5;
        QTest::newRow("zero") << u"jobEventRate"_s << 0.0 << 0.0;
    }

    void paymentSettersStoreNegativeAmounts()
    {
        QFETCH(QString, key);
        QFETCH(double, value);
        QFETCH(double, stored);
        PaymentJobEvent payment;
        QStringList notified;
        // Collects the key path of each change posted for this payment while the observer is in
        // scope.
        ScopedObserver observer(ChangeNotifications::PropertyValueChanged, &payment,
                                [&notified](const Notification &n) { notified.append(n.userInfo.value(ChangeNotifications::KeyPathUserInfoKey).toString()); });
        QVERIFY(payment.takeValueForKey(value, key));
        QCOMPARE(payment.jobEventRate(), stored);
        QCOMPARE(payment.dictionary().value(u"jobEventRate"_s).toDouble(), stored);
        QCOMPARE(payment.jobEventEarnings(), stored);
        // Writing one key changes both rate and earnings, yet exactly one notification arrives,
        // under the key that was written.
        QCOMPARE(notified, QStringList{key});
    }

    void flatRateTiesEarningsToItsRate()
    {
        FlatRateJobEvent flat;
        QStringList notified;
        ScopedObserver observer(ChangeNotifications::PropertyValueChanged, &flat,
                                [&notified](const Notification &n) { notified.append(n.userInfo.value(ChangeNotifications::KeyPathUserInfoKey).toString()); });
        flat.setJobEventEarnings(95);
        QCOMPARE(flat.jobEventRate(), 95.0);
        flat.setJobEventRate(80);
        QCOMPARE(flat.jobEventEarnings(), 80.0);
        // Each setter changes both the rate and the earnings here, but calling them directly posts
        // no property change.
        QVERIFY(notified.isEmpty());
        QCOMPARE(flat.jobEventTime(), u"NA"_s);

        // A stored flat rate's earnings key is never used.
        FlatRateJobEvent loaded;
        loaded.loadWithDictionary({{u"jobEventType"_s, 1}, {u"jobEventRate"_s, 80.0}, {u"jobEventEarnings"_s, 95.0}});
        QCOMPARE(loaded.jobEventEarnings(), 80.0);
        PaymentJobEvent payment;
        // With no earnings key, a payment takes its amount from the rate, and a positive stored
        // rate still ends up negative.
        payment.loadWithDictionary({{u"jobEventType"_s, 3}, {u"jobEventRate"_s, 50.0}});
        QCOMPARE(payment.jobEventEarnings(), -50.0);
    }

    void taxesOfALeaf_data()
    {
        QTest::addColumn<uint>("taxable");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<double>("compounded");
        // On 105, 8% is 8.40 and 5% is 5.25. The compounded second tax also taxes the first: (105
        // + 8.40) * 5% = 5.67.
        QTest::newRow("taxable") << 1u << 8.40 << 5.25 << 5.67;
        QTest::newRow("not taxable") << 0u << 0.0 << 0.0 << 0.0;
        QTest::newRow("only 1 counts") << 2u << 0.0 << 0.0 << 0.0;
    }

    void taxesOfALeaf()
    {
        QFETCH(uint, taxable);
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(double, compounded);
        FlatRateJobEvent event;
        event.setJobEventRate(105);
        event.setTax1(8);
        event.setTax2(5);
        event.setTaxable(taxable);
        QCOMPARE(event.earningsFromTaxes1(), first);
        QCOMPARE(event.earningsFromTaxes2(), second);
        QCOMPARE(event.earningsFromCompoundedTaxes2(), compounded);
    }

    void swissFrancsRoundToFiveCents()
    {
        // The default locale selects the rounding step, so it has to be set before any amount is
        // computed. Under it 10.03 becomes 10.05.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Switzerland));
        QuantityJobEvent event;
        event.setQuantity(1);
        event.setJobEventRate(10.03);
        QCOMPARE(event.jobEventEarnings(), 10.05);
        FlatRateJobEvent taxed;
        taxed.setJobEventRate(100);
        taxed.setTaxable(1);
        taxed.setTax1(7.7f);
        QCOMPARE(taxed.earningsFromTaxes1(), 7.7);
        taxed.setTax1(7.6f);
        QCOMPARE(taxed.earningsFromTaxes1(), 7.6);
        // Taxes follow the five-cent step too: 7.64 goes to 7.65, while 7.70 and 7.60 above are
        // already multiples and stay.
        taxed.setTax1(7.64f);
        QCOMPARE(taxed.earningsFromTaxes1(), 7.65);
    }

    void quantityTakesItsTimeAsACount()
    {
        QuantityJobEvent event;
        QStringList notified;
        ScopedObserver observer(ChangeNotifications::PropertyValueChanged, &event,
                                [&notified](const Notification &n) { notified.append(n.userInfo.value(ChangeNotifications::KeyPathUserInfoKey).toString()); });
        // The leading number is taken as the count and the trailing text dropped; text without a
        // number, as further down, gives 0.
        event.setJobEventTime(u"2.5 boxes"_s);
        QCOMPARE(event.quantity(), 2.5f);
        QCOMPARE(event.jobEventTime(), u"2.5"_s);
        event.setHours(4);
        QCOMPARE(event.quantity(), 4.0f);
        // Minutes have no meaning for a count: the value stays 0 and, as the list below shows, no
        // notification is posted. Hours, in contrast, overwrite the quantity.
        event.setMinutes(30);
        QCOMPARE(event.minutes(), 0u);
        event.setJobEventTime(u"lots"_s);
        QCOMPARE(event.quantity(), 0.0f);
        QCOMPARE(notified, (QStringList{u"jobEventTime"_s, u"hours"_s, u"jobEventTime"_s}));

        // The stored quantity wins over the hours that also write it.
        QuantityJobEvent loaded;
        // 3600 seconds is one hour, which on its own would write a quantity of 1.
        loaded.loadWithDictionary({{u"jobEventType"_s, 2}, {u"timeInterval"_s, 3600.0}, {u"quantity"_s, 2.5}});
        QCOMPARE(loaded.quantity(), 2.5f);
    }

    void taxesAreStoredAndRead()
    {
        TimedJobEvent event;
        // 8.25 is exact in a float, so it compares equal as a double after being stored.
        event.setTax1(8.25f);
        event.setTax2(5);
        event.setTaxable(1);
        const QVariantMap stored = event.dictionary();
        QCOMPARE(stored.value(u"tax1"_s).toDouble(), 8.25);
        QCOMPARE(stored.value(u"taxable"_s).toInt(), 1);
        TimedJobEvent loaded;
        loaded.loadWithDictionary(stored);
        QCOMPARE(loaded.tax1(), 8.25f);
        QCOMPARE(loaded.tax2(), 5.0f);
        QCOMPARE(loaded.taxable(), 1u);

        TimedJobEvent bare;
        bare.setTax1(3);
        bare.loadWithDictionary({{u"jobEventType"_s, 0}});
        QCOMPARE(bare.tax1(), 3.0f); // absent rates keep theirs
        QCOMPARE(bare.taxable(), 0u);
    }

    void reportDictionaryOfALeaf()
    {
        QuantityJobEvent event;
        event.setJobEventName(u"Prints"_s);
        event.setQuantity(2.5f);
        event.setJobEventRate(1.1);
        event.setTaxable(1);
        event.setTax1(10);
        event.setJobEventNotes(u"glossy"_s);
        const QVariantMap report = event.reportDictionary();
        QCOMPARE(report.value(u"name"_s).toString(), u"Prints"_s);
        // Amounts are compared as Decimal text, so stray binary digits in a value such as 1.1
        // would fail the test.
        QCOMPARE(report.value(u"earnings"_s).value<Decimal>().toString(), u"2.75"_s);
        QCOMPARE(report.value(u"rate"_s).value<Decimal>().toString(), u"1.1"_s);
        QCOMPARE(report.value(u"quantity"_s).value<Decimal>().toString(), u"2.5"_s);
        QCOMPARE(report.value(u"totalTimeValue"_s).value<Decimal>().toString(), u"0"_s);
        QCOMPARE(report.value(u"timeAsString"_s).toString(), u"2.5"_s);
        QCOMPARE(report.value(u"type"_s).toInt(), 2);
        QCOMPARE(report.value(u"earningsInfo"_s).toString(), u"Prints\n2.75"_s);
        QCOMPARE(report.value(u"timeInfo"_s).toString(), u"Prints\n2.5"_s);
        // 10% of 2.75 is 0.275, rounded to 0.28.
        QCOMPARE(report.value(u"tax1"_s).value<Decimal>().toString(), u"0.28"_s);
        QCOMPARE(report.value(u"taxable"_s).toUInt(), 1u);
        QCOMPARE(report.value(u"notes"_s).toString(), u"glossy"_s);
        QVERIFY(report.contains(u"startDate"_s));
        QVERIFY(report.value(u"children"_s).toList().isEmpty());
        QVERIFY(!report.contains(u"userLogReportDictionaries"_s));

        TimedJobEvent timed;
        timed.setHours(1);
        timed.setMinutes(30);
        timed.setSeconds(20);
        timed.setJobEventName(QString());
        const QVariantMap timedReport = timed.reportDictionary();
        // 1 hour 30 minutes is 5400 seconds; the 20 extra seconds are left out of the total.
        QCOMPARE(timedReport.value(u"totalTimeValue"_s).value<Decimal>().toString(), u"5400"_s);
        QVERIFY(!timedReport.contains(u"name"_s)); // nil leaves its key out
        QVERIFY(timedReport.contains(u"userLogReportDictionaries"_s));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included after
// the class because a Q_OBJECT class declared in a .cpp needs its generated code in the same
// translation unit.
QTEST_GUILESS_MAIN(TestJobEventKinds)
#include "tst_jobeventkinds.moc"
