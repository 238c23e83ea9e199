// What one terminal command leaves behind harms neither the application nor the commands after it:
// a huge file in its home is not read into memory, a home or temporary folder whose mode it changed
// gets its mode back, its temporary folder on disk stays within a bound, the file systems in
// memory bound their files and the pseudo-terminals bound their number, and the emptying at a
// start removes whatever tree was left, as it removes the layers a killed Corvanta left. Each runs in both modes (a PID namespace, and the subreaper
// fallback) with a line that proves the command ran; as root they run a second time as an
// unprivileged user (TerminalLeftoversUnprivileged).

#include "Cowork/Tools/CommandRunner.h"
#include "Cowork/Tools/TerminalHome.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Foundation/CommandIds.h"
#include "Foundation/Log.h"
#include "Foundation/WorkerRegistry.h"
#include "Storage/SettingsTestSupport.h"
#include "TerminalFixture.h"
#include "UnprivilegedRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvanta::cowork::testing {
namespace {

using corvanta::testing::ScopedEnvironmentVariable;

// The resident memory of this process, in bytes (VmRSS).
std::uintmax_t residentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The names in the folder, sorted, but the mount points of the fixture's base (kCountTemporary).
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with("corvanta-confine-")) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Counts what /tmp holds but the folders the view mounts the fixture's own in (the fixture's base
// may lie in /var/tmp, which is the same folder).
constexpr const char* kCountTemporary = "ls -A /tmp | grep -v '^corvanta-confine-' | wc -l";

// Waits for the workers that remove what was moved aside (a hang guard only).
void waitForRemovals() { EXPECT_TRUE(WorkerRegistry::shared().waitForAll(std::chrono::minutes(2)).empty()); }

class TerminalLeftoversTest : public TerminalOwnRootTest {
protected:
    void SetUp() override {
        TerminalOwnRootTest::SetUp();
        if (IsSkipped()) return;
        // The user's own home, outside every folder a command may write to, with a git identity.
        userHome = base / "user";
        fs::create_directories(userHome);
        std::ofstream(userHome / ".gitconfig") << "[user]\n\tname = Ada Lovelace\n\temail = ada@example.com\n";
        before = snapshot(base, {run, layers, homes});
    }

    // The line as the terminal runs it (through a script: the filter refuses absolute paths outside
    // the workspace on its line), with the temporary folder's bound given.
    std::string command(const std::string& line, bool subreaper,
                        const TemporaryFolderBound& bound = kTemporaryFolderBound) const {
        CommandSetting setting;
        setting.folder = ws;
        setting.timeout = std::chrono::seconds(120);
        setting.killGrace = std::chrono::milliseconds(300);
        setting.applicationSupportFolder = support;
        setting.confinement = terminalConfinement(ws, support);
        setting.confinement->usePidNamespace = !subreaper;
        setting.temporaryBound = bound;
        std::ofstream(ws / "line.sh", std::ios::trunc) << line << "\n";
        return runTerminalCommand("bash line.sh", setting).text;
    }

    fs::path userHome;
};

// ---- The home's files.

TEST_F(TerminalLeftoversTest, AHugeGitconfigIsNotReadAndTheIdentityIsWrittenAnew) {
    const ScopedEnvironmentVariable home("HOME", userHome.string());
    const fs::path workspaceHome = terminalHome(ws, support);
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        // A sparse file of 4 GB: no disk used.
        EXPECT_EQ(command("truncate -s 4G ~/.gitconfig && echo left", subreaper), "Exit 0.\nleft") << mode(subreaper);
        EXPECT_EQ(fs::file_size(workspaceHome / ".gitconfig"), std::uintmax_t{4} << 30) << mode(subreaper);
        const std::uintmax_t resident = residentBytes();
        EXPECT_EQ(command("git config --global user.name; echo ran", subreaper), "Exit 0.\nAda Lovelace\nran")
            << mode(subreaper);
        // Reading it would have taken gigabytes; a generous bound for the run's own growth.
        EXPECT_LT(residentBytes(), resident + (std::uintmax_t{256} << 20)) << mode(subreaper);
        EXPECT_LT(fs::file_size(workspaceHome / ".gitconfig"), std::uintmax_t{4096}) << mode(subreaper);
    }
}

