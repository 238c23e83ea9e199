#pragma once

// Child processes started with argument vectors (posix_spawn, never a shell string). One call
// starts the program in a process group of its own, reads its standard output (and, when asked,
// its standard error) while it runs, and waits for it. A time-out or a stop request ends the whole
// group: SIGTERM first, SIGKILL after a grace period; the pipes are then no longer read, so a
// grandchild that keeps them open cannot hold the caller up.
//
// A confined child is started through a keeper process of our own instead: the keeper runs the
// program under a Landlock ruleset (the kernel then refuses writes, and reads when asked, outside
// the given folders, whatever the program or its descendants try) and ends every descendant when
// the program ends, times out or is stopped: the keeper is the first process of a PID namespace
// of its own when the system allows one (its end takes the whole namespace down), and otherwise
// a child subreaper that kills whatever is left below it, children that left the process group
// or the session included.
//
// Landlock has no right for changing a file's attributes (mode, owner, times, extended
// attributes), so where the keeper may make a mount namespace (as root, or as root of its own user
// namespace) everything but the writable folders is also mounted read-only for the program.
//
// In that mount namespace the keeper can also lay a copy-on-write overlay over one folder (the
// program then changes nothing of the folder itself: its changes land in a folder of the caller's,
// who decides what to keep) and, in a PID namespace, mount a /proc of its own, which shows only the
// program's processes.
//
// Whatever the system offers, a confined program shares little else with the caller: it runs in a
// session of its own (no controlling terminal) with standard input from /dev/null, an empty
// session keyring, an IPC namespace of its own with the PID namespace, and no capabilities (a
// program started by root gets none at exec either); a system-call filter, where the kernel takes
// one, refuses the keyrings, the mount interface that Landlock does not govern (mount_setattr,
// fsopen, open_tree and the like) and, without an IPC namespace, System V IPC.

#include "Foundation/Expected.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace corvanta::process {

// What a confined child may touch. Folders that do not exist are left out.
struct Confinement {
    // Creating, changing, renaming and removing files is allowed only beneath these folders (and
    // writing to /dev/null, /dev/zero and /dev/full). Device nodes are made nowhere.
    std::vector<std::filesystem::path> writableFolders;
    // When set, reading and executing is allowed only beneath these folders and the writable
    // ones; otherwise everywhere.
    std::optional<std::vector<std::filesystem::path>> readableFolders;
    // Whether a PID namespace is used where the system offers one; without it the keeper is a
    // child subreaper (the fallback, which tests run on its own too).
    bool usePidNamespace = true;

    // A folder the program sees through a copy-on-write overlay: it reads the folder's files, but
    // what it creates, changes or deletes there lands in `upper`, in the overlay's own form
    // (a deletion is a 0:0 character device, a folder that replaced one is marked opaque by the
    // extended attribute "trusted.overlay.opaque", or "user.overlay.opaque" in a user namespace).
    // `work` is the overlay's scratch folder, on upper's file system; neither may lie inside
    // `folder`. `folder` is a real path (no link on it): the overlay is laid over the folder found
    // there without following any link, and, with `identity`, only while it is that folder;
    // starting fails otherwise (ELOOP, ESTALE). Starting fails with ENOTSUP where
    // ConfinementSupport::layers is false.
    struct Layer {
        std::filesystem::path folder;
        std::filesystem::path upper;
        std::filesystem::path work;
        // `upper` and `work` as the caller holds them open while the program runs: the overlay is
        // laid only while the paths still lead to these very folders (ESTALE otherwise), and
        // nothing that acts in the layer opens them by path again. Starting fails (EBADF) without.
        int upperDescriptor = -1;
        int workDescriptor = -1;
        // The device and inode of the folder.
        struct Identity {
            dev_t device = 0;
            ino_t inode = 0;
        };
        std::optional<Identity> identity;
        // Folders below `folder` (relative paths, "a/b") that the program sees read-only where they
        // are folders when it starts, reached without following any link: it can neither change them
        // nor rename or remove them.
        std::vector<std::string> readOnly;
        // Folders inside those (relative paths below `folder`) that stay writable to the program.
        std::vector<std::string> writableInside;
        // Where the layer's deputy renames a folder by copying it (LayerDeputy.h), the copy is
        // made under a name beginning with this in the target's folder and then renamed into
        // place: a copy cut short by the command's end stays under that name, and is no change of
        // the command's.
        static constexpr std::string_view kMovingPrefix = ".corvanta-moving-";
    };
    std::optional<Layer> layer;

