#include "Foundation/LayerDeputy.h"

#include "Foundation/CommandIds.h"
#include "Foundation/ConfinedSpawn.h"
#include "Foundation/FileDescriptor.h"
#include "Foundation/FolderSteps.h"
#include "Foundation/Subprocess.h"
#include "Foundation/SystemCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>


namespace corvanta::process::detail {

namespace {

constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE
// Folder levels a copy goes down at most: the removal that follows holds that many levels open
// (removeTreeAt moves deeper folders up, which the layer cannot do). A deeper tree is answered
// EXDEV, as between file systems (`mv` then copies it itself).
constexpr int kMaxDepth = 30;
// How long the caller waits for the deputy's threads to stop; and, where the worker is then
// removing the source of a copy already in place (which it finishes, so that the workspace gets the
// rename whole), how much longer.
constexpr std::chrono::seconds kStopBound{5};
constexpr std::chrono::seconds kRemovalBound{60};

int openResolved(int base, const std::string& path, std::uint64_t flags, std::uint64_t resolve) {
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    how.resolve = resolve;
    return static_cast<int>(::syscall(SYS_openat2, base, path.c_str(), &how, sizeof how));
}

// Where a descriptor or a process's folder of /proc leads (a magic link: nothing is looked up).
std::optional<std::string> procLink(const std::string& path) { return linkTarget(AT_FDCWD, path); }

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An entry's type, mode, owner, times, links and mount; nullopt with errno set. Never follows a
// link nor mounts anything.
std::optional<struct statx> entryInfo(int folder, const char* name) {
    struct statx info {};
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_EMPTY_PATH | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | STATX_MNT_ID, &info) != 0) {
        return std::nullopt;
    }
    return info;
}

bool sameEntry(const struct statx& a, const struct statx& b) {
    return a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor && a.stx_ino == b.stx_ino;
}

// The rename or link a notification stands for.
struct Call {
    bool rename = false;
    int oldFolder = AT_FDCWD;
    std::uint64_t oldPath = 0;
    int newFolder = AT_FDCWD;
    std::uint64_t newPath = 0;
    unsigned flags = 0;
    std::uint64_t id = 0;  // the notification's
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

// The answer to a notification: let the kernel make the call, or this result (0 or an errno).
struct Answer {
    bool proceed = true;
    int error = 0;
};
constexpr Answer kProceed{};
Answer result(int error) { return Answer{false, error}; }

// A path the program passed, as the program sees it: the open folder of its last component (looked
// up in the program's own root), the component, and the folder's path in that root.
struct Named {
    FileDescriptor folder;
    std::string name;
    std::string folderPath;
};

// What the deputy's reader prepares for a notification, with the caller's rights, without
// looking up any name the command controls: the call, the paths the program passed, its root (an
// open folder, through /proc's link to it), and where its relative paths start (the paths of its
// working folder or of the folders its descriptors name, in its root).
struct Job {
    Call call;
    std::string oldPath;
    std::string newPath;
    FileDescriptor root;
    std::string oldBase;
    std::string newBase;
};

// The folder of a path's last component, opened in the program's root: links are followed as the
// program's own calls would follow them, but never out of that root and never through /proc's
// magic links, so that only what the command itself can reach is ever looked at.
std::optional<Named> nameInRoot(int root, const std::string& base, const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::string full = path;
    if (!path.starts_with('/')) {
        if (!base.starts_with('/')) return std::nullopt;
        full = base + "/" + path;
    }
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    const std::size_t slash = full.rfind('/');
    std::string name = full.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::string folderPart = slash == 0 ? "/" : full.substr(0, slash);
    FileDescriptor folder(openResolved(root, folderPart, O_PATH | O_DIRECTORY, RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS));
    if (!folder) return std::nullopt;
    std::optional<std::string> folderPath = procLink(descriptorPath(folder.get()));
    if (!folderPath || !folderPath->starts_with('/')) return std::nullopt;
    return Named{std::move(folder), std::move(name), std::move(*folderPath)};
}

// An entry of the layer as the program names it: its folder (open), its name there, and its path
// from the layer's folder.
struct Place {
    FileDescriptor folder;
    std::string name;
    std::string relative;
};

// The layer's folder in the program's root.
class LayerInView {
public:
    static std::optional<LayerInView> open(int root, const std::filesystem::path& folder) {
        LayerInView layer;
        layer.folder_ = FileDescriptor(openResolved(root, folder.string(), O_PATH | O_DIRECTORY,
                                                    RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS));
        if (!layer.folder_) return std::nullopt;
        std::optional<std::string> path = procLink(descriptorPath(layer.folder_.get()));
        const std::optional<struct statx> info = entryInfo(layer.folder_.get(), "");
        if (!path || !path->starts_with('/') || !info) return std::nullopt;
        layer.folderPath_ = *path == "/" ? "" : std::move(*path);
        layer.mount_ = info->stx_mnt_id;
        return layer;
    }

