/*
 * Checks how a ContactCard turns its fields into a display name, sort results, primary values and
 * an address text. Where a test has a table, the slot ending in _data builds the rows, and Qt Test
 * runs the slot of the same name once per row. That slot fetches the columns by name, so names and
 * types have to match between the two. No state is shared between slots, so the order of the tests
 * does not matter.
 */
#include "foundation/contacts/ContactCard.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Sets just the fields that names and ordering depend on; the rest keep the defaults of
// ContactCard.
ContactCard card(const QString &first, const QString &last, const QString &organization, bool company = false)
{
    ContactCard c;
    c.firstName = first;
    c.lastName = last;
    c.organization = organization;
    c.showAsCompany = company;
    return c;
}

} // namespace

class TestContactCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formattedName_data();
    void formattedName();
    void orderings_data();
    void orderings();
    void valueEquality();
    void primaryValues();
    void formattedAddress_data();
    void formattedAddress();
};

void TestContactCard::formattedName_data()
{
    QTest::addColumn<ContactCard>("person");
    QTest::addColumn<QString>("name");

    QTest::newRow("company card") << card(u"Ann"_s, u"Lee"_s, u"Acme"_s, true) << u"Acme"_s;
    QTest::newRow("company flag off") << card(u"Ann"_s, u"Lee"_s, u"Acme"_s) << u"Ann Lee"_s;
    // The company flag needs an organization to take effect; without one the name falls back to
    // first and last name.
    QTest::newRow("company flag without organization") << card(u"Ann"_s, u"Lee"_s, QString(), true) << u"Ann Lee"_s;
    QTest::newRow("first name only") << card(u"Ann"_s, QString(), u"Acme"_s) << u"Ann"_s;
    QTest::newRow("last name only") << card(QString(), u"Lee"_s, QString()) << u"Lee"_s;
    QTest::newRow("organization only") << card(QString(), QString(), u"Acme"_s) << u"Acme"_s;
    QTest::newRow("nothing") << ContactCard() << QString();
}

void TestContactCard::formattedName()
{
    QFETCH(ContactCard, person);
    QFETCH(QString, name);

    QCOMPARE(person.zyrmFormattedCompanyFirstLastName(), name);
}

void TestContactCard::orderings_data()
{
    QTest::addColumn<ContactCard>("left");
    QTest::addColumn<ContactCard>("right");
    QTest::addColumn<int>("byCompanyAndLast");
    QTest::addColumn<int>("byLast");
    QTest::addColumn<int>("byCompany");

    // The first card sorts by "Zeta" and the second, having no organization, by "Adams", which
    // gives 1 for company and last name.
    QTest::newRow("organization against last name") << card(QString(), u"Smith"_s, u"Zeta"_s) << card(QString(), u"Adams"_s, QString()) << 1 << 1 << 1;
    QTest::newRow("case ignored") << card(QString(), u"adams"_s, u"acme"_s) << card(QString(), u"ADAMS"_s, u"ACME"_s) << 0 << 0 << 0;
    // By last name the first card has none and uses "Beta", which sorts before "Cole" and gives
    // -1; by company "Beta" follows "Alpha" and gives 1.
    QTest::newRow("last name falls back to organization") << card(QString(), QString(), u"Beta"_s) << card(QString(), u"Cole"_s, u"Alpha"_s) << 1 << -1 << 1;
    QTest::newRow("no names at all") << ContactCard() << card(QString(), u"Adams"_s, QString()) << -1 << -1 << 0;
}

void TestContactCard::orderings()
{
    QFETCH(ContactCard, left);
    QFETCH(ContactCard, right);
    QFETCH(int, byCompanyAndLast);
    QFETCH(int, byLast);
    QFETCH(int, byCompany);

    QCOMPARE(left.compareCompanyAndLastName(right), byCompanyAndLast);
    // Swapping the sides must flip the sign, otherwise a sort using this comparison would have no
    // consistent order. The expected numbers are exact, so results have to be -1, 0 or 1 and not
    // just any negative or positive value.
    QCOMPARE(right.compareCompanyAndLastName(left), -byCompanyAndLast);
    QCOMPARE(left.compareLastName(right), byLast);
    QCOMPARE(left.compareCompanyName(right), byCompany);
}

