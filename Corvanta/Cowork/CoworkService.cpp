#include "Cowork/CoworkService.h"

#include "AI/SearxngService.h"
#include "Cowork/AgentPrompts.h"
#include "Cowork/AgentText.h"
#include "Cowork/CoworkShared.h"
#include "Cowork/CoworkTools.h"
#include "Cowork/Deliverables.h"
#include "Cowork/LoopGuards.h"
#include "Cowork/OfficeTemplates.h"
#include "Cowork/RunFiles.h"
#include "Cowork/RunLog.h"
#include "Cowork/RunReport.h"
#include "Cowork/TaskIntents.h"
#include "Cowork/TaskLimiter.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Task.h"
#include "Foundation/Text.h"
#include "Storage/StorageManager.h"
#include "Storage/StoragePaths.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace corvanta::cowork {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxRejectedFinals = 3;
constexpr int kNoProgressLimit = 6;
constexpr int kWebSearchResultCount = 5;

const std::set<std::string, std::less<>>& imageAnalysisActions() {
    static const std::set<std::string, std::less<>> names = {"analyze_image", "vision_analyze", "describe_image",
                                                             "inspect_image", "read_img"};
    return names;
}

// Actions whose identical repetition right after a no-op is refused.
const std::set<std::string, std::less<>>& duplicateGuardedActions() {
    static const std::set<std::string, std::less<>> names = {
        "analyze_image", "vision_analyze", "describe_image", "inspect_image", "read_img", "edit_image", "edit_photo",
        "edit_picture", "image_edit", "edit_images", "edit_photos", "edit_pictures", "batch_edit_images",
        "list_backups", "list_backup", "backups", "restore_backup", "restore_workspace", "restore", "mkdir",
        "make_dir", "make_directory", "create_directory", "move_file", "move", "mv", "rename", "copy_file", "copy",
        "cp", "move_files", "move_batch", "copy_files", "copy_batch", "move_images", "move_photos", "move_pictures",
        "copy_images", "copy_photos", "copy_pictures", "delete_file", "delete", "remove", "rm", "touch",
        "touch_file", "create_file", "convert_excel_to_csv", "xlsx_to_csv", "excel_to_csv",
        "convert_docs_to_markdown", "merge_file", "merge_files", "run_terminal_cmd", "custom_command",
        "office_template", "auto_write", "auto_fix", "self_check"};
    return names;
}

std::string localized(bool isEnglish, std::string_view english, std::string_view chinese) {
    return std::string(isEnglish ? english : chinese);
}

std::string runStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d_%H%M%S", &local);
    return buffer;
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

using Clock = std::chrono::steady_clock;

}  // namespace

fs::path applicationSupportDirectory() { return StoragePaths::fromProcessEnvironment().applicationSupportFolder; }

fs::path coworkRunsDirectory(const fs::path& applicationSupport) { return applicationSupport / "CoworkRuns"; }

fs::path makeRunDirectory(const fs::path& applicationSupport) {
    if (applicationSupport.empty()) throw CoworkError(CoworkError::Kind::outputUnavailable);
    const fs::path runs = coworkRunsDirectory(applicationSupport);
    if (!fs::exists(runs)) fs::create_directories(runs);
    const fs::path folder = runs / ("run_" + runStamp() + "_" + text::uppercased(makeUuid().substr(0, 6)));
    fs::create_directories(folder);
    return folder;
}

struct CoworkService::State {
    const PollinationsService& gateway;
    CoworkTools& tools;
    fs::path applicationSupport;
    SearxngService searxng;
    CoworkModels models;
    TaskLimiter& limiter;
    RoutineSources routineSources;
    // The folders of the runs under way; a folder is created and entered under the lock.
    mutable std::mutex runsMutex;
    mutable std::set<fs::path> runsInProgress;
};


// One run: its set-up, loop, guards and end. Lives for one call of CoworkService::run.
class CoworkRun {
public:
    CoworkRun(const CoworkService::State& service, const CoworkRunRequest& request, StorageManager& storage,
              std::stop_token stop)
        : service_(service), tools_(service.tools), request_(request), storage_(storage), stop_(std::move(stop)) {}
    CoworkRun(const CoworkRun&) = delete;
    CoworkRun& operator=(const CoworkRun&) = delete;
    // The run's folder leaves the in-progress set however the run ends.
    ~CoworkRun() {
        if (runFolder_.empty()) return;
        std::lock_guard lock(service_.runsMutex);
        service_.runsInProgress.erase(runFolder_);
    }

