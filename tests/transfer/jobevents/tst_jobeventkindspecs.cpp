/*
 * Checks how each kind of job event copy answers for its earnings, markup, discount, taxes, rate
 * and time texts once it is decoded from an archive of named values. Most tests follow one path: a
 * _data function lays out rows, the test fetches them by the same column name and type, decoded()
 * builds the copy through JobEventSpecFactory, and the answers are compared. Results also depend
 * on the default locale and on entries in Defaults, both shared by the whole process, so init()
 * resets them before every row. The last tests cover payment copies and the timer image, which is
 * asked for while an InterfaceHooks object is installed.
 */
#include "SpecTestSupport.h"

#include "foundation/dates/DurationText.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/JUVPayment.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/clients/PaymentSpec.h"
#include "transfer/jobevents/JobEventSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/MileageJobEventSpec.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The result is typed as the group base whatever class name is asked for, so the tests reach each
// kind through virtual calls. The temporary archive lives until the whole return expression has
// been evaluated.
JobEventGroupSpecPtr decoded(const QString &className, const QVariantMap &values)
{
    return JobEventSpecFactory::initWithData(FakeArchive(className, values).data());
}

// Stands in for the timer registry and recognises exactly one identifier, the one held in known;
// set it before asking for a timer image.
class RegistryInterface : public InterfaceHooks
{
public:
    bool timerRegistryKnowsJobEvent(const QString &identifier) const override { return identifier == known; }
    QString known;
};

} // namespace

