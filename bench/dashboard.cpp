// The dashboard's painted surfaces: thirty glass cards on one page, with the shadow sprites made
// afresh (cold) and reused (warm); one 920 × 600 frame of the drifting background once its still
// layers exist; rebuilding the grid-and-noise layer for a 3840 × 2160 window; the dashboard window
// restyled in place and drawn for a theme change, over placeholder pages and over each real
// settings page; one settings publish with the dashboard open, with each settings page open, and
// with every settings page open at once (and each of them alone); a keystroke in a provider key and
// in a model field through their bindings; and the coalesced
// in-place refresh of an open provider page after a publish.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Account/AvatarImage.h"
#include "Account/ProfilePageModel.h"
#include "Account/Views/ProfileSettingsView.h"
#include "Dashboard/SettingsChangeRelay.h"
#include "Dashboard/Views/DashboardPages.h"
#include "Dashboard/Views/DashboardView.h"
#include "Foundation/ManualMainLoop.h"
#include "Input/HotkeyManager.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/StarfieldBackground.h"
#include "Platform/Fake/FakeGlobalInputSource.h"
#include "Platform/Fake/FakeKeyboardState.h"
#include "Providers/PollinationsService.h"
#include "Settings/ProviderBindings.h"
#include "Settings/Views/ProviderSettingsPage.h"
#include "Settings/Views/SettingsPage.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"
#include "support/TemporaryStorage.h"
#include "support/WidgetTestSupport.h"

#include <QSlider>

namespace {

using namespace corvanta;

// Thirty cards of varying sizes in two columns of a 920 × 1600 page.
void paintCards(QImage& page, ShadowCache& shadows, const GlassLook& plain, const GlassLook& highlighted) {
    QPainter painter(&page);
    for (int i = 0; i < 30; ++i) {
        const QRectF card(24 + (i % 2) * 440, 24 + (i / 2) * 100, 420, 72 + (i % 3) * 4);
        paintGlassSurface(painter, card, 18, i % 4 == 0 ? highlighted : plain, shadows);
    }
}

void BM_ThirtyGlassCards(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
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
    corvanta::testing::ensureWidgetApplication();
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
    corvanta::testing::ensureWidgetApplication();
    for (auto _ : state) benchmark::DoNotOptimize(renderGridAndNoise(QSize(3840, 2160), 1.0));
}
BENCHMARK(BM_GridAndNoiseRebuild)->Unit(benchmark::kMillisecond);

// A 920 × 600 dashboard on the settings page over a storage manager in a temporary home.
struct OpenDashboard : bench::TemporaryStorage {
    std::unique_ptr<DashboardView> view;

    OpenDashboard() {
        corvanta::testing::ensureWidgetApplication();
        DashboardContext context;
        context.storage = storage;
        view = std::make_unique<DashboardView>(context, DashboardTab::settings);
        view->resize(920, 600);
        view->show();
        benchmark::DoNotOptimize(view->grab());
    }
};

// Switching between two looks: the shell, the top bar and the page are restyled in place, and the
// window is drawn once.
void BM_DashboardThemeRebuild(benchmark::State& state) {
    OpenDashboard dashboard;
    bool noir = false;
    for (auto _ : state) {
        noir = !noir;
        dashboard.storage->updateSettings(
            [noir](AppSettings& settings) { settings.dashboardThemeStyle = noir ? "noir" : "ocean"; });
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(dashboard.view->grab());
    }
    state.counters["revision"] = dashboard.view->model().themeRevision();
}
BENCHMARK(BM_DashboardThemeRebuild)->Unit(benchmark::kMillisecond);

// Everything the settings pages bind to: the loop, the hotkey listener, the keyboard, the gateway and
// the change relay.
struct PageServices : bench::TemporaryStorage {
    HotkeyManager hotkeys{loop};
    std::shared_ptr<PollinationsService> gateway = std::make_shared<PollinationsService>();
    DashboardContext context;

    PageServices() {
        corvanta::testing::ensureWidgetApplication();
        hotkeys.start(std::make_shared<FakeGlobalInputSource>());
        context.storage = storage;
        context.loop = &loop;
        context.hotkeys = &hotkeys;
        context.keyboardState = std::make_shared<FakeKeyboardState>(FakeKeyboardState::usLayout());
        context.gateway = gateway.get();
        context.sharedGateway = gateway;
        context.changes = std::make_shared<SettingsChangeRelay>(*storage, loop);
    }
};

// A dashboard over them, open on `tab`.
struct FullDashboard : PageServices {
    std::unique_ptr<DashboardView> view;