    CoworkResult execute();

private:
    // ---- set-up ----
    void readRequest();
    bool answersImageQuestion() const;
    CoworkResult describeImage();
    void prepareWorkingPrompt();
    void recordPreRunSteps(const std::optional<WorkspaceBackupResult>& backup, const std::string& backupError);
    void appendNote(std::string_view english, std::string_view chinese);
    void appendStep(std::string action, std::string arguments, std::string output);

    // ---- loop ----
    std::string nextReply();
    CoworkResult loop();
    CoworkResult conciseAnswer();
    std::optional<CoworkResult> handleToolCall(const ToolCall& call, const std::string& action);
    std::optional<CoworkResult> afterTool(const std::string& action, const nlohmann::json& arguments,
                                          const std::string& argumentsText, const std::string& signature,
                                          const ToolResult& result);
    bool recordImageAnalysis(const nlohmann::json& arguments, const std::string& output, bool touched);
    std::optional<CoworkResult> escalateNoProgress();
    std::optional<CoworkResult> handleFinal(const ToolCall& call);
    std::optional<CoworkResult> checkFileWork(const std::string& finalText, bool& proceed);
    std::optional<CoworkResult> remindFileWork();
    std::optional<CoworkResult> checkImageWork(bool& proceed);
    std::optional<CoworkResult> rejectFinal(std::string_view english, std::string_view chinese);
    std::optional<CoworkResult> tryGeneratedDeliverable();
    // The run finished with a generated deliverable; nothing when none could be made.
    std::optional<CoworkResult> finishWithGeneratedDeliverable();
    std::string imageKey(const std::string& path) const;
    void throwIfCancelled() const;

    // ---- end ----
    CoworkResult giveUp();
    CoworkResult finishLoop(std::string_view finalText, const std::optional<FinalImage>& image = std::nullopt);
    CoworkResult finishWithMessage(std::string message);
    CoworkResult finish(std::string message, std::string summary, const std::optional<FinalImage>& image,
                        bool withWorkspace);

    DeliverableContext deliverableContext() const {
        return {service_.gateway, service_.models, tools_, workspace_.url, initialFiles_, english_, stop_};
    }
    DeliverableRunState deliverableState() { return {steps_, recentFiles_}; }

    const CoworkService::State& service_;
    CoworkTools& tools_;
    const CoworkRunRequest& request_;
    StorageManager& storage_;
    std::stop_token stop_;

    Clock::time_point start_;
    fs::path runFolder_;
    fs::path logsFolder_;
    WorkspaceAccess workspace_;
    InitialFiles initialFiles_;
    // The backup the run made before its first tool call, held open: the terminal keeps there the
    // state a file had before the run first changed it.
    std::shared_ptr<const HeldBackup> runBackup_;

    std::string trimmedTask_;
    std::string focusTask_;
    bool english_ = true;
    ToolSwitches switches_;
    bool requiresFileActions_ = false;
    bool requiresImageAnalysis_ = false;
    bool requiresImageEdit_ = false;

    std::string workingPrompt_;
    std::vector<fs::path> attachments_;
    std::string effectiveTask_;
    std::string systemPrompt_;

    std::vector<ToolStep> steps_;
    RecentFiles recentFiles_;
    std::set<std::string> analyzedImages_;
    std::set<std::string> failedImages_;
    std::map<std::string, ImageCategory> imageCategories_;

    std::optional<std::string> lastSignature_;
    int repeatCount_ = 0;
    int fileReminderCount_ = 0;
    bool fileReminderGiven_ = false;
    bool imageEditReminderGiven_ = false;
    bool imageAnalysisReminderGiven_ = false;
    bool deliverableAttempted_ = false;
    bool imageSent_ = false;
    int noProgressCount_ = 0;
    int rejectedFinals_ = 0;
    std::optional<std::string> lastListSignature_;
    std::optional<std::string> lastListOutput_;
    ModelRequest lastRequest_;
};

