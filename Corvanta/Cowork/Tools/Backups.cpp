#include "Cowork/Tools/Backups.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/Trash.h"
#include "Cowork/Tools/WorkspaceAccessResolver.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxListedErrors = 5;
constexpr std::size_t kMaxListedFiles = 10;

std::string joinedFirst(const std::vector<std::string>& lines, std::size_t count) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size() && i < count; ++i) {
        if (i > 0) joined += "\n";
        joined += lines[i];
    }
    return joined;
}

// Display paths of the first ten items, and a "... (n more)" line beyond them.
std::string itemBlock(const std::vector<fs::path>& items, const fs::path& workspace) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < items.size() && i < kMaxListedFiles; ++i) {
        lines.push_back(shownRelativePath(items[i], workspace));
    }
    std::string block = joinedFirst(lines, kMaxListedFiles);
    if (items.size() > kMaxListedFiles) block += "\n... (" + std::to_string(items.size() - kMaxListedFiles) + " more)";
    return block;
}

// Why a folder cannot be restored from, or nullopt when it can: it must be a folder strictly
// inside the workspace's own backup folder.
// A backup and the agent's other private folders are reached without following any link.
constexpr WorkspaceDir::Links kStrict = WorkspaceDir::Links::refuse;

// Why a folder cannot be restored from, or nullopt when it can: it must be a real folder strictly
// inside the workspace's own backup folder, with no link on the way.
std::optional<std::string> backupRefusal(const fs::path& backup, const WorkspaceDir& folder) {
    if (!isFolder(backup)) return "Backup path is not a directory.";
    const std::optional<std::string> relative = folder.relativePath(backup, kStrict);
    const std::string root = std::string(kCoworkFolderName) + "/backup/";
    if (!relative || !relative->starts_with(root) || relative->size() == root.size() ||
        !folder.isFolder(backup, kStrict)) {
        return "Backup path is not inside .cowork/backup.";
    }
    return std::nullopt;
}

void restoreDirectory(const fs::path& target, const WorkspaceDir& folder, bool overwrite,
                      std::vector<fs::path>& skipped) {
    if (folder.exists(target)) {
        if (folder.isFolder(target)) return;
        if (!overwrite) {
            skipped.push_back(target);
            return;
        }
        moveItemToShadowTrash(target, folder);
    }
    folder.makeFolders(target);
}

// True when the file was restored, false when it was skipped.
bool restoreFile(const fs::path& source, const fs::path& target, const WorkspaceDir& folder, bool overwrite,
                 std::vector<fs::path>& skipped) {
    if (folder.exists(target)) {
        if (!overwrite) {
            skipped.push_back(target);
            return false;
        }
        moveItemToShadowTrash(target, folder);
    }
    folder.makeFolders(target.parent_path());
    folder.copy(source, target, kStrict, WorkspaceDir::Links::followInside);
    return true;
}

std::string restoreMessage(const fs::path& backup, const fs::path& workspace, const std::vector<fs::path>& restored,
                           std::size_t skippedCount, const std::vector<std::string>& failures) {
    if (restored.empty()) return "Error: " + (failures.empty() ? std::string("No files restored.") : failures.front());
    std::string message = "Restored " + std::to_string(restored.size()) + " file(s) from " + shownPath(backup) + ".";
    if (skippedCount > 0) message += " Skipped " + std::to_string(skippedCount) + ".";
    if (!failures.empty()) message += " Failed " + std::to_string(failures.size()) + ".";
    message += "\nFiles:\n" + itemBlock(restored, workspace);
    if (!failures.empty()) message += "\nFailed:\n" + joinedFirst(failures, kMaxListedErrors);
    return message;
}

// The outermost folders and the files outside them, each in the order they are moved.
struct RedoSelection {
    std::vector<std::string> topFolders;
    std::vector<std::string> looseFiles;
};

bool isPrivateRelativePath(const std::string& relative) {
    return relative == "." || relative.starts_with(".cowork/") || relative == kCoworkTrashFolderName ||
           relative.starts_with(std::string(kCoworkTrashFolderName) + "/");
}

bool isWithin(const std::string& relative, const std::string& folder) {
    return relative == folder || relative.starts_with(folder + "/");
}

RedoSelection selectRedoItems(const WorkspaceDir& root, const fs::path& workspace) {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    root.walk(workspace, true, [&](const WalkEntry& entry) {
        const std::string relative = workspaceRelativePath(entry.path, workspace);
        if (!isPrivateRelativePath(relative)) (entry.isDirectory ? folders : files).push_back(relative);
        return true;
    });
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    RedoSelection selection;
    for (const std::string& folder : folders) {
        const bool covered = std::any_of(selection.topFolders.begin(), selection.topFolders.end(),
                                         [&](const std::string& kept) { return isWithin(folder, kept); });
        if (!covered) selection.topFolders.push_back(folder);
    }
    for (const std::string& file : files) {
        const bool covered = std::any_of(selection.topFolders.begin(), selection.topFolders.end(),
                                         [&](const std::string& kept) { return isWithin(file, kept); });
        if (!covered) selection.looseFiles.push_back(file);
    }
    std::sort(selection.looseFiles.begin(), selection.looseFiles.end());
    return selection;
}

}  // namespace

