#include "Foundation/ConfinedView.h"

#include "Foundation/CommandIds.h"
#include "Foundation/PathLinks.h"
#include "Foundation/TreeWatch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvanta::process::detail {

namespace {

namespace fs = std::filesystem;
using Kind = KeeperPlan::ViewKind;

// The bounds of the file systems in memory a view makes: nothing a program writes there may take
// more. /dev/shm and the runtime folder as containers bound them; the temporary folders, where
// the caller gives no folder on disk for them, more generously. Each bounds its files too
// (nr_inodes): an empty file takes kernel memory that the size does not count. Those a program
// writes to get one file per 4 KiB of their size, as systemd bounds a login's runtime folder.
constexpr const char* kTemporaryOptions = "mode=1777,size=512m,nr_inodes=131072";
constexpr const char* kRuntimeOptions = "mode=0700,size=64m,nr_inodes=16384";
// The stage and the skeletons hold only the folders the entries are mounted on (a few for each of
// at most kMaxViewEntries); /dev its devices, links and mount points.
constexpr const char* kStructureOptions = "mode=0755,size=64k,nr_inodes=16384";
constexpr const char* kDevicesOptions = "mode=0755,size=64k,nr_inodes=64";
// The program's own pseudo-terminals, at most `max` at once: the instances of the machine
// (containers, Flatpak's) share what the kernel allows beyond the host's own.
constexpr const char* kTerminalOptions = "newinstance,ptmxmode=0666,mode=0620,max=64";

// The folder's canonical path when it exists and is not the root itself.
std::optional<std::string> canonicalFolder(const fs::path& folder) {
    std::error_code error;
    const fs::path canonical = fs::canonical(folder, error);
    if (error || !fs::is_directory(canonical, error) || canonical == canonical.root_path()) return std::nullopt;
    return canonical.string();
}

bool liesBeneath(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

bool isOrLiesBeneath(const std::string& path, const std::string& folder) {
    return path == folder || liesBeneath(path, folder);
}

bool anyHolds(const std::vector<std::string>& folders, const std::string& path) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return isOrLiesBeneath(path, folder); });
}

// The home folders of the user: $HOME's and the account's.
std::vector<fs::path> homeFolders() {
    std::vector<fs::path> homes;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') homes.emplace_back(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        homes.emplace_back(found->pw_dir);
    }
    return homes;
}

bool othersMayRead(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return (info.st_mode & S_IROTH) != 0 && (info.st_mode & S_IXOTH) != 0;
    return (info.st_mode & S_IROTH) != 0;
}

// The folders of the system walked for what others may not read, each watched for changes
// (TreeWatch: an entry made, removed, renamed, or its mode or owner changed in a watched folder),
// so that every command sees what is root-only when it starts, whenever it became so, without a
// walk of the system at each command. A tree is walked again at the next command after a change in
// it; one whose folders cannot all be watched (the user's watches used up), or that could not be
// walked whole, at every command. A folder the walk could not see whole is covered whole.
class UnreadableEntries {
public:
    // The outermost entries that others may not read, as of now.
    std::vector<std::string> current() {
        const std::lock_guard lock(guard_);
        if (trees_.empty()) start();
        std::vector<std::string> found;
        for (std::size_t index = 0; index < trees_.size(); ++index) {
            Tree& tree = trees_[index];
            const int group = static_cast<int>(index);
            if (!tree.whole || !watch_.watched(group) || watch_.changed(group)) walk(group, tree);
            found.insert(found.end(), tree.found.begin(), tree.found.end());
        }
        return found;
    }

private:
    struct Tree {
        std::string root;
        std::vector<std::string> found;
        bool whole = false;  // walked completely, and watched since
    };

    void start() {
        std::vector<std::string> roots;
        for (const fs::path& folder : systemFolders()) {
            std::error_code error;
            const fs::path canonical = fs::canonical(folder, error);
            if (!error && !isOrLiesBeneath(canonical.string(), "/dev")) roots.push_back(canonical.string());
        }
        for (std::string& root : outermostFolders(std::move(roots))) trees_.push_back({std::move(root), {}});
    }

