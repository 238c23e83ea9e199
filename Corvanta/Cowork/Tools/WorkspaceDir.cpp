#include "Cowork/Tools/WorkspaceDir.h"

#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/FolderSteps.h"
#include "Foundation/Identifiers.h"

#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> forceWalk{false};
std::atomic<bool> openat2Missing{false};
constexpr int kOpenat2Attempts = 16;

std::vector<std::string_view> components(std::string_view relative) {
    std::vector<std::string_view> parts;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view part = relative.substr(0, slash);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string_view::npos) break;
        relative.remove_prefix(slash + 1);
    }
    return parts;
}

// Refuses an O_PATH descriptor that stands for a link itself.
int refuseLink(int descriptor, int flags) {
    if (descriptor < 0 || (flags & O_PATH) == 0) return descriptor;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || S_ISLNK(info.st_mode)) {
        ::close(descriptor);
        errno = ELOOP;
        return -1;
    }
    return descriptor;
}

int openByComponents(int folder, std::string_view relative, int flags, mode_t mode) {
    const std::vector<std::string_view> parts = components(relative);
    if (parts.empty()) return ::openat(folder, ".", flags | O_CLOEXEC, mode);
    int current = folder;
    FileDescriptor owned;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string name(parts[i]);
        if (name == "..") {
            errno = EXDEV;
            return -1;
        }
        if (i + 1 == parts.size()) return refuseLink(::openat(current, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode), flags);
        const int next = refuseLink(::openat(current, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), O_PATH);
        if (next < 0) {
            // A link where a folder was expected reads as one, as openat2 reports it.
            struct stat info {};
            if (errno == ENOTDIR && ::fstatat(current, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode)) {
                errno = ELOOP;
            }
            return -1;
        }
        owned = FileDescriptor(next);
        current = next;
    }
    return -1;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

bool startsBelow(const std::string& path, const std::string& root) {
    if (path == root) return true;
    if (root == "/") return path.starts_with("/");
    return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

std::string belowRoot(const std::string& path, const std::string& root) {
    if (path == root) return std::string();
    return path.substr(root == "/" ? 1 : root.size() + 1);
}

void writeAll(int descriptor, std::string_view bytes, const fs::path& path) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (step < 0) {
            if (errno == EINTR) continue;
            throwFileError("cannot write", errno, path);
        }
        written += static_cast<std::size_t>(step);
    }
}