class TestJobEventKindSpecs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before every data row, so the Swiss locale set in
        // swissFrancsRoundToFiveCents() cannot reach a later test. Dollar texts such as $40.00
        // rely on this line.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // taxes() and timedTimeTexts() write these two entries; removing them lets the next test
        // start from the unset state.
        Defaults::standard().removeObjectForKey(u"compoundTaxes"_s);
        Defaults::standard().removeObjectForKey(u"showTimeInDecimal"_s);
    }

    void earnings_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<double>("earnings");
        QTest::addColumn<double>("beforeDiscount");
        QTest::addColumn<double>("markupAmount");
        const QVariantMap markup10{{u"markup"_s, 1}, {u"markupRate"_s, 10.0}};
        // 2.5 × 40 = 100, markup 10 gives 110, and 5 percent of 110 is 5.5, leaving 104.5. Taking
        // the discount from the unmarked 100 would leave 105.
        QTest::newRow("quantity: discount from the marked-up amount")
            << u"QuantityJobEventSpec"_s << QVariantMap{{u"quantity"_s, 2.5},    {u"jobEventRate"_s, 40.0}, {u"markup"_s, 1},
                                                        {u"markupRate"_s, 10.0}, {u"discounted"_s, 1},      {u"discountRate"_s, 5.0}}
            << 104.5 << 110.0 << 10.0;
        QTest::newRow("mileage") << u"MileageJobEventSpec"_s << QVariantMap{{u"quantity"_s, 120.0}, {u"jobEventRate"_s, 0.55}} << 66.0 << 66.0 << 0.0;
        QTest::newRow("flat rate: markup unrounded") << u"FlatRateJobEventSpec"_s
                                                     << QVariantMap{{u"jobEventRate"_s, 100.0}, {u"markup"_s, 1}, {u"markupRate"_s, 12.5}} << 112.5 << 112.5
                                                     << 12.5;
        // The amount before discount keeps its third decimal while the earnings are cut to cents:
        // 100 + 33.333 = 133.333, then 133.33.
        QTest::newRow("flat rate: earnings rounded") << u"FlatRateJobEventSpec"_s
                                                     << QVariantMap{{u"jobEventRate"_s, 100.0}, {u"markup"_s, 1}, {u"markupRate"_s, 33.333}} << 133.33
                                                     << 133.333 << 33.333;
        // Unlike the quantity kind, the 10 percent discount is taken from 100 and not from 115:
        // 100 + 15 - 10 = 105, where the other order would give 103.5.
        QTest::newRow("flat rate: both from the unmarked amount")
            << u"FlatRateJobEventSpec"_s
            << QVariantMap{{u"jobEventRate"_s, 100.0}, {u"markup"_s, 1}, {u"markupRate"_s, 15.0}, {u"discounted"_s, 1}, {u"discountRate"_s, 10.0}} << 105.0
            << 115.0 << 15.0;
        // The archived amount is the base and keeps its sign: -200 with 10 percent markup is -220.
        // The 50 percent discount in the archive has no effect.
        QTest::newRow("payment: no discount")
            << u"PaymentJobEventSpec"_s
            << QVariantMap{{u"jobEventEarnings"_s, -200.0}, {u"markup"_s, 1}, {u"markupRate"_s, 10.0}, {u"discounted"_s, 1}, {u"discountRate"_s, 50.0}}
            << -220.0 << -220.0 << -20.0;
        QTest::newRow("leaf: hours and minutes") << u"JobEventSpec"_s << QVariantMap{{u"hours"_s, 1}, {u"minutes"_s, 30}, {u"jobEventRate"_s, 60.0}} << 90.0
                                                 << 90.0 << 0.0;
        // 45 minutes at 60 an hour earn 45; counting the 59 seconds would add about 0.98.
        QTest::newRow("leaf: seconds do not earn") << u"JobEventSpec"_s << QVariantMap{{u"minutes"_s, 45}, {u"seconds"_s, 59}, {u"jobEventRate"_s, 60.0}}
                                                   << 45.0 << 45.0 << 0.0;
        QTest::newRow("timed: markup to whole cents") << u"TimedJobEventSpec"_s
                                                      << QVariantMap{{u"minutes"_s, 45}, {u"jobEventRate"_s, 60.0}, {u"markup"_s, 1}, {u"markupRate"_s, 10.0}}
                                                      << 49.5 << 49.5 << 4.5;
        // 0.575 lies just below the half in binary; as the amount reads it is a half.
        QTest::newRow("timed: markup half to even") << u"TimedJobEventSpec"_s
                                                    << QVariantMap{{u"hours"_s, 1}, {u"jobEventRate"_s, 5.75}, {u"markup"_s, 1}, {u"markupRate"_s, 10.0}}
                                                    << 6.32 << 6.32 << 0.58;
        // 1 h 20 min at 50 is 66.666…, with markup 73.333…, less 5 percent 69.666…, so 69.67.
        // Discounting the already rounded 73.33 would give 69.66, so rounding has to wait until
        // the end of each result.
        QTest::newRow("timed: rounded before and after")
            << u"TimedJobEventSpec"_s << QVariantMap{{u"hours"_s, 1},         {u"minutes"_s, 20},   {u"jobEventRate"_s, 50.0}, {u"markup"_s, 1},
                                                     {u"markupRate"_s, 10.0}, {u"discounted"_s, 1}, {u"discountRate"_s, 5.0}}
            << 69.67 << 73.33 << 6.67;
    }

    void earnings()
    {
        QFETCH(QString, className);
        QFETCH(QVariantMap, values);
        QFETCH(double, earnings);
        QFETCH(double, beforeDiscount);
        QFETCH(double, markupAmount);
        const auto copy = decoded(className, values);
        // A null result must stop the row here, before the pointer is used.
        QVERIFY(copy);
        // Shows that the factory picked the kind named in the archive; several kinds could
        // otherwise agree on the same amount by chance.
        QCOMPARE(copy->archiveClassName(), className);
        // Doubles are compared with a relative tolerance, so 66.0 need not match to the last bit,
        // but an expected zero is met by zero alone.
        QCOMPARE(copy->jobEventEarnings(), earnings);
        QCOMPARE(copy->jobEventEarnings(), earnings); // asking again changes nothing
        QCOMPARE(copy->jobEventEarningsWithoutDiscountApplied(), beforeDiscount);
        // The markup is rounded on its own, not as a part of the earnings. With 5.75 at 10 percent
        // it reads 0.58, yet the earnings come from 5.75 + 0.575 = 6.325 and read 6.32, not 6.33.
        QCOMPARE(copy->markupAmount(), markupAmount);
        QCOMPARE(copy->jobEventEarningsPlusmarkupAmount(), earnings + markupAmount);
    }

    void earningsFieldFollowsTheLastComputation_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<double>("field");
        // 2 units, or 2 hours for the leaf, at 40 make 80, which replaces the archived 7.
        QTest::newRow("quantity stores") << u"QuantityJobEventSpec"_s << 80.0;
        QTest::newRow("leaf stores") << u"JobEventSpec"_s << 80.0;
        // A flat rate has no quantity or time to multiply, so its field shows the rate, 40, and
        // the archived 7 is gone.
        QTest::newRow("flat rate keeps its amount") << u"FlatRateJobEventSpec"_s << 40.0;
        QTest::newRow("timed keeps what it was given") << u"TimedJobEventSpec"_s << 7.0;
    }

    void earningsFieldFollowsTheLastComputation()
    {
        QFETCH(QString, className);
        QFETCH(double, field);
        const auto copy = decoded(className, {{u"quantity"_s, 2.0}, {u"hours"_s, 2}, {u"jobEventRate"_s, 40.0}, {u"jobEventEarnings"_s, 7.0}});
        // Called for its effect on the stored field, so the result is dropped. Without this call
        // the quantity and leaf rows would not be testing a computation.
        copy->jobEventEarnings();
        QCOMPARE(copy->dictionary().value(u"jobEventEarnings"_s).toDouble(), field);
    }

    void swissFrancsRoundToFiveCents_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("earnings");
        // The nearest multiple of 0.05 wins: 10.03 lies 0.02 below 10.05 and 0.03 above 10.00,
        // while 10.02 lies closer to 10.00.
        QTest::newRow("up") << 10.03 << 10.05;
        QTest::newRow("down") << 10.02 << 10.0;
    }

    void swissFrancsRoundToFiveCents()
    {
        QFETCH(double, rate);
        QFETCH(double, earnings);
        // The rounding step follows the default locale, so it has to be switched before the
        // earnings are asked for.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Switzerland));
        QCOMPARE(decoded(u"QuantityJobEventSpec"_s, {{u"quantity"_s, 1.0}, {u"jobEventRate"_s, rate}})->jobEventEarnings(), earnings);
        // One hour, like one unit above, makes the unrounded amount equal to the rate, so only the
        // rounding is measured.
        QCOMPARE(decoded(u"JobEventSpec"_s, {{u"hours"_s, 1}, {u"jobEventRate"_s, rate}})->jobEventEarnings(), earnings);
    }

    void taxes_data()
    {
        QTest::addColumn<int>("taxable");
        QTest::addColumn<bool>("compound");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<double>("compounded");
        QTest::addColumn<double>("withTax");
        // On 100, the first tax is 10 and the second 5. The compounded figure, 5 percent of 110 =
        // 5.5, is reported even when compounding is off, but then stays out of the total of 115.
        QTest::newRow("taxable") << 1 << false << 10.0 << 5.0 << 5.5 << 115.0;
        // With compounding on, the second tax itself becomes 5.5 and the total 115.5.
        QTest::newRow("taxable, compound") << 1 << true << 10.0 << 5.5 << 5.5 << 115.5;
        QTest::newRow("not taxable") << 0 << false << 0.0 << 0.0 << 0.0 << 100.0;
        QTest::newRow("not taxable, compound") << 0 << true << 0.0 << 0.0 << 0.0 << 100.0;
    }

    void taxes()
    {
        QFETCH(int, taxable);
        QFETCH(bool, compound);
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(double, compounded);
        QFETCH(double, withTax);
        Defaults::standard().setValue(u"compoundTaxes"_s, compound ? 1 : 0);
        // One archive serves all three kinds: each reads its own measure, one unit, one hour or
        // the bare rate, and arrives at 100.
        for (const QString &className : {u"QuantityJobEventSpec"_s, u"FlatRateJobEventSpec"_s, u"TimedJobEventSpec"_s}) {
            const auto copy = decoded(
                className, {{u"quantity"_s, 1.0}, {u"hours"_s, 1}, {u"jobEventRate"_s, 100.0}, {u"taxable"_s, taxable}, {u"tax1"_s, 10.0}, {u"tax2"_s, 5.0}});
            QCOMPARE(copy->jobEventEarnings(), 100.0);
            QCOMPARE(copy->earningsFromTaxes1(), first);
            QCOMPARE(copy->earningsFromTaxes2(), second);
            QCOMPARE(copy->earningsFromCompoundedTaxes2(), compounded);
            QCOMPARE(copy->jobEventEarningsPlusTax(), withTax);
        }
    }

    void flatRateTravelsAsItsRate()
    {
        // The two amounts disagree on purpose. The dictionary is read before any earnings are
        // computed, which shows that the rate replaces the 275 without a computation.
        const auto copy = decoded(u"FlatRateJobEventSpec"_s, {{u"jobEventRate"_s, 250.0}, {u"jobEventEarnings"_s, 275.0}});
        QCOMPARE(copy->dictionary().value(u"jobEventEarnings"_s).toDouble(), 250.0);
        QCOMPARE(copy->jobEventEarnings(), 250.0);
    }

    void whatEachKindAnswers_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("canEditTime");
        QTest::addColumn<QString>("rateText");
        QTest::addColumn<QString>("timeText");
        // All rows decode the same values. The leaf text stops at minutes, whereas the timed kind
        // shows seconds too.
        QTest::newRow("leaf") << u"JobEventSpec"_s << false << u"$40.00"_s << u"02:05"_s;
        QTest::newRow("flat rate") << u"FlatRateJobEventSpec"_s << false << u"NA"_s << u"NA"_s;
        QTest::newRow("payment") << u"PaymentJobEventSpec"_s << false << u"NA"_s << u"NA"_s;
        QTest::newRow("quantity") << u"QuantityJobEventSpec"_s << true << u"$40.00"_s << u"2.5"_s;
        QTest::newRow("mileage") << u"MileageJobEventSpec"_s << true << u"$40.00"_s << u"2.5"_s;
        QTest::newRow("timed") << u"TimedJobEventSpec"_s << true << u"$40.00"_s << u"02:05:00"_s;
    }

    void whatEachKindAnswers()
    {
        QFETCH(QString, className);
        QFETCH(bool, canEditTime);
        QFETCH(QString, rateText);
        QFETCH(QString, timeText);
        const auto copy = decoded(className, {{u"quantity"_s, 2.5}, {u"hours"_s, 2}, {u"minutes"_s, 5}, {u"jobEventRate"_s, 40.0}, {u"discounted"_s, 1}});
        QCOMPARE(copy->canEditTime(), canEditTime);
        QVERIFY(copy->canEditTaxes());
        QVERIFY(!copy->expandable());
        QCOMPARE(copy->jobEventRateString(), rateText);
        QCOMPARE(copy->jobEventTime(), timeText);
        // A payment reports no discount although the archive says 1, in line with the payment row
        // in earnings_data().
        QCOMPARE(copy->discounted(), className == u"PaymentJobEventSpec"_s ? 0 : 1);
    }

    void newCopiesOfEachKind()
    {
        // These copies are built directly, with no archive, so the type numbers and unit names
        // come from the constructors. The u suffix matters because QCOMPARE wants both sides of
        // one type.
        QCOMPARE(JobEventSpec().jobEventType(), 0u);
        QCOMPARE(TimedJobEventSpec().timeUnitsName(), u"Time"_s);
        QCOMPARE(QuantityJobEventSpec().timeUnitsName(), u"Quantity"_s);
        QCOMPARE(MileageJobEventSpec().jobEventType(), 6u);
        QCOMPARE(MileageJobEventSpec().timeUnitsName(), u"Mileage"_s);
    }

    void timedTimeTexts_data()
    {
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("shortTime");
        // 1 h 75 min 70 s is 8170 seconds, or 2:16:10; the short form drops the seconds.
        QTest::newRow("clock") << false << u"02:16:10"_s << u"02:16"_s;
        // 8170 / 3600 = 2.269…, shown with two decimals as 2.27 in both the long and the short
        // text.
        QTest::newRow("decimal") << true << u"2.27"_s << u"2.27"_s;
    }

    void timedTimeTexts()
    {
        QFETCH(bool, decimal);
        QFETCH(QString, time);
        QFETCH(QString, shortTime);
        Defaults::standard().setValue(u"showTimeInDecimal"_s, decimal);
        // Seconds and minutes past their range are carried first.
        const auto copy = decoded(u"TimedJobEventSpec"_s, {{u"hours"_s, 1}, {u"minutes"_s, 75}, {u"seconds"_s, 70}});
        QCOMPARE(copy->jobEventTime(), time);
        QCOMPARE(copy->hours(), 2u);
        QCOMPARE(copy->minutes(), 16u);
        QCOMPARE(copy->seconds(), 10u);
        QCOMPARE(copy->shortJobEventTime(), shortTime);
        // Trailing zeros are not padded, and the answer is the same in both rows, so it does not
        // depend on the setting.
        QCOMPARE(decimalHoursText(1.5), u"1.5"_s);
    }

    void paymentCopies()
    {
        JUVPayment stored;
        stored.setAmount(Decimal::fromString(u"-100.00"));
        stored.setRemainingAmount(Decimal::fromString(u"-40.00"));
        stored.setNotes(u"cheque 12"_s);
        const PaymentSpec copy(stored);
        QCOMPARE(copy.uniqueIdentifier(), stored.uniqueIdentifier());
        QCOMPARE(copy.amount(), Decimal::fromString(u"-100.00"));
        QVERIFY(!copy.canEditTime());
        // From here on the local name hides the helper decoded() in this function.
        const auto decoded = PaymentSpec::initWithData(copy.data());
        QVERIFY(decoded);
        // Encoding the decoded copy again must give identical data; the checks that follow read
        // single values, so a loss on both sides would still show.
        QCOMPARE(decoded->data(), copy.data());
        QCOMPARE(decoded->remainingAmount(), Decimal::fromString(u"-40.00"));
        QCOMPARE(decoded->notes(), u"cheque 12"_s);

        // Each value travels only when it is set.
        const auto bare = PaymentSpec::initWithData(FakeArchive(PaymentSpec::ArchiveClassName, {}).data());
        // Missing keys are not an error: the copy exists, with its amount, notes and date unset.
        QVERIFY(bare && !bare->amount() && bare->notes().isNull() && !bare->dateReceived().isValid());
        // Has to come before the call that warns. Qt Test also fails the function if the announced
        // message never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a payment copy:.*amount.*"_s));
        // One unreadable value rejects the whole copy instead of leaving just the amount unset.
        QVERIFY(!PaymentSpec::initWithData(FakeArchive(PaymentSpec::ArchiveClassName, {{u"amount"_s, u"ten"_s}}).data()));
    }

    void timerImageTellsWhoseTimerRuns()
    {
        RegistryInterface interface;
        // The results are declared outside the block so that they can be checked after the hook's
        // scope has ended; a failed check returns at once.
        JobEventGroupSpecPtr mine;
        QString stoppedImage;
        QString mineImage;
        QString theirsImage;
        {
            // The images must be asked for inside this block, while the hook object exists. The
            // interface is declared earlier and so outlives it.
            const ScopedHook<InterfaceHooks> installed(interface);
            const auto stopped = decoded(u"TimedJobEventSpec"_s, {{u"uniqueIdentifier"_s, u"A"_s}});
            mine = decoded(u"TimedJobEventSpec"_s, {{u"uniqueIdentifier"_s, u"A"_s}, {u"timerRunning"_s, true}});
            const auto theirs = decoded(u"TimedJobEventSpec"_s, {{u"uniqueIdentifier"_s, u"B"_s}, {u"timerRunning"_s, true}});
            interface.known = u"A"_s;
            stoppedImage = stopped->timerImage();
            mineImage = mine->timerImage();
            theirsImage = theirs->timerImage();
        }
        // The registry knows A, but a timer that is not running has no image at all. Running
        // timers then differ by identifier: A is known, B is not.
        QVERIFY(stoppedImage.isNull());
        QCOMPARE(mineImage, u"TimerForTable"_s);
        QCOMPARE(theirsImage, u"timer_for_other_user"_s);
        QVERIFY(mine->timerRunning());
    }
};

// Runs without a GUI application object. The moc include below is needed because a class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestJobEventKindSpecs)
#include "tst_jobeventkindspecs.moc"
