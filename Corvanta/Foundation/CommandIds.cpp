#include "Foundation/CommandIds.h"

#include "Foundation/ConfinedSpawn.h"
#include "Foundation/FileDescriptor.h"
#include "Foundation/SystemCalls.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvanta::process::detail {

namespace {

constexpr unsigned kOpenTreeClone = 1;          // OPEN_TREE_CLONE
constexpr unsigned kOpenTreeCloexec = O_CLOEXEC;  // OPEN_TREE_CLOEXEC
constexpr unsigned kAtRecursive = 0x8000;       // AT_RECURSIVE
constexpr unsigned kMoveMountFromEmptyPath = 0x4;  // MOVE_MOUNT_F_EMPTY_PATH
constexpr unsigned kMoveMountToEmptyPath = 0x40;   // MOVE_MOUNT_T_EMPTY_PATH
constexpr std::uint64_t kMountIdmap = 0x00100000;  // MOUNT_ATTR_IDMAP
constexpr long kOverlayMagic = 0x794c7630;     // OVERLAYFS_SUPER_MAGIC

struct IdmapAttributes {
    std::uint64_t set = 0;
    std::uint64_t clear = 0;
    std::uint64_t propagation = 0;
    std::uint64_t userNamespaceFd = 0;
};

// Idmaps the detached mount `tree` (made by open_tree) through the user namespace.
bool idmapTree(int tree, int userNamespace) {
    IdmapAttributes attributes;
    attributes.set = kMountIdmap;
    attributes.userNamespaceFd = static_cast<std::uint64_t>(userNamespace);
    return syscall(SYS_mount_setattr, tree, "", AT_EMPTY_PATH, &attributes, sizeof attributes) == 0;
}

bool writeFile(const std::string& path, const std::string& text) {
    const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    return file.get() >= 0 && ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// A user namespace with these maps (the same for users and groups), held by a child that waits
// while its maps are written and its namespace opened. -1 when it cannot be made.
int userNamespaceWith(const std::string& map) {
    int pipe[2] = {-1, -1};
    if (::pipe2(pipe, O_CLOEXEC) != 0) return -1;
    const FileDescriptor readEnd(pipe[0]);
    FileDescriptor writeEnd(pipe[1]);
    const auto child = static_cast<pid_t>(syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, 0, 0, 0, 0));
    if (child == 0) {
        syscall(SYS_close, pipe[1]);
        char byte = 0;
        while (syscall(SYS_read, pipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        syscall(SYS_exit_group, 0);
    }
    if (child < 0) return -1;
    const std::string process = "/proc/" + std::to_string(child);
    int opened = -1;
    if (writeFile(process + "/uid_map", map) && writeFile(process + "/gid_map", map)) {
        opened = ::open((process + "/ns/user").c_str(), O_RDONLY | O_CLOEXEC);
    }
    writeEnd = FileDescriptor();  // the child reads the end and goes
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return opened;
}

}  // namespace

const CommandIdNamespaces& commandIdNamespaces() {
    static const CommandIdNamespaces namespaces = [] {
        CommandIdNamespaces made;
        if (::geteuid() != 0) return made;
        const std::string id = std::to_string(kCommandId);
        const std::string past = std::to_string(kCommandId + 1);
        // Inside -> host: 0 <-> the command id, every other id to itself.
        const std::string swapped = "0 " + id + " 1\n1 1 " + std::to_string(kCommandId - 1) + "\n" + id + " 0 1\n" +
                                    past + " " + past + " " + std::to_string(4294967294U - kCommandId) + "\n";
        made.mounts = userNamespaceWith(swapped);
        made.program = userNamespaceWith("0 " + id + " 1\n");
        if (made.mounts < 0 || made.program < 0) {
            if (made.mounts >= 0) ::close(made.mounts);
            if (made.program >= 0) ::close(made.program);
            made = {};
        }
        return made;
    }();
    return namespaces;
}

bool commandIdsServe(const std::vector<std::filesystem::path>& writable) {
    const CommandIdNamespaces& namespaces = commandIdNamespaces();
    static std::mutex guard;
    // By device and file system type: a device number freed by an unmount is given to the next
    // file system mounted, which may be of a kind that takes no idmap.
    static std::map<std::pair<dev_t, long>, bool> fileSystems;
    const std::lock_guard lock(guard);
    for (const std::filesystem::path& folder : writable) {
        struct stat info {};
        struct statfs system {};
        // A folder that is not there is left out of the view too.
        if (::stat(folder.c_str(), &info) != 0 || ::statfs(folder.c_str(), &system) != 0) continue;
        const std::pair<dev_t, long> key(info.st_dev, static_cast<long>(system.f_type));
        auto found = fileSystems.find(key);
        if (found == fileSystems.end()) {
            const FileDescriptor tree(static_cast<int>(
                syscall(SYS_open_tree, AT_FDCWD, folder.c_str(), kOpenTreeClone | kOpenTreeCloexec)));
            found = fileSystems.emplace(key, tree.get() >= 0 && idmapTree(tree.get(), namespaces.mounts)).first;
        }
        if (!found->second) return false;
    }
    return true;
}

bool shedRootsPowers() {
    // The C library's calls would change every thread's credentials; the system calls change this
    // one's. The groups first: shedding them takes a capability.
    return syscall(SYS_setgroups, 0, nullptr) == 0 && syscall(SYS_setresgid, 0, 0, 0) == 0 && dropCapabilities() &&
           syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

bool takeCommandIds() {
    // The C library's calls would change every thread's ids; the system calls change this one's.
    // With no id left 0, no capability is left either.
    const auto id = static_cast<long>(kCommandId);
    return syscall(SYS_setgroups, 0, nullptr) == 0 && syscall(SYS_setresgid, id, id, id) == 0 &&
           syscall(SYS_setresuid, id, id, id) == 0 && syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

namespace {

// Lays a copy of the mount of the folder `fd` names (with the mounts beneath it where `recursive`),
// its top mount given `attributes`, over the folder `target`.
int cloneOnto(int fd, int target, IdmapAttributes attributes, bool recursive) {
    const int tree = static_cast<int>(syscall(
        SYS_open_tree, fd, "", kOpenTreeClone | kOpenTreeCloexec | AT_EMPTY_PATH | (recursive ? kAtRecursive : 0U)));
    if (tree < 0) return -1;
    if ((attributes.set == 0 ||
         syscall(SYS_mount_setattr, tree, "", AT_EMPTY_PATH, &attributes, sizeof attributes) == 0) &&
        syscall(SYS_move_mount, tree, "", target, "", kMoveMountFromEmptyPath | kMoveMountToEmptyPath) == 0) {
        return tree;
    }
    const int error = errno;
    syscall(SYS_close, tree);
    errno = error;
    return -1;
}

}  // namespace

int idmapInPlace(int fd, int userNamespace) {
    IdmapAttributes attributes;
    attributes.set = kMountIdmap;
    attributes.userNamespaceFd = static_cast<std::uint64_t>(userNamespace);
    return cloneOnto(fd, fd, attributes, false);
}

int readOnlyInPlace(int fd) {
    IdmapAttributes attributes;
    attributes.set = kMountReadOnly;
    return cloneOnto(fd, fd, attributes, true);
}

int bindOnto(int fd, int target) { return cloneOnto(fd, target, IdmapAttributes{}, true); }

bool bindIdmapped(int fd, const char* target, int userNamespace, bool idmap) {
    const int tree = static_cast<int>(
        syscall(SYS_open_tree, fd, "", kOpenTreeClone | kOpenTreeCloexec | kAtRecursive | AT_EMPTY_PATH));
    if (tree < 0) return false;
    const bool moved = (!idmap || idmapTree(tree, userNamespace)) &&
                       syscall(SYS_move_mount, tree, "", AT_FDCWD, target, kMoveMountFromEmptyPath) == 0;
    const int error = errno;
    syscall(SYS_close, tree);
    errno = error;
    return moved;
}

bool onOverlay(int fd) {
    struct statfs info {};
    return syscall(SYS_fstatfs, fd, &info) == 0 && static_cast<long>(info.f_type) == kOverlayMagic;
}

bool becomeCommandId(int programNamespace) {
    return syscall(SYS_setgroups, 0, nullptr) == 0 && syscall(SYS_setns, programNamespace, CLONE_NEWUSER) == 0 &&
           syscall(SYS_setresgid, 0, 0, 0) == 0 && syscall(SYS_setresuid, 0, 0, 0) == 0 &&
           syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

}  // namespace corvanta::process::detail
