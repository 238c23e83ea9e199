// What a terminal command's own root holds for everyday work: names resolve where
// /etc/resolv.conf is a link into /run, the pieces of a system ordinary programs expect are there
// (pseudo-terminals, /dev/random, a runtime folder, the package database, the processors' layout),
// the workspace's temporary folder lasts between commands while /dev/shm stays bounded, and a
// command run by root reads nothing only root may read. Each runs in both modes (a PID namespace,
// and the subreaper fallback) and ends with a line that proves the command ran; as root they run a
// second time as an unprivileged user (TerminalViewUnprivileged).

#include "Foundation/TreeWatch.h"
#include "Storage/SettingsTestSupport.h"
#include "TerminalFixture.h"
#include "UnprivilegedRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace corvanta::cowork::testing {
namespace {

using corvanta::testing::ScopedEnvironmentVariable;

// Removes the folder, with everything in it, when the scope ends.
struct RemovedAtEnd {
    fs::path folder;
    ~RemovedAtEnd() {
        std::error_code error;
        if (!folder.empty()) fs::remove_all(folder, error);
    }
};

// Whether the report (its output, then its errors) holds the line.
bool hasLine(const std::string& report, const std::string& line) {
    return ("\n" + report + "\n").find("\n" + line + "\n") != std::string::npos;
}

class TerminalViewTest : public TerminalOwnRootTest {
protected:
    // The line as the terminal runs it, in the fixture's workspace or the one given.
    std::string command(const std::string& line, bool subreaper, const std::optional<fs::path>& workspace = {},
                        const std::vector<fs::path>& readable = {}, const std::vector<fs::path>& masked = {}) const {
        const fs::path folder = workspace.value_or(ws);
        CommandSetting setting;
        setting.folder = folder;
        setting.timeout = std::chrono::seconds(60);
        setting.killGrace = std::chrono::milliseconds(300);
        setting.applicationSupportFolder = support;
        setting.confinement = terminalConfinement(folder, support);
        setting.confinement->usePidNamespace = !subreaper;
        setting.confinement->readableFolders->insert(setting.confinement->readableFolders->end(), readable.begin(),
                                                     readable.end());
        setting.confinement->maskedPaths = masked;
        // Through a script: the terminal refuses absolute paths outside the workspace on its line.
        std::ofstream(folder / "line.sh", std::ios::trunc) << line << "\n";
        return runTerminalCommand("bash line.sh", setting).text;
    }

    // Whether this mode gives the command a view (the tests below are about what it holds).
    static bool viewIn(bool subreaper) {
        const process::ConfinementSupport& support = process::confinementSupport();
        return subreaper ? support.sessionViewWithoutPidNamespace : support.sessionView;
    }

    static std::string mode(bool subreaper) { return subreaper ? "(subreaper) " : "(PID namespace) "; }
};

// ---- The pieces of a system ordinary programs expect.

TEST_F(TerminalViewTest, OrdinaryProgramsFindTheSystemPiecesTheyExpect) {
    struct Case {
        std::string name;
        std::string line;      // prints `expected` when the piece works
        std::string expected;  // a line of the output
        bool present = true;   // whether the machine has what the case needs
        bool ownProc = false;  // whether it needs a /proc of the command's own (a PID namespace)
    };
    // gpg's agent keeps its sockets in /run/user/<uid> when its home's path is too long for them.
    const std::string gpgFolder = "g" + std::string(110, 'n');
    const std::vector<Case> cases = {
        {"a pseudo-terminal", "python3 -c 'import os, pty; m, s = pty.openpty(); print(\"pty\", os.isatty(s))'",
         "pty True"},
        {"script", "script -qc 'echo in-a-terminal' /dev/null | tr -d '\\r'", "in-a-terminal",
         fs::exists("/usr/bin/script")},
        {"/dev/random", "head -c 16 /dev/random | wc -c", "16"},
        {"gpg with a long home",
         "mkdir -p " + gpgFolder + " && export GNUPGHOME=$(mktemp -d -p $PWD/" + gpgFolder +
             ") && gpg --batch --pinentry-mode loopback --passphrase '' --quick-gen-key "
             "'View Test <view@example.org>' default default never 2>/dev/null && "
             "gpg --list-keys --with-colons | grep -c '^pub'",
         "1", fs::exists("/usr/bin/gpg")},
        {"dpkg -s", "dpkg -s coreutils | grep -c '^Status: install ok installed'", "1",
         fs::exists("/var/lib/dpkg/status")},
        {"lscpu", "lscpu | grep -c '^CPU(s):'", "1", fs::exists("/usr/bin/lscpu"), true},
        {"the runtime folder", "test \"$(stat -c %a:%u /run/user/$(id -u))\" = 700:$(id -u) && echo own", "own"},
        {"apt-cache policy", "apt-cache policy coreutils | grep -c '^  Installed: [0-9]'", "1",
         fs::exists("/usr/bin/apt-cache") && fs::is_directory("/var/lib/apt/lists")},
        {"the package lists are read-only", "touch /var/lib/apt/lists/x 2>/dev/null || echo refused", "refused",
         fs::is_directory("/var/lib/apt/lists")},
    };
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        for (const Case& c : cases) {
            if (!c.present || (c.ownProc && subreaper)) continue;
            const std::string report = command(c.line + " && echo done", subreaper);
            EXPECT_TRUE(report.starts_with("Exit 0.\n") && hasLine(report, c.expected) && hasLine(report, "done"))
                << mode(subreaper) << c.name << "\n"
                << report;
        }
    }
}

