/*
 * Checks how fillPages deals measured parts of a document out to pages, using hand-written
 * heights, so no web engine has to lay anything out. The helpers div and table build body elements
 * whose markup holds a short name. A Source of such elements goes through fillPages with a page
 * height, and summary reduces the resulting HTML to the names on each page, which the tests
 * compare with the expected lists. Page-number tags are checked apart from this, on a plain
 * string.
 */
#include "documents/web/HTMLPageFilling.h"

#include <QObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace HTMLPageFilling;

// QtTest keeps data columns by meta type, so Source needs one to be a column in pages_data and be
// fetched in pages. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(HTMLPageFilling::Source)

namespace {

BodyElement div(const QString &name, double height)
{
    return {BodyElement::Kind::Div, u"<div>%1</div>"_s.arg(name), height, std::nullopt, std::nullopt, {}};
}

// A table of rows r1, r2, ... with a head and a foot when their heights are not zero.
BodyElement table(int rows, double rowHeight, double head, double foot)
{
    // The table's own height stays 0; its heights are given on the rows, head and foot.
    BodyElement table{BodyElement::Kind::Table, u"<table class=\"juvo_body\">"_s, 0, std::nullopt, std::nullopt, {}};
    // The head is given twice, as the part to repeat and as a row of the Head section. The texts
    // differ, so a head row placed among the body rows would show up in summary as "headrow". The
    // foot works the same way.
    if (head > 0) {
        table.head = Part{u"<thead>head</thead>"_s, head};
        table.rows.append({u"<tr>headrow</tr>"_s, head, Row::Section::Head});
    }
    for (int i = 1; i <= rows; ++i)
        table.rows.append({u"<tr>r%1</tr>"_s.arg(i), rowHeight, Row::Section::Body});
    if (foot > 0) {
        table.foot = Part{u"<tfoot>foot</tfoot>"_s, foot};
        table.rows.append({u"<tr>footrow</tr>"_s, foot, Row::Section::Foot});
    }
    return table;
}

// Each page as the names it shows, in order: "header1 d1 head r1 r2 foot footer".
QStringList summary(const QStringList &pages)
{
    // Matches text directly between two tags if it is letters and digits without spaces, so names
    // given to div must be a single word.
    static const QRegularExpression names(u">([A-Za-z0-9]+)<"_s);
    QStringList result;
    for (const QString &page : pages) {
        QStringList shown;
        for (const QRegularExpressionMatch &match : names.globalMatch(page))
            shown << match.captured(1);
        result << shown.join(u' ');
    }
    return result;
}

} // namespace

class TestHTMLPageFilling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pages_data();
    void pages();
    void tableAcrossPages();
    void tooManyPages();
    void pageTags();
};