    // Finds the entries beneath the tree that others may not read; a folder among them stands for
    // everything beneath it. Symbolic links are passed over: what they lead to is judged where it
    // lies.
    void walk(int group, Tree& tree) {
        watch_.forget(group);
        tree.found.clear();
        tree.whole = false;
        struct stat info {};
        // A root that is missing, closed or no folder is looked at again each time (one lstat).
        const bool present = ::lstat(tree.root.c_str(), &info) == 0;
        if (!present || !othersMayRead(info) || !S_ISDIR(info.st_mode)) {
            if (present && !othersMayRead(info)) tree.found.push_back(tree.root);
            return;
        }
        std::vector<std::string> unwalked;
        const WalkEnd end = walkTree(
            tree.root, &watch_, group,
            [&](const std::string& folder, std::string_view name, const struct stat& entry) {
                if (S_ISLNK(entry.st_mode)) return WalkStep::skip;
                if (!othersMayRead(entry)) {
                    tree.found.push_back(folder + "/" + std::string(name));
                    return WalkStep::skip;
                }
                return WalkStep::descend;
            },
            &unwalked);
        tree.whole = end == WalkEnd::complete;
        tree.found.insert(tree.found.end(), unwalked.begin(), unwalked.end());
    }

    std::mutex guard_;
    TreeWatch watch_{true};
    std::vector<Tree> trees_;
};

// The entries of the system folders that others may not read (root's secrets: /etc/shadow, the
// host keys, stored Wi-Fi passwords), the outermost of each, as of now.
std::vector<std::string> unreadableSystemEntries() {
    static UnreadableEntries entries;
    return entries.current();
}

// The entries of a plan taking shape, and what they show.
class PlanEntries {
public:
    explicit PlanEntries(std::vector<ViewPlan::Owned>& entries) : entries_(entries) {}

    void add(std::string path, Kind kind, std::string text = {}) {
        if (!holds(path, kind)) entries_.push_back({std::move(path), kind, std::move(text)});
    }
    bool holds(const std::string& path, Kind kind) const {
        return std::any_of(entries_.begin(), entries_.end(),
                           [&](const ViewPlan::Owned& entry) { return entry.path == path && entry.kind == kind; });
    }

    // The innermost entry at or above the path: what the view shows there.
    std::optional<Kind> innermost(const std::string& path) const {
        const ViewPlan::Owned* found = nullptr;
        for (const ViewPlan::Owned& entry : entries_) {
            if (isOrLiesBeneath(path, entry.path) && (found == nullptr || entry.path.size() > found->path.size()))
                found = &entry;
        }
        if (found == nullptr) return std::nullopt;
        return found->kind;
    }

    // Whether the path is shown as it is: the innermost entry at or above it shows the caller's
    // (a read-only or writable one), not a file system of the program's own nor a cover.
    bool shows(const std::string& path) const {
        const std::optional<Kind> kind = innermost(path);
        return kind == Kind::readOnly || kind == Kind::writable;
    }

private:
    std::vector<ViewPlan::Owned>& entries_;
};

// Whether others may read the opened file, found at the canonical path: it, and every folder
// above the path.
bool othersMayReadFile(int file, const std::string& path) {
    struct stat info {};
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IROTH) == 0) return false;
    for (fs::path folder = fs::path(path).parent_path(); folder != folder.root_path(); folder = folder.parent_path()) {
        if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
    }
    return true;
}

// The path an open descriptor names, as the kernel keeps it.
std::optional<std::string> openedPath(int fd) {
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    if (error) return std::nullopt;
    return path.string();
}

// The top-level links of a shown /etc that lead out of the view to a file others may read
// (resolv.conf into /run where a resolver keeps it, a distribution's links into its store): the
// links on the way and the file are shown at their own places, so that /etc works as on the host.
// Each link's end is opened once, and the file checked is the file shown (through its open
// descriptor, which the plan keeps), whatever replaces a link or the file meanwhile.
void showLinksOutOfEtc(PlanEntries& entries, ViewPlan& plan) {
    if (!entries.shows("/etc")) return;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/etc", error)) {
        if (!entry.is_symlink(error)) continue;
        const int fd = ::open(entry.path().c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) continue;
        plan.opened.push_back(fd);
        std::vector<LinkOnTheWay> links;
        const std::optional<std::string> file = openedPath(fd);
        if (!file || file->empty() || file->front() != '/' || entries.innermost(*file) ||
            isOrLiesBeneath(*file, "/proc") || isOrLiesBeneath(*file, "/sys") || isOrLiesBeneath(*file, "/dev") ||
            !othersMayReadFile(fd, *file) || followLinks(entry.path().string(), links) != file) {
            continue;
        }
        for (LinkOnTheWay& link : links) {
            if (!entries.innermost(link.place)) entries.add(std::move(link.place), Kind::symlink, std::move(link.target));
        }
        entries.add(*file, Kind::readOnly, "/proc/self/fd/" + std::to_string(fd));
        plan.alsoReadable.push_back(*file);
    }
}

}  // namespace

