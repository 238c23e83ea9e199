#include "Cowork/Tools/WorkspaceLayer.h"

#include "Cowork/CoworkShared.h"
#include "Cowork/Tools/Backups.h"
#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/Trash.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/FolderSteps.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Subprocess.h"

#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCompareChunk = 1 << 16;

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

// Reads the marks of the kind the overlay heeded on the folders below the open layer folder
// `folder` (`relative` below the upper folder). A folder the command closed is opened up for the
// look and closed again: the carry-over reads its mode afterwards.
void readMarks(int folder, const std::string& relative, OverlayMarks kind, LayerMarks& marks, int depth) {
    const std::optional<std::vector<std::string>> names = namesIn(folder);
    if (!names || depth >= kMaxWalkDepth) return;
    for (const std::string& name : *names) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) continue;
        const bool closed = (info.st_mode & S_IRWXU) != S_IRWXU;
        if (closed && !giveOwner(folder, name, info, S_IRWXU)) continue;
        const FileDescriptor inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (closed) changeMode(folder, name, info.st_mode & 07777);
        if (!inner) continue;
        const std::string place = relative.empty() ? name : relative + "/" + name;
        FolderMarks mark{isOpaque(inner.get(), kind), redirectOf(inner.get(), kind)};
        if (mark.opaque || mark.redirect) marks.emplace(place, std::move(mark));
        readMarks(inner.get(), place, kind, marks, depth + 1);
    }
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

