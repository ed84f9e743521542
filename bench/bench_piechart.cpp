// The pie chart's frames with 200 slices at 650 x 650 and at 1300 x 900: every frame of the
// swirl, the swipe, selection moves and the turn onto the transactions list, drawn as the
// screen would get them while the animation runs. Goal: each under 16 ms at the 99th
// percentile.
#include "ManualTiming.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/settings/Defaults.h"
#include "reports/charts/ZYRGraphingContainerViewDelegate.h"
#include "reports/charts/ZYRPieGraphContainerView.h"

#include <QApplication>
#include <QColor>
#include <QDate>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// The number of top-level items the delegate reports, and so of slices in each frame.
constexpr int Slices = 200;

// 200 items of uneven values, every tenth tiled with a picture, the first with line items.
class ManySlices : public ZYRGraphingContainerViewDelegate
{
public:
    // Draws the tile once, a 24 x 24 checkerboard of 12-pixel squares, and prepares the line
    // items, so that answering the view during a frame costs little.
    ManySlices()
    {
        m_tile = QImage(24, 24, QImage::Format_ARGB32_Premultiplied);
        m_tile.fill(Qt::white);
        QPainter painter(&m_tile);
        painter.fillRect(0, 0, 12, 12, Qt::darkBlue);
        painter.fillRect(12, 12, 12, 12, Qt::darkBlue);
        // The dates lie a week apart, from 1 January to 273 days later, with amounts from 10 to
        // 49.
        for (int i = 0; i < 40; ++i)
            m_lineItems.append(QVariantMap{{u"date"_s, QDate(2026, 1, 1).addDays(i * 7 % 300)},
                                           {u"name"_s, u"Work %1"_s.arg(i)},
                                           {u"amount"_s, QVariant::fromValue(Decimal::fromInt(10 + i))}});
    }
    // An invalid item stands for the root, which has all the slices; a slice has no children.
    int graphContainerViewNumberOfChildrenOfItem(ZYRGraphingContainerView *, const QVariant &item) override { return item.isValid() ? 0 : Slices; }
    // The item is just its index, which the other methods turn back with toInt.
    QVariant graphContainerViewChildAtIndex(ZYRGraphingContainerView *, int index, const QVariant &) override { return index; }
    QVariant graphContainerViewObjectValueForKey(ZYRGraphingContainerView *, const QString &key, const QVariant &item) override
    {
        const int i = item.toInt();
        // Values run from 1 to 50. As 37 and 50 share no factor, neighbours differ and each value
        // comes up four times in 200 slices: the first three get 1, 38 and 25.
        if (key == u"value"_s)
            return QVariant::fromValue(Decimal::fromInt(1 + (i * 37) % 50));
        if (key == u"label"_s)
            return u"Category %1"_s.arg(i + 1);
        // The hue goes from 0 to 0.8 in 21 steps and then starts over, so slice 21 has the colour
        // of slice 0. It stops short of 1, where the hue would be red again.
        if (key == u"fillColor"_s)
            return QColor::fromHsvF(float(i % 21) * 0.04f, 1.0f, 0.9f);
        if (key == u"fillImage"_s && i % 10 == 0)
            return m_tile;
        // An invalid value tells the view there is nothing for this key, as for the picture of
        // nine slices in ten.
        return {};
    }
    QVariantList graphContainerViewIndividualItemsForItem(ZYRGraphingContainerView *, const QVariant &item) override
    {
        return item.toInt() == 0 ? m_lineItems : QVariantList();
    }

private:
    QImage m_tile;
    QVariantList m_lineItems;
};

// Takes the samples by value because it sorts them. With 250 samples and 0.99 the index is 247,
// the third largest. The index is capped at the last sample, and no samples give 0.
double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(fraction * double(samples.size())))];
}

enum class Motion { Swirl, Swipe, Selection, Turn };

