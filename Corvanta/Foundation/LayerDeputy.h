#pragma once

// The deputy of a copy-on-write layer. An overlay without redirects (the one an unprivileged keeper
// mounts in its user namespace) cannot rename a folder that was there before the command
// (rename(2) answers EXDEV), and no layer copies up a hard-linked file as the same inode (it keeps
// no inode index, so that the file's other names keep what they had): a link to it gets a new
// inode number, and a local clone then finds "hardlink different from source". The program is
// started under a system-call filter that hands its links, and without redirects its renames, to
// this deputy (seccomp user notification), which runs on two threads of the caller's (below):
// - a folder renamed within the layer that the overlay cannot move is copied (files, folders,
//   links, pipes and sockets, with their modes and times) under a name of its own
//   (Confinement::Layer::kMovingPrefix) beside the target, renamed into place and then removed, as
//   `mv` does across file systems, with rename's answers (an empty destination folder replaced;
//   ENOTEMPTY, ENOTDIR, EEXIST for RENAME_NOREPLACE, EINVAL into itself). A failure leaves the
//   source whole and no copy; so does the command's end during the copy (the copy's name then
//   stays in the layer and is not carried over). Once the copy is in place, the source's removal
//   is finished even when the command ends meanwhile. Folders the owner may not write (0555) are
//   copied, and opened up only for their removal.
// - a link to a file of the folder beneath the layer that was not copied up and that a copy-up
//   would give a new inode (it has other links; in a user namespace's overlay, any) is answered
//   EXDEV, as between file systems (programs then copy: a local clone of a repository).
// The deputy has the command's rights and no more: a reader thread, with the caller's rights,
// receives the notifications and reads the paths from the program's memory and its root and
// working folder from /proc's links (it looks up no name the command controls); a worker thread,
// which has given itself the command's Landlock rules, its system-call filter, no capabilities and,
// for root's command under its own id, that id (each of these applies to that thread alone), looks the paths up in the
// program's root and does all the work. A race or a link then reaches only what the command itself can reach.
// Everything else, and everything not wholly inside the layer as the program sees it, is left to
// the kernel, which makes the call as the program, under its Landlock rules and mounts. The deputy
// resolves the program's paths only in the program's own root (the command's view: a link there
// never leads to the caller's files, nor to a mount the command cannot see), never follows a link
// out of the layer, and acts on every entry it makes or copies through a descriptor opened without
// following links and checked to be that entry.

#include <filesystem>
#include <memory>
#include <vector>

#include <linux/filter.h>

namespace corvanta::process::detail {

class LayerDeputy {
public:
    // `channel`: the caller's end of the socket pair over which the program sends its listener (the
    // deputy owns it). `folder`: the layer's folder as the program sees it (and as the caller does,
    // beneath the overlay); `upper` (owned): the overlay's upper folder as the layer holds it open.
    // `ruleset` (owned; -1 none) and `filter`: the command's Landlock ruleset, which the keeper
    // completes before the program starts, and its system-call filter; with `commandId` the program
    // runs as root's command under its own id (CommandIds.h), which the worker then takes too.
    // `userLayer`: the overlay is laid in a user namespace of the keeper's own.
    LayerDeputy(int channel, std::filesystem::path folder, int upper, int ruleset, std::vector<sock_filter> filter,
                bool commandId, bool userLayer);
    // Stops answering (the kernel then answers ENOSYS): a copy in progress ends at its next entry.
    // Waits for the threads a bounded time (longer while the worker removes the source of a copy
    // already in place), and leaves them to end by themselves after that.
    ~LayerDeputy();
    LayerDeputy(const LayerDeputy&) = delete;
    LayerDeputy& operator=(const LayerDeputy&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace corvanta::process::detail
