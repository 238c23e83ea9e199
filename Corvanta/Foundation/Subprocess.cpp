#include "Foundation/Subprocess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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

}  // namespace

bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return false;
    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> pointers = argumentPointers(argv);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv.front().c_str(), &spawn.actions_, &spawn.attributes_, pointers.data(), environ) != 0) {
        return false;
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> findExecutableIn(const std::vector<std::string>& folders, const std::string& name) {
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
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, request.argv.front().c_str(), &spawn.actions_, &spawn.attributes_, pointers.data(), environ);
    output.closeWrite();
    error.closeWrite();
    if (spawned != 0) return systemFailure(spawned);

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
            endGroup(pid, request.killGrace, reaped);
            return SpawnOutcome{timedOut ? SpawnOutcome::End::timedOut : SpawnOutcome::End::stopped, 0, {}, {}};
        }
        pollfd fds[2] = {{output.readEnd(), POLLIN, 0}, {error.readEnd(), POLLIN, 0}};
        poll(fds, 2, static_cast<int>(kPollInterval.count()));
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
