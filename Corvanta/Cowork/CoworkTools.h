#pragma once

// The operations of the agent's tool side that the Vodiro run uses: workspace access, the tool
// switches and their catalogue, one tool call, backups, path resolution, image sorting and the
// final image. The run holds this interface; the real implementation acts on the file system and
// tests give the run a scripted one.

#include "AI/SearxngService.h"
#include "Cowork/CoworkShared.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {
struct AppSettings;
class StorageManager;
}  // namespace corvanta

namespace corvanta::cowork {

class CoworkTools {
public:
    virtual ~CoworkTools() = default;

    // The workspace `settings` configure (bookmark, else path with "~" expanded, else a
    // "workspace" folder inside the run folder), created when missing and required to be readable,
    // writable and listable. `storageManager` is only told, on the main loop, to drop a stale
    // bookmark. Throws CoworkError(invalidWorkspace) or std::filesystem::filesystem_error.
    virtual WorkspaceAccess resolveWorkspaceAccess(const std::filesystem::path& runDirectory, const AppSettings& settings,
                                                   StorageManager& storageManager) = 0;

    // The ten switches from the settings; web search only when the setting and the run's flag are on.
    virtual ToolSwitches shadowToolSwitches(const AppSettings& settings, bool webSearchEnabled) const = 0;
    // One "- name: {json example}" line per available tool, then the talk_to_user line.
    virtual std::vector<std::string> toolDescriptionLines(const ToolSwitches& switches) const = 0;
    // Whether the (normalised) action may run under the switches.
    virtual bool isActionAllowed(std::string_view action, const ToolSwitches& switches) const = 0;

    // Runs one tool call. Tool failures come back as texts beginning "Error: "; a thrown error
    // ends the run. `action` is trimmed and lower-cased by the caller. `runBackup` is the backup the
    // run made before its first call (none when it could not make one).
    virtual ToolResult executeTool(std::string_view action, const nlohmann::json& arguments,
                                   const std::filesystem::path& workspace, bool webSearchEnabled, bool isEnglish,
                                   std::stop_token stop, const std::shared_ptr<const HeldBackup>& runBackup) = 0;

    // The cleaned argument resolved inside the workspace. Throws CoworkError(invalidPath) for an
    // empty argument and CoworkError(pathOutsideWorkspace) for anything outside.
    virtual std::filesystem::path resolvePathArgument(std::string_view argument,
                                                      const std::filesystem::path& workspace) const = 0;
    // "." for the workspace itself, the relative path inside it, the full path otherwise.
    virtual std::string workspaceRelativePath(const std::filesystem::path& file,
                                              const std::filesystem::path& workspace) const = 0;

    // The file's UTF-8 text (cut at kMaxFileReadBytes with "\n... (truncated)"); a missing file
    // gives "Error: File not found at <path>"; other read errors are thrown.
    virtual std::string readTextFile(const std::filesystem::path& file) const = 0;
    // The path itself when free, else base_n.ext for the first free n in 1…1000; nullopt when all
    // are taken.
    virtual std::optional<std::filesystem::path> uniqueDestinationURL(const std::filesystem::path& file) const = 0;
    // `.cowork/<name>` inside the workspace, created when missing; throws the file system's error.
    virtual std::filesystem::path coworkDirectory(const std::filesystem::path& workspace,
                                                  std::string_view name) const = 0;

    // Copies the workspace (without .cowork and .cowork_trash) into a new .cowork/backup folder.
    // Throws when the backup folder cannot be made.
    virtual WorkspaceBackupResult createWorkspaceBackup(const std::filesystem::path& workspace) = 0;
    // The output text of the pre-run "backup_workspace" step.
    virtual std::string backupSummaryMessage(bool isEnglish, const WorkspaceBackupResult& result) const = 0;

    // Search results as prompt text ("No results." for none).
    virtual std::string formatSearchResults(const std::vector<SearxngResult>& results) const = 0;

    // The category an image analysis names; nullopt when it names none.
    virtual std::optional<ImageCategory> imageCategory(std::string_view analysis) const = 0;
    // Moves analysed images into their category folders; nullopt when there is nothing to sort.
    virtual std::optional<OrganizedImages> autoOrganizeImages(
        const std::map<std::string, ImageCategory>& categories, const std::filesystem::path& workspace,
        bool isEnglish) = 0;
    // The image a final answer names, resolved inside the workspace and checked (existence, size
    // limit, image type); nullopt on any failure.
    virtual std::optional<FinalImage> loadFinalImage(const std::optional<std::string>& path,
                                                     const std::filesystem::path& workspace) const = 0;
};

}  // namespace corvanta::cowork
