#include "documents/layout/JUVDataLayout.h"
#include "documents/web/WebDocumentPage.h"
#include "documents/web/WebPageHost.h"
#include "documents/web/ZYRHTMLPaginator.h"
#include "documents/widgets/InvoiceCommit.h"
#include "documents/widgets/InvoiceFill.h"
#include "documents/widgets/InvoicePreviewController.h"
#include "documents/widgets/MultiplePageView.h"
#include "documents/widgets/QuickInvoice.h"
#include "documents/widgets/ScalingScrollView.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "documents/widgets/ZYRPDFView.h"
#include "foundation/calendar/CalendarStore.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "network/service/ServerController.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectListController.h"
#include "shell/hooks/ShellInterfaceHooks.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWebEngineView>

#include "DataFolderBench.h"
#include "ManualTiming.h"
#include "PaintedFrames.h"
#include "ProcessTree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

// The invoice preview over the in-process service, each beside what the engine does alone:
// a 500-line rich-text invoice from the quick-invoice command to its first page painted
// (goal 1 s) beside the fill and its PDF; a 500-line HTML invoice to its window shown (goal
// 1 s), its pages made within 1.2 times the engine's fill and pagination; the commit of
// 10,000 events in 500 projects with the service's pushes (goal 2 s) beside a request an
// event; and the frames of a 50-page preview scrolled (goal 16 ms) beside its one column.
namespace {

constexpr int Lines = 500;
// About 50 pages of the rich-text template.
constexpr int LongLines = 2100;
constexpr int CommitProjects = 500;
constexpr int EventsPerCommitProject = 20;
constexpr int Commits = 3;
constexpr int ScrollFrames = 60;

JobEventPtr lineEvent(int number)
{
    return numberedEvent(number % 3 == 0 ? JobEventGroup::FlatRateType : JobEventGroup::TimedType, number);
}

// Runs the event loop until done, for five minutes at most; whether it is done.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 300'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Deletes the windows closed meanwhile.
void deleteClosed()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A data folder of a client with a project of 500 events and one with a project of 2,100,
// a client of 500 projects of 20 events for each commit and one for the request an event,
// and the default rich-text and HTML invoice templates in the library; served in this
// process, the client list and the project list over the connection.
struct Served
{
    Served()
    {
        useDataFolder(root);
        Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, root.filePath(u"Calendars"_s));
        const ContactGroup group = ClientAddressBook::book().addGroup(ClientAddressBook::GroupName);
        ClientList::sharedInstance().loadClients();
        const auto add = [&](const QString &lastName, const QVariantMap &stored, int projects) {
            ContactCard person;
            person.lastName = lastName;
            addClientWithProjects(group, person, stored, projects, [lastName](int p) { return u"%1 %2"_s.arg(lastName).arg(p); });
        };
        add(u"Lines"_s, storedProjectOf(Lines, lineEvent), 1);
        add(u"Long"_s, storedProjectOf(LongLines, lineEvent), 1);
        const QVariantMap small = storedProjectOf(EventsPerCommitProject, lineEvent);
        for (int c = 0; c < Commits; ++c)
            add(u"Commit %1"_s.arg(c), small, CommitProjects);
        add(u"Requests"_s, small, CommitProjects);
        saveDataFolder();

        // The templates the program fills are kept in the library's folder, which serves an
        // HTML template's style sheet.
        const QString defaults = JUVTemplate::defaultTemplatesFolder(JUVTemplate::InvoiceType);
        basic = JUVTemplate::initWithTemplateAtPath(defaults + u"/Basic.juvtemplate"_s);
        html = JUVTemplate::initWithTemplateAtPath(defaults + u"/HTML_Invoice.juvtemplate"_s);
        if (!basic->writeToDisk() || !html->writeToDisk()) {
            std::fprintf(stderr, "the templates could not be stored\n");
            return;
        }

