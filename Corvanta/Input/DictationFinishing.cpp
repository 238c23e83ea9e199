// The end of a dictation: the processing run shows `completed` and returns to idle, while the
// dictated text is inserted (AI on) or its live text finalised (AI off) and optionally revised by
// the model. That later work belongs to the pending dictation: a token names it, a window bounds
// it, a clean-up timer ends it, and a newer dictation, a voice request, a cancel or a reset drops
// it at once.

#include <algorithm>
#include <cmath>
#include <utility>

#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Input/InputStateMachine.h"

namespace corvanta {

namespace {

constexpr std::string_view tag = "StateMachine";

ReplacementStrategy deleteBeforeCaret(std::int64_t count) {
    return {ReplacementStrategy::Method::deleteChars, count};
}

}  // namespace

std::chrono::milliseconds InputStateMachine::dictationPendingWindow(double aiTimeoutSeconds) {
    using std::chrono::milliseconds;
    if (!std::isfinite(aiTimeoutSeconds)) return minDictationWindow;
    const double minMs = static_cast<double>(minDictationWindow.count());
    const double maxMs = static_cast<double>(maxDictationWindow.count());
    return milliseconds(std::llround(std::clamp(aiTimeoutSeconds * 1000.0, minMs, maxMs)));
}

Task<void> InputStateMachine::processDictation(std::string text, std::string taskID) {
    const std::stop_token stop = co_await currentStopToken();
    if (!isCurrentProcessingTask(taskID, stop)) co_return;
    const std::string dictated = text::trimmed(text);
    if (dictated.empty()) co_return;

    const bool aiEnabled = settings().enableAI;
    if (!aiEnabled) {
        std::exception_ptr failure;
        try {
            co_await applyFinalLiveDictation(dictated);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            failRun(failure, taskID, "Error processing voice dictation: ");
            co_return;
        }
    }
    if (services_.learners) services_.learners->recordCloneInput(dictated, InputLearners::Source::voiceDictation);

    const std::string token = makeUuid();
    pendingDictationToken_ = token;
    pendingDictationStartedAt_ = loop_.now();
    scheduleDictationCleanup(token);
    if (aiEnabled) {
        scheduleDictationCompletion(dictated, token);
    } else {
        scheduleDictationRefinement(dictated, token);
    }

    onLoop([taskID](InputStateMachine& machine) {
        if (machine.isCurrentProcessingTask(taskID)) machine.currentState_.set(InputState::completed());
    });
    try {
        co_await sleepFor(dictationCompletedHold);
    } catch (const CancellationError&) {
        // The identifier decides what follows.
    }
    if (isCurrentProcessingTask(taskID)) finishDictationSession();
}

// ---- The pending dictation ----

void InputStateMachine::resetPendingDictation() {
    pendingDictationRefinementTask_.cancel();
    pendingDictationRefinementTask_ = TaskHandle();
    pendingDictationCleanupTask_.cancel();
    pendingDictationCleanupTask_ = TaskHandle();
    pendingDictationToken_.reset();
    pendingDictationStartedAt_.reset();
    setDictationRefining(false);
}

void InputStateMachine::scheduleDictationCleanup(const std::string& token) {
    pendingDictationCleanupTask_.cancel();
    pendingDictationCleanupTask_ =
        spawn(loop_, runDictationCleanup(weak_from_this(), token, dictationPendingWindow(settings().aiTimeout)));
}

Task<void> InputStateMachine::runDictationCleanup(std::weak_ptr<InputStateMachine> weak, std::string token,
                                                  std::chrono::milliseconds window) {
    const std::stop_token stop = co_await currentStopToken();
    try {
        co_await sleepFor(window);
    } catch (const CancellationError&) {
        // Tested below.
    }
    const auto self = weak.lock();
    if (!self || stop.stop_requested() || self->pendingDictationToken_ != token) co_return;
    self->pendingDictationRefinementTask_.cancel();
    self->pendingDictationRefinementTask_ = TaskHandle();
    self->pendingDictationCleanupTask_ = TaskHandle();
    self->pendingDictationToken_.reset();
    self->pendingDictationStartedAt_.reset();
    self->cachedDictationSelectionState_.reset();
    self->resetLiveDictation();
    self->setDictationRefining(false);
}

// AI off: the final text is already in the field; it is revised only when AI was switched on
// while it was being written.
void InputStateMachine::scheduleDictationRefinement(const std::string& text, const std::string& token) {
    if (!isDictationRefinementEnabled()) {
        setDictationRefining(false);
        return;
    }
    setDictationRefining(true);
    pendingDictationRefinementTask_.cancel();
    pendingDictationRefinementTask_ = spawn(loop_, runPendingDictation(weak_from_this(), text, token, true, true));
}

// AI on: nothing was written while speaking; the text is inserted now, revised first when asked.
void InputStateMachine::scheduleDictationCompletion(const std::string& text, const std::string& token) {
    pendingDictationRefinementTask_.cancel();
    const bool refine = isDictationRefinementEnabled();
    setDictationRefining(refine);
    pendingDictationRefinementTask_ =
        spawn(loop_, runPendingDictation(weak_from_this(), text, token, refine, false));
}

Task<void> InputStateMachine::runPendingDictation(std::weak_ptr<InputStateMachine> weak, std::string text,
                                                  std::string token, bool refine, bool replacesLiveText) {
    const std::stop_token stop = co_await currentStopToken();
    const auto self = weak.lock();
    if (!self) co_return;
    std::string result = text;
    if (refine) {
        result = co_await self->refineDictation(text);
        if (stop.stop_requested()) co_return;
    }
    if (replacesLiveText) {
        co_await self->applyDictationRefinement(std::move(result), std::move(text), token);
    } else {
        co_await self->applyDictationText(std::move(result), token);
    }
    self->finishPendingDictation(token);
}

void InputStateMachine::finishPendingDictation(const std::string& token) {
    if (pendingDictationToken_ != token) return;
    pendingDictationRefinementTask_ = TaskHandle();
    setDictationRefining(false);
}

void InputStateMachine::setDictationRefining(bool refining) {
    onLoop([refining](InputStateMachine& machine) { machine.isDictationRefining_.set(refining); });
}

bool InputStateMachine::pendingDictationAccepts(const std::string& token, const std::stop_token& stop) const {
    if (pendingDictationToken_ != token || !pendingDictationStartedAt_) return false;
    if (loop_.now() - *pendingDictationStartedAt_ > dictationPendingWindow(settings().aiTimeout)) return false;
    return !stop.stop_requested();
}

// ---- Revision ----

Task<std::string> InputStateMachine::refineDictation(std::string text) {
    const AppSettings& s = settings();
    if (!s.enableAI) co_return text;
    if (!s.voiceDictationCorrectionEnabled && !s.voiceDictationFormattingEnabled && !s.voiceDictationPolishEnabled) {
        co_return text;
    }
    // Polishing takes the place of the word correction.
    DictationPolishRequest request{text, s.voiceDictationCorrectionEnabled && !s.voiceDictationPolishEnabled,
                                   s.voiceDictationFormattingEnabled, s.voiceDictationPolishEnabled};
    const std::stop_token stop = co_await currentStopToken();
    if (stop.stop_requested()) co_return text;
    std::string reply;
    try {
        reply = co_await services_.aiService->polishDictation(std::move(request));
    } catch (const CancellationError&) {
        co_return text;
    } catch (const std::exception& error) {
        log(tag, std::string("Voice dictation refinement failed: ") + error.what());
        co_return text;
    }
    std::string revised = text::trimmed(reply);
    co_return revised.empty() ? text : revised;
}

// ---- Writing ----

Task<void> InputStateMachine::applyDictationText(std::string text, std::string token) {
    const std::stop_token stop = co_await currentStopToken();
    if (!pendingDictationAccepts(token, stop)) co_return;
    std::string dictated = text::trimmed(text);
    if (dictated.empty()) co_return;
    if (currentState().kind == InputState::Kind::processing) {
        try {
            co_await sleepFor(dictationProcessingWait);
        } catch (const CancellationError&) {
            // Goes on to the state test.
        }
    }
    if (!currentState().isAtRest()) co_return;
    try {
        co_await insertDictationText(dictated);
    } catch (const CancellationError&) {
        co_return;
    } catch (const std::exception& error) {
        log(tag, std::string("Voice dictation insert failed: ") + error.what());
        co_return;
    }
    recordDictationWrite(dictated);
}

Task<void> InputStateMachine::applyDictationRefinement(std::string revised, std::string dictated, std::string token) {
    const std::stop_token stop = co_await currentStopToken();
    if (!pendingDictationAccepts(token, stop)) co_return;
    if (revised.empty() || revised == dictated) co_return;
    // Dictation has written something else since.
    if (liveDictationTranscript_ != dictated ||
        liveDictationInsertedCount_ != static_cast<std::int64_t>(text::graphemeCount(dictated))) {
        co_return;
    }
    if (!currentState().isAtRest()) co_return;
    const std::optional<ReplacementStrategy> strategy =
        co_await dictationReplacementStrategy(dictated, liveDictationInsertedCount_);
    if (!strategy) co_return;
    try {
        co_await services_.outputWriter->write(revised, *strategy, 0);
    } catch (const CancellationError&) {
        co_return;
    } catch (const std::exception& error) {
        log(tag, std::string("Voice dictation refinement apply failed: ") + error.what());
        co_return;
    }
    recordDictationWrite(revised);
}

Task<std::optional<ReplacementStrategy>> InputStateMachine::dictationReplacementStrategy(std::string text,
                                                                                          std::int64_t insertedCount) {
    if (insertedCount <= 0) co_return std::nullopt;
    // An untrusted process reads no snapshot, so it takes the same road as an unreadable field.
    const std::optional<AccessibilityTextSnapshot> snapshot =
        co_await services_.contextCapturer->focusedTextSnapshot();
    if (!snapshot || !snapshot->selectedRange) co_return deleteBeforeCaret(insertedCount);
    const AccessibleTextRange range = *snapshot->selectedRange;
    const std::int64_t length = std::max<std::int64_t>(range.length, 0);
    const auto total = static_cast<std::int64_t>(text::utf16Length(snapshot->value));
    if (range.isNotFound() || range.location < 0 || range.location > total || length > total - range.location) {
        co_return deleteBeforeCaret(insertedCount);
    }
    if (length >= 1) {
        const std::string selected = text::substringUtf16(
            snapshot->value, {static_cast<std::size_t>(range.location), static_cast<std::size_t>(length)});
        if (selected == text) co_return ReplacementStrategy{ReplacementStrategy::Method::replaceSelection, std::nullopt};
        co_return std::nullopt;
    }
    const std::string beforeCaret =
        snapshot->value.substr(0, text::byteOffset(snapshot->value, static_cast<std::size_t>(range.location)));
    const auto count = static_cast<std::size_t>(insertedCount);
    if (text::graphemeCount(beforeCaret) < count) co_return std::nullopt;
    if (text::graphemeSuffix(beforeCaret, count) != text) co_return std::nullopt;
    co_return deleteBeforeCaret(insertedCount);
}

}  // namespace corvanta
