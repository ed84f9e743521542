#include "PdfTestSupport.h"
#include "ShellTestSupport.h"
#include "documents/widgets/ScalingScrollView.h"
#include "documents/widgets/templates/RTFTemplateEditor.h"
#include "documents/widgets/templates/SpellingHighlighter.h"
#include "documents/widgets/templates/TemplatePageView.h"
#include "documents/widgets/templates/TemplateRuler.h"
#include "foundation/richtext/PageSetup.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/settings/Defaults.h"

#include <QComboBox>
#include <QPageLayout>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

PageSetup letter(qreal margin)
{
    return PageSetup(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(margin, margin, margin, margin), QPageLayout::Point));
}

// The misspelt stretches the highlighter marks in the block, as "start+length".
QStringList marks(const QTextBlock &block)
{
    QStringList found;
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            found.append(u"%1+%2"_s.arg(range.start).arg(range.length));
    return found;
}

} // namespace

// The rich-text template editor: the text's pages follow typing, the page set-up and the
// stored scale, the ruler changes the paragraph, spelling is marked as typed, and the RTF it
// writes is laid out by LibreOffice as the editor prints it.
class TestRTFTemplateEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Defaults::standard().removeObjectForKey(ScalingScrollView::ScaleFactorKey);
        m_editor = std::make_unique<RTFTemplateEditor>();
        m_editor->setPrintInfo(letter(72));
        m_editor->resize(760, 700);
        m_editor->show();
        m_editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
        m_editor->focusText();
    }

    void cleanup()
    {
        m_editor.reset();
        Defaults::standard().removeObjectForKey(ScalingScrollView::ScaleFactorKey);
    }

    // Letter with margins of 72 points: the text area of the second page starts a paper's
    // height lower, and the view of three pages is three papers high.
    void pageGeometry()
    {
        const TemplatePageView &pages = *m_editor->pageView();
        QCOMPARE(pages.documentRectForPageNumber(0), QRectF(72, 72, 468, 648));
        QCOMPARE(pages.documentRectForPageNumber(1), QRectF(72, 864, 468, 648));
        QCOMPARE(pages.pageRectForPageNumber(2), QRectF(0, 1584, 612, 792));
    }

    // Pages come as typed text fills the last one and go when it no longer reaches them;
    // an empty text has one page.
    void pagesFollowTyping()
    {
        TemplatePageView &pages = *m_editor->pageView();
        QSignalSpy changed(&pages, &TemplatePageView::numberOfPagesChanged);
        QCOMPARE(m_editor->numberOfPages(), 1);
        int lines = 0;
        while (m_editor->numberOfPages() < 2 && lines < 200) {
            QTest::keyClicks(&pages, u"A line of the template"_s);
            QTest::keyClick(&pages, Qt::Key_Return);
            ++lines;
        }
        QCOMPARE(m_editor->numberOfPages(), 2);
        QVERIFY2(lines > 20, qPrintable(QString::number(lines)));
        QCOMPARE(changed.last().first().toInt(), 2);
        QCOMPARE(pages.height(), qRound(2 * 792 * m_editor->scaleFactor()) + 1);
        grabLightAndDark(*m_editor, u"rtfeditor-two-pages"_s);

        // The last lines deleted: the second page goes.
        for (int line = 0; line < 3; ++line) {
            QTest::keyClick(&pages, Qt::Key_Up, Qt::ShiftModifier);
        }
        QTest::keyClick(&pages, Qt::Key_Backspace);
        QCOMPARE(m_editor->numberOfPages(), 1);
        QCOMPARE(changed.last().first().toInt(), 1);

        m_editor->setRTFData({});
        QCOMPARE(m_editor->numberOfPages(), 1);
        QVERIFY(m_editor->document()->isEmpty());
        QVERIFY(!m_editor->document()->isUndoAvailable());
    }

    // Margins change where the text runs; the page set-up goes into the RTF.
    void printAttributes()
    {
        m_editor->setPrintAttributes(QVariantMap{{u"LeftMargin"_s, 36.0}, {u"RightMargin"_s, 54.0}, {u"TopMargin"_s, 18.0}, {u"BottomMargin"_s, 90.0}});
        QCOMPARE(m_editor->pageView()->documentRectForPageNumber(0), QRectF(36, 18, 522, 684));
        m_editor->addText(u"Margins"_s);
        QTextDocument read;
        RtfReader reader;
        QVERIFY(reader.read(m_editor->RTFData(), &read));
        QCOMPARE(reader.pageSettings().pageLayout().margins(QPageLayout::Point), QMarginsF(36, 18, 54, 90));
        m_editor->setPrintAttributes(std::nullopt);
        QCOMPARE(m_editor->printInfo(), PageSetup());
    }

    // The scale last chosen in any scale menu; 0.6 is shown as 75 %.
    void storedScale_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QString>("shown");

        QTest::newRow("none") << QVariant() << 1.0 << u"100%"_s;
        QTest::newRow("0.6") << QVariant(0.6) << 0.75 << u"75%"_s;
        QTest::newRow("2") << QVariant(2.0) << 2.0 << u"200%"_s;
        QTest::newRow("damaged") << QVariant(u"large"_s) << 1.0 << u"100%"_s;
    }

    void storedScale()
    {
        QFETCH(QVariant, stored);
        QFETCH(qreal, scale);
        QFETCH(QString, shown);

        if (stored.isValid())
            Defaults::standard().setValue(ScalingScrollView::ScaleFactorKey, stored);
        RTFTemplateEditor editor;
        editor.setPrintInfo(letter(72));
        QCOMPARE(editor.scaleFactor(), scale);
        QCOMPARE(editor.scrollView()->scalePopUpButton()->currentText(), shown);
        QCOMPARE(editor.pageView()->width(), qRound(612 * scale) + 1);
    }

    // Dragging the ruler's markers indents the paragraph; a click adds a tab stop.
    void rulerChangesTheParagraph()
    {
        m_editor->addText(u"Indented paragraph"_s);
        TemplateRuler &ruler = *m_editor->ruler();
        const int bottom = ruler.height() - 4;
        QTest::mousePress(&ruler, Qt::LeftButton, {}, QPoint(qRound(ruler.xOf(0)), bottom));
        QTest::mouseMove(&ruler, QPoint(qRound(ruler.xOf(36)), bottom));
        QTest::mouseRelease(&ruler, Qt::LeftButton, {}, QPoint(qRound(ruler.xOf(36)), bottom));
        const QTextBlockFormat indented = m_editor->document()->firstBlock().blockFormat();
        QVERIFY2(std::abs(indented.leftMargin() - 36) < 2, qPrintable(QString::number(indented.leftMargin())));
        QVERIFY2(std::abs(indented.leftMargin() + indented.textIndent()) < 2, "the first line keeps its place");

        QTest::mouseClick(&ruler, Qt::LeftButton, {}, QPoint(qRound(ruler.xOf(144)), bottom));
        const QList<QTextOption::Tab> tabs = m_editor->document()->firstBlock().blockFormat().tabPositions();
        QCOMPARE(tabs.size(), 1);
        QVERIFY(std::abs(tabs.first().position - 144) < 2);
        grabLightAndDark(*m_editor, u"rtfeditor-ruler"_s);
    }

    // Misspelt words are marked as typed; tags, numbers and known words are not.
    void spellingAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("marked");

        QTest::newRow("known words") << u"Thank you for your business"_s << QStringList();
        QTest::newRow("one misspelt") << u"Thank yuo"_s << QStringList{u"6+3"_s};
        QTest::newRow("tags and numbers") << u"<CLIENT NAME> owes 120 dollars"_s << QStringList();
        QTest::newRow("two misspelt") << u"Paymnet due in fourteeen days"_s << QStringList{u"0+7"_s, u"15+9"_s};
    }

    void spellingAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, marked);

        if (!m_editor->spelling()->hasDictionary())
            QSKIP("no hunspell dictionary of American English (scripts/setup.sh installs hunspell-en-us)");
        QTest::keyClicks(m_editor->pageView(), typed);
        QCOMPARE(marks(m_editor->document()->firstBlock()), marked);
        // The marks are drawn, never stored.
        QVERIFY(!m_editor->RTFData().contains("\\ul"));
    }

    // Without a dictionary nothing is marked.
    void spellingWithoutDictionary()
    {
        const QTemporaryDir empty;
        QTextDocument text(u"Paymnet"_s);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"No spelling dictionary"_s));
        const SpellingHighlighter spelling(&text, empty.path());
        QVERIFY(!spelling.hasDictionary());
        QVERIFY(marks(text.firstBlock()).isEmpty());
    }

    // LibreOffice reads the RTF the editor writes and lays it out as the editor prints it:
    // the same paragraphs on the same page at the same places, the indent kept.
    void readBackByLibreOffice()
    {
        QTextCursor cursor(m_editor->document());
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setFontPointSize(14);
        bold.setFontFamilies({u"DejaVu Sans"_s});
        cursor.insertText(u"Invoice"_s, bold);
        QTextBlockFormat indented;
        indented.setLeftMargin(72);
        cursor.insertBlock(indented);
        QTextCharFormat plain;
        plain.setFontPointSize(11);
        plain.setFontFamilies({u"DejaVu Sans"_s});
        cursor.insertText(u"Indented terms"_s, plain);
        cursor.insertBlock(QTextBlockFormat());
        cursor.insertText(u"Payable within fourteen days"_s, plain);

        const QByteArray ours = m_editor->PDFData();
        QCOMPARE(PdfTools::pageCount(ours), 1);
        const QTemporaryDir dir;
        const QString rtf = PdfTools::write(dir, u"template.rtf"_s, m_editor->RTFData());
        const PdfTools::Result office = PdfTools::run(
            u"soffice"_s,
            {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s, u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, dir.path(), rtf});
        QVERIFY2(office.exitCode == 0, office.output.constData());
        QFile converted(dir.filePath(u"template.pdf"_s));
        QVERIFY(converted.open(QIODevice::ReadOnly));
        const QByteArray theirs = converted.readAll();
        PdfTools::keep(theirs, u"libreoffice"_s);

        const auto place = [](const QByteArray &pdf, const QString &word) {
            for (const PdfTools::Word &each : PdfTools::words(pdf))
                if (each.text == word)
                    return each.box;
            return QRectF();
        };
        for (const QString &word : {u"Invoice"_s, u"Payable"_s}) {
            const QRectF mine = place(ours, word);
            const QRectF officeBox = place(theirs, word);
            QVERIFY2(mine.isValid() && officeBox.isValid(), qPrintable(word));
            QVERIFY2(std::abs(mine.left() - officeBox.left()) < 3, qPrintable(u"%1: %2 and %3"_s.arg(word).arg(mine.left()).arg(officeBox.left())));
            QVERIFY2(std::abs(mine.top() - officeBox.top()) < 6, qPrintable(u"%1: %2 and %3"_s.arg(word).arg(mine.top()).arg(officeBox.top())));
        }
        // The indent as LibreOffice reads it: the page's margin and the paragraph's.
        QVERIFY(std::abs(place(theirs, u"Indented"_s).left() - 144) < 3);
    }

private:
    std::unique_ptr<RTFTemplateEditor> m_editor;
};

QTEST_MAIN(TestRTFTemplateEditor)
#include "tst_rtftemplateeditor.moc"
