#include "Cowork/RunTimeline.h"

#include "Cowork/AgentText.h"
#include "Cowork/CoworkShared.h"
#include "Cowork/ReportMarkup.h"
#include "Foundation/Json.h"
#include "Foundation/Regex.h"
#include "Foundation/Text.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace corvanta::cowork {

namespace {

constexpr std::size_t kArgumentsPreviewChars = 1200;

struct ActionTitleRow {
    std::string_view kind;
    std::string_view english;
    std::string_view chinese;
    std::vector<std::string_view> actions;
};

const std::vector<ActionTitleRow>& actionTitleRows() {
    static const std::vector<ActionTitleRow> rows = {
        {"backup", "Backup workspace", "备份工作区", {"backup_workspace"}},
        {"template", "Office template", "办公模板", {"office_template"}},
        {"list", "List files", "列出文件", {"list_files", "ls"}},
        {"backup", "List backups", "列出备份", {"list_backups", "list_backup", "backups"}},
        {"read", "Read files", "读取文件", {"read_file", "read", "cat"}},
        {"search", "Search files", "搜索文件", {"grep_search", "search_files"}},
        {"search", "Search workspace", "搜索工作区", {"workspace_search", "semantic_search"}},
        {"web_search", "Web search", "网页搜索", {"web_search", "search"}},
        {"analyze", "Analyze images", "分析图片",
         {"analyze_image", "vision_analyze", "describe_image", "inspect_image", "read_img"}},
        {"edit", "Edit images", "编辑图片",
         {"edit_image", "edit_photo", "edit_picture", "image_edit", "edit_images", "edit_photos", "edit_pictures",
          "batch_edit_images"}},
        {"generate", "Generate images", "生成图片", {"generate_image", "create_image", "image_generate", "gen_image"}},
        {"search", "Search images", "搜图", {"search_img", "image_search"}},
        {"restore", "Restore backup", "恢复备份", {"restore_backup", "restore_workspace", "restore"}},
        {"run", "Run commands", "运行命令", {"run_terminal_cmd", "terminal", "shell", "run"}},
        {"merge", "Merge files", "合并文件", {"merge_file", "merge_files"}},
        {"convert", "Convert files", "格式转换",
         {"convert_docs_to_markdown", "convert_doc_to_markdown", "export_text", "export_doc", "export_docs",
          "export_document", "convert_markdown_to_docs", "convert_text_to_doc", "convert_excel_to_csv", "xlsx_to_csv",
          "excel_to_csv"}},
        {"summary", "Compress history", "压缩历史", {"compress_history", "summarize_history"}},
        {"check", "Self check", "自检", {"self_check"}},
        {"fix", "Auto fix", "自动纠错", {"auto_fix"}},
        {"ask", "Ask user", "询问用户", {"talk_to_user", "ask_user", "ask"}},
        {"mkdir", "Create folders", "创建文件夹", {"mkdir", "make_dir", "make_directory", "create_directory"}},
        {"move", "Move files", "移动文件",
         {"move_file", "move", "mv", "rename", "move_files", "move_batch", "move_images", "move_photos",
          "move_pictures"}},
        {"copy", "Copy files", "复制文件",
         {"copy_file", "copy", "cp", "copy_files", "copy_batch", "copy_images", "copy_photos", "copy_pictures"}},
        {"write", "Write files", "写入文件",
         {"write_file", "edit_file", "write", "append_file", "append", "touch", "touch_file", "create_file"}},
        {"delete", "Delete files", "删除文件", {"delete_file", "delete", "remove", "rm"}},
    };
    return rows;
}

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (value == name) return true;
    }
    return false;
}

enum class OutputRenderer { fileListing, transfer, lineBlocks, code };

OutputRenderer rendererFor(std::string_view loweredAction) {
    if (isOneOf(loweredAction, {"list_files", "ls"})) return OutputRenderer::fileListing;
    if (isOneOf(loweredAction, {"move_file", "move", "mv", "move_files", "move_batch", "move_images", "move_photos",
                                "move_pictures", "copy_file", "copy", "cp", "copy_files", "copy_batch", "copy_images",
                                "copy_photos", "copy_pictures"})) {
        return OutputRenderer::transfer;
    }
    if (isOneOf(loweredAction, {"analyze_image", "vision_analyze", "describe_image", "inspect_image", "read_img"})) {
        return OutputRenderer::lineBlocks;
    }
    return OutputRenderer::code;
}

std::string codeBlock(std::string_view text) {
    return "<pre class=\"code\">" + htmlEscaped(text) + "</pre>";
}

