/*
 * Feeds RTF to RtfReader and checks the QTextDocument it fills: text, character and paragraph
 * formats, page breaks, links, tables, pictures and page settings. Most input is short inline RTF,
 * wrapped by a helper that adds a font and a colour table; three tests read whole fixture files
 * instead. Each test uses a new document and reader, reads first, and only then looks at the
 * document, the error text or the page settings. Lengths in RTF are mostly twips, 20 to a point,
 * while the expected values are in points.
 */
#include "foundation/richtext/RtfFormat.h"
#include "foundation/richtext/RtfReader.h"

#include "RtfDocumentDump.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

using namespace Qt::StringLiterals;

namespace {

// The directory comes from the environment variable JUVO_TEST_DATA. A missing file ends the whole
// test program through qFatal, since the function has no way to fail just one test.
QByteArray fixture(const QString &name)
{
    QFile file(qEnvironmentVariable("JUVO_TEST_DATA") + u"/rtf/"_s + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// A document with a font table (0 Times New Roman, 1 Arial, 2 Courier) and a colour
// table (1 red, 2 blue) around the given body.
QByteArray withTables(const QByteArray &body)
{
    // The colour table starts with a bare semicolon, which is the empty entry 0 for the automatic
    // colour; that is why red has index 1. The closing brace is added here, so a body only has to
    // balance its own groups. \deff0 makes Times New Roman the font of text that names none.
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss\\fcharset0 Arial;}"
           "{\\f2\\fmodern Courier;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        + body + "}";
}

// The defaults describe text without any formatting words under withTables: font 0, the serif hint
// that follows from \froman, and 12 points, the RTF default size.
QTextCharFormat plainFormat(const QString &family = u"Times New Roman"_s, QFont::StyleHint hint = QFont::Serif, qreal size = 12)
{
    QTextCharFormat format;
    format.setFontFamilies(QStringList{family});
    format.setFontStyleHint(hint);
    format.setFontPointSize(size);
    return format;
}

// Gives the format of the first character of the first match. When the text is not found, the
// result is a format with no properties set.
QTextCharFormat formatAt(const QTextDocument &document, const QString &text)
{
    const QTextCursor found = document.find(text);
    if (found.isNull())
        return {};
    QTextCursor cursor(found);
    // A cursor reports the format of the character before it, so it has to stand one position
    // after the start of the match. At the start itself it could report the format of the
    // preceding text.
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

// Returns the encoded file bytes, not pixels, because the tests embed them in RTF and later
// compare them with the stored resource. The picture is one solid colour, so little depends on its
// content.
QByteArray imageData(const char *format, QSize size = QSize(8, 4))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

// An image sits in the text as a character with an image format, so walking the fragments of every
// block finds it, also inside table cells.
QList<QTextImageFormat> imagesIn(const QTextDocument &document)
{
    QList<QTextImageFormat> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                found << it.fragment().charFormat().toImageFormat();
        }
    }
    return found;
}

// Looks only at the direct children of the root frame. Nested tables have to be reached through
// the childFrames of their outer table. The document owns the result, which is null when there is
// no table.
QTextTable *firstTable(const QTextDocument &document)
{
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            return table;
    }
    return nullptr;
}

} // namespace

// QCOMPARE calls this to print a failed comparison. It is found by argument-dependent lookup, so
// it has to stay outside the unnamed namespace, and the test framework frees the returned string.
// The margins are printed as left, top, right, bottom, the order of the QMarginsF constructor.
char *toString(const RtfPageSettings &settings)
{
    return QTest::toString(u"%1x%2 margins %3,%4,%5,%6%7"_s.arg(settings.paperSize.width())
                               .arg(settings.paperSize.height())
                               .arg(settings.margins.left())
                               .arg(settings.margins.top())
                               .arg(settings.margins.right())
                               .arg(settings.margins.bottom())
                               .arg(settings.landscape ? u" landscape"_s : QString()));
}

// Qt Test pairs a test slot with the slot of the same name plus _data and runs it once for each
// row. Renaming one of a pair without the other breaks that link.
class TestRtfReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rejectsWhatIsNotRtf_data();
    void rejectsWhatIsNotRtf();
    void characterFormats_data();
    void characterFormats();
    void text_data();
    void text();
    void paragraphFormats_data();
    void paragraphFormats();
    void pageBreaks_data();
    void pageBreaks();
    void fontNames_data();
    void fontNames();
    void hyperlinks_data();
    void hyperlinks();
    void tableGrid();
    void tableCellFormats();
    void nestedTables();
    void images_data();
    void images();
    void pageSettings_data();
    void pageSettings();
    void damagedInput_data();
    void damagedInput();
    void libreOfficeFormatting();
    void libreOfficeTables();
    void libreOfficeImages();
};

// The signature must stand at the very start: RTF further inside an HTML page does not count, and
// neither does a signature cut one letter short.
void TestRtfReader::rejectsWhatIsNotRtf_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("plain text") << QByteArray("Dear client,");
    QTest::newRow("html") << QByteArray("<html><body>{\\rtf1}</body></html>");
    QTest::newRow("cut magic") << QByteArray("{\\rt");
}

void TestRtfReader::rejectsWhatIsNotRtf()
{
    QFETCH(QByteArray, data);
    QTextDocument document;
    // The document gets content first, so the last check shows that a failed read empties it and
    // does not leave the old text.
    document.setPlainText(u"old content"_s);
    RtfReader reader;
    QVERIFY(!reader.read(data, &document));
    QVERIFY(!reader.errorString().isEmpty());
    QVERIFY(document.isEmpty());
}