    // Whether the program is kept from the user's session. Where the system allows a mount
    // namespace it gets a root of its own that holds only what it may read and write: the
    // readable folders read-only at their own places (below the home folder too, which itself is
    // not there), the writable folders, the links of /etc that lead out of the view to a file
    // everyone may read (resolv.conf into /run) with that file read-only, a /dev with the null and
    // random devices, its own pseudo-terminals and a private /dev/shm as large as the host's, its own /proc, an
    // empty private 0700 /run/user/<uid>, and in place of the temporary folders (/tmp, /var/tmp,
    // $TMPDIR's) `temporaryFolder` or fresh, empty, bounded folders of its own: the session's
    // sockets, the home folder and the rest of /run are not there at all. Run by root, it runs
    // under an id of its own that the kernel refuses what only root may read (CommandIds.h) where
    // every writable folder takes an idmap; otherwise it sees every entry of the system folders
    // that others may not read empty (worked out once per process). Landlock's scopes (from its sixth ABI) keep abstract sockets and signals within
    // its own processes. Where either is missing, or a writable folder is or holds one of the
    // session's folders, creating UNIX sockets is refused instead (socketpair stays allowed). It
    // may not use a device's ioctl (from Landlock's fifth ABI) but on its own pseudo-terminals.
    bool isolateSession = false;

    // With isolateSession and a view: a folder of the caller's, on disk and writable, that the
    // program sees at /tmp, /var/tmp and $TMPDIR's folder (where that lies elsewhere) in place of
    // fresh private ones, so that what it leaves there is there for the next program given the same
    // folder. Ignored without a view.
    std::optional<std::filesystem::path> temporaryFolder;
    // With a view: files and folders in shown folders that the program sees empty (an empty
    // read-only file over a file, an empty read-only folder over a folder). Absent ones are skipped.
    std::vector<std::filesystem::path> maskedPaths;

    // The most processes the program and its descendants may have at once; 0 for no limit. Kept by
    // the PID namespace's own process-number limit where ConfinementSupport::processLimit is true
    // (then never below 301, the kernel's least); elsewhere there is no limit.
    int processLimit = 0;
};

// The folders every confined program may read and run from: the system's programs, libraries,
// data and configuration (the TeX, font and locale trees included) and /dev/urandom. With a PID
// namespace and a mount namespace the program also reads a /proc of its own; otherwise only its
// own /proc/self.
std::vector<std::filesystem::path> systemFolders();
// The temporary folders: /tmp, /var/folders and $TMPDIR's.
std::vector<std::filesystem::path> temporaryFolders();
// A confinement that writes only beneath `writable` and reads only there and in systemFolders().
Confinement confinedTo(std::vector<std::filesystem::path> writable);

// What this system offers for confinement. What needs no folder is probed once per process. The
// checks that need folders of their own (layers, views, the command id) work in a private folder
// made fresh inside a folder the caller names; each holds for the process once it found its
// facility working or refused by the kernel. One that a passing condition kept from deciding (no
// space, no inodes, a missing or read-only folder) is made again at the next need, and until it
// decides no confined program that needs its facility starts (the start fails with its error).
struct ConfinementSupport {
    // The Landlock ABI version; 0 when the kernel has none (or it is disabled).
    int landlockAbi = 0;
    // Whether a confined child gets a PID namespace of its own.
    bool pidNamespace = false;
    // Whether everything outside the writable folders is mounted read-only for a confined child,
    // with a PID namespace (when it gets one) and without one.
    bool readOnlyMounts = false;
    bool readOnlyMountsWithoutPidNamespace = false;
    // Whether a confined child (with a PID namespace when it gets one) can have a copy-on-write
    // layer (Confinement::layer) and a process limit (Confinement::processLimit).
    bool layers = false;
    bool layersWithoutPidNamespace = false;
    bool processLimit = false;
    // Whether a confined child's view can hide the session's folders (Confinement::isolateSession),
    // with a PID namespace (when it gets one) and without one.
    bool sessionView = false;
    bool sessionViewWithoutPidNamespace = false;
    // Whether Landlock keeps abstract UNIX sockets and signals within a confined child's processes.
    bool landlockScopes = false;
    // Whether the kernel can refuse a confined child's UNIX sockets by a system-call filter.
    bool socketFilter = false;
    // Run by root: whether a confined child with a view runs as the root of a user namespace of
    // its own whose root is an id no one else has, its writable folders idmapped to it, so that
    // the kernel refuses it whatever only root may read (where a folder's file system takes no
    // idmap, that child runs as root with the covers instead).
    bool commandIds = false;
};
// With the undecided checks made in `scratch`: a private folder of the caller's own (mode 0700) that
// no other user can fill, remove or close. The failure (the reason, as strerror gives it) of the
// first check that could not decide.
Expected<ConfinementSupport> confinementSupport(const std::filesystem::path& scratch);
// With the undecided checks made in the temporary folder; a facility whose check could not decide
// reads false.
ConfinementSupport confinementSupport();

