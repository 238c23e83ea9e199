#pragma once

// The keeper process behind a confined child (see Subprocess.h): a Landlock ruleset built before
// the start, the keeper that runs the program under it and ends all its descendants, and the
// probes of what the system offers. Used only by Subprocess.cpp.

#include "Foundation/Subprocess.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace corvanta::process::detail {

enum class NamespaceKind {
    none,        // the keeper is a child subreaper
    pid,         // a PID namespace (the caller may create one)
    userAndPid,  // a user namespace mapping only the caller's ids, and a PID namespace in it
};

// The steps of a confined start, named when one fails.
enum class LaunchStep : int {
    none,
    session,
    namespaces,
    keyring,
    mountNamespace,
    processLimit,
    layer,
    view,
    readOnlyMounts,
    proc,
    layerRule,
    program,
    standardStreams,
    commandId,
    workingDirectory,
    landlock,
    capabilities,
    filter,
    exec,
};
// The step's words for a launch failure ("mounting the workspace layer"); nullptr for none.
const char* launchStepName(LaunchStep step);

// What the keeper reports on its status pipe.
struct KeeperMessage {
    int kind;
    int value;  // the errno value, or the program's wait status
    LaunchStep step = LaunchStep::none;  // the step that failed
    int viewEntry = -1;  // the view entry (KeeperPlan::view) being made when the view failed
};
inline constexpr int kLaunchFailed = 1;
inline constexpr int kProgramEnded = 2;

// Everything the keeper and the program need, prepared before the start: after it they only make
// system calls (the caller may have other threads, whose locks a copy of the process would keep).
struct KeeperPlan {
    NamespaceKind namespaceKind = NamespaceKind::none;
    char uidMap[48] = {};
    std::size_t uidMapSize = 0;
    char gidMap[48] = {};
    std::size_t gidMapSize = 0;
    pid_t callerPid = 0;

    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* environment = nullptr;
    const char* workingDirectory = nullptr;
    int standardInputFd = -1;  // -1: inherited (the caller passes /dev/null)
    int standardOutputFd = -1;
    int standardErrorFd = -1;  // -1: inherited
    int statusFd = -1;
    int rulesetFd = -1;  // -1: no Landlock rules

    // When set, the keeper gives itself a mount namespace in which every mount is read-only except
    // these folders (canonical, none beneath another; the array ends with nullptr): writing files'
    // attributes (modes, owners, times, extended attributes), which Landlock has no right for,
    // then fails outside them too.
    const char* const* writableMounts = nullptr;

    // The copy-on-write layer (Confinement::layer): the folder (lower; its real path), upper and
    // work folders. The keeper opens them once in its own mount namespace, the folder without
    // following any link (and, with `layerIdentity`, only when it is still the file `layerDevice`
    // and `layerInode` name), names them to the overlay as /proc/self/fd/<n>, so that no folder
    // name needs quoting, and lays the overlay over the folder it opened; it then opens the folder
    // again, now covered by the overlay and again without following any link, to give the program
    // the rights `layerRights` there (a Landlock rule on the folder beneath the overlay does not
    // reach the files seen through it). layerFolder nullptr: no layer.
    const char* layerFolder = nullptr;
    const char* layerUpper = nullptr;
    const char* layerWork = nullptr;
    // The upper and work folders as the caller holds them open (inherited): the folders opened at
    // layerUpper and layerWork must be these (ESTALE otherwise). -1: not checked (the probes).
    int layerUpperFd = -1;
    int layerWorkFd = -1;
    // The layer's folders the program sees read-only (Confinement::Layer::readOnly), and those inside
    // them that stay writable (Confinement::Layer::writableInside): relative paths, each array ending
    // with nullptr; nullptr for none.
    const char* const* layerReadOnly = nullptr;
    const char* const* layerWritableInside = nullptr;
    std::uint64_t layerRights = 0;
    bool layerIdentity = false;
    dev_t layerDevice = 0;
    ino_t layerInode = 0;

    // Read rights for /proc: on a /proc of the keeper's own PID namespace when it can mount one,
    // else on the program's own /proc/self. 0: no rule.
    std::uint64_t procRights = 0;
    // The PID namespace's process-number limit, as written to /proc/sys/kernel/pid_max ("" none).
    char pidMax[16] = {};