void TestRtfReader::characterFormats_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTextCharFormat>("expected");

    QTest::newRow("defaults") << QByteArray("plain") << u"plain"_s << plainFormat();
    // \fs counts half points, so \fs36 is 18 points.
    QTest::newRow("font and size") << QByteArray("\\f1\\fs36 big") << u"big"_s << plainFormat(u"Arial"_s, QFont::SansSerif, 18);
    QTextCharFormat bold = plainFormat();
    bold.setFontWeight(QFont::Bold);
    bold.setFontItalic(true);
    QTest::newRow("bold italic") << QByteArray("{\\b\\i both}") << u"both"_s << bold;
    // A zero after a toggle word switches it off, so the result must equal text that never had it.
    QTest::newRow("switched off") << QByteArray("\\b\\i\\b0\\i0 off") << u"off"_s << plainFormat();
    // Formatting set inside a group ends at its closing brace, font included.
    QTest::newRow("group scope") << QByteArray("{\\b\\f1 inner} outer") << u"outer"_s << plainFormat();
    // \plain has to undo weight, font, size, underline and colour together, back to the defaults
    // of the document.
    QTest::newRow("plain resets") << QByteArray("\\b\\f1\\fs40\\ul\\cf1\\plain reset") << u"reset"_s << plainFormat();

    const QList<std::pair<const char *, QTextCharFormat::UnderlineStyle>> underlines = {
        {"\\ul", QTextCharFormat::SingleUnderline},   {"\\uldb", QTextCharFormat::SingleUnderline}, {"\\uld", QTextCharFormat::DotLine},
        {"\\uldash", QTextCharFormat::DashUnderline}, {"\\uldashd", QTextCharFormat::DashDotLine},  {"\\ulwave", QTextCharFormat::WaveUnderline},
    };
    for (const auto &[word, style] : underlines) {
        QTextCharFormat underlined = plainFormat();
        underlined.setUnderlineStyle(style);
        // The row name drops the backslash by starting at word + 1. The space before u only ends
        // the control word and is not part of the text.
        QTest::addRow("underline %s", word + 1) << QByteArray(word) + " u" << u"u"_s << underlined;
    }
    QTest::newRow("underline off") << QByteArray("\\ul\\ulnone u") << u"u"_s << plainFormat();

    QTextCharFormat decorated = plainFormat();
    decorated.setFontStrikeOut(true);
    decorated.setFontCapitalization(QFont::SmallCaps);
    decorated.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    QTest::newRow("strike, small caps, superscript") << QByteArray("\\strike\\scaps\\super x") << u"x"_s << decorated;

    QTextCharFormat coloured = plainFormat();
    coloured.setForeground(QColor(255, 0, 0));
    coloured.setBackground(QColor(0, 0, 255));
    // Three different words set a background, \chcbpat, \highlight and \cb, and this row and the
    // next two expect the same format from each.
    QTest::newRow("colours") << QByteArray("\\cf1\\chcbpat2 c") << u"c"_s << coloured;
    QTest::newRow("highlight") << QByteArray("\\cf1\\highlight2 c") << u"c"_s << coloured;
    QTest::newRow("old background") << QByteArray("\\cf1\\cb2 c") << u"c"_s << coloured;
    // Index 0 is the automatic colour: it takes the red away again and leaves no foreground set,
    // rather than setting black.
    QTest::newRow("automatic colour") << QByteArray("\\cf1\\cf0 auto") << u"auto"_s << plainFormat();
    // An index with no entry in the colour table must not fail the read, and the text stays
    // uncoloured.
    QTest::newRow("colour beyond the table") << QByteArray("\\cf9 x") << u"x"_s << plainFormat();
    // Font 7 is not in the table, so the text gets neither a family nor a style hint, and only the
    // default size remains. It must not fall back to font 0.
    QTest::newRow("font beyond the table") << QByteArray("\\f7 x") << u"x"_s << QTextCharFormat([] {
        QTextCharFormat format;
        format.setFontPointSize(12);
        return format;
    }());
}

void TestRtfReader::characterFormats()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(QTextCharFormat, expected);
    QTextDocument document;
    RtfReader reader;
    QVERIFY2(reader.read(withTables(body), &document), qPrintable(reader.errorString()));
    // Both sides pass through the same dump, so a property that the dump leaves out is not
    // compared here.
    QCOMPARE(RtfDocumentDump::format(formatAt(document, text)), RtfDocumentDump::format(expected));
}

// The expected strings use a line feed for both paragraph ends and \line, because the test maps
// both separators to it.
void TestRtfReader::text_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unicode with its fallback") << QByteArray("{\\rtf1 caf\\u233\\'e9 bar}") << u"café bar"_s;
    QTest::newRow("no fallback") << QByteArray("{\\rtf1\\uc0\\u8364 x}") << u"€x"_s;
    QTest::newRow("two fallback characters") << QByteArray("{\\rtf1\\uc2\\u8364??x}") << u"€x"_s;
    // A control word counts as one fallback character, together with the space that ends it.
    QTest::newRow("fallback as a control word") << QByteArray("{\\rtf1 a\\u8212\\emdash b}") << u"a—b"_s;
    // Three fallback characters are announced but the group closes first. The pending skip has to
    // end with the group, or abc would be swallowed.
    QTest::newRow("fallback ends with the group") << QByteArray("{\\rtf1{\\uc3\\u8364}abc}") << u"€abc"_s;
    // Codes above 32767 are written as negative numbers: -10179 + 65536 is 0xD83D and -8704 +
    // 65536 is 0xDE00. These two surrogates form U+1F600, so the reader has to join halves that
    // arrive in separate control words.
    QTest::newRow("negative code and surrogates") << QByteArray("{\\rtf1\\uc0 \\u-10179\\uc1 \\u-8704\\'3f!}") << u"😀!"_s;
    QTest::newRow("code page 1252") << QByteArray("{\\rtf1\\ansi \\'e9\\'80\\'93}") << u"é€“"_s;
    QTest::newRow("mac roman") << QByteArray("{\\rtf1\\mac \\'8e\\'db\\'a5}") << u"é€•"_s;
    QTest::newRow("code page 1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}") << u"При"_s;
    // The charset of the current font overrides the document code page: \'cf is Cyrillic under
    // font 1, while \'e9 under font 0 is decoded as \ansi again.
    QTest::newRow("font charset") << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}{\\f1\\fcharset204 Arial Cyr;}}"
                                                "\\f1\\'cf\\f0\\'e9}")
                                  << u"Пé"_s;
    // Each character is two bytes in this code page, so the bytes have to be collected before
    // decoding. Decoding \'82 by itself would give a wrong character.
    QTest::newRow("multi-byte code page") << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2}") << u"あい"_s;
    QTest::newRow("symbols") << QByteArray("{\\rtf1 a\\~b\\-c\\_d\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}") << u"a\u00a0b\u00adc\u2011d–•‘’“”"_s;
    QTest::newRow("escapes") << QByteArray("{\\rtf1 \\\\\\{\\}}") << u"\\{}"_s;
    QTest::newRow("tab and line") << QByteArray("{\\rtf1 a\\tab b\\line c}") << u"a\tb\nc"_s;
    // Raw line ends in the file only wrap the source; paragraphs come from \par.
    QTest::newRow("line ends are not text") << QByteArray("{\\rtf1 a\r\nb\nc}") << u"abc"_s;
    QTest::newRow("hidden text") << QByteArray("{\\rtf1 a{\\v hidden}b\\v x\\v0 c}") << u"abc"_s;
    // The last \par closes its paragraph and must not open an empty one after it.
    QTest::newRow("last paragraph mark") << QByteArray("{\\rtf1 one\\par two\\par}") << u"one\ntwo"_s;
    // Only one trailing paragraph mark is absorbed. The second \par after two stands for a real
    // empty paragraph, hence the line feed at the end.
    QTest::newRow("empty paragraphs") << QByteArray("{\\rtf1 one\\par\\par two\\par\\par}") << u"one\n\ntwo\n"_s;
    QTest::newRow("no last paragraph mark") << QByteArray("{\\rtf1 one\\par two}") << u"one\ntwo"_s;
    // An unknown word vanishes with its number and the one space after it. The space between a and
    // \bar-3 is text and stays, which gives "a bc".
    QTest::newRow("unknown words") << QByteArray("{\\rtf1\\foo12 a \\bar-3 b\\averyveryveryverylongunknowncontrolwordindeedyes c}") << u"a bc"_s;
    // The star tells a reader to drop the whole group when it does not know the destination,
    // nested groups included.
    QTest::newRow("unknown starred destination") << QByteArray("{\\rtf1 a{\\*\\unknown lost {\\b more}}b}") << u"ab"_s;
    // A known destination inside a skipped group must not switch output back on, so y stays out
    // together with the rest of the header.
    QTest::newRow("starred destination in a skipped one") << QByteArray("{\\rtf1 a{\\header{\\*\\fldinst x}{\\field{\\fldrslt y}}}b}") << u"ab"_s;
    QTest::newRow("destinations that are not body text") << QByteArray("{\\rtf1 a{\\header head}{\\footer foot}{\\footnote note}{\\stylesheet{\\s0 Normal;}}"
                                                                       "{\\info{\\author me}}{\\*\\generator x;}{\\nonshppict alt}b}")
                                                         << u"ab"_s;
    // Without the star, an unknown word is ignored but the text of its group is kept.
    QTest::newRow("unknown plain destination") << QByteArray("{\\rtf1 a{\\mystery kept}b}") << u"akeptb"_s;
    // After \bin4 and its space come four raw bytes, here two closing braces, an opening one and a
    // backslash. They must not be parsed, or the groups would go out of balance.
    QTest::newRow("binary data") << QByteArray("{\\rtf1 a\\bin4 }{\\}b}") << u"ab"_s;
    QTest::newRow("list text") << QByteArray("{\\rtf1{\\listtext \\'95\\tab}Item}") << u"•\tItem"_s;
    QTest::newRow("unicode alternative") << QByteArray("{\\rtf1{\\upr{ansi}{\\*\\ud{\\u8364?}}}}") << u"€"_s;
}

