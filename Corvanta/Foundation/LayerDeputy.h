#pragma once

// The deputy of a copy-on-write layer that has no redirects (the overlay an unprivileged keeper
// mounts in its user namespace). Such an overlay cannot rename a folder that was there before the
// command (rename(2) answers EXDEV), and copying up a hard-linked file gives it a new inode number
// (a local clone then finds "hardlink different from source"). The program is started under a
// system-call filter that hands its renames and links to this deputy (seccomp user notification),
// which runs on a thread of the caller's own:
// - a folder renamed within the layer that the overlay cannot move is copied (files, folders,
//   links, with their modes and times) and then removed, as `mv` does across file systems, with
//   rename's answers (an empty destination folder replaced; ENOTEMPTY, ENOTDIR, EEXIST for
//   RENAME_NOREPLACE, EINVAL into itself). A failure leaves the source whole.
// - a link to a file of the folder beneath the layer that has other links and was not copied up
//   is answered EXDEV, as between file systems (programs then copy).
// Everything else, and everything not wholly inside the layer as the program sees it, is left to
// the kernel, which makes the call as the program, under its Landlock rules and mounts. The deputy
// resolves the program's paths in the program's own root and never follows a link out of the layer.

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace corvanta::process::detail {

class LayerDeputy {
public:
    // `channel`: the caller's end of the socket pair over which the program sends its listener (the
    // deputy owns it). `folder`: the layer's folder as the program sees it (and as the caller does,
    // beneath the overlay); `upper`: the overlay's upper folder.
    LayerDeputy(int channel, std::filesystem::path folder, std::filesystem::path upper);
    // Stops answering (the kernel then answers ENOSYS) and waits for the thread.
    ~LayerDeputy();
    LayerDeputy(const LayerDeputy&) = delete;
    LayerDeputy& operator=(const LayerDeputy&) = delete;

private:
    void run();

    int channel_;
    int stop_;
    std::filesystem::path folder_;
    std::filesystem::path upper_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace corvanta::process::detail
