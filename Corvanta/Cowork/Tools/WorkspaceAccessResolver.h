#pragma once

// Which folder the agent works in: the user's configured folder (through its bookmark, else its
// path) or a "workspace" folder inside the run folder, checked to be readable, writable and
// listable; and the agent's private ".cowork/<name>" folders inside it.

#include "Cowork/CoworkShared.h"

#include <filesystem>
#include <string_view>

namespace corvanta {
struct AppSettings;
class MainLoop;
class StorageManager;
}  // namespace corvanta

namespace corvanta::cowork {

class WorkspaceDir;

// The run's workspace as `settings` configure it. An empty configured path gives
// `runDirectory`/workspace (created when missing). A bookmark that names a folder which still
// exists is used (a stale one is dropped from `storageManager`'s settings afterwards, on `loop`);
// otherwise the path ("~" expanded) is used and created when missing. Throws
// CoworkError(invalidWorkspace) when the folder is not a usable folder, or the file system's error
// when the run folder's "workspace" folder cannot be made. Any thread: it reads only `settings`.
WorkspaceAccess resolveWorkspaceAccess(const std::filesystem::path& runDirectory, const AppSettings& settings,
                                       StorageManager& storageManager, MainLoop& loop);

// The workspace for the chat panels' backup and restore, from the stored settings: like
// resolveWorkspaceAccess(), but an unconfigured workspace throws CoworkError(invalidWorkspace), so
// no run folder is ever needed or made. Main loop (it reads the settings).
WorkspaceAccess resolveConfiguredWorkspace(StorageManager& storageManager, MainLoop& loop);

// `.cowork/<name>` inside the workspace, created (with its parents) when nothing is there. Throws
// CoworkError(invalidPath) when a link or a file stands at either level.
std::filesystem::path coworkDirectory(const std::filesystem::path& workspace, std::string_view name);
// The same in the open workspace.
std::filesystem::path coworkDirectory(const WorkspaceDir& workspace, std::string_view name);

// The folder can be read, written and listed by this process. Any thread.
bool isWorkspaceFolderAccessible(const std::filesystem::path& folder);

// A leading "~" (alone or before "/") replaced by the home folder.
std::filesystem::path expandTilde(std::string_view path);

}  // namespace corvanta::cowork