WorkspaceBackupResult createWorkspaceBackup(const fs::path& workspace) {
    const WorkspaceDir root(workspace);
    const fs::path folder = coworkDirectory(workspace, "backup") / stampedFolderName("workspace_");
    root.makeAgentFolders(folder);
    WorkspaceBackupResult result{folder, 0, 0, {}, nullptr};
    result.held = std::make_shared<const HeldBackup>(
        HeldBackup{folder, root.open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC, 0, kStrict)});
    root.walk(workspace, true, [&](const WalkEntry& entry) {
        const std::string relative = workspaceRelativePath(entry.path, workspace);
        if (relative == ".") return true;
        const fs::path target = folder / relative;
        try {
            // Each folder of the backup is as closed as the workspace's folder it keeps.
            if (entry.isDirectory) {
                root.makeKeepingFolders(folder, relative);
            } else {
                root.makeKeepingFolders(folder, splitLast(relative).first);
                if (root.exists(target, kStrict)) {
                    ++result.skippedCount;
                } else {
                    root.copy(entry.path, target, WorkspaceDir::Links::followInside, kStrict);
                    ++result.copiedCount;
                }
            }
        } catch (const std::exception& failure) {
            result.errors.push_back("Error: " + describeFailure(failure) + " for " + shownName(relative));
        }
        return true;
    });
    return result;
}

std::string backupSummaryMessage(bool isEnglish, const WorkspaceBackupResult& result) {
    const std::string path = shownPath(result.url);
    std::string message = isEnglish ? "Workspace backup created at " + path + ". Copied " +
                                          std::to_string(result.copiedCount) + " file(s)."
                                    : "已创建工作区备份：" + path + "。 已备份 " +
                                          std::to_string(result.copiedCount) + " 个文件。";
    if (result.skippedCount >= 1) {
        message += isEnglish ? " Skipped " + std::to_string(result.skippedCount) + "."
                             : " 已跳过 " + std::to_string(result.skippedCount) + " 个。";
    }
    if (!result.errors.empty()) {
        message += (isEnglish ? "\nErrors (" : "\n错误 (") + std::to_string(result.errors.size()) + "):\n" +
                   joinedFirst(result.errors, kMaxListedErrors);
    }
    return message;
}

std::vector<fs::path> listBackups(const fs::path& workspace) { return listBackups(WorkspaceDir(workspace)); }

std::vector<fs::path> listBackups(const WorkspaceDir& folder) {
    const fs::path root = coworkDirectory(folder, "backup");
    struct Entry {
        fs::path path;
        std::optional<std::pair<std::int64_t, std::int64_t>> date;
    };
    std::vector<Entry> entries;
    folder.walk(root, false, [&](const WalkEntry& item) {
        if (!item.isDirectory) return true;
        const std::optional<struct stat> info = folder.linkStatus(item.path, kStrict);
        std::optional<std::pair<std::int64_t, std::int64_t>> date;
        if (info) date = std::pair<std::int64_t, std::int64_t>(info->st_mtim.tv_sec, info->st_mtim.tv_nsec);
        entries.push_back({item.path, date});
        return true;
    }, kStrict);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.date && b.date && *a.date != *b.date) return *a.date > *b.date;
        return a.path.filename().string() > b.path.filename().string();
    });
    std::vector<fs::path> backups;
    for (Entry& entry : entries) backups.push_back(std::move(entry.path));
    return backups;
}

