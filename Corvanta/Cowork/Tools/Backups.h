#pragma once

// Workspace backups under ".cowork/backup", their listing, the restore from one of them (by the
// agent's restore_backup tool, or from a chat panel after moving the current state into a
// ".cowork/redo" folder).
//
// Restores only read from folders inside ".cowork/backup" of the same workspace, and only write to
// paths that stay inside the workspace, so a bad argument can neither empty the workspace nor copy
// outside files in.

#include "Cowork/Tools/ToolTypes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvanta {
class MainLoop;
class StorageManager;
}  // namespace corvanta

namespace corvanta::cowork {

class WorkspaceDir;

// Copies the visible workspace (hidden items such as .cowork and .cowork_trash left out) into a
// new ".cowork/backup/workspace_<stamp>" folder. Throws when that folder cannot be made; per-file
// failures are collected in the result.
WorkspaceBackupResult createWorkspaceBackup(const std::filesystem::path& workspace);

// The text of the run's "backup_workspace" step, in English or Chinese.
std::string backupSummaryMessage(bool isEnglish, const WorkspaceBackupResult& result);

// The folders in ".cowork/backup" (created when missing), newest modification first, equal dates by
// name descending. Throws the file system's error.
std::vector<std::filesystem::path> listBackups(const std::filesystem::path& workspace);
// The same in the open workspace.
std::vector<std::filesystem::path> listBackups(const WorkspaceDir& workspace);

// list_backups / list_backup / backups.
ToolResult listBackupsTool(const ToolArgs& arguments, const std::filesystem::path& workspace);

// The backup a restore_backup call names: a valid 1-based index, else an existing path (inside the
// workspace or below .cowork/backup), else the newest unless latest is false. Throws
// CoworkError(invalidPath) when none is chosen, or the listing's error.
std::filesystem::path restoreBackup(const ToolArgs& arguments, const std::filesystem::path& workspace);

// Copies the backup's files into the workspace; existing items are skipped, or with `overwrite`
// moved into the trash first. Never throws: every failure is in the message.
PlacedItems restoreFilesFromBackup(const std::filesystem::path& backup, const std::filesystem::path& workspace,
                                   bool overwrite);

// Moves every visible top-level folder and loose file of the workspace into a new
// ".cowork/redo/redo_<stamp>" folder. An empty message when there is nothing to move. Throws when
// the redo folder cannot be made.
PlacedItems moveWorkspaceItemsToRedo(const std::filesystem::path& workspace, const std::filesystem::path& backup);

// restore_backup / restore_workspace / restore.
ToolResult restoreBackupTool(const ToolArgs& arguments, const std::filesystem::path& workspace);

// The chat panels' "back up now": the path of the new backup of the configured workspace. Throws
// CoworkError(invalidWorkspace) or the backup's error.
std::string backupWorkspaceState(StorageManager& storageManager, MainLoop& loop);

// The restore of a resolved workspace: the current state moved to a redo folder, then the backup
// copied back; the user-facing result. Throws the redo folder's error.
std::string restoreWorkspaceFromBackup(const std::filesystem::path& workspace, const std::string& backupPath);

// The chat panels' restore: the current state moved to a redo folder, then the backup copied back.
// Throws CoworkError(invalidWorkspace) or the redo folder's error.
std::string restoreWorkspaceState(const std::string& backupPath, StorageManager& storageManager, MainLoop& loop);

}  // namespace corvanta::cowork
