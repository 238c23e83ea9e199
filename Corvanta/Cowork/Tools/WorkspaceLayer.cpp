#include "Cowork/Tools/WorkspaceLayer.h"

#include "Cowork/CoworkShared.h"
#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/Trash.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/FolderSteps.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Subprocess.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <utility>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCompareChunk = 1 << 16;
// Folders of its own a command's trash takes at most, a further one only where an earlier state
// meets another at its path (a renamed folder set aside where a deleted item lay).
constexpr int kMaxTrashFolders = 16;
// The coarsest times a file system keeps, in seconds (FAT's).
constexpr time_t kCoarsestTimes = 2;

// A file and the companions a database keeps beside it while it is open (SQLite's write-ahead log
// and its shared memory, or its rollback journal).
constexpr std::array<const char*, 4> kCompanions = {"", "-wal", "-shm", "-journal"};

// Whether a lock is held on the open file, or another holds it open so that no write lease can be
// taken on it (where leases may be taken: this user's file, or with the right to).
bool lockedOrLeased(int file) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(file, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) return true;
    if (::fcntl(file, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(file, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

bool isWhiteout(const struct stat& info) { return S_ISCHR(info.st_mode) && info.st_rdev == makedev(0, 0); }

// The overlay's mark `name` ("opaque", "redirect") of the kind it heeded.
std::string markName(OverlayMarks marks, const char* name) {
    return std::string(marks == OverlayMarks::trusted ? "trusted.overlay." : "user.overlay.") + name;
}

// Whether an open layer folder replaced the folder beneath it.
bool isOpaque(int folder, OverlayMarks marks) {
    std::array<char, 2> value{};
    return ::fgetxattr(folder, markName(marks, "opaque").c_str(), value.data(), value.size()) == 1 && value[0] == 'y';
}

// Where a folder of the layer that a command renamed takes its contents from (the overlay's
// redirect): a path from the top ("/src/lib") or a name beside it ("lib"); nullopt when it has none.
std::optional<std::string> redirectOf(int folder, OverlayMarks marks) {
    std::array<char, PATH_MAX> value{};
    const ssize_t length = ::fgetxattr(folder, markName(marks, "redirect").c_str(), value.data(), value.size());
    if (length > 0) return std::string(value.data(), static_cast<std::size_t>(length));
    return std::nullopt;
}

// The marks of one folder of the layer.
struct FolderMarks {
    bool opaque = false;
    std::optional<std::string> redirect;
};
// The marks on the layer's folders, by their path below the upper folder.
using LayerMarks = std::map<std::string, FolderMarks>;
// The origin marks of the layer's files (copies the overlay made of the files beneath), by their
// path below the upper folder: a file handle of the file beneath, or empty where the overlay kept
// none.
using LayerOrigins = std::map<std::string, std::string>;

// The origin mark of the kind `kind` of the entry `name` of the open folder, read without opening
// the file itself (it may be closed to its owner); nullopt where it has none.
std::optional<std::string> originOf(int folder, const std::string& name, OverlayMarks kind) {
    const FileDescriptor file(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return std::nullopt;
    std::array<char, 256> value{};
    const std::string link = "/proc/thread-self/fd/" + std::to_string(file.get());
    const ssize_t length = ::getxattr(link.c_str(), markName(kind, "origin").c_str(), value.data(), value.size());
    if (length < 0) return std::nullopt;
    return std::string(value.data(), static_cast<std::size_t>(length));
}

// The layer's whiteouts and regular files, by their path below the upper folder: the places a
// file the command renamed may have left.
using LayerLeavings = std::vector<std::string>;

// Reads the marks of the kind the overlay heeded on the folders below the open layer folder
// `folder` (`relative` below the upper folder), and gathers its whiteouts and files. A folder the
// command closed is opened up for the look and closed again: the carry-over reads its mode
// afterwards.
void readMarks(int folder, const std::string& relative, OverlayMarks kind, LayerMarks& marks, LayerOrigins& origins,
               LayerLeavings& leavings, int depth) {
    const std::optional<std::vector<std::string>> names = namesIn(folder);
    if (!names || depth >= kMaxWalkDepth) return;
    for (const std::string& name : *names) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) || isWhiteout(info)) leavings.push_back(relative.empty() ? name : relative + "/" + name);
        if (S_ISREG(info.st_mode)) {
            if (std::optional<std::string> origin = originOf(folder, name, kind)) {
                origins.emplace(relative.empty() ? name : relative + "/" + name, std::move(*origin));
            }
            continue;
        }
        if (!S_ISDIR(info.st_mode)) continue;
        const bool closed = (info.st_mode & S_IRWXU) != S_IRWXU;
        if (closed && !giveOwner(folder, name, info, S_IRWXU)) continue;
        const FileDescriptor inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (closed) changeMode(folder, name, info.st_mode & 07777);
        if (!inner) continue;
        const std::string place = relative.empty() ? name : relative + "/" + name;
        FolderMarks mark{isOpaque(inner.get(), kind), redirectOf(inner.get(), kind)};
        if (mark.opaque || mark.redirect) marks.emplace(place, std::move(mark));
        readMarks(inner.get(), place, kind, marks, origins, leavings, depth + 1);
    }
}

// The file handle an origin mark holds, as its type byte and the file's own handle (as handleAt()
// gives it); nullopt where the mark holds none. The mark's form: version, magic 0xfb, length,
// flags, type, the file system's 16-byte id, then the file's own handle.
std::optional<std::string> originHandle(const std::string& value) {
    constexpr std::size_t kHandleHeader = 21;
    if (value.size() <= kHandleHeader || static_cast<unsigned char>(value[1]) != 0xfb ||
        static_cast<unsigned char>(value[2]) != value.size()) {
        return std::nullopt;
    }
    return value.substr(4, 1) + value.substr(kHandleHeader);
}

// The file handle of the entry `name` of the open folder, as its type byte and the handle; nullopt
// where the file system gives none.
std::optional<std::string> handleAt(int folder, const std::string& name) {
    std::vector<char> buffer(sizeof(file_handle) + MAX_HANDLE_SZ);
    auto* handle = reinterpret_cast<file_handle*>(buffer.data());
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    if (::name_to_handle_at(folder, name.c_str(), handle, &mount, 0) != 0) return std::nullopt;
    return std::string(1, static_cast<char>(handle->handle_type)) +
           std::string(reinterpret_cast<const char*>(handle->f_handle), handle->handle_bytes);
}

// Reads `count` bytes at `offset`; false on an error or when the file ends first.
bool readAt(int descriptor, char* buffer, std::size_t count, off_t offset) {
    while (count > 0) {
        const ssize_t step = ::pread(descriptor, buffer, count, offset);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) return false;
        buffer += step;
        count -= static_cast<std::size_t>(step);
        offset += step;
    }
    return true;
}

// Makes the folder `name` in the open folder with exactly the permission bits `bits`; the kernel
// adds setgid where the folder it lies in has it. Where the umask took bits away from a folder that
// got setgid so (changing its mode afterwards would drop the bit, on a thread outside its group),
// it is made again on a thread of its own whose umask is none (the umask is the process's
// otherwise); the thread has the caller's rights. 0, or -1 with errno set.
int makeFolderWithBits(int folder, const std::string& name, mode_t bits) {
    if (::mkdirat(folder, name.c_str(), bits) != 0) return -1;
    struct stat made {};
    if (::fstatat(folder, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 || (made.st_mode & S_ISGID) == 0 ||
        (made.st_mode & 0777) == bits || ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) {
        return 0;
    }
    int result = -1;
    int error = 0;
    std::thread([&] {
        if (::unshare(CLONE_FS) == 0) ::umask(0);
        result = ::mkdirat(folder, name.c_str(), bits);
        error = errno;
    }).join();
    errno = error;
    return result;
}

// Renames `fromName` of one folder to `toName` of another; only with `replace` may it take the
// place of what is there. Where the file system has no no-replace rename, the place is checked first.
int renameInto(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName, bool replace) {
    if (::renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), replace ? 0U : RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (replace || errno != EINVAL) return -1;
    struct stat info {};
    if (::fstatat(toFolder, toName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str());
}

// What a workspace folder, as the carry-over leaves it, lets others do there: write (its group
// class, by its mode or its default ACL's mask; and anyone), and whether a folder made in it takes
// its group (setgid).
struct Allowance {
    bool groupWrite = false;
    bool otherWrite = false;
    bool setgid = false;
};

// The ACLs as their extended attributes hold them: a 4-byte version, then 8-byte entries of a tag,
// the permissions and an id, little-endian.
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";
constexpr std::size_t kAclHeader = 4;
constexpr std::size_t kAclEntry = 8;
constexpr std::uint16_t kAclGroupObject = 0x04;
constexpr std::uint16_t kAclMask = 0x10;
constexpr std::uint16_t kAclOther = 0x20;
constexpr std::uint16_t kAclWrite = 0x02;

std::uint16_t aclWord(const std::string& value, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(value[at]) |
                                      (static_cast<unsigned char>(value[at + 1]) << 8));
}

// The entry of the ACL that bounds its group class (its mask, or its owning group where it has
// none) and its others' entry, by their offsets; npos where missing or the value is no ACL.
std::pair<std::size_t, std::size_t> aclClasses(const std::string& value) {
    std::size_t group = std::string::npos;
    std::size_t mask = std::string::npos;
    std::size_t other = std::string::npos;
    if (value.size() < kAclHeader || (value.size() - kAclHeader) % kAclEntry != 0) return {group, other};
    for (std::size_t at = kAclHeader; at < value.size(); at += kAclEntry) {
        const std::uint16_t tag = aclWord(value, at);
        if (tag == kAclGroupObject) group = at;
        if (tag == kAclMask) mask = at;
        if (tag == kAclOther) other = at;
    }
    return {mask != std::string::npos ? mask : group, other};
}

// The ACL without write for its group class unless `group`, nor for others unless `other`.
std::string boundedAcl(std::string value, bool group, bool other) {
    const auto [groupClass, others] = aclClasses(value);
    for (const auto& [at, allowed] : {std::pair{groupClass, group}, std::pair{others, other}}) {
        if (at != std::string::npos && !allowed) value[at + 2] = static_cast<char>(value[at + 2] & ~kAclWrite);
    }
    return value;
}

// The attributes with each ACL the command changed bounded (one the workspace's item has as it is,
// `present`, is no change of the command's): the access ACL by `item` (what the item itself may
// grant), the default ACL (a folder's, for what is made in it later) by the folder's own mode `mode`.
ExtendedAttributes boundedAttributes(ExtendedAttributes attributes, const Allowance& item, mode_t mode,
                                     const ExtendedAttributes& present) {
    for (auto& [name, value] : attributes) {
        if (std::find(present.begin(), present.end(), std::pair(name, value)) != present.end()) continue;
        if (name == kAccessAcl) value = boundedAcl(value, item.groupWrite, item.otherWrite);
        if (name == kDefaultAcl) value = boundedAcl(value, (mode & S_IWGRP) != 0, (mode & S_IWOTH) != 0);
    }
    return attributes;
}

// What a folder with this mode and these attributes lets others do in it.
Allowance allowanceOf(mode_t mode, const ExtendedAttributes& attributes) {
    Allowance allowance{(mode & S_IWGRP) != 0, (mode & S_IWOTH) != 0, (mode & S_ISGID) != 0};
    for (const auto& [name, value] : attributes) {
        if (name != kDefaultAcl) continue;
        const auto [group, other] = aclClasses(value);
        allowance.groupWrite =
            allowance.groupWrite || (group != std::string::npos && (aclWord(value, group + 2) & kAclWrite) != 0);
        allowance.otherWrite =
            allowance.otherWrite || (other != std::string::npos && (aclWord(value, other + 2) & kAclWrite) != 0);
    }
    return allowance;
}

// The mode a file or folder of the layer gets in the workspace: the layer's, without setuid or
// sticky, with write for group or others only where the old item (`old`, if any) had it or the
// folder it lies in lets them write there (`in`), and setgid only on a folder, where the old one
// had it or the folder it lies in has it.
mode_t carriedMode(mode_t layer, std::optional<mode_t> old, const Allowance& in, bool folder) {
    constexpr mode_t kSharedWrite = S_IWGRP | S_IWOTH;
    mode_t shared = old ? *old & kSharedWrite : 0;
    if (in.groupWrite) shared |= S_IWGRP;
    if (in.otherWrite) shared |= S_IWOTH;
    mode_t mode = (layer & 0777 & ~kSharedWrite) | (layer & shared);
    if (folder && (layer & S_ISGID) != 0 && ((old && (*old & S_ISGID) != 0) || in.setgid)) mode |= S_ISGID;
    return mode;
}

// What an item with the carried mode `mode` may grant by its own ACL.
Allowance itemAllowance(mode_t mode) { return Allowance{(mode & S_IWGRP) != 0, (mode & S_IWOTH) != 0, false}; }

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}


