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

// Writes all bytes of `from` into the new file `to` (created exclusively).
void copyRegularFile(const fs::path& from, const fs::path& to, mode_t mode) {
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) throwFileError("cannot open", errno, from);
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (target < 0) {
        const int error = errno;
        ::close(source);
        throwFileError("cannot copy", error, from, to);
    }
    std::vector<char> buffer(1 << 16);
    int failure = 0;
    while (true) {
        const ssize_t count = ::read(source, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        if (count == 0) break;
        ssize_t written = 0;
        while (written < count) {
            const ssize_t step = ::write(target, buffer.data() + written, static_cast<std::size_t>(count - written));
            if (step < 0) {
                if (errno == EINTR) continue;
                failure = errno;
                break;
            }
            written += step;
        }
        if (failure != 0) break;
    }
    ::close(source);
    if (::close(target) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
        ::unlink(to.c_str());
        throwFileError("cannot copy", failure, from, to);
    }
}

void copyTree(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) throwFileError("cannot copy", errno, from, to);
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        const fs::path target = fs::read_symlink(from, error);
        if (error) throwFileError("cannot copy", error.value(), from, to);
        if (::symlink(target.c_str(), to.c_str()) != 0) throwFileError("cannot copy", errno, from, to);
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        if (::mkdir(to.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) throwFileError("cannot copy", errno, from, to);
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
            copyTree(entry.path(), to / entry.path().filename());
        }
        if (error) throwFileError("cannot copy", error.value(), from, to);
        return;
    }
    if (!S_ISREG(info.st_mode)) throwFileError("cannot copy", ENOTSUP, from, to);
    copyRegularFile(from, to, info.st_mode);
}

}  // namespace

void copyItemNoReplace(const fs::path& from, const fs::path& to) {
    // A folder copied into itself would keep finding the copy it is making.
    if (isFolder(from) && isInsideWorkspace(to, from)) throwFileError("cannot copy a folder into itself", EINVAL, from, to);
    copyTree(from, to);
}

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

void moveItemNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    const int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace flag: test first, then rename.
        if (itemExists(to)) throwFileError("cannot move", EEXIST, from, to);
        if (::rename(from.c_str(), to.c_str()) != 0) throwFileError("cannot move", errno, from, to);
        return;
    }
    if (error != EXDEV) throwFileError("cannot move", error, from, to);
    copyItemNoReplace(from, to);
    fs::remove_all(from);
}

std::optional<fs::path> uniqueDestinationURL(const fs::path& path) {
    if (!itemExists(path)) return path;
    const fs::path folder = path.parent_path();
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0 && dot + 1 < name.size();
    const std::string base = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (int n = 1; n <= kMaxNumberedName; ++n) {
        fs::path candidate = folder / (base + "_" + std::to_string(n) + extension);
        if (!itemExists(candidate)) return candidate;
    }
    return std::nullopt;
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
        if (!fileError->path1().empty()) text += ": " + fileError->path1().string();
        if (!fileError->path2().empty()) text += " -> " + fileError->path2().string();
        return text;
    }
    return failure.what();
}

}  // namespace corvanta::cowork
