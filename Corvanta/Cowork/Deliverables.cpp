#include "Cowork/Deliverables.h"

#include "Cowork/AgentPrompts.h"
#include "Cowork/AgentText.h"
#include "Cowork/CoworkShared.h"
#include "Cowork/CoworkTools.h"
#include "Cowork/OfficeTemplates.h"
#include "Cowork/TaskIntents.h"
#include "Foundation/Task.h"
#include "Foundation/Text.h"
#include "Providers/TextHelpers.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace corvanta::cowork {

namespace {

using Words = std::vector<std::string_view>;

constexpr std::size_t kMaxKeywords = 8;
constexpr std::size_t kMinimumLength = 120;
constexpr std::size_t kRevisionTextLimit = 12000;
constexpr std::string_view kTruncationMark = "\n... (truncated)";

std::string localized(bool isEnglish, std::string_view english, std::string_view chinese) {
    return std::string(isEnglish ? english : chinese);
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += "\n";
        text += line;
    }
    return text;
}

bool isIdeograph(std::int32_t c) { return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF); }

// Code points of UTF-8 text, each as its UTF-8 piece.
std::vector<std::pair<std::int32_t, std::string>> codePoints(std::string_view text) {
    std::vector<std::pair<std::int32_t, std::string>> points;
    text::forEachCodePoint(text, [&](std::int32_t c, std::size_t start, std::size_t end) {
        points.emplace_back(c, std::string(text.substr(start, end - start)));
    });
    return points;
}

std::vector<std::string> chineseCandidates(std::string_view text) {
    std::vector<std::vector<std::string>> runs(1);
    for (auto& [c, piece] : codePoints(text)) {
        if (isIdeograph(c)) {
            runs.back().push_back(std::move(piece));
        } else if (!runs.back().empty()) {
            runs.emplace_back();
        }
    }
    std::vector<std::string> candidates;
    for (const auto& run : runs) {
        if (run.size() >= 2 && run.size() <= 6) {
            std::string joined;
            for (const auto& piece : run) joined += piece;
            candidates.push_back(std::move(joined));
        } else if (run.size() >= 7) {
            for (std::size_t i = 0; i + 1 < run.size(); ++i) candidates.push_back(run[i] + run[i + 1]);
        }
    }
    static const std::set<std::string, std::less<>> stopWords = {
        "请", "帮我", "完成", "进行", "一个", "一下", "然后", "并且", "以及", "还有", "麻烦", "可以", "请你", "要求",
        "希望", "是否", "关于", "将", "把", "在", "为", "对", "把它", "帮忙", "我们", "你", "我"};
    std::erase_if(candidates, [](const std::string& candidate) {
        return text::graphemeCount(text::trimmed(candidate)) < 2 || stopWords.contains(candidate);
    });
    return candidates;
}

std::vector<std::string> englishCandidates(std::string_view text) {
    static const std::set<std::string, std::less<>> stopWords = {
        "please", "need", "make", "create", "write", "generate", "show", "give", "help", "must", "should", "could",
        "would",  "with", "from", "into",   "that",  "this",     "your", "about", "task", "file", "files"};
    std::vector<std::string> candidates;
    std::string word;
    auto finishWord = [&] {
        if (text::graphemeCount(word) >= 4 && !stopWords.contains(word)) candidates.push_back(word);
        word.clear();
    };
    for (const auto& [c, piece] : codePoints(text::lowercased(text))) {
        if (c >= 0 && (u_isalpha(c) || u_isdigit(c) || c == '-')) {
            word += piece;
        } else {
            finishWord();
        }
    }
    finishWord();
    return candidates;
}

// Characters of the lines that are not blank, headings or "---" separators.
std::size_t substanceLength(std::string_view trimmedText) {
    std::size_t total = 0;
    std::size_t start = 0;
    while (start <= trimmedText.size()) {
        const std::size_t end = std::min(trimmedText.find('\n', start), trimmedText.size());
        const std::string line = text::trimmed(trimmedText.substr(start, end - start));
        if (!line.empty() && !line.starts_with('#') && line != "---") total += text::graphemeCount(line);
        start = end + 1;
    }
    return total;
}

