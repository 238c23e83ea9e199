#pragma once

// The file-system steps the workspace tools share: a walk that visits entries in name order and
// skips hidden items, free numbered names, time-stamped folder names, and readable failure
// descriptions. Moves, copies and writes inside the workspace go through WorkspaceDir.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::cowork {

struct WalkEntry {
    std::filesystem::path path;
    // A real folder (a symbolic link is never one and is never entered).
    bool isDirectory = false;
    bool isSymlink = false;
};

// Visits the entries below `root` depth first, each folder's entries sorted by name (byte order),
// a folder before its contents. Names beginning with "." are skipped with everything below them;
// subfolders are entered only when `recursive`. `visit` returns false to stop the walk. Unreadable
// folders are passed over.
void walkFolder(const std::filesystem::path& root, bool recursive, const std::function<bool(const WalkEntry&)>& visit);

// True when anything (also a dangling symbolic link) is at the path.
bool itemExists(const std::filesystem::path& path);
// True when the path is a folder (following a symbolic link).
bool isFolder(const std::filesystem::path& path);

// The path itself when nothing is there, else the first free sibling "base_n.ext" for n from 1 to
// 1000; nullopt when all are taken.
std::optional<std::filesystem::path> uniqueDestinationURL(const std::filesystem::path& path);
// The same with `taken` deciding whether a name is in use.
std::optional<std::filesystem::path> firstFreeName(const std::filesystem::path& path,
                                                   const std::function<bool(const std::filesystem::path&)>& taken);

// Where a move or copy puts `source`: into an existing folder `destination` (or a missing one
// whose argument text ends in "/", which is then created) under the source's name, else at
// `destination` itself. Throws the folder creation's error.
std::filesystem::path resolveDestinationURL(const std::filesystem::path& source,
                                            const std::filesystem::path& destination, std::string_view rawPath);

// "<prefix><yyyyMMdd_HHmmss in local time>_<first six characters of a new UUID>".
std::string stampedFolderName(std::string_view prefix);

// The readable description of a failure, as tool results show it.
std::string describeFailure(const std::exception& failure);

// Throws std::filesystem::filesystem_error for an errno value.
[[noreturn]] void throwFileError(const std::string& what, int errorNumber, const std::filesystem::path& path1,
                                 const std::filesystem::path& path2 = {});

}  // namespace corvanta::cowork
