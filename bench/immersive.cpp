// The mini chat: opening a list of several hundred image messages (only the bubbles in view are
// made and only their images decoded, as thumbnails), reading the text of a large PDF and of a large text file
// for an attachment (both bounded to what the chat keeps), and painting one frame of the busy
// border.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "Foundation/ImageKit.h"
#include "Foundation/ManualMainLoop.h"
#include "Immersive/ImmersiveAttachments.h"
#include "Immersive/ImmersiveModeController.h"
#include "Immersive/Views/ImmersiveModeView.h"
#include "Immersive/Views/ImmersiveParts.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"
#include "support/TemporaryStorage.h"
#include "support/TestPdf.h"
#include "support/WidgetTestSupport.h"

namespace {

using namespace corvanta;

// A 520 × 320 panel over a storage manager in a temporary home, on the manual loop.
struct OpenPanel : bench::TemporaryStorage {
    std::shared_ptr<ImmersiveModeController> controller;
    std::unique_ptr<ImmersiveModeView> view;

    OpenPanel() {
        corvanta::testing::ensureWidgetApplication();
        ImmersiveServices services;
        services.loop = &loop;
        services.storage = storage;
        controller = ImmersiveModeController::create(std::move(services));
        ImmersiveViewContext context;
        context.controller = controller;
        context.loop = &loop;
        view = std::make_unique<ImmersiveModeView>(std::move(context));
        view->resize(520, 320);
        view->show();
        QApplication::processEvents();
    }
};

std::vector<ImmersiveChatMessage> imageMessages(int count) {
    // Photo-sized images (1600 × 1200 JPEG), each message with a buffer of its own.
    QImage photo(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) line[x] = qRgb(x % 256, y % 256, (x * y) % 256);
    }
    const std::string jpeg = encodeJpeg(photo, 0.8).value();
    std::vector<ImmersiveChatMessage> messages;
    for (int i = 0; i < count; ++i) {
        ImmersiveChatMessage message;
        message.id = "message-" + std::to_string(i);
        message.role = i % 2 == 0 ? ImmersiveChatRole::user : ImmersiveChatRole::assistant;
        message.displayText = "Picture " + std::to_string(i);
        message.contextText = message.displayText;
        message.imageData = makeSharedBytes(jpeg);
        messages.push_back(std::move(message));
    }
    return messages;
}

// Opening a conversation of `range(0)` image messages: the list built, laid out at its end and
// painted once (the messages are handed over as the controller hands them, without copying).
// Counters: bubbles made and images asked for by that first paint.
void BM_ImageMessageList(benchmark::State& state) {
    OpenPanel panel;
    const auto messages = imageMessages(static_cast<int>(state.range(0)));
    QImage frame(panel.view->size(), QImage::Format_ARGB32_Premultiplied);
    int decoded = 0;
    std::size_t bubbles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        panel.controller->model().messages.set({});
        QApplication::processEvents();
        auto copy = messages;
        state.ResumeTiming();
        panel.controller->model().messages.set(std::move(copy));
        QApplication::processEvents();
        QPainter painter(&frame);
        panel.view->render(&painter);
        painter.end();
        state.PauseTiming();
        decoded = 0;
        bubbles = panel.view->bubbles().size();
        for (const auto* bubble : panel.view->bubbles()) decoded += bubble->image() != nullptr && bubble->image()->decoded();
        state.ResumeTiming();
    }
    state.counters["bubbles"] = static_cast<double>(bubbles);
    state.counters["decoded_images"] = decoded;
}
BENCHMARK(BM_ImageMessageList)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// The attachment text of a PDF of `range(0)` pages of about 4800 characters each.
void BM_PdfAttachmentText(benchmark::State& state) {
    corvanta::testing::TempDir folder;
    std::vector<std::string> pages;
    for (int i = 0; i < state.range(0); ++i) pages.push_back(std::string(4800, static_cast<char>('a' + i % 26)));
    const auto file = folder.write("large.pdf", corvanta::testing::textPdf(pages));
    for (auto _ : state) benchmark::DoNotOptimize(immersive::readAttachmentFile(file, true));
}
BENCHMARK(BM_PdfAttachmentText)->Arg(20)->Arg(400)->Unit(benchmark::kMillisecond);

// The attachment text of a text file of `range(0)` MiB.
void BM_TextAttachment(benchmark::State& state) {
    corvanta::testing::TempDir folder;
    const auto file = folder.path() / "large.txt";
    {
        std::ofstream out(file);
        const std::string line = "A line of a long log file, written again and again for the benchmark.\n";
        for (std::size_t written = 0; written < static_cast<std::size_t>(state.range(0)) << 20; written += line.size())
            out << line;
    }
    for (auto _ : state) benchmark::DoNotOptimize(immersive::readAttachmentFile(file, true));
}
BENCHMARK(BM_TextAttachment)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

// One frame of the panel with the busy border running.
void BM_BorderFrame(benchmark::State& state) {
    OpenPanel panel;
    panel.controller->model().isProcessing.set(true);
    QImage frame(panel.view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        panel.view->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }
}
BENCHMARK(BM_BorderFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