    // The program's own root (Confinement::isolateSession), built by enterView (ConfinedView.h):
    // a new root that holds only these entries, each at its own path, plus a /dev of its own (the
    // null and random devices, a private /dev/shm bounded in size, a private instance of the
    // pseudo-terminal file system) and a /proc (its PID namespace's own, else the caller's for
    // /proc/self), made the root of its mount namespace. Everything else, the session's folders
    // and sockets among it, is not there at all. Sorted shortest path first, so that an entry's
    // mount comes before those beneath it. view nullptr: the caller's root.
    enum class ViewKind : unsigned char {
        readOnly,       // the folder or file, read-only; a path that meets a link since the plan,
                        // or is no longer the file `source` names (when set), is not shown
        writable,       // the folder, writable where it was
        privateFolder,  // an empty, writable file system of the program's own (`privateRights`),
                        // mounted with `options` (its mode and size)
        symlink,        // a symbolic link to `linkTarget` (the merged /bin, /lib and the like)
        skeleton,       // an empty file system, read-only once the entries beneath it are made: the
                        // folders above a shown folder that lies in a private one
        bound,          // the folder `source`, writable (`privateRights`): the caller's temporary
                        // folder at /tmp and the like
        covered,        // an empty read-only file or folder over what the entry above shows there
    };
    struct ViewEntry {
        const char* path = nullptr;  // canonical, absolute, not the root
        ViewKind kind = ViewKind::readOnly;
        const char* linkTarget = nullptr;  // symlink
        const char* source = nullptr;      // bound; readOnly (optional)
        const char* options = nullptr;     // privateFolder
    };
    const ViewEntry* view = nullptr;
    int viewCount = 0;
    std::uint64_t privateRights = 0;
    // The rights beneath the private pseudo-terminal file system: reading, writing and the
    // device ioctls its terminals need (it holds only the program's own).
    std::uint64_t terminalRights = 0;

    // The system-call filter the program starts under (systemCallFilter); nullptr: none.
    const sock_filter* filter = nullptr;
    unsigned short filterLength = 0;

    // With a layer: the program's end of a socket pair (made before the start) over which it sends
    // the caller the listener of a filter before its exec, for the layer's deputy: where the layer
    // was mounted without redirects `deputyFilter` (deputyFilter(true): renames and links), else
    // `deputyLinkFilter` (deputyFilter(false): links). -1: none.
    int deputyFd = -1;
    const sock_filter* deputyFilter = nullptr;
    unsigned short deputyFilterLength = 0;
    const sock_filter* deputyLinkFilter = nullptr;
    unsigned short deputyLinkFilterLength = 0;

    // Root's command under the command id (CommandIds.h): the user namespace whose idmap the
    // layer's folders, the view's writable and bound folders and its private folders get, and the
    // one the program becomes the root of. -1 (both): the program runs as the caller.
    int commandMountsFd = -1;
    int commandProgramFd = -1;
};
// The most writable mounts a keeper sets up (it keeps their state on its stack), and the most
// entries of a view.
inline constexpr int kMaxWritableMounts = 32;
inline constexpr int kMaxViewEntries = 512;

// The architectures a system-call filter tells apart.
#if defined(__x86_64__)
inline constexpr std::uint32_t kNativeArchitecture = AUDIT_ARCH_X86_64;
inline constexpr std::uint32_t kX32Bit = 0x40000000;
inline constexpr std::uint32_t kCompatArchitecture = AUDIT_ARCH_I386;
#elif defined(__aarch64__)
inline constexpr std::uint32_t kNativeArchitecture = AUDIT_ARCH_AARCH64;
inline constexpr std::uint32_t kX32Bit = 0;
inline constexpr std::uint32_t kCompatArchitecture = 0xFFFFFFFF;  // none: such programs run unfiltered
#else
#error "no system-call filter for this architecture"
#endif

// The renames and links a layer's deputy (LayerDeputy.h) answers, by their 32-bit x86 numbers; the
// native ones are SYS_rename, SYS_renameat, SYS_renameat2, SYS_link and SYS_linkat (the first and
// the fourth only where the architecture has them).
namespace i386Calls {
inline constexpr std::uint32_t kLink = 9;
inline constexpr std::uint32_t kRename = 38;
inline constexpr std::uint32_t kRenameat = 302;
inline constexpr std::uint32_t kLinkat = 303;
inline constexpr std::uint32_t kRenameat2 = 353;
}  // namespace i386Calls

