// The island's tabs: filling a fresh sprite cache with all twelve actions (each sheet decoded from
// the bundled resources and cut into its hundred frames), with the memory the frames hold; and
// painting the gallery strip with twelve pictures while it scrolls (every frame turns and scales
// each visible card anew), with the memory its prepared cards hold; opening the history tab and
// the gallery until every thumbnail shows, with the GUI thread's own time for it; and one keystroke
// in the notes tab's editor showing a 50,000-character note with ten pictures (the key event and the
// work it posts, before the save is due).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "Foundation/Identifiers.h"
#include "Foundation/ImageKit.h"
#include "Foundation/ManualMainLoop.h"
#include "Notch/NotchNotesModel.h"
#include "Notch/NoteRichText.h"
#include "Notch/PetSprites.h"
#include "Notch/Views/NotchHistoryTabs.h"
#include "Notch/Views/NotchNotesTab.h"
#include "Notch/Views/NotchRichTextEditor.h"
#include "Notch/Views/NotchTabParts.h"
#include "Notes/NotesManager.h"
#include "Storage/HistoryManager.h"
#include "support/KeyStrokes.h"
#include "support/TempDir.h"
#include "support/WidgetTestSupport.h"

namespace {

using namespace std::chrono_literals;

void BM_FillSpriteCacheForAllActions(benchmark::State& state) {
    std::int64_t bytes = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        corvanta::SpriteSheetCache cache;
        bytes = 0;
        frames = 0;
        for (const corvanta::RabbitAction action : corvanta::kAllRabbitActions) {
            for (const QImage& frame : cache.frames(action)) {
                bytes += frame.sizeInBytes();
                ++frames;
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frame_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FillSpriteCacheForAllActions)->Unit(benchmark::kMillisecond);

// A 1024 × 768 photo-like picture stored as JPEG, as generated images are.
std::string pictureBytes(int hue) {
    QImage image(1024, 768, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1024, 768);
    gradient.setColorAt(0, QColor::fromHsv(hue, 200, 240));
    gradient.setColorAt(1, QColor::fromHsv((hue + 120) % 360, 160, 80));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    return corvanta::encodeJpeg(image, 0.8).value();
}

// A history store in `folder` with twelve entries, each with its own picture.
std::shared_ptr<corvanta::HistoryManager> historyWithPictures(const std::filesystem::path& folder,
                                                              corvanta::ManualMainLoop& loop) {
    auto history = std::make_shared<corvanta::HistoryManager>(folder, 50, loop);
    loop.runUntil([&] { return history->isLoaded(); }, 5s);
    for (int i = 0; i < 12; ++i) {
        corvanta::HistoryEntry entry;
        entry.id = corvanta::makeUuid();
        entry.timestamp = std::chrono::system_clock::now();
        entry.inputText = "picture " + std::to_string(i);
        entry.outputImagePath = history->saveHistoryImage(pictureBytes(i * 30), entry.id);
        history->addEntry(entry);
    }
    loop.runUntilIdle();
    return history;
}

void BM_PaintGalleryStripWhileScrolling(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    corvanta::testing::TempDir folder;
    corvanta::ManualMainLoop loop;
    auto history = historyWithPictures(folder.path(), loop);
    QWidget window;
    window.resize(540, 264);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* gallery = new corvanta::NotchGalleryTab(history, loop, true, &window);
    layout->addWidget(gallery);
    window.show();
    corvanta::NotchGalleryStrip& strip = *gallery->strip();
    const bool ready = loop.runUntil(
        [&] {
            QCoreApplication::processEvents();
            for (std::size_t slot = 0; slot < strip.slotCount(); ++slot)
                if (!strip.hasCard(slot)) return false;
            return strip.slotCount() == 12;
        },
        30s);
    if (!ready) {
        state.SkipWithError("the gallery's pictures did not load");
        return;
    }

    QScrollBar* bar = gallery->scrollArea()->horizontalScrollBar();
    QImage target(window.size(), QImage::Format_ARGB32_Premultiplied);
    int value = 0;
    int step = 6;  // points per frame, back and forth across the whole strip
    for (auto _ : state) {
        value += step;
        if (value >= bar->maximum() || value <= 0) step = -step;
        bar->setValue(value);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        gallery->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["card_MiB"] = static_cast<double>(strip.cardBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PaintGalleryStripWhileScrolling)->Unit(benchmark::kMillisecond);

// The GUI thread's own processor time (waiting for workers costs it nothing).
double guiCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The history tab and the gallery opened over a store of entries with pictures until every
// thumbnail is shown: the GUI thread's processor time for it (the decodes run on workers), the
// decodes started and the time until the last picture showed. Fresh files each time, so nothing
// comes from a cache.
void BM_OpenHistoryAndGalleryThumbnails(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    double guiMs = 0;
    double decodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        corvanta::testing::TempDir folder;
        corvanta::ManualMainLoop loop;
        auto history = historyWithPictures(folder.path(), loop);
        QWidget window;
        window.resize(540, 264);
        auto* layout = new QVBoxLayout(&window);
        state.ResumeTiming();
        const double start = guiCpuMs();
        auto* tab = new corvanta::NotchHistoryTab(history, nullptr, loop, true, {}, &window);
        auto* gallery = new corvanta::NotchGalleryTab(history, loop, true, &window);
        layout->addWidget(tab);
        layout->addWidget(gallery);
        window.show();
        const bool ready = loop.runUntil(
            [&] {
                QCoreApplication::processEvents();
                for (const auto* row : tab->rows())
                    if (!row->hasThumbnail()) return false;
                for (std::size_t slot = 0; slot < gallery->strip()->slotCount(); ++slot)
                    if (!gallery->strip()->hasCard(slot)) return false;
                return tab->rows().size() == 5 && gallery->strip()->slotCount() == 12;
            },
            30s);
        guiMs = guiCpuMs() - start;
        decodes = static_cast<double>(tab->thumbnails().decodeCount() + gallery->thumbnails().decodeCount());
        if (!ready) {
            state.SkipWithError("the pictures did not load");
            return;
        }
    }
    state.counters["gui_cpu_ms"] = guiMs;
    state.counters["decodes"] = decodes;
}
BENCHMARK(BM_OpenHistoryAndGalleryThumbnails)->Unit(benchmark::kMillisecond)->Iterations(5);

// The stored rich form of a note: `characters` of text in paragraphs with `pictures` pictures spread
// through it.
std::string richNote(int characters, int pictures) {
    corvanta::NoteTextDocument document;
    QTextCursor cursor(&document);
    const QString paragraph = QStringLiteral("The quick brown fox jumps over the lazy dog while notes pile up. ").repeated(4);
    int written = 0;
    int placed = 0;
    while (written < characters) {
        cursor.insertText(paragraph);
        cursor.insertBlock();
        written += static_cast<int>(paragraph.size()) + 1;
        if (placed < pictures && written >= (placed + 1) * characters / (pictures + 1)) {
            QImage picture(480, 320, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(placed * 36, 180, 220));
            cursor.insertImage(document.addImage(picture));
            cursor.insertBlock();
            ++placed;
        }
    }
    return corvanta::noteRichData(document.noteDocument()).value();
}

void BM_NoteKeystroke(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    corvanta::testing::TempDir folder;
    corvanta::ManualMainLoop loop;
    auto notes = std::make_shared<corvanta::NotesManager>(folder.path() / "notes", 200, 500, loop);
    loop.runUntil([&] { return notes->hasLoadedNotes() && notes->hasLoadedImportedNotes(); }, 5s);
    const std::string rich = richNote(50'000, 10);
    notes->addNote(corvanta::noteDocumentFromRichData(rich)->plainText.toStdString(), rich);
    corvanta::NotchNotesTab tab(corvanta::NotchNotesServices{notes, &loop, nullptr, {}}, true);
    tab.resize(620, 340);
    tab.show();
    loop.runUntilIdle();
    QCoreApplication::processEvents();
    corvanta::NotchRichTextEditor* editor = tab.editor();
    if (editor->noteDocument()->noteDocument().images.size() != 10) {
        state.SkipWithError("the note did not load");
        return;
    }
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(cursor);
    int typed = 0;
    for (auto _ : state) {
        // Letters, and now and then a deletion.
        corvanta::bench::typeKey(editor, ++typed % 8 == 0);
    }
    state.counters["characters"] = static_cast<double>(editor->document()->characterCount());
    tab.model().commitPendingSave();
}
BENCHMARK(BM_NoteKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
