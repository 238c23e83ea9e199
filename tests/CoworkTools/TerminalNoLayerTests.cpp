// A terminal command never runs outside its copy-on-write layer because a folder was full: where
// no private folder for the layer can be made (another user filled the temporary folder, and the
// workspace holds Corvanta's data folder, so that the layer cannot go there), the command does not
// run, the answer says why, and nothing in the workspace changes. The checks made once per process
// decide nothing while the folder is full: once there is room, the next command runs in its layer,
// and root's under an id of its own. Each run starts a new process, so that the full folder meets
// the process's first command; as root, once as root and once as an unprivileged user.

#include "Cowork/Tools/CommandRunner.h"
#include "Foundation/Subprocess.h"
#include "Foundation/WorkerRegistry.h"
#include "Storage/SettingsTestSupport.h"
#include "TerminalFixture.h"
#include "UnprivilegedRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvanta::cowork::testing {
namespace {

using corvanta::testing::ScopedEnvironmentVariable;

// Set only in the processes AFullTemporaryFolderStopsTheCommandUntilThereIsRoom starts: the full
// temporary folder, whose folder "filler" (anyone may remove its files) holds what fills it.
constexpr const char* kFullVariable = "CORVANTA_TEST_FULL_TMPDIR";

// Makes empty files in `folder` until the file system has no inode left; whether it got there.
bool fillInodes(const fs::path& folder) {
    for (int i = 0; i < 100000; ++i) {
        const std::string name = (folder / ("f" + std::to_string(i))).string();
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
        } else if (errno == ENOSPC) {
            return true;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// Removes what `folder` holds (the folder itself may be another user's, in a folder of everyone's).
void empty(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
}

// Whether a file named `name` with these bytes lies somewhere below `folder`.
bool holdsFileWith(const fs::path& folder, const std::string& name, const std::string& bytes) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == name && it->is_regular_file() && readAll(it->path()) == bytes) return true;
    }
    return false;
}

TEST(TerminalNoLayerTest, InNewProcessAFullTemporaryFolderStopsTheCommand) {
    const char* full = std::getenv(kFullVariable);
    if (full == nullptr) GTEST_SKIP() << "Runs only in the processes AFullTemporaryFolderStops… starts.";
    const fs::path filler = fs::path(full) / "filler";
    // A home chosen as the workspace: it holds Corvanta's data folder, and its agent folders.
    std::string pattern = "/var/tmp/corvanta-no-layer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path ws = pattern;
    const fs::path support = ws / ".local" / "share" / "Corvanta";
    fs::create_directories(support);
    fs::create_directories(ws / ".cowork");
    std::ofstream(ws / "precious.txt") << "precious\n";
    std::ofstream(ws / ".cowork" / "backup.txt") << "backup\n";
    std::ofstream(support / "settings.json") << "{}\n";
    CommandSetting setting;
    setting.folder = ws;
    setting.timeout = std::chrono::seconds(60);
    setting.applicationSupportFolder = support;
    setting.confinement = terminalConfinement(ws, support);
    const std::string line =
        "echo gone > precious.txt; echo RT12-DECOY > .cowork/backup.txt; echo data > .local/share/Corvanta/"
        "settings.json; echo ran";
    const std::string refusal = "Error: The command did not run: its copy-on-write layer could not be made (No space "
                                "left on device in " +
                                std::string(full) + ").";

    // Full at the start: the checks of this process meet it first.
    const auto untouched = snapshot(ws, {});
    const std::string first = runTerminalCommand(line, setting).text;
    EXPECT_TRUE(first.starts_with(refusal)) << first;
    EXPECT_EQ(snapshot(ws, {}), untouched) << "the command ran without its layer";

    // Room made: the next command runs in its layer, and what it replaced is kept.
    empty(filler);
    const std::string ran = runTerminalCommand(line, setting).text;
    EXPECT_TRUE(ran.starts_with("Exit 0.\n")) << ran;
    EXPECT_NE(("\n" + ran + "\n").find("\nran\n"), std::string::npos) << ran;
    EXPECT_EQ(readAll(ws / "precious.txt"), "gone\n");
    EXPECT_TRUE(holdsFileWith(ws / ".cowork_trash", "precious.txt", "precious\n")) << ran;
    EXPECT_EQ(readAll(ws / ".cowork" / "backup.txt"), "backup\n");
    EXPECT_EQ(readAll(support / "settings.json"), "{}\n");
    if (getuid() == 0) {
        ASSERT_TRUE(process::confinementSupport().commandIds) << "the command id was left off for good";
        // A file only root may read is refused it.
        EXPECT_EQ(runTerminalCommand("head -c 1 ../../../proc/slabinfo 2>&1 | grep -q denied && echo refused",
                                     setting)
                      .text,
                  "Exit 0.\nrefused");
    }

    // Full again while this Corvanta runs (once the earlier layers are gone): refused again, nothing
    // changes.
    ASSERT_TRUE(WorkerRegistry::shared().waitForAll(std::chrono::minutes(2)).empty());
    ASSERT_TRUE(fillInodes(filler));
    const auto kept = snapshot(ws, {});
    const std::string again = runTerminalCommand("echo again > precious.txt; echo ran", setting).text;
    EXPECT_TRUE(again.starts_with(refusal)) << again;
    EXPECT_EQ(snapshot(ws, {}), kept) << "the command ran without its layer";
    empty(filler);
    std::error_code error;
    fs::remove_all(ws, error);
}

