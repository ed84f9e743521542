#include "foundation/CalendarDate.h"
#include "foundation/CurrencyText.h"
#include "foundation/Decimal.h"
#include "model/JobEventGroup.h"
#include "model/TimedJobEvent.h"
#include "spec/JobEventGroupSpec.h"
#include "spec/ValueCopies.h"
#include "tests/spec/SpecTestSupport.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;

class TestJobEventReporting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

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
        const QString expected = u"\"Call\twith \"\"Ann\"\"\"\t"_s + CalendarDate::localizedShortFormatString(start)
            + u"\t\t01:30\t"_s + localizedString(Decimal::fromInt(80)) + u'\t'
            + localizedString(Decimal::fromInt(120)) + u"\t\t\t\"line one\nline two\"\t\n"_s;
        QCOMPARE(row, expected);
        QCOMPARE(JobEventGroupSpec::tabDelimitedStringFromJobEventReportDictionary({}), QString(9, u'\t') + u'\n');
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

        QCOMPARE(leaf->decimalJobEventTimeForInvoice(), QVariant(u"1.75"_s));
        QCOMPARE(leaf->jobEventTimeForInvoice(), QVariant(u"01:45"_s));
        QCOMPARE(leaf->jobEventRateForInvoice().value<Decimal>(), Decimal::fromInt(60));
        QCOMPARE(leaf->jobEventEarningsForInvoice().value<Decimal>(), Decimal::fromInt(105));
        QVERIFY(group->jobEventTimeForInvoice().isValid());

        group->setExpanded(true);
        for (const char *key : {"jobEventTimeForInvoice", "decimalJobEventTimeForInvoice",
                                "jobEventEarningsForInvoice", "jobEventRateForInvoice"})
            QVERIFY2(!group->valueForKey(QString::fromLatin1(key)).isValid(), key);
        leaf->setExpanded(true); // only groups list children
        QVERIFY(leaf->jobEventRateForInvoice().isValid());
    }
};

QTEST_GUILESS_MAIN(TestJobEventReporting)
#include "tst_jobeventreporting.moc"
