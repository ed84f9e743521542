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
#include <QWidget>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

// The billing pane's output: a stored 50-page PDF selected until its first page is drawn,
// and the transaction file of 5,000 invoices. Goals: 200 ms and 0.5 s.
namespace {

QByteArray pagesPDF(int pages)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(10);
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        for (int line = 0; line < 60; ++line)
            painter.drawText(QPoint(300, 300 + line * 200), u"Page %1, line %2: 3 hours of design work at 85.00"_s.arg(page).arg(line));
    }
    painter.end();
    return pdf;
}

void BM_StoredPDFToFirstPage(benchmark::State &state)
{
    BillingWindowController pane;
    QPointer<QWidget> view = pane.paneView();
    view->resize(1000, 700);
    view->show();
    auto reminder = std::make_shared<InvoiceReminder>();
    reminder->setPersistentPDFData(pagesPDF(50));
    auto other = std::make_shared<ArchivedInvoice>();
    other->setCachedPDFData(pagesPDF(1));
    pane.setAccountActivities(QList<ArchivablePtr>{reminder, other});
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        pane.selectActivityWithId(other->uniqueIdentifier());
        reminder->setCachedPDFData({});
        QApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        pane.selectActivityWithId(reminder->uniqueIdentifier());
        QPdfDocument *document = pane.previewView()->document();
        const QImage first = document->render(0, pane.previewView()->pdfView()->viewport()->size());
        recordTime(state, u"stored PDF"_s, timer);
        if (document->pageCount() != 50 || first.isNull())
            state.SkipWithError("the first page was not drawn");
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
