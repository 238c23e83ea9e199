#include "Foundation/Subprocess.h"

#include "Foundation/CommandIds.h"
#include "Foundation/ConfinedSpawn.h"
#include "Foundation/ConfinedView.h"
#include "Foundation/FileDescriptor.h"
#include "Foundation/LayerDeputy.h"
#include "Foundation/Log.h"
#include "Foundation/SystemCalls.h"
#include "Foundation/WorkerRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvanta::process {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollInterval{50};

Failure systemFailure(int errorNumber) { return Failure{std::strerror(errorNumber), errorNumber}; }

// A pipe whose read end stays in the caller (non-blocking) and whose write end goes to the child.
class Pipe {
public:
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        closeRead();
        closeWrite();
    }

    bool open() {
        if (pipe2(fds_, O_CLOEXEC) != 0) return false;
        fcntl(fds_[0], F_SETFL, fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
        return true;
    }
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    void closeRead() { closeFd(fds_[0]); }
    void closeWrite() { closeFd(fds_[1]); }

    // Reads what is there now; false once the pipe is at its end (or broken).
    bool drain(std::string& into) {
        char buffer[65536];
        while (fds_[0] >= 0) {
            const ssize_t count = read(fds_[0], buffer, sizeof buffer);
            if (count > 0) {
                into.append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            closeRead();
        }
        return false;
    }

private:
    static void closeFd(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

class SpawnActions {
public:
    SpawnActions() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~SpawnActions() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

std::vector<char*> argumentPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Ends the child's group: SIGTERM, then SIGKILL once the grace period is over or at once when the
// leader is gone and the rest of the group with it. Reaps the leader.
void endGroup(pid_t pid, std::chrono::milliseconds grace, bool& reaped) {
    killpg(pid, SIGTERM);
    const auto giveUp = Clock::now() + grace;
    int status = 0;
    while (Clock::now() < giveUp) {
        if (!reaped && waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        if (reaped && killpg(pid, 0) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    killpg(pid, SIGKILL);
    if (!reaped) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
    }
}

// Ends a keeper's program: SIGTERM to the group (the keeper ignores it), and once the grace period
// is over SIGUSR1 to the keeper, which then kills every descendant at once. Reaps the keeper.
void endKeeper(pid_t keeper, std::chrono::milliseconds grace, bool& reaped) {
    killpg(keeper, SIGTERM);
    int status = 0;
    const auto waitUntil = [&](Clock::time_point until) {
        while (!reaped && Clock::now() < until) {
            if (waitpid(keeper, &status, WNOHANG) == keeper) reaped = true;
            if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    waitUntil(Clock::now() + grace);
    if (reaped) return;
    kill(keeper, SIGUSR1);
    waitUntil(Clock::now() + std::chrono::seconds(2));
    if (reaped) return;
    killpg(keeper, SIGKILL);
    kill(keeper, SIGKILL);
    while (waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
}

detail::NamespaceKind namespaceKind() {
    static const detail::NamespaceKind kind = detail::probeNamespace(true);
    return kind;
}

// What a probe found for a keeper of this kind: probed once for the kind in use and once for none.
template <bool (*probe)(detail::NamespaceKind)>
bool probedFor(detail::NamespaceKind kind) {
    static const bool withNamespace = probe(namespaceKind());
    static const bool without =
        namespaceKind() == detail::NamespaceKind::none ? withNamespace : probe(detail::NamespaceKind::none);
    return kind == detail::NamespaceKind::none ? without : withNamespace;
}

// Whether a keeper of this kind mounts the tree read-only.
bool readOnlyMounts(detail::NamespaceKind kind) { return probedFor<detail::probeReadOnlyMounts>(kind); }

// A check that needs folders of its own (detail::FolderCheck): decided for the process once it found
// the facility working or refused by the kernel; while a passing condition kept it from deciding
// (no space, no inodes, a missing folder), it is made again at every need, and nothing that needs
// it starts.
class FolderCheckState {
public:
    // Whether the facility works, checked in a private folder made inside `scratch` while
    // undecided; the failure of the step that kept it from deciding otherwise.
    Expected<bool> get(const std::function<detail::FolderCheck(const std::filesystem::path&)>& check,
                       const std::filesystem::path& scratch) {
        const std::lock_guard lock(mutex_);
        if (decided_) return *decided_;
        const detail::FolderCheck found = check(scratch);
        if (found.outcome == detail::FolderCheck::Outcome::undecided) return systemFailure(found.error);
        decided_ = found.outcome == detail::FolderCheck::Outcome::works;
        return *decided_;
    }

private:
    std::mutex mutex_;
    std::optional<bool> decided_;
};

struct FolderChecks {
    // For a keeper of the kind in use, and for one without namespaces.
    FolderCheckState layers[2];
    FolderCheckState views[2];
    FolderCheckState commandIds;
};

FolderChecks& folderChecks() {
    static auto* const checks = new FolderChecks();
    return *checks;
}

std::size_t slotOf(detail::NamespaceKind kind) { return kind == detail::NamespaceKind::none ? 1 : 0; }

// Where the checks make their folders unless the caller gives a private folder of its own.
std::filesystem::path temporaryScratch() {
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path() : temporary;
}

// Whether a keeper of this kind can lay a copy-on-write overlay.
Expected<bool> layers(detail::NamespaceKind kind, const std::filesystem::path& scratch = temporaryScratch()) {
    return folderChecks().layers[slotOf(kind)].get(
        [kind](const std::filesystem::path& folder) { return detail::probeLayers(kind, folder); }, scratch);
}

bool processLimit(detail::NamespaceKind kind) {
    static const bool supported = detail::probeProcessLimit(namespaceKind());
    return kind != detail::NamespaceKind::none && supported;
}

// Whether a keeper of this kind can hide the session's folders.
Expected<bool> sessionView(detail::NamespaceKind kind, const std::filesystem::path& scratch = temporaryScratch()) {
    return folderChecks().views[slotOf(kind)].get(
        [kind](const std::filesystem::path& folder) { return detail::probeSessionView(kind, folder); }, scratch);
}

// Run by root: whether the command id's namespaces were made and a program runs under the id
// (CommandIds.h).
Expected<bool> commandIdsAvailable(const std::filesystem::path& scratch = temporaryScratch()) {
    if (::geteuid() != 0) return false;
    const detail::CommandIdNamespaces& namespaces = detail::commandIdNamespaces();
    if (namespaces.mounts < 0 || namespaces.program < 0) return false;
    return folderChecks().commandIds.get(
        [&namespaces](const std::filesystem::path& folder) {
            return detail::probeCommandIds(namespaces.mounts, namespaces.program, folder);
        },
        scratch);
}

bool socketFilter() {
    static const bool supported = detail::probeSocketFilter();
    return supported;
}

// Whether a command of root's with a view runs under the command id (CommandIds.h): every folder
// it may write is idmapped, the layer's upper and work folders through the folder holding both.
// A failure where a check it needs could not decide.
Expected<bool> underCommandId(const Confinement& confinement, detail::NamespaceKind kind) {
    if (::geteuid() != 0 || kind == detail::NamespaceKind::userAndPid || !confinement.isolateSession ||
        !confinement.readableFolders) {
        return false;
    }
    const Expected<bool> shown = sessionView(kind);
    if (!shown || !*shown) return shown;
    const Expected<bool> available = commandIdsAvailable();
    if (!available || !*available) return available;
    std::vector<std::filesystem::path> writable = confinement.writableFolders;
    if (confinement.temporaryFolder) writable.push_back(*confinement.temporaryFolder);
    if (confinement.layer) {
        const std::filesystem::path holder = confinement.layer->upper.parent_path();
        if (confinement.layer->work.parent_path() != holder) return false;
        writable.push_back(confinement.layer->folder);
        writable.push_back(holder);
    }
    return detail::commandIdsServe(writable);
}

// The kernel's least process-number limit for a PID namespace.
constexpr int kLeastProcessLimit = 301;

// The writable folders as the keeper mounts them: canonical, existing, and none beneath another
// (that one's mount covers it). Nothing when one of them is the root itself (nothing to protect)
// or when there are more than a keeper takes (then Landlock alone confines the program).
std::optional<std::vector<std::string>> writableMounts(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> mounts;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
        if (error) continue;
        if (canonical == canonical.root_path()) return std::nullopt;
        mounts.push_back(canonical.string());
    }
    std::vector<std::string> outermost = detail::outermostFolders(std::move(mounts));
    if (outermost.size() > static_cast<std::size_t>(detail::kMaxWritableMounts)) return std::nullopt;
    return outermost;
}

// Where a bare program name is found, as posix_spawnp would.
std::optional<std::string> programPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const std::optional<std::filesystem::path> found = findExecutableIn(searchPathFolders(), program);
    if (!found) return std::nullopt;
    return found->string();
}

// A started child: the process to wait for, and whether it is a keeper (which reports the
// program's end on its status pipe).
struct Started {
    pid_t pid = 0;
    bool keeper = false;
    // The paths of the keeper's view entries, to name the one whose making failed.
    std::vector<std::string> viewPaths;
    // The layer's deputy, which answers until the command has ended (it goes with the last copy).
    std::shared_ptr<detail::LayerDeputy> deputy;
};

Expected<Started> startConfined(const SpawnRequest& request, Pipe& output, Pipe& error, Pipe& status) {
    const std::optional<std::string> program = programPath(request.argv.front());
    if (!program) return systemFailure(ENOENT);
    if (!status.open()) return systemFailure(errno);
    const Confinement& confinement = *request.confinement;
    const detail::NamespaceKind kind = confinement.usePidNamespace ? namespaceKind() : detail::NamespaceKind::none;
    // A check that could not decide (its folder could not be made) starts nothing that needs it.
    if (confinement.layer) {
        const Expected<bool> laid = layers(kind);
        if (!laid) return laid.error();
        if (!*laid) return systemFailure(ENOTSUP);
        if (confinement.layer->upperDescriptor < 0 || confinement.layer->workDescriptor < 0) {
            return systemFailure(EBADF);
        }
    }
    bool viewed = false;
    if (confinement.isolateSession && confinement.readableFolders) {
        const Expected<bool> shown = sessionView(kind);
        if (!shown) return shown.error();
        viewed = *shown;
    }
    const Expected<bool> underId = underCommandId(confinement, kind);
    if (!underId) return underId.error();
    const bool commandIds = *underId;
    detail::RulesetRights rights;
    std::optional<detail::ViewPlan> view;
    if (viewed) {
        view = detail::viewPlan(confinement, !commandIds);
        // More entries than a keeper takes: not started, rather than without the covers over what
        // only root may read.
        if (!view) return systemFailure(E2BIG);
    }
    // What the view shows beyond the readable folders (the file /etc/resolv.conf leads to) may be
    // read too.
    std::optional<Confinement> widened;
    if (view && !view->alsoReadable.empty()) {
        widened = confinement;
        widened->readableFolders->insert(widened->readableFolders->end(), view->alsoReadable.begin(),
                                         view->alsoReadable.end());
    }
    const int ruleset = detail::makeRuleset(widened ? *widened : confinement, rights);
    if (ruleset == -2) return systemFailure(EPERM);
    // Standard input is never the caller's: from a terminal that would be the user's terminal.
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        const int openError = errno;
        if (ruleset >= 0) close(ruleset);
        return systemFailure(openError);
    }
    detail::KeeperPlan plan = detail::namespacePlan(kind);
    std::vector<char*> pointers = argumentPointers(request.argv);
    plan.program = program->c_str();
    plan.argv = pointers.data();
    std::vector<char*> environmentPointers;
    if (request.environment) environmentPointers = argumentPointers(*request.environment);
    plan.environment = request.environment ? environmentPointers.data() : environ;
    // Canonical: a view shows the folders only at their canonical places.
    std::string workingDirectory;
    if (request.workingDirectory) {
        std::error_code error;
        workingDirectory = std::filesystem::canonical(*request.workingDirectory, error).string();
        if (error) workingDirectory = request.workingDirectory->string();
        plan.workingDirectory = workingDirectory.c_str();
    }
    plan.standardInputFd = input;
    plan.standardOutputFd = output.writeEnd();
    plan.standardErrorFd = request.captureStandardError ? error.writeEnd() : -1;
    plan.statusFd = status.writeEnd();
    plan.rulesetFd = ruleset;
    plan.procRights = ruleset >= 0 ? rights.read : 0;
    std::vector<const char*> layerReadOnly;
    std::vector<const char*> layerWritable;
    if (confinement.layer) {
        plan.layerFolder = confinement.layer->folder.c_str();
        plan.layerUpper = confinement.layer->upper.c_str();
        plan.layerWork = confinement.layer->work.c_str();
        plan.layerRights = rights.write | rights.read;
        plan.layerUpperFd = confinement.layer->upperDescriptor;
        plan.layerWorkFd = confinement.layer->workDescriptor;
        for (const std::string& place : confinement.layer->readOnly) layerReadOnly.push_back(place.c_str());
        layerReadOnly.push_back(nullptr);
        plan.layerReadOnly = layerReadOnly.data();
        for (const std::string& place : confinement.layer->writableInside) layerWritable.push_back(place.c_str());
        layerWritable.push_back(nullptr);
        plan.layerWritableInside = layerWritable.data();
        if (confinement.layer->identity) {
            plan.layerIdentity = true;
            plan.layerDevice = confinement.layer->identity->device;
            plan.layerInode = confinement.layer->identity->inode;
        }
    }
    if (confinement.processLimit > 0 && processLimit(kind)) {
        std::snprintf(plan.pidMax, sizeof plan.pidMax, "%d", std::max(confinement.processLimit, kLeastProcessLimit));
    }
    detail::FilterRules filterRules;
    // Without an IPC namespace the System V objects of the user's other programs are reachable.
    filterRules.refuseSystemVIpc = kind == detail::NamespaceKind::none;
    if (confinement.isolateSession) {
        if (view) {
            plan.view = view->entries.data();
            plan.viewCount = static_cast<int>(view->entries.size());
            plan.privateRights = rights.write | rights.read;
            plan.terminalRights = rights.write | rights.read | rights.deviceIoctl;
        }
        // Abstract sockets need Landlock's scopes, named ones a whole view (or Landlock's own right).
        const bool namedKept = view && (view->whole || (ruleset >= 0 && rights.resolvesUnixSockets));
        const bool scoped = ruleset >= 0 && rights.scoped;
        filterRules.refuseUnixSockets = !namedKept || !scoped;
    }
    std::vector<sock_filter> filter;
    if (socketFilter()) {
        filter = detail::systemCallFilter(filterRules);
        plan.filter = filter.data();
        plan.filterLength = static_cast<unsigned short>(filter.size());
    }
    // A view is read-only but for its writable folders already.
    const std::optional<std::vector<std::string>> mounts =
        !view && readOnlyMounts(kind) ? writableMounts(confinement.writableFolders) : std::nullopt;
    std::vector<const char*> mountPointers;
    if (mounts) {
        for (const std::string& mount : *mounts) mountPointers.push_back(mount.c_str());
        mountPointers.push_back(nullptr);
        plan.writableMounts = mountPointers.data();
    }
    // A layer the keeper mounts without redirects (in a user namespace) cannot rename the folders
    // that were there before, and no layer copies up a hard-linked file as the same inode: the
    // program hands those calls to a deputy of the caller's, confined as the command is.
    std::shared_ptr<detail::LayerDeputy> deputy;
    std::vector<sock_filter> deputyFilter;
    std::vector<sock_filter> deputyLinkFilter;
    int programChannel = -1;
    if (confinement.layer) {
        int pair[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0) {
            // The deputy works under the command's own Landlock rules and filter.
            const int deputyRuleset = ruleset >= 0 ? ::fcntl(ruleset, F_DUPFD_CLOEXEC, 0) : -1;
            const int deputyUpper = ::fcntl(confinement.layer->upperDescriptor, F_DUPFD_CLOEXEC, 0);
            try {
                if ((ruleset >= 0 && deputyRuleset < 0) || deputyUpper < 0) {
                    throw std::system_error(errno, std::generic_category());
                }
                deputy = std::make_shared<detail::LayerDeputy>(pair[0], plan.layerFolder, deputyUpper, deputyRuleset,
                                                               filter, commandIds,
                                                               kind == detail::NamespaceKind::userAndPid);
                programChannel = pair[1];
            } catch (const std::system_error&) {
                close(pair[0]);
                close(pair[1]);
                if (deputyRuleset >= 0) close(deputyRuleset);
                if (deputyUpper >= 0) close(deputyUpper);
            }
        }
        if (programChannel >= 0) {
            deputyFilter = detail::deputyFilter(true);
            deputyLinkFilter = detail::deputyFilter(false);
            plan.deputyFd = programChannel;
            plan.deputyFilter = deputyFilter.data();
            plan.deputyFilterLength = static_cast<unsigned short>(deputyFilter.size());
            plan.deputyLinkFilter = deputyLinkFilter.data();
            plan.deputyLinkFilterLength = static_cast<unsigned short>(deputyLinkFilter.size());
        }
    }
    if (commandIds) {
        plan.commandMountsFd = detail::commandIdNamespaces().mounts;
        plan.commandProgramFd = detail::commandIdNamespaces().program;
    }
    const pid_t pid = detail::startKeeper(plan);
    const int startError = errno;
    close(input);
    if (ruleset >= 0) close(ruleset);
    if (programChannel >= 0) close(programChannel);
    status.closeWrite();
    if (pid < 0) return systemFailure(startError);
    // The keeper makes a session, and so a process group, of its own.
    Started started{pid, true, {}, std::move(deputy)};
    if (view) {
        for (const detail::KeeperPlan::ViewEntry& entry : view->entries) started.viewPaths.emplace_back(entry.path);
    }
    return started;
}

Expected<Started> startSpawned(const SpawnRequest& request, Pipe& output, Pipe& error) {
    SpawnActions spawn;
    if (!request.inheritStandardInput) {
        posix_spawn_file_actions_addopen(&spawn.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&spawn.actions_, output.writeEnd(), STDOUT_FILENO);
    if (request.captureStandardError) {
        posix_spawn_file_actions_adddup2(&spawn.actions_, error.writeEnd(), STDERR_FILENO);
    }
    if (request.workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&spawn.actions_, request.workingDirectory->c_str());
    }
    posix_spawnattr_setflags(&spawn.attributes_, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&spawn.attributes_, 0);

    std::vector<char*> pointers = argumentPointers(request.argv);
    std::vector<char*> environmentPointers;
    if (request.environment) environmentPointers = argumentPointers(*request.environment);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, request.argv.front().c_str(), &spawn.actions_, &spawn.attributes_,
                                     pointers.data(), request.environment ? environmentPointers.data() : environ);
    if (spawned != 0) return systemFailure(spawned);
    return Started{pid, false, {}, nullptr};
}

// What the keeper reported: the program's wait status, or the errno of its failed start.
struct KeeperReport {
    std::optional<int> waitStatus;
    std::optional<int> launchError;
    detail::LaunchStep step = detail::LaunchStep::none;
    int viewEntry = -1;
};

// A failed start: the system's words for the error, after the step that failed (and the view
// entry it was making), as in "mounting the workspace layer: No such file or directory".
Failure launchFailure(const KeeperReport& report, const std::vector<std::string>& viewPaths) {
    Failure failure = systemFailure(*report.launchError);
    const char* const step = detail::launchStepName(report.step);
    if (step == nullptr) return failure;
    std::string prefix = step;
    if (report.viewEntry >= 0 && static_cast<std::size_t>(report.viewEntry) < viewPaths.size()) {
        prefix += " (" + viewPaths[static_cast<std::size_t>(report.viewEntry)] + ")";
    }
    failure.message = prefix + ": " + failure.message;
    return failure;
}

KeeperReport readKeeperReport(Pipe& status) {
    std::string bytes;
    status.drain(bytes);
    KeeperReport report;
    for (std::size_t at = 0; at + sizeof(detail::KeeperMessage) <= bytes.size(); at += sizeof(detail::KeeperMessage)) {
        detail::KeeperMessage message{};
        std::memcpy(&message, bytes.data() + at, sizeof message);
        if (message.kind == detail::kLaunchFailed) {
            report.launchError = message.value;
            report.step = message.step;
            report.viewEntry = message.viewEntry;
        }
        if (message.kind == detail::kProgramEnded) report.waitStatus = message.value;
    }
    return report;
}

}  // namespace

bool runsUnderCommandId(const Confinement& confinement) {
    return underCommandId(confinement, confinement.usePidNamespace ? namespaceKind() : detail::NamespaceKind::none)
        .valueOr(false);
}

bool layerInUserNamespace(const Confinement& confinement) {
    return confinement.usePidNamespace && namespaceKind() == detail::NamespaceKind::userAndPid;
}

void runWithCommandRights(const std::vector<int>& folders, const std::function<void()>& work) {
    const bool rootless = ::geteuid() == 0;
    const FileDescriptor ruleset(detail::makeFolderRuleset(folders));
    if (ruleset.get() == -2) throw std::system_error(errno, std::generic_category(), "confining to the folders");
    const char* failedStep = nullptr;
    int stepError = 0;
    std::exception_ptr failure;
    std::thread([&] {
        // Read once now: the time zone file lies outside the folders.
        ::tzset();
        if (rootless && !detail::shedRootsPowers()) {
            failedStep = "shedding root's capabilities";
        } else if (ruleset && (syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                               syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0)) {
            failedStep = "confining to the folders";
        }
        if (failedStep != nullptr) {
            stepError = errno;
            return;
        }
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    if (failedStep != nullptr) throw std::system_error(stepError, std::generic_category(), failedStep);
    if (failure) std::rethrow_exception(failure);
}

namespace {

// What this system offers, the checks that need folders of their own made in `scratch` where they
// have not decided yet. The first failure of a check that could not decide goes to `failure`; that
// check's facility reads false.
ConfinementSupport supportIn(const std::filesystem::path& scratch, std::optional<Failure>& failure) {
    static const ConfinementSupport fixed = [] {
        ConfinementSupport probed;
        probed.landlockAbi = detail::probeLandlock();
        probed.pidNamespace = namespaceKind() != detail::NamespaceKind::none;
        probed.readOnlyMounts = readOnlyMounts(namespaceKind());
        probed.readOnlyMountsWithoutPidNamespace = readOnlyMounts(detail::NamespaceKind::none);
        probed.processLimit = processLimit(namespaceKind());
        probed.landlockScopes = probed.landlockAbi >= 6;
        probed.socketFilter = socketFilter();
        return probed;
    }();
    ConfinementSupport support = fixed;
    const auto take = [&failure](const Expected<bool>& found, bool& into) {
        if (found) {
            into = *found;
        } else if (!failure) {
            failure = found.error();
        }
    };
    take(layers(namespaceKind(), scratch), support.layers);
    take(layers(detail::NamespaceKind::none, scratch), support.layersWithoutPidNamespace);
    take(sessionView(namespaceKind(), scratch), support.sessionView);
    take(sessionView(detail::NamespaceKind::none, scratch), support.sessionViewWithoutPidNamespace);
    if (support.sessionView) take(commandIdsAvailable(scratch), support.commandIds);
    return support;
}

}  // namespace

Expected<ConfinementSupport> confinementSupport(const std::filesystem::path& scratch) {
    std::optional<Failure> failure;
    ConfinementSupport support = supportIn(scratch, failure);
    if (failure) return *failure;
    return support;
}

ConfinementSupport confinementSupport() {
    std::optional<Failure> ignored;
    return supportIn(temporaryScratch(), ignored);
}

std::vector<std::filesystem::path> systemFolders() {
    return {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc", "/opt",
            // TeX's generated formats and the font cache.
            "/var/lib/texmf", "/var/cache/fontconfig",
            // The package databases (dpkg -s, rpm -q) and the processors' layout (lscpu, nproc).
            "/var/lib/dpkg", "/var/lib/rpm", "/sys/devices/system/cpu", "/dev/urandom", "/dev/random",
            // The package lists, public metadata (apt-cache policy, apt-cache show).
            "/var/lib/apt/lists"};
}

std::vector<std::filesystem::path> temporaryFolders() {
    std::vector<std::filesystem::path> folders = {"/tmp", "/var/folders"};
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (!error && !temporary.empty() && std::find(folders.begin(), folders.end(), temporary) == folders.end()) {
        folders.push_back(temporary);
    }
    return folders;
}

Confinement confinedTo(std::vector<std::filesystem::path> writable) {
    Confinement confinement;
    confinement.writableFolders = std::move(writable);
    confinement.readableFolders = systemFolders();
    return confinement;
}

bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return false;
    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> pointers = argumentPointers(argv);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv.front().c_str(), &spawn.actions_, &spawn.attributes_, pointers.data(), environ) != 0) {
        return false;
    }
    // The reaper waits on a descriptor of the process where the kernel has one, and stops waiting
    // when the application quits (the process is then reaped by whoever inherits it).
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    try {
        WorkerRegistry::shared().start("reaper of " + argv.front(), {}, [pid, handle](std::stop_token stop) {
            int status = 0;
            while (!stop.stop_requested()) {
                const pid_t ended = waitpid(pid, &status, WNOHANG);
                if (ended == pid || (ended < 0 && errno != EINTR)) break;
                pollfd ready{handle, POLLIN, 0};
                poll(&ready, handle >= 0 ? 1 : 0, static_cast<int>(kPollInterval.count()));
            }
            if (handle >= 0) ::close(handle);
        });
    } catch (const std::system_error&) {
        if (handle >= 0) ::close(handle);
    }
    return true;
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> findExecutableIn(const std::vector<std::string>& folders,
                                                      const std::string& name) {
    if (name.empty()) return std::nullopt;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> searchPathFolders() {
    std::vector<std::string> folders;
    const char* path = std::getenv("PATH");
    if (path == nullptr) return folders;
    std::string_view rest(path);
    while (true) {
        const std::size_t colon = rest.find(':');
        if (colon > 0 && !rest.empty()) folders.emplace_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) return folders;
        rest.remove_prefix(colon + 1);
    }
}

Expected<SpawnOutcome> spawnAndWait(const SpawnRequest& request, std::stop_token stop) {
    if (request.argv.empty() || request.argv.front().empty()) return systemFailure(ENOENT);
    Pipe output;
    Pipe error;
    if (!output.open() || (request.captureStandardError && !error.open())) return systemFailure(errno);

    Pipe keeperStatus;
    const Expected<Started> started = request.confinement ? startConfined(request, output, error, keeperStatus)
                                                          : startSpawned(request, output, error);
    output.closeWrite();
    error.closeWrite();
    if (!started) return started.error();
    const pid_t pid = started->pid;

    SpawnOutcome outcome;
    const std::optional<Clock::time_point> deadline =
        request.timeout ? std::optional(Clock::now() + *request.timeout) : std::nullopt;
    bool outputOpen = true;
    bool errorOpen = request.captureStandardError;
    bool reaped = false;
    int status = 0;
    while (true) {
        outputOpen = outputOpen && output.drain(outcome.standardOutput);
        errorOpen = errorOpen && error.drain(outcome.standardError);
        if (!reaped && waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        // The leader has ended and the pipes hold nothing more that it wrote: done, even when a
        // grandchild still keeps a pipe open.
        if (reaped) {
            if (outputOpen) output.drain(outcome.standardOutput);
            if (errorOpen) error.drain(outcome.standardError);
            break;
        }
        const bool timedOut = deadline && Clock::now() >= *deadline;
        if (timedOut || stop.stop_requested()) {
            output.closeRead();
            error.closeRead();
            if (started->keeper) {
                endKeeper(pid, request.killGrace, reaped);
            } else {
                endGroup(pid, request.killGrace, reaped);
            }
            return SpawnOutcome{timedOut ? SpawnOutcome::End::timedOut : SpawnOutcome::End::stopped, 0, {}, {}};
        }
        pollfd fds[2] = {{output.readEnd(), POLLIN, 0}, {error.readEnd(), POLLIN, 0}};
        poll(fds, 2, static_cast<int>(kPollInterval.count()));
    }
    if (started->keeper) {
        const KeeperReport report = readKeeperReport(keeperStatus);
        if (report.launchError) return launchFailure(report, started->viewPaths);
        // Without a report the keeper itself was killed, and the program with it.
        status = report.waitStatus.value_or(status);
    }
    if (WIFSIGNALED(status)) {
        outcome.end = SpawnOutcome::End::signalled;
        outcome.status = WTERMSIG(status);
    } else {
        outcome.status = WEXITSTATUS(status);
    }
    return outcome;
}

}  // namespace corvanta::process