// ---- Folders of the user's below the home folder.

TEST_F(TerminalViewTest, AReadableFolderBelowTheHomeIsShownReadOnlyWithItsMasksEmpty) {
    // A home outside the temporary folders (which a command sees as its own), with a tool folder,
    // a credential file beside the tool, and a folder that is not shown.
    std::string pattern;
    for (const fs::path parent : {"/srv", "/var/lib", "/mnt"}) {
        pattern = (parent / "corvanta-view-XXXXXX").string();
        if (fs::is_directory(parent) && mkdtemp(pattern.data()) != nullptr) break;
        pattern.clear();
    }
    if (pattern.empty()) GTEST_SKIP() << "No folder outside the temporary folders takes a home of the test's own.";
    const fs::path home = pattern;
    const RemovedAtEnd removal{home};
    const ScopedEnvironmentVariable variable("HOME", home.string());
    fs::create_directories(home / ".cargo" / "bin");
    fs::create_directories(home / ".ssh");
    writeProgram(home / ".cargo" / "bin" / "viewtool", "#!/bin/sh\necho tool-ran\n");
    std::ofstream(home / ".cargo" / "credentials.toml") << "token = \"sentinel\"\n";
    std::ofstream(home / ".ssh" / "id_ed25519") << "sentinel key\n";
    const std::string cargo = (home / ".cargo").string();
    const std::string line = cargo + "/bin/viewtool; wc -c < " + cargo + "/credentials.toml; cat " +
                             (home / ".ssh" / "id_ed25519").string() + " 2>/dev/null || echo no-key; touch " + cargo +
                             "/bin/new 2>/dev/null || echo refused; echo done";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        EXPECT_EQ(command(line, subreaper, {}, {home / ".cargo"}, {home / ".cargo" / "credentials.toml"}),
                  "Exit 0.\ntool-ran\n0\nno-key\nrefused\ndone")
            << mode(subreaper);
    }
    EXPECT_FALSE(fs::exists(home / ".cargo" / "bin" / "new"));
}

// ---- The temporary folders.

TEST_F(TerminalViewTest, TheWorkspacesTemporaryFolderLastsAndSharedMemoryIsBounded) {
    const fs::path temporary = terminalTemporaryFolder(ws, support);
    const fs::path other = run / "other-workspace";
    fs::create_directories(other);
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        const std::string name = std::string("kept-") + (subreaper ? "s" : "p");
        EXPECT_EQ(command("echo kept > /tmp/" + name + " && echo written", subreaper), "Exit 0.\nwritten")
            << mode(subreaper);
        // The next command reads it at /tmp and /var/tmp; it lies in the workspace's folder.
        EXPECT_EQ(command("cat /tmp/" + name + " /var/tmp/" + name, subreaper), "Exit 0.\nkept\nkept")
            << mode(subreaper);
        EXPECT_EQ(readAll(temporary / name), "kept\n") << mode(subreaper);
        // Another workspace's command gets a temporary folder of its own.
        const std::string fresh = command("cat /tmp/" + name + " 2>&1; echo done", subreaper, other);
        EXPECT_TRUE(fresh.find("No such file") != std::string::npos && hasLine(fresh, "done"))
            << mode(subreaper) << fresh;

        // /dev/shm is a file system of the command's own, as large as the host's and bounded in
        // files; two processes share a 256 MB array through it.
        struct statfs host {};
        ASSERT_EQ(::statfs("/dev/shm", &host), 0);
        const std::string hostSize = std::to_string(static_cast<unsigned long long>(host.f_blocks) * host.f_bsize / 1024);
        const std::string shared = command(
            "touch /dev/shm/own && echo own; test \"$(stat -f -c '%b %S' /dev/shm | awk '{print $1 * $2 / 1024}')\" = " +
                hostSize + " && echo sized; test \"$(stat -f -c %c /dev/shm)\" -gt 0 && echo bounded; "
                "python3 -c '\nfrom multiprocessing import Process, shared_memory\n"
                "def fill(name):\n    s = shared_memory.SharedMemory(name=name); s.buf[:] = b\"x\" * s.size; s.close()\n"
                "if __name__ == \"__main__\":\n    m = shared_memory.SharedMemory(create=True, size=256 << 20)\n"
                "    p = Process(target=fill, args=(m.name,)); p.start(); p.join()\n"
                "    print(\"shared\", p.exitcode, bytes(m.buf[-3:]).decode(), m.size >> 20)\n    m.close(); m.unlink()'",
            subreaper);
        EXPECT_TRUE(hasLine(shared, "own") && hasLine(shared, "sized") && hasLine(shared, "bounded") &&
                    hasLine(shared, "shared 0 xxx 256"))
            << mode(subreaper) << shared;
        EXPECT_FALSE(fs::exists("/dev/shm/own")) << mode(subreaper);
    }
}