ViewPlan::ViewPlan(ViewPlan&& other) noexcept
    : owned(std::move(other.owned)),
      entries(std::move(other.entries)),
      alsoReadable(std::move(other.alsoReadable)),
      whole(other.whole),
      opened(std::exchange(other.opened, {})) {}

ViewPlan& ViewPlan::operator=(ViewPlan&& other) noexcept {
    if (this == &other) return *this;
    for (const int fd : opened) ::close(fd);
    owned = std::move(other.owned);
    entries = std::move(other.entries);
    alsoReadable = std::move(other.alsoReadable);
    whole = other.whole;
    opened = std::exchange(other.opened, {});
    return *this;
}

ViewPlan::~ViewPlan() {
    for (const int fd : opened) ::close(fd);
}

std::vector<std::string> outermostFolders(std::vector<std::string> folders) {
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::vector<std::string> outermost;
    for (std::string& folder : folders) {
        const bool covered = std::any_of(outermost.begin(), outermost.end(), [&](const std::string& outer) {
            return folder == outer || liesBeneath(folder, outer);
        });
        if (!covered) outermost.push_back(std::move(folder));
    }
    return outermost;
}

std::optional<ViewPlan> viewPlan(const Confinement& confinement, bool coverRootOnly) {
    if (!confinement.readableFolders) return std::nullopt;
    std::vector<std::string> temporary;
    std::vector<fs::path> temporaryCandidates = temporaryFolders();
    temporaryCandidates.emplace_back("/var/tmp");
    for (const fs::path& folder : temporaryCandidates) {
        std::optional<std::string> path = canonicalFolder(folder);
        if (path && std::find(temporary.begin(), temporary.end(), *path) == temporary.end())
            temporary.push_back(std::move(*path));
    }
    // The folders it may write to, the temporary folders themselves aside (those become its own).
    std::vector<std::string> writable;
    for (const fs::path& folder : confinement.writableFolders) {
        std::optional<std::string> path = canonicalFolder(folder);
        if (path && std::find(temporary.begin(), temporary.end(), *path) == temporary.end())
            writable.push_back(std::move(*path));
    }
    // A folder beneath another comes along with that one's mount (the copy-on-write layer too).
    writable = outermostFolders(std::move(writable));
    const std::optional<std::string> temporarySource =
        confinement.temporaryFolder ? canonicalFolder(*confinement.temporaryFolder) : std::nullopt;

    ViewPlan plan;
    std::vector<ViewPlan::Owned>& entries = plan.owned;
    PlanEntries planned(entries);
    for (const std::string& folder : writable) entries.push_back({folder, Kind::writable, {}});
    // The folders of the program's own: the temporary ones (the caller's folder for them, or empty
    // ones) and its runtime folder. One beneath another ($TMPDIR in /tmp) is made in that one too.
    std::vector<std::string> ownFolders;
    for (const std::string& folder : temporary) {
        // A writable folder that holds it shows it as it is.
        if (anyHolds(writable, folder)) continue;
        ownFolders.push_back(folder);
        if (temporarySource) {
            entries.push_back({folder, Kind::bound, *temporarySource});
        } else {
            entries.push_back({folder, Kind::privateFolder, kTemporaryOptions});
        }
    }
    const std::string runtime = "/run/user/" + std::to_string(getuid());
    if (!anyHolds(writable, runtime)) {
        ownFolders.push_back(runtime);
        entries.push_back({runtime, Kind::privateFolder, kRuntimeOptions});
    }
    // A writable folder in one of them gets the folders above it on a skeleton of their own,
    // rooted just beneath the innermost such folder that holds it.
    const auto skeletonAbove = [&](const std::string& folder) {
        std::string holder;
        for (const std::string& candidate : ownFolders) {
            if (liesBeneath(folder, candidate) && candidate.size() > holder.size()) holder = candidate;
        }
        if (holder.empty()) return;
        const std::string root = folder.substr(0, folder.find('/', holder.size() + 1));
        const bool known =
            std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.path == root; });
        if (root != folder && !known) entries.push_back({root, Kind::skeleton, {}});
    };
    for (const std::string& folder : writable) skeletonAbove(folder);
    // The folders and files it may read, then the links among them (the merged /bin, /lib and the
    // like): each link is shown as that link, never what it leads to, which shows only where another
    // entry shows it. One in a temporary folder of its own (tools in a home below /var/tmp) is shown
    // at its own path there too, on a skeleton of its own.
    std::vector<std::pair<std::string, fs::path>> links;
    for (const fs::path& folder : *confinement.readableFolders) {
        const std::string given = folder.lexically_normal().string();
        // The keeper makes /dev and /proc itself; what may be written is shown writable.
        if (given.empty() || given.front() != '/' || isOrLiesBeneath(given, "/dev") ||
            isOrLiesBeneath(given, "/proc")) {
            continue;
        }
        struct stat info {};
        if (::lstat(given.c_str(), &info) != 0) continue;
        std::error_code error;
        if (S_ISLNK(info.st_mode)) {
            const std::optional<std::string> parent = canonicalFolder(folder.parent_path());
            const fs::path target = fs::read_symlink(given, error);
            if (!error)
                links.emplace_back((parent ? *parent : std::string()) + "/" + folder.filename().string(), target);
            continue;
        }
        const std::string path = fs::canonical(given, error).string();
        if (error || path == "/" || anyHolds(writable, path) || std::count(ownFolders.begin(), ownFolders.end(), path))
            continue;
        planned.add(path, Kind::readOnly);
        skeletonAbove(path);
    }
    for (const auto& [place, target] : links) {
        // Where the view shows something already (a shown folder holds the link itself), or in a
        // folder the program may write to, it is left as it is.
        const std::optional<Kind> shown = planned.innermost(place);
        const bool made = shown == Kind::privateFolder || shown == Kind::bound || shown == Kind::skeleton;
        if (anyHolds(writable, place) || (shown && !made) || std::count(ownFolders.begin(), ownFolders.end(), place)) {
            continue;
        }
        planned.add(place, Kind::symlink, target.string());
        skeletonAbove(place);
    }
    showLinksOutOfEtc(planned, plan);
    // A writable folder the caller reached through links (a data disk linked into the home): the
    // links on the way lead to it in the view too, so that paths recorded through them (a virtual
    // environment's scripts, a build cache) still lead there.
    // They are made where the view has nothing, or on a skeleton of its own.
    for (const fs::path& folder : confinement.writableFolders) {
        if (!folder.is_absolute()) continue;
        std::vector<LinkOnTheWay> links;
        const std::optional<std::string> reached = followLinks(folder.lexically_normal().string(), links);
        if (!reached || !planned.shows(*reached)) continue;
        for (LinkOnTheWay& link : links) {
            const std::optional<Kind> there = planned.innermost(link.place);
            if (!there || there == Kind::skeleton)
                planned.add(std::move(link.place), Kind::symlink, std::move(link.target));
        }
    }

    // What the program sees empty: the caller's masks and, for root, what only root may read.
    std::vector<std::string> covers;
    for (const fs::path& masked : confinement.maskedPaths) {
        std::error_code error;
        const fs::path canonical = fs::canonical(masked, error);
        if (!error) covers.push_back(canonical.string());
    }
    if (getuid() == 0 && coverRootOnly) {
        const std::vector<std::string> unreadable = unreadableSystemEntries();
        covers.insert(covers.end(), unreadable.begin(), unreadable.end());
    }
    for (std::string& cover : outermostFolders(std::move(covers))) {
        if (cover != "/" && planned.shows(cover)) planned.add(std::move(cover), Kind::covered);
    }
    if (entries.size() > static_cast<std::size_t>(kMaxViewEntries)) return std::nullopt;

    // The session's folders: a writable folder that is or holds one shows it.
    std::vector<std::string> session = temporary;
    for (const char* folder : {"/run", "/var/run", "/dev/shm"}) {
        if (std::optional<std::string> path = canonicalFolder(folder)) session.push_back(std::move(*path));
    }
    for (const fs::path& home : homeFolders()) {
        if (std::optional<std::string> path = canonicalFolder(home)) session.push_back(std::move(*path));
    }
    plan.whole = std::none_of(session.begin(), session.end(),
                              [&](const std::string& folder) { return anyHolds(writable, folder); });

    // Shortest first: an entry is made after every one it may lie beneath (a cover after what it
    // covers).
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.path.size() < b.path.size(); });
    for (const ViewPlan::Owned& entry : entries) {
        KeeperPlan::ViewEntry view{entry.path.c_str(), entry.kind};
        if (entry.kind == Kind::symlink) view.linkTarget = entry.text.c_str();
        if (entry.kind == Kind::bound || (entry.kind == Kind::readOnly && !entry.text.empty()))
            view.source = entry.text.c_str();
        if (entry.kind == Kind::privateFolder) view.options = entry.text.c_str();
        plan.entries.push_back(view);
    }
    return plan;
}

