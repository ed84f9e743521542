#include "foundation/Decimal.h"
#include "spec/ClientSpec.h"
#include "spec/JUVSampleData.h"
#include "spec/JobEventGroupSpec.h"
#include "spec/ProjectSpec.h"
#include "tests/spec/SpecTestSupport.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSampleData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jobEvents()
    {
        const auto events = JUVSampleData::jobEventSpecsForPreview();
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0]->jobEventEarnings(), 50.0);
        QCOMPARE(events[0]->taxable(), 1u);
        QCOMPARE(events[0]->tax1(), 10.0f);
        QCOMPARE(events[0]->tax2(), 7.5f);
        QCOMPARE(events[1]->jobEventEarnings(), 10.0);
        QCOMPARE(events[2]->jobEventEarnings(), 200.0);
        QCOMPARE(events[2]->taxable(), 0u);
        QCOMPARE(events[2]->jobEventNotes(), u"Some notes"_s);
    }

    void clientWithTwoProjectsAndInvoices()
    {
        const auto client = JUVSampleData::clientSpecForPreview();
        QCOMPARE(client->projectSpecs().size(), 2);
        const auto first = client->projectSpecs()[0];
        const auto second = client->projectSpecs()[1];
        QCOMPARE(first->projectName(), u"A Preview Project"_s);
        QCOMPARE(first->projectDiscountRate(), 0.2f);
        QCOMPARE(second->projectName(), u"Another Project"_s);
        QCOMPARE(second->projectNotes(), u"Project 2 notes are here"_s);
        QCOMPARE(first->jobEvents().size(), 3);
        QCOMPARE(second->jobEvents().size(), 3);
        // Distinct objects with equal values.
        QVERIFY(first->jobEvents()[0] != second->jobEvents()[0]);
        QCOMPARE(first->jobEvents()[2]->jobEventEarnings(), second->jobEvents()[2]->jobEventEarnings());
        QVERIFY(first->invoiceValue(u"invoiceTotalEarnings"_s).isValid());
        QCOMPARE(client->statementActivities().size(), 2);

        const QList<QVariantMap> info = JUVSampleData::sampleStatementInfo();
        QCOMPARE(info.size(), 2);
        // Each call makes new objects.
        QVERIFY(JUVSampleData::clientSpecForPreview() != client);
    }
};

QTEST_GUILESS_MAIN(TestSampleData)
#include "tst_sampledata.moc"