// ---- A workspace reached through a link.

TEST_F(TerminalViewTest, AWorkspaceReachedThroughALinkIsThereAtThatPath) {
    // A data disk linked into a home.
    const fs::path disk = base / "disk";
    const fs::path home = base / "home" / "user";
    const RemovedAtEnd removeDisk{disk};
    const RemovedAtEnd removeHome{base / "home"};
    fs::create_directories(disk / "project");
    fs::create_directories(home);
    fs::create_directory_symlink("../../disk", home / "data");
    const fs::path linked = home / "data" / "project";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        const std::string report = command("cd " + linked.string() + " && pwd -P && echo there", subreaper, linked);
        EXPECT_TRUE(hasLine(report, (disk / "project").string()) && hasLine(report, "there"))
            << mode(subreaper) << report;
    }
    // A virtual environment made there records the linked path in its scripts; the next command
    // runs them.
    if (std::system("python3 -c 'import venv' 2>/dev/null") != 0) return;
    const std::string made = command("python3 -m venv --without-pip .venv && printf '#!" + linked.string() +
                                         "/.venv/bin/python3\\nimport sys\\nprint(\"venv\", sys.prefix != "
                                         "sys.base_prefix)\\n' > .venv/bin/tool && chmod +x .venv/bin/tool && echo made",
                                     false, linked);
    EXPECT_TRUE(hasLine(made, "made")) << made;
    const std::string ran = command(".venv/bin/tool", false, linked);
    EXPECT_TRUE(hasLine(ran, "venv True")) << ran;
}

// ---- A start that fails names its step.

TEST_F(TerminalViewTest, ALaunchFailureNamesItsStep) {
    // A working folder that is gone by the start.
    CommandSetting setting;
    setting.folder = ws / "gone";
    setting.applicationSupportFolder = support;
    setting.confinement = terminalConfinement(ws, support);
    EXPECT_EQ(runCommand("true", {"/bin/true"}, setting), "Error: entering the working folder: No such file or directory");
    // Control: the same setting runs in the workspace.
    setting.folder = ws;
    EXPECT_EQ(runCommand("true", {"/bin/echo", "ran"}, setting), "Exit 0.\nran");
}

// Commands started side by side on a busy machine, each building a program into /tmp and running
// it from there, all start: a start that fails names its step.
TEST_F(TerminalViewTest, CommandsBuildingIntoTmpStartSideBySide) {
    if (!findExecutable("cc")) GTEST_SKIP() << "No C compiler.";
    constexpr int kThreads = 8;
    for (int t = 0; t < kThreads; ++t) {
        fs::create_directories(ws / ("w" + std::to_string(t)));
        std::ofstream(ws / ("w" + std::to_string(t)) / "p.c") << "int main(void) { return 0; }\n";
    }
    constexpr int kRounds = 4;
    std::vector<std::string> failures[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string name = "/tmp/p" + std::to_string(round);
                const std::string report = command("cc -o " + name + " p.c && " + name + " && echo ran",
                                                   t % 2 == 1 && viewIn(true), ws / ("w" + std::to_string(t)));
                if (report != "Exit 0.\nran") failures[t].push_back(report);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], std::vector<std::string>{}) << "thread " << t;
}

// ---- Root's secrets.

// Names the folder of the test's own files in a system folder; set only in the new process.
constexpr const char* kRootFilesVariable = "CORVANTA_TEST_ROOT_FILES";

TEST_F(TerminalViewTest, InNewProcessRootReadsNothingOnlyRootMayRead) {
    const char* folder = std::getenv(kRootFilesVariable);
    if (folder == nullptr) GTEST_SKIP() << "Runs only in the process RootReadsNothingOnlyRootMayRead starts.";
    const fs::path files = folder;
    // Refused (under the command id) or covered (as root), either way nothing is read.
    const std::string line = "id -u; head -c 5 /etc/passwd; echo; cat /etc/shadow 2>/dev/null | wc -c; cat " +
                             (files / "secret").string() + " 2>/dev/null | wc -c; cat " + (files / "public").string() +
                             "; ls -A " + (files / "closed").string() + " 2>/dev/null | wc -l; echo done";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        // uid 0; /etc/passwd as it is; /etc/shadow and the 0600 file empty; the readable file as it
        // is; the 0700 folder empty.
        EXPECT_EQ(command(line, subreaper), "Exit 0.\n0\nroot:\n0\n0\npublic\n0\ndone") << mode(subreaper);
    }
}

