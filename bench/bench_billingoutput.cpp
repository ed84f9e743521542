#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/InvoiceReminder.h"
#include "panes/billing/BillingExports.h"
#include "panes/billing/BillingPreviewView.h"
#include "panes/billing/BillingWindowController.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ManualTiming.h"
#include "PdfPages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

// The billing pane's output: a stored 50-page PDF selected until the view shows its first page,
// and the transaction file of 5,000 invoices. Goals: 200 ms and 0.5 s.
namespace {

// Whether a frame of the view has a pixel that passes the test.
bool frameShows(QWidget *viewport, const std::function<bool(QRgb)> &test)
{
    const QImage frame = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        if (std::any_of(pixels, pixels + frame.width(), test))
            return true;
    }
    return false;
}

// Frames until one has a pixel that passes the test, woken by whatever the view's renderer
// posts: the view draws a page blank until the renderer hands the page over. False after
// 10 s.
bool paintUntil(QWidget *viewport, const std::function<bool(QRgb)> &test)
{
    QElapsedTimer since;
    since.start();
    QTimer waker;
    waker.start(100);
    while (!frameShows(viewport, test)) {
        if (since.elapsed() > 10000)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool isText(QRgb pixel)
{
    return qGray(pixel) < 96;
}

bool isYellow(QRgb pixel)
{
    return qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) < 200;
}

void BM_StoredPDFToFirstPage(benchmark::State &state)
{
    BillingWindowController pane;
    QPointer<QWidget> view = pane.paneView();
    view->resize(1000, 700);
    view->show();
    auto reminder = std::make_shared<InvoiceReminder>();
    reminder->setPersistentPDFData(pagesPDF(50));
    // A yellow page without text, shown before each pass: only the reminder's first page
    // puts text on screen.
    auto other = std::make_shared<ArchivedInvoice>();
    other->setCachedPDFData(pagesPDF(1, 0, QColor(255, 255, 160)));
    pane.setAccountActivities(QList<ArchivablePtr>{reminder, other});
    QApplication::processEvents();
    // Each PDF shown has a view of its own.
    const auto viewport = [&pane] { return pane.previewView()->pdfView()->viewport(); };
    for (auto _ : state) {
        state.PauseTiming();
        pane.selectActivityWithId(other->uniqueIdentifier());
        reminder->setCachedPDFData({});
        const bool otherShown = paintUntil(viewport(), isYellow);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        pane.selectActivityWithId(reminder->uniqueIdentifier());
        const bool shown = paintUntil(viewport(), isText);
        recordTime(state, u"stored PDF"_s, timer);
        if (!otherShown || pane.previewView()->document()->pageCount() != 50 || !shown) {
            state.SkipWithError(otherShown ? "the first page was not shown" : "the other document was not shown");
            break;
        }
    }
    delete view;
}
BENCHMARK(BM_StoredPDFToFirstPage)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_TransactionFile(benchmark::State &state)
{
    QList<AccountActivityPtr> invoices;
    const QDateTime start(QDate(2008, 1, 1), QTime(12, 0));
    for (int number = 0; number < 5000; ++number) {
        auto invoice = std::make_shared<ArchivedInvoice>();
        invoice->setInvoiceAmount(100 + number % 900 + (number % 100) / 100.0);
        invoice->setNumber(number);
        invoice->setDate(start.addDays(number % 700));
        invoice->setDueDate(start.addDays(number % 700 + 30));
        invoice->setNotes(u"Design work\tfor the spring catalogue"_s);
        invoice->setClientIdentifier(u"client-%1"_s.arg(number % 50));
        invoice->setClientSpec(invoice->clientIdentifier(), u"Client %1"_s.arg(number % 50));
        invoice->setPaid(number % 3 == 0);
        invoices.append(invoice);
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray file = BillingExports::IIFText(invoices).toUtf8();
        recordTime(state, u"transaction file"_s, timer);
        if (file.count('\n') != 5002)
            state.SkipWithError("not every invoice was written");
    }
}
BENCHMARK(BM_TransactionFile)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"stored PDF"_s, u"transaction file"_s})
            std::printf("%s: median %.2f ms, slowest %.2f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::fflush(stdout);
    });
}
