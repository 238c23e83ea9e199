#include "Cowork/Tools/WorkspaceTools.h"

#include "Cowork/Tools/Backups.h"
#include "Cowork/Tools/ExternalTools.h"
#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/FileTools.h"
#include "Cowork/Tools/ImageCategories.h"
#include "Cowork/Tools/ImageFiles.h"
#include "Cowork/Tools/ImageTools.h"
#include "Cowork/Tools/MoveCopyTools.h"
#include "Cowork/Tools/SearchTools.h"
#include "Cowork/Tools/ToolCatalogue.h"
#include "Cowork/Tools/Trash.h"
#include "Cowork/Tools/WorkspaceAccessResolver.h"
#include "Cowork/Tools/WebTools.h"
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

using Tool = std::function<ToolResult(const ToolArgs&, const fs::path&)>;

ToolResult askUser(const ToolArgs& arguments) {
    if (const auto question = firstStringArgument(arguments, {"question", "prompt", "message"})) {
        return ToolResult{"User input requested: " + *question, {}};
    }
    return ToolResult{"User input requested.", {}};
}

// Every routed name of the workspace's own file tools and its tool.
const std::unordered_map<std::string, Tool>& routingTable() {
    static const std::unordered_map<std::string, Tool> table = [] {
        std::unordered_map<std::string, Tool> routes;
        const auto route = [&](std::initializer_list<const char*> names, const Tool& tool) {
            for (const char* name : names) routes.emplace(name, tool);
        };
        route({"read_file", "read", "cat"}, readFileTool);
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
        route({"pwd", "workspace"}, [](const ToolArgs&, const fs::path& w) { return ToolResult{shownPath(w), {}}; });
        route({"grep_search", "grep", "search_files"}, grepSearchTool);
        route({"workspace_search", "semantic_search"}, workspaceSearchTool);
        route({"merge_file", "merge_files"}, mergeFilesTool);
        route({"talk_to_user", "ask_user", "ask"}, [](const ToolArgs& a, const fs::path&) { return askUser(a); });
        return routes;
    }();
    return table;
}

}  // namespace

ToolResult dispatchTool(std::string_view action, const nlohmann::json& arguments, const fs::path& workspace,
                        bool webSearchEnabled, const ToolContext& context) {
    static const nlohmann::json emptyArguments = nlohmann::json::object();
    const ToolArgs& args = arguments.is_object() ? arguments : emptyArguments;
    if (auto result = runExternalTool(action, args, workspace, webSearchEnabled, context)) return std::move(*result);
    if (auto result = runImageTool(action, args, workspace, context)) return std::move(*result);
    const auto& table = routingTable();
    const auto found = table.find(std::string(action));
    if (found == table.end()) throw CoworkError(CoworkError::Kind::unsupportedAction, std::string(action));
    return found->second(args, workspace);
}

WorkspaceAccess WorkspaceTools::resolveWorkspaceAccess(const fs::path& runDirectory, const AppSettings& settings,
                                                       StorageManager& storageManager) {
    return cowork::resolveWorkspaceAccess(runDirectory, settings, storageManager, loop_);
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
                                       const fs::path& workspace, bool webSearchEnabled, bool isEnglish,
                                       std::stop_token stop, const std::shared_ptr<const HeldBackup>& runBackup) {
    return dispatchTool(action, arguments, workspace, webSearchEnabled,
                        ToolContext{services_, isEnglish, stop, runBackup});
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
    return cowork::formatSearchResults(results);
}

std::optional<ImageCategory> WorkspaceTools::imageCategory(std::string_view analysis) const {
    return imageCategoryFromAnalysis(analysis);
}

std::optional<OrganizedImages> WorkspaceTools::autoOrganizeImages(const std::map<std::string, ImageCategory>& categories,
                                                                  const fs::path& workspace, bool isEnglish) {
    return cowork::autoOrganizeImages(categories, workspace, isEnglish);
}

std::optional<FinalImage> WorkspaceTools::loadFinalImage(const std::optional<std::string>& path,
                                                         const fs::path& workspace) const {
    return cowork::loadFinalImage(path, workspace);
}

std::string WorkspaceTools::backupWorkspaceState(StorageManager& storageManager) {
    return cowork::backupWorkspaceState(storageManager, loop_);
}

std::string WorkspaceTools::restoreWorkspaceState(const std::string& backupPath, StorageManager& storageManager) {
    return cowork::restoreWorkspaceState(backupPath, storageManager, loop_);
}

}  // namespace corvanta::cowork
