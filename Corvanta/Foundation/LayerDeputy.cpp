#include "Foundation/LayerDeputy.h"

#include "Foundation/ConfinedSpawn.h"
#include "Foundation/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef SYS_faccessat2
#define SYS_faccessat2 439
#endif

namespace corvanta::process::detail {

namespace {

constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE
constexpr int kMaxDepth = 256;

int openResolved(int base, const std::string& path, std::uint64_t flags, std::uint64_t resolve) {
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    how.resolve = resolve;
    return static_cast<int>(::syscall(SYS_openat2, base, path.c_str(), &how, sizeof how));
}

std::optional<std::string> readLink(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(size));
    return target;
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An entry's type, mode, times, links and mount; nullopt with errno set.
std::optional<struct statx> entryInfo(int folder, const char* name) {
    struct statx info {};
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &info) != 0) {
        return std::nullopt;
    }
    return info;
}

// The rename or link a notification stands for.
struct Call {
    bool rename = false;
    int oldFolder = AT_FDCWD;
    std::uint64_t oldPath = 0;
    int newFolder = AT_FDCWD;
    std::uint64_t newPath = 0;
    unsigned flags = 0;
};

std::optional<Call> callOf(const seccomp_data& data) {
    const auto folder = [](std::uint64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); };
    const auto* const a = data.args;
    const auto twoPaths = [&](bool rename) { return Call{rename, AT_FDCWD, a[0], AT_FDCWD, a[1], 0}; };
    const auto atPaths = [&](bool rename, unsigned flags) {
        return Call{rename, folder(a[0]), a[1], folder(a[2]), a[3], flags};
    };
    const auto flagsAt4 = static_cast<unsigned>(a[4]);
    if (data.arch == kCompatArchitecture) {
        switch (data.nr) {
            case i386Calls::kRename:
                return twoPaths(true);
            case i386Calls::kLink:
                return twoPaths(false);
            case i386Calls::kRenameat:
                return atPaths(true, 0);
            case i386Calls::kRenameat2:
                return atPaths(true, flagsAt4);
            case i386Calls::kLinkat:
                return atPaths(false, flagsAt4);
            default:
                return std::nullopt;
        }
    }
    const long number = static_cast<long>(static_cast<std::uint32_t>(data.nr) & ~kX32Bit);
    switch (number) {
#ifdef SYS_rename
        case SYS_rename:
            return twoPaths(true);
        case SYS_link:
            return twoPaths(false);
#endif
        case SYS_renameat:
            return atPaths(true, 0);
        case SYS_renameat2:
            return atPaths(true, flagsAt4);
        case SYS_linkat:
            return atPaths(false, flagsAt4);
        default:
            return std::nullopt;
    }
}

// A path the program passed, read from its memory page by page (the string may end just before an
// unmapped page).
std::optional<std::string> readPath(int memory, std::uint64_t address) {
    static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::string path;
    std::vector<char> chunk(page);
    while (path.size() <= PATH_MAX) {
        const std::uint64_t want = page - address % page;
        const ssize_t got = ::pread(memory, chunk.data(), want, static_cast<off_t>(address));
        if (got <= 0) return std::nullopt;
        const auto size = static_cast<std::size_t>(got);
        const void* const end = std::memchr(chunk.data(), '\0', size);
        if (end != nullptr) {
            path.append(chunk.data(), static_cast<std::size_t>(static_cast<const char*>(end) - chunk.data()));
            return path;
        }
        path.append(chunk.data(), size);
        address += size;
    }
    return std::nullopt;
}

// An entry of the layer as the program names it: its folder (open), its name there, and its path
// from the layer's folder.
struct Place {
    FileDescriptor folder;
    std::string name;
    std::string relative;
};

