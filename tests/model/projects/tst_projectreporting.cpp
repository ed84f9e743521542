/*
 * Checks the figures that ProjectReporting works out for a project: which events go on an invoice
 * or a report, and the times, quantities, discounts, taxes, retainer balance and time logged by
 * user. Helper functions build events and put them in a Project, a ProjectReporting is made on
 * that project, and its results are compared with amounts worked out by hand. The reporting object
 * follows later changes to its project, so some tests change a filter or display code and ask the
 * same object again. Clock, locale, tax defaults and the lists of projects and events are shared
 * state, which the fixture and TaxDefaults set up and clear.
 */
#include "foundation/dates/Clock.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/JobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectReporting.h"

#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Expected amounts are written as text so that they are exact decimals; a value such as 21.005 has
// no exact binary double.
Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

// The event is unbilled unless told otherwise, which is what puts it on an invoice. The rate
// doubles as the amount for flat rate and payment events, and a payment takes a negative one.
JobEventPtr ofType(int type, double rate, int paid = JobEventGroup::Unbilled)
{
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventRate(rate);
    event->setJobEventPaid(paid);
    return event;
}

JobEventPtr flat(double amount, int paid = JobEventGroup::Unbilled)
{
    return ofType(JobEventGroup::FlatRateType, amount, paid);
}

// Rates are percentages, so 5 means 5 %. Without the taxable flag the event stays out of the
// taxable amount, as the plain flat(50) events in the tax tests show.
JobEventPtr taxed(double amount, float tax1, float tax2 = 0)
{
    JobEventPtr event = flat(amount);
    // The tax setters are called on JobEvent, not through the pointer type the factory returns.
    // The cast is unchecked and relies on the flat rate type being made as a JobEvent.
    auto *leaf = static_cast<JobEvent *>(event.get());
    leaf->setTaxable(1);
    leaf->setTax1(tax1);
    leaf->setTax2(tax2);
    return event;
}

// The rate is 0, so these events add time to the totals but no money.
JobEventPtr timed(uint hours, uint minutes)
{
    JobEventPtr event = ofType(JobEventGroup::TimedType, 0);
    event->setHours(hours);
    event->setMinutes(minutes);
    return event;
}

// Each child goes in at the current size, which is the end, so the group keeps the order of the
// list. An empty list gives a group with no children.
JobEventPtr groupOf(const QList<JobEventPtr> &children)
{
    JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    for (const JobEventPtr &child : children)
        group->insertInChildren(child, group->children().size());
    return group;
}

// Events are appended in list order, and the tests that look at positions in the results depend on
// that.
ProjectPtr projectWith(const QList<JobEventPtr> &events)
{
    auto project = std::make_shared<Project>();
    for (const JobEventPtr &event : events)
        project->insertInJobEvents(event, project->jobEvents().size());
    return project;
}

// The tax defaults for the life of a test.
struct TaxDefaults
{
    // Both keys go into the shared standard defaults, so an instance must be a named local that
    // outlives the calculations. A temporary would be destroyed at the end of its statement and
    // take the settings with it.
    TaxDefaults(bool sumEachEventTax, bool compoundTaxes)
    {
        Defaults::standard().setValue(ProjectReporting::SumEachEventTaxKey, sumEachEventTax);
        Defaults::standard().setValue(ProjectReporting::CompoundTaxesKey, compoundTaxes);
    }
    // Removes the keys instead of putting earlier values back, so nothing set here reaches the
    // next test, even when a failed comparison returns early.
    ~TaxDefaults()
    {
        Defaults::standard().removeObjectForKey(ProjectReporting::SumEachEventTaxKey);
        Defaults::standard().removeObjectForKey(ProjectReporting::CompoundTaxesKey);
    }
};

} // namespace

class TestProjectReporting : public QObject
{
    Q_OBJECT

private:
    // Must stay declared before m_scopedClock, which is built from it: members are constructed in
    // order of declaration and destroyed in reverse.
    FixedClock m_clock{QDateTime(QDate(2009, 3, 11), QTime(15, 0))};
    ScopedHook<Clock> m_scopedClock{m_clock};

private Q_SLOTS:
    // Runs once before the tests, so that text made with the default locale does not vary with the
    // machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Qt Test calls this after each test function and after each data row. Projects and events are
    // cleared through static functions, so what one test made would otherwise still be there for
    // the next.
    void cleanup()
    {
        Project::removeAllProjects();
        JobEventGroup::removeAllJobEvents();
    }

