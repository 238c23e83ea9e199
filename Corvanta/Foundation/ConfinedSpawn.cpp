#include "Foundation/ConfinedSpawn.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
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
#ifndef SYS_mount_setattr
#define SYS_mount_setattr 442
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif
#ifndef SYS_io_uring_setup
#define SYS_io_uring_setup 425
#endif
#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif

namespace corvanta::process::detail {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kWriteRights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                                       LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                                       LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                                       LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                                       LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
constexpr std::uint64_t kReadRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// The rights that apply to a file itself (the others only to folders).
constexpr std::uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                      LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;

// Devices every shell line may write to ("2>/dev/null" and the like).
constexpr const char* kWritableDevices[] = {"/dev/null", "/dev/zero", "/dev/full", "/dev/tty"};

long landlockAbiVersion() {
    const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version < 0 ? 0 : version;
}

// The rights this kernel's ABI knows, restricted to `wanted`.
std::uint64_t supportedRights(long abi, std::uint64_t wanted) {
    std::uint64_t known = kWriteRights | kReadRights;
    if (abi >= 2) known |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) known |= LANDLOCK_ACCESS_FS_TRUNCATE;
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

// Allows `rights` beneath the path (only the file rights on a file). True when nothing is there to
// allow. System calls only: the keeper and the program use it after the clone too.
bool addRule(int ruleset, const char* path, std::uint64_t rights) {
    const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_PATH | O_CLOEXEC));
    if (fd < 0) return true;  // nothing there (or nothing reachable) to allow
    struct stat info {};
    if (syscall(SYS_fstat, fd, &info) == 0 && !S_ISDIR(info.st_mode)) rights &= kFileRights;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = fd;
    const bool added =
        rights == 0 || syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
    syscall(SYS_close, fd);
    return added;
}

// The mount_setattr call's argument and flags, which older headers lack.
struct MountAttributes {
    std::uint64_t set = 0;
    std::uint64_t clear = 0;
    std::uint64_t propagation = 0;
    std::uint64_t userNamespaceFd = 0;
};
constexpr std::uint64_t kMountReadOnly = 0x1;  // MOUNT_ATTR_RDONLY
constexpr unsigned kAtRecursive = 0x8000;      // AT_RECURSIVE

// ---- Code run in the keeper and the program between the clone and the exec: system calls only,
// no allocation, no locks (the parent may have had other threads holding them).

