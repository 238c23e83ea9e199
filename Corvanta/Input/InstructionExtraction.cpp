// Finding the instruction the user typed into another application's field: from the snapshot
// diff, the clipboard, the keystroke buffer or the selection, with a short wait for an input method
// that may still hold the text in its composition.

#include <utility>

#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Input/ProcessingRunValues.h"
#include "Input/TextInputCapture.h"
#include "Providers/TextHelpers.h"

namespace corvanta {

namespace {

constexpr std::string_view tag = "StateMachine";

std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string text = text::trimmed(*value);
    if (text.empty()) return std::nullopt;
    return text;
}

bool isEmpty(const std::optional<std::string>& value) { return !value || value->empty(); }

// The caret window of a snapshot holds text that is not plain ASCII.
std::optional<std::string> nonASCIIWindow(const std::optional<AccessibilityTextSnapshot>& snapshot,
                                          std::int64_t radius) {
    if (!snapshot) return std::nullopt;
    std::optional<std::string> window = text_input::textWindow(snapshot->value, snapshot->selectedRange, radius);
    if (!window) return std::nullopt;
    const std::string trimmedWindow = text::trimmed(*window);
    if (trimmedWindow.empty() || text_input::isPlainASCII(trimmedWindow)) return std::nullopt;
    return window;
}

}  // namespace

// Phase A: what was typed (or said), the field now, and the selection to hand to the capture.
Task<std::optional<InputStateMachine::TypedTextPhase>> InputStateMachine::readTypedText(
    const std::string& input, std::optional<AccessibilityTextSnapshot> snapshot, const std::string& taskID,
    bool fromVoice) {
    const std::stop_token stop = co_await currentStopToken();
    TypedTextPhase typed;
    typed.initial = initialTextSnapshot_;
    typed.current = std::move(snapshot);
    if (!typed.current) typed.current = co_await services_.contextCapturer->focusedTextSnapshot();
    if (!typed.current) typed.current = typed.initial;
    if (!isCurrentProcessingTask(taskID, stop)) co_return std::nullopt;
    initialTextSnapshot_.reset();

    typed.trimmedInput = text::trimmed(input);
    typed.startTrigger = activeTrigger_.value();
    const bool textTrigger = typed.startTrigger == InputTrigger::text;
    const bool readsField = fromVoice || textTrigger;
    typed.voiceRoad = typed.startTrigger == InputTrigger::voice && fromVoice;
    typed.inputMethodActive = isInputMethodActive();
    if (typed.current) typed.axSelection = trimmedNonEmpty(text_input::selectedTextOf(*typed.current));

    // An unreadable field: copy its selection (or everything) when no keystrokes were buffered,
    // or when an input method may have kept them from the buffer.
    std::optional<std::string> clipText;
    if (readsField && !typed.current && textTrigger && (typed.trimmedInput.empty() || typed.inputMethodActive)) {
        clipText = co_await services_.contextCapturer->captureSelectionViaClipboard(true);
    }
    if (textTrigger && !typed.current && !clipText && !typed.trimmedInput.empty()) {
        log(tag, "Using keystroke buffer fallback, length: " + std::to_string(text::graphemeCount(input)));
    }

    if (typed.voiceRoad || !readsField) {
        typed.typedText = input;
    } else if (auto fromSnapshots = text_input::typedTextFromSnapshots(typed.initial, typed.current)) {
        typed.typedText = std::move(*fromSnapshots);
    } else {
        typed.typedText = clipText ? *clipText : input;
    }
    typed.clipSelection = trimmedNonEmpty(clipText);
    typed.hadSelection = typed.axSelection || typed.clipSelection;
    co_return typed;
}

