#include "Notch/NotchAssistantViewRules.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "Foundation/Text.h"
#include "Localization/UIText.h"

namespace corvanta {

namespace {

std::string pick(bool isEnglish, std::string_view english, std::string_view chinese) {
    return std::string(isEnglish ? english : chinese);
}

struct SymbolRow {
    std::vector<std::string_view> actions;
    std::string_view symbol;
};

const std::vector<SymbolRow>& symbolTable() {
    static const std::vector<SymbolRow> table = {
        {{"web_search", "search"}, "globe"},
        {{"fetch_webpage", "fetch_webpage_content", "fetch"}, "safari"},
        {{"read_file", "read", "cat"}, "doc.text"},
        {{"write_file", "edit_file", "write", "append_file", "append"}, "square.and.pencil"},
        {{"move_file", "move", "mv", "rename", "copy_file", "copy", "cp"}, "arrow.left.arrow.right"},
        {{"move_files", "copy_files", "move_images", "copy_images"}, "folder"},
        {{"workspace_search", "semantic_search"}, "magnifyingglass.circle"},
        {{"mkdir", "make_dir", "make_directory", "create_directory"}, "folder.badge.plus"},
        {{"touch", "touch_file", "create_file"}, "doc.badge.plus"},
        {{"delete_file", "delete", "remove", "rm"}, "trash"},
        {{"list_files", "ls", "grep_search", "grep", "search_files"}, "magnifyingglass"},
        {{"run_terminal_cmd", "terminal", "shell", "run"}, "terminal"},
        {{"auto_write"}, "square.and.pencil"},
        {{"self_check"}, "checkmark.shield"},
        {{"auto_fix"}, "wrench.and.screwdriver"},
        {{"office_template"}, "doc.append"},
        {{"search_img", "image_search"}, "photo.on.rectangle"},
        {{"read_img", "analyze_image", "vision_analyze", "describe_image", "inspect_image"}, "eye"},
        {{"generate_image", "create_image", "image_generate", "gen_image"}, "photo.badge.plus"},
        {{"merge_file", "merge_files"}, "square.stack.3d.down.forward"},
        {{"convert_docs_to_markdown", "convert_doc_to_markdown", "export_text", "export_doc", "export_docs",
          "export_document", "convert_markdown_to_docs", "convert_text_to_doc"},
         "doc.richtext"},
        {{"compress_history", "summarize_history"}, "bolt.horizontal.circle"},
        {{"talk_to_user", "ask_user", "ask"}, "person.fill.questionmark"},
        {{"custom_command", "custom"}, "gearshape"},
        {{"convert_excel_to_csv", "xlsx_to_csv", "excel_to_csv"}, "tablecells"},
        {{"pwd", "workspace"}, "terminal"},
    };
    return table;
}

}  // namespace

std::string notchConversationTitle(const NotchAssistantConversation& conversation, bool isEnglish) {
    std::string title = text::trimmed(conversation.title);
    return title.empty() ? pick(isEnglish, "New Chat", "新对话") : title;
}

std::string notchHeaderTitle(const NotchAssistantConversation* active, bool isEnglish) {
    if (active == nullptr) return pick(isEnglish, "AI Chat", "AI 对话");
    return notchConversationTitle(*active, isEnglish);
}

std::string notchConversationPreview(const NotchAssistantConversation& conversation, bool isEnglish) {
    if (!conversation.messages.empty()) {
        const std::string last = text::trimmed(conversation.messages.back().displayText);
        if (!last.empty()) return text::graphemePrefix(last, 40);
    }
    return pick(isEnglish, "No messages yet", "暂无消息");
}

std::string notchChatsTitle(AppLanguage language) {
    if (language == AppLanguage::zh) return "对话历史";
    if (language == AppLanguage::zhHant) return text::toTraditionalChinese("对话历史");
    return uitext::localizedText("Chats", language).value_or("Chats");
}

std::string notchChatsCount(std::size_t count, bool isEnglish) {
    return std::to_string(count) + pick(isEnglish, " chats", " 条对话");
}

bool notchIsSendDisabled(bool isProcessing, std::string_view inputText, bool hasPendingImage) {
    if (isProcessing) return true;
    if (!text::trimmed(inputText).empty()) return false;
    return !hasPendingImage;
}

void notchToggleVodiro(NotchAssistantModel& model) {
    if (!model.coworkEnabled.value()) {
        model.webSearchEnabled.set(false);
        model.notesEnabled.set(false);
    }
    model.coworkEnabled.set(!model.coworkEnabled.value());
}

void notchToggleOption(NotchAssistantModel& model, NotchOption option) {
    Published<bool>& flag = option == NotchOption::webSearch ? model.webSearchEnabled : model.notesEnabled;
    if (!flag.value()) model.coworkEnabled.set(false);
    flag.set(!flag.value());
}

bool notchShowsCopyButton(const NotchAssistantMessage& message) {
    return message.role == NotchAssistantRole::assistant && !text::trimmed(message.displayText).empty();
}

std::string notchCopiedText(const NotchAssistantMessage& message) {
    return message.coworkSummary ? message.contextText : message.displayText;
}

std::string notchTypingStatus(bool isCoworking, bool isEnglish, AppLanguage language) {
    if (!isCoworking) return pick(isEnglish, "Typing", "正在输入");
    return uitext::resolve("Shadowing", "剪影处理中", "シャドウ処理中", "섀도우 처리 중", "Procesando Sombra", language);
}

std::vector<std::string> notchStatPillTitles(std::size_t steps, std::size_t files, std::optional<double> seconds,
                                             bool isEnglish) {
    std::vector<std::string> titles;
    if (steps >= 1) titles.push_back(pick(isEnglish, "Steps", "步骤") + " " + std::to_string(steps));
    if (files >= 1) titles.push_back(pick(isEnglish, "Files", "文件") + " " + std::to_string(files));
    if (seconds) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1fs", *seconds);
        titles.emplace_back(buffer);
    }
    return titles;
}

std::string notchStepSymbol(std::string_view action) {
    const std::string lower = text::lowercased(action);
    for (const auto& row : symbolTable()) {
        for (auto name : row.actions) {
            if (lower == name) return std::string(row.symbol);
        }
    }
    return "bolt.circle";
}

std::string notchStepTitle(std::string_view action) {
    const std::string spaced = text::replacingAll(std::string(action), "_", " ");
    std::string out;
    bool wordStart = true;
    text::forEachCodePoint(spaced, [&](std::int32_t, std::size_t start, std::size_t end) {
        const std::string_view piece = std::string_view(spaced).substr(start, end - start);
        const bool space = piece == " ";
        out += space ? std::string(piece) : (wordStart ? text::uppercased(piece) : text::lowercased(piece));
        wordStart = space;
    });
    return out;
}

bool notchStepFailed(std::string_view output) { return text::lowercased(output).find("error") != std::string::npos; }

std::optional<std::string> notchReportPath(const std::optional<std::string>& outputDirectory) {
    if (!outputDirectory || text::trimmed(*outputDirectory).empty()) return std::nullopt;
    const std::filesystem::path report = std::filesystem::path(*outputDirectory) / "cowork_report.html";
    std::error_code error;
    if (!std::filesystem::exists(report, error)) return std::nullopt;
    return report.string();
}

}  // namespace corvanta