// ---- The view's building, in the keeper: system calls only, no allocation, no locks.

namespace {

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

// The owner of what the view's building makes (0: the keeper's own). For a command under the
// command id, what it makes is the id's: a folder made in an idmapped writable folder (a mount
// point for a workspace beneath the temporary folder) is then root's on disk, as the command's own
// files there are, and one made on the view's read-only file systems is out of anyone's reach.
unsigned madeOwner = 0;

// Gives what was just made at the path to madeOwner.
bool ownMade(const char* path) {
    return madeOwner == 0 ||
           syscall(SYS_fchownat, AT_FDCWD, path, madeOwner, madeOwner, AT_SYMLINK_NOFOLLOW) == 0;
}

// Makes every missing folder of the absolute path, as `mkdir -p` does.
bool makePath(const char* path) {
    char prefix[PATH_MAX];
    for (std::size_t end = 1;; ++end) {
        if (path[end] != '/' && path[end] != '\0') continue;
        if (!copyPrefix(prefix, path, end)) return false;
        if (syscall(SYS_mkdirat, AT_FDCWD, prefix, 0755) == 0) {
            if (!ownMade(prefix)) return false;
        } else if (errno != EEXIST) {
            return false;
        }
        if (path[end] == '\0') return true;
    }
}

// Makes the folders above the absolute path.
bool makeParent(const char* path) {
    std::size_t slash = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '/') slash = i;
    }
    if (slash == 0) return true;
    char parent[PATH_MAX];
    return copyPrefix(parent, path, slash) && makePath(parent);
}