// ---- Set-up ----

CoworkResult CoworkRun::execute() {
    if (!request_.settings) throw std::invalid_argument("A Vodiro run needs the settings read on the main loop.");
    trimmedTask_ = text::trimmed(request_.task);
    const bool hasAttachmentText = request_.attachmentText && !request_.attachmentText->empty();
    if (trimmedTask_.empty() && !request_.imageData && !hasAttachmentText) {
        throw CoworkError(CoworkError::Kind::emptyTask);
    }
    // Every way out of the run from here on returns the slot exactly once. The workspace needs no
    // access grant on this platform (accessGranted stays false), so nothing else is held.
    TaskLimiter::Slot slot(service_.limiter);
    start_ = Clock::now();
    {
        // Created and entered together, so the folder never exists outside the set while it runs.
        std::lock_guard lock(service_.runsMutex);
        runFolder_ = makeRunDirectory(service_.applicationSupport);
        service_.runsInProgress.insert(runFolder_);
    }
    logsFolder_ = runFolder_ / "logs";
    fs::create_directories(logsFolder_);
    workspace_ = tools_.resolveWorkspaceAccess(runFolder_, *request_.settings, storage_);
    readRequest();
    if (answersImageQuestion()) return describeImage();
    prepareWorkingPrompt();
    return loop();
}

void CoworkRun::readRequest() {
    focusTask_ = latestUserTurn(trimmedTask_, request_.isEnglish);
    english_ = dominantLanguageIsEnglish(focusTask_).value_or(request_.isEnglish);
    switches_ = tools_.shadowToolSwitches(*request_.settings, request_.webSearchEnabled);
    const bool fileGroupOn = switches_.fileWrite || switches_.fileOrganize || switches_.imageEdit ||
                             switches_.conversions || switches_.terminal || switches_.backups;
    requiresFileActions_ = isFileOperationTask(focusTask_) && fileGroupOn;
    requiresImageAnalysis_ = isImageClassificationTask(focusTask_) && switches_.imageAnalysis;
    requiresImageEdit_ = isImageEditTask(focusTask_) && switches_.imageEdit;
}

bool CoworkRun::answersImageQuestion() const {
    return request_.imageData && !requiresFileActions_ && isImageDescriptionRequest(focusTask_) &&
           !requiresImageAnalysis_;
}

CoworkResult CoworkRun::describeImage() {
    ModelRequest vision;
    vision.systemPrompt = localized(english_, "You are a vision assistant. Answer using only what is visible in the image.",
                                    "你是视觉助手，只能根据图片可见内容回答。");
    vision.prompt = imageDescriptionPrompt(focusTask_, english_);
    vision.imageData = request_.imageData;
    vision.maxTokens = 700;
    vision.temperature = 0.2f;
    vision.jsonMode = false;
    const std::string reply = generateWithModelFallback(service_.gateway, service_.models, vision, stop_);
    const std::string text = trimmedReplyText(reply);
    return finish(text, text, std::nullopt, false);
}

void CoworkRun::appendNote(std::string_view english, std::string_view chinese) {
    workingPrompt_ += "\n\n[System] " + localized(english_, english, chinese);
}

void CoworkRun::appendStep(std::string action, std::string arguments, std::string output) {
    steps_.push_back({static_cast<int>(steps_.size()) + 1, std::move(action), std::move(arguments), std::move(output)});
}

