#include "documents/delivery/ArchivedInvoiceAutomation.h"
#include "documents/layout/JUVDataLayout.h"
#include "documents/pdf/ZYRPDFWatermark.h"
#include "documents/web/WebPageHost.h"
#include "documents/web/WebViewPDF.h"
#include "documents/web/ZYRHTMLPaginator.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/clients/Client.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/Project.h"
#include "model/templates/JUVTemplate.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include "bench/ManualTiming.h"
#include "bench/ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The peak resident memory of those processes, in KiB: all of them, this one, and the
// largest of the others (the renderer).
struct Peaks
{
    qint64 total = 0;
    qint64 own = 0;
    qint64 largestChild = 0;
};

Peaks peakMemoryKiB()
{
    Peaks peaks;
    for (const qint64 pid : ourProcesses()) {
        QFile status(u"/proc/%1/status"_s.arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (!line.startsWith("VmHWM:"))
                continue;
            const qint64 peak = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            peaks.total += peak;
            if (pid == QCoreApplication::applicationPid())
                peaks.own = peak;
            else
                peaks.largestChild = std::max(peaks.largestChild, peak);
        }
    }
    return peaks;
}

// One client with one project of the given number of timed events.
ClientSpecPtr clientWithEvents(int events)
{
    auto stored = std::make_shared<Client>();
    stored->setFirstName(u"Ada"_s);
    stored->setLastName(u"Lovelace"_s);
    const ClientSpecPtr client = clientSpec(*stored);
    Project project;
    project.setProjectName(u"Website"_s);
    QList<JobEventPtr> list;
    for (int i = 0; i < events; ++i) {
        auto event = std::make_shared<TimedJobEvent>();
        event->setJobEventName(u"Work item %1"_s.arg(i));
        event->setJobEventStartDate(QDateTime(QDate(2009, 2, 2), QTime(9, 0)));
        event->setHours(1 + uint(i % 3));
        event->setJobEventRate(50);
        list.append(event);
    }
    project.addJobEvents(list);
    const ProjectSpecPtr copy = ProjectSpec::initWithProjectForInvoice(project);
    for (const JobEventPtr &event : std::as_const(list))
        copy->insertInJobEvents(jobEventSpec(*event), copy->jobEvents().size());
    client->insertInProjectSpecs(copy, 0);
    return client;
}

// A default invoice template filled for that many events.
std::unique_ptr<JUVDataLayout> filled(const QString &name, int events)
{
    auto layout = std::make_unique<JUVDataLayout>();
    const QString folder = JUVTemplate::defaultTemplatesRoot() + u"/Default_Invoice_Templates/"_s + name;
    layout->loadTemplate(*JUVTemplate::initWithTemplateAtPath(folder));
    // Its style sheet and pictures, as the program has them from the template's folder.
    if (layout->templateFolder().isEmpty())
        layout->setTemplateFolder(folder);
    layout->setClients({clientWithEvents(events)});
    layout->replaceTags();
    return layout;
}

