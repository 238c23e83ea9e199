#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "AI/WrenfoldAIService.h"
#include "Capture/CapturedContext.h"
#include "Cowork/CoworkRecords.h"
#include "Cowork/CoworkService.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Task.h"
#include "Immersive/ImmersiveModel.h"
#include "Immersive/ImmersivePanelControl.h"
#include "Platform/Pasteboard.h"
#include "Platform/ScreenCapturePermission.h"
#include "Storage/StorageManager.h"

namespace corvanta {

class ImmersiveModeController;

// The panel's window as the controller drives it: shown without taking the focus, hidden (kept
// for the next show), and moved. Built on the first show.
class ImmersivePanelWindow {
public:
    virtual ~ImmersivePanelWindow() = default;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual QSize size() const = 0;
    virtual void moveTo(QPoint topLeft) = 0;
};

// What the mini chat uses of the rest of the application. The blocking calls run on workers and
// must capture what they use by value.
struct ImmersiveServices {
    MainLoop* loop = nullptr;
    std::shared_ptr<StorageManager> storage;
    // Blocking: the chat answer, the web-search context, a Vodiro run.
    std::function<GenerationResult(const GenerationRequest&, std::stop_token)> generate;
    std::function<std::optional<std::string>(const std::string& query, int limit, std::stop_token)> searchWeb;
    std::function<cowork::CoworkResult(const cowork::CoworkRunRequest&, std::stop_token)> runCowork;
    // On the loop: the last external application's context; the learned writing-style hint.
    std::function<Task<CapturedContext>(std::string inputBuffer)> captureContext;
    std::function<std::optional<std::string>(int limit)> styleSummary;
    // Remembers the application in front (before the panel can become it).
    std::function<void()> noteFrontmost;
    // A user-drawn screen region as PNG, nothing when cancelled; throws ScreenCaptureError.
    std::function<Task<std::optional<std::string>>()> captureRegion;
    std::shared_ptr<ScreenCapturePermission> screenPermission;
    std::shared_ptr<Pasteboard> pasteboard;  // receives each screenshot; may be null
    // Builds the panel's window (none in tests of the logic alone).
    std::function<std::unique_ptr<ImmersivePanelWindow>(ImmersiveModeController&)> makeWindow;
    // The primary screen's available area; nullopt without a screen.
    std::function<std::optional<QRect>()> availableGeometry;
};

// The floating mini chat: shows and hides its panel, keeps its language in step with the
// settings, turns the draft into turns answered by the AI service or a Vodiro run, and takes
// files, pasted images and screenshots into the draft. Main loop only. Its tasks hold it weakly:
// hiding cancels the request in flight, whose late answer or error is then never written.
class ImmersiveModeController final : public ImmersivePanelControl,
                                      public std::enable_shared_from_this<ImmersiveModeController> {
public:
    static constexpr int kPanelWidth = 520;
    static constexpr int kPanelHeight = 320;
    static constexpr int kMinimumWidth = 280;
    static constexpr int kMinimumHeight = 220;
    static constexpr int kScreenMargin = 20;
    static constexpr int kSearchLimit = 5;

    static std::shared_ptr<ImmersiveModeController> create(ImmersiveServices services);
    ~ImmersiveModeController() override;

    ImmersiveModeModel& model() { return model_; }
    StorageManager& storage() { return *services_.storage; }

    // ImmersivePanelControl
    bool isActive() const override { return model_.isActive.value(); }
    Subscription subscribeActive(std::function<void(bool)> callback) override;
    void showImmersivePanel() override;
    void hideImmersivePanel() override;
    void toggleImmersivePanel();

    void syncImmersiveLanguage();
    // The send button and Return.
    void sendImmersiveInput();
    // A file chosen in the panel's file dialog; read on a worker.
    void attachImmersiveFile(const std::filesystem::path& file);
    // An image pasted into the field (encoded bytes).
    void attachPastedImage(std::string imageData);
    void removeAttachment();
    // The screenshot button and hotkey: returns at once, completes in a task.
    void captureScreenshotToChat();

    ImmersivePanelWindow* window() const { return window_.get(); }
    bool hasPositionedWindow() const { return hasPositionedWindow_; }
    // Whether a file read or a screenshot is under way (tests wait for them).
    bool isAttaching() const { return attachTask_.isRunning() || screenshotTask_.isRunning(); }

private:
    explicit ImmersiveModeController(ImmersiveServices services);

    struct RequestInputs;
    void startTurn(std::string text, std::optional<ImmersiveAttachment> attachment, bool screenshotFlag);
    static Task<void> processRequest(std::weak_ptr<ImmersiveModeController> weak, ImmersiveServices services,
                                     std::shared_ptr<const RequestInputs> inputs);
    static Task<void> readFile(std::weak_ptr<ImmersiveModeController> weak, std::filesystem::path file, bool isEnglish);
    static Task<void> takeScreenshot(std::weak_ptr<ImmersiveModeController> weak, ImmersiveServices services,
                                     bool sendAtOnce, bool noteBusy);
    void finishReply(ImmersiveChatMessage reply);
    void finishWithError(std::string text);

    ImmersiveServices services_;
    ImmersiveModeModel model_;
    std::unique_ptr<ImmersivePanelWindow> window_;
    TaskHandle processingTask_;
    TaskHandle attachTask_;
    TaskHandle screenshotTask_;
    bool hasPositionedWindow_ = false;
};

}  // namespace corvanta
