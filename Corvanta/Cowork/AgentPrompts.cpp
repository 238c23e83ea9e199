#include "Cowork/AgentPrompts.h"

#include "Cowork/AgentText.h"
#include "Cowork/CoworkTools.h"
#include "Foundation/Text.h"
#include "Providers/ModelReplyJSON.h"

#include <algorithm>

namespace corvanta::cowork {

namespace {

using Names = std::set<std::string, std::less<>>;

const Names& fileChangingActions() {
    static const Names names = {
        "write_file",      "edit_file",       "write",          "append_file",       "append",
        "move_file",       "move",            "mv",             "rename",            "copy_file",
        "copy",            "cp",              "move_files",     "move_batch",        "copy_files",
        "copy_batch",      "move_images",     "move_photos",    "move_pictures",     "copy_images",
        "copy_photos",     "copy_pictures",   "edit_image",     "edit_photo",        "edit_picture",
        "image_edit",      "edit_images",     "edit_photos",    "edit_pictures",     "batch_edit_images",
        "generate_image",  "create_image",    "image_generate", "gen_image",         "restore_backup",
        "restore_workspace", "restore",       "delete_file",    "delete",            "remove",
        "rm",              "touch",           "touch_file",     "create_file",       "convert_excel_to_csv",
        "xlsx_to_csv",     "excel_to_csv",    "convert_docs_to_markdown", "convert_doc_to_markdown",
        "export_text",     "export_doc",      "export_docs",    "export_document",   "convert_markdown_to_docs",
        "convert_text_to_doc", "merge_file",  "merge_files",    "run_terminal_cmd",  "custom_command",
        "office_template", "auto_write",      "auto_fix",       "auto_organize_images"};
    return names;
}

const Names& moveOrCopyActions() {
    static const Names names = {"move_file",   "move",          "mv",          "rename",        "copy_file",
                                "copy",        "cp",            "move_files",  "move_batch",    "copy_files",
                                "copy_batch",  "move_images",   "move_photos", "move_pictures", "copy_images",
                                "copy_photos", "copy_pictures", "auto_organize_images"};
    return names;
}

const std::vector<std::string> kRules = {
    "- One tool call per response.",
    "- Use file paths inside the workspace directory.",
    "- Do not use rm in terminal commands; use delete_file which moves items to .cowork_trash.",
    "- If you create files, mention them in the final response.",
    "- If asked to move/copy multiple files, use move_files/copy_files or move_images/copy_images.",
    "- Do not stop after creating a directory if the task requires moving or copying files.",
    "- Use convert_excel_to_csv when asked to convert .xlsx files to CSV.",
    "- Do not repeat a tool call if the previous step already succeeded unless the task changed.",
    "- If a requested operation is unsupported, say so clearly in the final response.",
    "- If a tool is not listed above, it is unavailable. Explain this in the final response if needed.",
    "- If the user requests file operations (organize/edit/add/move/convert), you must execute the tools before "
    "responding with final.",
    "- Do not respond with \"I will\" or \"Next\" without completing the work.",
    "- Be concise and avoid speculation.",
    "- There is no step limit. Keep using tools until the task is completed.",
    "- If a tool call fails, recover and continue instead of ending early.",
    "- If a file path fails, use list_files or grep_search to locate the correct path before retrying.",
    "- If asked to select, rank, or compare images, you must use analyze_image on each candidate (or a short list) "
    "before choosing.",
    "- If asked to classify, organize, tag, or group images by visual content, you must use analyze_image on each "
    "relevant image (or a representative sample for large sets) before deciding. Do not rely on filenames or "
    "metadata alone.",
    "- If analyze_image returns an error or refusal for a file (unsupported format, unreadable, etc.), skip that "
    "file and continue. Do not retry the same file.",
    "- A backup folder is created at `.cowork/backup/` before work begins. Ignore it unless the user explicitly asks.",
    "- If asked to show or pick an image, include image_path in the final response.",
    "- For complex tasks, create or update plan.md in the workspace before executing, and keep it in sync with "
    "progress.",
};

std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += separator;
        text += lines[i];
    }
    return text;
}

// The value of the first of `keys` present in the object, or null when none is.
const nlohmann::json* firstPresent(const nlohmann::json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const auto found = object.find(key);
        if (found != object.end()) return &*found;
    }
    return nullptr;
}

nlohmann::json readArguments(const nlohmann::json& object) {
    static constexpr std::initializer_list<const char*> keys = {"arguments", "params", "parameters"};
    for (const char* key : keys) {
        const auto found = object.find(key);
        if (found != object.end() && found->is_object()) return *found;
    }
    if (const auto text = trimmedStringValue(firstPresent(object, keys))) {
        if (auto parsed = parseJSONObject(*text)) return std::move(*parsed);
    }
    return nlohmann::json::object();
}