// A one-byte message with room for one descriptor (SCM_RIGHTS): the program sends the deputy's
// listener in one (built without allocation, after the clone), the caller receives it in another.
struct DescriptorMessage {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    DescriptorMessage() {
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

// The filter that hands the program's links, and with `renames` its renames, to the layer's deputy
// (seccomp user notification): renames where the layer has no redirects.
std::vector<sock_filter> deputyFilter(bool renames);

// What the system-call filter refuses besides what every confined program is refused (the
// keyrings, and changing mounts through the new mount interface, which Landlock does not govern).
struct FilterRules {
    // Creating UNIX sockets (socketpair stays allowed) and io_uring, which makes sockets without
    // the system call: where the session's sockets cannot all be kept out of the view.
    bool refuseUnixSockets = false;
    // System V shared memory, message queues and semaphores: where there is no IPC namespace.
    bool refuseSystemVIpc = false;
};
// The filter's program; the kernel refuses a denied call with EACCES.
std::vector<sock_filter> systemCallFilter(const FilterRules& rules);

// A plan holding the namespace kind and the caller's id maps.
KeeperPlan namespacePlan(NamespaceKind kind);
// Starts the keeper; its pid, or -1 with errno set.
pid_t startKeeper(const KeeperPlan& plan);
[[noreturn]] void runKeeper(const KeeperPlan& plan);

// A Landlock ruleset for the confinement (close-on-exec); -1 when the kernel has no Landlock, -2
// when a rule could not be added. `rights` receives the write and read rights it handles.
struct RulesetRights {
    std::uint64_t write = 0;
    std::uint64_t read = 0;
    // Whether the ruleset also keeps abstract UNIX sockets and signals within the program's domain.
    bool scoped = false;
    // Whether it governs looking up named UNIX sockets (granted with `write`).
    bool resolvesUnixSockets =
        false;  // The device ioctl right, where the ruleset handles it (refused but where granted).
    std::uint64_t deviceIoctl = 0;
};
int makeRuleset(const Confinement& confinement, RulesetRights& rights);
// A Landlock ruleset (close-on-exec) that grants reading, writing, renaming and removing beneath
// the open folders `folders` and nothing anywhere else (no device is made anywhere); -1 when the
// kernel has no Landlock, -2 when a rule could not be added.
int makeFolderRuleset(const std::vector<int>& folders);

// ---- System calls only, for the keeper and the program between the clone and the exec.

// Allows `rights` beneath the path (only the file rights on a file). True when nothing is there to
// allow.
bool addRule(int ruleset, const char* path, std::uint64_t rights);
// The same beneath the file the descriptor names.
bool addRuleAt(int ruleset, int fd, std::uint64_t rights);
// Opens the real (canonical) path as O_PATH with `flags` (close-on-exec) without following any
// link on it: what became a link since the path was resolved fails (ELOOP) rather than leading
// elsewhere. Kernels without openat2 open it as it is. -1 with errno set.
int openWithoutLinks(const char* path, int flags);
// Appends text (a number) to a fixed buffer; false when it does not fit.
bool appendText(char* buffer, std::size_t capacity, std::size_t& size, const char* text);
bool appendNumber(char* buffer, std::size_t capacity, std::size_t& size, std::uint64_t value);
// mount_setattr's flags, which older headers lack.
inline constexpr std::uint64_t kMountReadOnly = 0x1;  // MOUNT_ATTR_RDONLY
inline constexpr std::uint64_t kMountNoSuid = 0x2;    // MOUNT_ATTR_NOSUID
inline constexpr std::uint64_t kMountNoDev = 0x4;     // MOUNT_ATTR_NODEV
inline constexpr std::uint64_t kMountNoExec = 0x8;    // MOUNT_ATTR_NOEXEC
bool setMountAttributes(const char* path, std::uint64_t set, std::uint64_t clear, bool recursive);
// The same on the mount of the file the descriptor names.
bool setMountAttributesAt(int fd, std::uint64_t set, std::uint64_t clear, bool recursive);
// Gives up every capability of the calling thread for good: the bounding set, the ambient,
// effective, permitted and inheritable ones, and (where it may) root's special standing at exec,
// so that a program started by root is an ordinary process of root's user.
bool dropCapabilities();
bool setMountReadOnly(const char* path, bool readOnly, bool recursive);

int probeLandlock();
NamespaceKind probeNamespace(bool allowed);
// Whether a keeper of this kind can mount the tree read-only (see KeeperPlan::writableMounts).
bool probeReadOnlyMounts(NamespaceKind kind);
// What a check that needs folders of its own found. It works in a private folder made fresh (mode
// 0700) inside the folder it is given, and removes it again.
struct FolderCheck {
    enum class Outcome {
        works,
        // The kernel (or its policy) refuses the facility: it stays refused for this process.
        refused,
        // A step failed for a reason that may pass (no space, no inodes, a missing or read-only
        // folder, no memory): the check decided nothing and is made again at the next need.
        undecided,
    };
    Outcome outcome = Outcome::undecided;
    // Why not: the errno value of the step that failed.
    int error = 0;
};
// Whether a keeper of this kind can lay a copy-on-write overlay over a folder.
FolderCheck probeLayers(NamespaceKind kind, const std::filesystem::path& scratch);
// Whether a keeper lays the workspace layer (with redirects) over folders idmapped through the
// user namespace `mounts` and a program made the root of `program` reads no file only root may
// read, while what it makes through the layer belongs to root (CommandIds.h).
FolderCheck probeCommandIds(int mounts, int program, const std::filesystem::path& scratch);
// Whether a keeper of this kind can give its program a root of its own (KeeperPlan::view).
FolderCheck probeSessionView(NamespaceKind kind, const std::filesystem::path& scratch);
// Whether the kernel takes the system-call filter (KeeperPlan::filter).
bool probeSocketFilter();
// Whether this kernel keeps a process-number limit per PID namespace (6.14 and later), so that a
// keeper of this kind can bound its program's processes without touching the system's limit.
bool probeProcessLimit(NamespaceKind kind);

}  // namespace corvanta::process::detail