// Where this system cannot lay a layer at all (as an unprivileged user without a PID namespace, no
// mount namespace can be made), the command changes the workspace itself, and its answer ends with a
// line that says so (the fixture's terminal() checks it and leaves it out); with a layer, no answer
// has that line.
TEST_F(TerminalConfinementTest, EveryAnswerSaysWhenTheSystemLaysNoLayer) {
    for (const bool subreaper : {false, true}) {
        EXPECT_EQ(terminal("echo made > made.txt; echo ran", subreaper), "Exit 0.\nran") << mode(subreaper);
        EXPECT_EQ(readAll(ws / "made.txt"), "made\n") << mode(subreaper);
        fs::remove(ws / "made.txt");
    }
}

// As root: a small file system in memory as the temporary folder, its inodes filled by another user
// (nobody for root's run, root for nobody's) before each process starts.
TEST(TerminalNoLayerRoot, AFullTemporaryFolderStopsTheCommandUntilThereIsRoom) {
    if (getuid() != 0) GTEST_SKIP() << "Mounting a small temporary folder takes root.";
    std::string pattern = "/var/tmp/corvanta-full-tmp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path full = pattern;
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "mode=1777,nr_inodes=256,size=4m") != 0) {
        fs::remove(full);
        GTEST_SKIP() << "No file system in memory can be mounted: " << std::strerror(errno);
    }
    const fs::path filler = full / "filler";
    const ScopedEnvironmentVariable temporary("TMPDIR", full.string());
    const ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironmentVariable marker(kFullVariable, full.string());
    ASSERT_TRUE(fs::create_directory(filler));
    fs::permissions(filler, fs::perms::all);
    for (const bool unprivileged : {false, true}) {
        SCOPED_TRACE(unprivileged ? "as nobody" : "as root");
        if (unprivileged) {
            ASSERT_TRUE(fillInodes(filler));
        } else {
            const pid_t other = fork();
            ASSERT_GE(other, 0);
            if (other == 0) {
                constexpr uid_t kNobody = 65534;
                const bool became = setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
                                    setresuid(kNobody, kNobody, kNobody) == 0;
                _exit(became && fillInodes(filler) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(other, &status, 0), other);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nobody could not fill the folder";
        }
        const std::string filter = "TerminalNoLayerTest.InNewProcessAFullTemporaryFolderStopsTheCommand";
        if (unprivileged) {
            expectTestsPassAsNobody(filter);
        } else {
            expectTestsPassInNewProcess(filter, [] { return true; });
        }
        empty(filler);
    }
    umount2(full.c_str(), MNT_DETACH);
    fs::remove(full);
}

}  // namespace
}  // namespace corvanta::cowork::testing
