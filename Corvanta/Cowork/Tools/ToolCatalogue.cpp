#include "Cowork/Tools/ToolCatalogue.h"

#include "Foundation/Text.h"
#include "Storage/AppSettings.h"

#include <array>
#include <set>

namespace corvanta::cowork {
namespace {

using ActionSet = std::set<std::string, std::less<>>;

struct ActionGroup {
    ActionSet actions;
    bool ToolSwitches::*gate;
};

// The switched groups in the order an action is tested against them. Built once (thread-safe
// static initialisation) and never changed.
const std::array<ActionGroup, 10>& switchedGroups() {
    static const std::array<ActionGroup, 10> groups = {{
        {{"web_search", "search", "fetch_webpage", "fetch_webpage_content", "fetch"}, &ToolSwitches::webSearch},
        {{"read_file", "read", "cat", "list_files", "ls", "grep_search", "grep", "search_files", "workspace_search",
          "semantic_search"},
         &ToolSwitches::fileRead},
        {{"write_file", "edit_file", "write", "edit", "append_file", "append", "mkdir", "make_dir", "make_directory",
          "create_directory", "touch", "touch_file", "create_file", "merge_file", "merge_files", "compress_history",
          "summarize_history"},
         &ToolSwitches::fileWrite},
        {{"move_file", "move", "mv", "rename", "copy_file", "copy", "cp", "move_files", "move_batch", "copy_files",
          "copy_batch", "move_images", "move_photos", "move_pictures", "copy_images", "copy_photos", "copy_pictures",
          "delete_file", "delete", "remove", "rm"},
         &ToolSwitches::fileOrganize},
        {{"analyze_image", "vision_analyze", "describe_image", "inspect_image", "read_img"}, &ToolSwitches::imageAnalysis},
        {{"edit_image", "edit_photo", "edit_picture", "image_edit", "edit_images", "edit_photos", "edit_pictures",
          "batch_edit_images", "generate_image", "create_image", "image_generate", "gen_image"},
         &ToolSwitches::imageEdit},
        {{"search_img", "search_image", "search_images"}, &ToolSwitches::imageSearch},
        {{"convert_excel_to_csv", "xlsx_to_csv", "excel_to_csv", "convert_docs_to_markdown", "convert_doc_to_markdown",
          "export_text", "export_doc", "export_docs", "export_document", "convert_markdown_to_docs",
          "convert_text_to_doc"},
         &ToolSwitches::conversions},
        {{"run_terminal_cmd", "terminal", "shell", "run", "custom_command", "custom"}, &ToolSwitches::terminal},
        {{"list_backups", "list_backup", "backups", "restore_backup", "restore_workspace", "restore"},
         &ToolSwitches::backups},
    }};
    return groups;
}

const ActionSet& alwaysAllowedActions() {
    static const ActionSet actions = {"talk_to_user", "ask_user", "ask", "pwd", "workspace"};
    return actions;
}

struct DescriptionGroup {
    bool ToolSwitches::*gate;
    std::vector<std::string_view> lines;
};

// The description lines in prompt order (backups come before conversions here).
const std::vector<DescriptionGroup>& descriptionGroups() {
    static const std::vector<DescriptionGroup> groups = {
        {&ToolSwitches::webSearch,
         {R"(- web_search: {"query":"...","top_k":5})", R"(- fetch_webpage: {"url":"https://..."})",
          R"(- fetch_webpage_content: {"url":"https://..."})"}},
        {&ToolSwitches::fileRead,
         {R"(- read_file: {"path":"relative/or/absolute"} (aliases: target_file; optional line range: start_line, end_line))",
          R"(- list_files: {"path":"relative/or/absolute"} (path optional))",
          R"(- grep_search: {"query":"...","path":"relative/or/absolute","case_sensitive":false,"file_pattern":"*.md"})",
          R"(- workspace_search: {"query":"...","path":"relative/or/absolute","file_pattern":"*.swift"})"}},
        {&ToolSwitches::fileWrite,
         {R"(- write_file: {"path":"relative/or/absolute","content":"..."})",
          R"(- edit_file: {"path":"relative/or/absolute","content":"...","edit_mode":"full_replace|append|lines_replace","old_code":"..."} (aliases: target_file/code_edit))",
          R"(- append_file: {"path":"relative/or/absolute","content":"..."})",
          R"(- mkdir: {"path":"relative/or/absolute"})", R"(- touch_file: {"path":"relative/or/absolute"})",
          R"(- merge_file: {"paths":["a.md","b.md"],"output":"merged.md","separator":"---"})",
          R"(- compress_history: {"text":"...","output":"summary.txt"})"}},
        {&ToolSwitches::fileOrganize,
         {R"(- move_file: {"from":"relative/or/absolute","to":"relative/or/absolute"})",
          R"(- copy_file: {"from":"relative/or/absolute","to":"relative/or/absolute"})",
          R"(- move_files: {"from":"relative/or/absolute","to":"relative/or/absolute","extensions":["png","jpg"],"pattern":"*.png","recursive":false})",
          R"(- copy_files: {"from":"relative/or/absolute","to":"relative/or/absolute","extensions":["png","jpg"],"pattern":"*.png","recursive":false})",
          R"(- move_images: {"from":"relative/or/absolute","to":"relative/or/absolute","recursive":false})",
          R"(- copy_images: {"from":"relative/or/absolute","to":"relative/or/absolute","recursive":false})",
          R"(- delete_file: {"path":"relative/or/absolute"} (moves item into .cowork_trash in workspace))"}},
        {&ToolSwitches::imageAnalysis,
         {R"(- analyze_image: {"path":"relative/or/absolute","question":"..."} (question optional))",
          R"(- read_img: {"path":"relative/or/absolute","question":"..."} (alias of analyze_image))"}},
        {&ToolSwitches::imageEdit,
         {R"(- generate_image: {"prompt":"...","output_path":"relative/or/absolute","output_dir":"relative/or/absolute","width":1024,"height":1024})",
          R"(- edit_image: {"path":"relative/or/absolute","prompt":"...","output_path":"relative/or/absolute","replace":true})",
          R"(- edit_images: {"path":"relative/or/absolute","prompt":"...","output_dir":"relative/or/absolute","replace":true,"recursive":false,"concurrency":4,"max_images":0})"}},
        {&ToolSwitches::imageSearch,
         {R"(- search_img: {"query":"...","top_k":6,"output_dir":"relative/or/absolute"})"}},
        {&ToolSwitches::backups,
         {R"(- list_backups: {} (list workspace backups))",
          R"(- restore_backup: {"path":"relative/or/absolute","index":1,"latest":true,"overwrite":true})"}},
        {&ToolSwitches::conversions,
         {R"(- convert_excel_to_csv: {"path":"relative/or/absolute","output_dir":"relative/or/absolute"})",
          R"(- convert_docs_to_markdown: {"path":"relative/or/absolute","output_dir":"relative/or/absolute"})",
          R"(- export_text: {"path":"relative/or/absolute","format":"docx|pptx|pdf|html|rtf","output_dir":"relative/or/absolute","output_path":"relative/or/absolute"})"}},
        {&ToolSwitches::terminal,
         {R"(- run_terminal_cmd: {"command":"...","timeout":30})", R"(- custom_command: {"command":"..."})"}},
    };
    return groups;
}

}  // namespace

ToolSwitches shadowToolSwitches(const AppSettings& settings, bool webSearchEnabled) {
    ToolSwitches switches;
    switches.fileRead = settings.shadowEnableFileRead;
    switches.fileWrite = settings.shadowEnableFileWrite;
    switches.fileOrganize = settings.shadowEnableFileOrganize;
    switches.imageAnalysis = settings.shadowEnableImageAnalysis;
    switches.imageEdit = settings.shadowEnableImageEdit;
    switches.imageSearch = settings.shadowEnableImageSearch;
    switches.webSearch = settings.shadowEnableWebSearch && webSearchEnabled;
    switches.conversions = settings.shadowEnableConversions;
    switches.terminal = settings.shadowEnableTerminal;
    switches.backups = settings.shadowEnableBackups;
    return switches;
}

bool isActionAllowed(std::string_view action, const ToolSwitches& switches) {
    const std::string name = text::lowercased(action);
    if (alwaysAllowedActions().contains(name)) return true;
    for (const ActionGroup& group : switchedGroups()) {
        if (group.actions.contains(name)) return switches.*group.gate;
    }
    return true;
}

std::vector<std::string> toolDescriptionLines(const ToolSwitches& switches) {
    std::vector<std::string> lines;
    for (const DescriptionGroup& group : descriptionGroups()) {
        if (!(switches.*group.gate)) continue;
        lines.insert(lines.end(), group.lines.begin(), group.lines.end());
    }
    lines.emplace_back(R"(- talk_to_user: {"question":"..."})");
    return lines;
}

}  // namespace corvanta::cowork