void CoworkRun::prepareWorkingPrompt() {
    initialFiles_ = InitialFiles(workspace_.url);
    const std::string noted = taskWithWebSearchNote(trimmedTask_, switches_.webSearch, english_);

    std::optional<WorkspaceBackupResult> backup;
    std::string backupError;
    try {
        backup = tools_.createWorkspaceBackup(workspace_.url);
        runBackup_ = backup->held;
    } catch (const std::exception& error) {
        backupError = error.what();
    }

    SavedAttachments saved = saveAttachments(tools_, noted, request_.imageData, request_.attachmentName,
                                             request_.attachmentText, workspace_.url);
    const std::string taskPrompt = saved.prompt;
    attachments_ = std::move(saved.files);
    workingPrompt_ = taskPrompt;

    if (isWritingTask(focusTask_) && !mentionsTargetFile(focusTask_)) {
        if (attachments_.empty()) {
            appendNote("If no file path is specified, create `output.md` in the workspace and write the result there.",
                       "如果未指定文件路径，请在工作区创建 `output.md` 并写入结果。");
        } else {
            appendNote("If no file path is specified, edit the attached file when appropriate; otherwise create "
                       "`output.md` in the workspace.",
                       "如果未指定文件路径，请优先编辑已附文件；如需新文件则在工作区创建 `output.md`。");
        }
    }
    const RoutineInclusion routine =
        includeRoutine(taskPrompt, workspace_.url, service_.routineSources, tools_, english_);
    workingPrompt_ += routine.promptAddition;
    if (requiresImageAnalysis_) {
        appendNote("Image classification requires visual inspection. Use analyze_image on each relevant image (or a "
                   "representative sample for large sets) before deciding. After deciding, move/copy the images into "
                   "the target folders and ensure the file operations succeed before final.",
                   "图片分类需要视觉检查。请先对相关图片调用 analyze_image（大量图片可抽样）再作决定。确定分类后请将图片移动/"
                   "复制到目标文件夹，并确保文件操作成功后再输出 final。");
    }
    if (requiresImageEdit_) {
        appendNote("This task requires editing images. Use edit_images (batch) or edit_image on each relevant image. If "
                   "also classifying, edit first, then analyze and move/copy.",
                   "该任务需要编辑图片。请使用 edit_images（批量）或 edit_image 逐张处理。如需分类，请先编辑，再分析并移动/复制。");
    }
    effectiveTask_ = effectiveTaskText(focusTask_, taskPrompt, routine.snippet);
    systemPrompt_ = buildSystemPrompt(tools_, english_, switches_);
    recordPreRunSteps(backup, backupError);
}

void CoworkRun::recordPreRunSteps(const std::optional<WorkspaceBackupResult>& backup, const std::string& backupError) {
    if (backup) {
        appendStep("backup_workspace", argumentsJSONText({{"path", backup->url.string()}}),
                   tools_.backupSummaryMessage(english_, *backup));
        recentFiles_.add(backup->url);
    } else {
        appendStep("backup_workspace", argumentsJSONText({{"path", workspace_.url.string()}}),
                   localized(english_, "Error: Workspace backup failed. ", "错误：工作区备份失败。") + backupError);
    }

    if (switches_.webSearch) {
        if (const auto query = webSearchQuery(trimmedTask_)) {
            std::string output;
            try {
                output = tools_.formatSearchResults(service_.searxng.search(*query, kWebSearchResultCount, stop_));
            } catch (const std::exception& error) {
                output = std::string("Error: ") + error.what();
            }
            appendStep("web_search", argumentsJSONText({{"query", *query}, {"top_k", kWebSearchResultCount}}), output);
            if (!text::trimmed(output).empty()) {
                workingPrompt_ += "\n\n[Search Results]\n" + truncatedText(output, kMaxToolOutputChars);
            }
        }
    }

    const std::optional<OfficeDocType> type = detectOfficeDocType(focusTask_);
    if (type && !mentionsTargetFile(focusTask_)) {
        if (const auto file = prepareOfficeTemplate(*type, workspace_.url, english_, tools_)) {
            appendStep("office_template",
                       argumentsJSONText({{"path", file->string()}, {"type", std::string(officeDocTypeName(*type))}}),
                       "Prepared office template at " + file->string() + ".");
            recentFiles_.add(*file);
            appendNote("Use the output.md template and fill each section. Keep the structure.",
                       "请使用 output.md 模板并逐段填写内容，保持结构。");
        }
    }
}

// ---- The loop ----

void CoworkRun::throwIfCancelled() const {
    if (stop_.stop_requested()) throw CancellationError();
}

std::string CoworkRun::nextReply() {
    throwIfCancelled();
    const std::optional<std::string> image = imageSent_ ? std::nullopt : request_.imageData;
    if (image) imageSent_ = true;
    const auto status = imageAnalysisStatusText(tools_, analyzedImages_, failedImages_, workspace_.url, english_);
    lastRequest_ = ModelRequest{systemPrompt_,
                                buildUserPrompt({workingPrompt_, workspace_.url, attachments_, steps_,
                                                 switches_.webSearch, english_, status}),
                                image, 1600, 0.2f, true};
    return generateWithModelFallback(service_.gateway, service_.models, lastRequest_, stop_);
}

