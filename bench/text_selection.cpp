// The text-selection toolbox's costs: an idle poll step on the main loop, the reads of a visible
// poll step on a slow accessibility tree (a window-wide search over the element limit with a
// latency per call), and one read of a 1 MiB primary selection from another client, in a virtual X
// server and D-Bus session of its own.
#include <QApplication>
#include <QClipboard>

#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Capture/ContextCapturer.h"
#include "Foundation/ManualMainLoop.h"
#include "Platform/Fake/FakeFrontmostApplication.h"
#include "Platform/Fake/FakeKeySynthesizer.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakeScreenLayout.h"
#include "Platform/Fake/FakeGlobalInputSource.h"
#include "Platform/Linux/X11PrimarySelection.h"
#include "PlatformLinux/X11TestSupport.h"
#include "PlatformLinux/DesktopAppSupport.h"
#include "Storage/StorageManager.h"
#include "TextSelection/ContextSelectionCapture.h"
#include "TextSelection/HeadlessPanelHost.h"
#include "TextSelection/TextSelectionController.h"
#include "support/DesktopBench.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using namespace corvanta;

// An element of another application's tree that answers every call after `latency`, selects
// nothing and has `children`.
class SlowElement final : public AccessibleElement {
public:
    explicit SlowElement(std::chrono::microseconds latency) : latency_(latency) {}
    bool isPasswordField() override { return wait(false); }
    std::optional<std::string> value() override { return wait(std::optional<std::string>("some text")); }
    std::optional<AccessibleTextRange> selectedRange() override { return wait(std::optional<AccessibleTextRange>()); }
    std::optional<std::string> selectedText() override { return wait(std::optional<std::string>()); }
    std::optional<QRectF> boundsForRange(AccessibleTextRange) override { return wait(std::optional<QRectF>()); }
    std::optional<QRectF> frame() override { return wait(std::optional<QRectF>()); }
    bool setSelectedText(std::string_view) override { return false; }
    int childCount() override { return wait(static_cast<int>(children.size())); }
    std::shared_ptr<AccessibleElement> childAt(int index) override {
        return wait(std::shared_ptr<AccessibleElement>(children.at(static_cast<std::size_t>(index))));
    }

    std::vector<std::shared_ptr<SlowElement>> children;

private:
    template <class T>
    T wait(T value) {
        if (latency_.count() > 0) std::this_thread::sleep_for(latency_);
        return value;
    }
    std::chrono::microseconds latency_;
};

class SlowAccessibility final : public Accessibility {
public:
    explicit SlowAccessibility(std::chrono::microseconds latency)
        : focused_(std::make_shared<SlowElement>(latency)), window_(std::make_shared<SlowElement>(latency)) {
        // The window and 219 elements below it, six levels deep: the search's whole budget.
        std::vector<std::shared_ptr<SlowElement>> level{window_};
        int made = 1;
        for (int depth = 0; depth < ContextCapturer::windowSearchMaxDepth && made < 300; ++depth) {
            std::vector<std::shared_ptr<SlowElement>> next;
            for (const auto& parent : level) {
                for (int i = 0; i < 6 && made < 300; ++i, ++made) {
                    parent->children.push_back(std::make_shared<SlowElement>(latency));
                    next.push_back(parent->children.back());
                }
            }
            level = std::move(next);
        }
    }
    bool isTrusted() override { return true; }
    std::shared_ptr<AccessibleElement> focusedElement() override { return focused_; }
    std::shared_ptr<AccessibleElement> focusedWindow() override { return window_; }
    void readFocusedText(FocusedTextCallback done) override { done(std::nullopt); }

private:
    std::shared_ptr<SlowElement> focused_;
    std::shared_ptr<SlowElement> window_;
};

// The reads of one poll step that finds nothing: text and range with the window-wide search, then
// the length.
Task<void> probe(ContextSelectionCapture& capture) {
    co_await capture.selectedText(true);
    co_await capture.selectedRange(true);
    co_await capture.selectedLength();
}