// Whether the path below the workspace lies inside a version-control folder, whose tools keep
// their own history of what they rewrite there.
bool insideVersionControl(const std::string& relative) {
    std::size_t start = 0;
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
        const std::string_view part = std::string_view(relative).substr(start, slash - start);
        if (part == ".git" || part == ".hg" || part == ".svn") return true;
        start = slash + 1;
    }
    return false;
}

enum class Contents { same, appended, different };

// How the layer's file (open as `source`, `size` bytes) stands to the workspace's regular file
// open as `old` (`compared`: how many of its bytes were compared, its size then), a piece at a
// time. A file that cannot be read counts as different.
Contents compareContents(int source, off_t size, int old, off_t* compared = nullptr) {
    struct stat info {};
    if (old < 0 || ::fstat(old, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > size) {
        return Contents::different;
    }
    if (compared != nullptr) *compared = info.st_size;
    std::vector<char> oldBytes(kCompareChunk);
    std::vector<char> newBytes(kCompareChunk);
    for (off_t offset = 0; offset < info.st_size;) {
        const std::size_t count = std::min(kCompareChunk, static_cast<std::size_t>(info.st_size - offset));
        if (!readAt(old, oldBytes.data(), count, offset) || !readAt(source, newBytes.data(), count, offset) ||
            std::memcmp(oldBytes.data(), newBytes.data(), count) != 0) {
            return Contents::different;
        }
        offset += static_cast<off_t>(count);
    }
    return info.st_size == size ? Contents::same : Contents::appended;
}

// Where the layer's file (`source`, `size` bytes) and the workspace's (`old`, `oldSize` bytes) part
// when both sides only appended to what the command saw: the end of the last line they share from
// their beginning, where each goes on past it. nullopt where they share no whole line, one of them
// ends there, or a file cannot be read.
std::optional<off_t> sharedLines(int source, off_t size, int old, off_t oldSize) {
    std::vector<char> oldBytes(kCompareChunk);
    std::vector<char> newBytes(kCompareChunk);
    const off_t both = std::min(size, oldSize);
    off_t lineEnd = 0;
    for (off_t offset = 0; offset < both;) {
        const std::size_t count = std::min(kCompareChunk, static_cast<std::size_t>(both - offset));
        if (!readAt(old, oldBytes.data(), count, offset) || !readAt(source, newBytes.data(), count, offset)) {
            return std::nullopt;
        }
        std::size_t same = 0;
        for (; same < count && oldBytes[same] == newBytes[same]; ++same) {
            if (newBytes[same] == '\n') lineEnd = offset + static_cast<off_t>(same) + 1;
        }
        if (same < count) break;
        offset += static_cast<off_t>(count);
    }
    if (lineEnd == 0 || lineEnd >= size || lineEnd >= oldSize) return std::nullopt;
    return lineEnd;
}

// The same for the workspace's regular file `name` in `folder`.
Contents compareContents(int source, off_t size, int folder, const std::string& name) {
    const FileDescriptor old(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return compareContents(source, size, old.get());
}

// The first stretch of `file` that holds data from `offset` on (before `size`), as [start, end):
// what the file system tells (one that tells nothing holds data everywhere); nullopt where only a
// hole is left.
std::optional<std::pair<off_t, off_t>> dataFrom(int file, off_t offset, off_t size) {
    if (offset >= size) return std::nullopt;
    const off_t data = ::lseek(file, offset, SEEK_DATA);
    if (data < 0) return errno == ENXIO ? std::nullopt : std::optional(std::pair(offset, size));
    if (data >= size) return std::nullopt;
    const off_t hole = ::lseek(file, data, SEEK_HOLE);
    return std::pair(data, hole <= data || hole > size ? size : hole);
}

// Writes `count` bytes at `offset`. 0, or an errno value.
int writeAt(int descriptor, const char* buffer, std::size_t count, off_t offset) {
    while (count > 0) {
        const ssize_t step = ::pwrite(descriptor, buffer, count, offset);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) return step < 0 ? errno : EIO;
        buffer += step;
        count -= static_cast<std::size_t>(step);
        offset += step;
    }
    return 0;
}

// Makes [from, until) of the workspace's file (open for reading and writing as `target`, `targetSize`
// bytes) hold the bytes `source` holds there (zeros where `source` is -1), reading back what the
// file holds and writing only the pieces that differ. 0, or an errno value (EIO where the file
// cannot be read back).
int writeDiffering(int source, int target, off_t targetSize, off_t from, off_t until) {
    std::vector<char> oldBytes(kCompareChunk);
    std::vector<char> newBytes(kCompareChunk);
    for (off_t offset = from; offset < until;) {
        const std::size_t count = std::min(kCompareChunk, static_cast<std::size_t>(until - offset));
        if (source >= 0 && !readAt(source, newBytes.data(), count, offset)) return errno != 0 ? errno : EIO;
        // Past the file's end there is nothing to read back: a piece there is new.
        const std::size_t present =
            offset >= targetSize ? 0 : std::min(count, static_cast<std::size_t>(targetSize - offset));
        if (present > 0 && !readAt(target, oldBytes.data(), present, offset)) return errno != 0 ? errno : EIO;
        if (present < count || std::memcmp(oldBytes.data(), newBytes.data(), count) != 0) {
            if (const int error = writeAt(target, newBytes.data(), count, offset); error != 0) return error;
        }
        offset += static_cast<off_t>(count);
    }
    return 0;
}

// Makes the workspace's file (open for reading and writing as `target`, `targetSize` bytes) hold
// the bytes of `source` (`size` bytes), writing only the pieces whose bytes differ, and cuts or
// stretches it to that size: the file stays the one it was. A hole of `source` is a hole in it too:
// where the file holds data there it is punched out (zeros written where the file system cannot
// punch), after every piece is written, so that a failed write has taken no room back that the
// file's earlier state needs. 0, or an errno value.
int rewriteInPlace(int source, off_t size, int target, off_t targetSize) {
    std::vector<std::pair<off_t, off_t>> holes;
    for (off_t offset = 0; offset < size;) {
        const std::optional<std::pair<off_t, off_t>> data = dataFrom(source, offset, size);
        const off_t start = data ? data->first : size;
        if (start > offset && offset < targetSize && dataFrom(target, offset, std::min(start, targetSize))) {
            holes.emplace_back(offset, std::min(start, targetSize));
        }
        if (!data) break;
        if (const int error = writeDiffering(source, target, targetSize, data->first, data->second); error != 0) {
            return error;
        }
        offset = data->second;
    }
    if (targetSize != size && ::ftruncate(target, size) != 0) return errno;
    for (const auto& [from, until] : holes) {
        if (::fallocate(target, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, until - from) == 0) continue;
        if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
        if (const int error = writeDiffering(-1, target, size, from, until); error != 0) return error;
    }
    return 0;
}

// Appends the layer's bytes past `from` (of `size`) to the workspace's file open for appending,
// its holes as holes (the file stretched over them). 0, or an errno value.
int appendInPlace(int source, off_t size, int target, off_t from) {
    std::vector<char> bytes(kCompareChunk);
    for (off_t offset = from; offset < size;) {
        const std::optional<std::pair<off_t, off_t>> data = dataFrom(source, offset, size);
        const off_t start = data ? data->first : size;
        if (start > offset) {
            struct stat info {};
            if (::fstat(target, &info) != 0 || ::ftruncate(target, info.st_size + (start - offset)) != 0) return errno;
        }
        if (!data) break;
        for (offset = data->first; offset < data->second;) {
            const std::size_t count = std::min(kCompareChunk, static_cast<std::size_t>(data->second - offset));
            if (!readAt(source, bytes.data(), count, offset)) return errno != 0 ? errno : EIO;
            for (std::size_t written = 0; written < count;) {
                const ssize_t step = ::write(target, bytes.data() + written, count - written);
                if (step < 0 && errno == EINTR) continue;
                if (step <= 0) return step < 0 ? errno : EIO;
                written += static_cast<std::size_t>(step);
            }
            offset += static_cast<off_t>(count);
        }
    }
    return 0;
}

// Copies the regular file `fromName` of one open folder to the new `toName` of another, with its
// holes, mode and times. 0, or an errno value (nothing left behind).
int copyRegularFile(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName) {
    const FileDescriptor from(::openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!from || ::fstat(from.get(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EINVAL;
    const FileDescriptor to(
        ::openat(toFolder, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!to) return errno;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    int error = copyFileData(from.get(), to.get(), info.st_size, info.st_blocks);
    if (error == 0 && (::fchmod(to.get(), info.st_mode & 0777) != 0 || ::futimens(to.get(), times) != 0)) error = errno;
    if (error != 0) ::unlinkat(toFolder, toName.c_str(), 0);
    return error;
}

// The readable reason of a failure, without the paths (the note names the entry).
std::string failureReason(const std::exception& failure) {
    std::string reason;
    if (const auto* fileError = dynamic_cast<const fs::filesystem_error*>(&failure)) {
        reason = fileError->code().message();
    } else {
        reason = failure.what();
    }
    if (reason.ends_with('.')) reason.pop_back();
    return reason;
}

// One entry of the layer and the place it goes to in the workspace.
struct Entry {
    int layerFolder;
    int workspaceFolder;
    std::string name;
    // Its path below the workspace, as the notes show it.
    std::string relative;
    // Its status in the layer.
    struct stat layer;
    // What the workspace has at its place, if anything.
    std::optional<struct stat> present;
    // What the workspace folder it goes to lets others do there.
    Allowance in;
};

// A file by its device and inode.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileIdentity&) const = default;
};

// A file of the workspace that a layer file with several names became, below the workspace.
struct CarriedFile {
    std::string relative;
    FileIdentity identity;
};

// A file of the workspace that the command renamed: its place below the workspace, its new one,
// and which file it is.
struct RenamedFile {
    std::string from;
    std::string to;
    FileIdentity identity;
};

// Where the carry-over keeps what the command's changes replace or remove, each under its path
// below the workspace: the earlier state of a rewritten file in the run's backup (which keeps the
// state before the run's first change, so a path it holds keeps nothing more), everything else,
// and what the backup cannot take, in a folder of the command's own in the trash, made on first
// need. Both are reached through open folders alone: the backup the run holds, the trash folder
// opened once, without links, below the workspace the carry-over holds.
class Shelf {
public:
    // A place something was kept: its folder (open) and name there, and its path below the
    // workspace for the notes.
    struct Spot {
        FileDescriptor folder;
        std::string name;
        std::string shown;
    };

    Shelf(const WorkspaceDir& workspace, std::shared_ptr<const HeldBackup> runBackup)
        : workspace_(workspace), runBackup_(std::move(runBackup)) {}

    // Moves the workspace's entry `name` of `folder` (at `relative`) into the command's trash
    // folder; with `copy`, copies it there instead (a regular file that stays where it is, to be
    // written into). Throws what stops it.
    Spot trash(int folder, const std::string& name, const std::string& relative, bool copy = false) {
        const auto [inner, leaf] = splitLast(relative);
        for (std::size_t index = 0;; ++index) {
            const int commandFolder = trashFolder(index);
            FileDescriptor parent(
                makeKeepingFoldersBeneath(commandFolder, inner, workspace_.descriptor(), Mirror::path));
            if (!parent && errno != ENOTDIR) throwFileError("cannot keep", errno, relative);
            if (!parent) continue;  // the place is taken by an earlier state: a further folder
            const std::string shown = std::string(kCoworkTrashFolderName) + "/" + trashNames_[index] + "/" + relative;
            try {
                keep(folder, name, parent.get(), leaf, relative, shown, copy);
            } catch (const fs::filesystem_error& failure) {
                if (failure.code() != std::errc::file_exists) throw;
                continue;
            }
            return Spot{std::move(parent), leaf, shown};
        }
    }

    // Moves (with `copy`, copies) the workspace's entry into the run's backup; `held` when the
    // backup holds its path already, `none` when there is no backup or it cannot take the entry.
    enum class Backed { kept, held, none };
    Backed back(int folder, const std::string& name, const std::string& relative, std::string& shown,
                bool copy = false) {
        if (!runBackup_) return Backed::none;
        const auto [inner, leaf] = splitLast(relative);
        const FileDescriptor parent(
            makeKeepingFoldersBeneath(runBackup_->folder.get(), inner, workspace_.descriptor(), Mirror::path));
        if (!parent) return Backed::none;
        struct stat taken {};
        if (::fstatat(parent.get(), leaf.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return Backed::held;
        shown = workspaceRelativePath(runBackup_->url, workspace_.path()) + "/" + relative;
        try {
            keep(folder, name, parent.get(), leaf, relative, shown, copy);
        } catch (const fs::filesystem_error& failure) {
            return failure.code() == std::errc::file_exists ? Backed::held : Backed::none;
        }
        return Backed::kept;
    }

    // Where the last copy kept (trash() or back() with `copy`) lies, once; nullopt where none was
    // kept since the last call.
    std::optional<Spot> takeCopy() { return std::exchange(lastCopy_, std::nullopt); }

private:
    void keep(int folder, const std::string& name, int to, const std::string& leaf, const std::string& relative,
              const std::string& shown, bool copy) {
        if (!copy) {
            moveEntry(folder, name, to, leaf, relative, shown);
        } else if (const int error = copyRegularFile(folder, name, to, leaf); error != 0) {
            throwFileError("cannot keep", error, relative, shown);
        } else {
            lastCopy_ = Spot{FileDescriptor(::fcntl(to, F_DUPFD_CLOEXEC, 0)), leaf, shown};
        }
    }

    // The command's `index`th trash folder, made when missing.
    int trashFolder(std::size_t index) {
        if (index >= static_cast<std::size_t>(kMaxTrashFolders)) throw CoworkError(CoworkError::Kind::invalidPath);
        while (trashFolders_.size() <= index) {
            if (!trash_) {
                const fs::path trash = coworkTrashDirectory(workspace_);
                trash_ = workspace_.open(trash, O_PATH | O_DIRECTORY, 0, WorkspaceDir::Links::refuse);
            }
            const std::string name = stampedFolderName("terminal_");
            FileDescriptor made(makeKeepingFoldersBeneath(trash_.get(), name, workspace_.descriptor(), Mirror::top));
            if (!made) throwFileError("cannot create directory", errno, std::string(kCoworkTrashFolderName) + "/" + name);
            trashFolders_.push_back(std::move(made));
            trashNames_.push_back(name);
        }
        return trashFolders_[index].get();
    }

    const WorkspaceDir& workspace_;
    const std::shared_ptr<const HeldBackup> runBackup_;
    FileDescriptor trash_;
    std::vector<FileDescriptor> trashFolders_;
    std::vector<std::string> trashNames_;
    std::optional<Spot> lastCopy_;
};

}  // namespace

timespec commandStartTime() {
    // File systems stamp changes from the coarse clock (or finer, never ahead of it).
    timespec first{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &first);
    timespec now = first;
    // A bound for a clock that does not move (a tick is a few milliseconds).
    for (int round = 0; round < 200 && sameTime(now, first); ++round) {
        const timespec pause{0, 100000};
        ::nanosleep(&pause, nullptr);
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    }
    return now;
}

std::set<std::pair<dev_t, ino_t>> filesHeldOpen(dev_t device) {
    std::set<std::pair<dev_t, ino_t>> held;
    const FileDescriptor processes(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::optional<std::vector<std::string>> ids =
        processes ? namesIn(processes.get()) : std::optional<std::vector<std::string>>();
    if (!ids) return held;
    const std::string self = std::to_string(::getpid());
    for (const std::string& id : *ids) {
        if (id == self || id.find_first_not_of("0123456789") != std::string::npos) continue;
        const FileDescriptor open(::openat(processes.get(), (id + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::optional<std::vector<std::string>> descriptors =
            open ? namesIn(open.get()) : std::optional<std::vector<std::string>>();
        if (!descriptors) continue;
        for (const std::string& descriptor : *descriptors) {
            struct stat info {};
            if (::fstatat(open.get(), descriptor.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode) &&
                info.st_dev == device) {
                held.emplace(info.st_dev, info.st_ino);
            }
        }
    }
    return held;
}

bool isConflictNote(std::string_view note) {
    return note.starts_with(kChangedMeanwhile) || note.starts_with(kHeldOpen);
}

std::vector<std::string> agentFolderNames() { return {".cowork", std::string(kCoworkTrashFolderName)}; }

// What the carry-over reads of the layer before it acts.
struct WorkspaceLayer::Reading {
    FileDescriptor upper;
    OverlayMarks kind = OverlayMarks::trusted;
    LayerMarks marks;
    LayerOrigins origins;
    LayerLeavings leavings;
};

namespace {

// One carry-over into the workspace and the notes it gathers.
class Carrier {
public:
    Carrier(const WorkspaceDir& workspace, const WorkspaceLayer::Reading& layer, const CarryOptions& options)
        : workspace_(workspace), shelf_(workspace, options.runBackup), layer_(layer), places_(options.places),
          started_(options.started), heldOpen_(options.heldOpen) {
        const std::optional<std::uint64_t> mount = mountOf(workspace.descriptor(), "");
        if (!mount) throwFileError("cannot read", errno, workspace.path());
        mount_ = *mount;
    }

    // Carries the layer's changes into the workspace (see WorkspaceLayer::carryOver).
    void carryAll() {
        ::clock_gettime(CLOCK_REALTIME, &begun_);
        if (started_) recordStates(layer_.upper.get(), "", 0);
        setRenamedFoldersAside();
        findRenamedFiles();
        carryRenamedFiles();
        struct stat top {};
        if (::fstat(workspace_.descriptor(), &top) != 0) throwFileError("cannot read", errno, workspace_.path());
        carryContents(layer_.upper.get(), workspace_.descriptor(), "", 0,
                      allowanceOf(top.st_mode, carriedAttributes(workspace_.descriptor(), userMarks())
                                                   .value_or(ExtendedAttributes{})));
        noteFoldersLeftAside();
    }

    // Carries the entries of the open layer folder `layerFolder` into the workspace folder
    // `workspaceFolder` (`relative` below the workspace; "" for the workspace itself), which lets
    // others do there what `in` says.
    void carryContents(int layerFolder, int workspaceFolder, const std::string& relative, int depth,
                       const Allowance& in) {
        const std::optional<std::vector<std::string>> names = namesIn(layerFolder);
        if (!names) throwFileError("cannot read", errno, relative);
        for (const std::string& name : *names) {
            const std::string path = relative.empty() ? name : relative + "/" + name;
            try {
                carry(layerFolder, workspaceFolder, name, path, depth, in);
            } catch (const std::exception& failure) {
                notes.push_back("Not carried over: " + path + " (" + failureReason(failure) + ")");
            }
        }
    }

    // Moves the workspace's folders that the command renamed out of their old places (into the
    // trash, where they stay should the carry-over stop), before anything is carried: their new
    // places may lie where another of them was. The outermost go first, each under its path, so a
    // renamed folder inside one already set aside waits where it is, inside it.
    void setRenamedFoldersAside() {
        std::vector<std::pair<std::string, std::string>> renamed;  // new place, old place
        for (const auto& [place, mark] : layer_.marks) {
            if (!mark.redirect || insideKeptPlace(place)) continue;
            const std::optional<std::string> from = sourceOf(place);
            if (!from || from->empty() || *from == place || insideKeptPlace(*from)) continue;
            if (placeOf(*from) == Place::holder) {
                refuse(place, "holds Corvanta's own folders");
                continue;
            }
            renamed.emplace_back(place, *from);
        }
        std::stable_sort(renamed.begin(), renamed.end(), [](const auto& a, const auto& b) {
            return std::count(a.second.begin(), a.second.end(), '/') <
                   std::count(b.second.begin(), b.second.end(), '/');
        });
        for (const auto& [place, old] : renamed) {
            try {
                if (std::optional<Shelf::Spot> inside = insideFolderSetAside(old)) {
                    aside_.emplace(place, std::pair(old, std::move(*inside)));
                    continue;
                }
                const auto [inner, leaf] = splitLast(old);
                const FileDescriptor parent(openBeneath(workspace_.descriptor(), inner, O_PATH | O_DIRECTORY));
                struct stat info {};
                if (!parent || ::fstatat(parent.get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISDIR(info.st_mode)) {
                    continue;
                }
                if (!onWorkspaceMount(parent.get(), leaf)) {
                    refuse(place, "another file system");
                    continue;
                }
                aside_.emplace(place, std::pair(old, shelf_.trash(parent.get(), leaf, old)));
            } catch (const std::exception& failure) {
                notes.push_back("Not carried over: " + place + " (" + failureReason(failure) + ")");
            }
        }
    }

    // Finds the workspace's files that the command renamed. Root's layer tells by the origin marks
    // of its copies, which name the file copied: a file of the layer whose mark names another file
    // than the workspace's at its place is the workspace's file at a place the command left (where
    // it put a whiteout or another file). A user's layer names no file: there a file whose size and
    // modification time are not those of the workspace's file at its place but those of one at a
    // place the command left is taken for that one, moved over it (movedHere_). Only places whose
    // folders are the workspace's own at the same path count (none in a renamed or replaced folder).
    void findRenamedFiles() {
        const auto timeKey = [](const struct stat& info) {
            return "t" + std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
                   std::to_string(info.st_mtim.tv_nsec);
        };
        std::vector<std::pair<std::string, std::string>> moved;  // the place and the key of its file
        for (const auto& [place, value] : layer_.origins) {
            if (!straight(place)) continue;
            const auto present = regularFileAt(place);
            if (const std::optional<std::string> origin = originHandle(value)) {
                const std::optional<std::string> own =
                    present ? handleAt(present->first.get(), splitLast(place).second) : std::nullopt;
                if ((!present || own) && own != origin) moved.emplace_back(place, "h" + *origin);
                continue;
            }
            struct stat layer {};
            if (present && ::fstatat(layer_.upper.get(), place.c_str(), &layer, AT_SYMLINK_NOFOLLOW) == 0 &&
                timeKey(layer) != timeKey(present->second)) {
                moved.emplace_back(place, timeKey(layer));
            }
        }
        if (moved.empty()) return;
        // The workspace's files at the places the command left, by handle and by size and time; a
        // key that two share tells nothing.
        std::map<std::string, std::optional<std::pair<std::string, struct stat>>> left;
        for (const std::string& place : layer_.leavings) {
            const auto file = straight(place) ? regularFileAt(place) : std::nullopt;
            if (!file) continue;
            const struct stat& info = file->second;
            const std::optional<std::string> handle = handleAt(file->first.get(), splitLast(place).second);
            // The command's own copy of the file still at its place left nothing there.
            if (const auto origin = layer_.origins.find(place);
                handle && origin != layer_.origins.end() && originHandle(origin->second) == handle) {
                continue;
            }
            for (const std::string& key : {handle ? "h" + *handle : std::string(), timeKey(info)}) {
                if (key.empty()) continue;
                const auto [at, added] = left.emplace(key, std::pair(place, info));
                if (!added) at->second.reset();
            }
        }
        for (const auto& [place, key] : moved) {
            const auto found = left.find(key);
            if (found == left.end() || !found->second || found->second->first == place) continue;
            if (key.starts_with('h')) {
                renames_.push_back(
                    {found->second->first, place, {found->second->second.st_dev, found->second->second.st_ino}});
            } else {
                movedHere_.insert(place);
            }
            found->second.reset();
        }
    }

    // Carries the renames findRenamedFiles() found, before anything else: each file goes to its new
    // place as itself (its inode, owner and group; a program that holds it open goes on with it),
    // and what stood there is kept as a file the command replaced. Where the new folder is not
    // there yet (the walk makes it), the file is carried as a copy, as any other. A rename that
    // fails changes nothing: neither its new place nor its old one is carried over.
    void carryRenamedFiles() {
        for (const RenamedFile& renamed : renames_) {
            try {
                carryRename(renamed);
            } catch (const std::exception& failure) {
                refuse(renamed.to, failureReason(failure));
                refuse(renamed.from, "its file's new name " + renamed.to + " was not carried over");
            }
        }
    }

    void carryRename(const RenamedFile& renamed) {
        const auto [fromInner, fromLeaf] = splitLast(renamed.from);
        const auto [toInner, toLeaf] = splitLast(renamed.to);
        const FileDescriptor from(openBeneath(workspace_.descriptor(), fromInner, O_PATH | O_DIRECTORY));
        const FileDescriptor to(openBeneath(workspace_.descriptor(), toInner, O_PATH | O_DIRECTORY));
        struct stat was {};
        if (!from || !to || ::fstatat(from.get(), fromLeaf.c_str(), &was, AT_SYMLINK_NOFOLLOW) != 0 ||
            FileIdentity{was.st_dev, was.st_ino} != renamed.identity || !onWorkspaceMount(from.get(), fromLeaf) ||
            mountOf(to.get(), "") != mount_) {
            return;
        }
        struct stat taken {};
        const bool occupied = ::fstatat(to.get(), toLeaf.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0;
        if (occupied && S_ISDIR(taken.st_mode)) return;
        const int moved = occupied ? ::renameat2(from.get(), fromLeaf.c_str(), to.get(), toLeaf.c_str(), RENAME_EXCHANGE)
                                   : renameInto(from.get(), fromLeaf, to.get(), toLeaf, false);
        if (moved != 0) throwFileError("cannot rename", errno, renamed.to);
        // Its status time before this rename was recorded with the others (recordStates()): the
        // carry-over's own rename is no change of another's.
        if (!occupied) return;
        // What stood at the new place now stands at the old one, to be kept as the file the command
        // replaced (or, where nothing is kept, to go as in a shell); should that fail, the old
        // place's own change takes it.
        try {
            const Entry replaced{layer_.upper.get(), from.get(), fromLeaf, renamed.to, {}, taken, {}};
            if (!keepEarlierState(replaced)) ::unlinkat(from.get(), fromLeaf.c_str(), 0);
        } catch (const std::exception&) {
        }
    }

    // The workspace's regular file at `place` below it: its folder (open) and its status; nullopt
    // where there is none.
    std::optional<std::pair<FileDescriptor, struct stat>> regularFileAt(const std::string& place) const {
        const auto [inner, leaf] = splitLast(place);
        FileDescriptor folder(openBeneath(workspace_.descriptor(), inner, O_PATH | O_DIRECTORY));
        struct stat info {};
        if (!folder || ::fstatat(folder.get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            return std::nullopt;
        }
        return std::pair(std::move(folder), info);
    }

    // Whether the place's folder is the workspace's folder at the same path, outside the kept places.
    bool straight(const std::string& place) const {
        const std::string parent = splitLast(place).first;
        return !insideKeptPlace(place) && sourceOf(parent) == parent;
    }

    // Records the status time of every workspace item the carry-over may touch, by the file it is,
    // before anything changes: the layer's entries below the open layer folder `layerFolder` (at
    // `place` below the upper folder) at the places they come from. What the carry-over itself
    // does later (moving, linking or writing another name of the same file) changes that time, and
    // is no one else's change.
    void recordStates(int layerFolder, const std::string& place, int depth) {
        const std::optional<std::vector<std::string>> names = namesIn(layerFolder);
        if (!names || depth >= kMaxWalkDepth) return;
        const std::optional<std::string> source = sourceOf(place);
        const FileDescriptor from(source ? openBeneath(workspace_.descriptor(), *source, O_PATH | O_DIRECTORY) : -1);
        for (const std::string& name : *names) {
            struct stat info {};
            if (from && ::fstatat(from.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                statesBefore_.emplace(FileIdentity{info.st_dev, info.st_ino}, info.st_ctim);
            }
            if (::fstatat(layerFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) {
                continue;
            }
            const bool closed = (info.st_mode & S_IRWXU) != S_IRWXU;
            if (closed && !giveOwner(layerFolder, name, info, S_IRWXU)) continue;
            const FileDescriptor inner(
                ::openat(layerFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (closed) changeMode(layerFolder, name, info.st_mode & 07777);
            if (inner) recordStates(inner.get(), place.empty() ? name : place + "/" + name, depth + 1);
        }
    }

    // Notes the renamed folders that did not reach a new place: they stay in the trash.
    void noteFoldersLeftAside() {
        for (const auto& [place, aside] : aside_) {
            notes.push_back("Moved to .cowork_trash: " + aside.first + " → " + aside.second.shown);
        }
    }

    std::vector<std::string> notes;

private:
    // Where the folder at `old` below the workspace waits when a folder around it was set aside
    // already (it went along); nullopt when none was, or it is not there.
    std::optional<Shelf::Spot> insideFolderSetAside(const std::string& old) const {
        for (const auto& [place, aside] : aside_) {
            const std::string& outer = aside.first;
            if (!old.starts_with(outer + "/")) continue;
            const auto [inner, leaf] = splitLast(old.substr(outer.size() + 1));
            const FileDescriptor moved(::openat(aside.second.folder.get(), aside.second.name.c_str(),
                                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            FileDescriptor folder(moved ? openBeneath(moved.get(), inner, O_PATH | O_DIRECTORY) : -1);
            struct stat info {};
            if (!folder || ::fstatat(folder.get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(info.st_mode)) {
                return std::nullopt;
            }
            return Shelf::Spot{std::move(folder), leaf, aside.second.shown + old.substr(outer.size())};
        }
        return std::nullopt;
    }

    // How the carry-over treats a path below the workspace:
    // - plain: as any entry;
    // - kept: an agent's folder (at any depth) or one of Corvanta's own, or inside one: none of the
    //   command's changes there are carried;
    // - through: a folder inside one of Corvanta's own on the way to the command's own folders in
    //   it: only what lies on that way is carried, the folder itself stays as it is;
    // - holder: a folder that holds one of Corvanta's own: carried, but never moved away or replaced.
    enum class Place { plain, kept, through, holder };
    Place placeOf(const std::string& relative) const {
        const fs::path path(relative);
        for (const fs::path& part : path) {
            if (part == ".cowork" || part == kCoworkTrashFolderName) return Place::kept;
        }
        const auto within = [&relative](const std::string& folder) {
            return relative == folder || relative.starts_with(folder + "/");
        };
        const auto holds = [&relative](const std::string& folder) { return folder.starts_with(relative + "/"); };
        if (std::any_of(places_.open.begin(), places_.open.end(), within)) return Place::plain;
        if (std::any_of(places_.kept.begin(), places_.kept.end(), within)) {
            return std::any_of(places_.open.begin(), places_.open.end(), holds) ? Place::through : Place::kept;
        }
        return std::any_of(places_.kept.begin(), places_.kept.end(), holds) ? Place::holder : Place::plain;
    }
    bool insideKeptPlace(const std::string& relative) const {
        const Place place = placeOf(relative);
        return place == Place::kept || place == Place::through;
    }

    // The mount (its id) the entry `name` of the open folder lies on ("" for the folder itself).
    static std::optional<std::uint64_t> mountOf(int folder, const std::string& name) {
        struct statx info {};
        if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0), STATX_MNT_ID,
                    &info) != 0) {
            return std::nullopt;
        }
        // A kernel without mount ids: the file system tells mounts apart where it can.
        if ((info.stx_mask & STATX_MNT_ID) == 0) {
            return (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
        }
        return info.stx_mnt_id;
    }
    // Whether the entry lies on the workspace's own mount (a mount point inside it does not).
    bool onWorkspaceMount(int folder, const std::string& name) const { return mountOf(folder, name) == mount_; }

    // Notes that the layer's entry at `relative` is not carried over, nor anything below it.
    void refuse(const std::string& relative, const std::string& reason) {
        if (refused_.insert(relative).second) notes.push_back("Not carried over: " + relative + " (" + reason + ")");
    }

    // Where the layer's folder at `place` takes its contents from below the workspace ("" for the
    // workspace itself); nullopt when from nowhere (a new or opaque folder, or one below such).
    std::optional<std::string> sourceOf(const std::string& place) const {
        if (place.empty()) return std::string();
        const auto [parent, name] = splitLast(place);
        const auto mark = layer_.marks.find(place);
        if (mark != layer_.marks.end() && mark->second.redirect) {
            // A redirect is a path from the top ("/src/lib") or a name beside the folder's own
            // place below the parent's source.
            const std::string& redirect = *mark->second.redirect;
            std::string from;
            if (redirect.starts_with('/')) {
                from = redirect.substr(1);
            } else if (const std::optional<std::string> lower = sourceOf(parent)) {
                from = lower->empty() ? redirect : *lower + "/" + redirect;
            } else {
                return std::nullopt;
            }
            const fs::path source(from);
            if (from.empty() || std::any_of(source.begin(), source.end(), [](const fs::path& part) {
                    return part == "." || part == ".." || part.empty();
                })) {
                return std::nullopt;
            }
            return from;
        }
        if (mark != layer_.marks.end() && mark->second.opaque) return std::nullopt;
        const std::optional<std::string> lower = sourceOf(parent);
        if (!lower) return std::nullopt;
        return lower->empty() ? name : *lower + "/" + name;
    }

    bool isOpaqueAt(const std::string& place) const {
        const auto mark = layer_.marks.find(place);
        return mark != layer_.marks.end() && mark->second.opaque;
    }

    bool userMarks() const { return layer_.kind == OverlayMarks::user; }

    void carry(int layerFolder, int workspaceFolder, const std::string& name, const std::string& relative, int depth,
               const Allowance& in) {
        if (refused_.contains(relative)) return;
        Entry entry{layerFolder, workspaceFolder, name, relative, {}, std::nullopt, in};
        if (::fstatat(layerFolder, name.c_str(), &entry.layer, AT_SYMLINK_NOFOLLOW) != 0) {
            throwFileError("cannot read", errno, relative);
        }
        struct stat present {};
        if (::fstatat(workspaceFolder, name.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.present = present;
        } else if (errno != ENOENT) {
            throwFileError("cannot read", errno, relative);
        }
        // A folder rename the layer's deputy was copying when the command ended: it did not happen.
        if (!entry.present && std::string_view(name).starts_with(process::Confinement::Layer::kMovingPrefix)) return;
        // The command saw the folder beneath a mount, never what is mounted there.
        if (entry.present && !onWorkspaceMount(workspaceFolder, name)) {
            throw std::runtime_error("another file system");
        }
        const mode_t type = entry.layer.st_mode & S_IFMT;
        const Place place = placeOf(relative);
        if (place == Place::holder && entry.present && S_ISDIR(entry.present->st_mode) &&
            (type != S_IFDIR || isOpaqueAt(relative))) {
            throw std::runtime_error("holds Corvanta's own folders");
        }
        if (place == Place::kept) {
            dropAgentFolderChanges(entry);
        } else if (place == Place::through) {
            carryThrough(entry, depth);
        } else if (isWhiteout(entry.layer)) {
            if (entry.present && changedMeanwhile(entry)) {
                const std::string shown = shelf_.trash(entry.workspaceFolder, entry.name, entry.relative).shown;
                notes.push_back(std::string(kChangedMeanwhile) + entry.relative + " was removed by the command, " +
                                shown + " is the other program's");
            } else if (entry.present) {
                moveToTrash(entry);
            }
        } else if (type == S_IFDIR) {
            carryFolder(entry, depth);
        } else if (type == S_IFREG) {
            carryFile(entry);
        } else if (type == S_IFLNK) {
            carryLink(entry);
        } else {
            notes.push_back("Not kept: " + relative + " (special file).");
        }
    }

    // The agent's folders keep what is in them: the command's changes there are dropped (an
    // untouched folder that the overlay merely copied up is no change).
    void dropAgentFolderChanges(const Entry& entry) {
        bool changed = !S_ISDIR(entry.layer.st_mode) || !entry.present || !S_ISDIR(entry.present->st_mode);
        if (!changed) {
            const FileDescriptor folder(
                ::openat(entry.layerFolder, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            const std::optional<std::vector<std::string>> names =
                folder ? namesIn(folder.get()) : std::optional<std::vector<std::string>>();
            changed = !names || !names->empty() || isOpaqueAt(entry.relative);
        }
        if (changed) notes.push_back("Changes inside " + entry.relative + " are not kept.");
    }

    // A folder on the way to the command's own folders inside one of Corvanta's: only what lies on
    // that way is carried; anything but the same folder on both sides is a change of Corvanta's
    // folder, and dropped.
    void carryThrough(const Entry& entry, int depth) {
        if (!S_ISDIR(entry.layer.st_mode) || !entry.present || !S_ISDIR(entry.present->st_mode) ||
            isOpaqueAt(entry.relative) || depth >= kMaxWalkDepth) {
            notes.push_back("Changes inside " + entry.relative + " are not kept.");
            return;
        }
        if (!giveOwner(entry.layerFolder, entry.name, entry.layer, S_IRWXU)) {
            throwFileError("cannot read", errno, entry.relative);
        }
        const FileDescriptor source(
            ::openat(entry.layerFolder, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const FileDescriptor target(
            ::openat(entry.workspaceFolder, entry.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!source || !target) throwFileError("cannot open", errno, entry.relative);
        carryContents(source.get(), target.get(), entry.relative, depth + 1,
                      allowanceOf(entry.present->st_mode,
                                  carriedAttributes(target.get(), userMarks()).value_or(ExtendedAttributes{})));
    }

    void carryFolder(Entry& entry, int depth) {
        if (depth >= kMaxWalkDepth) {
            throw std::runtime_error("more than " + std::to_string(kMaxWalkDepth) + " folder levels");
        }
        if (!giveOwner(entry.layerFolder, entry.name, entry.layer, S_IRWXU)) {
            throwFileError("cannot read", errno, entry.relative);
        }
        const FileDescriptor source(
            ::openat(entry.layerFolder, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!source) throwFileError("cannot read", errno, entry.relative);
        if (const auto aside = aside_.find(entry.relative); aside != aside_.end()) {
            // A renamed folder: what stands at its new place goes to the trash, and the folder
            // comes back from where it was set aside, to get its changes below.
            if (entry.present) moveToTrash(entry);
            const Shelf::Spot& spot = aside->second.second;
            moveEntry(spot.folder.get(), spot.name, entry.workspaceFolder, entry.name, spot.shown, entry.relative);
            aside_.erase(aside);
            struct stat back {};
            if (::fstatat(entry.workspaceFolder, entry.name.c_str(), &back, AT_SYMLINK_NOFOLLOW) != 0) {
                throwFileError("cannot read", errno, entry.relative);
            }
            entry.present = back;
        } else if (entry.present && (!S_ISDIR(entry.present->st_mode) || isOpaqueAt(entry.relative))) {
            moveToTrash(entry);
            entry.present.reset();
        }
        // What the folder will be, which bounds what its contents may grant.
        const mode_t mode =
            carriedMode(entry.layer.st_mode,
                        entry.present ? std::optional<mode_t>(entry.present->st_mode) : std::nullopt, entry.in, true);
        // A new folder stays open to its owner until its contents are in: its own mode may not let
        // them in. So does an existing one of the carry-over's own. It is made with the bits it
        // keeps, so that the setgid bit a setgid folder gives it is never set again (which a thread
        // outside the folder's group cannot do).
        if (!entry.present && makeFolderWithBits(entry.workspaceFolder, entry.name, (mode & 0777) | S_IRWXU) != 0) {
            throwFileError("cannot create directory", errno, entry.relative);
        }
        const bool openedUp = entry.present && entry.present->st_uid == ::geteuid() &&
                              (entry.present->st_mode & S_IRWXU) != S_IRWXU &&
                              giveOwner(entry.workspaceFolder, entry.name, *entry.present, S_IRWXU);
        // An existing folder is only passed through (it may not be readable); a new one is opened
        // for reading to set its mode at the end.
        const FileDescriptor target(
            ::openat(entry.workspaceFolder, entry.name.c_str(),
                     (entry.present ? O_PATH : O_RDONLY) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target) throwFileError("cannot open", errno, entry.relative);
        const std::optional<ExtendedAttributes> wanted = carriedAttributes(source.get(), userMarks());
        const int readError = errno;
        const ExtendedAttributes bounded =
            wanted ? boundedAttributes(*wanted, itemAllowance(mode), mode,
                                       entry.present ? carriedAttributes(target.get(), userMarks()).value_or(
                                                           ExtendedAttributes{})
                                                     : ExtendedAttributes{})
                   : ExtendedAttributes{};
        carryContents(source.get(), target.get(), entry.relative, depth + 1, allowanceOf(mode, bounded));
        // Its attributes, mode and times last: a read-only mode would keep the contents out, and
        // carrying them in changed its times (which the folder's owner alone may set back).
        carryAttributes(entry, target.get(), wanted ? std::optional<ExtendedAttributes>(bounded) : std::nullopt,
                        readError);
        struct stat made {};
        if (entry.present ? openedUp || (entry.present->st_mode & 07777) != mode
                          : ::fstat(target.get(), &made) != 0 || (made.st_mode & 07777) != mode) {
            setMode(entry, mode);
        }
        if (entry.present && mode != (entry.layer.st_mode & 07777)) noteMode(entry);
        const timespec times[2] = {entry.layer.st_atim, entry.layer.st_mtim};
        // Another owner's folder keeps the times its entries gave it.
        if (::utimensat(entry.workspaceFolder, entry.name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 &&
            (!entry.present || (errno != EPERM && errno != EACCES))) {
            throwFileError("cannot set times", errno, entry.relative);
        }
    }

    // Gives the workspace's item (open as `target`) the user extended attributes and ACLs `wanted`
    // (those of the layer's, bounded; none where they could not be read).
    void carryAttributes(const Entry& entry, int target, const std::optional<ExtendedAttributes>& wanted,
                         int readError) {
        const int error = wanted ? setCarriedAttributes(target, *wanted, userMarks()) : readError;
        if (error != 0) {
            notes.push_back("Extended attributes not carried: " + entry.relative + " (" +
                            std::error_code(error, std::generic_category()).message() + ")");
        }
    }

    // A file of the layer with other names in it is one file in the workspace too: its first name
    // carried gives the file, and each later name becomes a link to it.
    void carryFile(const Entry& entry) {
        const FileIdentity identity{entry.layer.st_dev, entry.layer.st_ino};
        if (entry.layer.st_nlink > 1) {
            if (const auto carried = carriedLinks_.find(identity);
                carried != carriedLinks_.end() && linkToCarried(entry, carried->second)) {
                // The file moved into the workspace loses this name in the layer now: removing the
                // layer later would change its status, as if someone else had.
                if (carried->second.identity == identity) ::unlinkat(entry.layerFolder, entry.name.c_str(), 0);
                return;
            }
        }
        carryFileData(entry);
        if (entry.layer.st_nlink > 1 && !carriedLinks_.contains(identity)) {
            struct stat landed {};
            if (::fstatat(entry.workspaceFolder, entry.name.c_str(), &landed, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(landed.st_mode)) {
                carriedLinks_.emplace(identity, CarriedFile{entry.relative, {landed.st_dev, landed.st_ino}});
            }
        }
    }

    // Whether the workspace's regular file is the layer's as the overlay copied it up, untouched
    // since: the same bytes, owner, mode (as carried), modification time and extended attributes.
    bool untouched(const Entry& entry, int source, Contents contents, mode_t mode) const {
        if (contents != Contents::same || entry.layer.st_uid != entry.present->st_uid ||
            entry.layer.st_gid != entry.present->st_gid || (entry.present->st_mode & 07777) != mode ||
            !sameTime(entry.present->st_mtim, entry.layer.st_mtim)) {
            return false;
        }
        const FileDescriptor old(::openat(entry.workspaceFolder, entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!old) return false;
        const std::optional<ExtendedAttributes> ours = carriedAttributes(old.get(), userMarks());
        const std::optional<ExtendedAttributes> theirs = carriedAttributes(source, userMarks());
        return ours && theirs && *ours == *theirs;
    }

    void carryFileData(const Entry& entry) {
        // A companion of a held file that the command left as it was went to the trash with it.
        if (companionsMoved_.contains(entry.relative) && layer_.origins.contains(entry.relative) && started_ &&
            before(entry.layer.st_mtim, *started_)) {
            return;
        }
        if (!giveOwner(entry.layerFolder, entry.name, entry.layer, S_IRUSR)) {
            throwFileError("cannot read", errno, entry.relative);
        }
        const FileDescriptor source(
            ::openat(entry.layerFolder, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!source) throwFileError("cannot read", errno, entry.relative);
        if (!entry.present || !S_ISREG(entry.present->st_mode)) {
            if (entry.present) moveToTrash(entry);
            putFile(entry, source.get(), carriedMode(entry.layer.st_mode, std::nullopt, entry.in, false), false);
            return;
        }
        const mode_t mode = carriedMode(entry.layer.st_mode, entry.present->st_mode, entry.in, false);
        if (carryOntoFile(entry, source.get(), mode) && mode != (entry.layer.st_mode & 07777)) noteMode(entry);
    }

    // Carries the layer's regular file (open as `source`) onto the workspace's regular file at its
    // place with `mode`. False where that file is left as it is now.
    bool carryOntoFile(const Entry& entry, int source, mode_t mode) {
        off_t compared = 0;
        Contents contents = Contents::different;
        {
            const FileDescriptor old(
                ::openat(entry.workspaceFolder, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            contents = compareContents(source, entry.layer.st_size, old.get(), &compared);
        }
        if (untouched(entry, source, contents, mode)) return true;
        // The file the command wrote into or only opened is the overlay's copy of the workspace's
        // file at its place; any other file of the layer is one the command made.
        const Origin origin = originOf(entry);
        const bool copiedUp = origin != Origin::none;
        const bool meanwhile = changedMeanwhile(entry);
        // The overlay's copy keeps the file's modification time: a later one is the command's
        // write, and so is any change of its copy after the other's (whatever times it set).
        const bool wrote = !copiedUp || (started_ && !before(entry.layer.st_mtim, *started_)) ||
                           (!meanwhile && contents != Contents::same) ||
                           (meanwhile && contents != Contents::same &&
                            before(statusBefore(*entry.present), entry.layer.st_ctim));
        // Only opened by the command, and changed by someone else since: as it is now.
        if (meanwhile && !wrote) return false;
        if (meanwhile && appendBoth(entry, source, origin, contents, mode)) return true;
        // A file another program holds open (or a database whose companions it does) keeps its
        // inode for that program when the command rewrote it: the command's file takes its name.
        const bool held = contents != Contents::same && heldByAnother(entry, contents);
        if (!held && origin == Origin::place && entry.layer.st_uid == entry.present->st_uid &&
            entry.layer.st_gid == entry.present->st_gid &&
            carryInPlace(entry, source, contents, compared, mode, meanwhile)) {
            return true;
        }
        // The overlay's copy of a file keeps its owner, and a command gives its own files no
        // other owner than its own: a file of another owner with the same bytes is a new file
        // of the command's that replaced it, and the old one is kept.
        const bool kept = (contents == Contents::same && entry.layer.st_uid != entry.present->st_uid) ||
                          contents == Contents::different || meanwhile || held;
        const bool replace = !kept || !(held ? keepHeldFile(entry) : keepEarlierState(entry));
        putFile(entry, source, mode, replace);
        return true;
    }

    // Whether the layer's file is the overlay's copy of a file beneath (it has the overlay's origin
    // mark of the kind it heeded), and of the workspace's file now at the entry's place (`place`:
    // the mark names that very file, or holds no file handle to say otherwise) or of another that
    // was there when the command copied it up.
    enum class Origin { none, place, other };
    Origin originOf(const Entry& entry) const {
        const auto found = layer_.origins.find(entry.relative);
        if (found == layer_.origins.end()) return Origin::none;
        const std::optional<std::string> origin = originHandle(found->second);
        // A mark that holds no handle cannot tell, but for a file the command moved here.
        if (!origin) return movedHere_.contains(entry.relative) ? Origin::other : Origin::place;
        // A file system that gives no handle cannot say otherwise.
        const std::optional<std::string> here = handleAt(entry.workspaceFolder, entry.name);
        return !here || *here == *origin ? Origin::place : Origin::other;
    }

    // Where the command only appended to the workspace's file at the entry's place and someone
    // else only appended to it meanwhile (it still begins with the lines the command's does), the
    // command's lines go after the other's, as `>>` would put them: every line of both. False where
    // that is not so or the file cannot be written into (nothing changed then).
    bool appendBoth(const Entry& entry, int source, Origin origin, Contents contents, mode_t mode) {
        if (origin != Origin::place || contents != Contents::different || entry.layer.st_uid != entry.present->st_uid ||
            entry.layer.st_gid != entry.present->st_gid) {
            return false;
        }
        const FileDescriptor old(
            ::openat(entry.workspaceFolder, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat now {};
        if (!old || ::fstat(old.get(), &now) != 0 || !S_ISREG(now.st_mode)) return false;
        const std::optional<off_t> seen = sharedLines(source, entry.layer.st_size, old.get(), now.st_size);
        return seen && carryInPlace(entry, source, Contents::appended, *seen, mode, false);
    }

    // The status time the workspace's item had when the carry-over began (as it is now where the
    // item was not recorded then).
    timespec statusBefore(const struct stat& present) const {
        const auto recorded = statesBefore_.find(FileIdentity{present.st_dev, present.st_ino});
        return recorded != statesBefore_.end() ? recorded->second : present.st_ctim;
    }

    // Whether someone else changed the workspace's item at the entry's place after the command
    // started and before the carry-over began (its status time then, so the carry-over's own
    // steps do not count). A status time ahead of the carry-over's beginning was set before the
    // clock went back, not meanwhile. A file system that keeps whole seconds (or coarser) gives a
    // change just after the start an earlier time: there a change in the seconds around the start
    // counts, so an edit is named rather than lost.
    bool changedMeanwhile(const Entry& entry) const {
        if (!started_ || !entry.present) return false;
        const timespec status = statusBefore(*entry.present);
        if (before(begun_, status)) return false;
        timespec since = *started_;
        if (status.tv_nsec == 0) since = timespec{since.tv_sec - kCoarsestTimes, 0};
        return !before(status, since);
    }

    // Writes the layer's file into the workspace's at its place, which keeps its inode: only where
    // that file is a regular file with no other name that this thread may read and write. Keeps its
    // earlier state first (a copy: the file stays), or where someone else changed it meanwhile, its
    // state as it is now. A write that cannot be finished (no room, an I/O error, a file that cannot
    // be read back) puts the file back as it was from that copy, so it is never part one and part
    // the other, and throws why. False where it cannot be written into (nothing changed then).
    bool carryInPlace(const Entry& entry, int source, Contents contents, off_t compared, mode_t mode, bool meanwhile) {
        const FileDescriptor target(
            ::openat(entry.workspaceFolder, entry.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!target || ::fstat(target.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
            info.st_dev != entry.present->st_dev || info.st_ino != entry.present->st_ino) {
            return false;
        }
        const std::size_t notesBefore = notes.size();
        shelf_.takeCopy();
        if (meanwhile || contents == Contents::different) keepEarlierState(entry, true);
        std::optional<Shelf::Spot> earlier = shelf_.takeCopy();
        // Where nothing was kept (inside a version-control folder, a path the run's backup holds),
        // a copy of its own beside the file, for putting it back.
        std::string undoName;
        if (!earlier && contents == Contents::different) {
            undoName = "." + entry.name.substr(0, 64) + ".undo-" + makeUuid().substr(0, 8);
            if (const int error = copyRegularFile(entry.workspaceFolder, entry.name, entry.workspaceFolder, undoName);
                error != 0) {
                throwFileError("cannot write", error, entry.relative);
            }
            earlier = Shelf::Spot{FileDescriptor(::fcntl(entry.workspaceFolder, F_DUPFD_CLOEXEC, 0)), undoName,
                                  (splitLast(entry.relative).first.empty() ? "" : splitLast(entry.relative).first + "/") +
                                      undoName};
        }
        int error = 0;
        if (contents == Contents::appended) {
            error = ::fcntl(target.get(), F_SETFL, O_APPEND) != 0
                        ? errno
                        : appendInPlace(source, entry.layer.st_size, target.get(), compared);
        } else if (contents == Contents::different) {
            error = rewriteInPlace(source, entry.layer.st_size, target.get(), info.st_size);
        }
        if (error != 0) {
            // An append is undone by cutting the file back; a rewrite from the copy.
            const bool back = earlier ? putBack(target.get(), *earlier)
                                      : ::fcntl(target.get(), F_SETFL, 0) == 0 && ::ftruncate(target.get(), compared) == 0;
            std::string reason = std::error_code(error, std::generic_category()).message();
            if (back && earlier) {
                // The file is as it was: the copy kept of it is no longer needed.
                ::unlinkat(earlier->folder.get(), earlier->name.c_str(), 0);
                notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(notesBefore), notes.end());
            } else if (!back) {
                reason += earlier && !earlier->shown.empty()
                              ? "; it could not be put back as it was, which is kept in " + earlier->shown
                              : "; it could not be put back as it was";
            }
            throw std::runtime_error(reason);
        }
        if (!undoName.empty()) ::unlinkat(earlier->folder.get(), earlier->name.c_str(), 0);
        // Its attributes and mode as the command left them, within the rule; the times where this
        // thread owns it (writing gave it the time of now otherwise, as the command's own did).
        const std::optional<ExtendedAttributes> wanted = carriedAttributes(source, userMarks());
        const std::optional<ExtendedAttributes> present = carriedAttributes(target.get(), userMarks());
        if (wanted) {
            const ExtendedAttributes bounded =
                boundedAttributes(*wanted, itemAllowance(mode), mode, present.value_or(ExtendedAttributes{}));
            if (!present || *present != bounded) carryAttributes(entry, target.get(), bounded, 0);
        }
        if ((info.st_mode & 07777) != mode && ::fchmod(target.get(), mode) != 0) {
            throwFileError("cannot change mode", errno, entry.relative);
        }
        const timespec times[2] = {entry.layer.st_atim, entry.layer.st_mtim};
        if (info.st_uid == ::geteuid()) ::futimens(target.get(), times);
        return true;
    }

    // Puts the workspace's file (open for reading and writing as `target`) back as the copy at
    // `copy` holds it, writing only the pieces that differ. Whether it is so.
    static bool putBack(int target, const Shelf::Spot& copy) {
        const FileDescriptor earlier(
            ::openat(copy.folder.get(), copy.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat was {};
        struct stat now {};
        if (!earlier || ::fstat(earlier.get(), &was) != 0 || ::fcntl(target, F_SETFL, 0) != 0 ||
            ::fstat(target, &now) != 0) {
            return false;
        }
        // Cut first: what the failed write added takes no room that the earlier bytes need.
        if (now.st_size > was.st_size && ::ftruncate(target, was.st_size) != 0) return false;
        return rewriteInPlace(earlier.get(), was.st_size, target, std::min(now.st_size, was.st_size)) == 0;
    }

    // Keeps the workspace's item at the entry's place, which someone else changed while the command
    // ran, as it is now in the command's trash folder (a copy with `copy`, for a file that is then
    // written into), and names both places: the command's result at its name, the other's in the
    // trash.
    void keepChangedState(const Entry& entry, bool copy) {
        const std::string shown = shelf_.trash(entry.workspaceFolder, entry.name, entry.relative, copy).shown;
        notes.push_back(std::string(kChangedMeanwhile) + entry.relative + " is the command's, " + shown +
                        " the other program's");
    }

    // Makes the entry's place a link to the workspace file `carried` (which another name of the
    // same layer file became), keeping or moving aside what stood there as a file put there would.
    // False when no link can be made (the file's folder closed, the file system's link bound): the
    // entry is then carried as a file of its own.
    bool linkToCarried(const Entry& entry, const CarriedFile& carried) {
        if (entry.present && FileIdentity{entry.present->st_dev, entry.present->st_ino} == carried.identity)
            return true;
        const auto [inner, name] = splitLast(carried.relative);
        const FileDescriptor folder(openBeneath(workspace_.descriptor(), inner, O_PATH | O_DIRECTORY));
        struct stat still {};
        if (!folder || ::fstatat(folder.get(), name.c_str(), &still, AT_SYMLINK_NOFOLLOW) != 0 ||
            FileIdentity{still.st_dev, still.st_ino} != carried.identity) {
            return false;
        }
        const std::string temporary = "." + entry.name.substr(0, 64) + ".link-" + makeUuid().substr(0, 8);
        if (::linkat(folder.get(), name.c_str(), entry.workspaceFolder, temporary.c_str(), 0) != 0) return false;
        try {
            bool replace = false;
            if (entry.present && S_ISREG(entry.present->st_mode)) {
                const FileDescriptor source(
                    ::openat(entry.layerFolder, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                const Contents contents =
                    source ? compareContents(source.get(), entry.layer.st_size, entry.workspaceFolder, entry.name)
                           : Contents::different;
                replace = contents != Contents::different || !keepEarlierState(entry);
            } else if (entry.present) {
                moveToTrash(entry);
            }
            if (renameInto(entry.workspaceFolder, temporary, entry.workspaceFolder, entry.name, replace) != 0) {
                throwFileError("cannot create link", errno, entry.relative);
            }
        } catch (...) {
            ::unlinkat(entry.workspaceFolder, temporary.c_str(), 0);
            throw;
        }
        return true;
    }

    // Whether another program holds the workspace's file at the entry's place open, or one of its
    // companions (a database's journal and shared memory files): as this process saw them before
    // the carry-over (`options.heldOpen`), by a lock on one, or where no write lease can be taken
    // on one. A held file with companions is a database, never written into; one without is held
    // against a rewrite alone (a log appended to stays that file).
    bool heldByAnother(const Entry& entry, Contents contents) const {
        bool held = false;
        bool companions = false;
        for (const char* suffix : kCompanions) {
            const std::string name = entry.name + suffix;
            const FileDescriptor file(
                ::openat(entry.workspaceFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat info {};
            if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            companions = companions || *suffix != '\0';
            held = held || heldOpen_.contains({info.st_dev, info.st_ino}) || lockedOrLeased(file.get());
        }
        return held && (companions || contents == Contents::different);
    }

    // Moves the workspace's file at the entry's place, which another program holds open, to the
    // command's trash folder with its companions: that program goes on with them there. Names both
    // places. The layer's companions come after the file in the walk (their names sort after its
    // own), so none of them is carried yet.
    bool keepHeldFile(const Entry& entry) {
        const std::string shown = shelf_.trash(entry.workspaceFolder, entry.name, entry.relative).shown;
        notes.push_back(std::string(kHeldOpen) + entry.relative + " is the command's, " + shown +
                        " the other program's, which goes on with it there");
        for (const char* suffix : kCompanions) {
            if (*suffix == '\0') continue;
            const std::string name = entry.name + suffix;
            struct stat info {};
            if (::fstatat(entry.workspaceFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(info.st_mode)) {
                continue;
            }
            const std::string relative = entry.relative + suffix;
            notes.push_back("Moved to .cowork_trash: " + relative + " → " +
                            shelf_.trash(entry.workspaceFolder, name, relative).shown);
            companionsMoved_.insert(relative);
        }
        return true;
    }

    // Keeps the workspace's file that the layer's other bytes replace, unless there is no need;
    // false when the place is still taken (the new file then replaces it). Inside a version-control
    // folder nothing is kept. In a run, the run's backup holds the state the file had before the
    // run's first change: the first command that rewrites a file the backup lacks moves it there,
    // later ones keep nothing more. Elsewhere, and where the backup cannot take it, the old file
    // goes to the command's trash folder. A file someone else changed meanwhile goes to the trash
    // as it is now, whatever the backup holds. With `copy` the file is copied, not moved (it stays,
    // to be written into).
    bool keepEarlierState(const Entry& entry, bool copy = false) {
        if (changedMeanwhile(entry)) {
            keepChangedState(entry, copy);
            return true;
        }
        if (insideVersionControl(entry.relative)) return false;
        std::string shown;
        switch (shelf_.back(entry.workspaceFolder, entry.name, entry.relative, shown, copy)) {
            case Shelf::Backed::kept:
                notes.push_back("Kept in the run's backup: " + entry.relative + " → " + shown);
                return true;
            case Shelf::Backed::held:
                return false;
            case Shelf::Backed::none:
                break;
        }
        if (!copy) {
            moveToTrash(entry);
        } else {
            notes.push_back("Copied to .cowork_trash: " + entry.relative + " → " +
                            shelf_.trash(entry.workspaceFolder, entry.name, entry.relative, true).shown);
        }
        return true;
    }

    // Gives the workspace's item (never a link's target) the mode.
    static void setMode(const Entry& entry, mode_t mode) {
        if (changeMode(entry.workspaceFolder, entry.name, mode) != 0) {
            throwFileError("cannot change mode", errno, entry.relative);
        }
    }

    // Gives the workspace's item the layer's access and modification times.
    static void setTimes(const Entry& entry) {
        const timespec times[2] = {entry.layer.st_atim, entry.layer.st_mtim};
        if (::utimensat(entry.workspaceFolder, entry.name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
            throwFileError("cannot set times", errno, entry.relative);
        }
    }

    // Puts the layer's file at the entry's place with `mode`: renamed out of the layer when both
    // are on one mount, else copied with its holes and extended attributes. Only with `replace`
    // may it take a regular file's place; what stood there is never written.
    void putFile(const Entry& entry, int source, mode_t mode, bool replace) const {
        if ((entry.layer.st_mode & 07777) != mode && ::fchmod(source, mode) != 0) {
            throwFileError("cannot change mode", errno, entry.relative);
        }
        if (renameInto(entry.layerFolder, entry.name, entry.workspaceFolder, entry.name, replace) == 0) return;
        if (errno != EXDEV) throwFileError("cannot write", errno, entry.relative);
        // The copy is made beside the place and renamed into it, so a half copy never stands there.
        const std::string temporary = "." + entry.name.substr(0, 64) + ".tmp-" + makeUuid().substr(0, 8);
        const FileDescriptor copy(::openat(entry.workspaceFolder, temporary.c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (!copy) throwFileError("cannot write", errno, entry.relative);
        try {
            if (const int error = copyFileData(source, copy.get(), entry.layer.st_size, entry.layer.st_blocks);
                error != 0) {
                throwFileError("cannot write", error, entry.relative);
            }
            const std::optional<ExtendedAttributes> attributes = carriedAttributes(source, userMarks());
            if (!attributes) throwFileError("cannot read attributes", errno, entry.relative);
            if (const int error = setCarriedAttributes(copy.get(), *attributes, userMarks()); error != 0) {
                throwFileError("cannot write attributes", error, entry.relative);
            }
            const timespec times[2] = {entry.layer.st_atim, entry.layer.st_mtim};
            if (::fchmod(copy.get(), mode) != 0 || ::futimens(copy.get(), times) != 0 ||
                renameInto(entry.workspaceFolder, temporary, entry.workspaceFolder, entry.name, replace) != 0) {
                throwFileError("cannot write", errno, entry.relative);
            }
        } catch (...) {
            ::unlinkat(entry.workspaceFolder, temporary.c_str(), 0);
            throw;
        }
    }

    void carryLink(const Entry& entry) {
        const std::optional<std::string> target = linkTarget(entry.layerFolder, entry.name);
        if (!target) throwFileError("cannot read link", errno, entry.relative);
        if (entry.present) {
            if (S_ISLNK(entry.present->st_mode) && linkTarget(entry.workspaceFolder, entry.name) == target) return;
            moveToTrash(entry);
        }
        if (::symlinkat(target->c_str(), entry.workspaceFolder, entry.name.c_str()) != 0) {
            throwFileError("cannot create link", errno, entry.relative);
        }
        // A link keeps its own times too (a copied tree's links, an unpacked archive's).
        setTimes(entry);
    }

    // Moves the workspace's item at the entry's place to the command's trash folder.
    void moveToTrash(const Entry& entry) {
        const Shelf::Spot spot = shelf_.trash(entry.workspaceFolder, entry.name, entry.relative);
        notes.push_back("Moved to .cowork_trash: " + entry.relative + " → " + spot.shown);
    }

    void noteMode(const Entry& entry) {
        notes.push_back("Mode kept without setuid, setgid, sticky or new group or other write: " + entry.relative);
    }

    const WorkspaceDir& workspace_;
    Shelf shelf_;
    // What was read of the layer before: its upper folder and marks.
    const WorkspaceLayer::Reading& layer_;
    // The layer's files with other names, and where their first name carried landed.
    std::map<FileIdentity, CarriedFile> carriedLinks_;
    // The renamed folders set aside: their new place, and their old place and where they wait.
    std::map<std::string, std::pair<std::string, Shelf::Spot>> aside_;
    const KeptPlaces& places_;
    const std::optional<timespec> started_;
    // When the carry-over began, and the status times the workspace's items had then, by file.
    timespec begun_{};
    std::map<FileIdentity, timespec> statesBefore_;
    // The workspace's files other processes held open, and the companions of held files moved away.
    const std::set<std::pair<dev_t, ino_t>> heldOpen_;
    std::set<std::string> companionsMoved_;
    // The workspace's own mount.
    std::uint64_t mount_ = 0;
    // The layer's places not carried over, with what lies below them.
    std::set<std::string> refused_;
    // The workspace's files that the command renamed, found by the layer's origin marks.
    std::vector<RenamedFile> renames_;
    // The places of a user's layer where a file the command moved there stands.
    std::set<std::string> movedHere_;
};

}  // namespace

WorkspaceLayer::WorkspaceLayer(int parent, const fs::path& parentPath) {
    parent_ = FileDescriptor(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
    if (!parent_) throwFileError("cannot open", errno, parentPath);
    for (int attempt = 0; attempt < 8 && name_.empty(); ++attempt) {
        const std::string name = std::string(kLayerFolderPrefix) + makeUuid().substr(0, 8);
        if (::mkdirat(parent_.get(), name.c_str(), 0700) == 0) {
            name_ = name;
        } else if (errno != EEXIST) {
            throwFileError("cannot create directory", errno, parentPath / name);
        }
    }
    if (name_.empty()) throwFileError("cannot create directory", EEXIST, parentPath);
    const fs::path folder = parentPath / name_;
    upper_ = folder / "upper";
    work_ = folder / "work";
    // The overlay shows the upper folder's own mode as the workspace's; the private folder around
    // it keeps others out.
    const FileDescriptor layer(::openat(parent_.get(), name_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!layer || ::mkdirat(layer.get(), "upper", 0755) != 0 || ::mkdirat(layer.get(), "work", 0700) != 0 ||
        !(upperFolder_ =
              FileDescriptor(::openat(layer.get(), "upper", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))) ||
        !(workFolder_ = FileDescriptor(::openat(layer.get(), "work", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)))) {
        const int error = errno;
        removeTreeAt(parent_.get(), name_);
        throwFileError("cannot create directory", error, folder);
    }
}

WorkspaceLayer::~WorkspaceLayer() {
    upperFolder_ = FileDescriptor();
    workFolder_ = FileDescriptor();
    // The overlay leaves "work/work" without any permission, and a command may leave folders so
    // in the upper folder; the removal opens them up for the owner as it goes, which needs no
    // privilege. A large upper folder (a cut-short copy of a renamed folder) takes a while: the
    // command's answer does not wait for it.
    removeTreesLater(std::move(parent_), {name_}, "removing a terminal command's layer");
}

void WorkspaceLayer::showAs(const struct stat& top) const {
    if (::geteuid() == 0 && ::fchown(upperFolder_.get(), top.st_uid, top.st_gid) != 0) {
        throwFileError("cannot change owner", errno, upper_);
    }
    if (::fchmod(upperFolder_.get(), top.st_mode & 07777) != 0) throwFileError("cannot change mode", errno, upper_);
}

std::shared_ptr<const WorkspaceLayer::Reading> WorkspaceLayer::read(OverlayMarks marks) const {
    auto reading = std::make_shared<Reading>();
    reading->upper = FileDescriptor(::openat(upperFolder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!reading->upper) throwFileError("cannot read", errno, upper_);
    reading->kind = marks;
    readMarks(reading->upper.get(), "", marks, reading->marks, reading->origins, reading->leavings, 0);
    return reading;
}

std::vector<std::string> WorkspaceLayer::carryOver(const WorkspaceDir& workspace, OverlayMarks marks,
                                                   const CarryOptions& options) const {
    try {
        return carryOver(*read(marks), workspace, options);
    } catch (const std::exception& failure) {
        return {"Not carried over: . (" + failureReason(failure) + ")"};
    }
}

std::vector<std::string> WorkspaceLayer::carryOver(const Reading& reading, const WorkspaceDir& workspace,
                                                   const CarryOptions& options) {
    std::optional<Carrier> carrier;
    try {
        carrier.emplace(workspace, reading, options);
    } catch (const std::exception& failure) {
        return {"Not carried over: . (" + failureReason(failure) + ")"};
    }
    try {
        carrier->carryAll();
    } catch (const std::exception& failure) {
        carrier->notes.push_back("Not carried over: . (" + failureReason(failure) + ")");
    }
    // The notes show the names in them as shownName() does (their own words have nothing it
    // changes), so a name can neither break a note into lines nor reorder it.
    std::vector<std::string> lines;
    for (const std::string& note : carrier->notes) lines.push_back(shownName(note));
    return lines;
}

bool WorkspaceLayer::copiedUpFiles(const Reading& reading) { return !reading.origins.empty(); }

void keepAgentFoldersOutOfGit(const WorkspaceDir& workspace) {
    constexpr auto kRefuse = WorkspaceDir::Links::refuse;
    constexpr std::size_t kMaxExcludeBytes = 1 << 20;
    const fs::path exclude = workspace.path() / ".git" / "info" / "exclude";
    try {
        if (!workspace.isFolder(workspace.path() / ".git", kRefuse)) return;
        std::string present;
        if (workspace.exists(exclude, kRefuse)) present = workspace.read(exclude, kMaxExcludeBytes, kRefuse);
        std::string missing;
        for (const std::string& line : {std::string("/.cowork/"), "/" + std::string(kCoworkTrashFolderName) + "/"}) {
            if (("\n" + present + "\n").find("\n" + line + "\n") == std::string::npos) missing += line + "\n";
        }
        if (missing.empty()) return;
        if (!present.empty() && !present.ends_with('\n')) missing.insert(missing.begin(), '\n');
        workspace.makeFolders(exclude.parent_path(), kRefuse);
        workspace.append(exclude, missing);
    } catch (const std::exception&) {
        // git then merely lists the folders.
    }
}

}  // namespace corvanta::cowork
