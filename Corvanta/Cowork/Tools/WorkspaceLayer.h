#pragma once

// A terminal command's copy-on-write layer over the workspace. The command sees the workspace
// through an overlay whose upper folder is upper(): what it creates, changes or deletes lands
// there in the overlay's own form (a deletion is a 0:0 character device, a folder that replaced
// the one beneath is marked opaque by "trusted.overlay.opaque" or "user.overlay.opaque" = "y"),
// and the workspace itself stays as it was. When the command has ended, carryOver() brings those
// changes into the workspace; whatever a change would destroy moves to ".cowork_trash" first, so
// nothing is lost for good.

#include "Cowork/Tools/WorkspaceDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvanta::cowork {

// The folders of one layer: a fresh private folder (mode 0700) holding "upper" and "work", removed
// with everything in it when the object ends.
class WorkspaceLayer {
public:
    // Creates the layer in a new folder under `parent` (created when missing). Throws
    // std::filesystem::filesystem_error.
    explicit WorkspaceLayer(const std::filesystem::path& parent);
    WorkspaceLayer(const WorkspaceLayer&) = delete;
    WorkspaceLayer& operator=(const WorkspaceLayer&) = delete;
    // Removes the layer's folder, also the folders the overlay leaves without any permission.
    ~WorkspaceLayer();

    const std::filesystem::path& upper() const { return upper_; }
    const std::filesystem::path& work() const { return work_; }

    // Carries the changes in upper() into the workspace, depth first, a folder before its contents:
    // - a deletion moves the item to ".cowork_trash";
    // - an opaque folder, or a folder where the workspace has something else, moves that to the
    //   trash and is made anew with only the layer's contents; other folders are made when missing;
    // - a file with the same bytes changes nothing; one whose old bytes are its beginning (an
    //   append) replaces the old file; any other file moves what was there to the trash first. An
    //   existing file keeps its mode; a new one gets the layer's mode without setuid, setgid,
    //   sticky, group or other write;
    // - a link with another target moves what was there to the trash and is made anew;
    // - fifos, sockets and devices are not carried over, nor anything in ".cowork_trash".
    // Links in the workspace are never followed. Returns the lines for the command's report (what
    // went to the trash, mode changes not kept, what was not carried over and why), in walk order;
    // none when there is nothing to say. A failing entry is reported and the rest carried over.
    std::vector<std::string> carryOver(const WorkspaceDir& workspace) const;

private:
    FileDescriptor parent_;
    std::string name_;
    std::filesystem::path upper_;
    std::filesystem::path work_;
};

}  // namespace corvanta::cowork
