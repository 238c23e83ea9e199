#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Capture/AccessibilityTextSnapshot.h"
#include "Capture/SpeechRecognizer.h"
#include "Capture/WindowVideoRecorder.h"
#include "Foundation/Dates.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Foundation/Task.h"
#include "Input/HotkeyManager.h"
#include "Input/InputServices.h"
#include "Input/InputState.h"
#include "Platform/InputMethod.h"
#include "Storage/HistoryEntry.h"
#include "Storage/HistoryManager.h"
#include "Storage/StorageManager.h"

namespace corvanta {

// The one object every hotkey-driven input passes through. It owns the published state that the
// HUD and the status icon mirror, the snapshot and keystroke buffer of a text input in progress,
// the one processing task that may run at a time, and the bookkeeping of live dictation.
//
// Main loop only. Published fields change only in jobs posted to the loop, so an operation's own
// later statements and its caller still see the previous values. Each processing run carries an
// identifier; every await point of a run compares it with the current one, and a superseded run
// stops without touching state, output or history. Create it with create(): the hotkey listener
// and the loop jobs hold it weakly.
class InputStateMachine final : public HotkeyStateTarget, public std::enable_shared_from_this<InputStateMachine> {
public:
    // How much of the focused field was selected when a dictation began.
    enum class DictationSelectionState { none, partial, full };

    struct Services {
        MainLoop& loop;
        std::shared_ptr<StorageManager> storageManager;
        std::shared_ptr<HistoryManager> historyManager;
        std::shared_ptr<FocusedFieldReader> contextCapturer;
        std::shared_ptr<AnswerWriter> outputWriter;
        std::shared_ptr<RequestGenerator> aiService;
        // The current keyboard input source; without it no input method counts as active.
        std::shared_ptr<InputMethod> inputMethod;
        // Optional until their subsystems exist: without a runner a request with the agentic
        // switch on fails with an error; without learners nothing is learned.
        std::shared_ptr<AgenticRunner> agenticRunner;
        std::shared_ptr<AgenticOutputWriter> agenticOutputWriter;
        std::shared_ptr<InputLearners> learners;
        // Stopped by the cancel and reset operations; may be null.
        std::shared_ptr<WindowVideoRecorder> videoRecorder;
    };

    // Retries of the model call: three tries, 350 ms × the try number between them.
    static constexpr int maxGenerationAttempts = 3;
    static constexpr std::chrono::milliseconds retryBaseDelay{350};
    // How long `completed` is held before the run returns to idle.
    static constexpr std::chrono::milliseconds completedHold{2000};
    // Delays of the input-method settle loop before each re-read of the field.
    static const std::vector<std::chrono::milliseconds>& shortSettleSchedule();
    static const std::vector<std::chrono::milliseconds>& longSettleSchedule();
    // UTF-16 radius of the caret windows: the input-method test and the last-resort fallback.
    static constexpr std::int64_t inputMethodWindowRadius = 400;
    static constexpr std::int64_t fallbackWindowRadius = 240;
    // The history output text of an answer that wrote no text.
    static constexpr const char* imageGeneratedText = "[Image Generated]";
    static constexpr const char* aiDisabledMessage = "AI is disabled";
    static constexpr const char* emptyReplyMessage = "The model returned an empty reply.";

    static std::shared_ptr<InputStateMachine> create(Services services);
    ~InputStateMachine() override;
    InputStateMachine(const InputStateMachine&) = delete;
    InputStateMachine& operator=(const InputStateMachine&) = delete;

    // ---- Published state ----
    InputState currentState() const override { return currentState_.value(); }
    Published<InputState>& currentStatePublisher() { return currentState_; }
    Published<std::string>& currentTranscript() { return currentTranscript_; }
    Published<std::optional<std::string>>& lastError() { return lastError_; }
    Published<std::optional<InputTrigger>>& activeTrigger() { return activeTrigger_; }
    Published<bool>& isDictationRefining() { return isDictationRefining_; }

    // ---- Fields of the input in progress ----
    const std::optional<AccessibilityTextSnapshot>& initialTextSnapshot() const { return initialTextSnapshot_; }
    const std::string& typedInputBuffer() const { return typedInputBuffer_; }
    const std::optional<std::string>& processingTaskID() const { return processingTaskID_; }
    const TaskHandle& processingTask() const { return processingTask_; }
    std::int64_t liveDictationInsertedCount() const { return liveDictationInsertedCount_; }

    // Keeps the recognizer and follows its transcript: while listening to voice the transcript is
    // published as currentTranscript; in every other state it is dropped.
    void attachSpeechRecognizer(std::shared_ptr<SpeechRecognizer> recognizer);

    // ---- Text input ----
    // The text-input hotkey at rest: snapshot of the focused field, empty buffer, `listening`.
    void startTextListening() override;
    // The text-input hotkey while listening: back to idle when nothing was typed, otherwise
    // `processing` and a processing run over the buffer and the field as it is now.
    void commitTextInput() override;
    // A key-down while listening: maintains the keystroke buffer.
    void handleKeyDown(const GlobalInputEvent& event) override;

    // ---- Processing tasks ----
    using Operation = std::function<Task<void>(std::string taskID)>;
    // Cancels the running task, makes a new identifier current and starts `operation` with it;
    // afterwards the task clears the identifier if it is still its own.
    void startProcessingTask(Operation operation);
    void clearProcessingTask(const std::string& id);
    // True when `id` is the current task's identifier.
    bool isCurrentProcessingTask(const std::string& id) const;
    // ... and the calling task (whose stop token is given) has not been cancelled.
    bool isCurrentProcessingTask(const std::string& id, const std::stop_token& stop) const;

