#include "Notch/NotchAssistantPipeline.h"

#include <QImage>

#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Task.h"
#include "Foundation/Text.h"
#include "Localization/UIText.h"
#include "Notch/NotchAssistantModel.h"
#include "Notch/NotchAssistantPrompts.h"
#include "Notch/NotchIslandModel.h"
#include "Notes/NotesManager.h"
#include "Providers/ImageCompressor.h"
#include "Providers/ImageRequestDetection.h"
#include "Providers/PromptOptimizers.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"

namespace corvanta {

struct NotchAssistantPipeline::Core {
    MainLoop& loop;
    NotchAssistantModel& model;
    NotchIslandModel& island;
    std::shared_ptr<StorageManager> storage;
    const NotesManager* notes;
    NotchAssistantServices services;
    std::stop_source stop;
};

namespace {

using Core = NotchAssistantPipeline::Core;

constexpr std::size_t kPreviewMaxBytes = 350'000;
constexpr double kPreviewMaxPixelSize = 720;
constexpr double kPreviewQuality = 0.7;

std::optional<std::string> trimmedOrNone(std::string_view text) {
    std::string value = text::trimmed(text);
    if (value.empty()) return std::nullopt;
    return value;
}

std::string describe(const NotchAssistantServices& services, const std::exception& error) {
    if (services.describeError) return services.describeError(error);
    return error.what();
}

// The core while the pipeline lives and has not been terminated; null otherwise.
std::shared_ptr<Core> alive(const std::weak_ptr<Core>& weak) {
    auto core = weak.lock();
    if (!core || core->stop.stop_requested()) return nullptr;
    return core;
}

// Replaces the placeholder of a Vodiro run in place; nothing when the conversation or the
// placeholder is gone, or when nothing would change.
void replaceMessage(NotchAssistantModel& model, const std::string& conversationID, const std::string& messageID,
                    NotchAssistantMessage replacement) {
    auto conversations = model.conversations.value();
    for (auto& conversation : conversations) {
        if (conversation.id != conversationID) continue;
        for (auto& message : conversation.messages) {
            if (message.id != messageID) continue;
            if (message == replacement) return;
            message = std::move(replacement);
            conversation.updatedAt = std::chrono::system_clock::now();
            model.conversations.set(std::move(conversations));
            model.scheduleSave();
            return;
        }
        return;
    }
}

NotchAssistantMessage vodiroResultMessage(const std::string& id, const cowork::CoworkResult& result) {
    NotchAssistantMessage message;
    message.id = id;
    message.role = NotchAssistantRole::assistant;
    message.displayText = result.summary.empty() ? result.message : result.summary;
    message.contextText = result.message;
    if (result.imageData) message.imageData = makeSharedBytes(*result.imageData);
    message.coworkSummary = CoworkSummary{
        .steps = result.steps,
        .recentFiles = result.recentFiles,
        .workspace = result.workspaceDirectory,
        .outputDirectory = result.outputDirectory,
        .executionTime = result.executionTime,
    };
    return message;
}

struct RequestJob {
    bool vodiro = false;
    bool search = false;
    bool isEnglish = true;
    std::string prompt;
    SharedBytes image;
    std::string placeholderID;
    std::string conversationID;
    std::string text;
    std::string requestText;
    GenerationRequest generation;
    // The settings as read at the send; a Vodiro run works from them.
    AppSettings settings;
};

Task<void> runRequest(std::weak_ptr<Core> weak, RequestJob job) {
    auto core = alive(weak);
    if (!core) co_return;
    const NotchAssistantServices services = core->services;
    const std::stop_token stop = core->stop.get_token();
    core.reset();

    std::optional<std::string> failure;
    if (job.vodiro) {
        cowork::CoworkRunRequest request{
            .task = job.prompt,
            .imageData = job.image ? std::optional<std::string>(*job.image) : std::nullopt,
            .attachmentName = std::nullopt,
            .attachmentText = std::nullopt,
            .webSearchEnabled = job.search,
            .isEnglish = job.isEnglish,
            .settings = job.settings,
        };
        std::optional<cowork::CoworkResult> result;
        try {
            auto run = [runCowork = services.runCowork, request, stop] { return runCowork(request, stop); };
            result = co_await onWorker(std::move(run));
        } catch (const std::exception& error) {
            failure = describe(services, error);
        }
        core = alive(weak);
        if (!core) co_return;
        NotchAssistantModel& model = core->model;
        if (result) {
            replaceMessage(model, job.conversationID, job.placeholderID, vodiroResultMessage(job.placeholderID, *result));
            model.errorText.set(std::nullopt);
        } else {
            const auto current = model.messages(job.conversationID);
            for (const auto& message : current) {
                if (message.id != job.placeholderID) continue;
                NotchAssistantMessage error = message;
                error.displayText = *failure;
                error.contextText = *failure;
                error.imageData = nullptr;
                replaceMessage(model, job.conversationID, job.placeholderID, std::move(error));
                break;
            }
            model.errorText.set(failure);
        }
        model.setProcessing(false, job.conversationID);
        co_return;
    }

    std::optional<GenerationResult> result;
    try {
        if (job.search && services.searchWeb) {
            const std::string query =
                !job.text.empty() ? job.text : (!job.requestText.empty() ? job.requestText : job.prompt);
            auto search = [searchWeb = services.searchWeb, query, stop]() -> std::optional<std::string> {
                try {
                    return searchWeb(query, NotchAssistantPipeline::kSearchLimit, stop);
                } catch (const std::exception&) {
                    return std::nullopt;
                }
            };
            job.generation.searchResults = co_await onWorker(std::move(search));
            if (!alive(weak)) co_return;
        }
        auto generate = [generate = services.generate, request = job.generation, stop] {
            return generate(request, stop);
        };
        result = co_await onWorker(std::move(generate));
    } catch (const std::exception& error) {
        failure = describe(services, error);
    }
    core = alive(weak);
    if (!core) co_return;
    NotchAssistantModel& model = core->model;
    if (result) {
        std::string reply = text::trimmed(result->text.value_or(""));
        const bool hasImage = result->imageData && !result->imageData->empty();
        if (reply.empty()) {
            reply = hasImage ? (job.isEnglish ? "Generated an image." : "生成了一张图片。")
                             : (job.isEnglish ? "No response." : "暂无回复。");
        }
        NotchAssistantMessage message;
        message.id = makeUuid();
        message.role = NotchAssistantRole::assistant;
        message.displayText = reply;
        message.contextText = reply;
        if (hasImage) message.imageData = makeSharedBytes(*result->imageData);
        model.appendMessage(std::move(message), job.conversationID, false);
        model.errorText.set(std::nullopt);
    } else {
        model.errorText.set(failure);
    }
    model.setProcessing(false, job.conversationID);
}

// The picture of a background change with what the island and the reply need of it, made on a
// worker.
struct BackgroundPicture {
    std::string bytes;
    std::string preview;
    QImage image;
};

Task<void> runBackground(std::weak_ptr<Core> weak, std::string description, bool isEnglish, std::string conversationID) {
    auto core = alive(weak);
    if (!core) co_return;
    const NotchAssistantServices services = core->services;
    const std::stop_token stop = core->stop.get_token();
    const bool enhance = core->storage ? core->storage->settings().enableImagePromptEnhancement : false;
    core.reset();

    const std::string prompt = text::trimmed(description);
    const std::string request = text::trimmed(notchBackgroundRequestText(prompt, isEnglish));
    const bool imageIntent = isImageGenerationRequest(request, std::nullopt);

    std::optional<BackgroundPicture> picture;
    std::optional<std::string> failure;
    try {
        auto work = [services, prompt, imageIntent, enhance, stop]() -> std::optional<BackgroundPicture> {
            std::optional<std::string> bytes;
            try {
                if (imageIntent) {
                    log("AIService", "Detected image intent");
                    std::string imagePrompt;
                    if (enhance) {
                        try {
                            std::string optimized = text::trimmed(services.optimizeImagePrompt(prompt, stop));
                            imagePrompt = safeImagePrompt(optimized.empty() ? prompt : optimized);
                        } catch (const std::exception&) {
                            imagePrompt = safeImagePrompt(prompt);
                        }
                    } else {
                        std::string cleaned = text::trimmed(cleanImagePrompt(prompt));
                        imagePrompt = cleaned.empty() ? prompt : cleaned;
                    }
                    bytes = services.generateImage(imagePrompt, stop);
                } else {
                    log("AIService", "Detected text/vision intent");
                    bytes = services.textImageReply(prompt, stop);
                }
            } catch (const ProcessingError&) {
                throw;
            } catch (const std::exception& error) {
                throw ProcessingError::generationFailed(error.what());
            }
            if (!bytes || bytes->empty()) return std::nullopt;
            BackgroundPicture made;
            made.preview = compressImageData(*bytes, kPreviewMaxBytes, kPreviewMaxPixelSize, kPreviewQuality);
            made.image = QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()));
            made.bytes = std::move(*bytes);
            return made;
        };
        picture = co_await onWorker(std::move(work));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    core = alive(weak);
    if (!core) co_return;
    NotchAssistantModel& model = core->model;
    if (failure) {
        model.errorText.set(failure);
        model.setProcessing(false, conversationID);
        co_return;
    }
    if (!picture) {
        model.errorText.set(isEnglish ? "Failed to generate a background." : "生成背景失败。");
        model.setProcessing(false, conversationID);
        co_return;
    }
    const bool stored = core->storage && core->storage->saveNotchBackgroundImage(picture->bytes).has_value();
    const std::string status = stored ? (isEnglish ? "Notch background updated." : "灵动岛背景已更新。")
                                      : (isEnglish ? "Failed to save background." : "保存背景失败。");
    if (stored) {
        QImage image = picture->image;
        if (image.isNull()) {
            if (auto url = core->storage->notchBackgroundImageURL()) image = QImage(QString::fromStdString(url->string()));
        }
        core->island.backgroundImage.set(image);
    }
    NotchAssistantMessage reply;
    reply.id = makeUuid();
    reply.role = NotchAssistantRole::assistant;
    reply.displayText = status;
    reply.contextText = status;
    if (!picture->preview.empty()) reply.imageData = makeSharedBytes(std::move(picture->preview));
    model.appendMessage(std::move(reply), conversationID, false);
    model.errorText.set(stored ? std::nullopt : std::optional<std::string>(status));
    model.setProcessing(false, conversationID);
}

}  // namespace