std::size_t minimumSubstance(OfficeDocType type, std::string_view request) {
    switch (type) {
        case OfficeDocType::report: return 200;
        case OfficeDocType::paper: return 240;
        case OfficeDocType::ppt: return 80;
        case OfficeDocType::blog: return 160;
        case OfficeDocType::plan: return 140;
        case OfficeDocType::email: return 60;
        case OfficeDocType::minutes: return 120;
        case OfficeDocType::generic: break;
    }
    return text::graphemeCount(text::trimmed(request)) < 40 ? 60 : 120;
}

void appendSectionIssues(OfficeDocType type, const std::string& text, bool isEnglish,
                         std::vector<std::string>& issues) {
    auto require = [&](bool present, std::string_view english, std::string_view chinese) {
        if (!present) issues.push_back(localized(isEnglish, english, chinese));
    };
    switch (type) {
        case OfficeDocType::report:
            require(containsAny(text, {"Executive Summary", "执行摘要"}), "Missing executive summary.", "缺少执行摘要。");
            require(containsAny(text, {"Action Items", "行动事项", "行动项"}), "Missing action items.", "缺少行动项。");
            break;
        case OfficeDocType::paper:
            require(containsAny(text, {"Abstract", "摘要"}), "Missing abstract section.", "缺少摘要部分。");
            require(containsAny(text, {"Introduction", "引言"}), "Missing introduction section.", "缺少引言部分。");
            break;
        case OfficeDocType::ppt:
            require(containsAny(text, {"---", "# "}), "PPT output lacks slide separators.",
                    "PPT 输出缺少分页或标题结构。");
            break;
        case OfficeDocType::plan:
            require(containsAny(text, {"Timeline", "时间线", "里程碑"}), "Missing timeline or milestones.",
                    "缺少时间线或里程碑。");
            break;
        case OfficeDocType::email:
            require(text::lowercased(text).find("subject:") != std::string::npos ||
                        text.find("主题：") != std::string::npos,
                    "Missing email subject.", "缺少邮件主题。");
            break;
        case OfficeDocType::minutes:
            require(containsAny(text, {"Action Items", "行动项"}), "Missing action items.", "缺少行动项。");
            break;
        case OfficeDocType::blog:
        case OfficeDocType::generic:
            break;
    }
}

std::vector<std::string> imageWorkIssues(const std::vector<ToolStep>& steps, bool isEnglish) {
    std::vector<std::string> issues;
    if (!hasImageAnalysisStep(steps)) {
        issues.push_back(localized(isEnglish, "Missing required image analysis steps.", "缺少图片分析步骤。"));
    }
    if (!hasEffectiveMoveOrCopy(steps)) {
        issues.push_back(localized(isEnglish, "Missing image organization steps (move/copy).",
                                   "缺少图片整理步骤（移动/复制）。"));
    }
    return issues;
}

void appendStep(std::vector<ToolStep>& steps, std::string action, const nlohmann::json& arguments, std::string output) {
    steps.push_back({static_cast<int>(steps.size()) + 1, std::move(action), argumentsJSONText(arguments),
                     std::move(output)});
}

std::filesystem::path candidateDeliverable(const std::filesystem::path& workspace, const RecentFiles& recentFiles) {
    return preferredOutputURL(recentFiles.paths()).value_or(workspace / "output.md");
}

bool fileExists(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
}

std::string instructionFor(OfficeDocType type, bool isEnglish) {
    switch (type) {
        case OfficeDocType::report:
            return localized(isEnglish,
                             "Provide an executive summary, analysis, recommendations, action items, and risks with "
                             "concrete details.",
                             "需包含执行摘要、分析、建议、行动事项与风险，并写出具体细节。");
        case OfficeDocType::paper:
            return localized(isEnglish, "Fill each section with full paragraphs and concrete details; avoid placeholders.",
                             "每个章节写完整段落并给出具体细节，避免占位符。");
        case OfficeDocType::ppt:
            return localized(isEnglish,
                             "Use slide separators (`---`). Include a title slide and 6-10 content slides, each with "
                             "3-5 bullets.",
                             "使用 `---` 分隔幻灯片。包含封面和 6-10 个内容页，每页 3-5 个要点。");
        case OfficeDocType::plan:
            return localized(isEnglish, "Include objectives, scope, timeline/milestones, and risks with actionable steps.",
                             "包含目标、范围、时间线/里程碑与风险，写出可执行步骤。");
        case OfficeDocType::email:
            return localized(isEnglish, "Include a subject line and a complete email body.", "包含邮件主题与完整正文。");
        case OfficeDocType::minutes:
            return localized(isEnglish, "Include attendees, key decisions, and action items.",
                             "包含参会人员、关键决策与行动项。");
        case OfficeDocType::blog:
        case OfficeDocType::generic:
            break;
    }
    return localized(isEnglish, "Provide complete, non-placeholder content with clear sections.",
                     "输出完整、非占位内容，并保持清晰的结构。");
}

