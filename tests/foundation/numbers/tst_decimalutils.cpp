/*
 * Checks the sign helpers for Decimal, the number comparison and two value transformers that flip
 * a sign. Qt Test runs a slot that has a matching _data slot once per row, and QFETCH pulls the
 * columns of the current row by name. The helper tests call free functions directly, while the
 * ReverseSignTransformer is reached through the ValueTransformer registry by its name. That
 * registry is shared by the tests in the process, so the test that takes an entry out puts it back
 * before it ends.
 */
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/ReverseSignTransformer.h"
#include "foundation/numbers/ValueTransformer.h"
#include "foundation/numbers/ZYRFNegateDecimalNumberTransformer.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

class TestDecimalUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signs_data();
    void signs();
    void caseInsensitiveCompare_data();
    void caseInsensitiveCompare();
    void negateTransformer();
    void reverseSign_data();
    void reverseSign();
    void transformerRegistry();
};

void TestDecimalUtils::signs_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("compareWithZero");
    QTest::addColumn<QString>("negated");
    QTest::addColumn<QString>("absolute");

    // The negated and absolute columns are compared as text, so they also fix the number of
    // decimals: 12.50 must come back as -12.50 and not as -12.5.
    QTest::newRow("positive") << u"12.50"_s << 1 << u"-12.50"_s << u"12.50"_s;
    QTest::newRow("negative") << u"-3.5"_s << -1 << u"3.5"_s << u"3.5"_s;
    QTest::newRow("zero") << u"0.00"_s << 0 << u"0.00"_s << u"0.00"_s;
    // The input has a small e and the results a capital E, because toString() writes the exponent
    // its own way. The value must still count as positive and not be rounded to zero.
    QTest::newRow("tiny") << u"1e-70"_s << 1 << u"-1E-70"_s << u"1E-70"_s;
    // A text that is no number compares as -1, so the row expects it to count as negative in the
    // checks below. Negating it or taking its absolute value leaves NaN without a sign.
    QTest::newRow("not a number") << u"?"_s << -1 << u"NaN"_s << u"NaN"_s;
}

void TestDecimalUtils::signs()
{
    QFETCH(QString, amount);
    QFETCH(int, compareWithZero);
    QFETCH(QString, negated);
    QFETCH(QString, absolute);

    const Decimal value = Decimal::fromString(amount);
    // This one result drives the five predicates below. For 0.00 it is 0, so both "or zero"
    // predicates must hold while the strict positive and negative ones must not.
    QCOMPARE(zyrfCompareWithZero(value), compareWithZero);
    QCOMPARE(zyrfIsZero(value), compareWithZero == 0);
    QCOMPARE(zyrfIsPositiveNumber(value), compareWithZero == 1);
    QCOMPARE(zyrfIsNegitiveNumber(value), compareWithZero == -1);
    QCOMPARE(zyrfIsPositiveNumberOrZero(value), compareWithZero >= 0);
    QCOMPARE(zyrfIsNegitiveNumberOrZero(value), compareWithZero <= 0);
    QCOMPARE(zyrfDecimalNumberByNegatingNumber(value).toString(), negated);
    QCOMPARE(decimalNumberByReversingSign(value).toString(), negated);
    QCOMPARE(absoluteValue(value).toString(), absolute);
    QCOMPARE(zyrfOne().toString(), u"1"_s);
}

void TestDecimalUtils::caseInsensitiveCompare_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("doubles") << QVariant(2.0) << QVariant(10.0) << -1;
    QTest::newRow("decimal against double") << QVariant::fromValue(Decimal::fromString(u"10.5")) << QVariant(10.25) << 1;
    QTest::newRow("equal across types") << QVariant(qint64(3)) << QVariant::fromValue(Decimal::fromString(u"3.00")) << 0;
    // The first value is 2^53 + 1, which a double cannot hold. Compared as doubles the two would
    // be equal and give 0, so the expected 1 proves that integers are compared exactly.
    QTest::newRow("large integers stay exact") << QVariant(qint64(9007199254740993)) << QVariant(qint64(9007199254740992)) << 1;
}

void TestDecimalUtils::caseInsensitiveCompare()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(int, expected);

    QCOMPARE(::caseInsensitiveCompare(a, b), expected);
    // Swapping the operands must mirror the result: -1 becomes 1, and 0 stays 0. The leading ::
    // picks the free function, since the test slot has the same name and would hide it.
    QCOMPARE(::caseInsensitiveCompare(b, a), -expected);
}

