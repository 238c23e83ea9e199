// Auto-reply: a reply drafted from the captured context of the frontmost application (its
// selection, or the whole context when nothing is selected), pasted at the caret and recorded.

#include <chrono>
#include <functional>
#include <utility>

#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"
#include "Input/InputStateMachine.h"

namespace corvanta {

namespace {

// The model is addressed in Chinese on this road whatever the interface language.
constexpr std::string_view replyToSelectionRequest = "请直接输出回复正文，不要加前缀或解释：\n";
constexpr std::string_view replyToContextRequest = "请根据当前上下文直接输出一条合适的回复正文，不要加前缀或解释。";

}  // namespace

void InputStateMachine::triggerAutoReply() {
    if (!currentState().isAtRest()) return;
    if (!ensureAIEnabled()) return;
    onLoop([](InputStateMachine& machine) {
        machine.activeTrigger_.set(InputTrigger::autoReply);
        machine.currentState_.set(InputState::processing());
    });
    startProcessingTask(whileAlive(&InputStateMachine::processAutoReply));
}

Task<void> InputStateMachine::processAutoReply(std::string taskID) {
    const std::stop_token stop = co_await currentStopToken();
    if (!isCurrentProcessingTask(taskID, stop)) co_return;
    CapturedContext context = co_await services_.contextCapturer->captureContext(std::string(), true, std::nullopt);
    if (!isCurrentProcessingTask(taskID, stop)) co_return;

    const std::string selection = text::trimmed(context.selection.value_or(std::string()));
    const std::string requestText = selection.empty()
                                        ? std::string(replyToContextRequest)
                                        : std::string(replyToSelectionRequest) + selection;
    std::optional<std::string> userStyle;
    if (settings().enableLocalLearning) {
        userStyle = services_.historyManager->styleSummary(settings().maxHistoryEntries);
    }

    std::exception_ptr failure;
    try {
        std::function<Task<GenerationResult>()> generateOnce = [this, &context, &requestText, userStyle] {
            GenerationRequest request;
            request.input = requestText;
            request.context = context;
            request.userStyle = userStyle;
            request.languageStyle = cloneLanguageStyle();
            request.cloneSystemPrompt = cloneSystemPrompt();
            request.userVoice = adaptiveSystemPrompt();
            request.enhanceImagePrompt = settings().enableImagePromptEnhancement;
            request.fullPrompt = false;
            return services_.aiService->generate(std::move(request));
        };
        Retried<GenerationResult> result =
            co_await retrying(taskID, maxGenerationAttempts, retryBaseDelay, std::move(generateOnce));
        if (!isCurrentProcessingTask(taskID, stop)) co_return;
        const GenerationResult& reply = result.value;
        if (reply.text) {
            co_await sleepFor(autoReplyPasteWait);
            co_await services_.outputWriter->paste(*reply.text);
        }
        if (!isCurrentProcessingTask(taskID, stop)) co_return;

        HistoryEntry entry;
        entry.id = makeUuid();
        entry.timestamp = std::chrono::system_clock::now();
        entry.intent = autoReplyDefaultIntent;
        if (reply.decisionObject) {
            entry.sceneID = reply.decisionObject->sceneID;
            entry.intent = reply.decisionObject->intent;
        }
        entry.appBundleID = context.appBundleID;
        entry.appName = context.appName;
        entry.windowTitle = context.windowTitle;
        entry.inputText = selection;
        entry.outputText = reply.text.value_or(autoReplyDefaultOutput);
        entry.retryCount = result.retryCount;
        saveHistory(std::move(entry));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        failRun(failure, taskID, "Error processing auto reply: ");
        co_return;
    }
    co_await complete(std::move(taskID));
}

}  // namespace corvanta