bool isLineBreak(std::int32_t codePoint) {
    return codePoint == '\n' || codePoint == '\r' || codePoint == 0x0B || codePoint == 0x0C || codePoint == 0x85 ||
           codePoint == 0x2028 || codePoint == 0x2029;
}

struct RoadmapGroup {
    std::string kind;
    std::string title;
    int count = 0;
    bool warn = false;
};

std::string timelineItem(const ToolStep& step, bool isEnglish) {
    const bool failed = isFailedToolOutput(step.output);
    return std::string("<li class=\"timeline-item") + (failed ? " error" : "") +
           "\">\n  <div class=\"timeline-dot\">" + std::to_string(step.index) +
           "</div>\n  <div class=\"timeline-card\">\n    <div class=\"timeline-header\">\n      <div "
           "class=\"timeline-title\">" +
           htmlEscaped(timelineTitle(step.action)) + "</div>\n      <div class=\"timeline-tag\">" +
           htmlEscaped(step.action) +
           "</div>\n    </div>\n    <div class=\"timeline-body\">\n      <div class=\"step-block\">\n        <div "
           "class=\"step-label\">" +
           htmlEscaped(isEnglish ? "Arguments" : "参数") + "</div>\n        " + argumentsHTML(step) +
           "\n      </div>\n      <div class=\"step-block\">\n        <div class=\"step-label\">" +
           htmlEscaped(isEnglish ? "Output" : "输出") + "</div>\n        " + outputHTML(step, isEnglish) +
           "\n      </div>\n    </div>\n  </div>\n</li>";
}

std::string roadmapItem(const RoadmapGroup& group, std::size_t position, bool isEnglish) {
    const std::string countText = std::to_string(group.count) + (isEnglish ? " step(s)" : " 步");
    const std::string status = group.warn ? (isEnglish ? "Needs attention" : "需处理") : (isEnglish ? "Done" : "完成");
    return std::string("<li class=\"roadmap-item") + (group.warn ? " warn" : "") +
           "\">\n  <div class=\"roadmap-index\">" + std::to_string(position + 1) +
           "</div>\n  <div class=\"roadmap-content\">\n    <div class=\"roadmap-title\">" + htmlEscaped(group.title) +
           "</div>\n    <div class=\"roadmap-meta\">" + htmlEscaped(countText) + " · " + htmlEscaped(status) +
           "</div>\n  </div>\n</li>";
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += separator;
        result += parts[i];
    }
    return result;
}

}  // namespace

std::optional<ActionTitle> actionDisplayTitle(std::string_view action, bool isEnglish) {
    const std::string lowered = text::lowercased(action);
    for (const ActionTitleRow& row : actionTitleRows()) {
        for (const std::string_view alias : row.actions) {
            if (lowered == alias) {
                return ActionTitle{std::string(row.kind), std::string(isEnglish ? row.english : row.chinese)};
            }
        }
    }
    return std::nullopt;
}

std::string roadmapHTML(const std::vector<ToolStep>& steps, bool isEnglish) {
    std::vector<RoadmapGroup> groups;
    for (const ToolStep& step : steps) {
        const auto title = actionDisplayTitle(step.action, isEnglish);
        if (!title) continue;
        const bool failed = isFailedToolOutput(step.output);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const RoadmapGroup& existing) { return existing.kind == title->kind; });
        if (group == groups.end()) {
            groups.push_back(RoadmapGroup{title->kind, title->title, 1, failed});
        } else {
            ++group->count;
            group->warn = group->warn || failed;
        }
    }
    if (groups.empty()) return {};
    std::vector<std::string> items;
    for (std::size_t i = 0; i < groups.size(); ++i) items.push_back(roadmapItem(groups[i], i, isEnglish));
    return "<ol class=\"roadmap\">\n  " + joined(items, "\n") + "\n</ol>";
}

std::string timelineHTML(const std::vector<ToolStep>& steps, bool isEnglish) {
    std::vector<std::string> items;
    items.reserve(steps.size());
    for (const ToolStep& step : steps) items.push_back(timelineItem(step, isEnglish));
    return "<ol class=\"timeline\">\n  " + joined(items, "\n") + "\n</ol>";
}

std::string timelineTitle(std::string_view action) {
    std::string title;
    bool wordStart = true;
    text::forEachCodePoint(action, [&](std::int32_t codePoint, std::size_t start, std::size_t end) {
        const std::string_view piece = action.substr(start, end - start);
        if (codePoint == '_' || codePoint == ' ') {
            title += ' ';
            wordStart = true;
            return;
        }
        title += wordStart ? text::uppercased(piece) : text::lowercased(piece);
        wordStart = false;
    });
    return title;
}

