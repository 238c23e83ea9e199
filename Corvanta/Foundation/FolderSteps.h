#pragma once

// The folder steps every part that walks folders a command may have changed shares (the
// workspace's tools, the terminal's homes, the workspace layer and its deputy): listing an open
// folder, reading a link, walking a tree whose folders a command may have closed, and removing a
// tree, now or on a worker of its own. None of them follows a link.

#include "Foundation/FileDescriptor.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace corvanta {

// An entry of a folder listing: its name and its type as the listing gives it (DT_*, DT_UNKNOWN
// where the file system does not say).
struct FolderEntry {
    std::string name;
    unsigned char type;
};

// The entries of an open folder in byte order, "." and ".." left out; nullopt (errno set) when it
// cannot be read.
std::optional<std::vector<FolderEntry>> entriesIn(int folder);
// Only their names.
std::optional<std::vector<std::string>> namesIn(int folder);

// The target of the link `name` of an open folder; nullopt (errno set) when it is none or too long.
std::optional<std::string> linkTarget(int folder, const std::string& name);

// Changes the mode of the entry `name` of an open folder, never through a link (a link's own mode
// cannot be changed: EOPNOTSUPP); and of the entry an open descriptor (O_PATH too) stands for.
// Unlike the C library's fchmodat with AT_SYMLINK_NOFOLLOW on kernels without fchmodat2, they go
// through no /proc entry of the process but the calling thread's own, so they work on a thread
// whose ids differ from the process's. 0, or -1 with errno set.
int changeMode(int folder, const std::string& name, mode_t mode);
int changeModeOf(int descriptor, mode_t mode);

// Gives the owner `bits` on the folder `name` of the open folder `folder` (whose status is `info`)
// where a command took them away; never through a link. False when they cannot be given.
bool giveOwner(int folder, const std::string& name, const struct stat& info, mode_t bits);

// Copies the bytes of the regular file open as `from` (`size` bytes, `blocks` 512-byte blocks on
// disk) into the empty file open for writing as `to`: a clone sharing its blocks where the file
// system can make one (a reflink), else a piece of at most 8 MiB at a time, asking `going` (when
// set) before every piece after the first. Only the parts that hold data are copied, as `mv` does
// between file systems: a sparse file stays sparse. 0, or an errno value (ECANCELED
// when `going` said no).
int copyFileData(int from, int to, off_t size, blkcnt_t blocks, const std::function<bool()>& going = {});

// The extended attributes that travel with a file or folder: the user's own ("user.*") and its
// ACLs ("system.posix_acl_access", "system.posix_acl_default"); "user.overlay.*" only where they
// are not an overlay's own marks (`overlayUsesUserAttributes` false). By name, with their values;
// of the entry an open descriptor (O_PATH too) stands for. nullopt (errno set) where they cannot
// be read.
using ExtendedAttributes = std::vector<std::pair<std::string, std::string>>;
std::optional<ExtendedAttributes> carriedAttributes(int descriptor, bool overlayUsesUserAttributes);
// Makes the carried attributes of the entry `descriptor` stands for those of `wanted`: sets the
// missing and different ones and removes those `wanted` lacks. 0, or an errno value.
int setCarriedAttributes(int descriptor, const ExtendedAttributes& wanted, bool overlayUsesUserAttributes);

enum class TreeStep { skip, enter, stop };

// Walks the tree in the open folder `top` depth first, in name order, never following a link, and
// opens up each folder it enters where a command closed it (its owner given `bits` on it; with
// `giveBack`, the mode it had given back when its contents are done). `visit` gets each entry's
// open folder, name, status (null when it cannot be looked at, errno set) and depth (0 for the
// entries of `top`) and answers whether to enter a folder, pass over the entry, or end the walk;
// `leave` gets each folder entered, in its open folder, once its contents are done (`walked`) or
// when it could not be opened up or listed, and answers whether to go on. At most one descriptor
// is held open a level. False when `top` cannot be listed or the walk was ended.
bool walkOpeningUp(int top, mode_t bits, bool giveBack,
                   const std::function<TreeStep(int folder, const std::string& name, const struct stat* info,
                                                int depth)>& visit,
                   const std::function<bool(int folder, const std::string& name, bool walked)>& leave);

// Removes the entry `name` of an open folder with everything below it, however deep (links
// removed, never followed), giving the owner the permissions on its folders that removing them
// needs. Returns false when something could not be removed.
bool removeTreeAt(int folder, const std::string& name);

// Removes the entries `names` of the open folder `folder` as removeTreeAt() does, on a worker of
// WorkerRegistry::shared() named `work`, so that whoever hands them over need not wait: a quit
// asks it to stop, which it does after the entry it is removing, and waits for it (bounded). What
// could not be removed is logged. Where no worker can be started they are removed at once.
void removeTreesLater(FileDescriptor folder, std::vector<std::string> names, std::string work);

// While one lives, the workers of removeTreesLater() wait before they remove anything (or until a
// quit asks them to stop), so that a test sees what comes before the removals.
class TreeRemovalsHeldForTesting {
public:
    TreeRemovalsHeldForTesting();
    ~TreeRemovalsHeldForTesting();
    TreeRemovalsHeldForTesting(const TreeRemovalsHeldForTesting&) = delete;
    TreeRemovalsHeldForTesting& operator=(const TreeRemovalsHeldForTesting&) = delete;
};

}  // namespace corvanta
