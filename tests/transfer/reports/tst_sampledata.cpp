#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/DecimalUtils.h"
#include "tests/transfer/SpecTestSupport.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/reports/JUVSampleData.h"

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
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

    void templateValuesOfAProject()
    {
        const auto project = JUVSampleData::projectSpecForPreview();
        // Templates ask for these by key.
        QCOMPARE(project->valueForKey(u"invoiceDiscount"_s), QVariant(u"0.20"_s));
        QCOMPARE(project->flatRateJobEvents().size(), 0);
        QCOMPARE(project->nonFlatRateJobEvents(), project->jobEvents());
        QCOMPARE(project->billableJobEvents().size(), 3);
        QCOMPARE(project->expenseJobEvents().size(), 0);
        QCOMPARE(project->filterExpenseEvents(true, u"jobEvents"_s), project->jobEvents());
        QCOMPARE(project->filterExpenseEvents(false, u"nonFlatRateJobEvents"_s), project->jobEvents());
        QVERIFY(project->filterExpenseEvents(false, u"noSuchList"_s).isEmpty());
        // No client copy: no balance, the final balance is the project's own total.
        QCOMPARE(project->balance(), Decimal::fromInt(0));
        QCOMPARE(project->valueForKey(u"invoiceFinalBalance"_s).value<Decimal>(), makeDecimalFromNumber(project->invoiceValue(u"invoiceTotalEarnings"_s)));
    }

    // The invoice document the template engine assembles from the nodes parses with an
    // independent XML parser and has the expected shape.
    void invoiceXmlOfTheSampleClient()
    {
        const auto client = JUVSampleData::clientSpecForPreview();
        ReportXmlElement root(u"Invoice"_s);
        for (const ProjectSpecPtr &project : client->projectSpecs()) {
            ReportXmlElement node = project->XMLReportNode();
            ReportXmlElement rows(u"jobevents"_s);
            for (const JobEventGroupSpecPtr &event : project->jobEvents())
                rows.addChild(event->XMLReportNode());
            node.addChild(rows);
            root.addChild(node);
        }
        root.addChild(client->XMLReportNode());
        root.addChild(ReportXmlElement(u"invoiceinfo"_s));

        QTemporaryDir dir;
        QFile file(dir.filePath(u"invoice.xml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(root.documentData());
        file.close();
        QProcess python;
        python.start(u"/usr/bin/python3"_s,
                     {u"-c"_s,
                      u"import sys, xml.etree.ElementTree as E\n"
                      "r = E.parse(sys.argv[1]).getroot()\n"
                      "print(r.tag, [c.tag for c in r])\n"
                      "p = r[0]\n"
                      "print([c.tag for c in p], p.findtext('projectname'))\n"
                      "print([[x.tag for x in j] for j in p.find('jobevents')][0], len(p.find('jobevents')))\n"
                      "print([c.tag for c in r.find('clientinfo')])\n"_s,
                      file.fileName()});
        QVERIFY(python.waitForFinished());
        QCOMPARE(python.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n');
        QCOMPARE(lines.value(0), u"Invoice ['projectinfo', 'projectinfo', 'clientinfo', 'invoiceinfo']"_s);
        QCOMPARE(lines.value(1), u"['projectname', 'projectID', 'earnings', 'tax', 'jobevents'] A Preview Project"_s);
        QCOMPARE(lines.value(2),
                 u"['jobeventname', 'jobeventrate', 'jobeventstartdate', 'jobeventtime', "
                 "'jobeventearnings'] 3"_s);
        QCOMPARE(lines.value(3),
                 u"['clientfirstname', 'clientlastname', 'clientcompany', 'clientaddress', "
                 "'clientcity', 'clientstate', 'clientzip', 'clientbalance', 'unpaidbalance', "
                 "'total']"_s);
    }
};

QTEST_GUILESS_MAIN(TestSampleData)
#include "tst_sampledata.moc"