    std::uint64_t mount() const { return mount_; }

    // Where a named entry lies, when that is inside the layer, on the layer's own mount: its
    // folder is found again from the layer's folder without any link and without leaving the
    // layer's mount, and must be the very folder the program's path led to.
    std::optional<Place> place(Named named) const {
        std::string relativeFolder;
        if (named.folderPath != folderPath_) {
            if (!named.folderPath.starts_with(folderPath_ + "/")) return std::nullopt;
            relativeFolder = named.folderPath.substr(folderPath_.size() + 1);
        }
        const FileDescriptor again(openResolved(folder_.get(), relativeFolder.empty() ? "." : relativeFolder,
                                                O_PATH | O_DIRECTORY,
                                                RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV));
        const std::optional<struct statx> found = again ? entryInfo(again.get(), "") : std::nullopt;
        const std::optional<struct statx> folder = entryInfo(named.folder.get(), "");
        if (!found || !folder || !sameEntry(*found, *folder)) return std::nullopt;
        std::string relative = relativeFolder.empty() ? named.name : relativeFolder + "/" + named.name;
        return Place{std::move(named.folder), std::move(named.name), std::move(relative)};
    }

private:
    FileDescriptor folder_;
    std::string folderPath_;
    std::uint64_t mount_ = 0;
};

// Sets the mode of the entry an open descriptor (O_PATH too) stands for: never a name, which the
// command may have swapped for a link since.
int setMode(int fd, mode_t mode) { return changeModeOf(fd, mode) == 0 ? 0 : errno; }

int setTimes(int fd, const struct statx& info) {
    const timespec times[2] = {{info.stx_atime.tv_sec, info.stx_atime.tv_nsec},
                               {info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec}};
    return ::utimensat(fd, "", times, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Gives a copied entry (open) the original's mode and access and modification times.
int keepModeAndTimes(int fd, const struct statx& info) {
    const int error = setMode(fd, info.stx_mode & 07777);
    return error != 0 ? error : setTimes(fd, info);
}

// Opens the entry `name` of `folder` that the deputy has just made there, without following a
// link, and checks it is of `type` and the deputy's own: the command may write that folder and put
// something else in its place meanwhile. -1 with errno set (EXDEV when it is not that entry).
int openMade(int folder, const char* name, mode_t type, int flags) {
    FileDescriptor made(::openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC));
    if (!made) return -1;
    const std::optional<struct statx> info = entryInfo(made.get(), "");
    if (!info) return -1;
    if ((info->stx_mode & S_IFMT) != type || info->stx_uid != ::geteuid() || (type != S_IFDIR && info->stx_nlink != 1)) {
        errno = EXDEV;
        return -1;
    }
    return made.release();
}

// Opens the entry `name` of `folder` that was looked at (`info`), without following a link and
// checked to be that entry; -1 with errno set (EXDEV when something else took its place).
int openLookedAt(int folder, const char* name, const struct statx& info, int flags) {
    FileDescriptor opened(::openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC));
    if (!opened) return -1;
    const std::optional<struct statx> now = entryInfo(opened.get(), "");
    if (!now) return -1;
    if (!sameEntry(*now, info) || (now->stx_mode & S_IFMT) != (info.stx_mode & S_IFMT)) {
        errno = EXDEV;
        return -1;
    }
    return opened.release();
}

// Copies the file's bytes a piece at a time, asking `going` before each: a command that ends (or
// is stopped) never waits for a copy of a huge file to finish. A sparse file stays sparse.
int copyData(int from, int to, const struct statx& info, const std::function<bool()>& going) {
    return copyFileData(from, to, static_cast<off_t>(info.stx_size), static_cast<blkcnt_t>(info.stx_blocks), going);
}

// Whether the deputy can copy the open source folder (list and enter it) and then remove its
// entries: it may write it, or it is the owner's, who may open it up for the removal (a folder
// holding read-only folders renames as in a shell). 0 or an errno.
int copyableAndRemovable(int folder, const struct statx& info) {
    if (::syscall(SYS_faccessat2, folder, "", R_OK | X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) return errno;
    if (::syscall(SYS_faccessat2, folder, "", W_OK, AT_EMPTY_PATH | AT_EACCESS) == 0) return 0;
    return info.stx_uid == ::geteuid() ? 0 : EACCES;
}

// Copies the folder `from`'s entries into the folder `to` (on the layer's mount `mount`), as `mv`
// does between file systems: files, folders, links, pipes and sockets with their modes and times.
// Everything beneath must be removable afterwards by the program, and on the layer's own mount (a
// covered file is not the program's to move). `going` is asked before every sixteenth entry and
// every piece of a large file: false ends the copy with ECANCELED (the command has ended).
class TreeCopy {
public:
    TreeCopy(std::uint64_t mount, std::function<bool()> going) : mount_(mount), going_(std::move(going)) {}

    int copyContents(int from, int to, int depth) const {
        if (depth > kMaxDepth) return EXDEV;
        const std::optional<std::vector<std::string>> names = namesIn(from);
        if (!names) return errno;
        for (const std::string& name : *names) {
            // Every few entries: asking costs a system call.
            if (entries_++ % 16 == 0 && !going_()) return ECANCELED;
            const std::optional<struct statx> info = entryInfo(from, name.c_str());
            if (!info) return errno;
            if (info->stx_mnt_id != mount_) return EXDEV;
            const int error = copyEntry(from, to, name.c_str(), *info, depth);
            if (error != 0) return error;
        }
        return 0;
    }

    // Copies the open folder `from` (looked at as `info`) into the open folder `to`, the copy
    // taking the original's mode and times last.
    int copyFolder(int from, const struct statx& info, int to, int depth) const {
        int error = copyableAndRemovable(from, info);
        if (error == 0) error = copyContents(from, to, depth);
        return error != 0 ? error : keepModeAndTimes(to, info);
    }

private:
    int copyEntry(int from, int to, const char* name, const struct statx& info, int depth) const {
        const mode_t type = info.stx_mode & S_IFMT;
        if (type == S_IFDIR) {
            const FileDescriptor source(openLookedAt(from, name, info, O_RDONLY | O_DIRECTORY));
            if (!source) return errno;
            if (::mkdirat(to, name, 0700) != 0) return errno;
            const FileDescriptor copy(openMade(to, name, S_IFDIR, O_RDONLY | O_DIRECTORY));
            if (!copy) return errno;
            return copyFolder(source.get(), info, copy.get(), depth + 1);
        }
        if (type == S_IFREG) {
            // Never blocking on what the command put in the file's place since it was looked at
            // (a pipe would hold the deputy, and with it the command's end, for good).
            const FileDescriptor source(openLookedAt(from, name, info, O_RDONLY | O_NONBLOCK));
            if (!source) return errno;
            const FileDescriptor copy(::openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!copy) return errno;
            const std::optional<struct statx> opened = entryInfo(source.get(), "");
            if (!opened) return errno;
            const int error = copyData(source.get(), copy.get(), *opened, going_);
            return error != 0 ? error : keepModeAndTimes(copy.get(), info);
        }
        if (type == S_IFLNK) {
            const std::optional<std::string> target = linkTarget(from, name);
            if (!target) return errno;
            if (::symlinkat(target->c_str(), to, name) != 0) return errno;
            const FileDescriptor copy(openMade(to, name, S_IFLNK, O_PATH));
            return copy ? setTimes(copy.get(), info) : errno;
        }
        // Pipes and sockets; no device (the program cannot make one either).
        if (type != S_IFIFO && type != S_IFSOCK) return EXDEV;
        if (::mknodat(to, name, type | 0600, 0) != 0) return errno;
        const FileDescriptor copy(openMade(to, name, type, O_PATH));
        return copy ? keepModeAndTimes(copy.get(), info) : errno;
    }

    std::uint64_t mount_;
    std::function<bool()> going_;
    mutable std::uint64_t entries_ = 0;
};

// A name for a copy in progress that no one else uses.
std::string movingName() {
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random) {
        random = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random));
    return std::string(Confinement::Layer::kMovingPrefix) + text;
}

