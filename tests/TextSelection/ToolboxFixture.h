#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Input/HotkeyManager.h"
#include "Platform/Fake/FakeFrontmostApplication.h"
#include "Platform/Fake/FakeGlobalInputSource.h"
#include "Platform/Fake/FakeKeySynthesizer.h"
#include "Platform/Fake/FakeKeyboardState.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakePrimarySelection.h"
#include "Platform/Fake/FakeScreenLayout.h"
#include "Platform/GlobalEventMonitors.h"
#include "Platform/InjectedKeys.h"
#include "Storage/StorageManager.h"
#include "TextSelection/HeadlessPanelHost.h"
#include "TextSelection/TextSelectionController.h"
#include "support/TempDir.h"

namespace corvanta::testing {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The user's application as the toolbox reads it: what accessibility reports, what a copy
// yields, the caret, each with an optional latency on the virtual clock, and every call counted.
// A copy presses the copy shortcut on `keys` as the real capture does.
class FakeSelectionCapture final : public SelectionCapture {
public:
    explicit FakeSelectionCapture(std::shared_ptr<FakeKeySynthesizer> synthesizer) : keys(std::move(synthesizer)) {}

    Task<std::optional<std::string>> selectedText(bool searchWindow) override {
        ++textReads;
        if (clock) textReadTimes.push_back(clock->now());
        if (searchWindow) ++deepReads;
        if (latency > 0ms) co_await sleepFor(latency);
        co_return text;
    }
    Task<std::optional<AccessibleTextRange>> selectedRange(bool) override {
        ++rangeReads;
        if (latency > 0ms) co_await sleepFor(latency);
        co_return range;
    }
    Task<std::optional<std::int64_t>> selectedLength() override {
        ++lengthReads;
        co_return length;
    }
    Task<bool> focusedIsPassword() override { co_return password; }
    Task<std::optional<std::string>> copySelection() override {
        ++copies;
        if (keys) keys->pressShortcut(EditShortcut::copy);
        co_return copied;
    }
    Task<CapturedContext> captureContext(std::string inputBuffer, std::string selection) override {
        ++contextCaptures;
        CapturedContext captured = context;
        captured.inputBuffer = std::move(inputBuffer);
        captured.selection = std::move(selection);
        co_return captured;
    }
    Task<std::optional<QRectF>> caretRect() override {
        ++caretReads;
        co_return caret;
    }
    Task<std::string> writeImage(std::string imageBytes, std::string notice) override {
        if (imageWriteFails) throw std::runtime_error("not an image");
        imagesWritten.push_back(std::move(imageBytes));
        co_return notice;
    }

    std::shared_ptr<FakeKeySynthesizer> keys;
    const MainLoop* clock = nullptr;
    std::vector<milliseconds> textReadTimes;
    std::optional<std::string> text;
    std::optional<AccessibleTextRange> range;
    std::optional<std::int64_t> length;
    std::optional<std::string> copied;
    std::optional<QRectF> caret;
    bool password = false;
    bool imageWriteFails = false;
    CapturedContext context;
    milliseconds latency{0};

    int textReads = 0;
    int deepReads = 0;
    int rangeReads = 0;
    int lengthReads = 0;
    int copies = 0;
    int contextCaptures = 0;
    int caretReads = 0;
    std::vector<std::string> imagesWritten;
};

// Records every request and answers after `delay` with `respond`.
class RecordingGenerator final : public RequestGenerator {
public:
    Task<GenerationResult> generate(GenerationRequest request) override {
        requests.push_back(request);
        const std::size_t call = requests.size() - 1;
        if (delay > 0ms) co_await sleepFor(delay);
        co_return respond(requests[call], call);
    }
    Task<std::string> polishDictation(DictationPolishRequest request) override { co_return request.text; }