// The filled HTML invoice to PDF bytes through the pagination.
void BM_PaginateHtmlInvoice(benchmark::State &state)
{
    const auto layout = filled(u"HTML_Invoice.juvtemplate"_s, int(state.range(0)));
    const QByteArray html = layout->string().toUtf8();
    ZYRHTMLPaginator paginator;
    paginator.setPageSize(layout->pageSetup().pageLayout().fullRect(QPageLayout::Point).size());
    const QHash<qint64, double> cpu = ourCpuTimes();
    for (auto _ : state) {
        QString error;
        if (!paginator.paginate(html, layout->templateFolder(), &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["cpu_ms"] = benchmark::Counter(ourCpuSecondsSince(cpu) * 1000, benchmark::Counter::kAvgIterations);
    state.counters["pages"] = paginator.numberOfPages();
}

// The same source printed directly as one web page, the mark to stay within 1.3 times of.
void BM_PrintHtmlInvoiceDirectly(benchmark::State &state)
{
    const auto layout = filled(u"HTML_Invoice.juvtemplate"_s, int(state.range(0)));
    const QByteArray html = layout->string().toUtf8();
    const QHash<qint64, double> cpu = ourCpuTimes();
    for (auto _ : state)
        benchmark::DoNotOptimize(WebViewPDF::PDFDataFromHtml(html, layout->templateFolder(), layout->pageSetup().pageLayout()));
    state.counters["cpu_ms"] = benchmark::Counter(ourCpuSecondsSince(cpu) * 1000, benchmark::Counter::kAvgIterations);
}

// A one-page document on the warm page host.
void BM_PaginateOnePage(benchmark::State &state)
{
    const auto layout = filled(u"HTML_Invoice.juvtemplate"_s, 3);
    const QByteArray html = layout->string().toUtf8();
    ZYRHTMLPaginator paginator;
    QString error;
    if (!paginator.paginate(html, layout->templateFolder(), &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        if (!paginator.paginate(html, layout->templateFolder(), &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
}

// The steps of a one-page document on the warm page host apart, to see where its time
// goes: 0 its load, 1 the round trip of a script, 2 its print.
void BM_OnePageStep(benchmark::State &state)
{
    WebPageHost &host = WebPageHost::instance();
    const auto filledLayout = filled(u"HTML_Invoice.juvtemplate"_s, 3);
    const QUrl url = host.mount(filledLayout->string().toUtf8(), filledLayout->templateFolder());
    const QPageLayout layout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, {});
    QString error;
    bool ok = host.load(url, &error);
    for (auto _ : state) {
        if (!ok)
            break;
        if (state.range(0) == 0)
            ok = host.load(url, &error);
        else if (state.range(0) == 1)
            ok = host.runScript(u"document.body.childElementCount"_s, &error).isValid();
        else
            ok = !host.printToPdf(layout, &error).isEmpty();
    }
    if (!ok)
        state.SkipWithError(qPrintable(error));
    host.unmount(url);
}

// A text and an image stamp over a 50-page invoice, as the watermark window stamps.
void BM_StampFiftyPages(benchmark::State &state)
{
    const QByteArray source = filled(u"Basic.juvtemplate"_s, 1200)->PDFData();
    QImage image(200, 80, QImage::Format_ARGB32);
    image.fill(QColor(200, 0, 0, 128));
    const QVariantMap info{{u"angle"_s, 45}, {u"alpha"_s, 0.4}};
    QByteArray stamped;
    for (auto _ : state) {
        stamped = ZYRPDFWatermark::pdfDataByWatermarkingPDFData(source, u"OVERDUE"_s, info);
        stamped = ZYRPDFWatermark::pdfDataByWatermarkingPDFData(stamped, image, info);
    }
    state.counters["grown_kB"] = double(stamped.size() - source.size()) / 1024;
}

// A stored 50-page RTF invoice to its PDF.
void BM_StoredRtfInvoiceToPdf(benchmark::State &state)
{
    const QByteArray rtf = filled(u"Basic.juvtemplate"_s, 1200)->RTFData();
    for (auto _ : state) {
        ArchivedInvoice invoice(rtf);
        benchmark::DoNotOptimize(ArchivedInvoiceAutomation::PDFData(invoice));
    }
}

} // namespace

BENCHMARK(BM_PaginateHtmlInvoice)->Arg(1'200)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_PrintHtmlInvoiceDirectly)->Arg(1'200)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_PaginateOnePage)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_OnePageStep)->ArgName("step")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_StampFiftyPages)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_StoredRtfInvoiceToPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

int main(int argc, char **argv)
{
    // Qt WebEngine takes these only before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPageHost::registerScheme();
    // The peak is the whole run's: to compare the pagination's with the direct print's, run
    // each alone, --benchmark_filter=PaginateHtml and --benchmark_filter=PrintHtml.
    runBenchmarksAtHome<QGuiApplication>(argc, argv, [] {
        const Peaks peaks = peakMemoryKiB();
        std::printf("peak memory with the page host: %lld MB (this process %lld MB, its largest child %lld MB)\n", peaks.total / 1024, peaks.own / 1024,
                    peaks.largestChild / 1024);
    });
    return 0;
}
