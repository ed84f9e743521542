/*
 * Exercises how client payments, their allocations and archived invoices stay consistent in memory
 * and on disk. Small builders make payment and allocation dictionaries, which tests either turn
 * straight into a payment or hand to a ClientPayments collection that also updates the invoices
 * named by the allocations. Invoices must already be in the class-wide table when a payment is
 * inserted or read, because that is how an allocation reaches its invoice. Restarts are imitated
 * by emptying that table, reloading invoices and building a second collection with the same
 * payments identifier. Payments and allocations carry negative amounts and invoices positive ones,
 * so an invoice is settled when the two cancel out.
 */
#include "ActivityTestSupport.h"

#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/accounts/ClientPayments.h"
#include "model/hooks/ClientListHooks.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Shared by the dictionary builder and the expectations, including the "3/5/09" text checked in
// the last test, so a change here has to be carried there.
const QDateTime Received(QDate(2009, 3, 5), QTime(10, 30));

// Each call makes a new identifier unless one is passed. Pass one when the same allocation must be
// recognised later, as when an edit keeps it or a reload has to find it again.
QVariantMap allocationOf(const QString &invoice, const QString &amount, const QString &identifier = generateUniqueId())
{
    return {{u"uniqueIdentifier"_s, identifier}, {u"invoiceIdentifier"_s, invoice}, {u"amount"_s, QVariant::fromValue(Decimal::fromString(amount))}};
}

// The identifier decides whether a later dictionary means the same payment: replacing needs the
// identifier that was inserted, while the default always describes a new payment.
QVariantMap paymentOf(const QString &amount, const QList<QVariantMap> &allocations, const QString &identifier = generateUniqueId())
{
    // The maps are repacked as a QVariantList because the dictionary value has to be a list of
    // variants; a QList of maps would be stored as a different type.
    QVariantList parts;
    for (const QVariantMap &part : allocations)
        parts.append(part);
    return {{u"uniqueIdentifier"_s, identifier},
            {u"amount"_s, QVariant::fromValue(Decimal::fromString(amount))},
            {u"dateReceived"_s, Received},
            {u"notes"_s, u"cheque 1001"_s},
            {u"paymentAllocations"_s, parts}};
}

// A stored invoice of the client, written and entered in the class-wide table as the
// client does when it lists its documents.
ArchivedInvoicePtr storedInvoice(double amount)
{
    auto invoice = std::make_shared<ArchivedInvoice>();
    invoice->setInvoiceAmount(amount);
    invoice->setInvoiceNumber(u"42"_s);
    // QVERIFY returns without a value when it fails, which would not compile in a function that
    // returns a pointer. The lambda takes that return, so a failed write is recorded as a test
    // failure but the lines below still run.
    [&] { QVERIFY(invoice->writeToDisk()); }();
    ArchivedInvoice::addArchivedInvoice(invoice);
    return invoice;
}

// What a restart reads back: the invoice from its folder, before the payments.
ArchivedInvoicePtr reloaded(const QString &identifier)
{
    // Callers empty the invoice table first, so the object entered here is a new one built from
    // the folder and not the one the test wrote.
    ArchivedInvoicePtr invoice = ArchivedInvoice::loadArchivedInvoiceWithId(identifier);
    ArchivedInvoice::addArchivedInvoice(invoice);
    return invoice;
}

// Answers every identifier with the same name, so a test using it shows that the name was asked
// for, not which client was asked about.
struct NamedClients : ClientListHooks
{
    QString clientName(const QString &) const override { return u"Acme Ltd"_s; }
};

} // namespace

