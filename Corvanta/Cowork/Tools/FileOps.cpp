#include "Cowork/Tools/FileOps.h"

#include "Cowork/CoworkShared.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/Identifiers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxNumberedName = 1000;

// Folder levels the path-based walk descends at most.
constexpr int kMaxPathWalkDepth = 128;

bool walkInto(const fs::path& folder, bool recursive, const std::function<bool(const WalkEntry&)>& visit, int depth) {
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    if (error) return true;
    std::vector<WalkEntry> entries;
    for (const fs::directory_entry& entry : iterator) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code statusError;
        const fs::file_status status = entry.symlink_status(statusError);
        WalkEntry walkEntry{entry.path(), false, false};
        if (!statusError) {
            walkEntry.isSymlink = fs::is_symlink(status);
            walkEntry.isDirectory = fs::is_directory(status);
        }
        entries.push_back(std::move(walkEntry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const WalkEntry& a, const WalkEntry& b) { return a.path.filename() < b.path.filename(); });
    for (const WalkEntry& entry : entries) {
        if (!visit(entry)) return false;
        if (recursive && entry.isDirectory && depth < kMaxPathWalkDepth &&
            !walkInto(entry.path, recursive, visit, depth + 1)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void throwFileError(const std::string& what, int errorNumber, const fs::path& path1, const fs::path& path2) {
    const std::error_code code(errorNumber, std::generic_category());
    if (path2.empty()) throw fs::filesystem_error(what, path1, code);
    throw fs::filesystem_error(what, path1, path2, code);
}

void walkFolder(const fs::path& root, bool recursive, const std::function<bool(const WalkEntry&)>& visit) {
    walkInto(root, recursive, visit, 0);
}

bool itemExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

std::optional<fs::path> firstFreeName(const fs::path& path, const std::function<bool(const fs::path&)>& taken) {
    if (!taken(path)) return path;
    const fs::path folder = path.parent_path();
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0 && dot + 1 < name.size();
    const std::string base = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (int n = 1; n <= kMaxNumberedName; ++n) {
        fs::path candidate = folder / (base + "_" + std::to_string(n) + extension);
        if (!taken(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> uniqueDestinationURL(const fs::path& path) {
    return firstFreeName(path, [](const fs::path& candidate) { return itemExists(candidate); });
}

fs::path resolveDestinationURL(const fs::path& source, const fs::path& destination, std::string_view rawPath) {
    if (itemExists(destination)) {
        return isFolder(destination) ? destination / source.filename() : destination;
    }
    if (!cleanPathArgument(rawPath).ends_with('/')) return destination;
    fs::create_directories(destination);
    return destination / source.filename();
}

std::string stampedFolderName(std::string_view prefix) {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    return std::string(prefix) + stamp + "_" + makeUuid().substr(0, 6);
}

std::string describeFailure(const std::exception& failure) {
    if (const auto* fileError = dynamic_cast<const fs::filesystem_error*>(&failure)) {
        std::string text = fileError->code().message();
        if (!fileError->path1().empty()) text += ": " + shownPath(fileError->path1());
        if (!fileError->path2().empty()) text += " -> " + shownPath(fileError->path2());
        return text;
    }
    return failure.what();
}

}  // namespace corvanta::cowork