        ServerController::sharedInstance().setupSameMachineService();
        ServerController::sharedInstance().loadClientDataWhenLaunched();
        NetClientController::sharedInstance().setUpForSameMachine();
        if (!waitFor([this] { return NetClientController::sharedInstance().requestAllClients() && clients->nonGroupClients().size() == Commits + 3; })) {
            std::fprintf(stderr, "the client list did not arrive\n");
            return;
        }
        TemplatesWindowController::sharedTemplatesController().setTemplates(QList<std::shared_ptr<JUVTemplate>>{basic, html});
        projects->paneView()->resize(900, 500);
        projects->paneView()->show();
        ready = true;
    }

    ~Served()
    {
        projects.reset();
        clients.reset();
        TemplatesWindowController::resetSharedTemplatesController();
        NetClientController::resetSharedInstance();
        ServerController::resetSharedInstance();
        emptyModelTables();
    }
    Served(const Served &) = delete;
    Served &operator=(const Served &) = delete;

    std::shared_ptr<ClientSpec> client(const QString &lastName) const
    {
        for (const auto &each : clients->nonGroupClients()) {
            if (each->lastName() == lastName)
                return each;
        }
        return nullptr;
    }

    // The project list shows the client's projects, all of them selected; false when they
    // did not arrive.
    bool selectAll(const QString &lastName, int count)
    {
        const auto shown = client(lastName);
        if (!shown)
            return false;
        projects->setCurrentClients({shown});
        if (!waitFor([&] { return projects->projects().size() == count; }))
            return false;
        return projects->selectProjects(projects->projects()) && projects->selectedProjects().size() == count;
    }

    // The place of the template in the library's order, as the template menu lists it.
    static qsizetype menuIndex(const std::shared_ptr<JUVTemplate> &wanted)
    {
        const auto ordered = TemplatesWindowController::sharedTemplatesController().orderedInvoiceTemplates();
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            if (ordered.at(i)->uniqueIdentifier() == wanted->uniqueIdentifier())
                return i;
        }
        return -1;
    }

    // The quick-invoice command with the template of the menu: its one preview, or null.
    InvoicePreviewController *command(const std::shared_ptr<JUVTemplate> &jobTemplate) const
    {
        const QList<InvoicePreviewController *> previews = QuickInvoice::createInvoiceOrEstimate(menuIndex(jobTemplate), false);
        return previews.size() == 1 ? previews.first() : nullptr;
    }

    // The engine alone: the fill of the selected projects, without a window.
    std::optional<FilledInvoice> fill(const std::shared_ptr<JUVTemplate> &jobTemplate) const
    {
        const QList<std::shared_ptr<ProjectSpec>> selected = projects->selectedProjects();
        const auto owner = selected.isEmpty() ? nullptr : ClientListController::clientSpecForId(selected.first()->clientIdentifier());
        return owner ? InvoiceFill::fill(selected, *owner, jobTemplate, std::nullopt, false) : std::nullopt;
    }

    QTemporaryDir root;
    std::shared_ptr<JUVTemplate> basic;
    std::shared_ptr<JUVTemplate> html;
    // The pushes of events reach the panes as the program's hooks route them.
    ShellInterfaceHooks shellHooks;
    ScopedHook<InterfaceHooks> installedHooks{shellHooks};
    std::unique_ptr<ClientListController> clients = std::make_unique<ClientListController>();
    std::unique_ptr<ProjectListController> projects = std::make_unique<ProjectListController>();
    bool ready = false;
};

// Made at the first use, gone before the application.
std::unique_ptr<Served> &servedInstance()
{
    static std::unique_ptr<Served> instance;
    return instance;
}

Served &served()
{
    if (!servedInstance())
        servedInstance() = std::make_unique<Served>();
    return *servedInstance();
}

bool ready(benchmark::State &state, const QString &lastName, int projects)
{
    if (!served().ready || !served().selectAll(lastName, projects)) {
        state.SkipWithError("the projects were not shown");
        return false;
    }
    return true;
}