void TestRtfReader::text()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QTextDocument document;
    RtfReader reader;
    QVERIFY2(reader.read(rtf, &document), qPrintable(reader.errorString()));
    // toPlainText would turn the no-break space of the symbols row into an ordinary space, so the
    // raw text is taken and only the two separators are replaced.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    QCOMPARE(text, expected);
}

void TestRtfReader::paragraphFormats_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QTextBlockFormat>("expected");

    const auto aligned = [](Qt::Alignment alignment) {
        QTextBlockFormat format;
        format.setAlignment(alignment);
        return format;
    };
    QTest::newRow("left") << QByteArray("\\ql x\\par") << QTextBlockFormat();
    QTest::newRow("centre") << QByteArray("\\qc x\\par") << aligned(Qt::AlignHCenter);
    QTest::newRow("right") << QByteArray("\\qr x\\par") << aligned(Qt::AlignRight);
    QTest::newRow("justified") << QByteArray("\\qj x\\par") << aligned(Qt::AlignJustify);
    // The format in force at \par applies to the whole paragraph, so \qr wins over the \qc that
    // stood before the text.
    QTest::newRow("format at the paragraph mark") << QByteArray("\\qc x\\qr\\par") << aligned(Qt::AlignRight);
    // \pard has to clear alignment, indent, spacing and tab stops alike.
    QTest::newRow("pard resets") << QByteArray("\\qc\\li200\\sb100\\tx720\\pard x\\par") << QTextBlockFormat();

    QTextBlockFormat indents;
    // Twips divided by 20 give points: 567 is 28.35, 1134 is 56.7, -283 is -14.15, 240 is 12 and
    // 120 is 6. The negative first-line indent makes a hanging paragraph.
    indents.setLeftMargin(28.35);
    indents.setRightMargin(56.7);
    indents.setTextIndent(-14.15);
    indents.setTopMargin(12);
    indents.setBottomMargin(6);
    QTest::newRow("indents and spacing") << QByteArray("\\li567\\ri1134\\fi-283\\sb240\\sa120 x\\par") << indents;

    const auto spaced = [](qreal height, QTextBlockFormat::LineHeightTypes type) {
        QTextBlockFormat format;
        format.setLineHeight(height, type);
        return format;
    };
    // With \slmult1 the value counts 240ths of a single line, so 360 is 150 percent.
    QTest::newRow("multiple line spacing") << QByteArray("\\sl360\\slmult1 x\\par") << spaced(150, QTextBlockFormat::ProportionalHeight);
    // With \slmult0 the value is a height in twips and its sign picks the meaning: 300 is at least
    // 15 points, and -400 in the next row is exactly 20.
    QTest::newRow("at least") << QByteArray("\\sl300\\slmult0 x\\par") << spaced(15, QTextBlockFormat::MinimumHeight);
    QTest::newRow("exactly") << QByteArray("\\sl-400\\slmult0 x\\par") << spaced(20, QTextBlockFormat::FixedHeight);
    // Zero means automatic spacing, so no line height is expected on the block.
    QTest::newRow("single") << QByteArray("\\sl0 x\\par") << QTextBlockFormat();

    QTextBlockFormat tabs;
    // Alignment and leader words apply to the next \tx only, so each stop starts again as a left
    // tab without a leader. The stops are listed in the order of the input, with 288 before 150.
    // \tb3500 is a bar tab and yields no stop.
    tabs.setTabPositions({QTextOption::Tab(72, QTextOption::LeftTab), QTextOption::Tab(288, QTextOption::RightTab),
                          QTextOption::Tab(150, QTextOption::CenterTab), QTextOption::Tab(200, QTextOption::DelimiterTab, u'.')});
    // The leaders form a list parallel to the tab stops, one entry for each, because
    // QTextOption::Tab has no place for them. The two lists must keep the same length and order.
    tabs.setProperty(RtfFormat::TabLeadersProperty,
                     QVariant::fromValue(QList<int>{RtfFormat::NoLeader, RtfFormat::DotLeader, RtfFormat::NoLeader, RtfFormat::HyphenLeader}));
    QTest::newRow("tab stops") << QByteArray("\\tx1440\\tqr\\tldot\\tx5760\\tqc\\tx3000\\tb3500\\tqdec\\tlhyph\\tx4000 x\\par") << tabs;

    QTextBlockFormat flags;
    flags.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    flags.setNonBreakableLines(true);
    flags.setLayoutDirection(Qt::RightToLeft);
    QTest::newRow("break, keep, right to left") << QByteArray("\\pagebb\\keep\\rtlpar x\\par") << flags;
}

void TestRtfReader::paragraphFormats()
{
    QFETCH(QByteArray, body);
    QFETCH(QTextBlockFormat, expected);
    QTextDocument document;
    RtfReader reader;
    QVERIFY2(reader.read(withTables(body), &document), qPrintable(reader.errorString()));
    // The body ends in \par, so a count of one also shows that no empty block was added that would
    // carry the format instead.
    QCOMPARE(document.blockCount(), 1);
    QCOMPARE(RtfDocumentDump::format(document.firstBlock().blockFormat()), RtfDocumentDump::format(expected));
}

