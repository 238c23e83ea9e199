#pragma once

// Which folder the agent works in: the user's configured folder (through its bookmark, else its
// path) or a "workspace" folder inside the run folder, checked to be readable, writable and
// listable; and the agent's private ".cowork/<name>" folders inside it.

#include "Cowork/CoworkShared.h"

#include <filesystem>
#include <string_view>

namespace corvanta {
class MainLoop;
class StorageManager;
}  // namespace corvanta

namespace corvanta::cowork {

// The run's workspace. An empty configured path gives `runDirectory`/workspace (created when
// missing). A bookmark that names a folder which still exists is used (a stale one is dropped from
// the settings afterwards, on `loop`); otherwise the path ("~" expanded) is used and created when
// missing. Throws CoworkError(invalidWorkspace) when the folder is not a usable folder, or the file
// system's error when the run folder's "workspace" folder cannot be made.
WorkspaceAccess resolveWorkspaceAccess(const std::filesystem::path& runDirectory, StorageManager& storageManager,
                                       MainLoop& loop);

// The workspace for the chat panels' backup and restore: like resolveWorkspaceAccess() with a fresh
// run folder, but an unconfigured workspace throws CoworkError(invalidWorkspace).
WorkspaceAccess resolveConfiguredWorkspace(StorageManager& storageManager, MainLoop& loop);

// `.cowork/<name>` inside the workspace, created (with its parents) when nothing is there. Throws
// CoworkError(invalidPath) when a link or a file stands at either level.
std::filesystem::path coworkDirectory(const std::filesystem::path& workspace, std::string_view name);

// The folder can be read, written and listed by this process. Any thread.
bool isWorkspaceFolderAccessible(const std::filesystem::path& folder);

// A leading "~" (alone or before "/") replaced by the home folder.
std::filesystem::path expandTilde(std::string_view path);

}  // namespace corvanta::cowork