TEST_F(TerminalLeftoversTest, TheHomesGitSettingsAreReadBoundedAndNeverThroughALink) {
    // Outside the homes made below.
    const fs::path outsideSettings = run / "elsewhere" / "git";
    fs::create_directories(outsideSettings);
    std::ofstream(outsideSettings / "config") << "[user]\n\tname = Outside\n\temail = outside@x\n";
    struct Case {
        std::string label;
        std::string make;      // shell lines run in the home before
        bool lacks;            // what lacksGitIdentity() answers
        std::string settings;  // the .gitconfig after giveGitIdentity(), "<none>" when missing
    };
    const std::string identity = "[user]\n\tname = \"Ada\"\n\temail = \"a@x\"\n";
    const std::vector<Case> cases = {
        {"a 4 GB .gitconfig", "truncate -s 4G .gitconfig", true, identity},
        {"a .gitconfig just past 1 MiB", "head -c 1048577 /dev/zero | tr '\\0' '#' > .gitconfig", true, identity},
        {"an identity past 1 MiB in .config/git/config",
         "mkdir -p .config/git && { printf '[user]\\nname = Big\\nemail = big@x\\n'; head -c 1048576 /dev/zero | "
         "tr '\\0' '#'; } > .config/git/config",
         true, identity},
        {"an identity in .config/git/config",
         "mkdir -p .config/git && printf '[user]\\nname = B\\nemail = b@x\\n' > "
         ".config/git/config",
         false, "<none>"},
        {".config a link out of the home", "ln -s " + outsideSettings.parent_path().string() + " .config", false,
         "<none>"},
        {".config/git a link out of the home", "mkdir .config && ln -s " + outsideSettings.string() + " .config/git",
         false, "<none>"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const fs::path home = run / ("home-" + std::to_string(index++));
        fs::create_directories(home);
        process::SpawnRequest request;
        request.argv = {"/bin/sh", "-c", c.make};
        request.workingDirectory = home;
        const Expected<process::SpawnOutcome> made = process::spawnAndWait(request);
        ASSERT_TRUE(made && made->status == 0) << c.label;
        const std::uintmax_t resident = residentBytes();
        EXPECT_EQ(lacksGitIdentity(home), c.lacks) << c.label;
        EXPECT_TRUE(giveGitIdentity(home, {"Ada", "a@x"})) << c.label;
        EXPECT_LT(residentBytes(), resident + (std::uintmax_t{64} << 20)) << c.label;
        EXPECT_EQ(fs::exists(home / ".gitconfig") ? readAll(home / ".gitconfig") : "<none>", c.settings) << c.label;
    }
    EXPECT_EQ(readAll(outsideSettings / "config"), "[user]\n\tname = Outside\n\temail = outside@x\n");
}

// ---- Modes.

TEST_F(TerminalLeftoversTest, AHomeOrTemporaryFolderLeftWithAnotherModeGetsItsModeBack) {
    const fs::path workspaceHome = terminalHome(ws, support);
    const fs::path temporary = terminalTemporaryFolder(ws, support);
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        for (const std::string change :
             {"chmod 755 ~", "chmod -R 755 ~", "chmod 755 /tmp", "chmod 000 ~", "chmod 1777 /var/tmp"}) {
            EXPECT_EQ(command(change + " && echo changed", subreaper), "Exit 0.\nchanged") << mode(subreaper) << change;
            EXPECT_EQ(command("echo > ~/written && echo > /tmp/written && echo ran", subreaper), "Exit 0.\nran")
                << mode(subreaper) << change;
            EXPECT_EQ(modeOf(workspaceHome), 0700) << mode(subreaper) << change;
            EXPECT_EQ(modeOf(temporary), 0700) << mode(subreaper) << change;
        }
    }
    // A link in its place is still refused, and what it leads to keeps its mode.
    const fs::path target = run / "elsewhere";
    fs::create_directories(target);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::remove_all(temporary);
    fs::create_directory_symlink(target, temporary);
    EXPECT_THROW(terminalTemporaryFolder(ws, support), fs::filesystem_error);
    EXPECT_EQ(modeOf(target), 0750);
    fs::remove(temporary);
}

// ---- The temporary folder on disk.