// The engine's fill of the 500-line rich-text invoice and its PDF, apart.
void BM_BasicEngine(benchmark::State &state)
{
    if (!ready(state, u"Lines"_s, 1))
        return;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::optional<FilledInvoice> filled = served().fill(served().basic);
        recordTime(state, u"basic fill"_s, timer);
        if (!filled) {
            state.SkipWithError("the fill failed");
            break;
        }
        timer.start();
        const QByteArray pdf = filled->layout->PDFData();
        recordTime(state, u"basic PDFData"_s, timer);
        const double engine = measuredSamples()[u"basic fill"_s].back() + measuredSamples()[u"basic PDFData"_s].back();
        measuredSamples()[u"basic engine"_s].push_back(engine);
        state.SetIterationTime(engine);
        state.counters["pages"] = filled->layout->numberOfPages();
        if (pdf.isEmpty()) {
            state.SkipWithError("no PDF");
            break;
        }
    }
}
BENCHMARK(BM_BasicEngine)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// The command to the preview's first page painted.
void BM_BasicFirstPage(benchmark::State &state)
{
    if (!ready(state, u"Lines"_s, 1))
        return;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        InvoicePreviewController *preview = served().command(served().basic);
        const bool painted = preview && paintUntilText(preview->scrollView()->viewport());
        recordTime(state, u"basic first page"_s, timer);
        if (!painted) {
            state.SkipWithError("no page was painted");
            break;
        }
        state.counters["pages"] = preview->numberOfPages();
        preview->close();
        deleteClosed();
    }
}
BENCHMARK(BM_BasicFirstPage)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// The engine's fill of the 500-line HTML invoice and its pagination, apart.
void BM_HtmlEngine(benchmark::State &state)
{
    if (!ready(state, u"Lines"_s, 1))
        return;
    for (auto _ : state) {
        const QHash<qint64, double> cpu = ourCpuTimes();
        QElapsedTimer timer;
        timer.start();
        std::optional<FilledInvoice> filled = served().fill(served().html);
        recordTime(state, u"html fill"_s, timer);
        if (!filled) {
            state.SkipWithError("the fill failed");
            break;
        }
        timer.start();
        QString error;
        const QByteArray pdf = InvoiceCommit::documentPDF(*filled, &error);
        recordTime(state, u"html pagination"_s, timer);
        measuredSamples()[u"html engine cpu"_s].push_back(ourCpuSecondsSince(cpu));
        const double engine = measuredSamples()[u"html fill"_s].back() + measuredSamples()[u"html pagination"_s].back();
        measuredSamples()[u"html engine"_s].push_back(engine);
        state.SetIterationTime(engine);
        if (pdf.isEmpty() || !filled->layout->htmlPaginator()) {
            state.SkipWithError(pdf.isEmpty() ? qPrintable(error) : "printed whole, not paginated");
            break;
        }
        state.counters["pages"] = filled->layout->htmlPaginator()->numberOfPages();
    }
}
BENCHMARK(BM_HtmlEngine)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// The command to the preview's pages made, and to its window shown with the first of them.
void BM_HtmlWindow(benchmark::State &state)
{
    if (!ready(state, u"Lines"_s, 1))
        return;
    for (auto _ : state) {
        const QHash<qint64, double> cpu = ourCpuTimes();
        QElapsedTimer timer;
        timer.start();
        InvoicePreviewController *preview = served().command(served().html);
        measuredSamples()[u"html pages"_s].push_back(double(timer.nsecsElapsed()) / 1e9);
        const bool shown = preview && !preview->PDFData().isEmpty() && paintUntilText(preview->pdfView()->viewport());
        recordTime(state, u"html window"_s, timer);
        measuredSamples()[u"html window cpu"_s].push_back(ourCpuSecondsSince(cpu));
        if (!shown) {
            state.SkipWithError("the window showed no page");
            break;
        }
        state.counters["pages"] = preview->pdfView()->document()->pageCount();
        // The filled page loads on in the web tab: it ends before the next command.
        auto *page = static_cast<WebDocumentPage *>(preview->webView()->page());
        waitFor([page] { return page->isLoaded(); });
        preview->close();
        deleteClosed();
    }
}
BENCHMARK(BM_HtmlWindow)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// Each frame of a scroll through the 50-page preview, a page every ten frames, in pages
// and in one column.
void BM_ScrollFrame(benchmark::State &state)
{
    const bool paged = state.range(0) != 0;
    if (!ready(state, u"Long"_s, 1))
        return;
    InvoicePreviewController *preview = served().command(served().basic);
    if (!preview) {
        state.SkipWithError("no preview");
        return;
    }
    preview->setHasMultiplePages(paged);
    QAbstractScrollArea *area = paged ? static_cast<QAbstractScrollArea *>(preview->scrollView()) : preview->continuousView();
    if (!paintUntilText(area->viewport())) {
        state.SkipWithError("no page was painted");
        return;
    }
    const QString name = paged ? u"page view frame"_s : u"one column frame"_s;
    QScrollBar *bar = area->verticalScrollBar();
    const int pages = preview->pageView()->numberOfPages();
    const int step = std::max(1, bar->maximum() / std::max(1, pages * 10));
    for (auto _ : state) {
        for (int frame = 0; frame < ScrollFrames; ++frame) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue((bar->value() + step) % std::max(1, bar->maximum()));
            area->viewport()->repaint();
            QApplication::processEvents();
            recordTime(state, name, timer);
        }
    }
    state.counters["pages"] = pages;
    preview->close();
    deleteClosed();
}
BENCHMARK(BM_ScrollFrame)->ArgName("paged")->Arg(1)->Arg(0)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A client's 500 projects of 20 events each filled, with the PDF the preview shows.
std::optional<FilledInvoice> filledForCommit(benchmark::State &state, const QString &lastName, QByteArray &pdf)
{
    if (!ready(state, lastName, CommitProjects))
        return std::nullopt;
    std::optional<FilledInvoice> filled = served().fill(served().basic);
    pdf = filled ? InvoiceCommit::documentPDF(*filled) : QByteArray();
    if (pdf.isEmpty()) {
        state.SkipWithError("the fill failed");
        return std::nullopt;
    }
    return filled;
}

