#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

// The Linux stand-in for a security-scoped bookmark of the Vodiro workspace folder: the folder's
// path together with the device and inode it had when the user picked it, stored as a small JSON
// text in AppSettings::coworkWorkspaceBookmark. It grants nothing by itself (Linux needs no grant);
// it lets the workspace resolution notice that the picked folder was moved away or replaced by
// another folder under the same path.

// The bookmark of an existing folder; nullopt when the path is not a folder that can be examined.
std::optional<std::string> makeWorkspaceBookmark(const std::filesystem::path& folder);

struct ResolvedWorkspaceBookmark {
    std::filesystem::path folder;
    // True when nothing is at the path any more, or the folder there is not the one bookmarked
    // (another device or inode).
    bool isStale = false;
};

// nullopt when the bytes are not a bookmark made by makeWorkspaceBookmark().
std::optional<ResolvedWorkspaceBookmark> resolveWorkspaceBookmark(std::string_view bookmark);

}  // namespace corvanta
