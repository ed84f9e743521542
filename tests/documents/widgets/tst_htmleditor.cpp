/*
 * Drives an HTMLEditorController through its text view, its actions and its exports, and checks
 * what comes out. Expected colours are written as probes such as "td=identifier": checkProbes
 * splits a probe, finds the text in the editor's string and asks elementAt about each character,
 * which reads the formats in the text layout and compares them with the highlighter's current
 * colours. typeAt sends key events to the view, so edits pass through its key handling. Qt Test
 * runs a slot once for each row made by the slot of the same name ending in _data. Colours stored
 * in the standard Defaults outlive an editor, so cleanup removes them between runs.
 */
#include "PdfTestSupport.h"
#include "ShellTestSupport.h"
#include "documents/widgets/templates/HTMLEditorController.h"
#include "documents/widgets/templates/HTMLSyntaxHighlighter.h"
#include "foundation/richtext/PageSetup.h"
#include "foundation/settings/Defaults.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Element = HTMLSyntaxHighlighter::Element;

const QMap<QString, Element> &elementNames()
{
    // One static map, returned by reference: elementAt takes cbegin() and cend() from two separate
    // calls, and these must belong to the same container.
    static const QMap<QString, Element> names{{u"identifier"_s, Element::Identifier},
                                              {u"string"_s, Element::String},
                                              {u"directive"_s, Element::Preprocessor},
                                              {u"tag"_s, Element::Tag},
                                              {u"comment"_s, Element::Comment}};
    return names;
}

// What colours the character at `position`: the element's name, "plain", or what is wrong.
QString elementAt(const QTextDocument &document, const HTMLSyntaxHighlighter &highlighter, int position)
{
    // Format ranges count from the start of their block, so the document position is first turned
    // into an offset within its line.
    const QTextBlock block = document.findBlock(position);
    const int inBlock = position - block.position();
    QTextCharFormat format;
    // The loop does not stop at a match: where ranges overlap, the last one in the list decides.
    // With no match the format stays empty and the character counts as plain.
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (inBlock >= range.start && inBlock < range.start + range.length)
            format = range.format;
    }
    if (!format.hasProperty(HTMLSyntaxHighlighter::ColoringModeProperty))
        return u"plain"_s;
    const QString mode = format.stringProperty(HTMLSyntaxHighlighter::ColoringModeProperty);
    for (auto it = elementNames().cbegin(); it != elementNames().cend(); ++it) {
        // Both the mode and the foreground must match. A character that kept the right mode but an
        // outdated colour, say after a change of palette, falls through to the "mode … in …" text
        // and so fails its probe with both values in the message.
        if (mode == HTMLSyntaxHighlighter::modeName(it.value()) && format.foreground().color() == highlighter.color(it.value()))
            return it.key();
    }
    return u"mode %1 in %2"_s.arg(mode, format.foreground().color().name(QColor::HexArgb));
}

// Each probe "text=element": every character of the text's first occurrence is coloured so.
void checkProbes(const HTMLEditorController &editor, const QStringList &probes)
{
    const QString source = editor.string();
    for (const QString &probe : probes) {
        // Split at the last equals sign, because the text may hold some itself: "<table
        // border=1>=tag" gives the text "<table border=1>" and the element "tag".
        const qsizetype split = probe.lastIndexOf(u'=');
        const QString text = probe.left(split);
        const QString expected = probe.mid(split + 1);
        // An index in the string serves as a document position below. That holds because string()
        // gives a line break as one character, just as the document counts it.
        const qsizetype at = source.indexOf(text);
        // A probe whose text is absent fails here and does not pass unchecked. The macro returns
        // from this helper only; the calling test goes on with its next statement.
        QVERIFY2(at >= 0, qPrintable(u"\"%1\" is not in the text"_s.arg(text)));
        for (qsizetype i = at; i < at + text.size(); ++i) {
            const QString found = elementAt(*editor.textView()->document(), *editor.highlighter(), int(i));
            QVERIFY2(found == expected, qPrintable(u"\"%1\" at %2 (%3): %4, not %5"_s.arg(text).arg(i).arg(source.at(i)).arg(found, expected)));
        }
    }
}

