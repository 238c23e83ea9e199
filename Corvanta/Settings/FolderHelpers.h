#pragma once

#include <filesystem>
#include <optional>

namespace corvanta {

class UrlOpener;

// Folder actions of the settings pages. They report nothing: a refused path, a failed creation,
// removal or open leaves things as they are.

// Creates the folder with its missing parents unless a directory is already there; an ordinary
// file at the path is left untouched. Empty and relative paths are refused.
void ensureFolderExists(const std::filesystem::path& folder);

// Creates the folder when needed, then shows it in the file manager. Nothing without a folder.
void openFolderInFinder(const std::optional<std::filesystem::path>& folder, UrlOpener& opener);

// Deletes the folder with everything in it. Only paths strictly inside `applicationSupportFolder`
// are touched (checked on the real parent folders, so a symbolic link on the way cannot lead
// outside); a symbolic link is removed itself, never what it points to.
void removeFolder(const std::optional<std::filesystem::path>& folder,
                  const std::filesystem::path& applicationSupportFolder);

}  // namespace corvanta