TEST_F(TerminalLeftoversTest, TheTemporaryFolderOnDiskIsEmptiedPastItsBound) {
    // A small bound, so that the test writes little: 8 MiB and 1000 entries.
    const TemporaryFolderBound bound{std::uintmax_t{8} << 20, 1000};
    struct Case {
        std::string label;
        std::string line;  // run in /tmp
        bool kept;
    };
    const std::vector<Case> cases = {
        {"a file within the bound", "head -c 4194304 /dev/urandom > file", true},
        {"a sparse file larger than the bound", "truncate -s 1G file", true},
        {"a file past the bound", "head -c 9437184 /dev/urandom > file", false},
        {"files past the bound, in a folder closed to its owner",
         "mkdir -p closed && head -c 9437184 /dev/urandom > closed/file && chmod 000 closed", false},
        {"entries past the bound", "mkdir many && cd many && for i in $(seq 1001); do : > f$i; done", false},
        {"a tree deeper than a walk goes", "mkdir -p $(printf 'd/%.0s' $(seq 160))", false},
        {"a link to a large file elsewhere", "ln -s /usr/bin/bash file", true},
    };
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        for (const Case& c : cases) {
            EXPECT_EQ(command("cd /tmp && " + c.line + " && echo made", subreaper, bound), "Exit 0.\nmade")
                << mode(subreaper) << c.label;
            const std::string listed = command(kCountTemporary, subreaper, bound);
            EXPECT_EQ(listed, c.kept ? "Exit 0.\n1" : "Exit 0.\n0") << mode(subreaper) << c.label;
            // Emptied for the next case.
            command("cd /tmp && chmod -R u+rwx . && find . -mindepth 1 -delete && echo emptied", subreaper, bound);
        }
    }
    waitForRemovals();
    // Nothing moved aside is left in the homes folder.
    for (const std::string& name : namesIn(homes)) EXPECT_FALSE(name.starts_with(".emptied-")) << name;
}

// ---- The file systems in memory and the pseudo-terminals.

TEST_F(TerminalLeftoversTest, FileSystemsInMemoryBoundTheirFilesAndTerminalsTheirNumber) {
    // One file more than the runtime folder takes (its root is a file too).
    const std::string fill =
        "for i in $(seq 16385); do : > f$i || break; done 2>&1 | tail -n 1 | grep -o 'No space left on device'; "
        "ls | wc -l";
    const std::string terminals =
        "python3 -c '\nimport os\nn = 0\ntry:\n    while True:\n        os.openpty()\n        n += 1\n"
        "except OSError as e:\n    print(n, e.strerror)'";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        EXPECT_EQ(command("cd /run/user/$(id -u) && " + fill + " && echo done", subreaper),
                  "Exit 0.\nNo space left on device\n16383\ndone")
            << mode(subreaper);
        EXPECT_EQ(command(terminals + " && echo done", subreaper), "Exit 0.\n64 No space left on device\ndone")
            << mode(subreaper);
    }
}

TEST_F(TerminalLeftoversTest, APrivateTemporaryFolderInMemoryBoundsItsFiles) {
    // Without a folder on disk for it, /tmp is a file system of the command's own.
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        CommandSetting setting;
        setting.folder = ws;
        setting.timeout = std::chrono::seconds(300);
        setting.confinement = terminalConfinement(ws, support);
        setting.confinement->usePidNamespace = !subreaper;
        std::ofstream(ws / "fill.sh", std::ios::trunc)
            << "cd /tmp && for i in $(seq 131073); do : > f$i || break; done 2>&1 | tail -n 1 | "
               "grep -o 'No space left on device'; ls | wc -l; echo done\n";
        EXPECT_EQ(runCommand("bash fill.sh", {"bash", "fill.sh"}, setting),
                  "Exit 0.\nNo space left on device\n131071\ndone")
            << mode(subreaper);
    }
}

// ---- The emptying at a start.

