#include "Foundation/ConfinedSpawn.h"

#include "Foundation/CommandIds.h"
#include "Foundation/ConfinedView.h"
#include "Foundation/SystemCalls.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <linux/securebits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

// Rights of newer Landlock ABIs that older kernel headers lack.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif
// Looking up a named UNIX socket (connect, sendto), governed from Landlock's eighth ABI on.
#ifndef LANDLOCK_ACCESS_FS_RESOLVE_UNIX
#define LANDLOCK_ACCESS_FS_RESOLVE_UNIX (1ULL << 16)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif

namespace corvanta::process::detail {

namespace {

namespace fs = std::filesystem;

// The writing rights a writable folder grants. Device nodes are never made: their rights are
// handled (so refused everywhere) but granted nowhere.
constexpr std::uint64_t kWriteRights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                                       LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_DIR |
                                       LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
                                       LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_SYM;
constexpr std::uint64_t kDeviceRights = LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_BLOCK;
constexpr std::uint64_t kReadRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// The rights that apply to a file itself (the others only to folders).
constexpr std::uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                      LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;

// Devices every shell line may write to ("2>/dev/null" and the like). No terminal: a command has
// none of its own, and the one Corvanta may have been started from is the user's.
constexpr const char* kWritableDevices[] = {"/dev/null", "/dev/zero", "/dev/full"};

constexpr long kResolveUnixAbi = 8;

long landlockAbiVersion() {
    const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version < 0 ? 0 : version;
}

// The rights this kernel's ABI knows, restricted to `wanted`.
std::uint64_t supportedRights(long abi, std::uint64_t wanted) {
    std::uint64_t known = kWriteRights | kDeviceRights | kReadRights;
    if (abi >= 2) known |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) known |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5) known |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    if (abi >= kResolveUnixAbi) known |= LANDLOCK_ACCESS_FS_RESOLVE_UNIX;
    return wanted & known;
}

// The ruleset's attributes as the kernel reads them since Landlock's sixth ABI (older headers know
// only the first member).
struct RulesetAttributes {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0;
    std::uint64_t scoped = 0;
};
constexpr long kScopesAbi = 6;

// The mount_setattr call's argument and flags, which older headers lack.
struct MountAttributes {
    std::uint64_t set = 0;
    std::uint64_t clear = 0;
    std::uint64_t propagation = 0;
    std::uint64_t userNamespaceFd = 0;
};
constexpr unsigned kAtRecursive = 0x8000;  // AT_RECURSIVE

constexpr long kJoinSessionKeyring = 1;  // KEYCTL_JOIN_SESSION_KEYRING

}  // namespace

// Allows `rights` beneath the path (only the file rights on a file). True when nothing is there to
// allow. System calls only: the keeper and the program use it after the clone too.
bool addRule(int ruleset, const char* path, std::uint64_t rights) {
    const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_PATH | O_CLOEXEC));
    if (fd < 0) return true;  // nothing there (or nothing reachable) to allow
    const bool added = addRuleAt(ruleset, fd, rights);
    syscall(SYS_close, fd);
    return added;
}

bool addRuleAt(int ruleset, int fd, std::uint64_t rights) {
    struct stat info {};
    if (syscall(SYS_fstat, fd, &info) == 0 && !S_ISDIR(info.st_mode)) rights &= kFileRights;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = fd;
    return rights == 0 || syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
}

int openWithoutLinks(const char* path, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(O_PATH | O_CLOEXEC | flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
    if (fd >= 0 || errno != ENOSYS) return fd;
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_PATH | O_CLOEXEC | flags));
}

// Appends text to a fixed buffer; false when it does not fit.
bool appendText(char* buffer, std::size_t capacity, std::size_t& size, const char* text) {
    for (; *text != '\0'; ++text) {
        if (size + 1 >= capacity) return false;
        buffer[size++] = *text;
    }
    buffer[size] = '\0';
    return true;
}

bool appendNumber(char* buffer, std::size_t capacity, std::size_t& size, std::uint64_t value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[24];
    for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = '\0';
    return appendText(buffer, capacity, size, text);
}

bool setMountAttributes(const char* path, std::uint64_t set, std::uint64_t clear, bool recursive) {
    MountAttributes attributes;
    attributes.set = set;
    attributes.clear = clear;
    return syscall(SYS_mount_setattr, AT_FDCWD, path, recursive ? kAtRecursive : 0U, &attributes, sizeof attributes) ==
           0;
}

bool setMountAttributesAt(int fd, std::uint64_t set, std::uint64_t clear, bool recursive) {
    MountAttributes attributes;
    attributes.set = set;
    attributes.clear = clear;
    return syscall(SYS_mount_setattr, fd, "", AT_EMPTY_PATH | (recursive ? kAtRecursive : 0U), &attributes,
                   sizeof attributes) == 0;
}

bool setMountReadOnly(const char* path, bool readOnly, bool recursive) {
    return readOnly ? setMountAttributes(path, kMountReadOnly, 0, recursive)
                    : setMountAttributes(path, 0, kMountReadOnly, recursive);
}

namespace {

// ---- Code run in the keeper and the program between the clone and the exec: system calls only,
// no allocation, no locks (the parent may have had other threads holding them).

unsigned long cloneFlags(NamespaceKind kind) {
    switch (kind) {
        case NamespaceKind::none:
            return 0;
        case NamespaceKind::pid:
            return CLONE_NEWPID | CLONE_NEWIPC;
        case NamespaceKind::userAndPid:
            return CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWIPC;
    }
    return 0;
}

pid_t rawFork(unsigned long flags) { return static_cast<pid_t>(syscall(SYS_clone, flags | SIGCHLD, 0, 0, 0, 0)); }

[[noreturn]] void rawExit(int status) {
    syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

void rawWrite(int fd, const void* data, std::size_t size) {
    while (syscall(SYS_write, fd, data, size) < 0 && errno == EINTR) {
    }
}

void report(int fd, int kind, int value, LaunchStep step = LaunchStep::none) {
    const KeeperMessage message{kind, value, step, step == LaunchStep::view ? viewEntryInProgress : -1};
    rawWrite(fd, &message, sizeof message);
}

// Reports the failed step with errno and ends this process.
[[noreturn]] void failAt(const KeeperPlan& plan, LaunchStep step) {
    report(plan.statusFd, kLaunchFailed, errno, step);
    rawExit(127);
}

bool writeProcFile(const char* path, const char* text, std::size_t size) {
    const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CLOEXEC));
    if (fd < 0) return false;
    const bool written = syscall(SYS_write, fd, text, size) == static_cast<long>(size);
    syscall(SYS_close, fd);
    return written;
}

void setSignal(int signal, void (*handler)(int)) {
    // The kernel's own sigaction layout: handler, flags, restorer, mask.
    struct {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        std::uint64_t mask;
    } action{handler, 0, nullptr, 0};
    syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.mask);
}

std::uint64_t signalBit(int signal) { return std::uint64_t{1} << (signal - 1); }

void changeSignalMask(int how, std::uint64_t mask) { syscall(SYS_rt_sigprocmask, how, &mask, nullptr, sizeof mask); }