// Run by root: whether a program started with this confinement runs under the command id (see
// ConfinementSupport::commandIds); false for everyone else.
bool runsUnderCommandId(const Confinement& confinement);

// Whether a confined child's layer (Confinement::layer) is laid in a user namespace of the
// keeper's own, where the overlay marks its folders by "user.overlay.*" extended attributes and
// heeds no other; otherwise it is laid with root's privilege and marks and heeds
// "trusted.overlay.*" only. A program may set "user.overlay.*" on its own folders in root's layer.
bool layerInUserNamespace(const Confinement& confinement);

// Runs `work` on a thread of its own with no more rights than a confined program had in its
// writable folders, reaching nothing else: the kernel (Landlock, where it has it) lets the thread
// read and change only what lies beneath the open folders `folders`, for as long as it lies there.
// A confined program has no capability, whoever started it: run by root, the thread is root
// without any capability either (no group but root's, nothing to gain at an exec), the owner of
// root's files and of no one else's, as the program was on its folders as they are (directly, or
// through idmapped folders that showed root's files as those of the id it ran under); elsewhere
// it has this process's ids. What `work` throws is thrown again here; std::system_error where the
// thread could not give up its rights (then nothing ran).
void runWithCommandRights(const std::vector<int>& folders, const std::function<void()>& work);

struct SpawnRequest {
    // argv[0] is the program: a path, or a bare name looked up in $PATH.
    std::vector<std::string> argv;
    // The child's working folder; the caller's own when absent.
    std::optional<std::filesystem::path> workingDirectory;
    // Standard input from the caller (true) or from /dev/null (false). A confined child always
    // reads /dev/null: the caller's may be the user's terminal.
    bool inheritStandardInput = false;
    // Standard error into a pipe of its own (true) or the caller's standard error (false).
    bool captureStandardError = false;
    // The wait ends the child's group after this long; no limit when absent.
    std::optional<std::chrono::milliseconds> timeout;
    // Between SIGTERM and SIGKILL.
    std::chrono::milliseconds killGrace{std::chrono::seconds(2)};
    // The child's environment ("NAME=value" entries); the caller's own when absent.
    std::optional<std::vector<std::string>> environment;
    // Run confined (see the file comment). Without Landlock the program runs without the file
    // rules; its descendants are still ended with it.
    std::optional<Confinement> confinement;
};

struct SpawnOutcome {
    enum class End {
        exited,     // status: the exit code
        signalled,  // status: the signal number
        timedOut,   // ended by the runner after the time-out; status 0
        stopped,    // ended by the runner after a stop request; status 0
    };
    End end = End::exited;
    int status = 0;
    std::string standardOutput;
    std::string standardError;  // empty unless captured
};

// Runs the program and waits for it as described above. A Failure (with the errno value) when it
// cannot be started: no program, a missing working folder, no pipes.
Expected<SpawnOutcome> spawnAndWait(const SpawnRequest& request, std::stop_token stop = {});

// Starts the program (standard input from /dev/null, the other streams inherited) and returns
// without waiting; a worker of its own (see WorkerRegistry) reaps it, until it ends or the
// application stops its workers. False when it cannot be started.
bool spawnDetached(const std::vector<std::string>& argv);

// True when `path` names a regular file (after symbolic links) that this process may execute.
bool isExecutableFile(const std::filesystem::path& path);

// The first of folder/name over the folders, in order, that is an executable file; empty folder
// entries are skipped.
std::optional<std::filesystem::path> findExecutableIn(const std::vector<std::string>& folders, const std::string& name);

// The non-empty entries of $PATH in order (none when it is unset).
std::vector<std::string> searchPathFolders();

}  // namespace corvanta::process
