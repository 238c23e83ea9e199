// The processing run: from a committed instruction to the answer in the other application's
// field, the history entry, the learners and the return to idle.

#include <chrono>
#include <stdexcept>
#include <utility>

#include "Capture/OutputWriter.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Input/ProcessingRunValues.h"
#include "Input/TextInputCapture.h"

namespace corvanta {

namespace {

constexpr std::string_view tag = "StateMachine";

bool isRetryable(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return false;
    } catch (const ProcessingError& error) {
        return error.kind() == ProcessingError::Kind::generationFailed;
    } catch (...) {
        return true;
    }
}

InputLearners::Source learnerSource(std::optional<InputTrigger> trigger) {
    if (trigger == InputTrigger::voice) return InputLearners::Source::voiceInput;
    if (trigger == InputTrigger::voiceDictation) return InputLearners::Source::voiceDictation;
    return InputLearners::Source::hotkeyInput;
}

bool isBlank(const std::optional<std::string>& text) { return !text || text::trimmed(*text).empty(); }

// What the writing step leaves for the history entry.
struct Written {
    std::string outputText;
    std::optional<std::string> outputImagePath;
    std::optional<DecisionObject> decisionObject;
    int retryCount = 0;
};

}  // namespace

template <class T>
Task<InputStateMachine::Retried<T>> InputStateMachine::retrying(std::string taskID, int maxAttempts,
                                                                std::chrono::milliseconds baseDelay,
                                                                std::function<Task<T>()> operation) {
    const std::stop_token stop = co_await currentStopToken();
    for (int attempt = 0;; ++attempt) {
        if (!isCurrentProcessingTask(taskID, stop)) throw CancellationError();
        std::exception_ptr failure;
        try {
            T value = co_await operation();
            Retried<T> result{std::move(value), attempt};
            co_return result;
        } catch (...) {
            failure = std::current_exception();
        }
        if (attempt >= maxAttempts - 1 || !isRetryable(failure)) std::rethrow_exception(failure);
        try {
            co_await sleepFor(baseDelay * (attempt + 1));
        } catch (const CancellationError&) {
            // The check before the next try ends the retries.
        }
    }
}

template Task<InputStateMachine::Retried<GenerationResult>> InputStateMachine::retrying(
    std::string, int, std::chrono::milliseconds, std::function<Task<GenerationResult>()>);
template Task<InputStateMachine::Retried<AgenticRunOutcome>> InputStateMachine::retrying(
    std::string, int, std::chrono::milliseconds, std::function<Task<AgenticRunOutcome>()>);

Task<void> InputStateMachine::processInput(std::string input, std::optional<AccessibilityTextSnapshot> snapshot,
                                           std::string taskID, bool fromVoice) {
    const std::stop_token stop = co_await currentStopToken();
    if (!isCurrentProcessingTask(taskID, stop)) co_return;
    if (!ensureAIEnabled()) co_return;

    std::exception_ptr failure;
    bool answered = false;
    try {
        answered = co_await runSteps(input, std::move(snapshot), taskID, fromVoice);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        handleRunFailure(failure, taskID);
        co_return;
    }
    if (answered) co_await complete(taskID);
}

Task<bool> InputStateMachine::runSteps(const std::string& input, std::optional<AccessibilityTextSnapshot> snapshot,
                                       const std::string& taskID, bool fromVoice) {
    const std::stop_token stop = co_await currentStopToken();
    std::optional<TypedTextPhase> typed = co_await readTypedText(input, std::move(snapshot), taskID, fromVoice);
    if (!typed) co_return false;

    CapturedContext context =
        co_await services_.contextCapturer->captureContext(typed->typedText, true, typed->selection());
    if (!isCurrentProcessingTask(taskID, stop)) co_return false;

    std::optional<Instruction> instruction = co_await settleInstruction(*typed, context, taskID);
    if (!instruction) co_return false;

    if (text::trimmed(instruction->text.value_or(std::string())).empty()) {
        log(tag, "Empty input detected, skipping processing");
        if (isCurrentProcessingTask(taskID)) resetToIdle();
        co_return false;
    }
    co_return co_await answer(taskID, *typed, context, *instruction, fromVoice);
}

