/*
 * Checks what clients, projects and job events hand over to reports: dictionaries, tab-separated
 * export text, totals, statement sums and XML nodes. Most tests fill stored model objects, turn
 * them into copies and compare the copies' answers with amounts worked out by hand. Projects get
 * their invoice values through ProjectSpec::initWithProjectForReport(), and a client sums those of
 * the projects given to setProjectSpecs(). The locale is set once for the whole class and there is
 * no reset between tests, so a test that switches it has to put it back itself.
 */
#include "foundation/dates/CalendarDate.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/JUVPayment.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/QuantityJobEvent.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/Project.h"
#include "tests/transfer/SpecTestSupport.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;

class TestJobEventReporting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests, not before each one.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // A row has nine cells, each followed by a tab, and ends with a line break. A cell holding a
    // tab, a line break or a quote is wrapped in quotes, and quotes inside it are doubled, so a
    // spreadsheet keeps it as one cell.
    void exportRowKeepsTabsAndLineBreaksInsideCells()
    {
        const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), Qt::LocalTime);
        const QVariantMap report = {
            {u"name"_s, u"Call\twith \"Ann\""_s},
            {u"startDate"_s, start},
            {u"timeAsString"_s, u"01:30"_s},
            {u"rate"_s, QVariant::fromValue(Decimal::fromInt(80))},
            {u"earnings"_s, 120.0},
            {u"notes"_s, u"line one\nline two"_s},
        };
        const QString row = JobEventGroupSpec::tabDelimitedStringFromJobEventReportDictionary(report);
        // End date and both taxes are missing from the report and leave empty cells, hence the
        // runs of tabs. Date and amounts go through the same formatting functions as the export,
        // so the test does not fix the locale's patterns.
        const QString expected = u"\"Call\twith \"\"Ann\"\"\"\t"_s + CalendarDate::localizedShortFormatString(start) + u"\t\t01:30\t"_s
            + localizedString(Decimal::fromInt(80)) + u'\t' + localizedString(Decimal::fromInt(120)) + u"\t\t\t\"line one\nline two\"\t\n"_s;
        QCOMPARE(row, expected);
        // With no values at all the nine tabs remain, so the columns still line up.
        QCOMPARE(JobEventGroupSpec::tabDelimitedStringFromJobEventReportDictionary({}), QString(9, u'\t') + u'\n');
    }

    void projectReportAndExportRows()
    {
        Project stored;
        stored.setProjectName(u"Web\tsite"_s);
        stored.setProjectNotes(u"first\nsecond"_s);
        auto event = std::make_shared<TimedJobEvent>();
        event->setJobEventName(u"Design\nreview"_s);
        event->setHours(2);
        event->setJobEventRate(50);
        stored.insertInJobEvents(event, 0);
        // This factory prepares the invoice values; the copy built directly from the same project
        // further down has none.
        const ProjectSpecPtr project = ProjectSpec::initWithProjectForReport(stored);

        const QVariantMap report = project->reportDictionary();
        QCOMPARE(report.value(u"numberOfJobEvents"_s).value<Decimal>(), Decimal::fromInt(1));
        QCOMPARE(makeDecimalFromNumber(report.value(u"totalEarnings"_s)), Decimal::fromInt(100));
        // 2 hours at 50 earn 100, and 100 over one job event is 100.
        QCOMPARE(report.value(u"earningsPerJobEvent"_s).value<Decimal>(), Decimal::fromInt(100));
        // A key that belongs to the invoice values can also be reached through the general lookup.
        QCOMPARE(project->valueForKey(u"invoiceTotalEarnings"_s), project->invoiceValue(u"invoiceTotalEarnings"_s));

        const QString rows = project->tabSeparatedString();
        // A blank line separates the project part from the job event part. The split works because
        // the test texts hold single line breaks only; a blank line in the notes would give a
        // third part.
        const QStringList parts = rows.split(u"\n\n"_s);
        QCOMPARE(parts.size(), 2);
        // Drops the header line and keeps everything after it, including the line break inside the
        // quoted notes.
        const QString projectRow = parts[0].section(u'\n', 1);
        QVERIFY(projectRow.startsWith(u"\"Web\tsite\"\t"_s));
        QVERIFY(projectRow.endsWith(u"\t100\t\"first\nsecond\"\t"_s));
        // The space before Taxes 2 belongs to the exported header, so the match depends on it.
        QVERIFY(parts[1].startsWith(u"Event Name\tStart Date\tEnd Date\tTime\tRate\tEarnings\tTaxes 1\t Taxes 2\tNotes\n\"Design\nreview\"\t"_s));
        QVERIFY(parts[1].endsWith(u"\t\n"_s));
        QCOMPARE(project->tabSeparatedStringByIncludingJobEvents(false), parts[0]);

        // Without invoice information: empty totals and the job event header alone.
        const ProjectSpec bare(stored);
        QCOMPARE(bare.jobEventsTabSeparatedString().count(u'\n'), 1);
        // Unknown totals stay invalid instead of turning into zero, which would read as a project
        // that earned nothing.
        QVERIFY(!bare.reportDictionary().value(u"totalEarnings"_s).isValid());
        QVERIFY(!bare.reportDictionary().value(u"earningsPerJobEvent"_s).isValid());
        // The run of tabs is the empty total cells; the notes keep their column after them.
        QVERIFY(bare.projectsTabSeparatedString().contains(u"\t\t\t\t\t\t\t\t\"first"_s));
    }

    void clientSumsAndExportRows()
    {
        const auto client = std::make_shared<ClientSpec>();
        client->setClientCompany(u"Acme"_s);
        // Taken before any project is set, so it shows the row of a client without projects.
        const QString emptyRow = client->clientsTabSeparatedString().section(u'\n', 1);
        QCOMPARE(client->reportDictionary().value(u"numberOfProjects"_s).value<Decimal>(), Decimal::fromInt(0));
        // No projects means an average of zero, not a division by zero or an invalid value.
        QCOMPARE(client->reportDictionary().value(u"earningsPerProject"_s).value<Decimal>(), Decimal::fromInt(0));
        QVERIFY(emptyRow.endsWith(u"\t0\t0\t0\t0\t0\t0\t0"_s));

        Project stored;
        stored.setProjectName(u"Site"_s);
        for (int hours : {2, 1}) {
            auto event = std::make_shared<TimedJobEvent>();
            // The two events last 2 and 1 hours, so the project comes to 3 hours and 150 at a rate
            // of 50.
            event->setHours(uint(hours));
            event->setJobEventRate(50);
            stored.insertInJobEvents(event, 0);
        }
        const ProjectSpecPtr first = ProjectSpec::initWithProjectForReport(stored);
        Project other;
        other.setProjectName(u"Plain"_s);
        // A project without job events adds nothing to the sums but still counts as a project.
        const ProjectSpecPtr second = ProjectSpec::initWithProjectForReport(other);
        client->setProjectSpecs({first, second});

        QCOMPARE(client->invoiceTotal(u"invoiceTotalAmount"_s), Decimal::fromInt(150));
        QCOMPARE(client->valueForKey(u"invoiceTotalEarnings"_s).value<Decimal>(), Decimal::fromInt(150));
        // The interval is summed in seconds: 3 hours are 10800.
        QCOMPARE(client->invoiceTotal(u"invoiceTotalTimeInterval"_s), Decimal::fromInt(3 * 3600));
        // 150 spread over both projects, the empty one included, gives 75.
        QCOMPARE(client->reportDictionary().value(u"earningsPerProject"_s).value<Decimal>(), Decimal::fromInt(75));
        // The total has no leading zero on the hours, unlike the time text of a single job event.
        QCOMPARE(client->invoiceTotalTime(), u"3:00:00"_s);
        const QString row = client->clientsTabSeparatedString().section(u'\n', 1);
        QVERIFY(row.endsWith(u"\t150"_s));

        // Projects without job events: the client row, then each project row and a blank line.
        QCOMPARE(client->tabSeparatedStringByIncludingProjects(true, false),
                 client->clientsTabSeparatedString() + u'\n' + first->projectsTabSeparatedString() + u"\n\n"_s + second->projectsTabSeparatedString()
                     + u"\n\n"_s);
        QCOMPARE(client->tabSeparatedStringByIncludingProjects(false, false), client->clientsTabSeparatedString());
        // Each project brings its own header, even the one that has no job events to list.
        QCOMPARE(client->jobEventsTabSeparatedString().count(u"Event Name"_s), 2);
    }

    // A quantity leads the time texts: the client's in the user's number format, the
    // project's decimal one always with a point and two decimals.
    void timeTextsWithAQuantity_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("project");
        // A null project text means that the row makes no claim about it; the test checks for null
        // before comparing.
        QTest::newRow("en_US") << u"en_US"_s << false << u"(2.0) 1:30:00"_s << QString();
        QTest::newRow("de_DE") << u"de_DE"_s << false << u"(2,0) 1:30:00"_s << QString();
        // The same 2 units and 1.5 hours give one decimal in the client's quantity and two in the
        // project's.
        QTest::newRow("en_US decimal") << u"en_US"_s << true << u"(2.0) 1.5"_s << u"(2.00) 1.5"_s;
        // The comma reaches the client's quantity and both time values, while the project's
        // quantity keeps its point.
        QTest::newRow("de_DE decimal") << u"de_DE"_s << true << u"(2,0) 1,5"_s << u"(2.00) 1,5"_s;
    }

    void timeTextsWithAQuantity()
    {
        QFETCH(QString, locale);
        QFETCH(bool, decimal);
        QFETCH(QString, client);
        QFETCH(QString, project);
        QLocale::setDefault(QLocale(locale));
        Defaults::standard().setValue(u"showTimeInDecimal"_s, decimal);
        Project stored;
        auto timed = std::make_shared<TimedJobEvent>();
        timed->setHours(1);
        timed->setMinutes(30);
        timed->setJobEventRate(10);
        auto units = std::make_shared<QuantityJobEvent>();
        // Units cannot be added to hours, so the 2 goes into the brackets and only the timed event
        // feeds the time.
        units->setQuantity(2);
        units->setJobEventRate(10);
        stored.insertInJobEvents(timed, 0);
        stored.insertInJobEvents(units, 1);
        const ProjectSpecPtr copy = ProjectSpec::initWithProjectForReport(stored);
        ClientSpec owner;
        owner.setProjectSpecs({copy});

        // Both texts are read first, then the setting and locale are restored, and only then
        // compared. A failed QCOMPARE returns from the function, and restoring after it would
        // leave a German locale to the tests that follow.
        const QString clientText = owner.invoiceTotalTime();
        const QString projectText = copy->invoiceTotalTime();
        Defaults::standard().removeObjectForKey(u"showTimeInDecimal"_s);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(clientText, client);
        if (!project.isNull())
            QCOMPARE(projectText, project);
    }

    void statementHeaderDueDate_data()
    {
        QTest::addColumn<QVariant>("days");
        QTest::addColumn<int>("expected");
        // Without a setting the invoice falls due after 14 days. Zero is a real choice, due the
        // same day, and must not be mistaken for a missing value.
        QTest::newRow("absent") << QVariant() << 14;
        QTest::newRow("zero") << QVariant(0) << 0;
        QTest::newRow("thirty") << QVariant(30) << 30;
    }

    void statementHeaderDueDate()
    {
        QFETCH(QVariant, days);
        QFETCH(int, expected);
        // The due date is expected relative to kNow, so the clock has to be in place before the
        // statement is built.
        TestClock clock;
        // Clears what the previous row wrote; the absent row needs the entry to be missing, not
        // merely invalid.
        Defaults::standard().removeObjectForKey(u"daysUntilInvoiceIsDue"_s);
        if (days.isValid())
            Defaults::standard().setValue(u"daysUntilInvoiceIsDue"_s, days);
        ClientSpec client;
        client.setClientCompany(u"Acme"_s);
        const QVariantMap info = client.statementInfoForAccountActivities();
        QCOMPARE(info.value(u"dueDate"_s).toDateTime(), kNow.addDays(expected));
        // The same date is offered under two keys, and they have to agree.
        QCOMPARE(info.value(u"invoiceDueDate"_s), info.value(u"dueDate"_s));
        QCOMPARE(info.value(u"isEstimate"_s), QVariant(false));
        QCOMPARE(info.value(u"clientName"_s), QVariant(u"Acme"_s));
        QCOMPARE(info.value(u"todaysDateShort"_s), QVariant(CalendarDate::localizedShortFormatString(kNow)));
        // No invoice values: every amount is zero.
        QCOMPARE(client.invoiceFinalBalance(), Decimal::fromInt(0));
    }

    // Each sum takes its own activities and leaves out those without the amount.
    void statementSums()
    {
        TestClock clock;
        const auto overdue = std::make_shared<ArchivedInvoice>();
        overdue->setInvoiceAmount(100);
        overdue->setTaxes1(Decimal::fromInt(8));
        overdue->setDueDate(kNow.addDays(-3));
        // Shares its due date with the overdue invoice, so only the status can keep it out of the
        // overdue sum.
        const auto cancelled = std::make_shared<ArchivedInvoice>();
        cancelled->setInvoiceAmount(50);
        cancelled->setTaxes1(Decimal::fromInt(2));
        cancelled->setTaxes2(Decimal::fromInt(3));
        cancelled->setDueDate(kNow.addDays(-3));
        cancelled->setStatus(ArchivedInvoice::Canceled);
        const auto estimate = std::make_shared<ArchivedInvoice>();
        estimate->setIsEstimate(true);
        estimate->setInvoiceAmount(70);
        const auto payment = std::make_shared<JUVPayment>();
        payment->setAmount(Decimal::fromString(u"30.25"));
        // Has no amount set and must be skipped without spoiling the payment sums.
        const auto withoutAmount = std::make_shared<JUVPayment>();

        ClientSpec client;
        // With no activities the sums are zero rather than unset.
        QCOMPARE(client.invoicesTotal(), Decimal::fromInt(0));
        QCOMPARE(client.invoicesTaxesTotal(), Decimal::fromInt(0));
        client.setStatementActivities(
            {overdue->statementInfo(), cancelled->statementInfo(), estimate->statementInfo(), payment->statementInfo(), withoutAmount->statementInfo()});
        // 100 + 50: the cancelled invoice counts here, the estimate of 70 does not.
        QCOMPARE(client.invoicesTotal(), Decimal::fromInt(150));
        QCOMPARE(client.paymentsTotal(), Decimal::fromString(u"30.25"));
        // Not the sum of the two totals above, which would be 180.25. This one leaves out the
        // cancelled 50 and takes in the estimate: 100 + 70 + 30.25 = 200.25.
        QCOMPARE(client.invoicesPaymentsTotal(), Decimal::fromString(u"200.25"));
        QCOMPARE(client.overdueInvoicesTotal(), Decimal::fromInt(100));
        // Taxes include the cancelled invoice: 8 + 2 = 10 for the first and 3 for the second, 13
        // together.
        QCOMPARE(client.invoicesTaxes1Total(), Decimal::fromInt(10));
        QCOMPARE(client.invoicesTaxes2Total(), Decimal::fromInt(3));
        QCOMPARE(client.valueForKey(u"invoicesTaxesTotal"_s).value<Decimal>(), Decimal::fromInt(13));
    }

    void quantityAndStartStopValues()
    {
        auto event = std::make_shared<QuantityJobEvent>();
        // A float cannot hold 1.3 exactly; widened digit by digit it would read 1.29999995…. The
        // report has to show the quantity as entered.
        event->setQuantity(1.3f);
        const auto copy = jobEventSpec(*event);
        QCOMPARE(copy->valueForKey(u"jobEventQuantity"_s).value<Decimal>(), Decimal::fromString(u"1.3"));
        // A quantity has no start and stop times, so the key answers with an invalid value, not an
        // empty list.
        QVERIFY(!copy->valueForKey(u"jobEventStartStopTimeDates"_s).isValid());
    }

    void expandedGroupsShowNoValuesOnInvoices()
    {
        auto child = std::make_shared<TimedJobEvent>();
        child->setHours(1);
        child->setMinutes(45);
        child->setJobEventRate(60);
        JobEventGroup stored;
        stored.insertInChildren(child, 0);
        const auto group = jobEventSpec(stored);
        const auto leaf = group->childAtIndex(0);

        // 1 h 45 min is 1.75 hours, and 1.75 × 60 = 105. The times arrive as text, the rate and
        // earnings as Decimal.
        QCOMPARE(leaf->decimalJobEventTimeForInvoice(), QVariant(u"1.75"_s));
        QCOMPARE(leaf->jobEventTimeForInvoice(), QVariant(u"01:45"_s));
        QCOMPARE(leaf->jobEventRateForInvoice().value<Decimal>(), Decimal::fromInt(60));
        QCOMPARE(leaf->jobEventEarningsForInvoice().value<Decimal>(), Decimal::fromInt(105));
        // Checked while the group is still collapsed, to show that it is the expansion below that
        // removes the values.
        QVERIFY(group->jobEventTimeForInvoice().isValid());
        QVERIFY(group->valueForKey(u"jobEventStartDateAsStringForInvoice"_s).isValid());
        group->setExpanded(true);
        for (const char *key : {"jobEventStartDateAsStringForInvoice", "jobEventTimeForInvoice", "decimalJobEventTimeForInvoice", "jobEventEarningsForInvoice",
                                "jobEventRateForInvoice"})
            QVERIFY2(!group->valueForKey(QString::fromLatin1(key)).isValid(), key);
        // In XML the elements stay in place with empty text, so a missing element is a failure
        // too, and the first half of the condition catches it.
        ReportXmlElement node = group->XMLReportNode();
        for (const QString &child : {u"jobeventrate"_s, u"jobeventstartdate"_s, u"jobeventtime"_s, u"jobeventearnings"_s})
            QVERIFY2(node.childNamed(child) && node.childNamed(child)->text().isEmpty(), qPrintable(child));
        // Expanding the group does not touch its child: the leaf still shows its own rate.
        QVERIFY(!leaf->XMLReportNode().childNamed(u"jobeventrate"_s)->text().isEmpty());
        leaf->setExpanded(true); // only groups list children
        QVERIFY(leaf->jobEventRateForInvoice().isValid());
    }
};

QTEST_GUILESS_MAIN(TestJobEventReporting)
#include "tst_jobeventreporting.moc"