void TestRtfReader::pageBreaks_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("blocks");
    QTest::addColumn<QList<int>>("policies");

    const int before = QTextFormat::PageBreak_AlwaysBefore;
    const int after = QTextFormat::PageBreak_AlwaysAfter;
    // \page in the middle of a paragraph splits it into two blocks, and the break is kept as
    // "after" on the first half.
    QTest::newRow("inside a paragraph") << QByteArray("a\\page b\\par") << QStringList{u"a"_s, u"b"_s} << QList<int>{after, 0};
    // With \page right before the mark there is no second half, so the break goes on the finished
    // paragraph and no empty block may appear.
    QTest::newRow("before its paragraph mark") << QByteArray("a\\page\\par b\\par") << QStringList{u"a"_s, u"b"_s} << QList<int>{after, 0};
    // Here a is already closed when the break arrives, so it falls to the next paragraph as a
    // break before it.
    QTest::newRow("between paragraphs") << QByteArray("a\\par\\page b\\par") << QStringList{u"a"_s, u"b"_s} << QList<int>{0, before};
    // \sect ends the paragraph like \par, and a section starts on a new page unless told
    // otherwise. \sbknone in the next row takes that break away, but the paragraph end stays.
    QTest::newRow("new section") << QByteArray("a\\sect\\sectd b\\par") << QStringList{u"a"_s, u"b"_s} << QList<int>{0, before};
    QTest::newRow("continuous section") << QByteArray("a\\sect\\sectd\\sbknone b\\par") << QStringList{u"a"_s, u"b"_s} << QList<int>{0, 0};
}

void TestRtfReader::pageBreaks()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, blocks);
    QFETCH(QList<int>, policies);
    QTextDocument document;
    RtfReader reader;
    QVERIFY2(reader.read(withTables(body), &document), qPrintable(reader.errorString()));
    QStringList texts;
    QList<int> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        texts << block.text();
        found << int(block.blockFormat().pageBreakPolicy());
    }
    // Comparing whole lists also catches an extra or a missing block.
    QCOMPARE(texts, blocks);
    QCOMPARE(found, policies);
}

// Each row holds the inside of a font table. The row with only control characters passes its
// length, 15, because the string contains a zero byte at which a plain conversion would stop.
void TestRtfReader::fontNames_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("families");

    QTest::newRow("plain") << QByteArray("{\\f0\\fswiss Arial;}") << QStringList{u"Arial"_s};
    // One control character stands raw in the name and another is written as a hex byte; both must
    // be dropped.
    QTest::newRow("control characters inside") << QByteArray("{\\f0 Ar\x01ial\\'07;}") << QStringList{u"Arial"_s};
    // A name the writer cannot write is no name: it must not read back as another font.
    QTest::newRow("only control characters") << QByteArray("{\\f0\\fswiss \0;}", 15) << QStringList();
    QTest::newRow("empty") << QByteArray("{\\f0\\fswiss ;}") << QStringList();
}

void TestRtfReader::fontNames()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, families);
    QTextDocument document;
    RtfReader reader;
    // The text names no font, so it takes font 0 through \deff0, which is the entry under test.
    QVERIFY2(reader.read(QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl" + table + "}x}"), &document), qPrintable(reader.errorString()));
    QCOMPARE(formatAt(document, u"x"_s).fontFamilies().toStringList(), families);
}

void TestRtfReader::hyperlinks_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("href");

    QTest::newRow("address") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://example.com/a?b=1\" }"
                                           "{\\fldrslt {\\ul pay}}} now")
                             << u"pay"_s << u"https://example.com/a?b=1"_s;
    // The doubled backslash is RTF for a single one, so the field instruction reads HYPERLINK \l
    // "terms". The \l switch names a place within the document, which becomes an address starting
    // with #.
    QTest::newRow("bookmark") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \\\\l \"terms\"}{\\fldrslt see}}") << u"see"_s << u"#terms"_s;
    // Two layers of escaping are undone in turn. RTF halves the four backslashes to two, and the
    // field instruction halves them to one; the same two steps turn \\" into \" and then into a
    // plain quote.
    QTest::newRow("escaped quote and backslash") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"file:a\\\\\\\\b\\\\\"c\"}{\\fldrslt f}}") << u"f"_s
                                                 << u"file:a\\b\"c"_s;
    // The keyword and the address sit in separate groups, so the instruction has to be gathered
    // over nested groups before it is parsed. The address has no quotes and a space in front.
    QTest::newRow("unquoted") << QByteArray("{\\field{\\*\\fldinst {HYPERLINK}{ https://x.org}}{\\fldrslt x}}") << u"x"_s << u"https://x.org"_s;
    // Unicode and its fallback work inside the instruction too. The hex byte takes exactly two
    // digits, fc, so the c after it belongs to the address.
    QTest::newRow("unicode address") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://b\\u252\\'fccher.de\"}"
                                                   "{\\fldrslt b}}")
                                     << u"b"_s << u"https://bücher.de"_s;
    // A field that is no link keeps its result as ordinary text.
    QTest::newRow("other fields") << QByteArray("{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}") << u"3"_s << QString();
    // The link must end with the field and not run on into the text behind it.
    QTest::newRow("text after the field") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt a}} after") << u"after"_s << QString();
}

void TestRtfReader::hyperlinks()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(QString, href);
    QTextDocument document;
    RtfReader reader;
    QVERIFY2(reader.read(withTables(body), &document), qPrintable(reader.errorString()));
    const QTextCharFormat format = formatAt(document, text);
    QVERIFY(format.isValid());
    QCOMPARE(format.isAnchor(), !href.isEmpty());
    QCOMPARE(format.anchorHref(), href);
}

// Builds four rows with different cell edges and checks the common grid, the spans and the text of
// the cells.
void TestRtfReader::tableGrid()
{
    // Rows with different cell boundaries share one grid; the covered cell mark of a
    // row with fewer definitions stays out, a vertical merge spans two rows.
    const QByteArray body = "before\\par"
                            "\\trowd\\trleft100\\trhdr\\cellx2100\\cellx4100\\cellx6100"
                            "\\pard\\intbl h1\\cell h2\\cell h3\\cell\\row"
                            "\\trowd\\trleft100\\clvmgf\\cellx2100\\cellx6100"
                            "\\pard\\intbl tall\\cell wide\\cell\\cell\\row"
                            "\\trowd\\trleft100\\clvmrg\\cellx2100\\cellx3100\\cellx6100"
                            "\\pard\\intbl\\cell \\qr n\\par m\\cell last\\cell\\row"
                            "\\trowd\\trleft100\\clbrdrb\\brdrs\\brdrw10\\cellx6100\\pard\\intbl\\fs40\\cell\\row"
                            "\\pard after\\par";
    QTextDocument document;
    RtfReader reader;
    QVERIFY2(reader.read(withTables(body), &document), qPrintable(reader.errorString()));
    QTextTable *table = firstTable(document);
    QVERIFY(table);
    QCOMPARE(table->rows(), 4);
    // The right edges over all rows are 2100, 3100, 4100 and 6100, so the grid has four columns
    // even though no row defines more than three cells.
    QCOMPARE(table->columns(), 4);
    const QTextTableFormat format = table->format();
    QCOMPARE(format.headerRowCount(), 1);
    // \trleft100 moves the table in by 100 twips, which is 5 points.
    QCOMPARE(format.leftMargin(), 5.0);
    // The widths are the gaps between neighbouring edges, counted from the left edge at 100: 2000,
    // 1000, 1000 and 2000 twips, or 100, 50, 50 and 100 points.
    QCOMPARE(format.columnWidthConstraints(),
             (QList<QTextLength>{QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 50),
                                 QTextLength(QTextLength::FixedLength, 50), QTextLength(QTextLength::FixedLength, 100)}));
    const auto cellText = [table](int row, int column) {
        QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
        cursor.setPosition(table->cellAt(row, column).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return cursor.selectedText();
    };
    QCOMPARE(cellText(0, 1), u"h2"_s);
    // h2 runs from 2100 to 4100 and crosses the edge at 3100, which comes from the third row, so
    // it covers two grid columns.
    QCOMPARE(table->cellAt(0, 1).columnSpan(), 2);
    QCOMPARE(table->cellAt(1, 0).rowSpan(), 2);
    QCOMPARE(cellText(1, 0), u"tall"_s);
    // The cell runs from 2100 to 6100 and covers the last three columns. The row has three \cell
    // marks but only two definitions, and the surplus mark must not add a cell.
    QCOMPARE(table->cellAt(1, 1).columnSpan(), 3);
    QCOMPARE(cellText(1, 1), u"wide"_s);
    QCOMPARE(cellText(2, 1), u"n\u2029m"_s);
    QCOMPARE(table->cellAt(2, 1).firstCursorPosition().blockFormat().alignment(), Qt::AlignRight);
    // This cell starts at 3100 and so at grid column 2, although it is the third cell of a row
    // whose first one continues the merge from above.
    QCOMPARE(cellText(2, 2), u"last"_s);
    // An empty cell keeps its span and borders under the format of its empty paragraph.
    const QTextTableCell empty = table->cellAt(3, 0);
    QCOMPARE(empty.columnSpan(), 4);
    QCOMPARE(empty.format().toTableCellFormat().bottomBorder(), 0.5);
    // \fs40 comes before the \cell of an empty paragraph. There is no character to carry the 20
    // points, so they are checked on the block itself.
    QCOMPARE(empty.firstCursorPosition().block().charFormat().fontPointSize(), 20.0);
    QCOMPARE(document.toPlainText().section(u'\n', -1), u"after"_s);
    QCOMPARE(document.firstBlock().text(), u"before"_s);
}

