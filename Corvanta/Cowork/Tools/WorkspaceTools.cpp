#include "Cowork/Tools/WorkspaceTools.h"

#include "Cowork/Tools/Backups.h"
#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/FileTools.h"
#include "Cowork/Tools/MoveCopyTools.h"
#include "Cowork/Tools/SearchTools.h"
#include "Cowork/Tools/ToolCatalogue.h"
#include "Cowork/Tools/Trash.h"
#include "Cowork/Tools/WorkspaceAccessResolver.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/ImageSniffer.h"
#include "Foundation/Text.h"

#include <functional>
#include <sys/stat.h>
#include <unordered_map>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxSearchSnippetChars = 400;

using Tool = std::function<ToolResult(const ToolArgs&, const fs::path&)>;

ToolResult askUser(const ToolArgs& arguments) {
    if (const auto question = firstStringArgument(arguments, {"question", "prompt", "message"})) {
        return ToolResult{"User input requested: " + *question, {}};
    }
    return ToolResult{"User input requested.", {}};
}

ToolResult notAvailableYet(std::string_view action) {
    return errorResult(std::string(action) + " is not available yet.");
}

// Every routed name and its tool, in the order of the routing table. The tools that this version
// does not have yet share one answer.
const std::unordered_map<std::string, Tool>& routingTable() {
    static const std::unordered_map<std::string, Tool> table = [] {
        std::unordered_map<std::string, Tool> routes;
        const auto route = [&](std::initializer_list<const char*> names, const Tool& tool) {
            for (const char* name : names) routes.emplace(name, tool);
        };
        const auto notYet = [&](std::initializer_list<const char*> names) {
            for (const char* name : names) {
                routes.emplace(name, [action = std::string(name)](const ToolArgs&, const fs::path&) {
                    return notAvailableYet(action);
                });
            }
        };
        notYet({"fetch_webpage", "fetch_webpage_content", "fetch"});
        route({"read_file", "read", "cat"}, readFileTool);
        notYet({"analyze_image", "vision_analyze", "describe_image", "inspect_image", "read_img"});
        notYet({"generate_image", "create_image", "image_generate", "gen_image"});
        notYet({"edit_image", "edit_photo", "edit_picture", "image_edit"});
        notYet({"edit_images", "edit_photos", "edit_pictures", "batch_edit_images"});
        notYet({"search_img", "image_search"});
        route({"write_file", "edit_file", "write"}, writeFileTool);
        route({"append_file", "append"}, appendFileTool);
        route({"move_files", "move_batch"},
              [](const ToolArgs& a, const fs::path& w) { return transferFilesTool(a, w, TransferKind::move); });
        route({"copy_files", "copy_batch"},
              [](const ToolArgs& a, const fs::path& w) { return transferFilesTool(a, w, TransferKind::copy); });
        route({"move_images", "move_photos", "move_pictures"},
              [](const ToolArgs& a, const fs::path& w) { return transferImagesTool(a, w, TransferKind::move); });
        route({"copy_images", "copy_photos", "copy_pictures"},
              [](const ToolArgs& a, const fs::path& w) { return transferImagesTool(a, w, TransferKind::copy); });
        route({"mkdir", "make_dir", "make_directory", "create_directory"}, makeDirectoryTool);
        route({"touch", "touch_file", "create_file"}, touchFileTool);
        route({"move_file", "move", "mv", "rename"},
              [](const ToolArgs& a, const fs::path& w) { return transferItemTool(a, w, TransferKind::move); });
        route({"copy_file", "copy", "cp"},
              [](const ToolArgs& a, const fs::path& w) { return transferItemTool(a, w, TransferKind::copy); });
        route({"delete_file", "delete", "remove", "rm"}, deleteFileTool);
        route({"list_files", "ls"}, listFilesTool);
        route({"list_backups", "list_backup", "backups"}, listBackupsTool);
        route({"restore_backup", "restore_workspace", "restore"}, restoreBackupTool);
        route({"pwd", "workspace"}, [](const ToolArgs&, const fs::path& w) { return ToolResult{w.string(), {}}; });
        route({"grep_search", "grep", "search_files"}, grepSearchTool);
        route({"workspace_search", "semantic_search"}, workspaceSearchTool);
        notYet({"convert_excel_to_csv", "xlsx_to_csv", "excel_to_csv"});
        notYet({"convert_docs_to_markdown", "convert_doc_to_markdown"});
        notYet({"export_text", "export_doc", "export_docs", "export_document", "convert_markdown_to_docs",
                "convert_text_to_doc"});
        route({"merge_file", "merge_files"}, mergeFilesTool);
        notYet({"run_terminal_cmd", "terminal", "shell", "run"});
        route({"talk_to_user", "ask_user", "ask"}, [](const ToolArgs& a, const fs::path&) { return askUser(a); });
        notYet({"compress_history", "summarize_history"});
        notYet({"custom_command", "custom"});
        return routes;
    }();
    return table;
}

}  // namespace

