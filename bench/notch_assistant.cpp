// The notch assistant: the chat prompt of a conversation with every note as context (200 local
// and 500 imported notes), and opening and scrolling a conversation of several hundred image
// messages in the assistant tab (thumbnails decoded once per message, bounded to twice their
// drawn size).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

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

namespace {

using namespace corvanta;
using namespace std::chrono_literals;

void ensureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_notch_assistant";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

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

std::string photo() {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(60, 140, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes.toStdString();
}

void BM_OpenAndScrollImageConversation(benchmark::State& state) {
    ensureApplication();
    corvanta::testing::TempDir folder;
    ManualMainLoop loop;
    NotchAssistantModel model(folder.path(), loop);
    loop.runUntil([&] { return model.hasLoaded(); }, 5s);
    const SharedBytes image = makeSharedBytes(photo());
    const std::string id = model.ensureActiveConversationID();
    for (int i = 0; i < state.range(0); ++i) {
        NotchAssistantMessage message;
        message.id = makeUuid();
        message.role = i % 2 ? NotchAssistantRole::assistant : NotchAssistantRole::user;
        message.displayText = "picture " + std::to_string(i);
        message.imageData = image;
        model.appendMessage(std::move(message), id, false);
    }
    for (auto _ : state) {
        NotchAssistantView view(model, true, {});
        view.resize(640, 420);
        view.show();
        QCoreApplication::processEvents();
        QScrollBar* bar = view.messageArea()->verticalScrollBar();
        for (int step = 0; step <= 10; ++step) {
            bar->setValue(bar->maximum() * step / 10);
            view.repaint();
        }
    }
}
BENCHMARK(BM_OpenAndScrollImageConversation)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