std::optional<ToolCall> toolCallFromObject(const nlohmann::json& object) {
    std::optional<std::string> action =
        trimmedStringValue(firstPresent(object, {"action", "tool", "tool_name", "toolName"}));
    if (!action) {
        if (!object.contains("final")) return std::nullopt;
        action = "final";
    }
    ToolCall call;
    call.action = std::move(*action);
    call.arguments = readArguments(object);
    for (const char* key : {"final", "message", "response"}) {
        const auto found = object.find(key);
        if (found == object.end()) continue;
        if (auto text = trimmedStringValue(&*found)) {
            call.final = std::move(text);
            break;
        }
    }
    call.imagePath =
        trimmedStringValue(firstPresent(object, {"image_path", "imagePath", "selected_image", "selectedImage", "image"}));
    return call;
}

bool isInsideCoworkFolder(const std::filesystem::path& path) {
    return std::any_of(path.begin(), path.end(), [](const std::filesystem::path& part) {
        return part == std::filesystem::path(std::string(kCoworkFolderName));
    });
}

}  // namespace

bool isFileChangingAction(std::string_view lowercasedAction) {
    return fileChangingActions().contains(lowercasedAction);
}

std::string buildSystemPrompt(const CoworkTools& tools, bool replyInEnglish, const ToolSwitches& switches) {
    std::vector<std::string> rules = kRules;
    rules.push_back(switches.webSearch ? "- Web search is available via web_search when needed."
                                       : "- Web search is disabled. Do not call web_search.");
    rules.push_back(replyInEnglish ? "- Respond in English." : "- Respond in the user's language.");
    if (switches.webSearch) {
        rules.push_back("- If web search is enabled, use web_search at least once unless the task is strictly local "
                        "file work.");
    }
    if (switches.imageEdit) {
        rules.push_back("- Use generate_image to create a new image in the workspace.");
        rules.push_back("- Use edit_image to modify an existing image. If output_path is omitted, replace the "
                        "original image.");
        rules.push_back("- If the same edit must be applied to many images, prefer edit_images with a folder path.");
    }
    if (switches.conversions) {
        rules.push_back("- Use export_text to export Markdown/txt to docx/pptx/pdf when needed.");
        rules.push_back("- For Word/Pages/PDF/PPT edits, convert to Markdown, update content, then export with "
                        "export_text.");
    }
    if (switches.backups) {
        rules.push_back("- Use list_backups/restore_backup only when the user explicitly asks to restore from backups.");
    }
    const std::vector<std::string> lines = {
        "You are Vodiro, an office task agent that can use tools to read/write files and gather information.",
        "Always respond with a single JSON object. No markdown. No extra text.",
        "",
        "Response format:",
        R"({"action":"tool_name","arguments":{...}})",
        "or",
        R"({"action":"final","final":"...","image_path":"relative/or/absolute"})",
        "",
        "Tools:",
        joined(tools.toolDescriptionLines(switches), "\n"),
        "",
        "Rules:",
        joined(rules, "\n"),
    };
    return joined(lines, "\n");
}

std::string buildUserPrompt(const UserPromptInput& input) {
    std::vector<std::string> sections;
    sections.push_back("Task:\n" + std::string(input.workingPrompt));
    sections.push_back(input.webSearchEnabled ? "Web search enabled." : "Web search disabled.");
    sections.push_back(input.replyInEnglish ? "Reply in English." : "Reply in the user's language.");
    sections.push_back("Workspace:\n" + input.workspace.string());
    std::vector<std::string> attachmentPaths;
    for (const auto& file : input.attachments) attachmentPaths.push_back(file.string());
    sections.push_back("Attachments:\n" + (attachmentPaths.empty() ? std::string("None") : joined(attachmentPaths, "\n")));
    if (!input.steps.empty()) sections.push_back("Tool history:\n" + recentStepsPromptText(input.steps));
    if (input.imageStatus && !input.imageStatus->empty()) sections.push_back(*input.imageStatus);
    sections.push_back("Return JSON only.");
    return joined(sections, "\n\n");
}

std::optional<ToolCall> parseToolCall(std::string_view reply) {
    std::vector<std::string> candidates = {std::string(reply)};
    if (auto fenced = extractCodeFence(reply)) candidates.push_back(std::move(*fenced));
    if (auto span = extractJSONSpan(reply)) candidates.push_back(std::move(*span));
    for (const std::string& candidate : candidates) {
        const auto object = parseJSONObject(candidate);
        if (!object) continue;
        if (auto call = toolCallFromObject(*object)) return call;
    }
    return std::nullopt;
}

