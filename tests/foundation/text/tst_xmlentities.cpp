#include "foundation/text/XmlEntities.h"

#include <QTest>

using namespace Qt::StringLiterals;

using EntityMap = QMap<QString, QString>;

class TestXmlEntities : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escaping_data();
    void escaping();
    void unescaping_data();
    void unescaping();
    void roundTrip();
};

void TestXmlEntities::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<EntityMap>("extra");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("standard") << u"a<b&c"_s << EntityMap{} << u"a&lt;b&amp;c"_s;
    QTest::newRow("quote and greater-than") << u"\"x\" > y"_s << EntityMap{} << u"&quot;x&quot; &gt; y"_s;
    QTest::newRow("existing entity is escaped again") << u"&amp;"_s << EntityMap{} << u"&amp;amp;"_s;
    QTest::newRow("controls and line breaks removed") << u"a\tb\r\nc\u0001d"_s << EntityMap{} << u"abcd"_s;
    QTest::newRow("noncharacter and lone surrogate removed") << (u"a\uFFFEb"_s + QChar(0xD800) + u"c"_s) << EntityMap{} << u"abc"_s;
    QTest::newRow("astral characters kept") << u"\U0001F600<"_s << EntityMap{} << u"\U0001F600&lt;"_s;
    QTest::newRow("extra apostrophe") << u"it's"_s << EntityMap{{u"'"_s, u"&apos;"_s}} << u"it&apos;s"_s;
    QTest::newRow("extra entity is not escaped again") << u"\u00A9 & co"_s << EntityMap{{u"\u00A9"_s, u"&#169;"_s}} << u"&#169; &amp; co"_s;
    QTest::newRow("longest string wins") << u"<<x"_s << EntityMap{{u"<<"_s, u"&laquo;"_s}} << u"&laquo;x"_s;
    QTest::newRow("extra pair overrides a standard one") << u"a&b"_s << EntityMap{{u"&"_s, u"&#38;"_s}} << u"a&#38;b"_s;
}

void TestXmlEntities::escaping()
{
    QFETCH(QString, text);
    QFETCH(EntityMap, extra);
    QFETCH(QString, escaped);

    QCOMPARE(zyrfStringByEscapingEntities(text, extra), escaped);
    if (extra.isEmpty())
        QCOMPARE(zyrfStringByEscapingStandardXMLEntities(text), escaped);
}

void TestXmlEntities::unescaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<EntityMap>("extra");
    QTest::addColumn<QString>("unescaped");

    QTest::newRow("each occurrence once") << u"a&amp;lt;b"_s << EntityMap{} << u"a&lt;b"_s;
    QTest::newRow("all standard") << u"&lt;&gt;&quot;&amp;"_s << EntityMap{} << u"<>\"&"_s;
    QTest::newRow("unknown entity stays") << u"&nbsp;&amp"_s << EntityMap{} << u"&nbsp;&amp"_s;
    QTest::newRow("extra apostrophe") << u"it&apos;s"_s << EntityMap{{u"'"_s, u"&apos;"_s}} << u"it's"_s;
    QTest::newRow("control characters are kept") << u"a\tb"_s << EntityMap{} << u"a\tb"_s;
}

void TestXmlEntities::unescaping()
{
    QFETCH(QString, text);
    QFETCH(EntityMap, extra);
    QFETCH(QString, unescaped);

    QCOMPARE(zyrfStringByUnescapingEntities(text, extra), unescaped);
    if (extra.isEmpty())
        QCOMPARE(zyrfStringByUnescapingStandardXMLEntities(text), unescaped);
}

void TestXmlEntities::roundTrip()
{
    const QString text = u"R&D <\"Acme\"> & &amp; 'quoted'"_s;
    const EntityMap extra{{u"'"_s, u"&apos;"_s}};
    QCOMPARE(zyrfStringByUnescapingEntities(zyrfStringByEscapingEntities(text, extra), extra), text);
}

QTEST_GUILESS_MAIN(TestXmlEntities)
#include "tst_xmlentities.moc"
