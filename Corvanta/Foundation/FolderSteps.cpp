#include "Foundation/FolderSteps.h"

#include "Foundation/FileDescriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanta {

std::optional<std::vector<FolderEntry>> entriesIn(int folder) {
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return std::nullopt;
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        const int error = errno;
        ::close(copy);
        errno = error;
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type});
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

std::optional<std::vector<std::string>> namesIn(int folder) {
    std::optional<std::vector<FolderEntry>> entries = entriesIn(folder);
    if (!entries) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(entries->size());
    for (FolderEntry& entry : *entries) names.push_back(std::move(entry.name));
    return names;
}

std::optional<std::string> linkTarget(int folder, const std::string& name) {
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) >= target.size()) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    return std::string(target.data(), static_cast<std::size_t>(length));
}

namespace {

// Folder levels a removal holds open at once; a deeper folder is moved up to the top of the tree
// and removed from there, so that a tree of any depth goes with a bounded number of descriptors.
constexpr std::size_t kRemovalLevels = 32;

// Gives the owner what removing the folder `name` of `folder` needs on it (listing, entering,
// unlinking) where a command took it away. Never through a link.
bool openUpForRemoval(int folder, const std::string& name, const struct stat& info) {
    return (info.st_mode & S_IRWXU) == S_IRWXU ||
           ::fchmodat(folder, name.c_str(), (info.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0;
}

// Empties the open folder `top` (which the owner may list and change). Returns false when
// something could not be removed.
bool emptyTree(int top) {
    struct Level {
        FileDescriptor folder;
        std::vector<FolderEntry> names;
        std::size_t next = 0;
    };
    bool removed = true;
    for (bool movedUp = true; movedUp;) {
        movedUp = false;
        std::vector<Level> levels;
        const std::optional<std::vector<FolderEntry>> names = entriesIn(top);
        if (!names) return false;
        levels.push_back({FileDescriptor(::openat(top, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), *names, 0});
        if (!levels.back().folder) return false;
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.next == level.names.size()) {
                levels.pop_back();
                if (!levels.empty()) {
                    const Level& parent = levels.back();
                    const std::string& name = parent.names[parent.next - 1].name;
                    removed = ::unlinkat(parent.folder.get(), name.c_str(), AT_REMOVEDIR) == 0 && removed;
                }
                continue;
            }
            const std::string& name = level.names[level.next++].name;
            struct stat info {};
            if (::fstatat(level.folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                removed = errno == ENOENT && removed;
                continue;
            }
            if (!S_ISDIR(info.st_mode)) {
                removed = ::unlinkat(level.folder.get(), name.c_str(), 0) == 0 && removed;
                continue;
            }
            if (levels.size() >= kRemovalLevels) {
                // Moved to the top under a name of its own, and taken on in the next round (moving
                // a folder changes its "..", which takes the permission to write in it).
                bool moved = false;
                for (unsigned attempt = 0; attempt < 1000 && !moved && openUpForRemoval(level.folder.get(), name, info);
                     ++attempt) {
                    const std::string aside = ".removing-" + std::to_string(attempt);
                    moved = ::renameat2(level.folder.get(), name.c_str(), top, aside.c_str(), RENAME_NOREPLACE) == 0;
                    if (!moved && errno != EEXIST) break;
                }
                removed = moved && removed;
                movedUp = movedUp || moved;
                continue;
            }
            FileDescriptor inner;
            std::optional<std::vector<FolderEntry>> innerNames;
            if (openUpForRemoval(level.folder.get(), name, info)) {
                inner = FileDescriptor(
                    ::openat(level.folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            }
            if (inner) innerNames = entriesIn(inner.get());
            if (!innerNames) {
                removed = false;
                continue;
            }
            levels.push_back({std::move(inner), std::move(*innerNames), 0});
        }
        // What could not be removed stays; a round that moved nothing up is the last.
        if (!removed) return false;
    }
    return removed;
}


}  // namespace

bool removeTreeAt(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) return ::unlinkat(folder, name.c_str(), 0) == 0;
    if (!openUpForRemoval(folder, name, info)) return false;
    bool emptied = false;
    if (const FileDescriptor top(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        top) {
        emptied = emptyTree(top.get());
    }
    return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 && emptied;
}


}  // namespace corvanta
