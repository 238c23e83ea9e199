#pragma once

// A terminal command's copy-on-write layer over the workspace. The command sees the workspace
// through an overlay whose upper folder is upper(): what it creates, changes or deletes lands
// there in the overlay's own form (a deletion is a 0:0 character device, a folder that replaced
// the one beneath is marked opaque by "trusted.overlay.opaque" or "user.overlay.opaque" = "y"),
// and the workspace itself stays as it was. When the command has ended, carryOver() brings those
// changes into the workspace; whatever a change would destroy is kept first (in the run's backup
// or in a folder of the command's own in ".cowork_trash"), so nothing is lost for good. The upper
// folder is the command's output and trusted no further than the command: the carry-over reads
// only the marks the kernel heeded. It writes into a workspace file only where the command wrote
// into that very file (the overlay's copy of it) and the file has no other name, as a shell would;
// any other changed file is a new file at its name, so a file's other names, wherever they lie,
// keep what they had.

#include "Cowork/CoworkShared.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Foundation/FileDescriptor.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace corvanta::cowork {

// The extended attributes by which the overlay marked its folders (opaque, renamed), and the only
// ones it heeded: "trusted.overlay.*" where it was laid with root's privilege, "user.overlay.*"
// where it was laid in a user namespace. A command may set "user.overlay.*" on its own folders in
// root's layer; those are no marks.
enum class OverlayMarks { trusted, user };

// The entries at the workspace's top that a command sees read-only: the agent's own folders
// (backups, redo folders, the trash). The carry-over drops the changes a command makes inside a
// folder of these names wherever it lies in the workspace (a nested workspace's own).
std::vector<std::string> agentFolderNames();

// Besides the agent's folders, the places of the workspace that no command's change reaches:
// Corvanta's own folders (its data and configuration folders) where the workspace holds them, as
// paths below the workspace, but for the command's own folders inside them (its home and temporary
// folder), which it may change.
struct KeptPlaces {
    std::vector<std::string> kept;
    std::vector<std::string> open;
};

// What a carry-over goes by besides the layer and the workspace.
struct CarryOptions {
    // The backup the agent's run made before its first tool call, where the state a file had
    // before the run first changed it is kept; none outside a run.
    std::shared_ptr<const HeldBackup> runBackup;
    KeptPlaces places;
    // When the command started (commandStartTime()). A workspace file whose status changed after
    // this and before the carry-over began, by anyone but the carry-over itself, was changed by
    // someone else meanwhile, whatever the command did to its own copy. Unset: none was.
    std::optional<timespec> started;
    // The workspace's files that other processes hold open (filesHeldOpen()), besides those the
    // carry-over finds held by their locks or leases: one the command rewrote, or whose companions
    // (a database's "-wal", "-shm", "-journal") are held, is never written into.
    std::set<std::pair<dev_t, ino_t>> heldOpen;
};

// The regular files on the device `device` that processes other than this one hold open, as far as
// this process may see their open files (/proc/<pid>/fd).
std::set<std::pair<dev_t, ino_t>> filesHeldOpen(dev_t device);

// The time to start a command at, for CarryOptions::started: the file systems' clock just after it
// ticked, so a change made before the command starts (the carry-over of the command before it)
// has an earlier status time than this, and one made after it no earlier one. Waits for the tick
// (a few milliseconds at most).
timespec commandStartTime();

// How carryOver()'s lines that name a conflict begin: a file someone else changed while the
// command ran, and one another program holds open, each naming the command's result at its name
// and the other's state in the trash.
inline constexpr std::string_view kChangedMeanwhile = "Changed while the command ran: ";
inline constexpr std::string_view kHeldOpen = "Held open by another program: ";
bool isConflictNote(std::string_view note);

// How the folder of every layer is named at its start ("layer-" and a random part).
inline constexpr std::string_view kLayerFolderPrefix = "layer-";

// The folders of one layer: a fresh private folder (mode 0700) holding "upper" and "work", held
// open from their making on and removed with everything in them after the object ends, on a
// worker of their own (removeTreesLater()).
class WorkspaceLayer {
public:
    // Creates the layer in a new folder in the open folder `parent` (a private folder of this
    // user's, whose real path is `parentPath`), which it holds open from then on. Throws
    // std::filesystem::filesystem_error.
    WorkspaceLayer(int parent, const std::filesystem::path& parentPath);
    WorkspaceLayer(const WorkspaceLayer&) = delete;
    WorkspaceLayer& operator=(const WorkspaceLayer&) = delete;
    // Hands the layer's folder to a worker that removes it, also the folders the overlay leaves
    // without any permission.
    ~WorkspaceLayer();

    const std::filesystem::path& upper() const { return upper_; }
    const std::filesystem::path& work() const { return work_; }
    // The upper and work folders, held open since they were made: whatever lays the overlay or acts
    // in the layer takes these, or checks that the paths still lead to them.
    int upperDescriptor() const { return upperFolder_.get(); }
    int workDescriptor() const { return workFolder_.get(); }

    // Gives the upper folder, which the overlay shows as the workspace's top, the owner (where
    // this process may: as root) and mode of the workspace's top (`top`), so that the command is
    // refused there what the carry-over would be refused. Throws std::filesystem::filesystem_error.
    void showAs(const struct stat& top) const;

