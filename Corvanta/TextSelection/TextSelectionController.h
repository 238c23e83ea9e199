#pragma once

#include <QPointF>
#include <QSizeF>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AI/SceneRouter.h"
#include "Capture/CapturedContext.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Foundation/Task.h"
#include "Input/InputServices.h"
#include "Platform/FrontmostApplication.h"
#include "Platform/GlobalEventMonitors.h"
#include "Platform/GlobalInputSource.h"
#include "Platform/KeyboardState.h"
#include "Platform/Pasteboard.h"
#include "Platform/PrimarySelection.h"
#include "Platform/ScreenLayout.h"
#include "Storage/HistoryManager.h"
#include "Storage/StorageManager.h"
#include "TextSelection/SelectionCapture.h"
#include "TextSelection/SelectionPanelHost.h"
#include "TextSelection/TextSelectionAction.h"
#include "TextSelection/TextSelectionModel.h"

namespace corvanta {

// The text-selection toolbox: notices text the user selects in another application, waits until
// the selection holds still, confirms it, offers the actions of its scenario in a floating panel
// beside it, and runs the chosen action through the model.
//
// Selections are found two ways: selection gestures (a drag, a double click, a keyboard selection
// chord) seen through the global event monitors, each followed by one probe; and an adaptive poll
// whose interval grows while nothing happens. A probe reads the selection through accessibility
// (text, range, length), then the primary selection when its owner changed since the gesture, and
// only then a synthesized copy, shortly after a gesture and never while a modifier is held.
//
// Main loop only. Create it with create(): every task holds it weakly and checks it after each
// await; destroying it cancels them all. Captures, the caret query and the model call run off the
// main loop. No diagnostic contains selected text.
class TextSelectionController final : public std::enable_shared_from_this<TextSelectionController> {
public:
    using Clock = std::chrono::milliseconds;  // the main loop's time

    struct Services {
        MainLoop& loop;
        std::shared_ptr<StorageManager> storage;
        std::shared_ptr<SelectionCapture> capture;
        std::shared_ptr<RequestGenerator> generator;
        std::shared_ptr<Pasteboard> pasteboard;      // the answer's automatic copy
        std::shared_ptr<HistoryManager> history;     // style summary; may be null
        std::shared_ptr<SceneRouter> sceneRouter;
        std::shared_ptr<GlobalEventMonitors> monitors;
        std::shared_ptr<GlobalInputSource> pointer;  // pointer position and left-button state
        std::shared_ptr<KeyboardState> keyboard;     // held modifiers; may be null
        std::shared_ptr<FrontmostApplication> frontmost;
        std::shared_ptr<PrimarySelection> primary;   // may be null
        std::shared_ptr<ScreenLayout> screens;
        std::shared_ptr<SelectionPanelHost> panel;
        std::int64_t selfProcessId = 0;
        std::string selfIdentifier;  // this program's application identifier (WM_CLASS)
    };

    // ---- Tuning (seconds as milliseconds, points as logical pixels) ----
    static constexpr QSizeF panelDefaultSize{320, 210};
    static constexpr Clock selectionHold{500};
    static constexpr Clock selectionEventDebounce{120};
    static constexpr Clock basePollInterval{250};
    static constexpr Clock maxPollInterval{1200};
    static constexpr Clock pollBackoffStep{150};
    static constexpr int idlePollsBeforeBackoff = 6;
    static constexpr Clock idleProbeInterval{2500};
    static constexpr Clock clipboardProbeCooldown{600};
    static constexpr Clock mouseSelectionProbeWindow{1000};
    static constexpr Clock keyboardSelectionProbeWindow{1000};
    static constexpr Clock deepScanCooldown{1000};
    static constexpr Clock panelMinimumVisible{1200};
    static constexpr Clock panelDismissGrace{3000};
    static constexpr Clock selectionTriggerCooldown{180};
    static constexpr double mouseDragThreshold = 6;
    static constexpr std::size_t maxPrimaryBytes = 1 << 20;
    static constexpr Clock primaryReadTimeout{250};
    // How long after a gesture the copy key waits for the primary selection's owner to change.
    static constexpr Clock primaryChangeGrace{300};
    // The event types the toolbox watches: left-mouse-down, left-mouse-up and key-up.
    static constexpr std::uint64_t monitorMask =
        monitored_event::leftMouseDown | monitored_event::leftMouseUp | monitored_event::keyUp;