bool billed(const FilledInvoice &filled)
{
    for (const auto &project : filled.projects) {
        for (const auto &event : project->jobEvents()) {
            const JobEventGroup *stored = JobEventGroup::jobEventForId(event->uniqueIdentifier());
            if (!stored || stored->jobEventPaid() == JobEventGroup::Unbilled)
                return false;
        }
    }
    return true;
}

// Done's commit as one request, until its pushes are handled; a client of its own each time.
void BM_Commit(benchmark::State &state)
{
    int commit = 0;
    for (auto _ : state) {
        QByteArray pdf;
        std::optional<FilledInvoice> filled = filledForCommit(state, u"Commit %1"_s.arg(commit++), pdf);
        if (!filled)
            break;
        const double cpu = cpuNow();
        QElapsedTimer timer;
        timer.start();
        QString error;
        const std::optional<QString> stored = InvoiceCommit::commit(*filled, &error, pdf);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        recordTime(state, u"commit"_s, timer);
        recordCpu(u"commit"_s, cpu);
        if (!stored || !ArchivedInvoice::archivedInvoiceForId(*stored) || !billed(*filled)) {
            state.SkipWithError(stored ? "not every event was billed" : qPrintable(error));
            break;
        }
        state.counters["events"] = filled->info.value(u"jobEventIds"_s).toStringList().size();
    }
}
BENCHMARK(BM_Commit)->UseManualTime()->Iterations(Commits)->Unit(benchmark::kMillisecond);