void copyAt(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName, const fs::path& from,
            const fs::path& to, int depth) {
    if (depth > kMaxWalkDepth) throwFileError("cannot copy", ELOOP, from, to);
    struct stat info {};
    if (::fstatat(fromFolder, fromName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) throwFileError("cannot copy", errno, from, to);
    if (S_ISLNK(info.st_mode)) {
        std::vector<char> target(static_cast<std::size_t>(std::max<off_t>(info.st_size, 255)) + 1);
        const ssize_t length = ::readlinkat(fromFolder, fromName.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) throwFileError("cannot copy", length < 0 ? errno : ENAMETOOLONG, from, to);
        const std::string text(target.data(), static_cast<std::size_t>(length));
        if (::symlinkat(text.c_str(), toFolder, toName.c_str()) != 0) throwFileError("cannot copy", errno, from, to);
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        const FileDescriptor source(::openat(fromFolder, fromName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!source) throwFileError("cannot copy", errno, from, to);
        if (::mkdirat(toFolder, toName.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) throwFileError("cannot copy", errno, from, to);
        const FileDescriptor target(::openat(toFolder, toName.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target) throwFileError("cannot copy", errno, from, to);
        const std::optional<std::vector<FolderEntry>> names = entriesIn(source.get());
        if (!names) throwFileError("cannot copy", errno, from, to);
        for (const FolderEntry& entry : *names) {
            copyAt(source.get(), entry.name, target.get(), entry.name, from / entry.name, to / entry.name, depth + 1);
        }
        return;
    }
    if (!S_ISREG(info.st_mode)) throwFileError("cannot copy", ENOTSUP, from, to);
    const FileDescriptor source(::openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source) throwFileError("cannot open", errno, from);
    const FileDescriptor target(
        ::openat(toFolder, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 07777));
    if (!target) throwFileError("cannot copy", errno, from, to);
    if (const int error = copyFileData(source.get(), target.get(), info.st_size, info.st_blocks); error != 0) {
        ::unlinkat(toFolder, toName.c_str(), 0);
        throwFileError("cannot copy", error, from, to);
    }
}

bool walkAt(int folder, const fs::path& folderPath, bool recursive, int depth,
            const std::function<bool(const WalkEntry&)>& visit) {
    const std::optional<std::vector<FolderEntry>> names = entriesIn(folder);
    if (!names) return true;
    for (const FolderEntry& listed : *names) {
        if (listed.name.front() == '.') continue;
        WalkEntry entry{folderPath / listed.name, listed.type == DT_DIR, listed.type == DT_LNK};
        if (listed.type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(folder, listed.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.isDirectory = S_ISDIR(info.st_mode);
                entry.isSymlink = S_ISLNK(info.st_mode);
            }
        }
        if (!visit(entry)) return false;
        if (!recursive || !entry.isDirectory || depth >= kMaxWalkDepth) continue;
        const FileDescriptor inner(::openat(folder, listed.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner && !walkAt(inner.get(), entry.path, recursive, depth + 1, visit)) return false;
    }
    return true;
}

}  // namespace

int openBeneath(int folder, std::string_view relative, int flags, mode_t mode) {
    if (relative.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return -1;
    }
    if ((flags & (O_CREAT | O_TMPFILE)) == 0) mode = 0;
    if (!forceWalk.load(std::memory_order_relaxed) && !openat2Missing.load(std::memory_order_relaxed)) {
        const std::string path = relative.empty() ? std::string(".") : std::string(relative);
        open_how how {};
        how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
        how.mode = mode;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        // The kernel answers EAGAIN when a rename or mount anywhere on the system raced with
        // resolving a "..": it could not prove the path stays beneath. That says nothing about
        // the path itself, so try again a few times and then let the component walk decide.
        for (int attempt = 0; attempt < kOpenat2Attempts; ++attempt) {
            const long descriptor = ::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
            if (descriptor >= 0) return refuseLink(static_cast<int>(descriptor), flags);
            if (errno == EAGAIN) continue;
            if (errno != ENOSYS) return -1;
            openat2Missing.store(true, std::memory_order_relaxed);
            break;
        }
    }
    return openByComponents(folder, relative, flags, mode);
}

void forceComponentWalkForTesting(bool force) { forceWalk.store(force); }

namespace {

// makeFoldersBeneath()'s walk: a missing folder is made with `mode`, and `settle` (when set) gets
// each folder on the way, open, with its name and whether it was made now; false from it ends the
// walk with its errno.
int makeFoldersWalk(int folder, std::string_view relative, mode_t mode,
                    const std::function<bool(int, const std::string&, bool)>& settle) {
    FileDescriptor current(openBeneath(folder, "", O_PATH | O_DIRECTORY));
    if (!current) return -1;
    for (const std::string_view part : components(relative)) {
        const std::string name(part);
        if (name == "..") {
            errno = EXDEV;
            return -1;
        }
        bool made = false;
        int next = ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(current.get(), name.c_str(), mode) == 0) {
                made = true;
            } else if (errno != EEXIST) {
                return -1;
            }
            next = ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            if (errno == ELOOP) errno = ENOTDIR;
            return -1;
        }
        current = FileDescriptor(refuseLink(next, O_PATH));
        if (!current) {
            errno = ENOTDIR;
            return -1;
        }
        if (settle && !settle(current.get(), name, made)) return -1;
    }
    return current.release();
}

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

// The extended attribute `name` of the entry an open descriptor (O_PATH too) stands for; nullopt
// where it has none or it cannot be read.
std::optional<std::string> attributeOf(int descriptor, const char* name) {
    const std::string link = "/proc/thread-self/fd/" + std::to_string(descriptor);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::getxattr(link.c_str(), name, nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t read = ::getxattr(link.c_str(), name, value.data(), value.size());
        if (read >= 0) {
            value.resize(static_cast<std::size_t>(read));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Those the original's mode gives, the group's no more than its access ACL's owning group entry
// where it has one (the mode's group bits are then that ACL's mask).
mode_t keepingAllowance(int original) {
    struct stat info {};
    if (original < 0 || ::fstat(original, &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
    mode_t bits = info.st_mode & (S_IRWXG | S_IRWXO);
    // The ACL as its attribute holds it: a 4-byte version, then 8-byte entries of a 16-bit tag and
    // 16-bit permissions (little-endian) and an id; the owning group's tag is 0x04.
    if (const std::optional<std::string> acl = attributeOf(original, kAccessAcl)) {
        mode_t group = 0;
        for (std::size_t at = 4; at + 8 <= acl->size(); at += 8) {
            if (static_cast<unsigned char>((*acl)[at]) == 0x04 && (*acl)[at + 1] == 0) {
                group = static_cast<mode_t>(static_cast<unsigned char>((*acl)[at + 2]) & 07) << 3;
            }
        }
        bits &= group | S_IRWXO;
    }
    return bits;
}

namespace {

// Leaves the open folder `folder` granting group and others no more than `allowed` and with no
// ACL; one made now (`made`) gets its owner full rights and exactly `allowed`. Changes nothing
// where nothing is to change, so another's folder that is closed enough passes.
bool closeKeepingFolder(int folder, mode_t allowed, bool made) {
    const std::string link = "/proc/thread-self/fd/" + std::to_string(folder);
    for (const char* acl : {kAccessAcl, kDefaultAcl}) {
        if (::getxattr(link.c_str(), acl, nullptr, 0) >= 0 && ::removexattr(link.c_str(), acl) != 0 && errno != ENODATA) {
            return false;
        }
    }
    struct stat info {};
    if (::fstat(folder, &info) != 0) return false;
    const mode_t present = info.st_mode & 07777;
    const mode_t wanted = made ? (present & 07000) | S_IRWXU | allowed : present & ~((S_IRWXG | S_IRWXO) & ~allowed);
    return wanted == present || changeModeOf(folder, wanted) == 0;
}

}  // namespace

int makeFoldersBeneath(int folder, std::string_view relative) { return makeFoldersWalk(folder, relative, 0755, {}); }

int makeKeepingFoldersBeneath(int folder, std::string_view relative, int original, Mirror mirror) {
    // The workspace folder the one at hand stands for, followed down the same names for `path`.
    FileDescriptor standsFor(original >= 0 ? ::fcntl(original, F_DUPFD_CLOEXEC, 0) : -1);
    const mode_t top = keepingAllowance(original);
    return makeFoldersWalk(folder, relative, S_IRWXU, [&](int made, const std::string& name, bool isNew) {
        mode_t allowed = top;
        if (mirror == Mirror::path) {
            if (standsFor) {
                standsFor = FileDescriptor(
                    ::openat(standsFor.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            }
            allowed = keepingAllowance(standsFor.get());
        }
        return closeKeepingFolder(made, allowed, isNew);
    });
}

std::pair<std::string, std::string> splitLast(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string::npos) return {std::string(), relative};
    return {relative.substr(0, slash), relative.substr(slash + 1)};
}

WorkspaceDir::WorkspaceDir(const fs::path& workspace)
    : root_(standardizedPath(workspace)), resolvedRoot_(resolvedPath(root_).value_or(root_)) {
    folder_ = FileDescriptor(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_) throwFileError("cannot open workspace", errno, root_);
}

fs::path WorkspaceDir::realFolder() const {
    // The kernel's name for the folder, then that name opened again without following any link.
    const std::optional<std::string> named = linkTarget(AT_FDCWD, "/proc/self/fd/" + std::to_string(folder_.get()));
    if (!named || !named->starts_with('/')) throwFileError("cannot find the workspace's folder", ENOENT, root_);
    const FileDescriptor top(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const FileDescriptor again(top ? openBeneath(top.get(), std::string_view(*named).substr(1), O_PATH | O_DIRECTORY)
                                   : -1);
    if (!again) throwFileError("cannot find the workspace's folder", errno, *named);
    struct stat opened {};
    struct stat found {};
    if (::fstat(folder_.get(), &opened) != 0 || ::fstat(again.get(), &found) != 0) {
        throwFileError("cannot find the workspace's folder", errno, *named);
    }
    if (opened.st_dev != found.st_dev || opened.st_ino != found.st_ino) {
        throwFileError("cannot find the workspace's folder", ESTALE, *named);
    }
    return *named;
}

std::optional<std::string> WorkspaceDir::relativePath(const fs::path& path, Links links) const {
    const std::string text = path.string();
    if (hasControlCharacter(text)) return std::nullopt;
    const fs::path plain = standardizedPath(path);
    if (links == Links::refuse) {
        if (!startsBelow(plain.string(), root_.string())) return std::nullopt;
        return belowRoot(plain.string(), root_.string());
    }
    const std::optional<fs::path> resolved = resolvedPath(plain);
    if (!resolved || !startsBelow(resolved->string(), resolvedRoot_.string())) return std::nullopt;
    return belowRoot(resolved->string(), resolvedRoot_.string());
}

namespace {

// The relative path of an item whose last component is taken as it is (never resolved), so that
// a link there is acted on itself.
std::string itemRelative(const WorkspaceDir& workspace, const fs::path& path, WorkspaceDir::Links links) {
    const fs::path plain = standardizedPath(path);
    if (plain == workspace.path()) return std::string();
    const std::optional<std::string> folder = workspace.relativePath(plain.parent_path(), links);
    const std::string name = plain.filename().string();
    if (!folder || name.empty() || name == "." || name == ".." || hasControlCharacter(name)) {
        throwFileError("outside the workspace", EXDEV, path);
    }
    return joined(*folder, name);
}

std::string fullRelative(const WorkspaceDir& workspace, const fs::path& path, WorkspaceDir::Links links) {
    const std::optional<std::string> relative = workspace.relativePath(path, links);
    if (!relative) throwFileError("outside the workspace", EXDEV, path);
    return *relative;
}

FileDescriptor makeFoldersRelative(int root, const std::string& relative, const fs::path& path) {
    FileDescriptor folder(makeFoldersBeneath(root, relative));
    if (!folder) throwFileError("cannot create directory", errno, path);
    return folder;
}

WorkspaceDir::Parent parentRelative(const WorkspaceDir& workspace, const std::string& relative, bool create,
                                    const fs::path& path) {
    if (relative.empty()) throwFileError("not an item inside the workspace", EINVAL, path);
    auto [folder, name] = splitLast(relative);
    FileDescriptor descriptor;
    if (create) {
        descriptor = makeFoldersRelative(workspace.descriptor(), folder, path);
    } else {
        descriptor = FileDescriptor(openBeneath(workspace.descriptor(), folder, O_PATH | O_DIRECTORY));
        if (!descriptor) throwFileError("cannot open", errno, path);
    }
    return WorkspaceDir::Parent{std::move(descriptor), std::move(name)};
}

}  // namespace

FileDescriptor WorkspaceDir::open(const fs::path& path, int flags, mode_t mode, Links links) const {
    const std::string relative = fullRelative(*this, path, links);
    FileDescriptor descriptor(openBeneath(folder_.get(), relative, flags, mode));
    if (!descriptor) throwFileError("cannot open", errno, path);
    return descriptor;
}

WorkspaceDir::Parent WorkspaceDir::parent(const fs::path& path, bool create, Links links) const {
    return parentRelative(*this, itemRelative(*this, path, links), create, path);
}

std::optional<struct stat> WorkspaceDir::linkStatus(const fs::path& path, Links links) const {
    struct stat info {};
    try {
        const std::string relative = itemRelative(*this, path, links);
        if (relative.empty()) {
            if (::fstat(folder_.get(), &info) != 0) return std::nullopt;
            return info;
        }
        const Parent holder = parentRelative(*this, relative, false, path);
        if (::fstatat(holder.folder.get(), holder.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
    return info;
}

bool WorkspaceDir::exists(const fs::path& path, Links links) const { return linkStatus(path, links).has_value(); }

bool WorkspaceDir::isFolder(const fs::path& path, Links links) const {
    const std::optional<std::string> relative = relativePath(path, links);
    if (!relative) return false;
    return FileDescriptor(openBeneath(folder_.get(), *relative, O_PATH | O_DIRECTORY)).get() >= 0;
}

void WorkspaceDir::makeFolders(const fs::path& path, Links links) const {
    makeFoldersRelative(folder_.get(), fullRelative(*this, path, links), path);
}

FileDescriptor WorkspaceDir::makeAgentFolders(const fs::path& path) const {
    FileDescriptor folder(
        makeKeepingFoldersBeneath(folder_.get(), fullRelative(*this, path, Links::refuse), folder_.get(), Mirror::top));
    if (!folder) throwFileError("cannot create directory", errno, path);
    return folder;
}

FileDescriptor WorkspaceDir::makeKeepingFolders(const fs::path& keep, std::string_view relative) const {
    const FileDescriptor top = open(keep, O_PATH | O_DIRECTORY, 0, Links::refuse);
    FileDescriptor folder(makeKeepingFoldersBeneath(top.get(), relative, folder_.get(), Mirror::path));
    if (!folder) throwFileError("cannot create directory", errno, keep / relative);
    return folder;
}

std::string WorkspaceDir::read(const fs::path& path, std::size_t limit, Links links) const {
    const FileDescriptor descriptor = open(path, O_RDONLY, 0, links);
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) throwFileError("cannot read", errno, path);
    if (!S_ISREG(info.st_mode)) throwFileError("cannot read", S_ISDIR(info.st_mode) ? EISDIR : EINVAL, path);
    std::string bytes;
    if (limit != static_cast<std::size_t>(-1)) bytes.reserve(std::min<std::size_t>(limit, static_cast<std::size_t>(info.st_size)));
    std::vector<char> buffer(1 << 16);
    while (bytes.size() < limit) {
        const ssize_t count = ::read(descriptor.get(), buffer.data(), std::min(buffer.size(), limit - bytes.size()));
        if (count < 0) {
            if (errno == EINTR) continue;
            throwFileError("cannot read", errno, path);
        }
        if (count == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
    return bytes;
}

void WorkspaceDir::write(const fs::path& path, std::string_view bytes, mode_t mode, Links links) const {
    const Parent holder = parent(path, true, links);
    struct stat info {};
    if (::fstatat(holder.folder.get(), holder.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
        throwFileError("cannot write", S_ISDIR(info.st_mode) ? EISDIR : EEXIST, path);
    }
    const std::string temporary = "." + holder.name.substr(0, 64) + ".tmp-" + makeUuid().substr(0, 8);
    const FileDescriptor file(::openat(holder.folder.get(), temporary.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file) throwFileError("cannot write", errno, path);
    try {
        writeAll(file.get(), bytes, path);
        if (::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0) throwFileError("cannot write", errno, path);
        // The rename replaces whatever stands at the name (a link included) without following it.
        if (::renameat(holder.folder.get(), temporary.c_str(), holder.folder.get(), holder.name.c_str()) != 0) {
            throwFileError("cannot write", errno, path);
        }
    } catch (...) {
        ::unlinkat(holder.folder.get(), temporary.c_str(), 0);
        throw;
    }
    // The folder is flushed too, so that after a power loss the name holds the new file rather than
    // nothing. The file is in place already; a folder that cannot be flushed is not a failed write.
    // (The parent is held as a path descriptor, which cannot be flushed; "." opens it for reading.)
    if (const FileDescriptor folder(::openat(holder.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder) {
        ::fsync(folder.get());
    }
}

void WorkspaceDir::create(const fs::path& path, std::string_view bytes, mode_t mode) const {
    const Parent holder = parent(path, true);
    const FileDescriptor file(
        ::openat(holder.folder.get(), holder.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file) throwFileError("cannot create", errno, path);
    writeAll(file.get(), bytes, path);
}

void WorkspaceDir::append(const fs::path& path, std::string_view bytes) const {
    makeFolders(standardizedPath(path).parent_path());
    // A link inside the workspace leads to the file appended to, as the path names it.
    const Parent holder = parentRelative(*this, fullRelative(*this, path, Links::followInside), true, path);
    const FileDescriptor file(::openat(holder.folder.get(), holder.name.c_str(),
                                       O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!file) throwFileError("cannot append", errno, path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) throwFileError("cannot append", EINVAL, path);
    if (info.st_nlink <= 1) {
        writeAll(file.get(), bytes, path);
        return;
    }
    // A file with other names (inside the workspace or outside it) is written through none of them:
    // this name gets a file of its own with the bytes added, and the others keep what they had.
    const FileDescriptor old(
        ::openat(holder.folder.get(), holder.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat oldInfo {};
    if (!old || ::fstat(old.get(), &oldInfo) != 0) throwFileError("cannot append", errno, path);
    if (oldInfo.st_dev != info.st_dev || oldInfo.st_ino != info.st_ino) throwFileError("cannot append", ESTALE, path);
    const std::string temporary = "." + holder.name.substr(0, 64) + ".tmp-" + makeUuid().substr(0, 8);
    const FileDescriptor copy(::openat(holder.folder.get(), temporary.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!copy) throwFileError("cannot append", errno, path);
    try {
        if (const int error = copyFileData(old.get(), copy.get(), oldInfo.st_size, oldInfo.st_blocks); error != 0) {
            throwFileError("cannot append", error, path);
        }
        if (::lseek(copy.get(), 0, SEEK_END) < 0) throwFileError("cannot append", errno, path);
        writeAll(copy.get(), bytes, path);
        if (::fchmod(copy.get(), oldInfo.st_mode & 07777) != 0 ||
            ::renameat(holder.folder.get(), temporary.c_str(), holder.folder.get(), holder.name.c_str()) != 0) {
            throwFileError("cannot append", errno, path);
        }
    } catch (...) {
        ::unlinkat(holder.folder.get(), temporary.c_str(), 0);
        throw;
    }
}

void WorkspaceDir::touch(const fs::path& path) const {
    const std::string relative = fullRelative(*this, path, Links::followInside);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    if (relative.empty()) {
        const FileDescriptor self(openBeneath(folder_.get(), "", O_RDONLY | O_DIRECTORY));
        if (!self || ::futimens(self.get(), times) != 0) throwFileError("cannot touch", errno, path);
        return;
    }
    const Parent holder = parentRelative(*this, relative, false, path);
    if (::utimensat(holder.folder.get(), holder.name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throwFileError("cannot touch", errno, path);
    }
}

void WorkspaceDir::move(const fs::path& from, const fs::path& to, Links fromLinks, Links toLinks) const {
    const Parent source = parent(from, false, fromLinks);
    const Parent target = parent(to, false, toLinks);
    moveEntry(source.folder.get(), source.name, target.folder.get(), target.name, from, to);
}

void moveEntry(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
               const fs::path& from, const fs::path& to) {
    if (::renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_NOREPLACE) == 0) return;
    const int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace flag.
        struct stat info {};
        if (::fstatat(toFolder, toName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            throwFileError("cannot move", EEXIST, from, to);
        }
        if (::renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()) != 0) {
            throwFileError("cannot move", errno, from, to);
        }
        return;
    }
    if (error != EXDEV) throwFileError("cannot move", error, from, to);
    copyAt(fromFolder, fromName, toFolder, toName, from, to, 0);
    removeTreeAt(fromFolder, fromName);
}

void WorkspaceDir::copy(const fs::path& from, const fs::path& to, Links fromLinks, Links toLinks) const {
    const std::string fromRelative = itemRelative(*this, from, fromLinks);
    const std::string toRelative = itemRelative(*this, to, toLinks);
    // A folder copied into itself would keep finding the copy it is making.
    if (toRelative == fromRelative || toRelative.starts_with(fromRelative + "/") || fromRelative.empty()) {
        if (isFolder(from, fromLinks)) throwFileError("cannot copy a folder into itself", EINVAL, from, to);
    }
    const Parent source = parentRelative(*this, fromRelative, false, from);
    const Parent target = parentRelative(*this, toRelative, false, to);
    copyAt(source.folder.get(), source.name, target.folder.get(), target.name, from, to, 0);
}

void WorkspaceDir::moveInto(int fromFolder, const std::string& fromName, const fs::path& to,
                            bool replaceRegularFile) const {
    const Parent target = parent(to, true);
    struct stat info {};
    const bool present = ::fstatat(target.folder.get(), target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (present && (!replaceRegularFile || !S_ISREG(info.st_mode))) throwFileError("cannot write", EEXIST, to);
    const unsigned int flags = present ? 0U : RENAME_NOREPLACE;
    if (::renameat2(fromFolder, fromName.c_str(), target.folder.get(), target.name.c_str(), flags) != 0) {
        throwFileError("cannot write", errno, to);
    }
}

std::optional<fs::path> WorkspaceDir::uniqueDestination(const fs::path& path, Links links) const {
    return firstFreeName(path, [&](const fs::path& candidate) { return exists(candidate, links); });
}

void WorkspaceDir::walk(const fs::path& folder, bool recursive, const std::function<bool(const WalkEntry&)>& visit,
                        Links links) const {
    const std::optional<std::string> relative = relativePath(folder, links);
    if (!relative) return;
    const FileDescriptor descriptor(openBeneath(folder_.get(), *relative, O_RDONLY | O_DIRECTORY));
    if (!descriptor) return;
    walkAt(descriptor.get(), standardizedPath(folder), recursive, 0, visit);
}

WorkspaceDir::ScratchFolder::ScratchFolder(const WorkspaceDir& workspace, const fs::path& folder) {
    parent_ = workspace.open(folder, O_PATH | O_DIRECTORY);
    for (int attempt = 0; attempt < 8 && !folder_; ++attempt) {
        name_ = ".cowork-output-" + makeUuid().substr(0, 8);
        if (::mkdirat(parent_.get(), name_.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            throwFileError("cannot create directory", errno, folder / name_);
        }
        folder_ = FileDescriptor(::openat(parent_.get(), name_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder_) throwFileError("cannot create directory", errno, folder / name_);
    }
    if (!folder_) throwFileError("cannot create directory", EEXIST, folder);
    path_ = standardizedPath(folder) / name_;
}

WorkspaceDir::ScratchFolder::~ScratchFolder() {
    if (parent_ && !name_.empty()) removeTreeAt(parent_.get(), name_);
}

}  // namespace corvanta::cowork