// Draws frames for as long as the view animates, each timed alone.
std::vector<double> drawFrames(ZYRPieGraphContainerView &view, QImage &screen)
{
    std::vector<double> frames;
    QElapsedTimer clock;
    clock.start();
    // At least one frame is drawn even if the view is not animating, and a view that never settles
    // is dropped after 10 s.
    while ((view.isAnimating() || frames.empty()) && clock.elapsed() < 10000) {
        // Lets timers and other events move the animation on, outside the frame's own clock.
        QApplication::processEvents();
        QElapsedTimer frame;
        frame.start();
        QPainter painter(&screen);
        view.paintFrame(painter);
        // Ended before the clock is read, so that all the painter's work counts as part of the
        // frame.
        painter.end();
        frames.push_back(double(frame.nsecsElapsed()) / 1e6);
    }
    return frames;
}

// Starts the same motion once per iteration and draws it to its end. The frames of all iterations
// are pooled, so the percentiles describe the whole run and not a single animation.
void BM_Frames(benchmark::State &state, const char *name, QSize size, Motion motion)
{
    // Both lengths are set before the view is made, so the run does not depend on settings stored
    // earlier.
    Defaults::standard().setValue(u"layoutDuration"_s, 0.5);
    Defaults::standard().setValue(u"flipAnimationDuration"_s, 1.0);
    // Declared before the view, which is given a pointer to it, so it is destroyed after the view.
    ManySlices source;
    ZYRPieGraphContainerView view;
    view.resize(size);
    view.setDelegate(&source);
    view.show();
    // Loaded without animation, so that the first motion measured starts from a finished chart.
    view.reloadDataByAnimating(false);
    QImage screen(size, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> all;
    for (auto _ : state) {
        switch (motion) {
        case Motion::Swirl:
            // The view gets its own items back: the data stays the same and only the transition is
            // played.
            view.setDataItems(view.dataItems(), ZYRPieGraphContainerView::Swirl);
            break;
        case Motion::Swipe:
            view.setDataItems(view.dataItems(), ZYRPieGraphContainerView::Swipe);
            break;
        case Motion::Selection:
            view.moveLeft();
            break;
        case Motion::Turn:
            view.doFlip();
            break;
        }
        QElapsedTimer timer;
        timer.start();
        const std::vector<double> frames = drawFrames(view, screen);
        // The time reported is that of the whole animation, event handling included. The goal is
        // judged by the frame counters instead.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        all.insert(all.end(), frames.begin(), frames.end());
    }
    state.counters["frames"] = double(all.size());
    state.counters["p50_ms"] = percentile(all, 0.5);
    state.counters["p99_ms"] = percentile(all, 0.99);
    // Passing the goal only prints a line; the benchmark still counts as run.
    if (percentile(all, 0.99) >= 16)
        std::printf("%s at %dx%d: p99 %.2f ms, over the 16 ms goal\n", name, size.width(), size.height(), percentile(all, 0.99));
}

// Manual time, because starting the motion is not to be counted. The iterations are fixed, as each
// one plays a full animation.
BENCHMARK_CAPTURE(BM_Frames, swirl_650, "swirl_650", QSize(650, 650), Motion::Swirl)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, swipe_650, "swipe_650", QSize(650, 650), Motion::Swipe)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, selection_650, "selection_650", QSize(650, 650), Motion::Selection)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, turn_650, "turn_650", QSize(650, 650), Motion::Turn)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
// 1300 x 900 has about 2.8 times the pixels of 650 x 650, which shows how the frame time grows
// with the area.
BENCHMARK_CAPTURE(BM_Frames, swirl_1300x900, "swirl_1300x900", QSize(1300, 900), Motion::Swirl)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, swipe_1300x900, "swipe_1300x900", QSize(1300, 900), Motion::Swipe)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, selection_1300x900, "selection_1300x900", QSize(1300, 900), Motion::Selection)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, turn_1300x900, "turn_1300x900", QSize(1300, 900), Motion::Turn)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application is made inside runBenchmarksAtHome. QApplication is asked
    // for because the view is a widget.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv);
}