std::string askTextModels(const DeliverableContext& context, std::string systemPrompt, std::string prompt,
                          int maxTokens, float temperature) {
    const ModelRequest request{std::move(systemPrompt), std::move(prompt), std::nullopt, maxTokens, temperature, false};
    return generateWithModelFallback(context.gateway, context.models, request, context.stop);
}

}  // namespace

std::vector<std::string> relevanceKeywords(std::string_view request) {
    const std::string trimmedRequest = text::trimmed(request);
    if (trimmedRequest.empty()) return {};
    bool chinese = false;
    text::forEachCodePoint(trimmedRequest, [&](std::int32_t c, std::size_t, std::size_t) { chinese |= isIdeograph(c); });
    std::vector<std::string> keywords;
    for (std::string& candidate : chinese ? chineseCandidates(trimmedRequest) : englishCandidates(trimmedRequest)) {
        if (std::find(keywords.begin(), keywords.end(), candidate) != keywords.end()) continue;
        keywords.push_back(std::move(candidate));
        if (keywords.size() == kMaxKeywords) break;
    }
    return keywords;
}

QualityVerdict checkDeliverableQuality(std::string_view request, const std::filesystem::path& file, bool isEnglish,
                                       const std::vector<ToolStep>& steps, const CoworkTools& tools) {
    std::vector<std::string> issues;
    std::string content;
    try {
        content = tools.readTextFile(file);
    } catch (const std::exception&) {
        const std::string issue = localized(isEnglish, "Deliverable file cannot be read.", "交付文件无法读取。");
        return {false, issue, {issue}};
    }
    const std::string trimmedText = text::trimmed(content);
    if (trimmedText.empty()) issues.push_back(localized(isEnglish, "Deliverable is empty.", "交付内容为空。"));
    if (text::graphemeCount(trimmedText) < kMinimumLength) {
        issues.push_back(localized(isEnglish, "Deliverable seems too short.", "交付内容过短。"));
    }
    const std::string lower = text::lowercased(trimmedText);
    if (containsAny(lower, {"todo", "tbd", "lorem", "placeholder", "待补充", "占位"})) {
        issues.push_back(localized(isEnglish, "Contains placeholders or TODO markers.", "包含占位符或 TODO 标记。"));
    }
    const std::vector<std::string> keywords = relevanceKeywords(request);
    if (!keywords.empty() && std::none_of(keywords.begin(), keywords.end(), [&](const std::string& keyword) {
            return lower.find(text::lowercased(keyword)) != std::string::npos;
        })) {
        issues.push_back(localized(isEnglish, "Deliverable appears unrelated to the request.", "交付内容与需求不匹配。"));
    }
    const OfficeDocType type = detectOfficeDocType(request).value_or(OfficeDocType::generic);
    if (substanceLength(trimmedText) < minimumSubstance(type, request)) {
        issues.push_back(localized(isEnglish, "Sections lack substantive content.", "章节内容过于空洞或缺少实质内容。"));
    }
    if (isImageClassificationTask(request)) {
        for (std::string& issue : imageWorkIssues(steps, isEnglish)) issues.push_back(std::move(issue));
    }
    appendSectionIssues(type, trimmedText, isEnglish, issues);
    if (issues.empty()) return {true, localized(isEnglish, "Deliverable check passed.", "交付物检查通过。"), {}};
    return {false, joinedLines(issues), issues};
}