// The program's view of the layer: its root, and the layer's folder in it.
class ProgramView {
public:
    static std::optional<ProgramView> open(pid_t pid, const std::filesystem::path& folder) {
        ProgramView view;
        view.pid_ = pid;
        view.root_ = FileDescriptor(
            ::open(("/proc/" + std::to_string(pid) + "/root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!view.root_) return std::nullopt;
        view.folder_ = FileDescriptor(openResolved(view.root_.get(), folder.string(), O_PATH | O_DIRECTORY,
                                                   RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS));
        if (!view.folder_) return std::nullopt;
        std::optional<std::string> path = readLink(descriptorPath(view.folder_.get()));
        const std::optional<struct statx> info = entryInfo(view.folder_.get(), "");
        if (!path || !path->starts_with('/') || !info) return std::nullopt;
        view.folderPath_ = *path == "/" ? "" : std::move(*path);
        view.mount_ = info->stx_mnt_id;
        return view;
    }

    std::uint64_t mount() const { return mount_; }

    // Where a path the program passed (relative to its working folder, or to the folder its
    // descriptor `folderArgument` names) lies, when that is inside the layer, on the layer's own
    // mount, with a last component of its own. The folders on the way are resolved in the
    // program's root (links within it followed, no magic links), then found again from the layer's
    // folder without any link.
    std::optional<Place> place(int folderArgument, const std::string& path) const {
        if (path.empty()) return std::nullopt;
        std::string full = path;
        if (!path.starts_with('/')) {
            const std::string base = "/proc/" + std::to_string(pid_) +
                                     (folderArgument == AT_FDCWD ? "/cwd" : "/fd/" + std::to_string(folderArgument));
            const std::optional<std::string> baseFolder = readLink(base);
            if (!baseFolder || !baseFolder->starts_with('/')) return std::nullopt;
            full = *baseFolder + "/" + path;
        }
        while (full.size() > 1 && full.back() == '/') full.pop_back();
        const std::size_t slash = full.rfind('/');
        std::string name = full.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") return std::nullopt;
        const std::string folderPart = slash == 0 ? "/" : full.substr(0, slash);
        FileDescriptor folder(
            openResolved(root_.get(), folderPart, O_PATH | O_DIRECTORY, RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS));
        if (!folder) return std::nullopt;
        const std::optional<std::string> folderPath = readLink(descriptorPath(folder.get()));
        if (!folderPath) return std::nullopt;
        std::string relativeFolder;
        if (*folderPath != folderPath_) {
            if (!folderPath->starts_with(folderPath_ + "/")) return std::nullopt;
            relativeFolder = folderPath->substr(folderPath_.size() + 1);
        }
        const FileDescriptor again(openResolved(folder_.get(), relativeFolder.empty() ? "." : relativeFolder,
                                                O_PATH | O_DIRECTORY,
                                                RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV));
        struct stat found {};
        struct stat named {};
        if (!again || ::fstat(again.get(), &found) != 0 || ::fstat(folder.get(), &named) != 0 ||
            found.st_dev != named.st_dev || found.st_ino != named.st_ino) {
            return std::nullopt;
        }
        std::string relative = relativeFolder.empty() ? name : relativeFolder + "/" + name;
        return Place{std::move(folder), std::move(name), std::move(relative)};
    }

private:
    pid_t pid_ = 0;
    FileDescriptor root_;
    FileDescriptor folder_;
    std::string folderPath_;
    std::uint64_t mount_ = 0;
};

// The answer to a notification: let the kernel make the call, or this result (0 or an errno).
struct Answer {
    bool proceed = true;
    int error = 0;
};
constexpr Answer kProceed{};
Answer result(int error) { return Answer{false, error}; }

std::vector<std::string> entryNames(int folder) {
    std::vector<std::string> names;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return names;
    DIR* const stream = ::fdopendir(listed);
    if (stream == nullptr) {
        ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(stream);
    return names;
}

bool sameEntry(const struct statx& a, const struct statx& b) {
    return a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor && a.stx_ino == b.stx_ino;
}

// Gives a copied entry the original's mode and access and modification times.
int keepModeAndTimes(int fd, const struct statx& info) {
    const timespec times[2] = {{info.stx_atime.tv_sec, info.stx_atime.tv_nsec},
                               {info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec}};
    if (::fchmod(fd, info.stx_mode & 07777) != 0 || ::futimens(fd, times) != 0) return errno;
    return 0;
}

// Copies the file's bytes a piece at a time, asking `going` before each: a command that ends (or
// is stopped) never waits for a copy of a huge file to finish. Only the parts that hold data are
// copied, as `mv` does: a sparse file stays sparse (its holes would otherwise fill the disk).
int copyData(int from, int to, std::uint64_t size, const std::function<bool()>& going) {
    constexpr off_t kPiece = off_t{8} << 20;
    const auto end = static_cast<off_t>(size);
    off_t offset = 0;
    while (offset < end) {
        if (!going()) return ECANCELED;
        off_t data = ::lseek(from, offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // only a hole is left
        if (data < 0) data = offset;
        if (data >= end) break;
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0 || hole > end) hole = end;
        if (hole <= data) hole = end;
        const off_t piece = std::min(hole, data + kPiece);
        if (::lseek(to, data, SEEK_SET) < 0) return errno;
        off_t at = data;
        while (at < piece) {
            const ssize_t sent = ::sendfile(to, from, &at, static_cast<std::size_t>(piece - at));
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0) return errno;
            if (sent == 0) return ::ftruncate(to, at) == 0 ? 0 : errno;  // the file shrank meanwhile
        }
        offset = piece;
    }
    return ::ftruncate(to, end) == 0 ? 0 : errno;
}

// Removes the folder's entries, folders with theirs; the first error.
int removeContents(int folder, int depth);
int removeTree(int folder, const std::string& name, int depth) {
    const FileDescriptor inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner) return errno;
    const int error = removeContents(inner.get(), depth + 1);
    if (error != 0) return error;
    return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}
int removeContents(int folder, int depth) {
    if (depth > kMaxDepth) return ELOOP;
    for (const std::string& name : entryNames(folder)) {
        const std::optional<struct statx> info = entryInfo(folder, name.c_str());
        if (!info) return errno;
        const int error = S_ISDIR(info->stx_mode) ? removeTree(folder, name, depth)
                                                  : (::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : errno);
        if (error != 0) return error;
    }
    return 0;
}

// Copies the folder `from`'s entries into the folder `to` (on the layer's mount `mount`), as `mv`
// does between file systems: files, folders, links, pipes and sockets with their modes and times.
// Everything beneath must be removable afterwards by the program (folders it may write), and on
// the layer's own mount (a covered file is not the program's to move). `going` is asked before
// each entry: false ends the copy (the command has ended).
class TreeCopy {
public:
    TreeCopy(std::uint64_t mount, std::function<bool()> going) : mount_(mount), going_(std::move(going)) {}

    int copyContents(int from, int to, int depth) const {
        if (depth > kMaxDepth) return ELOOP;
        if (::syscall(SYS_faccessat2, from, "", W_OK | X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) return errno;
        for (const std::string& name : entryNames(from)) {
            if (!going_()) return ECANCELED;
            const std::optional<struct statx> info = entryInfo(from, name.c_str());
            if (!info) return errno;
            if (info->stx_mnt_id != mount_) return EXDEV;
            const int error = copyEntry(from, to, name.c_str(), *info, depth);
            if (error != 0) return error;
        }
        return 0;
    }

private:
    int copyEntry(int from, int to, const char* name, const struct statx& info, int depth) const {
        const mode_t type = info.stx_mode & S_IFMT;
        if (type == S_IFDIR) {
            if (::mkdirat(to, name, 0700) != 0) return errno;
            const FileDescriptor source(::openat(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            const FileDescriptor copy(::openat(to, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!source || !copy) return errno;
            const int error = copyContents(source.get(), copy.get(), depth + 1);
            return error != 0 ? error : keepModeAndTimes(copy.get(), info);
        }
        if (type == S_IFREG) {
            // Never blocking on what the command put in the file's place since it was looked at
            // (a pipe would hold the deputy, and with it the command's end, for good).
            const FileDescriptor source(::openat(from, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!source) return errno;
            const std::optional<struct statx> opened = entryInfo(source.get(), "");
            if (!opened || !S_ISREG(opened->stx_mode) || !sameEntry(*opened, info)) return EXDEV;
            const FileDescriptor copy(::openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!copy) return errno;
            const int error = copyData(source.get(), copy.get(), opened->stx_size, going_);
            return error != 0 ? error : keepModeAndTimes(copy.get(), info);
        }
        const timespec times[2] = {{info.stx_atime.tv_sec, info.stx_atime.tv_nsec},
                                   {info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec}};
        if (type == S_IFLNK) {
            std::string target(static_cast<std::size_t>(info.stx_size) + 1, '\0');
            const ssize_t size = ::readlinkat(from, name, target.data(), target.size());
            if (size < 0) return errno;
            target.resize(static_cast<std::size_t>(size));
            if (::symlinkat(target.c_str(), to, name) != 0) return errno;
            return ::utimensat(to, name, times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
        }
        // Pipes and sockets; no device (the program cannot make one either).
        if (type != S_IFIFO && type != S_IFSOCK) return EXDEV;
        if (::mknodat(to, name, type | 0600, 0) != 0) return errno;
        if (::fchmodat(to, name, info.stx_mode & 07777, 0) != 0) return errno;
        return ::utimensat(to, name, times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    }

    std::uint64_t mount_;
    std::function<bool()> going_;
};

// Renames the folder `source` (as the kernel could not) by copying it to `target` and removing it.
Answer moveFolder(const ProgramView& view, const Place& source, const struct statx& sourceInfo, const Place& target,
                  unsigned flags, const std::function<bool()>& going) {
    const std::optional<struct statx> targetInfo = entryInfo(target.folder.get(), target.name.c_str());
    if (!targetInfo && errno != ENOENT) return result(errno);
    if (targetInfo) {
        if (sameEntry(*targetInfo, sourceInfo)) return result(0);
        if ((flags & kRenameNoReplace) != 0) return result(EEXIST);
        if (!S_ISDIR(targetInfo->stx_mode)) return result(ENOTDIR);
        if (targetInfo->stx_mnt_id != view.mount()) return result(EXDEV);
    }
    if (target.relative.starts_with(source.relative + "/")) return result(EINVAL);
    if (targetInfo) {
        const FileDescriptor existing(
            ::openat(target.folder.get(), target.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!existing) return result(errno);
        if (!entryNames(existing.get()).empty()) return result(ENOTEMPTY);
    }
    const FileDescriptor from(
        ::openat(source.folder.get(), source.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) return result(errno);
    const bool made = !targetInfo;
    if (made && ::mkdirat(target.folder.get(), target.name.c_str(), 0700) != 0) return result(errno);
    const FileDescriptor to(
        ::openat(target.folder.get(), target.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int error = to ? TreeCopy(view.mount(), going).copyContents(from.get(), to.get(), 0) : errno;
    if (error == 0) error = keepModeAndTimes(to.get(), sourceInfo);
    if (error != 0) {
        // The source stays whole; what was copied goes.
        if (to) removeContents(to.get(), 0);
        if (made) ::unlinkat(target.folder.get(), target.name.c_str(), AT_REMOVEDIR);
        return result(error);
    }
    return result(removeTree(source.folder.get(), source.name, 0));
}

}  // namespace

LayerDeputy::LayerDeputy(int channel, std::filesystem::path folder, std::filesystem::path upper)
    : channel_(channel),
      stop_(::eventfd(0, EFD_CLOEXEC)),
      folder_(std::move(folder)),
      upper_(std::move(upper)),
      thread_([this] { run(); }) {}

LayerDeputy::~LayerDeputy() {
    stopping_ = true;
    const std::uint64_t one = 1;
    if (stop_ >= 0) (void)!::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(channel_);
    if (stop_ >= 0) ::close(stop_);
}

namespace {

// Waits for `fd` to be readable; false when the deputy is asked to stop first, or `fd` has hung up
// with nothing left to read.
bool waitFor(int fd, int stop) {
    while (true) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, stop >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if ((fds[1].revents & POLLIN) != 0) return false;
        if ((fds[0].revents & POLLIN) != 0) return true;
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
    }
}

// The listener the program sends over `channel`; -1 when it sends none (its layer has redirects).
int receiveListener(int channel, int stop) {
    if (!waitFor(channel, stop)) return -1;
    DescriptorMessage message;
    if (::recvmsg(channel, &message.header, MSG_CMSG_CLOEXEC) <= 0) return -1;
    const cmsghdr* const header = CMSG_FIRSTHDR(&message.header);
    if (header == nullptr || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) return -1;
    int listener = -1;
    std::memcpy(&listener, CMSG_DATA(header), sizeof listener);
    return listener;
}

Answer answer(int listener, const seccomp_notif& notification, const std::filesystem::path& folder,
              const std::filesystem::path& upper, const std::atomic<bool>& stopping) {
    const std::optional<Call> call = callOf(notification.data);
    if (!call) return kProceed;
    auto id = notification.id;
    const auto valid = [listener, &id] { return ::ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &id) == 0; };
    const auto pid = static_cast<pid_t>(notification.pid);
    const FileDescriptor memory(::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
    if (!memory) return kProceed;
    const std::optional<std::string> oldPath = readPath(memory.get(), call->oldPath);
    if (!oldPath || oldPath->empty()) return kProceed;
    // A first look through /proc, which can only leave the call to the kernel: most renames are
    // of files, and most links of files without other links.
    const std::string base = "/proc/" + std::to_string(pid) +
                             (oldPath->starts_with('/')     ? "/root"
                              : call->oldFolder == AT_FDCWD ? "/cwd"
                                                            : "/fd/" + std::to_string(call->oldFolder));
    struct statx glance {};
    if (::statx(AT_FDCWD, (base + "/" + *oldPath).c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_NLINK, &glance) ==
            0 &&
        (call->rename ? !S_ISDIR(glance.stx_mode) : !S_ISREG(glance.stx_mode) || glance.stx_nlink <= 1)) {
        return kProceed;
    }
    const std::optional<std::string> newPath = readPath(memory.get(), call->newPath);
    // The process may have ended, and its number been taken by another, since the call.
    if (!newPath || !valid()) return kProceed;
    const std::optional<ProgramView> view = ProgramView::open(pid, folder);
    if (!view) return kProceed;
    const std::optional<Place> source = view->place(call->oldFolder, *oldPath);
    if (!source) return kProceed;
    const std::optional<struct statx> sourceInfo = entryInfo(source->folder.get(), source->name.c_str());
    if (!sourceInfo || sourceInfo->stx_mnt_id != view->mount()) return kProceed;
    if (call->rename) {
        if ((call->flags & ~kRenameNoReplace) != 0 || !S_ISDIR(sourceInfo->stx_mode)) return kProceed;
    } else {
        // Only a file of the folder beneath that has other links and that the overlay would copy
        // up to a new inode.
        if ((call->flags & ~static_cast<unsigned>(AT_SYMLINK_FOLLOW)) != 0 || !S_ISREG(sourceInfo->stx_mode) ||
            sourceInfo->stx_nlink <= 1) {
            return kProceed;
        }
    }
    const std::optional<Place> target = view->place(call->newFolder, *newPath);
    if (!target || !valid()) return kProceed;
    if (!call->rename) {
        const FileDescriptor upperFolder(::open(upper.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!upperFolder) return kProceed;
        const FileDescriptor copied(openResolved(upperFolder.get(), source->relative, O_PATH,
                                                 RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV));
        return !copied && errno == ENOENT ? result(EXDEV) : kProceed;
    }
    // What the overlay can rename itself (a folder the command made) it renames.
    if (::renameat2(source->folder.get(), source->name.c_str(), target->folder.get(), target->name.c_str(),
                    call->flags) == 0) {
        return result(0);
    }
    if (errno != EXDEV) return result(errno);
    const auto going = [&valid, &stopping] { return !stopping && valid(); };
    return moveFolder(*view, *source, *sourceInfo, *target, call->flags, going);
}

}  // namespace

void LayerDeputy::run() {
    const int listener = receiveListener(channel_, stop_);
    if (listener < 0) return;
    while (waitFor(listener, stop_)) {
        seccomp_notif notification{};
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &notification) != 0) {
            // The calling process ended before the notification was received.
            if (errno == ENOENT || errno == EINTR) continue;
            break;
        }
        Answer reply = kProceed;
        try {
            reply = answer(listener, notification, folder_, upper_, stopping_);
        } catch (const std::exception&) {
            reply = kProceed;
        }
        seccomp_notif_resp response{};
        response.id = notification.id;
        if (reply.proceed) {
            response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        } else {
            response.error = -reply.error;
        }
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }
    ::close(listener);
}

}  // namespace corvanta::process::detail
