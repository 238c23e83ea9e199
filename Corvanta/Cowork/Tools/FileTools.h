#pragma once

// The tools that read, list, write and edit files in the workspace: read_file, list_files,
// write_file (with its append and replace modes), append_file, mkdir, touch_file and merge_file,
// with the text reader that the run also uses.

#include "Cowork/Tools/ToolTypes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvanta::cowork {

class WorkspaceDir;

// Entries listed by list_files at most.
inline constexpr std::size_t kMaxListedEntries = 200;

// The file's text decoded as UTF-8 with repair; a file over kMaxFileReadBytes is read only up to
// the cap and gets "\n... (truncated)". A missing path gives "Error: File not found at <path>.".
// Throws std::filesystem::filesystem_error when the item cannot be read (a folder, for one).
std::string readTextFile(const std::filesystem::path& file);
// The same for a file reached beneath the open workspace folder (never through a link leading out).
std::string readTextFile(const WorkspaceDir& workspace, const std::filesystem::path& file);

// Lines start…end (1-based, inclusive) of readTextFile()'s text joined with line feeds; a text
// that reads like the not-found message is returned unchanged.
std::string readLines(const std::filesystem::path& file, std::int64_t start, std::int64_t end);

ToolResult readFileTool(const ToolArgs& arguments, const std::filesystem::path& workspace);
ToolResult listFilesTool(const ToolArgs& arguments, const std::filesystem::path& workspace);
ToolResult writeFileTool(const ToolArgs& arguments, const std::filesystem::path& workspace);
ToolResult appendFileTool(const ToolArgs& arguments, const std::filesystem::path& workspace);
ToolResult makeDirectoryTool(const ToolArgs& arguments, const std::filesystem::path& workspace);
ToolResult touchFileTool(const ToolArgs& arguments, const std::filesystem::path& workspace);
ToolResult mergeFilesTool(const ToolArgs& arguments, const std::filesystem::path& workspace);

}  // namespace corvanta::cowork