ToolResult dispatchTool(std::string_view action, const nlohmann::json& arguments, const fs::path& workspace,
                        bool webSearchEnabled) {
    if (action == "web_search" || action == "search") {
        if (!webSearchEnabled) return errorResult("web_search is disabled.");
        return notAvailableYet(action);
    }
    const auto& table = routingTable();
    const auto found = table.find(std::string(action));
    if (found == table.end()) throw CoworkError(CoworkError::Kind::unsupportedAction, std::string(action));
    static const nlohmann::json emptyArguments = nlohmann::json::object();
    return found->second(arguments.is_object() ? arguments : emptyArguments, workspace);
}

WorkspaceAccess WorkspaceTools::resolveWorkspaceAccess(const fs::path& runDirectory, StorageManager& storageManager) {
    return cowork::resolveWorkspaceAccess(runDirectory, storageManager, loop_);
}

ToolSwitches WorkspaceTools::shadowToolSwitches(const AppSettings& settings, bool webSearchEnabled) const {
    return cowork::shadowToolSwitches(settings, webSearchEnabled);
}

std::vector<std::string> WorkspaceTools::toolDescriptionLines(const ToolSwitches& switches) const {
    return cowork::toolDescriptionLines(switches);
}

bool WorkspaceTools::isActionAllowed(std::string_view action, const ToolSwitches& switches) const {
    return cowork::isActionAllowed(action, switches);
}

ToolResult WorkspaceTools::executeTool(std::string_view action, const nlohmann::json& arguments,
                                       const fs::path& workspace, bool webSearchEnabled, bool /*isEnglish*/,
                                       std::stop_token /*stop*/) {
    return dispatchTool(action, arguments, workspace, webSearchEnabled);
}

fs::path WorkspaceTools::resolvePathArgument(std::string_view argument, const fs::path& workspace) const {
    return cowork::resolvePathArgument(argument, workspace);
}

std::string WorkspaceTools::workspaceRelativePath(const fs::path& file, const fs::path& workspace) const {
    return cowork::workspaceRelativePath(file, workspace);
}

std::string WorkspaceTools::readTextFile(const fs::path& file) const { return cowork::readTextFile(file); }

std::optional<fs::path> WorkspaceTools::uniqueDestinationURL(const fs::path& file) const {
    return cowork::uniqueDestinationURL(file);
}

fs::path WorkspaceTools::coworkDirectory(const fs::path& workspace, std::string_view name) const {
    return cowork::coworkDirectory(workspace, name);
}

WorkspaceBackupResult WorkspaceTools::createWorkspaceBackup(const fs::path& workspace) {
    return cowork::createWorkspaceBackup(workspace);
}

std::string WorkspaceTools::backupSummaryMessage(bool isEnglish, const WorkspaceBackupResult& result) const {
    return cowork::backupSummaryMessage(isEnglish, result);
}

std::string WorkspaceTools::formatSearchResults(const std::vector<SearxngResult>& results) const {
    if (results.empty()) return "No results.";
    std::string text;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i > 0) text += "\n\n";
        text += "[" + std::to_string(i + 1) + "] " + results[i].title + "\n" + results[i].url;
        if (results[i].content && !results[i].content->empty()) {
            text += "\n" + truncatedText(*results[i].content, kMaxSearchSnippetChars);
        }
    }
    return text;
}

std::optional<ImageCategory> WorkspaceTools::imageCategory(std::string_view) const { return std::nullopt; }

std::optional<OrganizedImages> WorkspaceTools::autoOrganizeImages(const std::map<std::string, ImageCategory>&,
                                                                  const fs::path&, bool) {
    return std::nullopt;
}

std::optional<FinalImage> WorkspaceTools::loadFinalImage(const std::optional<std::string>& path,
                                                         const fs::path& workspace) const {
    if (!path || text::trimmed(*path).empty()) return std::nullopt;
    fs::path file;
    try {
        file = cowork::resolvePathArgument(*path, workspace);
    } catch (const CoworkError&) {
        return std::nullopt;
    }
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxImageBytes) return std::nullopt;
    Expected<std::string> bytes = readFile(file);
    if (!bytes || !sniffImageType(*bytes)) return std::nullopt;
    return FinalImage{std::move(*bytes), file};
}

std::string WorkspaceTools::backupWorkspaceState(StorageManager& storageManager) {
    return cowork::backupWorkspaceState(storageManager, loop_);
}

std::string WorkspaceTools::restoreWorkspaceState(const std::string& backupPath, StorageManager& storageManager) {
    return cowork::restoreWorkspaceState(backupPath, storageManager, loop_);
}

}  // namespace corvanta::cowork
