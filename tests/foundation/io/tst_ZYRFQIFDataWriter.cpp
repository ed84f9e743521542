/*
 * Pins the exact bytes of QIF records. In the table-driven cases a row holds a function that calls
 * the writer and the bytes it must leave in memory; records() wraps that function in beginWriting
 * and endWriting. Two further cases hand the writer a device of their own, to check that a record
 * which cannot be encoded or written is reported through an Error and leaves no bytes behind.
 */
#include "foundation/io/ZYRFQIFDataWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

using Writing = std::function<bool(ZYRFQIFDataWriter &)>;
// Without this QTest::addColumn does not accept the function type as a column.
Q_DECLARE_METATYPE(Writing)

namespace {

// Amounts are given as text so that their digits are exact, with no rounding through a double.
Decimal number(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

// The time of day must not show up in the output: the records below carry just D3/1/09.
const QDateTime MarchFirst(QDate(2009, 3, 1), QTime(14, 5));

} // namespace

class tst_ZYRFQIFDataWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void records_data();
    void records();
    void typeTexts_data();
    void typeTexts();
    void textOutsideTheEncodingWritesNothing();
    void refusedWriteIsReported();
};

void tst_ZYRFQIFDataWriter::initTestCase()
{
    // The expected amounts group thousands with a comma, as in 1,234.50, so the machine's own
    // locale must not decide the format.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void tst_ZYRFQIFDataWriter::records_data()
{
    QTest::addColumn<Writing>("writing");
    QTest::addColumn<QByteArray>("expected");

    // Empty arguments leave their lines out altogether, and the balance keeps its own digits: $10,
    // not $10.00.
    QTest::newRow("account list") << Writing([](ZYRFQIFDataWriter &w) {
        return w.beginAccountList() && w.writeAccountName(u"Checking"_s, 0, {}, Decimal::fromInt(10), {}, {}) && w.endAccountList();
    }) << "!Option:AutoSwitch\n!Account\nNChecking\nTBank\n$10\n^\n!Clear:AutoSwitch\n"_ba;
    // The lines do not follow the order of the arguments: the last one, 7.5, is written as R
    // before the description, the limit and the balance.
    QTest::newRow("account with every field") << Writing([](ZYRFQIFDataWriter &w) {
        return w.writeAccountName(u"Visa"_s, 2, u"Card"_s, number("-12.5"), number("1000"), number("7.5"));
    }) << "NVisa\nTCCard\nR7.5\nDCard\nL1000\n$-12.5\n^\n"_ba;
    // A code outside the known account types falls back to Bank instead of failing.
    QTest::newRow("unknown account type") << Writing([](ZYRFQIFDataWriter &w) { return w.writeAccountName(u"Jar"_s, 42, {}, {}, {}, {}); })
                                          << "NJar\nTBank\n^\n"_ba;
    QTest::newRow("category list") << Writing([](ZYRFQIFDataWriter &w) {
        return w.beginCategoryList() && w.writeCategoryName(u"Salary"_s, 1, {}, true, u"100"_s) && w.writeCategoryName(u"Rent"_s, 0, u"Home"_s, false, {})
            && w.writeCategoryName(u"Other"_s, 7, {}, false, {}) && w.endCategoryList();
    }) << "!Type:Cat\nNSalary\nI\nT\nR100\n^\nNRent\nE\nDHome\n^\nNOther\n^\n"_ba;
    QTest::newRow("export header") << Writing([](ZYRFQIFDataWriter &w) { return w.writeExportHeaderName(u"Type"_s, u"Bank"_s); }) << "!Type:Bank\n"_ba;
    // The account block is closed with ^ before the !Type line opens the list. Ending the list
    // adds no bytes.
    QTest::newRow("bank transaction list") << Writing([](ZYRFQIFDataWriter &w) {
        return w.beginTransactionListAccountName(u"Checking"_s, 0) && w.endTransactionList();
    }) << "!Account\nNChecking\nTBank\n^\n!Type:Bank\n"_ba;
    // The account type also picks the list header: type 5 gives Invst where type 0 gives Bank.
    QTest::newRow("401k transaction list") << Writing([](ZYRFQIFDataWriter &w) { return w.beginTransactionListAccountName(u"Pension"_s, 5); })
                                           << "!Account\nNPension\nT401k/403B\n^\n!Type:Invst\n"_ba;
    // Unlike account balances, transaction amounts are grouped and padded to two decimals: -1234.5
    // becomes -1,234.50. Status 1 writes Cc. The record stays open until endTransaction adds the
    // ^.
    QTest::newRow("transaction with every field") << Writing([](ZYRFQIFDataWriter &w) {
        return w.writeNonInvesmtmentTransactionAmount(number("-1234.5"), MarchFirst, 1, u"101"_s, u"Shop"_s, u"Food"_s, u"1 Main St"_s, u"Groceries"_s)
            && w.endTransaction();
    }) << "D3/1/09\nT-1,234.50\nCc\nN101\nPShop\nMFood\nLGroceries\n^\n"_ba;
    // A missing amount is written as 0.00 rather than left out, and the other account stands in
    // brackets, which sets a transfer apart from a category.
    QTest::newRow("transfer without amount") << Writing([](ZYRFQIFDataWriter &w) {
        return w.writeNonInvesmtmentTransferAmount({}, MarchFirst, 2, {}, {}, {}, {}, u"Savings"_s) && w.endTransaction();
    }) << "D3/1/09\nT0.00\nCR\nL[Savings]\n^\n"_ba;
    // Split items are written with their sign turned round: 25 and 75 become -25.00 and -75.00,
    // adding up to the total of -100.00. Status 0 writes no C line, and an item without any values
    // still writes $0.00.
    QTest::newRow("split transaction") << Writing([](ZYRFQIFDataWriter &w) {
        return w.writeNonInvesmtmentSplitTransactionAmount(number("-100"), MarchFirst, 0, {}, u"Shop"_s, {}, {})
            && w.writeNonInvesmtmentSplitItemAmount(number("25.00"), u"part"_s, u"Food"_s)
            && w.writeNonInvesmtmentSplitTransferItemAmount(number("75"), {}, u"Savings"_s) && w.writeNonInvesmtmentSplitItemAmount({}, {}, {})
            && w.endTransaction();
    }) << "D3/1/09\nT-100.00\nPShop\n$-25.00\nEpart\nSFood\n$-75.00\nS[Savings]\n$0.00\n^\n"_ba;
    // The numbers fit together: 10 * 12.5 + 9.99 = 134.99. No ^ is expected because endTransaction
    // is not called.
    QTest::newRow("investment buy") << Writing([](ZYRFQIFDataWriter &w) {
        return w.writeInvesmtmentTransactionType(1, u"ACME"_s, MarchFirst, number("12.5"), number("10"), number("9.99"), number("134.99"), 0, u"Broker"_s,
                                                 u"memo"_s);
    }) << "D3/1/09\nNBuy\nYACME\nI12.50\nQ10.00\nT134.99\nPBroker\nMmemo\nO9.99\n"_ba;
    // The same sum appears in two forms: T is formatted as 1,500.00, while the transferred amount
    // after $ keeps its digits as given, 1500.0.
    QTest::newRow("investment transfer") << Writing([](ZYRFQIFDataWriter &w) {
        return w.writeInvesmtmentTransferType(3, u"ACME"_s, MarchFirst, {}, number("10"), {}, number("1500"), 1, {}, {}, u"Cash"_s, number("1500.0"));
    }) << "D3/1/09\nNSell\nYACME\nQ10.00\nT1,500.00\nCc\nL[Cash]\n$1500.0\n"_ba;
    QTest::newRow("stock split") << Writing([](ZYRFQIFDataWriter &w) {
        return w.writeInvesmtmentSplitSecurity(u"ACME"_s, MarchFirst, number("2"), 2, u"2 for 1"_s);
    }) << "D3/1/09\nNStkSplit\nYACME\nQ2.00\nCR\nM2 for 1\n"_ba;
}

void tst_ZYRFQIFDataWriter::records()
{
    QFETCH(Writing, writing);
    QFETCH(QByteArray, expected);

    // No stream is set, so the output goes to memory; it is read after endWriting.
    ZYRFQIFDataWriter writer;
    QVERIFY(writer.beginWriting());
    QVERIFY(writing(writer));
    QVERIFY(writer.endWriting());
    QCOMPARE(writer.dataWrittenToMemoryStream(), expected);
}

void tst_ZYRFQIFDataWriter::typeTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("action");

    // One code is looked up in two separate lists. The rows sit around their ends: account types
    // stop at 7 and fall back to Bank, actions stop at 34 and fall back to Cash, and -1 checks the
    // lower side of both.
    QTest::newRow("0") << 0 << u"Bank"_s << u"Cash"_s;
    QTest::newRow("1") << 1 << u"Cash"_s << u"Buy"_s;
    QTest::newRow("4") << 4 << u"MutualFund"_s << u"SellX"_s;
    QTest::newRow("7") << 7 << u"Oth L"_s << u"SellShort"_s;
    QTest::newRow("8") << 8 << u"Bank"_s << u"SellShortX"_s;
    QTest::newRow("33") << 33 << u"Bank"_s << u"MiscIncX"_s;
    QTest::newRow("34") << 34 << u"Bank"_s << u"StkSplit"_s;
    QTest::newRow("35") << 35 << u"Bank"_s << u"Cash"_s;
    QTest::newRow("-1") << -1 << u"Bank"_s << u"Cash"_s;
}