    static std::shared_ptr<TextSelectionController> create(Services services);
    ~TextSelectionController();
    TextSelectionController(const TextSelectionController&) = delete;
    TextSelectionController& operator=(const TextSelectionController&) = delete;

    TextSelectionModel& model() { return model_; }

    // ---- Lifecycle ----
    // Builds the panel once, syncs the model, forgets the selection state, (re)starts polling and
    // (re)registers the event monitor. Running it again leaves one poll task and one monitor.
    void startTextSelection();
    // Stops polling and the monitor, cancels a running action, hides the panel, forgets the state.
    void stopTextSelection();
    void hidePanel();
    void resetSelectionState();
    void syncModelWithSettings();
    // The input pipeline is busy: nothing is detected meanwhile; becoming busy also forgets the
    // selection and hides the panel.
    void setSuspended(bool busy);
    bool isSuspended() const { return isSuspended_; }
    bool isRunning() const { return static_cast<bool>(pollingTask_); }

    // ---- Panel callbacks ----
    void handleAction(const TextSelectionAction& action);
    void handleClose();
    void handleSizeChange(QSizeF measured);
    // The user dragged the panel: later re-placements keep it where it was put.
    void handlePanelMoved(QPointF origin);

    // ---- Gestures ----
    void handleGlobalEvent(const MonitoredEvent& event);
    bool isFrontmostAppSelf();

    // ---- Selection state (exposed for the panel host and tests) ----
    void clearPendingSelection();
    bool isPanelVisible() const { return isPanelVisible_; }
    bool isPanelCompact() const;
    const std::optional<std::string>& currentSelectionText() const { return currentSelectionText_; }
    const std::optional<CapturedContext>& latestContext() const { return latestContext_; }
    bool isPinnedUntilDismiss() const { return isPinnedUntilDismiss_; }
    Clock currentPollInterval() const { return currentPollInterval_; }
    int idlePollCount() const { return idlePollCount_; }
    bool hasProcessingTask() const { return static_cast<bool>(processingTask_); }
    bool hasMonitor() const { return monitorToken_.has_value(); }
    std::optional<QPointF> lockedPanelOrigin() const { return lockedPanelOrigin_; }

    // Called with the new value each time the panel's visibility changes.
    [[nodiscard]] Subscription subscribeOverlayVisibility(std::function<void(bool isVisible)> observer);

private:
    using Weak = std::weak_ptr<TextSelectionController>;

    explicit TextSelectionController(Services services);
    static TextSelectionController* alive(const Weak& weak);

    const AppSettings& settings() const { return services_.storage->settings(); }
    Clock now() const { return services_.loop.now(); }
    static bool within(const std::optional<Clock>& since, Clock now, Clock limit) {
        return since && now - *since < limit;
    }

    void setupSelectionPanel();
    void removeGlobalEventMonitor();
    void startPolling();
    void scheduleSelectionProbe();
    void onPrimaryOwnerChange(const PrimaryOwnerChange& change);

    // Polling and probes.
    static Task<void> pollLoop(Weak weak);
    static Task<void> debouncedProbe(Weak weak);
    Task<void> pollSelection(Weak weak);
    void adjustPollInterval(bool activity);
    void forgetSelectionAfterProbe();
    void resetPollInterval();
    bool shouldSkipAccessibility(const std::optional<ApplicationInfo>& application) const;
    bool shouldDeepScan();
    bool hasRecentSelectionGesture(Clock now) const;
    bool modifierHeld();
    bool canProbeClipboard();
    bool primaryUsable() const;
    bool awaitingPrimaryChange() const;
    Task<std::optional<std::string>> readPrimary(Weak weak);
    Task<std::optional<std::string>> probeSelectionViaClipboard(Weak weak);
    bool shouldAutoDismiss(Clock now) const;
    bool shouldKeepPanelVisible(Clock now) const;
    bool hasPendingSelectionWork(Clock now) const;
    Clock autoDismissLimit() const;