std::string stepsSummaryText(std::string_view answer, const std::vector<std::string>& recentFiles,
                             const std::filesystem::path& workspace, const std::vector<ToolStep>& steps) {
    std::string message = text::trimmed(answer);
    if (message.empty()) message = "No response.";
    if (!steps.empty()) {
        message += "\n\nSteps:\n" + stepListText(steps);
        if (steps.size() > kMaxStepsInMessage) {
            message += "\n\nSteps truncated (showing " + std::to_string(kMaxStepsInMessage) + " of " +
                       std::to_string(steps.size()) + ").";
        }
    }
    if (!recentFiles.empty()) {
        const std::size_t shown = std::min<std::size_t>(recentFiles.size(), 5);
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < shown; ++i) lines.push_back("- " + recentFiles[i]);
        message += "\n\nFiles:\n" + joined(lines, "\n") + "\n\nWorkspace: " + workspace.string();
    }
    return message;
}

std::string formattedPathList(const CoworkTools& tools, const std::set<std::string>& paths,
                              const std::filesystem::path& workspace, std::size_t limit) {
    if (paths.empty()) return {};
    std::vector<std::string> shown;
    for (const std::string& path : paths) {  // std::set keeps them in ascending order
        if (shown.size() == limit) break;
        const std::filesystem::path file = path.starts_with('/') ? std::filesystem::path(path) : workspace / path;
        shown.push_back(tools.workspaceRelativePath(file, workspace));
    }
    std::string list = joined(shown, ", ");
    if (paths.size() > limit) list += " +" + std::to_string(paths.size() - limit);
    return list;
}

std::optional<std::string> imageAnalysisStatusText(const CoworkTools& tools, const std::set<std::string>& analyzed,
                                                   const std::set<std::string>& failed,
                                                   const std::filesystem::path& workspace, bool replyInEnglish) {
    if (analyzed.empty() && failed.empty()) return std::nullopt;
    const std::string none = replyInEnglish ? "none" : "无";
    std::string analyzedList = formattedPathList(tools, analyzed, workspace, 8);
    std::string failedList = formattedPathList(tools, failed, workspace, 8);
    if (analyzedList.empty()) analyzedList = none;
    if (failedList.empty()) failedList = none;
    if (replyInEnglish) {
        return "Image analysis status:\nAnalyzed: " + analyzedList + "\nFailed/skip: " + failedList +
               "\nDo not re-analyze these images.";
    }
    return "图片分析状态:\n已分析: " + analyzedList + "\n失败/跳过: " + failedList + "\n不要重复分析这些图片。";
}

std::optional<std::filesystem::path> preferredOutputURL(const std::vector<std::string>& paths) {
    static const std::vector<std::string> preferredNames = {"output.md", "result.md",   "report.md",
                                                            "summary.md", "index.md",   "readme.md",
                                                            "output.html", "result.html", "index.html"};
    static const std::vector<std::string> textExtensions = {".md", ".html", ".htm", ".txt"};
    std::vector<std::filesystem::path> candidates;
    for (const std::string& path : paths) {
        const std::filesystem::path file(path);
        std::error_code error;
        if (isInsideCoworkFolder(file) || std::filesystem::is_directory(file, error)) continue;
        candidates.push_back(file);
    }
    for (const std::string& name : preferredNames) {
        for (const auto& file : candidates) {
            if (text::lowercased(file.string()).ends_with(name)) return file;
        }
    }
    for (const auto& file : candidates) {
        const std::string extension = text::lowercased(file.extension().string());
        if (std::find(textExtensions.begin(), textExtensions.end(), extension) != textExtensions.end()) return file;
    }
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
}

bool hasEffectiveFileAction(const std::vector<ToolStep>& steps) {
    return std::any_of(steps.begin(), steps.end(), [](const ToolStep& step) {
        return isFileChangingAction(text::lowercased(step.action)) && !isFailedToolOutput(step.output);
    });
}

bool hasEffectiveMoveOrCopy(const std::vector<ToolStep>& steps) {
    return std::any_of(steps.begin(), steps.end(), [](const ToolStep& step) {
        const std::string action = text::lowercased(step.action);
        if (isFailedToolOutput(step.output)) return false;
        if (moveOrCopyActions().contains(action)) return true;
        return (action == "run_terminal_cmd" || action == "custom_command") && commandMovesImages(step.arguments);
    });
}

}  // namespace corvanta::cowork
