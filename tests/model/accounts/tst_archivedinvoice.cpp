/*
 * Puts archived invoices through their life: status and balances worked out from payment
 * allocations, overdue texts, saving and loading, archives and copies, filters, and the job events
 * they bill. Each test body makes its ModelFixture before its first invoice, because the fixture's
 * clock dates the invoice and decides what is overdue. Documents, allocations, projects and job
 * events also have class-wide tables, and some tests empty these or leave an invoice out of them
 * to make sure a value comes from disk. A slot ending in _data supplies the rows for the slot of
 * the same name without that ending.
 */
#include "ActivityTestSupport.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/io/PathSafety.h"
#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/accounts/ArchivedStatement.h"
#include "model/accounts/InvoiceReminder.h"
#include "model/hooks/ClientListHooks.h"
#include "model/hooks/ConnectionHooks.h"
#include "model/hooks/DocumentProductionHooks.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/projects/Project.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A complete small RTF document, compared byte for byte after a save and a load, so the invoice
// must neither reformat nor re-encode it.
const QByteArray SampleRtf = "{\\rtf1\\ansi Invoice {\\b 42}\\par}";
// MIME wants CRLF line ends and a blank line after each block of headers; the part opens with --b
// and the whole closes with --b--. Changing these would turn the sample into something other than
// a web page in MHTML form.
const QByteArray SampleMhtml = "From: <Saved by Juvo>\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\n"
                               "Content-Type: text/html\r\n\r\n<html>42</html>\r\n--b--\r\n";

// Takes the amount as text, so -99.99 is that exact decimal and not the nearest double. Payments
// count against an invoice and are therefore negative. The allocation is not put in the class-wide
// table; a test that needs it there calls addPaymentAllocation.
PaymentAllocationPtr allocation(const QString &amount)
{
    auto made = std::make_shared<JUVPaymentAllocation>();
    made->setAmount(Decimal::fromString(amount));
    return made;
}

// The status is set directly, without any allocation behind it, so passing Paid here stands for an
// invoice marked paid by hand. The number is 42 throughout, which the expected texts rely on. The
// invoice is neither written to disk nor added to the table of loaded documents.
ArchivedInvoicePtr invoiceOf(double amount, int status = ArchivedInvoice::Open)
{
    auto invoice = std::make_shared<ArchivedInvoice>();
    invoice->setInvoiceAmount(amount);
    invoice->setStatus(status);
    invoice->setInvoiceNumber(42);
    invoice->setClientIdentifier(generateUniqueId());
    return invoice;
}

QString attributesPath(const QString &folder)
{
    return QDir(folder).filePath(u"Attributes"_s);
}

// A missing or unreadable file, and one whose top level is no dictionary, all give an empty map. A
// test that looks up a key then fails on the value and not here.
QVariantMap readAttributes(const QString &folder)
{
    return PropertyList::readFile(attributesPath(folder)).value_or(QVariant()).toMap();
}

// Creates the parent folders first. The result of mkpath is not looked at, since a folder that
// could not be made shows up as a failed open on the next lines.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// One object serves three hook interfaces, and a test installs it once for each interface it
// needs. The hook methods are const, so the lists they append to have to be mutable. Both
// recording methods answer true, which tells the caller that the request was carried out although
// nothing is sent or mailed.
struct RecordingHooks
    : ClientListHooks
    , ConnectionHooks
    , DocumentProductionHooks
{
    // The name is made from the first four characters of the identifier, so a test can work out
    // the expected name for a generated client identifier.
    QString clientName(const QString &clientIdentifier) const override { return u"Client "_s + clientIdentifier.left(4); }
    bool accountActivityWithId(const QString &activityIdentifier, const QVariant &value, const QString &key, const QString &clientIdentifier) const override
    {
        sent.append({activityIdentifier, value, key, clientIdentifier});
        return true;
    }
    bool emailAsPDFAttachmentUsingMail(const ArchivedInvoice &invoice) const override
    {
        mailed.append(invoice.uniqueIdentifier());
        return true;
    }
    mutable QList<QVariantList> sent;
    mutable QStringList mailed;
};

} // namespace

