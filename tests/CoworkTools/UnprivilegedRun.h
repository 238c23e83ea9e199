#pragma once

// Running this test binary once more as the unprivileged "nobody" user, for tests whose faults
// root would hide: root opens, lists and changes files whatever their modes say.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>

#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvanta::cowork::testing {

// Starts this test binary once more, with only the tests named by `filter` (a --gtest_filter
// value), and expects them to pass. `prepare` runs in the new process before the binary starts
// there: system calls only (this process may have other threads), false when it failed.
inline void expectTestsPassInNewProcess(const std::string& filter, const std::function<bool()>& prepare) {
    const std::string argument = "--gtest_filter=" + filter;
    // The child's output comes through a pipe: ctest marks a test whose output holds gtest's
    // skipped marker as skipped whatever its exit status, so the inner run's own skips (a test
    // this user cannot run) are renamed before they are shown.
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (dup2(output[1], STDOUT_FILENO) < 0 || dup2(output[1], STDERR_FILENO) < 0) _exit(125);
        // The executable itself, reached through /proc even when its folders are closed to the user.
        char* const argv[] = {const_cast<char*>("corvanta_coworktools_tests"), const_cast<char*>(argument.c_str()),
                              nullptr};
        if (chdir("/") != 0 || !prepare()) _exit(126);
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    close(output[1]);
    std::string shown;
    char buffer[4096];
    for (ssize_t count = 0; (count = read(output[0], buffer, sizeof buffer)) != 0;) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) break;
        shown.append(buffer, static_cast<std::size_t>(count));
    }
    close(output[0]);
    for (std::size_t at = 0; (at = shown.find("[  SKIPPED ]", at)) != std::string::npos;) {
        shown.replace(at, 12, "[ skipped  ]");
    }
    std::cout << shown << std::flush;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the tests failed in the new process (see the output above)";
}

// Starts this test binary as nobody with only the tests named by `filter` and expects them to
// pass. Only root can start it so.
inline void expectTestsPassAsNobody(const std::string& filter) {
    constexpr uid_t kNobody = 65534;
    expectTestsPassInNewProcess(filter, [] {
        return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
               setresuid(kNobody, kNobody, kNobody) == 0;
    });
}

// The errno the nobody user gets opening `path` for reading: 0 where it can, -1 where the check
// itself failed. Only root can ask (it starts a process as nobody for the look).
inline int readErrorOfNobody(const std::filesystem::path& path) {
    constexpr uid_t kNobody = 65534;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0) {
            _exit(255);
        }
        const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        _exit(descriptor >= 0 ? 0 : errno);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// Another user (nobody, started by root) who takes an exclusive lock on every one of the paths it
// can open and holds them until the object ends; their files and folders (made by root) are theirs.
class LocksOfNobody {
public:
    static constexpr uid_t kNobody = 65534;

    explicit LocksOfNobody(const std::vector<std::string>& paths) {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        holder_ = fork();
        if (holder_ == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                setresuid(kNobody, kNobody, kNobody) != 0) {
                _exit(1);
            }
            for (const std::string& path : paths) {
                const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) flock(fd, LOCK_EX);
            }
            close(ready[0]);
            close(ready[1]);
            pause();
            _exit(0);
        }
        close(ready[1]);
        // Their end closes once every lock they could take is taken.
        char byte = 0;
        while (read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        close(ready[0]);
    }
    ~LocksOfNobody() {
        if (holder_ <= 0) return;
        kill(holder_, SIGKILL);
        waitpid(holder_, nullptr, 0);
    }
    LocksOfNobody(const LocksOfNobody&) = delete;
    LocksOfNobody& operator=(const LocksOfNobody&) = delete;

    bool started() const { return holder_ > 0; }

    // Gives the tree at `path` (made by root) to nobody.
    static void giveTree(const std::filesystem::path& path) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            EXPECT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
        }
        EXPECT_EQ(lchown(path.c_str(), kNobody, kNobody), 0) << path;
    }

private:
    pid_t holder_ = -1;
};

}  // namespace corvanta::cowork::testing
