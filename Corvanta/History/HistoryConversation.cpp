#include "History/HistoryConversation.h"

#include <algorithm>

#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Text.h"
#include "History/AttachmentIntake.h"
#include "History/HistoryReply.h"
#include "Input/InputServices.h"
#include "Storage/HistoryManager.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {

constexpr const char* kLogTag = "History";

std::optional<std::string> nonEmptyTrimmed(std::string_view text) {
    std::string trimmed = text::trimmed(text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// The request, with the image-prompt switch read as it starts.
Task<GenerationResult> askModel(std::shared_ptr<StorageManager> storage, std::shared_ptr<RequestGenerator> generator,
                                GenerationRequest request) {
    request.enhanceImagePrompt = storage->settings().enableImagePromptEnhancement;
    GenerationResult result = co_await generator->generate(std::move(request));
    co_return result;
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "Unknown error";
    }
}

// Writes the answer into the entry, when it is still there.
void recordAnswer(HistoryManager& history, const std::string& id, const GenerationResult& result, bool isEnglish) {
    std::string answer = result.text ? text::trimmed(*result.text) : std::string();
    std::optional<std::string> imagePath;
    if (result.imageData) {
        imagePath = history.saveHistoryImage(*result.imageData, id);
        if (answer.empty()) answer = isEnglish ? "Generated an image." : "生成了一张图片。";
    }
    if (answer.empty()) answer = isEnglish ? "No response." : "暂无回复。";
    const bool found = history.updateEntry(id, [&](HistoryEntry& entry) {
        entry.outputText = answer;
        if (imagePath) entry.outputImagePath = imagePath;
    });
    if (found) history.saveEntries();
}

}  // namespace

// ---- HistoryConversationService -------------------------------------------------------------

HistoryConversationService::HistoryConversationService(MainLoop& loop, std::shared_ptr<HistoryManager> history,
                                                       std::shared_ptr<StorageManager> storage,
                                                       std::shared_ptr<RequestGenerator> generator)
    : loop_(loop), history_(std::move(history)), storage_(std::move(storage)), generator_(std::move(generator)),
      running_(std::make_shared<std::map<std::uint64_t, TaskHandle>>()) {}

HistoryConversationService::~HistoryConversationService() {
    for (const auto& [number, handle] : *running_) handle.cancel();
}

bool HistoryConversationService::isEnglish() const { return isEnglishInterface(storage_->settings()); }

std::size_t HistoryConversationService::outstanding() const { return running_->size(); }

std::uint64_t HistoryConversationService::track(TaskHandle handle) {
    const std::uint64_t number = nextTask_++;
    running_->emplace(number, std::move(handle));
    return number;
}

std::string HistoryConversationService::sendReply(const AppHistoryGroup& group, const std::string& text,
                                                  const std::optional<HistoryAttachment>& attachment, ReplyDone done) {
    const bool english = isEnglish();
    std::vector<HistoryEntry> sorted = group.entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.timestamp < b.timestamp; });
    const std::string id = makeUuid();
    const HistoryReplyPayload payload = makeReplyPayload(
        text, attachment, id, english, [history = history_](std::string_view data, std::string_view entryID) {
            return history->saveHistoryImage(data, entryID, "input");
        });

    HistoryEntry entry;
    entry.id = id;
    entry.timestamp = std::chrono::system_clock::now();
    if (!sorted.empty()) {
        const HistoryEntry& newest = sorted.back();
        entry.sceneID = newest.sceneID;
        entry.sceneName = newest.sceneName;
        entry.intent = newest.intent;
        entry.windowTitle = newest.windowTitle;
        entry.appBundleID = newest.appBundleID;
        entry.appName = newest.appName;
    }
    if (!entry.appBundleID) entry.appBundleID = group.appBundleID;
    if (!entry.appName) entry.appName = group.displayName;
    entry.inputText = payload.displayText;
    entry.outputText = english ? "Thinking..." : "正在思考...";
    entry.inputImagePath = payload.inputImagePath;
    entry.inputFileName = payload.inputFileName;
    history_->addEntry(entry);

    const AppSettings& settings = storage_->settings();
    GenerationRequest request;
    request.input = buildConversationContext(sorted, payload.contextText, english);
    if (settings.enableLocalLearning) request.userStyle = history_->styleSummary(settings.maxHistoryEntries);
    request.languageStyle = nonEmptyTrimmed(settings.cloneLanguageStyle);
    request.cloneSystemPrompt = nonEmptyTrimmed(settings.cloneSystemPrompt);
    request.userVoice = nonEmptyTrimmed(settings.adaptiveSystemPrompt);
    request.intentText = payload.requestText;
    CapturedContext context;
    context.inputBuffer = request.input;
    context.appBundleID = entry.appBundleID;
    context.appName = entry.appName;
    context.windowTitle = entry.windowTitle;
    context.screenshotData = payload.imageData;
    context.isUserProvidedImage = payload.imageData.has_value();
    request.context = std::move(context);

    auto number = std::make_shared<std::uint64_t>(0);
    TaskHandle handle = spawn(
        loop_, askModel(storage_, generator_, std::move(request)),
        [history = history_, id, english, done = std::move(done), running = std::weak_ptr(running_),
         number](Outcome<GenerationResult> outcome) {
            if (const auto tasks = running.lock()) tasks->erase(*number);
            if (outcome.cancelled()) return;  // the application is closing: the entry stays as it is
            std::optional<std::string> error;
            if (outcome.succeeded()) {
                recordAnswer(*history, id, outcome.value(), english);
            } else {
                error = describe(outcome.error());
                log(kLogTag, "Reply failed: " + *error);
                if (history->updateEntry(id, [&](HistoryEntry& failed) { failed.outputText = *error; }))
                    history->saveEntries();
            }
            if (done) done(std::move(error));
        });
    *number = track(std::move(handle));
    return id;
}