// Properties given before a \cellx belong to that cell alone. Row defaults fill in what a cell
// does not set.
void TestRtfReader::tableCellFormats()
{
    // \clpadl is the top padding and \clpadt the left one, as Word writes them.
    const QByteArray body = "\\trowd\\trqc\\trgaph30\\trpaddfb3\\trpaddb40"
                            "\\clvertalc\\clbrdrt\\brdrs\\brdrw20\\brdrcf1\\clbrdrb\\brdrdb\\brdrw10\\clcbpat2"
                            "\\clpadfl3\\clpadl60\\clpadft3\\clpadt80\\cellx2000"
                            "\\clbrdrl\\brdrdot\\clbrdrr\\brdrnone\\clpadfr0\\clpadr99\\cellx4000"
                            "\\pard\\intbl a\\cell b\\cell\\row\\pard\\par";
    QTextDocument document;
    RtfReader reader;
    QVERIFY2(reader.read(withTables(body), &document), qPrintable(reader.errorString()));
    QTextTable *table = firstTable(document);
    QVERIFY(table);
    QCOMPARE(table->format().alignment(), Qt::AlignHCenter);

    const QTextTableCellFormat first = table->cellAt(0, 0).format().toTableCellFormat();
    QCOMPARE(first.verticalAlignment(), QTextCharFormat::AlignMiddle);
    // \brdrw20 is 20 twips, or 1 point, and the width of 10 on the bottom border is half a point.
    QCOMPARE(first.topBorder(), 1.0);
    QCOMPARE(first.topBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
    QCOMPARE(first.topBorderBrush().color(), QColor(255, 0, 0));
    QCOMPARE(first.bottomBorder(), 0.5);
    QCOMPARE(first.bottomBorderStyle(), QTextFrameFormat::BorderStyle_Double);
    // The bottom border names no colour, and black is expected for it.
    QCOMPARE(first.bottomBorderBrush().color(), QColor(Qt::black));
    QCOMPARE(first.leftBorder(), 0.0);
    QCOMPARE(first.leftBorderStyle(), QTextFrameFormat::BorderStyle_None);
    QCOMPARE(first.background().color(), QColor(0, 0, 255));
    // The cell's own padding in twips: 60 is 3 points and 80 is 4, with top and left exchanged as
    // noted above.
    QCOMPARE(first.topPadding(), 3.0);
    QCOMPARE(first.leftPadding(), 4.0);
    // The cell sets no bottom padding, so the row's 40 twips apply. The right side below comes
    // from \trgaph30, which gives 1.5 points at the left and right of the cells.
    QCOMPARE(first.bottomPadding(), 2.0);
    QCOMPARE(first.rightPadding(), 1.5);

    const QTextTableCellFormat second = table->cellAt(0, 1).format().toTableCellFormat();
    // The centring of the first cell ended at its \cellx and must not carry over to the second,
    // and neither may the background checked at the end.
    QCOMPARE(second.verticalAlignment(), QTextCharFormat::AlignNormal);
    QCOMPARE(second.leftBorderStyle(), QTextFrameFormat::BorderStyle_Dotted);
    // The dotted border gives no width, so half a point is assumed.
    QCOMPARE(second.leftBorder(), 0.5);
    QCOMPARE(second.rightBorder(), 0.0);
    // \clpadfr0 says that the right padding has no valid unit, so the 99 is ignored and the row's
    // gap of 1.5 points remains.
    QCOMPARE(second.rightPadding(), 1.5);
    QCOMPARE(second.leftPadding(), 1.5);
    QCOMPARE(second.topPadding(), 0.0);
    QVERIFY(!second.hasProperty(QTextFormat::BackgroundBrush));
}

// \itap gives the nesting depth of a paragraph. Nested cells end with \nestcell, and their row
// definition follows after the cells in \nesttableprops, so the reader has to hold the cells until
// \nestrow. The \par in \nonesttables is meant for readers without nested tables and must not add
// a paragraph.
void TestRtfReader::nestedTables()
{
    const QByteArray body = "\\trowd\\cellx3000\\cellx6000"
                            "\\pard\\intbl outer\\par"
                            "\\pard\\intbl\\itap2 n1\\nestcell n2\\nestcell"
                            "{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables\\par}"
                            "\\pard\\intbl\\itap3 deep\\nestcell{\\*\\nesttableprops\\trowd\\cellx500\\nestrow}"
                            "\\pard\\intbl\\itap2 n3\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}"
                            "\\pard\\intbl tail\\cell right\\cell\\row\\pard\\par";
    QTextDocument document;
    RtfReader reader;
    QVERIFY2(reader.read(withTables(body), &document), qPrintable(reader.errorString()));
    QTextTable *outer = firstTable(document);
    QVERIFY(outer);
    QCOMPARE(outer->rows(), 1);
    QCOMPARE(outer->columns(), 2);
    const QList<QTextFrame *> inCell = outer->childFrames();
    QCOMPARE(inCell.size(), 1);
    auto *inner = qobject_cast<QTextTable *>(inCell.first());
    QVERIFY(inner);
    QCOMPARE(inner->rows(), 2);
    // The first inner row has two cells and the second only one. The table keeps two columns, and
    // the single cell spans just its own.
    QCOMPARE(inner->columns(), 2);
    QCOMPARE(inner->cellAt(0, 1).firstCursorPosition().block().text(), u"n2"_s);
    // The third-level table comes first in this cell and n3 follows it, so n3 is found at the end
    // of the cell and not at its start.
    QCOMPARE(inner->cellAt(1, 0).lastCursorPosition().block().text(), u"n3"_s);
    QCOMPARE(inner->cellAt(1, 0).columnSpan(), 1);
    QCOMPARE(inner->childFrames().size(), 1);
    auto *deepest = qobject_cast<QTextTable *>(inner->childFrames().first());
    QVERIFY(deepest);
    QCOMPARE(deepest->cellAt(0, 0).firstCursorPosition().block().text(), u"deep"_s);
    QCOMPARE(outer->cellAt(0, 0).firstCursorPosition().block().text(), u"outer"_s);
    // The cell of the outer table holds text before and after the nested table: outer stands at
    // its first position and tail at its last.
    QCOMPARE(outer->cellAt(0, 0).lastCursorPosition().block().text(), u"tail"_s);
    QCOMPARE(outer->cellAt(0, 1).firstCursorPosition().block().text(), u"right"_s);
}

// An empty data column means that no picture may appear. U+FFFC is the character that holds an
// image's place in the text.
void TestRtfReader::images_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QString>("text");

    const QByteArray png = imageData("PNG");
    const QByteArray jpeg = imageData("JPEG");
    // The goal size of 1200 by 600 twips gives 60 by 30 points; the pixel counts in \picw and
    // \pich do not.
    QTest::newRow("png with its size") << "a{\\pict\\pngblip\\picw8\\pich4\\picwgoal1200\\pichgoal600 " + png.toHex() + "}b" << png << QSizeF(60, 30)
                                       << u"a\ufffcb"_s;
    // Scaling applies in percent to the goal size: 60 at 50 is 30 and 30 at 200 is 60. The line
    // break inside the hex digits has to be skipped, and the alternative in \nonshppict must not
    // add a second image.
    QTest::newRow("scaled") << "{\\*\\shppict{\\pict\\picscalex50\\picscaley200\\pngblip\\picwgoal1200\\pichgoal600\n" + png.toHex().insert(20, "\r\n")
            + "}}{\\nonshppict{\\pict\\wmetafile8 00}}"
                            << png << QSizeF(30, 60) << u"\ufffc"_s;
    // Without a goal size the image gets width and height 0.
    QTest::newRow("jpeg without a size") << "{\\pict\\jpegblip " + jpeg.toHex() + "}" << jpeg << QSizeF(0, 0) << u"\ufffc"_s;
    // The picture comes as raw bytes, counted by \bin, instead of hex digits. Bytes that look like
    // braces or backslashes must not be parsed.
    QTest::newRow("binary data") << "{\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png + "}" << png << QSizeF(0, 0) << u"\ufffc"_s;
    // The size comes from the shape's rectangle: 0 to 1000 across is 50 points and -600 to 0 down
    // is 30. Only the picture in the pib property counts; the fill picture and the fallback in
    // \shprslt would each add an image.
    QTest::newRow("shape picture") << "{\\shp{\\*\\shpinst\\shpleft0\\shptop-600\\shpright1000\\shpbottom0{\\sp{\\sn shapeType}{\\sv 75}}"
                                      "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip "
            + png.toHex() + "}}}{\\sp{\\sn fillBlip}{\\sv {\\pict\\pngblip " + jpeg.toHex() + "}}}}{\\shprslt{\\pict\\pngblip " + png.toHex() + "}}}"
                                   << png << QSizeF(50, 30) << u"\ufffc"_s;
    // A metafile is left out without an error, so the text closes up around it and the read still
    // succeeds.
    QTest::newRow("metafile") << QByteArray("a{\\pict\\wmetafile8\\picw10\\pich10 0100090000}b") << QByteArray() << QSizeF() << u"ab"_s;
}

