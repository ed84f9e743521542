/*
 * Checks what archived statements and invoice reminders answer about status, amounts, texts and
 * stored data. Each test first builds a ModelFixture, then fills a document through its setters
 * and compares the getters. The statement table varies fee, status and due date. The reminder
 * tests also go through the disk, writing a document, loading it by identifier and writing it
 * again. The last test compares documents with the copies made for the network.
 */
#include "ActivityTestSupport.h"

#include "foundation/plist/PropertyList.h"
#include "model/accounts/ArchivedStatement.h"
#include "model/accounts/InvoiceReminder.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The expected texts place the present at 3/11/09. March 9 is therefore "2 days overdue", and
// March 18 is still to come, so it prints as "due on 3/18/09". Changing either date means changing
// those texts too.
const QDateTime TwoDaysAgo(QDate(2009, 3, 9), QTime(12, 0));
const QDateTime NextWeek(QDate(2009, 3, 18), QTime(12, 0));

// Fills the three byte fields that a network copy must lack. Without real data in the source, the
// null checks on the copy would pass without proving anything.
template<class T>
std::shared_ptr<T> withDocumentData()
{
    auto document = std::make_shared<T>();
    document->setInvoiceData("{\\rtf1 statement}");
    document->setWebArchiveData("MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<html/>");
    document->setPersistentPDFData("%PDF");
    return document;
}

} // namespace