void TestContactCard::valueEquality()
{
    ContactCard a = card(u"Ann"_s, u"Lee"_s, u"Acme"_s);
    a.phones = {{u"work"_s, u"555-0100"_s}};
    a.addresses = {{u"work"_s, u"1 Main St"_s, u"Springfield"_s, u"IL"_s, u"62701"_s, u"USA"_s, u"us"_s}};
    a.customFields.insert(u"X-JUVO-CLIENT-ID"_s, u"42"_s);
    ContactCard b = a;
    QCOMPARE(a, b);
    // Changing one field inside a nested address is enough to make the cards differ. The write
    // detaches the list that b shares with a, so a keeps 62701.
    b.addresses[0].zip = u"62702"_s;
    QVERIFY(a != b);
}

void TestContactCard::primaryValues()
{
    ContactCard c;
    QCOMPARE(c.primaryPhone(), QString());
    // Without addresses the result is an empty optional, while a missing phone gives an empty
    // string.
    QCOMPARE(c.primaryAddress(), std::nullopt);
    c.phones = {{u"work"_s, u"1"_s}, {u"home"_s, u"2"_s}};
    c.emails = {{u"work"_s, u"a@example.org"_s}, {u"home"_s, u"b@example.org"_s}};
    c.addresses = {{u"work"_s, u"1 Main St"_s, u"Springfield"_s, {}, {}, {}, {}}};
    c.primaryPhoneIndex = 1;
    c.primaryEmailIndex = 7; // out of range: the first
    QCOMPARE(c.primaryPhone(), u"2"_s);
    QCOMPARE(c.primaryEmail(), u"a@example.org"_s);
    QCOMPARE(c.primaryAddress()->city, u"Springfield"_s);
}

void TestContactCard::formattedAddress_data()
{
    QTest::addColumn<ContactCard::Address>("address");
    QTest::addColumn<QString>("text");

    QTest::newRow("united states") << ContactCard::Address{u"work"_s, u"1 Main St\nSuite 2"_s, u"Springfield"_s, u"IL"_s, u"62701"_s, u"USA"_s, u"us"_s}
                                   << u"1 Main St\nSuite 2\nSpringfield, IL 62701\nUSA"_s;
    // Without a country code the layout is the one used for "us", and the missing state leaves no
    // gap: "Springfield, 62701".
    QTest::newRow("no country code") << ContactCard::Address{{}, u"1 Main St"_s, u"Springfield"_s, {}, u"62701"_s, {}, {}}
                                     << u"1 Main St\nSpringfield, 62701"_s;
    QTest::newRow("switzerland") << ContactCard::Address{{}, u"Bahnhofstr. 1"_s, u"Zürich"_s, {}, u"8001"_s, u"Switzerland"_s, u"ch"_s}
                                 << u"Bahnhofstr. 1\n8001 Zürich\nSwitzerland"_s;
    // The upper-case "GB" must select the British layout, with town, county and postcode on lines
    // of their own.
    QTest::newRow("britain") << ContactCard::Address{{}, u"10 High St"_s, u"Oxford"_s, u"Oxfordshire"_s, u"OX1 1AA"_s, u"United Kingdom"_s, u"GB"_s}
                             << u"10 High St\nOxford\nOxfordshire\nOX1 1AA\nUnited Kingdom"_s;
    // Empty parts must add neither blank lines nor stray commas.
    QTest::newRow("only a town") << ContactCard::Address{{}, {}, u"Paris"_s, {}, {}, {}, u"fr"_s} << u"Paris"_s;
    QTest::newRow("empty") << ContactCard::Address() << QString();
}

void TestContactCard::formattedAddress()
{
    QFETCH(ContactCard::Address, address);
    QFETCH(QString, text);
    QCOMPARE(ContactCard::formattedAddress(address), text);
}

QTEST_GUILESS_MAIN(TestContactCard)
#include "tst_contactcard.moc"
