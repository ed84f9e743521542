/*
 * Times three kinds of work on one generated HTML source: loading it, typing a letter in it, and
 * typing the last character of a comment opener. Each benchmark takes a variant number, builds an
 * Editor for it and drives that editor's view directly or with synthetic key events. Samples are
 * filed under a name joined from the work and variantName. The summary in main joins the same
 * words again to look them up, so a label changed in one place must change in the other.
 */
#include "documents/widgets/templates/HTMLEditorController.h"
#include "documents/widgets/templates/HTMLSyntaxHighlighter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

// The HTML source editor on a template of 10,000 lines: coloured on loading (goal 300 ms)
// and one keystroke's recolouring (goal 2 ms), a keystroke that opens a comment over the
// rest of the text included, each beside the same work in the same view with colouring
// toggled off and in a plain text view without any colouring.
namespace {

constexpr int SourceLines = 10'000;

// The values are registered as benchmark arguments and come back through state.range(0) as plain
// integers, which is why the functions below take an int.
enum Variant { Plain, ColoringOff, Colored };

const char *variantName(int variant)
{
    return variant == Plain ? "plain view" : variant == ColoringOff ? "colouring off" : "coloured";
}

// An invoice template's source: head and style, then rows of a table with line-block
// markers, attributes, quoted texts and comments, some running over several lines.
const QString &templateSource()
{
    // Built at the first call and kept, so the benchmarks and variants all work on the same text.
    static const QString source = [] {
        QStringList lines{u"<!DOCTYPE html>"_s,
                          u"<html>"_s,
                          u"<head>"_s,
                          u"  <style>"_s,
                          u"    table { border: 1px solid; width: 100% }"_s,
                          u"    td.amount { text-align: right }"_s,
                          u"  </style>"_s,
                          u"</head>"_s,
                          u"<body>"_s,
                          u"  <table class=\"rows\">"_s};
        // The size counts list entries, not text lines. Five rows add seven entries but eight
        // lines, because one entry of the third row holds a line break. The loop stops at 9,997
        // entries, the three closing ones make 10,000, and the joined text has 11,427 lines.
        // Checks against SourceLines are therefore lower bounds.
        for (int row = 0; lines.size() < SourceLines - 3; ++row) {
            switch (row % 5) {
            case 0:
                lines << u"    <!-- Row %1 of the job events,"_s.arg(row) << u"         filled once per event -->"_s;
                break;
            case 1:
                lines << u"    [$BEGIN JOB EVENT LINE]"_s;
                break;
            case 2:
                // The escapes leave backslash-quote pairs around one word in the text, and the
                // second cell's tag stays open over a line break between its attributes.
                lines << u"    <tr><td class=\"date\"><JOB EVENT DATE></td><td>\"Design\" and \\\"layout\\\"</td>"_s
                      << u"      <td class=\"amount\"\n        align=\"right\"><JOB EVENT TOTAL></td></tr>"_s;
                break;
            case 3:
                lines << u"    [$END JOB EVENT LINE]"_s;
                break;
            default:
                lines << u"    <tr><td colspan=\"2\">Subtotal of the table</td><td><PROJECT TOTAL></td></tr>"_s;
                break;
            }
        }
        lines << u"  </table>"_s << u"</body>"_s << u"</html>"_s;
        return lines.join(u'\n');
    }();
    return source;
}

// Exactly one of the two owners is set: `plain` for Plain, `controller` for the other variants.
// `view` points into whichever exists and owns nothing, so it must not outlive the Editor.
struct Editor
{
    std::unique_ptr<HTMLEditorController> controller;
    std::unique_ptr<QPlainTextEdit> plain;
    QPlainTextEdit *view = nullptr;

    explicit Editor(int variant)
    {
        if (variant == Plain) {
            plain = std::make_unique<QPlainTextEdit>();
            plain->setLineWrapMode(QPlainTextEdit::NoWrap);
            QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setPointSize(10);
            plain->setFont(font);
            view = plain.get();
        } else {
            controller = std::make_unique<HTMLEditorController>();
            // Set before any text is loaded, so the load itself already runs with the variant's
            // colouring.
            controller->setAutoSyntaxColoring(variant == Colored);
            view = controller->textView();
        }
        view->resize(900, 700);
        view->show();
        // Handles the events that showing the view has queued, so they don't fall into the first
        // timed span.
        QApplication::processEvents();
    }

