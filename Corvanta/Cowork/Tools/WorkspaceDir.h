#pragma once

// The workspace as an open folder descriptor, and every file-system step of the agent's tools done
// relative to it. Each open goes through openat2() with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS |
// RESOLVE_NO_MAGICLINKS (or, on kernels without openat2, a component walk with O_NOFOLLOW), so the
// kernel itself refuses to leave the workspace or to follow a link: nothing is checked by path
// first and used by path afterwards, and a folder swapped for a link between two steps makes the
// step fail instead of reaching outside.
//
// Links that stay inside the workspace are still honoured for the items the model names (as the
// path arguments allow them): such a path is first resolved to its link-free form below the
// workspace, and that form is then opened without following any link. The agent's own folders
// (".cowork", its backups and redo folders, ".cowork_trash") are opened strictly: a link anywhere
// in them is refused.

#include "Cowork/Tools/FileOps.h"
#include "Foundation/FileDescriptor.h"
#include "Foundation/FolderSteps.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvanta::cowork {

// Folder levels a walk descends at most.
inline constexpr int kMaxWalkDepth = 128;

// Opens `relative` (components separated by "/", no leading "/"; "" or "." is the folder itself)
// beneath the open folder `folder` without following any symbolic link and without leaving it.
// Returns -1 with errno set (ELOOP for a link, EXDEV for a way out).
int openBeneath(int folder, std::string_view relative, int flags, mode_t mode = 0);

// Opens the folder `relative` beneath the open folder `folder` (O_PATH) as openBeneath() does,
// making each missing folder on the way (mode 0755). Returns -1 with errno set: ENOTDIR where
// something other than a folder (a link too) stands on the way, EXDEV for a way out.
int makeFoldersBeneath(int folder, std::string_view relative);

// How the folders makeKeepingFoldersBeneath() makes stand for the workspace's folders.
enum class Mirror {
    // Each stands for the folder at the same path below the original (the way to a kept item).
    path,
    // Each stands for the original itself (the agent's own folders, and the folder of one keep).
    top,
};

// Opens the folder `relative` beneath the open folder `folder` (O_PATH) as makeFoldersBeneath()
// does, for a place that keeps items of the workspace: every folder on the way, made now or there
// from an earlier keep, is left as closed as the workspace folder it stands for (the open folder
// `original`, or the one at its path below it, by `mirror`). Its group and others get no bits the
// original withholds them (where the original has an access ACL, the group no more than its
// owning group's entry), and it keeps no ACL of its own. A folder made starts closed to everyone
// but its owner, who keeps full rights on it; one that stands for no folder that can be opened is
// closed to group and others. Returns -1 with errno set as makeFoldersBeneath() does, or the
// error of closing a folder that is too open (EPERM for another owner's).
int makeKeepingFoldersBeneath(int folder, std::string_view relative, int original, Mirror mirror);

// The group and other bits a folder that keeps items of the open workspace folder `original` may
// grant (see makeKeepingFoldersBeneath()); none where `original` is no folder.
mode_t keepingAllowance(int original);

// A relative path without its last component, and that component ("a/b/c" -> "a/b", "c").
std::pair<std::string, std::string> splitLast(const std::string& relative);

// Makes openBeneath() walk component by component as on kernels without openat2 (tests use it to
// cover that way too).
void forceComponentWalkForTesting(bool force);

// Moves the entry `fromName` of one open folder to `toName` of another, never replacing anything
// there (EEXIST); between file systems it is copied (a sparse file stays sparse) and then removed.
// `from` and `to` name them in errors. Throws std::filesystem::filesystem_error.
void moveEntry(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
               const std::filesystem::path& from, const std::filesystem::path& to);

class WorkspaceDir {
public:
    // How the last component and the folders leading to it may be links.
    enum class Links {
        // Links that stay inside the workspace are resolved first; the resolved form is opened.
        followInside,
        // No link anywhere below the workspace (the agent's own folders).
        refuse,
    };

    // Opens the workspace folder. Throws std::filesystem::filesystem_error when it cannot be opened.
    explicit WorkspaceDir(const std::filesystem::path& workspace);

    const std::filesystem::path& path() const { return root_; }
    int descriptor() const { return folder_.get(); }
    // The real path (no link on it) of the folder the descriptor holds: where a workspace chosen
    // as a link, or through one, led when it was opened. Throws std::filesystem::filesystem_error
    // when that path no longer leads to this folder without a link (it was moved, removed or
    // replaced since).
    std::filesystem::path realFolder() const;

    // The path's components below the workspace ("" for the workspace itself); nullopt when the
    // path (after the allowed links) is not inside it.
    std::optional<std::string> relativePath(const std::filesystem::path& path, Links links = Links::followInside) const;

