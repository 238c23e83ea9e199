#pragma once

// grep_search (the lines that contain a query) and workspace_search (files scored by how well
// their names and lines match the query's words). Both walk the same file set in name order, skip
// files over 1,000,000 bytes and change nothing.

#include "Cowork/Tools/ToolTypes.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvanta::cowork {

inline constexpr std::uintmax_t kMaxSearchFileBytes = 1000000;
inline constexpr std::size_t kMaxGrepLines = 40;
inline constexpr std::size_t kMaxGrepLineChars = 240;
inline constexpr std::size_t kMaxSearchHits = 12;
inline constexpr std::size_t kMaxSnippetChars = 220;
inline constexpr int kNameMatchScore = 3;
inline constexpr int kScoreEnoughToStop = 19;

// The files at or below `root` whose names match the optional wildcard pattern, in walk order.
std::vector<std::filesystem::path> collectSearchFiles(const std::filesystem::path& root,
                                                      const std::optional<std::string>& pattern);

std::string grepSearch(const std::string& query, const std::filesystem::path& root,
                       const std::filesystem::path& workspace, bool caseSensitive,
                       const std::optional<std::string>& pattern);

struct WorkspaceSearchHit {
    std::filesystem::path file;
    int score = 0;
    std::optional<std::size_t> line;
    std::optional<std::string> snippet;
};

// The query's words: split at every character that is not a letter, mark or number.
std::vector<std::string> searchTerms(const std::string& query);

std::string workspaceSearch(const std::string& query, const std::filesystem::path& root,
                            const std::filesystem::path& workspace, const std::optional<std::string>& pattern);

std::string formatSearchHit(const WorkspaceSearchHit& hit, const std::filesystem::path& workspace);

ToolResult grepSearchTool(const ToolArgs& arguments, const std::filesystem::path& workspace);
ToolResult workspaceSearchTool(const ToolArgs& arguments, const std::filesystem::path& workspace);

}  // namespace corvanta::cowork