    explicit FullDashboard(DashboardTab tab) {
        view = std::make_unique<DashboardView>(context, tab);
        view->resize(920, 600);
        view->show();
        loop.runUntilIdle();
        benchmark::DoNotOptimize(view->grab());
    }
};

// The settings pages, by benchmark argument.
constexpr DashboardTab kSettingsPages[] = {
    DashboardTab::settings,   DashboardTab::notchIsland, DashboardTab::textSelection,  DashboardTab::textInput,
    DashboardTab::hotkeys,    DashboardTab::immersive,   DashboardTab::shadow,         DashboardTab::voiceInput,
    DashboardTab::voiceDictation, DashboardTab::providers,   DashboardTab::profile};
constexpr int kSettingsPageCount = static_cast<int>(std::size(kSettingsPages));

std::string pageLabel(DashboardTab tab) { return std::string(dashboardTabTitle(tab)); }

// A theme change with a real settings page open: the page, the sidebar and the bars take the new
// look, and the window is drawn once.
void BM_DashboardThemeChangeOnPage(benchmark::State& state) {
    const DashboardTab tab = kSettingsPages[state.range(0)];
    FullDashboard dashboard(tab);
    bool noir = false;
    for (auto _ : state) {
        noir = !noir;
        dashboard.storage->updateSettings(
            [noir](AppSettings& settings) { settings.dashboardThemeStyle = noir ? "noir" : "ocean"; });
        dashboard.loop.runUntilIdle();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(dashboard.view->grab());
    }
    state.SetLabel(pageLabel(tab));
}
BENCHMARK(BM_DashboardThemeChangeOnPage)->DenseRange(0, kSettingsPageCount - 1)->Unit(benchmark::kMillisecond);

// One edit of the record made elsewhere with a real settings page open: the page's bound controls
// update in place (through the relay, once for the loop turn).
void BM_SettingsPublishOnPage(benchmark::State& state) {
    const DashboardTab tab = kSettingsPages[state.range(0)];
    FullDashboard dashboard(tab);
    int edit = 0;
    for (auto _ : state) {
        const std::string name = "User " + std::to_string(++edit);
        dashboard.storage->updateSettings([&name](AppSettings& settings) { settings.userDisplayName = name; });
        dashboard.loop.runUntilIdle();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetLabel(pageLabel(tab));
}
BENCHMARK(BM_SettingsPublishOnPage)->DenseRange(0, kSettingsPageCount - 1)->Unit(benchmark::kMicrosecond);

// The settings pages built from the dashboard's page table over one set of services and shown
// together, each in a window of the dashboard's content size: all of them (argument
// kSettingsPageCount) or the one page of `kSettingsPages` the argument names, so that the figure of
// every page open splits into the pages' shares.
struct OpenSettingsPages : PageServices {
    std::vector<std::unique_ptr<QWidget>> pages;

    explicit OpenSettingsPages(int which) {
        const DashboardPageTable table = defaultDashboardPages();
        for (int i = 0; i < kSettingsPageCount; ++i) {
            if (which != kSettingsPageCount && which != i) continue;
            const DashboardTab tab = kSettingsPages[i];
            pages.emplace_back(table.at(tab)(tab, context, std::nullopt));
            pages.back()->resize(688, 536);
            pages.back()->show();
        }
        loop.runUntilIdle();
        QCoreApplication::processEvents();
        for (const auto& page : pages) benchmark::DoNotOptimize(page->grab());
    }
};

// One settings change published with the pages open: the record's subscribers and the relay's (once
// for the loop turn) run, and every page brings its controls up to date. Argument 1 picks the
// change: a name typed on the profile page (0), or the island's opacity, a control of the island
// page, moved (1).
void BM_SettingsPublishAllPagesOpen(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const bool opacity = state.range(1) != 0;
    OpenSettingsPages open(which);
    int edit = 0;
    for (auto _ : state) {
        ++edit;
        if (opacity) {
            open.storage->updateSettings(
                [edit](AppSettings& settings) { settings.notchIslandOpacity = 0.5 + (edit % 40) * 0.01; });
        } else {
            const std::string name = "User " + std::to_string(edit);
            open.storage->updateSettings([&name](AppSettings& settings) { settings.userDisplayName = name; });
        }
        open.loop.runUntilIdle();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetLabel((which == kSettingsPageCount ? std::string("every page") : pageLabel(kSettingsPages[which])) +
                   (opacity ? ", island opacity" : ", display name"));
}
BENCHMARK(BM_SettingsPublishAllPagesOpen)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kSettingsPageCount, 1), {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// One edit of the record (a name typed on a page): the bound controls update in place.
void BM_DashboardSettingsPublish(benchmark::State& state) {
    OpenDashboard dashboard;
    int edit = 0;
    for (auto _ : state) {
        const std::string name = "User " + std::to_string(++edit);
        dashboard.storage->updateSettings([&name](AppSettings& settings) { settings.userDisplayName = name; });
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["revision"] = dashboard.view->model().themeRevision();
}
BENCHMARK(BM_DashboardSettingsPublish)->Unit(benchmark::kMicrosecond);

// The profile page and the sidebar built and drawn with a 2048 × 2048 PNG avatar. Warm: the decode
// cache holds the avatar; cold: each build stores different bytes (a counter after the image's end,
// which the decoder ignores), so both avatars decode once per build.
void BM_ProfilePageWithLargeAvatar(benchmark::State& state) {
    OpenDashboard dashboard;
    QImage image(2048, 2048, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const bool cold = state.range(0) == 1;
    DashboardContext context;
    context.storage = dashboard.storage;
    context.loop = &dashboard.loop;
    const auto page = ProfilePageModel::create({dashboard.loop, dashboard.storage, nullptr});
    int build = 0;
    dashboard.storage->updateSettings([&](AppSettings& s) { s.userAvatarData = png.toStdString(); });
    for (auto _ : state) {
        if (cold) {
            const std::string bytes = png.toStdString() + std::to_string(++build);
            dashboard.storage->updateSettings([&](AppSettings& s) { s.userAvatarData = bytes; });
        }
        ProfileSettingsView view(page, context);
        view.resize(640, 900);
        benchmark::DoNotOptimize(view.grab());
        benchmark::DoNotOptimize(dashboard.view->sidebar()->grab());
    }
    state.counters["decodes"] = static_cast<double>(AvatarImageCache::shared().decodes());
}
BENCHMARK(BM_ProfilePageWithLargeAvatar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A storage manager in a temporary home and a gateway, as the provider page binds them.
struct ProviderFixture : bench::TemporaryStorage {
    std::shared_ptr<PollinationsService> gateway = std::make_shared<PollinationsService>();
};

// One keystroke in a key field (argument 0) or a model field (1) of a provider that is on: the
// text is stored as typed and the gateway gets one new settings copy with the trimmed value.
void BM_ProviderFieldKeystroke(benchmark::State& state) {
    ProviderFixture fixture;
    ProviderBindings bindings(*fixture.storage, *fixture.gateway);
    bindings.setEnabled(Provider::openai, true);
    const bool model = state.range(0) != 0;
    std::string typed = " sk-";
    for (auto _ : state) {
        typed.push_back(static_cast<char>('a' + typed.size() % 26));
        if (typed.size() > 96) typed.resize(4);
        if (model) {
            bindings.setModel(ProviderModel::openAIText, typed);
        } else {
            bindings.setKey(ProviderKey::openAI, typed);
        }
        fixture.loop.runUntilIdle();  // the change announcement of a key
    }
    state.SetLabel(model ? "model field" : "key field");
}
BENCHMARK(BM_ProviderFieldKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A settings publish (a model typed elsewhere) with the provider page open: the relay refreshes
// its controls in place once for the loop turn; no section is built again.
void BM_ProviderPageRefresh(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    ProviderFixture fixture;
    auto changes = std::make_shared<SettingsChangeRelay>(*fixture.storage, fixture.loop);
    DashboardContext context;
    context.storage = fixture.storage;
    context.gateway = fixture.gateway.get();
    context.sharedGateway = fixture.gateway;
    context.loop = &fixture.loop;
    context.changes = changes;
    ProviderSettingsPage page(context);
    page.resize(688, 536);
    page.show();
    benchmark::DoNotOptimize(page.grab());
    QWidget* section = page.section();
    int edit = 0;
    for (auto _ : state) {
        const std::string name = "model-" + std::to_string(++edit);
        fixture.storage->updateSettings([&name](AppSettings& settings) { settings.openAITextModel = name; });
        fixture.loop.runUntilIdle();
    }
    state.counters["section_rebuilds"] = page.section() == section ? 0 : 1;
}
BENCHMARK(BM_ProviderPageRefresh)->Unit(benchmark::kMicrosecond);

// The hotkey grabs of the session, counted.
class CountingInputSource final : public FakeGlobalInputSource {
public:
    void setSwallowableChords(std::vector<HotkeyConfig> chords) override {
        ++refreshes;
        FakeGlobalInputSource::setSwallowableChords(std::move(chords));
    }
    int refreshes = 0;
};

// A long drag of the input HUD's opacity slider on the open general page: every step writes the
// record, publishes it to the open dashboard and its preview, and schedules the debounced save.
// None of it may touch the hotkey grabs.
void BM_HudSliderDrag(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    bench::TemporaryStorage temporary;
    ManualMainLoop& loop = temporary.loop;
    const std::shared_ptr<StorageManager>& storage = temporary.storage;
    HotkeyManager hotkeys(loop);
    auto source = std::make_shared<CountingInputSource>();
    hotkeys.start(source);
    DashboardContext context;
    context.storage = storage;
    context.loop = &loop;
    context.hotkeys = &hotkeys;
    context.keyboardState = std::make_shared<FakeKeyboardState>(FakeKeyboardState::usLayout());
    DashboardView view(context, DashboardTab::settings);
    view.resize(920, 600);
    view.show();
    auto* page = qobject_cast<SettingsPageView*>(view.page());
    if (page == nullptr) {
        state.SkipWithError("the settings page was not built");
        return;
    }
    QSlider* slider = page->hudCard()->opacitySlider();
    const int refreshesBefore = source->refreshes;
    int position = slider->minimum();
    for (auto _ : state) {
        position = position >= slider->maximum() ? slider->minimum() : position + 1;
        slider->setValue(position);
    }
    state.counters["grab_refreshes"] = source->refreshes - refreshesBefore;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HudSliderDrag)->Unit(benchmark::kMicrosecond);

}  // namespace