// Makes the keeper the first process of a new PID namespace its own (with a user namespace
// mapping only the caller's ids when unprivileged). False when a map cannot be written.
bool enterNamespace(const KeeperPlan& plan) {
    if (plan.namespaceKind != NamespaceKind::userAndPid) return true;
    return writeProcFile("/proc/self/setgroups", "deny", 4) &&
           writeProcFile("/proc/self/uid_map", plan.uidMap, plan.uidMapSize) &&
           writeProcFile("/proc/self/gid_map", plan.gidMap, plan.gidMapSize);
}

// A mount namespace of the keeper's own, private, so that nothing mounted in it reaches the
// caller's.
bool enterMountNamespace() {
    return syscall(SYS_unshare, CLONE_NEWNS) == 0 &&
           syscall(SYS_mount, "none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Lays the copy-on-write overlay over plan.layerFolder (in the keeper's mount namespace). The
// folders are opened here, in this namespace (the overlay takes only folders of the caller's own
// namespace), and named by descriptor; the layer's folder is opened without following any link (a
// link put on its real path since fails the start, as does another folder put in its place where
// the plan names the folder's identity), and the overlay laid over that very folder. Metadata-only
// copies stay off, so every change is a whole file, a whiteout, an opaque folder or a renamed
// folder in upper. Where the keeper is privileged (trusted extended attributes), folders that were
// there before can be renamed (redirects); in a user namespace the kernel allows none, and where
// the upper file system cannot take them the overlay is mounted without. The overlay keeps no
// inode index: a file with several names is copied up by the name it is changed through alone, so
// its other names keep what they had, in the program's view as in the workspace afterwards.
// Whether the keeper's layer was mounted with redirects (the program, a copy of the keeper, reads it).
bool layerRedirects = false;

constexpr const char* kLayerFeatures = ",redirect_dir=on,index=off,metacopy=off,xino=off";
constexpr const char* kPlainLayerFeatures = ",redirect_dir=off,index=off,metacopy=off,xino=off";

// The layer's three folders, open (-1 where not), closed with the object.
struct LayerFolders {
    int folders[3] = {-1, -1, -1};  // lower, upper, work
    LayerFolders() = default;
    LayerFolders(const LayerFolders&) = delete;
    LayerFolders& operator=(const LayerFolders&) = delete;
    ~LayerFolders() {
        const int error = errno;
        for (const int fd : folders) {
            if (fd >= 0) syscall(SYS_close, fd);
        }
        errno = error;
    }
    // Replaces one, closing the one it held.
    void set(int index, int fd) {
        const int error = errno;
        if (folders[index] >= 0) syscall(SYS_close, folders[index]);
        folders[index] = fd;
        errno = error;
    }
    bool open() const { return folders[0] >= 0 && folders[1] >= 0 && folders[2] >= 0; }
};

// The overlay over the open lower folder (folders.folders[0]), with `features`.
bool mountLayerWith(const KeeperPlan& plan, const LayerFolders& folders, const char* features) {
    const char* const keys[3] = {"lowerdir=/proc/self/fd/", ",upperdir=/proc/self/fd/", ",workdir=/proc/self/fd/"};
    char options[192] = {};
    std::size_t size = 0;
    bool fits = true;
    for (int i = 0; i < 3; ++i) {
        fits = fits && appendText(options, sizeof options, size, keys[i]) &&
               appendNumber(options, sizeof options, size, static_cast<unsigned>(folders.folders[i]));
    }
    fits = fits && appendText(options, sizeof options, size, features);
    if (plan.namespaceKind == NamespaceKind::userAndPid)
        fits = fits && appendText(options, sizeof options, size, ",userxattr");
    char target[32] = {};
    std::size_t targetSize = 0;
    fits = fits && appendText(target, sizeof target, targetSize, "/proc/self/fd/") &&
           appendNumber(target, sizeof target, targetSize, static_cast<unsigned>(folders.folders[0]));
    if (!fits) {
        errno = ENAMETOOLONG;
        return false;
    }
    return syscall(SYS_mount, "overlay", target, "overlay", MS_NOSUID | MS_NODEV, options) == 0;
}

// Where the last '/' of the path lies; 0 when there is none past the first character.
std::size_t lastSlash(const char* path) {
    std::size_t slash = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '/') slash = i;
    }
    return slash;
}

// Whether the folder opened by path is the one the caller holds open (`held`; -1: not checked).
// ESTALE where it is another.
bool isHeldFolder(int opened, int held) {
    if (held < 0) return true;
    struct stat openedInfo {};
    struct stat heldInfo {};
    if (syscall(SYS_fstat, opened, &openedInfo) != 0 || syscall(SYS_fstat, held, &heldInfo) != 0) return false;
    if (openedInfo.st_dev == heldInfo.st_dev && openedInfo.st_ino == heldInfo.st_ino) return true;
    errno = ESTALE;
    return false;
}