// Puts the cursor at `position` and types: "\b" is Backspace, "\n" Return.
void typeAt(HTMLEditorController &editor, int position, const QString &keys)
{
    QPlainTextEdit *view = editor.textView();
    QTextCursor cursor = view->textCursor();
    // Setting the position also drops a selection, so the first key inserts or deletes at this
    // place and replaces nothing.
    cursor.setPosition(position);
    view->setTextCursor(cursor);
    // Keys go out one by one, which makes each an edit of its own; typing() relies on this when it
    // counts the change signals.
    for (const QChar key : keys) {
        if (key == u'\b')
            QTest::keyClick(view, Qt::Key_Backspace);
        else if (key == u'\n')
            QTest::keyClick(view, Qt::Key_Return);
        else
            QTest::keyClicks(view, QString(key));
    }
}

// Gives the path of the written file, or an empty string when opening or writing fails. The file
// is flushed and closed as the local QFile goes out of scope, so the caller can read it at once.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

// A resource that can't be opened gives empty bytes, which damagedResources_data() checks for
// before it builds its rows.
QByteArray resourceBytes(const QString &name)
{
    QFile file(u":/syntax/"_s + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The HTML source editor: colouring at positions, while typing and deferred, the colours
// in both palettes and from the user's defaults, damaged resources, indentation kept on
// Return, going to a line or a character, and the source as text and as a PDF.
class TestHTMLEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fixed default locale keeps the results independent of the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Qt Test calls this after each row, also after a failed one, so a colour stored by
    // storedColors() can't reach the next row. Only the light keys are removed, as no test here
    // stores a dark one.
    void cleanup()
    {
        for (const Element element : elementNames())
            Defaults::standard().removeObjectForKey(HTMLSyntaxHighlighter::colorKey(element, false));
    }

    void colouring_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("probes");
        // Matching ignores case (TABLE) and needs a word bound on both sides: "tables" and
        // "xtable" contain an identifier but stay plain.
        QTest::newRow("identifiers at word bounds") << u"table tables xtable\nTABLE td tables"_s
                                                    << QStringList{u"table=identifier"_s, u"tables=plain"_s, u"xtable=plain"_s, u"TABLE=identifier"_s,
                                                                   u"td=identifier"_s};
        QTest::newRow("the last word of the text") << u"x tables"_s << QStringList{u"tables=plain"_s, u"x=plain"_s};
        QTest::newRow("an identifier inside a tag is the tag's") << u"<table border=1>"_s << QStringList{u"<table border=1>=tag"_s};
        // A backslash before a quotation mark keeps the string open, so the one string runs from
        // before "a" to after "c" and does not fall into two.
        QTest::newRow("escaped quotation marks stay in the string")
            << u"say \"a \\\"b\\\" c\" now"_s << QStringList{u"\"a \\\"b\\\" c\""_s + u"=string"_s, u"say =plain"_s, u" now=plain"_s};
        // The two quotation marks stand on different lines and don't pair up: a string has to
        // close on its own line, unlike a tag or a comment.
        QTest::newRow("an unclosed string is plain") << u"say \"abc\nnext\""_s << QStringList{u"\"abc=plain"_s, u"next\"=plain"_s};
        // The directive takes the rest of its line, the quoted "b" included, and stops at the
        // break. The tag before it keeps its own colour.
        QTest::newRow("a directive to the line's end")
            << u"<p>[$BEGIN CLIENT LINE] a \"b\" c\nnext"_s << QStringList{u"[$BEGIN CLIENT LINE] a \"b\" c=directive"_s, u"next=plain"_s, u"<p>=tag"_s};
        QTest::newRow("a tag across lines") << u"<td\nalign=\"left\">cell"_s << QStringList{u"<td=tag"_s, u"align=\"left\">=tag"_s, u"cell=plain"_s};
        QTest::newRow("a comment across lines") << u"q <!-- one\ntwo\n-->z"_s
                                                << QStringList{u"<!-- one=comment"_s, u"two=comment"_s, u"-->=comment"_s, u"z=plain"_s, u"q =plain"_s};
        QTest::newRow("an unclosed comment to the text's end")
            << u"a <!-- one\n\ntwo <b>\nend"_s << QStringList{u"<!-- one=comment"_s, u"two <b>=comment"_s, u"end=comment"_s};
        QTest::newRow("a comment over tags and strings") << u"<!-- <b> \"x\" table -->"_s << QStringList{u"<!-- <b> \"x\" table -->=comment"_s};
        // The comment's colour wins over the tag's, yet a ">" inside the comment still ends the
        // tag. Otherwise " z" would be coloured as part of the tag.
        QTest::newRow("a tag closed inside a comment") << u"<b <!-- x > y --> z"_s << QStringList{u"<b =tag"_s, u"<!-- x > y -->=comment"_s, u" z=plain"_s};
        // All three kinds of break must end a line, and the probes find their text in the string
        // after the breaks have been made uniform.
        QTest::newRow("CR LF and CR breaks") << u"<!-- a\r\nb -->\r\ntable\rtd"_s << QStringList{u"b -->=comment"_s, u"table=identifier"_s, u"td=identifier"_s};
    }

    void colouring()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, probes);
        HTMLEditorController editor;
        editor.setString(source);
        checkProbes(editor, probes);
    }

    // The cursor goes just before the first occurrence of "at", and the keys are typed there. The
    // probes describe the text after the edit.
    void typing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("probes");
        // The cursor stands between the two hyphens of the first "-->", so Backspace leaves "two
        // ->". The comment is then open until the "-->" on the fourth line, and "three" has to
        // turn from plain to comment.
        QTest::newRow("deleting inside a comment recolours it whole")
            << u"<!-- one\ntwo -->\nthree\nfour --> five"_s << u"->\nthree"_s << u"\b"_s
            << QStringList{u"two ->=comment"_s, u"three=comment"_s, u"four -->=comment"_s, u" five=plain"_s};
        QTest::newRow("opening a comment colours the lines below")
            << u"a\n<b>\nc \"d\""_s << u"a"_s << u"<!--"_s << QStringList{u"<!--a=comment"_s, u"<b>=comment"_s, u"c \"d\"=comment"_s};
        QTest::newRow("closing a tag ends it on the next line")
            << u"<td\nxyz\ntable"_s << u"\nxyz"_s << u">"_s << QStringList{u"<td>=tag"_s, u"xyz=plain"_s, u"table=identifier"_s};
        QTest::newRow("typing a quotation mark closes a string") << u"a \"b c"_s << u" c"_s << u"\""_s << QStringList{u"\"b\"=string"_s, u" c=plain"_s};
        // Typing "x" after "tab" makes "tabxle": the word loses its colour while "td" behind it
        // keeps its own.
        QTest::newRow("a broken identifier is plain") << u"table td"_s << u"le td"_s << u"x"_s << QStringList{u"tabxle=plain"_s, u"td=identifier"_s};
    }

    void typing()
    {
        QFETCH(QString, source);
        QFETCH(QString, at);
        QFETCH(QString, keys);
        QFETCH(QStringList, probes);
        HTMLEditorController editor;
        editor.view()->resize(500, 300);
        editor.view()->show();
        editor.setString(source);
        // Created after setString(), so that it counts the typed keys alone.
        QSignalSpy changed(&editor, &HTMLEditorController::textChanged);
        typeAt(editor, int(source.indexOf(at)), keys);
        // One signal for each key, for example four for "<!--". Recolouring changes formats too,
        // and this makes sure it is not reported as a change of text.
        QCOMPARE(changed.count(), keys.size());
        checkProbes(editor, probes);
    }

    void autoColoringOff()
    {
        HTMLEditorController editor;
        editor.view()->show();
        editor.setString(u"<b>x</b>\nplain"_s);
        QAction *toggle = editor.autoSyntaxColoringAction();
        QVERIFY(toggle->isCheckable() && toggle->isChecked());
        toggle->trigger();
        QVERIFY(!editor.autoSyntaxColoring());
        QVERIFY(!toggle->isChecked());
        // Turning it off keeps the whole text coloured.
        checkProbes(editor, {u"<b>=tag"_s, u"</b>=tag"_s});

        // Edits are not recoloured: typed text takes the run it extends, the rest moves along.
        typeAt(editor, 2, u"i"_s);
        // The position is looked up again because the "i" typed before has moved everything behind
        // it by one. At the start of the line there is no coloured run to extend, so "<u>" stays
        // plain.
        typeAt(editor, int(editor.string().indexOf(u"plain"_s)), u"<u>"_s);
        checkProbes(editor, {u"<bi>=tag"_s, u"x=plain"_s, u"</b>=tag"_s, u"<u>plain=plain"_s});

        // Turning the colouring on again must recolour the whole text at once: "<u>" becomes a tag
        // without a further edit.
        toggle->trigger();
        QVERIFY(editor.autoSyntaxColoring() && toggle->isChecked());
        checkProbes(editor, {u"<bi>=tag"_s, u"<u>=tag"_s, u"plain=plain"_s});
    }

    void contextMenu()
    {
        HTMLEditorController editor;
        QWidget *view = editor.view();
        view->resize(400, 200);
        view->show();
        editor.setString(u"<b>x</b>"_s);
        // Turned off first so that the menu shows one checkable entry off and the other on, which
        // proves that the marks follow the editor's state.
        editor.setAutoSyntaxColoring(false);
        QStringList shown;
        // Queued before the menu is asked for, because the request below returns only once the
        // menu has closed. The timer fires while the menu is open. If there is no menu, the list
        // stays empty and the comparison fails.
        QTimer::singleShot(0, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (const QAction *action : menu->actions()) {
                if (action->isCheckable())
                    shown.append(action->text() + (action->isChecked() ? u" on"_s : u" off"_s));
                else if (action == editor.goToAction())
                    shown.append(action->text());
            }
            grabLightAndDark(*menu, u"htmleditor-menu"_s);
            // Without this the menu would stay open and the request below would not return.
            menu->close();
        });
        Q_EMIT view->customContextMenuRequested(QPoint(20, 20));
        QCOMPARE(shown, (QStringList{u"Auto Syntax Coloring off"_s, u"Maintain Indentation on"_s, u"Go to Line or Character…"_s}));
    }

    void deferredRecolouring()
    {
        // Opening a comment above more lines than a keystroke recolours: the lines past the
        // limit wait for the whole recolouring.
        QStringList lines;
        // Three times the limit puts the last row well past what one keystroke recolours, while
        // the row at half the limit lies within it.
        for (int line = 0; line < 3 * HTMLSyntaxHighlighter::CascadeLimit; ++line)
            lines.append(u"<td>row %1</td>"_s.arg(line));
        HTMLEditorController editor;
        editor.view()->show();
        editor.setString(lines.join(u'\n'));
        HTMLSyntaxHighlighter *highlighter = editor.highlighter();
        typeAt(editor, 0, u"<!--"_s);
        checkProbes(editor, {u"row 1<=comment"_s, u"row %1<=comment"_s.arg(HTMLSyntaxHighlighter::CascadeLimit / 2)});
        // The "<" is cut off again for the probes that expect plain text, since it begins "</td>"
        // and is coloured as a tag.
        const QString last = u"row %1<"_s.arg(lines.size() - 1);
        checkProbes(editor, {last.left(last.size() - 1) + u"=plain"_s});
        QVERIFY(highlighter->isRecoloringDeferred());

        // While it is pending, typing recolours nothing: closing the comment early leaves
        // the next line as it was.
        typeAt(editor, int(editor.string().indexOf(u'\n', editor.string().indexOf(u"row 5<"_s))), u"-->"_s);
        checkProbes(editor, {u"row 6=comment"_s});
        // The wait runs the event loop, which the pending recolouring needs in order to fire.
        QTRY_VERIFY_WITH_TIMEOUT(!highlighter->isRecoloringDeferred(), 5000);
        checkProbes(editor, {u"row 5</td>-->=comment"_s, u"row 6=plain"_s, last.left(last.size() - 1) + u"=plain"_s});

        // Asked for, it runs once 1.5 s after the last request.
        editor.setAutoSyntaxColoring(false);
        typeAt(editor, 4, u"\b\b\b\b"_s);
        // Four Backspaces from position 4 remove "<!--", but with automatic colouring off the row
        // still shows the comment's colour. The request below therefore has something to correct.
        checkProbes(editor, {u"<td>row 0=comment"_s});
        QElapsedTimer waited;
        waited.start();
        highlighter->recolorCompleteFileDeferred();
        QTest::qWait(500);
        // A second request during the wait must start the delay afresh. If it did not, the
        // recolouring would come about 500 ms too soon and miss the lower bound checked below.
        highlighter->recolorCompleteFileDeferred();
        QTRY_VERIFY_WITH_TIMEOUT(!highlighter->isRecoloringDeferred(), 5000);
        // A coarse timer may fire up to 5 % early.
        QVERIFY(waited.elapsed() >= 500 + HTMLSyntaxHighlighter::DeferredDelayMs * 95 / 100);
        checkProbes(editor, {u"<td>=tag"_s, u"row 0=plain"_s, u"row 1=plain"_s});
    }

    // A colour is a list of three or four numbers from 0 to 1, the fourth being the opacity. Where
    // "taken" is false the expected colour is not used, and the built-in one must appear instead.
    void storedColors_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("three numbers") << QVariant(QVariantList{1.0, 0.0, 0.0}) << true << QColor(Qt::red);
        QTest::newRow("four numbers") << QVariant(QVariantList{0.0, 0.0, 1.0, 0.5}) << true << QColor::fromRgbF(0, 0, 1, 0.5);
        QTest::newRow("whole numbers") << QVariant(QVariantList{qint64(0), qint64(1), qint64(0)}) << true << QColor(Qt::green);
        QTest::newRow("above 1") << QVariant(QVariantList{2.0, 0.0, 0.0}) << false << QColor();
        QTest::newRow("below 0") << QVariant(QVariantList{0.0, -0.1, 0.0}) << false << QColor();
        QTest::newRow("two numbers") << QVariant(QVariantList{0.5, 0.5}) << false << QColor();
        QTest::newRow("five numbers") << QVariant(QVariantList{0.0, 0.0, 0.0, 1.0, 1.0}) << false << QColor();
        QTest::newRow("texts") << QVariant(QVariantList{u"1"_s, u"0"_s, u"0"_s}) << false << QColor();
        QTest::newRow("a name") << QVariant(u"red"_s) << false << QColor();
        // NaN gives false in every comparison with a bound, so a test for "below 0 or above 1"
        // alone would let it through.
        QTest::newRow("not a number") << QVariant(QVariantList{qQNaN(), 0.0, 0.0}) << false << QColor();
    }

    void storedColors()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, taken);
        QFETCH(QColor, expected);
        // Stored before the editor is made, so that the value is there when the highlighter first
        // needs its colours. It goes under the light key, so the test counts on a light palette.
        Defaults::standard().setValue(HTMLSyntaxHighlighter::colorKey(Element::Comment, false), stored);
        HTMLEditorController editor;
        editor.setString(u"<!-- a -->"_s);
        const QColor fallback
            = *HTMLSyntaxHighlighter::colorValue(SyntaxResources::builtIn().colorDefaults.value(HTMLSyntaxHighlighter::colorKey(Element::Comment, false)));
        QCOMPARE(editor.highlighter()->color(Element::Comment), taken ? expected : fallback);
        // Even with a refused value the comment is still coloured, in the fallback colour.
        checkProbes(editor, {u"<!-- a -->=comment"_s});
    }

    void lightAndDark()
    {
        HTMLEditorController editor;
        QWidget *view = editor.view();
        view->resize(520, 200);
        view->show();
        editor.setString(u"<!-- The invoice's rows -->\n<table border=\"1\">\n  <tr><td>[$BEGIN JOB EVENT LINE]</td></tr>\n"
                         u"  <td class=\"amount\">Total</td>\n</table>\ntable { border: 1px }"_s);
        // Problems are gathered here and compared after the grabs. The lambda returns an image, so
        // the QVERIFY macros, which return without a value, can't be used inside it.
        QList<std::pair<bool, QStringList>> seen;
        const LightAndDark grabs = grabLightAndDark(
            [&] {
                QStringList low;
                const QColor base = view->palette().color(QPalette::Base);
                for (const Element element : elementNames()) {
                    // rgb() leaves out the opacity, so the ratio is that of the opaque colour
                    // against the view's background.
                    const double ratio = Gallery::contrast(editor.highlighter()->color(element).rgb(), base.rgb());
                    if (ratio < 4.5)
                        low.append(u"%1: %2"_s.arg(HTMLSyntaxHighlighter::modeName(element)).arg(ratio));
                }
                const QString source = editor.string();
                const QList<std::pair<QString, QString>> probes{{u"<table"_s, u"tag"_s}, {u"[$BEGIN"_s, u"directive"_s}, {u"\"amount\""_s, u"tag"_s}};
                for (const auto &[text, element] : probes) {
                    // elementAt compares with the colours of the palette now in force, so text
                    // that was not recoloured after the switch is reported here.
                    const QString found = elementAt(*editor.textView()->document(), *editor.highlighter(), int(source.indexOf(text)));
                    if (found != element)
                        low.append(u"%1 is %2"_s.arg(text, found));
                }
                seen.append({editor.highlighter()->darkPalette(), low});
                return view->grab().toImage();
            },
            u"htmleditor"_s);
        // Registered from the resource, never written.
        const QString key = HTMLSyntaxHighlighter::colorKey(Element::Tag, true);
        QCOMPARE(Defaults::standard().registeredValue(key), SyntaxResources::builtIn().colorDefaults.value(key));
        QVERIFY(!Defaults::standard().hasStoredValue(key));
        // One entry for each appearance, light first and then dark. The size is checked before the
        // entries are read.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0).first, false);
        QCOMPARE(seen.at(1).first, true);
        QCOMPARE(seen.at(0).second, QStringList());
        QCOMPARE(seen.at(1).second, QStringList());
        QVERIFY(grabs.light != grabs.dark);
    }

    void damagedResources_data()
    {
        QTest::addColumn<QByteArray>("definition");
        QTest::addColumn<QByteArray>("colors");
        const QByteArray definition = resourceBytes(u"SyntaxDefinition.plist"_s);
        const QByteArray colors = resourceBytes(u"SyntaxColorDefaults.plist"_s);
        // Empty bytes mean "no such file" to damagedResources(), so a resource that failed to load
        // would turn the rows below into different cases.
        QVERIFY(!definition.isEmpty() && !colors.isEmpty());
        QTest::newRow("no definition") << QByteArray() << colors;
        QTest::newRow("no colours") << definition << QByteArray();
        QTest::newRow("a definition cut short") << definition.left(definition.size() / 2) << colors;
        // Well-formed XML and a proper property list, but with the wrong type at its root.
        QTest::newRow("a list, not a dictionary") << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>") << colors;
        // replace() changes nothing when the text is not found. If the resource no longer holds
        // these exact strings, the row loads as valid and the test fails, which is the sign to
        // update the row.
        QTest::newRow("no tag end") << QByteArray(definition).replace("<key>HTMLTag:End</key>", "<key>HTMLTagEnd</key>") << colors;
        QTest::newRow("an identifier outside the charset") << QByteArray(definition).replace("<string>table</string>", "<string>ta ble</string>") << colors;
        QTest::newRow("a colour above 1") << definition << QByteArray(colors).replace("<real>0.64</real>", "<real>64</real>");
        QTest::newRow("a dark colour missing") << definition << QByteArray(colors).replace("SyntaxColoring:Comments:Dark", "Comments:Dark");
    }

    void damagedResources()
    {
        QFETCH(QByteArray, definition);
        QFETCH(QByteArray, colors);
        QTemporaryDir dir;
        const QString definitionPath = definition.isEmpty() ? dir.filePath(u"missing"_s) : writeFile(dir, u"SyntaxDefinition.plist"_s, definition);
        const QString colorsPath = colors.isEmpty() ? dir.filePath(u"missing"_s) : writeFile(dir, u"SyntaxColorDefaults.plist"_s, colors);
        // Must come before load(), which gives the warning. Qt Test also fails the row if the
        // expected message never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"HTML source shown without colours"_s));
        const SyntaxResources resources = SyntaxResources::load(definitionPath, colorsPath);
        QVERIFY(!resources.valid);

        QPlainTextEdit view;
        // Built directly on a plain view so that the damaged resources can be passed in. Declared
        // after the view, it is destroyed before the document it works on.
        HTMLSyntaxHighlighter highlighter(view.document(), resources, Defaults::standard());
        view.setPlainText(u"<!-- a --> <b>table</b> \"x\""_s);
        // Called explicitly, so that the missing formats checked next can't simply mean that no
        // colouring had run yet.
        highlighter.recolorCompleteFile();
        QVERIFY(view.document()->firstBlock().layout()->formats().isEmpty());
    }

    // An empty "at" stands for the end of the text; otherwise the cursor goes before the last
    // occurrence.
    void returnKeepsIndentation_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("maintain");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two tabs") << u"\t\t<td>"_s << u""_s << true << u"\t\t<td>\n\t\t"_s;
        QTest::newRow("spaces and a tab") << u"  \t<td>\n<tr>"_s << u"\n<tr>"_s << true << u"  \t<td>\n  \t\n<tr>"_s;
        // The indentation comes from the line the cursor is on, not from the one below: the new
        // line stays empty although "<tr>" has a tab.
        QTest::newRow("a line without indentation") << u"<td>\n\t<tr>"_s << u"\n\t<tr>"_s << true << u"<td>\n\n\t<tr>"_s;
        // Only white space before the cursor is repeated. Copying the line's two tabs here would
        // leave "<td>" behind four of them.
        QTest::newRow("the start of the text") << u"\t\t<td>"_s << u"\t\t<td>"_s << true << u"\n\t\t<td>"_s;
        QTest::newRow("turned off") << u"\t\t<td>"_s << u""_s << false << u"\t\t<td>\n"_s;
    }

    void returnKeepsIndentation()
    {
        QFETCH(QString, source);
        QFETCH(QString, at);
        QFETCH(bool, maintain);
        QFETCH(QString, expected);
        HTMLEditorController editor;
        editor.view()->show();
        editor.setString(source);
        if (!maintain)
            editor.maintainIndentationAction()->trigger();
        QCOMPARE(editor.maintainIndentation(), maintain);
        QCOMPARE(editor.maintainIndentationAction()->isChecked(), maintain);
        typeAt(editor, at.isEmpty() ? int(source.size()) : int(source.lastIndexOf(at)), u"\n"_s);
        QCOMPARE(editor.string(), expected);
        // One undo step takes the whole break back.
        editor.textView()->undo();
        // If the break and the indentation were separate steps, "\t\t<td>\n\t\t" would only go
        // back to "\t\t<td>\n". The text set at the start has to survive the undo.
        QCOMPARE(editor.string(), source);
    }

    // Numbers count from 1, and a break counts as one character: in "ab\ncd" the break is
    // character 3 and "c" is character 4. A line number past the end selects the last line, while
    // a character number past the end selects nothing, as 0 does for both.
    void goTo_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("line");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("selected");
        QTest::newRow("line 2") << u"ab\ncd"_s << true << 2 << u"cd"_s;
        QTest::newRow("line 5 of 2") << u"ab\ncd"_s << true << 5 << u"cd"_s;
        QTest::newRow("line 1 with its break") << u"ab\ncd"_s << true << 1 << u"ab\n"_s;
        QTest::newRow("line 0") << u"ab\ncd"_s << true << 0 << QString();
        QTest::newRow("CR LF is one break") << u"ab\r\ncd\r\nef"_s << true << 2 << u"cd\n"_s;
        QTest::newRow("CR LF, last line") << u"ab\r\ncd\r\nef"_s << true << 3 << u"ef"_s;
        QTest::newRow("CR alone") << u"ab\rcd"_s << true << 2 << u"cd"_s;
        QTest::newRow("an empty text") << QString() << true << 3 << QString();
        QTest::newRow("character 4") << u"ab\ncd"_s << false << 4 << u"c"_s;
        QTest::newRow("character 3, the break") << u"ab\ncd"_s << false << 3 << u"\n"_s;
        QTest::newRow("the last character") << u"ab\ncd"_s << false << 5 << u"d"_s;
        QTest::newRow("past the end") << u"ab\ncd"_s << false << 6 << QString();
        QTest::newRow("character 0") << u"ab\ncd"_s << false << 0 << QString();
    }

    void goTo()
    {
        QFETCH(QString, source);
        QFETCH(bool, line);
        QFETCH(int, number);
        QFETCH(QString, selected);
        HTMLEditorController editor;
        editor.setString(source);
        if (line)
            editor.goToLine(number);
        else
            editor.goToCharacter(number);
        // Qt gives a break in selected text as a paragraph separator, which is turned into "\n" to
        // match the rows.
        QCOMPARE(editor.textView()->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'), selected);
    }

    void goToPanel()
    {
        QStringList lines;
        for (int line = 1; line <= 400; ++line)
            lines.append(u"<tr><td>%1</td></tr>"_s.arg(line));
        HTMLEditorController editor;
        QWidget *view = editor.view();
        view->resize(400, 200);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        editor.setString(lines.join(u'\n'));
        for (const bool byCharacter : {false, true}) {
            editor.goToAction()->trigger();
            auto *panel = view->findChild<QDialog *>(u"GoToPanel"_s);
            QVERIFY(panel && panel->isVisible());
            grabLightAndDark(*panel, byCharacter ? u"htmleditor-gotocharacter"_s : u"htmleditor-gotoline"_s);
            // The number is set before the mode is switched below, so choosing characters must
            // leave the 300 as it is.
            panel->findChild<QSpinBox *>()->setValue(300);
            if (byCharacter)
                panel->findChildren<QRadioButton *>().at(1)->setChecked(true);
            panel->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            // The panel may be deleted a little later than the click. Waiting until it is gone
            // keeps the second pass from finding the first pass's panel.
            QTRY_VERIFY(!view->findChild<QDialog *>(u"GoToPanel"_s));
            const QTextCursor cursor = editor.textView()->textCursor();
            if (byCharacter) {
                // Character 300 lies between the positions 299 and 300, because positions count
                // from 0.
                QCOMPARE(cursor.selectionStart(), 299);
                QCOMPARE(cursor.selectionEnd(), 300);
            } else {
                QCOMPARE(cursor.selectedText(), lines.at(299) + QChar(QChar::ParagraphSeparator));
                // Shown: the line stands inside the viewport.
                const QRect shown = editor.textView()->cursorRect(cursor);
                QVERIFY(editor.textView()->viewport()->rect().contains(shown.center()));
            }
        }
    }

    void textAndPdf()
    {
        HTMLEditorController editor;
        editor.setString(u"<html>\r\n  <body>Müller GmbH</body>\r\n</html>"_s);
        QCOMPARE(editor.string(), u"<html>\n  <body>Müller GmbH</body>\n</html>"_s);
        // Encoded as UTF-8, with the same uniform breaks as string(); the "ü" takes two bytes.
        QCOMPARE(editor.plainTextData(), u"<html>\n  <body>Müller GmbH</body>\n</html>"_s.toUtf8());

        const QByteArray pdf = editor.pdfData();
        QVERIFY(pdf.startsWith("%PDF"));
        const QList<PdfTools::Word> words = PdfTools::words(pdf);
        QStringList texts;
        for (const PdfTools::Word &word : words)
            texts.append(word.text);
        // Words are split at white space, so "<body>Müller" is one word. This check also
        // guarantees the four entries that the indexes 0, 1 and 3 below rely on.
        QCOMPARE(texts, (QStringList{u"<html>"_s, u"<body>Müller"_s, u"GmbH</body>"_s, u"</html>"_s}));
        for (const PdfTools::Word &word : words)
            QCOMPARE(word.page, 1);
        // One line each, in order, in the fixed-pitch font: the indented line starts two
        // characters in, and the text starts at the page set-up's margins.
        const QPageLayout layout = PageSetup::shared().pageLayout();
        const QRectF first = words.at(0).box, indented = words.at(1).box, last = words.at(3).box;
        // The tops and bottoms grow down the page. The one point of slack allows for boxes that
        // touch or slightly overlap.
        QVERIFY(first.bottom() <= indented.top() + 1 && indented.bottom() <= last.top() + 1);
        QCOMPARE(qRound(first.left()), qRound(last.left()));
        // "<html>" has six characters, so a sixth of its width is the advance of one.
        const double character = first.width() / 6;
        // A fixed-pitch font of 10 points advances about 6 points a character.
        QVERIFY2(character > 5.5 && character < 6.5, qPrintable(QString::number(character)));
        // The second line is indented by two spaces, which puts it about 12 points to the right of
        // the first. This fails if leading spaces are dropped in the PDF.
        QVERIFY(qAbs(indented.left() - first.left() - 2 * character) < 1);
        QVERIFY(qAbs(first.left() - layout.margins(QPageLayout::Point).left()) < 2);
        QVERIFY(first.top() >= layout.margins(QPageLayout::Point).top() - 2);
    }
};

// Qt Test makes the application object and runs the slots. As the class with Q_OBJECT is declared
// in this .cpp, its moc output has to be included after it.
QTEST_MAIN(TestHTMLEditor)
#include "tst_htmleditor.moc"