TEST(TerminalViewRoot, RootReadsNothingOnlyRootMayRead) {
    if (getuid() != 0) GTEST_SKIP() << "Only root reads what only root may read.";
    // A folder of the test's own in a system folder, with a file only root may read, one everyone
    // may read and a folder only root may enter.
    fs::path files;
    for (const fs::path parent : {"/opt", "/usr/local/share"}) {
        std::string pattern = (parent / "corvanta-view-XXXXXX").string();
        if (fs::is_directory(parent) && mkdtemp(pattern.data()) != nullptr) {
            files = pattern;
            break;
        }
    }
    if (files.empty()) GTEST_SKIP() << "No system folder takes a folder of the test's own.";
    const RemovedAtEnd removal{files};
    fs::permissions(files, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    std::ofstream(files / "secret") << "secret\n";
    fs::permissions(files / "secret", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(files / "public") << "public\n";
    fs::permissions(files / "public",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(files / "closed");
    fs::permissions(files / "closed", fs::perms::owner_all);
    std::ofstream(files / "closed" / "inside") << "inside\n";
    // The list of what only root may read is worked out once per process: a new one sees the files.
    {
        const ScopedEnvironmentVariable variable(kRootFilesVariable, files.string());
        expectTestsPassInNewProcess("TerminalViewTest.InNewProcessRootReadsNothingOnlyRootMayRead",
                                    [] { return true; });
    }
    std::error_code error;
    fs::remove_all(files, error);
}

// The mode, owner and times of a file (its status change time among them: any change moves it).
std::string statusOf(const fs::path& file) {
    struct stat info {};
    if (lstat(file.c_str(), &info) != 0) return "missing";
    return std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " + std::to_string(info.st_mtim.tv_sec) +
           "." + std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_sec) + "." +
           std::to_string(info.st_ctim.tv_nsec);
}

TEST_F(TerminalViewTest, TheHostsDeviceFilesKeepTheirModesAndTimes) {
    const std::vector<fs::path> devices = {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"};
    std::vector<std::string> before;
    for (const fs::path& device : devices) before.push_back(statusOf(device));
    const std::string line = "for d in null zero full random urandom; do chmod 000 /dev/$d 2>/dev/null; "
                             "touch -d 2001-01-01 /dev/$d 2>/dev/null; done; echo x > /dev/null && "
                             "head -c 3 /dev/zero | wc -c && echo done";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        // Writing to and reading from the devices still works.
        EXPECT_EQ(command(line, subreaper), "Exit 0.\n3\ndone") << mode(subreaper);
        for (std::size_t i = 0; i < devices.size(); ++i) {
            EXPECT_EQ(statusOf(devices[i]), before[i]) << mode(subreaper) << devices[i];
        }
    }
}

TEST_F(TerminalViewTest, RootReadsNothingMadeRootOnlyAfterItsFirstCommand) {
    if (getuid() != 0) GTEST_SKIP() << "Only root reads what only root may read.";
    const std::string tag = std::to_string(getpid());
    const fs::path made = "/etc/corvanta-late-made-" + tag;  // made 0600 after the first command
    const fs::path closed = "/etc/corvanta-late-closed-" + tag;  // made 0600 after the first command read it
    const fs::path folder = "/etc/corvanta-late-folder-" + tag;  // a folder made 0700 later
    const RemovedAtEnd removeMade{made};
    const RemovedAtEnd removeClosed{closed};
    const RemovedAtEnd removeFolder{folder};
    std::ofstream(closed) << "readable\n";
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    std::ofstream(folder / "inside") << "inside\n";
    const std::string line = "cat " + made.string() + " " + closed.string() + " " + (folder / "inside").string() +
                             " 2>/dev/null; echo done";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        fs::remove(made);
        fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        // The control: what others may read is read.
        EXPECT_EQ(command(line, subreaper), "Exit 0.\nreadable\ninside\ndone") << mode(subreaper);
        std::ofstream(made) << "secret\n";
        fs::permissions(made, fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(command(line, subreaper), "Exit 0.\ndone") << mode(subreaper);
    }
}

// A system folder the walk could not open (descriptors run out there) is covered whole for that
// command, and walked again at the next.
TEST_F(TerminalViewTest, RootReadsNothingInAFolderItsWalkCouldNotOpen) {
    if (getuid() != 0) GTEST_SKIP() << "Only root reads what only root may read.";
    if (process::confinementSupport().commandIds)
        GTEST_SKIP() << "Root's commands run under an id of their own here: the kernel refuses them, no cover is laid.";
    const fs::path folder = "/etc/corvanta-unwalked-" + std::to_string(getpid());
    const RemovedAtEnd removeFolder{folder};
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms(0755));
    std::ofstream(folder / "inside") << "inside\n";
    struct ClearedWhenDone {
        ~ClearedWhenDone() { failOpeningInWalksForTesting(""); }
    } cleared;
    const std::string line = "cat " + (folder / "inside").string() + " 2>/dev/null; echo done";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        EXPECT_EQ(command(line, subreaper), "Exit 0.\ninside\ndone") << mode(subreaper);
        failOpeningInWalksForTesting(folder.string());
        std::ofstream(folder / (subreaper ? "made-s" : "made-p")) << "a change, for a walk at the next command";
        EXPECT_EQ(command(line, subreaper), "Exit 0.\ndone") << mode(subreaper);
        failOpeningInWalksForTesting("");
        EXPECT_EQ(command(line, subreaper), "Exit 0.\ninside\ndone") << mode(subreaper);
    }
}