    std::function<GenerationResult(const GenerationRequest&, std::size_t call)> respond =
        [](const GenerationRequest&, std::size_t call) {
            return GenerationResult{"Answer " + std::to_string(call + 1), std::nullopt, std::nullopt};
        };
    milliseconds delay{0};
    std::vector<GenerationRequest> requests;
};

// The toolbox over fakes: an editor in front, one 1920 x 1080 screen with a 30-pixel top bar, and
// the session's input going through the hotkey listener into the event hub, as in the program.
class ToolboxFixture : public ::testing::Test {
public:
    static constexpr std::int64_t kSelfPid = 1000;

    ToolboxFixture() {
        frontmost->setApplication(ApplicationInfo{"gedit", "gedit", 4242});
        frontmost->setWindowTitle("notes.txt");
        screens->layout = {{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050), 1.0}};
        keys->setInjectedKeys(injected);
        capture->clock = &loop;
        monitors->setInjectedKeys(injected);
        hotkeys.monitors = monitors;
        hotkeys.start(input);
        setSettings([](AppSettings& s) {
            s.textSelectionEnabled = true;
            s.followSystemLanguage = false;
            s.appLanguage = "en";
        });
    }
    ~ToolboxFixture() override {
        controller.reset();
        hotkeys.stop();
    }

    void setSettings(const std::function<void(AppSettings&)>& change) { storage->updateSettings(change); }

    void start() {
        controller->startTextSelection();
        loop.runUntilIdle();
    }

    // A left drag from `from` to `to`, device pixels.
    void drag(QPoint from, QPoint to) {
        input->sendMouse({GlobalMouseEvent::Button::left, true, from, 0});
        input->sendMouse({GlobalMouseEvent::Button::left, false, to, 0});
    }
    void click(QPoint at) { drag(at, at); }
    void keyUp(KeyCode key, std::uint64_t modifiers) { input->send({GlobalInputEvent::Type::keyUp, key, modifiers, {}}); }

    TempDir folder;
    ManualMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder / "config", folder / "data"), loop, nullptr, nullptr});
    // Virtual time runs far ahead of real time here: our keys count as ours only while being sent.
    std::shared_ptr<InjectedKeys> injected = std::make_shared<InjectedKeys>(0ms);
    std::shared_ptr<FakeKeySynthesizer> keys = std::make_shared<FakeKeySynthesizer>(loop);
    std::shared_ptr<FakeSelectionCapture> capture = std::make_shared<FakeSelectionCapture>(keys);
    std::shared_ptr<RecordingGenerator> generator = std::make_shared<RecordingGenerator>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<SceneRouter> router = std::make_shared<SceneRouter>();
    std::shared_ptr<GlobalEventMonitors> monitors = std::make_shared<GlobalEventMonitors>(loop);
    std::shared_ptr<FakeGlobalInputSource> input = std::make_shared<FakeGlobalInputSource>();
    std::shared_ptr<FakeKeyboardState> keyboard =
        std::make_shared<FakeKeyboardState>(FakeKeyboardState::usLayout());
    std::shared_ptr<FakeFrontmostApplication> frontmost = std::make_shared<FakeFrontmostApplication>();
    std::shared_ptr<FakePrimarySelection> primary = std::make_shared<FakePrimarySelection>();
    std::shared_ptr<FakeScreenLayout> screens = std::make_shared<FakeScreenLayout>();
    std::shared_ptr<HeadlessPanelHost> panel = std::make_shared<HeadlessPanelHost>();
    HotkeyManager hotkeys{loop};
    std::shared_ptr<TextSelectionController> controller = TextSelectionController::create({
        .loop = loop,
        .storage = storage,
        .capture = capture,
        .generator = generator,
        .pasteboard = pasteboard,
        .history = nullptr,
        .sceneRouter = router,
        .monitors = monitors,
        .pointer = input,
        .keyboard = keyboard,
        .frontmost = frontmost,
        .primary = primary,
        .screens = screens,
        .panel = panel,
        .selfProcessId = kSelfPid,
        .selfIdentifier = "Corvanta",
    });
    TextSelectionModel& model = controller->model();
};

}  // namespace corvanta::testing
