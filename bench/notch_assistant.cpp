// The notch assistant: the chat prompt of a conversation with every note as context (200 local
// and 500 imported notes), and the assistant tab over a conversation of several hundred image
// messages: opening it, scrolling it from top to bottom (with the worst frame and the GUI thread's
// whole time on the way), and one more reply arriving while it is open. The figures show whether
// the tab's cost follows what is on screen or the conversation's length, and whether a frame waits
// for a picture's decode.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Identifiers.h"
#include "Foundation/ManualMainLoop.h"
#include "Notch/NotchAssistantModel.h"
#include "Notch/NotchAssistantPrompts.h"
#include "Notch/Views/NotchAssistantView.h"
#include "Notes/NoteEntry.h"
#include "support/TempDir.h"
#include "support/WidgetTestSupport.h"

namespace {

using namespace corvanta;
using namespace std::chrono_literals;

std::vector<NoteEntry> notes(int count, const std::string& prefix) {
    std::vector<NoteEntry> list;
    for (int i = 0; i < count; ++i) {
        NoteEntry note;
        note.content = prefix + " " + std::to_string(i) + ": meeting notes\nwith\ttabs and  spaces, " +
                       std::string(200, 'x');
        list.push_back(std::move(note));
    }
    return list;
}

void BM_ChatPromptWith700Notes(benchmark::State& state) {
    const auto local = notes(200, "local");
    const auto imported = notes(500, "imported");
    std::vector<NotchAssistantMessage> messages(20);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        messages[i].role = i % 2 ? NotchAssistantRole::assistant : NotchAssistantRole::user;
        messages[i].contextText = "message " + std::to_string(i);
    }
    for (auto _ : state) {
        auto block = notchNotesBlock(local, imported, true);
        std::string prompt = makeNotchChatPrompt(messages, block, true);
        benchmark::DoNotOptimize(prompt);
    }
}
BENCHMARK(BM_ChatPromptWith700Notes)->Unit(benchmark::kMicrosecond);

// A camera-sized JPEG with some detail, so decoding costs what a real picture costs.
std::string photo(int seed) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x + seed) % 256, (y * 3) % 256, (x ^ y) % 256);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes.toStdString();
}

NotchAssistantMessage pictureMessage(int i, const SharedBytes& image) {
    NotchAssistantMessage message;
    message.id = makeUuid();
    message.role = i % 2 ? NotchAssistantRole::assistant : NotchAssistantRole::user;
    message.displayText = "picture " + std::to_string(i);
    message.contextText = message.displayText;
    message.imageData = image;
    return message;
}

// A model holding one conversation of `count` image messages (four different pictures in turn).
struct ImageConversation {
    explicit ImageConversation(int count) : model(folder.path(), loop) {
        loop.runUntil([&] { return model.hasLoaded(); }, 5s);
        std::vector<SharedBytes> images;
        for (int i = 0; i < 4; ++i) images.push_back(makeSharedBytes(photo(i * 40)));
        id = model.ensureActiveConversationID();
        for (int i = 0; i < count; ++i) model.appendMessage(pictureMessage(i, images[i % 4]), id, false);
    }
    corvanta::testing::TempDir folder;
    ManualMainLoop loop;
    NotchAssistantModel model;
    std::string id;
};

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Opening the tab on the conversation: the list built, laid out and its first screen drawn.
void BM_OpenImageConversation(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    ImageConversation conversation(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        NotchAssistantView view(conversation.model, true, {});
        view.resize(640, 420);
        view.show();
        settle();
        view.repaint();
    }
}
BENCHMARK(BM_OpenImageConversation)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(5);

// The GUI thread's time per frame while the tab scrolls: each screen drawn, then the events that
// arrived meanwhile handled (pictures made on workers and the repaints they ask for).
struct FrameTimes {
    double worstMs = 0;
    double totalMs = 0;
    void add(std::chrono::steady_clock::duration spent) {
        const double ms = std::chrono::duration<double, std::milli>(spent).count();
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
    }
};

// Scrolls the open tab from the top to the bottom, one screen at a time, each screen drawn.
int scrollThrough(NotchAssistantView& view, FrameTimes* times = nullptr) {
    QScrollBar* bar = view.messageArea()->verticalScrollBar();
    int screens = 0;
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep(), ++screens) {
        auto start = std::chrono::steady_clock::now();
        bar->setValue(value);
        view.repaint();
        if (times != nullptr) times->add(std::chrono::steady_clock::now() - start);
        start = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        if (times != nullptr) times->add(std::chrono::steady_clock::now() - start);
    }
    return screens;
}

// The first pass through a freshly opened conversation (every picture drawn for the first time).
// Counters: the worst frame and the GUI thread's total time over the pass (all its drawing and
// any decoding it does itself), and the pictures decoded.
void BM_ScrollImageConversationFirstPass(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    ImageConversation conversation(static_cast<int>(state.range(0)));
    int screens = 0;
    FrameTimes worst;
    double decodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<NotchAssistantView>(conversation.model, true, NotchAssistantViewActions{});
        view->resize(640, 420);
        view->show();
        settle();
        state.ResumeTiming();
        FrameTimes times;
        screens = scrollThrough(*view, &times);
        state.PauseTiming();
        if (times.totalMs > worst.totalMs) worst.totalMs = times.totalMs;
        worst.worstMs = std::max(worst.worstMs, times.worstMs);
        decodes = static_cast<double>(view->imageDecodes());
        view.reset();
        state.ResumeTiming();
    }
    state.counters["screens"] = screens;
    state.counters["worst_frame_ms"] = worst.worstMs;
    state.counters["gui_total_ms"] = worst.totalMs;
    state.counters["decodes"] = decodes;
}
BENCHMARK(BM_ScrollImageConversationFirstPass)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(5);

// Later passes through the same open conversation.
void BM_ScrollImageConversationAgain(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    ImageConversation conversation(static_cast<int>(state.range(0)));
    NotchAssistantView view(conversation.model, true, {});
    view.resize(640, 420);
    view.show();
    settle();
    scrollThrough(view);
    int screens = 0;
    for (auto _ : state) screens = scrollThrough(view);
    state.counters["screens"] = screens;
}
BENCHMARK(BM_ScrollImageConversationAgain)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(5);

// One more image reply arriving in the open tab.
void BM_AppendToOpenImageConversation(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    ImageConversation conversation(static_cast<int>(state.range(0)));
    const SharedBytes image = makeSharedBytes(photo(7));
    NotchAssistantView view(conversation.model, true, {});
    view.resize(640, 420);
    view.show();
    settle();
    int i = 0;
    for (auto _ : state) {
        conversation.model.appendMessage(pictureMessage(++i, image), conversation.id, false);
        settle();
        view.repaint();
    }
}
BENCHMARK(BM_AppendToOpenImageConversation)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
