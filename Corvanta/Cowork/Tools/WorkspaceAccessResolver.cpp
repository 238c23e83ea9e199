#include "Cowork/Tools/WorkspaceAccessResolver.h"

#include "Cowork/CoworkService.h"
#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/Log.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Text.h"
#include "Storage/StorageManager.h"
#include "Storage/WorkspaceBookmark.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

// The configured path, created when missing; throws invalidWorkspace for anything unusable.
WorkspaceAccess workspaceFromPath(std::string_view configuredPath) {
    const fs::path folder = standardizedPath(fs::absolute(expandTilde(configuredPath)));
    if (!itemExists(folder)) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) throw CoworkError(CoworkError::Kind::invalidWorkspace);
    }
    if (!isFolder(folder) || !isWorkspaceFolderAccessible(folder)) throw CoworkError(CoworkError::Kind::invalidWorkspace);
    return WorkspaceAccess{folder, false};
}

}  // namespace

bool isWorkspaceFolderAccessible(const fs::path& folder) {
    if (::access(folder.c_str(), R_OK | W_OK) != 0) return false;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return false;
    ::closedir(listing);
    return true;
}

fs::path expandTilde(std::string_view path) {
    if (path == "~") return homeFolder();
    if (path.starts_with("~/")) return homeFolder() / std::string(path.substr(2));
    return fs::path(std::string(path));
}

namespace {

// The workspace the settings name (their trimmed, non-empty path): the bookmarked folder while it
// still exists, else the path itself.
WorkspaceAccess configuredWorkspace(const std::string& configuredPath, const AppSettings& settings,
                                    StorageManager& storageManager, MainLoop& loop) {
    if (settings.coworkWorkspaceBookmark) {
        const auto bookmark = resolveWorkspaceBookmark(*settings.coworkWorkspaceBookmark);
        // A bookmark whose folder is gone cannot be resolved: the path is used instead.
        if (bookmark && itemExists(bookmark->folder)) {
            if (bookmark->isStale) {
                log("CoworkService", "Workspace bookmark is stale; clearing it.");
                loop.post([&storageManager] { storageManager.clearCoworkWorkspaceBookmark(); });
            }
            const fs::path folder = standardizedPath(bookmark->folder);
            if (!isFolder(folder) || !isWorkspaceFolderAccessible(folder)) {
                throw CoworkError(CoworkError::Kind::invalidWorkspace);
            }
            return WorkspaceAccess{folder, false};
        }
    }
    return workspaceFromPath(configuredPath);
}

}  // namespace

WorkspaceAccess resolveWorkspaceAccess(const fs::path& runDirectory, const AppSettings& settings,
                                       StorageManager& storageManager, MainLoop& loop) {
    const std::string configuredPath = text::trimmed(settings.coworkWorkspacePath);
    if (configuredPath.empty()) {
        const fs::path folder = runDirectory / "workspace";
        if (!itemExists(folder)) fs::create_directories(folder);
        return WorkspaceAccess{standardizedPath(folder), false};
    }
    return configuredWorkspace(configuredPath, settings, storageManager, loop);
}

WorkspaceAccess resolveConfiguredWorkspace(StorageManager& storageManager, MainLoop& loop) {
    const AppSettings& settings = storageManager.settings();
    const std::string configuredPath = text::trimmed(settings.coworkWorkspacePath);
    if (configuredPath.empty()) throw CoworkError(CoworkError::Kind::invalidWorkspace);
    return configuredWorkspace(configuredPath, settings, storageManager, loop);
}

fs::path coworkDirectory(const fs::path& workspace, std::string_view name) {
    return coworkDirectory(WorkspaceDir(workspace), name);
}

fs::path coworkDirectory(const WorkspaceDir& root, std::string_view name) {
    const fs::path folder = root.path() / std::string(kCoworkFolderName) / std::string(name);
    try {
        // Every component is opened as a real folder: a link at ".cowork" or below is refused. None
        // is left more open than the workspace's top.
        root.makeAgentFolders(folder);
    } catch (const fs::filesystem_error& failure) {
        if (failure.code().value() == ENOTDIR || failure.code().value() == ELOOP) {
            throw CoworkError(CoworkError::Kind::invalidPath);
        }
        throw;
    }
    return folder;
}

}  // namespace corvanta::cowork