CoworkResult CoworkRun::loop() {
    while (true) {
        const std::string reply = nextReply();
        const std::optional<ToolCall> call = parseToolCall(reply);
        if (!call) return conciseAnswer();
        const std::string action = text::lowercased(text::trimmed(call->action));
        std::optional<CoworkResult> end = action == "final" ? handleFinal(*call) : handleToolCall(*call, action);
        if (end) return std::move(*end);
    }
}

CoworkResult CoworkRun::conciseAnswer() {
    ModelRequest concise = lastRequest_;
    concise.systemPrompt = english_ ? "Provide a concise response to the task."
                                    : "Provide a concise response in the user's language.";
    concise.maxTokens = 1200;
    concise.temperature = 0.4f;
    concise.jsonMode = false;
    return finishLoop(generateWithModelFallback(service_.gateway, service_.models, concise, stop_));
}

std::string CoworkRun::imageKey(const std::string& path) const {
    const std::string cleaned = cleanPathArgument(path);
    try {
        return tools_.resolvePathArgument(cleaned, workspace_.url).string();
    } catch (const std::exception&) {
        return cleaned;
    }
}

std::optional<CoworkResult> CoworkRun::handleToolCall(const ToolCall& call, const std::string& action) {
    const std::string argumentsText = argumentsJSONText(call.arguments);
    const std::string signature = action + "|" + argumentsText;

    repeatCount_ = lastSignature_ == signature ? repeatCount_ + 1 : 0;
    if (repeatCount_ >= kMaxRepeatedToolCalls) {
        appendNote("You are repeating the same tool call. Use a different action or provide a final response if done.",
                   "你在重复同一个工具调用，请换一种操作，或完成后直接给出 final。");
        repeatCount_ = 0;
    }
    lastSignature_ = signature;

    if (!steps_.empty() && duplicateGuardedActions().contains(action)) {
        const ToolStep& previous = steps_.back();
        if (previous.action + "|" + previous.arguments == signature && containsToolFailurePhrase(previous.output)) {
            appendStep(action, argumentsText, "Error: Duplicate tool call detected after a no-op. Choose a different action.");
            return std::nullopt;
        }
    }
    if (!tools_.isActionAllowed(action, switches_)) {
        appendStep(action, argumentsText,
                   english_ ? "Error: Vodiro feature disabled for " + action + "." : "错误：剪影已禁用该功能：" + action + "。");
        return std::nullopt;
    }
    if (imageAnalysisActions().contains(action)) {
        const auto found = call.arguments.find("path");
        if (const auto path = trimmedStringValue(found == call.arguments.end() ? nullptr : &*found)) {
            const std::string key = imageKey(*path);
            if (analyzedImages_.contains(key) || failedImages_.contains(key)) {
                appendStep(action, argumentsText,
                           localized(english_, "Error: Image already analyzed. Skip this file and move on.",
                                     "错误：该图片已分析过，请跳过该文件继续处理。"));
                return std::nullopt;
            }
        }
    }
    const ToolResult result =
        tools_.executeTool(action, call.arguments, workspace_.url, switches_.webSearch, english_, stop_, runBackup_);
    return afterTool(action, call.arguments, argumentsText, signature, result);
}

bool CoworkRun::recordImageAnalysis(const nlohmann::json& arguments, const std::string& output, bool touched) {
    const auto found = arguments.find("path");
    const auto path = trimmedStringValue(found == arguments.end() ? nullptr : &*found);
    if (!path) return touched;
    const std::string key = imageKey(*path);
    const bool failed = text::lowercased(output).find("error:") != std::string::npos ||
                        output.find("错误") != std::string::npos || replyIgnoresImage(output);
    if (failed) {
        if (failedImages_.insert(key).second) {
            workingPrompt_ += "\n\n[System] " +
                              (english_ ? "Image " + key + " could not be analyzed. Skip it and do not retry "
                                                           "analyze_image on that file."
                                        : "图片 " + key + " 无法分析，请跳过该文件，不要再次调用 analyze_image。");
        }
        return touched;
    }
    const bool isNew = analyzedImages_.insert(key).second;
    if (const auto category = tools_.imageCategory(output)) imageCategories_[key] = *category;
    return touched || isNew;
}

