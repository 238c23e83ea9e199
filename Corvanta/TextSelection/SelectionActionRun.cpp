// Running a toolbox action and showing its outcome.
#include "TextSelection/TextSelectionController.h"

#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "TextSelection/ActionRequest.h"

namespace corvanta {

namespace {

std::optional<std::string> nonBlank(const std::string& value) {
    std::string trimmedValue = text::trimmed(value);
    if (trimmedValue.empty()) return std::nullopt;
    return trimmedValue;
}

}  // namespace

void TextSelectionController::handleAction(const TextSelectionAction& action) {
    std::string selection = text::trimmed(model_.selection.value());
    if (selection.empty()) return;
    isPinnedUntilDismiss_ = true;
    selectionHoldTask_.cancel();
    selectionHoldTask_ = {};
    selectionRangeHoldTask_.cancel();
    selectionRangeHoldTask_ = {};
    processingTask_.cancel();
    const std::uint64_t runId = ++processingRunId_;
    const Weak weak = weak_from_this();
    processingTask_ = spawn(services_.loop, processingRun(weak, action, std::move(selection)),
                            [weak, runId](Outcome<void> outcome) {
                                if (!outcome.succeeded() && !outcome.cancelled()) {
                                    log("TextSelection", "an action ended with an unexpected failure");
                                }
                                if (const auto self = weak.lock()) self->finishRun(runId);
                            });
}

// Only the run's own end clears the field: a newer run may have stored its task there already.
void TextSelectionController::finishRun(std::uint64_t runId) {
    if (processingRunId_ == runId) processingTask_ = {};
}

Task<void> TextSelectionController::processingRun(Weak weak, TextSelectionAction action, std::string selection) {
    TextSelectionController* self = alive(weak);
    if (self == nullptr) co_return;
    co_await self->performSelectionAction(weak, std::move(action), std::move(selection));
}

void TextSelectionController::beginSelectionAction(const TextSelectionAction& action) {
    assignIfChanged(model_.isProcessing, true);
    assignIfChanged(model_.errorText, std::optional<std::string>());
    assignIfChanged(model_.responseText, std::string());
    assignIfChanged(model_.clipboardNotice, std::optional<std::string>());
    assignIfChanged(model_.lastActionLabel, std::optional(action.title(model_.isEnglish.value())));
    responseShownAt_.reset();
}

void TextSelectionController::showAfterResult() {
    responseShownAt_ = now();
    if (settings().textSelectionAutoDismissEnabled) isPinnedUntilDismiss_ = false;
}

std::optional<std::string> TextSelectionController::copyResponseToPasteboard(const std::string& text) {
    if (!services_.pasteboard) return std::nullopt;
    services_.pasteboard->clearContents();
    services_.pasteboard->writeString(text);
    if (services_.pasteboard->readString() != text) return std::nullopt;
    return std::string(isEnglishInterface(settings()) ? "Response copied to clipboard." : "回复已复制到剪贴板");
}

void TextSelectionController::showTextResult(const std::optional<std::string>& text) {
    assignIfChanged(model_.responseText, text.value_or(std::string()));
    assignIfChanged(model_.isProcessing, false);
    std::optional<std::string> notice;
    if (text && !text->empty() && settings().textSelectionAutoCopyEnabled) notice = copyResponseToPasteboard(*text);
    assignIfChanged(model_.clipboardNotice, std::move(notice));
    showAfterResult();
}

Task<void> TextSelectionController::performSelectionAction(Weak weak, TextSelectionAction action,
                                                           std::string selection) {
    if (!settings().enableAI) {
        assignIfChanged(model_.errorText,
                        std::optional<std::string>(model_.isEnglish.value() ? "AI is disabled." : "AI 已关闭。"));
        assignIfChanged(model_.isProcessing, false);
        co_return;
    }
    beginSelectionAction(action);
    const bool englishInterface = isEnglishInterface(settings());
    const ActionRequestParts parts = actionRequestParts(action, selection, settings());

    CapturedContext context;
    if (latestContext_ && latestContext_->selection == selection) {
        context = *latestContext_;
        context.inputBuffer = parts.input;
    } else {
        const std::shared_ptr<SelectionCapture> capture = services_.capture;
        context = co_await capture->captureContext(parts.input, selection);
        if (weak.expired()) co_return;
    }

    const AppSettings& s = settings();
    GenerationRequest request;
    request.input = parts.input;
    request.context = std::move(context);
    if (s.enableLocalLearning && services_.history) request.userStyle = services_.history->styleSummary(s.maxHistoryEntries);
    if (parts.persona) {
        request.languageStyle = nonBlank(s.cloneLanguageStyle);
        request.cloneSystemPrompt = nonBlank(s.cloneSystemPrompt);
    }
    request.userVoice = nonBlank(s.adaptiveSystemPrompt);
    request.basePrompt = parts.instruction;
    request.enhanceImagePrompt = s.enableImagePromptEnhancement;
    request.fullPrompt = false;

    const std::stop_token stop = co_await currentStopToken();
    const std::shared_ptr<RequestGenerator> generator = services_.generator;
    GenerationResult result;
    try {
        result = co_await generator->generate(std::move(request));
    } catch (const CancellationError&) {
        co_return;
    } catch (const std::exception& error) {
        if (stop.stop_requested() || weak.expired()) co_return;
        assignIfChanged(model_.errorText, std::optional<std::string>(error.what()));
        assignIfChanged(model_.isProcessing, false);
        assignIfChanged(model_.clipboardNotice, std::optional<std::string>());
        showAfterResult();
        co_return;
    }
    if (stop.stop_requested() || weak.expired()) co_return;
    showTextResult(result.text);

    if (action.presetAction() != TextSelectionPresetAction::image) co_return;
    if (result.imageData && !result.imageData->empty()) {
        std::string notice = englishInterface ? "Image copied to clipboard." : "图片已复制到剪贴板";
        std::string message = notice;
        try {
            const std::shared_ptr<SelectionCapture> capture = services_.capture;
            message = co_await capture->writeImage(std::move(*result.imageData), notice);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
            message = notice;
        }
        if (weak.expired()) co_return;
        assignIfChanged(model_.responseText, std::move(message));
        assignIfChanged(model_.clipboardNotice, std::optional<std::string>());
        showAfterResult();
    } else if (!result.text) {
        assignIfChanged(model_.responseText,
                        std::string(englishInterface ? "No image generated." : "未生成图片。"));
        assignIfChanged(model_.clipboardNotice, std::optional<std::string>());
        showAfterResult();
    }
}

}  // namespace corvanta
