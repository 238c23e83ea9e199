#include "TextSelection/TextSelectionController.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Storage/AppLanguage.h"

namespace corvanta {

namespace {

constexpr const char* kTag = "TextSelection";

const std::set<std::string, std::less<>> kSkipIdentifiers = {
    "com.tencent.xinwechat", "com.google.chrome",      "com.google.chrome.beta", "com.google.chrome.canary",
    "com.google.chrome.dev", "org.chromium.chromium", "net.whatsapp.whatsapp",  "com.whatsapp.whatsapp"};
const std::set<std::string, std::less<>> kSkipNames = {"wechat", "google chrome", "chromium", "whatsapp"};

bool isSkipped(const std::string& lowered, const std::set<std::string, std::less<>>& list) {
    return !lowered.empty() && (list.contains(lowered) || lowered.find("whatsapp") != std::string::npos);
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

bool isSelectionKeyEvent(const MonitoredEvent& event) {
    if ((event.modifiers & hotkey_modifier::command) != 0 && event.keyCode == keys::a) return true;
    if ((event.modifiers & hotkey_modifier::shift) == 0) return false;
    switch (event.keyCode) {
        case 115: case 116: case 119: case 121:   // Home, Page Up, End, Page Down
        case 123: case 124: case 125: case 126:   // the arrows
            return true;
        default: return false;
    }
}

bool isFrontmostAppSelf(const std::optional<ApplicationInfo>& frontmost, std::int64_t selfProcessId,
                        const std::optional<std::string>& selfIdentifier) {
    if (frontmost && frontmost->processId) return *frontmost->processId == selfProcessId;
    const std::optional<std::string> identifier =
        frontmost && !frontmost->identifier.empty() ? std::optional(frontmost->identifier) : std::nullopt;
    return identifier == selfIdentifier;
}

TextSelectionController* TextSelectionController::alive(const Weak& weak) {
    // Tasks keep no strong reference across an await: the owner alone decides the lifetime, and
    // destroying the controller cancels every task, whose awaits then end in cancellation.
    return weak.lock().get();
}

std::shared_ptr<TextSelectionController> TextSelectionController::create(Services services) {
    return std::shared_ptr<TextSelectionController>(new TextSelectionController(std::move(services)));
}

TextSelectionController::TextSelectionController(Services services) : services_(std::move(services)) {}

TextSelectionController::~TextSelectionController() {
    *alive_ = false;
    removeGlobalEventMonitor();
    if (services_.primary) services_.primary->stop();
    for (const TaskHandle* task : {&pollingTask_, &processingTask_, &selectionHoldTask_, &selectionRangeHoldTask_}) {
        task->cancel();
    }
    for (const TaskHandle& task : handOverTasks_) task.cancel();
}

Subscription TextSelectionController::subscribeOverlayVisibility(std::function<void(bool)> observer) {
    const std::uint64_t id = nextObserver_++;
    overlayObservers_.emplace(id, std::move(observer));
    return Subscription([weak = weak_from_this(), id] {
        if (const auto self = weak.lock()) self->overlayObservers_.erase(id);
    });
}

// ---- Lifecycle ----

void TextSelectionController::setupSelectionPanel() {
    SelectionPanelHost::Callbacks callbacks;
    const Weak weak = weak_from_this();
    callbacks.action = [weak](const TextSelectionAction& action) {
        if (const auto self = weak.lock()) self->handleAction(action);
    };
    callbacks.close = [weak] {
        if (const auto self = weak.lock()) self->handleClose();
    };
    callbacks.sizeChanged = [weak](QSizeF size) {
        if (const auto self = weak.lock()) self->handleSizeChange(size);
    };
    callbacks.moved = [weak](QPointF origin) {
        if (const auto self = weak.lock()) self->handlePanelMoved(origin);
    };
    services_.panel->build(model_, std::move(callbacks), panelDefaultSize);
}

void TextSelectionController::startTextSelection() {
    // The panel's window is built on the loop's next turn, not inside the call: the application
    // starts the toolbox before its first window is mapped. A selection handed over first builds
    // it itself.
    if (!services_.panel->isBuilt()) {
        services_.loop.post([weak = weak_from_this()] {
            const auto self = weak.lock();
            if (self && !self->services_.panel->isBuilt()) self->setupSelectionPanel();
        });
    }
    syncModelWithSettings();
    resetSelectionState();
    startPolling();
    removeGlobalEventMonitor();
    const Weak weak = weak_from_this();
    monitorToken_ = services_.monitors->add(monitorMask, [weak](const MonitoredEvent& event) {
        if (const auto self = weak.lock()) self->handleGlobalEvent(event);
    });
    if (services_.primary) {
        primaryWatched_ = services_.primary->start([weak](const PrimaryOwnerChange& change) {
            if (const auto self = weak.lock()) self->onPrimaryOwnerChange(change);
        });
    }
}

void TextSelectionController::stopTextSelection() {
    pollingTask_.cancel();
    pollingTask_ = {};
    removeGlobalEventMonitor();
    if (services_.primary) services_.primary->stop();
    primaryWatched_ = false;
    processingTask_.cancel();
    processingTask_ = {};
    hidePanel();
    resetSelectionState();
}

void TextSelectionController::removeGlobalEventMonitor() {
    if (monitorToken_) services_.monitors->remove(*std::exchange(monitorToken_, std::nullopt));
    selectionEventTask_.cancel();
    selectionEventTask_ = {};
}

void TextSelectionController::hidePanel() {
    services_.panel->hide();
    setPanelVisible(false);
    panelShownAt_.reset();
    responseShownAt_.reset();
    lockedPanelOrigin_.reset();
    isPinnedUntilDismiss_ = false;
    assignIfChanged(model_.isPointerInside, false);
}

void TextSelectionController::resetSelectionState() {
    clearPendingSelection();
    latestContext_.reset();
    lastSelectionResolvedAt_.reset();
    panelShownAt_.reset();
    responseShownAt_.reset();
    currentSelectionText_.reset();
    isPinnedUntilDismiss_ = false;
    lastSelectionAnchorPoint_.reset();
    lockedPanelOrigin_.reset();
    lastCaretRect_.reset();
    lastMouseDownLocation_.reset();
    lastMouseDownAt_.reset();
    lastMouseSelectionAt_.reset();
    lastSelectionTriggerAt_.reset();
    lastGestureStartedAt_.reset();
    assignIfChanged(model_.isPointerInside, false);
}

void TextSelectionController::syncModelWithSettings() {
    const AppSettings& s = settings();
    const AppLanguage language = effectiveLanguageOrEnglish(s);
    assignIfChanged(model_.isEnglish, !isChinese(language));
    assignIfChanged(model_.usesTraditionalChinese, language == AppLanguage::zhHant);
    assignIfChanged(model_.panelOpacity, std::clamp(s.textSelectionPanelOpacity, 0.2, 1.0));
}

void TextSelectionController::setSuspended(bool busy) {
    if (busy == isSuspended_) return;
    isSuspended_ = busy;
    if (busy) {
        resetSelectionState();
        hidePanel();
    }
}

// ---- Gestures ----

bool TextSelectionController::isFrontmostAppSelf() {
    const std::optional<std::string> self =
        services_.selfIdentifier.empty() ? std::nullopt : std::optional(services_.selfIdentifier);
    return corvanta::isFrontmostAppSelf(services_.frontmost->current(), services_.selfProcessId, self);
}

QPointF TextSelectionController::pointerLocation() {
    const QPoint device = services_.pointer->pointerState().position;
    return logicalFromDevice(services_.screens->screens(), QPointF(device));
}

void TextSelectionController::handleGlobalEvent(const MonitoredEvent& event) {
    if (!settings().textSelectionEnabled || isSuspended_ || isFrontmostAppSelf()) return;
    const Clock at = now();
    const bool coolingDown = within(lastSelectionTriggerAt_, at, selectionTriggerCooldown);
    switch (event.type) {
        case MonitoredEvent::Type::leftMouseDown:
            // The event's own position is where the pointer was when the button went down.
            lastMouseDownLocation_ = logicalFromDevice(services_.screens->screens(), QPointF(event.position));
            lastMouseDownAt_ = at;
            return;
        case MonitoredEvent::Type::leftMouseUp: {
            if (coolingDown) return;
            const QPointF p = logicalFromDevice(services_.screens->screens(), QPointF(event.position));
            const bool plainClick =
                !lastMouseDownLocation_ || distance(p, *lastMouseDownLocation_) < mouseDragThreshold;
            const std::optional<Clock> pressedAt = std::exchange(lastMouseDownAt_, std::nullopt);
            lastMouseDownLocation_.reset();
            if (plainClick && event.clickCount < 2) return;
            lastSelectionAnchorPoint_ = p;
            lastMouseSelectionAt_ = at;
            lastSelectionTriggerAt_ = at;
            lastGestureStartedAt_ = pressedAt.value_or(at);
            scheduleSelectionProbe();
            return;
        }
        case MonitoredEvent::Type::keyUp:
            if (!isSelectionKeyEvent(event) || coolingDown) return;
            lastSelectionAnchorPoint_ = pointerLocation();
            lastKeyboardSelectionAt_ = at;
            lastSelectionTriggerAt_ = at;
            // The selection changed while the chord was held, before its release.
            lastGestureStartedAt_ = at - keyboardSelectionProbeWindow;
            scheduleSelectionProbe();
            return;
        case MonitoredEvent::Type::keyDown: return;
    }
}

void TextSelectionController::scheduleSelectionProbe() {
    selectionEventTask_.cancel();
    selectionEventTask_ = spawn(services_.loop, debouncedProbe(weak_from_this()));
}

Task<void> TextSelectionController::debouncedProbe(Weak weak) {
    co_await sleepFor(selectionEventDebounce);
    TextSelectionController* self = alive(weak);
    if (self == nullptr) co_return;
    co_await self->pollSelection(weak);
}

void TextSelectionController::onPrimaryOwnerChange(const PrimaryOwnerChange& change) {
    if (change.owner == 0 || !change.ownerIsActiveApplication) {
        lastPrimaryChangeAt_.reset();
        return;
    }
    lastPrimaryChangeAt_ = now();
    if (!pollingTask_ || !settings().textSelectionEnabled || isSuspended_ || isFrontmostAppSelf()) return;
    scheduleSelectionProbe();
}

// ---- Polling ----

void TextSelectionController::startPolling() {
    pollingTask_.cancel();
    pollingTask_ = {};
    resetPollInterval();
    pollingTask_ = spawn(services_.loop, pollLoop(weak_from_this()));
}

Task<void> TextSelectionController::pollLoop(Weak weak) {
    for (;;) {
        TextSelectionController* self = alive(weak);
        if (self == nullptr) co_return;
        co_await self->pollSelection(weak);
        if (weak.expired()) co_return;
        const Clock interval = self->currentPollInterval_;
        co_await sleepFor(interval);
    }
}

void TextSelectionController::resetPollInterval() {
    idlePollCount_ = 0;
    currentPollInterval_ = basePollInterval;
}

void TextSelectionController::adjustPollInterval(bool activity) {
    if (!activity && !isPanelVisible_) {
        if (++idlePollCount_ >= idlePollsBeforeBackoff) {
            currentPollInterval_ = std::min(currentPollInterval_ + pollBackoffStep, maxPollInterval);
            idlePollCount_ = 0;
        }
        return;
    }
    resetPollInterval();
}

bool TextSelectionController::shouldSkipAccessibility(const std::optional<ApplicationInfo>& application) const {
    if (!application) return false;
    return isSkipped(text::lowercased(application->identifier), kSkipIdentifiers) ||
           isSkipped(text::lowercased(application->name), kSkipNames);
}

bool TextSelectionController::shouldDeepScan() {
    const Clock at = now();
    if (within(lastDeepScanAt_, at, deepScanCooldown)) return false;
    lastDeepScanAt_ = at;
    return true;
}

bool TextSelectionController::hasRecentSelectionGesture(Clock at) const {
    return (lastMouseSelectionAt_ && at - *lastMouseSelectionAt_ <= mouseSelectionProbeWindow) ||
           (lastKeyboardSelectionAt_ && at - *lastKeyboardSelectionAt_ <= keyboardSelectionProbeWindow);
}

bool TextSelectionController::modifierHeld() {
    return services_.keyboard && (services_.keyboard->heldModifiers() & hotkey_modifier::relevantMask) != 0;
}

bool TextSelectionController::canProbeClipboard() {
    const Clock at = now();
    if (services_.pointer->pointerState().leftButton) return false;
    if (lastMouseSelectionAt_ && at - *lastMouseSelectionAt_ > mouseSelectionProbeWindow) lastMouseSelectionAt_.reset();
    if (lastKeyboardSelectionAt_ && at - *lastKeyboardSelectionAt_ > keyboardSelectionProbeWindow) {
        lastKeyboardSelectionAt_.reset();
    }
    if (!lastMouseSelectionAt_ && !lastKeyboardSelectionAt_) return false;
    if (within(lastClipboardProbeAt_, at, clipboardProbeCooldown)) return false;
    // A copy shortcut sent while the user holds a modifier would become another chord.
    if (modifierHeld()) return false;
    lastClipboardProbeAt_ = at;
    return true;
}

bool TextSelectionController::primaryUsable() const {
    return services_.primary && lastPrimaryChangeAt_ && lastGestureStartedAt_ &&
           *lastPrimaryChangeAt_ >= *lastGestureStartedAt_ && hasRecentSelectionGesture(now()) &&
           !services_.primary->ownedBySelf();
}

bool TextSelectionController::awaitingPrimaryChange() const {
    if (!services_.primary || !primaryWatched_ || !lastGestureStartedAt_) return false;
    if (lastPrimaryChangeAt_ && *lastPrimaryChangeAt_ >= *lastGestureStartedAt_) return false;
    const Clock at = now();
    const std::optional<Clock> gesture = std::max(lastMouseSelectionAt_, lastKeyboardSelectionAt_);
    return gesture && at - *gesture < primaryChangeGrace;
}

Task<std::optional<std::string>> TextSelectionController::readPrimary(Weak weak) {
    const std::shared_ptr<SelectionCapture> capture = services_.capture;
    const std::shared_ptr<PrimarySelection> primary = services_.primary;
    if (co_await capture->focusedIsPassword()) co_return std::nullopt;
    if (weak.expired()) co_return std::nullopt;
    std::optional<std::string> text = co_await primary->readText(maxPrimaryBytes, primaryReadTimeout);
    if (!text) co_return std::nullopt;
    std::string trimmedText = text::trimmed(*text);
    if (trimmedText.empty()) co_return std::nullopt;
    co_return trimmedText;
}

Task<std::optional<std::string>> TextSelectionController::probeSelectionViaClipboard(Weak weak) {
    if (services_.pointer->pointerState().leftButton) co_return std::nullopt;
    if (primaryUsable()) {
        std::optional<std::string> fromPrimary = co_await readPrimary(weak);
        if (fromPrimary || weak.expired()) co_return fromPrimary;
    }
    // The owner change of a fresh selection reaches us a little after the gesture: give it that
    // moment before sending a copy key (a later poll step within the gesture's window copies).
    if (awaitingPrimaryChange()) co_return std::nullopt;
    if (!canProbeClipboard()) co_return std::nullopt;
    const std::shared_ptr<SelectionCapture> capture = services_.capture;
    const std::optional<std::string> copied = co_await capture->copySelection();
    if (!copied) co_return std::nullopt;
    std::string trimmedText = text::trimmed(*copied);
    if (trimmedText.empty()) co_return std::nullopt;
    co_return trimmedText;
}

TextSelectionController::Clock TextSelectionController::autoDismissLimit() const {
    const double seconds = settings().textSelectionAutoDismissSeconds;
    double limit = 1.2;
    if (seconds > 20.0) limit = 20.0;
    else if (seconds >= 1.0) limit = std::max(seconds, 1.2);
    return Clock(static_cast<std::int64_t>(std::llround(limit * 1000)));
}

bool TextSelectionController::shouldAutoDismiss(Clock at) const {
    if (!settings().textSelectionAutoDismissEnabled || !isPanelVisible_) return false;
    if (model_.isPointerInside.value() || processingTask_ || model_.isProcessing.value()) return false;
    const std::optional<Clock> reference = responseShownAt_ ? responseShownAt_ : panelShownAt_;
    if (!reference) return false;
    return at - *reference >= autoDismissLimit();
}

bool TextSelectionController::shouldKeepPanelVisible(Clock at) const {
    if (!isPanelVisible_) return false;
    if (model_.isPointerInside.value() || isPinnedUntilDismiss_ || processingTask_) return true;
    const std::optional<Clock> reference = responseShownAt_ ? responseShownAt_ : panelShownAt_;
    if (settings().textSelectionAutoDismissEnabled && reference && at - *reference < autoDismissLimit()) return true;
    if (shouldAutoDismiss(at)) return false;
    if (within(panelShownAt_, at, panelMinimumVisible)) return true;
    return within(lastSelectionResolvedAt_, at, panelDismissGrace);
}

bool TextSelectionController::hasPendingSelectionWork(Clock at) const {
    const bool holdingText =
        pendingSelection_ && pendingSelection_ != lastSelectionHandled_ && within(pendingSelectionAt_, at, selectionHold);
    const bool holdingRange = pendingSelectionSignature_ && pendingSelectionSignature_ != lastSelectionSignatureHandled_ &&
                              within(pendingSelectionSignatureAt_, at, selectionHold);
    return holdingText || holdingRange || selectionHoldTask_ || selectionRangeHoldTask_;
}

// A probe that finds no selection forgets the pending one, but not when it probed: otherwise every
// idle poll that reads nothing would reopen the idle gate for the next one, and an idle toolbox
// would ask accessibility at every poll instead of every idleProbeInterval.
void TextSelectionController::forgetSelectionAfterProbe() {
    const std::optional<Clock> idleProbe = lastIdleProbeAt_;
    clearPendingSelection();
    lastIdleProbeAt_ = idleProbe;
}

Task<void> TextSelectionController::pollSelection(Weak weak) {
    if (!settings().textSelectionEnabled || isSuspended_) co_return;
    syncModelWithSettings();
    // Nothing is read while this program is in front, nor while no application is (no window has
    // the focus): the accessibility bus would then answer for whatever window it saw last, often
    // one of ours, and our own interface thread would serve the whole window search.
    const std::optional<ApplicationInfo> application = services_.frontmost->current();
    const std::optional<std::string> self =
        services_.selfIdentifier.empty() ? std::nullopt : std::optional(services_.selfIdentifier);
    if (!application || corvanta::isFrontmostAppSelf(application, services_.selfProcessId, self)) {
        adjustPollInterval(false);
        co_return;
    }
    const Clock at = now();
    if (shouldAutoDismiss(at)) {
        hidePanel();
        adjustPollInterval(false);
        co_return;
    }
    if (isPanelVisible_ || isPinnedUntilDismiss_ || hasRecentSelectionGesture(at)) {
        lastIdleProbeAt_.reset();
    } else if (within(lastIdleProbeAt_, at, idleProbeInterval)) {
        adjustPollInterval(false);
        co_return;
    } else {
        lastIdleProbeAt_ = at;
    }

    const std::shared_ptr<SelectionCapture> capture = services_.capture;
    if (!shouldSkipAccessibility(application)) {
        const bool deep = shouldDeepScan();
        const std::optional<std::string> selected = co_await capture->selectedText(deep);
        if (weak.expired()) co_return;
        if (selected) {
            std::string trimmedText = text::trimmed(*selected);
            if (!trimmedText.empty()) {
                handleSelectionCandidate(trimmedText, SelectionSource::accessibility);
                resetPollInterval();
                co_return;
            }
        }
        const std::optional<AccessibleTextRange> range = co_await capture->selectedRange(deep);
        if (weak.expired()) co_return;
        if (range && !range->isNotFound() && range->length >= 1) {
            const std::string bundle =
                application && !application->identifier.empty() ? application->identifier : "unknown";
            handleSelectionSignature(bundle + ":" + std::to_string(range->location) + ":" +
                                     std::to_string(range->length));
            resetPollInterval();
            co_return;
        }
        if (range && !range->isNotFound() && range->length == 0) {
            forgetSelectionAfterProbe();
            hidePanel();
            adjustPollInterval(false);
            co_return;
        }
        const std::optional<std::int64_t> length = co_await capture->selectedLength();
        if (weak.expired()) co_return;
        if (length && *length == 0) {
            forgetSelectionAfterProbe();
            hidePanel();
            adjustPollInterval(false);
            co_return;
        }
    }

    const std::optional<std::string> copied = co_await probeSelectionViaClipboard(weak);
    if (weak.expired()) co_return;
    if (copied) {
        handleSelectionCandidate(*copied, SelectionSource::clipboard);
        resetPollInterval();
        co_return;
    }
    // A gesture still waiting for its primary selection is pending work too.
    if (!isPinnedUntilDismiss_ && !shouldKeepPanelVisible(at) && !hasPendingSelectionWork(at) &&
        !awaitingPrimaryChange()) {
        forgetSelectionAfterProbe();
        hidePanel();
    }
    adjustPollInterval(isPanelVisible_);
}

}  // namespace corvanta
