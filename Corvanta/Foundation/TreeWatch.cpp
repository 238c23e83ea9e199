#include "Foundation/TreeWatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace corvanta {

namespace {

std::atomic<bool> watchesUsedUp{false};

std::mutex failingGuard;
std::string failingPath;

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the folder at `path` is still the one seen, with the same times.
bool asSeen(const std::string& path, const struct stat& seen) {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino &&
           sameTime(now.st_mtim, seen.st_mtim) && sameTime(now.st_ctim, seen.st_ctim);
}

int openFolder(int at, const char* name, const std::string& path) {
    {
        const std::lock_guard lock(failingGuard);
        if (!failingPath.empty() && path == failingPath) {
            errno = EMFILE;
            return -1;
        }
    }
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

TreeWatch::TreeWatch(bool attributes)
    : events_(IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
              IN_DONT_FOLLOW | (attributes ? IN_ATTRIB : 0U)) {}

int TreeWatch::watchFolder(const std::string& path) {
    if (watchesUsedUp) return -1;
    if (!notifier_) notifier_ = FileDescriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!notifier_) return -1;
    return ::inotify_add_watch(notifier_.get(), path.c_str(), events_);
}

void TreeWatch::add(int group, int folder, const std::string& path) {
    Folder added{path, {}, -1};
    if (::fstat(folder, &added.seen) != 0) {
        // Nothing to compare with: the group counts as changed at the next look.
        changed_.insert(group);
        return;
    }
    added.watch = watchFolder(path);
    // The path may lead elsewhere by now: then the watch is not this folder's, and the times are
    // compared instead (they differ at once).
    if (added.watch >= 0 && !asSeen(path, added.seen)) {
        unwatch(group, added.watch);
        added.watch = -1;
    }
    groups_[group].push_back(std::move(added));
}

void TreeWatch::unwatch(int group, int watch) {
    // A folder reached twice (a bind mount) shares its watch with its other groups.
    for (const auto& [other, folders] : groups_) {
        if (other == group) continue;
        if (std::any_of(folders.begin(), folders.end(), [&](const Folder& folder) { return folder.watch == watch; }))
            return;
    }
    if (notifier_) ::inotify_rm_watch(notifier_.get(), watch);
}

void TreeWatch::forget(int group) {
    readChanges();
    const auto found = groups_.find(group);
    if (found != groups_.end()) {
        std::vector<Folder> folders = std::move(found->second);
        groups_.erase(found);
        for (const Folder& folder : folders) {
            if (folder.watch >= 0) unwatch(group, folder.watch);
        }
    }
    changed_.erase(group);
}

void TreeWatch::readChanges() {
    if (!notifier_) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(notifier_.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            if (count < 0 && errno != EAGAIN) {
                // The notifier failed: nothing it said can be trusted.
                for (const auto& [group, folders] : groups_) changed_.insert(group);
            }
            return;
        }
        for (ssize_t at = 0; at < count;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if ((event.mask & IN_IGNORED) != 0) continue;
            const bool overflow = (event.mask & IN_Q_OVERFLOW) != 0;
            const int watch = event.wd;
            for (const auto& [group, folders] : groups_) {
                if (overflow || std::any_of(folders.begin(), folders.end(),
                                            [watch](const Folder& folder) { return folder.watch == watch; })) {
                    changed_.insert(group);
                }
            }
        }
    }
}

bool TreeWatch::changed(int group) {
    readChanges();
    if (changed_.contains(group)) return true;
    const auto found = groups_.find(group);
    if (found == groups_.end()) return false;
    bool watching = true;  // until a watch fails this time
    for (Folder& folder : found->second) {
        if (folder.watch >= 0) continue;
        if (!asSeen(folder.path, folder.seen)) {
            changed_.insert(group);
            return true;
        }
        // Unchanged: watched from now on where the watches can be had again. Looked at once more
        // after, so that a change before the watch took hold is seen.
        if (!watching) continue;
        folder.watch = watchFolder(folder.path);
        watching = folder.watch >= 0;
        if (watching && !asSeen(folder.path, folder.seen)) {
            changed_.insert(group);
            return true;
        }
    }
    return false;
}

bool TreeWatch::watched(int group) const {
    const auto found = groups_.find(group);
    return found == groups_.end() ||
           std::all_of(found->second.begin(), found->second.end(), [](const Folder& folder) { return folder.watch >= 0; });
}

void TreeWatch::setWatchesUsedUpForTesting(bool usedUp) { watchesUsedUp = usedUp; }

void failOpeningInWalksForTesting(const std::string& path) {
    const std::lock_guard lock(failingGuard);
    failingPath = path;
}

namespace {

using Visit = std::function<WalkStep(const std::string&, std::string_view, const struct stat&)>;

// Walks the open folder (taken over) at `path`. With `unwalked`, goes on past what it cannot see
// and adds it there.
WalkEnd walkOpen(int descriptor, const std::string& path, TreeWatch* watch, int group, const Visit& visit,
                 std::vector<std::string>* unwalked) {
    if (watch != nullptr) watch->add(group, descriptor, path);
    DIR* const listing = ::fdopendir(descriptor);
    if (listing == nullptr) {
        ::close(descriptor);
        if (unwalked != nullptr) unwalked->push_back(path);
        return WalkEnd::incomplete;
    }
    WalkEnd end = WalkEnd::complete;
    // Notes a place not seen; true when the walk ends there.
    const auto fail = [&](const std::string& place) {
        end = WalkEnd::incomplete;
        if (unwalked == nullptr) return true;
        unwalked->push_back(place);
        return false;
    };
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            if (errno != 0) fail(path);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string inner = path + "/" + entry->d_name;
        struct stat info {};
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Removed meanwhile: the watch (or the times) tell of it.
            if (errno == ENOENT) continue;
            if (fail(inner)) break;
            continue;
        }
        const WalkStep step = visit(path, name, info);
        if (step == WalkStep::stop) {
            end = WalkEnd::stopped;
            break;
        }
        if (step != WalkStep::descend || !S_ISDIR(info.st_mode)) continue;
        const int child = openFolder(::dirfd(listing), entry->d_name, inner);
        if (child < 0) {
            // A folder this process may not enter at all holds nothing it could cover for a
            // command of its own; any other failure leaves the walk incomplete.
            if (errno == ENOENT) continue;
            if (errno == EACCES &&
                ::faccessat(::dirfd(listing), entry->d_name, X_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            if (fail(inner)) break;
            continue;
        }
        const WalkEnd inside = walkOpen(child, inner, watch, group, visit, unwalked);
        if (inside == WalkEnd::stopped || (inside == WalkEnd::incomplete && unwalked == nullptr)) {
            end = inside;
            break;
        }
        if (inside == WalkEnd::incomplete) end = inside;
    }
    ::closedir(listing);
    return end;
}

}  // namespace

WalkEnd walkTree(const std::string& root, TreeWatch* watch, int group, const Visit& visit,
                 std::vector<std::string>* unwalked) {
    const int descriptor = openFolder(AT_FDCWD, root.c_str(), root);
    if (descriptor < 0) {
        if (unwalked != nullptr) unwalked->push_back(root);
        return WalkEnd::incomplete;
    }
    return walkOpen(descriptor, root, watch, group, visit, unwalked);
}

}  // namespace corvanta
