#pragma once

// The tool side of the Vodiro agent on the real file system: the catalogue and switches, the
// dispatcher that routes one tool call to its tool, workspace access, backups and restores, the
// file, search and trash tools, and (through ExternalTools.h and ImageTools.h) the tools that
// reach outside the workspace's files.

#include "Cowork/CoworkTools.h"
#include "Cowork/Tools/ToolContext.h"

#include <filesystem>
#include <string>

namespace corvanta {
class MainLoop;
}

namespace corvanta::cowork {

class WorkspaceTools : public CoworkTools {
public:
    // `loop` is the main loop on which a stale workspace bookmark is cleared after a resolution;
    // `services` serve the tools that reach outside the workspace.
    explicit WorkspaceTools(MainLoop& loop, ToolServices services = {})
        : loop_(loop), services_(std::move(services)) {}

    WorkspaceAccess resolveWorkspaceAccess(const std::filesystem::path& runDirectory, const AppSettings& settings,
                                           StorageManager& storageManager) override;

    ToolSwitches shadowToolSwitches(const AppSettings& settings, bool webSearchEnabled) const override;
    std::vector<std::string> toolDescriptionLines(const ToolSwitches& switches) const override;
    bool isActionAllowed(std::string_view action, const ToolSwitches& switches) const override;

    ToolResult executeTool(std::string_view action, const nlohmann::json& arguments,
                           const std::filesystem::path& workspace, bool webSearchEnabled, bool isEnglish,
                           std::stop_token stop, const std::shared_ptr<const HeldBackup>& runBackup) override;

    std::filesystem::path resolvePathArgument(std::string_view argument,
                                              const std::filesystem::path& workspace) const override;
    std::string workspaceRelativePath(const std::filesystem::path& file,
                                      const std::filesystem::path& workspace) const override;
    std::string readTextFile(const std::filesystem::path& file) const override;
    std::optional<std::filesystem::path> uniqueDestinationURL(const std::filesystem::path& file) const override;
    std::filesystem::path coworkDirectory(const std::filesystem::path& workspace, std::string_view name) const override;

    WorkspaceBackupResult createWorkspaceBackup(const std::filesystem::path& workspace) override;
    std::string backupSummaryMessage(bool isEnglish, const WorkspaceBackupResult& result) const override;

    // "[n] title", the URL and the snippet (cut at 400 characters) per result, blank-line separated;
    // "No results." for none.
    std::string formatSearchResults(const std::vector<SearxngResult>& results) const override;

    // The category the analysis names (see imageCategoryFromAnalysis).
    std::optional<ImageCategory> imageCategory(std::string_view analysis) const override;
    // Moves the analysed images into category folders (see cowork::autoOrganizeImages).
    std::optional<OrganizedImages> autoOrganizeImages(const std::map<std::string, ImageCategory>& categories,
                                                      const std::filesystem::path& workspace, bool isEnglish) override;
    // The named image when it resolves inside the workspace, exists, is at most kMaxImageBytes and
    // its bytes are a known image format.
    std::optional<FinalImage> loadFinalImage(const std::optional<std::string>& path,
                                             const std::filesystem::path& workspace) const override;

    // The chat panels' backup and restore of the configured workspace.
    std::string backupWorkspaceState(StorageManager& storageManager);
    std::string restoreWorkspaceState(const std::string& backupPath, StorageManager& storageManager);

private:
    MainLoop& loop_;
    ToolServices services_;
};

// The dispatcher alone: routes the (already normalised) action to its tool. Throws
// CoworkError(unsupportedAction) for a name that selects no tool, and passes on what the tools
// throw (path refusals, read and write failures). The context's stop token cancels the network and
// model requests of the tools that make them.
ToolResult dispatchTool(std::string_view action, const nlohmann::json& arguments,
                        const std::filesystem::path& workspace, bool webSearchEnabled,
                        const ToolContext& context = {});

}  // namespace corvanta::cowork
