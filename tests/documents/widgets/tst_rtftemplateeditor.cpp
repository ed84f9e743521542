/*
 * Drives a live RTF template editor through keys, mouse, clipboard and modal dialogs, then checks
 * its document, its page view and the RTF and PDF it produces. A fresh editor on Letter paper with
 * 72 point margins is made before each test function and each data row, and the stored scale is
 * cleared around it because that setting is shared and outlives an editor. Chosen formats, margins
 * and pictures are proved by reading the editor's RTF into a second document. The last test goes
 * further and compares word positions in the editor's own PDF with those in the PDF LibreOffice
 * makes from the same RTF.
 */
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

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPageLayout>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Letter is 612 x 792 points, so a margin of 72 leaves a text area of 468 x 648. The numbers
// expected in the tests below are worked out from these.
PageSetup letter(qreal margin)
{
    return PageSetup(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(margin, margin, margin, margin), QPageLayout::Point));
}

// The misspelt stretches the highlighter marks in the block, as "start+length".
QStringList marks(const QTextBlock &block)
{
    // The marks are read from the layout's extra formats, where a syntax highlighter puts them,
    // not from the character formats of the document. Text underlined by the user would not show
    // up here.
    QStringList found;
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            found.append(u"%1+%2"_s.arg(range.start).arg(range.length));
    return found;
}

// Acts on the first modal dialog of the kind once it runs; the act sees it, or null after
// the deadline.
template<typename Dialog>
void answerWhenShown(std::function<void(Dialog *)> act)
{
    // Call this before the code that opens the dialog: that call blocks in its own event loop, and
    // the timer fires inside it. The timer has no parent and deletes itself once it has acted.
    auto *poll = new QTimer;
    poll->setInterval(10);
    auto deadline = std::make_shared<QDeadlineTimer>(20'000);
    QObject::connect(poll, &QTimer::timeout, [poll, act, deadline] {
        // A modal widget of another kind gives null here, just like no dialog at all, so polling
        // goes on until the deadline of 20 seconds.
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog && !deadline->hasExpired())
            return;
        // Stopped before the act runs, because the act types, clicks and may process events for
        // longer than the 10 ms interval; a timer still running could then start the act a second
        // time.
        poll->stop();
        poll->deleteLater();
        act(dialog);
    });
    poll->start();
}

void press(QDialog &dialog, QDialogButtonBox::StandardButton which)
{
    // Finds the button by its standard role and not by its label, so the language of the dialog
    // does not matter. A failing QVERIFY here marks the test as failed but returns only from this
    // helper.
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons && buttons->button(which));
    buttons->button(which)->click();
}

// The pictures in the text, as their sizes in points.
QList<QSizeF> pictureSizes(const QTextDocument &document)
{
    // An inline picture is a character whose format is an image format, so walking the fragments
    // of every block finds it. The size is the one written in that format, not the pixel size of
    // the image.
    QList<QSizeF> sizes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const QTextCharFormat format = it.fragment().charFormat(); format.isImageFormat())
                sizes.append(QSizeF(format.toImageFormat().width(), format.toImageFormat().height()));
    return sizes;
}

