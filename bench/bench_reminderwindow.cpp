/*
 * Times the watermark window in two ways: single slider changes with a forced repaint, and the
 * delay between the last of a burst of changes and the signal that the watermark was updated. Each
 * benchmark builds its own window on the stack, with a temporary calendar folder, so they share no
 * state and main has nothing to take down after printing.
 */
#include "documents/widgets/JUVPDFWatermarkController.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/settings/Defaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPdfView>
#include <QSlider>

#include "ManualTiming.h"
#include "PdfPages.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

// The reminder window over a 50-page invoice with a text and an image stamp: each frame of a
// drag of the opacity slider (goal 50 ms), and the time from the drag's last change until
// the preview shows the new stamping (goal 150 ms, the window's 0.1 s wait included).
namespace {

constexpr int Pages = 50;
constexpr int DragSteps = 20;

struct Window
{
    Window()
        : calendars(QDir(home.path()).filePath(u"Calendars"_s))
    {
        QDir().mkpath(calendars.directory());
        QImage image(200, 80, QImage::Format_ARGB32);
        image.fill(QColor(200, 0, 0, 128));
        window = std::make_unique<JUVPDFWatermarkController>(calendars, Defaults::standard());
        // The unique_ptr owns the window; if closing deleted it too, it would be destroyed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setOriginalPDFData(pagesPDF(Pages));
        window->setImage(image);
        window->resize(1000, 800);
        window->show();
        QApplication::processEvents();
    }

    // Must stay ahead of `calendars`, whose path is built from it in the constructor.
    QTemporaryDir home;
    CalendarStore calendars;
    std::unique_ptr<JUVPDFWatermarkController> window;
};

void BM_OpacityDragFrame(benchmark::State &state)
{
    Window shown;
    QSlider *slider = shown.window->alphaSlider();
    QWidget *viewport = shown.window->pdfView()->viewport();
    int value = 100;
    for (auto _ : state) {
        // The first frame sets 96, then the value falls by 4 to 20 and jumps back to 100, so no
        // frame repeats the value before it.
        value = value > 20 ? value - 4 : 100;
        QElapsedTimer frame;
        frame.start();
        slider->setValue(value);
        // repaint() paints before it returns, while update() would only queue the work outside the
        // timer.
        viewport->repaint();
        shown.window->repaint();
        recordTime(state, u"drag frame"_s, frame);
    }
}
BENCHMARK(BM_OpacityDragFrame)->UseManualTime()->Iterations(DragSteps * 5)->Unit(benchmark::kMillisecond);

void BM_PreviewFollows(benchmark::State &state)
{
    Window shown;
    QSlider *slider = shown.window->alphaSlider();
    QWidget *viewport = shown.window->pdfView()->viewport();
    int round = 0;
    for (auto _ : state) {
        // A drag's changes, then the wait for the one stamping and the frame that shows it.
        for (int step = 0; step < DragSteps; ++step)
            slider->setValue(step % 2 == round % 2 ? 30 + step : 90 - step);
        // The parity flip moves the end of the drag: the last step, 19, sets 71 in an even round
        // and 49 in an odd one, so every round ends on a new value.
        ++round;
        QElapsedTimer since;
        since.start();
        bool stamped = false;
        // Connected only after the drag, so a signal sent during it does not count. The lambda
        // holds a reference to a local, hence the disconnect before the round ends.
        const auto connection = QObject::connect(shown.window.get(), &PDFWatermarkController::watermarkUpdated, [&stamped](bool) { stamped = true; });
        // WaitForMoreEvents sleeps until an event comes, so the 5 s limit is checked only on
        // waking.
        while (!stamped && since.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(connection);
        viewport->repaint();
        if (!stamped) {
            state.SkipWithError("the preview did not follow");
            break;
        }
        recordTime(state, u"preview follows"_s, since);
    }
}
BENCHMARK(BM_PreviewFollows)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        std::printf("opacity drag frame: median %.2f ms, slowest %.2f ms (goal 50 ms)\n", warmMedian(u"drag frame"_s) * 1000, slowest(u"drag frame"_s) * 1000);
        std::printf("preview follows the last change: median %.2f ms, slowest %.2f ms (goal 150 ms)\n", warmMedian(u"preview follows"_s) * 1000,
                    slowest(u"preview follows"_s) * 1000);
        std::fflush(stdout);
    });
}
