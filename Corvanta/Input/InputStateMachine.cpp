#include "Input/InputStateMachine.h"

#include <utility>

#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Input/AgenticOutputWriting.h"
#include "Input/RequestTriggerWords.h"
#include "Input/TextInputCapture.h"

namespace corvanta {

namespace {

constexpr std::string_view tag = "StateMachine";

// A setting's text trimmed; nothing when that is empty.
std::optional<std::string> trimmedSetting(std::string_view value) {
    std::string text = text::trimmed(value);
    if (text.empty()) return std::nullopt;
    return text;
}

Task<void> nothingToDo() { co_return; }

}  // namespace

const std::vector<std::chrono::milliseconds>& InputStateMachine::shortSettleSchedule() {
    using std::chrono::milliseconds;
    static const std::vector<milliseconds> schedule{milliseconds(100), milliseconds(150), milliseconds(200),
                                                    milliseconds(250)};
    return schedule;
}

const std::vector<std::chrono::milliseconds>& InputStateMachine::longSettleSchedule() {
    using std::chrono::milliseconds;
    static const std::vector<milliseconds> schedule{milliseconds(100), milliseconds(150), milliseconds(200),
                                                    milliseconds(250), milliseconds(300), milliseconds(350),
                                                    milliseconds(400), milliseconds(500)};
    return schedule;
}

std::shared_ptr<InputStateMachine> InputStateMachine::create(Services services) {
    return std::shared_ptr<InputStateMachine>(new InputStateMachine(std::move(services)));
}

InputStateMachine::InputStateMachine(Services services) : services_(std::move(services)), loop_(services_.loop) {
    if (!services_.agenticOutputWriter) {
        services_.agenticOutputWriter = std::make_shared<FieldAgenticOutputWriter>(
            services_.outputWriter, services_.storageManager, services_.historyManager);
    }
}

InputStateMachine::~InputStateMachine() {
    stopSilenceTimer();
    if (snapshotTimeoutTimer_) loop_.cancel(*snapshotTimeoutTimer_);
}

void InputStateMachine::onLoop(std::function<void(InputStateMachine&)> change) {
    loop_.post([weak = weak_from_this(), change = std::move(change)] {
        if (const auto self = weak.lock()) change(*self);
    });
}

void InputStateMachine::attachSpeechRecognizer(std::shared_ptr<SpeechRecognizer> recognizer) {
    speechRecognizer_ = std::move(recognizer);
    if (!speechRecognizer_) {
        transcriptSubscription_.reset();
        return;
    }
    transcriptSubscription_ = speechRecognizer_->currentTranscript().subscribe([this](const std::string& transcript) {
        onLoop([transcript](InputStateMachine& machine) {
            if (machine.currentState().kind != InputState::Kind::listeningVoice) return;
            machine.currentTranscript_.set(transcript);
            machine.handleTranscriptUpdate(transcript);
        });
    });
}

// ---- Text input ----

void InputStateMachine::startTextListening() {
    if (!currentState().isAtRest()) return;
    if (!ensureAIEnabled()) return;
    forgetTextInput();
    // The HUD follows the state: publish it before anything waits on the focused application.
    onLoop([](InputStateMachine& machine) {
        machine.activeTrigger_.set(InputTrigger::text);
        machine.currentState_.set(InputState::listening());
        machine.currentTranscript_.set({});
    });
    requestInitialSnapshot();
}

void InputStateMachine::requestInitialSnapshot() {
    const std::uint64_t generation = textInputGeneration_;
    initialSnapshotPending_ = true;
    const auto isCurrent = [generation](const InputStateMachine& machine) {
        return machine.textInputGeneration_ == generation && machine.initialSnapshotPending_;
    };
    snapshotTimeoutTimer_ = loop_.postAfter(textSnapshotTimeout, [weak = weak_from_this(), isCurrent] {
        const auto self = weak.lock();
        if (!self || !isCurrent(*self)) return;
        self->snapshotTimeoutTimer_.reset();
        log(tag, "Field snapshot not read in time, continuing without it");
        self->initialSnapshotArrived(std::nullopt);
    });
    services_.contextCapturer->requestFocusedTextSnapshot(
        [weak = weak_from_this(), isCurrent](std::optional<AccessibilityTextSnapshot> snapshot) {
            const auto self = weak.lock();
            if (!self || !isCurrent(*self)) return;
            // What the field held before typing began: the text typed from here on is the instruction.
            log(tag, snapshot ? "Field snapshot read" : "Field snapshot unavailable, continuing without it");
            self->initialSnapshotArrived(std::move(snapshot));
        });
}

void InputStateMachine::initialSnapshotArrived(std::optional<AccessibilityTextSnapshot> snapshot) {
    initialSnapshotPending_ = false;
    if (snapshotTimeoutTimer_) loop_.cancel(*std::exchange(snapshotTimeoutTimer_, std::nullopt));
    initialTextSnapshot_ = std::move(snapshot);
    if (std::exchange(commitAwaitsSnapshot_, false)) finishTextCommit();
}

void InputStateMachine::commitTextInput() {
    if (currentState().kind != InputState::Kind::listening || commitAwaitsSnapshot_) return;
    if (initialSnapshotPending_) {
        commitAwaitsSnapshot_ = true;
        return;
    }
    finishTextCommit();
}

void InputStateMachine::finishTextCommit() {
    std::optional<AccessibilityTextSnapshot> current = services_.contextCapturer->focusedTextSnapshotNow();
    const std::string bufferText = text::trimmed(typedInputBuffer_);
    const std::string snapshotText =
        text::trimmed(text_input::typedTextFromSnapshots(initialTextSnapshot_, current).value_or(std::string()));
    if (bufferText.empty() && snapshotText.empty()) {
        log(tag, "Empty input detected, skipping processing");
        resetToIdle();
        return;
    }
    onLoop([](InputStateMachine& machine) { machine.currentState_.set(InputState::processing()); });
    startProcessingTask([weak = weak_from_this(), input = typedInputBuffer_, current](std::string id) -> Task<void> {
        if (const auto self = weak.lock()) return self->processInput(input, current, std::move(id), false);
        return nothingToDo();
    });
}

void InputStateMachine::forgetTextInput() {
    initialTextSnapshot_.reset();
    typedInputBuffer_.clear();
    ++textInputGeneration_;
    initialSnapshotPending_ = false;
    commitAwaitsSnapshot_ = false;
    if (snapshotTimeoutTimer_) loop_.cancel(*std::exchange(snapshotTimeoutTimer_, std::nullopt));
}

void InputStateMachine::handleKeyDown(const GlobalInputEvent& event) {
    // A commit waiting for the snapshot has taken the buffer as it was at the hotkey.
    if (currentState().kind != InputState::Kind::listening || commitAwaitsSnapshot_) return;
    text_input::applyKeystroke(typedInputBuffer_, event);
}

// ---- Processing tasks ----

void InputStateMachine::startProcessingTask(Operation operation) {
    if (processingTask_) processingTask_.cancel();
    std::string id = makeUuid();
    processingTaskID_ = id;
    processingTask_ = spawn(loop_, runProcessingTask(weak_from_this(), std::move(operation), std::move(id)));
}

Task<void> InputStateMachine::runProcessingTask(std::weak_ptr<InputStateMachine> weak, Operation operation,
                                                std::string id) {
    // The run keeps the machine for its length, as a method call would.
    const std::shared_ptr<InputStateMachine> self = weak.lock();
    if (!self) co_return;
    try {
        co_await operation(id);
    } catch (...) {
        // A run handles its own failures; whatever still escapes ends the task quietly.
    }
    self->clearProcessingTask(id);
}

void InputStateMachine::clearProcessingTask(const std::string& id) {
    if (processingTaskID_ != id) return;
    processingTaskID_.reset();
    processingTask_ = TaskHandle();
}

InputStateMachine::Operation InputStateMachine::whileAlive(Task<void> (InputStateMachine::*run)(std::string)) {
    return [weak = weak_from_this(), run](std::string id) -> Task<void> {
        if (const auto self = weak.lock()) return ((*self).*run)(std::move(id));
        return nothingToDo();
    };
}

void InputStateMachine::failRun(const std::exception_ptr& failure, const std::string& taskID,
                                std::string_view logPrefix) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        if (isCurrentProcessingTask(taskID)) resetToIdle();
    } catch (const std::exception& error) {
        // These lines carry no component tag: the prefix names the failed road itself.
        log("", std::string(logPrefix) + error.what());
        publishError(taskID, error.what());
    } catch (...) {
        log("", std::string(logPrefix) + "unknown error");
        publishError(taskID, "Unknown error");
    }
}