void benchIdlePollSteps() {
    testing::TempDir folder;
    ManualMainLoop loop;
    auto storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder / "config", folder / "data"), loop, nullptr, nullptr});
    storage->updateSettings([](AppSettings& s) { s.textSelectionEnabled = true; });
    auto accessibility = std::make_shared<SlowAccessibility>(0us);
    auto keys = std::make_shared<FakeKeySynthesizer>(loop);
    auto pasteboard = std::make_shared<FakePasteboard>();
    auto frontmost = std::make_shared<FakeFrontmostApplication>();
    frontmost->setApplication(ApplicationInfo{"gedit", "gedit", 4242});
    ContextCapturer capturer(accessibility, keys, pasteboard, frontmost, nullptr);
    OutputWriter writer(accessibility, keys, pasteboard, frontmost, true, 100ms);
    auto controller = TextSelectionController::create({
        .loop = loop,
        .storage = storage,
        .capture = std::make_shared<ContextSelectionCapture>(capturer, writer, std::make_shared<CursorLocator>(accessibility)),
        .generator = nullptr,
        .pasteboard = pasteboard,
        .history = nullptr,
        .sceneRouter = std::make_shared<SceneRouter>(),
        .monitors = std::make_shared<GlobalEventMonitors>(loop),
        .pointer = std::make_shared<FakeGlobalInputSource>(),
        .keyboard = nullptr,
        .frontmost = frontmost,
        .primary = nullptr,
        .screens = std::make_shared<FakeScreenLayout>(
            std::vector<ScreenInfo>{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), 1.0}}),
        .panel = std::make_shared<HeadlessPanelHost>(),
        .selfProcessId = 1,
        .selfIdentifier = "Corvanta",
    });
    controller->startTextSelection();
    // Let the start's probe finish; the steps after it are gated by the idle-probe gap.
    loop.runUntil([] { return false; }, 200ms);
    constexpr int kSteps = 20000;
    std::vector<double> batches;
    for (int batch = 0; batch < 10; ++batch) {
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < kSteps / 10; ++step) {
            // Stay inside the idle gap: a step that would probe is not an idle step.
            loop.advance(controller->currentPollInterval());
            if (step % 2 == 0) loop.runUntil([] { return false; }, 0ms);
        }
        batches.push_back(bench::millisecondsSince(start) * 1000.0 / (kSteps / 10));
    }
    bench::printFigures("idle poll step on the main loop (value in microseconds)", batches);
    controller->stopTextSelection();
}

void benchVisibleProbe(std::chrono::microseconds latency) {
    ManualMainLoop loop;
    auto accessibility = std::make_shared<SlowAccessibility>(latency);
    auto keys = std::make_shared<FakeKeySynthesizer>(loop);
    auto pasteboard = std::make_shared<FakePasteboard>();
    auto frontmost = std::make_shared<FakeFrontmostApplication>();
    ContextCapturer capturer(accessibility, keys, pasteboard, frontmost, nullptr);
    OutputWriter writer(accessibility, keys, pasteboard, frontmost, true, 100ms);
    ContextSelectionCapture capture(capturer, writer, std::make_shared<CursorLocator>(accessibility));
    std::vector<double> samples;
    for (int i = 0; i < 15; ++i) {
        bool done = false;
        const auto start = std::chrono::steady_clock::now();
        spawn(loop, probe(capture), [&done](Outcome<void>) { done = true; });
        loop.runUntil([&] { return done; }, 60s);
        samples.push_back(bench::millisecondsSince(start));
    }
    bench::printFigures("visible poll step's reads, window search over 220 elements, " +
                            std::to_string(latency.count()) + " us per call",
                        samples);
}

void benchPrimaryRead(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString text(1 << 20, QLatin1Char('x'));
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    testing::pumpUntil([] { return false; }, 200ms);
    std::vector<double> samples;
    for (int i = 0; i < 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // The owner (this process's GUI thread) serves the selection while a worker reads it.
        const auto read = testing::offMainThread([] { return X11PrimarySelection::readTextNow(1 << 20, 5s); });
        samples.push_back(bench::millisecondsSince(start));
        if (!read || read->size() != static_cast<std::size_t>(1 << 20)) std::cout << "read " << i << " failed" << std::endl;
    }
    bench::printFigures("primary selection read, 1 MiB (incremental transfer)", samples);
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::enterDesktopSession(argc, argv)) return 0;
    benchIdlePollSteps();
    for (const auto latency : {0us, 100us, 1000us}) benchVisibleProbe(latency);
    benchPrimaryRead(argc, argv);
    return 0;
}
