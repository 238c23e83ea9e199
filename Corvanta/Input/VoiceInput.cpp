// Voice input: a spoken instruction in place of a typed one. Also the speech machinery that voice
// input shares with dictation: starting and stopping the recognizer, the silence timer, the
// transcript updates and the wait for the final transcript after a stop.

#include <algorithm>
#include <cmath>
#include <utility>

#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Input/InputStateMachine.h"

namespace corvanta {

namespace {

constexpr std::string_view tag = "StateMachine";

// A silence time-out longer than a day is as good as none; it also keeps the conversion finite.
constexpr double longestSilenceTimeoutMs = 24.0 * 60 * 60 * 1000;

}  // namespace

void InputStateMachine::toggleVoice() {
    const InputState state = currentState();
    if (state.isAtRest()) {
        startVoiceRecording();
    } else if (state.kind == InputState::Kind::listeningVoice && activeTrigger_.value() == InputTrigger::voice) {
        stopVoiceRecording();
    }
}

void InputStateMachine::startVoiceRecording() {
    if (!currentState().isAtRest()) return;
    if (!ensureAIEnabled()) return;
    if (!speechRecognizer_) {
        reportNoRecognizer();
        return;
    }
    initialTextSnapshot_.reset();
    resetPendingDictation();
    cachedDictationSelectionState_.reset();
    resetLiveDictation();
    typedInputBuffer_.clear();
    initialTextSnapshot_ = services_.contextCapturer->focusedTextSnapshotNow();
    beginRecording(InputTrigger::voice, "Failed to start voice recording: ");
}

void InputStateMachine::stopVoiceRecording() {
    finishRecording(InputTrigger::voice, &InputStateMachine::processSpokenInstruction);
}

Task<void> InputStateMachine::processSpokenInstruction(std::string taskID) {
    std::optional<std::string> text = co_await settledTranscript(taskID, "No voice transcript to process");
    if (!text) co_return;
    co_await processInput(std::move(*text), std::nullopt, std::move(taskID), true);
}

// ---- Recording, shared with dictation ----

void InputStateMachine::finishRecording(InputTrigger trigger,
                                        Task<void> (InputStateMachine::*process)(std::string taskID)) {
    if (currentState().kind != InputState::Kind::listeningVoice || activeTrigger_.value() != trigger) return;
    endRecording();
    startProcessingTask(whileAlive(process));
}

Task<std::optional<std::string>> InputStateMachine::settledTranscript(std::string taskID, std::string_view emptyLog) {
    std::string text = co_await waitForTranscript(taskID, transcriptWaitAfterStop);
    if (!text.empty()) co_return text;
    log(tag, emptyLog);
    if (isCurrentProcessingTask(taskID)) resetToIdle();
    co_return std::nullopt;
}

void InputStateMachine::reportNoRecognizer() {
    log(tag, "SpeechRecognizer not available");
    onLoop([](InputStateMachine& machine) {
        machine.lastError_.set(std::string(speechUnavailableMessage));
        machine.currentState_.set(InputState::error(speechUnavailableMessage));
    });
}

void InputStateMachine::beginRecording(InputTrigger trigger, std::string_view failureLogPrefix) {
    onLoop([trigger](InputStateMachine& machine) {
        machine.activeTrigger_.set(trigger);
        machine.currentState_.set(InputState::listeningVoice());
        machine.currentTranscript_.set({});
    });
    try {
        speechRecognizer_->startRecording();
    } catch (const std::exception& error) {
        // Queued after the listening state, so the error replaces it.
        log(tag, std::string(failureLogPrefix) + error.what());
        onLoop([message = std::string(error.what())](InputStateMachine& machine) {
            machine.currentState_.set(InputState::error(message));
        });
        return;
    }
    startSilenceTimer(trigger);
}

void InputStateMachine::endRecording() {
    stopSilenceTimer();
    cancelPendingLiveUpdate();
    if (speechRecognizer_) speechRecognizer_->stopRecording();
    onLoop([](InputStateMachine& machine) { machine.currentState_.set(InputState::processing()); });
}

// ---- Silence timer ----

double InputStateMachine::silenceTimeout(std::optional<InputTrigger> trigger) const {
    return trigger == InputTrigger::voiceDictation ? settings().voiceDictationSilenceTimeoutSeconds
                                                   : settings().voiceInputSilenceTimeoutSeconds;
}

void InputStateMachine::startSilenceTimer(std::optional<InputTrigger> trigger) {
    stopSilenceTimer();
    const double seconds = silenceTimeout(trigger);
    if (!(seconds > 0)) return;  // also a setting that is not a number
    const double delayMs = std::min(seconds * 1000.0, longestSilenceTimeoutMs);
    const std::chrono::milliseconds delay(std::llround(delayMs));
    voiceSilenceTimer_ = loop_.postAfter(delay, [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        self->voiceSilenceTimer_.reset();
        self->silenceTimerFired();
    });
}

void InputStateMachine::stopSilenceTimer() {
    if (voiceSilenceTimer_) loop_.cancel(*voiceSilenceTimer_);
    voiceSilenceTimer_.reset();
}

void InputStateMachine::silenceTimerFired() {
    if (currentState().kind != InputState::Kind::listeningVoice) return;
    const std::optional<InputTrigger> trigger = activeTrigger_.value();
    if (trigger == InputTrigger::voiceDictation) {
        stopVoiceDictation();
    } else if (trigger == InputTrigger::voice) {
        stopVoiceRecording();
    }
}

// ---- Transcript ----

void InputStateMachine::handleTranscriptUpdate(const std::string& transcript) {
    if (currentState().kind != InputState::Kind::listeningVoice) return;
    if (text::trimmed(transcript).empty()) return;
    const std::optional<InputTrigger> trigger = activeTrigger_.value();
    startSilenceTimer(trigger);
    if (trigger != InputTrigger::voice && trigger != InputTrigger::voiceDictation) return;
    if (usesLiveInsertionCount(trigger)) scheduleLiveDictationUpdate(transcript);
}

std::string InputStateMachine::currentTranscriptText() const {
    const std::string recognized = speechRecognizer_ ? speechRecognizer_->currentTranscript().value() : std::string();
    return text::trimmed(recognized.empty() ? currentTranscript_.value() : recognized);
}

Task<std::string> InputStateMachine::waitForTranscript(std::string taskID, std::chrono::milliseconds timeout) {
    const std::stop_token stop = co_await currentStopToken();
    std::string text = currentTranscriptText();
    std::chrono::milliseconds waited{0};
    while (text.empty() && waited < timeout) {
        try {
            co_await sleepFor(transcriptPollInterval);
        } catch (const CancellationError&) {
            // The check below ends the wait.
        }
        if (!isCurrentProcessingTask(taskID, stop)) co_return std::string();
        text = currentTranscriptText();
        waited += transcriptPollInterval;
    }
    co_return text;
}

}  // namespace corvanta