bool InputStateMachine::isCurrentProcessingTask(const std::string& id) const { return processingTaskID_ == id; }

bool InputStateMachine::isCurrentProcessingTask(const std::string& id, const std::stop_token& stop) const {
    return isCurrentProcessingTask(id) && !stop.stop_requested();
}

// ---- Stops ----

void InputStateMachine::cancelProcessing() {
    if (currentState().kind != InputState::Kind::processing) return;
    processingTask_.cancel();
    processingTask_ = TaskHandle();
    processingTaskID_.reset();
    resetToIdle();
}

void InputStateMachine::cancel() {
    const InputState::Kind kind = currentState().kind;
    if (kind == InputState::Kind::processing) {
        cancelProcessing();
        return;
    }
    if (kind == InputState::Kind::listeningVoice) {
        stopSilenceTimer();
        if (speechRecognizer_) speechRecognizer_->cancelRecording();
    }
    if (kind == InputState::Kind::recordingVideo) stopVideoCapture();
    resetPendingDictation();
    cachedDictationSelectionState_.reset();
    resetLiveDictation();
    forgetTextInput();
    onLoop([](InputStateMachine& machine) {
        machine.currentState_.set(InputState::idle());
        machine.currentTranscript_.set({});
        machine.activeTrigger_.set(std::nullopt);
    });
}

