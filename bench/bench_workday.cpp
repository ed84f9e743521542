#include "foundation/settings/Defaults.h"
#include "model/jobevents/JobEventFactory.h"
#include "panes/workday/JEView.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

// The day timeline with a day of 40 timed events, half of them overlapping a neighbour:
// a paint of the whole view, and the frames of a drag (a mouse step and the paint that
// follows it). Goal: 8 ms a frame.
namespace {

constexpr int EventCount = 40;

QList<JobEventGroupSpecPtr> day()
{
    QList<JobEventGroupSpecPtr> events;
    const QDateTime morning(QDate(2009, 3, 3), QTime(8, 0));
    for (int i = 0; i < EventCount; ++i) {
        // Twenty minutes apart, each half an hour long: every event overlaps the next.
        const QDateTime start = morning.addSecs(qint64(i) * 20 * 60);
        const JobEventPtr stored = JobEventFactory::jobEventByType(
            0, {{u"jobEventName"_s, u"Event %1"_s.arg(i)}, {u"jobEventStartDate"_s, start}, {u"jobEventEndDate"_s, start.addSecs(30 * 60)}});
        auto spec = std::make_shared<TimedJobEventSpec>();
        spec->setValuesFromJobEvent(*stored);
        spec->setIsSelected(i == 3);
        events.append(spec);
    }
    return events;
}

struct Timeline
{
    Timeline()
    {
        Defaults::standard().setValue(JEView::StartHourKey, 8);
        Defaults::standard().setValue(JEView::EndHourKey, 5);
        view.resize(300, 900);
        view.setJobEvents(day());
        view.show();
        QApplication::processEvents();
    }
    void paint()
    {
        QPainter painter(&image);
        view.render(&painter);
    }
    void mouse(QEvent::Type type, const QPointF &point, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, point, view.mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
    JEView view{Defaults::standard()};
    QImage image{QSize(300, 900), QImage::Format_ARGB32_Premultiplied};
};

void BM_Paint(benchmark::State &state)
{
    Timeline timeline;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        timeline.paint();
        recordTime(state, u"paint"_s, timer);
    }
}
BENCHMARK(BM_Paint)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_DragFrames(benchmark::State &state)
{
    Timeline timeline;
    // The selected event (the fourth) starts at 9:00, a row of 900 / 14 points below 8:00.
    const qreal row = timeline.view.rowHeight();
    const QPointF press(150, row * 1.25);
    timeline.mouse(QEvent::MouseButtonPress, press, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        // Down and back up again, a quarter hour at a time, so that every frame moves the box.
        const int quarters = 1 + (step % 16 < 8 ? step % 8 : 7 - step % 8);
        ++step;
        QElapsedTimer timer;
        timer.start();
        timeline.mouse(QEvent::MouseMove, press + QPointF(0, quarters * row / 4), Qt::LeftButton);
        timeline.paint();
        recordTime(state, u"drag frame"_s, timer);
    }
    if (!timeline.view.isMoving())
        state.SkipWithError("the drag did not move the box");
    timeline.mouse(QEvent::MouseButtonRelease, press, Qt::NoButton);
}
BENCHMARK(BM_DragFrames)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"paint"_s, u"drag frame"_s})
            std::printf("%s: median %.2f ms, slowest %.2f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::fflush(stdout);
    });
}
