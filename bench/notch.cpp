// The notch island: one step of its spring (the panel's geometry set and the expanded shell with
// a background picture repainted), and writing the assistant's conversation file when it holds
// many image messages (encoding and the atomic write, on the store's queue).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Foundation/Identifiers.h"
#include "Foundation/ImageKit.h"
#include "Foundation/ManualMainLoop.h"
#include "Notch/NotchAssistantModel.h"
#include "Notch/Views/NotchIslandPanel.h"
#include "Notch/Views/NotchIslandView.h"
#include "Notch/Views/NotchIslandWindowController.h"
#include "Platform/Fake/FakeScreenProvider.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"
#include "support/WidgetTestSupport.h"

namespace {

using namespace corvanta;
using namespace std::chrono_literals;

QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(40, 120, 220));
    gradient.setColorAt(1, QColor(240, 140, 60));
    painter.fillRect(image.rect(), gradient);
    return image;
}

// One display frame of the island springing open: the animator's step sets the panel's frame
// (the view is laid out anew) and the shell, with its picture, is painted at the new size.
void BM_SpringTick(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    corvanta::testing::TempDir folder;
    ManualMainLoop loop;
    auto storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder.path() / "config", folder.path() / "data"), loop, nullptr, nullptr});
    NotchContext context;
    context.loop = &loop;
    context.storage = storage;
    context.screens = std::make_shared<FakeScreenProvider>(QRectF(0, 0, 1920, 1080));
    context.clock = [&loop] { return static_cast<double>(loop.now().count()) / 1000.0; };
    NotchIslandWindowController controller(context);
    controller.setNotchIslandVisible(true);
    if (state.range(0) != 0) controller.model().backgroundImage.set(picture(1600, 1000));
    NotchIslandPanel& panel = *controller.panel();
    QImage target(540, 320, QImage::Format_ARGB32_Premultiplied);
    bool open = false;
    for (auto _ : state) {
        if (!controller.springAnimator().isRunning()) {
            state.PauseTiming();
            open = !open;
            controller.model().mode.set(open ? NotchIslandMode::expandedPinned : NotchIslandMode::collapsed);
            state.ResumeTiming();
        }
        loop.advance(17ms);
        target.fill(Qt::transparent);
        panel.render(&target);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) != 0 ? "540 x 320 expanded, 1600 x 1000 picture" : "540 x 320 expanded, no picture");
}
BENCHMARK(BM_SpringTick)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The conversation file with `range(0)` image messages (1280 × 800 JPEG photographs): one flush (snapshot,
// Base64 and JSON encoding, atomic write).
void BM_SaveConversationsWithImages(benchmark::State& state) {
    corvanta::testing::TempDir folder;
    ManualMainLoop loop;
    NotchAssistantModel model(folder.path(), loop);
    loop.runUntil([&] { return model.hasLoaded(); }, 5s);
    const std::string id = model.ensureActiveConversationID();
    // A photograph-like picture: the gradient with grain, so the JPEG keeps some weight.
    QImage photo = picture(1280, 800);
    std::uint32_t seed = 7;
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 27) - 16;
            line[x] = qRgb(std::clamp(qRed(line[x]) + grain, 0, 255), std::clamp(qGreen(line[x]) + grain, 0, 255),
                           std::clamp(qBlue(line[x]) + grain, 0, 255));
        }
    }
    const std::string jpeg = encodeJpeg(photo, 0.72).value();
    const SharedBytes image = makeSharedBytes(jpeg);
    for (int i = 0; i < state.range(0); ++i) {
        model.appendMessage({makeUuid(), i % 2 == 0 ? NotchAssistantRole::user : NotchAssistantRole::assistant,
                             "message " + std::to_string(i), "context " + std::to_string(i), image, std::nullopt},
                            id, false);
    }
    for (auto _ : state) model.flushPendingSave();
    state.SetLabel(std::to_string(jpeg.size() / 1024) + " KB per image");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) *
                            static_cast<std::int64_t>(jpeg.size()));
}
BENCHMARK(BM_SaveConversationsWithImages)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