NotchAssistantPipeline::NotchAssistantPipeline(MainLoop& loop, NotchAssistantModel& model, NotchIslandModel& island,
                                               std::shared_ptr<StorageManager> storage, const NotesManager* notes,
                                               NotchAssistantServices services)
    : core_(std::make_shared<Core>(Core{loop, model, island, std::move(storage), notes, std::move(services), {}})) {}

NotchAssistantPipeline::~NotchAssistantPipeline() { terminate(); }

void NotchAssistantPipeline::terminate() { core_->stop.request_stop(); }

bool NotchAssistantPipeline::isEnglish() const {
    if (!core_->storage) return true;
    return !isChinese(effectiveLanguageOrEnglish(core_->storage->settings()));
}

std::optional<std::string> NotchAssistantPipeline::notesContext(bool isEnglish) const {
    if (!core_->model.notesEnabled.value() || core_->notes == nullptr) return std::nullopt;
    return notchNotesBlock(core_->notes->entries(), core_->notes->importedEntries(), isEnglish);
}

void NotchAssistantPipeline::send() {
    Core& core = *core_;
    NotchAssistantModel& model = core.model;
    const std::string text = text::trimmed(model.inputText.value());
    const SharedBytes image = model.pendingImageData.value();
    if (text.empty() && !image) return;
    const std::string id = model.ensureActiveConversationID();
    if (model.processingFlag(id)) return;
    const bool english = isEnglish();

    const std::string key = notchSendKey(text, image);
    const TimePoint now = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(core.loop.now()));
    if (model.lastSendKey == key && model.lastSendAt && now - *model.lastSendAt < kDuplicateWindow) return;
    model.lastSendKey = key;
    model.lastSendAt = now;
    model.inputText.set("");
    model.pendingImageData.set(nullptr);
    model.errorText.set(std::nullopt);
    model.setProcessing(true, id);
    model.appendMessage(makeNotchUserMessage(text, image, english), id, true);

    const AppSettings settings = core.storage ? core.storage->settings() : AppSettings{};
    if (auto description = notchBackgroundChangePrompt(text)) {
        if (settings.enableAI) {
            startBackgroundGeneration(*description, english, id);
        } else {
            model.errorText.set(notchAIDisabledText(english));
            model.setProcessing(false, id);
        }
        return;
    }
    if (!settings.enableAI) {
        model.errorText.set(notchAIDisabledText(english));
        model.setProcessing(false, id);
        return;
    }

    RequestJob job;
    job.vodiro = model.coworkEnabled.value();
    job.search = model.webSearchEnabled.value();
    job.isEnglish = english;
    const auto messages = model.messages(id);
    const auto notesBlock = notesContext(english);
    job.prompt = job.vodiro ? makeNotchShadowTask(messages, notesBlock, english)
                            : makeNotchChatPrompt(messages, notesBlock, english);
    job.requestText = notchRequestText(text, image, english);
    job.image = image;
    job.conversationID = id;
    job.text = text;
    job.settings = settings;

    GenerationRequest& request = job.generation;
    request.input = job.prompt;
    if (settings.enableLocalLearning && core.services.styleSummary) {
        request.userStyle = core.services.styleSummary(settings.maxHistoryEntries);
    }
    request.languageStyle = trimmedOrNone(settings.cloneLanguageStyle);
    request.cloneSystemPrompt = trimmedOrNone(settings.cloneSystemPrompt);
    request.userVoice = trimmedOrNone(settings.adaptiveSystemPrompt);
    request.enhanceImagePrompt = settings.enableImagePromptEnhancement;
    request.fullPrompt = false;
    request.intentText = job.requestText;
    if (image) {
        CapturedContext context;
        context.inputBuffer = job.prompt;
        context.screenshotData = *image;
        context.isUserProvidedImage = true;
        request.context = std::move(context);
    }

    job.placeholderID = makeUuid();
    if (job.vodiro) {
        NotchAssistantMessage placeholder;
        placeholder.id = job.placeholderID;
        placeholder.role = NotchAssistantRole::assistant;
        placeholder.displayText = notchVodiroProcessingText(uitext::currentLanguage());
        placeholder.contextText = placeholder.displayText;
        placeholder.coworkSummary = CoworkSummary{};
        model.appendMessage(std::move(placeholder), id, false);
    }
    spawn(core.loop, runRequest(core_, std::move(job)));
}

void NotchAssistantPipeline::startBackgroundGeneration(const std::string& description, bool isEnglish,
                                                       const std::string& conversationID) {
    spawn(core_->loop, runBackground(core_, description, isEnglish, conversationID));
}

}  // namespace corvanta