// The mode a file or folder of the layer gets in the workspace: the layer's, without setuid, setgid
// or sticky, and with write for group or others only where the old item (`old`, if any) had it.
mode_t carriedMode(mode_t layer, std::optional<mode_t> old) {
    constexpr mode_t kSharedWrite = S_IWGRP | S_IWOTH;
    return (layer & 0777 & ~kSharedWrite) | (old ? layer & *old & kSharedWrite : 0);
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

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
// `name` in `folder`, compared a piece at a time. A file that cannot be read counts as different.
Contents compareContents(int source, off_t size, int folder, const std::string& name) {
    const FileDescriptor old(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!old || ::fstat(old.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > size) {
        return Contents::different;
    }
    std::vector<char> oldBytes(kCompareChunk);
    std::vector<char> newBytes(kCompareChunk);
    for (off_t offset = 0; offset < info.st_size;) {
        const std::size_t count = std::min(kCompareChunk, static_cast<std::size_t>(info.st_size - offset));
        if (!readAt(old.get(), oldBytes.data(), count, offset) || !readAt(source, newBytes.data(), count, offset) ||
            std::memcmp(oldBytes.data(), newBytes.data(), count) != 0) {
            return Contents::different;
        }
        offset += static_cast<off_t>(count);
    }
    return info.st_size == size ? Contents::same : Contents::appended;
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
};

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

// The layer's files in the overlay's index (`work`/index): each was copied up from a workspace
// file with several names, and the overlay showed it under all of them. Empty without an index
// (an overlay in a user namespace has none).
std::set<FileIdentity> indexedFiles(int work) {
    std::set<FileIdentity> indexed;
    // The overlay leaves its index without any permission; its owner opens it up.
    struct stat info {};
    if (::fstatat(work, "index", &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        !giveOwner(work, "index", info, S_IRUSR | S_IXUSR)) {
        return indexed;
    }
    const FileDescriptor index(::openat(work, "index", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!index) return indexed;
    if (const std::optional<std::vector<std::string>> names = namesIn(index.get())) {
        for (const std::string& name : *names) {
            struct stat info {};
            if (::fstatat(index.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
                indexed.insert({info.st_dev, info.st_ino});
            }
        }
    }
    return indexed;
}

// Opens the folder `name` of an open folder for listing, on that folder's own mount: the kernel
// refuses a mount point (another file system there, or this one bound there) and a link. -1 where
// it cannot, and on kernels without openat2.
int openOnSameMount(int folder, const std::string& name) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const long descriptor = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
        if (descriptor >= 0 || errno != EAGAIN) return static_cast<int>(descriptor);
    }
    return -1;
}

// Counts, for each regular file with several names, its names below the open folder `folder` on
// the folder's own mount. A folder that cannot be opened or read is passed over, so a name is
// counted only where it surely lies below the folder; one passed over counts as elsewhere.
void countNames(int folder, int depth, std::map<FileIdentity, nlink_t>& counts) {
    const std::optional<std::vector<FolderEntry>> entries = entriesIn(folder);
    if (!entries || depth >= kMaxWalkDepth) return;
    for (const FolderEntry& entry : *entries) {
        // A folder the listing named as one needs no look; a regular or unknown entry does.
        struct stat info {};
        if (entry.type != DT_DIR && ((entry.type != DT_REG && entry.type != DT_UNKNOWN) ||
                                     ::fstatat(folder, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)) {
            continue;
        }
        if (entry.type == DT_DIR || S_ISDIR(info.st_mode)) {
            const FileDescriptor inner(openOnSameMount(folder, entry.name));
            if (inner) countNames(inner.get(), depth + 1, counts);
        } else if (S_ISREG(info.st_mode) && info.st_nlink > 1) {
            ++counts[{info.st_dev, info.st_ino}];
        }
    }
}

}  // namespace

// What the carry-over reads of the layer before it acts.
struct WorkspaceLayer::Reading {
    FileDescriptor upper;
    LayerMarks marks;
    // The layer's files that the overlay's index joined to every name of the workspace file they
    // were copied up from.
    std::set<FileIdentity> indexed;
};

namespace {

// One carry-over into the workspace and the notes it gathers.
class Carrier {
public:
    Carrier(const WorkspaceDir& workspace, const WorkspaceLayer::Reading& layer)
        : workspace_(workspace), runBackup_(runBackupOf(workspace)), layer_(layer) {}

    // Carries the entries of the open layer folder `layerFolder` into the workspace folder
    // `workspaceFolder` (`relative` below the workspace; "" for the workspace itself).
    void carryContents(int layerFolder, int workspaceFolder, const std::string& relative, int depth) {
        const std::optional<std::vector<std::string>> names = namesIn(layerFolder);
        if (!names) throwFileError("cannot read", errno, relative);
        for (const std::string& name : *names) {
            const std::string path = relative.empty() ? name : relative + "/" + name;
            try {
                carry(layerFolder, workspaceFolder, name, path, depth);
            } catch (const std::exception& failure) {
                notes.push_back("Not carried over: " + path + " (" + failureReason(failure) + ")");
            }
        }
    }

    // Moves the workspace's folders that the command renamed out of their old places (into the
    // trash, where they stay should the carry-over stop), before anything is carried: their new
    // places may lie where another of them was.
    void setRenamedFoldersAside() {
        std::vector<std::pair<std::string, std::string>> renamed;  // new place, old place
        for (const auto& [place, mark] : layer_.marks) {
            if (!mark.redirect || place == kCoworkTrashFolderName ||
                place.starts_with(std::string(kCoworkTrashFolderName) + "/")) {
                continue;
            }
            const std::optional<std::string> from = sourceOf(place);
            if (from && !from->empty() && *from != place) renamed.emplace_back(place, *from);
        }
        // The innermost first, so that each is still where it was when it is moved.
        std::stable_sort(renamed.begin(), renamed.end(), [](const auto& a, const auto& b) {
            return std::count(a.second.begin(), a.second.end(), '/') > std::count(b.second.begin(), b.second.end(), '/');
        });
        for (const auto& [place, old] : renamed) {
            try {
                if (!workspace_.isFolder(workspace_.path() / old, WorkspaceDir::Links::refuse)) continue;
                aside_[place] = {old, moveItemToShadowTrash(workspace_.path() / old, workspace_,
                                                            WorkspaceDir::Links::refuse)};
            } catch (const std::exception& failure) {
                notes.push_back("Not carried over: " + place + " (" + failureReason(failure) + ")");
            }
        }
    }

    // Notes the renamed folders that did not reach a new place: they stay in the trash.
    void noteFoldersLeftAside() {
        for (const auto& [place, aside] : aside_) {
            notes.push_back("Moved to .cowork_trash: " + aside.first + " → " +
                            workspaceRelativePath(aside.second, workspace_.path()));
        }
    }

    std::vector<std::string> notes;

private:
    // Where the layer's folder at `place` takes its contents from below the workspace ("" for the
    // workspace itself); nullopt when from nowhere (a new or opaque folder, or one below such).
    std::optional<std::string> sourceOf(const std::string& place) const {
        if (place.empty()) return std::string();
        const std::size_t slash = place.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : place.substr(0, slash);
        const std::string name = slash == std::string::npos ? place : place.substr(slash + 1);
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

    void carry(int layerFolder, int workspaceFolder, const std::string& name, const std::string& relative, int depth) {
        Entry entry{layerFolder, workspaceFolder, name, relative, {}, std::nullopt};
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
        const mode_t type = entry.layer.st_mode & S_IFMT;
        if (depth == 0 && name == kCoworkTrashFolderName) {
            keepTrash(entry);
        } else if (isWhiteout(entry.layer)) {
            if (entry.present) moveToTrash(relative);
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

    // The trash keeps what went into it: the command's changes there are dropped (an untouched
    // folder that the overlay merely copied up is no change).
    void keepTrash(const Entry& entry) {
        bool changed = !S_ISDIR(entry.layer.st_mode) || !entry.present || !S_ISDIR(entry.present->st_mode);
        if (!changed) {
            const FileDescriptor folder(
                ::openat(entry.layerFolder, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            const std::optional<std::vector<std::string>> names =
                folder ? namesIn(folder.get()) : std::optional<std::vector<std::string>>();
            changed = !names || !names->empty() || isOpaqueAt(entry.relative);
        }
        if (changed) notes.emplace_back("Changes inside .cowork_trash are not kept.");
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
            if (entry.present) moveToTrash(entry.relative);
            workspace_.move(aside->second.second, workspace_.path() / entry.relative, WorkspaceDir::Links::refuse,
                            WorkspaceDir::Links::refuse);
            aside_.erase(aside);
            entry.present = workspace_.linkStatus(workspace_.path() / entry.relative, WorkspaceDir::Links::refuse);
        } else if (entry.present && (!S_ISDIR(entry.present->st_mode) || isOpaqueAt(entry.relative))) {
            moveToTrash(entry.relative);
            entry.present.reset();
        }
        // A new folder stays open to its owner until its contents are in: its own mode may not let
        // them in. So does an existing one of the carry-over's own (root's passes anyway).
        if (!entry.present && ::mkdirat(entry.workspaceFolder, entry.name.c_str(), S_IRWXU) != 0) {
            throwFileError("cannot create directory", errno, entry.relative);
        }
        const bool openedUp = entry.present && ::geteuid() != 0 && entry.present->st_uid == ::geteuid() &&
                              (entry.present->st_mode & S_IRWXU) != S_IRWXU &&
                              giveOwner(entry.workspaceFolder, entry.name, *entry.present, S_IRWXU);
        // An existing folder is only passed through (it may not be readable); a new one is opened
        // for reading to set its mode at the end.
        const FileDescriptor target(
            ::openat(entry.workspaceFolder, entry.name.c_str(),
                     (entry.present ? O_PATH : O_RDONLY) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target) throwFileError("cannot open", errno, entry.relative);
        carryContents(source.get(), target.get(), entry.relative, depth + 1);
        // Its mode and times last: a read-only mode would keep the contents out, and carrying them
        // in changed its times (which the folder's owner alone may set back).
        const mode_t mode = carriedMode(entry.layer.st_mode, entry.present ? std::optional<mode_t>(entry.present->st_mode)
                                                                           : std::nullopt);
        if (!entry.present || openedUp || (entry.present->st_mode & 07777) != mode) setMode(entry, mode);
        if (entry.present && mode != (entry.layer.st_mode & 07777)) noteMode(entry);
        if (!entry.present || entry.present->st_uid == ::geteuid() || ::geteuid() == 0) setTimes(entry);
    }

    // A file of the layer with other names in it is one file in the workspace too: its first name
    // carried gives the file, and each later name becomes a link to it.
    void carryFile(const Entry& entry) {
        const FileIdentity identity{entry.layer.st_dev, entry.layer.st_ino};
        if (entry.layer.st_nlink > 1) {
            if (const auto carried = carriedLinks_.find(identity);
                carried != carriedLinks_.end() && linkToCarried(entry, carried->second)) {
                return;
            }
        }
        carryFileData(entry, identity);
        if (entry.layer.st_nlink > 1 && !carriedLinks_.contains(identity)) {
            struct stat landed {};
            if (::fstatat(entry.workspaceFolder, entry.name.c_str(), &landed, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(landed.st_mode)) {
                carriedLinks_.emplace(identity, CarriedFile{entry.relative, {landed.st_dev, landed.st_ino}});
            }
        }
    }

    void carryFileData(const Entry& entry, const FileIdentity& identity) {
        if (!giveOwner(entry.layerFolder, entry.name, entry.layer, S_IRUSR)) {
            throwFileError("cannot read", errno, entry.relative);
        }
        const FileDescriptor source(
            ::openat(entry.layerFolder, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!source) throwFileError("cannot read", errno, entry.relative);
        if (!entry.present || !S_ISREG(entry.present->st_mode)) {
            if (entry.present) moveToTrash(entry.relative);
            putFile(entry, source.get(), carriedMode(entry.layer.st_mode, std::nullopt), false);
            return;
        }
        const mode_t mode = carriedMode(entry.layer.st_mode, entry.present->st_mode);
        Contents contents = compareContents(source.get(), entry.layer.st_size, entry.workspaceFolder, entry.name);
        const bool namesInside = allNamesInside(*entry.present);
        // The overlay's copy of a file keeps its owner, and a command gives its own files no other
        // owner than its own: a file of another owner with the same bytes is a new file of the
        // command's that replaced it.
        if (contents == Contents::same && entry.layer.st_uid != entry.present->st_uid) contents = Contents::different;
        if (contents == Contents::same && namesInside) {
            // Only its mode or times changed (chmod, touch).
            if ((entry.present->st_mode & 07777) != mode) setMode(entry, mode);
            if (mode != (entry.layer.st_mode & 07777)) noteMode(entry);
            if (!sameTime(entry.present->st_mtim, entry.layer.st_mtim)) setTimes(entry);
            return;
        }
        if (entry.present->st_nlink > 1 && layer_.indexed.contains(identity) && namesInside) {
            // The overlay showed the new bytes under every name of the old file, all of them in
            // the workspace: they go into that file itself, so that its other names keep it.
            if (contents == Contents::different) keepEarlierCopy(entry);
            writeInPlace(entry, source.get(), contents == Contents::appended ? entry.present->st_size : 0);
            if ((entry.present->st_mode & 07777) != mode) setMode(entry, mode);
            if (mode != (entry.layer.st_mode & 07777)) noteMode(entry);
            setTimes(entry);
            return;
        }
        // A file of its own; where the old one has names outside the workspace, they keep it.
        const bool replace = contents != Contents::different || !keepEarlierState(entry);
        putFile(entry, source.get(), mode, replace);
        if (mode != (entry.layer.st_mode & 07777)) noteMode(entry);
    }

    // Whether every name of the workspace's file (its status `file`) lies in the workspace, so
    // that what is done to the file itself reaches no name outside. Its names on the workspace's
    // mount are counted once, when a file with several names first needs it.
    bool allNamesInside(const struct stat& file) {
        if (file.st_nlink <= 1) return true;
        if (!namesInside_) {
            namesInside_.emplace();
            const FileDescriptor top(openBeneath(workspace_.descriptor(), "", O_RDONLY | O_DIRECTORY));
            if (top) countNames(top.get(), 0, *namesInside_);
        }
        const auto found = namesInside_->find({file.st_dev, file.st_ino});
        return found != namesInside_->end() && found->second >= file.st_nlink;
    }

    // Makes the entry's place a link to the workspace file `carried` (which another name of the
    // same layer file became), keeping or moving aside what stood there as a file put there would.
    // False when no link can be made (the file's folder closed, the file system's link bound): the
    // entry is then carried as a file of its own.
    bool linkToCarried(const Entry& entry, const CarriedFile& carried) {
        if (entry.present && FileIdentity{entry.present->st_dev, entry.present->st_ino} == carried.identity) return true;
        const fs::path relative(carried.relative);
        const FileDescriptor folder(openBeneath(workspace_.descriptor(), relative.parent_path().string(),
                                                O_PATH | O_DIRECTORY | O_CLOEXEC));
        const std::string name = relative.filename().string();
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
                const FileDescriptor source(::openat(entry.layerFolder, entry.name.c_str(),
                                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                const Contents contents = source ? compareContents(source.get(), entry.layer.st_size,
                                                                   entry.workspaceFolder, entry.name)
                                                 : Contents::different;
                replace = contents != Contents::different || !keepEarlierState(entry);
            } else if (entry.present) {
                moveToTrash(entry.relative);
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

    // Sends the layer file's bytes from `offset` to its end (or until it ends first) from `source`
    // to `target` at its current position.
    static void sendLayerBytes(const Entry& entry, int source, int target, off_t offset) {
        while (offset < entry.layer.st_size) {
            const ssize_t sent =
                ::sendfile(target, source, &offset, static_cast<std::size_t>(entry.layer.st_size - offset));
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0) throwFileError("cannot write", errno, entry.relative);
            if (sent == 0) break;
        }
    }

    // Writes the layer's bytes from `from` on into the workspace's file itself (the same file,
    // whatever its other names, all of them in the workspace), and cuts it to the layer's length.
    void writeInPlace(const Entry& entry, int source, off_t from) {
        const FileDescriptor target(
            ::openat(entry.workspaceFolder, entry.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!target || ::fstat(target.get(), &info) != 0) throwFileError("cannot write", errno, entry.relative);
        if (!S_ISREG(info.st_mode) || info.st_ino != entry.present->st_ino || info.st_dev != entry.present->st_dev ||
            !allNamesInside(info)) {
            throwFileError("cannot write", EBUSY, entry.relative);
        }
        if (::lseek(target.get(), from, SEEK_SET) != from) throwFileError("cannot write", errno, entry.relative);
        sendLayerBytes(entry, source, target.get(), from);
        if (::ftruncate(target.get(), entry.layer.st_size) != 0) throwFileError("cannot write", errno, entry.relative);
    }

    // Keeps a copy of the workspace's file whose bytes are rewritten in place, where
    // keepEarlierState() would keep the file itself: in the run's backup unless it holds the path
    // already, else in the trash; never inside a version-control folder.
    void keepEarlierCopy(const Entry& entry) {
        if (insideVersionControl(entry.relative)) return;
        if (runBackup_) {
            keepInRunBackup(entry, true);
            return;
        }
        const fs::path item = workspace_.path() / entry.relative;
        const std::optional<fs::path> kept = workspace_.uniqueDestination(
            coworkTrashDirectory(workspace_) / fs::path(entry.relative).filename(), WorkspaceDir::Links::refuse);
        if (!kept) throw CoworkError(CoworkError::Kind::invalidPath);
        workspace_.copy(item, *kept, WorkspaceDir::Links::refuse, WorkspaceDir::Links::refuse);
        notes.push_back("Copied to .cowork_trash: " + entry.relative + " → " +
                        workspaceRelativePath(*kept, workspace_.path()));
    }

    // Keeps the workspace's file that the layer's other bytes replace, unless there is no need;
    // false when the place is still taken (the new file then replaces it). Inside a version-control
    // folder nothing is kept. In a run, the run's backup holds the state the file had before the
    // run's first change: the first command that rewrites a file the backup lacks moves it there,
    // later ones keep nothing more. Elsewhere the old file goes to the trash.
    bool keepEarlierState(const Entry& entry) {
        if (insideVersionControl(entry.relative)) return false;
        if (!runBackup_) {
            moveToTrash(entry.relative);
            return true;
        }
        return keepInRunBackup(entry, false);
    }

    // Keeps the workspace's file at the entry's place in the run's backup, moved there or (with
    // `copy`) copied; false when the backup holds the path already.
    bool keepInRunBackup(const Entry& entry, bool copy) {
        const fs::path item = workspace_.path() / entry.relative;
        const fs::path kept = *runBackup_ / entry.relative;
        if (workspace_.linkStatus(kept, WorkspaceDir::Links::refuse)) return false;
        workspace_.makeFolders(kept.parent_path(), WorkspaceDir::Links::refuse);
        if (copy) {
            workspace_.copy(item, kept, WorkspaceDir::Links::refuse, WorkspaceDir::Links::refuse);
        } else {
            workspace_.move(item, kept, WorkspaceDir::Links::refuse, WorkspaceDir::Links::refuse);
        }
        notes.push_back("Kept in the run's backup: " + entry.relative + " → " +
                        workspaceRelativePath(kept, workspace_.path()));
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
    // are on one file system, else copied. Only with `replace` may it take a regular file's place.
    static void putFile(const Entry& entry, int source, mode_t mode, bool replace) {
        if (::fchmod(source, mode) != 0) throwFileError("cannot change mode", errno, entry.relative);
        if (renameInto(entry.layerFolder, entry.name, entry.workspaceFolder, entry.name, replace) == 0) return;
        if (errno != EXDEV) throwFileError("cannot write", errno, entry.relative);
        // The copy is made beside the place and renamed into it, so a half copy never stands there.
        const std::string temporary = "." + entry.name.substr(0, 64) + ".tmp-" + makeUuid().substr(0, 8);
        const FileDescriptor copy(::openat(entry.workspaceFolder, temporary.c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (!copy) throwFileError("cannot write", errno, entry.relative);
        try {
            sendLayerBytes(entry, source, copy.get(), 0);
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
            moveToTrash(entry.relative);
        }
        if (::symlinkat(target->c_str(), entry.workspaceFolder, entry.name.c_str()) != 0) {
            throwFileError("cannot create link", errno, entry.relative);
        }
        // A link keeps its own times too (a copied tree's links, an unpacked archive's).
        setTimes(entry);
    }

    // Moves the workspace's item to the trash; no link on the way to it is followed.
    void moveToTrash(const std::string& relative) {
        const fs::path destination =
            moveItemToShadowTrash(workspace_.path() / relative, workspace_, WorkspaceDir::Links::refuse);
        notes.push_back("Moved to .cowork_trash: " + relative + " → " +
                        workspaceRelativePath(destination, workspace_.path()));
    }

    void noteMode(const Entry& entry) {
        notes.push_back("Mode kept without setuid, setgid, sticky or new group or other write: " + entry.relative);
    }

    // The run's backup below the workspace: the newest backup folder (a run makes it before its
    // first command); nullopt when there is none.
    static std::optional<fs::path> runBackupOf(const WorkspaceDir& workspace) {
        try {
            if (!workspace.isFolder(workspace.path() / ".cowork" / "backup", WorkspaceDir::Links::refuse)) {
                return std::nullopt;
            }
            const std::vector<fs::path> backups = listBackups(workspace);
            if (!backups.empty()) return backups.front();
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    const WorkspaceDir& workspace_;
    const std::optional<fs::path> runBackup_;
    // What was read of the layer before: its upper folder, marks and index.
    const WorkspaceLayer::Reading& layer_;
    // The names of the workspace's files with several names found on its mount, counted once
    // when first needed.
    std::optional<std::map<FileIdentity, nlink_t>> namesInside_;
    // The layer's files with other names, and where their first name carried landed.
    std::map<FileIdentity, CarriedFile> carriedLinks_;
    // The renamed folders set aside: their new place, and their old place and where they wait.
    std::map<std::string, std::pair<std::string, fs::path>> aside_;
};

}  // namespace

WorkspaceLayer::WorkspaceLayer(const fs::path& parent) {
    fs::create_directories(parent);
    parent_ = FileDescriptor(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent_) throwFileError("cannot open", errno, parent);
    for (int attempt = 0; attempt < 8 && name_.empty(); ++attempt) {
        const std::string name = "layer-" + makeUuid().substr(0, 8);
        if (::mkdirat(parent_.get(), name.c_str(), 0700) == 0) {
            name_ = name;
        } else if (errno != EEXIST) {
            throwFileError("cannot create directory", errno, parent / name);
        }
    }
    if (name_.empty()) throwFileError("cannot create directory", EEXIST, parent);
    const fs::path folder = standardizedPath(parent) / name_;
    upper_ = folder / "upper";
    work_ = folder / "work";
    // The overlay shows the upper folder's own mode as the workspace's; the private folder around
    // it keeps others out.
    if (::mkdirat(parent_.get(), (name_ + "/upper").c_str(), 0755) != 0 ||
        ::mkdirat(parent_.get(), (name_ + "/work").c_str(), 0700) != 0) {
        const int error = errno;
        removeTreeAt(parent_.get(), name_);
        throwFileError("cannot create directory", error, folder);
    }
}

WorkspaceLayer::~WorkspaceLayer() {
    // The overlay leaves "work/work" without any permission, and a command may leave folders so
    // in the upper folder; the removal opens them up for the owner as it goes, which needs no
    // privilege. A large upper folder (a cut-short copy of a renamed folder) takes a while: the
    // command's answer does not wait for it.
    removeTreesLater(std::move(parent_), {name_}, "removing a terminal command's layer");
}

std::shared_ptr<const WorkspaceLayer::Reading> WorkspaceLayer::read(OverlayMarks marks) const {
    auto reading = std::make_shared<Reading>();
    reading->upper = FileDescriptor(::open(upper_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!reading->upper) throwFileError("cannot read", errno, upper_);
    readMarks(reading->upper.get(), "", marks, reading->marks, 0);
    const FileDescriptor work(::open(work_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!work) throwFileError("cannot read", errno, work_);
    reading->indexed = indexedFiles(work.get());
    return reading;
}

std::vector<std::string> WorkspaceLayer::carryOver(const WorkspaceDir& workspace, OverlayMarks marks) const {
    try {
        return carryOver(*read(marks), workspace);
    } catch (const std::exception& failure) {
        return {"Not carried over: . (" + failureReason(failure) + ")"};
    }
}

std::vector<std::string> WorkspaceLayer::carryOver(const Reading& reading, const WorkspaceDir& workspace) {
    Carrier carrier(workspace, reading);
    try {
        carrier.setRenamedFoldersAside();
        carrier.carryContents(reading.upper.get(), workspace.descriptor(), "", 0);
        carrier.noteFoldersLeftAside();
    } catch (const std::exception& failure) {
        carrier.notes.push_back("Not carried over: . (" + failureReason(failure) + ")");
    }
    return std::move(carrier.notes);
}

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
