#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Capture/ContextCapturer.h"
#include "Foundation/ImageKit.h"
#include "Foundation/ManualMainLoop.h"
#include "Immersive/ImmersiveModeController.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeFrontmostApplication.h"
#include "Platform/Fake/FakeKeySynthesizer.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakeScreenCapture.h"
#include "Platform/Fake/FakeScreenCapturePermission.h"
#include "support/TempDir.h"

namespace corvanta::testing {

// A window that records what the controller does with it.
class RecordingPanelWindow final : public ImmersivePanelWindow {
public:
    void orderFront() override {
        ++fronts;
        visible = true;
    }
    void orderOut() override { visible = false; }
    QSize size() const override { return {ImmersiveModeController::kPanelWidth, ImmersiveModeController::kPanelHeight}; }
    void moveTo(QPoint topLeft) override {
        position = topLeft;
        ++moves;
    }

    int fronts = 0;
    int moves = 0;
    bool visible = false;
    QPoint position{0, 0};
};

// The controller over a recording generator and Vodiro runner, a real context capturer on fake
// platform services, and a manual loop. Blocking services can be held until released (or until
// their stop token fires).
class ImmersiveFixture : public ::testing::Test {
protected:
    ImmersiveFixture() {
        storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
            StoragePaths::underBases(folder / "config", folder / "data"), loop, nullptr, {}});
        storage->updateSettings([](AppSettings& s) {
            s.followSystemLanguage = false;
            s.appLanguage = "en";
        });
        capturer = std::make_unique<ContextCapturer>(accessibility, keys, pasteboard, frontmost, screens);
        ImmersiveServices services;
        services.loop = &loop;
        services.storage = storage;
        services.generate = [state = state](const GenerationRequest& request, std::stop_token stop) {
            {
                std::lock_guard lock(state->mutex);
                state->requests.push_back(request);
            }
            state->waitForRelease(stop);
            std::lock_guard lock(state->mutex);
            if (state->generateError) throw std::runtime_error(*state->generateError);
            return state->reply;
        };
        services.searchWeb = [state = state](const std::string& query, int limit, std::stop_token) {
            std::lock_guard lock(state->mutex);
            state->searches.emplace_back(query, limit);
            return std::optional<std::string>("search results");
        };
        services.runCowork = [state = state](const cowork::CoworkRunRequest& request, std::stop_token stop) {
            {
                std::lock_guard lock(state->mutex);
                state->runs.push_back(request);
            }
            state->waitForRelease(stop);
            std::lock_guard lock(state->mutex);
            if (state->coworkError) std::rethrow_exception(state->coworkError);
            return state->coworkResult;
        };
        ContextCapturer* rawCapturer = capturer.get();
        services.captureContext = [rawCapturer](std::string input) { return rawCapturer->captureExternalContext(std::move(input)); };
        services.styleSummary = [this](int limit) {
            styleLimits.push_back(limit);
            return std::optional<std::string>("short and friendly");
        };
        services.noteFrontmost = [front = frontmost] { (void)front->lastExternal(); };
        services.captureRegion = [rawCapturer] { return rawCapturer->captureInteractiveScreenshot(); };
        services.screenPermission = permission;
        services.pasteboard = pasteboard;
        services.makeWindow = [this](ImmersiveModeController&) {
            auto made = std::make_unique<RecordingPanelWindow>();
            window = made.get();
            return made;
        };
        services.availableGeometry = [this] { return screenArea; };
        controller = ImmersiveModeController::create(std::move(services));
    }

    ImmersiveModeModel& model() { return controller->model(); }

    // Runs the loop until nothing is processing, attaching or waiting (worker results included).
    void settle() {
        ASSERT_TRUE(loop.runUntil(
            [&] { return !model().isProcessing.value() && !controller->isAttaching() && loop.pendingCount() == 0; },
            std::chrono::seconds(20)));
    }
    // Waits until the worker has taken `count` requests in all (generations plus runs).
    void waitForCalls(std::size_t count) {
        ASSERT_TRUE(loop.runUntil(
            [&] {
                std::lock_guard lock(state->mutex);
                return state->requests.size() + state->runs.size() >= count;
            },
            std::chrono::seconds(20)));
    }
    void send(const std::string& text) {
        model().inputText.set(text);
        controller->sendImmersiveInput();
    }
    std::vector<GenerationRequest> requests() {
        std::lock_guard lock(state->mutex);
        return state->requests;
    }
    std::vector<cowork::CoworkRunRequest> runs() {
        std::lock_guard lock(state->mutex);
        return state->runs;
    }
    void setReply(GenerationResult reply) {
        std::lock_guard lock(state->mutex);
        state->reply = std::move(reply);
    }

    struct Shared {
        std::mutex mutex;
        std::vector<GenerationRequest> requests;
        std::vector<cowork::CoworkRunRequest> runs;
        std::vector<std::pair<std::string, int>> searches;
        GenerationResult reply{.text = "Hello back", .imageData = std::nullopt, .decisionObject = std::nullopt};
        std::optional<std::string> generateError;
        cowork::CoworkResult coworkResult;
        std::exception_ptr coworkError;
        std::atomic<bool> hold{false};

        void waitForRelease(std::stop_token stop) {
            while (hold.load() && !stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };

    TempDir folder;
    ManualMainLoop loop;
    std::shared_ptr<Shared> state = std::make_shared<Shared>();
    std::shared_ptr<StorageManager> storage;
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeKeySynthesizer> keys = std::make_shared<FakeKeySynthesizer>(loop);
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeFrontmostApplication> frontmost = std::make_shared<FakeFrontmostApplication>();
    std::shared_ptr<FakeScreenCapture> screens = std::make_shared<FakeScreenCapture>();
    std::shared_ptr<FakeScreenCapturePermission> permission = std::make_shared<FakeScreenCapturePermission>();
    std::unique_ptr<ContextCapturer> capturer;
    std::vector<int> styleLimits;
    std::optional<QRect> screenArea = QRect(0, 0, 1920, 1040);
    RecordingPanelWindow* window = nullptr;
    std::shared_ptr<ImmersiveModeController> controller;
};

}  // namespace corvanta::testing