Task<bool> InputStateMachine::answer(const std::string& taskID, const TypedTextPhase& typed, CapturedContext& context,
                                     const Instruction& instruction, bool fromVoice) {
    const std::stop_token stop = co_await currentStopToken();
    const std::string instructionText = *instruction.text;

    // Request preparation.
    context.inputBuffer = instructionText;
    const std::optional<std::string> userVoice = adaptiveSystemPrompt();
    std::optional<std::string> userStyle;
    if (settings().enableLocalLearning && !userVoice) {
        userStyle = services_.historyManager->styleSummary(settings().maxHistoryEntries);
    }
    const std::optional<InputTrigger> trigger = activeTrigger_.value();
    std::optional<std::string> strategySelection = context.selection;
    if (typed.voiceRoad && !typed.hadSelection) strategySelection.reset();
    std::int64_t deleteCount = instruction.deleteCount;
    bool countWholeInput = instruction.countWholeInput;
    if (!typed.voiceRoad &&
        (trigger == InputTrigger::floatingInput || (trigger == InputTrigger::voice && !fromVoice))) {
        deleteCount = 0;
        countWholeInput = false;
    }
    const ReplacementStrategy strategy =
        text_input::replacementStrategy(typed.typedText, strategySelection, deleteCount, countWholeInput);
    const std::optional<std::vector<std::string>> imageWords = imageTriggers(trigger);
    const std::optional<std::vector<std::string>> editWords = editTriggers(trigger);
    const std::string requestID = makeUuid();
    const bool agentic = settings().enableAgentic;
    const auto defaultCount = static_cast<std::int64_t>(text::graphemeCount(typed.typedText));

    Written written;
    if (agentic) {
        if (!services_.agenticRunner) {
            throw std::runtime_error("The agentic run is not available.");
        }
        std::function<Task<AgenticRunOutcome>()> runOnce = [this, &context, &instructionText, userStyle,
                                                             userVoice, imageWords, editWords] {
            AgenticRunRequest request{instructionText,      context,
                                      userStyle,            cloneLanguageStyle(),
                                      cloneSystemPrompt(),  userVoice,
                                      settings().enableImagePromptEnhancement,
                                      imageWords,           editWords};
            return services_.agenticRunner->runAgentic(std::move(request));
        };
        Retried<AgenticRunOutcome> result =
            co_await retrying(taskID, maxGenerationAttempts, retryBaseDelay, std::move(runOnce));
        if (!isCurrentProcessingTask(taskID, stop)) co_return false;
        if (result.value.outputs.empty()) throw ProcessingError::generationFailed(emptyReplyMessage);
        AgenticWriteResult output = co_await services_.agenticOutputWriter->writeAgenticOutputs(
            std::move(result.value.outputs), typed.typedText, strategy, requestID);
        if (!isCurrentProcessingTask(taskID, stop)) co_return false;
        written.outputText = output.writtenText.value_or(imageGeneratedText);
        written.outputImagePath = std::move(output.imagePath);
        written.decisionObject = std::move(result.value.decisionObject);
        written.retryCount = result.retryCount;
    } else {
        std::function<Task<GenerationResult>()> generateOnce = [this, &context, &instructionText, userStyle,
                                                                userVoice, imageWords, editWords] {
            GenerationRequest request;
            request.input = instructionText;
            request.context = context;
            request.userStyle = userStyle;
            request.languageStyle = cloneLanguageStyle();
            request.cloneSystemPrompt = cloneSystemPrompt();
            request.userVoice = userVoice;
            request.enhanceImagePrompt = settings().enableImagePromptEnhancement;
            request.fullPrompt = false;
            request.imageTriggers = imageWords;
            request.editTriggers = editWords;
            return services_.aiService->generate(std::move(request));
        };
        Retried<GenerationResult> result =
            co_await retrying(taskID, maxGenerationAttempts, retryBaseDelay, std::move(generateOnce));
        if (!isCurrentProcessingTask(taskID, stop)) co_return false;
        GenerationResult& reply = result.value;
        if (!reply.imageData && isBlank(reply.text)) throw ProcessingError::generationFailed(emptyReplyMessage);
        if (reply.imageData) {
            // The image is checked before anything of the instruction is deleted, so a reply that
            // is no image leaves the user's text in place.
            if (!co_await services_.outputWriter->decodesAsImage(*reply.imageData)) {
                throw OutputWriterError(OutputWriterError::Kind::invalidImageData);
            }
            if (!isCurrentProcessingTask(taskID, stop)) co_return false;
            written.outputImagePath = saveHistoryImage(*reply.imageData, requestID);
            if (strategy.method == ReplacementStrategy::Method::deleteChars) {
                co_await services_.outputWriter->deleteCharacters(strategy.deleteCharCount.value_or(defaultCount));
            }
            written.outputText =
                co_await services_.outputWriter->writeImage(std::move(*reply.imageData), std::nullopt, true);
        } else {
            co_await services_.outputWriter->write(*reply.text, strategy, defaultCount);
            written.outputText = std::move(*reply.text);
        }
        if (!isCurrentProcessingTask(taskID, stop)) co_return false;
        written.decisionObject = std::move(reply.decisionObject);
        written.retryCount = result.retryCount;
    }

    HistoryEntry entry;
    entry.id = requestID;
    entry.timestamp = std::chrono::system_clock::now();
    if (written.decisionObject) {
        entry.sceneID = written.decisionObject->sceneID;
        entry.intent = written.decisionObject->intent;
    }
    entry.appBundleID = context.appBundleID;
    entry.appName = context.appName;
    entry.windowTitle = context.windowTitle;
    entry.inputText = instructionText;
    entry.outputText = std::move(written.outputText);
    entry.outputImagePath = std::move(written.outputImagePath);
    entry.retryCount = written.retryCount;
    saveHistory(std::move(entry));

    if (services_.learners && text_input::isLearnableInput(instructionText, typed.inputMethodActive)) {
        services_.learners->recordPromptInput(instructionText);
        // An instruction taken from selected text, not typed or spoken, says nothing of the user.
        const bool fromSelectionOnly = typed.trimmedInput.empty() && !isBlank(context.selection);
        if (!fromSelectionOnly) {
            services_.learners->recordCloneInput(instructionText, learnerSource(activeTrigger_.value()));
        }
    }
    co_return true;
}