// Root's commands under an id of their own are refused by the kernel what only root may read,
// whenever it came: covers, laid as a command starts, could not catch these two.
class TerminalCommandIdTest : public TerminalViewTest {
protected:
    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "Only root's commands run under an id of their own.";
        TerminalViewTest::SetUp();
        if (IsSkipped()) return;
        if (!process::confinementSupport().commandIds)
            GTEST_SKIP() << "This kernel cannot run root's commands under an id of their own; they have covers.";
    }
};

TEST_F(TerminalCommandIdTest, AFileMadeRootOnlyInEtcWhileTheCommandRunsIsRefused) {
    const std::string tag = std::to_string(getpid());
    const fs::path gate = "/etc/corvanta-gate-" + tag;      // the command waits here until the files are made
    const fs::path secret = "/etc/corvanta-secret-" + tag;  // made 0600 while the command runs
    const fs::path shared = "/etc/corvanta-shared-" + tag;  // the control, made 0644 with it
    const RemovedAtEnd removeGate{gate};
    const RemovedAtEnd removeSecret{secret};
    const RemovedAtEnd removeShared{shared};
    ASSERT_EQ(mkfifo(gate.c_str(), 0644), 0) << std::strerror(errno);
    const std::string line = "read go < " + gate.string() + "; cat " + shared.string() + "; cat " + secret.string() +
                             " 2>&1 | grep -c 'Permission denied'; echo done";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        fs::remove(secret);
        fs::remove(shared);
        std::string output;
        std::thread running([&] { output = command(line, subreaper); });
        // The command has started once it opens the gate to read.
        int writer = -1;
        for (int attempt = 0; attempt < 60000 && writer < 0; ++attempt) {
            writer = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::ofstream(secret) << "secret\n";
        fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
        std::ofstream(shared) << "shared\n";
        if (writer >= 0) {
            EXPECT_EQ(write(writer, "go\n", 3), 3);
            close(writer);
        }
        running.join();
        EXPECT_EQ(output, "Exit 0.\nshared\n1\ndone") << mode(subreaper);
    }
}

TEST_F(TerminalCommandIdTest, WhatTheCommandMakesIsItsOwnAndRootsOnDisk) {
    const fs::path home = terminalHome(ws, support);
    const fs::path temporary = terminalTemporaryFolder(ws, support);
    const std::string line =
        "echo a > made.txt && mkdir -p made/inner && echo b > ~/made-in-home && echo c > /tmp/made-in-tmp && "
        "stat -c %u:%g made.txt made/inner ~/made-in-home /tmp/made-in-tmp && id -u";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        EXPECT_EQ(command(line, subreaper), "Exit 0.\n0:0\n0:0\n0:0\n0:0\n0") << mode(subreaper);
        for (const fs::path& made : {ws / "made.txt", ws / "made" / "inner", home / "made-in-home",
                                     temporary / "made-in-tmp"}) {
            struct stat info {};
            ASSERT_EQ(lstat(made.c_str(), &info), 0) << mode(subreaper) << made;
            EXPECT_EQ(info.st_uid, 0U) << mode(subreaper) << made;
            EXPECT_EQ(info.st_gid, 0U) << mode(subreaper) << made;
            fs::remove_all(made);
        }
    }
}

