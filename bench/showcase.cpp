// The feature tour: painting one stage frame of each scene with motion on; the frame clock's
// wake-ups per second while the window is shown, hidden, or shown with motion off; and drawing
// the still background picture for one window size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "Foundation/ManualMainLoop.h"
#include "Showcase/Views/FeatureShowcaseView.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"
#include "support/TemporaryStorage.h"
#include "support/WidgetTestSupport.h"

namespace {

using namespace corvanta;
using namespace corvanta::showcase;
using namespace std::chrono_literals;

// An 860 × 520 tour over a storage manager in a temporary home, on the manual loop.
struct OpenTour : bench::TemporaryStorage {
    std::unique_ptr<FeatureShowcaseView> view;

    explicit OpenTour(bool motion) {
        corvanta::testing::ensureWidgetApplication();
        view = std::make_unique<FeatureShowcaseView>(storage, loop,
                                                     FeatureShowcaseView::Options{true, false, !motion});
        view->resize(860, 520);
        view->show();
        QApplication::processEvents();
    }
};

// One frame of the stage (its panel, header and scene) for each scene, half a second into its loops.
void BM_StageFrame(benchmark::State& state) {
    OpenTour tour(true);
    const int id = static_cast<int>(state.range(0));
    tour.view->tour().pin(id);
    tour.loop.advance(500ms);
    ShowcaseStage* stage = tour.view->stage();
    QImage frame(stage->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        tour.loop.advance(33ms);
        frame.fill(Qt::transparent);
        stage->render(&frame);
        benchmark::ClobberMemory();
    }
    state.SetLabel(features().at(static_cast<std::size_t>(id)).title);
}
BENCHMARK(BM_StageFrame)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

// Wake-ups of the frame clock during one virtual second: shown with motion, hidden, and shown with
// reduced motion (counter "wakeups_per_s").
void BM_FrameClockWakeUps(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    OpenTour tour(mode != 2);
    if (mode == 1) tour.view->hide();
    double perSecond = 0;
    for (auto _ : state) {
        const std::size_t before = tour.view->frameClock().frames();
        tour.loop.advance(1s);
        perSecond = static_cast<double>(tour.view->frameClock().frames() - before);
    }
    state.counters["wakeups_per_s"] = perSecond;
    state.counters["pending_jobs"] = static_cast<double>(tour.loop.pendingCount());
    state.SetLabel(mode == 0 ? "shown, motion on" : mode == 1 ? "hidden" : "shown, reduced motion");
}
BENCHMARK(BM_FrameClockWakeUps)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The background picture for one 860 × 520 window (built once per size and look by the tour).
void BM_BackgroundPicture(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    const ShowcasePalette palette = ShowcasePalette::palette(ShowcaseTheme::mist);
    for (auto _ : state) {
        QPixmap picture = FeatureShowcaseView::renderBackground(QSize(860, 520), 1.0, palette);
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_BackgroundPicture)->Unit(benchmark::kMillisecond);

}  // namespace