Task<void> InputStateMachine::complete(std::string taskID) {
    onLoop([taskID](InputStateMachine& machine) {
        if (machine.isCurrentProcessingTask(taskID)) machine.currentState_.set(InputState::completed());
    });
    try {
        co_await sleepFor(completedHold);
    } catch (const CancellationError&) {
        // An interrupted hold ends early; the identifier decides what follows.
    }
    if (isCurrentProcessingTask(taskID)) resetToIdle();
}

void InputStateMachine::handleRunFailure(const std::exception_ptr& failure, const std::string& taskID) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        if (isCurrentProcessingTask(taskID)) resetToIdle();
    } catch (const ProcessingError& error) {
        if (error.kind() == ProcessingError::Kind::emptyInput) {
            log(tag, "Empty input; stopping without error UI");
            if (isCurrentProcessingTask(taskID)) resetToIdle();
            return;
        }
        log(tag, "Processing error: " + error.description());
        publishError(taskID, error.description());
    } catch (const std::exception& error) {
        log(tag, std::string("Error processing: ") + error.what());
        publishError(taskID, error.what());
    } catch (...) {
        log(tag, "Error processing: unknown error");
        publishError(taskID, "Unknown error");
    }
}

// The failed run's task has usually ended (and cleared its identifier) by the time the block
// runs, so the block gives way only to a newer task.
void InputStateMachine::publishError(const std::string& taskID, const std::string& message) {
    onLoop([taskID, message](InputStateMachine& machine) {
        if (machine.processingTaskID_ && *machine.processingTaskID_ != taskID) return;
        machine.lastError_.set(message);
        machine.currentState_.set(InputState::error(message));
    });
}

}  // namespace corvanta
