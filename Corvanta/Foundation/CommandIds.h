#pragma once

// Root's commands under an id of their own. Run by root, a command with a view of its own
// (Confinement::isolateSession) runs as the root of a user namespace whose root is an id no one
// else has (kCommandId), with no capabilities. Its workspace layer, writable folders and private
// folders are idmapped mounts that show root's files as its own and store what it makes as
// root's, so the user finds their files as before; everything else of root's that others may not
// read (a key made in /etc while it runs, a file system mounted under /opt at any time) the
// kernel refuses it, with no cover laid. Where the kernel or a folder's file system cannot do
// this, the command runs as root with the covers of root-only entries, as before. What acts for
// such a command afterwards (the carry-over of its layer) takes its rights on a thread.
// Used only by Subprocess.cpp, ConfinedSpawn.cpp, ConfinedView.cpp and LayerDeputy.cpp.

#include <filesystem>
#include <string>
#include <vector>

namespace corvanta::process::detail {

// The host id (user and group) of root's commands.
inline constexpr unsigned kCommandId = 2147480000U;

// The user namespaces behind the command id, made once per process by root: `mounts` maps root
// and the command id onto each other and every other id to itself (the idmap of the command's
// writable mounts); `program` maps only its root, to the command id (the command's own). -1 where
// they could not be made.
struct CommandIdNamespaces {
    int mounts = -1;
    int program = -1;
};
const CommandIdNamespaces& commandIdNamespaces();
// (Whether the kernel lays an overlay with redirects over folders idmapped through them and runs a
// program under the id is checked by probeCommandIds, in a folder of the caller's own.)

// Whether, the command ids being available, a command of root's may run under the command id with
// these folders writable to it (the layer's folder and the folder holding its upper and work
// folders among them): every folder's file system takes an idmap (probed once per file system).
bool commandIdsServe(const std::vector<std::filesystem::path>& writable);

// What acts for root's command afterwards: the calling thread alone keeps root's ids but sheds, for
// good, every supplementary group and every capability (effective, permitted, inheritable, ambient
// and the bounding set, so that not even an exec gives them back). Root without capabilities owns
// root's files and no one else's, as the command owned them through its idmapped folders. False
// (errno set) when a step failed: the thread must then act on nothing.
bool shedRootsPowers();
// The command id as all the calling thread's ids, without supplementary groups, and so without
// capabilities, for good: what acts for the command in its own view (the layer's deputy) looks at
// the idmapped folders as the command does. False (errno set) when a step failed.
bool takeCommandIds();

// ---- System calls only, for the keeper and the program between the clone and the exec.

// Puts an idmapped copy (`userNamespace`) of the mount of the folder `fd` names over that very
// folder. Returns the new mount's top, open (close-on-exec), or -1 with errno set.
int idmapInPlace(int fd, int userNamespace);
// Puts a copy of the mount of the folder `fd` names over that very folder, read-only at its top (the
// mounts beneath it come along as they are). Returns the new mount's top, open (close-on-exec), or
// -1 with errno set.
int readOnlyInPlace(int fd);
// Puts a copy of the mount of the folder `fd` names, with the mounts beneath it, over the folder
// `target`. Returns the new mount's top, open (close-on-exec), or -1 with errno set.
int bindOnto(int fd, int target);
// Mounts a copy of what `fd` names, with the mounts beneath it, at `target`, its top mount
// idmapped through `userNamespace` unless `idmap` is false.
bool bindIdmapped(int fd, const char* target, int userNamespace, bool idmap);
// Whether `fd` lies on an overlay (the workspace layer, which is idmapped through its folders).
bool onOverlay(int fd);
// Makes the calling process the root of `programNamespace` (the command id on the host), without
// supplementary groups and unable to gain privileges at an exec.
bool becomeCommandId(int programNamespace);

}  // namespace corvanta::process::detail