bool taskRequiresFileActions(std::string_view request, const DeliverableContext& context,
                             const DeliverableRunState& state) {
    if (isImageClassificationTask(request)) return false;
    if (isWritingTask(request)) {
        const auto candidate = candidateDeliverable(context.workspace, state.recentFiles);
        if (!fileExists(candidate)) return true;
        return !checkDeliverableQuality(request, candidate, context.isEnglish, state.steps, context.tools).passed;
    }
    if (!isFileOperationTask(request)) return false;
    return !hasEffectiveFileAction(state.steps);
}

std::filesystem::path deliverableTargetURL(const std::filesystem::path& workspace, const CoworkTools& tools) {
    const auto target = workspace / "output.md";
    if (!fileExists(target)) return target;
    return tools.uniqueDestinationURL(target).value_or(workspace / "output_auto.md");
}

std::optional<AutoRescueResult> generateDeliverable(std::string_view request, const DeliverableContext& context,
                                                    const DeliverableRunState& state) {
    if (isImageClassificationTask(request)) return std::nullopt;
    const bool english = context.isEnglish;
    const auto target = deliverableTargetURL(context.workspace, context.tools);
    const OfficeDocType type = detectOfficeDocType(request).value_or(OfficeDocType::generic);
    const std::string layout(officeTemplate(type, english));
    const std::string instruction = instructionFor(type, english);
    const std::string prompt =
        english ? "Task:\n" + std::string(request) + "\n\n" + instruction +
                      "\n\nUse this structure and fill every section:\n" + layout + "\n\nWrite the deliverable in Markdown."
                : "任务：\n" + std::string(request) + "\n\n" + instruction + "\n\n请按以下结构并填充每个章节：\n" + layout +
                      "\n\n请用 Markdown 输出交付内容。";
    const std::string reply = text::trimmed(askTextModels(
        context,
        localized(english, "You are an expert office assistant. Provide only the final deliverable content. No preamble.",
                  "你是专业办公写作助手。只输出最终交付内容，不要解释。"),
        prompt, 1400, 0.3f));
    if (reply.empty()) return std::nullopt;
    writeTextFile(reply, target);
    appendStep(state.steps, "auto_write", {{"mode", "auto_rescue"}, {"path", target.string()}},
               "Auto wrote " + std::to_string(reply.size()) + " bytes to " + target.string() + ".");
    state.recentFiles.add(target);
    const std::optional<std::string> checks = autoRescueDeliverable(request, context, state);
    const std::string message =
        english ? "Vodiro auto-generated the deliverable and saved it to " + target.string() + "."
                : "剪影已自动生成交付内容并保存到 " + target.string() + "。";
    return AutoRescueResult{appendChecksNote(message, checks, english), target};
}