// Every test builds its ModelFixture before its first model object. Locals are destroyed in
// reverse order, so the fixture also outlives the payments, invoices and collections made after
// it; keep that order in new tests.
class TestPayments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isOverdueWhileNotFullyAllocated_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("allocations");
        QTest::addColumn<bool>("overdue");
        QTest::newRow("fully allocated") << u"-100.00"_s << QStringList{u"-60.00"_s, u"-40.00"_s} << false;
        QTest::newRow("partly allocated") << u"-100.00"_s << QStringList{u"-60.00"_s} << true;
        // Overdue needs at least one allocation: a payment that has none is not reported, although
        // its whole amount is unallocated.
        QTest::newRow("no allocations") << u"-100.00"_s << QStringList() << false;
        // The sum misses the amount by 0.004, less than a cent, and has to count as fully
        // allocated. An exact comparison of the decimals would fail this row.
        QTest::newRow("beyond currency precision") << u"-100.00"_s << QStringList{u"-100.004"_s} << false;
    }

    void isOverdueWhileNotFullyAllocated()
    {
        QFETCH(QString, amount);
        QFETCH(QStringList, allocations);
        QFETCH(bool, overdue);
        ModelFixture fixture;
        QList<QVariantMap> parts;
        // The invoice identifiers are freshly generated and match no stored invoice, so the result
        // depends on the amounts alone.
        for (const QString &part : allocations)
            parts.append(allocationOf(generateUniqueId(), part));
        const PaymentPtr payment = JUVPayment::initWithDictionary(paymentOf(amount, parts), AllocationLinking::Copy);
        QCOMPARE(payment->overdue(), overdue);
    }

    void readsAndWritesItsDictionary()
    {
        ModelFixture fixture;
        const QVariantMap stored = paymentOf(u"-100"_s, {allocationOf(u"I"_s, u"-100"_s)});
        const PaymentPtr payment = JUVPayment::initWithDictionary(stored);
        QCOMPARE(payment->amount(), Decimal::fromInt(-100));
        QCOMPARE(payment->amountForBalance(), Decimal::fromInt(-100));
        QCOMPARE(payment->notes(), u"cheque 1001"_s);
        QCOMPARE(payment->date(), Received);
        // The allocation points back to its payment with a plain pointer, hence the comparison
        // with get().
        QCOMPARE(payment->paymentAllocations().first()->payment(), payment.get());

        const QVariantMap written = payment->dictionary();
        QCOMPARE(written.value(u"activityType"_s).toString(), u"activityTypePayment"_s);
        QCOMPARE(written.value(u"uniqueIdentifier"_s), stored.value(u"uniqueIdentifier"_s));
        // The balance is not part of the stored form, so reading a dictionary back cannot restore
        // one.
        QVERIFY(!written.contains(u"balance"_s));
        // Each allocation carries the date its payment was received.
        const QVariantMap part = written.value(u"paymentAllocations"_s).toList().first().toMap();
        QCOMPARE(part.value(u"date"_s).toDateTime(), Received);
        // The date is changed after the allocation was made, which shows that the allocation
        // follows its payment instead of keeping the date it started with.
        payment->setDateReceived(Received.addDays(1));
        QCOMPARE(payment->paymentAllocations().first()->date(), Received.addDays(1));
    }

    // A wrongly typed amount or date reads as the new payment's value, so what is written
    // reads back the same.
    void wronglyTypedValuesKeepTheDefaults()
    {
        ModelFixture fixture;
        QVariantMap stored = paymentOf(u"-100"_s, {});
        // Each value has a valid type of its own, but the wrong one for its key: a date as the
        // amount and a text as the date.
        stored.insert(u"amount"_s, QDateTime(QDate(2009, 3, 5), QTime(10, 0), Qt::UTC));
        stored.insert(u"dateReceived"_s, u"yesterday"_s);
        // Expected messages must be registered before the call that logs them. QTest also fails
        // the test if one never arrives, so these two lines check that each bad value is reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"amount"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"dateReceived"_s));
        const PaymentPtr payment = JUVPayment::initWithDictionary(stored, AllocationLinking::Copy);
        QCOMPARE(payment->amount(), Decimal());
        QVERIFY(payment->date().isValid());
        const QVariantMap written = payment->dictionary();
        // Comparing whole dictionaries covers the replaced date as well, whose value is not known
        // in advance.
        QCOMPARE(JUVPayment::initWithDictionary(written, AllocationLinking::Copy)->dictionary(), written);
    }

    void allocationsPayTheirInvoices()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr invoice = storedInvoice(100);
        ClientPayments payments(generateUniqueId(), generateUniqueId());
        const PaymentPtr payment = payments.insertPayment(paymentOf(u"-100"_s, {allocationOf(invoice->uniqueIdentifier(), u"-100.00"_s)}));
        QVERIFY(payment);
        // 100 less the allocated 100 leaves nothing unpaid, and status 1 stands for a paid
        // invoice; an open one has status 0.
        QCOMPARE(invoice->status(), 1);
        QCOMPARE(payment->clientIdentifier(), payments.clientIdentifier());
        // One object serves both sides.
        QCOMPARE(invoice->paymentAllocations().first(), payment->paymentAllocations().first());
        QCOMPARE(JUVPaymentAllocation::paymentAllocationWithIdentifier(payment->paymentAllocations().first()->uniqueIdentifier()),
                 payment->paymentAllocations().first().get());
        // The invoice's folder holds the allocation too.
        QCOMPARE(ArchivedInvoice::loadArchivedInvoiceWithId(invoice->uniqueIdentifier())->paymentAllocations().size(), 1);
    }

    void readingAPaymentJoinsTheInvoicesAllocation()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr written = storedInvoice(100);
        const QString allocationId = generateUniqueId();
        {
            // The block ends the first collection, so the one built later can get its payment only
            // from disk. Both use the same payments identifier, which names the file, while the
            // client identifiers differ.
            ClientPayments payments(generateUniqueId(), u"2D0C8F3E-0000-4000-8000-00000000000A"_s);
            QVERIFY(payments.insertPayment(paymentOf(u"-60"_s, {allocationOf(written->uniqueIdentifier(), u"-60"_s, allocationId)})));
        }
        ArchivedInvoice::removeAllInvoices();

        // A restart: the invoice reads its allocation first, then the payments file.
        const ArchivedInvoicePtr invoice = reloaded(written->uniqueIdentifier());
        const PaymentAllocationPtr fromInvoice = invoice->paymentAllocations().first();
        // The invoice's folder gives the allocation but not its payment; that link is made when
        // the payments file is read below.
        QVERIFY(!fromInvoice->payment());
        ClientPayments payments(generateUniqueId(), u"2D0C8F3E-0000-4000-8000-00000000000A"_s);
        QCOMPARE(payments.payments().size(), 1);
        QCOMPARE(invoice->paymentAllocations().size(), 1);
        // Both sides must hold the object the invoice read first. A second object for the same
        // allocation would let the two drift apart, or count the 60 twice.
        QCOMPARE(invoice->paymentAllocations().first(), fromInvoice);
        QCOMPARE(payments.payments().first()->paymentAllocations().first(), fromInvoice);
        QCOMPARE(fromInvoice->payment(), payments.payments().first().get());
        // 100 less the single allocation of 60.
        QCOMPARE(invoice->unpaidBalance(), Decimal::fromInt(40));
    }

    void deletingAPaymentTakesItsAllocationsAwayForGood()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr invoice = storedInvoice(100);
        const QString paymentsId = generateUniqueId();
        QString paymentId;
        {
            ClientPayments payments(generateUniqueId(), paymentsId);
            paymentId = payments.insertPayment(paymentOf(u"-100"_s, {allocationOf(invoice->uniqueIdentifier(), u"-100"_s)}))->uniqueIdentifier();
            QCOMPARE(invoice->status(), 1);
            QString error;
            QVERIFY2(payments.removePaymentWithId(paymentId, &error), qPrintable(error));
            QVERIFY(invoice->paymentAllocations().isEmpty());
            QCOMPARE(invoice->status(), 0); // paid by the allocation alone, it is open again without it
            QVERIFY(payments.payments().isEmpty());
            // A second removal finds no payment with that identifier and reports failure. The
            // error argument may be left out.
            QVERIFY(!payments.removePaymentWithId(paymentId));
        }
        ArchivedInvoice::removeAllInvoices();

        // The local pointer keeps the old invoice alive after the table is emptied, so its
        // identifier can still be used to load the new object.
        const ArchivedInvoicePtr afterRestart = reloaded(invoice->uniqueIdentifier());
        ClientPayments payments(generateUniqueId(), paymentsId);
        QVERIFY(payments.payments().isEmpty());
        QVERIFY(afterRestart->paymentAllocations().isEmpty());
        QCOMPARE(afterRestart->status(), 0);
    }

    void replacingAPaymentMovesItsAllocations()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr first = storedInvoice(100);
        const ArchivedInvoicePtr second = storedInvoice(50);
        const QString paymentsId = generateUniqueId();
        ClientPayments payments(generateUniqueId(), paymentsId);
        const QString paymentId = generateUniqueId();
        // The first version of the payment takes 40 off the first invoice's 100. The replacement
        // below has the same identifier but pays the second invoice.
        QVERIFY(payments.insertPayment(paymentOf(u"-40"_s, {allocationOf(first->uniqueIdentifier(), u"-40"_s)}, paymentId)));
        QCOMPARE(first->unpaidBalance(), Decimal::fromInt(60));

        QString error;
        const PaymentPtr replaced = payments.replacePayment(paymentOf(u"-50"_s, {allocationOf(second->uniqueIdentifier(), u"-50"_s)}, paymentId), &error);
        QVERIFY2(replaced, qPrintable(error));
        // The replacement takes the old payment's place, so the list still holds one entry.
        QCOMPARE(payments.payments(), QList<PaymentPtr>{replaced});
        QVERIFY(first->paymentAllocations().isEmpty());
        QCOMPARE(first->status(), 0);
        QCOMPARE(second->status(), 1);

        // Both invoice folders are read again, since moving an allocation has to rewrite the
        // invoice that lost it as well as the one that gained it.
        ArchivedInvoice::removeAllInvoices();
        QVERIFY(reloaded(first->uniqueIdentifier())->paymentAllocations().isEmpty());
        QCOMPARE(reloaded(second->uniqueIdentifier())->paymentAllocations().size(), 1);
        // This dictionary has a new identifier that matches no payment. Replacing refuses it and
        // does not fall back to inserting.
        QVERIFY(!payments.replacePayment(paymentOf(u"-1"_s, {}), &error));
    }

    void editingAnInvoicesAllocationsReachesItsPayments()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr invoice = storedInvoice(100);
        ClientPayments payments(generateUniqueId(), generateUniqueId());
        const QString kept = generateUniqueId();
        const QString dropped = generateUniqueId();
        const PaymentPtr payment = payments.insertPayment(
            paymentOf(u"-100"_s, {allocationOf(invoice->uniqueIdentifier(), u"-30"_s, kept), allocationOf(invoice->uniqueIdentifier(), u"-20"_s, dropped)}));
        // 100 less 30 and 20.
        QCOMPARE(invoice->unpaidBalance(), Decimal::fromInt(50));

        QString error;
        // The list states the invoice's complete set of allocations: the kept one grows from 30 to
        // 100, the dropped one is removed because it is absent, and the third has an identifier
        // that no payment owns.
        QVERIFY2(payments.setAllocationsOfInvoice(
                     invoice, {allocationOf(invoice->uniqueIdentifier(), u"-100"_s, kept), allocationOf(invoice->uniqueIdentifier(), u"-5"_s)}, &error),
                 qPrintable(error));
        QCOMPARE(invoice->paymentAllocations().size(), 1); // the unknown one belongs to no payment
        QCOMPARE(invoice->status(), 1);
        QCOMPARE(payment->paymentAllocations().size(), 1);
        // The payment's total follows the edit: only the kept allocation remains, now at -100.
        QCOMPARE(payment->payments(), Decimal::fromInt(-100));
        QVERIFY(!JUVPaymentAllocation::paymentAllocationWithIdentifier(dropped));

        // The file is read directly, without a collection, to show that the edit was saved and not
        // just applied to the objects in memory.
        const QVariantList file = PropertyList::readFile(*payments.filePath())->toList();
        QCOMPARE(file.first().toMap().value(u"paymentAllocations"_s).toList().size(), 1);
        QCOMPARE(ArchivedInvoice::loadArchivedInvoiceWithId(invoice->uniqueIdentifier())->paymentAllocations().size(), 1);
    }

    void anAllocationWithoutItsInvoiceStaysWithItsPayment()
    {
        ModelFixture fixture;
        ClientPayments payments(generateUniqueId(), generateUniqueId());
        // The allocation names an invoice that was never stored. The insert still succeeds, and
        // the allocation then answers null for its invoice.
        const PaymentPtr payment = payments.insertPayment(paymentOf(u"-10"_s, {allocationOf(generateUniqueId(), u"-10"_s)}));
        QVERIFY(payment);
        QCOMPARE(payment->paymentAllocations().size(), 1);
        QVERIFY(!payment->paymentAllocations().first()->invoice());
    }

    void copiesStayOutOfTheTables()
    {
        ModelFixture fixture;
        const ArchivedInvoicePtr invoice = storedInvoice(100);
        ClientPayments payments(generateUniqueId(), generateUniqueId());
        const PaymentPtr payment = payments.insertPayment(paymentOf(u"-100"_s, {allocationOf(invoice->uniqueIdentifier(), u"-100"_s)}));
        // Kept as a plain pointer because the checks below compare object identity; the payment
        // remains the owner.
        const JUVPaymentAllocation *stored = payment->paymentAllocations().first().get();

        const QByteArray archive = KeyedArchiver::archivedData(*payment->networkVersion());
        QString error;
        // The archive is decoded while the original payment is still alive, so the copy meets a
        // table that already has an entry for the stored allocation.
        const auto copy = std::dynamic_pointer_cast<JUVPayment>(KeyedUnarchiver::unarchivedObject(archive, JUVPayment::archiveClassNames(), &error));
        QVERIFY2(copy, qPrintable(error));
        QCOMPARE(copy->paymentAllocations().size(), 1);
        QCOMPARE(copy->attributedInfo().toPlainText(), u"Payment\n-100.00"_s);
        // The table and the invoice must still refer to the original object. If the copy
        // registered itself, edits could reach an allocation that no stored payment owns.
        QCOMPARE(JUVPaymentAllocation::paymentAllocationWithIdentifier(stored->uniqueIdentifier()), stored);
        QCOMPARE(invoice->paymentAllocations().size(), 1);
        QCOMPARE(invoice->paymentAllocations().first().get(), stored);
    }

    void writesThePaymentsFile()
    {
        ModelFixture fixture;
        ClientPayments empty(generateUniqueId(), generateUniqueId());
        // A collection without payments writes an empty list, not an absent file.
        QVERIFY(empty.writePaymentsToDisk());
        // A failed read becomes an invalid variant, which differs from the empty list, so the
        // comparison fails without dereferencing an empty result.
        QCOMPARE(PropertyList::readFile(*empty.filePath()).value_or(QVariant()), QVariant(QVariantList()));
        QCOMPARE(QFileInfo(*empty.filePath()).dir().path(), JUVPayment::savePath());
        QVERIFY(empty.filePath()->endsWith(empty.paymentsIdentifier() + u".juvpayments"_s));

        // The identifier becomes part of the file name, and this one would lead out of the save
        // folder. Writing and loading both refuse it.
        ClientPayments bad(generateUniqueId(), u"../x"_s);
        QString error;
        QVERIFY(!bad.writePaymentsToDisk(&error));
        QVERIFY(!bad.loadPaymentsFromDisk(&error));
    }

    void keepsADamagedPaymentsFile()
    {
        ModelFixture fixture;
        const QString paymentsId = generateUniqueId();
        ClientPayments payments(generateUniqueId(), paymentsId);
        // Nothing has been saved yet, so the folder has to be made before the file can be opened.
        QDir().mkpath(JUVPayment::savePath());
        QFile file(*payments.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text breaks off inside a key, like a write that was cut short, so it cannot be
        // parsed as a property list.
        file.write("<?xml version=\"1.0\"?><plist><array><dict><key>amount");
        file.close();

        QString error;
        QVERIFY(!payments.loadPaymentsFromDisk(&error));
        QVERIFY(error.contains(payments.clientIdentifier()));
        QVERIFY(payments.payments().isEmpty());
        // After a failed load the collection is empty in memory, and saving an insert would
        // overwrite the damaged file with the new payment alone. The insert is therefore refused,
        // and the bytes read below must still end where they were cut.
        QVERIFY(!payments.insertPayment(paymentOf(u"-5"_s, {}), &error));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith("<key>amount"));
    }

    // The billed client's name comes first, but only for the activity's own client; a
    // transaction never ends in a dangling blank.
    void namesTheBilledClient_data()
    {
        QTest::addColumn<QString>("specClient");
        QTest::addColumn<QString>("specName");
        QTest::addColumn<QString>("listedName");
        QTest::addColumn<QString>("transactionName");
        QTest::addColumn<QString>("invoiceName");
        QTest::newRow("billed client") << u"client-1"_s << u"Bolt & Sons"_s << u"Acme Ltd"_s << u"Payment from Bolt & Sons"_s << u"Bolt & Sons"_s;
        // The name was recorded for client-2, while the test gives the activity client-1, so the
        // listed name is used.
        QTest::newRow("another client's") << u"client-2"_s << u"Bolt & Sons"_s << u"Acme Ltd"_s << u"Payment from Acme Ltd"_s << u"Acme Ltd"_s;
        // A billed name made only of blanks counts as missing and falls back to the listed one.
        QTest::newRow("blank billed name") << u"client-1"_s << u"  "_s << u"Acme Ltd"_s << u"Payment from Acme Ltd"_s << u"Acme Ltd"_s;
        // With no name from either source the text ends at "from", without the space that would
        // precede a name.
        QTest::newRow("none known") << QString() << QString() << QString() << u"Payment from"_s << QString();
    }

    void namesTheBilledClient()
    {
        QFETCH(QString, specClient);
        QFETCH(QString, specName);
        QFETCH(QString, listedName);
        ModelFixture fixture;
        // Unlike the shared hook above, this one takes its name from the data row, so a row can
        // also have no listed name.
        struct Listed : ClientListHooks
        {
            QString name;
            QString clientName(const QString &) const override { return name; }
        } listed;
        listed.name = listedName;
        // Declared after the hook object, so it is destroyed first and the hook is never left
        // installed after its object is gone.
        const ScopedHook<ClientListHooks> installed(listed);
        const PaymentPtr payment = JUVPayment::initWithDictionary(paymentOf(u"-10"_s, {}));
        payment->setClientIdentifier(u"client-1"_s);
        payment->setClientSpec(specClient, specName);
        QTEST(payment->notificationDictionary().value(u"DNTransactionName"_s).toString(), "transactionName");
        // The invoice gets the same client and billed name as the payment, to show that both kinds
        // of activity choose the name by the same rule. It needs no file or table entry.
        ArchivedInvoice invoice;
        invoice.setClientIdentifier(u"client-1"_s);
        invoice.setClientSpec(specClient, specName);
        QTEST(invoice.IIFClientName(), "invoiceName");
    }

    void answersTextsAndTheFinanceTransaction()
    {
        ModelFixture fixture;
        NamedClients clients;
        PaymentPtr payment;
        QVariantMap transaction;
        {
            // The hook is installed only for this block, so the client's name has to be obtained
            // here; the checks that follow read the finished transaction.
            const ScopedHook<ClientListHooks> installed(clients);
            payment = JUVPayment::initWithDictionary(paymentOf(u"-250.00"_s, {}));
            transaction = payment->notificationDictionary();
        }
        // The sign is turned round: a payment stored as -250 is money received, so the transaction
        // shows 250.
        QCOMPARE(transaction.value(u"DNtransactionAmount"_s).value<Decimal>(), Decimal::fromInt(250));
        QCOMPARE(transaction.value(u"DNTransactionName"_s).toString(), u"Payment from Acme Ltd"_s);
        QCOMPARE(transaction.value(u"DNtransactionMemo"_s).toString(), u"cheque 1001"_s);
        QCOMPARE(transaction.value(u"DNtransactionDate"_s).toDateTime(), Received);

        payment->setBalance(Decimal::fromInt(-50));
        // The display texts are rebuilt after the balance has been set, so that the -50.00 checked
        // below comes from the new value.
        payment->refreshAttributedInfo();
        QCOMPARE(payment->attributedInfo().toPlainText(), u"Payment\n-250.00"_s);
        QCOMPARE(payment->attributedBalance().toPlainText(), u"3/5/09\n-50.00"_s);
        QCOMPARE(payment->headerText(), u"Payment :: -250.00"_s);
        QCOMPARE(payment->invoiceNumber(), u""_s);
        QCOMPARE(payment->status(), 0);
        // The outer parentheses are needed because the preprocessor would otherwise split the
        // braced value at its commas into extra macro arguments.
        QCOMPARE(payment->image(), (AccountActivity::Image{u"Payments.png"_s, QSize(20, 20)}));
        QCOMPARE(payment->deleteMessage(), u"Are you sure you want to delete the selected payment?  This action can not be undone."_s);
        QCOMPARE(payment->networkVersion(), payment.get());
        const QVariantMap info = payment->statementInfo();
        QCOMPARE(info.size(), 11);
        // The key has to be present with an invalid value. Looking up a missing key gives an
        // invalid value too, so contains() is what tells the two apart.
        QVERIFY(info.contains(u"taxes1"_s) && !info.value(u"taxes1"_s).isValid());
        QCOMPARE(info.value(u"balance"_s).value<Decimal>(), Decimal::fromInt(-50));
        // QVariantMap returns its keys in sorted order, so the expected list is alphabetical.
        QCOMPARE(payment->recordInfo().keys(), (QStringList{u"activityType"_s, u"uniqueIdentifier"_s}));
    }
};

// This main creates a QCoreApplication, so the tests run without a display. The moc file is
// included after it because a class with Q_OBJECT that is defined in a source file needs its
// generated code in the same unit.
QTEST_GUILESS_MAIN(TestPayments)
#include "tst_payments.moc"