// Over another user's checkout the top of the command's view is theirs, as it is on disk: the
// command is refused there what the carry-over would be refused, and its build fails in the
// command instead of being reported done and then not carried over.
TEST_F(TerminalCommandIdTest, AnotherUsersCheckoutIsTheirsAtItsTopToo) {
    struct stat top {};
    ASSERT_EQ(lstat(ws.c_str(), &top), 0);
    struct GivenBack {
        fs::path folder;
        struct stat owner;
        ~GivenBack() {
            lchown(folder.c_str(), owner.st_uid, owner.st_gid);
            chmod(folder.c_str(), owner.st_mode & 07777);
        }
    } givenBack{ws, top};
    ASSERT_EQ(lchown(ws.c_str(), 1000, 1000), 0);
    ASSERT_EQ(chmod(ws.c_str(), 0755), 0);
    const std::string line = "(echo built > app) 2>&1 | grep -c 'Permission denied'; stat -c %a .; echo done";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        EXPECT_EQ(command(line, subreaper), "Exit 0.\n1\n755\ndone") << mode(subreaper);
        EXPECT_FALSE(fs::exists(ws / "app")) << mode(subreaper);
    }
}

// What acts for root's command once it has ended (the carry-over of its layer) takes its rights on
// a thread of its own: in the workspace, root's files are its own and what it makes is root's on
// disk, while the kernel refuses it another user's folder and file, and anything outside the
// folders it was handed, as it refused the command.
TEST_F(TerminalCommandIdTest, AThreadWithTheCommandsRightsIsRefusedWhatTheCommandIs) {
    std::string pattern = (base.parent_path() / "corvanta-secret-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const RemovedAtEnd removal{pattern};
    const fs::path secret = fs::path(pattern) / "secret.txt";
    std::ofstream(secret) << "secret\n";
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(ws / "root-only.txt") << "mine\n";
    fs::permissions(ws / "root-only.txt", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(ws / "alice-data");
    std::ofstream(ws / "alice-data" / "notes.txt") << "hers\n";
    for (const fs::path& hers : {ws / "alice-data" / "notes.txt", ws / "alice-data"}) {
        ASSERT_EQ(lchown(hers.c_str(), 1000, 1000), 0);
    }
    const auto answer = [](bool done) { return done ? std::string("done") : std::string(std::strerror(errno)); };
    std::vector<std::string> answers;
    const int workspace = open(ws.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int elsewhere = open(secret.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    process::runWithCommandRights({workspace}, [&] {
        const int file = openat(workspace, "root-only.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
        answers.push_back(answer(file >= 0 && write(file, "more\n", 5) == 5));
        if (file >= 0) close(file);
        answers.push_back(answer(mkdirat(workspace, "made", 0755) == 0));
        answers.push_back(answer(renameat(workspace, "alice-data", workspace, "made/taken") == 0));
        answers.push_back(answer(fchmodat(workspace, "alice-data/notes.txt", 0666, 0) == 0));
        const int read = openat(elsewhere, "secret.txt", O_RDONLY | O_CLOEXEC);
        answers.push_back(answer(read >= 0));
        if (read >= 0) close(read);
    });
    for (const int folder : {workspace, elsewhere}) {
        if (folder >= 0) close(folder);
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"done", "done", "Permission denied", "Operation not permitted",
                                                 "Permission denied"}));
    EXPECT_EQ(readAll(ws / "root-only.txt"), "mine\nmore\n");
    struct stat made {};
    ASSERT_EQ(lstat((ws / "made").c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, 0U);
    EXPECT_EQ(made.st_gid, 0U);
    EXPECT_TRUE(fs::exists(ws / "alice-data" / "notes.txt"));
    EXPECT_EQ(fs::status(ws / "alice-data" / "notes.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // This thread keeps its own rights.
    EXPECT_EQ(readAll(secret), "secret\n");
}

// Set only in the process APrivateTemporaryFolderKeepsTheCommandId starts.
constexpr const char* kPrivateTemporaryVariable = "CORVANTA_TEST_PRIVATE_TMPDIR";

// Root's own temporary folder closed to everyone else (pam_tmpdir's /tmp/user/0, a service's
// private one) does not decide whether root's commands run under the command id: they do, and
// a root-only file of the kernel's is refused them.
TEST_F(TerminalViewTest, InNewProcessAPrivateTemporaryFolderKeepsTheCommandId) {
    if (std::getenv(kPrivateTemporaryVariable) == nullptr) {
        GTEST_SKIP() << "Runs only in the process APrivateTemporaryFolderKeepsTheCommandId starts.";
    }
    ASSERT_EQ(fs::temp_directory_path(), fs::path(std::getenv(kPrivateTemporaryVariable)));
    ASSERT_TRUE(process::confinementSupport().commandIds);
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        EXPECT_EQ(command("head -c 1 /proc/slabinfo >/dev/null 2>&1 && echo read || echo refused", subreaper),
                  "Exit 0.\nrefused")
            << mode(subreaper);
    }
}

TEST(TerminalViewRoot, APrivateTemporaryFolderKeepsTheCommandId) {
    if (getuid() != 0 || !process::confinementSupport().commandIds) {
        GTEST_SKIP() << "Only root's commands run under an id of their own.";
    }
    std::string pattern = (fs::temp_directory_path() / "corvanta-user-0-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const RemovedAtEnd removal{pattern};
    fs::permissions(pattern, fs::perms::owner_all);
    const ScopedEnvironmentVariable temporary("TMPDIR", pattern);
    const ScopedEnvironmentVariable marker(kPrivateTemporaryVariable, pattern);
    expectTestsPassInNewProcess("TerminalViewTest.InNewProcessAPrivateTemporaryFolderKeepsTheCommandId",
                                [] { return true; });
}

TEST_F(TerminalCommandIdTest, ARootOnlyFileOnAFileSystemMountedBetweenCommandsIsRefused) {
    std::string pattern = "/opt/corvanta-mounted-XXXXXX";
    if (!fs::is_directory("/opt") || mkdtemp(pattern.data()) == nullptr) GTEST_SKIP() << "No /opt to mount under.";
    const fs::path folder = pattern;
    const RemovedAtEnd removal{folder};
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const std::string line = "cat " + (folder / "shared").string() + " 2>/dev/null; cat " +
                             (folder / "secret").string() + " 2>&1 | grep -c 'Permission denied'; echo done";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        // The first command sees the folder empty (and any cover is worked out).
        EXPECT_EQ(command(line, subreaper), "Exit 0.\n0\ndone") << mode(subreaper);
        ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", 0, "mode=0755,size=64k"), 0) << std::strerror(errno);
        std::ofstream(folder / "secret") << "secret\n";
        fs::permissions(folder / "secret", fs::perms::owner_read | fs::perms::owner_write);
        std::ofstream(folder / "shared") << "shared\n";
        fs::permissions(folder / "shared", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        const std::string output = command(line, subreaper);
        umount2(folder.c_str(), MNT_DETACH);
        EXPECT_EQ(output, "Exit 0.\nshared\n1\ndone") << mode(subreaper);
    }
}

// ---- Names.

// The desktops' layouts of /etc/resolv.conf: a link into /run, where the resolver keeps the file
// (directly, or through a link of its own in /etc).
struct ResolverLayout {
    const char* name;
    const char* link;          // /etc/resolv.conf's target
    const char* innerLink[2];  // another link in /etc (its path there, its target), or none
    const char* file;          // the resolver's file
};
constexpr ResolverLayout kResolverLayouts[] = {
    {"systemd-resolved", "../run/systemd/resolve/stub-resolv.conf", {}, "/run/systemd/resolve/stub-resolv.conf"},
    {"NetworkManager", "/run/NetworkManager/resolv.conf", {}, "/run/NetworkManager/resolv.conf"},
    {"resolvconf", "resolvconf/run/resolv.conf", {"resolvconf/run", "/run/resolvconf"}, "/run/resolvconf/resolv.conf"},
};

// Names the layout; set only in the new process, whose /etc and /run are faked.
constexpr const char* kResolverVariable = "CORVANTA_TEST_RESOLVER";
constexpr const char* kTestName = "names.corvanta.test";

// A name server on 127.0.0.53 that knows only the test's name (at 127.0.0.1), and a web server on
// 127.0.0.1; it prints "ready <web port>" once both listen.
constexpr const char* kServers = R"(import http.server, socket, struct, sys, threading
NAME = sys.argv[1].encode()
class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b'page-by-name\n'
        self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *arguments):
        pass
web = http.server.HTTPServer(('127.0.0.1', 0), Page)
names = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
names.bind(('127.0.0.53', 53))
def answer():
    while True:
        query, client = names.recvfrom(512)
        at, labels = 12, []
        while query[at]:
            labels.append(query[at + 1:at + 1 + query[at]])
            at += 1 + query[at]
        kind = struct.unpack('>H', query[at + 1:at + 3])[0]
        question = query[12:at + 5]
        known = b'.'.join(labels).lower() == NAME
        records = struct.pack('>HHHIH', 0xc00c, 1, 1, 60, 4) + bytes([127, 0, 0, 1]) if known and kind == 1 else b''
        flags = 0x8180 if known else 0x8183
        header = query[:2] + struct.pack('>HHHHH', flags, 1, 1 if records else 0, 0, 0)
        names.sendto(header + question + records, client)
threading.Thread(target=answer, daemon=True).start()
print('ready', web.server_address[1], flush=True)
web.serve_forever()
)";

TEST_F(TerminalViewTest, InNewProcessNamesResolve) {
    const char* layout = std::getenv(kResolverVariable);
    if (layout == nullptr) GTEST_SKIP() << "Runs only in the process NamesResolveThroughLinks starts.";
    struct stat info {};
    ASSERT_TRUE(lstat("/etc/resolv.conf", &info) == 0 && S_ISLNK(info.st_mode)) << "the layout is not in place";
    // The servers, started as a program of the test's own; their first line says they listen.
    std::ofstream(run / "servers.py") << kServers;
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    const pid_t servers = fork();
    ASSERT_GE(servers, 0);
    if (servers == 0) {
        dup2(output[1], STDOUT_FILENO);
        execlp("python3", "python3", (run / "servers.py").c_str(), kTestName, nullptr);
        _exit(127);
    }
    close(output[1]);
    std::string ready;
    char c = 0;
    while (read(output[0], &c, 1) == 1 && c != '\n') ready += c;
    close(output[0]);
    const struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } stop{servers};
    ASSERT_TRUE(ready.starts_with("ready ")) << ready;
    const std::string port = ready.substr(6);

    const std::string name = kTestName;
    const std::string line =
        "getent hosts " + name + " | tr -s ' ' && python3 -c \"import socket; print(socket.getaddrinfo('" + name +
        "', 80, socket.AF_INET)[0][4][0])\" && curl -sS --noproxy '*' http://" + name + ":" + port + "/ && echo done";
    for (const bool subreaper : {false, true}) {
        if (!viewIn(subreaper)) continue;
        EXPECT_EQ(command(line, subreaper), "Exit 0.\n127.0.0.1 " + name + "\n127.0.0.1\npage-by-name\ndone")
            << mode(subreaper) << layout;
    }
}

// Writes the text to the file; system calls only.
bool writeFile(const char* path, const char* text) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const auto size = static_cast<ssize_t>(std::strlen(text));
    const bool written = write(fd, text, static_cast<std::size_t>(size)) == size;
    close(fd);
    return written;
}

TEST(TerminalViewNames, NamesResolveThroughLinks) {
    const bool root = getuid() == 0;
    const std::string uidMap = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1";
    const std::string gidMap = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1";
    for (const ResolverLayout& layout : kResolverLayouts) {
        // In the new process: namespaces of its own (mounts and network, and users when
        // unprivileged), a /run of its own holding the resolver's file, an /etc whose resolv.conf
        // is the layout's link (an overlay over the machine's, which stays as it is), and a
        // loopback that is up. The machine's /etc and network are left alone.
        const fs::path file = layout.file;
        std::vector<std::string> folders;
        for (fs::path folder = file.parent_path(); folder != "/run"; folder = folder.parent_path())
            folders.insert(folders.begin(), folder.string());
        folders.insert(folders.begin(), {"/run/etc-upper", "/run/etc-work"});
        if (layout.innerLink[0] != nullptr)
            folders.push_back((fs::path("/run/etc-upper") / layout.innerLink[0]).parent_path().string());
        const std::string innerLink =
            layout.innerLink[0] != nullptr ? (fs::path("/run/etc-upper") / layout.innerLink[0]).string() : "";
        const std::string overlay =
            std::string("lowerdir=/etc,upperdir=/run/etc-upper,workdir=/run/etc-work") + (root ? "" : ",userxattr");
        const auto prepare = [&] {
            if (unshare(CLONE_NEWNS | CLONE_NEWNET | (root ? 0 : CLONE_NEWUSER)) != 0) return false;
            if (!root &&
                !(writeFile("/proc/self/setgroups", "deny") && writeFile("/proc/self/uid_map", uidMap.c_str()) &&
                  writeFile("/proc/self/gid_map", gidMap.c_str()))) {
                return false;
            }
            if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", "/run", "tmpfs", 0, "mode=0755,size=1m") != 0) {
                return false;
            }
            for (const std::string& folder : folders) {
                if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
            }
            if (symlink(layout.link, "/run/etc-upper/resolv.conf") != 0 ||
                (!innerLink.empty() && symlink(layout.innerLink[1], innerLink.c_str()) != 0) ||
                !writeFile(layout.file, "nameserver 127.0.0.53\noptions edns0 trust-ad\nsearch .\n") ||
                mount("overlay", "/etc", "overlay", 0, overlay.c_str()) != 0) {
                return false;
            }
            // The loopback up, and its low ports open to the test's own name server.
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ifreq request{};
            std::strcpy(request.ifr_name, "lo");
            bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
            request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
            up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
            if (fd >= 0) close(fd);
            return up && writeFile("/proc/sys/net/ipv4/ip_unprivileged_port_start", "0");
        };
        const ScopedEnvironmentVariable variable(kResolverVariable, layout.name);
        SCOPED_TRACE(layout.name);
        expectTestsPassInNewProcess("TerminalViewTest.InNewProcessNamesResolve", prepare);
    }
}

// As root, the tests above run again as an unprivileged user (in a user namespace of its own).
TEST(TerminalViewUnprivileged, TestsPassAsAnUnprivilegedUser) {
    if (getuid() != 0) GTEST_SKIP() << "The tests already ran as an unprivileged user.";
    expectTestsPassAsNobody("TerminalViewTest.*:TerminalViewNames.*");
}

}  // namespace
}  // namespace corvanta::cowork::testing