    // Confirmation and hand-over.
    bool handleSelectionCandidate(const std::string& text, SelectionSource source);
    bool handleSelectionSignature(const std::string& signature);
    static Task<void> textHold(Weak weak, std::string text, std::uint64_t generation);
    static Task<void> rangeHold(Weak weak, std::string signature, std::uint64_t generation);
    std::uint64_t textHoldGeneration_ = 0;
    std::uint64_t rangeHoldGeneration_ = 0;
    void startStableText(std::string text, std::optional<SelectionSource> source);
    void startStableRange();
    static Task<void> stableText(Weak weak, std::string text, std::optional<SelectionSource> source);
    static Task<void> stableRange(Weak weak);
    Task<void> confirmSelectionViaClipboard(Weak weak, std::optional<std::string> accessibilityText);
    Task<void> presentSelection(Weak weak, std::string text);
    TaskHandle spawnHandOver(Task<void> task);

    // Showing and placing.
    Task<void> showSelectionPanel(Weak weak, std::string text, CapturedContext context,
                                  std::vector<TextSelectionAction> actions);
    void positionSelectionPanel(bool useLockedOrigin);
    void presentSelectionPanel();
    void setPanelVisible(bool visible);
    QPointF pointerLocation();

    // Running an action.
    static Task<void> processingRun(Weak weak, TextSelectionAction action, std::string selection);
    Task<void> performSelectionAction(Weak weak, TextSelectionAction action, std::string selection);
    void finishRun(std::uint64_t runId);
    void beginSelectionAction(const TextSelectionAction& action);
    void showTextResult(const std::optional<std::string>& text);
    void showAfterResult();
    std::optional<std::string> copyResponseToPasteboard(const std::string& text);

    Services services_;
    TextSelectionModel model_;

    QSizeF lastMeasuredPanelSize_{0, 0};
    TaskHandle pollingTask_;
    TaskHandle processingTask_;
    std::uint64_t processingRunId_ = 0;
    std::optional<GlobalEventMonitors::Token> monitorToken_;
    TaskHandle selectionEventTask_;
    TaskHandle selectionHoldTask_;
    TaskHandle selectionRangeHoldTask_;
    std::uint64_t holdGeneration_ = 0;  // tells a hold task whether its field still holds it
    std::vector<TaskHandle> handOverTasks_;
    std::optional<std::string> pendingSelection_;
    std::optional<Clock> pendingSelectionAt_;
    std::optional<SelectionSource> pendingSelectionSource_;
    std::optional<std::string> lastSelectionHandled_;
    std::optional<std::string> pendingSelectionSignature_;
    std::optional<Clock> pendingSelectionSignatureAt_;
    std::optional<std::string> lastSelectionSignatureHandled_;
    std::optional<CapturedContext> latestContext_;
    bool isPanelVisible_ = false;
    std::optional<Clock> panelShownAt_;
    std::optional<Clock> responseShownAt_;
    std::optional<Clock> lastSelectionResolvedAt_;
    std::optional<std::string> currentSelectionText_;
    bool isPinnedUntilDismiss_ = false;
    std::optional<QPointF> lastSelectionAnchorPoint_;
    std::optional<QPointF> lockedPanelOrigin_;
    std::optional<QRectF> lastCaretRect_;  // the caret of the shown selection, for re-placements
    bool isSuspended_ = false;
    std::optional<Clock> lastClipboardProbeAt_;
    std::optional<Clock> lastIdleProbeAt_;
    std::optional<QPointF> lastMouseDownLocation_;
    std::optional<Clock> lastMouseDownAt_;
    std::optional<Clock> lastMouseSelectionAt_;
    std::optional<Clock> lastKeyboardSelectionAt_;
    std::optional<Clock> lastGestureStartedAt_;  // when the text of the last gesture began to change
    std::optional<Clock> lastDeepScanAt_;
    std::optional<Clock> lastSelectionTriggerAt_;
    std::optional<Clock> lastPrimaryChangeAt_;     // last owner change to the frontmost application
    bool primaryWatched_ = false;
    Clock currentPollInterval_ = basePollInterval;
    int idlePollCount_ = 0;

    std::map<std::uint64_t, std::function<void(bool)>> overlayObservers_;
    std::uint64_t nextObserver_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A key release that ends a keyboard selection: Command (Ctrl here) with A, or Shift with Home,
// End, Page Up, Page Down or an arrow key; other modifiers do not matter.
bool isSelectionKeyEvent(const MonitoredEvent& event);

// Whether the frontmost application is this program: by process id when the frontmost window
// names its process, else by application identifier (both absent counts as equal).
bool isFrontmostAppSelf(const std::optional<ApplicationInfo>& frontmost, std::int64_t selfProcessId,
                        const std::optional<std::string>& selfIdentifier);

}  // namespace corvanta