void InputStateMachine::queueIdleState() {
    onLoop([](InputStateMachine& machine) {
        machine.currentState_.set(InputState::idle());
        machine.currentTranscript_.set({});
        machine.lastError_.set(std::nullopt);
        machine.activeTrigger_.set(std::nullopt);
    });
    stopSilenceTimer();
}

void InputStateMachine::resetToIdle() {
    queueIdleState();
    resetPendingDictation();
    cachedDictationSelectionState_.reset();
    resetLiveDictation();
    forgetTextInput();
    stopVideoCapture();
}

void InputStateMachine::stopVideoCapture() {
    if (!services_.videoRecorder) return;
    loop_.post([recorder = services_.videoRecorder] { recorder->stop(); });
}

// ---- Settings helpers ----

void InputStateMachine::saveHistory(HistoryEntry entry) {
    if (settings().enableHistory) services_.historyManager->addEntry(std::move(entry));
}

std::optional<std::string> InputStateMachine::saveHistoryImage(std::string_view bytes, const std::string& id) {
    if (!settings().enableHistory) return std::nullopt;
    return services_.historyManager->saveHistoryImage(bytes, id);
}

bool InputStateMachine::ensureAIEnabled() {
    if (settings().enableAI) return true;
    onLoop([](InputStateMachine& machine) {
        machine.lastError_.set(std::string(aiDisabledMessage));
        machine.currentState_.set(InputState::error(aiDisabledMessage));
    });
    return false;
}

std::optional<std::string> InputStateMachine::adaptiveSystemPrompt() const {
    if (!settings().enableLocalLearning) return std::nullopt;
    return trimmedSetting(settings().adaptiveSystemPrompt);
}

std::optional<std::string> InputStateMachine::cloneLanguageStyle() const {
    return trimmedSetting(settings().cloneLanguageStyle);
}

std::optional<std::string> InputStateMachine::cloneSystemPrompt() const {
    return trimmedSetting(settings().cloneSystemPrompt);
}

std::optional<std::vector<std::string>> InputStateMachine::imageTriggers(std::optional<InputTrigger> trigger) const {
    return corvanta::imageTriggers(trigger, settings());
}

std::optional<std::vector<std::string>> InputStateMachine::editTriggers(std::optional<InputTrigger> trigger) const {
    return corvanta::editTriggers(trigger, settings());
}

bool InputStateMachine::usesLiveInsertionCount(std::optional<InputTrigger> trigger) const {
    if (trigger == InputTrigger::voice) return false;
    if (trigger == InputTrigger::voiceDictation) return !settings().enableAI;
    return true;
}

bool InputStateMachine::isInputMethodActive() const {
    if (!services_.inputMethod) return false;
    return text_input::isInputMethodSource(services_.inputMethod->currentKeyboardInputSource());
}

}  // namespace corvanta
