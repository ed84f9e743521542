/*
 * Measures filling an invoice template with thousands of job events and turning the result into
 * PDF bytes. clientWithEvents() builds model objects and copies them into the specs a
 * JUVDataLayout takes; a layout then goes through loadTemplate(), setClients() and replaceTags(),
 * in that order, before its text or PDF is asked for. The fill benchmarks and the template-to-PDF
 * one repeat this whole path in each iteration, while the two print benchmarks fill one layout
 * beforehand and time the printing alone. The benchmark argument is the number of events.
 */
#include "documents/layout/JUVDataLayout.h"
#include "model/clients/Client.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/Project.h"
#include "model/templates/JUVTemplate.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include "bench/ManualTiming.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// One client with the events spread over projects of 20 each (500 projects for 10,000),
// each event with one user log entry.
ClientSpecPtr clientWithEvents(int events)
{
    auto stored = std::make_shared<Client>();
    stored->setFirstName(u"Ada"_s);
    stored->setLastName(u"Lovelace"_s);
    // The spec is what the layouts receive; the stored client serves only as its source.
    const ClientSpecPtr client = clientSpec(*stored);
    constexpr int PerProject = 20;
    // Each pass makes one project, and std::min cuts the last one short: 45 events give projects
    // of 20, 20 and 5. Zero events give a client without projects.
    for (int first = 0; first < events; first += PerProject) {
        Project project;
        project.setProjectName(u"Project %1"_s.arg(first / PerProject + 1));
        QList<JobEventPtr> list;
        for (int i = first; i < std::min(events, first + PerProject); ++i) {
            auto event = std::make_shared<TimedJobEvent>();
            event->setJobEventName(u"Work item %1"_s.arg(i));
            event->setJobEventStartDate(QDateTime(QDate(2009, 2, 2), QTime(9, 0)));
            // Hours run 1, 2, 3 and repeat, so at the rate of 50 neighbouring events differ in
            // amount: 50, 100, 150.
            event->setHours(1 + uint(i % 3));
            event->setJobEventRate(50);
            auto entry = std::make_shared<UserLog>();
            entry->setUser(u"Mary"_s);
            event->setUserLog({entry});
            list.append(event);
        }
        project.addJobEvents(list);
        const ProjectSpecPtr copy = ProjectSpec::initWithProjectForInvoice(project);
        // The current size as index puts each copy at the end, which keeps the events in the order
        // of the list.
        for (const JobEventPtr &event : std::as_const(list))
            copy->insertInJobEvents(jobEventSpec(*event), copy->jobEvents().size());
        client->insertInProjectSpecs(copy, client->projectSpecs().size());
    }
    return client;
}

// The name is a template inside the default invoice folder. Callers dereference the result
// directly, so it has to name one that exists there.
JUVTemplatePtr defaultInvoice(const QString &name)
{
    return JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesRoot() + u"/Default_Invoice_Templates/"_s + name);
}

void fill(benchmark::State &state, const QString &templateName)
{
    const ClientSpecPtr client = clientWithEvents(int(state.range(0)));
    const JUVTemplatePtr invoice = defaultInvoice(templateName);
    for (auto _ : state) {
        // A new layout for each iteration, because replaceTags() works on the loaded template and
        // a second call would find it already filled. Loading the template is therefore part of
        // the measured time.
        JUVDataLayout layout;
        layout.loadTemplate(*invoice);
        layout.setClients({client});
        if (!layout.replaceTags())
            state.SkipWithError(qPrintable(layout.errorString()));
        benchmark::DoNotOptimize(layout.string());
    }
}

void BM_FillBasicInvoice(benchmark::State &state)
{
    fill(state, u"Basic.juvtemplate"_s);
}

void BM_FillHtmlInvoice(benchmark::State &state)
{
    fill(state, u"HTML_Invoice.juvtemplate"_s);
}

// From the RTF template to PDF bytes: the fill and the printing.
void BM_RtfTemplateToPdf(benchmark::State &state)
{
    const ClientSpecPtr client = clientWithEvents(int(state.range(0)));
    const JUVTemplatePtr invoice = defaultInvoice(u"Basic.juvtemplate"_s);
    int pages = 0;
    for (auto _ : state) {
        JUVDataLayout layout;
        layout.loadTemplate(*invoice);
        layout.setClients({client});
        layout.replaceTags();
        benchmark::DoNotOptimize(layout.PDFData());
        // Read once the PDF has been made; the counter reports the page count of the last
        // iteration.
        pages = layout.numberOfPages();
    }
    state.counters["pages"] = pages;
}

// The printing alone, beside QTextDocument::print of the same filled document.
void BM_PrintFilled(benchmark::State &state)
{
    JUVDataLayout layout;
    layout.loadTemplate(*defaultInvoice(u"Basic.juvtemplate"_s));
    layout.setClients({clientWithEvents(int(state.range(0)))});
    layout.replaceTags();
    for (auto _ : state)
        benchmark::DoNotOptimize(layout.PDFData());
}

void BM_PrintFilledPlainQt(benchmark::State &state)
{
    // Prepared in the same way as in BM_PrintFilled, so that the two results differ only by the
    // printing.
    JUVDataLayout layout;
    layout.loadTemplate(*defaultInvoice(u"Basic.juvtemplate"_s));
    layout.setClients({clientWithEvents(int(state.range(0)))});
    layout.replaceTags();
    for (auto _ : state) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        {
            // The inner block ends the writer before data is used, so the PDF is complete by then.
            // The page layout comes from the filled document, which puts both ways of printing on
            // the same paper.
            QPdfWriter writer(&buffer);
            writer.setPageLayout(layout.pageSetup().pageLayout());
            // Printing a clone leaves the layout's own document as it was for the next iteration.
            // The cost of cloning is included in the time.
            std::unique_ptr<QTextDocument> copy(layout.textDocument()->clone());
            copy->print(&writer);
        }
        benchmark::DoNotOptimize(data);
    }
}

} // namespace

// The second size doubles the first, from 500 projects to 1,000, so a fill that grows faster than
// its input shows up as more than twice the time.
BENCHMARK(BM_FillBasicInvoice)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FillHtmlInvoice)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(3);
// This and the two print benchmarks use the same 1,200 events, 60 projects, so their times can be
// set against each other.
BENCHMARK(BM_RtfTemplateToPdf)->Arg(1'200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintFilled)->Arg(1'200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintFilledPlainQt)->Arg(1'200)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // Laying out text needs the fonts a QGuiApplication provides; no widgets are made here.
    runBenchmarksAtHome<QGuiApplication>(argc, argv);
    return 0;
}