// There is no init or cleanup slot: set-up and tear-down happen through the local ModelFixture,
// whose life is one test body or one table row.
class TestArchivedInvoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsAsANewDocument()
    {
        ModelFixture fixture;
        ArchivedInvoice invoice(SampleRtf);
        QCOMPARE(invoice.invoiceData(), SampleRtf);
        QCOMPARE(invoice.date(), fixture.clock().now());
        QVERIFY(PathSafety::isUniqueIdentifierForm(invoice.uniqueIdentifier()));
        // A number that was not set reads as empty text, not as 0.
        QCOMPARE(invoice.invoiceNumber(), u""_s);
        QCOMPARE(invoice.balance(), Decimal::fromInt(0));
        QCOMPARE(invoice.activityType(), u"activityTypeInvoice"_s);
        // The activity type is worked out from the estimate flag and not stored as a field of its
        // own, so a lookup by key gives the same answer as the getter, even after the setter was
        // called.
        invoice.setIsEstimate(true);
        QCOMPARE(invoice.activityType(), u"activityTypeEstimate"_s);
        invoice.setActivityType(u"activityTypePayment"_s); // ignored
        QCOMPARE(invoice.valueForKey(u"activityType"_s).toString(), u"activityTypeEstimate"_s);
    }

    // The numbers are 0 for open, 1 for paid and 2 for canceled. Where a paid flag is present it
    // decides, even when false: paid false with status 1 loads as 0. An estimate drops status 1 to
    // 0 but keeps 2, so it can be canceled but not paid.
    void loadsItsStatus_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<int>("status");
        QTest::newRow("paid flag of older versions") << QVariantMap{{u"paid"_s, true}} << 1;
        QTest::newRow("paid flag wins over status") << QVariantMap{{u"paid"_s, false}, {u"status"_s, 1}} << 0;
        QTest::newRow("status") << QVariantMap{{u"status"_s, 2}} << 2;
        QTest::newRow("none") << QVariantMap() << 0;
        QTest::newRow("estimates are never paid") << QVariantMap{{u"status"_s, 1}, {u"isEstimate"_s, true}} << 0;
        QTest::newRow("canceled estimate") << QVariantMap{{u"status"_s, 2}, {u"isEstimate"_s, true}} << 2;
    }

    void loadsItsStatus()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(int, status);
        ModelFixture fixture;
        ArchivedInvoice invoice;
        // Loading succeeds on a dictionary with one key or none, so absent keys have to fall back
        // to defaults and must not count as damage.
        QVERIFY(invoice.loadWithDictionary(stored));
        QCOMPARE(invoice.status(), status);
    }

    // Each row gives an amount, the allocations against it, and the status before and after
    // updateStatus. The allocations are added to the amount: 100 with -60 and -40 leaves 0 and is
    // paid, while 100 with -99.99 leaves 0.01 and stays open.
    void updatesItsStatusFromAllocations_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QStringList>("allocations");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("settled") << 100.0 << QStringList{u"-100.00"_s} << 0 << 1;
        QTest::newRow("short by a cent") << 100.0 << QStringList{u"-99.99"_s} << 0 << 0;
        // Rounded to two decimals, -100.004 is -100.00, which matches the amount.
        QTest::newRow("settled at currency precision") << 100.0 << QStringList{u"-100.004"_s} << 0 << 1;
        QTest::newRow("over-allocated is paid") << 100.0 << QStringList{u"-150.00"_s} << 0 << 1;
        QTest::newRow("two parts") << 100.0 << QStringList{u"-60.00"_s, u"-40.00"_s} << 0 << 1;
        // The starting status comes from setStatus and not from allocations, so it counts as a
        // decision by hand. In this row and the next, updateStatus must not reopen the invoice,
        // whether nothing or only 10 of 100 is allocated.
        QTest::newRow("paid by hand stays paid") << 100.0 << QStringList() << 1 << 1;
        QTest::newRow("paid stays paid when short") << 100.0 << QStringList{u"-10.00"_s} << 1 << 1;
        // A canceled invoice bills nothing: no allocation, however old, makes it open or paid.
        QTest::newRow("canceled and partly paid stays canceled") << 100.0 << QStringList{u"-10.00"_s} << 2 << 2;
        QTest::newRow("canceled and settled stays canceled") << 100.0 << QStringList{u"-100.00"_s} << 2 << 2;
        QTest::newRow("canceled without allocations stays") << 100.0 << QStringList() << 2 << 2;
        // An amount of zero is not turned into paid, even though the allocations go beyond it.
        QTest::newRow("nothing to pay stays open") << 0.0 << QStringList{u"-10.00"_s} << 0 << 0;
    }

    void updatesItsStatusFromAllocations()
    {
        QFETCH(double, amount);
        QFETCH(QStringList, allocations);
        QFETCH(int, before);
        QFETCH(int, after);
        ModelFixture fixture;
        // The starting status is in place before the allocations arrive, so updateStatus has to
        // weigh both, as it would for a document that already had a history.
        const ArchivedInvoicePtr invoice = invoiceOf(amount, before);
        QList<PaymentAllocationPtr> parts;
        for (const QString &part : allocations)
            parts.append(allocation(part));
        invoice->setPaymentAllocations(parts);
        invoice->updateStatus();
        QCOMPARE(invoice->status(), after);
    }

    void insertingAnAllocationUpdatesTheStatus()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr invoice = invoiceOf(100);
        // Index 5 lies beyond the end of the empty list, and the allocation is still taken.
        // Inserting brings the status up to date by itself: 100 - 40 leaves 60, so the invoice
        // stays open without a call to updateStatus.
        invoice->insertObjectInPaymentAllocationsAtIndex(allocation(u"-40"_s), 5);
        QCOMPARE(invoice->status(), 0);
        QCOMPARE(invoice->unpaidBalance(), Decimal::fromInt(60));
        // This one goes in front, so the list is now -60, -40. Together they cover the 100, and
        // payments() keeps the negative sign of its parts.
        invoice->insertObjectInPaymentAllocationsAtIndex(allocation(u"-60"_s), 0);
        QCOMPARE(invoice->status(), 1);
        QCOMPARE(invoice->unpaidBalance(), Decimal::fromInt(0));
        QCOMPARE(invoice->payments(), Decimal::fromInt(-100));

        // Paid by its allocations, it is open again when they shrink below its amount,
        // down to none; marked paid by hand, it stays paid.
        const PaymentAllocationPtr rest = invoice->paymentAllocations().first();
        // The first allocation is the -60, so removing it leaves -40 and an unpaid 60. The test
        // calls updateStatus after a removal before it looks at the status, unlike after an
        // insertion.
        QVERIFY(invoice->removePaymentAllocationWithId(rest->uniqueIdentifier()));
        invoice->updateStatus();
        QCOMPARE(invoice->status(), 0);
        invoice->insertObjectInPaymentAllocationsAtIndex(allocation(u"-100"_s), 0);
        QCOMPARE(invoice->status(), 1);
        invoice->setPaymentAllocations({});
        invoice->updateStatus();
        QCOMPARE(invoice->status(), 0);
        // Setting the status by hand while there are no allocations changes what the next
        // insertion does: -10 leaves 90 unpaid, yet the invoice stays paid. The same shortfall
        // reopened it above, when the allocations had paid it.
        invoice->setStatus(1);
        invoice->insertObjectInPaymentAllocationsAtIndex(allocation(u"-10"_s), 0);
        QCOMPARE(invoice->status(), 1);
    }

    // Both rows have the status Paid when they are saved, so the number alone cannot tell them
    // apart. The saved document also has to carry whether allocations or a person made it paid, or
    // one of the two rows would end wrongly after the reload.
    void aReloadKeepsWhatPaidIt_data()
    {
        QTest::addColumn<bool>("byHand");
        QTest::addColumn<int>("afterShrinking");
        QTest::newRow("paid by its allocations, reopened") << false << int(ArchivedInvoice::Open);
        QTest::newRow("marked paid by hand, kept paid") << true << int(ArchivedInvoice::Paid);
    }

    // As after a restart: the document is read back from its folder before its
    // allocations shrink below its amount.
    void aReloadKeepsWhatPaidIt()
    {
        QFETCH(bool, byHand);
        QFETCH(int, afterShrinking);
        ModelFixture fixture;
        // Started by hand as Paid, the invoice gets the -40 alone and is short by 60. Started as
        // Open, it gets -40 and then -60 in front of it, and becomes paid through the second
        // insertion.
        const ArchivedInvoicePtr invoice = invoiceOf(100, byHand ? ArchivedInvoice::Paid : ArchivedInvoice::Open);
        invoice->insertObjectInPaymentAllocationsAtIndex(allocation(u"-40"_s), 0);
        if (!byHand)
            invoice->insertObjectInPaymentAllocationsAtIndex(allocation(u"-60"_s), 0);
        QCOMPARE(invoice->status(), int(ArchivedInvoice::Paid));
        QVERIFY(invoice->writeToDisk());

        QString error;
        const ArchivedInvoicePtr loaded = ArchivedInvoice::loadArchivedInvoiceWithId(invoice->uniqueIdentifier(), &error);
        QVERIFY2(loaded, qPrintable(error));
        QCOMPARE(loaded->status(), int(ArchivedInvoice::Paid));
        // The last allocation is the -40 in both rows. Without it the first row keeps -60 of 100
        // and opens again, while the second has no allocation left and stays paid.
        QVERIFY(loaded->removePaymentAllocationWithId(loaded->paymentAllocations().last()->uniqueIdentifier()));
        loaded->updateStatus();
        QCOMPARE(loaded->status(), afterShrinking);
    }

    void answersMoneyValues()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr invoice = invoiceOf(250.5);
        // The balance is a figure of its own, here 400.25 beside an amount of 250.5; setting one
        // does not alter the other.
        invoice->setBalance(Decimal::fromString(u"400.25"));
        invoice->setTaxes1(Decimal::fromString(u"10.10"));
        QCOMPARE(invoice->amount(), Decimal::fromString(u"250.5"));
        QCOMPARE(invoice->amountForBalance(), Decimal::fromString(u"250.5"));
        QCOMPARE(invoice->displayBalance(), Decimal::fromString(u"400.25"));
        QCOMPARE(invoice->totalTaxes(), Decimal::fromString(u"10.10"));

        // Canceling makes the invoice count for nothing in sums: amountForBalance and balance are
        // 0 although both figures were set before. For display the balance is absent and not 0, so
        // a reader can tell the two cases apart.
        invoice->setStatus(ArchivedInvoice::Canceled);
        QCOMPARE(invoice->amountForBalance(), Decimal::fromInt(0));
        QCOMPARE(invoice->balance(), Decimal::fromInt(0));
        QCOMPARE(invoice->displayBalance(), std::nullopt);

        // Infinities and NaN have no decimal value, so the setter takes each of them as 0 and
        // totals stay finite.
        for (double infinite : {qInf(), -qInf(), qQNaN()}) {
            invoice->setInvoiceAmount(infinite);
            QCOMPARE(invoice->invoiceAmount(), 0.0);
        }
    }

    // The fixture's clock stands on the day called today, after 8:00 and before 18:00. Two
    // questions are answered separately: overdue compares the exact due moment with the clock and
    // needs an open invoice, while the number of days compares calendar dates whatever the status.
    void tellsWhenItIsOverdue_data()
    {
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("estimate");
        QTest::addColumn<bool>("overdue");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("statusName");
        QTest::addColumn<QString>("info");
        const QDate today(2009, 3, 11);
        QTest::newRow("due yesterday") << QDateTime(today.addDays(-1), QTime(9, 0)) << 0 << false << true << 1 << u"Overdue"_s
                                       << u"Invoice 42 (Overdue)\n100.00 1 day overdue"_s;
        // The due moment has passed, so the invoice is overdue, but the date is the same and the
        // count is 0. The text therefore says due today and not 0 days overdue.
        QTest::newRow("due earlier today") << QDateTime(today, QTime(8, 0)) << 0 << false << true << 0 << u"Overdue"_s
                                           << u"Invoice 42 (Overdue)\n100.00 due today"_s;
        // Due at 23:00, so fewer than ten full days have gone by at the clock's time, yet ten
        // dates have, and the count is 10.
        QTest::newRow("due ten days ago") << QDateTime(today.addDays(-10), QTime(23, 0)) << 0 << false << true << 10 << u"Overdue"_s
                                          << u"Invoice 42 (Overdue)\n100.00 10 days overdue"_s;
        QTest::newRow("due later today") << QDateTime(today, QTime(18, 0)) << 0 << false << false << 0 << u"Open"_s
                                         << u"Invoice 42 (Open)\n100.00 due on 3/11/09"_s;
        QTest::newRow("no due date") << QDateTime() << 0 << false << false << 0 << u"Open"_s << u"Invoice 42 (Open)\n100.00 has no due date"_s;
        // Paid, canceled and estimate rows still count 3 days, but none of them is overdue. Code
        // that shows the days has to ask overdue() first.
        QTest::newRow("paid") << QDateTime(today.addDays(-3), QTime(9, 0)) << 1 << false << false << 3 << u"Paid"_s << u"Invoice 42\n100.00 paid"_s;
        QTest::newRow("canceled") << QDateTime(today.addDays(-3), QTime(9, 0)) << 2 << false << false << 3 << u"Canceled"_s << u"Invoice 42 Canceled"_s;
        QTest::newRow("estimate") << QDateTime(today.addDays(-3), QTime(9, 0)) << 0 << true << false << 3 << QString() << u"Estimate 42\n100.00"_s;
    }

    void tellsWhenItIsOverdue()
    {
        QFETCH(QDateTime, due);
        QFETCH(int, status);
        QFETCH(bool, estimate);
        QFETCH(bool, overdue);
        QFETCH(int, days);
        QFETCH(QString, statusName);
        QFETCH(QString, info);
        ModelFixture fixture;
        const ArchivedInvoicePtr invoice = invoiceOf(100, status);
        invoice->setDueDate(due);
        invoice->setIsEstimate(estimate);
        QCOMPARE(invoice->overdue(), overdue);
        QCOMPARE(invoice->daysOverdue(), days);
        QCOMPARE(invoice->textColor(), overdue ? QColor(Qt::red) : QColor(Qt::black));
        QCOMPARE(invoice->statusName(), statusName);
        // The text is rebuilt on this call, so it comes after the last setter; the due date and
        // the estimate flag both change the wording.
        invoice->refreshAttributedInfo();
        QCOMPARE(invoice->attributedInfo().toPlainText(), info);
        // The text of an overdue invoice ends with the overdue wording, so the alert format is
        // expected on the last run.
        if (overdue)
            QCOMPARE(invoice->attributedInfo().runs().last().format, ArchivedInvoice::alertSubTitleAttributes());
    }

    void countsCalendarDaysAcrossDaylightSaving()
    {
        // Clocks went forward on 2009-03-08 in New York: 23.5 hours still make a day.
        ModelFixture fixture;
        fixture.clock().setNow(QDateTime(QDate(2009, 3, 9), QTime(0, 30)));
        const ArchivedInvoicePtr invoice = invoiceOf(100);
        invoice->setDueDate(QDateTime(QDate(2009, 3, 8), QTime(0, 0)));
        QCOMPARE(invoice->daysOverdue(), 1);
        // The due moment is 45 minutes before the clock, but midnight lies between them, so the
        // count is 1. Dividing elapsed time by 24 hours would give 0 here and in the case above.
        fixture.clock().setNow(QDateTime(QDate(2009, 11, 2), QTime(0, 30))); // back on 11-01
        invoice->setDueDate(QDateTime(QDate(2009, 11, 1), QTime(23, 45)));
        QCOMPARE(invoice->daysOverdue(), 1);
    }

    void writesAndReadsItsFolder()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr invoice = invoiceOf(1234.56);
        invoice->setInvoiceData(SampleRtf);
        invoice->setWebArchiveData(SampleMhtml);
        invoice->setPersistentPDFData("%PDF-1.4 sample");
        invoice->setXMLString(u"<Invoice>42</Invoice>"_s);
        // The due moment lies before the fixture's clock and the invoice is open, which is why the
        // stored overdue value is expected to be true below.
        invoice->setDueDate(QDateTime(QDate(2009, 3, 1), QTime(12, 0)));
        invoice->setTaxes1(Decimal::fromString(u"12.5"));
        invoice->setNotes(u"first order"_s);
        invoice->setJobEventIDs({u"A"_s, u"B"_s});
        invoice->setProjectIDs({u"P"_s});
        invoice->setPrintAttributes({{u"copies"_s, 2}});
        PageSetup setup;
        setup.setPrintsHeaderAndFooter(true);
        invoice->setPrintInfo(setup);
        QVERIFY(invoice->writeToDisk());

        // The folder is named after the unique identifier with .invoice added, so a document can
        // be found from its identifier without an index. folderPath() gives an optional,
        // dereferenced here after a successful write.
        const QString folder = *invoice->folderPath();
        QCOMPARE(folder, QDir(ArchivedInvoice::savePath()).filePath(invoice->uniqueIdentifier() + u".invoice"_s));
        // Documents go into files of their own beside Attributes. The RTF lies one level deeper,
        // as TXT.rtf inside an rtfd folder.
        QVERIFY(QFile::exists(QDir(folder).filePath(u"RichText.rtfd/TXT.rtf"_s)));
        QVERIFY(QFile::exists(QDir(folder).filePath(u"PDF.pdf"_s)));
        QFile xml(QDir(folder).filePath(u"Invoice.xml"_s));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QCOMPARE(xml.readAll(), QByteArray("<Invoice>42</Invoice>"));

        // Overdue as computed when written, and the activity type, are stored too.
        const QVariantMap stored = readAttributes(folder);
        QCOMPARE(stored.value(u"overdue"_s), QVariant(true));
        QCOMPARE(stored.value(u"activityType"_s).toString(), u"activityTypeInvoice"_s);

        QString error;
        // This is a second object built from the folder, so the comparisons below see what was
        // stored and not what the first object still holds in memory.
        const ArchivedInvoicePtr loaded = ArchivedInvoice::loadArchivedInvoiceWithId(invoice->uniqueIdentifier(), &error);
        QVERIFY2(loaded, qPrintable(error));
        QCOMPARE(loaded->invoiceAmount(), 1234.56);
        QCOMPARE(loaded->invoiceNumber(), u"42"_s);
        QCOMPARE(loaded->invoiceData(), SampleRtf);
        QCOMPARE(loaded->webArchiveData(), SampleMhtml);
        QCOMPARE(loaded->persistentPDFData(), QByteArray("%PDF-1.4 sample"));
        QCOMPARE(loaded->XMLString(), u"<Invoice>42</Invoice>"_s);
        QCOMPARE(loaded->date(), invoice->date());
        QCOMPARE(loaded->dueDate(), invoice->dueDate());
        QCOMPARE(loaded->taxes1(), Decimal::fromString(u"12.5"));
        // A tax that was not set comes back as absent. Reading it as 0 would mix up no tax with a
        // tax of nothing.
        QCOMPARE(loaded->taxes2(), std::nullopt);
        QCOMPARE(loaded->notes(), u"first order"_s);
        QCOMPARE(loaded->jobEventIDs(), (QStringList{u"A"_s, u"B"_s}));
        QCOMPARE(loaded->projectIDs(), QStringList{u"P"_s});
        QCOMPARE(loaded->printAttributes(), (QVariantMap{{u"copies"_s, 2}}));
        QCOMPARE(loaded->printInfo(), setup);
        QCOMPARE(loaded->clientIdentifier(), invoice->clientIdentifier());
        QVERIFY(!ArchivedInvoice::archivedInvoices().contains(loaded)); // the client adds it
    }

    void readsFoldersOfOlderVersions()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr invoice = invoiceOf(80);
        // The older folder name is the bare identifier without .invoice. Nothing is written under
        // the current name, so a successful load proves that the bare name is tried as well.
        const QString legacy = QDir(ArchivedInvoice::savePath()).filePath(invoice->uniqueIdentifier());
        QVERIFY(invoice->writeToDiskAtPath(legacy));
        const ArchivedInvoicePtr loaded = ArchivedInvoice::loadArchivedInvoiceWithId(invoice->uniqueIdentifier());
        QVERIFY(loaded);
        QCOMPARE(loaded->invoiceAmount(), 80.0);

        // Deleting takes the older folder away too, so the document is not read again.
        QVERIFY(ArchivedInvoice::removeArchivedInvoice(loaded));
        QVERIFY(!QFileInfo::exists(legacy));
        // The deleted copy lies under the current name with .invoice, although the document was
        // read from a bare one, and its Attributes file is still there.
        QVERIFY(QFileInfo::exists(attributesPath(QDir(ArchivedInvoice::deletedPath()).filePath(invoice->uniqueIdentifier() + u".invoice"_s))));
        QVERIFY(!ArchivedInvoice::loadArchivedInvoiceWithId(invoice->uniqueIdentifier()));
    }

    // The word in each row picks a branch in the test below. The first three spoil the Attributes
    // file as a whole; the last two leave a valid dictionary with one wrong value in it.
    void damagedFoldersFailAloneWithAClearError_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("missing Attributes") << u"missing"_s;
        QTest::newRow("unreadable Attributes") << u"garbage"_s;
        QTest::newRow("Attributes not a dictionary") << u"array"_s;
        QTest::newRow("damaged allocations") << u"allocations"_s;
        QTest::newRow("another document's identifier") << u"identifier"_s;
    }

    void damagedFoldersFailAloneWithAClearError()
    {
        QFETCH(QString, damage);
        ModelFixture fixture;
        const ArchivedInvoicePtr good = invoiceOf(100);
        // The undamaged invoice has an allocation as well, so the end of the test can show that
        // its allocations are still read after the neighbor failed.
        good->insertObjectInPaymentAllocationsAtIndex(allocation(u"-30"_s), 0);
        const ArchivedInvoicePtr bad = invoiceOf(200);
        QVERIFY(good->writeToDisk());
        QVERIFY(bad->writeToDisk());
        const QString badAttributes = attributesPath(*bad->folderPath());
        // Read before anything is damaged, because the last two cases change one key of this map
        // and write the rest back unchanged.
        QVariantMap stored = readAttributes(*bad->folderPath());
        if (damage == u"missing"_s) {
            QVERIFY(QFile::remove(badAttributes));
        } else if (damage == u"garbage"_s) {
            // The XML stops after a key, with the dictionary and the plist still open, so the
            // parser meets the end of the file too early.
            writeBytes(badAttributes, "<?xml version=\"1.0\"?><plist><dict><key>x</key>");
        } else if (damage == u"array"_s) {
            QVERIFY(PropertyList::writeFile(badAttributes, QVariantList{1}, PropertyList::Format::Xml));
        } else if (damage == u"allocations"_s) {
            // The bytes begin like a binary property list but are no keyed archive. Since the
            // surrounding dictionary is fine, the load has to fail on the allocations and must not
            // return an invoice without them, whose unpaid balance would be too high.
            stored.insert(u"paymentAllocations"_s, QByteArray("bplist00 not an archive"));
            QVERIFY(PropertyList::writeFile(badAttributes, stored, PropertyList::Format::Xml));
        } else {
            // The folder is named for one document while its contents claim to be the other.
            // Accepting it would give two loaded documents the same identifier.
            stored.insert(u"uniqueIdentifier"_s, good->uniqueIdentifier());
            QVERIFY(PropertyList::writeFile(badAttributes, stored, PropertyList::Format::Xml));
        }

        QString error;
        QVERIFY(!ArchivedInvoice::loadArchivedInvoiceWithId(bad->uniqueIdentifier(), &error));
        // The message has to name the document that failed, so a user with many invoices can find
        // the one concerned.
        QVERIFY2(error.contains(bad->uniqueIdentifier()), qPrintable(error));

        // The other document loads as before: 100 with -30 allocated leaves 70.
        const ArchivedInvoicePtr loaded = ArchivedInvoice::loadArchivedInvoiceWithId(good->uniqueIdentifier(), &error);
        QVERIFY(loaded);
        QCOMPARE(loaded->amountForBalance(), Decimal::fromInt(100));
        QCOMPARE(loaded->unpaidBalance(), Decimal::fromInt(70));
    }

    void refusesIdentifiersThatAreNoStoredIdentifiers()
    {
        ModelFixture fixture;
        QString error;
        // The identifier becomes part of a path, and this one would lead out of the save folder.
        // It is refused with an error text, and a null identifier is refused as well.
        QVERIFY(!ArchivedInvoice::loadArchivedInvoiceWithId(u"../../etc"_s, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!ArchivedInvoice::loadArchivedInvoiceWithId(QString(), &error));
        ArchivedInvoice invoice;
        // The setter takes the text, and the write is what refuses it. The last check makes sure
        // that no folder appeared beside the save folder before the refusal.
        invoice.setUniqueIdentifier(u"../escape"_s);
        QVERIFY(!invoice.writeToDisk(&error));
        QVERIFY(!QFileInfo::exists(QDir(ArchivedInvoice::savePath()).filePath(u"../escape.invoice"_s)));
    }

    void reportsAFailedWrite()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr invoice = invoiceOf(10);
        // A plain file now occupies the path of the invoice's folder, so the folder cannot be
        // created. This makes the write fail on any platform without changing permissions.
        writeBytes(*invoice->folderPath(), "a file where the folder belongs");
        QString error;
        QVERIFY(!invoice->writeToDisk(&error));
        QVERIFY(!error.isEmpty());
    }

    // Data of the former platform stays out of use, but the stored form gives it back
    // as it came until the document gets data of its own.
    void keepsPlatformDataItCannotRead()
    {
        ModelFixture fixture;
        // The length is passed because the data contains zero bytes; without it QByteArray would
        // stop at the first one, after four characters. If the literal changes, the 18 has to
        // change with it.
        const QByteArray rtfd("rtfd\0\0\0\x03\0\0\0TXT.rtf", 18);
        const QByteArray webArchive("bplist00\xd1\x01\x02_\x10\x0fWebMainResource");
        const QByteArray printInfo("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x0bNSPrintInfo");
        const QVariantMap stored{
            {u"invoiceData"_s, rtfd},
            {u"webArchiveData"_s, webArchive},
            {u"printInfoData"_s, printInfo},
            {u"persistentPDFData"_s, QByteArray("%PDF-1.3")},
        };
        auto invoice = std::make_shared<ArchivedInvoice>();
        QVERIFY(invoice->loadWithDictionary(stored));
        // Data that cannot be read answers as if it were absent: null bytes, no web archive, and
        // the shared page setup in place of the stored one. The PDF is in a form that can be read
        // and comes through as it is.
        QVERIFY(invoice->invoiceData().isNull());
        QVERIFY(!invoice->isWebarchive());
        QVERIFY(invoice->printInfoData().isNull());
        QCOMPARE(invoice->printInfo(), PageSetup::shared());
        QCOMPARE(invoice->persistentPDFData(), QByteArray("%PDF-1.3"));

        for (const auto &[key, data] : {std::pair{u"invoiceData"_s, rtfd}, {u"webArchiveData"_s, webArchive}, {u"printInfoData"_s, printInfo}})
            QCOMPARE(invoice->dictionary().value(key).toByteArray(), data);
        QVERIFY(invoice->writeToDisk());
        // The invoice was not added to the table, so this lookup reads the folder. The kept bytes
        // must therefore survive a write and a read, and not just a call to dictionary().
        const ArchivedInvoicePtr reread = ArchivedInvoice::archivedInvoiceForId(invoice->uniqueIdentifier());
        QVERIFY(reread);
        QCOMPARE(reread->dictionary().value(u"invoiceData"_s).toByteArray(), rtfd);
        QCOMPARE(reread->dictionary().value(u"printInfoData"_s).toByteArray(), printInfo);

        // Data of its own replaces what was kept.
        invoice->setPrintInfo(PageSetup::shared());
        invoice->setWebArchiveData(SampleMhtml);
        // Setting null data counts as data of its own: the kept bytes are dropped and the key
        // disappears from the dictionary. The getter answered null before this call too, so a
        // setter that skips equal values would wrongly keep the old bytes.
        invoice->setInvoiceData(QByteArray());
        QCOMPARE(invoice->dictionary().value(u"printInfoData"_s).toByteArray(), PageSetup::shared().data());
        QCOMPARE(invoice->dictionary().value(u"webArchiveData"_s).toByteArray(), SampleMhtml);
        QVERIFY(!invoice->dictionary().contains(u"invoiceData"_s));
    }

    void keepsATableOfLoadedDocuments()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr stored = invoiceOf(10);
        QVERIFY(stored->writeToDisk());
        // The lookup falls back on disk and builds a new object, different from the one that was
        // written. It does not put that object in the table, so two such lookups would read the
        // folder twice.
        const ArchivedInvoicePtr fromDisk = ArchivedInvoice::archivedInvoiceForId(stored->uniqueIdentifier());
        QVERIFY(fromDisk && fromDisk != stored);
        QVERIFY(ArchivedInvoice::archivedInvoices().isEmpty());

        ArchivedInvoice::addArchivedInvoice(stored);
        // Once added, the object in the table is preferred to the folder, and the same pointer
        // comes back.
        QCOMPARE(ArchivedInvoice::archivedInvoiceForId(stored->uniqueIdentifier()), stored);
        // Removal takes the document out of the table and its folder out of the save folder in one
        // call.
        QVERIFY(ArchivedInvoice::removeArchivedInvoice(stored));
        QVERIFY(ArchivedInvoice::archivedInvoices().isEmpty());
        QVERIFY(!QFileInfo::exists(*stored->folderPath()));

        ArchivedInvoice::addArchivedInvoice(invoiceOf(1));
        ArchivedInvoice::removeAllInvoices();
        QVERIFY(ArchivedInvoice::archivedInvoices().isEmpty());
    }

    void sendsACopyWithoutBulkyData()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr invoice = invoiceOf(100);
        invoice->setInvoiceData(SampleRtf);
        invoice->setWebArchiveData(SampleMhtml);
        invoice->setPersistentPDFData("%PDF");
        const PaymentAllocationPtr part = allocation(u"-25"_s);
        // The original allocation is put in the class-wide table so that the check further down
        // has something to lose: the copy has an allocation with the same identifier, which must
        // not take its place.
        JUVPaymentAllocation::addPaymentAllocation(part.get());
        invoice->insertObjectInPaymentAllocationsAtIndex(part, 0);

        // The invoice keeps this object and hands out a plain pointer, so the caller must not
        // delete it. The RTF and the web archive are left out, while the PDF and the allocations
        // go along, which gives 100 - 25 = 75 unpaid.
        ArchivedInvoice *copy = invoice->networkVersion();
        QVERIFY(copy->invoiceData().isNull());
        QVERIFY(copy->webArchiveData().isNull());
        QCOMPARE(copy->persistentPDFData(), QByteArray("%PDF"));
        QCOMPARE(copy->unpaidBalance(), Decimal::fromInt(75));
        // The copy's allocations stay out of the class-wide table.
        QCOMPARE(JUVPaymentAllocation::paymentAllocationWithIdentifier(part->uniqueIdentifier()), part.get());
        QVERIFY(copy->paymentAllocations().first() != part);

        // A later call returns the same object with the new amount, so a pointer taken earlier
        // sees its contents change.
        invoice->setInvoiceAmount(300);
        QCOMPARE(invoice->networkVersion(), copy);
        QCOMPARE(copy->invoiceAmount(), 300.0);
    }

    // The stored amount is a double; its decimal is the double's shortest text whichever
    // way the amount arrives, so totals over many documents stay exact to the cent.
    void keepsItsAmountExactOnEveryPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("decimal");
        // The text is the shortest one that reads back as the same double. The double 0.1 + 0.2 is
        // not the double 0.3, so it needs all its seventeen digits, and very small or large values
        // appear with an exponent.
        const QList<std::pair<double, QString>> amounts{
            {0.1, u"0.1"_s},    {19.99, u"19.99"_s}, {1234.56, u"1234.56"_s},           {-42.5, u"-42.5"_s},
            {0.0, u"0"_s},      {1e-7, u"1E-7"_s},   {123456789.01, u"123456789.01"_s}, {0.1 + 0.2, u"0.30000000000000004"_s},
            {1e21, u"1E+21"_s},
        };
        // Six ways in times nine amounts make 54 rows, each named after its path and its decimal
        // so that a failure can be traced to one combination.
        for (const QString &path : {u"set"_s, u"loaded"_s, u"by key"_s, u"keyed archive"_s, u"network copy"_s, u"set again"_s}) {
            for (const auto &[stored, decimal] : amounts)
                QTest::addRow("%s %s", qPrintable(path), qPrintable(decimal)) << path << stored << decimal;
        }
    }

    void keepsItsAmountExactOnEveryPath()
    {
        QFETCH(QString, path);
        QFETCH(double, stored);
        QFETCH(QString, decimal);
        ModelFixture fixture;
        // The starting amount matches none of the rows, so a path that fails to set the amount
        // cannot pass by chance.
        ArchivedInvoicePtr invoice = invoiceOf(777.77);
        if (path == u"set"_s) {
            invoice->setInvoiceAmount(stored);
        } else if (path == u"loaded"_s) {
            invoice = std::make_shared<ArchivedInvoice>();
            QVERIFY(invoice->loadWithDictionary({{u"invoiceAmount"_s, stored}}));
        } else if (path == u"by key"_s) {
            QVERIFY(invoice->takeValueForKey(stored, u"invoiceAmount"_s));
        } else if (path == u"keyed archive"_s) {
            invoice->setInvoiceAmount(stored);
            const QByteArray archive = KeyedArchiver::archivedData(*invoice);
            // The cast gives null both for a failed decode and for an object of another class, and
            // the next check stops the test before it is used.
            invoice = std::dynamic_pointer_cast<ArchivedInvoice>(KeyedUnarchiver::unarchivedObject(archive, ArchivedInvoice::archiveClassNames()));
            QVERIFY(invoice);
        } else if (path == u"network copy"_s) {
            // The copy is made before the amount changes, so the second call has to bring an
            // existing copy up to date and not just build a new one.
            invoice->networkVersion();
            invoice->setInvoiceAmount(stored);
            // This shared_ptr points at the copy but shares ownership of the invoice. The invoice
            // owns the copy, so it must stay alive although the variable no longer points to it; a
            // plain shared_ptr to the copy would delete it twice.
            invoice = std::shared_ptr<ArchivedInvoice>(invoice, invoice->networkVersion());
        } else {
            // A later amount replaces the first one's decimal.
            invoice->setInvoiceAmount(stored);
            invoice->setInvoiceAmount(stored + 1);
            invoice->setInvoiceAmount(stored);
        }
        QCOMPARE(invoice->invoiceAmount(), stored);
        QCOMPARE(invoice->amount(), Decimal::fromString(decimal));
        // Comparing the text as well pins down how the decimal is written, down to its digits and
        // exponent.
        QCOMPARE(invoice->amount()->toString(), Decimal::fromString(decimal).toString());
        QCOMPARE(invoice->amountForBalance(), Decimal::fromString(decimal));
    }

    void sumsStoredAmountsToTheCent()
    {
        ModelFixture fixture;
        Decimal sum = Decimal::fromInt(0);
        for (int i = 0; i < 1000; ++i)
            sum += *invoiceOf(0.1)->amountForBalance();
        // A thousand times 0.1 gives exactly 100.0 in decimals, with the one decimal place of the
        // parts kept. The same sum in doubles drifts to about 99.9999999999986.
        QCOMPARE(sum.toString(), u"100.0"_s);
    }

    void travelsAsAKeyedArchiveOfItsDictionary()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr invoice = invoiceOf(100);
        const PaymentAllocationPtr part = allocation(u"-100"_s);
        // Registered by hand, so the last check can tell whether decoding the archive, which holds
        // an allocation with the same identifier, replaces this one in the table.
        JUVPaymentAllocation::addPaymentAllocation(part.get());
        invoice->insertObjectInPaymentAllocationsAtIndex(part, 0);
        const QByteArray archive = KeyedArchiver::archivedData(*invoice);

        QString error;
        const auto copy = std::dynamic_pointer_cast<ArchivedInvoice>(KeyedUnarchiver::unarchivedObject(archive, ArchivedInvoice::archiveClassNames(), &error));
        QVERIFY2(copy, qPrintable(error));
        QCOMPARE(copy->uniqueIdentifier(), invoice->uniqueIdentifier());
        QCOMPARE(copy->status(), 1);
        // The text is already there without a call to refreshAttributedInfo, so decoding has to
        // build it.
        QCOMPARE(copy->attributedInfo().toPlainText(), u"Invoice 42\n100.00 paid"_s);
        QCOMPARE(JUVPaymentAllocation::paymentAllocationWithIdentifier(part->uniqueIdentifier()), part.get());
    }

    void filtersMixedActivities()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr open = invoiceOf(10);
        open->setDueDate(QDateTime(QDate(2009, 3, 1), QTime(0, 0)));
        const ArchivedInvoicePtr paid = invoiceOf(10, ArchivedInvoice::Paid);
        const ArchivedInvoicePtr estimate = invoiceOf(10);
        estimate->setIsEstimate(true);
        const auto statement = std::make_shared<ArchivedStatement>();
        statement->setInvoiceAmount(15);
        statement->setDueDate(QDateTime(QDate(2009, 3, 1), QTime(0, 0)));
        const auto reminder = std::make_shared<InvoiceReminder>();
        const auto payment = std::make_shared<JUVPayment>();
        // The list holds plain pointers, so the shared pointers above have to live until the last
        // filter has run. The filters keep the order of this list, which the expected lists depend
        // on.
        const QList<AccountActivity *> all{open.get(), paid.get(), estimate.get(), statement.get(), reminder.get(), payment.get()};

        // An estimate is an ArchivedInvoice too, so the filter has to look at the flag and not at
        // the class alone.
        QCOMPARE(ArchivedInvoice::invoicePredicate().filtered(all), (QList<AccountActivity *>{open.get(), paid.get()}));
        QCOMPARE(ArchivedInvoice::paidInvoicePredicate().filtered(all), QList<AccountActivity *>{paid.get()});
        QCOMPARE(ArchivedInvoice::unpaidInvoicePredicate().filtered(all), QList<AccountActivity *>{open.get()});
        QCOMPARE(ArchivedInvoice::estimatePredicate().filtered(all), QList<AccountActivity *>{estimate.get()});
        QCOMPARE(ArchivedInvoice::statementPredicate().filtered(all), QList<AccountActivity *>{statement.get()});
        QCOMPARE(ArchivedInvoice::reminderPredicate().filtered(all), QList<AccountActivity *>{reminder.get()});
        // This filter takes invoices and statements together, while the two after it split the
        // same result by kind. The estimate, the reminder and the payment are in none of the
        // three.
        QCOMPARE(ArchivedInvoice::overduePredicate().filtered(all), (QList<AccountActivity *>{open.get(), statement.get()}));
        QCOMPARE(ArchivedInvoice::overdueAndUnpaidPredicate().filtered(all), QList<AccountActivity *>{open.get()});
        QCOMPARE(ArchivedInvoice::overdueAndUnpaidStatementsPredicate().filtered(all), QList<AccountActivity *>{statement.get()});
        // Four of the six activities belong on a statement, among them the payment and an earlier
        // statement; the estimate and the reminder are left out.
        QCOMPARE(ArchivedInvoice::statementCompatiblePredicate().filtered(all),
                 (QList<AccountActivity *>{open.get(), paid.get(), statement.get(), payment.get()}));
        QCOMPARE(JUVPayment::paymentPredicate().filtered(all), QList<AccountActivity *>{payment.get()});
    }

    void answersTextsAndDictionariesForOtherParts()
    {
        ModelFixture fixture;
        RecordingHooks hooks;
        ArchivedInvoicePtr invoice;
        {
            // The client name comes through this hook, so it is installed around the texts that
            // need it. The invoice is declared outside the block because the checks that follow go
            // on using it.
            const ScopedHook<ClientListHooks> installed(hooks);
            invoice = invoiceOf(1500);
            invoice->setDueDate(QDateTime(QDate(2009, 4, 10), QTime(0, 0)));
            invoice->setBalance(Decimal::fromInt(1800));

            QCOMPARE(invoice->headerText(), u"Invoice :: Open :: 1,500.00"_s);
            QCOMPARE(invoice->allocateDisplayInfo(), u"Invoice 42 1,500.00"_s);
            QCOMPARE(invoice->IIFTrnsType(), u"INVOICE"_s);
            QCOMPARE(invoice->IIFDate(), u"3/11/09"_s);
            QCOMPARE(invoice->IIFDueDate(), u"4/10/09"_s);
            QCOMPARE(invoice->IIFAccount(), u"Accounts Receivable"_s);
            QCOMPARE(invoice->IIFClientName(), u"Client "_s + invoice->clientIdentifier().left(4));
            QCOMPARE(invoice->IIFAmount(), u"1,500.00"_s);
            QCOMPARE(invoice->IIFPaid(), u"N"_s);
            // Written by key, paid is translated into the status and not kept as a separate flag,
            // so the exported Y or N and the saved status cannot disagree.
            QVERIFY(invoice->takeValueForKey(true, u"paid"_s));
            QCOMPARE(invoice->IIFPaid(), u"Y"_s);
            // Paid is its status, which is what a save keeps.
            QCOMPARE(invoice->status(), int(AccountActivity::Paid));
            QVERIFY(invoice->takeValueForKey(false, u"paid"_s));
            QCOMPARE(invoice->IIFPaid(), u"N"_s);
            QCOMPARE(invoice->status(), int(AccountActivity::Open));
        }

        // The balance text is built on this call from the document's date and its balance of 1800,
        // not from its amount of 1500.
        invoice->refreshAttributedBalance();
        QCOMPARE(invoice->attributedBalance().toPlainText(), u"3/11/09\n1,800.00"_s);
        QCOMPARE(invoice->attributedBalance().runs().first().format, ArchivedInvoice::blueSubTitleAttributes());

        const QVariantMap info = invoice->statementInfo();
        QCOMPARE(info.size(), 15);
        QCOMPARE(info.value(u"amount"_s).value<Decimal>(), Decimal::fromInt(1500));
        // A value that is not set keeps its key with an invalid QVariant, which is why contains()
        // is asked as well. Such keys are part of the 15 counted above.
        QVERIFY(info.contains(u"notes"_s) && !info.value(u"notes"_s).isValid()); // nil as a null marker
        QVERIFY(!info.value(u"taxes2"_s).isValid());
        // The total is 0 when no tax is set, although the single taxes are absent, so it can be
        // added up without a check.
        QCOMPARE(info.value(u"totalTaxes"_s).value<Decimal>(), Decimal::fromInt(0));
        QCOMPARE(info.value(u"statusName"_s).toString(), u"Open"_s);

        // The whole map is compared, so an additional key would fail the test just as a missing
        // one would.
        QCOMPARE(invoice->recordInfo(),
                 (QVariantMap{{u"uniqueIdentifier"_s, invoice->uniqueIdentifier()},
                              {u"activityType"_s, u"activityTypeInvoice"_s},
                              {u"clientIdentifier"_s, invoice->clientIdentifier()},
                              {u"invoiceNumber"_s, u"42"_s}}));
        const QVariantMap open = invoice->openStatusInfo();
        QCOMPARE(open.value(u"type"_s).toString(), u"Invoice"_s);
        QCOMPARE(open.value(u"invoiceAmount"_s).value<Decimal>(), Decimal::fromInt(1500));
        QCOMPARE(open.value(u"dueDate"_s).toDateTime(), invoice->dueDate());
    }

    void marksItsJobEventsInTheirProjects()
    {
        ModelFixture fixture;
        // The identifiers are kept outside the block because the project and its events go away
        // with it; afterwards the stored file is what remains of them.
        QString billedId, otherId, projectId;
        {
            auto project = std::make_shared<Project>();
            const JobEventPtr billed = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
            const JobEventPtr other = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
            project->insertInJobEvents(billed, 0);
            project->insertInJobEvents(other, 1);
            QVERIFY(project->writeProjectToDisk());
            billedId = billed->uniqueIdentifier();
            otherId = other->uniqueIdentifier();
            projectId = project->uniqueIdentifier();
        }
        // With both tables empty, the events cannot be found in memory, and the invoice has to
        // load the project through its project identifier before it can mark them.
        Project::removeAllProjects();
        JobEventGroup::removeAllJobEvents();

        ArchivedInvoice invoice;
        invoice.setProjectIDs({projectId});
        invoice.setJobEventIDs({billedId});
        QVERIFY(invoice.setInvoicedJobEventsPaidStatus(false)); // loads the project first
        QCOMPARE(JobEventGroup::jobEventForId(billedId)->jobEventPaid(), int(JobEventGroup::Paid));
        QCOMPARE(JobEventGroup::jobEventForId(otherId)->jobEventPaid(), int(JobEventGroup::Unbilled));

        // The tables are emptied again, so the project read next comes from disk. No save is
        // called in between: changing the status has to write the project itself, and the event
        // that was not billed must come back unbilled.
        Project::removeAllProjects();
        JobEventGroup::removeAllJobEvents();
        const ProjectPtr reread = Project::loadProjectWithId(projectId);
        QVERIFY(reread);
        QCOMPARE(reread->jobEvents().first()->jobEventPaid(), int(JobEventGroup::Paid));
        QCOMPARE(reread->jobEvents().last()->jobEventPaid(), int(JobEventGroup::Unbilled));

        // A deleted document gives its job events back.
        QVERIFY(invoice.setInvoicedJobEventsStatus(JobEventGroup::Unbilled));
        QCOMPARE(JobEventGroup::jobEventForId(billedId)->jobEventPaid(), int(JobEventGroup::Unbilled));
        // The tables belong to the classes and not to the fixture, so projects and events left
        // here would be visible to the next test.
        Project::removeAllProjects();
        JobEventGroup::removeAllJobEvents();
    }

    void numbersAndScripting()
    {
        ModelFixture fixture;
        ArchivedInvoice invoice;
        // Leading blanks are skipped and reading stops at the first character that is no digit,
        // which turns this text into 17. A fractional number such as 12.9 is cut to 12 and not
        // rounded to 13.
        invoice.setInvoiceNumber(u"  17b"_s);
        QCOMPARE(invoice.number(), 17);
        QCOMPARE(invoice.displayNumber(), u"17"_s);
        invoice.setInvoiceNumber(12.9);
        QCOMPARE(invoice.invoiceNumber(), u"12"_s);
        invoice.setNumber(99);
        QCOMPARE(invoice.invoiceNumberFromScript(), u"99"_s);

        RecordingHooks hooks;
        {
            // The hooks object is declared before the block, so it outlives both installations,
            // which end with the block.
            const ScopedHook<ConnectionHooks> connection(hooks);
            const ScopedHook<DocumentProductionHooks> documents(hooks);
            invoice.setClientIdentifier(u"C"_s);
            invoice.setInvoiceNumberFromScript(u"100"_s);
            // The request carries the document's identifier, the new value, the key and the
            // client's identifier, in that order.
            QCOMPARE(hooks.sent, (QList<QVariantList>{{invoice.uniqueIdentifier(), u"100"_s, u"invoiceNumber"_s, u"C"_s}}));
            QCOMPARE(invoice.invoiceNumber(), u"99"_s); // changes when the service answers
            QVERIFY(!invoice.handleEmailAsPDFUsingMail().isValid());
            QCOMPARE(hooks.mailed, QStringList{invoice.uniqueIdentifier()});
        }

        // The path stays empty until there is XML to point to. After that the file can be opened
        // without a call to writeToDisk, and it is named after the identifier and not Invoice.xml
        // as in the saved folder.
        QVERIFY(invoice.XMLPath().isEmpty());
        invoice.setXMLString(u"<Invoice/>"_s);
        QFile xml(invoice.XMLPath());
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QCOMPARE(xml.readAll(), QByteArray("<Invoice/>"));
        QCOMPARE(QFileInfo(xml).fileName(), invoice.uniqueIdentifier() + u".xml"_s);
    }
};

// Runs on a QCoreApplication, so the tests need no display; QColor and text formats work without
// one. The moc file is included below because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestArchivedInvoice)
#include "tst_archivedinvoice.moc"
