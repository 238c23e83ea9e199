#include "Foundation/FolderSteps.h"

#include "Foundation/FileDescriptor.h"
#include "Foundation/Log.h"
#include "Foundation/SystemCalls.h"
#include "Foundation/WorkerRegistry.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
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

int changeMode(int folder, const std::string& name, mode_t mode) {
    if (::syscall(SYS_fchmodat2, folder, name.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    if (errno != ENOSYS) return -1;
    // The entry itself, by a descriptor that follows no link.
    const FileDescriptor entry(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!entry || ::fstat(entry.get(), &info) != 0) return -1;
    if (S_ISLNK(info.st_mode)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return changeModeOf(entry.get(), mode);
}

int changeModeOf(int descriptor, mode_t mode) {
    if (::syscall(SYS_fchmodat2, descriptor, "", mode, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return -1;
    // Kernels before fchmodat2: the thread's /proc link to the descriptor leads to that very entry.
    return ::chmod(("/proc/thread-self/fd/" + std::to_string(descriptor)).c_str(), mode);
}

bool giveOwner(int folder, const std::string& name, const struct stat& info, mode_t bits) {
    return (info.st_mode & bits) == bits || changeMode(folder, name, (info.st_mode & 07777) | bits) == 0;
}

int copyFileData(int from, int to, off_t size, blkcnt_t blocks, const std::function<bool()>& going) {
    // Where the file system can, the copy shares the file's blocks until either is written.
    if (::ioctl(to, FICLONE, from) == 0) return 0;
    constexpr off_t kPiece = off_t{8} << 20;
    const auto sendPiece = [from, to](off_t at, off_t until) -> int {
        while (at < until) {
            const ssize_t sent = ::sendfile(to, from, &at, static_cast<std::size_t>(until - at));
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0) return errno;
            if (sent == 0) return ::ftruncate(to, at) == 0 ? 0 : errno;  // the file shrank meanwhile
        }
        return 0;
    };
    // A file whose blocks hold all of it has no holes to look for (most files).
    const bool sparse = blocks * 512 < size;
    for (off_t offset = 0; offset < size;) {
        if (offset > 0 && going && !going()) return ECANCELED;
        off_t data = offset;
        off_t hole = size;
        if (sparse) {
            data = ::lseek(from, offset, SEEK_DATA);
            if (data < 0 && errno == ENXIO) break;  // only a hole is left
            if (data < 0) data = offset;
            if (data >= size) break;
            hole = ::lseek(from, data, SEEK_HOLE);
            if (hole <= data || hole > size) hole = size;
            if (::lseek(to, data, SEEK_SET) < 0) return errno;
        }
        const off_t piece = std::min(hole, data + kPiece);
        if (const int error = sendPiece(data, piece); error != 0) return error;
        offset = piece;
    }
    return ::ftruncate(to, size) == 0 ? 0 : errno;
}

namespace {

// The thread's own /proc link to a descriptor: the extended-attribute calls take no O_PATH
// descriptor, but follow this link to the very entry it stands for.
std::string descriptorLink(int descriptor) { return "/proc/thread-self/fd/" + std::to_string(descriptor); }

bool travels(std::string_view name, bool overlayUsesUserAttributes) {
    if (name == "system.posix_acl_access" || name == "system.posix_acl_default") return true;
    if (!name.starts_with("user.")) return false;
    return !overlayUsesUserAttributes || !name.starts_with("user.overlay.");
}

}  // namespace

std::optional<ExtendedAttributes> carriedAttributes(int descriptor, bool overlayUsesUserAttributes) {
    const std::string link = descriptorLink(descriptor);
    std::vector<char> names;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t length = ::listxattr(link.c_str(), nullptr, 0);
        if (length < 0) {
            if (errno == ENOTSUP) return ExtendedAttributes{};
            return std::nullopt;
        }
        names.resize(static_cast<std::size_t>(length));
        const ssize_t listed = length == 0 ? 0 : ::listxattr(link.c_str(), names.data(), names.size());
        if (listed >= 0) {
            names.resize(static_cast<std::size_t>(listed));
            break;
        }
        if (errno != ERANGE) return std::nullopt;
        names.clear();
    }
    ExtendedAttributes attributes;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (!travels(name, overlayUsesUserAttributes)) continue;
        std::string value;
        ssize_t length = -1;
        for (int attempt = 0; attempt < 4 && length < 0; ++attempt) {
            length = ::getxattr(link.c_str(), name.c_str(), nullptr, 0);
            if (length < 0) break;
            value.resize(static_cast<std::size_t>(length));
            length = length == 0 ? 0 : ::getxattr(link.c_str(), name.c_str(), value.data(), value.size());
            if (length < 0 && errno != ERANGE) break;
        }
        if (length < 0) {
            if (errno == ENODATA) continue;  // removed meanwhile
            return std::nullopt;
        }
        value.resize(static_cast<std::size_t>(length));
        attributes.emplace_back(name, std::move(value));
    }
    std::sort(attributes.begin(), attributes.end());
    return attributes;
}

int setCarriedAttributes(int descriptor, const ExtendedAttributes& wanted, bool overlayUsesUserAttributes) {
    const std::optional<ExtendedAttributes> present = carriedAttributes(descriptor, overlayUsesUserAttributes);
    if (!present) return errno;
    if (*present == wanted) return 0;
    const std::string link = descriptorLink(descriptor);
    for (const auto& attribute : *present) {
        const std::string& name = attribute.first;
        const bool kept =
            std::any_of(wanted.begin(), wanted.end(), [&name](const auto& item) { return item.first == name; });
        if (!kept && ::removexattr(link.c_str(), name.c_str()) != 0 && errno != ENODATA) return errno;
    }
    for (const auto& [name, value] : wanted) {
        const bool same = std::find(present->begin(), present->end(), std::pair(name, value)) != present->end();
        if (!same && ::setxattr(link.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) return errno;
    }
    return 0;
}

bool walkOpeningUp(int top, mode_t bits, bool giveBack,
                   const std::function<TreeStep(int, const std::string&, const struct stat*, int)>& visit,
                   const std::function<bool(int, const std::string&, bool)>& leave) {
    struct Level {
        FileDescriptor folder;
        std::vector<FolderEntry> names;
        std::size_t next = 0;
        std::optional<mode_t> mode;  // given back to the folder when it is left
    };
    std::vector<Level> levels;
    {
        std::optional<std::vector<FolderEntry>> names = entriesIn(top);
        FileDescriptor folder(::openat(top, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!names || !folder) return false;
        levels.push_back({std::move(folder), std::move(*names), 0, std::nullopt});
    }
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.names.size()) {
            const std::optional<mode_t> mode = level.mode;
            levels.pop_back();
            if (levels.empty()) break;
            const Level& parent = levels.back();
            const std::string& name = parent.names[parent.next - 1].name;
            if (mode) changeMode(parent.folder.get(), name, *mode);
            if (!leave(parent.folder.get(), name, true)) return false;
            continue;
        }
        const std::string& name = level.names[level.next++].name;
        const int depth = static_cast<int>(levels.size()) - 1;
        struct stat info {};
        const bool looked = ::fstatat(level.folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        const TreeStep step = visit(level.folder.get(), name, looked ? &info : nullptr, depth);
        if (step == TreeStep::stop) return false;
        if (step != TreeStep::enter || !looked || !S_ISDIR(info.st_mode)) continue;
        const bool closed = (info.st_mode & bits) != bits;
        FileDescriptor inner;
        std::optional<std::vector<FolderEntry>> innerNames;
        if (giveOwner(level.folder.get(), name, info, bits)) {
            inner = FileDescriptor(
                ::openat(level.folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner) innerNames = entriesIn(inner.get());
            const std::optional<mode_t> mode =
                closed && giveBack ? std::optional<mode_t>(info.st_mode & 07777) : std::nullopt;
            if (innerNames) {
                levels.push_back({std::move(inner), std::move(*innerNames), 0, mode});
                continue;
            }
            if (mode) changeMode(level.folder.get(), name, *mode);
        }
        if (!leave(level.folder.get(), name, false)) return false;
    }
    return true;
}

namespace {

// Folder levels a removal holds open at once; a deeper folder is moved up to the top of the tree
// and removed from there, so that a tree of any depth goes with a bounded number of descriptors.
constexpr std::size_t kRemovalLevels = 32;

// Gives the owner what removing the folder `name` of `folder` needs on it (listing, entering,
// unlinking) where a command took it away. Never through a link.
bool openUpForRemoval(int folder, const std::string& name, const struct stat& info) {
    return giveOwner(folder, name, info, S_IRWXU);
}

// Empties the open folder `top` (which the owner may list and change). Returns false when
// something could not be removed.
bool emptyTree(int top) {
    bool removed = true;
    for (bool movedUp = true; movedUp;) {
        movedUp = false;
        const bool listed = walkOpeningUp(
            top, S_IRWXU, false,
            [&](int folder, const std::string& name, const struct stat* info, int depth) {
                if (info == nullptr) {
                    removed = errno == ENOENT && removed;
                    return TreeStep::skip;
                }
                if (!S_ISDIR(info->st_mode)) {
                    removed = ::unlinkat(folder, name.c_str(), 0) == 0 && removed;
                    return TreeStep::skip;
                }
                if (static_cast<std::size_t>(depth) + 1 >= kRemovalLevels) {
                    // Moved to the top under a name of its own, and taken on in the next round
                    // (moving a folder changes its "..", which takes the permission to write in it).
                    bool moved = false;
                    for (unsigned attempt = 0; attempt < 1000 && !moved && openUpForRemoval(folder, name, *info);
                         ++attempt) {
                        const std::string aside = ".removing-" + std::to_string(attempt);
                        moved = ::renameat2(folder, name.c_str(), top, aside.c_str(), RENAME_NOREPLACE) == 0;
                        if (!moved && errno != EEXIST) break;
                    }
                    removed = moved && removed;
                    movedUp = movedUp || moved;
                    return TreeStep::skip;
                }
                return TreeStep::enter;
            },
            [&](int folder, const std::string& name, bool walked) {
                removed = walked && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 && removed;
                return true;
            });
        // What could not be removed stays; a round that moved nothing up is the last.
        if (!listed || !removed) return false;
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

namespace {

// The hold of TreeRemovalsHeldForTesting.
struct RemovalHold {
    std::mutex mutex;
    std::condition_variable_any released;
    int holders = 0;
};

RemovalHold& removalHold() {
    static RemovalHold* hold = new RemovalHold();
    return *hold;
}

void removeTrees(int folder, const std::vector<std::string>& names, const std::string& work,
                 const std::stop_token& stop) {
    for (const std::string& name : names) {
        if (&name != &names.front() && stop.stop_requested()) return;
        if (!removeTreeAt(folder, name)) log("Folders", "Could not remove all of " + name + " (" + work + ")");
    }
}

}  // namespace

void removeTreesLater(FileDescriptor folder, std::vector<std::string> names, std::string work) {
    if (names.empty()) return;
    // Shared, so that the folder is still open should no worker start.
    const auto open = std::make_shared<const FileDescriptor>(std::move(folder));
    try {
        WorkerRegistry::shared().start(work, {}, [open, names, work](const std::stop_token& stop) {
            {
                RemovalHold& hold = removalHold();
                std::unique_lock lock(hold.mutex);
                hold.released.wait(lock, stop, [&hold] { return hold.holders == 0; });
            }
            removeTrees(open->get(), names, work, stop);
        });
    } catch (const std::system_error&) {
        removeTrees(open->get(), names, work, {});
    }
}

TreeRemovalsHeldForTesting::TreeRemovalsHeldForTesting() {
    RemovalHold& hold = removalHold();
    const std::lock_guard lock(hold.mutex);
    ++hold.holders;
}

TreeRemovalsHeldForTesting::~TreeRemovalsHeldForTesting() {
    RemovalHold& hold = removalHold();
    {
        const std::lock_guard lock(hold.mutex);
        --hold.holders;
    }
    hold.released.notify_all();
}

}  // namespace corvanta
