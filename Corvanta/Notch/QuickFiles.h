#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

class UrlOpener;

// The quick-files strip's list: stored absolute paths in display order, one entry per path.

// The stored paths whose files still exist, in stored order.
std::vector<std::string> existingQuickFiles(const std::vector<std::string>& stored,
                                            const std::function<bool(const std::string&)>& exists);
// `current` with each dropped path appended unless it is already listed (compared as given).
std::vector<std::string> withDroppedQuickFiles(std::vector<std::string> current, const std::vector<std::string>& dropped);

// The folders desktop entries may be launched from: $XDG_DATA_HOME/applications (default
// ~/.local/share) and each $XDG_DATA_DIRS entry's applications folder (default /usr/local/share,
// /usr/share), relative entries ignored.
std::vector<std::filesystem::path> xdgApplicationFolders();

// How a tap on an item opens it. Nothing is ever executed from the strip: a desktop entry is
// launched by the desktop's launcher only when it lies in an applications folder; other desktop
// entries, executables and scripts are shown in the file manager (their folder opens); everything
// else opens with its default application.
enum class QuickFileOpening { open, launch, reveal };
QuickFileOpening quickFileOpening(const std::filesystem::path& path, bool isExecutableFile,
                                  const std::vector<std::filesystem::path>& applicationFolders);

// Opens a file or folder with its default application (a folder in the file manager); whether it
// opened is not used. Nothing happens without a path or without an opener.
void openFileURL(UrlOpener* opener, const std::optional<std::filesystem::path>& url);

// Applies the rule above on disk through the opener; false when nothing could be started.
bool openQuickFile(UrlOpener& opener, const std::filesystem::path& path,
                   const std::vector<std::filesystem::path>& applicationFolders = xdgApplicationFolders());

}  // namespace corvanta
