/*
 * Times the zooming PDF view against a plain QPdfView on the same generated document, and the
 * saving of one event into a calendar folder full of item files. makeView() gives both views the
 * same size and scale, and the benchmark argument picks one: 0 the plain view, 1 the zooming one.
 * Samples are recorded under the view's name followed by the measurement, and the report in main()
 * puts the same strings together to find them, so a name changed in one place has to change in the
 * other.
 */
#include "documents/widgets/ZYRPDFView.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/calendar/ICalendarCodec.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimeZone>

#include "ManualTiming.h"
#include "PaintedFrames.h"
#include "PdfPages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// The document windows' widgets: a 50-page invoice in the zooming PDF view beside a plain
// one, to its first page and in scroll frames (goals 100 ms and 16 ms, within 1.1 times the
// plain view's), and a due-date event with an alarm saved into a calendar of 10,000 events
// (goal 20 ms, one file written, the calendar not read).
namespace {

constexpr int Pages = 50;
constexpr int CalendarEvents = 10'000;
constexpr int ScrollFrames = 60;

std::unique_ptr<QPdfView> makeView(bool zooming)
{
    std::unique_ptr<QPdfView> view;
    if (zooming) {
        // Held by its own type first, since the save name and scale factor are set through
        // ZYRPDFView, and then moved into the base pointer that both branches return.
        auto named = std::make_unique<ZYRPDFView>();
        named->setSaveName(u"InvoicePreview"_s);
        named->setScaleFactor(1.0);
        view = std::move(named);
    } else {
        view = std::make_unique<QPdfView>();
        // A plain view starts in single-page mode, where scrolling stays within one page; this
        // lets it run through the whole document.
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::Custom);
        view->setZoomFactor(1.0);
    }
    // The same size for both views, so each paints the same area.
    view->resize(900, 1000);
    view->show();
    return view;
}

// The first half of the names the samples are recorded under.
QString viewName(bool zooming)
{
    return zooming ? u"ZYRPDFView"_s : u"QPdfView"_s;
}