// An empty file (a place to bind a file on) at the path, with the folders above it.
bool makeFile(const char* path) {
    if (!makeParent(path)) return false;
    const int fd =
        static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd < 0) return errno == EEXIST;
    syscall(SYS_close, fd);
    return ownMade(path);
}

// An empty file system in memory at the path, with the options (its mode and a size bound: none
// is unbounded).
bool mountEmpty(const char* path, const char* options) {
    return syscall(SYS_mount, "tmpfs", path, "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
}

// Binds what the descriptor names (with the mounts beneath it) at the path, which must exist.
bool bindDescriptor(int fd, const char* target) {
    char source[32] = "/proc/self/fd/";
    std::size_t size = 14;
    return appendNumber(source, sizeof source, size, static_cast<unsigned>(fd)) &&
           syscall(SYS_mount, source, target, nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

bool isFolder(int fd) {
    struct stat info {};
    return syscall(SYS_fstat, fd, &info) == 0 && S_ISDIR(info.st_mode);
}

// Where the keeper lays out the program's root before making it the root: an empty file system
// mounted over /tmp in the keeper's own mount namespace. Every entry is opened first, so covering
// the caller's /tmp hides none of them.
constexpr char kStage[] = "/tmp";
constexpr std::size_t kStageLength = sizeof kStage - 1;

// The path beneath the stage, into `into` (PATH_MAX bytes).
bool staged(char* into, const char* path) {
    std::size_t size = 0;
    while (path[size] != '\0') ++size;
    if (kStageLength + size >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(into, kStage, kStageLength);
    std::memcpy(into + kStageLength, path, size + 1);
    return true;
}

// The devices of the program's /dev: the writable ones and the random sources.
constexpr const char* kViewDevices[] = {"/dev/null", "/dev/zero", "/dev/full", "/dev/urandom", "/dev/random"};
constexpr int kViewDeviceCount = sizeof kViewDevices / sizeof kViewDevices[0];
constexpr const char* kViewDeviceLinks[][2] = {
    {"/dev/fd", "/proc/self/fd"},
    {"/dev/stdin", "/proc/self/fd/0"},
    {"/dev/stdout", "/proc/self/fd/1"},
    {"/dev/stderr", "/proc/self/fd/2"},
};

// The descriptors a view is built from, closed when it is done.
struct ViewSources {
    int entries[kMaxViewEntries];
    int devices[kViewDeviceCount];
    int proc = -1;
    // The empty read-only file and folder that cover entries (ViewKind::covered), on a small file
    // system of their own; opened on the first such entry.
    int coverFile = -1;
    int coverFolder = -1;

    ViewSources() {
        for (int& fd : entries) fd = -1;
        for (int& fd : devices) fd = -1;
    }
    ~ViewSources() {
        for (const int fd : entries) {
            if (fd >= 0) syscall(SYS_close, fd);
        }
        for (const int fd : devices) {
            if (fd >= 0) syscall(SYS_close, fd);
        }
        for (const int fd : {proc, coverFile, coverFolder}) {
            if (fd >= 0) syscall(SYS_close, fd);
        }
    }
    ViewSources(const ViewSources&) = delete;
    ViewSources& operator=(const ViewSources&) = delete;
};

// Whether the open file is the one the other path names.
bool sameFile(int fd, const char* other) {
    struct stat opened {};
    struct stat named {};
    return syscall(SYS_fstat, fd, &opened) == 0 && syscall(SYS_newfstatat, AT_FDCWD, other, &named, 0) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool openSources(const KeeperPlan& plan, ViewSources& sources) {
    if (plan.viewCount > kMaxViewEntries) {
        errno = E2BIG;
        return false;
    }
    for (int i = 0; i < plan.viewCount; ++i) {
        const KeeperPlan::ViewEntry& entry = plan.view[i];
        const bool required = entry.kind == KeeperPlan::ViewKind::writable || entry.kind == KeeperPlan::ViewKind::bound;
        if (entry.kind != KeeperPlan::ViewKind::readOnly && !required) continue;
        if (entry.kind == KeeperPlan::ViewKind::readOnly) {
            // What became a link since the plan (a folder a command could have replaced) is not shown.
            sources.entries[i] = openWithoutLinks(entry.path, 0);
            // A file checked through a descriptor while planning is shown only if it is still that
            // file (a mount of the caller's namespace cannot be bound here: it is opened anew).
            if (entry.source != nullptr && sources.entries[i] >= 0 &&
                !sameFile(sources.entries[i], entry.source)) {
                syscall(SYS_close, sources.entries[i]);
                sources.entries[i] = -1;
            }
            continue;
        }
        const char* const source = entry.kind == KeeperPlan::ViewKind::bound ? entry.source : entry.path;
        viewEntryInProgress = i;
        // Never through a link put on the way since the plan: a writable folder is shown (for a
        // command under the command id, idmapped) only where it was.
        sources.entries[i] = openWithoutLinks(source, 0);
        // A system folder gone since the plan is simply not shown; a writable one is needed.
        if (sources.entries[i] < 0 && required) return false;
    }
    viewEntryInProgress = -1;
    for (int i = 0; i < kViewDeviceCount; ++i) {
        sources.devices[i] = static_cast<int>(syscall(SYS_openat, AT_FDCWD, kViewDevices[i], O_PATH | O_CLOEXEC));
    }
    sources.proc = static_cast<int>(syscall(SYS_openat, AT_FDCWD, "/proc", O_PATH | O_DIRECTORY | O_CLOEXEC));
    return sources.proc >= 0;
}

// The program's own pseudo-terminals: a new instance of their file system (it holds only the
// terminals the program opens, none of the session's) with /dev/ptmx leading to its own. The device
// ioctls a terminal needs are allowed beneath it only. Without it (a system that allows no new
// instance here) the program has no pseudo-terminals, as before.
bool buildTerminals(const KeeperPlan& plan) {
    char path[PATH_MAX];
    if (!staged(path, "/dev/pts") || !makePath(path)) return false;
    if (syscall(SYS_mount, "devpts", path, "devpts", MS_NOSUID | MS_NOEXEC, kTerminalOptions) != 0) {
        return syscall(SYS_unlinkat, AT_FDCWD, path, AT_REMOVEDIR) == 0;
    }
    if (plan.rulesetFd >= 0 && !addRule(plan.rulesetFd, path, plan.terminalRights)) return false;
    return staged(path, "/dev/ptmx") && syscall(SYS_symlinkat, "pts/ptmx", AT_FDCWD, path) == 0;
}

// The options of the program's /dev/shm: as large as the host's (processes share big arrays
// there), bounded in files as the host's is, at most kSharedMemoryFiles; 64 MiB where the host's
// cannot be read. Read before the stage covers the host's /dev/shm.
constexpr unsigned long kSharedMemoryFiles = 1UL << 20;
bool sharedMemoryOptions(char* options, std::size_t capacity) {
    struct statfs host {};
    unsigned long kibibytes = 64UL * 1024;
    unsigned long files = kSharedMemoryFiles;
    if (syscall(SYS_statfs, "/dev/shm", &host) == 0 && host.f_blocks > 0 && host.f_bsize > 0) {
        kibibytes = static_cast<unsigned long>(host.f_blocks) * static_cast<unsigned long>(host.f_bsize) / 1024;
        if (host.f_files > 0 && host.f_files < files) files = static_cast<unsigned long>(host.f_files);
    }
    std::size_t size = 0;
    return appendText(options, capacity, size, "mode=1777,size=") &&
           appendNumber(options, capacity, size, kibibytes) && appendText(options, capacity, size, "k,nr_inodes=") &&
           appendNumber(options, capacity, size, files);
}

// The program's /dev on the stage: the devices bound from the caller's (a file system made in a
// user namespace could not hold usable ones), the links to /proc/self/fd, its own pseudo-terminals
// and a private /dev/shm, bounded as containers bound it. It ends read-only but for /dev/shm and
// the terminals. The devices' own mounts are read-only too: writing to a device goes on, but not
// changing the host's device files' modes or times.
bool buildDevices(const KeeperPlan& plan, const ViewSources& sources) {
    char path[PATH_MAX];
    if (!staged(path, "/dev") || !makePath(path) || !mountEmpty(path, kDevicesOptions)) return false;
    for (int i = 0; i < kViewDeviceCount; ++i) {
        if (sources.devices[i] < 0) continue;
        if (!staged(path, kViewDevices[i]) || !makeFile(path) || !bindDescriptor(sources.devices[i], path) ||
            !setMountAttributes(path, kMountReadOnly | kMountNoSuid | kMountNoExec, 0, false)) {
            return false;
        }
    }
    for (const auto& link : kViewDeviceLinks) {
        if (!staged(path, link[0]) || syscall(SYS_symlinkat, link[1], AT_FDCWD, path) != 0) return false;
    }
    if (!buildTerminals(plan)) return false;
    char shmOptions[96];
    if (!staged(path, "/dev/shm") || !makePath(path) || !sharedMemoryOptions(shmOptions, sizeof shmOptions) ||
        !mountEmpty(path, shmOptions)) {
        return false;
    }
    if (plan.rulesetFd >= 0 && !addRule(plan.rulesetFd, path, plan.privateRights)) return false;
    return staged(path, "/dev") && setMountReadOnly(path, true, false);
}

// The program's /proc on the stage: a /proc of the keeper's PID namespace where it can mount one
// (read rights on all of it, since it lists only the program's processes), else the caller's
// (`procSelf`: the program may read only its own /proc/self).
bool buildProc(const KeeperPlan& plan, const ViewSources& sources, bool ownPidNamespace, bool& procSelf) {
    char path[PATH_MAX];
    if (!staged(path, "/proc") || !makePath(path)) return false;
    if (ownPidNamespace &&
        syscall(SYS_mount, "proc", path, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, nullptr) == 0) {
        procSelf = false;
        return plan.rulesetFd < 0 || plan.procRights == 0 || addRule(plan.rulesetFd, path, plan.procRights);
    }
    procSelf = plan.procRights != 0;
    return bindDescriptor(sources.proc, path) &&
           setMountAttributes(path, kMountReadOnly | kMountNoSuid | kMountNoDev | kMountNoExec, 0, true);
}

// Where the covers' file system is mounted while the view is built (on the stage, and gone from
// it before the program starts).
constexpr char kCovers[] = "/.covers";

// Mounts the covers' file system (an empty file and an empty folder, read-only) and opens both.
bool openCovers(ViewSources& sources) {
    char root[PATH_MAX];
    char file[PATH_MAX];
    char folder[PATH_MAX];
    if (!staged(root, kCovers) || !staged(file, "/.covers/file") || !staged(folder, "/.covers/folder") ||
        !makePath(root) || !mountEmpty(root, "mode=0700,size=4k,nr_inodes=8")) {
        return false;
    }
    const int made = static_cast<int>(syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_CLOEXEC, 0444));
    if (made < 0) return false;
    syscall(SYS_close, made);
    if (syscall(SYS_mkdirat, AT_FDCWD, folder, 0555) != 0) return false;
    sources.coverFile = static_cast<int>(syscall(SYS_openat, AT_FDCWD, file, O_PATH | O_CLOEXEC));
    sources.coverFolder = static_cast<int>(syscall(SYS_openat, AT_FDCWD, folder, O_PATH | O_CLOEXEC));
    return sources.coverFile >= 0 && sources.coverFolder >= 0 && setMountReadOnly(root, true, false);
}

// Covers what the view shows at the path (on the stage) with the empty file or folder; nothing to
// do when nothing is there, also when it went away between the look and the bind (the other
// programs of the machine go on while the view is built: a socket or lock file comes and goes).
bool cover(ViewSources& sources, const char* path) {
    struct stat info {};
    if (syscall(SYS_newfstatat, AT_FDCWD, path, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (S_ISLNK(info.st_mode)) return true;
    if (sources.coverFile < 0 && !openCovers(sources)) return false;
    if (!bindDescriptor(S_ISDIR(info.st_mode) ? sources.coverFolder : sources.coverFile, path)) {
        return errno == ENOENT;
    }
    return setMountAttributes(path, kMountReadOnly | kMountNoSuid | kMountNoDev | kMountNoExec, 0, false);
}

// Takes the covers' file system off the stage; the covers stay.
bool closeCovers(const ViewSources& sources) {
    if (sources.coverFile < 0) return true;
    char path[PATH_MAX];
    return staged(path, kCovers) && syscall(SYS_umount2, path, MNT_DETACH) == 0 &&
           syscall(SYS_unlinkat, AT_FDCWD, path, AT_REMOVEDIR) == 0;
}

// Binds a writable folder: for a command under the command id, idmapped so that root's files
// there are its own and what it makes is root's (the workspace layer is idmapped beneath).
bool bindWritable(const KeeperPlan& plan, int fd, const char* path) {
    if (plan.commandMountsFd < 0) return bindDescriptor(fd, path);
    return bindIdmapped(fd, path, plan.commandMountsFd, !onOverlay(fd));
}

// A private folder, the command id's own for a command under it.
bool mountPrivate(const KeeperPlan& plan, const char* path, const char* options) {
    if (plan.commandMountsFd < 0) return mountEmpty(path, options);
    char owned[160];
    std::size_t size = 0;
    return appendText(owned, sizeof owned, size, options) && appendText(owned, sizeof owned, size, ",uid=") &&
           appendNumber(owned, sizeof owned, size, kCommandId) && appendText(owned, sizeof owned, size, ",gid=") &&
           appendNumber(owned, sizeof owned, size, kCommandId) && mountEmpty(path, owned);
}

}  // namespace

int viewEntryInProgress = -1;

bool enterView(const KeeperPlan& plan, bool ownPidNamespace, bool& procSelf) {
    viewEntryInProgress = -1;
    madeOwner = plan.commandMountsFd >= 0 ? kCommandId : 0;
    ViewSources sources;
    if (!openSources(plan, sources)) return false;
    if (!mountEmpty(kStage, kStructureOptions)) return false;
    // /dev and /proc first: no entry lies beneath them.
    if (!buildDevices(plan, sources) || !buildProc(plan, sources, ownPidNamespace, procSelf)) return false;
    char path[PATH_MAX];
    for (int i = 0; i < plan.viewCount; ++i) {
        const KeeperPlan::ViewEntry& entry = plan.view[i];
        const int fd = sources.entries[i];
        viewEntryInProgress = i;
        if (!staged(path, entry.path)) return false;
        bool ok = true;
        switch (entry.kind) {
            case KeeperPlan::ViewKind::readOnly:
                if (fd < 0) continue;
                ok = (isFolder(fd) ? makePath(path) : makeFile(path)) && bindDescriptor(fd, path) &&
                     setMountAttributes(path, kMountReadOnly | kMountNoSuid | kMountNoDev, 0, true);
                break;
            case KeeperPlan::ViewKind::writable:
                // Read-only where it was read-only already (mount_setattr only adds these flags).
                ok = makePath(path) && bindWritable(plan, fd, path) &&
                     setMountAttributes(path, kMountNoSuid | kMountNoDev, 0, true);
                break;
            case KeeperPlan::ViewKind::privateFolder:
                ok = makePath(path) && mountPrivate(plan, path, entry.options) &&
                     (plan.rulesetFd < 0 || addRule(plan.rulesetFd, path, plan.privateRights));
                break;
            case KeeperPlan::ViewKind::bound:
                ok = makePath(path) && bindWritable(plan, fd, path) &&
                     setMountAttributes(path, kMountNoSuid | kMountNoDev, 0, true) &&
                     (plan.rulesetFd < 0 || addRule(plan.rulesetFd, path, plan.privateRights));
                break;
            case KeeperPlan::ViewKind::covered:
                ok = cover(sources, path);
                break;
            case KeeperPlan::ViewKind::symlink:
                ok = makeParent(path) && syscall(SYS_symlinkat, entry.linkTarget, AT_FDCWD, path) == 0;
                break;
            case KeeperPlan::ViewKind::skeleton:
                ok = makePath(path) && mountEmpty(path, kStructureOptions);
                break;
        }
        if (!ok) return false;
    }
    viewEntryInProgress = -1;
    // The folders above the entries stay as they are: nothing written there could land anywhere,
    // and a command that tried should hear so.
    for (int i = 0; i < plan.viewCount; ++i) {
        if (plan.view[i].kind != KeeperPlan::ViewKind::skeleton) continue;
        if (!staged(path, plan.view[i].path) || !setMountReadOnly(path, true, false)) return false;
    }
    if (!closeCovers(sources) || !setMountReadOnly(kStage, true, false)) return false;
    return syscall(SYS_chdir, kStage) == 0 && syscall(SYS_pivot_root, ".", ".") == 0 &&
           syscall(SYS_umount2, ".", MNT_DETACH) == 0 && syscall(SYS_chdir, "/") == 0;
}

}  // namespace corvanta::process::detail