std::optional<CoworkResult> CoworkRun::afterTool(const std::string& action, const nlohmann::json& arguments,
                                                 const std::string& argumentsText, const std::string& signature,
                                                 const ToolResult& result) {
    for (const fs::path& file : result.touchedFiles) recentFiles_.add(file);
    appendStep(action, argumentsText, result.text);

    const bool touched = !result.touchedFiles.empty();
    bool progress = false;
    if (imageAnalysisActions().contains(action)) {
        progress = recordImageAnalysis(arguments, result.text, touched);
    } else if (action == "list_files" || action == "ls") {
        if (lastListSignature_ == signature && lastListOutput_ == result.text) {
            appendNote("list_files returned the same results. Do not repeat it; proceed with file operations or final.",
                       "list_files 返回结果未变化，不要重复调用，请继续执行文件操作或给出最终结果。");
            progress = touched;
        } else {
            progress = true;
        }
        lastListSignature_ = signature;
        lastListOutput_ = result.text;
    } else {
        progress = isFileChangingAction(action) || touched;
    }

    if (progress) {
        noProgressCount_ = 0;
    } else if (++noProgressCount_ >= kNoProgressLimit) {
        if (auto end = escalateNoProgress()) return end;
    }

    if (shouldRunPeriodicSelfCheck(steps_)) {
        runPeriodicSelfCheck(service_.gateway, service_.models, effectiveTask_, english_, steps_, stop_);
    }
    if (const auto stopMessage = repetitionStopMessage(steps_, english_)) {
        appendStep("self_check", repetitionStopArguments(), *stopMessage);
        return finishLoop(*stopMessage);
    }
    throwIfCancelled();
    fileReminderCount_ = 0;
    rejectedFinals_ = 0;
    return std::nullopt;
}

std::optional<CoworkResult> CoworkRun::escalateNoProgress() {
    if (!deliverableAttempted_ && taskRequiresFileActions(effectiveTask_, deliverableContext(), deliverableState())) {
        // A failed deliverable never ends the run; the nudge below follows.
        if (auto end = finishWithGeneratedDeliverable()) return end;
        deliverableAttempted_ = true;
    }
    appendNote("You are not making progress. Stop repeating list_files/analyze_image and perform the required file "
               "operations now. If some images are unsupported, skip them.",
               "当前未有有效进展。请停止重复 list_files/analyze_image，直接执行所需的文件操作；不支持的图片请跳过。");
    noProgressCount_ = 0;
    return std::nullopt;
}

// ---- Final answers ----

std::optional<CoworkResult> CoworkRun::rejectFinal(std::string_view english, std::string_view chinese) {
    if (++rejectedFinals_ >= kMaxRejectedFinals) return giveUp();
    appendNote(english, chinese);
    return std::nullopt;
}

std::optional<CoworkResult> CoworkRun::finishWithGeneratedDeliverable() {
    try {
        if (auto generated = generateDeliverable(effectiveTask_, deliverableContext(), deliverableState())) {
            return finishWithMessage(generated->message);
        }
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // Dropped: the caller goes on without a deliverable.
    }
    return std::nullopt;
}

std::optional<CoworkResult> CoworkRun::tryGeneratedDeliverable() {
    if (auto end = finishWithGeneratedDeliverable()) return end;
    return giveUp();
}

std::optional<CoworkResult> CoworkRun::remindFileWork() {
    if (fileReminderCount_ < 1) {
        const bool later = fileReminderGiven_;
        fileReminderCount_ = 1;
        fileReminderGiven_ = true;
        if (later) return rejectFinal("Still missing required file actions. Call a file tool now.",
                                      "仍缺少必要的文件操作，请现在调用文件工具。");
        return rejectFinal("The task requires file operations. Call a file tool to complete the work before responding "
                           "with final.",
                           "该任务需要文件操作，请先调用文件工具完成工作再输出 final。");
    }
    if (deliverableAttempted_) return giveUp();
    if (taskRequiresFileActions(effectiveTask_, deliverableContext(), deliverableState())) {
        return tryGeneratedDeliverable();
    }
    return giveUp();
}