// Renames the folder `source` (as the kernel could not): copies it beside the target under a name
// of its own, renames the copy into place, and removes the source. Until the copy is in place the
// source is whole; a copy that fails is removed, one cut short by the command's end is left under
// its own name (Confinement::Layer::kMovingPrefix), which the carry-over passes over.
Answer moveFolder(const LayerInView& layer, const Place& source, const struct statx& sourceInfo, const Place& target,
                  unsigned flags, const std::function<bool()>& going, std::atomic<bool>& removing) {
    const std::optional<struct statx> targetInfo = entryInfo(target.folder.get(), target.name.c_str());
    if (!targetInfo && errno != ENOENT) return result(errno);
    if (targetInfo) {
        if (sameEntry(*targetInfo, sourceInfo)) return result(0);
        if ((flags & kRenameNoReplace) != 0) return result(EEXIST);
        if (!S_ISDIR(targetInfo->stx_mode)) return result(ENOTDIR);
        if (targetInfo->stx_mnt_id != layer.mount()) return result(EXDEV);
    }
    if (target.relative.starts_with(source.relative + "/")) return result(EINVAL);
    if (targetInfo) {
        const FileDescriptor existing(
            openLookedAt(target.folder.get(), target.name.c_str(), *targetInfo, O_RDONLY | O_DIRECTORY));
        if (!existing) return result(errno);
        const std::optional<std::vector<std::string>> names = namesIn(existing.get());
        if (!names) return result(errno);
        if (!names->empty()) return result(ENOTEMPTY);
    }
    const FileDescriptor from(
        openLookedAt(source.folder.get(), source.name.c_str(), sourceInfo, O_RDONLY | O_DIRECTORY));
    if (!from) return result(errno);
    const std::string moving = movingName();
    if (::mkdirat(target.folder.get(), moving.c_str(), 0700) != 0) return result(errno);
    int error = 0;
    {
        const FileDescriptor to(openMade(target.folder.get(), moving.c_str(), S_IFDIR, O_RDONLY | O_DIRECTORY));
        error = to ? TreeCopy(layer.mount(), going).copyFolder(from.get(), sourceInfo, to.get(), 0) : errno;
    }
    // In place: a folder the command made the overlay renames itself (also over an empty folder).
    if (error == 0 && ::renameat2(target.folder.get(), moving.c_str(), target.folder.get(), target.name.c_str(),
                                  flags & kRenameNoReplace) != 0) {
        error = errno;
    }
    if (error != 0) {
        if (error != ECANCELED) removeTreeAt(target.folder.get(), moving);
        return result(error);
    }
    removing = true;
    errno = 0;
    const bool removed = removeTreeAt(source.folder.get(), source.name);
    const int removalError = errno;
    removing = false;
    return result(removed ? 0 : removalError != 0 ? removalError : EACCES);
}

}  // namespace