void TestRtfReader::images()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, data);
    QFETCH(QSizeF, size);
    QFETCH(QString, text);
    QTextDocument document;
    RtfReader reader;
    QVERIFY2(reader.read(withTables(body), &document), qPrintable(reader.errorString()));
    QCOMPARE(document.toPlainText(), text);
    const QList<QTextImageFormat> found = imagesIn(document);
    QCOMPARE(found.size(), data.isEmpty() ? 0 : 1);
    // Leaving here matters, since taking the first element of an empty list is not allowed.
    if (data.isEmpty())
        return;
    const QTextImageFormat format = found.first();
    QVERIFY(format.name().startsWith(RtfReader::imageScheme() + u':'));
    // The resource has to hold the encoded bytes just as they were embedded. A picture that was
    // decoded and encoded again would fail here.
    QCOMPARE(document.resource(QTextDocument::ImageResource, QUrl(format.name())).toByteArray(), data);
    QCOMPARE(QSizeF(format.width(), format.height()), size);
}

void TestRtfReader::pageSettings_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<RtfPageSettings>("expected");
    QTest::addColumn<QPageSize::PageSizeId>("pageSize");
    QTest::addColumn<QPageLayout::Orientation>("orientation");

    QTest::newRow("defaults") << QByteArray("{\\rtf1 x}") << RtfPageSettings() << QPageSize::Letter << QPageLayout::Portrait;
    RtfPageSettings a4;
    // 11906 by 16838 twips are 595.3 by 841.9 points. The margins below are in the order left,
    // top, right, bottom, while the RTF gives them as left, right, top, bottom.
    a4.paperSize = QSizeF(595.3, 841.9);
    a4.margins = QMarginsF(70.85, 42.5, 51, 56.7);
    QTest::newRow("a4") << QByteArray("{\\rtf1\\paperw11906\\paperh16838\\margl1417\\margr1020\\margt850\\margb1134 x}") << a4 << QPageSize::A4
                        << QPageLayout::Portrait;
    RtfPageSettings section = a4;
    // \marglsxn1000 is 50 points and replaces only the left margin; the other three keep their
    // document values.
    section.margins.setLeft(50);
    QTest::newRow("section values win") << QByteArray("{\\rtf1\\paperw11906\\paperh16838\\margl1417\\margr1020\\margt850"
                                                      "\\margb1134\\sectd\\marglsxn1000 x}")
                                        << section << QPageSize::A4 << QPageLayout::Portrait;
    RtfPageSettings landscape;
    // The paper is already turned in the RTF, with its width greater than its height. The settings
    // keep it that way, while the layout must still recognise A4 and report landscape.
    landscape.paperSize = QSizeF(841.9, 595.3);
    landscape.landscape = true;
    QTest::newRow("landscape") << QByteArray("{\\rtf1\\paperw16838\\paperh11906\\landscape x}") << landscape << QPageSize::A4 << QPageLayout::Landscape;
}

