#pragma once

// Walking folder trees without following links, and watching what was walked for changes, for
// the covers of a confined command's view: a cover worked out from a walk holds only while
// nothing changed in the folders walked, and only if the walk saw every folder.

#include "Foundation/FileDescriptor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace corvanta {

// Watches walked folders, in groups (one a tree), for an entry made, removed or renamed in one,
// the folder itself removed or moved, and with `attributes` also an entry's mode or owner
// changed: by inotify. A folder that cannot be watched (the user's inotify instances or watches
// used up) is looked at instead each time the group is asked about: its device, inode,
// modification and change times (setting a folder's times back changes its change time); and
// then the watch is tried again.
class TreeWatch {
public:
    explicit TreeWatch(bool attributes);

    // Adds the folder open as `folder` (found at `path`) to the group. Called before the folder is
    // read, so that nothing made meanwhile goes unseen.
    void add(int group, int folder, const std::string& path);
    // Forgets the group's folders (before the tree is walked again).
    void forget(int group);
    // Whether something changed in the group's folders since they were added, or one is gone.
    bool changed(int group);
    // Whether every folder of the group is watched by inotify.
    bool watched(int group) const;

    // Makes every later watch fail as when the user's watches are used up (tests use it).
    static void setWatchesUsedUpForTesting(bool usedUp);

private:
    struct Folder {
        std::string path;
        struct stat seen {};
        int watch = -1;
    };

    void readChanges();
    int watchFolder(const std::string& path);
    void unwatch(int group, int watch);

    std::uint32_t events_;
    FileDescriptor notifier_;
    std::map<int, std::vector<Folder>> groups_;
    std::set<int> changed_;
};

enum class WalkStep { skip, descend, stop };
enum class WalkEnd { complete, stopped, incomplete };

// Walks the folder tree at `root` (a real folder: a link there is refused), never following a
// link, and calls `visit` with each folder's path, each entry's name in it and the entry's status
// (links included); a folder is entered when `visit` answers descend, and the walk ends when it
// answers stop. Each folder is added to `watch` under `group` (when given) before it is read.
// `incomplete` when a folder could not be opened, read or looked at (descriptors run out, a
// folder that may be entered but not listed), except one this process may not enter at all: at
// the first such place, or, with `unwalked`, after the whole walk, each such folder or entry
// (the root among them) added there.
WalkEnd walkTree(const std::string& root, TreeWatch* watch, int group,
                 const std::function<WalkStep(const std::string& folder, std::string_view name,
                                              const struct stat& info)>& visit,
                 std::vector<std::string>* unwalked = nullptr);

// Makes walkTree() fail to open the folder at `path` as when descriptors ran out ("" for none;
// tests use it).
void failOpeningInWalksForTesting(const std::string& path);

}  // namespace corvanta