bool mountLayer(const KeeperPlan& plan) {
    LayerFolders folders;
    // Upper and work, opened by path, are the folders the caller holds.
    const auto held = [&plan, &folders] {
        return folders.open() && isHeldFolder(folders.folders[1], plan.layerUpperFd) &&
               isHeldFolder(folders.folders[2], plan.layerWorkFd);
    };
    folders.set(0, openWithoutLinks(plan.layerFolder, O_DIRECTORY));
    if (folders.folders[0] < 0) return false;
    if (plan.layerIdentity) {
        struct stat info {};
        if (syscall(SYS_fstat, folders.folders[0], &info) != 0) return false;
        if (info.st_dev != plan.layerDevice || info.st_ino != plan.layerInode) {
            errno = ESTALE;
            return false;
        }
    }
    if (plan.commandMountsFd >= 0) {
        // The command id's files: the folder and the one holding upper and work, idmapped (the
        // upper and work folders are then opened in the holder's idmapped mount).
        const std::size_t upperSlash = lastSlash(plan.layerUpper);
        const std::size_t workSlash = lastSlash(plan.layerWork);
        char holder[PATH_MAX];
        if (upperSlash == 0 || upperSlash >= sizeof holder || workSlash != upperSlash) {
            errno = EINVAL;
            return false;
        }
        std::memcpy(holder, plan.layerUpper, upperSlash);
        holder[upperSlash] = '\0';
        const int holderFd = openWithoutLinks(holder, O_DIRECTORY);
        if (holderFd < 0) return false;
        const int idmappedHolder = idmapInPlace(holderFd, plan.commandMountsFd);
        syscall(SYS_close, holderFd);
        if (idmappedHolder < 0) return false;
        folders.set(1, static_cast<int>(syscall(SYS_openat, idmappedHolder, plan.layerUpper + upperSlash + 1,
                                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
        folders.set(2, static_cast<int>(syscall(SYS_openat, idmappedHolder, plan.layerWork + workSlash + 1,
                                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
        syscall(SYS_close, idmappedHolder);
        if (!held()) return false;
        folders.set(0, idmapInPlace(folders.folders[0], plan.commandMountsFd));
        layerRedirects = folders.open() && mountLayerWith(plan, folders, kLayerFeatures);
        return layerRedirects;
    }
    folders.set(1, openWithoutLinks(plan.layerUpper, O_DIRECTORY));
    folders.set(2, openWithoutLinks(plan.layerWork, O_DIRECTORY));
    if (!held()) return false;
    if (plan.namespaceKind != NamespaceKind::userAndPid && mountLayerWith(plan, folders, kLayerFeatures)) {
        layerRedirects = true;
        return true;
    }
    return mountLayerWith(plan, folders, kPlainLayerFeatures);
}

// The layer as the keeper laid it, open: the folder at its path, without following any link, and
// an overlay. -1 with errno set.
int openLaidLayer(const char* path) {
    const int fd = openWithoutLinks(path, O_DIRECTORY);
    if (fd < 0 || onOverlay(fd)) return fd;
    syscall(SYS_close, fd);
    errno = ESTALE;
    return -1;
}

// The most folders a layer shows read-only, and the most it keeps writable inside them.
constexpr int kMaxLayerPlaces = 16;

// Opens the folder at the relative path `place` ("a/b") below the open folder, one component at a
// time without following any link or leaving it ("." and ".." are refused: EINVAL). -1 with errno.
int openPlace(int folder, const char* place) {
    char component[NAME_MAX + 1];
    int current = static_cast<int>(syscall(SYS_fcntl, folder, F_DUPFD_CLOEXEC, 0));
    for (const char* at = place; current >= 0 && *at != '\0';) {
        std::size_t length = 0;
        while (at[length] != '\0' && at[length] != '/') ++length;
        const bool dots = (length == 1 && at[0] == '.') || (length == 2 && at[0] == '.' && at[1] == '.');
        if (length == 0 || length > NAME_MAX || dots) {
            syscall(SYS_close, current);
            errno = EINVAL;
            return -1;
        }
        std::memcpy(component, at, length);
        component[length] = '\0';
        const int next =
            static_cast<int>(syscall(SYS_openat, current, component, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int error = errno;
        syscall(SYS_close, current);
        errno = error;
        current = next;
        at += length;
        if (*at == '/') ++at;
    }
    return current;
}

// Shows the layer's folders plan.layerReadOnly read-only: each, where it is a folder, gets a copy of
// its mount laid over itself, read-only at its top, which the program can neither change, rename nor
// remove. The folders plan.layerWritableInside inside them are opened first and laid over their
// places in the read-only copies again as they were, writable. After the view and the read-only
// mounts, whose writable folders' flags are cleared.
bool protectLayerEntries(const KeeperPlan& plan) {
    if (plan.layerReadOnly == nullptr) return true;
    const int layer = openLaidLayer(plan.layerFolder);
    // Nothing to protect where the layer is not there at all (a view that does not show it).
    if (layer < 0) return errno == ENOENT;
    const auto missing = [] { return errno == ENOENT || errno == ENOTDIR || errno == ELOOP; };
    int writable[kMaxLayerPlaces];
    int writableCount = 0;
    bool protectedAll = true;
    for (const char* const* place = plan.layerWritableInside; place != nullptr && *place != nullptr; ++place) {
        if (writableCount == kMaxLayerPlaces) {
            errno = E2BIG;
            protectedAll = false;
            break;
        }
        writable[writableCount] = openPlace(layer, *place);
        protectedAll = protectedAll && (writable[writableCount] >= 0 || missing());
        ++writableCount;
    }
    for (const char* const* place = plan.layerReadOnly; *place != nullptr && protectedAll; ++place) {
        const int entry = openPlace(layer, *place);
        if (entry < 0) {
            protectedAll = missing();
            continue;
        }
        const int laid = readOnlyInPlace(entry);
        protectedAll = laid >= 0;
        if (laid >= 0) syscall(SYS_close, laid);
        syscall(SYS_close, entry);
    }
    for (int i = 0; i < writableCount && protectedAll; ++i) {
        if (writable[i] < 0) continue;
        const int target = openPlace(layer, plan.layerWritableInside[i]);
        const int laid = target >= 0 ? bindOnto(writable[i], target) : -1;
        protectedAll = laid >= 0;
        if (laid >= 0) syscall(SYS_close, laid);
        if (target >= 0) syscall(SYS_close, target);
    }
    const int error = errno;
    for (int i = 0; i < writableCount; ++i) {
        if (writable[i] >= 0) syscall(SYS_close, writable[i]);
    }
    syscall(SYS_close, layer);
    errno = error;
    return protectedAll;
}

// A read-only /proc of the keeper's PID namespace over the caller's: it lists only the program's
// own processes.
bool mountOwnProc() {
    return syscall(SYS_mount, "proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, nullptr) == 0;
}

// Gives the keeper a mount namespace of its own in which everything is read-only except the
// `writable` folders (nullptr-terminated, none beneath another): each becomes a mount of its own
// (with the mounts below it) whose read-only flag is then cleared again, unless it was already set
// there. Landlock still decides which files beneath them may be written; the read-only mounts
// stop what it has no right for (chmod, chown, utimensat, setxattr) everywhere else.
// Runs in the keeper's own mount namespace (enterMountNamespace).
bool mountReadOnlyOutside(const char* const* writable) {
    if (writable == nullptr) return true;
    bool wasReadOnly[kMaxWritableMounts] = {};
    int count = 0;
    for (; writable[count] != nullptr; ++count) {
        if (count == kMaxWritableMounts) {
            errno = E2BIG;
            return false;
        }
        const char* const folder = writable[count];
        if (syscall(SYS_mount, folder, folder, nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
        struct statfs info {};
        if (syscall(SYS_statfs, folder, &info) != 0) return false;
        wasReadOnly[count] = (info.f_flags & ST_RDONLY) != 0;
    }
    if (!setMountReadOnly("/", true, true)) return false;
    for (int i = 0; i < count; ++i) {
        if (!wasReadOnly[i] && !setMountReadOnly(writable[i], false, false)) return false;
    }
    return true;
}

// A system-call filter, written as classic BPF: jumps go forward to labels fixed up at the end.
class FilterWriter {
public:
    enum Label { native, compat, socketArgument, allow, refuse, notify, labelCount };

    void load(std::uint32_t offset) { code_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
    // If the loaded word equals `value` go to `label`, else on.
    void jumpIfEqual(std::uint32_t value, Label label) {
        fixups_.push_back({code_.size(), label});
        code_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 0));
    }
    void jump(Label label) {
        fixups_.push_back({code_.size(), label});
        code_.push_back(BPF_STMT(BPF_JMP | BPF_JA, 0));
    }
    void place(Label label) { labels_[label] = code_.size(); }
    void ret(std::uint32_t value) { code_.push_back(BPF_STMT(BPF_RET | BPF_K, value)); }

    std::vector<sock_filter> finish() {
        for (const auto& [at, label] : fixups_) {
            const auto offset = static_cast<std::uint32_t>(labels_[label] - at - 1);
            if (BPF_OP(code_[at].code) == BPF_JA) {
                code_[at].k = offset;
            } else {
                code_[at].jt = static_cast<std::uint8_t>(offset);
            }
        }
        return std::move(code_);
    }

private:
    std::vector<sock_filter> code_;
    std::vector<std::pair<std::size_t, Label>> fixups_;
    std::size_t labels_[labelCount] = {};
};

constexpr std::uint32_t kRefused = SECCOMP_RET_ERRNO | EACCES;

// The 32-bit x86 numbers (a 64-bit kernel runs such programs too).
namespace i386 {
constexpr std::uint32_t kSocketcall = 102;
constexpr std::uint32_t kIpc = 117;
constexpr std::uint32_t kAddKey = 286;
constexpr std::uint32_t kRequestKey = 287;
constexpr std::uint32_t kKeyctl = 288;
constexpr std::uint32_t kSocket = 359;
constexpr std::uint32_t kSystemVIpc[] = {393, 394, 395, 396, 397, 399, 400, 401, 402, 420};
}  // namespace i386

// Changing mounts through the mount interface (mount_setattr would clear a view's read-only flag):
// refused by every filter. The same numbers on every architecture.
constexpr std::uint32_t kMountInterface[] = {SYS_open_tree, SYS_move_mount, SYS_fsopen,       SYS_fsconfig,
                                             SYS_fsmount,   SYS_fspick,     SYS_mount_setattr};

bool installFilter(const sock_filter* filter, unsigned short length) {
    const sock_fprog program{length, const_cast<sock_filter*>(filter)};
    return syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// Installs the deputy's filter and sends its listener over plan.deputyFd. A kernel without user
// notification is left without the deputy (true); false when the listener, once made, cannot be
// sent (the kernel would then refuse every rename with ENOSYS).
bool handOverRenames(const KeeperPlan& plan) {
    const sock_fprog program =
        layerRedirects ? sock_fprog{plan.deputyLinkFilterLength, const_cast<sock_filter*>(plan.deputyLinkFilter)}
                       : sock_fprog{plan.deputyFilterLength, const_cast<sock_filter*>(plan.deputyFilter)};
    if (syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    const long listener = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
    if (listener < 0) return true;
    DescriptorMessage message;
    cmsghdr* const header = CMSG_FIRSTHDR(&message.header);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    const int fd = static_cast<int>(listener);
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    long sent = 0;
    while ((sent = syscall(SYS_sendmsg, plan.deputyFd, &message.header, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    syscall(SYS_close, fd);
    return sent == 1;
}

}  // namespace

bool dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    if ((data[0].effective & (1U << CAP_SETPCAP)) != 0) {
        constexpr unsigned long bits = SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_CAP_AMBIENT_RAISE |
                                       SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED | SECBIT_KEEP_CAPS_LOCKED;
        if (syscall(SYS_prctl, PR_SET_SECUREBITS, bits, 0, 0, 0) != 0) return false;
        for (unsigned long capability = 0; capability < 64; ++capability) {
            if (syscall(SYS_prctl, PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
                if (errno == EINVAL) break;  // past the last capability this kernel knows
                return false;
            }
        }
    }
    // Kernels before ambient capabilities have none to clear.
    if (syscall(SYS_prctl, PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) return false;
    const __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, none) == 0;
}

namespace {

// Closes every descriptor from 3 up except the sorted, distinct `keep` ones: the keeper holds
// nothing of the caller's (sockets, other commands' pipes) while the command runs.
void closeOtherDescriptors(const int* keep, int count) {
    unsigned int from = 3;
    for (int i = 0; i <= count; ++i) {
        const unsigned int until = i < count ? static_cast<unsigned int>(keep[i]) : ~0U;
        if (i < count && keep[i] < 3) continue;
        if (until > from) syscall(SYS_close_range, from, until - 1, 0);
        from = until + 1;
    }
}

bool moveDescriptor(int from, int to) {
    if (from == to) return syscall(SYS_fcntl, to, F_SETFD, 0) == 0;
    return syscall(SYS_dup3, from, to, 0) >= 0;
}

// `procSelf`: the program may read its own /proc/self (there is no /proc of the keeper's own).
[[noreturn]] void startProgram(const KeeperPlan& plan, bool procSelf) {
    const auto fail = [&plan](LaunchStep step) { failAt(plan, step); };
    setSignal(SIGTERM, SIG_DFL);
    setSignal(SIGUSR1, SIG_DFL);
    changeSignalMask(SIG_UNBLOCK, signalBit(SIGCHLD) | signalBit(SIGUSR1));
    if (plan.standardInputFd >= 0 && !moveDescriptor(plan.standardInputFd, STDIN_FILENO))
        fail(LaunchStep::standardStreams);
    if (!moveDescriptor(plan.standardOutputFd, STDOUT_FILENO)) fail(LaunchStep::standardStreams);
    if (plan.standardErrorFd >= 0 && !moveDescriptor(plan.standardErrorFd, STDERR_FILENO))
        fail(LaunchStep::standardStreams);
    if (plan.commandProgramFd >= 0) {
        if (!becomeCommandId(plan.commandProgramFd)) fail(LaunchStep::commandId);
        syscall(SYS_close, plan.commandProgramFd);
    }
    if (plan.workingDirectory != nullptr && syscall(SYS_chdir, plan.workingDirectory) != 0)
        fail(LaunchStep::workingDirectory);
    if (plan.rulesetFd >= 0) {
        if (procSelf && !addRule(plan.rulesetFd, "/proc/self", plan.procRights)) fail(LaunchStep::landlock);
        if (syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fail(LaunchStep::landlock);
        if (syscall(SYS_landlock_restrict_self, plan.rulesetFd, 0) != 0) fail(LaunchStep::landlock);
        syscall(SYS_close, plan.rulesetFd);
    }
    if (!dropCapabilities()) fail(LaunchStep::capabilities);
    if (plan.filter != nullptr && !installFilter(plan.filter, plan.filterLength)) fail(LaunchStep::filter);
    if (plan.deputyFd >= 0) {
        if (plan.layerFolder != nullptr && plan.deputyFilter != nullptr && plan.deputyLinkFilter != nullptr &&
            !handOverRenames(plan))
            fail(LaunchStep::filter);
        syscall(SYS_close, plan.deputyFd);
    }
    syscall(SYS_execve, plan.program, plan.argv, plan.environment);
    failAt(plan, LaunchStep::exec);
}

// The pid's parent, read from /proc/<pid>/stat; -1 when it is gone.
pid_t parentOf(const char* statPath) {
    const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, statPath, O_RDONLY | O_CLOEXEC));
    if (fd < 0) return -1;
    char buffer[512];
    const long size = syscall(SYS_read, fd, buffer, sizeof buffer - 1);
    syscall(SYS_close, fd);
    if (size <= 0) return -1;
    // "pid (name) state ppid ...": the name may hold anything, so look after the last ')'.
    long close = size - 1;
    while (close >= 0 && buffer[close] != ')') --close;
    if (close < 0 || close + 4 >= size) return -1;
    pid_t parent = 0;
    for (long i = close + 4; i < size && buffer[i] >= '0' && buffer[i] <= '9'; ++i)
        parent = parent * 10 + (buffer[i] - '0');
    return parent;
}

// SIGKILLs every child of this process that /proc lists; true when there was one.
bool killChildren(pid_t self) {
    const int proc = static_cast<int>(syscall(SYS_openat, AT_FDCWD, "/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (proc < 0) return false;
    bool found = false;
    char entries[8192];
    long size = 0;
    while ((size = syscall(SYS_getdents64, proc, entries, sizeof entries)) > 0) {
        for (long offset = 0; offset < size;) {
            // struct linux_dirent64: inode (8 bytes), offset (8), record length (2), type (1), name.
            unsigned short length = 0;
            std::memcpy(&length, entries + offset + 16, sizeof length);
            const char* const entryName = entries + offset + 19;
            offset += length;
            pid_t pid = 0;
            const char* name = entryName;
            if (*name < '1' || *name > '9') continue;
            for (; *name >= '0' && *name <= '9'; ++name) pid = pid * 10 + (*name - '0');
            if (*name != '\0') continue;
            char statPath[48] = "/proc/";
            std::size_t pathLength = 6;
            for (const char* digit = entryName; *digit != '\0' && pathLength < 30; ++digit) {
                statPath[pathLength++] = *digit;
            }
            std::memcpy(statPath + pathLength, "/stat", 6);
            if (parentOf(statPath) == self) {
                syscall(SYS_kill, pid, SIGKILL);
                found = true;
            }
        }
    }
    syscall(SYS_close, proc);
    return found;
}

// Reaps every ended child; false once there are no children left.
bool reapChildren(pid_t program, int& programStatus, bool& programEnded) {
    while (true) {
        int status = 0;
        const long pid = syscall(SYS_wait4, -1, &status, WNOHANG, nullptr);
        if (pid == 0) return true;
        if (pid < 0) return errno != ECHILD;
        if (pid == program) {
            programStatus = status;
            programEnded = true;
        }
    }
}

// Ends every descendant: killed children's own children come to this subreaper in turn.
void killDescendants(pid_t self, pid_t program) {
    int ignoredStatus = 0;
    bool ignoredEnd = false;
    // A bound for a line that forks faster than it is killed; every round kills a generation.
    for (int round = 0; round < 10000; ++round) {
        const bool killed = killChildren(self);
        if (!reapChildren(program, ignoredStatus, ignoredEnd) && !killed) return;
        const timespec pause{0, 1'000'000};
        syscall(SYS_nanosleep, &pause, nullptr);
    }
}

// Waits for a probing child; whether it was started and exited with 0.
bool succeeded(pid_t pid) {
    if (pid < 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

[[noreturn]] void runKeeper(const KeeperPlan& plan) {
    const auto fail = [&plan](LaunchStep step) { failAt(plan, step); };
    // A session of its own: neither the keeper nor its program has a controlling terminal, so the
    // terminal Corvanta may have been started from is out of their reach. Its process group is the
    // one the caller's group kill reaches: SIGTERM from there is meant for the program; SIGUSR1
    // (also sent when the caller's thread dies) asks the keeper to end everything at once.
    if (syscall(SYS_setsid) < 0) fail(LaunchStep::session);
    setSignal(SIGTERM, SIG_IGN);
    changeSignalMask(SIG_BLOCK, signalBit(SIGCHLD) | signalBit(SIGUSR1));
    syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGUSR1, 0, 0, 0);
    if (plan.namespaceKind == NamespaceKind::none) {
        syscall(SYS_prctl, PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    }
    if (!enterNamespace(plan)) fail(LaunchStep::namespaces);
    // A new, empty session keyring: the keys of the caller's session stay out of reach.
    if (syscall(SYS_keyctl, kJoinSessionKeyring, nullptr) < 0 && errno != ENOSYS) fail(LaunchStep::keyring);
    const bool ownPidNamespace = plan.namespaceKind != NamespaceKind::none;
    bool ownMounts = false;
    if (plan.writableMounts != nullptr || plan.layerFolder != nullptr || plan.view != nullptr) {
        if (!enterMountNamespace()) fail(LaunchStep::mountNamespace);
        ownMounts = true;
    } else if (plan.procRights != 0 && ownPidNamespace) {
        ownMounts = enterMountNamespace();
    }
    // Before the read-only mounts, which take the caller's /proc along.
    if (plan.pidMax[0] != '\0') {
        std::size_t length = 0;
        while (plan.pidMax[length] != '\0') ++length;
        if (!writeProcFile("/proc/sys/kernel/pid_max", plan.pidMax, length)) fail(LaunchStep::processLimit);
    }
    if (plan.layerFolder != nullptr && !mountLayer(plan)) fail(LaunchStep::layer);
    bool procSelf = plan.procRights != 0;
    if (plan.view != nullptr) {
        // After the layer, so that the workspace shows the layer.
        if (!enterView(plan, ownPidNamespace, procSelf)) fail(LaunchStep::view);
    } else {
        if (!mountReadOnlyOutside(plan.writableMounts)) fail(LaunchStep::readOnlyMounts);
        // The overlay may lie beneath a writable folder's mount, whose read-only flag was cleared
        // only on that mount itself.
        if (plan.layerFolder != nullptr && plan.writableMounts != nullptr) {
            const int layer = openLaidLayer(plan.layerFolder);
            const bool cleared = layer >= 0 && setMountAttributesAt(layer, 0, kMountReadOnly, false);
            if (layer >= 0) syscall(SYS_close, layer);
            if (!cleared) fail(LaunchStep::readOnlyMounts);
        }
        if (procSelf && ownMounts && ownPidNamespace && mountOwnProc()) {
            if (!addRule(plan.rulesetFd, "/proc", plan.procRights)) fail(LaunchStep::proc);
            procSelf = false;
        }
    }
    if (plan.layerFolder != nullptr && !protectLayerEntries(plan)) fail(LaunchStep::layer);
    if (plan.layerFolder != nullptr && plan.rulesetFd >= 0) {
        // Nothing to allow where the layer is not there at all (a view that does not show it).
        const int layer = openLaidLayer(plan.layerFolder);
        if (layer < 0 && errno != ENOENT) fail(LaunchStep::layerRule);
        const bool added = layer < 0 || addRuleAt(plan.rulesetFd, layer, plan.layerRights);
        if (layer >= 0) syscall(SYS_close, layer);
        if (!added) fail(LaunchStep::layerRule);
    }
    if (syscall(SYS_getppid) != plan.callerPid && plan.namespaceKind == NamespaceKind::none) rawExit(1);
    int keep[7] = {plan.standardInputFd, plan.standardOutputFd, plan.standardErrorFd, plan.statusFd,
                   plan.rulesetFd,       plan.deputyFd,         plan.commandProgramFd};
    // Sorted, without the unset (-1) ones moved to the front, where they are skipped.
    for (int i = 1; i < 7; ++i) {
        for (int j = i; j > 0 && keep[j - 1] > keep[j]; --j) std::swap(keep[j - 1], keep[j]);
    }
    closeOtherDescriptors(keep, 7);

    const pid_t program = rawFork(0);
    if (program < 0) fail(LaunchStep::program);
    if (program == 0) startProgram(plan, procSelf);
    // Only the program sends over it: the caller's end then reads the end of the file once the
    // program has sent its listener or ended.
    if (plan.deputyFd >= 0) syscall(SYS_close, plan.deputyFd);

    const auto self = static_cast<pid_t>(syscall(SYS_getpid));
    int programStatus = 0;
    bool programEnded = false;
    bool forced = false;
    while (true) {
        reapChildren(program, programStatus, programEnded);
        if (programEnded) break;
        const std::uint64_t waitFor = signalBit(SIGCHLD) | signalBit(SIGUSR1);
        const timespec pause{0, 100'000'000};
        if (syscall(SYS_rt_sigtimedwait, &waitFor, nullptr, &pause, sizeof waitFor) == SIGUSR1) {
            forced = true;
            break;
        }
    }
    if (!forced) report(plan.statusFd, kProgramEnded, programStatus);
    // In a namespace of its own the keeper's end takes every process in it along.
    if (plan.namespaceKind == NamespaceKind::none) killDescendants(self, program);
    rawExit(0);
}

int makeFolderRuleset(const std::vector<int>& folders) {
    const long abi = landlockAbiVersion();
    if (abi <= 0) return -1;
    const std::uint64_t granted =
        supportedRights(abi, kWriteRights | kReadRights | LANDLOCK_ACCESS_FS_REFER | LANDLOCK_ACCESS_FS_TRUNCATE);
    RulesetAttributes attributes;
    attributes.handledAccessFs = granted | supportedRights(abi, kDeviceRights | LANDLOCK_ACCESS_FS_IOCTL_DEV);
    const int ruleset =
        static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes.handledAccessFs, 0));
    if (ruleset < 0) return -1;
    fcntl(ruleset, F_SETFD, FD_CLOEXEC);
    for (const int folder : folders) {
        if (!addRuleAt(ruleset, folder, granted)) {
            ::close(ruleset);
            return -2;
        }
    }
    return ruleset;
}

pid_t startKeeper(const KeeperPlan& plan) {
    const pid_t pid = rawFork(cloneFlags(plan.namespaceKind));
    if (pid == 0) runKeeper(plan);
    return pid;
}

int makeRuleset(const Confinement& confinement, RulesetRights& rights) {
    const long abi = landlockAbiVersion();
    if (abi <= 0) return -1;
    // Kept from the session, the program also may not look up named UNIX sockets outside the
    // folders it may write to, nor use a device's ioctl (a terminal's TIOCSTI among them).
    const std::uint64_t resolving =
        confinement.isolateSession ? supportedRights(abi, LANDLOCK_ACCESS_FS_RESOLVE_UNIX) : 0;
    const std::uint64_t writes =
        supportedRights(abi, kWriteRights | LANDLOCK_ACCESS_FS_REFER | LANDLOCK_ACCESS_FS_TRUNCATE) | resolving;
    const std::uint64_t reads = confinement.readableFolders ? supportedRights(abi, kReadRights) : 0;
    const std::uint64_t refused =
        supportedRights(abi, kDeviceRights | (confinement.isolateSession ? LANDLOCK_ACCESS_FS_IOCTL_DEV : 0));
    rights = RulesetRights{writes, reads};
    RulesetAttributes attributes;
    attributes.handledAccessFs = writes | reads | refused;
    // Scoped, the program can neither reach abstract UNIX sockets nor signal processes that lie
    // outside its own domain.
    const bool scoped = confinement.isolateSession && abi >= kScopesAbi;
    if (scoped) attributes.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
    rights.scoped = scoped;
    const auto create = [&attributes, scoped] {
        return static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes,
                                        scoped ? sizeof attributes : sizeof attributes.handledAccessFs, 0));
    };
    int ruleset = create();
    if (ruleset < 0 && resolving != 0) {
        // A kernel whose ABI does not number that right as this one does: without it.
        attributes.handledAccessFs &= ~resolving;
        rights.write &= ~resolving;
        ruleset = create();
    }
    if (ruleset < 0) return -1;
    rights.resolvesUnixSockets = (rights.write & resolving) != 0;
    rights.deviceIoctl = refused & LANDLOCK_ACCESS_FS_IOCTL_DEV;
    fcntl(ruleset, F_SETFD, FD_CLOEXEC);
    bool complete = true;
    for (const fs::path& folder : confinement.writableFolders) {
        complete = addRule(ruleset, folder.c_str(), rights.write | reads) && complete;
    }
    for (const char* device : kWritableDevices) {
        complete = addRule(ruleset, device,
                           (LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE | reads) & (writes | reads)) &&
                   complete;
    }
    if (confinement.readableFolders) {
        for (const fs::path& folder : *confinement.readableFolders) {
            complete = addRule(ruleset, folder.c_str(), reads) && complete;
        }
    }
    if (!complete) {
        ::close(ruleset);
        return -2;
    }
    return ruleset;
}

std::vector<sock_filter> systemCallFilter(const FilterRules& rules) {
    FilterWriter writer;
    writer.load(offsetof(seccomp_data, arch));
    writer.jumpIfEqual(kNativeArchitecture, FilterWriter::native);
    writer.jumpIfEqual(kCompatArchitecture, FilterWriter::compat);
    writer.jump(FilterWriter::allow);

    // Native numbers, and on x86-64 the x32 ones.
    std::vector<std::uint32_t> refused(std::begin(kMountInterface), std::end(kMountInterface));
    refused.insert(refused.end(), {SYS_keyctl, SYS_add_key, SYS_request_key});
    if (rules.refuseSystemVIpc) {
        refused.insert(refused.end(), {SYS_shmget, SYS_shmat, SYS_shmctl, SYS_msgget, SYS_msgsnd, SYS_msgrcv,
                                       SYS_msgctl, SYS_semget, SYS_semop, SYS_semtimedop, SYS_semctl});
    }
    if (rules.refuseUnixSockets) refused.push_back(SYS_io_uring_setup);
    writer.place(FilterWriter::native);
    writer.load(offsetof(seccomp_data, nr));
    for (const std::uint32_t number : refused) {
        writer.jumpIfEqual(number, FilterWriter::refuse);
        if (kX32Bit != 0) writer.jumpIfEqual(number | kX32Bit, FilterWriter::refuse);
    }
    if (rules.refuseUnixSockets) {
        writer.jumpIfEqual(SYS_socket, FilterWriter::socketArgument);
        if (kX32Bit != 0) writer.jumpIfEqual(SYS_socket | kX32Bit, FilterWriter::socketArgument);
    }
    writer.jump(FilterWriter::allow);

    // 32-bit x86 numbers; socketcall and ipc multiplex calls whose arguments a filter cannot read.
    std::vector<std::uint32_t> refusedCompat(std::begin(kMountInterface), std::end(kMountInterface));
    refusedCompat.insert(refusedCompat.end(), {i386::kKeyctl, i386::kAddKey, i386::kRequestKey});
    if (rules.refuseSystemVIpc) {
        refusedCompat.push_back(i386::kIpc);
        refusedCompat.insert(refusedCompat.end(), std::begin(i386::kSystemVIpc), std::end(i386::kSystemVIpc));
    }
    if (rules.refuseUnixSockets) refusedCompat.insert(refusedCompat.end(), {i386::kSocketcall, SYS_io_uring_setup});
    writer.place(FilterWriter::compat);
    writer.load(offsetof(seccomp_data, nr));
    for (const std::uint32_t number : refusedCompat) writer.jumpIfEqual(number, FilterWriter::refuse);
    if (rules.refuseUnixSockets) writer.jumpIfEqual(i386::kSocket, FilterWriter::socketArgument);
    writer.jump(FilterWriter::allow);

    // socket(): its first argument's low half (little-endian) is the family.
    writer.place(FilterWriter::socketArgument);
    writer.load(offsetof(seccomp_data, args));
    writer.jumpIfEqual(AF_UNIX, FilterWriter::refuse);
    writer.place(FilterWriter::allow);
    writer.ret(SECCOMP_RET_ALLOW);
    writer.place(FilterWriter::refuse);
    writer.ret(kRefused);
    return writer.finish();
}

std::vector<sock_filter> deputyFilter(bool renames) {
    FilterWriter writer;
    writer.load(offsetof(seccomp_data, arch));
    writer.jumpIfEqual(kNativeArchitecture, FilterWriter::native);
    writer.jumpIfEqual(kCompatArchitecture, FilterWriter::compat);
    writer.jump(FilterWriter::allow);

    std::vector<std::uint32_t> native = {SYS_linkat};
    if (renames) native.insert(native.end(), {SYS_renameat, SYS_renameat2});
#ifdef SYS_rename
    native.push_back(SYS_link);
    if (renames) native.push_back(SYS_rename);
#endif
    writer.place(FilterWriter::native);
    writer.load(offsetof(seccomp_data, nr));
    for (const std::uint32_t number : native) {
        writer.jumpIfEqual(number, FilterWriter::notify);
        if (kX32Bit != 0) writer.jumpIfEqual(number | kX32Bit, FilterWriter::notify);
    }
    writer.jump(FilterWriter::allow);

    writer.place(FilterWriter::compat);
    writer.load(offsetof(seccomp_data, nr));
    std::vector<std::uint32_t> compat = {i386Calls::kLink, i386Calls::kLinkat};
    if (renames) compat.insert(compat.end(), {i386Calls::kRename, i386Calls::kRenameat, i386Calls::kRenameat2});
    for (const std::uint32_t number : compat) writer.jumpIfEqual(number, FilterWriter::notify);
    writer.jump(FilterWriter::allow);

    writer.place(FilterWriter::allow);
    writer.ret(SECCOMP_RET_ALLOW);
    writer.place(FilterWriter::notify);
    writer.ret(SECCOMP_RET_USER_NOTIF);
    return writer.finish();
}

NamespaceKind probeNamespace(bool allowed) {
    if (!allowed) return NamespaceKind::none;
    for (const NamespaceKind kind : {NamespaceKind::pid, NamespaceKind::userAndPid}) {
        KeeperPlan plan = namespacePlan(kind);
        const pid_t pid = rawFork(cloneFlags(kind));
        if (pid == 0) rawExit(enterNamespace(plan) ? 0 : 1);
        if (succeeded(pid)) return kind;
    }
    return NamespaceKind::none;
}

bool probeReadOnlyMounts(NamespaceKind kind) {
    KeeperPlan plan = namespacePlan(kind);
    // /tmp as the writable folder where there is one, so that the bind mount is tried too.
    struct stat info {};
    const char* const withTemporary[] = {"/tmp", nullptr};
    const char* const* writable =
        ::stat("/tmp", &info) == 0 && S_ISDIR(info.st_mode) ? withTemporary : withTemporary + 1;
    const pid_t pid = rawFork(cloneFlags(kind));
    if (pid == 0) rawExit(enterNamespace(plan) && enterMountNamespace() && mountReadOnlyOutside(writable) ? 0 : 1);
    return succeeded(pid);
}

namespace {

// The errno value a probing child exits with where a step failed (any but 0).
[[noreturn]] void exitProbe(bool passed) {
    const int error = errno;
    rawExit(passed ? 0 : error > 0 && error < 256 ? error : EIO);
}

// Waits for a probing child: 0 where it was started and every step worked, else the errno value of
// the step that failed.
int probeError(pid_t pid) {
    if (pid < 0) return errno != 0 ? errno : EAGAIN;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return EINTR;
    return WEXITSTATUS(status);
}

// Whether a probing child's step failed for a reason that may pass: no space or inodes, a missing or
// read-only folder, no memory, descriptors or processes left, a signal. Any other failure is the
// kernel (or its policy) not granting the facility.
bool mayPass(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case ENOENT:
        case EROFS:
        case ENOMEM:
        case EMFILE:
        case ENFILE:
        case EAGAIN:
        case EINTR:
        case EIO:
        case EBUSY:
        case ESTALE:
            return true;
        default:
            return false;
    }
}

// What a probing child's error (0: every step worked) decides.
FolderCheck checked(int error) {
    if (error == 0) return {FolderCheck::Outcome::works, 0};
    return {mayPass(error) ? FolderCheck::Outcome::undecided : FolderCheck::Outcome::refused, error};
}

// A step in the check's own folder failed: whatever it was, the folder decided it, not the kernel.
FolderCheck undecided(int error) { return {FolderCheck::Outcome::undecided, error != 0 ? error : EIO}; }

// A probe's folder: a private folder (mode 0700) made fresh inside `scratch`, at its real path (a
// layer's folder is opened without following links); removed with everything in it when the object
// ends (the overlay leaves folders without any permission in its work folder). `error` is set where
// it could not be made.
class ProbeFolder {
public:
    ProbeFolder(const fs::path& scratch, const char* prefix) {
        std::string pattern = (scratch / (std::string(prefix) + "-XXXXXX")).string();
        if (scratch.empty() || ::mkdtemp(pattern.data()) == nullptr) {
            error_ = scratch.empty() ? ENOENT : errno;
            return;
        }
        std::error_code ignored;
        const fs::path real = fs::canonical(pattern, ignored);
        path_ = ignored ? fs::path(pattern) : real;
    }
    ProbeFolder(const ProbeFolder&) = delete;
    ProbeFolder& operator=(const ProbeFolder&) = delete;
    ~ProbeFolder() {
        if (path_.empty()) return;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(path_, error)) {
            if (entry.is_directory(error))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
        fs::remove_all(path_, error);
    }

    const fs::path& path() const { return path_; }
    int error() const { return error_; }
    // Makes the folders (paths inside this one) with `mode`; false with errno set where one failed.
    static bool make(std::initializer_list<std::pair<const std::string*, mode_t>> folders) {
        for (const auto& [folder, mode] : folders) {
            if (::mkdir(folder->c_str(), mode) != 0) return false;
        }
        return true;
    }

private:
    fs::path path_;
    int error_ = 0;
};

}  // namespace

FolderCheck probeLayers(NamespaceKind kind, const fs::path& scratch) {
    const ProbeFolder root(scratch, "corvanta-layer-probe");
    if (root.path().empty()) return undecided(root.error());
    const std::string lower = (root.path() / "lower").string();
    const std::string upper = (root.path() / "upper").string();
    const std::string work = (root.path() / "work").string();
    if (!ProbeFolder::make({{&lower, 0700}, {&upper, 0700}, {&work, 0700}})) return undecided(errno);
    KeeperPlan plan = namespacePlan(kind);
    plan.layerFolder = lower.c_str();
    plan.layerUpper = upper.c_str();
    plan.layerWork = work.c_str();
    const pid_t pid = rawFork(cloneFlags(kind));
    if (pid == 0) exitProbe(enterNamespace(plan) && enterMountNamespace() && mountLayer(plan));
    return checked(probeError(pid));
}

FolderCheck probeCommandIds(int mounts, int program, const fs::path& scratch) {
    const ProbeFolder probe(scratch, "corvanta-ids-probe");
    if (probe.path().empty()) return undecided(probe.error());
    const fs::path& root = probe.path();
    if (::chmod(root.c_str(), 0755) != 0) return undecided(errno);
    const std::string lower = (root / "lower").string();
    const std::string holder = (root / "layer").string();
    const std::string upper = (root / "layer" / "upper").string();
    const std::string work = (root / "layer" / "work").string();
    const std::string folder = (root / "lower" / "folder").string();
    const std::string secret = (root / "secret").string();
    if (!ProbeFolder::make({{&lower, 0755}, {&holder, 0700}, {&upper, 0755}, {&work, 0700}, {&folder, 0755}})) {
        return undecided(errno);
    }
    const int secretFd = ::open(secret.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (secretFd < 0) return undecided(errno);
    ::close(secretFd);
    KeeperPlan plan = namespacePlan(NamespaceKind::pid);
    plan.layerFolder = lower.c_str();
    plan.layerUpper = upper.c_str();
    plan.layerWork = work.c_str();
    plan.commandMountsFd = mounts;
    const pid_t pid = rawFork(0);
    if (pid == 0) {
        if (!enterMountNamespace() || !mountLayer(plan)) exitProbe(false);
        const pid_t command = rawFork(0);
        if (command == 0) {
            // The folders as a command reaches them in its view: opened here, so that the folders
            // above them ($TMPDIR may be root's own, closed to everyone else) do not decide.
            const int layered =
                static_cast<int>(syscall(SYS_openat, AT_FDCWD, lower.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            const int top =
                static_cast<int>(syscall(SYS_openat, AT_FDCWD, root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            // As the command id: a folder that was there renames, a file made is the
            // command's own, and a file only root may read is refused.
            if (layered < 0 || top < 0 || !becomeCommandId(program) ||
                syscall(SYS_renameat, layered, "folder", layered, "moved") != 0) {
                exitProbe(false);
            }
            if (syscall(SYS_openat, layered, "made", O_WRONLY | O_CREAT | O_CLOEXEC, 0600) < 0) exitProbe(false);
            // A secret read is the id failing to keep root's files: refused for good.
            if (syscall(SYS_openat, top, "secret", O_RDONLY | O_CLOEXEC) >= 0 || errno != EACCES) {
                errno = EPERM;
                exitProbe(false);
            }
            rawExit(0);
        }
        const int error = probeError(command);
        errno = error;
        exitProbe(error == 0);
    }
    const int error = probeError(pid);
    if (error != 0) return checked(error);
    struct stat made {};
    struct stat moved {};
    const bool owned = ::lstat((root / "layer" / "upper" / "made").c_str(), &made) == 0 && made.st_uid == 0 &&
                       made.st_gid == 0 && ::lstat((root / "layer" / "upper" / "moved").c_str(), &moved) == 0 &&
                       moved.st_uid == 0;
    return owned ? checked(0) : checked(EPERM);
}

FolderCheck probeSessionView(NamespaceKind kind, const fs::path& scratch) {
    // The shapes of a view: a system folder, a private folder and a writable folder.
    const ProbeFolder shown(scratch, "corvanta-view-probe");
    if (shown.path().empty()) return undecided(shown.error());
    const std::string shownPath = shown.path().string();
    KeeperPlan plan = namespacePlan(kind);
    const KeeperPlan::ViewEntry entries[] = {
        {"/etc", KeeperPlan::ViewKind::readOnly, nullptr},
        {"/tmp", KeeperPlan::ViewKind::privateFolder, nullptr},
        {shownPath.c_str(), KeeperPlan::ViewKind::writable, nullptr},
    };
    plan.view = entries;
    plan.viewCount = 3;
    const bool hasHostname = ::access("/etc/hostname", F_OK) == 0;
    const pid_t pid = rawFork(cloneFlags(kind));
    if (pid == 0) {
        bool procSelf = false;
        if (!enterNamespace(plan) || !enterMountNamespace() || !enterView(plan, kind != NamespaceKind::none, procSelf)) {
            exitProbe(false);
        }
        const bool seen = syscall(SYS_faccessat, AT_FDCWD, shownPath.c_str(), F_OK, 0) == 0 &&
                          (syscall(SYS_faccessat, AT_FDCWD, "/etc/hostname", F_OK, 0) == 0) == hasHostname;
        if (!seen) errno = EPERM;
        exitProbe(seen);
    }
    return checked(probeError(pid));
}

bool probeSocketFilter() {
    const std::vector<sock_filter> filter = systemCallFilter({.refuseUnixSockets = true, .refuseSystemVIpc = true});
    const pid_t pid = rawFork(0);
    if (pid == 0) {
        if (!installFilter(filter.data(), static_cast<unsigned short>(filter.size()))) rawExit(1);
        int pair[2];
        const bool refused = syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0) < 0 && errno == EACCES &&
                             syscall(SYS_keyctl, kJoinSessionKeyring, nullptr) < 0 && errno == EACCES;
        rawExit(refused && syscall(SYS_socketpair, AF_UNIX, SOCK_STREAM, 0, pair) == 0 ? 0 : 1);
    }
    return succeeded(pid);
}

bool probeProcessLimit(NamespaceKind kind) {
    // Older kernels have one limit for the whole system: writing it from a namespace would change
    // it for every process (as root) or fail.
    if (kind == NamespaceKind::none) return false;
    utsname system{};
    if (::uname(&system) != 0) return false;
    int major = 0;
    int minor = 0;
    if (std::sscanf(system.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 6 || (major == 6 && minor >= 14);
}

KeeperPlan namespacePlan(NamespaceKind kind) {
    KeeperPlan plan;
    plan.namespaceKind = kind;
    // "<id> <id> 1": the caller's own id maps to itself.
    const auto format = [](char* into, std::size_t capacity, unsigned id) {
        std::size_t size = 0;
        appendNumber(into, capacity, size, id);
        appendText(into, capacity, size, " ");
        appendNumber(into, capacity, size, id);
        appendText(into, capacity, size, " 1");
        return size;
    };
    plan.uidMapSize = format(plan.uidMap, sizeof plan.uidMap, getuid());
    plan.gidMapSize = format(plan.gidMap, sizeof plan.gidMap, getgid());
    plan.callerPid = getpid();
    return plan;
}

const char* launchStepName(LaunchStep step) {
    switch (step) {
        case LaunchStep::none:
            return nullptr;
        case LaunchStep::session:
            return "making the command's session";
        case LaunchStep::namespaces:
            return "entering the command's namespaces";
        case LaunchStep::keyring:
            return "giving the command an empty keyring";
        case LaunchStep::mountNamespace:
            return "making the command's mount namespace";
        case LaunchStep::processLimit:
            return "setting the command's process limit";
        case LaunchStep::layer:
            return "mounting the workspace layer";
        case LaunchStep::view:
            return "building the command's view";
        case LaunchStep::readOnlyMounts:
            return "making the system read-only";
        case LaunchStep::proc:
            return "mounting /proc";
        case LaunchStep::layerRule:
            return "allowing the workspace layer";
        case LaunchStep::program:
            return "starting the command's process";
        case LaunchStep::standardStreams:
            return "giving the command its input and output";
        case LaunchStep::commandId:
            return "taking the command's own id";
        case LaunchStep::workingDirectory:
            return "entering the working folder";
        case LaunchStep::landlock:
            return "confining the command";
        case LaunchStep::capabilities:
            return "dropping the command's capabilities";
        case LaunchStep::filter:
            return "installing the system-call filter";
        case LaunchStep::exec:
            return "running the program";
    }
    return nullptr;
}

int probeLandlock() { return static_cast<int>(landlockAbiVersion()); }

}  // namespace corvanta::process::detail