void TestRtfReader::pageSettings()
{
    QFETCH(QByteArray, rtf);
    QFETCH(RtfPageSettings, expected);
    QFETCH(QPageSize::PageSizeId, pageSize);
    QFETCH(QPageLayout::Orientation, orientation);
    QTextDocument document;
    RtfReader reader;
    QVERIFY(reader.read(rtf, &document));
    QCOMPARE(reader.pageSettings(), expected);
    const QPageLayout layout = reader.pageSettings().pageLayout();
    QCOMPARE(layout.pageSize().id(), pageSize);
    QCOMPARE(layout.orientation(), orientation);
    QCOMPARE(layout.margins(QPageLayout::Point), expected.margins);
    // Only orientation and margins are compared on the way back. QPageSize gives A4 as 595 by 842
    // whole points, not as the 595.3 by 841.9 that were read.
    const RtfPageSettings back = RtfPageSettings::fromPageLayout(layout);
    QCOMPARE(back.landscape, expected.landscape);
    QCOMPARE(back.margins, expected.margins);
}

// Damage makes read return false, but the text gathered up to that point is kept and checked. Rows
// with ok set are odd input that still has to pass.
void TestRtfReader::damagedInput_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");

    QTest::newRow("groups not closed") << QByteArray("{\\rtf1 one\\par {\\b two") << false << u"one\ntwo"_s;
    // A hundred thousand open groups have to end in an error. What came before them stays, and the
    // b behind them is never reached.
    QTest::newRow("deep nesting") << QByteArray("{\\rtf1 a") + QByteArray(100000, '{') + "b" << false << u"a"_s;
    // The first group ends the document and whatever follows it is ignored without an error. The
    // length 16 takes in the zero byte at the end.
    QTest::newRow("content after the end") << QByteArray("{\\rtf1 a}}}b{c}\0", 16) << true << u"a"_s;
    QTest::newRow("cut inside a control word") << QByteArray("{\\rtf1 a\\") << false << u"a"_s;
    QTest::newRow("cut inside a hex byte") << QByteArray("{\\rtf1 a\\'4") << false << u"a"_s;
    // None of these numbers fits its purpose, and the last is beyond the Unicode range. The read
    // still succeeds, no character is made from it, and its fallback is skipped as usual.
    QTest::newRow("huge numbers") << QByteArray("{\\rtf1\\fs99999999999999\\li-99999999999\\u99999999 ?a\\par}") << true << u"a"_s;
    // The announced length runs past the end of the data, so the copy has to stop there and the
    // read has to fail.
    QTest::newRow("binary longer than the data") << QByteArray("{\\rtf1 a\\bin999999 xyz}") << false << u"a"_s;
    // Unlike the metafile above, a picture in a supported format that cannot be decoded is an
    // error. Reading goes on nevertheless, as the b shows.
    QTest::newRow("broken image") << QByteArray("{\\rtf1 a{\\pict\\pngblip 0102030405}b}") << false << u"ab"_s;
    QTest::newRow("row without cells") << QByteArray("{\\rtf1\\trowd\\row a}") << true << u"\n\na"_s;
    QTest::newRow("cell without a table") << QByteArray("{\\rtf1 a\\cell b}") << true << u"a\n\nb"_s;
    // The input ends before \row, yet both cell texts must survive. The empty first and last lines
    // are the blocks around the table.
    QTest::newRow("table cut short") << QByteArray("{\\rtf1\\trowd\\cellx100\\pard\\intbl a\\cell b") << false << u"\na\nb\n"_s;
    QByteArray wide = "{\\rtf1\\trowd";
    QByteArray cells;
    // Builds one row with 100 definitions and 100 filled cells, each 100 twips wide.
    for (int i = 1; i <= 100; ++i) {
        wide += "\\cellx" + QByteArray::number(i * 100);
        cells += QByteArray::number(i) + "\\cell ";
    }
    // The null text means that only the failure is checked, not what is left in the document.
    QTest::newRow("too many columns") << wide + "\\pard\\intbl " + cells + "\\row\\pard\\par}" << false << QString();
}

void TestRtfReader::damagedInput()
{
    QFETCH(QByteArray, rtf);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    QTextDocument document;
    RtfReader reader;
    QCOMPARE(reader.read(rtf, &document), ok);
    // The error text has to be empty exactly when read succeeds.
    QCOMPARE(reader.errorString().isEmpty(), ok);
    // Null and empty differ here: a null string skips the check, while an empty one would demand
    // an empty document.
    if (!text.isNull())
        QCOMPARE(document.toPlainText(), text);
}

