/*
 * Checks the conversions between program values and the text scripts see: object path elements,
 * dates, decimals and client names. Tables pair an input with its expected result, and in the date
 * and decimal tables an invalid or empty expectation means the input must be refused. Where both
 * directions exist, the result is converted back as well. No bus or stored data is involved.
 */
#include "scripting/ClientAdaptor.h"
#include "scripting/ScriptPath.h"
#include "scripting/ScriptValues.h"
#include "transfer/clients/ClientSpec.h"

#include <QDBusObjectPath>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestScriptValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapeReadsBack_data();
    void escapeReadsBack();
    void foreignElementsNameNothing_data();
    void foreignElementsNameNothing();
    void dates_data();
    void dates();
    void decimals_data();
    void decimals();
    void clientNames_data();
    void clientNames();
};

// A D-Bus path element may hold only ASCII letters, digits and underscores. Other bytes become an
// underscore and two lower-case hex digits, so a dash, byte 2d, turns into _2d.
void TestScriptValues::escapeReadsBack_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("element");
    QTest::newRow("uuid") << u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s << u"3F2504E0_2d4F89_2d11D3_2d9A0C_2d0305E82C3301"_s;
    // The underscore is escaped too, since a bare one would read as the start of an escape.
    QTest::newRow("underscore") << u"a_b"_s << u"a_5fb"_s;
    QTest::newRow("slash and dots") << u"../x/y"_s << u"_2e_2e_2fx_2fy"_s;
    // Escaping works on UTF-8 bytes: the accented letter is the two bytes c3 and a9, hence two
    // escapes.
    QTest::newRow("accented") << u"caf\u00e9"_s << u"caf_c3_a9"_s;
    QTest::newRow("blank") << u"a b"_s << u"a_20b"_s;
}

void TestScriptValues::escapeReadsBack()
{
    QFETCH(QString, identifier);
    QFETCH(QString, element);
    QCOMPARE(ScriptPath::escape(identifier), element);
    QCOMPARE(ScriptPath::unescape(element), std::optional<QString>(identifier));
    const QString path = ScriptPath::of(u"Project"_s, identifier);
    // QDBusObjectPath clears a path that breaks the D-Bus syntax, so equality shows that the path
    // is valid.
    QVERIFY(QDBusObjectPath(path).path() == path);
    QCOMPARE(ScriptPath::identifierOf(u"Project"_s, path), std::optional<QString>(identifier));
    // The kind is part of the path, so a project's path must not yield a client identifier.
    QCOMPARE(ScriptPath::identifierOf(u"Client"_s, path), std::nullopt);
}

// Elements that escape() would not produce are refused, which leaves an identifier just one
// spelling.
void TestScriptValues::foreignElementsNameNothing_data()
{
    QTest::addColumn<QString>("element");
    QTest::newRow("empty") << QString();
    QTest::newRow("cut escape") << u"ab_2"_s;
    QTest::newRow("upper-case hex") << u"a_2D"_s;
    // 41 is the letter A, which escape() leaves plain; accepting this would give A a second path.
    QTest::newRow("plain letter escaped") << u"_41"_s;
    QTest::newRow("not hex") << u"_zz"_s;
    // c3 opens a two-byte UTF-8 sequence, and the second byte is absent.
    QTest::newRow("half a character") << u"_c3"_s;
    QTest::newRow("a slash") << u"a/b"_s;
    QTest::newRow("a dash") << u"a-b"_s;
}

void TestScriptValues::foreignElementsNameNothing()
{
    QFETCH(QString, element);
    QCOMPARE(ScriptPath::unescape(element), std::nullopt);
}