class TestStatementsReminders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An overdue statement needs three things at once: a fee other than zero, status 0 and a due
    // date in the past. Each other row breaks one of them, and as the row names tell, status 1 is
    // paid and 2 is canceled.
    void statementsFollowTheirLateFee_data()
    {
        QTest::addColumn<double>("fee");
        QTest::addColumn<int>("status");
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<bool>("overdue");
        QTest::addColumn<QString>("statusName");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("image");
        // With a fee of 0.0 the past due date has no effect: the status name is empty and the text
        // shows the amount alone.
        QTest::newRow("no fee, past due") << 0.0 << 0 << TwoDaysAgo << false << u""_s << u"Statement\n0.00"_s << u"Statement_Simple.png"_s;
        QTest::newRow("fee, past due") << 15.0 << 0 << TwoDaysAgo << true << u"Overdue"_s << u"Statement (Overdue)\n15.00 2 days overdue"_s << u"alert.png"_s;
        QTest::newRow("fee, due next week") << 15.0 << 0 << NextWeek << false << u"Open"_s << u"Statement (Open)\n15.00 due on 3/18/09"_s
                                            << u"Statement_Simple.png"_s;
        QTest::newRow("fee paid") << 15.0 << 1 << TwoDaysAgo << false << u"Paid"_s << u"Statement\n15.00 paid"_s << u"Statement_Simple.png"_s;
        // A canceled statement drops its amount from the text, although the fee of 15.0 is still
        // set.
        QTest::newRow("canceled") << 15.0 << 2 << TwoDaysAgo << false << u"Canceled"_s << u"Statement (Canceled)"_s << u"Statement_Simple.png"_s;
    }

    void statementsFollowTheirLateFee()
    {
        QFETCH(double, fee);
        QFETCH(int, status);
        QFETCH(QDateTime, due);
        QFETCH(bool, overdue);
        QFETCH(QString, statusName);
        QFETCH(QString, info);
        QFETCH(QString, image);
        // Declared before the statement, so it is destroyed after it and surrounds the statement's
        // whole life.
        ModelFixture fixture;
        ArchivedStatement statement;
        statement.setInvoiceAmount(fee);
        statement.setStatus(status);
        statement.setDueDate(due);
        QCOMPARE(statement.overdue(), overdue);
        QCOMPARE(statement.statusName(), statusName);
        // The fee alone decides this: the paid and canceled rows can still be edited, while the
        // row with no fee can't.
        QCOMPARE(statement.canEditStatus(), fee != 0);
        QCOMPARE(statement.image().name, image);
        // Cancelling takes the fee out of the balance, but paying doesn't: the paid row still
        // expects 15, the canceled row 0.
        QCOMPARE(statement.amountForBalance(), status == 2 ? Decimal::fromInt(0) : Decimal::fromDouble(fee));
        // The text is refreshed after the setters have run, so that it reflects the fee, status
        // and date of this row.
        statement.refreshAttributedInfo();
        QCOMPARE(statement.attributedInfo().toPlainText(), info);
    }

    // A statement keeps a number it is given but doesn't show it. The number 31 is set here so
    // that the empty answers below can't come from a number that was never set.
    void statementsAnswerTheirOwnTexts()
    {
        ModelFixture fixture;
        ArchivedStatement statement;
        statement.setInvoiceNumber(u"31"_s);
        statement.setInvoiceAmount(15);
        QCOMPARE(statement.activityType(), u"activityTypeStatement"_s);
        QVERIFY(statement.isStatement() && !statement.isReminder() && !statement.canEditTaxes());
        // QString treats null and empty as equal in a comparison, so this accepts either form.
        QCOMPARE(statement.invoiceNumber(), u""_s);
        QCOMPARE(statement.number(), std::nullopt);
        QCOMPARE(statement.displayNumber(), u"no number"_s);
        QCOMPARE(statement.typeName(), u"Statement"_s);
        QCOMPARE(statement.headerText(), u"Statement :: 15.00"_s);
        QCOMPARE(statement.allocateDisplayInfo(), u"Statement 3/11/09 15.00"_s);
        QCOMPARE(statement.openStatusInfo().value(u"type"_s).toString(), u"Statement"_s);
        QCOMPARE(statement.deleteMessageTitle(), u"Delete Statement"_s);
        QCOMPARE(statement.deleteMessage(), u"Are you sure you want to delete the selected statement?  This action can not be undone."_s);
        // The stored number stays in the file although the statement shows none.
        QCOMPARE(statement.dictionary().value(u"invoiceNumber"_s).toString(), u"31"_s);
    }

    // A reminder hides its due date from callers but must not lose it. The test writes, loads and
    // writes again, then looks in the file itself, because the getter can't show whether the date
    // survived.
    void remindersLoadFromTheirFolderAndKeepTheInvoicesDueDate()
    {
        ModelFixture fixture;
        InvoiceReminder reminder;
        reminder.setAttachedActivityID(u"F1E2D3C4-0000-4000-8000-000000000001"_s);
        reminder.setInvoiceNumber(u"7"_s);
        reminder.setDueDate(TwoDaysAgo);
        reminder.setPersistentPDFData("%PDF watermarked");
        QVERIFY(reminder.writeToDisk());

        const ArchivedInvoicePtr loaded = ArchivedInvoice::loadArchivedInvoiceWithId(reminder.uniqueIdentifier());
        // Loading goes through the base class, so the cast proves that the loader picked the
        // reminder type from what was stored.
        const auto typed = std::dynamic_pointer_cast<InvoiceReminder>(loaded);
        QVERIFY(typed);
        QCOMPARE(typed->attachedActivityID(), reminder.attachedActivityID());
        QCOMPARE(typed->dueDate(), QDateTime());
        // The amounts have no value at all, which differs from an amount of zero.
        QCOMPARE(typed->amount(), std::nullopt);
        QCOMPARE(typed->balance(), std::nullopt);
        QCOMPARE(typed->amountForBalance(), std::nullopt);
        QVERIFY(!typed->overdue());
        QCOMPARE(typed->number(), 7);
        QCOMPARE(typed->persistentPDFData(), QByteArray("%PDF watermarked"));

        // This second write starts from the loaded object. If loading had dropped the hidden due
        // date, the file would now lack it.
        QVERIFY(typed->writeToDisk());
        const QVariantMap stored = PropertyList::readFile(QDir(*typed->folderPath()).filePath(u"Attributes"_s))->toMap();
        QCOMPARE(stored.value(u"dueDate"_s).toDateTime(), TwoDaysAgo);
        QCOMPARE(stored.value(u"activityType"_s).toString(), u"activityTypeInvoiceReminder"_s);
        QCOMPARE(stored.value(u"attachedActivityID"_s).toString(), reminder.attachedActivityID());
    }

    void remindersAnswerTheirOwnTexts()
    {
        ModelFixture fixture;
        InvoiceReminder reminder;
        reminder.setInvoiceNumber(u""_s);
        // The setter is called with true, yet a reminder must go on answering that it is no
        // estimate.
        reminder.setIsEstimate(true);
        QCOMPARE(reminder.invoiceNumber(), QString());
        QCOMPARE(reminder.number(), std::nullopt);
        QVERIFY(!reminder.isEstimate() && reminder.isReminder() && !reminder.isStatement());
        QVERIFY(!reminder.canEditStatus() && !reminder.canEditTaxes());
        QCOMPARE(reminder.statusName(), QString());
        QCOMPARE(reminder.headerText(), u"Reminder"_s);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(reminder.image(), (AccountActivity::Image{u"Reminder_Simple.png"_s, QSize(18, 18)}));
        QCOMPARE(reminder.deleteMessageTitle(), u"Delete Reminder"_s);
        reminder.refreshAttributedInfo();
        QCOMPARE(reminder.attributedInfo().toPlainText(), u"Reminder\nCreated on 3/11/09"_s);
        QVERIFY(reminder.attributedBalance().isEmpty());
    }

    void networkCopiesCarryNoDocumentData()
    {
        ModelFixture fixture;
        const auto statement = withDocumentData<ArchivedStatement>();
        const auto reminder = withDocumentData<InvoiceReminder>();
        reminder->setAttachedActivityID(u"A"_s);
        // Both pointers are cast to the base type because a braced list in a range-based for needs
        // one common element type.
        for (ArchivedInvoice *document : {static_cast<ArchivedInvoice *>(statement.get()), static_cast<ArchivedInvoice *>(reminder.get())}) {
            ArchivedInvoice *copy = document->networkVersion();
            QCOMPARE(copy->activityType(), document->activityType());
            // Null is stricter than empty: a field holding an empty but non-null byte array would
            // fail here.
            QVERIFY(copy->invoiceData().isNull());
            QVERIFY(copy->webArchiveData().isNull());
            QVERIFY(copy->persistentPDFData().isNull());
        }
        // The link to the attached activity must survive the copy that drops the document bytes.
        QCOMPARE(static_cast<InvoiceReminder *>(reminder->networkVersion())->attachedActivityID(), u"A"_s);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStatementsReminders)
#include "tst_statementsreminders.moc"
