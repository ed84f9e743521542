/*
 * Measures two waits of someone working with templates: picking one in the library window, and
 * typing into a long one. The selection benchmark gives every template a ready PDF and checks
 * afterwards that the window made no picture itself. The keystroke benchmark runs twice over the
 * same RTF, once in a QTextEdit as the yardstick and once in the template editor, and main divides
 * the two medians.
 */
#include "documents/widgets/TemplatesWindowController.h"
#include "documents/widgets/ZYRPDFView.h"
#include "documents/widgets/templates/RTFTemplateEditor.h"
#include "documents/widgets/templates/TemplateLibraryWindow.h"
#include "documents/widgets/templates/TemplatePageView.h"
#include "model/templates/JUVTemplate.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUuid>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

// The template library: a selection among 200 templates showing its cached picture (goal
// 50 ms), and a keystroke in a 50-page rich-text template up to its repaint (goal 16 ms,
// within twice a plain QTextEdit's on the same text beside it).
namespace {

constexpr int Templates = 200;
constexpr int Pages = 50;

// At 72 dots per inch one unit is one point. The 40 rows stand 14 points apart, the last from 666
// to 680.
QByteArray onePagePdf(const QString &title)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawText(QRect(72, 72, 400, 40), title);
    for (int row = 0; row < 40; ++row)
        painter.drawText(QRect(72, 120 + row * 14, 460, 14), u"Design work, row %1"_s.arg(row + 1));
    // Ending the painter finishes the PDF in the buffer; without it the returned bytes would be
    // incomplete.
    painter.end();
    return pdf;
}

// Writes 50 * 46 = 2,300 numbered lines and passes them through an editor to get RTF. That 46
// lines fill a page is an assumption, which BM_KeystrokeRepaint checks against the editor's page
// count.
QByteArray fiftyPages()
{
    QTextDocument text;
    QTextCursor cursor(&text);
    for (int line = 0; line < Pages * 46; ++line)
        cursor.insertText(u"Line %1 of a long template with <CLIENT NAME> and its <PROJECT NAME>\n"_s.arg(line));
    RTFTemplateEditor editor;
    editor.document()->setPlainText(text.toPlainText());
    return editor.RTFData();
}

void BM_SelectCachedPicture(benchmark::State &state)
{
    TemplatesWindowController library;
    QList<std::shared_ptr<JUVTemplate>> templates;
    for (int i = 0; i < Templates; ++i) {
        auto made = JUVTemplate::create();
        made->setName(u"Template %1"_s.arg(i));
        made->setIndex(i);
        made->setCachedPDFData(onePagePdf(made->name()));
        templates.append(made);
    }
    library.setTemplates(templates);
    TemplateLibraryWindow window(library, JUVTemplate::defaultTemplatesRoot());
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    int next = 0;
    for (auto _ : state) {
        // Looked up before the timer starts. With 50 passes over 200 templates, each pass selects
        // a template not selected by an earlier one.
        const QString identifier = templates.at(next++ % Templates)->uniqueIdentifier();
        QElapsedTimer timer;
        timer.start();
        window.selectTemplate(identifier);
        // Paints the picture at once; the processEvents that follows takes in what the selection
        // has queued.
        window.pdfView()->viewport()->repaint();
        QApplication::processEvents();
        recordTime(state, u"selection"_s, timer);
    }
    // One picture made would mean that the samples timed rendering and not the cache, so the run
    // is reported as failed.
    if (window.picturesMade() != 0)
        state.SkipWithError("a picture was made instead of taken from the cache");
}
BENCHMARK(BM_SelectCachedPicture)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// Arg 0: a plain QTextEdit; arg 1: the template editor's pages.
void BM_KeystrokeRepaint(benchmark::State &state)
{
    // Both widgets exist in either run, but only the one under test is filled and shown.
    const QByteArray rtf = fiftyPages();
    RTFTemplateEditor editor;
    QTextEdit plain;
    QWidget *target = nullptr;
    QWidget *painted = nullptr;
    if (state.range(0) == 1) {
        editor.setRTFData(rtf);
        editor.resize(900, 900);
        editor.show();
        editor.focusText();
        // Keys go to the view, while the painting happens in its viewport, so the two are kept
        // apart.
        target = editor.pageView();
        painted = editor.pageView()->viewport();
        if (editor.numberOfPages() < Pages)
            state.SkipWithError("fewer pages than asked");
    } else {
        RTFTemplateEditor reader;
        reader.setRTFData(rtf);
        // The clone belongs to plain and so outlives reader, which ends with this block. It
        // carries the text as read from the RTF, so both runs edit the same content.
        plain.setDocument(reader.document()->clone(&plain));
        plain.resize(900, 900);
        plain.show();
        target = &plain;
        painted = plain.viewport();
    }
    // Layout and the first paint settle here, before the first keystroke is timed.
    QApplication::processEvents();
    const QString name = state.range(0) == 1 ? u"pages"_s : u"plain"_s;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, u"x"_s);
        // sendEvent returns only when the key has been handled, so the repaint below shows the new
        // letter. The text grows by one x a pass.
        QApplication::sendEvent(target, &press);
        painted->repaint();
        recordTime(state, name, timer);
    }
}
BENCHMARK(BM_KeystrokeRepaint)->Arg(0)->Arg(1)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        std::printf("selection among %d: median %.2f ms, slowest %.2f ms (goal 50 ms)\n", Templates, warmMedian(u"selection"_s) * 1000,
                    slowest(u"selection"_s) * 1000);
        // The yardstick may have no samples, for instance when a filter leaves its run out; the
        // ratio is then printed as 0.00 instead of dividing by zero. With 12 ms for the pages and
        // 8 ms for QTextEdit it is 1.50.
        const double plain = warmMedian(u"plain"_s);
        const double pages = warmMedian(u"pages"_s);
        std::printf("keystroke to repaint in %d pages: median %.2f ms, slowest %.2f ms (goal 16 ms), QTextEdit %.2f ms, ratio %.2f (goal 2)\n", Pages,
                    pages * 1000, slowest(u"pages"_s) * 1000, plain * 1000, plain > 0 ? pages / plain : 0.0);
        std::fflush(stdout);
    });
}