unsigned long cloneFlags(NamespaceKind kind) {
    switch (kind) {
        case NamespaceKind::none:
            return 0;
        case NamespaceKind::pid:
            return CLONE_NEWPID;
        case NamespaceKind::userAndPid:
            return CLONE_NEWUSER | CLONE_NEWPID;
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

void report(int fd, int kind, int value) {
    const KeeperMessage message{kind, value};
    rawWrite(fd, &message, sizeof message);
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

// Appends text to a fixed buffer; false when it does not fit.
bool appendText(char* buffer, std::size_t capacity, std::size_t& size, const char* text) {
    for (; *text != '\0'; ++text) {
        if (size + 1 >= capacity) return false;
        buffer[size++] = *text;
    }
    buffer[size] = '\0';
    return true;
}

bool appendNumber(char* buffer, std::size_t capacity, std::size_t& size, unsigned value) {
    char digits[16];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[16];
    for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = '\0';
    return appendText(buffer, capacity, size, text);
}

// Lays the copy-on-write overlay over plan.layerFolder (in the keeper's mount namespace). The
// folders are opened here, in this namespace (the overlay takes only folders of the caller's own
// namespace), and named by descriptor. Redirects, the inode index and metadata-only copies stay
// off, so every change is a whole file, a whiteout or an opaque folder in upper.
bool mountLayer(const KeeperPlan& plan) {
    const char* const folders[3] = {plan.layerFolder, plan.layerUpper, plan.layerWork};
    const char* const keys[3] = {"lowerdir=/proc/self/fd/", ",upperdir=/proc/self/fd/", ",workdir=/proc/self/fd/"};
    int fds[3] = {-1, -1, -1};
    char options[192] = {};
    std::size_t size = 0;
    bool opened = true;
    bool fits = true;
    for (int i = 0; i < 3 && opened; ++i) {
        fds[i] = static_cast<int>(syscall(SYS_openat, AT_FDCWD, folders[i], O_PATH | O_DIRECTORY | O_CLOEXEC));
        opened = fds[i] >= 0;
        fits = fits && appendText(options, sizeof options, size, keys[i]) &&
               appendNumber(options, sizeof options, size, static_cast<unsigned>(fds[i]));
    }
    fits = fits && appendText(options, sizeof options, size, ",redirect_dir=off,index=off,metacopy=off,xino=off");
    if (plan.namespaceKind == NamespaceKind::userAndPid)
        fits = fits && appendText(options, sizeof options, size, ",userxattr");
    if (opened && !fits) errno = ENAMETOOLONG;
    const bool mounted = opened && fits &&
                         syscall(SYS_mount, "overlay", plan.layerFolder, "overlay", MS_NOSUID | MS_NODEV, options) == 0;
    const int mountError = errno;
    for (const int fd : fds) {
        if (fd >= 0) syscall(SYS_close, fd);
    }
    errno = mountError;
    return mounted;
}

// A read-only /proc of the keeper's PID namespace over the caller's: it lists only the program's
// own processes.
bool mountOwnProc() {
    return syscall(SYS_mount, "proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, nullptr) == 0;
}

bool setMountReadOnly(const char* path, bool readOnly, bool recursive) {
    MountAttributes attributes;
    (readOnly ? attributes.set : attributes.clear) = kMountReadOnly;
    return syscall(SYS_mount_setattr, AT_FDCWD, path, recursive ? kAtRecursive : 0U, &attributes, sizeof attributes) ==
           0;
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

// Whether `path` lies strictly beneath `folder` (both canonical).
bool liesBeneath(const char* path, const char* folder) {
    std::size_t length = 0;
    while (folder[length] != '\0') {
        if (path[length] != folder[length]) return false;
        ++length;
    }
    return path[length] == '/' && path[length + 1] != '\0';
}

// Copies the first `length` bytes of the path into `into` (PATH_MAX bytes); false when too long.
bool copyPrefix(char* into, const char* path, std::size_t length) {
    if (length >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(into, path, length);
    into[length] = '\0';
    return true;
}

// Makes every missing folder of the absolute path, as `mkdir -p` does.
bool makePath(const char* path) {
    char prefix[PATH_MAX];
    for (std::size_t end = 1;; ++end) {
        if (path[end] != '/' && path[end] != '\0') continue;
        if (!copyPrefix(prefix, path, end)) return false;
        if (syscall(SYS_mkdirat, AT_FDCWD, prefix, 0755) != 0 && errno != EEXIST) return false;
        if (path[end] == '\0') return true;
    }
}

bool mountEmpty(const char* path, bool writable) {
    return syscall(SYS_mount, "tmpfs", path, "tmpfs", MS_NOSUID | MS_NODEV, writable ? "mode=1777" : "mode=0755") == 0;
}

// The session folders the program sees again, with what the keeper learnt of them while hiding.
struct KeptState {
    int count = 0;
    bool readOnly[kMaxKeptFolders] = {};
};

// Covers every session folder with an empty file system of its own (the writable ones get the
// private rights in the ruleset) and shows each kept folder again at its place: the folders above
// it, up to the session folder, form a skeleton on a small file system of its own that ends up
// read-only, so that nothing the program writes there can land outside what it may keep. The
// kept folders are opened before anything is hidden and bound again with the mounts beneath them
// (the copy-on-write layer among them). Runs in the keeper's own mount namespace.
bool hideSession(const KeeperPlan& plan, KeptState& kept) {
    if (plan.sessionFolders == nullptr) return true;
    int fds[kMaxKeptFolders];
    bool ok = true;
    while (ok && plan.keptFolders != nullptr && plan.keptFolders[kept.count] != nullptr) {
        if (kept.count == kMaxKeptFolders) {
            errno = E2BIG;
            ok = false;
            break;
        }
        const int fd = static_cast<int>(
            syscall(SYS_openat, AT_FDCWD, plan.keptFolders[kept.count], O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (fd < 0) {
            ok = false;
            break;
        }
        fds[kept.count] = fd;
        struct statfs info {};
        ok = syscall(SYS_fstatfs, fd, &info) == 0;
        kept.readOnly[kept.count++] = (info.f_flags & ST_RDONLY) != 0;
    }
    for (int i = 0; ok && i < plan.sessionFolderCount; ++i) {
        const KeeperPlan::SessionFolder& folder = plan.sessionFolders[i];
        // One beneath a folder hidden before it needs its place made in that one's empty tree.
        ok = makePath(folder.path) && mountEmpty(folder.path, folder.writable) &&
             (!folder.writable || plan.rulesetFd < 0 || addRule(plan.rulesetFd, folder.path, plan.privateRights));
    }
    // The skeletons' roots, as prefixes of the kept folders' paths.
    const char* skeletons[kMaxKeptFolders];
    std::size_t skeletonLengths[kMaxKeptFolders];
    int skeletonCount = 0;
    char prefix[PATH_MAX];
    for (int k = 0; ok && k < kept.count; ++k) {
        const char* const folder = plan.keptFolders[k];
        const char* hidden = nullptr;
        std::size_t hiddenLength = 0;
        for (int i = 0; i < plan.sessionFolderCount; ++i) {
            const char* const candidate = plan.sessionFolders[i].path;
            std::size_t length = 0;
            while (candidate[length] != '\0') ++length;
            if (liesBeneath(folder, candidate) && length > hiddenLength) {
                hidden = candidate;
                hiddenLength = length;
            }
        }
        if (hidden == nullptr) continue;  // not hidden: nothing to show again
        std::size_t skeletonEnd = hiddenLength + 1;
        while (folder[skeletonEnd] != '\0' && folder[skeletonEnd] != '/') ++skeletonEnd;
        if (folder[skeletonEnd] == '/') {
            bool made = false;
            for (int i = 0; i < skeletonCount && !made; ++i) {
                made = skeletonLengths[i] == skeletonEnd && std::memcmp(skeletons[i], folder, skeletonEnd) == 0;
            }
            if (!made) {
                ok = copyPrefix(prefix, folder, skeletonEnd) && makePath(prefix) && mountEmpty(prefix, false);
                skeletons[skeletonCount] = folder;
                skeletonLengths[skeletonCount++] = skeletonEnd;
            }
        }
        char source[32] = "/proc/self/fd/";
        std::size_t sourceLength = 14;
        ok = ok && appendNumber(source, sizeof source, sourceLength, static_cast<unsigned>(fds[k])) &&
             makePath(folder) && syscall(SYS_mount, source, folder, nullptr, MS_BIND | MS_REC, nullptr) == 0;
    }
    const int error = errno;
    for (int k = 0; k < kept.count; ++k) syscall(SYS_close, fds[k]);
    if (!ok) {
        errno = error;
        return false;
    }
    for (int i = 0; i < skeletonCount; ++i) {
        if (!copyPrefix(prefix, skeletons[i], skeletonLengths[i]) || !setMountReadOnly(prefix, true, false))
            return false;
    }
    for (int i = 0; i < plan.sessionFolderCount; ++i) {
        if (!plan.sessionFolders[i].writable && !setMountReadOnly(plan.sessionFolders[i].path, true, false))
            return false;
    }
    return true;
}

// After the read-only mounts (mountReadOnlyOutside): the private folders and the kept ones are
// writable again, unless a kept one was read-only before.
bool reopenSession(const KeeperPlan& plan, const KeptState& kept) {
    for (int i = 0; i < plan.sessionFolderCount; ++i) {
        if (plan.sessionFolders[i].writable && !setMountReadOnly(plan.sessionFolders[i].path, false, false))
            return false;
    }
    for (int k = 0; k < kept.count; ++k) {
        if (!kept.readOnly[k] && !setMountReadOnly(plan.keptFolders[k], false, false)) return false;
    }
    return true;
}

// The system-call filter behind KeeperPlan::refuseUnixSockets: socket(AF_UNIX, ...) fails with
// EACCES, and so does io_uring_setup (a ring makes sockets without the system call). On x86-64 the
// x32 numbers count too, and 32-bit programs get no socketcall (whose arguments a filter cannot
// read). socketpair stays allowed.
#if defined(__x86_64__)
constexpr std::uint32_t kNativeArchitecture = AUDIT_ARCH_X86_64;
constexpr std::uint32_t kX32Bit = 0x40000000;
#elif defined(__aarch64__)
constexpr std::uint32_t kNativeArchitecture = AUDIT_ARCH_AARCH64;
constexpr std::uint32_t kX32Bit = 0;
#else
#error "no system-call filter for this architecture"
#endif
constexpr std::uint32_t kRefused = SECCOMP_RET_ERRNO | EACCES;
constexpr std::uint32_t kI386Socketcall = 102;
constexpr std::uint32_t kI386Socket = 359;

#if defined(__x86_64__)
constexpr std::uint32_t kCompatArchitecture = AUDIT_ARCH_I386;
#else
constexpr std::uint32_t kCompatArchitecture = 0xFFFFFFFF;  // none: such programs run unfiltered
#endif
constexpr std::uint32_t kFirstArgument = offsetof(seccomp_data, args);  // its low half (little-endian)

const sock_filter kUnixSocketFilter[] = {
    /*  0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    /*  1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kNativeArchitecture, 2, 0),
    /*  2 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kCompatArchitecture, 10, 0),
    /*  3 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    // Native (and x32) numbers.
    /*  4 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    /*  5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 4, 0),
    /*  6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket | kX32Bit, 3, 0),
    /*  7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 12, 0),
    /*  8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup | kX32Bit, 11, 0),
    /*  9 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    /* 10 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgument),
    /* 11 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 8, 0),
    /* 12 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    // 32-bit numbers.
    /* 13 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    /* 14 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kI386Socketcall, 5, 0),
    /* 15 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 4, 0),
    /* 16 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kI386Socket, 1, 0),
    /* 17 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    /* 18 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgument),
    /* 19 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 1),
    /* 20 */ BPF_STMT(BPF_RET | BPF_K, kRefused),
    /* 21 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};

bool installUnixSocketFilter() {
    const sock_fprog program{static_cast<unsigned short>(sizeof kUnixSocketFilter / sizeof kUnixSocketFilter[0]),
                             const_cast<sock_filter*>(kUnixSocketFilter)};
    return syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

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
    const auto fail = [&plan] {
        report(plan.statusFd, kLaunchFailed, errno);
        rawExit(127);
    };
    setSignal(SIGTERM, SIG_DFL);
    setSignal(SIGUSR1, SIG_DFL);
    changeSignalMask(SIG_UNBLOCK, signalBit(SIGCHLD) | signalBit(SIGUSR1));
    if (plan.standardInputFd >= 0 && !moveDescriptor(plan.standardInputFd, STDIN_FILENO)) fail();
    if (!moveDescriptor(plan.standardOutputFd, STDOUT_FILENO)) fail();
    if (plan.standardErrorFd >= 0 && !moveDescriptor(plan.standardErrorFd, STDERR_FILENO)) fail();
    if (plan.workingDirectory != nullptr && syscall(SYS_chdir, plan.workingDirectory) != 0) fail();
    if (plan.rulesetFd >= 0) {
        if (procSelf && !addRule(plan.rulesetFd, "/proc/self", plan.procRights)) fail();
        if (syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fail();
        if (syscall(SYS_landlock_restrict_self, plan.rulesetFd, 0) != 0) fail();
        syscall(SYS_close, plan.rulesetFd);
    }
    if (plan.refuseUnixSockets && !installUnixSocketFilter()) fail();
    syscall(SYS_execve, plan.program, plan.argv, plan.environment);
    fail();
    rawExit(127);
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
    // SIGTERM from the caller's group kill is meant for the program; SIGUSR1 (also sent when the
    // caller's thread dies) asks the keeper to end everything at once.
    syscall(SYS_setpgid, 0, 0);
    setSignal(SIGTERM, SIG_IGN);
    changeSignalMask(SIG_BLOCK, signalBit(SIGCHLD) | signalBit(SIGUSR1));
    syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGUSR1, 0, 0, 0);
    if (plan.namespaceKind == NamespaceKind::none) {
        syscall(SYS_prctl, PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    }
    const auto fail = [&plan] {
        report(plan.statusFd, kLaunchFailed, errno);
        rawExit(127);
    };
    if (!enterNamespace(plan)) fail();
    const bool ownPidNamespace = plan.namespaceKind != NamespaceKind::none;
    bool ownMounts = false;
    if (plan.writableMounts != nullptr || plan.layerFolder != nullptr || plan.sessionFolders != nullptr) {
        if (!enterMountNamespace()) fail();
        ownMounts = true;
    } else if (plan.procRights != 0 && ownPidNamespace) {
        ownMounts = enterMountNamespace();
    }
    // Before the read-only mounts, which take the caller's /proc along.
    if (plan.pidMax[0] != '\0') {
        std::size_t length = 0;
        while (plan.pidMax[length] != '\0') ++length;
        if (!writeProcFile("/proc/sys/kernel/pid_max", plan.pidMax, length)) fail();
    }
    if (plan.layerFolder != nullptr && !mountLayer(plan)) fail();
    // After the layer, so that a kept folder shows the layer again.
    KeptState kept;
    if (!hideSession(plan, kept)) fail();
    if (!mountReadOnlyOutside(plan.writableMounts)) fail();
    if (plan.writableMounts != nullptr && !reopenSession(plan, kept)) fail();
    // The overlay may lie beneath a writable folder's mount, whose read-only flag was cleared
    // only on that mount itself.
    if (plan.layerFolder != nullptr && plan.writableMounts != nullptr &&
        !setMountReadOnly(plan.layerFolder, false, false)) {
        fail();
    }
    bool procSelf = plan.procRights != 0;
    if (procSelf && ownMounts && ownPidNamespace && mountOwnProc()) {
        if (!addRule(plan.rulesetFd, "/proc", plan.procRights)) fail();
        procSelf = false;
    }
    if (plan.layerFolder != nullptr && plan.rulesetFd >= 0 &&
        !addRule(plan.rulesetFd, plan.layerFolder, plan.layerRights)) {
        fail();
    }
    if (syscall(SYS_getppid) != plan.callerPid && plan.namespaceKind == NamespaceKind::none) rawExit(1);
    int keep[5] = {plan.standardInputFd, plan.standardOutputFd, plan.standardErrorFd, plan.statusFd, plan.rulesetFd};
    // Sorted, without the unset (-1) ones moved to the front, where they are skipped.
    for (int i = 1; i < 5; ++i) {
        for (int j = i; j > 0 && keep[j - 1] > keep[j]; --j) std::swap(keep[j - 1], keep[j]);
    }
    closeOtherDescriptors(keep, 5);

    const pid_t program = rawFork(0);
    if (program < 0) {
        report(plan.statusFd, kLaunchFailed, errno);
        rawExit(127);
    }
    if (program == 0) startProgram(plan, procSelf);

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

pid_t startKeeper(const KeeperPlan& plan) {
    const pid_t pid = rawFork(cloneFlags(plan.namespaceKind));
    if (pid == 0) runKeeper(plan);
    return pid;
}

int makeRuleset(const Confinement& confinement, RulesetRights& rights) {
    const long abi = landlockAbiVersion();
    if (abi <= 0) return -1;
    const std::uint64_t writes =
        supportedRights(abi, kWriteRights | LANDLOCK_ACCESS_FS_REFER | LANDLOCK_ACCESS_FS_TRUNCATE);
    const std::uint64_t reads = confinement.readableFolders ? supportedRights(abi, kReadRights) : 0;
    rights = RulesetRights{writes, reads};
    RulesetAttributes attributes;
    attributes.handledAccessFs = writes | reads;
    // Scoped, the program can neither reach abstract UNIX sockets nor signal processes that lie
    // outside its own domain.
    const bool scoped = confinement.isolateSession && abi >= kScopesAbi;
    if (scoped) attributes.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
    rights.scoped = scoped;
    const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes,
                                                 scoped ? sizeof attributes : sizeof attributes.handledAccessFs, 0));
    if (ruleset < 0) return -1;
    fcntl(ruleset, F_SETFD, FD_CLOEXEC);
    bool complete = true;
    for (const fs::path& folder : confinement.writableFolders) {
        complete = addRule(ruleset, folder.c_str(), writes | reads) && complete;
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

bool probeLayers(NamespaceKind kind) {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) return false;
    std::string pattern = (temporary / "corvanta-layer-probe-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    const fs::path root = pattern;
    const std::string lower = (root / "lower").string();
    const std::string upper = (root / "upper").string();
    const std::string work = (root / "work").string();
    bool mounted = false;
    if (::mkdir(lower.c_str(), 0700) == 0 && ::mkdir(upper.c_str(), 0700) == 0 && ::mkdir(work.c_str(), 0700) == 0) {
        KeeperPlan plan = namespacePlan(kind);
        plan.layerFolder = lower.c_str();
        plan.layerUpper = upper.c_str();
        plan.layerWork = work.c_str();
        const pid_t pid = rawFork(cloneFlags(kind));
        if (pid == 0) rawExit(enterNamespace(plan) && enterMountNamespace() && mountLayer(plan) ? 0 : 1);
        mounted = succeeded(pid);
    }
    // The overlay leaves a folder without any permission in its work folder.
    for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
        if (entry.is_directory(error))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(root, error);
    return mounted;
}

bool probeSessionView(NamespaceKind kind) {
    KeeperPlan plan = namespacePlan(kind);
    // The shapes a keeper hides: a writable folder and a read-only one beneath it.
    const KeeperPlan::SessionFolder folders[] = {{"/tmp", true}, {"/tmp/session", false}};
    plan.sessionFolders = folders;
    plan.sessionFolderCount = 2;
    const pid_t pid = rawFork(cloneFlags(kind));
    if (pid == 0) {
        KeptState kept;
        rawExit(enterNamespace(plan) && enterMountNamespace() && hideSession(plan, kept) ? 0 : 1);
    }
    return succeeded(pid);
}

bool probeSocketFilter() {
    const pid_t pid = rawFork(0);
    if (pid == 0) {
        if (!installUnixSocketFilter()) rawExit(1);
        int pair[2];
        const bool refused = syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0) < 0 && errno == EACCES;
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

int probeLandlock() { return static_cast<int>(landlockAbiVersion()); }

}  // namespace corvanta::process::detail
