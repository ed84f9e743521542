/*
 * Checks the predicate that compares the text found under a key with a wanted text, optionally
 * ignoring case or diacritics. The table in flags_data() runs each pair of texts against a Card,
 * whose fields are read as Qt properties, and against a QVariantMap, and both must give the same
 * answer. keyPaths() follows a dotted key through nested objects and maps, and shows that a path
 * leading to no text never matches.
 */
#include "foundation/objects/KeyValueObject.h"
#include "foundation/objects/StringPredicate.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Offers a text, a number and a nested object, the kinds of property the predicate may meet on its
// way.
class Card : public KeyValueObject
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString company READ company)
    Q_PROPERTY(int number READ number)
    Q_PROPERTY(KeyValueObject *contact READ contact)

public:
    QString company() const { return m_company; }
    int number() const { return 7; }
    KeyValueObject *contact() const { return m_contact; }

    QString m_company;
    // Not owned: the tests point it at another Card on the stack. Null means no contact.
    KeyValueObject *m_contact = nullptr;
};

} // namespace

class TestStringPredicate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flags_data();
    void flags();
    void keyPaths();
};

void TestStringPredicate::flags_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("diacriticInsensitive");
    QTest::addColumn<bool>("matches");

    QTest::newRow("exact") << u"Acme"_s << u"Acme"_s << false << false << true;
    QTest::newRow("case differs, sensitive") << u"Acme"_s << u"ACME"_s << false << false << false;
    QTest::newRow("case differs, insensitive") << u"Acme"_s << u"ACME"_s << true << false << true;
    // Full case folding turns the sharp s into "ss", so both sides become "strasse". Plain
    // lower-casing would leave them different.
    QTest::newRow("sharp s folds") << u"Stra\u00DFe"_s << u"STRASSE"_s << true << false << true;
    QTest::newRow("accent, sensitive") << u"Caf\u00E9"_s << u"Cafe"_s << false << false << false;
    QTest::newRow("accent, insensitive") << u"Caf\u00E9"_s << u"Cafe"_s << false << true << true;
    // "e" followed by U+0301 and the single character U+00E9 are the same text in Unicode terms,
    // and match with both flags off.
    QTest::newRow("decomposed accent") << u"Cafe\u0301"_s << u"Caf\u00E9"_s << false << false << true;
    QTest::newRow("both flags") << u"\u00C9COLE"_s << u"ecole"_s << true << true << true;
    // Dropping the accent leaves "Ecole" against "ecole", and the case still counts.
    QTest::newRow("diacritic-insensitive keeps case") << u"\u00C9cole"_s << u"ecole"_s << false << true << false;
    QTest::newRow("prefix is not equal") << u"Acme Inc"_s << u"Acme"_s << true << true << false;
}

void TestStringPredicate::flags()
{
    QFETCH(QString, stored);
    QFETCH(QString, value);
    QFETCH(bool, caseInsensitive);
    QFETCH(bool, diacriticInsensitive);
    QFETCH(bool, matches);

    const StringEqualsPredicate predicate = zyrfStringEqualsPredicateWithKey(u"company"_s, caseInsensitive, diacriticInsensitive, value);
    Card card;
    card.m_company = stored;
    QCOMPARE(predicate.evaluateWithObject(card), matches);
    QCOMPARE(predicate.evaluateWithObject(QVariantMap{{u"company"_s, stored}}), matches);
}

void TestStringPredicate::keyPaths()
{
    Card inner;
    inner.m_company = u"Zeta"_s;
    Card outer;
    outer.m_contact = &inner;

    const StringEqualsPredicate nested = zyrfStringEqualsPredicateWithKey(u"contact.company"_s, true, false, u"zeta"_s);
    // "contact" leads from outer to inner, whose company "Zeta" matches "zeta" because case is
    // ignored.
    QVERIFY(nested.evaluateWithObject(outer));
    QVERIFY(!nested.evaluateWithObject(inner)); // no contact
    QVERIFY(nested.evaluateWithObject(QVariantMap{{u"contact"_s, QVariantMap{{u"company"_s, u"Zeta"_s}}}}));
    // The contact is a text here, so there is nothing to look "company" up in, and the answer is
    // no.
    QVERIFY(!nested.evaluateWithObject(QVariantMap{{u"contact"_s, u"Zeta"_s}}));

    // Numbers and missing keys are no text.
    QVERIFY(!zyrfStringEqualsPredicateWithKey(u"number"_s, true, true, u"7"_s).evaluateWithObject(outer));
    // The wanted text is null, so a missing key that was read as an empty text would match by
    // mistake.
    QVERIFY(!zyrfStringEqualsPredicateWithKey(u"missing"_s, true, true, QString()).evaluateWithObject(outer));
}

QTEST_GUILESS_MAIN(TestStringPredicate)
#include "tst_stringpredicate.moc"