// The document stored, then a request an event marking it invoiced, as the older form of
// the commit did: one event of each project is sent and the requests' time scaled to all.
void BM_RequestAnEvent(benchmark::State &state)
{
    QByteArray pdf;
    std::optional<FilledInvoice> filled = filledForCommit(state, u"Requests"_s, pdf);
    if (!filled)
        return;
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    const QString clientId = filled->info.value(u"clientIdentifier"_s).toString();
    const qsizetype all = filled->info.value(u"jobEventIds"_s).toStringList().size();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto document = InvoiceCommit::archivedInvoiceToCommit(*filled->layout, filled->info, pdf);
        const bool stored = gateway.setArchivedInvoice(document, clientId);
        const double storing = double(timer.nsecsElapsed()) / 1e9;
        timer.start();
        int sent = 0;
        bool taken = stored;
        for (const auto &project : filled->projects) {
            const auto first = project->jobEvents().value(0);
            if (!first)
                continue;
            taken = gateway.jobEventWithId(first->uniqueIdentifier(), QString(), project->uniqueIdentifier(), JobEventGroup::Invoiced, u"jobEventPaid"_s)
                && taken;
            ++sent;
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const double requests = double(timer.nsecsElapsed()) / 1e9;
        const double scale = sent > 0 ? double(all) / sent : 0;
        const double whole = storing + requests * scale;
        state.SetIterationTime(whole);
        measuredSamples()[u"request an event"_s].push_back(whole);
        measuredSamples()[u"one request"_s].push_back(sent > 0 ? requests / sent : 0);
        state.counters["sampled_requests"] = sent;
        state.counters["scaled_by"] = scale;
        if (!taken) {
            state.SkipWithError("a request was refused");
            break;
        }
    }
}
BENCHMARK(BM_RequestAnEvent)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The time under which the given share of the samples fall.
double percentile(const QString &name, double share)
{
    std::vector<double> samples = measuredSamples().value(name);
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(std::ceil(share * double(samples.size()))) - 1)];
}

void printRatio(const char *what, const QString &name, const QString &reference, double goalMs)
{
    const double measured = warmMedian(name);
    const double beside = warmMedian(reference);
    std::printf("%s: median %.1f ms (goal %.0f ms, %s), %s %.1f ms, ratio %.2f\n", what, measured * 1000, goalMs, measured * 1000 < goalMs ? "met" : "missed",
                qPrintable(reference), beside * 1000, beside > 0 ? measured / beside : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt WebEngine takes these only before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPageHost::registerScheme();
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        std::printf("basic fill %.1f ms, basic PDFData %.1f ms\n", warmMedian(u"basic fill"_s) * 1000, warmMedian(u"basic PDFData"_s) * 1000);
        printRatio("500-line rich-text invoice, command to first page", u"basic first page"_s, u"basic engine"_s, 1000);
        std::printf("html fill %.1f ms, html pagination %.1f ms\n", warmMedian(u"html fill"_s) * 1000, warmMedian(u"html pagination"_s) * 1000);
        printRatio("500-line HTML invoice, command to window shown", u"html window"_s, u"html engine"_s, 1000);
        const double pages = warmMedian(u"html pages"_s);
        const double engine = warmMedian(u"html engine"_s);
        std::printf("500-line HTML invoice, command to pages: median %.1f ms, html engine %.1f ms, ratio %.2f (goal 1.20, %s)\n", pages * 1000, engine * 1000,
                    engine > 0 ? pages / engine : 0.0, engine > 0 && pages / engine <= 1.2 ? "met" : "missed");
        // The web engine lowers its renderers' priority (nice 5 as root): on a busy machine
        // their wall time stretches far more than their work.
        std::printf("  CPU time of the bench and the web engine's processes: median %.1f ms a window, %.1f ms an engine pass\n",
                    warmMedian(u"html window cpu"_s) * 1000, warmMedian(u"html engine cpu"_s) * 1000);
        printRatio("commit of 10,000 events in 500 projects with its pushes", u"commit"_s, u"request an event"_s, 2000);
        std::printf("  commit CPU time (all threads): median %.1f ms\n", warmMedian(u"commit cpu"_s) * 1000);
        std::printf("  one request an event: median %.2f ms (the reference is scaled from one event of each project)\n", warmMedian(u"one request"_s) * 1000);
        for (const QString &name : {u"page view frame"_s, u"one column frame"_s})
            std::printf("50-page preview, %s: median %.2f ms, p99 %.2f ms, max %.2f ms (goal 16 ms)\n", qPrintable(name), warmMedian(name) * 1000,
                        percentile(name, 0.99) * 1000, slowest(name) * 1000);
        const double paged = percentile(u"page view frame"_s, 0.99);
        const double column = percentile(u"one column frame"_s, 0.99);
        std::printf("50-page preview, p99 frame in pages beside one column: ratio %.2f\n", column > 0 ? paged / column : 0.0);
        std::fflush(stdout);
        servedInstance().reset();
    });
}
