// The toolbox's views: the floating card's relayout when the actions it offers change (the old
// buttons dropped, the grid rebuilt, the posted layout requests delivered and the card measured
// and resized), for a selection with three actions and one with nine; and building the settings
// page's translation menu for one menu locale (every language named in that locale, then sorted
// with its collation), as the page does once per locale, beside the cached list it reads
// afterwards; and one keystroke in the tool manager's name field with nine stored tools (the edit
// shown by the field, the list's row and the card; the store gets it once the typing pauses), and
// that write after the pause.
#include <benchmark/benchmark.h>

#include <QLayout>
#include <QLineEdit>
#include <QPaintEvent>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"
#include "Storage/TextSelectionConfig.h"
#include "TextSelection/TextSelectionModel.h"
#include "TextSelection/TextSelectionSettingsModel.h"
#include "TextSelection/Views/CustomToolCardView.h"
#include "TextSelection/Views/TextSelectionView.h"
#include "TextSelection/Views/ToolManagerWindow.h"
#include "TextSelection/Views/ToolboxEditorView.h"
#include "support/KeyStrokes.h"
#include "support/TempDir.h"
#include "support/TemporaryStorage.h"
#include "support/WidgetTestSupport.h"

namespace {

using namespace corvanta;

// `count` actions: the built-in ones first, then custom tools with badges; `shift` changes the
// tools' identities so that two lists of one length differ.
std::vector<TextSelectionAction> actions(std::size_t count, int shift) {
    std::vector<TextSelectionAction> list;
    for (std::size_t i = 0; i < count; ++i) {
        if (i < kAllTextSelectionPresetActions.size() && shift == 0) {
            list.push_back(TextSelectionAction::preset(kAllTextSelectionPresetActions[i]));
        } else {
            const std::string n = std::to_string(i) + "-" + std::to_string(shift);
            list.push_back(TextSelectionAction::custom({"tool-" + n, "Tool " + n, "T" + n, "Do {text}", {}, false}));
        }
    }
    return list;
}

void BM_CardRelayoutWhenActionsChange(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<TextSelectionAction> lists[] = {actions(count, 0), actions(count, 1)};
    TextSelectionModel model;
    QWidget host;
    host.resize(400, 300);
    SelectionPanelHost::Callbacks callbacks;
    callbacks.sizeChanged = [](QSizeF size) { benchmark::DoNotOptimize(size); };
    auto* card = new TextSelectionView(model, std::move(callbacks), 96, 6, &host);
    host.show();
    QCoreApplication::sendPostedEvents();
    std::size_t turn = 0;
    for (auto _ : state) {
        model.availableActions.set(lists[turn++ % 2]);
        QCoreApplication::sendPostedEvents();
        const QSize measured = card->measuredSize();
        card->resize(measured);
        card->layout()->activate();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(measured);
    }
}
BENCHMARK(BM_CardRelayoutWhenActionsChange)->Arg(3)->Arg(9)->Unit(benchmark::kMicrosecond);

const char* const kMenuLocales[] = {"en_US", "zh_CN", "ja_JP"};

void BM_TranslationMenuBuild(benchmark::State& state) {
    const std::string locale = kMenuLocales[state.range(0)];
    std::size_t entries = 0;
    for (auto _ : state) {
        std::vector<TranslationLanguageOption> options = buildTranslationLanguageOptions(locale);
        entries = options.size();
        benchmark::DoNotOptimize(options);
    }
    state.SetLabel(locale + ", " + std::to_string(entries) + " languages");
}
BENCHMARK(BM_TranslationMenuBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_TranslationMenuCached(benchmark::State& state) {
    const std::string locale = "en_US";
    translationLanguageOptions(locale);
    for (auto _ : state) benchmark::DoNotOptimize(&translationLanguageOptions(locale));
}
BENCHMARK(BM_TranslationMenuCached)->Unit(benchmark::kNanosecond);

// The tool-manager window over nine stored tools, shown, with the focus at the end of the first
// tool's name field.
struct OpenToolManager : bench::TemporaryStorage {
    std::unique_ptr<TextSelectionToolManagerView> window;
    QLineEdit* field = nullptr;

    OpenToolManager() {
        corvanta::testing::ensureWidgetApplication();
        std::vector<TextSelectionToolboxItem> tools;
        for (int i = 0; i < 9; ++i) {
            TextSelectionToolboxItem tool;
            tool.id = "tool-" + std::to_string(i);
            tool.title = "Tool " + std::to_string(i);
            tool.prompt = "Rewrite {text} in the voice of tool " + std::to_string(i);
            tool.useProfileStyle = true;
            tools.push_back(std::move(tool));
        }
        applyCustomTools(*storage, tools);
        window = std::make_unique<TextSelectionToolManagerView>(
            TextSelectionToolManagerContext{.storage = storage, .loop = &loop, .generatePrompt = {}});
        window->resize(760, 560);
        window->show();
        QCoreApplication::processEvents();
        loop.runUntilIdle();
        if (TextSelectionToolCard* card = window->editor()->card()) {
            field = card->nameField();
            field->setFocus();
            field->end(false);
        }
    }

    // False, with the benchmark skipped, when no card shows a name field.
    bool ready(benchmark::State& state) {
        if (field == nullptr) state.SkipWithError("no tool card is shown");
        return field != nullptr;
    }

    // A letter, then its deletion at the next call, so that the name stays short; what it set off
    // on the loop and in Qt's queue is run.
    void typeKey() {
        corvanta::bench::typeKey(field, ++typed % 2 == 0);
        loop.runUntilIdle();
        QCoreApplication::sendPostedEvents();
    }

    int typed = 0;
};

// Counts the widgets painted and the area they painted (logical pixels), for the counters.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) area += double(rect.width()) * rect.height();
        }
        return QObject::eventFilter(watched, event);
    }
    double paints = 0;
    double area = 0;
};

void BM_ToolEditorKeystroke(benchmark::State& state) {
    OpenToolManager manager;
    if (!manager.ready(state)) return;
    PaintCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    for (auto _ : state) manager.typeKey();
    QCoreApplication::instance()->removeEventFilter(&counter);
    const double strokes = static_cast<double>(state.iterations());
    state.counters["widgets_painted"] = counter.paints / strokes;
    state.counters["area_painted"] = counter.area / strokes;
    state.counters["tools"] = static_cast<double>(manager.storage->settings().textSelectionCustomTools.size());
}
BENCHMARK(BM_ToolEditorKeystroke)->Unit(benchmark::kMicrosecond);

// A keystroke followed by the pause: the edit written through the store (the scenarios' tool
// configurations kept in step, the settings published and their save scheduled) and seen again by
// the window.
void BM_ToolEditorWriteAfterPause(benchmark::State& state) {
    OpenToolManager manager;
    if (!manager.ready(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        manager.typeKey();
        state.ResumeTiming();
        manager.loop.advance(TextSelectionToolboxEditorModel::kWritePause);
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_ToolEditorWriteAfterPause)->Unit(benchmark::kMicrosecond);

}  // namespace