    // Opens an item. Throws std::filesystem::filesystem_error (ELOOP for a link, EXDEV outside).
    FileDescriptor open(const std::filesystem::path& path, int flags, mode_t mode = 0,
                        Links links = Links::followInside) const;

    // The folder holding the item, opened, and the item's name in it. The folders leading to it
    // are created (as real folders) when `create`. Throws for the workspace itself and on failure.
    struct Parent {
        FileDescriptor folder;
        std::string name;
    };
    Parent parent(const std::filesystem::path& path, bool create, Links links = Links::followInside) const;

    // The item's own status (a link is reported as a link); nullopt when nothing is there or it
    // cannot be reached without leaving the workspace.
    std::optional<struct stat> linkStatus(const std::filesystem::path& path, Links links = Links::followInside) const;
    bool exists(const std::filesystem::path& path, Links links = Links::followInside) const;
    // True for a real folder, or a link inside the workspace to one (with followInside).
    bool isFolder(const std::filesystem::path& path, Links links = Links::followInside) const;

    // Creates the folder and its missing parents; every existing component must be a real folder.
    void makeFolders(const std::filesystem::path& path, Links links = Links::followInside) const;
    // Makes (or opens) the agent's folder `path` below the workspace, reached without links, and the
    // folders on its way, each as closed as the workspace's top (makeKeepingFoldersBeneath()).
    // Throws std::filesystem::filesystem_error.
    FileDescriptor makeAgentFolders(const std::filesystem::path& path) const;
    // Makes (or opens) the folders `relative` below the agent's existing folder `keep`, which keeps
    // items of the workspace under their paths below it: each as closed as the workspace's folder
    // at its path. Throws std::filesystem::filesystem_error.
    FileDescriptor makeKeepingFolders(const std::filesystem::path& keep, std::string_view relative) const;

    // At most `limit` bytes of a regular file (the resolved item, never through a link leading out).
    std::string read(const std::filesystem::path& path, std::size_t limit = static_cast<std::size_t>(-1),
                     Links links = Links::followInside) const;
    // Writes a new file next to the target and renames it into place, so a link at the target's
    // name is replaced rather than followed. Replaces only a regular file (EEXIST for anything
    // else); missing parent folders are created.
    void write(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644,
               Links links = Links::followInside) const;
    // Creates a new file with the bytes; never replaces anything (EEXIST). Parent folders are made.
    void create(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644) const;
    // Appends to a regular file, creating it (and its parent folders) when missing. A file with other
    // names (hard links, in the workspace or outside it) is written through none of them: its name
    // here gets a file of its own (copied, the bytes added, renamed over it) with its mode.
    void append(const std::filesystem::path& path, std::string_view bytes) const;
    // Sets the modification time of an existing item (a link itself, not its target) to now.
    void touch(const std::filesystem::path& path) const;

    // Moves an item; never replaces anything at `to` (EEXIST).
    void move(const std::filesystem::path& from, const std::filesystem::path& to, Links fromLinks = Links::followInside,
              Links toLinks = Links::followInside) const;
    // Copies a file, a link (as a link) or a folder with its contents; never replaces anything.
    void copy(const std::filesystem::path& from, const std::filesystem::path& to, Links fromLinks = Links::followInside,
              Links toLinks = Links::followInside) const;
    // Moves a file or folder from another open folder (by name) to `to` below the workspace.
    void moveInto(int fromFolder, const std::string& fromName, const std::filesystem::path& to,
                  bool replaceRegularFile) const;

    // The path itself when nothing is there, else the first free sibling "base_n.ext", n 1...1000.
    std::optional<std::filesystem::path> uniqueDestination(const std::filesystem::path& path,
                                                           Links links = Links::followInside) const;

    // Visits the entries below `folder` depth first in name order, a folder before its contents,
    // skipping names that begin with "."; links are reported, never entered; at most kMaxWalkDepth
    // levels. `visit` returns false to stop. Unreadable folders are passed over.
    void walk(const std::filesystem::path& folder, bool recursive, const std::function<bool(const WalkEntry&)>& visit,
              Links links = Links::followInside) const;

    // A fresh private folder (mode 0700) in the existing folder `folder` for a program's outputs,
    // removed with its contents when the object goes out of scope.
    class ScratchFolder {
    public:
        ScratchFolder(const WorkspaceDir& workspace, const std::filesystem::path& folder);
        ScratchFolder(const ScratchFolder&) = delete;
        ScratchFolder& operator=(const ScratchFolder&) = delete;
        ~ScratchFolder();
        const std::filesystem::path& path() const { return path_; }
        int descriptor() const { return folder_.get(); }

    private:
        FileDescriptor parent_;
        std::string name_;
        FileDescriptor folder_;
        std::filesystem::path path_;
    };

private:
    std::filesystem::path root_;
    std::filesystem::path resolvedRoot_;
    FileDescriptor folder_;
};

}  // namespace corvanta::cowork