// Reads a whole fixture document and spot-checks the features that the rows above test one by one.
void TestRtfReader::libreOfficeFormatting()
{
    QTextDocument document;
    RtfReader reader;
    QVERIFY2(reader.read(fixture(u"lo-formatting.rtf"_s), &document), qPrintable(reader.errorString()));

    RtfPageSettings page;
    page.paperSize = QSizeF(595.3, 841.9);
    page.margins = QMarginsF(70.85, 42.5, 51, 56.7);
    QCOMPARE(reader.pageSettings(), page);

    const QTextBlock title = document.firstBlock();
    QCOMPARE(title.text(), u"Invoice 2024-017"_s);
    QCOMPARE(title.blockFormat().alignment(), Qt::AlignHCenter);
    QCOMPARE(formatAt(document, u"Invoice"_s).fontFamilies().toStringList(), QStringList{u"Liberation Sans"_s});
    QCOMPARE(formatAt(document, u"Invoice"_s).fontPointSize(), 18.0);

    QCOMPARE(formatAt(document, u"bold"_s).fontWeight(), int(QFont::Bold));
    QVERIFY(formatAt(document, u"italic"_s).fontItalic());
    QCOMPARE(formatAt(document, u"underlined"_s).underlineStyle(), QTextCharFormat::SingleUnderline);
    QVERIFY(formatAt(document, u"struck"_s).fontStrikeOut());
    QCOMPARE(formatAt(document, u"red on yellow"_s).foreground().color(), QColor(200, 30, 40));
    QCOMPARE(formatAt(document, u"red on yellow"_s).background().color(), QColor(255, 255, 0));
    const QTextCharFormat mono = formatAt(document, u"mono"_s);
    QCOMPARE(mono.fontFamilies().toStringList(), QStringList{u"DejaVu Sans Mono"_s});
    QCOMPARE(mono.fontStyleHint(), QFont::TypeWriter);
    QCOMPARE(mono.fontPointSize(), 9.0);
    QVERIFY(!formatAt(document, u"Plain"_s).fontItalic());

    // The cursor returned by find lies in the matching paragraph, so its block format is that of
    // the whole paragraph.
    const QTextBlockFormat indented = document.find(u"Right aligned"_s).blockFormat();
    QCOMPARE(indented.alignment(), Qt::AlignRight);
    QCOMPARE(indented.leftMargin(), 28.35);
    QCOMPARE(indented.rightMargin(), 56.7);
    QCOMPARE(indented.textIndent(), 14.15);
    QCOMPARE(indented.topMargin(), 5.65);
    QCOMPARE(indented.bottomMargin(), 11.35);
    QCOMPARE(indented.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    QCOMPARE(indented.lineHeight(), 150.0);
    const QTextBlockFormat hanging = document.find(u"Justified"_s).blockFormat();
    QCOMPARE(hanging.alignment(), Qt::AlignJustify);
    QCOMPARE(hanging.textIndent(), -14.15);
    QCOMPARE(hanging.lineHeightType(), int(QTextBlockFormat::MinimumHeight));

    const QTextBlockFormat tabs = document.find(u"Centre"_s).blockFormat();
    // The positions are whole twips as before: 1134, 3402, 5669 and 8504 divided by 20.
    QCOMPARE(tabs.tabPositions(),
             (QList<QTextOption::Tab>{QTextOption::Tab(56.7, QTextOption::LeftTab), QTextOption::Tab(170.1, QTextOption::CenterTab),
                                      QTextOption::Tab(283.45, QTextOption::DelimiterTab, u'.'), QTextOption::Tab(425.2, QTextOption::RightTab)}));
    // The list covers all four stops although only the last has a leader, so the entries without
    // one must not be dropped.
    QCOMPARE(tabs.property(RtfFormat::TabLeadersProperty).value<QList<int>>(),
             (QList<int>{RtfFormat::NoLeader, RtfFormat::NoLeader, RtfFormat::NoLeader, RtfFormat::DotLeader}));

    QCOMPARE(document.find(u"Unicode"_s).block().text(), u"Unicode: café € Straße Ελληνικά 日本語 😀 – “quotes”"_s);
    const QTextCharFormat link = formatAt(document, u"the payment page"_s);
    QVERIFY(link.isAnchor());
    QCOMPARE(link.anchorHref(), u"https://example.com/pay?id=17&x=1"_s);
    // The link has to stop before the text that follows it.
    QVERIFY(!formatAt(document, u"for details"_s).isAnchor());

    const QTextBlock last = document.lastBlock();
    QCOMPARE(last.text(), u"Second page, exactly 0.7 cm lines."_s);
    // The break is expected on the paragraph that starts the new page, not on the one before it.
    QCOMPARE(last.blockFormat().pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
    QCOMPARE(last.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
    // The count catches stray empty paragraphs that none of the text checks would notice.
    QCOMPARE(document.blockCount(), 8);
}

// Checks a fixture table with merged cells, borders, padding and a nested table against the grid
// the reader builds.
void TestRtfReader::libreOfficeTables()
{
    QTextDocument document;
    RtfReader reader;
    QVERIFY2(reader.read(fixture(u"lo-tables.rtf"_s), &document), qPrintable(reader.errorString()));
    QTextTable *table = firstTable(document);
    QVERIFY(table);
    QCOMPARE(table->rows(), 5);
    QCOMPARE(table->columns(), 3);
    // The widths correspond to 4535, 1701 and 2835 twips.
    QCOMPARE(table->format().columnWidthConstraints(),
             (QList<QTextLength>{QTextLength(QTextLength::FixedLength, 226.75), QTextLength(QTextLength::FixedLength, 85.05),
                                 QTextLength(QTextLength::FixedLength, 141.75)}));

    const QTextTableCellFormat head = table->cellAt(0, 2).format().toTableCellFormat();
    QCOMPARE(table->cellAt(0, 2).firstCursorPosition().block().text(), u"Amount"_s);
    QCOMPARE(table->cellAt(0, 2).firstCursorPosition().blockFormat().alignment(), Qt::AlignRight);
    QCOMPARE(head.background().color(), QColor(0xdd, 0xdd, 0xdd));
    QCOMPARE(head.verticalAlignment(), QTextCharFormat::AlignMiddle);
    // The four paddings all differ, so mixing up the exchanged top and left words would show here.
    QCOMPARE(head.leftPadding(), 5.65);
    QCOMPARE(head.rightPadding(), 2.85);
    QCOMPARE(head.topPadding(), 1.4);
    QCOMPARE(head.bottomPadding(), 4.25);
    for (const qreal border : {head.topBorder(), head.leftBorder(), head.bottomBorder(), head.rightBorder()})
        QCOMPARE(border, 0.5);

    const QTextTableCellFormat body = table->cellAt(1, 0).format().toTableCellFormat();
    QCOMPARE(body.bottomBorder(), 1.0);
    QCOMPARE(body.bottomBorderBrush().color(), QColor(200, 30, 40));
    QCOMPARE(body.topBorder(), 0.0);
    // The last position lies in the second paragraph, which shows that a paragraph end inside a
    // cell does not end the cell.
    QCOMPARE(table->cellAt(1, 0).lastCursorPosition().block().text(), u"Second line of the cell"_s);

    QCOMPARE(table->cellAt(2, 1).columnSpan(), 2);
    QCOMPARE(table->cellAt(2, 1).firstCursorPosition().block().text(), u"Spanning two columns"_s);
    QCOMPARE(table->cellAt(3, 0).rowSpan(), 2);
    // The cell in column 0 of this row is covered by the merge from the row above. Finding w in
    // column 2 shows that the covered cell still takes its place.
    QCOMPARE(table->cellAt(4, 2).firstCursorPosition().block().text(), u"w"_s);

    // value(0) gives null when there is no child frame and the cast passes that on, so a missing
    // nested table fails the next check instead of crashing.
    auto *nested = qobject_cast<QTextTable *>(table->childFrames().value(0));
    QVERIFY(nested);
    QCOMPARE(nested->rows(), 2);
    QCOMPARE(nested->columns(), 2);
    QCOMPARE(nested->cellAt(1, 1).firstCursorPosition().block().text(), u"b2"_s);
    QCOMPARE(nested->cellAt(0, 0).format().toTableCellFormat().topBorderBrush().color(), QColor(0, 0, 255));
    QCOMPARE(table->cellAt(2, 0).firstCursorPosition().block().text(), u"Nested:"_s);
    // The text after the nested table has to stay in the same cell as the text before it.
    QCOMPARE(table->cellAt(2, 0).lastCursorPosition().block().text(), u"After nested"_s);

    QCOMPARE(document.firstBlock().text(), u"Before the table."_s);
    QCOMPARE(document.lastBlock().text(), u"After the table."_s);
}

void TestRtfReader::libreOfficeImages()
{
    QTextDocument document;
    RtfReader reader;
    QVERIFY2(reader.read(fixture(u"lo-images.rtf"_s), &document), qPrintable(reader.errorString()));
    // Each picture may leave one placeholder only, at its place in the sentence.
    QCOMPARE(document.toPlainText(), u"Logo: \ufffc and a photo \ufffc end."_s);
    const QList<QTextImageFormat> found = imagesIn(document);
    QCOMPARE(found.size(), 2);
    // In twips the sizes are 1132 by 565 and, for the second picture, 849 by 565.
    QCOMPARE(QSizeF(found[0].width(), found[0].height()), QSizeF(56.6, 28.25));
    QCOMPARE(QSizeF(found[1].width(), found[1].height()), QSizeF(42.45, 28.25));
    const QImage logo = QImage::fromData(document.resource(QTextDocument::ImageResource, QUrl(found[0].name())).toByteArray());
    QCOMPARE(logo.size(), QSize(8, 4));
    // The exact pixel colour is checked for the first picture. For the second it is enough that
    // the stored bytes decode to an image.
    QCOMPARE(logo.pixelColor(3, 2), QColor(200, 30, 40));
    QVERIFY(!QImage::fromData(document.resource(QTextDocument::ImageResource, QUrl(found[1].name())).toByteArray()).isNull());
}

// QTEST_MAIN sets up a GUI application, which the font handling behind these formats depends on.
QTEST_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