namespace {

Task<AttachmentIntakeResult> readAttachment(std::filesystem::path file, bool isEnglish) {
    auto read = [file = std::move(file), isEnglish] {
        return importAttachment(file, kReplyMaxFileCharacters, isEnglish);
    };
    AttachmentIntakeResult result = co_await onWorker(std::move(read));
    co_return result;
}

}  // namespace

void HistoryConversationService::importAttachment(std::filesystem::path file, IntakeDone done) {
    auto number = std::make_shared<std::uint64_t>(0);
    TaskHandle handle = spawn(loop_, readAttachment(std::move(file), isEnglish()),
                              [done = std::move(done), running = std::weak_ptr(running_),
                               number](Outcome<AttachmentIntakeResult> outcome) {
                                  if (const auto tasks = running.lock()) tasks->erase(*number);
                                  if (outcome.cancelled()) return;
                                  AttachmentIntakeResult result;
                                  if (outcome.succeeded()) result = std::move(outcome).take();
                                  else result.error = describe(outcome.error());
                                  if (done) done(std::move(result));
                              });
    *number = track(std::move(handle));
}

// ---- HistoryConversationModel ---------------------------------------------------------------

HistoryConversationModel::HistoryConversationModel(std::shared_ptr<HistoryConversationService> service)
    : service_(std::move(service)), self_(std::make_shared<HistoryConversationModel*>(this)) {}

HistoryConversationModel::~HistoryConversationModel() = default;

void HistoryConversationModel::changed() {
    if (onChange_) onChange_();
}

void HistoryConversationModel::setReplyInput(std::string text) {
    if (text == replyInput_) return;
    replyInput_ = std::move(text);
    changed();
}

void HistoryConversationModel::removeAttachment() {
    if (!pendingAttachment_) return;
    pendingAttachment_.reset();
    changed();
}

bool HistoryConversationModel::canSend(bool isManaging) const {
    return (!text::trimmed(replyInput_).empty() || pendingAttachment_) && !isSending_ && !isManaging;
}

void HistoryConversationModel::sendReply(const AppHistoryGroup& group, bool isManaging) {
    const std::string text = text::trimmed(replyInput_);
    if (text.empty() && !pendingAttachment_) return;
    if (isManaging || isSending_) return;
    if (!service_->storage().settings().enableAI) {
        sendError_ = isEnglish() ? "AI is disabled." : "AI 已关闭。";
        changed();
        return;
    }
    isSending_ = true;
    sendError_.reset();
    const std::optional<HistoryAttachment> attachment = std::exchange(pendingAttachment_, std::nullopt);
    replyInput_.clear();
    changed();
    service_->sendReply(group, text, attachment, [weak = std::weak_ptr(self_)](std::optional<std::string> error) {
        const auto self = weak.lock();
        if (!self) return;
        HistoryConversationModel& model = **self;
        model.isSending_ = false;
        if (error) model.sendError_ = std::move(error);
        model.changed();
    });
}

void HistoryConversationModel::importFile(std::filesystem::path file) {
    isImporting_ = true;
    changed();
    service_->importAttachment(std::move(file), [weak = std::weak_ptr(self_)](AttachmentIntakeResult result) {
        const auto self = weak.lock();
        if (!self) return;
        HistoryConversationModel& model = **self;
        model.isImporting_ = false;
        if (result.attachment) {
            model.pendingAttachment_ = std::move(result.attachment);
            model.sendError_.reset();
        } else {
            model.sendError_ = std::move(result.error);
        }
        model.changed();
    });
}

}  // namespace corvanta