// Phase B: the final instruction and how much of the field the answer replaces.
Task<std::optional<InputStateMachine::Instruction>> InputStateMachine::settleInstruction(const TypedTextPhase& typed,
                                                                                      CapturedContext& context,
                                                                                      const std::string& taskID) {
    const std::string trimmedTyped = text::trimmed(typed.typedText);
    if (isEmpty(context.selection)) {
        if (std::optional<std::string> selection = typed.selection()) context.selection = std::move(selection);
    }
    if (typed.voiceRoad && !typed.hadSelection) context.selection.reset();
    std::optional<std::string> trimmedSelection;
    if (context.selection) trimmedSelection = text::trimmed(*context.selection);

    // Plain ASCII while an input method is active, or beside non-ASCII text in the field, may be
    // the romanisation of an open composition; mixed text with Latin letters may be half committed.
    const bool plainTyped = !trimmedTyped.empty() && text_input::isPlainASCII(trimmedTyped);
    const bool nonASCIINearCaret = nonASCIIWindow(typed.current, inputMethodWindowRadius).has_value();
    const bool latinTyped = containsLatinLetter(trimmedTyped);
    bool needsSettle = false;
    bool shortSettle = false;
    if (plainTyped) {
        needsSettle = typed.inputMethodActive || nonASCIINearCaret;
    } else {
        needsSettle = shortSettle = typed.inputMethodActive && latinTyped && !text_input::isPlainASCII(trimmedTyped);
    }

    Instruction candidate;
    const std::optional<InputTrigger> trigger = activeTrigger_.value();
    if (typed.voiceRoad) {
        candidate.text = typed.typedText;
        candidate.deleteCount = usesLiveInsertionCount(trigger) ? liveDictationInsertedCount_ : 0;
        candidate.countWholeInput = false;
        co_return candidate;
    }
    if (trigger == InputTrigger::floatingInput) {
        candidate.text = typed.typedText;
        co_return candidate;
    }

    if (auto resolved = text_input::resolveTypedInput(typed.current, trimmedSelection, typed.initial)) {
        candidate = {std::move(resolved->text), resolved->deleteCount, resolved->fromSelection};
    } else if (trimmedSelection && !trimmedSelection->empty()) {
        candidate.text = trimmedSelection;
    } else if (typed.axSelection) {
        candidate.text = typed.axSelection;
    }

    if (needsSettle) {
        std::optional<AccessibilityTextSnapshot> latestSnapshot = typed.current;
        if (!candidate.text || containsLatinLetter(*candidate.text)) {
            const auto& schedule = shortSettle ? shortSettleSchedule() : longSettleSchedule();
            if (!co_await runSettleLoop(typed, context, taskID, schedule, candidate, latestSnapshot)) {
                co_return std::nullopt;
            }
        }
        // Post-check: an ASCII candidate gives way to non-ASCII text right at the caret.
        if (!candidate.text || text_input::isPlainASCII(*candidate.text)) {
            if (auto window = nonASCIIWindow(latestSnapshot, fallbackWindowRadius)) {
                candidate = {std::move(*window), 0, true};
            }
        }
    }

    if (!candidate.text) candidate.text = trimmedTyped.empty() ? std::string() : typed.typedText;
    co_return candidate;
}

// Re-reads the field on the schedule until an input method has committed non-ASCII text. False
// when the run was superseded meanwhile.
Task<bool> InputStateMachine::runSettleLoop(const TypedTextPhase& typed, CapturedContext& context,
                                            const std::string& taskID,
                                            const std::vector<std::chrono::milliseconds>& schedule,
                                            Instruction& candidate,
                                            std::optional<AccessibilityTextSnapshot>& latestSnapshot) {
    const std::stop_token stop = co_await currentStopToken();
    std::optional<std::string> carriedSelection = context.selection;
    for (const std::chrono::milliseconds delay : schedule) {
        try {
            co_await sleepFor(delay);
        } catch (const CancellationError&) {
            // The check below ends the run.
        }
        if (!isCurrentProcessingTask(taskID, stop)) co_return false;
        std::optional<AccessibilityTextSnapshot> freshSnapshot = co_await services_.contextCapturer->focusedTextSnapshot();
        if (freshSnapshot) latestSnapshot = freshSnapshot;
        if (!isCurrentProcessingTask(taskID, stop)) co_return false;
        std::optional<std::string> freshSelection = co_await services_.contextCapturer->selectedText(true);
        if (freshSelection) freshSelection = text::trimmed(*freshSelection);
        if (isEmpty(carriedSelection) && !isEmpty(freshSelection)) {
            carriedSelection = freshSelection;
            context.selection = freshSelection;
        }
        auto resolved =
            text_input::resolveTypedInput(freshSnapshot, freshSelection ? freshSelection : carriedSelection, typed.initial);
        if (!resolved) continue;
        const std::string trimmedText = text::trimmed(resolved->text);
        if (trimmedText.empty()) continue;
        const bool plain = text_input::isPlainASCII(trimmedText);
        if (plain && candidate.text) continue;
        candidate = {std::move(resolved->text), resolved->deleteCount, resolved->fromSelection};
        if (!plain) break;
    }
    co_return true;
}

}  // namespace corvanta