std::optional<std::string> prettyPrintedArguments(std::string_view arguments) {
    const std::string trimmed = text::trimmed(arguments);
    if (trimmed.empty() || (trimmed.front() != '{' && trimmed.front() != '[')) return std::nullopt;
    const auto parsed = parseJson(trimmed);
    if (!parsed) return std::nullopt;
    return dumpPretty(*parsed);
}

std::string argumentsHTML(const ToolStep& step) {
    const std::string text = prettyPrintedArguments(step.arguments).value_or(step.arguments);
    return codeBlock(truncatedText(text, kArgumentsPreviewChars));
}

std::string outputHTML(const ToolStep& step, bool isEnglish) {
    const std::string text = truncatedText(step.output, kMaxToolOutputChars);
    switch (rendererFor(text::lowercased(step.action))) {
        case OutputRenderer::fileListing: return fileListingHTML(text, isEnglish);
        case OutputRenderer::transfer: return transferOutputHTML(text);
        case OutputRenderer::lineBlocks: return lineBlocksHTML(text);
        case OutputRenderer::code: break;
    }
    return codeBlock(text);
}

std::vector<std::string> nonEmptyLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pieceStart = 0;
    const auto takePiece = [&](std::size_t end) {
        std::string line = text::trimmed(text.substr(pieceStart, end - pieceStart));
        if (!line.empty()) lines.push_back(std::move(line));
    };
    text::forEachCodePoint(text, [&](std::int32_t codePoint, std::size_t start, std::size_t end) {
        if (!isLineBreak(codePoint)) return;
        takePiece(start);
        pieceStart = end;
    });
    takePiece(text.size());
    return lines;
}

std::string fileListingHTML(std::string_view text, bool isEnglish) {
    const std::string trimmed = text::trimmed(text);
    if (trimmed.empty() || trimmed == "(empty)") {
        return "<p class=\"empty\">" + htmlEscaped(isEnglish ? "Empty" : "空") + "</p>";
    }
    const bool reportsError = text::lowercased(trimmed).find("error") != std::string::npos ||
                              trimmed.find("错误") != std::string::npos;
    const std::vector<std::string> lines = nonEmptyLines(trimmed);
    if (reportsError || lines.empty()) return codeBlock(trimmed);
    return listHTML(lines, "file-list compact");
}

std::string lineBlocksHTML(std::string_view text) {
    static const std::optional<text::Regex> numbered = text::Regex::tryCompile(R"(^\d+[\.)]\s+)");
    const std::vector<std::string> lines = nonEmptyLines(text);
    std::string blocks;
    std::vector<std::string> pending;
    const auto flush = [&] {
        blocks += listHTML(pending, "text-list");
        pending.clear();
    };
    for (const std::string& line : lines) {
        if (line.starts_with("- ") || line.starts_with("• ") || line.starts_with("* ")) {
            // The bullet is one character and a space; "•" takes three bytes.
            const std::size_t bulletBytes = line.starts_with("• ") ? 4 : 2;
            pending.push_back(text::trimmed(std::string_view(line).substr(bulletBytes)));
            continue;
        }
        std::optional<text::RegexMatch> match;
        try {
            if (numbered) match = numbered->firstMatch(line);
        } catch (const text::RegexError&) {
            match.reset();
        }
        if (match) {
            const std::size_t prefixBytes = text::byteOffset(line, match->range.end());
            pending.push_back(line.substr(prefixBytes));
            continue;
        }
        flush();
        blocks += "<p class=\"line\">" + htmlEscaped(line) + "</p>";
    }
    flush();
    return blocks.empty() ? codeBlock(text) : blocks;
}

std::string transferOutputHTML(std::string_view text) {
    std::string_view marker;
    if (text.find("Files:") != std::string_view::npos) {
        marker = "Files:";
    } else if (text.find("文件:") != std::string_view::npos) {
        marker = "文件:";
    } else {
        return lineBlocksHTML(text);
    }
    const std::size_t first = text.find(marker);
    const std::string_view head = text.substr(0, first);
    // The pieces after the first marker, joined again with the marker, are the rest of the text.
    const std::string_view tail = text.substr(first + marker.size());
    return lineBlocksHTML(head) + listHTML(nonEmptyLines(tail), "file-list compact");
}

std::string listHTML(const std::vector<std::string>& items, std::string_view className) {
    if (items.empty()) return {};
    std::vector<std::string> entries;
    entries.reserve(items.size());
    for (const std::string& item : items) entries.push_back("<li>" + htmlEscaped(item) + "</li>");
    return "<ul class=\"" + std::string(className) + "\">\n" + joined(entries, "\n") + "\n</ul>";
}

}  // namespace corvanta::cowork