std::optional<CoworkResult> CoworkRun::checkFileWork(const std::string& finalText, bool& proceed) {
    proceed = false;
    if (!requiresFileActions_ || hasEffectiveFileAction(steps_)) {
        proceed = true;
        return std::nullopt;
    }
    const bool wantsDocument = isWritingTask(effectiveTask_) || detectOfficeDocType(effectiveTask_).has_value();
    if (requiresImageAnalysis_ || !wantsDocument) return remindFileWork();
    const std::string text = text::trimmed(finalText);
    if (text.empty()) return remindFileWork();
    const fs::path target = preferredOutputURL(recentFiles_.paths()).value_or(workspace_.url / "output.md");
    const std::string arguments = argumentsJSONText({{"path", target.string()}, {"mode", "auto_from_final"}});
    try {
        writeTextFile(text, target);
    } catch (const std::exception&) {
        appendStep("auto_write", arguments,
                   english_ ? "Error: Failed to write final response to " + target.string() + "."
                            : "错误：无法写入 final 内容到 " + target.string() + "。");
        return remindFileWork();
    }
    appendStep("auto_write", arguments,
               english_ ? "Auto wrote final response to " + target.string() + "."
                        : "已将 final 内容写入 " + target.string() + "。");
    recentFiles_.add(target);
    proceed = true;
    return std::nullopt;
}

std::optional<CoworkResult> CoworkRun::checkImageWork(bool& proceed) {
    proceed = false;
    if (requiresImageEdit_ && !hasImageEditStep(steps_) && !confirmsNoImages(steps_)) {
        const bool later = imageEditReminderGiven_;
        imageEditReminderGiven_ = true;
        if (later) return rejectFinal("Still missing image edits. Please edit the images now, or confirm no images were found.",
                                      "仍缺少图片编辑，请现在处理图片，或确认未找到图片。");
        return rejectFinal("Image edits are still missing. Use edit_images (batch) or edit_image on the target images "
                           "before responding with final.",
                           "仍缺少图片编辑。请先对目标图片使用 edit_images（批量）或 edit_image 再输出 final。");
    }
    if (requiresImageAnalysis_) {
        if (!hasImageAnalysisStep(steps_) && !confirmsNoImages(steps_)) {
            const bool later = imageAnalysisReminderGiven_;
            imageAnalysisReminderGiven_ = true;
            if (later) return rejectFinal("Still missing image analysis. Use analyze_image now, or confirm no images were found.",
                                          "仍缺少图片分析，请使用 analyze_image，或确认未找到图片。");
            return rejectFinal("Image classification needs visual inspection. Call analyze_image on the relevant images "
                               "before responding with final.",
                               "图片分类需要视觉检查，请先对相关图片调用 analyze_image 再输出 final。");
        }
        if (!hasEffectiveMoveOrCopy(steps_)) {
            const auto organized = tools_.autoOrganizeImages(imageCategories_, workspace_.url, english_);
            if (!organized) {
                return rejectFinal("After analyzing images, you must move or copy them into the target folders. Use "
                                   "move_files/move_images or copy_files/copy_images and ensure files are moved before final.",
                                   "分析图片后必须将图片移动或复制到目标文件夹。请使用 move_files/move_images 或 "
                                   "copy_files/copy_images，并确保文件已移动后再输出 final。");
            }
            appendStep("auto_organize_images", argumentsJSONText({{"mode", "auto"}, {"source", "analyzed_images"}}),
                       organized->summary);
            for (const fs::path& file : organized->movedFiles) recentFiles_.add(file);
        }
    }
    proceed = true;
    return std::nullopt;
}

std::optional<CoworkResult> CoworkRun::handleFinal(const ToolCall& call) {
    std::string finalText = call.final.value_or("");
    bool proceed = false;
    if (auto end = checkFileWork(finalText, proceed); end || !proceed) return end;
    if (auto end = checkImageWork(proceed); end || !proceed) return end;

    if (isWritingTask(effectiveTask_) || detectOfficeDocType(effectiveTask_)) {
        const auto note = autoRescueDeliverable(effectiveTask_, deliverableContext(), deliverableState());
        if (note && !note->empty()) {
            const std::string label = localized(english_, "Checks", "检查");
            finalText = text::trimmed(finalText).empty() ? label + ":\n" + *note
                                                         : finalText + "\n\n" + label + ":\n" + *note;
        }
    }
    return finishLoop(finalText, tools_.loadFinalImage(call.imagePath, workspace_.url));
}