    // Four entries come out: the two children of the first group, the single event, and the empty
    // group, which has no children to take its place. The amount still reaches the nested
    // children: 100 + (30 + 20) + 7 + 0 = 157.
    void flattensGroupsOneLevel()
    {
        const JobEventPtr child = flat(100);
        const JobEventPtr nested = groupOf({flat(30), flat(20)});
        const JobEventPtr single = flat(7);
        const ProjectPtr project = projectWith({groupOf({child, nested}), single, groupOf({})});
        ProjectReporting reporting(*project);
        // From here on the name flat means this list and hides the helper function, so build any
        // further events above this line.
        const QList<JobEventPtr> flat = reporting.jobEventsWithoutChildren();
        QCOMPARE(flat.size(), 4);
        QCOMPARE(flat.at(0), child);
        QCOMPARE(flat.at(1), nested); // the nested group stands for itself
        QCOMPARE(flat.at(2), single);
        QCOMPARE(reporting.invoiceAmountWithoutTaxes(), Decimal::fromInt(157));
    }

    // Invoices take only the unbilled, billable event. Reports also take paid and invoiced ones,
    // and both leave out the non-billable event, whose time is counted separately.
    void choosesEventsForInvoicesAndReports()
    {
        const JobEventPtr open = flat(100);
        const JobEventPtr paid = flat(40, JobEventGroup::Paid);
        const JobEventPtr invoiced = flat(30, JobEventGroup::Invoiced);
        const JobEventPtr nonBillable = timed(2, 30);
        nonBillable->setNonBillable(true);
        // A group whose children are all billed still shows in reports.
        const JobEventPtr billedChild = flat(5, JobEventGroup::Paid);
        const JobEventPtr billedGroup = groupOf({groupOf({billedChild})});
        const ProjectPtr project = projectWith({open, paid, invoiced, nonBillable, billedGroup});
        ProjectReporting reporting(*project);

        QCOMPARE(reporting.jobEventsForInvoice(), QList<JobEventPtr>{open});
        // The outer parentheses keep the commas in the braces from splitting the macro's
        // arguments. The last entry is the inner group, since only the outer one is opened up.
        QCOMPARE(reporting.jobEventsForReport(), (QList<JobEventPtr>{open, paid, invoiced, billedGroup->children().first()}));
        // 100 + 40 + 30 + 5, the last from the paid event two groups down.
        QCOMPARE(reporting.reportAmountWithoutTaxes(), Decimal::fromInt(175));
        QCOMPARE(reporting.invoiceNonBillablesTotal(), Decimal::fromInt(0));
        QCOMPARE(reporting.invoiceNonBillablesTime(), u"02:30"_s);
        QCOMPARE(reporting.reportNonBillablesTime(), u"02:30"_s);

        // The project's filter narrows both.
        project->setInvoiceJobEventsPredicate(KeyPredicate::withFormat(u"uniqueIdentifier!=%@"_s, {open->uniqueIdentifier()}));
        // The filter shuts out the one event that was left for the invoice; the report loses its
        // 100 and keeps 40 + 30 + 5 = 75.
        QVERIFY(reporting.jobEventsForInvoice().isEmpty());
        QCOMPARE(reporting.reportAmountWithoutTaxes(), Decimal::fromInt(75));
        // The information dictionaries take their lists under the filter as it is when asked,
        // and keep none of them for later.
        const auto amount = [](const QVariantMap &info) { return info.value(u"invoiceAmountWithoutTaxes"_s).value<Decimal>(); };
        QCOMPARE(amount(reporting.currentInvoiceInfo()), Decimal::fromInt(0));
        QCOMPARE(amount(reporting.currentReportInfo()), Decimal::fromInt(75));
        QCOMPARE(reporting.currentReportInfo().value(u"jobEventReportDictionaries"_s).toList().size(), 3);
        // Without a filter the earlier figures return from the same reporting object, so neither
        // the lists nor the amounts may be cached across the change.
        project->setInvoiceJobEventsPredicate(std::nullopt);
        QCOMPARE(amount(reporting.currentInvoiceInfo()), Decimal::fromInt(100));
        QCOMPARE(amount(reporting.currentReportInfo()), Decimal::fromInt(175));
        QCOMPARE(reporting.currentReportInfo().value(u"jobEventReportDictionaries"_s).toList().size(), 4);
        QCOMPARE(reporting.reportAmountWithoutTaxes(), Decimal::fromInt(175));
    }

