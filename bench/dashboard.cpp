// The dashboard's painted surfaces: thirty glass cards on one page, with the shadow sprites made
// afresh (cold) and reused (warm); one 920 × 600 frame of the drifting background once its still
// layers exist; and rebuilding the grid-and-noise layer for a 3840 × 2160 window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "Dashboard/DashboardTheme.h"
#include "Dashboard/Views/GlassSurfaces.h"
#include "Dashboard/Views/StarfieldBackground.h"

namespace {

using namespace corvanta;

void ensureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_dashboard";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// Thirty cards of varying sizes in two columns of a 920 × 1600 page.
void paintCards(QImage& page, ShadowCache& shadows, const GlassLook& plain, const GlassLook& highlighted) {
    QPainter painter(&page);
    for (int i = 0; i < 30; ++i) {
        const QRectF card(24 + (i % 2) * 440, 24 + (i / 2) * 100, 420, 72 + (i % 3) * 4);
        paintGlassSurface(painter, card, 18, i % 4 == 0 ? highlighted : plain, shadows);
    }
}

void BM_ThirtyGlassCards(benchmark::State& state) {
    ensureApplication();
    const bool warm = state.range(0) != 0;
    const DashboardThemePalette palette = DashboardThemePalette::palette(DashboardThemeStyle::graphite);
    const GlassLook plain = glassCardLook(palette, false);
    const GlassLook highlighted = glassCardLook(palette, true);
    QImage page(920, 1600, QImage::Format_ARGB32_Premultiplied);
    ShadowCache shadows;
    if (warm) paintCards(page, shadows, plain, highlighted);
    for (auto _ : state) {
        if (!warm) shadows.clear();
        paintCards(page, shadows, plain, highlighted);
        benchmark::ClobberMemory();
    }
    state.SetLabel(warm ? "warm shadow cache" : "cold shadow cache");
}
BENCHMARK(BM_ThirtyGlassCards)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StarfieldFrame(benchmark::State& state) {
    ensureApplication();
    setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::ocean));
    StarfieldBackground starfield;
    starfield.resize(920, 600);
    QImage frame(920, 600, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&frame);
        starfield.paintFrame(painter, 0);  // builds the still layers once
    }
    double phase = 0;
    for (auto _ : state) {
        QPainter painter(&frame);
        starfield.paintFrame(painter, phase);
        phase = phase >= 1 ? 0 : phase + 0.01;
        benchmark::ClobberMemory();
    }
    state.counters["still_builds"] = static_cast<double>(starfield.staticBuilds());
}
BENCHMARK(BM_StarfieldFrame)->Unit(benchmark::kMicrosecond);

void BM_GridAndNoiseRebuild(benchmark::State& state) {
    ensureApplication();
    for (auto _ : state) benchmark::DoNotOptimize(renderGridAndNoise(QSize(3840, 2160), 1.0));
}
BENCHMARK(BM_GridAndNoiseRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
