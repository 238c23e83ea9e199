#include "Immersive/ImmersiveModeController.h"

#include <exception>
#include <utility>

#include "Capture/ContextCapturer.h"
#include "Cowork/CoworkErrorText.h"
#include "Foundation/ImageKit.h"
#include "Foundation/Log.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"
#include "Immersive/ImmersiveAttachments.h"
#include "Immersive/ImmersiveTurns.h"
#include "Platform/ScreenCapture.h"
#include "Storage/AppLanguage.h"

namespace corvanta {

using immersive::Texts;

namespace {

constexpr const char* kTag = "Immersive";

std::optional<std::string> nonBlank(const std::string& value) {
    std::string trimmed = text::trimmed(value);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::string describe(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
    }
    return "Unknown error";
}

}  // namespace

// What a turn takes when it is sent.
struct ImmersiveModeController::RequestInputs {
    std::vector<ImmersiveChatMessage> messages;
    std::optional<std::string> imageData;
    bool isEnglish = true;
    std::string requestText;
    bool coworkEnabled = false;
    bool webSearchEnabled = false;
    std::optional<ImmersiveAttachment> attachment;
    bool screenshotFlag = false;
};

std::shared_ptr<ImmersiveModeController> ImmersiveModeController::create(ImmersiveServices services) {
    return std::shared_ptr<ImmersiveModeController>(new ImmersiveModeController(std::move(services)));
}

ImmersiveModeController::ImmersiveModeController(ImmersiveServices services) : services_(std::move(services)) {}

ImmersiveModeController::~ImmersiveModeController() {
    processingTask_.cancel();
    attachTask_.cancel();
    screenshotTask_.cancel();
}

Subscription ImmersiveModeController::subscribeActive(std::function<void(bool)> callback) {
    return model_.isActive.subscribe(std::move(callback));
}

void ImmersiveModeController::syncImmersiveLanguage() {
    const AppSettings& settings = services_.storage->settings();
    const std::optional<AppLanguage> language = settings.followSystemLanguage
                                                    ? appLanguageFromLocaleIdentifier(preferredSystemLanguageIdentifier())
                                                    : appLanguageFromRawValue(settings.appLanguage);
    const bool english = !(language && isChinese(*language));
    if (model_.isEnglish.value() != english) model_.isEnglish.set(english);
}

void ImmersiveModeController::showImmersivePanel() {
    if (services_.noteFrontmost) services_.noteFrontmost();
    if (!window_ && services_.makeWindow) window_ = services_.makeWindow(*this);
    syncImmersiveLanguage();
    model_.errorText.set(std::nullopt);
    if (!model_.isActive.value()) model_.isActive.set(true);
    if (!hasPositionedWindow_) {
        const std::optional<QRect> area = services_.availableGeometry ? services_.availableGeometry() : std::nullopt;
        if (window_ && area) {
            const QSize size = window_->size();
            window_->moveTo(QPoint(area->x() + area->width() - size.width() - kScreenMargin,
                                   area->y() + area->height() - size.height() - kScreenMargin));
        }
        hasPositionedWindow_ = true;
    }
    if (window_) window_->orderFront();
}

void ImmersiveModeController::hideImmersivePanel() {
    if (model_.isActive.value()) model_.isActive.set(false);
    if (model_.isProcessing.value()) model_.isProcessing.set(false);
    processingTask_.cancel();
    processingTask_ = TaskHandle();
    if (window_) window_->orderOut();
}

void ImmersiveModeController::toggleImmersivePanel() {
    if (isActive()) hideImmersivePanel();
    else showImmersivePanel();
}

void ImmersiveModeController::removeAttachment() { model_.pendingAttachment.set(std::nullopt); }

void ImmersiveModeController::sendImmersiveInput() {
    syncImmersiveLanguage();
    std::string text = text::trimmed(model_.inputText.value());
    std::optional<ImmersiveAttachment> attachment = model_.pendingAttachment.value();
    if (text.empty() && !attachment) return;
    if (model_.isProcessing.value()) {
        model_.errorText.set(Texts::busy(model_.isEnglish.value()));
        return;
    }
    startTurn(std::move(text), std::move(attachment), false);
}

void ImmersiveModeController::startTurn(std::string text, std::optional<ImmersiveAttachment> attachment,
                                        bool screenshotFlag) {
    immersive::UserTurn turn = immersive::makeUserTurn(text, attachment, screenshotFlag, model_.isEnglish.value());
    model_.appendMessage(std::move(turn.message));
    model_.inputText.set(std::string());
    model_.pendingAttachment.set(std::nullopt);
    model_.errorText.set(std::nullopt);
    model_.isProcessing.set(true);

    auto inputs = std::make_shared<RequestInputs>();
    inputs->messages = model_.messages.value();
    inputs->imageData = attachment ? attachment->imageData : std::nullopt;
    inputs->isEnglish = model_.isEnglish.value();
    inputs->requestText = std::move(turn.requestText);
    inputs->coworkEnabled = model_.coworkEnabled.value();
    inputs->webSearchEnabled = model_.webSearchEnabled.value();
    inputs->attachment = std::move(attachment);
    inputs->screenshotFlag = screenshotFlag;

    processingTask_.cancel();
    processingTask_ = spawn(*services_.loop, processRequest(weak_from_this(), services_, std::move(inputs)),
                            [](Outcome<void> outcome) {
                                if (!outcome.succeeded() && !outcome.cancelled()) {
                                    log(kTag, "Request failed: " + describe(outcome.error()));
                                }
                            });
}

void ImmersiveModeController::finishReply(ImmersiveChatMessage reply) {
    model_.appendMessage(std::move(reply));
    model_.isProcessing.set(false);
    model_.errorText.set(std::nullopt);
}

void ImmersiveModeController::finishWithError(std::string text) {
    model_.errorText.set(std::move(text));
    model_.isProcessing.set(false);
}

Task<void> ImmersiveModeController::processRequest(std::weak_ptr<ImmersiveModeController> weak,
                                                   ImmersiveServices services,
                                                   std::shared_ptr<const RequestInputs> inputs) {
    const bool e = inputs->isEnglish;
    AppSettings settings;
    {
        auto self = weak.lock();
        if (!self) co_return;
        settings = self->services_.storage->settings();
        if (!settings.enableAI) {
            self->finishWithError(Texts::aiDisabled(e));
            co_return;
        }
    }

    if (inputs->coworkEnabled) {
        cowork::CoworkRunRequest request;
        request.task = immersive::buildCoworkTranscript(inputs->messages, e);
        request.imageData = inputs->imageData;
        if (inputs->attachment) {
            request.attachmentName = inputs->attachment->fileName;
            request.attachmentText = inputs->attachment->fileText;
        }
        request.webSearchEnabled = inputs->webSearchEnabled;
        request.isEnglish = e;
        request.settings = std::move(settings);
        auto run = [runCowork = services.runCowork, request = std::move(request)](std::stop_token stop) {
            return runCowork(request, stop);
        };
        std::optional<cowork::CoworkResult> result;
        std::string failure;
        try {
            result = co_await onWorker(std::move(run));
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            failure = cowork::describeCoworkError(error);
        }
        co_await throwIfCancelled();
        auto self = weak.lock();
        if (!self) co_return;
        if (!result) {
            self->finishWithError(failure);
            co_return;
        }
        ImmersiveChatMessage reply;
        reply.id = makeUuid();
        reply.role = ImmersiveChatRole::assistant;
        reply.displayText = result->message;
        reply.contextText = result->message;
        if (result->imageData) reply.imageData = makeSharedBytes(*result->imageData);
        if (result->imagePath && result->imageData) {
            reply.fileName = std::filesystem::path(*result->imagePath).filename().string();
        }
        if (result->outputDirectory) reply.coworkReportPath = immersive::coworkReportPath(*result->outputDirectory);
        reply.coworkWorkspacePath = result->workspaceDirectory;
        self->finishReply(std::move(reply));
        co_return;
    }

    const std::string transcript = immersive::buildChatTranscript(inputs->messages, e);
    std::optional<std::string> styleHint;
    if (settings.enableLocalLearning && services.styleSummary) styleHint = services.styleSummary(settings.maxHistoryEntries);

    CapturedContext captured;
    if (services.captureContext) captured = co_await services.captureContext(transcript);
    CapturedContext context;
    context.inputBuffer = transcript;
    context.appBundleID = captured.appBundleID;
    context.appName = captured.appName;
    context.windowTitle = captured.windowTitle;
    context.selection = captured.selection;
    context.screenshotData = inputs->imageData;
    context.isUserProvidedImage = inputs->imageData.has_value() && !inputs->screenshotFlag;

    std::optional<std::string> searchContext;
    if (inputs->webSearchEnabled) {
        const std::string query = text::trimmed(inputs->requestText).empty() ? transcript : inputs->requestText;
        auto search = [searchWeb = services.searchWeb, query](std::stop_token stop) {
            return searchWeb(query, kSearchLimit, stop);
        };
        searchContext = co_await onWorker(std::move(search));
    }

    GenerationRequest request;
    request.input = transcript;
    request.context = std::move(context);
    request.userStyle = styleHint;
    request.languageStyle = nonBlank(settings.cloneLanguageStyle);
    request.cloneSystemPrompt = nonBlank(settings.cloneSystemPrompt);
    request.userVoice = nonBlank(settings.adaptiveSystemPrompt);
    request.searchResults = std::move(searchContext);
    request.enhanceImagePrompt = settings.enableImagePromptEnhancement;
    request.fullPrompt = false;
    request.intentText = inputs->requestText;
    auto generate = [generateFn = services.generate, request](std::stop_token stop) { return generateFn(request, stop); };
    std::optional<GenerationResult> result;
    std::string failure;
    try {
        result = co_await onWorker(std::move(generate));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    co_await throwIfCancelled();
    auto self = weak.lock();
    if (!self) co_return;
    if (!result) {
        self->finishWithError(failure);
        co_return;
    }
    std::string replyText = text::trimmed(result->text.value_or(""));
    if (replyText.empty()) replyText = result->imageData ? Texts::generatedImage(e) : Texts::noResponse(e);
    ImmersiveChatMessage reply;
    reply.id = makeUuid();
    reply.role = ImmersiveChatRole::assistant;
    reply.displayText = replyText;
    reply.contextText = replyText;
    if (result->imageData) reply.imageData = makeSharedBytes(*result->imageData);
    self->finishReply(std::move(reply));
}

void ImmersiveModeController::attachImmersiveFile(const std::filesystem::path& file) {
    syncImmersiveLanguage();
    attachTask_.cancel();
    attachTask_ = spawn(*services_.loop, readFile(weak_from_this(), file, model_.isEnglish.value()));
}

Task<void> ImmersiveModeController::readFile(std::weak_ptr<ImmersiveModeController> weak, std::filesystem::path file,
                                             bool isEnglish) {
    auto read = [file, isEnglish](std::stop_token) { return immersive::readAttachmentFile(file, isEnglish); };
    Expected<ImmersiveAttachment> attachment = co_await onWorker(std::move(read));
    auto self = weak.lock();
    if (!self) co_return;
    if (!attachment) {
        self->model_.errorText.set(attachment.error().message);
        co_return;
    }
    self->model_.pendingAttachment.set(std::move(attachment.value()));
    self->model_.errorText.set(std::nullopt);
}

void ImmersiveModeController::attachPastedImage(std::string imageData) {
    syncImmersiveLanguage();
    const bool busy = model_.isProcessing.value();
    const bool e = model_.isEnglish.value();
    // Small pasted images fit at once; the reduction of larger ones is quick enough for a paste,
    // which the field has already encoded on a worker.
    model_.pendingAttachment.set(
        ImmersiveAttachment{immersive::reducedForChat(imageData), Texts::clipboardImageName(e), std::nullopt});
    if (busy) model_.errorText.set(Texts::imageAddedWhileBusy(e));
    else model_.errorText.set(std::nullopt);
}

void ImmersiveModeController::captureScreenshotToChat() {
    syncImmersiveLanguage();
    model_.errorText.set(std::nullopt);
    const bool autoSend = services_.storage->settings().immersiveAutoSendScreenshot;
    const bool busy = model_.isProcessing.value();
    screenshotTask_ = spawn(*services_.loop, takeScreenshot(weak_from_this(), services_, autoSend && !busy, busy && autoSend),
                            [](Outcome<void> outcome) {
                                if (!outcome.succeeded() && !outcome.cancelled()) {
                                    log(kTag, "Screenshot failed: " + describe(outcome.error()));
                                }
                            });
}

Task<void> ImmersiveModeController::takeScreenshot(std::weak_ptr<ImmersiveModeController> weak,
                                                   ImmersiveServices services, bool sendAtOnce, bool noteBusy) {
    bool e = true;
    {
        auto self = weak.lock();
        if (!self) co_return;
        e = self->model_.isEnglish.value();
        if (services.screenPermission && !services.screenPermission->preflight()) {
            self->model_.errorText.set(Texts::screenPermissionRequired(e));
            co_return;
        }
    }
    std::optional<std::string> png;
    std::optional<std::string> failure;
    try {
        if (services.captureRegion) png = co_await services.captureRegion();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    auto self = weak.lock();
    if (!self) co_return;
    if (failure) {
        self->model_.errorText.set(*failure);
        co_return;
    }
    if (!png || png->empty()) {
        self->model_.errorText.set(Texts::noScreenshot(e));
        co_return;
    }
    if (services.pasteboard) {
        if (auto image = decodeImage(*png)) {
            services.pasteboard->clearContents();
            services.pasteboard->writeImage(*image);
        }
    }
    auto reduce = [bytes = std::move(*png)](std::stop_token) { return immersive::reducedForChat(bytes); };
    std::string reduced = co_await onWorker(std::move(reduce));
    self = weak.lock();
    if (!self) co_return;
    ImmersiveAttachment attachment{std::move(reduced), Texts::screenshotName(e), std::nullopt};
    if (sendAtOnce) {
        self->startTurn(std::string(), std::move(attachment), true);
        co_return;
    }
    self->model_.pendingAttachment.set(std::move(attachment));
    if (noteBusy) self->model_.errorText.set(Texts::screenshotAddedWhileBusy(e));
}

}  // namespace corvanta
