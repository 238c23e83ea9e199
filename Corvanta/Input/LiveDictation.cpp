// Voice dictation up to the final transcript: the dictation hotkey, and with AI switched off the
// live insertion of every partial result into the focused field.
//
// Live text is replaced whole: the characters written last are removed with as many Backspaces
// as the text has characters, then the new text is pasted, without reading the field again. So
// that count never drifts from the field, a live write that has begun always runs to its end;
// only the wait before it can be cancelled, and a newer text waits behind a running write.

#include <utility>

#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Input/InputStateMachine.h"

namespace corvanta {

namespace {

constexpr std::string_view tag = "StateMachine";
constexpr KeyCode rightArrowKey = 124;

bool isSpeechTrigger(std::optional<InputTrigger> trigger) {
    return trigger == InputTrigger::voice || trigger == InputTrigger::voiceDictation;
}

}  // namespace

void InputStateMachine::toggleVoiceDictation() {
    const InputState state = currentState();
    if (state.isAtRest()) {
        startVoiceDictation();
    } else if (state.kind == InputState::Kind::listeningVoice &&
               activeTrigger_.value() == InputTrigger::voiceDictation) {
        stopVoiceDictation();
    }
}

// Dictation needs no AI; the keystroke buffer and the field snapshot are left as they are.
void InputStateMachine::startVoiceDictation() {
    if (!currentState().isAtRest()) return;
    if (!speechRecognizer_) {
        reportNoRecognizer();
        return;
    }
    initialTextSnapshot_.reset();
    resetPendingDictation();
    cachedDictationSelectionState_.reset();
    resetLiveDictation();
    beginRecording(InputTrigger::voiceDictation, "Failed to start voice dictation: ");
}

void InputStateMachine::stopVoiceDictation() {
    finishRecording(InputTrigger::voiceDictation, &InputStateMachine::processDictationTranscript);
}

Task<void> InputStateMachine::processDictationTranscript(std::string taskID) {
    std::optional<std::string> text = co_await settledTranscript(taskID, "No dictation transcript to insert");
    if (!text) co_return;
    co_await processDictation(std::move(*text), std::move(taskID));
}

bool InputStateMachine::isDictationRefinementEnabled() const {
    const AppSettings& s = settings();
    return s.enableAI &&
           (s.voiceDictationCorrectionEnabled || s.voiceDictationFormattingEnabled || s.voiceDictationPolishEnabled);
}

// ---- Live updates ----

void InputStateMachine::scheduleLiveDictationUpdate(const std::string& transcript) {
    if (currentState().kind != InputState::Kind::listeningVoice) return;
    const std::optional<InputTrigger> trigger = activeTrigger_.value();
    if (!isSpeechTrigger(trigger) || !usesLiveInsertionCount(trigger)) return;
    std::string text = text::trimmed(transcript);
    if (text.empty()) return;
    liveDictationUpdateTask_.cancel();
    liveDictationUpdateTask_ = spawn(loop_, delayLiveDictationUpdate(weak_from_this(), std::move(text)));
}

Task<void> InputStateMachine::delayLiveDictationUpdate(std::weak_ptr<InputStateMachine> weak, std::string text) {
    const std::stop_token stop = co_await currentStopToken();
    try {
        co_await sleepFor(liveUpdateDelay);
    } catch (const CancellationError&) {
        // Tested below.
    }
    if (stop.stop_requested()) co_return;
    if (const auto self = weak.lock()) self->queueLiveDictationWrite(std::move(text));
}

void InputStateMachine::queueLiveDictationWrite(std::string text) {
    queuedLiveDictationText_ = std::move(text);
    if (liveDictationWriting_) return;  // the running write takes it next
    liveDictationWriting_ = true;
    spawn(loop_, runLiveDictationWrites(weak_from_this()));
}

// Nothing cancels this task, so every write it begins runs to its end.
Task<void> InputStateMachine::runLiveDictationWrites(std::weak_ptr<InputStateMachine> weak) {
    const auto self = weak.lock();
    if (!self) co_return;
    while (self->queuedLiveDictationText_) {
        std::string text = std::move(*self->queuedLiveDictationText_);
        self->queuedLiveDictationText_.reset();
        co_await self->updateLiveDictation(std::move(text));
    }
    self->liveDictationWriting_ = false;
}

void InputStateMachine::resetLiveDictation() {
    cancelPendingLiveUpdate();
    ++liveDictationGeneration_;
    liveDictationTranscript_.clear();
    liveDictationInsertedCount_ = 0;
}

void InputStateMachine::cancelPendingLiveUpdate() {
    liveDictationUpdateTask_.cancel();
    liveDictationUpdateTask_ = TaskHandle();
    queuedLiveDictationText_.reset();
}

Task<void> InputStateMachine::updateLiveDictation(std::string text) {
    if (currentState().kind != InputState::Kind::listeningVoice || !isSpeechTrigger(activeTrigger_.value())) {
        co_return;
    }
    if (text == liveDictationTranscript_) co_return;
    const std::uint64_t generation = liveDictationGeneration_;
    try {
        if (liveDictationInsertedCount_ > 0) {
            co_await services_.outputWriter->deleteCharacters(liveDictationInsertedCount_);
            co_await services_.outputWriter->paste(text);
        } else {
            co_await insertDictationText(text);
        }
    } catch (const std::exception& error) {
        log(tag, std::string("Live dictation update failed: ") + error.what());
        co_return;
    }
    if (generation == liveDictationGeneration_) recordDictationWrite(text);
}

Task<void> InputStateMachine::applyFinalLiveDictation(std::string text) {
    const std::string finalText = text::trimmed(text);
    if (finalText.empty()) co_return;
    while (liveDictationWriting_) co_await sleepFor(liveWritePollInterval);
    if (liveDictationInsertedCount_ > 0) {
        if (liveDictationTranscript_ == finalText) co_return;
        co_await services_.outputWriter->deleteCharacters(liveDictationInsertedCount_);
        co_await services_.outputWriter->paste(finalText);
    } else {
        co_await insertDictationText(finalText);
    }
    recordDictationWrite(finalText);
}

void InputStateMachine::recordDictationWrite(const std::string& text) {
    liveDictationTranscript_ = text;
    liveDictationInsertedCount_ = static_cast<std::int64_t>(text::graphemeCount(text));
}

Task<void> InputStateMachine::insertDictationText(std::string text) {
    const DictationSelectionState selection = co_await fetchDictationSelectionState();
    ReplacementStrategy strategy{ReplacementStrategy::Method::deleteChars, 0};
    if (selection == DictationSelectionState::partial) {
        strategy = {ReplacementStrategy::Method::replaceSelection, std::nullopt};
    } else if (selection == DictationSelectionState::full) {
        services_.outputWriter->pressKey(rightArrowKey);
        try {
            co_await sleepFor(caretSettleWait);
        } catch (const CancellationError&) {
            // The write goes on; its own waits answer the cancellation.
        }
        cachedDictationSelectionState_ = DictationSelectionState::none;
    }
    co_await services_.outputWriter->write(std::move(text), strategy, 0);
}

Task<InputStateMachine::DictationSelectionState> InputStateMachine::fetchDictationSelectionState() {
    if (cachedDictationSelectionState_) co_return *cachedDictationSelectionState_;
    DictationSelectionState state = DictationSelectionState::none;
    const std::optional<AccessibilityTextSnapshot> snapshot =
        co_await services_.contextCapturer->focusedTextSnapshot();
    const std::optional<AccessibleTextRange> range = snapshot ? snapshot->selectedRange : std::nullopt;
    if (range && !range->isNotFound() && range->length >= 1) {
        const auto total = static_cast<std::int64_t>(text::utf16Length(snapshot->value));
        state = (range->length >= total && total >= 1) ? DictationSelectionState::full
                                                       : DictationSelectionState::partial;
    } else {
        const std::optional<std::string> selected = co_await services_.contextCapturer->selectedText(true);
        if (selected && !text::trimmed(*selected).empty()) state = DictationSelectionState::partial;
    }
    cachedDictationSelectionState_ = state;
    co_return state;
}

void InputStateMachine::finishDictationSession() {
    queueIdleState();
    initialTextSnapshot_.reset();
    typedInputBuffer_.clear();
}

}  // namespace corvanta
