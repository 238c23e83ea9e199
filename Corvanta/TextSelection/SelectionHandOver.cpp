// Confirming a selection and showing the toolbox for it.
#include "TextSelection/TextSelectionController.h"

#include <cmath>

#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "TextSelection/PanelPlacement.h"
#include "TextSelection/ToolboxActions.h"
#include "TextSelection/ToolboxViewRules.h"

namespace corvanta {

// ---- Holding candidates ----

bool TextSelectionController::handleSelectionCandidate(const std::string& text, SelectionSource source) {
    const Clock at = now();
    if (isPinnedUntilDismiss_) {
        if (currentSelectionText_ == text) return false;
        isPinnedUntilDismiss_ = false;
    }
    if (pendingSelection_ == text) {
        // Accessibility wins over the clipboard: such a text still gets its confirmation copy.
        if (!pendingSelectionSource_ || source == SelectionSource::accessibility) pendingSelectionSource_ = source;
        if (!pendingSelectionAt_ || at - *pendingSelectionAt_ < selectionHold) return false;
        if (lastSelectionHandled_ == text) return false;
        lastSelectionHandled_ = text;
        selectionHoldTask_.cancel();
        selectionHoldTask_ = {};
        startStableText(text, pendingSelectionSource_);
        return true;
    }
    pendingSelection_ = text;
    pendingSelectionAt_ = at;
    pendingSelectionSource_ = source;
    selectionHoldTask_.cancel();
    textHoldGeneration_ = ++holdGeneration_;
    selectionHoldTask_ = spawn(services_.loop, textHold(weak_from_this(), text, textHoldGeneration_));
    return false;
}

bool TextSelectionController::handleSelectionSignature(const std::string& signature) {
    const Clock at = now();
    if (isPinnedUntilDismiss_) {
        if (lastSelectionSignatureHandled_ == signature) return false;
        isPinnedUntilDismiss_ = false;
    }
    if (pendingSelectionSignature_ == signature) {
        if (!pendingSelectionSignatureAt_ || at - *pendingSelectionSignatureAt_ < selectionHold) return false;
        if (lastSelectionSignatureHandled_ == signature) return false;
        lastSelectionSignatureHandled_ = signature;
        selectionRangeHoldTask_.cancel();
        selectionRangeHoldTask_ = {};
        startStableRange();
        return true;
    }
    pendingSelectionSignature_ = signature;
    pendingSelectionSignatureAt_ = at;
    selectionRangeHoldTask_.cancel();
    rangeHoldGeneration_ = ++holdGeneration_;
    selectionRangeHoldTask_ =
        spawn(services_.loop, rangeHold(weak_from_this(), signature, rangeHoldGeneration_));
    return false;
}

Task<void> TextSelectionController::textHold(Weak weak, std::string text, std::uint64_t generation) {
    co_await sleepFor(selectionHold);
    const auto self = weak.lock();
    if (!self) co_return;
    if (self->pendingSelection_ == text && self->lastSelectionHandled_ != text) {
        self->lastSelectionHandled_ = text;
        self->startStableText(text, self->pendingSelectionSource_);
    }
    if (self->textHoldGeneration_ == generation) self->selectionHoldTask_ = {};
}

Task<void> TextSelectionController::rangeHold(Weak weak, std::string signature, std::uint64_t generation) {
    co_await sleepFor(selectionHold);
    const auto self = weak.lock();
    if (!self) co_return;
    if (self->pendingSelectionSignature_ == signature && self->lastSelectionSignatureHandled_ != signature) {
        self->lastSelectionSignatureHandled_ = signature;
        self->startStableRange();
    }
    if (self->rangeHoldGeneration_ == generation) self->selectionRangeHoldTask_ = {};
}

TaskHandle TextSelectionController::spawnHandOver(Task<void> task) {
    std::erase_if(handOverTasks_, [](const TaskHandle& handle) { return !handle.isRunning(); });
    TaskHandle handle = spawn(services_.loop, std::move(task), [](Outcome<void> outcome) {
        if (!outcome.succeeded() && !outcome.cancelled()) log("TextSelection", "showing a selection failed");
    });
    handOverTasks_.push_back(handle);
    return handle;
}

// A hand-over runs on its own: a newer candidate does not cancel it, its panel simply follows.
void TextSelectionController::startStableText(std::string text, std::optional<SelectionSource> source) {
    spawnHandOver(stableText(weak_from_this(), std::move(text), source));
}

void TextSelectionController::startStableRange() { spawnHandOver(stableRange(weak_from_this())); }

Task<void> TextSelectionController::stableText(Weak weak, std::string text, std::optional<SelectionSource> source) {
    TextSelectionController* self = alive(weak);
    if (self == nullptr) co_return;
    if (source == SelectionSource::clipboard) {
        co_await self->presentSelection(weak, std::move(text));
    } else {
        co_await self->confirmSelectionViaClipboard(weak, std::move(text));
    }
}

Task<void> TextSelectionController::stableRange(Weak weak) {
    TextSelectionController* self = alive(weak);
    if (self == nullptr) co_return;
    co_await self->confirmSelectionViaClipboard(weak, std::nullopt);
}

Task<void> TextSelectionController::confirmSelectionViaClipboard(Weak weak,
                                                                 std::optional<std::string> accessibilityText) {
    std::optional<std::string> copied;
    if (primaryUsable()) {
        copied = co_await readPrimary(weak);
        if (weak.expired()) co_return;
    } else if (!modifierHeld()) {
        // With a modifier held the copy is skipped and counts as having copied nothing.
        const std::shared_ptr<SelectionCapture> capture = services_.capture;
        copied = co_await capture->copySelection();
        if (weak.expired()) co_return;
    }
    const std::string fromCopy = copied ? text::trimmed(*copied) : std::string();
    const std::string fromAccessibility = accessibilityText ? text::trimmed(*accessibilityText) : std::string();
    std::string chosen = !fromCopy.empty() ? fromCopy : fromAccessibility;
    if (chosen.empty()) co_return;
    co_await presentSelection(weak, std::move(chosen));
}

Task<void> TextSelectionController::presentSelection(Weak weak, std::string text) {
    const std::shared_ptr<SelectionCapture> capture = services_.capture;
    CapturedContext context = co_await capture->captureContext(text, text);
    if (weak.expired()) co_return;
    std::optional<SceneCandidate> scene;
    const std::vector<SceneCandidate> routed = services_.sceneRouter->route(context, 1);
    if (!routed.empty()) {
        scene = routed.front();
    } else {
        const SceneConfig& fallback = services_.sceneRouter->defaultScene();
        scene = SceneCandidate{makeUuid(), fallback.id, fallback.name, 0.5F, "默认场景", fallback};
    }
    std::vector<TextSelectionAction> actions = availableSelectionActions(scene, context, settings());
    co_await showSelectionPanel(weak, std::move(text), std::move(context), std::move(actions));
}

// ---- Showing and placing ----

Task<void> TextSelectionController::showSelectionPanel(Weak weak, std::string text, CapturedContext context,
                                                       std::vector<TextSelectionAction> actions) {
    // The caret is asked once per selection, off the main loop, and kept for re-placements.
    const std::shared_ptr<SelectionCapture> capture = services_.capture;
    const std::optional<QRectF> caret = co_await capture->caretRect();
    if (weak.expired()) co_return;
    lastCaretRect_ = caret ? std::optional(logicalFromDevice(services_.screens->screens(), *caret)) : std::nullopt;

    isPinnedUntilDismiss_ = false;
    currentSelectionText_ = text;
    latestContext_ = std::move(context);
    assignIfChanged(model_.selection, std::move(text));
    assignIfChanged(model_.availableActions, std::move(actions));
    assignIfChanged(model_.responseText, std::string());
    assignIfChanged(model_.errorText, std::optional<std::string>());
    assignIfChanged(model_.lastActionLabel, std::optional<std::string>());
    assignIfChanged(model_.isProcessing, false);
    assignIfChanged(model_.clipboardNotice, std::optional<std::string>());
    responseShownAt_.reset();
    lastSelectionResolvedAt_ = now();
    if (!services_.panel->isBuilt()) setupSelectionPanel();
    lockedPanelOrigin_.reset();
    positionSelectionPanel(false);
    presentSelectionPanel();
}

void TextSelectionController::positionSelectionPanel(bool useLockedOrigin) {
    if (!services_.panel->isBuilt()) return;
    const QPointF anchor = lastSelectionAnchorPoint_ ? *lastSelectionAnchorPoint_ : pointerLocation();
    const std::optional<QPointF> locked = useLockedOrigin ? lockedPanelOrigin_ : std::nullopt;
    const std::optional<QPointF> origin =
        panelOrigin(services_.screens->screens(), anchor, lastCaretRect_, locked, services_.panel->size());
    if (!origin) return;
    services_.panel->moveTo(*origin);
    lockedPanelOrigin_ = origin;
}

void TextSelectionController::presentSelectionPanel() {
    panelShownAt_ = now();
    services_.panel->show();
    setPanelVisible(true);
}

void TextSelectionController::setPanelVisible(bool visible) {
    if (visible == isPanelVisible_) return;
    isPanelVisible_ = visible;
    std::vector<std::function<void(bool)>> observers;
    for (const auto& [id, observer] : overlayObservers_) observers.push_back(observer);
    for (const auto& observer : observers) observer(visible);
}

bool TextSelectionController::isPanelCompact() const { return isToolboxCompact(model_); }

void TextSelectionController::handleSizeChange(QSizeF measured) {
    if (!services_.panel->isBuilt() || measured.width() <= 0 || measured.height() <= 0) return;
    QSizeF target = panelDefaultSize;
    if (isPanelCompact()) {
        target = QSizeF(std::ceil(std::min(measured.width(), panelDefaultSize.width())),
                        std::ceil(std::min(measured.height(), panelDefaultSize.height())));
    }
    const double change = std::abs(target.width() - lastMeasuredPanelSize_.width()) +
                          std::abs(target.height() - lastMeasuredPanelSize_.height());
    if (change <= 0.5) return;
    lastMeasuredPanelSize_ = target;
    services_.panel->resize(target);
    positionSelectionPanel(true);
}

void TextSelectionController::handlePanelMoved(QPointF origin) { lockedPanelOrigin_ = origin; }

void TextSelectionController::handleClose() {
    isPinnedUntilDismiss_ = false;
    hidePanel();
    resetSelectionState();
}

void TextSelectionController::clearPendingSelection() {
    pendingSelection_.reset();
    pendingSelectionAt_.reset();
    pendingSelectionSource_.reset();
    lastSelectionHandled_.reset();
    pendingSelectionSignature_.reset();
    pendingSelectionSignatureAt_.reset();
    lastSelectionSignatureHandled_.reset();
    selectionHoldTask_.cancel();
    selectionHoldTask_ = {};
    selectionRangeHoldTask_.cancel();
    selectionRangeHoldTask_ = {};
    lastMouseSelectionAt_.reset();
    lastKeyboardSelectionAt_.reset();
    lastIdleProbeAt_.reset();
}

}  // namespace corvanta