ToolResult listBackupsTool(const ToolArgs&, const fs::path& workspace) {
    std::vector<fs::path> backups;
    try {
        backups = listBackups(workspace);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    if (backups.empty()) return ToolResult{"No backups found.", {}};
    std::string text;
    for (std::size_t i = 0; i < backups.size(); ++i) {
        if (i > 0) text += "\n";
        text += std::to_string(i + 1) + ". " + shownRelativePath(backups[i], workspace);
    }
    return ToolResult{text, {}};
}

fs::path restoreBackup(const ToolArgs& arguments, const fs::path& workspace) {
    const std::vector<fs::path> backups = listBackups(workspace);
    const std::int64_t index = intArgument(firstPresent(arguments, {"index", "backup_index", "backupIndex"}), -1);
    if (index >= 1 && static_cast<std::size_t>(index) <= backups.size()) {
        return backups[static_cast<std::size_t>(index - 1)];
    }
    if (const auto argument = firstStringArgument(arguments, {"path", "backup_path", "backupPath", "backup", "name"})) {
        const std::string cleaned = cleanPathArgument(*argument);
        if (hasControlCharacter(cleaned)) throw CoworkError(CoworkError::Kind::invalidPath);
        try {
            const fs::path resolved = resolvePathArgument(cleaned, workspace);
            if (itemExists(resolved)) return resolved;
        } catch (const CoworkError&) {
            // Not a workspace path: try it as a name below the backup folder.
        }
        const fs::path named = standardizedPath(coworkDirectory(workspace, "backup") / cleaned);
        if (!cleaned.empty() && WorkspaceDir(workspace).exists(named, kStrict)) return named;
    }
    if (boolArgument(firstPresent(arguments, {"latest", "newest", "last"}), true) && !backups.empty()) {
        return backups.front();
    }
    throw CoworkError(CoworkError::Kind::invalidPath);
}

PlacedItems restoreFilesFromBackup(const fs::path& backup, const fs::path& workspace, bool overwrite) {
    const WorkspaceDir folder(workspace);
    if (const auto refusal = backupRefusal(backup, folder)) return PlacedItems{"Error: " + *refusal, {}};
    std::vector<fs::path> restored;
    std::vector<fs::path> skipped;
    std::vector<std::string> failures;
    folder.walk(backup, true, [&](const WalkEntry& entry) {
        const std::string relative = workspaceRelativePath(entry.path, backup);
        if (relative == "." || relative.starts_with(".cowork/")) return true;
        const fs::path target = standardizedPath(workspace / relative);
        try {
            // A symbolic link in the workspace must not carry the restore outside it.
            if (!isInsideWorkspace(target, workspace)) throw CoworkError(CoworkError::Kind::pathOutsideWorkspace);
            if (entry.isDirectory) {
                restoreDirectory(target, folder, overwrite, skipped);
            } else if (restoreFile(entry.path, target, folder, overwrite, skipped)) {
                restored.push_back(target);
            }
        } catch (const std::exception& failure) {
            failures.push_back(shownName(relative) + ": " + describeFailure(failure));
        }
        return true;
    }, kStrict);
    return PlacedItems{restoreMessage(backup, workspace, restored, skipped.size(), failures), restored};
}

PlacedItems moveWorkspaceItemsToRedo(const fs::path& workspace, const fs::path& backup) {
    const WorkspaceDir folder(workspace);
    if (const auto refusal = backupRefusal(backup, folder)) return PlacedItems{"Error: " + *refusal, {}};
    const RedoSelection selection = selectRedoItems(folder, workspace);
    if (selection.topFolders.empty() && selection.looseFiles.empty()) return PlacedItems{};
    const fs::path redo = coworkDirectory(workspace, "redo") / stampedFolderName("redo_");
    folder.makeAgentFolders(redo);

    std::vector<fs::path> moved;
    std::vector<std::string> failures;
    std::vector<std::string> order = selection.topFolders;
    order.insert(order.end(), selection.looseFiles.begin(), selection.looseFiles.end());
    for (const std::string& relative : order) {
        const fs::path destination = redo / relative;
        try {
            folder.makeKeepingFolders(redo, splitLast(relative).first);
            folder.move(workspace / relative, destination, WorkspaceDir::Links::followInside, kStrict);
            moved.push_back(destination);
        } catch (const std::exception& failure) {
            failures.push_back(shownName(relative) + ": " + describeFailure(failure));
        }
    }
    if (moved.empty()) {
        return PlacedItems{"Error: " + (failures.empty() ? std::string("No files moved.") : failures.front()), {}};
    }
    std::string message = "Moved " + std::to_string(moved.size()) + " item(s) to redo at " + shownPath(redo) + ".";
    if (!failures.empty()) {
        message += "\nErrors (" + std::to_string(failures.size()) + "):\n" + joinedFirst(failures, kMaxListedErrors);
    }
    message += "\nItems:\n" + itemBlock(moved, workspace);
    return PlacedItems{message, moved};
}

ToolResult restoreBackupTool(const ToolArgs& arguments, const fs::path& workspace) {
    fs::path backup;
    try {
        backup = restoreBackup(arguments, workspace);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    const bool overwrite = boolArgument(firstPresent(arguments, {"overwrite", "replace"}), true);
    PlacedItems restored = restoreFilesFromBackup(backup, workspace, overwrite);
    return ToolResult{std::move(restored.message), std::move(restored.items)};
}

std::string backupWorkspaceState(StorageManager& storageManager, MainLoop& loop) {
    const WorkspaceAccess access = resolveConfiguredWorkspace(storageManager, loop);
    return createWorkspaceBackup(access.url).url.string();
}

std::string restoreWorkspaceFromBackup(const fs::path& workspace, const std::string& backupPath) {
    const fs::path backup = standardizedPath(fs::path(backupPath));
    const PlacedItems redo = moveWorkspaceItemsToRedo(workspace, backup);
    const PlacedItems restored = restoreFilesFromBackup(backup, workspace, true);
    return redo.message.empty() ? restored.message : redo.message + "\n\n" + restored.message;
}

std::string restoreWorkspaceState(const std::string& backupPath, StorageManager& storageManager, MainLoop& loop) {
    return restoreWorkspaceFromBackup(resolveConfiguredWorkspace(storageManager, loop).url, backupPath);
}

}  // namespace corvanta::cowork
