#pragma once

// move_file / copy_file for one item, and the batch tools move_files, copy_files, move_images and
// copy_images that gather matching files of a folder into one destination folder. Nothing is ever
// replaced: a single move or copy onto an existing item fails, a batch gives a clashing file a free
// numbered name.

#include "Cowork/Tools/ToolTypes.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvanta::cowork {

enum class TransferKind { move, copy };

// The files at or below `source` (a file, or a folder walked in name order; subfolders only when
// `recursive`) that pass the filter, leaving out what already lies below a destination inside the
// source.
std::vector<std::filesystem::path> collectMatchingFiles(const std::filesystem::path& source,
                                                        const std::filesystem::path& destination, bool recursive,
                                                        const std::set<std::string, std::less<>>& extensions,
                                                        const std::optional<std::string>& pattern);

ToolResult transferItemTool(const ToolArgs& arguments, const std::filesystem::path& workspace, TransferKind kind);
// The extension / pattern filter of move_files and copy_files.
ToolResult transferFilesTool(const ToolArgs& arguments, const std::filesystem::path& workspace, TransferKind kind);
// The image-extension filter of move_images and copy_images.
ToolResult transferImagesTool(const ToolArgs& arguments, const std::filesystem::path& workspace, TransferKind kind);

}  // namespace corvanta::cowork