void TestScriptValues::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("date");
    const QDateTime nine(QDate(2009, 3, 14), QTime(9, 0), Qt::UTC);
    QTest::newRow("UTC") << u"2009-03-14T09:00:00Z"_s << nine;
    // 10:00 at one hour ahead of UTC is 09:00 UTC; in the next row 04:00 at five hours behind is
    // the same instant.
    QTest::newRow("offset") << u"2009-03-14T10:00:00+01:00"_s << nine;
    QTest::newRow("negative offset") << u"2009-03-14T04:00:00-05:00"_s << nine;
    QTest::newRow("milliseconds") << u"2009-03-14T09:00:00.000Z"_s << nine;
    // Without an offset the instant would depend on the time zone of the machine, so the text is
    // refused.
    QTest::newRow("no offset") << u"2009-03-14T09:00:00"_s << QDateTime();
    QTest::newRow("date alone") << u"2009-03-14"_s << QDateTime();
    QTest::newRow("no such day") << u"2009-02-30T09:00:00Z"_s << QDateTime();
    // Ends in a valid offset, so looking at the offset alone would not be enough to refuse it.
    QTest::newRow("words") << u"tomorrow+01:00"_s << QDateTime();
    QTest::newRow("empty") << QString() << QDateTime();
}

void TestScriptValues::dates()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, date);
    const auto read = ScriptValues::date(text);
    QCOMPARE(read.has_value(), date.isValid());
    if (!read)
        return;
    QCOMPARE(read->toUTC(), date);
    // What the bus reads back keeps the instant and names its offset.
    const QString written = ScriptValues::dateText(*read);
    // Compares instants and not spelling: the written text may differ from the input, but the same
    // reader must accept it.
    QCOMPARE(ScriptValues::date(written)->toUTC(), date);
}

void TestScriptValues::decimals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::newRow("whole") << u"85"_s << u"85"_s;
    // Expected values are text because the trailing zero counts: 0.10 must not come back as 0.1.
    QTest::newRow("cents kept exact") << u"0.10"_s << u"0.10"_s;
    QTest::newRow("negative") << u"-12.5"_s << u"-12.5"_s;
    QTest::newRow("blanks around") << u" 7.25 "_s << u"7.25"_s;
    QTest::newRow("trailing text") << u"12abc"_s << QString();
    QTest::newRow("comma") << u"1,5"_s << QString();
    // Number parsers often accept this word and the next one, but neither is a decimal amount.
    QTest::newRow("not a number") << u"NaN"_s << QString();
    QTest::newRow("infinite") << u"Infinity"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestScriptValues::decimals()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    const auto read = ScriptValues::decimal(text);
    // An empty expectation stands for refusal, so no row can expect an accepted value that is
    // written as empty text.
    QCOMPARE(read.has_value(), !value.isEmpty());
    if (read)
        QCOMPARE(ScriptValues::decimalText(*read), value);
}

// The personal name wins over the company, and a missing half leaves no stray blank: only Berg
// gives "Berg".
void TestScriptValues::clientNames_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("name");
    QTest::newRow("both names") << u"Ann"_s << u"Berg"_s << u"Berg & Co"_s << u"Ann Berg"_s;
    QTest::newRow("first name alone") << u"Ann"_s << QString() << QString() << u"Ann"_s;
    QTest::newRow("last name alone") << QString() << u"Berg"_s << u"Berg & Co"_s << u"Berg"_s;
    // Blanks count as no name, so the company is used.
    QTest::newRow("blanks only") << u" "_s << u" "_s << u"Berg & Co"_s << u"Berg & Co"_s;
    QTest::newRow("the company") << QString() << QString() << u"Berg & Co"_s << u"Berg & Co"_s;
    QTest::newRow("nothing") << QString() << QString() << QString() << QString();
}

void TestScriptValues::clientNames()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, company);
    QFETCH(QString, name);
    ClientSpec client;
    client.setFirstName(first);
    client.setLastName(last);
    client.setClientCompany(company);
    QCOMPARE(ClientAdaptor::scriptName(client), name);
}

// Creates a core application only, so the test runs without a display.
QTEST_GUILESS_MAIN(TestScriptValues)
#include "tst_scriptvalues.moc"