std::optional<std::filesystem::path> reviseDeliverable(std::string_view request, const std::vector<std::string>& issues,
                                                       const std::filesystem::path& file,
                                                       const DeliverableContext& context) {
    std::string current;
    try {
        current = context.tools.readTextFile(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(file, sizeError);
    const bool readWhole = !sizeError && size <= kMaxFileReadBytes && !current.starts_with("Error: File not found at ");
    const std::string prompt = "Task:\n" + std::string(request) + "\n\nIssues to fix:\n" + joinedLines(issues) +
                               "\n\nCurrent deliverable:\n" + truncatedText(current, kRevisionTextLimit);
    const std::string reply = text::trimmed(askTextModels(
        context,
        localized(context.isEnglish,
                  "You are a quality reviewer. Fix the issues and return the complete revised deliverable only.",
                  "你是质量审校助手。请修复问题，仅输出完整修订后的交付内容。"),
        prompt, 1600, 0.2f));
    if (reply.empty()) return std::nullopt;
    // A file the run did not create, or could not read whole, is never replaced: the revision
    // goes beside it.
    std::optional<std::filesystem::path> target = file;
    if (!readWhole || !context.initialFiles.createdByRun(file)) target = context.tools.uniqueDestinationURL(file);
    if (!target) return std::nullopt;
    writeTextFile(reply, *target);
    return target;
}

std::optional<std::string> autoRescueDeliverable(std::string_view request, const DeliverableContext& context,
                                                 const DeliverableRunState& state) {
    const bool english = context.isEnglish;
    const bool imageSorting = isImageClassificationTask(request);
    if (imageSorting && !isWritingTask(request)) {
        const std::vector<std::string> issues = imageWorkIssues(state.steps, english);
        const std::string summary =
            issues.empty() ? localized(english, "Image analysis/organization check passed.", "图片分析/整理检查通过。")
                           : joinedLines(issues);
        appendStep(state.steps, "self_check", {{"issues", issues}, {"path", localized(english, "(images)", "（图片）")}},
                   summary);
        return summary;
    }
    const auto candidate = candidateDeliverable(context.workspace, state.recentFiles);
    if (!fileExists(candidate)) {
        if (imageSorting) {
            return localized(english, "Missing deliverable; image analysis/organization steps were not completed.",
                             "缺少交付物；图片分析/整理步骤尚未完成。");
        }
        try {
            if (generateDeliverable(request, context, state)) {
                return localized(english, "Auto-rescued deliverable written.", "已自动生成交付内容。");
            }
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }
    const QualityVerdict verdict = checkDeliverableQuality(request, candidate, english, state.steps, context.tools);
    appendStep(state.steps, "self_check", {{"issues", verdict.issues}, {"path", candidate.string()}}, verdict.summary);
    if (verdict.passed || hasImageStepIssue(verdict.issues, english)) return verdict.summary;
    std::optional<std::filesystem::path> revised;
    try {
        revised = reviseDeliverable(request, verdict.issues, candidate, context);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        return verdict.summary;
    }
    if (!revised) return verdict.summary;
    appendStep(state.steps, "auto_fix", {{"path", revised->string()}},
               localized(english, "Applied fixes to deliverable.", "已对交付物进行修正。"));
    state.recentFiles.add(*revised);
    return checkDeliverableQuality(request, *revised, english, state.steps, context.tools).summary;
}

bool hasImageAnalysisStep(const std::vector<ToolStep>& steps) {
    static const std::set<std::string, std::less<>> actions = {"analyze_image", "vision_analyze", "describe_image",
                                                               "inspect_image", "read_img"};
    return std::any_of(steps.begin(), steps.end(),
                       [](const ToolStep& step) { return actions.contains(text::lowercased(step.action)); });
}

bool hasImageEditStep(const std::vector<ToolStep>& steps) {
    static const std::set<std::string, std::less<>> actions = {"edit_image",  "edit_photo",  "edit_picture",
                                                               "image_edit",  "edit_images", "edit_photos",
                                                               "edit_pictures", "batch_edit_images"};
    return std::any_of(steps.begin(), steps.end(), [](const ToolStep& step) {
        return actions.contains(text::lowercased(step.action)) && !isFailedToolOutput(step.output);
    });
}

bool confirmsNoImages(const std::vector<ToolStep>& steps) {
    static const std::set<std::string, std::less<>> actions = {
        "list_files",  "ls",          "move_images", "move_photos",   "move_pictures",    "copy_images",
        "copy_photos", "copy_pictures", "edit_images", "edit_photos", "edit_pictures", "batch_edit_images"};
    return std::any_of(steps.begin(), steps.end(), [](const ToolStep& step) {
        return actions.contains(text::lowercased(step.action)) &&
               containsAny(text::lowercased(step.output),
                           {"no matching files found", "no images found", "(empty)", "未找到图片", "没有图片"});
    });
}

bool hasImageStepIssue(const std::vector<std::string>& issues, bool isEnglish) {
    return std::any_of(issues.begin(), issues.end(), [&](const std::string& issue) {
        const std::string lower = text::lowercased(issue);
        if (containsAny(lower, {"missing required image analysis", "missing image organization steps"})) return true;
        return !isEnglish && containsAny(issue, {"缺少图片分析", "缺少图片整理", "缺少图片整理步骤"});
    });
}

std::string appendChecksNote(std::string_view message, const std::optional<std::string>& checks, bool isEnglish) {
    if (!checks || text::trimmed(*checks).empty()) return std::string(message);
    const std::string block = localized(isEnglish, "Checks", "检查") + ":\n" + *checks;
    if (text::trimmed(message).empty()) return block;
    return std::string(message) + "\n\n" + block;
}

}  // namespace corvanta::cowork