    // Carries the changes in upper() into the workspace, depth first, a folder before its contents:
    // - a deletion moves the item to where earlier states are kept (below);
    // - an opaque folder, or a folder where the workspace has something else, moves that away and
    //   is made anew with only the layer's contents; other folders are made when missing;
    // - a file the command left as it was (the overlay merely copied it up: same bytes, owner,
    //   mode, modification time and extended attributes) changes nothing, nor does a file it only
    //   opened (copied up, never written) that someone else changed meanwhile;
    // - a file the overlay copied up from the workspace's file at its place and the command wrote
    //   into (or changed the mode, times or attributes of) is written into that file where it has
    //   no other name (its link count read on it just before): only the pieces whose bytes differ,
    //   read back from the file itself, or for an append the bytes added, the holes of the layer's
    //   file kept as holes, so the file keeps its inode, owner and group, and a program that holds it
    //   open goes on with it; the earlier state of a rewrite is kept by a copy (below; a clone where
    //   the file system can make one), and a write that cannot be finished puts the file back from
    //   that copy and is reported, so the file is never part old and part new. A rewritten file that
    //   another program holds open, or whose companions (a database's "-wal", "-shm", "-journal") it
    //   holds (`options.heldOpen`, locks, leases), is not written into: it goes to the command's
    //   trash folder with those companions, where that program goes on, with a line naming both
    //   places, and the layer's file takes its name;
    // - a file the command renamed (root's layer: its copy's origin mark names a workspace file at a
    //   place the command left) is renamed in the workspace before anything else, so it stays the
    //   same file at its new name, and what stood there is kept as a replaced file; where that
    //   rename fails, neither its new place nor its old one is carried over. In a user's layer, whose
    //   marks name no file, a file with the size and modification time of one at a place the command
    //   left is taken for that one moved there: a new file at its place, never written into it;
    // - any other file of the layer (a new file the command made, one that replaced the workspace's
    //   file, one whose workspace file has other names or cannot be written into) becomes a file
    //   of its own at its name (moved in where the layer and the workspace share a file system,
    //   else copied with its holes), taking the place of the workspace's file at that name, never
    //   writing into it: its other names keep what they had. The old file is kept first unless its
    //   bytes are the new file's or their beginning (an append) with the same owner;
    // - earlier states go to the run's backup (`options.runBackup`) unless that already holds their
    //   path, else to the command's trash folder; not at all inside a ".git", ".hg" or ".svn"
    //   folder. A workspace file changed by someone else meanwhile (`options.started`) that the
    //   carry-over writes into, replaces or removes is a conflict: its state as it is now always
    //   goes to the command's trash folder, with a line naming both places (isConflictNote()).
    //   Where both only appended to it (it still begins with the lines the layer's file does),
    //   the layer's further lines are appended to it instead, as `>>` would;
    // - files and folders get the layer's mode without setuid or sticky; with group or other write
    //   only where the old item had it or the folder it lies in lets them write there (by its mode
    //   or its default ACL); with setgid only on a folder, where the old one or the folder it lies
    //   in has it (a new folder is made with its bits, so that the setgid bit the kernel gives it
    //   in a setgid folder is never set again; no mode is changed that need not be). Their ACLs are
    //   bounded alike: an access ACL's mask and others' entry grant no
    //   write the mode withholds, and a folder's default ACL none its own mode withholds. They get
    //   the layer's times and user extended attributes;
    // - names that are one file in the layer are one file in the workspace: the first carried gives
    //   the file and each later one becomes a link to it (a file of its own only where no link can
    //   be made);
    // - a link with another target moves what was there away and is made anew;
    // - fifos, sockets and devices are not carried over, nor anything in the agent's folders
    //   (agentFolderNames(), at any depth) or in `options.places`' kept ones; a folder that holds
    //   one of Corvanta's own folders is never moved away or replaced;
    // - nothing on another mount than the workspace's is written, replaced, removed or changed
    //   ("another file system"): the command saw only the folder beneath such a mount;
    // - opaque and renamed folders, and the files copied up, are read from the marks of the kind
    //   the overlay heeded alone.
    // What is moved away goes to the command's own folder in ".cowork_trash" (made on first need,
    // ".cowork_trash/terminal_<stamp>"), under its path below the workspace. Links in the workspace
    // are never followed, and the workspace is the folder `workspace` holds open, whatever its path
    // leads to now. Returns the lines for the command's report (what went to the trash or the
    // backup, modes not carried in full, what was not carried over and why), in walk order, each
    // one line with its names in their shown form (shownName()); none when there is nothing to say. A failing entry is reported and the rest carried over.
    std::vector<std::string> carryOver(const WorkspaceDir& workspace, OverlayMarks marks,
                                       const CarryOptions& options = {}) const;

    // What the carry-over reads of the layer before it acts: the upper folder (open), the marks of
    // `marks`'s kind on its folders and the origin marks on its files (which of them the overlay
    // copied up), read with the caller's rights (a privileged overlay's marks take root's to
    // read). Throws std::filesystem::filesystem_error.
    struct Reading;
    std::shared_ptr<const Reading> read(OverlayMarks marks) const;
    // carryOver() from what was read before, for a carry-over that acts with fewer rights than
    // reading the layer takes.
    static std::vector<std::string> carryOver(const Reading& reading, const WorkspaceDir& workspace,
                                              const CarryOptions& options);
    // Whether the overlay copied up any of the workspace's files (the command wrote into or opened
    // them): only such a file is ever written into, so only then do its holders matter.
    static bool copiedUpFiles(const Reading& reading);

private:
    FileDescriptor parent_;
    std::string name_;
    FileDescriptor upperFolder_;
    FileDescriptor workFolder_;
    std::filesystem::path upper_;
    std::filesystem::path work_;
};

// Where the workspace is a git repository (a ".git" folder at its top), keeps the agent's folders
// ".cowork" and ".cowork_trash" out of git's way: their names go into the repository's local
// exclude file (.git/info/exclude), which is never committed, and the folders stay as they are.
// Failures are ignored (git then merely lists them).
void keepAgentFoldersOutOfGit(const WorkspaceDir& workspace);

}  // namespace corvanta::cowork
