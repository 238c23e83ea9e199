#pragma once

// Child processes started with argument vectors (posix_spawn, never a shell string). One call
// starts the program in a process group of its own, reads its standard output (and, when asked,
// its standard error) while it runs, and waits for it. A time-out or a stop request ends the whole
// group: SIGTERM first, SIGKILL after a grace period; the pipes are then no longer read, so a
// grandchild that keeps them open cannot hold the caller up.

#include "Foundation/Expected.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvanta::process {

struct SpawnRequest {
    // argv[0] is the program: a path, or a bare name looked up in $PATH.
    std::vector<std::string> argv;
    // The child's working folder; the caller's own when absent.
    std::optional<std::filesystem::path> workingDirectory;
    // Standard input from the caller (true) or from /dev/null (false).
    bool inheritStandardInput = false;
    // Standard error into a pipe of its own (true) or the caller's standard error (false).
    bool captureStandardError = false;
    // The wait ends the child's group after this long; no limit when absent.
    std::optional<std::chrono::milliseconds> timeout;
    // Between SIGTERM and SIGKILL.
    std::chrono::milliseconds killGrace{std::chrono::seconds(2)};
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
// without waiting; a thread of its own reaps it. False when it cannot be started.
bool spawnDetached(const std::vector<std::string>& argv);

// True when `path` names a regular file (after symbolic links) that this process may execute.
bool isExecutableFile(const std::filesystem::path& path);

// The first of folder/name over the folders, in order, that is an executable file; empty folder
// entries are skipped.
std::optional<std::filesystem::path> findExecutableIn(const std::vector<std::string>& folders, const std::string& name);

// The non-empty entries of $PATH in order (none when it is unset).
std::vector<std::string> searchPathFolders();

}  // namespace corvanta::process
