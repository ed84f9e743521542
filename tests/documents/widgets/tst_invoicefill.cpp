/*
 * Checks the filling of invoices and estimates: the information map with its totals, the text of
 * the laid-out document, the days until due, the next number and the refusals. Before each case
 * init() points the shared settings at a new temporary folder, starts the service and makes a
 * client with two projects and three events, which cleanup() takes down again. The cases fetch the
 * projects through the shared gateway, hand them to InvoiceFill and compare the result with
 * amounts worked out by hand from those events. Changing a rate or tax in init() therefore means
 * changing the rows of fill_data() too.
 */
#include "ProjectsTestSupport.h"
#include "documents/layout/JUVDataLayout.h"
#include "documents/widgets/InvoiceFill.h"
#include "foundation/dates/Clock.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientKeys.h"
#include "model/templates/JUVTemplate.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The time fill() pins the clock to, so the due date can be compared exactly: 14 days on is 16
// March 2026, 9:00 UTC.
const QDateTime Now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Reads a total as a Decimal, so that sums such as 320 + 8.25 can be compared for equality without
// binary rounding.
Decimal amount(const QVariantMap &info, const QString &key)
{
    return makeDecimalFromNumber(info.value(key));
}

} // namespace

// Invoices and estimates filled from projects of the service in this process: the
// information of the document, its totals exact, and the default templates filled.
class TestInvoiceFill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Set once for all cases: the expected texts and formatted amounts must not depend on the
    // locale of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        m_root.emplace();
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
        Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
        // daysUntilDue() and invoiceNumber() store these keys and cleanup() leaves them, so each
        // case depends on their removal here. A leftover value would replace the 14 days and the
        // number 100 that fill() expects.
        Defaults::standard().removeObjectForKey(u"daysUntilInvoiceIsDue"_s);
        Defaults::standard().removeObjectForKey(u"invoiceNumber"_s);
        // Dropped after the directory key is set, so that no address book made for an earlier
        // folder stays in use.
        AddressBook::resetSharedAddressBook();
        m_list = std::make_unique<ClientListController>();
        QVERIFY(ProjectsTest::startService(*m_list));
        m_client = ProjectsTest::makeClient(*m_list, u"Okafor"_s);
        QVERIFY(m_client);
        const QString clientId = m_client->uniqueIdentifier();
        const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
        // Identifiers of events stay taken in the process, so each case makes its own.
        for (const QString &name : {u"sketches"_s, u"hosting"_s, u"review"_s})
            m_events.insert(name, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        // Design: 100.00 taxed at 8.25 % and 40.00 untaxed. The service takes each event; the
        // answer is whether a shown list took it, and none shows.
        m_design = ProjectsTest::makeProject(clientId, {u"Design"_s, u"D-1"_s, ProjectSpec::Open, QDateTime()});
        // The only taxed event: 8.25 % of 100.00 gives the 8.25 of taxes in every row of
        // fill_data().
        gateway.insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType,
                                             {{u"uniqueIdentifier"_s, m_events.value(u"sketches"_s)},
                                              {u"jobEventName"_s, u"Sketches"_s},
                                              {u"jobEventRate"_s, 100.0},
                                              {u"taxable"_s, 1},
                                              {u"tax1"_s, 8.25}},
                                             QString(), m_design);
        // Without the tax keys this event adds 40.00 to the subtotal and nothing to the taxes.
        gateway.insertJobEventOfTypeOnServer(
            JobEventGroupSpec::FlatRateType,
            {{u"uniqueIdentifier"_s, m_events.value(u"hosting"_s)}, {u"jobEventName"_s, u"Hosting"_s}, {u"jobEventRate"_s, 40.0}}, QString(), m_design);
        // Audit: 200.00 less a discount of 10 %.
        m_audit = ProjectsTest::makeProject(clientId, {u"Audit"_s, u"A-2"_s, ProjectSpec::Open, QDateTime()});
        gateway.insertJobEventOfTypeOnServer(
            JobEventGroupSpec::FlatRateType,
            {{u"uniqueIdentifier"_s, m_events.value(u"review"_s)}, {u"jobEventName"_s, u"Review"_s}, {u"jobEventRate"_s, 200.0}}, QString(), m_audit);
        // The rate is a percentage, and the discount is switched on by a field of its own: 10 % of
        // 200.00 takes off 20.00 and leaves 180.00.
        QVERIFY(gateway.projectWithId(m_audit, clientId, 10.0, u"projectDiscountRate"_s));
        QVERIFY(gateway.projectWithId(m_audit, clientId, 1, u"projectDiscounted"_s));
    }

    // Undoes init() with the folder last: destroying the QTemporaryDir deletes its files, so the
    // service is stopped and the settings no longer point there by then.
    void cleanup()
    {
        m_list.reset();
        m_client.reset();
        ProjectsTest::stopService();
        Defaults::standard().removeObjectForKey(AddressBook::kDirectoryDefaultsKey);
        Defaults::standard().removeObjectForKey(DataFolder::RootDirectoryKey);
        m_root.reset();
    }

    void fill_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("estimate");
        QTest::addColumn<bool>("bothProjects");
        // Amounts are kept as text, from which Decimal::fromString makes the expected values
        // without passing through a double.
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("subtotal");
        QTest::addColumn<QString>("taxes1");
        QTest::addColumn<QString>("projectsTotal");

        const QList<std::pair<const char *, QString>> templates{
            {"basic", u"Basic.juvtemplate"_s}, {"estimate", u"Estimate.juvtemplate"_s}, {"html", u"HTML_Invoice.juvtemplate"_s}};
        // Three templates, each as invoice and estimate, with one and two projects, make 12 rows.
        // The amounts depend on the projects alone: 100 + 40 = 140, with 8.25 of taxes 148.25;
        // with Audit 340 - 20 = 320, and 328.25 with the same taxes.
        for (const auto &[name, folder] : templates) {
            for (const bool estimate : {false, true}) {
                const char *kind = estimate ? "estimate" : "invoice";
                QTest::addRow("%s, %s, one project", name, kind) << folder << estimate << false << u"0"_s << u"140"_s << u"8.25"_s << u"148.25"_s;
                QTest::addRow("%s, %s, two projects", name, kind) << folder << estimate << true << u"20"_s << u"320"_s << u"8.25"_s << u"328.25"_s;
            }
        }
    }

    void fill()
    {
        QFETCH(QString, folder);
        QFETCH(bool, estimate);
        QFETCH(bool, bothProjects);
        QFETCH(QString, discount);
        QFETCH(QString, subtotal);
        QFETCH(QString, taxes1);
        QFETCH(QString, projectsTotal);
        // Declared before the hook that refers to it, so the hook is gone before the clock is
        // destroyed.
        const FixedClock clock(Now);
        const ScopedHook<Clock> clockHook(clock);

        QList<std::shared_ptr<ProjectSpec>> chosen{NetClientController::sharedInstance().gateway().projectForProjectWithId(m_design)};
        if (bothProjects)
            chosen.append(NetClientController::sharedInstance().gateway().projectForProjectWithId(m_audit));
        const auto jobTemplate = JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesFolder(JUVTemplate::InvoiceType) + u'/' + folder);
        QVERIFY(jobTemplate);

        QString error;
        const std::optional<FilledInvoice> filled = InvoiceFill::fill(chosen, *m_client, jobTemplate, std::nullopt, estimate, &error);
        QVERIFY2(filled, qPrintable(error));
        const QVariantMap &info = filled->info;

        QCOMPARE(info.value(u"clientIdentifier"_s).toString(), m_client->uniqueIdentifier());
        QCOMPARE(info.value(u"isEstimate"_s).toBool(), estimate);
        const QStringList projectIds = bothProjects ? QStringList{m_design, m_audit} : QStringList{m_design};
        // The list comparison checks the order too: projects as chosen, and within Design the
        // events as init() inserted them.
        QStringList jobEventIds{m_events.value(u"sketches"_s), m_events.value(u"hosting"_s)};
        if (bothProjects)
            jobEventIds.append(m_events.value(u"review"_s));
        QCOMPARE(info.value(u"projectIds"_s).toStringList(), projectIds);
        QCOMPARE(info.value(u"jobEventIds"_s).toStringList(), jobEventIds);
        // A fresh service keeps no number and none is stored.
        QCOMPARE(info.value(u"invoiceNumber"_s).toString(), u"100"_s);
        QCOMPARE(info.value(u"invoiceDueDate"_s).toDateTime(), Now.addDays(14));

        // The totals are exact: the lines less the discount are the subtotal, and the
        // subtotal and taxes add up to the projects' total.
        QCOMPARE(amount(info, u"totalDiscount"_s), Decimal::fromString(discount));
        QCOMPARE(amount(info, u"subtotal"_s), Decimal::fromString(subtotal));
        QCOMPARE(amount(info, u"taxes1"_s), Decimal::fromString(taxes1));
        QCOMPARE(amount(info, u"taxes2"_s), Decimal::fromInt(0));
        QCOMPARE(amount(info, u"projectsTotal"_s), Decimal::fromString(projectsTotal));
        QCOMPARE(amount(info, u"subtotal"_s) + amount(info, u"taxes1"_s) + amount(info, u"taxes2"_s), amount(info, u"projectsTotal"_s));
        // An estimate leaves out the client's earlier balance.
        const Decimal balance = amount(info, u"balance"_s);
        // The balance is read from the result rather than expected as a fixed amount; for an
        // estimate the amount must be the projects' total alone, such as 148.25.
        QCOMPARE(amount(info, u"invoiceAmount"_s), estimate ? amount(info, u"projectsTotal"_s) : balance + amount(info, u"projectsTotal"_s));
        QVERIFY(info.value(u"title"_s).toString().startsWith(estimate ? u"Estimate preview for"_s : u"Invoice preview for"_s));

        // The document shows each project's lines.
        const QString text = filled->layout->string();
        QVERIFY2(text.contains(u"Sketches"_s), qPrintable(text.left(400)));
        // Review belongs to Audit, so it must be missing when only Design was chosen.
        QCOMPARE(text.contains(u"Review"_s), bothProjects);
        // With its discount line.
        QVERIFY2(text.contains(u"Discount"_s), qPrintable(text.right(600)));
        // In the rows with one project the discount is 0, and the line is expected there as well.
        QVERIFY2(text.contains(localizedString(amount(info, u"totalDiscount"_s))), qPrintable(text.right(600)));
    }

    void daysUntilDue_data()
    {
        // A QVariant column lets a row hold no value, a number or a text, as the settings may.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("days");
        QTest::newRow("absent") << QVariant() << 14;
        QTest::newRow("none") << QVariant(0) << 0;
        QTest::newRow("thirty") << QVariant(30) << 30;
        QTest::newRow("ten years") << QVariant(3650) << 3650;
        // 3650 is the last value accepted; one more falls back to 14 and is not cut down to 3650.
        QTest::newRow("beyond ten years") << QVariant(3651) << 14;
        // Zero counts as a real choice, due at once, while anything below it falls back to 14.
        QTest::newRow("negative") << QVariant(-1) << 14;
        QTest::newRow("not a number") << QVariant(u"soon"_s) << 14;
    }

    void daysUntilDue()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, days);
        // An invalid variant stands for an absent key, which init() has already removed.
        if (stored.isValid())
            Defaults::standard().setValue(u"daysUntilInvoiceIsDue"_s, stored);
        QCOMPARE(InvoiceFill::daysUntilDue(), days);
        // The information map must carry the same checked number, even with no projects given.
        const QVariantMap info = InvoiceFill::invoiceInfoForClient(*m_client, {});
        QCOMPARE(info.value(u"daysUntilDue"_s).toInt(), days);
    }

    // The number is the service's next one; without one, the stored default, else 100.
    void invoiceNumber()
    {
        QCOMPARE(InvoiceFill::nextInvoiceNumber(), u"100"_s);
        Defaults::standard().setValue(u"invoiceNumber"_s, u"412"_s);
        QCOMPARE(InvoiceFill::nextInvoiceNumber(), u"412"_s);
        // The stored 412 stays in place, which shows that the service's number goes before it.
        QVERIFY(NetClientController::sharedInstance().gateway().setNextInvoiceNumber(1207));
        QCOMPARE(InvoiceFill::nextInvoiceNumber(), u"1207"_s);
    }

    // No template or no projects from the service: a reason, no document.
    void refusals()
    {
        QString error;
        // The project is a real one, so the missing template is the reason for the refusal.
        QVERIFY(!InvoiceFill::fill({NetClientController::sharedInstance().gateway().projectForProjectWithId(m_design)}, *m_client, nullptr, std::nullopt, false,
                                   &error));
        QVERIFY(!error.isEmpty());
        // Emptied so that the reason of the first refusal cannot satisfy the second check.
        error.clear();
        // A specification made here and not fetched from the service stands for a project that is
        // gone.
        auto gone = std::make_shared<ProjectSpec>();
        const auto jobTemplate = JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesFolder(JUVTemplate::InvoiceType) + u"/Basic.juvtemplate"_s);
        QVERIFY(!InvoiceFill::fill({gone}, *m_client, jobTemplate, std::nullopt, false, &error));
        QVERIFY(!error.isEmpty());
    }

private:
    // Optional, so that each case gets a folder of its own and reset() deletes it.
    std::optional<QTemporaryDir> m_root;
    std::unique_ptr<ClientListController> m_list;
    std::shared_ptr<ClientSpec> m_client;
    QString m_design;
    QString m_audit;
    // Event identifiers by lower-case name; init() overwrites all three for each case.
    QHash<QString, QString> m_events;
};

QTEST_MAIN(TestInvoiceFill)
#include "tst_invoicefill.moc"