// ---- Ends ----

CoworkResult CoworkRun::giveUp() {
    return finishLoop(localized(english_,
                                "Vodiro couldn't complete the required file actions. Please provide a workspace or file "
                                "paths and try again.",
                                "剪影未能完成所需的文件操作，请提供工作区或文件路径后重试。"));
}

CoworkResult CoworkRun::finishLoop(std::string_view finalText, const std::optional<FinalImage>& image) {
    return finish(stepsSummaryText(finalText, recentFiles_.paths(), workspace_.url, steps_), trimmedReplyText(finalText),
                  image, true);
}

CoworkResult CoworkRun::finishWithMessage(std::string message) {
    std::string summary = trimmedReplyText(message);
    return finish(std::move(message), std::move(summary), std::nullopt, true);
}

CoworkResult CoworkRun::finish(std::string message, std::string summary, const std::optional<FinalImage>& image,
                               bool withWorkspace) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    writeRunLog(steps_, logsFolder_);
    RunReportInput report;
    report.summary = message;
    report.message = summary;
    report.runDirectory = runFolder_;
    if (withWorkspace) report.workspace = workspace_.url;
    report.recentFiles = recentFiles_.paths();
    report.steps = steps_;
    report.duration = seconds;
    if (image) report.imagePath = image->path.string();
    report.isEnglish = english_;
    writeRunReport(report, tools_);

    CoworkResult result;
    result.message = std::move(message);
    result.summary = std::move(summary);
    result.outputDirectory = runFolder_.string();
    if (withWorkspace) {
        result.workspaceDirectory = workspace_.url.string();
        result.recentFiles = recentFiles_.paths();
        result.steps = stepSummaries(steps_);
    }
    result.executionTime = seconds;
    if (image) {
        result.imageData = image->data;
        result.imagePath = image->path.string();
    }
    return result;
}

// ---- The service ----

CoworkService::CoworkService(const PollinationsService& gateway, CoworkTools& tools, CoworkServiceOptions options) {
    fs::path support = options.applicationSupportDirectory.value_or(cowork::applicationSupportDirectory());
    const std::optional<std::string> searxngURL =
        options.searxngBaseURL ? options.searxngBaseURL : environmentValue("SEARXNG_API_URL");
    RoutineSources sources = options.routineSources ? std::move(*options.routineSources)
                                                    : RoutineSources::fromProcess(support);
    TaskLimiter& limiter = options.limiter != nullptr ? *options.limiter : TaskLimiter::shared();
    state_ = std::unique_ptr<State>(new State{gateway, tools, std::move(support), SearxngService(searxngURL),
                                              std::move(options.models), limiter, std::move(sources), {}, {}});
}

CoworkService::~CoworkService() = default;

CoworkResult CoworkService::run(const CoworkRunRequest& request, StorageManager& storageManager, std::stop_token stop) {
    CoworkRun run(*state_, request, storageManager, std::move(stop));
    return run.execute();
}

std::string CoworkService::generateWithModelFallback(const std::string& systemPrompt, const std::string& prompt,
                                                     const std::optional<std::string>& imageData, int maxTokens,
                                                     float temperature, bool jsonMode, std::stop_token stop) const {
    const ModelRequest request{systemPrompt, prompt, imageData, maxTokens, temperature, jsonMode};
    return cowork::generateWithModelFallback(state_->gateway, state_->models, request, std::move(stop));
}

const fs::path& CoworkService::applicationSupportFolder() const { return state_->applicationSupport; }

fs::path CoworkService::makeRunDirectory() const { return cowork::makeRunDirectory(state_->applicationSupport); }

std::set<fs::path> CoworkService::runFoldersInProgress() const {
    std::lock_guard lock(state_->runsMutex);
    return state_->runsInProgress;
}

}  // namespace corvanta::cowork
