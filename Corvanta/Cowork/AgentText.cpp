#include "Cowork/AgentText.h"

#include "Cowork/CoworkShared.h"
#include "Foundation/Text.h"
#include "Providers/TextHelpers.h"

namespace corvanta::cowork {

namespace {

using Words = std::vector<std::string_view>;

constexpr std::size_t kRecentStepsShown = 8;
constexpr std::size_t kRecentStepOutputLimit = 1600;
constexpr std::size_t kWebSearchQueryLimit = 180;

}  // namespace

std::vector<CoworkStepSummary> stepSummaries(const std::vector<ToolStep>& steps) {
    std::vector<CoworkStepSummary> summaries;
    summaries.reserve(steps.size());
    for (const ToolStep& step : steps) {
        summaries.push_back({step.index, step.action, truncatedText(step.arguments, kMaxStepArgumentChars),
                             truncatedText(step.output, kMaxStepSummaryChars)});
    }
    return summaries;
}

std::string taskWithWebSearchNote(std::string_view task, bool webSearchEnabled, bool isEnglish) {
    const std::string_view note =
        webSearchEnabled ? (isEnglish ? "Web search is enabled. Use web_search when external info is needed."
                                      : "已启用网络搜索，需要外部信息时请使用 web_search。")
                         : (isEnglish ? "Web search is disabled for this task." : "已关闭网络搜索。");
    const std::string trimmedTask = text::trimmed(task);
    if (trimmedTask.empty()) return std::string(note);
    return trimmedTask + "\n\n" + std::string(note);
}

std::optional<std::string> webSearchQuery(std::string_view task) {
    std::string query = text::trimmed(task);
    if (query.empty()) return std::nullopt;
    for (char& c : query) {
        if (c == '\n') c = ' ';
    }
    query = text::replacingAll(std::move(query), "  ", " ");
    return text::graphemePrefix(query, kWebSearchQueryLimit);
}

bool isWritingTask(std::string_view text) {
    static const Words english = {"write", "draft",   "compose", "create", "generate", "report", "summary",  "summarize",
                                  "document", "proposal", "plan", "resume", "email",  "letter", "article", "blog",
                                  "notes",  "paper",   "ppt",     "slide",  "slides",   "presentation"};
    static const Words chinese = {"写",   "撰写", "生成", "报告", "总结", "文档", "方案", "计划", "简历", "邮件",
                                  "信件", "文章", "博客", "笔记", "记录", "论文", "PPT",  "演示", "幻灯", "幻灯片"};
    return containsAny(text::lowercased(text), english) || containsAny(text, chinese);
}

bool mentionsTargetFile(std::string_view text) {
    static const Words extensions = {".md",  ".txt",  ".json", ".csv", ".pdf", ".docx", ".doc", ".pptx",
                                     ".ppt", ".pages", ".xlsx", ".html", ".htm", ".py",  ".js",  ".ts",
                                     ".swift", ".java", ".c",  ".cpp", ".h",   ".hpp",  ".rs",  ".go"};
    if (text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos) return true;
    return containsAny(text::lowercased(text), extensions);
}

std::string argumentsJSONText(const nlohmann::json& arguments) {
    if (arguments.is_null() || (arguments.is_object() && arguments.empty())) return "(none)";
    std::string json;
    try {
        json = arguments.dump();
    } catch (const nlohmann::json::exception&) {
        // Not valid UTF-8 somewhere: fall back to a plain rendering with replacement characters.
        return arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // "/" occurs only inside strings in JSON text, so escaping every one is safe.
    return text::replacingAll(std::move(json), "/", "\\/");
}

std::string effectiveTaskText(std::string_view task, std::string_view prompt,
                              const std::optional<std::string>& routine) {
    std::string result = text::trimmed(prompt);
    if (result.empty()) result = text::trimmed(task);
    if (routine && !text::trimmed(*routine).empty()) result += "\n\n[Routine]\n" + *routine;
    if (result.empty()) return std::string(task);
    return result;
}

std::string stepsText(const std::vector<ToolStep>& steps, std::size_t outputLimit) {
    std::string joined;
    for (const ToolStep& step : steps) {
        if (!joined.empty()) joined += "\n\n";
        joined += "Step " + std::to_string(step.index) + ": " + step.action + "\nArgs: " + step.arguments +
                  "\nResult:\n" + truncatedText(step.output, outputLimit);
    }
    return joined;
}

std::string recentStepsPromptText(const std::vector<ToolStep>& steps) {
    if (steps.empty()) return "(none)";
    const std::size_t first = steps.size() > kRecentStepsShown ? steps.size() - kRecentStepsShown : 0;
    const std::vector<ToolStep> recent(steps.begin() + static_cast<std::ptrdiff_t>(first), steps.end());
    std::string text = stepsText(recent, kRecentStepOutputLimit);
    if (text::graphemeCount(text) > kMaxPromptHistoryChars) text = text::graphemeSuffix(text, kMaxPromptHistoryChars);
    return text;
}

std::string stepListText(const std::vector<ToolStep>& steps) {
    const std::size_t count = std::min(steps.size(), kMaxStepsInMessage);
    const std::vector<ToolStep> shown(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(count));
    return stepsText(shown, kMaxStepDetailChars);
}

bool containsToolFailurePhrase(std::string_view text) {
    static const Words phrases = {"already exists",
                                  "no matching files found",
                                  "source and destination are the same",
                                  "path does not exist",
                                  "refusing to delete workspace root",
                                  "unable to read image",
                                  "did not understand the image",
                                  "unsupported image input",
                                  "cannot analyze image",
                                  "can't analyze image",
                                  "cannot see the image",
                                  "can't see the image",
                                  "already analyzed",
                                  "无法直接看到图像",
                                  "无法直接看到图片",
                                  "无法看到图像",
                                  "无法看到图片",
                                  "无法读取图片",
                                  "无法读取图像",
                                  "已分析",
                                  "已分析过"};
    return containsAny(text::lowercased(text), phrases);
}

bool isFailedToolOutput(std::string_view output) {
    const std::string lower = text::lowercased(output);
    if (lower.find("error") != std::string::npos) return true;
    if (output.find("错误") != std::string_view::npos) return true;
    if (containsToolFailurePhrase(output)) return true;
    if (containsAny(lower, {"moved 0 file(s)", "copied 0 file(s)"})) {
        return !containsAny(lower, {"skipped", "already in destination"});
    }
    return false;
}

bool containsImageExtension(std::string_view lowercasedText) {
    for (const std::string& extension : imageExtensions()) {
        if (lowercasedText.find("." + extension) != std::string_view::npos) return true;
    }
    return false;
}

bool commandMovesImages(std::string_view text) {
    const std::string lower = text::lowercased(text);
    return containsAny(lower, {"mv ", "cp ", "rsync", " move ", " copy "}) && containsImageExtension(lower);
}

}  // namespace corvanta::cowork