    void load(const QString &source)
    {
        if (controller)
            controller->setString(source);
        else
            view->setPlainText(source);
    }
};

// sendEvent delivers at once and returns after the view has handled the key, so a timer around
// this call covers the handling but not repaints left in the event queue. It takes no ownership,
// so the events can live on the stack.
void typeKey(QWidget *view, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(view, &release);
}

// The first line that holds `text` from `fromLine` on, the cursor put after `text`.
bool putCursorAfter(QPlainTextEdit *view, const QString &text, int fromLine)
{
    // Block numbers start at 0. A number past the end gives an invalid block, so the loop is
    // skipped and the result is false with the cursor unmoved.
    for (QTextBlock block = view->document()->findBlockByNumber(fromLine); block.isValid(); block = block.next()) {
        const qsizetype at = block.text().indexOf(text);
        if (at >= 0) {
            QTextCursor cursor(block);
            // Cursor positions count from the start of the document, so the block's own position
            // is added to the offset in the line.
            cursor.setPosition(block.position() + int(at + text.size()));
            view->setTextCursor(cursor);
            return true;
        }
    }
    return false;
}

void BM_LoadSource(benchmark::State &state)
{
    const int variant = int(state.range(0));
    const QString name = u"load, "_s + QString::fromLatin1(variantName(variant));
    for (auto _ : state) {
        // A fresh editor for each sample, built before the timer starts, so no load replaces
        // earlier text.
        Editor editor(variant);
        QElapsedTimer timer;
        timer.start();
        editor.load(templateSource());
        recordTime(state, name, timer);
        if (editor.view->document()->blockCount() < SourceLines) {
            state.SkipWithError("the source was not loaded whole");
            break;
        }
        // The last line but one is the closing body tag. Its formats are read without running the
        // event loop in between, so the colouring must have reached the end of the source before
        // the load returned.
        if (variant == Colored && editor.view->document()->lastBlock().previous().layout()->formats().isEmpty()) {
            state.SkipWithError("the source was not coloured");
            break;
        }
    }
}
BENCHMARK(BM_LoadSource)->Arg(Plain)->Arg(ColoringOff)->Arg(Colored)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// Typing inside an attribute's quoted text in the middle of the source, then taking it back.
void BM_Keystroke(benchmark::State &state)
{
    const int variant = int(state.range(0));
    const QString name = u"keystroke, "_s + QString::fromLatin1(variantName(variant));
    Editor editor(variant);
    editor.load(templateSource());
    // Block 5,000 is an end marker; the next match is in block 5,005, where the cursor lands
    // inside the word "date".
    if (!putCursorAfter(editor.view, u"<td class=\"da"_s, SourceLines / 2)) {
        state.SkipWithError("no row in the middle");
        return;
    }
    editor.view->ensureCursorVisible();
    QApplication::processEvents();
    const QString letters = u"tes"_s;
    int typed = 0;
    for (auto _ : state) {
        const QChar letter = letters.at(typed++ % letters.size());
        QElapsedTimer timer;
        timer.start();
        // Works for lowercase a to z only: 't' is 19 letters after 'a', and Key_A + 19 is Key_T.
        typeKey(editor.view, Qt::Key_A + (letter.unicode() - u'a'), QString(letter));
        recordTime(state, name, timer);
        // Outside the timed span; it restores the text and cursor, so each sample starts from the
        // same state.
        typeKey(editor.view, Qt::Key_Backspace, QString());
    }
    if (editor.view->document()->blockCount() < SourceLines)
        state.SkipWithError("the source changed");
}
BENCHMARK(BM_Keystroke)->Arg(Plain)->Arg(ColoringOff)->Arg(Colored)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// The keystroke that completes "<!--" on a row near the top, so that the comment runs
// over the rest of the source, then the Backspace that takes it back.
void BM_CommentOpened(benchmark::State &state)
{
    const int variant = int(state.range(0));
    const QString name = u"comment opened, "_s + QString::fromLatin1(variantName(variant));
    Editor editor(variant);
    editor.load(templateSource());
    // The first match is in block 21, just before the quoted "Design".
    if (!putCursorAfter(editor.view, u"<td>"_s, 20)) {
        state.SkipWithError("no row near the top");
        return;
    }
    // The first three characters are typed untimed, so each sample holds only the dash that
    // completes the opener.
    for (const QChar c : u"<!-"_s)
        typeKey(editor.view, c == u'<' ? Qt::Key_Less : c == u'!' ? Qt::Key_Exclam : Qt::Key_Minus, QString(c));
    QApplication::processEvents();
    for (auto _ : state) {
        // Plain has no controller, hence the test. The call comes before the timer starts, so its
        // cost is not in the sample.
        if (editor.controller)
            editor.controller->highlighter()->cancelDeferredRecoloring();
        QElapsedTimer timer;
        timer.start();
        typeKey(editor.view, Qt::Key_Minus, u"-"_s);
        recordTime(state, name, timer);
        if (editor.controller)
            editor.controller->highlighter()->cancelDeferredRecoloring();
        typeKey(editor.view, Qt::Key_Backspace, QString());
    }
}
BENCHMARK(BM_CommentOpened)->Arg(Plain)->Arg(ColoringOff)->Arg(Colored)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen by the caller is kept, which allows a run on a real display. The variable
    // must be set before the application object is made, since Qt reads it then.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &work : {u"load"_s, u"keystroke"_s, u"comment opened"_s}) {
            std::printf("%s:", qPrintable(work));
            for (const int variant : {Colored, ColoringOff, Plain}) {
                const QString name = work + u", "_s + QString::fromLatin1(variantName(variant));
                // The samples are in seconds, so 0.0021 prints as 2.100 ms.
                std::printf(" %s median %.3f ms (slowest %.3f ms);", variantName(variant), warmMedian(name) * 1000, slowest(name) * 1000);
            }
            std::printf("\n");
        }
        std::fflush(stdout);
    });
}
