#pragma once

// A terminal command's copy-on-write layer over the workspace. The command sees the workspace
// through an overlay whose upper folder is upper(): what it creates, changes or deletes lands
// there in the overlay's own form (a deletion is a 0:0 character device, a folder that replaced
// the one beneath is marked opaque by "trusted.overlay.opaque" or "user.overlay.opaque" = "y"),
// and the workspace itself stays as it was. When the command has ended, carryOver() brings those
// changes into the workspace; whatever a change would destroy is kept first (in the run's backup
// or in a folder of the command's own in ".cowork_trash"), so nothing is lost for good. The upper
// folder is the command's output and trusted no further than the command: the carry-over reads
// only the marks the kernel heeded, and never writes into a file the workspace already has: a
// changed file is a new file at its name, so the file's other names, wherever they lie, keep what
// they had.

#include "Cowork/CoworkShared.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Foundation/FileDescriptor.h"

#include <filesystem>
#include <memory>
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
    //   mode, modification time and extended attributes) changes nothing; any other file of the
    //   layer becomes a file of its own at its name (moved in where the layer and the workspace
    //   share a file system, else copied with its holes), taking the place of the workspace's file
    //   at that name, never writing into it: its other names keep what they had. The old file
    //   is kept first unless its bytes are the new file's or their beginning (an append) with the
    //   same owner: in the run's backup (`runBackup`) unless that already holds its path, else in
    //   the command's trash folder; and not at all inside a ".git", ".hg" or ".svn" folder;
    // - files and folders get the layer's mode without setuid, setgid or sticky, and with group or
    //   other write only where the old item had it; the layer's times; and the layer's user
    //   extended attributes and ACLs;
    // - names that are one file in the layer are one file in the workspace: the first carried gives
    //   the file and each later one becomes a link to it (a file of its own only where no link can
    //   be made);
    // - a link with another target moves what was there away and is made anew;
    // - fifos, sockets and devices are not carried over, nor anything in the agent's folders
    //   (agentFolderNames(), at any depth) or in `places`' kept ones; a folder that holds one of
    //   Corvanta's own folders is never moved away or replaced;
    // - nothing on another mount than the workspace's is written, replaced, removed or changed
    //   ("another file system"): the command saw only the folder beneath such a mount;
    // - opaque and renamed folders are read from the marks of the kind the overlay heeded alone.
    // What is moved away goes to the command's own folder in ".cowork_trash" (made on first need,
    // ".cowork_trash/terminal_<stamp>"), under its path below the workspace. Links in the workspace
    // are never followed, and the workspace is the folder `workspace` holds open, whatever its path
    // leads to now. Returns the lines for the command's report (what went to the trash or the
    // backup, modes not carried in full, what was not carried over and why), in walk order; none
    // when there is nothing to say. A failing entry is reported and the rest carried over.
    std::vector<std::string> carryOver(const WorkspaceDir& workspace, OverlayMarks marks,
                                       const std::shared_ptr<const HeldBackup>& runBackup = nullptr,
                                       const KeptPlaces& places = {}) const;

    // What the carry-over reads of the layer before it acts: the upper folder (open) and the marks
    // of `marks`'s kind on its folders, read with the caller's rights (a privileged overlay's marks
    // take root's to read). Throws std::filesystem::filesystem_error.
    struct Reading;
    std::shared_ptr<const Reading> read(OverlayMarks marks) const;
    // carryOver() from what was read before, for a carry-over that acts with fewer rights than
    // reading the layer takes.
    static std::vector<std::string> carryOver(const Reading& reading, const WorkspaceDir& workspace,
                                              const std::shared_ptr<const HeldBackup>& runBackup,
                                              const KeptPlaces& places = {});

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