void tst_ZYRFQIFDataWriter::typeTexts()
{
    QFETCH(int, code);
    QFETCH(QString, account);
    QFETCH(QString, action);

    QCOMPARE(ZYRFQIFDataWriter::stringForAccountType(code), account);
    QCOMPARE(ZYRFQIFDataWriter::stringForInvestmentAction(code), action);
}

void tst_ZYRFQIFDataWriter::textOutsideTheEncodingWritesNothing()
{
    QTemporaryDir folder;
    QFile file(folder.filePath(u"export.qif"_s));
    ZYRFQIFDataWriter writer;
    // The file is handed over unopened; the test does not open it until it reads the result back.
    writer.setStream(&file);
    writer.setEncoding(u"ISO-8859-1"_s);
    QVERIFY(writer.beginWriting());
    // The é has a place in ISO-8859-1 and must come out as the single byte E9, not as the two
    // bytes of UTF-8.
    QVERIFY(writer.writeNonInvesmtmentTransactionAmount(number("5"), MarchFirst, 0, {}, u"Café"_s, {}, {}, {}));
    QVERIFY(writer.endTransaction());

    std::optional<Error> error;
    // The payee comes after the date and the amount in a record, so those lines must be held back
    // too when it cannot be encoded.
    QVERIFY(!writer.writeNonInvesmtmentTransactionAmount(number("7"), MarchFirst, 0, {}, u"日本"_s, {}, {}, {}, &error));
    QVERIFY(error);
    QCOMPARE(error->domain(), Error::Domain::General);
    QCOMPARE(error->code(), 517);
    QCOMPARE(error->userInfo().value(Error::StringEncodingKey).toString(), u"ISO-8859-1"_s);
    // Flushes what is still buffered, and a QFile has to be closed before it can be opened again.
    file.close();

    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first record is whole and nothing of the second follows it, not even its date line.
    QCOMPARE(file.readAll(), "D3/1/09\nT5.00\nPCaf\xe9\n^\n"_ba);
}

void tst_ZYRFQIFDataWriter::refusedWriteIsReported()
{
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    // The buffer is already open, so beginWriting has nothing to object to and the refusal comes
    // with the first write.
    QVERIFY(readOnly.open(QIODevice::ReadOnly));
    ZYRFQIFDataWriter writer;
    writer.setStream(&readOnly);
    QVERIFY(writer.beginWriting());

    std::optional<Error> error;
    // Expects Qt's own warning; the test also fails if that message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"QIODevice::write.*ReadOnly"_s));
    QVERIFY(!writer.endTransaction(&error));
    QVERIFY(error);
    // A refused write is told apart from an encoding failure by its domain, Stream instead of
    // General.
    QCOMPARE(error->domain(), Error::Domain::Stream);
    QVERIFY(!error->localizedDescription().isEmpty());
    QVERIFY(bytes.isEmpty());
}

QTEST_GUILESS_MAIN(tst_ZYRFQIFDataWriter)
#include "tst_ZYRFQIFDataWriter.moc"