TEST_F(TerminalLeftoversTest, TheEmptyingAtAStartRemovesAnyTreeALineLeft) {
    const fs::path temporary = terminalTemporaryFolder(ws, support);
    const fs::path elsewhere = run / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "kept") << "sentinel kept";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        // Within the bound, so that the command's own check leaves them for the start.
        const std::string made = command(
            "cd /tmp && mkdir -p $(printf 'd/%.0s' $(seq 100)) && mkdir -p closed/inner && echo x > closed/inner/f && "
            "chmod 500 closed/inner closed && mkdir none && echo y > none/f && chmod 000 none && "
            "ln -s " +
                elsewhere.string() + " link && echo made",
            subreaper);
        EXPECT_EQ(made, "Exit 0.\nmade") << mode(subreaper);
        EXPECT_EQ(namesIn(temporary), (std::vector<std::string>{"closed", "d", "link", "none"})) << mode(subreaper);
        emptyTerminalTemporaryFolders(support);
        waitForRemovals();
        EXPECT_EQ(command(kCountTemporary, subreaper), "Exit 0.\n0") << mode(subreaper);
        for (const std::string& name : namesIn(homes)) EXPECT_FALSE(name.starts_with(".emptied-")) << name;
    }
    EXPECT_EQ(readAll(elsewhere / "kept"), "sentinel kept");
}

TEST(TerminalLeftoversRemoval, TreesOfAnyDepthAndModeAreRemovedWithoutFollowingLinks) {
    std::string pattern = (fs::temp_directory_path() / "corvanta-removal-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path scratch = pattern;
    const fs::path target = scratch / "target";
    fs::create_directories(target);
    std::ofstream(target / "kept") << "kept";
    struct Case {
        std::string label;
        int depth;
        mode_t mode;  // of every folder of the tree
    };
    const std::vector<Case> cases = {
        {"160 levels", 160, 0700},    {"1000 levels", 1000, 0700},  {"2000 levels of 0500", 2000, 0500},
        {"folders of 0500", 3, 0500}, {"folders of 0000", 3, 0000}, {"160 levels of 0300", 160, 0300},
    };
    const FileDescriptor parent(open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parent);
    for (const Case& c : cases) {
        // Made through descriptors, two open at a time: the path grows past what one call takes.
        // Each folder gets its mode once the one below it is open.
        ASSERT_EQ(mkdirat(parent.get(), "tree", 0700), 0) << c.label;
        FileDescriptor folder(openat(parent.get(), "tree", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int level = 1; level < c.depth; ++level) {
            ASSERT_EQ(symlinkat(target.c_str(), folder.get(), "link"), 0) << c.label;
            ASSERT_EQ(mkdirat(folder.get(), "d", 0700), 0) << c.label;
            FileDescriptor inner(openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(inner) << c.label;
            ASSERT_EQ(fchmod(folder.get(), c.mode), 0) << c.label;
            folder = std::move(inner);
        }
        ASSERT_EQ(fchmod(folder.get(), c.mode), 0) << c.label;
        folder = FileDescriptor();
        EXPECT_TRUE(removeTreeAt(parent.get(), "tree")) << c.label;
        EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "tree"))) << c.label;
        EXPECT_EQ(readAll(target / "kept"), "kept") << c.label;
    }
    std::error_code error;
    fs::remove_all(scratch, error);
}

// ---- The layers a killed Corvanta left.