struct LayerDeputy::State {
    int channel = -1;
    int stop = -1;
    std::filesystem::path folder;
    // The overlay's upper folder, as the layer holds it open.
    int upper = -1;
    // What the worker confines itself with: the command's Landlock rules and system-call filter,
    // and the command id where the program runs under it.
    int ruleset = -1;
    bool commandId = false;
    // Whether the overlay was laid in a user namespace, where a file it copies up gets a new inode.
    bool userLayer = false;
    std::vector<sock_filter> filter;
    // The program's listener, once received.
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> removing{false};
    std::mutex mutex;
    std::condition_variable ended;
    // The deputy's threads still running (the reader, and the worker once started).
    int running = 0;
    // The reader hands one job at a time to the worker, which answers it and writes `answered`.
    std::condition_variable posted;
    std::optional<Job> job;
    std::optional<Answer> reply;
    int answered = -1;

    ~State() {
        for (const int fd : {channel, stop, upper, ruleset, answered, listener}) {
            if (fd >= 0) ::close(fd);
        }
    }
};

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

// The reader's part of a notification: the call and what the worker needs to look the paths up
// in the program's root; nullopt when the call is left to the kernel. Reads the program's memory
// and /proc's links, never a name the command controls.
std::optional<Job> prepare(int listener, const seccomp_notif& notification) {
    const std::optional<Call> call = callOf(notification.data);
    if (!call) return std::nullopt;
    auto id = notification.id;
    const auto pid = static_cast<pid_t>(notification.pid);
    const std::string process = "/proc/" + std::to_string(pid);
    const FileDescriptor memory(::open((process + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
    if (!memory) return std::nullopt;
    Job job;
    job.call = *call;
    std::optional<std::string> oldPath = readPath(memory.get(), call->oldPath);
    std::optional<std::string> newPath = readPath(memory.get(), call->newPath);
    if (!oldPath || oldPath->empty() || !newPath) return std::nullopt;
    job.oldPath = std::move(*oldPath);
    job.newPath = std::move(*newPath);
    job.root = FileDescriptor(::open((process + "/root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!job.root) return std::nullopt;
    const auto base = [&process](int folderArgument, const std::string& path) {
        if (path.starts_with('/')) return std::string();
        return procLink(process + (folderArgument == AT_FDCWD ? "/cwd" : "/fd/" + std::to_string(folderArgument)))
            .value_or(std::string());
    };
    job.oldBase = base(call->oldFolder, job.oldPath);
    job.newBase = base(call->newFolder, job.newPath);
    // The process may have ended, and its number been taken by another, since the call: what was
    // read is that of the process the notification is for only while the notification is valid.
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &id) != 0) return std::nullopt;
    return job;
}

// The worker's part, confined as the command is.
Answer answer(int listener, std::uint64_t notificationId, const Job& job, const std::filesystem::path& folder,
              int upper, bool userLayer, const std::atomic<bool>& stopping, std::atomic<bool>& removing) {
    const Call& call = job.call;
    auto id = notificationId;
    const auto valid = [listener, &id] { return ::ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &id) == 0; };
    // A first look, which can only leave the call to the kernel: most renames are of files, and
    // most links of files without other links.
    std::optional<Named> named = nameInRoot(job.root.get(), job.oldBase, job.oldPath);
    if (!named) return kProceed;
    const std::optional<struct statx> sourceInfo = entryInfo(named->folder.get(), named->name.c_str());
    if (!sourceInfo) return kProceed;
    if (call.rename) {
        if ((call.flags & ~kRenameNoReplace) != 0 || !S_ISDIR(sourceInfo->stx_mode)) return kProceed;
    } else {
        // Only a file of the folder beneath that the overlay would copy up to a new inode: one
        // with other links, and in a user namespace's overlay any (it keeps no file handle of the
        // file beneath, so the copy shows its own inode once it has two names).
        if ((call.flags & ~static_cast<unsigned>(AT_SYMLINK_FOLLOW)) != 0 || !S_ISREG(sourceInfo->stx_mode) ||
            (sourceInfo->stx_nlink <= 1 && !userLayer)) {
            return kProceed;
        }
    }
    const std::optional<LayerInView> layer = LayerInView::open(job.root.get(), folder);
    if (!layer || sourceInfo->stx_mnt_id != layer->mount()) return kProceed;
    const std::optional<Place> source = layer->place(std::move(*named));
    if (!source) return kProceed;
    std::optional<Named> newNamed = nameInRoot(job.root.get(), job.newBase, job.newPath);
    if (!newNamed) return kProceed;
    const std::optional<Place> target = layer->place(std::move(*newNamed));
    if (!target || !valid()) return kProceed;
    if (!call.rename) {
        // Whether the overlay copied the file up already: its upper folder, looked at without
        // following links (an O_PATH look, which reads nothing). Where the command could not look
        // there either, the link is answered as between file systems too: programs then copy.
        if (upper < 0) return kProceed;
        const FileDescriptor copied(
            openResolved(upper, source->relative, O_PATH, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV));
        return !copied && (errno == ENOENT || errno == EACCES) ? result(EXDEV) : kProceed;
    }
    // What the overlay can rename itself (a folder the command made) it renames.
    if (::renameat2(source->folder.get(), source->name.c_str(), target->folder.get(), target->name.c_str(),
                    call.flags) == 0) {
        return result(0);
    }
    if (errno != EXDEV) return result(errno);
    const auto going = [&valid, &stopping] { return !stopping && valid(); };
    return moveFolder(*layer, *source, *sourceInfo, *target, call.flags, going, removing);
}

// Gives the calling thread the command's confinement: its Landlock rules, its system-call filter
// and no capabilities (each applies to this thread alone). False when one of them fails: the
// thread then acts on nothing.
bool confineThisThread(int ruleset, const std::vector<sock_filter>& filter, bool commandId) {
    if (commandId && !takeCommandIds()) return false;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    if (ruleset >= 0 && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) return false;
    if (!dropCapabilities()) return false;
    if (filter.empty()) return true;
    const sock_fprog program{static_cast<unsigned short>(filter.size()), const_cast<sock_filter*>(filter.data())};
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// The worker: confines itself, then answers the reader's jobs until the deputy stops.
void work(const std::shared_ptr<LayerDeputy::State>& state, int listener) {
    const bool confined = confineThisThread(state->ruleset, state->filter, state->commandId);
    std::unique_lock lock(state->mutex);
    while (true) {
        state->posted.wait(lock, [&state] { return state->job.has_value() || state->stopping; });
        if (!state->job) return;
        const Job job = std::move(*state->job);
        state->job.reset();
        const std::uint64_t id = job.call.id;
        lock.unlock();
        Answer reply = kProceed;
        try {
            if (confined) reply = answer(listener, id, job, state->folder, state->upper, state->userLayer, state->stopping,
                                          state->removing);
        } catch (const std::exception&) {
            reply = kProceed;
        }
        lock.lock();
        state->reply = reply;
        const std::uint64_t one = 1;
        (void)!::write(state->answered, &one, sizeof one);
    }
}

// Waits for the worker's answer; nullopt when the deputy is asked to stop first.
std::optional<Answer> awaitAnswer(LayerDeputy::State& state) {
    if (!waitFor(state.answered, state.stop)) return std::nullopt;
    std::uint64_t count = 0;
    (void)!::read(state.answered, &count, sizeof count);
    const std::lock_guard lock(state.mutex);
    const std::optional<Answer> reply = state.reply;
    state.reply.reset();
    return reply;
}

// The reader: receives the listener and the notifications, prepares each for the worker and sends
// its answer. Only it holds the caller's rights, and it looks up no name the command controls.
void run(const std::shared_ptr<LayerDeputy::State>& state) {
    const int listener = receiveListener(state->channel, state->stop);
    if (listener < 0) return;
    state->listener = listener;
    // The worker's confinement takes the command's Landlock rules as the keeper completed them
    // (the layer's own among them), which the program's listener comes after.
    {
        const std::lock_guard lock(state->mutex);
        ++state->running;
    }
    try {
        std::thread([state, listener] {
            work(state, listener);
            const std::lock_guard lock(state->mutex);
            --state->running;
            state->ended.notify_all();
        }).detach();
    } catch (...) {
        const std::lock_guard lock(state->mutex);
        --state->running;
        throw;
    }
    while (waitFor(listener, state->stop)) {
        seccomp_notif notification{};
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &notification) != 0) {
            // The calling process ended before the notification was received.
            if (errno == ENOENT || errno == EINTR) continue;
            break;
        }
        Answer reply = kProceed;
        try {
            std::optional<Job> job = prepare(listener, notification);
            if (job) {
                job->call.id = notification.id;
                {
                    const std::lock_guard lock(state->mutex);
                    state->job = std::move(job);
                }
                state->posted.notify_all();
                const std::optional<Answer> answered = awaitAnswer(*state);
                if (!answered) break;
                reply = *answered;
            }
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
    // The listener stays open while the worker may still ask whether a notification is valid:
    // it goes with the state.
    {
        const std::lock_guard lock(state->mutex);
        state->stopping = true;
    }
    state->posted.notify_all();
}

}  // namespace

LayerDeputy::LayerDeputy(int channel, std::filesystem::path folder, int upper, int ruleset,
                         std::vector<sock_filter> filter, bool commandId, bool userLayer)
    : state_(std::make_shared<State>()) {
    state_->channel = channel;
    state_->stop = ::eventfd(0, EFD_CLOEXEC);
    state_->answered = ::eventfd(0, EFD_CLOEXEC);
    state_->folder = std::move(folder);
    state_->upper = upper;
    state_->commandId = commandId;
    state_->userLayer = userLayer;
    state_->ruleset = ruleset;
    state_->filter = std::move(filter);
    // The threads hold the state too: should they outlive the bound, they still have what they use.
    state_->running = 1;
    try {
        std::thread([state = state_] {
            try {
                run(state);
            } catch (const std::exception&) {
                // The worker could not be started: the kernel answers the calls (ENOSYS).
            }
            {
                const std::lock_guard lock(state->mutex);
                state->stopping = true;
                --state->running;
            }
            state->posted.notify_all();
            state->ended.notify_all();
        }).detach();
    } catch (...) {
        // Not started: the caller keeps its channel, upper folder and ruleset.
        state_->channel = -1;
        state_->upper = -1;
        state_->ruleset = -1;
        throw;
    }
}

LayerDeputy::~LayerDeputy() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->posted.notify_all();
    const std::uint64_t one = 1;
    if (state_->stop >= 0) (void)!::write(state_->stop, &one, sizeof one);
    std::unique_lock lock(state_->mutex);
    if (!state_->ended.wait_for(lock, kStopBound, [this] { return state_->running == 0; })) {
        state_->ended.wait_for(lock, kRemovalBound, [this] { return state_->running == 0 || !state_->removing; });
    }
}

}  // namespace corvanta::process::detail
