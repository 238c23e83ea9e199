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
// Folders of its own a command's trash takes at most, a further one only where an earlier state
// meets another at its path (a renamed folder set aside where a deleted item lay).
constexpr int kMaxTrashFolders = 16;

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
    // folder. Throws what stops it.
    Spot trash(int folder, const std::string& name, const std::string& relative) {
        const auto [inner, leaf] = splitLast(relative);
        for (std::size_t index = 0;; ++index) {
            const int commandFolder = trashFolder(index);
            FileDescriptor parent(makeFoldersBeneath(commandFolder, inner));
            if (!parent && errno != ENOTDIR) throwFileError("cannot keep", errno, relative);
            if (!parent) continue;  // the place is taken by an earlier state: a further folder
            const std::string shown = std::string(kCoworkTrashFolderName) + "/" + trashNames_[index] + "/" + relative;
            try {
                moveEntry(folder, name, parent.get(), leaf, relative, shown);
            } catch (const fs::filesystem_error& failure) {
                if (failure.code() != std::errc::file_exists) throw;
                continue;
            }
            return Spot{std::move(parent), leaf, shown};
        }
    }

    // Moves the workspace's entry into the run's backup; `held` when the backup holds its path
    // already, `none` when there is no backup or it cannot take the entry.
    enum class Backed { kept, held, none };
    Backed back(int folder, const std::string& name, const std::string& relative, std::string& shown) {
        if (!runBackup_) return Backed::none;
        const auto [inner, leaf] = splitLast(relative);
        const FileDescriptor parent(makeFoldersBeneath(runBackup_->folder.get(), inner));
        if (!parent) return Backed::none;
        struct stat taken {};
        if (::fstatat(parent.get(), leaf.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return Backed::held;
        shown = workspaceRelativePath(runBackup_->url, workspace_.path()) + "/" + relative;
        try {
            moveEntry(folder, name, parent.get(), leaf, relative, shown);
        } catch (const fs::filesystem_error& failure) {
            return failure.code() == std::errc::file_exists ? Backed::held : Backed::none;
        }
        return Backed::kept;
    }

private:
    // The command's `index`th trash folder, made when missing.
    int trashFolder(std::size_t index) {
        if (index >= static_cast<std::size_t>(kMaxTrashFolders)) throw CoworkError(CoworkError::Kind::invalidPath);
        while (trashFolders_.size() <= index) {
            if (!trash_) {
                const fs::path trash = coworkTrashDirectory(workspace_);
                trash_ = workspace_.open(trash, O_PATH | O_DIRECTORY, 0, WorkspaceDir::Links::refuse);
            }
            const std::string name = stampedFolderName("terminal_");
            if (::mkdirat(trash_.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
                throwFileError("cannot create directory", errno, std::string(kCoworkTrashFolderName) + "/" + name);
            }
            FileDescriptor made(::openat(trash_.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!made) throwFileError("cannot open", errno, std::string(kCoworkTrashFolderName) + "/" + name);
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
};

}  // namespace

std::vector<std::string> agentFolderNames() { return {".cowork", std::string(kCoworkTrashFolderName)}; }

// What the carry-over reads of the layer before it acts.
struct WorkspaceLayer::Reading {
    FileDescriptor upper;
    OverlayMarks kind = OverlayMarks::trusted;
    LayerMarks marks;
};

namespace {

// One carry-over into the workspace and the notes it gathers.
class Carrier {
public:
    Carrier(const WorkspaceDir& workspace, const WorkspaceLayer::Reading& layer,
            std::shared_ptr<const HeldBackup> runBackup, const KeptPlaces& places)
        : workspace_(workspace), shelf_(workspace, std::move(runBackup)), layer_(layer), places_(places) {
        const std::optional<std::uint64_t> mount = mountOf(workspace.descriptor(), "");
        if (!mount) throwFileError("cannot read", errno, workspace.path());
        mount_ = *mount;
    }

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

    void carry(int layerFolder, int workspaceFolder, const std::string& name, const std::string& relative, int depth) {
        if (refused_.contains(relative)) return;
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
            if (entry.present) moveToTrash(entry);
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
        carryContents(source.get(), target.get(), entry.relative, depth + 1);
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
        // A new folder stays open to its owner until its contents are in: its own mode may not let
        // them in. So does an existing one of the carry-over's own.
        if (!entry.present && ::mkdirat(entry.workspaceFolder, entry.name.c_str(), S_IRWXU) != 0) {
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
        carryContents(source.get(), target.get(), entry.relative, depth + 1);
        // Its attributes, mode and times last: a read-only mode would keep the contents out, and
        // carrying them in changed its times (which the folder's owner alone may set back).
        carryAttributes(entry, source.get(), target.get());
        const mode_t mode = carriedMode(entry.layer.st_mode,
                                        entry.present ? std::optional<mode_t>(entry.present->st_mode) : std::nullopt);
        if (!entry.present || openedUp || (entry.present->st_mode & 07777) != mode) setMode(entry, mode);
        if (entry.present && mode != (entry.layer.st_mode & 07777)) noteMode(entry);
        const timespec times[2] = {entry.layer.st_atim, entry.layer.st_mtim};
        // Another owner's folder keeps the times its entries gave it.
        if (::utimensat(entry.workspaceFolder, entry.name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 &&
            (!entry.present || (errno != EPERM && errno != EACCES))) {
            throwFileError("cannot set times", errno, entry.relative);
        }
    }

    // Gives the workspace's folder (open as `target`) the user extended attributes and ACLs of the
    // layer's (open as `source`).
    void carryAttributes(const Entry& entry, int source, int target) {
        const std::optional<ExtendedAttributes> wanted = carriedAttributes(source, userMarks());
        const int error = wanted ? setCarriedAttributes(target, *wanted, userMarks()) : errno;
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
        if (!giveOwner(entry.layerFolder, entry.name, entry.layer, S_IRUSR)) {
            throwFileError("cannot read", errno, entry.relative);
        }
        const FileDescriptor source(
            ::openat(entry.layerFolder, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!source) throwFileError("cannot read", errno, entry.relative);
        if (!entry.present || !S_ISREG(entry.present->st_mode)) {
            if (entry.present) moveToTrash(entry);
            putFile(entry, source.get(), carriedMode(entry.layer.st_mode, std::nullopt), false);
            return;
        }
        const mode_t mode = carriedMode(entry.layer.st_mode, entry.present->st_mode);
        const Contents contents = compareContents(source.get(), entry.layer.st_size, entry.workspaceFolder, entry.name);
        if (!untouched(entry, source.get(), contents, mode)) {
            // The overlay's copy of a file keeps its owner, and a command gives its own files no
            // other owner than its own: a file of another owner with the same bytes is a new file
            // of the command's that replaced it, and the old one is kept.
            const bool kept = (contents == Contents::same && entry.layer.st_uid != entry.present->st_uid) ||
                              contents == Contents::different;
            const bool replace = !kept || !keepEarlierState(entry);
            putFile(entry, source.get(), mode, replace);
        }
        if (mode != (entry.layer.st_mode & 07777)) noteMode(entry);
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

    // Keeps the workspace's file that the layer's other bytes replace, unless there is no need;
    // false when the place is still taken (the new file then replaces it). Inside a version-control
    // folder nothing is kept. In a run, the run's backup holds the state the file had before the
    // run's first change: the first command that rewrites a file the backup lacks moves it there,
    // later ones keep nothing more. Elsewhere, and where the backup cannot take it, the old file
    // goes to the command's trash folder.
    bool keepEarlierState(const Entry& entry) {
        if (insideVersionControl(entry.relative)) return false;
        std::string shown;
        switch (shelf_.back(entry.workspaceFolder, entry.name, entry.relative, shown)) {
            case Shelf::Backed::kept:
                notes.push_back("Kept in the run's backup: " + entry.relative + " → " + shown);
                return true;
            case Shelf::Backed::held:
                return false;
            case Shelf::Backed::none:
                break;
        }
        moveToTrash(entry);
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
        if (::fchmod(source, mode) != 0) throwFileError("cannot change mode", errno, entry.relative);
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
    // The workspace's own mount.
    std::uint64_t mount_ = 0;
    // The layer's places not carried over, with what lies below them.
    std::set<std::string> refused_;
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
    readMarks(reading->upper.get(), "", marks, reading->marks, 0);
    return reading;
}

std::vector<std::string> WorkspaceLayer::carryOver(const WorkspaceDir& workspace, OverlayMarks marks,
                                                   const std::shared_ptr<const HeldBackup>& runBackup,
                                                   const KeptPlaces& places) const {
    try {
        return carryOver(*read(marks), workspace, runBackup, places);
    } catch (const std::exception& failure) {
        return {"Not carried over: . (" + failureReason(failure) + ")"};
    }
}

std::vector<std::string> WorkspaceLayer::carryOver(const Reading& reading, const WorkspaceDir& workspace,
                                                   const std::shared_ptr<const HeldBackup>& runBackup,
                                                   const KeptPlaces& places) {
    std::optional<Carrier> carrier;
    try {
        carrier.emplace(workspace, reading, runBackup, places);
    } catch (const std::exception& failure) {
        return {"Not carried over: . (" + failureReason(failure) + ")"};
    }
    try {
        carrier->setRenamedFoldersAside();
        carrier->carryContents(reading.upper.get(), workspace.descriptor(), "", 0);
        carrier->noteFoldersLeftAside();
    } catch (const std::exception& failure) {
        carrier->notes.push_back("Not carried over: . (" + failureReason(failure) + ")");
    }
    return std::move(carrier->notes);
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
