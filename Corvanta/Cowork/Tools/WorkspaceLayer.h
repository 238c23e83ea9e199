#pragma once

// A terminal command's copy-on-write layer over the workspace. The command sees the workspace
// through an overlay whose upper folder is upper(): what it creates, changes or deletes lands
// there in the overlay's own form (a deletion is a 0:0 character device, a folder that replaced
// the one beneath is marked opaque by "trusted.overlay.opaque" or "user.overlay.opaque" = "y"),
// and the workspace itself stays as it was. When the command has ended, carryOver() brings those
// changes into the workspace; whatever a change would destroy moves to ".cowork_trash" first, so
// nothing is lost for good. The upper folder is the command's output and trusted no further than
// the command: the carry-over reads only the marks the kernel heeded, and what it does to a
// workspace file itself (bytes, mode, times) reaches no name of that file outside the workspace.

#include "Cowork/Tools/WorkspaceDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::cowork {

// The extended attributes by which the overlay marked its folders (opaque, renamed), and the only
// ones it heeded: "trusted.overlay.*" where it was laid with root's privilege, "user.overlay.*"
// where it was laid in a user namespace. A command may set "user.overlay.*" on its own folders in
// root's layer; those are no marks.
enum class OverlayMarks { trusted, user };

// The folders of one layer: a fresh private folder (mode 0700) holding "upper" and "work", removed
// with everything in it after the object ends, on a worker of its own (removeTreesLater()).
class WorkspaceLayer {
public:
    // Creates the layer in a new folder under `parent` (created when missing). Throws
    // std::filesystem::filesystem_error.
    explicit WorkspaceLayer(const std::filesystem::path& parent);
    WorkspaceLayer(const WorkspaceLayer&) = delete;
    WorkspaceLayer& operator=(const WorkspaceLayer&) = delete;
    // Hands the layer's folder to a worker that removes it, also the folders the overlay leaves
    // without any permission.
    ~WorkspaceLayer();

    const std::filesystem::path& upper() const { return upper_; }
    const std::filesystem::path& work() const { return work_; }

    // Carries the changes in upper() into the workspace, depth first, a folder before its contents:
    // - a deletion moves the item to ".cowork_trash";
    // - an opaque folder, or a folder where the workspace has something else, moves that to the
    //   trash and is made anew with only the layer's contents; other folders are made when missing;
    // - a file with the same bytes changes nothing but its mode and times (where the layer's file
    //   has the old one's owner: the overlay's copy keeps it, and a command's own file that took
    //   another owner's place counts as other bytes); one whose old bytes are
    //   its beginning (an append) replaces the old file; any other file replaces the old one, which
    //   is kept first: in the run's backup (the newest folder in ".cowork/backup") unless that
    //   already holds its path, in the trash when there is no backup, and not at all inside a
    //   ".git", ".hg" or ".svn" folder;
    // - files and folders get the layer's mode without setuid, setgid or sticky, and with group or
    //   other write only where the old item had it; and the layer's times (a copy too);
    // - names that are one file in the layer are one file in the workspace: the first carried gives
    //   the file and each later one becomes a link to it (a file of its own only where no link can
    //   be made); a file the overlay's index showed under every name of a workspace file with
    //   several names, all of them in the workspace, is written into that file itself (its earlier
    //   bytes copied, not moved, to where they are kept), so its other names keep it;
    // - a workspace file with a name outside the workspace (a hard link from a package cache, a
    //   clone's shared object) is never written, nor its mode or times set: its workspace name
    //   gets a file of its own, and the names outside keep what they had. The names are counted
    //   on the workspace's own mount (a name the count cannot reach counts as outside);
    // - a link with another target moves what was there to the trash and is made anew;
    // - fifos, sockets and devices are not carried over, nor anything in ".cowork_trash";
    // - opaque and renamed folders are read from `marks` alone.
    // Links in the workspace are never followed. Returns the lines for the command's report (what
    // went to the trash or the backup, modes not carried in full, what was not carried over and
    // why), in walk order;
    // none when there is nothing to say. A failing entry is reported and the rest carried over.
    std::vector<std::string> carryOver(const WorkspaceDir& workspace, OverlayMarks marks) const;

    // What the carry-over reads of the layer before it acts: the upper folder (open), the marks of
    // `marks`'s kind on its folders and the files its index joined, read with the caller's rights
    // (a privileged overlay's marks take root's to read). Throws std::filesystem::filesystem_error.
    struct Reading;
    std::shared_ptr<const Reading> read(OverlayMarks marks) const;
    // carryOver() from what was read before, for a carry-over that acts with fewer rights than
    // reading the layer takes (and that could not reach it by its path).
    static std::vector<std::string> carryOver(const Reading& reading, const WorkspaceDir& workspace);

private:
    FileDescriptor parent_;
    std::string name_;
    std::filesystem::path upper_;
    std::filesystem::path work_;
};

// Where the workspace is a git repository (a ".git" folder at its top), keeps the agent's folders
// ".cowork" and ".cowork_trash" out of git's way: their names go into the repository's local
// exclude file (.git/info/exclude), which is never committed, and the folders stay as they are.
// Failures are ignored (git then merely lists them).
void keepAgentFoldersOutOfGit(const WorkspaceDir& workspace);

}  // namespace corvanta::cowork