void TestDecimalUtils::negateTransformer()
{
    const ZYRFNegateDecimalNumberTransformer transformer;
    QVERIFY(transformer.allowsReverseTransformation());
    QCOMPARE(transformer.transformedValueClass(), QMetaType::fromType<Decimal>());

    const QVariant payment = QVariant::fromValue(Decimal::fromString(u"-40.00"));
    QCOMPARE(transformer.transformedValue(payment).value<Decimal>().toString(), u"40.00"_s);
    QCOMPARE(transformer.reverseTransformedValue(transformer.transformedValue(payment)).value<Decimal>().toString(), u"-40.00"_s);
    // A plain double is accepted too, and comes out as a Decimal.
    QCOMPARE(transformer.transformedValue(QVariant(2.5)).value<Decimal>().toString(), u"-2.5"_s);
    QVERIFY(!transformer.transformedValue(QVariant()).isValid());
}

void TestDecimalUtils::reverseSign_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("reversed");
    QTest::newRow("a real") << QVariant(12.5) << u"-12.5"_s;
    QTest::newRow("a payment") << QVariant::fromValue(Decimal::fromString(u"-40.00")) << u"40.00"_s;
    QTest::newRow("an integer") << QVariant(7) << u"-7"_s;
    QTest::newRow("zero") << QVariant(0) << u"0"_s;
    // An empty text in the reversed column means that the transformer must answer with an invalid
    // QVariant. This covers texts, flags and dates even where QVariant itself could convert them
    // to a number.
    QTest::newRow("none") << QVariant() << QString();
    QTest::newRow("digits in a text") << QVariant(u"12"_s) << QString();
    QTest::newRow("a flag") << QVariant(true) << QString();
    QTest::newRow("a date") << QVariant(QDate(2009, 3, 14)) << QString();
    QTest::newRow("not a number") << QVariant::fromValue(Decimal::notANumber()) << QString();
}

void TestDecimalUtils::reverseSign()
{
    QFETCH(QVariant, value);
    QFETCH(QString, reversed);
    const auto transformer = ValueTransformer::valueTransformerForName(u"ReverseSignTransformer"_s);
    QVERIFY(transformer);
    QVERIFY(transformer->allowsReverseTransformation());
    QCOMPARE(transformer->transformedValueClass(), QMetaType::fromType<Decimal>());
    const QVariant transformed = transformer->transformedValue(value);
    // Ties validity to the expected text. Rows that expect no value end at the return below, as
    // there is nothing to reverse.
    QCOMPARE(transformed.isValid(), !reversed.isEmpty());
    if (!transformed.isValid())
        return;
    QCOMPARE(transformed.value<Decimal>().toString(), reversed);
    // Back to the amount it was.
    const Decimal original = value.metaType() == QMetaType::fromType<Decimal>() ? value.value<Decimal>() : makeDecimalFromNumber(value);
    // The way back is compared by value and not by text, so the number of decimals does not
    // matter: 12.5 becomes -12.5 and then 12.5 again.
    QCOMPARE(transformer->reverseTransformedValue(transformed).value<Decimal>().compare(original), 0);
}

void TestDecimalUtils::transformerRegistry()
{
    const QString name = u"ZYRFNegateDecimalNumberTransformer"_s;
    const auto builtIn = ValueTransformer::valueTransformerForName(name);
    QVERIFY(builtIn);
    QCOMPARE(builtIn->transformedValue(QVariant::fromValue(Decimal::one())).value<Decimal>().toString(), u"-1"_s);
    QVERIFY(!ValueTransformer::valueTransformerForName(u"unknown"_s));

    // Registering a null transformer under a name takes the name out of the registry. The entry
    // held in builtIn is then registered again, and the lookup must return that same object.
    ValueTransformer::setValueTransformer(nullptr, name);
    QVERIFY(!ValueTransformer::valueTransformerForName(name));
    ValueTransformer::setValueTransformer(builtIn, name);
    QCOMPARE(ValueTransformer::valueTransformerForName(name), builtIn);
}

QTEST_GUILESS_MAIN(TestDecimalUtils)
#include "tst_decimalutils.moc"