    // In the normal display the retainer's payment is listed along with the project's own event.
    // Once the project shows its retainer list, the invoice figures fall to zero with a warning,
    // while the report still gives 100.
    void retainerListsGiveNoInvoiceEvents()
    {
        const ProjectPtr project = projectWith({flat(100)});
        const JobEventPtr retainer = ofType(JobEventGroup::PaymentType, -50);
        project->insertInRetainerJobEvents(retainer, 0);
        ProjectReporting reporting(*project);
        QCOMPARE(reporting.jobEventsAndRetainerEventsForInvoice().size(), 2);
        QCOMPARE(reporting.retainerEventsForInvoice(), QList<JobEventPtr>{retainer});

        project->setProjectDisplayCode(Project::RetainerList);
        // Each ignoreMessage covers one message and must come before the call that logs it. The
        // test fails if the warning never arrives, so this also checks that it is given.
        QTest::ignoreMessage(QtWarningMsg, "server: can't get job events for retainer for invoice");
        QCOMPARE(reporting.invoiceAmountWithoutTaxes(), Decimal::fromInt(0));
        QTest::ignoreMessage(QtWarningMsg, "server: can't get job events for retainer for invoice");
        QCOMPARE(reporting.invoiceTotalTime(), u"00:00"_s);
        QCOMPARE(reporting.reportAmountWithoutTaxes(), Decimal::fromInt(100));
        QCOMPARE(project->projectDisplayCode(), int(Project::RetainerList));
    }

    // The times add up to 100 + 50 + 40 = 190 minutes, that is 03:10 or 11400 seconds. A quantity
    // is put in brackets before the time, and is left out when it is zero.
    void writesTimesAndQuantities_data()
    {
        QTest::addColumn<QList<JobEventPtr>>("events");
        QTest::addColumn<QString>("time");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("seconds");
        JobEventPtr boxes = ofType(JobEventGroup::QuantityType, 4);
        boxes->setQuantity(2.5f);
        QTest::newRow("minutes carried") << QList<JobEventPtr>{timed(1, 40), timed(0, 50), timed(0, 40)} << u"03:10"_s << 0.0 << 11400.0;
        QTest::newRow("with a quantity") << QList<JobEventPtr>{timed(1, 40), timed(0, 50), timed(0, 40), boxes} << u"(2.5) 03:10"_s << 2.5 << 11400.0;
        QTest::newRow("nothing") << QList<JobEventPtr>{} << u"00:00"_s << 0.0 << 0.0;
    }

    // The names and types fetched here must match the columns of the data function, which Qt Test
    // pairs with this one by the _data suffix.
    void writesTimesAndQuantities()
    {
        QFETCH(QList<JobEventPtr>, events);
        QFETCH(QString, time);
        QFETCH(double, quantity);
        QFETCH(double, seconds);
        const ProjectPtr project = projectWith(events);
        ProjectReporting reporting(*project);
        QCOMPARE(reporting.invoiceTotalTime(), time);
        QCOMPARE(reporting.reportTotalTime(), time);
        QCOMPARE(reporting.invoiceTotalQuantity(), quantity); // fractions kept
        QCOMPARE(reporting.reportTotalQuantity(), quantity);
        QCOMPARE(reporting.invoiceTotalTimeInterval(), seconds);
    }

    // The 10 % is taken from the positive 100, not from the net 80, so the discount is 10. The
    // payment of -20 comes off afterwards: 100 - 10 - 20 = 70.
    void discountsThePositiveItemsOnly()
    {
        TaxDefaults taxes(false, false);
        const ProjectPtr project = projectWith({flat(100), ofType(JobEventGroup::PaymentType, -20)});
        project->setProjectDiscounted(1);
        project->setProjectDiscountRate(10);
        ProjectReporting reporting(*project);
        QCOMPARE(reporting.invoiceAmountWithoutTaxes(), dec("80"));
        QCOMPARE(reporting.invoiceDeductionsTotal(), dec("-20"));
        QCOMPARE(reporting.invoicePaymentsTotal(), dec("-20"));
        QCOMPARE(reporting.invoiceAmountBeforeTaxesAndBeforeDeductions(), dec("100"));
        QCOMPARE(reporting.invoiceDiscountAmount(), dec("10.00"));
        QCOMPARE(reporting.invoiceAmountWithoutTaxesAfterDiscount(), dec("90"));
        QCOMPARE(reporting.invoiceAmountAfterDeductions(), dec("70"));
        // With no taxable events, this is simply the discounted 90, before the payment is
        // deducted.
        QCOMPARE(reporting.invoiceSubTotalAndTaxes(), dec("90"));
        QCOMPARE(reporting.invoiceSubTotalAndTaxesAmountAfterDiscount(), dec("90"));
        QCOMPARE(reporting.invoiceTotalEarnings(), dec("70"));
        QCOMPARE(reporting.reportDiscountAmount(), dec("10"));
        QCOMPARE(reporting.reportAmountWithoutTaxesAfterDiscount(), dec("70"));
    }