void TestHTMLPageFilling::pages_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<double>("height");
    QTest::addColumn<QStringList>("expected");

    Source parts;
    parts.headerAll = Part{u"<div>all</div>"_s, 50};
    parts.headerFirst = Part{u"<div>first</div>"_s, 10};
    parts.headerNotFirst = Part{u"<div>later</div>"_s, 10};
    parts.footer = Part{u"<div>footer</div>"_s, 50};
    parts.body = {div(u"d1"_s, 150), div(u"d2"_s, 150), div(u"d3"_s, 150)};
    // Header and footer take 100 of 401, leaving 301: d1 and d2 need 300 and fit, d3 would make
    // 450. At 400 they would equal the room left, which does not count as fitting.
    QTest::newRow("the all-pages header wins") << parts << 401.0 << QStringList{u"all d1 d2 footer"_s, u"all d3 footer"_s};

    Source firstAndLater = parts;
    firstAndLater.headerAll.reset();
    QTest::newRow("first and later headers") << firstAndLater << 401.0 << QStringList{u"first d1 d2 footer"_s, u"later d3 footer"_s};

    Source exact;
    exact.body = {div(u"d1"_s, 100), div(u"d2"_s, 300), div(u"d3"_s, 10)};
    // After d1 300 is left, exactly the height of d2, so d2 moves on; d3 then fits in the 100
    // below it.
    QTest::newRow("a DIV as tall as the room left goes on the next page") << exact << 400.0 << QStringList{u"d1"_s, u"d2 d3"_s};

    Source huge;
    huge.body = {div(u"d1"_s, 100), div(u"huge"_s, 1e7), div(u"d3"_s, 100)};
    QTest::newRow("a DIV that fits no page goes alone") << huge << 400.0 << QStringList{u"d1"_s, u"huge"_s, u"d3"_s};

    Source tableThenDiv;
    // Head and foot leave 350, so 17 rows (340) fit. The other 13 take 260, which leaves room for
    // the DIV under the foot.
    tableThenDiv.body = {table(30, 20, 20, 30), div(u"after"_s, 10)};
    QTest::newRow("nothing jumps ahead of a split table")
        << tableThenDiv << 400.0
        << QStringList{u"head "_s + u"r1 r2 r3 r4 r5 r6 r7 r8 r9 r10 r11 r12 r13 r14 r15 r16 r17"_s + u" foot"_s,
                       u"head r18 r19 r20 r21 r22 r23 r24 r25 r26 r27 r28 r29 r30 foot after"_s};

    Source rowTooTall;
    rowTooTall.body = {div(u"d1"_s, 100), table(2, 1000, 20, 30)};
    QTest::newRow("a row that fits no page goes alone") << rowTooTall << 400.0 << QStringList{u"d1"_s, u"head r1 foot"_s, u"head r2 foot"_s};

    Source empty;
    empty.headerFirst = Part{u"<div>first</div>"_s, 10};
    empty.footer = Part{u"<div>footer</div>"_s, 10};
    QTest::newRow("no body elements: one page") << empty << 400.0 << QStringList{u"first footer"_s};

    Source headerFills;
    headerFills.headerAll = Part{u"<div>all</div>"_s, 500};
    headerFills.body = {div(u"d1"_s, 10), div(u"d2"_s, 10)};
    // The header leaves no room at all, yet each page must still take one element, or the filling
    // would never advance.
    QTest::newRow("a header taller than the page") << headerFills << 400.0 << QStringList{u"all d1"_s, u"all d2"_s};
}

void TestHTMLPageFilling::pages()
{
    QFETCH(Source, source);
    QFETCH(double, height);
    QFETCH(QStringList, expected);
    QString error;
    const std::optional<QStringList> pages = fillPages(source, height, &error);
    // Returns from the test on failure, so the optional is dereferenced below only when it holds
    // pages.
    QVERIFY2(pages, qPrintable(error));
    QCOMPARE(summary(*pages), expected);
}

// 60 rows of 20 under a head of 20 and a foot of 30 in 400: 17 rows a page, the head and
// the foot on every page that holds part of the table, each row once, in order.
void TestHTMLPageFilling::tableAcrossPages()
{
    Source source;
    source.body = {table(60, 20, 20, 30)};
    const std::optional<QStringList> pages = fillPages(source, 400, nullptr);
    QVERIFY(pages);
    // 17 + 17 + 17 + 9 rows.
    QCOMPARE(pages->size(), 4);
    QStringList rows;
    for (const QString &page : summary(*pages)) {
        QVERIFY(page.startsWith(u"head "_s));
        QVERIFY(page.endsWith(u" foot"_s));
        // Cuts "head " and " foot", five characters each, leaving the row names.
        rows += page.mid(5, page.size() - 10).split(u' ');
    }
    QCOMPARE(rows.size(), 60);
    for (int i = 0; i < 60; ++i)
        QCOMPARE(rows.at(i), u"r%1"_s.arg(i + 1));
    QCOMPARE(pages->at(0).count(u"<tbody>"_s), 1);
    QCOMPARE(pages->at(0).count(u"</table>"_s), 1);
}

void TestHTMLPageFilling::tooManyPages()
{
    Source source;
    // One DIV more than the limit; two of 300 do not fit in 400, so each needs its own page.
    for (int i = 0; i <= MaximumPages; ++i)
        source.body.append(div(u"d"_s, 300));
    QString error;
    QVERIFY(!fillPages(source, 400, &error));
    QVERIFY(error.contains(u"10000"_s));
    // Exactly at the limit the filling must succeed.
    source.body.removeLast();
    QCOMPARE(fillPages(source, 400, &error)->size(), MaximumPages);
}

void TestHTMLPageFilling::pageTags()
{
    // Tags are matched whatever their case, and a repeated tag is filled in each time.
    QCOMPARE(withPageNumbers(u"Page [PAGE NO.] of [total pages], [Page No.]"_s, 2, 7), u"Page 2 of 7, 2"_s);
}

QTEST_GUILESS_MAIN(TestHTMLPageFilling)
#include "tst_htmlpagefilling.moc"
