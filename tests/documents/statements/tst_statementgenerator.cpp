/*
 * Checks how StatementGeneratorController turns a client's account activities and the sheet's
 * settings into a statement. Activities go in with setAccountActivities() or a client, are picked
 * one by one or by a date window, and come out of activitiesToInclude() with balances; the fee
 * settings feed the statement info, and makeStatement() joins both into a layout that can be
 * archived. The default locale and the saved settings are shared by all tests and reset before
 * each. The tests count on TestClock to make kNow the current time.
 */
#include "documents/layout/JUVDataLayout.h"
#include "documents/statements/StatementGeneratorController.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedStatement.h"
#include "tests/documents/DocumentTestSupport.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QVariantMap row(const char *amount, const QDateTime &date, int status = AccountActivity::Open)
{
    // The 999 is the balance handed in with the activity. No expected running balance comes near
    // it, so a test can tell whether the generator worked out a balance of its own or kept the
    // given one.
    QVariantMap activity = DocumentFixtures::activity(u"Invoice"_s, u"200"_s, QString::fromLatin1(amount), u"999"_s, status);
    activity.insert(u"date"_s, date);
    return activity;
}

Decimal decimal(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

QVariant balanceOf(const QVariantMap &row)
{
    return row.value(u"balance"_s);
}

} // namespace

class TestStatementGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before every test and every data row. The reset matters because
        // runningBalances() changes the default locale, which decides the rounding step, and
        // feeDefaultsAndSavedKeys() leaves settings behind that would replace the built-in
        // defaults.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        for (const QString &key : StatementGeneratorController::saveKeys())
            Defaults::standard().removeObjectForKey(key);
    }

    void runningBalances_data()
    {
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QStringList>("balances");
        QTest::addColumn<QString>("locale");
        QTest::newRow("three") << QStringList{u"100.00"_s, u"-40.00"_s, u"25.00"_s} << QList<int>{0, 0, 0} << QStringList{u"100"_s, u"60"_s, u"85"_s}
                               << u"en_US"_s;
        // The canceled 70 neither counts nor gets a balance: the next row goes on from 100 to 60.
        QTest::newRow("canceled between") << QStringList{u"100.00"_s, u"70"_s, u"-40.00"_s} << QList<int>{0, AccountActivity::Canceled, 0}
                                          << QStringList{u"100"_s, QString(), u"60"_s} << u"en_US"_s;
        // Each balance is rounded before the next amount is added: 10.005 becomes 10.01, 10.014
        // becomes 10.01, and 9.995 becomes 10.00. Rounding the exact sums instead would end at
        // 9.994 and show 9.99.
        QTest::newRow("to the cent") << QStringList{u"10.005"_s, u"0.004"_s, u"-0.015"_s} << QList<int>{0, 0, 0}
                                     << QStringList{u"10.01"_s, u"10.01"_s, u"10.00"_s} << u"en_US"_s;
        QTest::newRow("no amount") << QStringList{u"5"_s, QString()} << QList<int>{0, 0} << QStringList{u"5"_s, u"5"_s} << u"en_US"_s;
        // Francs go in steps of 0.05, each balance from the one shown before: the exact
        // sums (10.03, 10.06, 10.04) would all show 10.05.
        QTest::newRow("Swiss francs") << QStringList{u"10.03"_s, u"0.03"_s, u"-0.02"_s} << QList<int>{0, 0, 0}
                                      << QStringList{u"10.05"_s, u"10.10"_s, u"10.10"_s} << u"de_CH"_s;
        // Yen have no decimals, so 100.4 shows as 100 and the next sum starts from 100 again. The
        // exact sum, 100.8, would show 101.
        QTest::newRow("yen") << QStringList{u"100.4"_s, u"0.4"_s} << QList<int>{0, 0} << QStringList{u"100"_s, u"100"_s} << u"ja_JP"_s;
    }

    void runningBalances()
    {
        QFETCH(QStringList, amounts);
        QFETCH(QList<int>, statuses);
        QFETCH(QStringList, balances);
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        const TestClock clock;
        StatementGeneratorController generator;
        QList<QVariantMap> offered;
        for (qsizetype i = 0; i < amounts.size(); ++i) {
            QVariantMap activity = row("0", kNow.addDays(-10 + i), statuses[i]);
            // A null string stands for an activity with no amount at all, which must count as zero
            // and repeat the balance before it.
            activity.insert(u"amount"_s, amounts[i].isNull() ? QVariant() : QVariant::fromValue(Decimal::fromString(amounts[i])));
            offered.append(activity);
        }
        // An activity left out adds nothing.
        offered.append(row("1000", kNow));
        generator.setAccountActivities(offered);
        for (qsizetype i = 0; i < amounts.size(); ++i)
            generator.setIncludeInStatement(i, true);
        const QList<QVariantMap> rows = generator.activitiesToInclude();
        QCOMPARE(rows.size(), balances.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // A canceled row must lose the key altogether; a zero or the 999 it came with would be
            // printed as a balance.
            if (balances[i].isNull())
                QVERIFY(!rows[i].contains(u"balance"_s));
            else
                QCOMPARE(balanceOf(rows[i]).value<Decimal>(), Decimal::fromString(balances[i]));
        }
    }

    void dateWindowKeepsGivenBalances()
    {
        const TestClock clock;
        StatementGeneratorController generator;
        generator.loadSettings();
        generator.setSetting(StatementGeneratorController::StartDateKey, kNow.addDays(-5));
        // Both ends of the window count: the start is five days back and the end is the kNow that
        // loadSettings() put in. So 2 and 3 stay, while 1 is a day too early and 4 a second too
        // late. The mark set on row 0 does not bring it back once the dates decide.
        generator.setAccountActivities({row("1", kNow.addDays(-6)), row("2", kNow.addDays(-5)), row("3", kNow), row("4", kNow.addSecs(1))});
        generator.setIncludeInStatement(0, true);
        generator.setSetting(StatementGeneratorController::RestrictToDatesKey, true);
        const QList<QVariantMap> rows = generator.activitiesToInclude();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value(u"amount"_s).value<Decimal>(), decimal("2"));
        QCOMPARE(rows[1].value(u"amount"_s).value<Decimal>(), decimal("3"));
        QCOMPARE(balanceOf(rows[1]).value<Decimal>(), decimal("999"));
    }

    void canMakeStatement()
    {
        StatementGeneratorController generator;
        generator.setAccountActivities({row("1", kNow), row("2", kNow)});
        QVERIFY(!generator.canMakeStatement());
        generator.setIncludeInStatement(1, true);
        QVERIFY(generator.canMakeStatement());
        generator.restrictToDatesChanged(true);
        QVERIFY(generator.canMakeStatement());
        // Switching to dates wipes the marks set by hand, yet a statement can still be made, since
        // the window now picks the rows. Switching back does not restore the marks, so nothing is
        // picked until a row is marked again.
        QVERIFY(std::none_of(generator.accountActivities().cbegin(), generator.accountActivities().cend(),
                             [](const QVariantMap &a) { return a.value(StatementGeneratorController::IncludeInStatementKey).toBool(); }));
        generator.restrictToDatesChanged(false);
        QVERIFY(!generator.canMakeStatement());
        generator.setIncludeInStatement(0, true);
        QVERIFY(generator.canMakeStatement());
        // Indexes outside the list change nothing.
        generator.setIncludeInStatement(7, false);
        QVERIFY(generator.canMakeStatement());
    }

    void lateFee_data()
    {
        QTest::addColumn<bool>("addLateFee");
        QTest::addColumn<int>("feeType");
        QTest::addColumn<QVariant>("feeAmount");
        QTest::addColumn<QVariant>("feePercentage");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("storedPercentage");
        QTest::newRow("percentage") << true << 0 << QVariant() << QVariant(1.5) << u"1000.00"_s << u"15.00"_s << u"1.5"_s;
        // Half a percent of 1.01 is 0.00505, which rounds to a whole cent.
        QTest::newRow("percentage rounds half away") << true << 0 << QVariant() << QVariant(0.5) << u"1.01"_s << u"0.01"_s << u"0.5"_s;
        // With the fee switched off the stored percentage becomes 0 too, though the setting still
        // says 1.5.
        QTest::newRow("no fee") << false << 0 << QVariant() << QVariant(1.5) << u"1000.00"_s << u"0"_s << u"0"_s;
        // A fixed fee without an amount is 0 and does not fall back on the percentage, which is
        // stored all the same.
        QTest::newRow("fixed without amount") << true << 1 << QVariant() << QVariant(1.5) << u"1000.00"_s << u"0"_s << u"1.5"_s;
        QTest::newRow("fixed") << true << 1 << QVariant::fromValue(decimal("25")) << QVariant(1.5) << u"1000.00"_s << u"25"_s << u"1.5"_s;
        QTest::newRow("credit") << true << 0 << QVariant() << QVariant(1.5) << u"-50.00"_s << u"0"_s << u"1.5"_s;
        // The total here is zero, not negative: even a fixed fee of 25 is charged only when
        // something is owed.
        QTest::newRow("fixed on credit") << true << 1 << QVariant::fromValue(decimal("25")) << QVariant(1.5) << u"0"_s << u"0"_s << u"1.5"_s;
    }

    void lateFee()
    {
        QFETCH(bool, addLateFee);
        QFETCH(int, feeType);
        QFETCH(QVariant, feeAmount);
        QFETCH(QVariant, feePercentage);
        QFETCH(QString, total);
        QFETCH(QString, fee);
        QFETCH(QString, storedPercentage);
        const TestClock clock;
        const ClientSpecPtr client = DocumentFixtures::client(u"Ada"_s, u"Lovelace"_s, QString(), {});
        client->setStatementActivities({DocumentFixtures::activity(u"Invoice"_s, u"1"_s, total, total)});
        StatementGeneratorController generator;
        generator.setClient(client);
        generator.setSetting(StatementGeneratorController::AddLateFeeKey, addLateFee);
        generator.setSetting(StatementGeneratorController::FeeTypeKey, feeType);
        generator.setSetting(StatementGeneratorController::FeeAmountKey, feeAmount);
        generator.setSetting(StatementGeneratorController::FeePercentageKey, feePercentage);
        // The fee is worked out on its own and again inside the statement info, and both must
        // agree: 1.5 percent of 1000.00 is 15.00, for a totalAndFee of 1015.00.
        QCOMPARE(generator.lateFeeFromInfo(), Decimal::fromString(fee));
        const QVariantMap info = generator.statementInfoForAccountActivities(*client);
        QCOMPARE(info.value(u"lateFee"_s).value<Decimal>(), Decimal::fromString(fee));
        QCOMPARE(info.value(u"feePercentage"_s).value<Decimal>(), Decimal::fromString(storedPercentage));
        QCOMPARE(info.value(u"totalAndFee"_s).value<Decimal>(),
                 (Decimal::fromString(total) + Decimal::fromString(fee)).rounded(2, Decimal::RoundingMode::Plain));
        QCOMPARE(info.value(u"dueDate"_s).toDateTime(), kNow.addDays(14));
    }

    void feeDefaultsAndSavedKeys()
    {
        const TestClock clock;
        StatementGeneratorController generator;
        generator.loadSettings();
        QCOMPARE(generator.setting(StatementGeneratorController::FeePercentageKey).toDouble(), 0.1);
        QCOMPARE(generator.setting(StatementGeneratorController::FeeTypeKey).toInt(), 0);
        QCOMPARE(generator.setting(StatementGeneratorController::EndDateKey).toDateTime(), kNow);
        QCOMPARE(StatementGeneratorController::saveKeys(), (QStringList{u"feeType"_s, u"addLateFee"_s, u"feePercentage"_s}));
        generator.setSetting(StatementGeneratorController::FeeTypeKey, 1);
        generator.setSetting(StatementGeneratorController::AddLateFeeKey, true);
        generator.setSetting(StatementGeneratorController::FeePercentageKey, 2.5);
        generator.saveToPreferences();

        // A new sheet takes the saved fee but starts without a late fee.
        StatementGeneratorController next;
        next.loadSettings();
        QCOMPARE(next.setting(StatementGeneratorController::FeeTypeKey).toInt(), 1);
        QCOMPARE(next.setting(StatementGeneratorController::FeePercentageKey).toDouble(), 2.5);
        QVERIFY(!next.setting(StatementGeneratorController::AddLateFeeKey).toBool());

        // The sheet gives the percentage as typed, exactly; the settings file keeps a number
        // and is still written.
        next.setSetting(StatementGeneratorController::FeePercentageKey, QVariant::fromValue(Decimal::fromString(u"7.25"_s)));
        next.saveToPreferences();
        // 7.25 has an exact binary form, so the stored double can be compared for equality. Most
        // decimal fractions, such as 7.1, have none.
        QCOMPARE(Defaults::standard().objectForKey(StatementGeneratorController::FeePercentageKey), QVariant(7.25));
        QVERIFY(Defaults::standard().synchronize());
    }

    void makesAndCommitsStatement_data()
    {
        QTest::addColumn<bool>("addLateFee");
        QTest::addColumn<QString>("amount");
        // The rows add up to 100 − 40 + 25 = 85, and 2 percent of that is 1.70.
        QTest::newRow("late fee") << true << u"1.70"_s;
        QTest::newRow("no late fee") << false << u"0"_s;
    }

    // The default statement fills the included rows with their balances; the statement
    // committed adds its late fee and nothing else.
    void makesAndCommitsStatement()
    {
        QFETCH(bool, addLateFee);
        QFETCH(QString, amount);
        const TestClock clock;
        const ClientSpecPtr client = DocumentFixtures::client(u"Ada"_s, u"Lovelace"_s, QString(), {});
        StatementGeneratorController generator;
        // Loading comes first because it puts in defaults and turns the late fee off; settings
        // made before it would be lost.
        generator.loadSettings();
        generator.setClient(client);
        generator.setAccountActivities({row("100", kNow.addDays(-3)), row("-40", kNow.addDays(-2)), row("25", kNow.addDays(-1))});
        for (int i = 0; i < 3; ++i)
            generator.setIncludeInStatement(i, true);
        generator.setSetting(StatementGeneratorController::AddLateFeeKey, addLateFee);
        generator.setSetting(StatementGeneratorController::FeePercentageKey, 2);

        QVariantMap info;
        QString error;
        const std::unique_ptr<JUVDataLayout> layout = generator.makeStatement(&info, &error);
        QVERIFY2(layout, qPrintable(error));
        const QString text = layout->string();
        // 85.00 is the final balance and 60.00 the one after the second row, so finding both shows
        // that the running balances reached the text and not just the total.
        QVERIFY2(text.contains(u"85.00"_s) && text.contains(u"60.00"_s), qPrintable(text));
        // Tags are written in angle brackets, so one left in the text would mean a tag that was
        // not filled.
        QVERIFY(!text.contains(u'<'));

        // The info comes from the makeStatement() call that built this layout. The two belong
        // together, as the archived record takes its fee and dates from what that call worked out.
        const std::shared_ptr<ArchivedStatement> statement = StatementGeneratorController::archivedStatementToCommit(*layout, info);
        // The fallback of −1 makes a missing amount fail. With 0 as the fallback, the row without
        // a late fee would pass even if no amount had been set.
        QCOMPARE(statement->amount().value_or(Decimal::fromInt(-1)), Decimal::fromString(amount));
        QVERIFY(!statement->taxes1().has_value() || statement->taxes1()->isZero());
        QCOMPARE(statement->clientIdentifier(), client->uniqueIdentifier());
        QCOMPARE(statement->date(), kNow);
        QCOMPARE(statement->dueDate(), kNow.addDays(14));
        QVERIFY(statement->XMLString().startsWith(u"<?xml"_s));
        QVERIFY(!statement->invoiceData().isEmpty());
    }
};

QTEST_MAIN(TestStatementGenerator)
#include "tst_statementgenerator.moc"
