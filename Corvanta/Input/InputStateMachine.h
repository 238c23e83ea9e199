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
// later statements and its caller still see the previous values; a job that changes the trigger
// and the state sets the trigger first, so whoever follows the state sees the new trigger. Each processing run carries an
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
        // switch on fails with an error; without learners nothing is learned. Without an output
        // writer the outputs go through a FieldAgenticOutputWriter over outputWriter.
        std::shared_ptr<AgenticRunner> agenticRunner;
        std::shared_ptr<AgenticOutputWriter> agenticOutputWriter;
        std::shared_ptr<InputLearners> learners;
        // Stopped by the cancel and reset operations; may be null.
        std::shared_ptr<WindowVideoRecorder> videoRecorder;
    };

    // Retries of the model call: three tries, 350 ms × the try number between them.
    static constexpr int maxGenerationAttempts = 3;
    static constexpr std::chrono::milliseconds retryBaseDelay{350};
    // The longest a commit waits for the field snapshot read when the text input began; a read
    // still unanswered by then counts as a failed read.
    static constexpr std::chrono::milliseconds textSnapshotTimeout{3000};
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
    static constexpr const char* speechUnavailableMessage = "Speech recognition is not available.";

    // Waiting for the final transcript after a recording stopped: a read every poll interval,
    // for at most transcriptWaitAfterStop.
    static constexpr std::chrono::milliseconds transcriptPollInterval{150};
    static constexpr std::chrono::milliseconds transcriptWaitAfterStop{1200};
    // Live dictation: a partial result is written once it has stayed the newest this long.
    static constexpr std::chrono::milliseconds liveUpdateDelay{80};
    // After the Right Arrow that collapses a whole-field selection.
    static constexpr std::chrono::milliseconds caretSettleWait{20};
    // How often the final dictation write looks whether a live write is still running.
    static constexpr std::chrono::milliseconds liveWritePollInterval{10};
    // Dictation holds `completed` this long; an insertion attempted while still processing waits
    // once this long.
    static constexpr std::chrono::milliseconds dictationCompletedHold{1000};
    static constexpr std::chrono::milliseconds dictationProcessingWait{80};
    // Bounds of the life of a finished dictation's insertion and revision.
    static constexpr std::chrono::milliseconds minDictationWindow{12000};
    static constexpr std::chrono::milliseconds maxDictationWindow{600000};
    // Auto-reply: the pause before the reply is pasted, and the history values of a result
    // without decision record or text.
    static constexpr std::chrono::milliseconds autoReplyPasteWait{50};
    static constexpr const char* autoReplyDefaultIntent = "reply";
    static constexpr const char* autoReplyDefaultOutput = "[Auto Reply]";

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
    // The field snapshot of the text input in progress is still being read.
    bool isReadingInitialSnapshot() const { return initialSnapshotPending_; }
    const std::optional<std::string>& processingTaskID() const { return processingTaskID_; }
    const TaskHandle& processingTask() const { return processingTask_; }
    std::int64_t liveDictationInsertedCount() const { return liveDictationInsertedCount_; }

    // Keeps the recognizer and follows its transcript: while listening to voice the transcript is
    // published as currentTranscript; in every other state it is dropped.
    void attachSpeechRecognizer(std::shared_ptr<SpeechRecognizer> recognizer);

    // ---- Text input ----
    // The text-input hotkey at rest: empty buffer and `listening` at once, then the snapshot of
    // the focused field, read without blocking the loop.
    void startTextListening() override;
    // The text-input hotkey while listening: back to idle when nothing was typed, otherwise
    // `processing` and a processing run over the buffer and the field as it is now. While the
    // snapshot is still being read, the commit (with the buffer as it is now) waits for it, at
    // most until textSnapshotTimeout after the start.
    void commitTextInput() override;
    // A key-down while listening, until a commit: maintains the keystroke buffer.
    void handleKeyDown(const GlobalInputEvent& event) override;

    // ---- Voice input (a spoken instruction) ----
    // The voice hotkey: at rest, starts recording an instruction; while that recording runs,
    // stops it and processes the transcript like a typed instruction. Ignored otherwise.
    void toggleVoice();
    // At rest only: records an instruction (state listeningVoice, trigger voice). Needs AI on and
    // an attached recognizer; a recognizer that cannot start ends in the error state.
    void startVoiceRecording();
    // While recording an instruction only: stops the recognizer, waits for the final transcript
    // and processes it.
    void stopVoiceRecording();

    // ---- Voice dictation (speech written into the focused field) ----
    // The dictation hotkey and the Fn long press: at rest, starts a dictation; while one is
    // recording, stops it and finishes it. Ignored otherwise.
    void toggleVoiceDictation();
    void startVoiceDictation();
    void stopVoiceDictation();

    // ---- Auto-reply ----
    // The auto-reply hotkey: at rest and with AI on, drafts a reply to the selection (or to the
    // captured context) and pastes it.
    void triggerAutoReply();

    // ---- Speech helpers ----
    // The silence time-out of a trigger in seconds (dictation's or voice input's setting); 0 or
    // less means no automatic stop.
    double silenceTimeout(std::optional<InputTrigger> trigger) const;
    // The recognizer's transcript when it has one, else the published one; trimmed.
    std::string currentTranscriptText() const;
    // Reads the transcript every transcriptPollInterval until it is not empty or `timeout` has
    // been waited; "" as soon as `taskID` is no longer current or the task was cancelled.
    Task<std::string> waitForTranscript(std::string taskID, std::chrono::milliseconds timeout);

    // ---- Dictation finishing ----
    // AI on and at least one of correction, formatting and polish switched on.
    bool isDictationRefinementEnabled() const;
    // How long a finished dictation may still insert or revise its text: max(aiTimeout, 12 s)
    // within [12 s, 600 s]; a non-finite setting counts as 12 s.
    static std::chrono::milliseconds dictationPendingWindow(double aiTimeoutSeconds);
    // The dictated text revised by the model as the settings ask; the text itself when revision is
    // off, the model fails or answers nothing.
    Task<std::string> refineDictation(std::string text);
    // How `text`, written earlier as the last `insertedCount` characters, can be replaced, judged
    // from the focused field now: nothing when the field no longer shows it there.
    Task<std::optional<ReplacementStrategy>> dictationReplacementStrategy(std::string text,
                                                                           std::int64_t insertedCount);
    const std::optional<std::string>& pendingDictationToken() const { return pendingDictationToken_; }
    const std::string& liveDictationTranscript() const { return liveDictationTranscript_; }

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
    // Text input: the snapshot read, its arrival (or time-out), the commit decision, and the
    // reset of the whole input in progress.
    void requestInitialSnapshot();
    void initialSnapshotArrived(std::optional<AccessibilityTextSnapshot> snapshot);
    void finishTextCommit();
    void forgetTextInput();
    // Posts `change` to the loop; it runs only while the machine exists.
    void onLoop(std::function<void(InputStateMachine&)> change);
    void publishError(const std::string& taskID, const std::string& message);
    void handleRunFailure(const std::exception_ptr& failure, const std::string& taskID);
    // Cancellation ends quietly (back to idle while still current); any other failure is logged
    // with `logPrefix` and becomes the error state.
    void failRun(const std::exception_ptr& failure, const std::string& taskID, std::string_view logPrefix);
    // An operation that runs `run` on the machine while the machine exists.
    Operation whileAlive(Task<void> (InputStateMachine::*run)(std::string taskID));
    void stopVideoCapture();

    // Speech recording, shared by voice input and dictation.
    void reportNoRecognizer();
    // Publishes listeningVoice with `trigger`, starts the recognizer and the silence timer.
    void beginRecording(InputTrigger trigger, std::string_view failureLogPrefix);
    // Stops the silence timer, the pending live update and the recognizer; publishes processing.
    void endRecording();
    // When a recording of `trigger` runs: ends it and starts `process` as the processing task.
    void finishRecording(InputTrigger trigger, Task<void> (InputStateMachine::*process)(std::string taskID));
    // The transcript once the recognizer has settled; nothing (after logging `emptyLog` and
    // returning to idle while still current) when nothing was heard.
    Task<std::optional<std::string>> settledTranscript(std::string taskID, std::string_view emptyLog);
    void startSilenceTimer(std::optional<InputTrigger> trigger);
    void stopSilenceTimer();
    // Queues the return to idle (state, transcript, error and trigger) and stops the silence timer.
    void queueIdleState();
    void silenceTimerFired();
    void handleTranscriptUpdate(const std::string& transcript);
    Task<void> processSpokenInstruction(std::string taskID);
    Task<void> processDictationTranscript(std::string taskID);

    // Live dictation.
    void scheduleLiveDictationUpdate(const std::string& transcript);
    static Task<void> delayLiveDictationUpdate(std::weak_ptr<InputStateMachine> weak, std::string text);
    void queueLiveDictationWrite(std::string text);
    static Task<void> runLiveDictationWrites(std::weak_ptr<InputStateMachine> weak);
    Task<void> updateLiveDictation(std::string text);
    Task<void> applyFinalLiveDictation(std::string text);
    Task<DictationSelectionState> fetchDictationSelectionState();
    // Writes dictated text where the field's selection says: at the caret, over a partial
    // selection, or after a whole-field selection collapsed with Right Arrow.
    Task<void> insertDictationText(std::string text);
    void recordDictationWrite(const std::string& text);
    void cancelPendingLiveUpdate();
    void resetLiveDictation();
    void finishDictationSession();

    // Dictation finishing.
    Task<void> processDictation(std::string text, std::string taskID);
    void resetPendingDictation();
    void scheduleDictationCleanup(const std::string& token);
    static Task<void> runDictationCleanup(std::weak_ptr<InputStateMachine> weak, std::string token,
                                          std::chrono::milliseconds window);
    void scheduleDictationRefinement(const std::string& text, const std::string& token);
    void scheduleDictationCompletion(const std::string& text, const std::string& token);
    // The pending dictation's task: optionally revise, then insert (AI on) or replace the live text.
    static Task<void> runPendingDictation(std::weak_ptr<InputStateMachine> weak, std::string text,
                                          std::string token, bool refine, bool replacesLiveText);
    Task<void> applyDictationRefinement(std::string revised, std::string dictated, std::string token);
    Task<void> applyDictationText(std::string text, std::string token);
    // The pending dictation is `token`'s, inside its window, and the task was not cancelled.
    bool pendingDictationAccepts(const std::string& token, const std::stop_token& stop) const;
    void finishPendingDictation(const std::string& token);
    void setDictationRefining(bool refining);

    // Auto-reply.
    Task<void> processAutoReply(std::string taskID);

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
    // Moves on whenever the text input in progress is dropped, so a late snapshot answer of an
    // earlier input is ignored.
    std::uint64_t textInputGeneration_ = 0;
    bool initialSnapshotPending_ = false;
    bool commitAwaitsSnapshot_ = false;
    std::optional<MainLoop::TimerId> snapshotTimeoutTimer_;
    TaskHandle processingTask_;
    std::optional<std::string> processingTaskID_;
    std::optional<MainLoop::TimerId> voiceSilenceTimer_;
    std::string liveDictationTranscript_;
    std::int64_t liveDictationInsertedCount_ = 0;
    TaskHandle liveDictationUpdateTask_;
    std::optional<DictationSelectionState> cachedDictationSelectionState_;
    TaskHandle pendingDictationRefinementTask_;
    TaskHandle pendingDictationCleanupTask_;
    // A live write that has begun runs to its end; the newest text waiting behind it is written next.
    bool liveDictationWriting_ = false;
    std::optional<std::string> queuedLiveDictationText_;
    // Moves on at every reset, so a write that was running then does not record its text.
    std::uint64_t liveDictationGeneration_ = 0;
    std::optional<std::string> pendingDictationToken_;
    std::optional<std::chrono::milliseconds> pendingDictationStartedAt_;  // on the loop's clock
    std::shared_ptr<SpeechRecognizer> speechRecognizer_;
    Subscription transcriptSubscription_;
};

}  // namespace corvanta