    // 100.10 at 5 % is 5.005 and 200 at 8 % is 16, together 21.005. The report keeps that figure,
    // while the invoice rounds it to 21.01.
    void taxesEachEventAtItsOwnRate()
    {
        TaxDefaults taxes(false, false);
        const ProjectPtr project = projectWith({taxed(100.10, 5), taxed(200, 8), flat(50)});
        ProjectReporting reporting(*project);
        QCOMPARE(reporting.invoiceTaxableAmount(), dec("300.10"));
        QCOMPARE(reporting.reportTaxes1(), dec("21.005"));
        QCOMPARE(reporting.invoiceTaxes1(), dec("21.01"));
    }

    // The discount comes before the tax: 200 less 10 % is 180, and 5 % of that is 9.
    void discountsTheTaxableAmount()
    {
        TaxDefaults taxes(false, false);
        const ProjectPtr project = projectWith({taxed(200, 5)});
        project->setProjectDiscounted(1);
        project->setProjectDiscountRate(10);
        ProjectReporting reporting(*project);
        QCOMPARE(reporting.invoiceTaxableAmount(), dec("180"));
        QCOMPARE(reporting.invoiceTaxes1(), dec("9.00"));
    }

    void secondTaxEachEventAtItsOwnRate_data()
    {
        QTest::addColumn<bool>("compound");
        QTest::addColumn<Decimal>("tax2");
        // 100 at 10 % and 200 at 20 %, not the last rate for both.
        QTest::newRow("plain") << false << dec("50");
        // (100 + 5) at 10 % and (200 + 16) at 20 %.
        QTest::newRow("compound") << true << dec("53.7");
    }

    void secondTaxEachEventAtItsOwnRate()
    {
        QFETCH(bool, compound);
        QFETCH(Decimal, tax2);
        TaxDefaults taxes(false, compound);
        const ProjectPtr project = projectWith({taxed(100, 5, 10), taxed(200, 8, 20), flat(50)});
        ProjectReporting reporting(*project);
        QCOMPARE(reporting.invoiceTaxes2(), tax2);
        QCOMPARE(reporting.reportTaxes2(), tax2);
    }

    void compoundsTheSecondTax_data()
    {
        QTest::addColumn<bool>("sumEachEventTax");
        QTest::addColumn<bool>("compound");
        QTest::addColumn<Decimal>("tax1");
        QTest::addColumn<Decimal>("tax2");
        QTest::newRow("rates") << false << false << dec("15.00") << dec("30");
        QTest::newRow("rates, compound") << false << true << dec("15.00") << dec("31.5");
        // 100 and 200 at 5 %: 5.00 and 10.00; 10 % of 105.00 and 210.00.
        QTest::newRow("per event") << true << false << dec("15") << dec("30");
        QTest::newRow("per event, compound") << true << true << dec("15") << dec("31.5");
    }

    // Both events have the same rates, so taxing each one or the sum must agree: 5 % of 300 is 15,
    // and the second tax is 10 % of 300, or of 315 when compounded.
    void compoundsTheSecondTax()
    {
        QFETCH(bool, sumEachEventTax);
        QFETCH(bool, compound);
        QFETCH(Decimal, tax1);
        QFETCH(Decimal, tax2);
        TaxDefaults taxes(sumEachEventTax, compound);
        const ProjectPtr project = projectWith({taxed(100, 5, 10), taxed(200, 5, 10)});
        ProjectReporting reporting(*project);
        QCOMPARE(reporting.invoiceTaxes1(), tax1);
        QCOMPARE(reporting.invoiceTaxes2(), tax2);
        QCOMPARE(reporting.reportTaxes2(), tax2);
        QCOMPARE(reporting.invoiceTaxes1PlusTaxes2(), tax1 + tax2);
        // The invoice total comes to 345 without compounding and 346.5 with it.
        QCOMPARE(reporting.invoiceTotalEarnings(), dec("300") + tax1 + tax2);
    }

