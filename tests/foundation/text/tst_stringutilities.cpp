#include "foundation/objects/MutableCopy.h"
#include "foundation/security/ShaHash.h"
#include "foundation/text/CharacterSet.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestStringUtilities : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stripping_data();
    void stripping();
    void shaHash_data();
    void shaHash();
    void superMutableCopy();
};

void TestStringUtilities::stripping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<CharacterSet>("set");
    QTest::addColumn<QString>("stripped");

    QTest::newRow("listed characters") << u"(555) 123-4567"_s << CharacterSet::fromCharacters(u"()- "_s) << u"5551234567"_s;
    QTest::newRow("digits") << u"a1b2c3"_s << CharacterSet::decimalDigits() << u"abc"_s;
    QTest::newRow("blanks, tabs and line breaks") << u" a\tb\nc\u2028d\u00A0"_s << CharacterSet::whitespaceAndNewlines() << u"abcd"_s;
    QTest::newRow("astral character in the set") << u"x\U0001F600y"_s << CharacterSet::fromCharacters(u"\U0001F600"_s) << u"xy"_s;
    QTest::newRow("inverted set keeps only its complement") << u"a1b2"_s << CharacterSet::decimalDigits().inverted() << u"12"_s;
    QTest::newRow("empty set") << u"abc"_s << CharacterSet() << u"abc"_s;
}

void TestStringUtilities::stripping()
{
    QFETCH(QString, text);
    QFETCH(CharacterSet, set);
    QFETCH(QString, stripped);

    QCOMPARE(zyrfStringByStrippingCharactersInSet(text, set), stripped);
}

void TestStringUtilities::shaHash_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("digest");

    QTest::newRow("no bytes") << QByteArray() << QByteArray::fromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    QTest::newRow("abc") << "abc"_ba << QByteArray::fromHex("a9993e364706816aba3e25717850c26c9cd0d89d");
}

void TestStringUtilities::shaHash()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, digest);

    QCOMPARE(zyrfSHAHash(data), digest);
    QCOMPARE(zyrfSHAHash(QString::fromUtf8(data)), digest);
}

void TestStringUtilities::superMutableCopy()
{
    const QVariantList original{u"a"_s, QVariantList{1, 2}, QVariantMap{{u"k"_s, u"v"_s}}, 3.5};
    QVariantList copy = ::superMutableCopy(original);
    QCOMPARE(copy, original);

    copy[1] = QVariantList{9};
    copy[0] = u"b"_s;
    QCOMPARE(original.at(0), QVariant(u"a"_s));
    QCOMPARE(original.at(1), QVariant(QVariantList{1, 2}));
}

QTEST_GUILESS_MAIN(TestStringUtilities)
#include "tst_stringutilities.moc"