// Always 144 x 72 pixels, so only the resolution decides the size in points: pixels * 72 / dpi. At
// 144 dpi that is 72 x 36 points, at 72 dpi 144 x 72.
QImage pictureAt(int dotsPerInch)
{
    QImage image(144, 72, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    // QImage keeps whole dots per metre, so the resolution is slightly rounded: 144 / 0.0254 =
    // 5669.29 becomes 5669, which reads back as 143.99 dpi. Size checks therefore need a
    // tolerance.
    image.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
    return image;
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
        // Must come before the editor is built, since a new editor starts at the stored scale.
        Defaults::standard().removeObjectForKey(ScalingScrollView::ScaleFactorKey);
        m_editor = std::make_unique<RTFTemplateEditor>();
        m_editor->setPrintInfo(letter(72));
        m_editor->resize(760, 700);
        m_editor->show();
        m_editor->activateWindow();
        // A widget has the keyboard focus only in an active window, so the text is focused after
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
        m_editor->focusText();
    }

    void cleanup()
    {
        // The editor goes before the key is removed, so that a scale stored at any time in its
        // life is cleared too.
        m_editor.reset();
        Defaults::standard().removeObjectForKey(ScalingScrollView::ScaleFactorKey);
    }

    // Letter with margins of 72 points: the text area of the second page starts a paper's
    // height lower, and the view of three pages is three papers high.
    void pageGeometry()
    {
        // The text is empty and has a single page, yet pages 1 and 2 are asked for: the rectangles
        // follow from the page number and the page set-up alone, in unscaled points. The second
        // text area starts at 792 + 72 = 864, the third paper at 2 * 792 = 1584.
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
        // The limit of 200 lines ends the loop if a second page never comes; the comparison after
        // it then fails instead of the test hanging.
        while (m_editor->numberOfPages() < 2 && lines < 200) {
            QTest::keyClicks(&pages, u"A line of the template"_s);
            QTest::keyClick(&pages, Qt::Key_Return);
            ++lines;
        }
        QCOMPARE(m_editor->numberOfPages(), 2);
        // Guards against a page break that comes far too early: 648 points of text height must
        // hold more than 20 lines of ordinary text.
        QVERIFY2(lines > 20, qPrintable(QString::number(lines)));
        QCOMPARE(changed.last().first().toInt(), 2);
        // The view's height is the scaled height of all papers plus one pixel; at scale 1 two
        // pages give 1585.
        QCOMPARE(pages.height(), qRound(2 * 792 * m_editor->scaleFactor()) + 1);
        grabLightAndDark(*m_editor, u"rtfeditor-two-pages"_s);

        // The last lines deleted: the second page goes.
        for (int line = 0; line < 3; ++line) {
            // Typing stopped as soon as the second page appeared, so only the end of the text lies
            // on it, and selecting three lines upwards is enough to bring the text back to one
            // page.
            QTest::keyClick(&pages, Qt::Key_Up, Qt::ShiftModifier);
        }
        QTest::keyClick(&pages, Qt::Key_Backspace);
        QCOMPARE(m_editor->numberOfPages(), 1);
        QCOMPARE(changed.last().first().toInt(), 1);

        // Empty data must leave a usable empty document with one page, and loading must not be
        // something the user can undo.
        m_editor->setRTFData({});
        QCOMPARE(m_editor->numberOfPages(), 1);
        QVERIFY(m_editor->document()->isEmpty());
        QVERIFY(!m_editor->document()->isUndoAvailable());
    }

    // Margins change where the text runs; the page set-up goes into the RTF.
    void printAttributes()
    {
        // The four margins differ so that a mix-up of sides shows: the text width is 612 - 36 - 54
        // = 522 and its height 792 - 18 - 90 = 684.
        m_editor->setPrintAttributes(QVariantMap{{u"LeftMargin"_s, 36.0}, {u"RightMargin"_s, 54.0}, {u"TopMargin"_s, 18.0}, {u"BottomMargin"_s, 90.0}});
        QCOMPARE(m_editor->pageView()->documentRectForPageNumber(0), QRectF(36, 18, 522, 684));
        m_editor->addText(u"Margins"_s);
        QTextDocument read;
        RtfReader reader;
        QVERIFY(reader.read(m_editor->RTFData(), &read));
        // QMarginsF takes left, top, right, bottom, hence the order 36, 18, 54, 90.
        QCOMPARE(reader.pageSettings().pageLayout().margins(QPageLayout::Point), QMarginsF(36, 18, 54, 90));
        // No attributes at all means the default page set-up, not the one set before.
        m_editor->setPrintAttributes(std::nullopt);
        QCOMPARE(m_editor->printInfo(), PageSetup());
    }

    // The scale last chosen in any scale menu; 0.6 is shown as 75 %.
    void storedScale_data()
    {
        // A QVariant column lets a row hold nothing (an invalid variant), a number or a value of
        // the wrong type.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QString>("shown");

        QTest::newRow("none") << QVariant() << 1.0 << u"100%"_s;
        QTest::newRow("0.6") << QVariant(0.6) << 0.75 << u"75%"_s;
        QTest::newRow("2") << QVariant(2.0) << 2.0 << u"200%"_s;
        // A stored value that is not a number must not break the editor; it falls back to 100 %.
        QTest::newRow("damaged") << QVariant(u"large"_s) << 1.0 << u"100%"_s;
    }

    void storedScale()
    {
        QFETCH(QVariant, stored);
        QFETCH(qreal, scale);
        QFETCH(QString, shown);

        // For the invalid variant the key stays absent, as init() left it.
        if (stored.isValid())
            Defaults::standard().setValue(ScalingScrollView::ScaleFactorKey, stored);
        // A second editor is needed because m_editor was built in init(), before the value was
        // stored. It is never shown: scale, menu text and view width must be right straight after
        // construction.
        RTFTemplateEditor editor;
        editor.setPrintInfo(letter(72));
        QCOMPARE(editor.scaleFactor(), scale);
        QCOMPARE(editor.scrollView()->scalePopUpButton()->currentText(), shown);
        // With the stored 0.6 the scale is 0.75, so the width is 612 * 0.75 + 1 = 460 pixels.
        QCOMPARE(editor.pageView()->width(), qRound(612 * scale) + 1);
    }

    // Dragging the ruler's markers indents the paragraph; a click adds a tab stop.
    void rulerChangesTheParagraph()
    {
        m_editor->addText(u"Indented paragraph"_s);
        TemplateRuler &ruler = *m_editor->ruler();
        const int bottom = ruler.height() - 4;
        // xOf() turns a position in points into the ruler's x coordinate. The paragraph has no
        // indent yet, so its marker is grabbed at 0, near the ruler's lower edge.
        QTest::mousePress(&ruler, Qt::LeftButton, {}, QPoint(qRound(ruler.xOf(0)), bottom));
        QTest::mouseMove(&ruler, QPoint(qRound(ruler.xOf(36)), bottom));
        QTest::mouseRelease(&ruler, Qt::LeftButton, {}, QPoint(qRound(ruler.xOf(36)), bottom));
        const QTextBlockFormat indented = m_editor->document()->firstBlock().blockFormat();
        // Mouse positions are whole pixels, so the indent lands near 36 points and not exactly on
        // it.
        QVERIFY2(std::abs(indented.leftMargin() - 36) < 2, qPrintable(QString::number(indented.leftMargin())));
        // The drag moves the left margin but not the first line: a margin of 36 goes with a text
        // indent of -36, and their sum stays about 0.
        QVERIFY2(std::abs(indented.leftMargin() + indented.textIndent()) < 2, "the first line keeps its place");

        // The position 144 is well clear of the marker now at 36, so the click meets empty ruler
        // and adds a tab stop instead of grabbing the marker.
        QTest::mouseClick(&ruler, Qt::LeftButton, {}, QPoint(qRound(ruler.xOf(144)), bottom));
        // Read again from the document, because the block format fetched earlier is a copy from
        // before the click.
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
        // The misspelt word ends the text with no space after it, and it is marked all the same.
        QTest::newRow("one misspelt") << u"Thank yuo"_s << QStringList{u"6+3"_s};
        QTest::newRow("tags and numbers") << u"<CLIENT NAME> owes 120 dollars"_s << QStringList();
        QTest::newRow("two misspelt") << u"Paymnet due in fourteeen days"_s << QStringList{u"0+7"_s, u"15+9"_s};
    }

    void spellingAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, marked);

        // Without a dictionary nothing is marked, so the rows that expect no marks would pass
        // without testing anything and the others would fail.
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
        // Must precede the constructor that logs the message. Qt Test also fails the test if an
        // expected message never comes, so this checks that the missing dictionary is reported.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"No spelling dictionary"_s));
        const SpellingHighlighter spelling(&text, empty.path());
        QVERIFY(!spelling.hasDictionary());
        QVERIFY(marks(text.firstBlock()).isEmpty());
    }

    // The font and colour dialogs, answered in the dialogs themselves, change the selected
    // text; cancelled, they leave it as it was.
    void fontAndColourDialogs_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void fontAndColourDialogs()
    {
        QFETCH(bool, accept);
        m_editor->addText(u"Total due"_s);
        TemplateTextItem &text = *m_editor->pageView()->textItem();
        // A cursor made here is separate from the one the user sees, so it is handed to the text
        // item, whose selection the dialogs change. The selection is not set again and serves both
        // dialogs.
        QTextCursor all(m_editor->document());
        all.select(QTextCursor::Document);
        text.setTextCursor(all);
        const auto formatOfWord = [this] {
            QTextCursor word(m_editor->document());
            // charFormat() gives the format of the character before the position, so 3 reads from
            // inside the first word, away from its edges.
            word.setPosition(3);
            return word.charFormat();
        };
        const QTextCharFormat before = formatOfWord();

        bool asked = false;
        // Set up first, because chooseFont() returns only when the dialog has been closed.
        answerWhenShown<QFontDialog>([&](QFontDialog *dialog) {
            if (!dialog)
                return;
            asked = true;
            // The font is set in the cancelled row too, so that there is a choice for the cancel
            // to discard.
            dialog->setCurrentFont(QFont(u"DejaVu Serif"_s, 18));
            if (accept)
                grabLightAndDark(*dialog, u"rtfeditor-font-dialog"_s);
            press(*dialog, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        m_editor->chooseFont();
        QVERIFY(asked);
        QCOMPARE(formatOfWord().fontPointSize(), accept ? 18.0 : before.fontPointSize());
        // Comparing with accept covers both rows: the family must be there after Ok and must be
        // absent after Cancel.
        QCOMPARE(formatOfWord().fontFamilies().toStringList().contains(u"DejaVu Serif"_s), accept);

        asked = false;
        answerWhenShown<QColorDialog>([&](QColorDialog *dialog) {
            if (!dialog)
                return;
            asked = true;
            // The colour typed as the user types it, in the dialog's field of hex colours.
            const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
            // The dialog also has number fields, so the hex field is recognised by its text
            // starting with #.
            const auto hex = std::find_if(fields.cbegin(), fields.cend(), [](const QLineEdit *field) { return field->text().startsWith(u'#'); });
            QVERIFY(hex != fields.cend());
            (*hex)->selectAll();
            QTest::keyClicks(*hex, u"#b22222"_s);
            // Tab leaves the field, which ends the editing before the button is pressed.
            QTest::keyClick(*hex, Qt::Key_Tab);
            if (accept)
                grabLightAndDark(*dialog, u"rtfeditor-colour-dialog"_s);
            press(*dialog, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        m_editor->chooseColor();
        QVERIFY(asked);
        QCOMPARE(formatOfWord().foreground().color() == QColor(0xb2, 0x22, 0x22), accept);

        // What was chosen goes into the RTF.
        QTextDocument read;
        QVERIFY(RtfReader().read(m_editor->RTFData(), &read));
        QTextCursor readWord(&read);
        readWord.setPosition(3);
        QCOMPARE(readWord.charFormat().foreground().color() == QColor(0xb2, 0x22, 0x22), accept);
        QCOMPARE(readWord.charFormat().fontPointSize() == 18.0, accept);
    }

    // A picture pasted from the clipboard, as image data or as an image file, stands in the
    // text at its size in points and goes into the RTF.
    void pastedImages_data()
    {
        QTest::addColumn<bool>("asFile");
        QTest::addColumn<int>("dotsPerInch");
        QTest::addColumn<QSizeF>("points");
        QTest::newRow("image data at 144 dpi") << false << 144 << QSizeF(72, 36);
        QTest::newRow("image data at 72 dpi") << false << 72 << QSizeF(144, 72);
        QTest::newRow("image file at 144 dpi") << true << 144 << QSizeF(72, 36);
    }

    void pastedImages()
    {
        QFETCH(bool, asFile);
        QFETCH(int, dotsPerInch);
        QFETCH(QSizeF, points);
        const QTemporaryDir dir;
        // The clipboard takes ownership of the data, so it is not deleted here.
        auto *data = new QMimeData;
        if (asFile) {
            const QString path = dir.filePath(u"logo.png"_s);
            // PNG stores the resolution along with the pixels, so the size in points survives the
            // file.
            QVERIFY(pictureAt(dotsPerInch).save(path));
            data->setUrls({QUrl::fromLocalFile(path)});
        } else {
            data->setImageData(pictureAt(dotsPerInch));
        }
        QGuiApplication::clipboard()->setMimeData(data);
        m_editor->addText(u"Logo: "_s);
        m_editor->focusText();
        QTest::keyClick(m_editor->pageView(), Qt::Key_V, Qt::ControlModifier);
        const QList<QSizeF> sizes = pictureSizes(*m_editor->document());
        QCOMPARE(sizes.size(), 1);
        QVERIFY2(std::abs(sizes.first().width() - points.width()) < 0.5 && std::abs(sizes.first().height() - points.height()) < 0.5,
                 qPrintable(u"%1 x %2"_s.arg(sizes.first().width()).arg(sizes.first().height())));
        QVERIFY(m_editor->document()->isUndoAvailable());
        grabLightAndDark(*m_editor, u"rtfeditor-pasted-image"_s);

        QTextDocument read;
        QVERIFY(RtfReader().read(m_editor->RTFData(), &read));
        QCOMPARE(pictureSizes(read).size(), 1);
        // The tolerance is wider than before the round trip, as RTF writes its measures as whole
        // numbers.
        QVERIFY(std::abs(pictureSizes(read).first().width() - points.width()) < 1);
        // The clipboard outlives this test. Cleared, it does not hand the picture to a later test,
        // nor a link to a file that goes with the temporary folder.
        QGuiApplication::clipboard()->clear();
    }

    // LibreOffice reads the RTF the editor writes and lays it out as the editor prints it:
    // the same paragraphs on the same page at the same places, the indents kept.
    void readBackByLibreOffice_data()
    {
        QTest::addColumn<qreal>("left");
        QTest::addColumn<qreal>("firstLine");
        QTest::addColumn<qreal>("right");
        QTest::addColumn<qreal>("spaceBefore");
        // Where the indented paragraph's first word begins, or for one set right where its
        // last word ends, in points from the page's left edge.
        QTest::addColumn<qreal>("edge");
        // The edge is the page margin plus the indents: 72 + 72 = 144 here, 72 + 72 + 36 = 180
        // with both, 72 + 72 - 36 = 108 for the hanging line. For the right indent it is measured
        // from the other side: 612 - 72 - 72 = 468.
        QTest::newRow("left indent") << 72.0 << 0.0 << 0.0 << 0.0 << 144.0;
        QTest::newRow("first line indent") << 0.0 << 36.0 << 0.0 << 0.0 << 108.0;
        QTest::newRow("both indents") << 72.0 << 36.0 << 0.0 << 0.0 << 180.0;
        QTest::newRow("hanging first line") << 72.0 << -36.0 << 0.0 << 0.0 << 108.0;
        QTest::newRow("right indent, set right") << 0.0 << 0.0 << 72.0 << 0.0 << 468.0;
        QTest::newRow("space before") << 36.0 << 0.0 << 0.0 << 24.0 << 108.0;
    }

    void readBackByLibreOffice()
    {
        QFETCH(qreal, left);
        QFETCH(qreal, firstLine);
        QFETCH(qreal, right);
        QFETCH(qreal, spaceBefore);
        QFETCH(qreal, edge);
        QTextCursor cursor(m_editor->document());
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setFontPointSize(14);
        bold.setFontFamilies({u"DejaVu Sans"_s});
        cursor.insertText(u"Invoice"_s, bold);
        QTextBlockFormat indented;
        indented.setLeftMargin(left);
        indented.setTextIndent(firstLine);
        indented.setRightMargin(right);
        indented.setTopMargin(spaceBefore);
        // A short line set left never reaches the right indent, so the indent shows only if the
        // paragraph is set right.
        const bool setRight = right > 0;
        if (setRight)
            indented.setAlignment(Qt::AlignRight);
        cursor.insertBlock(indented);
        QTextCharFormat plain;
        plain.setFontPointSize(11);
        plain.setFontFamilies({u"DejaVu Sans"_s});
        cursor.insertText(u"Indented terms"_s, plain);
        // The explicit default format ends the indents; without it the new paragraph would take
        // over those of the one before.
        cursor.insertBlock(QTextBlockFormat());
        cursor.insertText(u"Payable within fourteen days"_s, plain);

        const QByteArray ours = m_editor->PDFData();
        // With a single page, positions can be compared without regard to page numbers.
        QCOMPARE(PdfTools::pageCount(ours), 1);
        PdfTools::keep(ours, u"editor"_s);
        const QTemporaryDir dir;
        const QString rtf = PdfTools::write(dir, u"template.rtf"_s, m_editor->RTFData());
        // A profile of its own inside the temporary folder keeps the run apart from a LibreOffice
        // already open and from the user's settings. The output takes the base name of the input,
        // hence template.pdf below.
        const PdfTools::Result office = PdfTools::run(
            u"soffice"_s,
            {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s, u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, dir.path(), rtf});
        QVERIFY2(office.exitCode == 0, office.output.constData());
        QFile converted(dir.filePath(u"template.pdf"_s));
        QVERIFY(converted.open(QIODevice::ReadOnly));
        const QByteArray theirs = converted.readAll();
        PdfTools::keep(theirs, u"libreoffice"_s);

        // Gives the first exact match, or a null rectangle, which counts as invalid, if the word
        // is missing. That is enough because each word looked up occurs once in the text.
        const auto place = [](const QByteArray &pdf, const QString &word) {
            for (const PdfTools::Word &each : PdfTools::words(pdf))
                if (each.text == word)
                    return each.box;
            return QRectF();
        };
        // The indented paragraph's edge where its indents put it, in both.
        const QString edgeWord = setRight ? u"terms"_s : u"Indented"_s;
        // Both PDFs are first held against the computed edge; otherwise the same mistake in both
        // would pass the comparison with each other further down. The tolerance of 3 points is far
        // below the smallest indent of 36.
        for (const auto &[reader, pdf] : {std::pair{u"editor"_s, ours}, std::pair{u"LibreOffice"_s, theirs}}) {
            const QRectF box = place(pdf, edgeWord);
            QVERIFY2(box.isValid(), qPrintable(reader));
            const qreal at = setRight ? box.right() : box.left();
            QVERIFY2(std::abs(at - edge) < 3, qPrintable(u"%1: %2 at %3, not %4"_s.arg(reader, edgeWord).arg(at).arg(edge)));
        }
        for (const QString &word : {u"Invoice"_s, u"Indented"_s, u"terms"_s, u"Payable"_s}) {
            const QRectF mine = place(ours, word);
            const QRectF officeBox = place(theirs, word);
            QVERIFY2(mine.isValid() && officeBox.isValid(), qPrintable(word));
            QVERIFY2(std::abs(mine.left() - officeBox.left()) < 3, qPrintable(u"%1: %2 and %3"_s.arg(word).arg(mine.left()).arg(officeBox.left())));
            // Vertical places may differ by up to 6 points, still well below the 24 points of the
            // row with space before, so losing that space would be noticed.
            QVERIFY2(std::abs(mine.top() - officeBox.top()) < 6, qPrintable(u"%1: %2 and %3"_s.arg(word).arg(mine.top()).arg(officeBox.top())));
        }
    }

private:
    // Replaced by init() and destroyed by cleanup(), so no text, undo history or selection passes
    // from one data row to the next.
    std::unique_ptr<RTFTemplateEditor> m_editor;
};

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestRTFTemplateEditor)
#include "tst_rtftemplateeditor.moc"