    // The paid 100 and the retainer payment of -250 give a balance of -150. The report adds that
    // to its own 100 and ends at -50, while the invoice has no unbilled event and stays at 0.
    void reportsAddTheRetainerBalance()
    {
        const ProjectPtr project = projectWith({flat(100, JobEventGroup::Paid)});
        project->insertInRetainerJobEvents(ofType(JobEventGroup::PaymentType, -250), 0);
        ProjectReporting reporting(*project);
        QCOMPARE(reporting.reportRetainerBalance(), dec("-150"));
        QCOMPARE(reporting.reportTotalEarnings(), dec("-50"));
        const QVariantMap invoice = reporting.currentInvoiceInfo();
        const QVariantMap report = reporting.currentReportInfo();
        QCOMPARE(invoice.value(u"invoiceTotalEarnings"_s).value<Decimal>(), dec("0"));
        QCOMPARE(invoice.value(u"retainerJobEventsBalance"_s).value<Decimal>(), dec("-150"));
        QCOMPARE(report.value(u"invoiceTotalEarnings"_s).value<Decimal>(), dec("-50"));

        QVERIFY(invoice.contains(u"invoiceAmountAfterDeductions"_s));
        QVERIFY(!report.contains(u"invoiceAmountAfterDeductions"_s));
        QVERIFY(report.contains(u"jobEventReportDictionaries"_s) && report.contains(u"formattedUserLogReportDictionaries"_s));
        QVERIFY(!invoice.contains(u"jobEventReportDictionaries"_s));
        // The sizes pin the whole set of keys, so adding or removing one in either dictionary
        // means changing the number here.
        QCOMPARE(invoice.size(), 23);
        QCOMPARE(report.size(), 24);
    }

    void summarisesTheTimerLogByUser()
    {
        // Builds a timed event whose log holds a start and a stop entry for each run, appended in
        // that order and all on one day.
        const auto logged = [](double rate, const QList<std::tuple<QString, QTime, QTime>> &runs) {
            // The log is filled through TimedJobEvent, so the cast relies on the factory making
            // that class for the timed type.
            auto event = std::static_pointer_cast<TimedJobEvent>(ofType(JobEventGroup::TimedType, rate));
            for (const auto &[user, start, stop] : runs) {
                for (const auto &[action, time] : {std::pair{int(UserLog::TimerStarted), start}, {int(UserLog::TimerStopped), stop}}) {
                    auto entry = std::make_shared<UserLog>();
                    entry->setUser(user);
                    entry->setTimerAction(action);
                    entry->setUserLogDate(QDateTime(QDate(2009, 3, 2), time));
                    event->insertInUserLog(entry, event->userLog().size());
                }
            }
            return JobEventPtr(event);
        };
        const ProjectPtr project = projectWith({
            logged(60, {{u"bob"_s, QTime(9, 0), QTime(10, 30)}, {u"ann"_s, QTime(11, 0), QTime(11, 45)}}),
            logged(90, {{u"bob"_s, QTime(13, 0), QTime(13, 20)}}),
        });
        ProjectReporting reporting(*project);
        // Bob is logged first but ann comes first in the result: names are sorted, and bob appears
        // once although he worked on two events.
        QCOMPARE(reporting.invoiceEmployees(), (QStringList{u"ann"_s, u"bob"_s}));
        QCOMPARE(reporting.reportEmployees(), (QStringList{u"ann"_s, u"bob"_s}));

        const QVariantList summaries = reporting.formattedUserLogReportDictionaries();
        QCOMPARE(summaries.size(), 2);
        const QVariantMap ann = summaries.at(0).toMap();
        const QVariantMap bob = summaries.at(1).toMap();
        QCOMPARE(ann.value(u"name"_s).toString(), u"ann"_s);
        QCOMPARE(ann.value(u"totalTimeAsString"_s).toString(), u"0:45"_s);
        // 45 minutes at 60 an hour.
        QCOMPARE(ann.value(u"cost"_s).value<Decimal>(), dec("45"));
        // 110 minutes at an average of 75 an hour: 75 x 1 + 75 x 0.8333.
        QCOMPARE(bob.value(u"totalTimeInterval"_s).toDouble(), 6600.0);
        QCOMPARE(bob.value(u"totalTimeAsString"_s).toString(), u"1:50"_s);
        // The plain mean of 60 and 90, not weighted by the 90 and 20 minutes worked at each. The
        // cost uses this mean, with the 50 minutes taken as 0.8333 of an hour: 75 + 62.4975 =
        // 137.4975.
        QCOMPARE(bob.value(u"averageRate"_s).value<Decimal>(), dec("75"));
        QCOMPARE(bob.value(u"cost"_s).value<Decimal>(), dec("137.4975"));
        QCOMPARE(bob.value(u"rates"_s).toList().size(), 2);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestProjectReporting)
#include "tst_projectreporting.moc"
