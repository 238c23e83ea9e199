#pragma once

// Running this test binary once more as the unprivileged "nobody" user, for tests whose faults
// root would hide: root opens, lists and changes files whatever their modes say.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvanta::cowork::testing {

// Starts this test binary as nobody with only the tests named by `filter` (a --gtest_filter
// value) and expects them to pass. Only root can start it so.
inline void expectTestsPassAsNobody(const std::string& filter) {
    constexpr uid_t kNobody = 65534;
    const std::string argument = "--gtest_filter=" + filter;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The executable itself, reached through /proc even when its folders are closed to the user.
        char* const argv[] = {const_cast<char*>("corvanta_coworktools_tests"), const_cast<char*>(argument.c_str()),
                              nullptr};
        if (chdir("/") != 0 || setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0) {
            _exit(126);
        }
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the tests failed as the unprivileged user (see the output above)";
}

}  // namespace corvanta::cowork::testing