void BM_FirstPage(benchmark::State &state)
{
    const bool zooming = state.range(0) != 0;
    QBuffer data;
    data.setData(pagesPDF(Pages));
    data.open(QIODevice::ReadOnly);
    const std::unique_ptr<QPdfView> view = makeView(zooming);
    for (auto _ : state) {
        QPdfDocument document;
        // The document is loaded anew for each iteration but before the timer starts, so the time
        // covers showing it and not parsing it.
        document.load(&data);
        QElapsedTimer timer;
        timer.start();
        view->setDocument(&document);
        const bool shown = paintUntilText(view->viewport());
        recordTime(state, viewName(zooming) + u" first page"_s, timer);
        // The document ends with this iteration while the view lives on, so it is taken out of the
        // view first, after the time has been recorded.
        view->setDocument(nullptr);
        if (!shown || document.pageCount() != Pages) {
            state.SkipWithError("the first page was not shown");
            break;
        }
    }
}
BENCHMARK(BM_FirstPage)->Arg(0)->Arg(1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Each frame of a scroll through the document, a page height every ten frames.
void BM_ScrollFrame(benchmark::State &state)
{
    const bool zooming = state.range(0) != 0;
    QBuffer data;
    data.setData(pagesPDF(Pages));
    data.open(QIODevice::ReadOnly);
    // Declared after the buffer it reads from and before the view that shows it. Destruction runs
    // the other way round, so neither loses what it uses.
    QPdfDocument document;
    document.load(&data);
    const std::unique_ptr<QPdfView> view = makeView(zooming);
    view->setDocument(&document);
    // Waits for the first page, so that its rendering does not count towards the first scroll
    // frame.
    if (!paintUntilText(view->viewport())) {
        state.SkipWithError("the first page was not shown");
        return;
    }
    QScrollBar *bar = view->verticalScrollBar();
    // One iteration of 60 frames covers about a quarter of the scroll range: a maximum of 48,000
    // gives steps of 200 and 12,000 per iteration. At least 1, so a short range still moves.
    const int step = std::max(1, bar->maximum() / (ScrollFrames * 4));
    for (auto _ : state) {
        for (int frame = 0; frame < ScrollFrames; ++frame) {
            QElapsedTimer timer;
            timer.start();
            // Wraps to the top near the end, which happens in the fifth iteration. The lower bound
            // of 1 avoids a modulo by zero when there is nothing to scroll.
            bar->setValue((bar->value() + step) % std::max(1, bar->maximum()));
            // repaint() draws at once instead of queueing an update, and processEvents() then
            // handles what is waiting, so both count towards this frame.
            view->viewport()->repaint();
            QApplication::processEvents();
            recordTime(state, viewName(zooming) + u" scroll frame"_s, timer);
        }
    }
}
BENCHMARK(BM_ScrollFrame)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A calendar of 10,000 events another program wrote, then one due-date event with its alarm
// saved by a store that has not read it.
void BM_SaveEventWithAlarm(benchmark::State &state)
{
    QTemporaryDir root;
    CalendarStore writer(root.path());
    const std::optional<CalendarStore::Calendar> calendar = writer.addCalendar(u"Work"_s);
    if (!calendar) {
        state.SkipWithError("no calendar");
        return;
    }
    // The calendar's identifier is also the name of its folder below the root.
    const QDir folder(QDir(root.path()).filePath(calendar->identifier));
    for (int i = 0; i < CalendarEvents; ++i) {
        CalendarItem event;
        event.uid = u"event-%1@example.org"_s.arg(i);
        event.summary = u"Design work %1"_s.arg(i);
        // Spreads the events over the 365 days of 2027; event 365 falls on 1 January again.
        event.start = QDateTime(QDate(2027, 1, 1).addDays(i % 365), QTime(9, 0), QTimeZone::utc());
        event.end = event.start.addSecs(3600);
        // The files are written directly, one for each event, without going through a store. The
        // uid is the file name, so it has to be unique or one event would overwrite another.
        QFile file(folder.filePath(event.uid + CalendarStore::kItemExtension));
        if (!file.open(QIODevice::WriteOnly) || file.write(ICalendarCodec::write(event)) <= 0) {
            state.SkipWithError("the calendar could not be written");
            return;
        }
    }
    int saved = 0;
    for (auto _ : state) {
        // A new store for each save, so it starts with nothing read and its count of files looked
        // at belongs to this save alone.
        CalendarStore store(root.path());
        CalendarItem event;
        event.allDay = true;
        event.startDate = QDate(2027, 4, 15);
        event.endDate = event.startDate;
        event.summary = u"Invoice 1007 due"_s;
        CalendarAlarm alarm;
        alarm.action = CalendarAlarm::Action::Email;
        // Three days in seconds, negative because the alarm comes before the start: for 15 April
        // that is 12 April.
        alarm.triggerOffset = -3 * 86400;
        alarm.recipients = {u"billing@example.org"_s};
        event.alarms = QList<CalendarAlarm>{alarm};
        QElapsedTimer timer;
        timer.start();
        QString error;
        const bool added = store.addItem(calendar->identifier, event, &error);
        recordTime(state, u"event with alarm"_s, timer);
        ++saved;
        // A save counts only if it succeeded without looking at any item file. The message tells
        // the two failures apart.
        if (!added || store.itemFilesLookedAt() != 0) {
            state.SkipWithError(added ? "the calendar was read" : qPrintable(error));
            break;
        }
    }
    // After 20 saves there have to be 10,020 item files; a save that overwrote a file or wrote two
    // would change the number.
    if (folder.entryList({u"*"_s + CalendarStore::kItemExtension}, QDir::Files).size() != CalendarEvents + saved)
        state.SkipWithError("not one file a save");
}
BENCHMARK(BM_SaveEventWithAlarm)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The function passed here reports on the recorded samples, which are in seconds, hence the
    // factor of 1000 for milliseconds.
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"first page"_s, u"scroll frame"_s}) {
            const double plain = warmMedian(u"QPdfView "_s + name);
            const double zooming = warmMedian(u"ZYRPDFView "_s + name);
            // Medians of 11 ms and 10 ms give a ratio of 1.10. If the plain view has no time, as
            // when a filter leaves it out, the ratio is printed as 0 instead of dividing by zero.
            std::printf("%s: ZYRPDFView median %.2f ms (slowest %.2f ms), QPdfView %.2f ms, ratio %.2f\n", qPrintable(name), zooming * 1000,
                        slowest(u"ZYRPDFView "_s + name) * 1000, plain * 1000, plain > 0 ? zooming / plain : 0.0);
        }
        std::printf("event with alarm: median %.2f ms, slowest %.2f ms\n", warmMedian(u"event with alarm"_s) * 1000, slowest(u"event with alarm"_s) * 1000);
        std::fflush(stdout);
    });
}