    // The result of a retried call with the number of failed tries before it.
    template <class T>
    struct Retried {
        T value;
        int retryCount = 0;
    };
    // Runs `operation` up to `maxAttempts` times, sleeping baseDelay × (try + 1) after a failure.
    // Before each try throws CancellationError when `taskID` is no longer current or the calling
    // task was cancelled. Never retries a cancellation nor ProcessingError's emptyInput and
    // imeInputIncomplete. Defined for GenerationResult and AgenticRunOutcome.
    template <class T>
    Task<Retried<T>> retrying(std::string taskID, int maxAttempts, std::chrono::milliseconds baseDelay,
                              std::function<Task<T>()> operation);

    // The processing run: from the committed (or spoken) input to the answer in the field, the
    // history entry and the return to idle. Never throws; failures become the error state.
    Task<void> processInput(std::string input, std::optional<AccessibilityTextSnapshot> snapshot, std::string taskID,
                            bool fromVoice);

    // ---- Stops ----
    // Only while processing: cancels the task, forgets its identifier and resets to idle.
    void cancelProcessing() override;
    // The cancel hotkey: stops whatever is in progress and returns to idle, keeping lastError.
    void cancel() override;
    // The common way back to idle; clears lastError. Leaves the processing task alone.
    void resetToIdle();

    // ---- Settings helpers (settings are read afresh at every call) ----
    void saveHistory(HistoryEntry entry);
    std::optional<std::string> saveHistoryImage(std::string_view bytes, const std::string& id);
    // True when AI is on; otherwise queues the "AI is disabled" error and returns false.
    bool ensureAIEnabled();
    std::optional<std::string> adaptiveSystemPrompt() const;
    std::optional<std::string> cloneLanguageStyle() const;
    std::optional<std::string> cloneSystemPrompt() const;
    std::optional<std::vector<std::string>> imageTriggers(std::optional<InputTrigger> trigger) const;
    std::optional<std::vector<std::string>> editTriggers(std::optional<InputTrigger> trigger) const;
    // Whether a trigger's delete count is the number of characters written live: not for voice
    // input, for dictation only with AI off, for everything else yes.
    bool usesLiveInsertionCount(std::optional<InputTrigger> trigger) const;
    // An input method is the current keyboard input source.
    bool isInputMethodActive() const;

private:
    explicit InputStateMachine(Services services);

    struct TypedTextPhase;
    struct Instruction;

    const AppSettings& settings() const { return services_.storageManager->settings(); }
    // Posts `change` to the loop; it runs only while the machine exists.
    void onLoop(std::function<void(InputStateMachine&)> change);
    void publishError(const std::string& taskID, const std::string& message);
    void handleRunFailure(const std::exception_ptr& failure, const std::string& taskID);
    void stopVideoCapture();
    void stopSilenceTimer();
    void resetPendingDictation();
    void resetLiveDictation();
    void setDictationRefining(bool refining);
    void handleTranscriptUpdate(const std::string& transcript);

    static Task<void> runProcessingTask(std::weak_ptr<InputStateMachine> weak, Operation operation, std::string id);

    // The steps of a run; each returns nothing once the run has been superseded.
    Task<std::optional<TypedTextPhase>> readTypedText(const std::string& input,
                                                      std::optional<AccessibilityTextSnapshot> snapshot,
                                                      const std::string& taskID, bool fromVoice);
    Task<std::optional<Instruction>> settleInstruction(const TypedTextPhase& typed, CapturedContext& context,
                                                       const std::string& taskID);
    Task<bool> runSettleLoop(const TypedTextPhase& typed, CapturedContext& context, const std::string& taskID,
                             const std::vector<std::chrono::milliseconds>& schedule, Instruction& candidate,
                             std::optional<AccessibilityTextSnapshot>& latestSnapshot);
    // Phases, capture, model call, writing, history and learners; false when the run ended
    // early (superseded or an empty instruction).
    Task<bool> runSteps(const std::string& input, std::optional<AccessibilityTextSnapshot> snapshot,
                        const std::string& taskID, bool fromVoice);
    Task<bool> answer(const std::string& taskID, const TypedTextPhase& typed, CapturedContext& context,
                      const Instruction& instruction, bool fromVoice);
    Task<void> complete(std::string taskID);

    Services services_;
    MainLoop& loop_;

    Published<InputState> currentState_{InputState::idle()};
    Published<std::string> currentTranscript_;
    Published<std::optional<std::string>> lastError_;
    Published<std::optional<InputTrigger>> activeTrigger_;
    Published<bool> isDictationRefining_{false};

    std::optional<AccessibilityTextSnapshot> initialTextSnapshot_;
    std::string typedInputBuffer_;
    TaskHandle processingTask_;
    std::optional<std::string> processingTaskID_;
    std::optional<MainLoop::TimerId> voiceSilenceTimer_;
    std::string liveDictationTranscript_;
    std::int64_t liveDictationInsertedCount_ = 0;
    TaskHandle liveDictationUpdateTask_;
    std::optional<DictationSelectionState> cachedDictationSelectionState_;
    TaskHandle pendingDictationRefinementTask_;
    TaskHandle pendingDictationCleanupTask_;
    std::optional<std::string> pendingDictationToken_;
    std::optional<TimePoint> pendingDictationStartedAt_;
    std::shared_ptr<SpeechRecognizer> speechRecognizer_;
    Subscription transcriptSubscription_;
};

}  // namespace corvanta