// A support folder, a temporary folder ($TMPDIR) and a runtime folder ($XDG_RUNTIME_DIR) of the
// test's own, where a Corvanta's folder of layers is left as a command cut off by a kill leaves it:
// the overlay's work folder and a folder the command closed hold no permission, and as root the
// command's own files belong to the command id.
class LeftoverLayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvanta-leftover-layers-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        support = scratch / "support";
        layers = support / "CoworkLayers";
        temporaryFolder = scratch / "tmp";
        runtime = scratch / "run";
        for (const fs::path& folder : {layers, temporaryFolder, runtime, scratch / "outside"}) {
            fs::create_directories(folder);
        }
        for (const fs::path& folder : {layers, runtime}) fs::permissions(folder, fs::perms::owner_all);
        std::ofstream(scratch / "outside" / "kept") << "kept";
        temporary.emplace("TMPDIR", temporaryFolder.string());
        runtimeVariable.emplace("XDG_RUNTIME_DIR", runtime.string());
    }

    void TearDown() override {
        temporary.reset();
        runtimeVariable.reset();
        const FileDescriptor parent(open(scratch.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        removeTreeAt(parent.get(), scratch.filename().string());
    }

    // The name a folder of one Corvanta's layers has.
    static std::string folderName(const std::string& random) {
        return "corvanta-layers-" + std::to_string(getuid()) + "-" + random;
    }

    // A folder of layers with its lock file (`locked` false: none yet) and a layer as a command cut
    // off by a kill leaves it.
    static void leaveLayers(const fs::path& folder, bool locked = true) {
        const fs::path layer = folder / "layer-0badc0de";
        fs::create_directories(layer / "upper" / "src" / "closed");
        fs::create_directories(layer / "work" / "work");
        fs::permissions(folder, fs::perms::owner_all);
        if (locked) std::ofstream(folder / "lock").flush();
        std::ofstream(layer / "upper" / "src" / "closed" / "changed.txt") << "the command's change";
        if (getuid() == 0) {
            for (const fs::path& owned : {layer / "upper" / "src", layer / "upper" / "src" / "closed",
                                          layer / "upper" / "src" / "closed" / "changed.txt"}) {
                ASSERT_EQ(lchown(owned.c_str(), process::detail::kCommandId, process::detail::kCommandId), 0);
            }
        }
        fs::permissions(layer / "upper" / "src" / "closed", fs::perms::none);
        fs::permissions(layer / "work" / "work", fs::perms::none);
    }

    static bool present(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

    fs::path scratch, support, layers, temporaryFolder, runtime;
    std::optional<ScopedEnvironmentVariable> temporary;
    std::optional<ScopedEnvironmentVariable> runtimeVariable;
};

TEST_F(LeftoverLayersTest, TheLayersAKilledCorvantaLeftAreRemovedAtTheNextStart) {
    leaveLayers(layers / folderName("0badc0de0000"));
    leaveLayers(temporaryFolder / folderName("1badc0de0000"));
    leaveLayers(runtime / folderName("2badc0de0000"));
    // A Corvanta making its folder just now has no lock in it yet.
    leaveLayers(temporaryFolder / folderName("3badc0de0000"), false);
    std::ofstream(layers / "notes.txt") << "not a layer";
    fs::create_directory_symlink(scratch / "outside", temporaryFolder / folderName("4badc0de0000"));
    std::ofstream(scratch / "outside" / "lock").flush();
    removeLeftoverLayers(support);
    waitForRemovals();
    struct Case {
        std::string label;
        fs::path path;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"layers in the support folder", layers / folderName("0badc0de0000"), false},
        {"layers in the temporary folder", temporaryFolder / folderName("1badc0de0000"), false},
        {"layers in the runtime folder", runtime / folderName("2badc0de0000"), false},
        {"a folder without its lock yet", temporaryFolder / folderName("3badc0de0000"), true},
        {"a file beside them", layers / "notes.txt", true},
        {"a link named as a folder of layers", temporaryFolder / folderName("4badc0de0000"), true},
        {"what that link leads to", scratch / "outside" / "kept", true},
    };
    for (const Case& c : cases) EXPECT_EQ(present(c.path), c.kept) << c.label;
}

TEST_F(LeftoverLayersTest, ARunningCorvantasLayersAreKeptUntilItIsKilled) {
    // Another Corvanta starts, runs a command (its folder of layers made) and runs on until it is
    // killed; it tells where its folder is.
    int started[2];
    int never[2];
    ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(never, O_CLOEXEC), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        removeLeftoverLayers(support);
        const Expected<LayerFolder> folder = layerParent(scratch / "outside", support);
        const std::string path = folder ? folder->path.string() : std::string();
        if (write(started[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) _exit(1);
        close(started[1]);
        char byte = 0;
        while (read(never[0], &byte, 1) != 0) {
        }
        _exit(0);
    }
    close(started[1]);
    std::string path;
    char buffer[4096];
    for (ssize_t count = 0; (count = read(started[0], buffer, sizeof buffer)) > 0;) path.append(buffer, count);
    close(started[0]);
    const fs::path folder = path;
    ASSERT_EQ(folder.parent_path(), fs::canonical(layers));
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    leaveLayers(folder);
    {
        const ScopedLogCapture logs;
        removeLeftoverLayers(support);
        waitForRemovals();
        EXPECT_TRUE(present(folder / "layer-0badc0de")) << "a running Corvanta's layer was removed";
        EXPECT_TRUE(logs.contains("another Corvanta is running"));
    }
    kill(other, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    close(never[0]);
    close(never[1]);
    removeLeftoverLayers(support);
    waitForRemovals();
    EXPECT_FALSE(present(folder)) << "the killed Corvanta's layers are left";
}

// A folder of layers is this process's alone: made fresh, private, with a lock no one else can
// open, and never one another user made, whatever they named it.
TEST_F(LeftoverLayersTest, LayersGoOnlyToAFolderOfThisProcesssOwn) {
    const Expected<LayerFolder> folder = layerParent(scratch / "outside", std::nullopt);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path.parent_path(), fs::canonical(temporaryFolder));
    EXPECT_TRUE(folder->path.filename().string().starts_with(folderName("")));
    struct stat info {};
    ASSERT_EQ(fstat(folder->descriptor, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700U);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(folder->path, fs::read_symlink("/proc/self/fd/" + std::to_string(folder->descriptor)));
    // The next command takes the same folder; a start beside it leaves it alone.
    EXPECT_EQ(layerParent(scratch / "outside", std::nullopt)->path, folder->path);
    removeLeftoverLayers(support);
    waitForRemovals();
    EXPECT_TRUE(fs::is_directory(folder->path));
    // A workspace that holds the temporary folder: the runtime folder instead, where it is private.
    fs::permissions(runtime, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    EXPECT_FALSE(layerParent(temporaryFolder, std::nullopt)) << "a runtime folder others may enter was taken";
    fs::permissions(runtime, fs::perms::owner_all);
    const Expected<LayerFolder> elsewhere = layerParent(temporaryFolder, std::nullopt);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->path.parent_path(), fs::canonical(runtime));
}

// As root: another user's folders and locks, made first, are never taken and never waited for. They
// may make the fixed name an earlier Corvanta used and hold a lock on every folder and file they
// can open; a start still ends at once, and layers go to a folder of root's own.
TEST_F(LeftoverLayersTest, AnotherUsersFoldersAndLocksAreNeverTakenNorWaitedFor) {
    if (getuid() != 0) GTEST_SKIP() << "Another user's folders need root to make.";
    fs::permissions(temporaryFolder, fs::perms::all | fs::perms::sticky_bit);
    const fs::path theirs = temporaryFolder / "corvanta-layers-0";
    const fs::path named = temporaryFolder / folderName("5badc0de0000");
    for (const fs::path& folder : {theirs, named}) {
        leaveLayers(folder);
        fs::permissions(folder, fs::perms::all);
        LocksOfNobody::giveTree(folder);
    }
    // They lock whatever they can open, and keep the locks.
    std::vector<std::string> lockable;
    for (const fs::path& path :
         {scratch, support, layers, temporaryFolder, runtime, theirs, theirs / "lock", named, named / "lock"}) {
        lockable.push_back(path.string());
    }
    std::optional<LocksOfNobody> locks(std::in_place, lockable);
    ASSERT_TRUE(locks->started());
    removeLeftoverLayers(support);
    const Expected<LayerFolder> folder = layerParent(scratch / "outside", std::nullopt);
    locks.reset();
    waitForRemovals();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path.parent_path(), fs::canonical(temporaryFolder));
    EXPECT_TRUE(folder->path.filename().string().starts_with(folderName(""))) << folder->path;
    EXPECT_NE(folder->path.filename(), named.filename());
    struct stat info {};
    ASSERT_EQ(fstat(folder->descriptor, &info), 0);
    EXPECT_EQ(info.st_uid, 0U);
    for (const fs::path& folder : {theirs, named}) {
        EXPECT_TRUE(present(folder / "layer-0badc0de" / "upper")) << folder << ": another user's layer was removed";
    }
}

// As root, the tests above run again as an unprivileged user (whose folders' modes bind it).
TEST(TerminalLeftoversUnprivileged, TestsPassAsAnUnprivilegedUser) {
    if (getuid() != 0) GTEST_SKIP() << "The tests already ran as an unprivileged user.";
    expectTestsPassAsNobody("TerminalLeftoversTest.*:TerminalLeftoversRemoval.*:LeftoverLayersTest.*");
}

}  // namespace
}  // namespace corvanta::cowork::testing
