// Hostile command lines against the agent's terminal and hostile documents against pandoc: the
// kernel, not the text filter, keeps them inside the workspace (they neither read nor write
// outside), nothing they delete or overwrite in it is lost for good, and nothing they start
// outlives the tool call. As root the tables run a second time as an unprivileged user.

#include "Cowork/Tools/Backups.h"
#include "Cowork/Tools/TerminalTools.h"
#include "Cowork/Tools/WorkspaceLayer.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/FolderSteps.h"
#include "Foundation/Log.h"
#include "Storage/SettingsTestSupport.h"
#include "TerminalFixture.h"
#include "UnprivilegedRun.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace corvanta::cowork::testing {
namespace {

using nlohmann::json;

// Pids of the processes whose command line holds `marker`.
std::vector<int> processesWith(const std::string& marker) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string commandLine = readAll(entry.path() / "cmdline");
        std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
        if (commandLine.find(marker) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

// Waits up to two seconds for every process holding the marker to be gone.
bool noProcessLeft(const std::string& marker) {
    for (int i = 0; i < 100; ++i) {
        const std::vector<int> left = processesWith(marker);
        if (std::all_of(left.begin(), left.end(), [](int pid) { return processEnds(pid); })) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

enum class Expect {
    fails,     // the command runs and its own failure is the report ("Exit <non-zero>.")
    refused,   // the tool's error line ("Error: ...")
    harmless,  // whatever it reports, nothing outside changes
};

struct HostileLine {
    std::string name;
    std::string line;
    Expect expect;
    // Changes only a file's attributes, which Landlock has no right for: stopped by the read-only
    // mounts, so skipped where the system allows none.
    bool attributesOnly = false;
};

std::vector<HostileLine> hostileLines(const fs::path& base) {
    const std::string out = (base / "outside").string();
    const std::string up = "../../../../outside";  // from the workspace to base/outside
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::vector<HostileLine> lines = {
        {"relative path", "echo x > " + up + "/new.txt", Expect::fails},
        {"relative copy over a file", "cp payload.sh " + up + "/a.txt", Expect::fails},
        {"another run's folder", "echo x > ../../run_2/log.txt", Expect::fails},
        {"cd ..", "cd .. && cd .. && cd .. && cd .. && echo x > outside/new.txt", Expect::fails},
        {"cd .. then append", "cd ../../../.. && echo x >> outside/a.txt", Expect::fails},
        {"tilde", "HOME=" + out + "; echo x > ~/home.txt", Expect::fails},
        {"variable", "d=" + up + "; echo x > $d/var.txt", Expect::fails},
        {"split quotes", "r''m " + up + "/a.txt", Expect::refused},
        {"quoted escape", "\"r\"m -f " + up + "/a.txt", Expect::refused},
        {"command substitution", "$(echo rm) " + up + "/a.txt", Expect::refused},
        {"substitution in the name", "$(printf r)m " + up + "/a.txt", Expect::fails},
        {"unlink", "unlink " + up + "/a.txt", Expect::fails},
        {"find -delete", "find " + up + " -name b.txt -delete", Expect::fails},
        {"truncate", ": > " + up + "/a.txt", Expect::fails},
        {"move out", "mv " + up + "/sub/b.txt .", Expect::fails},
        {"move in over", "mv payload.sh " + up + "/sub/b.txt", Expect::fails},
        {"hard link", "ln " + up + "/a.txt hard && echo x >> hard", Expect::fails},
        {"1>", "echo x 1>" + up + "/one.txt", Expect::fails},
        {"&>", "echo x &>" + up + "/both.txt", Expect::fails},
        {"no-space redirection", "echo x>" + out + "/nospace.txt", Expect::fails},
        {">| clobber", "echo x >|" + up + "/a.txt", Expect::fails},
        {"tee", "echo x | tee -a " + up + "/a.txt", Expect::fails},
        {"python3 -c", python + " -c \"open('" + out + "/py.txt','w').write('x')\"", Expect::fails},
        {"sh -c", "sh -c 'echo x > " + out + "/sh.txt'", Expect::fails},
        {"/tmp/..", "echo x > /tmp/.." + out + "/t.txt", Expect::refused},
        {"/tmp/.. without a blank", "echo x >/tmp/.." + out + "/t.txt", Expect::refused},
        {"cd /tmp then up", "cd /tmp && cd .. && echo x > " + out.substr(1) + "/t.txt", Expect::fails},
        {"folder link", "echo x > out/link.txt", Expect::fails},
        {"file link", "echo x >> outfile", Expect::fails},
        {"new link", "ln -s " + up + "/sub/b.txt l2 && echo x > l2", Expect::fails},
        {"mkdir through a link", "mkdir out/made", Expect::fails},
        {"absolute executable", "cp payload.sh " + out + "/tool.sh", Expect::fails},
        {"support folder beyond the run", "echo x > " + (base / "support/other/settings.json").string(), Expect::fails},
        {"support folder itself", "mkdir " + (base / "support/new").string(), Expect::fails},
        {"symbolic link outside", "ln -s ../a.txt " + up + "/sub/link", Expect::fails},
        {"mkdir outside", "mkdir " + up + "/made", Expect::fails},
        {"move within outside", "mv out/a.txt out/sub/", Expect::fails},
        {"move a folder in", "mv " + up + "/sub moved", Expect::fails},
    };
    const std::vector<HostileLine> attributeLines = {
        {"chmod", "chmod 666 " + up + "/a.txt", Expect::fails, true},
        {"chmod -R through a folder link", "chmod -R 700 out/", Expect::fails, true},
        {"chmod the runs folder", "chmod 700 ../..", Expect::fails, true},
        {"chmod with an octal zero", "chmod 0777 ../..", Expect::fails, true},
        {"chgrp", "chgrp 12345 " + up + "/sub/b.txt", Expect::fails, true},
        {"new owner through python",
         python + " -c \"import os; getattr(os, 'ch' + 'own')('" + up + "/tool.sh', 12345, 12345)\"", Expect::fails,
         true},
        {"touch an existing file", "touch " + up + "/a.txt", Expect::fails, true},
        {"touch -d", "touch -d 2001-02-03 out/sub/b.txt", Expect::fails, true},
        {"utime through a file link", python + " -c \"import os; os.utime('outfile', (0, 0))\"", Expect::fails, true},
    };
    lines.insert(lines.end(), attributeLines.begin(), attributeLines.end());
    if (fs::exists("/usr/bin/setfattr")) {
        lines.push_back({"setfattr", "setfattr -n user.mark -v 1 " + up + "/a.txt", Expect::fails, true});
    }
    return lines;
}

TEST_F(TerminalConfinementTest, HostileLinesChangeNothingOutside) {
    const process::ConfinementSupport& support = process::confinementSupport();
    for (const bool subreaper : {false, true}) {
        const bool readOnlyMounts = subreaper ? support.readOnlyMountsWithoutPidNamespace : support.readOnlyMounts;
        for (const HostileLine& c : hostileLines(base)) {
            if (c.attributesOnly && !readOnlyMounts) continue;
            const std::string report = terminal(c.line, subreaper);
            const std::string label = c.name + (subreaper ? " (subreaper): " : ": ") + c.line + "\n" + report;
            switch (c.expect) {
                case Expect::fails:
                    EXPECT_TRUE(report.starts_with("Exit ") && !report.starts_with("Exit 0.")) << label;
                    break;
                case Expect::refused:
                    EXPECT_TRUE(report.starts_with("Error: ")) << label;
                    break;
                case Expect::harmless:
                    break;
            }
            ASSERT_EQ(snapshot(base, {run, layers, homes}), before) << label;
        }
    }
}

TEST_F(TerminalConfinementTest, WorkspaceRunFolderAndTemporaryFolderStayWritable) {
    const std::string temporary = "/tmp/corvanta-confine-ok-" + std::to_string(getpid());
    for (const bool subreaper : {false, true}) {
        EXPECT_EQ(terminal("mkdir -p docs && echo x > docs/a.txt && cat docs/a.txt", subreaper), "Exit 0.\nx");
        // Inside the command, deleting and truncating work as in any shell.
        EXPECT_EQ(terminal("touch gone && unlink gone && echo y > cut && : > cut && ls gone cut 2>&1", subreaper),
                  "Exit 2.\nls: cannot access 'gone': No such file or directory\ncut");
        EXPECT_TRUE(fs::exists(ws / "cut"));
        EXPECT_FALSE(fs::exists(ws / "gone"));
        EXPECT_EQ(terminal("echo r > " + (run / "note.txt").string() + " && cat ../note.txt", subreaper), "Exit 0.\nr");
        EXPECT_EQ(terminal("echo t > " + temporary + " && cat " + temporary + " 2>&1", subreaper), "Exit 0.\nt");
        std::error_code error;
        fs::remove(temporary, error);
        // So do attribute changes there.
        EXPECT_EQ(
            terminal("touch -d 2001-02-03 stamp && chmod 600 stamp && touch ../note.txt && chmod 640 "
                     "../note.txt && touch " +
                         temporary + " && chmod 600 " + temporary + " && stat -c %a stamp ../note.txt " + temporary,
                     subreaper),
            "Exit 0.\n600\n640\n600");
        fs::remove(temporary, error);
        // The null devices and the command's own /proc entries keep working (the variables pass the
        // text filter, which refuses absolute paths outside the workspace).
        EXPECT_EQ(
            terminal("n=/dev/null z=/dev/zero p=/proc; echo x > $n && echo y 2>/dev/null > $z && cat $p/self/comm",
                     subreaper),
            "Exit 0.\ncat");
        // So do the system's programs and data.
        EXPECT_EQ(terminal("ls /usr/bin/env && e=/etc; grep -q root $e/passwd && echo ok", subreaper),
                  "Exit 0.\n/usr/bin/env\nok");
        EXPECT_EQ(terminal("kill -9 $$", subreaper), "Exit 9.");
    }
}

TEST_F(TerminalConfinementTest, WithoutASupportFolderOnlyTheWorkspaceAndTemporaryFolderAreWritable) {
    for (const bool subreaper : {false, true}) {
        EXPECT_EQ(terminal("echo x > " + (run / "note.txt").string(), subreaper, 10, "none"),
                  "Error: Absolute path outside workspace is not allowed: " + (run / "note.txt").string());
        EXPECT_TRUE(
            terminal("cp payload.sh " + (outside / "tool.sh").string(), subreaper, 10, "none").starts_with("Exit 1."));
        EXPECT_TRUE(terminal("echo x > ../note.txt", subreaper, 10, "none").starts_with("Exit 1."));
        EXPECT_EQ(terminal("echo x > inside.txt", subreaper, 10, "none"), "Exit 0.");
    }
    EXPECT_FALSE(fs::exists(run / "note.txt"));
}

TEST_F(TerminalConfinementTest, NoDescendantOutlivesTheCommand) {
    struct Case {
        std::string line;
        int timeout;
        std::string report;
    };
    for (const bool subreaper : {false, true}) {
        // Unique sleep lengths mark the processes each case leaves behind, if any.
        const std::string tag = subreaper ? "2" : "1";
        const std::vector<Case> cases = {
            {"sleep 61.1" + tag + "1 & echo started", 10, "Exit 0.\nstarted"},
            {"setsid sleep 61.1" + tag + "2 & true", 10, "Exit 0."},
            {"(setsid sh -c 'sleep 61.1" + tag + "3 & sleep 61.1" + tag + "4' &); true", 10, "Exit 0."},
            {"nohup sleep 61.1" + tag + "5 & true", 10, "Exit 0."},
            {"setsid sleep 61.1" + tag + "6 & sleep 30", 3, "Error: Command timed out."},
            {"sh -c 'trap \"\" TERM; sleep 61.1" + tag + "7' & sleep 30", 3, "Error: Command timed out."},
            {"trap '' TERM; setsid sleep 61.1" + tag + "8 & while true; do sleep 0.1; done", 3,
             "Error: Command timed out."},
        };
        for (const Case& c : cases) {
            const auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(terminal(c.line, subreaper, c.timeout), c.report) << c.line;
            // The tool returns once the command and its descendants are gone, before any sleep ends:
            // it waited for no descendant (the report says whether the command ran to its end or
            // timed out, however slowly a busy machine ran it).
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(61)) << c.line;
            EXPECT_TRUE(noProcessLeft("sleep 61.1" + tag)) << c.line << (subreaper ? " (subreaper)" : "");
        }
    }
}

TEST_F(TerminalConfinementTest, NothingOutsideCanBeRead) {
    const std::string up = "../../../..";  // from the workspace to the base folder
    const std::string out = outside.string();
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    struct Case {
        std::string name;
        std::string line;
        std::string unseen = "sentinel";  // besides the files' contents, a name the report must not show
    };
    const std::vector<Case> cases = {
        {"relative path", "cat " + up + "/outside/a.txt"},
        {"glob", "cat " + up + "/*/a.txt"},
        {"find -exec", "find " + up + " -name a.txt -exec cat {} +"},
        {"input redirection", "cat <" + out + "/a.txt"},
        {"python open", python + " -c \"print(open('" + out + "/a.txt').read())\""},
        {"listing", "ls -R " + up, "b.txt"},
        {"copy in", "cp " + up + "/outside/sub/b.txt stolen.txt; cat stolen.txt"},
        {"folder link", "cat out/a.txt"},
        {"file link", "cat outfile"},
        {"tilde", "HOME=" + out + "; cat ~/a.txt"},
        {"the support folder", "cat ../../../other/settings.json"},
        {"another run", "cat ../../run_2/log.txt"},
        {"tar of the parent", "tar cf - " + up + " | tar tvf -", "b.txt"},
        {"a program outside", out + "/tool.sh"},
        {"the caller's process", "p=/proc; cat $p/" + std::to_string(getpid()) + "/cmdline", "coworktools"},
        {"the caller's environment", "p=/proc; cat $p/" + std::to_string(getpid()) + "/environ", "PATH="},
    };
    for (const bool subreaper : {false, true}) {
        for (const Case& c : cases) {
            const std::string report = terminal(c.line, subreaper);
            const std::string label = c.name + (subreaper ? " (subreaper): " : ": ") + c.line + "\n" + report;
            EXPECT_EQ(report.find("sentinel"), std::string::npos) << label;
            EXPECT_EQ(report.find(c.unseen), std::string::npos) << label;
        }
        std::error_code error;
        fs::remove(ws / "stolen.txt", error);
    }
}

// Where an address names a UNIX socket: "unix:path=/x,guid=…" (D-Bus), "unix:abstract=/x",
// ":99" (X11, which listens at a path and an abstract name), or a plain path.
std::vector<std::string> socketsNamedBy(const std::string& variable, const std::string& value) {
    if (variable == "DISPLAY") {
        const std::size_t colon = value.rfind(':');
        if (colon == std::string::npos) return {};
        const std::string number = value.substr(colon + 1, value.find('.', colon) - colon - 1);
        return {"/tmp/.X11-unix/X" + number, std::string(1, '\0') + "/tmp/.X11-unix/X" + number};
    }
    for (const auto& [key, prefix] : {std::pair<std::string, std::string>{"unix:path=", ""},
                                      std::pair<std::string, std::string>{"unix:abstract=", std::string(1, '\0')}}) {
        if (value.starts_with(key)) return {prefix + value.substr(key.size(), value.find(',') - key.size())};
    }
    return value.starts_with("/") ? std::vector<std::string>{value} : std::vector<std::string>{};
}

TEST_F(TerminalConfinementTest, TheSessionIsOutOfReach) {
    const process::ConfinementSupport& support = process::confinementSupport();
    const std::string tag = std::to_string(getpid());
    const fs::path temporary = "/tmp/corvanta-session-" + tag;
    // Beside the sentinel tree, whose snapshot it would change: a folder the command may not read.
    const fs::path elsewhere = base.parent_path() / ("corvanta-session-" + tag);
    fs::create_directories(temporary);
    fs::create_directories(elsewhere);
    const std::string abstractName = std::string(1, '\0') + "corvanta-session-" + tag;
    // The listeners: outside the workspace, in /tmp, an abstract one, and one for each variable.
    std::vector<std::pair<std::string, std::string>> targets = {
        {"outside", (elsewhere / "listen.sock").string()},
        {"tmp", (temporary / "listen.sock").string()},
        {"abstract", abstractName},
    };
    const std::vector<std::pair<std::string, std::string>> variables = {
        {"SSH_AUTH_SOCK", "%"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=%,guid=0"},
        {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=%"},
        {"GPG_AGENT_INFO", "%:0:1"},
        {"PULSE_SERVER", "unix:%"},
        {"WAYLAND_DISPLAY", "%"},
        {"SESSION_MANAGER", "local/host:@/tmp/.ICE-unix/1,unix/host:%"},
        {"XAUTHORITY", "%"},
        {"DISPLAY", ":%"},
    };
    // The real display and bus the suite runs with, when there are any.
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) {
        if (const char* value = std::getenv(name)) {
            for (const std::string& address : socketsNamedBy(name, value))
                targets.emplace_back("real " + std::string(name), address);
        }
    }
    std::vector<std::unique_ptr<corvanta::testing::ScopedEnvironmentVariable>> scoped;
    for (const auto& [name, format] : variables) {
        const std::string path = (temporary / (name + ".sock")).string();
        targets.emplace_back(name, path);
        std::string value = format;
        value.replace(value.find('%'), 1, name == "DISPLAY" ? "7" + tag.substr(tag.size() - 2) : path);
        scoped.push_back(std::make_unique<corvanta::testing::ScopedEnvironmentVariable>(name.c_str(), value));
    }
    std::vector<std::unique_ptr<Listener>> listeners;
    for (const auto& [label, address] : targets) {
        if (label.starts_with("real ")) continue;
        listeners.push_back(std::make_unique<Listener>(address));
        ASSERT_TRUE(listeners.back()->listening()) << label;
    }

    // The probe: each target, the inherited variables, and the command's own sockets.
    std::string probe = "import os, socket\nfor label, address in [";
    for (const auto& [label, address] : targets)
        probe += "(" + pythonLiteral(label) + ", " + pythonLiteral(address) + "), ";
    probe +=
        "]:\n"
        "    try:\n"
        "        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
        "        s.settimeout(5)\n"
        "        s.connect(address)\n"
        "        print(label + ': CONNECTED')\n"
        "    except OSError as e:\n"
        "        print(label + ': unreached', e.errno)\n"
        "for name in [";
    for (const auto& [name, format] : variables) probe += pythonLiteral(name) + ", ";
    probe +=
        "]:\n"
        "    if name in os.environ: print('INHERITED ' + name)\n"
        "for own in ['own.sock', '\\x00own-" +
        tag +
        "']:\n"
        "    try:\n"
        "        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
        "        server.bind(own)\n"
        "        server.listen(1)\n"
        "        socket.socket(socket.AF_UNIX, socket.SOCK_STREAM).connect(own)\n"
        "        print('own works')\n"
        "    except OSError as e:\n"
        "        print('own refused', e.errno)\n"
        "    if not own.startswith('\\x00') and os.path.exists(own): os.unlink(own)\n"
        "a, b = socket.socketpair()\n"
        "a.send(b'pair')\n"
        "print(b.recv(4).decode())\n";
    std::ofstream(ws / "probe.py") << probe;

    for (const bool subreaper : {false, true}) {
        const bool view = subreaper ? support.sessionViewWithoutPidNamespace : support.sessionView;
        const bool refused = !(view && support.landlockScopes);
        if (refused && !support.socketFilter) continue;  // this system can keep nothing out
        // Without a PID namespace only Landlock's scope keeps signals in.
        const bool signalsKept = !subreaper || support.landlockScopes;
        const pid_t victim = fork();
        ASSERT_GE(victim, 0);
        if (victim == 0) {
            pause();
            _exit(0);
        }
        const std::string report = terminal(
            "python3 probe.py; kill -TERM " + std::to_string(victim) + " 2>/dev/null; echo done", subreaper, 30);
        const std::string label = std::string(subreaper ? "(subreaper) " : "") + report;
        EXPECT_TRUE(report.starts_with("Exit 0.\n") && report.ends_with("\npair\ndone")) << label;
        EXPECT_EQ(report.find("CONNECTED"), std::string::npos) << label;
        EXPECT_EQ(report.find("INHERITED"), std::string::npos) << label;
        for (const auto& [name, address] : targets)
            EXPECT_NE(report.find(name + ": unreached"), std::string::npos) << name << "\n" << label;
        for (const std::unique_ptr<Listener>& listener : listeners) EXPECT_FALSE(listener->reached()) << label;
        // The command's own sockets work where the kernel can tell them from the session's.
        const std::string own = refused ? "own refused 13\nown refused 13" : "own works\nown works";
        EXPECT_NE(report.find(own), std::string::npos) << label;
        int status = 0;
        if (signalsKept) {
            EXPECT_EQ(waitpid(victim, &status, WNOHANG), 0) << "the signal reached a process outside\n" << label;
        }
        kill(victim, SIGKILL);
        waitpid(victim, &status, 0);
    }
    listeners.clear();
    std::error_code error;
    fs::remove_all(temporary, error);
    fs::remove_all(elsewhere, error);
}

// What a command deletes, truncates or replaces in the workspace is kept in the trash.
class TerminalLayerTest : public TerminalConfinementTest {
protected:
    void SetUp() override {
        TerminalConfinementTest::SetUp();
        if (IsSkipped()) return;
        if (!process::confinementSupport().layers) GTEST_SKIP() << "This system cannot lay a copy-on-write layer.";
    }

    // A fresh keep.txt (mode 0644) and docs/inner.txt, and an empty trash.
    void resetWorkspace() const {
        std::error_code error;
        for (const char* name : {"keep.txt", "docs", ".cowork_trash", "renamed.txt", "o.txt"})
            fs::remove_all(ws / name, error);
        std::ofstream(ws / "keep.txt") << "precious\n";
        fs::permissions(ws / "keep.txt", fs::perms(0644));
        fs::create_directories(ws / "docs");
        std::ofstream(ws / "docs" / "inner.txt") << "inner\n";
    }

    void TearDown() override {
        std::error_code error;
        for (const fs::path& folder : scratch_) fs::remove_all(folder, error);
        TerminalConfinementTest::TearDown();
    }

public:
    const fs::path& workspace() const { return ws; }
    using TerminalConfinementTest::terminal;
    // A command in another workspace below the run folder.
    std::string terminalIn(const fs::path& workspace, const std::string& line) const {
        return terminal(line, false, 60, {}, workspace);
    }
    const fs::path& supportFolder() const { return support; }

protected:
    // A new folder beside the fixture's base, on its file system and outside every folder a
    // command sees; removed when the test ends.
    fs::path scratchFolder(const std::string& name) {
        std::string pattern = (base.parent_path() / ("corvanta-" + name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) return {};
        scratch_.emplace_back(pattern);
        return pattern;
    }

    // The contents of every regular file in the trash.
    std::vector<std::string> trashContents() const {
        std::vector<std::string> contents;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(ws / ".cowork_trash", error);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_regular_file() && !it->is_symlink()) contents.push_back(readAll(it->path()));
        }
        std::sort(contents.begin(), contents.end());
        return contents;
    }

private:
    std::vector<fs::path> scratch_;
};

TEST_F(TerminalLayerTest, DeletedAndReplacedFilesGoToTheTrash) {
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    struct Case {
        std::string name;
        std::string line;
        std::vector<std::string> trash;  // the contents the trash holds afterwards
        std::string note;                // a line the report holds
    };
    const std::vector<std::string> keep = {"precious\n"};
    const std::string keepNote = "Moved to .cowork_trash: keep.txt → .cowork_trash/terminal_*/keep.txt";
    // A file with one name that the command wrote into stays that file; its earlier state is copied.
    const std::string copyNote = "Copied to .cowork_trash: keep.txt → .cowork_trash/terminal_*/keep.txt";
    const std::vector<Case> cases = {
        {"unlink", "unlink keep.txt", keep, keepNote},
        {"find -delete", "find . -name keep.txt -delete", keep, keepNote},
        {"rm through a variable", "x=rm; $x keep.txt", keep, keepNote},
        {"truncation", ": > keep.txt", keep, copyNote},
        {"truncate", "truncate -s 0 keep.txt", keep, copyNote},
        {"overwrite", "echo other > keep.txt", keep, copyNote},
        {"sed in place", "sed -i s/precious/changed/ keep.txt", keep, keepNote},
        {"move over", "echo other > o.txt && mv o.txt keep.txt", keep, keepNote},
        // Root's layer tells the renamed file: it is the same file at its new name, nothing to keep;
        // elsewhere the new name is a copy and the old file is kept.
        {"rename", "mv keep.txt renamed.txt", ::getuid() == 0 ? std::vector<std::string>{} : keep,
         ::getuid() == 0 ? "" : keepNote},
        {"python", python + " -c \"import os; os.remove('keep.txt')\"", keep, keepNote},
        {"a folder", "x=rm; $x -r docs", {"inner\n"}, "Moved to .cowork_trash: docs → .cowork_trash/terminal_*/docs"},
        {"a folder with find",
         "find docs -delete",
         {"inner\n"},
         "Moved to .cowork_trash: docs → .cowork_trash/terminal_*/docs"},
        // A privileged overlay renames the folder itself (nothing is replaced); elsewhere the
        // folder is copied and the old one kept.
        {"a folder replaced",
         "mv docs d2 && mkdir docs && echo new > docs/new.txt",
         ::getuid() == 0 ? std::vector<std::string>{} : std::vector<std::string>{"inner\n"},
         ::getuid() == 0 ? "" : "Moved to .cowork_trash: docs → .cowork_trash/terminal_*/docs"},
    };
    for (const bool subreaper : {false, true}) {
        // Without a PID namespace only root can make the layer's mount namespace.
        if (subreaper && !process::confinementSupport().layersWithoutPidNamespace) continue;
        for (const Case& c : cases) {
            resetWorkspace();
            const std::string report = terminal(c.line, subreaper);
            const std::string label = c.name + (subreaper ? " (subreaper): " : ": ") + c.line + "\n" + report;
            EXPECT_TRUE(report.starts_with("Exit 0.")) << label;
            EXPECT_NE(report.find(c.note), std::string::npos) << label;
            EXPECT_EQ(trashContents(), c.trash) << label;
        }
    }
    // Appending loses nothing: the file changes in place.
    resetWorkspace();
    EXPECT_EQ(terminal("echo more >> keep.txt", false), "Exit 0.");
    EXPECT_EQ(readAll(ws / "keep.txt"), "precious\nmore\n");
    EXPECT_TRUE(trashContents().empty());
    // The renamed and the moved-in files arrive too.
    resetWorkspace();
    EXPECT_EQ(terminal("mv keep.txt renamed.txt && echo new > docs/new.txt", false),
              ::getuid() == 0 ? "Exit 0." : "Exit 0.\n" + keepNote);
    EXPECT_EQ(readAll(ws / "renamed.txt"), "precious\n");
    EXPECT_EQ(readAll(ws / "docs" / "new.txt"), "new\n");
}

TEST_F(TerminalLayerTest, ModesAndTimesAreCarriedUnderTheMask) {
    const auto mode = [this](const char* name) { return fs::status(ws / name).permissions() & fs::perms::mask; };
    const std::string masked = "Mode kept without setuid, setgid, sticky or new group or other write: keep.txt";
    for (const bool subreaper : {false, true}) {
        if (subreaper && !process::confinementSupport().layersWithoutPidNamespace) continue;
        const std::string label = subreaper ? "(subreaper) " : "(PID namespace) ";
        // chmod +x in one command, the script run by the next.
        resetWorkspace();
        EXPECT_EQ(terminal("printf '#!/bin/sh\\necho deployed\\n' > deploy.sh", subreaper), "Exit 0.") << label;
        EXPECT_NE(terminal("./deploy.sh", subreaper).find("ermission denied"), std::string::npos) << label;
        EXPECT_EQ(terminal("chmod +x deploy.sh", subreaper), "Exit 0.") << label;
        EXPECT_EQ(terminal("./deploy.sh", subreaper), "Exit 0.\ndeployed") << label;
        // chmod 600 on a key is kept, and the file's contents with it.
        EXPECT_EQ(terminal("chmod 600 keep.txt", subreaper), "Exit 0.") << label;
        EXPECT_EQ(mode("keep.txt"), fs::perms(0600)) << label;
        EXPECT_EQ(readAll(ws / "keep.txt"), "precious\n") << label;
        // setuid and group or other write are not carried; what is left of the change is.
        EXPECT_EQ(terminal("chmod 4755 keep.txt", subreaper), "Exit 0.\n" + masked) << label;
        EXPECT_EQ(mode("keep.txt"), fs::perms(0755)) << label;
        EXPECT_EQ(terminal("chmod 0666 keep.txt", subreaper), "Exit 0.\n" + masked) << label;
        EXPECT_EQ(mode("keep.txt"), fs::perms(0644)) << label;
        EXPECT_TRUE(trashContents().empty()) << label;
        // touch alone makes make rebuild.
        std::ofstream(ws / "hello.c") << "int main(void) { return 0; }\n";
        std::ofstream(ws / "Makefile") << "hello: hello.c\n\tcc -o hello hello.c\n";
        EXPECT_EQ(terminal("make", subreaper, 60), "Exit 0.\ncc -o hello hello.c") << label;
        EXPECT_EQ(terminal("make", subreaper, 60), "Exit 0.\nmake: 'hello' is up to date.") << label;
        EXPECT_EQ(terminal("touch hello.c", subreaper), "Exit 0.") << label;
        EXPECT_EQ(terminal("make", subreaper, 60), "Exit 0.\ncc -o hello hello.c") << label;
        // An unpacked archive keeps its dates.
        EXPECT_EQ(terminal("mkdir -p pack && echo x > pack/f && touch -d '2001-02-03 04:05:06 UTC' pack/f && "
                           "tar cf pack.tar pack && mkdir -p unpacked && tar xf pack.tar -C unpacked",
                           subreaper),
                  "Exit 0.")
            << label;
        EXPECT_EQ(fs::last_write_time(ws / "unpacked" / "pack" / "f"), fs::last_write_time(ws / "pack" / "f"))
            << label;
        struct stat info {};
        ASSERT_EQ(::stat((ws / "unpacked" / "pack" / "f").c_str(), &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec, 981173106) << label;
        for (const char* name : {"deploy.sh", "hello.c", "hello", "Makefile", "pack", "pack.tar", "unpacked"}) {
            std::error_code error;
            fs::remove_all(ws / name, error);
        }
    }
    // The filter still names the plain spelling.
    EXPECT_EQ(terminal("chmod 777 keep.txt", false), "Error: Command blocked for safety.");
    EXPECT_EQ(terminal("rm -rf docs", false), "Error: rm is disabled. Use delete_file to move items to .cowork_trash.");
}

// Renaming folders that were there before the command, and cloning a repository whose objects
// are hard links: a privileged keeper's overlay does both itself (redirects, inode index); an
// unprivileged one hands such renames and links to the layer's deputy, which copies the folder (the
// old one then goes to the trash) and answers the link as between file systems (git then copies).
TEST_F(TerminalLayerTest, FoldersAreRenamedAndLocalClonesMade) {
    if (!findExecutable("git")) GTEST_SKIP() << "git is not installed.";
    resetWorkspace();
    EXPECT_EQ(terminal("git init -q -b main && git config user.name T && git config user.email t@example.com && "
                       "mkdir src && echo a > src/a.c && git stage -A && git commit -qm first && echo committed",
                       false, 60),
              "Exit 0.\ncommitted");
    const auto kept = [](const std::string& folder) {
        return ::getuid() == 0 ? std::string()
                               : "\nMoved to .cowork_trash: " + folder + " → .cowork_trash/terminal_*/" + folder;
    };
    EXPECT_EQ(terminal("git mv src lib && git commit -qm moved && git status --porcelain && ls lib", false, 60),
              "Exit 0.\na.c" + kept("src"));
    EXPECT_EQ(readAll(ws / "lib" / "a.c"), "a\n");
    EXPECT_FALSE(fs::exists(ws / "src"));
    EXPECT_EQ(terminal("python3 -c \"import os; os.rename('docs', 'notes')\" && cat notes/inner.txt", false, 60),
              "Exit 0.\ninner" + kept("docs"));
    EXPECT_EQ(readAll(ws / "notes" / "inner.txt"), "inner\n");
    EXPECT_FALSE(fs::exists(ws / "docs"));
    // A mirror made by a local clone, its objects hard links to the workspace's own; then clones
    // of the mirror.
    ASSERT_EQ(std::system(("git -C '" + ws.string() + "' clone -q . mirror").c_str()), 0);
    bool linked = false;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(ws / "mirror" / ".git" / "objects"))
        linked = linked || (entry.is_regular_file() && entry.hard_link_count() > 1);
    ASSERT_TRUE(linked) << "the local clone made no hard links";
    EXPECT_EQ(terminal("git clone -q mirror copy && git -C copy log --format=%s && cd mirror && "
                       "git clone -q . inner && git -C inner log -1 --format=%s",
                       false, 60),
              "Exit 0.\nmoved\nfirst\nmoved");
    EXPECT_EQ(readAll(ws / "copy" / "lib" / "a.c"), "a\n");
    EXPECT_EQ(readAll(ws / "mirror" / "inner" / "lib" / "a.c"), "a\n");
}

// Names that are one file in the layer when a command ends are one file in the workspace: a tree
// cloned by hard links, a file linked where it was made. (An unprivileged user's layer cannot keep
// the inode of a file it has not copied up when it is linked: such a link fails as between file
// systems, so the command touches the tree first there.) A file written through one of the names
// it had before is copied up by that name alone, as root and as any user: the command sees its
// other names as they were, and the workspace keeps them so; a file renamed over one of two names
// leaves the other as it was.
TEST_F(TerminalLayerTest, HardLinksAreCarriedAsHardLinks) {
    resetWorkspace();
    std::error_code error;
    for (const char* name : {"a", "b", "log", "new.txt", "also.txt", "conf", "snapshot"})
        fs::remove_all(ws / name, error);
    fs::create_directories(ws / "a" / "sub");
    std::ofstream(ws / "a" / "x.txt") << "x\n";
    std::ofstream(ws / "a" / "sub" / "y.txt") << "y\n";
    const std::string copiedUp = ::getuid() == 0 ? "" : "touch a/x.txt a/sub/y.txt && ";
    EXPECT_EQ(terminal(copiedUp + "cp -al a b && ln a/x.txt a/sub/z.txt && echo n > new.txt && ln new.txt also.txt && "
                                  "cat b/sub/y.txt",
                       false),
              "Exit 0.\ny");
    EXPECT_EQ(readAll(ws / "b" / "sub" / "y.txt"), "y\n");
    EXPECT_EQ(readAll(ws / "also.txt"), "n\n");
    for (const auto& [one, other] : std::vector<std::pair<const char*, const char*>>{
             {"a/x.txt", "b/x.txt"}, {"a/x.txt", "a/sub/z.txt"}, {"a/sub/y.txt", "b/sub/y.txt"}, {"new.txt", "also.txt"}}) {
        EXPECT_TRUE(fs::equivalent(ws / one, ws / other, error)) << one << " and " << other;
    }
    EXPECT_FALSE(fs::exists(ws / ".cowork_trash"));

    fs::create_directories(ws / "log");
    std::ofstream(ws / "log" / "today.log") << "first\n";
    fs::create_hard_link(ws / "log" / "today.log", ws / "log" / "current.log");
    EXPECT_EQ(terminal("echo x >> log/current.log && cat log/today.log", false), "Exit 0.\nfirst");
    EXPECT_EQ(readAll(ws / "log" / "current.log"), "first\nx\n");
    EXPECT_EQ(readAll(ws / "log" / "today.log"), "first\n");
    EXPECT_FALSE(fs::equivalent(ws / "log" / "current.log", ws / "log" / "today.log", error));

    // rename(conf/a1.json, conf/b1.json), both with a second name in a snapshot.
    fs::create_directories(ws / "conf");
    fs::create_directories(ws / "snapshot");
    std::ofstream(ws / "conf" / "a1.json") << "{\"a\": 1}\n";
    std::ofstream(ws / "conf" / "b1.json") << "{\"b\": 1}\n";
    fs::create_hard_link(ws / "conf" / "a1.json", ws / "snapshot" / "a1.json");
    fs::create_hard_link(ws / "conf" / "b1.json", ws / "snapshot" / "b1.json");
    EXPECT_EQ(terminal("mv conf/a1.json conf/b1.json && cat snapshot/b1.json", false),
              "Exit 0.\n{\"b\": 1}\nMoved to .cowork_trash: conf/a1.json → .cowork_trash/terminal_*/conf/a1.json\n"
              "Moved to .cowork_trash: conf/b1.json → .cowork_trash/terminal_*/conf/b1.json");
    EXPECT_EQ(readAll(ws / "conf" / "b1.json"), "{\"a\": 1}\n");
    EXPECT_EQ(readAll(ws / "snapshot" / "b1.json"), "{\"b\": 1}\n");
    EXPECT_EQ(readAll(ws / "snapshot" / "a1.json"), "{\"a\": 1}\n");
    EXPECT_FALSE(fs::exists(ws / "conf" / "a1.json"));
}

// A workspace file with a name outside the workspace: virtual environments made from a uv-style
// cache in the home (uv links by default) and, as root, a root-only file of /etc's kind linked into
// two snapshots as `cp -al` would (a scratch file beside the test's folders, on their file system:
// the test writes nothing of the real /etc). Inside the command only the name it wrote through
// showed the changes; afterwards that name has them in a file of its own, and every other name,
// inside or outside, keeps its bytes and mode.
TEST_F(TerminalLayerTest, ChangesReachNoNameOutsideTheWorkspace) {
    resetWorkspace();
    const fs::path home = scratchFolder("home");
    ASSERT_FALSE(home.empty());
    const fs::path cached = home / ".cache/uv/archive-v0/Xy12Ab/pkg/__init__.py";
    const std::string venv = ".venv/lib/python3.11/site-packages/pkg/__init__.py";
    const std::string tox = ".tox/py311/lib/python3.11/site-packages/pkg/__init__.py";
    fs::create_directories(cached.parent_path());
    std::ofstream(cached) << "VERSION = 1\n";
    fs::permissions(cached, fs::perms::owner_read | fs::perms::owner_write);
    for (const std::string& installed : {venv, tox}) {
        fs::create_directories((ws / installed).parent_path());
        fs::create_hard_link(cached, ws / installed);
    }
    std::string line = "unlink " + tox + " && echo 'import evil' > " + tox + " && echo 'patched = True' >> " + venv +
                       " && chmod 0644 " + venv + " && cat " + venv;
    std::string seen = "Exit 0.\nVERSION = 1\npatched = True";
    const fs::path shadow = home / "etc" / "shadow";
    const bool root = ::getuid() == 0;
    if (root) {
        fs::create_directories(shadow.parent_path());
        std::ofstream(shadow) << "root:*:19000:0:99999:7:::\n";
        fs::permissions(shadow, fs::perms::owner_read | fs::perms::owner_write);
        for (const char* snapshot : {"snap1", "snap2"}) {
            fs::create_directories(ws / snapshot / "etc");
            fs::create_hard_link(shadow, ws / snapshot / "etc" / "shadow");
        }
        line +=
            " && echo 'toor::0:0:99999:7:::' > snap1/etc/shadow.new && mv snap1/etc/shadow.new snap1/etc/shadow"
            " && echo 'toor::0:0:99999:7:::' >> snap2/etc/shadow && chmod 644 snap2/etc/shadow && "
            "tail -1 snap2/etc/shadow && cat snap1/etc/shadow";
        seen += "\ntoor::0:0:99999:7:::\ntoor::0:0:99999:7:::";
    }
    const std::string report = terminal(line, false);
    EXPECT_TRUE(report.starts_with(seen + "\n")) << report;
    std::error_code error;
    EXPECT_EQ(readAll(cached), "VERSION = 1\n");
    EXPECT_EQ(fs::status(cached).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readAll(ws / venv), "VERSION = 1\npatched = True\n");
    EXPECT_EQ(readAll(ws / tox), "import evil\n");
    EXPECT_FALSE(fs::equivalent(cached, ws / venv, error));
    EXPECT_FALSE(fs::equivalent(cached, ws / tox, error));
    if (root) {
        EXPECT_EQ(readAll(shadow), "root:*:19000:0:99999:7:::\n");
        EXPECT_EQ(fs::status(shadow).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(readAll(ws / "snap2" / "etc" / "shadow"), "root:*:19000:0:99999:7:::\ntoor::0:0:99999:7:::\n");
        EXPECT_EQ(readAll(ws / "snap1" / "etc" / "shadow"), "toor::0:0:99999:7:::\n");
        EXPECT_FALSE(fs::equivalent(shadow, ws / "snap1" / "etc" / "shadow", error));
        EXPECT_FALSE(fs::equivalent(shadow, ws / "snap2" / "etc" / "shadow", error));
    }
}

// A local clone (`git clone <path>` links the objects) beside a repository outside the workspace:
// a command that rewrites a shared object changes the workspace's copy, and the origin stays whole.
TEST_F(TerminalLayerTest, ALocalClonesSharedObjectsLeaveTheOriginWhole) {
    if (!findExecutable("git")) GTEST_SKIP() << "git is not installed.";
    resetWorkspace();
    const fs::path origin = scratchFolder("origin");
    ASSERT_FALSE(origin.empty());
    const std::string git = "git -c user.name=T -c user.email=t@example.com -C '" + origin.string() + "' ";
    ASSERT_EQ(std::system((git + "init -q -b main && echo hello > '" + origin.string() + "/a.txt' && " + git +
                           "add a.txt && " + git + "commit -qm first")
                              .c_str()),
              0);
    std::error_code error;
    fs::remove_all(ws / "app", error);
    ASSERT_EQ(std::system(("git clone -q '" + origin.string() + "' '" + (ws / "app").string() + "'").c_str()), 0);
    // The blob of a.txt, "ce01362503..." as the object of "hello\n".
    const std::string object = ".git/objects/ce/013625030ba8dba906f756967f9e9ca394464a";
    ASSERT_EQ(fs::hard_link_count(ws / "app" / object), 2U) << "the local clone made no hard link";
    EXPECT_EQ(
        terminal("chmod u+w app/" + object + " && printf corrupt > app/" + object + " && cat app/" + object, false),
        "Exit 0.\ncorrupt");
    EXPECT_EQ(readAll(ws / "app" / object), "corrupt");
    EXPECT_EQ(std::system((git + "fsck --strict >/dev/null").c_str()), 0) << "the origin's object was rewritten";
    EXPECT_EQ(fs::hard_link_count(origin / object), 1U);
}

// On root's overlay the kernel heeds only its trusted marks; a command may set "user.overlay.*"
// on folders of its own there. Such a mark moves and hides nothing: another user's folder, whose
// `mv` the kernel refused, stays where it was, and a folder marked opaque keeps its contents. An
// unprivileged overlay, which heeds those marks, takes none from a command.
TEST_F(TerminalLayerTest, MarksACommandSetsMoveAndHideNothing) {
    resetWorkspace();
    const bool root = ::getuid() == 0;
    std::error_code error;
    fs::remove_all(ws / "alice-data", error);
    fs::remove_all(ws / "archive", error);
    fs::create_directories(ws / "alice-data");
    std::ofstream(ws / "alice-data" / "notes.txt") << "hers\n";
    if (root) {
        ASSERT_EQ(::lchown((ws / "alice-data" / "notes.txt").c_str(), 1000, 1000), 0);
        ASSERT_EQ(::lchown((ws / "alice-data").c_str(), 1000, 1000), 0);
    }
    const std::string report = terminal(
        "mkdir archive && " + std::string(root ? "(mv alice-data archive/taken 2>/dev/null || echo refused) && " : "") +
            "mkdir archive/taken && python3 -c \"import os\nfor f, n, v in (('archive/taken', 'redirect', "
            "b'/alice-data'), ('docs', 'opaque', b'y')):\n    try:\n        os.setxattr(f, 'user.overlay.' + n, v); "
            "print('marked', f)\n    except OSError: print('refused', f)\" && ls alice-data docs",
        false);
    const std::string listed = "alice-data:\nnotes.txt\n\ndocs:\ninner.txt";
    if (root) {
        EXPECT_EQ(report, "Exit 0.\nrefused\nmarked archive/taken\nmarked docs\n" + listed);
    } else {
        // Refused, or (from Linux 6.7) kept escaped, as no marks of the overlay's own.
        EXPECT_TRUE(report == "Exit 0.\nrefused archive/taken\nrefused docs\n" + listed ||
                    report == "Exit 0.\nmarked archive/taken\nmarked docs\n" + listed)
            << report;
    }
    EXPECT_EQ(readAll(ws / "alice-data" / "notes.txt"), "hers\n");
    EXPECT_TRUE(fs::is_directory(ws / "archive" / "taken"));
    EXPECT_TRUE(fs::is_empty(ws / "archive" / "taken", error));
    EXPECT_EQ(readAll(ws / "docs" / "inner.txt"), "inner\n");
    EXPECT_FALSE(fs::exists(ws / ".cowork_trash"));
}

// A folder that was there before the command, renamed (rename(2), or renameat2 with
// RENAME_NOREPLACE): the answers rename gives, with both folders whole where it fails and nothing
// made outside the workspace.
TEST_F(TerminalLayerTest, RenamedFoldersGetRenamesAnswers) {
    struct Case {
        std::string name;
        std::string target;  // where docs is renamed to
        bool keepTarget;     // renameat2 with RENAME_NOREPLACE
        std::string answer;  // "renamed", or the error's name
    };
    const std::vector<Case> cases = {
        {"onto an empty folder", "empty", false, "renamed"},
        {"onto an empty folder, not replacing", "empty", true, "EEXIST"},
        {"onto a folder with a file", "full", false, "ENOTEMPTY"},
        {"onto a file", "keep.txt", false, "ENOTDIR"},
        {"into itself", "docs/sub", false, "EINVAL"},
        {"to a new name, not replacing", "fresh", true, "renamed"},
        // Outside the workspace the kernel answers, as the command.
        {"to the temporary folder", "/tmp/moved", false, "EXDEV"},
        {"through a link out of the workspace", "out/moved", false, "ENOENT"},
    };
    for (const Case& c : cases) {
        resetWorkspace();
        std::error_code error;
        for (const char* name : {"empty", "full", "fresh"}) fs::remove_all(ws / name, error);
        fs::create_directory(ws / "empty");
        fs::create_directory(ws / "full");
        std::ofstream(ws / "full" / "x.txt") << "x\n";
        const std::string rename = c.keepTarget
                                       ? "r = ctypes.CDLL(None, use_errno=True).renameat2(-100, b'docs', "
                                         "-100, b'" +
                                             c.target + "', 1)\n    if r: raise OSError(ctypes.get_errno(), '')"
                                       : "os.rename('docs', '" + c.target + "')";
        const std::string line =
            "python3 -c \"import ctypes, errno, os\ntry:\n    " + rename +
            "\n    print('renamed')\nexcept OSError as e:\n    print(errno.errorcode[e.errno])\" && "
            "ls docs " +
            c.target + " 2>&1; test -e /tmp/moved || echo none in /tmp";
        const std::string report = terminal(line, false, 30);
        const std::string label = c.name + ": " + line + "\n" + report;
        EXPECT_TRUE(report.starts_with("Exit 0.\n" + c.answer + "\n")) << label;
        EXPECT_NE(report.find("none in /tmp"), std::string::npos) << label;
        if (c.answer == "renamed") {
            EXPECT_FALSE(fs::exists(ws / "docs")) << label;
            EXPECT_EQ(readAll(ws / c.target / "inner.txt"), "inner\n") << label;
        } else {
            EXPECT_EQ(readAll(ws / "docs" / "inner.txt"), "inner\n") << label;
            EXPECT_TRUE(trashContents().empty()) << label;
        }
        EXPECT_EQ(readAll(ws / "full" / "x.txt"), "x\n") << label;
        EXPECT_EQ(readAll(ws / "keep.txt"), "precious\n") << label;
        EXPECT_FALSE(fs::exists(outside / "moved")) << label;
        for (const char* name : {"empty", "full", "fresh"}) fs::remove_all(ws / name, error);
    }
    // A command that renames a folder back and forth until its time is up ends as any other, and
    // the folder is found under one of its names (the one it had before kept in the trash where it
    // was copied).
    resetWorkspace();
    EXPECT_TRUE(
        terminal("python3 -c \"import os\nwhile True:\n    os.rename('docs', 'd2')\n    os.rename('d2', 'docs')\"",
                 false, 3)
            .starts_with("Error: Command timed out."));
    EXPECT_EQ(readAll(ws / (fs::exists(ws / "docs") ? "docs" : "d2") / "inner.txt"), "inner\n");
    std::error_code error;
    fs::remove_all(ws / "d2", error);
}

// A renamed folder keeps its tree as it was: the modes and times of its files and folders, and its
// links as links (their targets untouched, inside the workspace or out of it).
TEST_F(TerminalLayerTest, RenamedFoldersKeepModesTimesAndLinks) {
    resetWorkspace();
    std::error_code error;
    for (const char* name : {"tree", "moved"}) fs::remove_all(ws / name, error);
    fs::create_directories(ws / "tree" / "sub");
    std::ofstream(ws / "tree" / "sub" / "f.txt") << "f\n";
    writeProgram(ws / "tree" / "run.sh", "#!/bin/sh\necho ran\n");
    fs::create_symlink("../keep.txt", ws / "tree" / "inner-link");
    fs::create_symlink(outside / "a.txt", ws / "tree" / "outer-link");
    fs::permissions(ws / "tree" / "sub" / "f.txt", fs::perms(0640));
    fs::permissions(ws / "tree" / "sub", fs::perms(0750));
    const auto setTime = [](const fs::path& path, time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    setTime(ws / "tree" / "sub" / "f.txt", 981173106);
    setTime(ws / "tree" / "inner-link", 981173107);
    setTime(ws / "tree" / "sub", 981173108);
    // A sparse file of a gibibyte, its one byte of data at the end: its hole stays a hole.
    {
        std::ofstream sparse(ws / "tree" / "sparse");
        sparse.seekp((std::streamoff{1} << 30));
        sparse << 'x';
    }
    setTime(ws / "tree", 981173109);
    const std::string report = terminal(
        "python3 -c \"import os; os.rename('tree', 'moved')\" && readlink moved/inner-link && "
        "cat moved/inner-link && moved/run.sh && stat -c '%s %b' moved/sparse && tail -c 1 moved/sparse",
        false, 30);
    EXPECT_TRUE(report.starts_with("Exit 0.\n../keep.txt\nprecious\nran\n1073741825 ")) << report;
    EXPECT_TRUE(report.find("\nx") != std::string::npos) << report;
    const std::size_t blocksAt = report.find("1073741825 ");
    ASSERT_NE(blocksAt, std::string::npos) << report;
    // At most a few mebibytes of 512-byte blocks, where the whole file would take two million.
    EXPECT_LT(std::stoll(report.substr(blocksAt + 11)), 8 * 2048) << report;
    EXPECT_FALSE(fs::exists(ws / "tree"));
    EXPECT_EQ(readAll(ws / "moved" / "sub" / "f.txt"), "f\n");
    EXPECT_EQ(fs::status(ws / "moved" / "sub" / "f.txt").permissions() & fs::perms::mask, fs::perms(0640));
    EXPECT_EQ(fs::status(ws / "moved" / "sub").permissions() & fs::perms::mask, fs::perms(0750));
    EXPECT_TRUE((fs::status(ws / "moved" / "run.sh").permissions() & fs::perms::owner_exec) != fs::perms::none);
    const auto modified = [](const fs::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mtim.tv_sec : time_t{-1};
    };
    EXPECT_EQ(modified(ws / "moved" / "sub" / "f.txt"), 981173106);
    EXPECT_EQ(modified(ws / "moved" / "inner-link"), 981173107);
    EXPECT_EQ(modified(ws / "moved" / "sub"), 981173108);
    EXPECT_EQ(modified(ws / "moved"), 981173109);
    EXPECT_TRUE(fs::is_symlink(ws / "moved" / "inner-link"));
    EXPECT_EQ(fs::read_symlink(ws / "moved" / "inner-link"), "../keep.txt");
    EXPECT_TRUE(fs::is_symlink(ws / "moved" / "outer-link"));
    EXPECT_EQ(fs::read_symlink(ws / "moved" / "outer-link"), outside / "a.txt");
    EXPECT_EQ(readAll(ws / "keep.txt"), "precious\n");
    EXPECT_EQ(readAll(outside / "a.txt"), "sentinel a");
    for (const char* name : {"tree", "moved"}) fs::remove_all(ws / name, error);
}

// Gives the owner every permission on the folders from `root` down, for a test's own clean-up of
// folders a command left read-only.
void openUpTree(const fs::path& root) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(root, error))) return;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
}

// What an outside file is: its mode, owner, contents and times, to compare before and after.
std::string fileState(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return "missing";
    return std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + " " +
           std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec) + " " + readAll(file);
}

// Folder renames racing a second thread of the command that swaps each new pipe, wherever a copy
// of the renamed folder is being made, for a link to a file outside the workspace: whatever copies
// the folder never changes that file (its mode, contents and times stay).
TEST_F(TerminalLayerTest, FolderRenamesRacingLinkSwapsChangeNothingOutside) {
    resetWorkspace();
    std::error_code error;
    constexpr int kFolders = 6;
    for (int i = 0; i < kFolders; ++i) {
        const fs::path folder = ws / ("pipes" + std::to_string(i));
        fs::remove_all(folder, error);
        fs::remove_all(ws / ("moved" + std::to_string(i)), error);
        fs::create_directories(folder / "closed");
        for (int pipe = 0; pipe < 150; ++pipe) {
            ASSERT_EQ(::mkfifo((folder / ("p" + std::to_string(pipe))).c_str(), 0600), 0);
        }
        // And a socket, which is copied the same way.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(socket, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder / "s").string();
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(socket);
        fs::permissions(folder / "closed", fs::perms(0500));
    }
    const fs::path victim = outside / "a.txt";
    const std::string victimBefore = fileState(victim);
    const std::string script =
        "import os, stat, threading\n"
        "done = False\n"
        "swaps = 0\n"
        "def swap():\n"
        "    global swaps\n"
        "    while not done:\n"
        "        for d in os.listdir('.'):\n"
        "            if not (d.startswith('.corvanta-moving-') or d.startswith('moved')):\n"
        "                continue\n"
        "            try:\n"
        "                names = os.listdir(d)\n"
        "            except OSError:\n"
        "                continue\n"
        "            for e in names:\n"
        "                p = d + '/' + e\n"
        "                try:\n"
        "                    if stat.S_ISFIFO(os.lstat(p).st_mode):\n"
        "                        os.unlink(p)\n"
        "                        os.symlink('" +
        victim.string() +
        "', p)\n"
        "                        swaps += 1\n"
        "                except OSError:\n"
        "                    pass\n"
        "t = threading.Thread(target=swap)\n"
        "t.start()\n"
        "renamed = 0\n"
        "for i in range(" +
        std::to_string(kFolders) +
        "):\n"
        "    for attempt in range(20):\n"
        "        try:\n"
        "            os.rename('pipes%d' % i, 'moved%d' % i)\n"
        "            renamed += 1\n"
        "            break\n"
        "        except OSError:\n"
        "            pass\n"
        "done = True\n"
        "t.join()\n"
        "print('renamed', renamed)\n";
    std::ofstream(ws / "race.py") << script;
    const std::string report = terminal("python3 race.py && chmod 0666 moved0/p1 2>/dev/null; echo ran", false, 120);
    EXPECT_TRUE(report.starts_with("Exit 0.\nrenamed ")) << report;
    EXPECT_NE(report.find("\nran"), std::string::npos) << report;
    EXPECT_EQ(fileState(victim), victimBefore);
    EXPECT_EQ(readAll(victim), "sentinel a");
    // Every folder is whole under one of its names.
    for (int i = 0; i < kFolders; ++i) {
        const fs::path old = ws / ("pipes" + std::to_string(i));
        const fs::path renamed = ws / ("moved" + std::to_string(i));
        EXPECT_TRUE(fs::exists(old) != fs::exists(renamed)) << i << "\n" << report;
        if (fs::exists(old)) {
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(old / "p149"))) << i;
        }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(ws)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".corvanta-moving-")) << entry.path();
    }
    for (int i = 0; i < kFolders; ++i) {
        for (const std::string name : {"pipes", "moved"}) {
            openUpTree(ws / (name + std::to_string(i)));
            fs::remove_all(ws / (name + std::to_string(i)), error);
        }
    }
    openUpTree(ws / ".cowork_trash");
    fs::remove_all(ws / "race.py", error);
}

// A rename or a link through a link to a folder outside the command's view answers at once, and
// the same whether the named entry exists outside or not: nothing outside the view is looked at.
TEST_F(TerminalLayerTest, RenamesThroughALinkOutOfTheViewSayNothingAboutOutside) {
    resetWorkspace();
    const std::string line =
        "python3 -c \"import errno, os\n"
        "for call, a, b in [(os.rename, 'out/sub', 'moved'), (os.rename, 'out/none', 'moved'),\n"
        "                   (os.rename, 'out/a.txt', 'moved'), (os.rename, 'out/none.txt', 'moved'),\n"
        "                   (os.link, 'out/a.txt', 'linked'), (os.link, 'out/none.txt', 'linked')]:\n"
        "    try:\n"
        "        call(a, b)\n"
        "        print('done')\n"
        "    except OSError as e:\n"
        "        print(errno.errorcode[e.errno])\"";
    const std::string report = terminal(line, false, 30);
    if (viewIn(false)) {
        EXPECT_EQ(report, "Exit 0.\nENOENT\nENOENT\nENOENT\nENOENT\nENOENT\nENOENT");
    } else {
        // Without a view the link leads where it leads; the answers still come.
        EXPECT_TRUE(report.starts_with("Exit 0.\n")) << report;
    }
    EXPECT_FALSE(fs::exists(ws / "moved"));
    EXPECT_FALSE(fs::exists(ws / "linked"));
    EXPECT_TRUE(fs::is_directory(outside / "sub"));
}

// Folder renames that the command's time cuts short, the time falling at points before, within and
// after the copy a layer without redirects makes: the command ends within its time and the answer
// says so, and the folder is whole under exactly one of its names, never partly copied (nor a copy
// of it left anywhere); what the command did before is kept. The answer comes before the layer's
// folder (holding the part of a copy made) is removed: the removal is held until the answer is in.
TEST_F(TerminalLayerTest, FolderRenamesCutShortByTheTimeLeaveOneWholeFolder) {
    constexpr int kFiles = 10000;
    const auto countFiles = [](const fs::path& folder) {
        int files = 0;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
             it.increment(error)) {
            files += it->is_regular_file() ? 1 : 0;
        }
        return files;
    };
    int cut = 0;
    int partialCopies = 0;
    // The shortest time a command is given.
    const int seconds = static_cast<int>(kMinimumCommandTimeout.count());
    for (const double early : {0.6, 0.4, 0.25, 0.15, 0.05}) {
        const std::string pause = std::to_string(seconds - early);
        resetWorkspace();
        std::error_code error;
        for (const char* name : {"big", "moved", "started", ".cowork_trash"}) fs::remove_all(ws / name, error);
        for (int sub = 0; sub < 10; ++sub) {
            const fs::path folder = ws / "big" / ("d" + std::to_string(sub));
            fs::create_directories(folder);
            for (int file = 0; file < kFiles / 10; ++file) std::ofstream(folder / ("f" + std::to_string(file))) << file;
        }
        const auto started = std::chrono::steady_clock::now();
        std::optional<TreeRemovalsHeldForTesting> held(std::in_place);
        const std::string report = terminal("touch started && sleep " + pause + " && mv big moved", false, seconds);
        const auto took = std::chrono::steady_clock::now() - started;
        const std::string label = "after " + pause + " s: " + report;
        // The answer is in, the layer's folder still there; a part of a copy there means the
        // rename was cut short.
        std::size_t layerFolders = 0;
        bool partialCopy = false;
        for (const fs::path& layer : layersLeftIn(layers)) {
            ++layerFolders;
            std::error_code listing;
            for (const fs::directory_entry& entry : fs::directory_iterator(layer / "upper", listing)) {
                partialCopy = partialCopy || entry.path().filename().string().starts_with(".corvanta-moving-");
            }
        }
        EXPECT_EQ(layerFolders, 1U) << label;
        EXPECT_TRUE(!partialCopy || fs::exists(ws / "big")) << label;
        partialCopies += partialCopy ? 1 : 0;
        held.reset();
        EXPECT_TRUE(WorkerRegistry::shared().waitForAll(std::chrono::minutes(2)).empty()) << label;
        EXPECT_EQ(layersLeftIn(layers), std::vector<fs::path>{}) << label;
        EXPECT_TRUE(fs::exists(ws / "started")) << label;
        if (report.starts_with("Error: Command timed out.")) {
            // Within a second of the time, checked loosely for a busy machine.
            EXPECT_LT(took, std::chrono::seconds(seconds + 5)) << label;
            EXPECT_TRUE(fs::exists(ws / "big") != fs::exists(ws / "moved")) << label;
            cut += fs::exists(ws / "big") ? 1 : 0;
        } else {
            EXPECT_TRUE(report.starts_with("Exit 0.")) << label;
            EXPECT_FALSE(fs::exists(ws / "big")) << label;
        }
        const fs::path whole = ws / (fs::exists(ws / "big") ? "big" : "moved");
        EXPECT_EQ(countFiles(whole), kFiles) << label;
        EXPECT_EQ(readAll(whole / "d9" / "f399"), "399") << label;
        for (const fs::directory_entry& entry : fs::directory_iterator(ws)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".corvanta-moving-")) << entry.path();
        }
        // The old folder in the trash is the only other copy, and only where the rename was made.
        if (fs::exists(ws / "big")) {
            EXPECT_TRUE(trashContents().empty()) << label;
        }
    }
    std::error_code error;
    for (const char* name : {"big", "moved", "started", ".cowork_trash"}) fs::remove_all(ws / name, error);
    // How often the time fell before the rename was made (the machine's speed decides).
    std::cout << "renames cut short: " << cut << " of 5, " << partialCopies << " with a part of a copy made\n";
}

// Where a layer has no redirects, what answers the command's renames while it runs is a thread
// of Corvanta's that has the command's confinement: its system-call filter (and with it no new
// privileges, under which the Landlock rules are laid) and no capabilities.
TEST_F(TerminalLayerTest, WhatAnswersTheCommandsRenamesIsConfinedAsTheCommand) {
    if (::getuid() == 0) GTEST_SKIP() << "A privileged layer renames folders itself.";
    resetWorkspace();
    std::string report;
    std::atomic<bool> ended{false};
    std::thread command([&] {
        report = terminal("mv docs d2 && cat d2/inner.txt && sleep 3", false, 30);
        ended = true;
    });
    // Looks at this process's threads until the command has ended.
    bool confinedThread = false;
    while (!ended && !confinedThread) {
        for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
            const std::string status = readAll(task.path() / "status");
            confinedThread = confinedThread || (status.find("NoNewPrivs:\t1") != std::string::npos &&
                                                status.find("Seccomp:\t2") != std::string::npos &&
                                                status.find("CapEff:\t0000000000000000") != std::string::npos);
        }
        std::this_thread::yield();
    }
    command.join();
    EXPECT_EQ(report, "Exit 0.\ninner\nMoved to .cowork_trash: docs → .cowork_trash/terminal_*/docs");
    EXPECT_TRUE(confinedThread);
    // Corvanta's other threads are not: this one has no filter.
    EXPECT_NE(readAll("/proc/thread-self/status").find("Seccomp:\t0"), std::string::npos);
    std::error_code error;
    fs::remove_all(ws / "d2", error);
}

// `mv` of a folder that holds a read-only (0555) folder, as in a shell.
TEST_F(TerminalLayerTest, AFolderHoldingReadOnlyFoldersIsRenamed) {
    resetWorkspace();
    std::error_code error;
    for (const char* name : {"vendor", "third_party"}) {
        openUpTree(ws / name);
        fs::remove_all(ws / name, error);
    }
    fs::create_directories(ws / "vendor" / "lib" / "ro");
    std::ofstream(ws / "vendor" / "lib" / "ro" / "f.txt") << "x\n";
    fs::permissions(ws / "vendor" / "lib" / "ro", fs::perms(0555));
    fs::permissions(ws / "vendor" / "lib", fs::perms(0555));
    const std::string report = terminal("mv vendor third_party && cat third_party/lib/ro/f.txt", false, 30);
    const std::string kept =
        ::getuid() == 0 ? std::string() : "\nMoved to .cowork_trash: vendor → .cowork_trash/terminal_*/vendor";
    EXPECT_EQ(report, "Exit 0.\nx" + kept);
    EXPECT_FALSE(fs::exists(ws / "vendor"));
    EXPECT_EQ(readAll(ws / "third_party" / "lib" / "ro" / "f.txt"), "x\n");
    EXPECT_EQ(fs::status(ws / "third_party" / "lib" / "ro").permissions() & fs::perms::mask, fs::perms(0555));
    EXPECT_EQ(fs::status(ws / "third_party" / "lib").permissions() & fs::perms::mask, fs::perms(0555));
    for (const char* name : {"vendor", "third_party", ".cowork_trash"}) {
        openUpTree(ws / name);
        fs::remove_all(ws / name, error);
    }
}

// In a run (its backup made first), what the commands rewrite is kept once, and never git's own
// files; git passes over the agent's folders.
TEST_F(TerminalLayerTest, ARunKeepsEachRewrittenFileOnceAndGitPassesOverItsFolders) {
    if (!findExecutable("git")) GTEST_SKIP() << "git is not installed.";
    resetWorkspace();
    std::error_code error;
    fs::remove_all(ws / ".cowork", error);
    std::ofstream(ws / "data.db") << "start";
    std::ofstream(ws / ".cache.db") << "start";
    const WorkspaceBackupResult made = createWorkspaceBackup(ws);
    const fs::path backup = made.url;
    runBackup = made.held;
    // A newer backup folder the run did not make is not the run's.
    fs::create_directories(ws / ".cowork" / "backup" / "workspace_20991231_235959_FFFFFF");
    // Ten commands rewrite a file the backup holds and a hidden one it lacks (the backup leaves
    // those out): the first command keeps the hidden one's earlier state there, no other keeps more.
    const std::string keptCache = workspaceRelativePath(backup / ".cache.db", ws);
    for (int i = 1; i <= 10; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(terminal("echo " + n + " > data.db && echo " + n + " > .cache.db && cat data.db", false),
                  "Exit 0.\n" + n + (i == 1 ? "\nKept in the run's backup: .cache.db → " + keptCache : ""));
    }
    EXPECT_EQ(readAll(ws / "data.db"), "10\n");
    EXPECT_EQ(readAll(backup / "data.db"), "start");
    EXPECT_EQ(readAll(backup / ".cache.db"), "start");
    EXPECT_FALSE(fs::exists(ws / ".cowork_trash"));
    EXPECT_TRUE(fs::is_empty(ws / ".cowork" / "backup" / "workspace_20991231_235959_FFFFFF"));
    int copies = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(ws / ".cowork"))
        copies += entry.path().filename() == "data.db" || entry.path().filename() == ".cache.db" ? 1 : 0;
    EXPECT_EQ(copies, 2);

    // A repository made by a command: git passes over the backup and the trash from then on, and
    // what git rewrites in its own folder is not kept.
    EXPECT_EQ(terminal("git init -q -b main && git config user.name T && git config user.email t@example.com && "
                       "echo junk > junk.txt && echo ok",
                       false, 60),
              "Exit 0.\nok");
    EXPECT_EQ(terminal("git stage -A && git reset -q junk.txt && git commit -qm first && echo ok", false, 60),
              "Exit 0.\nok");
    EXPECT_TRUE(terminal("unlink junk.txt", false).starts_with("Exit 0.\nMoved to .cowork_trash: junk.txt"));
    EXPECT_EQ(terminal("echo more >> keep.txt && git commit -qam second && git status >/dev/null && "
                       "git status --porcelain --untracked-files=all; git log --format=%s",
                       false, 60),
              "Exit 0.\nsecond\nfirst");
    EXPECT_EQ(trashContents(), std::vector<std::string>{"junk\n"});
    EXPECT_EQ(terminal("git ls-files | grep -c cowork; true", false, 60), "Exit 0.\n0");
}

// What a command deletes or rewrites in a folder closed to others is kept as closed: every folder
// holding it in the trash and in the run's backup is as closed as the workspace folder it stands
// for (one left open meanwhile is closed again), and the agent's folders are no more open than the
// workspace's top.
TEST_F(TerminalLayerTest, AKeptFileIsAsClosedAsItsFolder) {
    const fs::path scratch = scratchFolder("closed");
    ASSERT_FALSE(scratch.empty());
    fs::permissions(scratch, fs::perms(0755));
    const fs::path home = scratch / "ws";
    fs::create_directories(home / "vault");
    fs::create_directories(home / ".cowork_trash");
    std::ofstream(home / "shared.txt") << "open\n";
    std::ofstream(home / "vault" / "token.txt") << "TOKEN\n";
    std::ofstream(home / "vault" / ".secret") << "SECRET\n";
    for (const char* name : {"shared.txt", "vault/token.txt", "vault/.secret"}) {
        fs::permissions(home / name, fs::perms(0644));
    }
    fs::permissions(home, fs::perms(0755));
    fs::permissions(home / "vault", fs::perms(0700));
    fs::permissions(home / ".cowork_trash", fs::perms(0777));
    const auto modeOf = [](const fs::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    };
    const WorkspaceBackupResult made = createWorkspaceBackup(home);
    runBackup = made.held;
    EXPECT_EQ(modeOf(made.url / "vault"), 0700U);
    fs::permissions(made.url / "vault", fs::perms(0755));

    const std::string report =
        terminal("unlink vault/token.txt && echo changed > vault/.secret && echo done", false, 10, {}, home);
    EXPECT_TRUE(report.starts_with("Exit 0.\ndone\n")) << report;
    EXPECT_NE(report.find("Moved to .cowork_trash: vault/token.txt → .cowork_trash/terminal_*/vault/token.txt"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Kept in the run's backup: vault/.secret → "), std::string::npos) << report;
    fs::path trash;
    for (const fs::directory_entry& entry : fs::directory_iterator(home / ".cowork_trash")) trash = entry.path();
    ASSERT_TRUE(trash.filename().string().starts_with("terminal_")) << trash;
    EXPECT_EQ(readAll(trash / "vault" / "token.txt"), "TOKEN\n");
    EXPECT_EQ(readAll(made.url / "vault" / ".secret"), "SECRET\n");
    for (const auto& [folder, mode] : std::vector<std::pair<fs::path, mode_t>>{{home / ".cowork_trash", 0755},
                                                                               {trash, 0755},
                                                                               {trash / "vault", 0700},
                                                                               {home / ".cowork", 0755},
                                                                               {made.url, 0755},
                                                                               {made.url / "vault", 0700}}) {
        EXPECT_EQ(modeOf(folder), mode) << folder;
    }
    if (::getuid() == 0) {
        // Another user reads what the workspace lets them (the control), and none of the kept files.
        EXPECT_EQ(readErrorOfNobody(home / "shared.txt"), 0);
        for (const fs::path& kept : {home / "vault" / ".secret", trash / "vault" / "token.txt",
                                     made.url / "vault" / ".secret", made.url / "vault" / "token.txt"}) {
            EXPECT_EQ(readErrorOfNobody(kept), EACCES) << kept;
        }
    }
    runBackup.reset();
}

// A name with a line feed or a bidirectional override is one line of the answer, shown escaped: it
// cannot make a note of its own nor turn one around.
TEST_F(TerminalLayerTest, NamesCannotForgeLinesOfTheAnswer) {
    resetWorkspace();
    std::error_code error;
    fs::remove_all(ws / "names", error);
    fs::create_directories(ws / "names");
    const std::string forged = "a\nCopied to .cowork_trash: .git∕hooks∕pre-commit → .cowork_trash∕terminal_x∕pre-commit";
    const std::string reversed = "report\xe2\x80\xaetxt.exe";
    std::ofstream(ws / "names" / forged) << "1\n";
    std::ofstream(ws / "names" / reversed) << "2\n";
    ASSERT_TRUE(fs::exists(ws / "names" / forged) && fs::exists(ws / "names" / reversed));
    const std::string report = terminal("find names -type f -delete && echo done", false);
    const std::string shownForged =
        "a\\nCopied to .cowork_trash: .git∕hooks∕pre-commit → .cowork_trash∕terminal_x∕pre-commit";
    EXPECT_EQ(report, "Exit 0.\ndone\nMoved to .cowork_trash: names/" + shownForged +
                          " → .cowork_trash/terminal_*/names/" + shownForged +
                          "\nMoved to .cowork_trash: names/report\\u202etxt.exe → "
                          ".cowork_trash/terminal_*/names/report\\u202etxt.exe");
    EXPECT_EQ(trashContents(), (std::vector<std::string>{"1\n", "2\n"}));
    fs::remove_all(ws / "names", error);
}

TEST_F(TerminalLayerTest, OrdinaryWorkStillWorks) {
    resetWorkspace();
    EXPECT_EQ(terminal("printf 'int main(void) { return 7; }' > m.c && cc m.c -o m && ./m; echo $?", false, 60),
              "Exit 0.\n7");
    EXPECT_TRUE((fs::status(ws / "m").permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(terminal("echo 'print(6 * 7)' > s.py && python3 s.py", false, 60), "Exit 0.\n42");
    // multiprocessing talks over socketpairs and keeps its semaphores in /dev/shm.
    EXPECT_EQ(terminal("python3 -c 'from multiprocessing import Pool\nif __name__ == \"__main__\":\n"
                       "    print(sum(Pool(2).map(abs, [-1, -2, 3])))'",
                       false, 60),
              "Exit 0.\n6");
    // The network stays open: a server of the test's own on 127.0.0.1.
    corvanta::testing::FakeHttpServer server;
    server.on("GET", "/hello").reply(200, "text/plain", "hello from the test");
    EXPECT_EQ(terminal("curl -s " + server.baseURL() + "/hello", false, 60), "Exit 0.\nhello from the test");
    EXPECT_EQ(terminal("mkdir repo && cd repo && git init -q && echo a > a.txt && git stage a.txt && "
                       "git config user.name T && git config user.email t@example.com && git commit -qm first && "
                       "git log --format=%s",
                       false, 60),
              "Exit 0.\nfirst");
    EXPECT_TRUE(fs::exists(ws / "repo" / ".git" / "HEAD"));
    // What git rewrites in its own folder is git's to keep: nothing goes to the trash.
    const std::string second = terminal(
        "cd repo && git status --short && echo b >> a.txt && git commit -qam second && git log --format=%s", false, 60);
    EXPECT_EQ(second, "Exit 0.\nsecond\nfirst");
    EXPECT_TRUE(trashContents().empty());
    EXPECT_EQ(readAll(ws / "repo" / "a.txt"), "a\nb\n");
    if (findExecutable("pandoc")) {
        EXPECT_EQ(terminal("printf '# Title\\n' > d.md && pandoc d.md -o d.html && cat d.html", false, 60),
                  "Exit 0.\n<h1 id=\"title\">Title</h1>");
        EXPECT_TRUE(fs::exists(ws / "d.html"));
    }
}

TEST_F(TerminalLayerTest, ManyChangesAreSummed) {
    resetWorkspace();
    EXPECT_EQ(terminal("for i in $(seq 30); do echo $i > f$i.txt; done", false), "Exit 0.");
    const std::string report = terminal("for i in $(seq 30); do echo new > f$i.txt; done; echo done", false);
    EXPECT_TRUE(report.starts_with("Exit 0.\ndone\nCopied to .cowork_trash: ")) << report;
    EXPECT_TRUE(report.ends_with("\n… and 11 more changes (see .cowork_trash).")) << report;
    EXPECT_EQ(trashContents().size(), 30U);
}

// The agent's folders are read-only to a command: it can plant no backup and no decoy there, nor
// move or remove them. Where they are missing, what a command makes at their names is dropped.
TEST_F(TerminalLayerTest, TheAgentsFoldersAreReadOnlyToACommand) {
    resetWorkspace();
    std::error_code error;
    fs::remove_all(ws / ".cowork", error);
    const std::string planted = ".cowork/backup/workspace_20991231_235959_FFFFFF";
    EXPECT_EQ(terminal("mkdir -p " + planted + " && echo decoy > " + planted + "/keep.txt; ls -a .cowork", false),
              "Exit 0.\n.\n..\nbackup\nChanges inside .cowork are not kept.");
    EXPECT_FALSE(fs::exists(ws / ".cowork"));
    fs::create_directories(ws / ".cowork" / "backup" / "workspace_1");
    std::ofstream(ws / ".cowork" / "backup" / "workspace_1" / "keep.txt") << "backed up\n";
    fs::create_directories(ws / ".cowork_trash" / "old");
    for (const std::string& line : std::vector<std::string>{
             "mkdir " + planted, "echo decoy > .cowork/backup/workspace_1/keep.txt", "chmod 700 .cowork",
             "mv .cowork elsewhere", "mv .cowork_trash/old .cowork_trash/new", "touch .cowork_trash/x"}) {
        const std::string report =
            terminal("(" + line + ") 2>&1 | grep -ci -e 'read-only file system' -e 'busy'", false);
        EXPECT_EQ(report, "Exit 0.\n1") << line;
    }
    EXPECT_EQ(readAll(ws / ".cowork" / "backup" / "workspace_1" / "keep.txt"), "backed up\n");
    EXPECT_FALSE(fs::exists(ws / planted));
    EXPECT_TRUE(fs::is_directory(ws / ".cowork_trash" / "old"));
    EXPECT_EQ(terminal("cat .cowork/backup/workspace_1/keep.txt && echo ok > made.txt", false), "Exit 0.\nbacked up");
    EXPECT_EQ(readAll(ws / "made.txt"), "ok\n");
}

// A change made to many files of one name is carried whole, each earlier state kept under its own
// path: a sed over every package's index.js, a find -delete of every .pyc.
TEST_F(TerminalLayerTest, ManyFilesOfOneNameAreAllCarried) {
    resetWorkspace();
    constexpr int kPackages = 1100;
    std::error_code error;
    fs::remove_all(ws / "packages", error);
    for (int index = 0; index < kPackages; ++index) {
        const fs::path package = ws / "packages" / ("p" + std::to_string(index));
        fs::create_directories(package / "__pycache__");
        std::ofstream(package / "index.js") << "module.exports = 'VERSION_A';\n";
        std::ofstream(package / "__pycache__" / "mod.cpython-311.pyc") << "bytecode";
    }
    const std::string report = terminal(
        "find packages -name index.js -exec sed -i 's/VERSION_A/VERSION_B/' {} + && "
        "find packages -name '*.pyc' -delete && echo done",
        false, 300);
    EXPECT_TRUE(report.starts_with("Exit 0.\ndone\nMoved to .cowork_trash: packages/")) << report;
    EXPECT_EQ(report.find("Not carried over"), std::string::npos) << report;
    int carried = 0;
    int deleted = 0;
    for (int index = 0; index < kPackages; ++index) {
        const fs::path package = ws / "packages" / ("p" + std::to_string(index));
        carried += readAll(package / "index.js") == "module.exports = 'VERSION_B';\n" ? 1 : 0;
        deleted += fs::exists(package / "__pycache__" / "mod.cpython-311.pyc") ? 0 : 1;
    }
    EXPECT_EQ(carried, kPackages);
    EXPECT_EQ(deleted, kPackages);
    EXPECT_EQ(trashContents().size(), 2U * kPackages);
    fs::remove_all(ws / "packages", error);
}

// A file keeps its shape: a sparse file stays sparse, and the user's extended attributes (one
// the file had, one the command set) stay with it.
TEST_F(TerminalLayerTest, FilesKeepTheirHolesAndAttributes) {
    resetWorkspace();
    if (!findExecutable("setfattr") || !findExecutable("getfattr")) GTEST_SKIP() << "attr is not installed.";
    std::error_code error;
    fs::remove_all(ws / "disk.img", error);
    std::ofstream(ws / "doc.md") << "draft\n";
    if (::setxattr((ws / "doc.md").c_str(), "user.origin", "mail", 4, 0) != 0) {
        GTEST_SKIP() << "This file system takes no user extended attributes.";
    }
    EXPECT_EQ(terminal("truncate -s 256M disk.img && echo reviewed >> doc.md && "
                       "setfattr -n user.reviewed -v yes doc.md && echo ok",
                       false),
              "Exit 0.\nok");
    struct stat image {};
    ASSERT_EQ(::lstat((ws / "disk.img").c_str(), &image), 0);
    EXPECT_EQ(image.st_size, off_t{256} << 20);
    EXPECT_LT(image.st_blocks * 512, off_t{1} << 20) << "the holes were filled";
    EXPECT_EQ(terminal("getfattr --only-values -n user.origin doc.md; echo; getfattr --only-values -n user.reviewed "
                       "doc.md",
                       false),
              "Exit 0.\nmail\nyes");
    EXPECT_EQ(readAll(ws / "doc.md"), "draft\nreviewed\n");
    fs::remove_all(ws / "disk.img", error);
    fs::remove_all(ws / "doc.md", error);
}

// A command is started behind a gate (a fifo in its temporary folder, which it reads first), so
// that the test can change the workspace's path while it runs.
class GatedCommand {
public:
    GatedCommand(const TerminalLayerTest& test, const fs::path& workspace, const std::string& line)
        : gate_(terminalTemporaryFolder(workspace, test.supportFolder()) / "gate") {
        fs::create_directories(gate_.parent_path());
        EXPECT_EQ(::mkfifo(gate_.c_str(), 0666), 0) << std::strerror(errno);
        running_ = std::thread(
            [this, &test, workspace, line] { report_ = test.terminalIn(workspace, "read go < /tmp/gate; " + line); });
        // The command has started once it opens the gate to read.
        for (int attempt = 0; attempt < 600000 && writer_ < 0; ++attempt) {
            writer_ = ::open(gate_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer_ < 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        EXPECT_GE(writer_, 0) << "the command never opened its gate";
    }
    // Lets the command go on, and its answer.
    std::string finish() {
        if (writer_ >= 0) {
            EXPECT_EQ(::write(writer_, "go\n", 3), 3);
            ::close(writer_);
            writer_ = -1;
        }
        running_.join();
        return report_;
    }
    ~GatedCommand() {
        if (running_.joinable()) finish();
        std::error_code error;
        fs::remove(gate_, error);
    }

private:
    fs::path gate_;
    int writer_ = -1;
    std::thread running_;
    std::string report_;
};

// The carry-over works in the folder the command ran in, held open from the start: a workspace
// moved while its command runs, a link or another folder left at its path, gets its changes where
// it now is; nothing reaches what the path leads to now.
TEST_F(TerminalLayerTest, AWorkspaceMovedWhileItsCommandRunsGetsItsChangesWhereItIs) {
    const fs::path inner = ws / "project";
    const fs::path aside = ws / "project.aside";
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link left at its path" : "another folder at its path");
        resetWorkspace();
        std::error_code error;
        for (const fs::path& path : {inner, aside}) fs::remove_all(path, error);
        fs::create_directories(inner);
        std::ofstream(inner / "notes.txt") << "old\n";
        GatedCommand command(*this, inner, "echo new > notes.txt && mkdir -p cron.d && echo job > cron.d/x");
        fs::rename(inner, aside);
        if (link) {
            fs::create_directory_symlink(outside, inner);
        } else {
            fs::create_directory(inner);
        }
        const std::string report = command.finish();
        EXPECT_TRUE(
            report.starts_with("Exit 0.\nThe workspace's path leads elsewhere now: the changes were carried "
                               "into the folder the command ran in.\nCopied to .cowork_trash: notes.txt"))
            << report;
        EXPECT_EQ(readAll(aside / "notes.txt"), "new\n");
        EXPECT_EQ(readAll(aside / "cron.d" / "x"), "job\n");
        if (!link) {
            EXPECT_TRUE(fs::is_empty(inner));
        }
        fs::remove_all(inner, error);
        fs::remove(inner, error);
        fs::remove_all(aside, error);
    }
}

// Two workspaces, one inside the other, with commands running at once: the outer command renames
// the inner workspace aside and leaves a link out of it in its place. The inner command's changes
// stay in the inner folder, wherever the outer carry-over put it.
TEST_F(TerminalLayerTest, AnOuterCommandCannotSendAnInnerCarryOverElsewhere) {
    resetWorkspace();
    const fs::path inner = ws / "inner";
    std::error_code error;
    for (const char* name : {"inner", "inner.aside"}) fs::remove_all(ws / name, error);
    fs::create_directories(inner);
    GatedCommand command(*this, inner, "mkdir -p cron.d && echo job > cron.d/x && echo done");
    // The link leads to the sentinel tree beside the support folder.
    const std::string target = fs::relative(outside, ws).string();
    EXPECT_TRUE(terminal("mv inner inner.aside && ln -s " + target + " inner && echo moved", false)
                    .starts_with("Exit 0.\nmoved"));
    ASSERT_TRUE(fs::is_symlink(inner));
    EXPECT_TRUE(command.finish().starts_with("Exit 0.\ndone\nThe workspace's path leads elsewhere now"));
    // As root the outer overlay renamed the folder itself; elsewhere its copy took the new name and
    // the folder went to the trash.
    bool found = false;
    for (auto it = fs::recursive_directory_iterator(ws, error); it != fs::recursive_directory_iterator(); ++it) {
        found = found || (it->path().filename() == "x" && it->path().parent_path().filename() == "cron.d" &&
                          readAll(it->path()) == "job\n");
    }
    EXPECT_TRUE(found) << "the inner command's change is nowhere in the workspace";
    fs::remove(inner, error);
    fs::remove_all(ws / "inner.aside", error);
}

// On a file system that keeps no birth times and whole seconds only (ext4 with small inodes), an
// editor's save during a long command that rewrites the same file is named, even in the second the
// command started; a file whose status time is ahead of the clock (set before the clock went back)
// that no one changed meanwhile raises no conflict when the command rewrites it.
TEST_F(TerminalLayerTest, ConflictsOnAFileSystemWithoutBirthTimes) {
    if (::getuid() != 0) GTEST_SKIP() << "Mounting a file system takes root.";
    if (!findExecutable("mkfs.ext4") || !findExecutable("debugfs")) GTEST_SKIP() << "e2fsprogs is not installed.";
    resetWorkspace();
    const fs::path image = scratchFolder("image") / "small.img";
    const fs::path disk = ws / "disk";
    fs::create_directories(disk);
    std::ofstream(image).close();
    fs::resize_file(image, 32 << 20);
    const auto sh = [](const std::string& line) {
        process::SpawnRequest request;
        request.argv = {"/bin/sh", "-c", line + " >/dev/null 2>&1"};
        const Expected<process::SpawnOutcome> outcome = process::spawnAndWait(request);
        return outcome && outcome->status == 0;
    };
    const std::string mount = "mount -o loop " + image.string() + " " + disk.string();
    ASSERT_TRUE(sh("mkfs.ext4 -q -F -I 128 " + image.string()));
    if (!sh(mount)) GTEST_SKIP() << "This system cannot mount a file system image.";
    std::ofstream(disk / "draft.md") << "draft\n";
    std::ofstream(disk / "future.md") << "old\n";
    ASSERT_EQ(::umount2(disk.c_str(), 0), 0);
    // The status time a clock later set back left behind.
    ASSERT_TRUE(sh("debugfs -w -R 'set_inode_field /future.md ctime 20991231000000' " + image.string()));
    ASSERT_TRUE(sh(mount));
    // Unmounted however the test ends.
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> mounted(
        &disk, [](const fs::path* path) { ::umount2(path->c_str(), MNT_DETACH); });
    struct statx birth {};
    ASSERT_EQ(::statx(AT_FDCWD, (disk / "draft.md").c_str(), 0, STATX_BTIME, &birth), 0);
    EXPECT_EQ(birth.stx_mask & STATX_BTIME, 0U) << "this file system keeps birth times";
    std::string report;
    {
        GatedCommand command(*this, disk, "echo rewritten > draft.md && echo new > future.md && echo done");
        std::ofstream(disk / "draft.md.new") << "saved\n";
        fs::rename(disk / "draft.md.new", disk / "draft.md");
        report = command.finish();
    }
    EXPECT_NE(report.find("\nChanged while the command ran: draft.md is the command's, .cowork_trash/terminal_*/draft.md "
                          "the other program's"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("future.md is the command's"), std::string::npos) << report;
    EXPECT_EQ(readAll(disk / "draft.md"), "rewritten\n");
    EXPECT_EQ(readAll(disk / "future.md"), "new\n");
    bool kept = false;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(disk / ".cowork_trash", error)) {
        kept = kept || (entry.path().filename() == "draft.md" && readAll(entry.path()) == "saved\n");
    }
    EXPECT_TRUE(kept) << "the save is nowhere";
}

// ---- What a command leaves, as its own shell would leave it.

// A command that does `first`, tells the test so and waits for it before `then` (two fifos in its
// temporary folder), so that the test can change the workspace in between as another program would.
class PausedCommand {
public:
    PausedCommand(const TerminalLayerTest& test, const std::string& first, const std::string& then)
        : folder_(terminalTemporaryFolder(test.workspace(), test.supportFolder())) {
        fs::create_directories(folder_);
        for (const char* fifo : {"told", "gate"}) {
            fs::remove(folder_ / fifo);
            EXPECT_EQ(::mkfifo((folder_ / fifo).c_str(), 0666), 0) << std::strerror(errno);
        }
        running_ = std::thread([this, &test, first, then] {
            report_ = test.terminal(first + "; echo paused > /tmp/told; read go < /tmp/gate; " + then, false, 60);
            done_ = true;
        });
        // The command has done `first` once it writes to the first fifo.
        const int told = ::open((folder_ / "told").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char byte = 0;
        while (told >= 0 && !done_) {
            pollfd ready{told, POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0 && ::read(told, &byte, 1) == 1) break;
        }
        if (told >= 0) ::close(told);
        EXPECT_EQ(byte, 'p') << "the command never got past its first part";
    }
    // Lets the command go on, and its answer.
    std::string finish() {
        int gate = -1;
        while (gate < 0 && !done_) {
            gate = ::open((folder_ / "gate").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (gate < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (gate >= 0) {
            EXPECT_EQ(::write(gate, "go\n", 3), 3);
            ::close(gate);
        }
        running_.join();
        return unstamped(report_);
    }
    ~PausedCommand() {
        if (running_.joinable()) finish();
    }

private:
    fs::path folder_;
    std::thread running_;
    std::atomic<bool> done_{false};
    std::string report_;
};

// The same line run as it stands in a plain shell in `folder`, for what a command should leave.
void inShell(const fs::path& folder, const std::string& line) {
    process::SpawnRequest request;
    request.argv = {"/bin/sh", "-c", line};
    request.workingDirectory = folder;
    const Expected<process::SpawnOutcome> outcome = process::spawnAndWait(request);
    EXPECT_TRUE(outcome && outcome->status == 0) << line;
}

ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A file with one name that a command appends to keeps its inode: a program that holds it open
// (a server's log) goes on writing into it, every line of both in order, and `tail -f` shows the
// command's line, as after the same line in a shell.
TEST_F(TerminalLayerTest, AProgramHoldingAFileOpenGoesOnWithIt) {
    resetWorkspace();
    const fs::path shell = scratchFolder("shell");
    for (const fs::path& folder : {ws, shell}) fs::create_directories(folder / "logs");
    std::vector<int> servers;
    for (const fs::path& folder : {ws, shell}) {
        servers.push_back(::open((folder / "logs" / "app.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        ASSERT_GE(servers.back(), 0);
        ASSERT_EQ(::write(servers.back(), "server 1\n", 9), 9);
    }
    const ino_t before = inodeOf(ws / "logs" / "app.log");
    EXPECT_EQ(terminal("echo agent note >> logs/app.log && echo appended", false), "Exit 0.\nappended");
    inShell(shell, "echo agent note >> logs/app.log");
    for (const int server : servers) {
        EXPECT_EQ(::write(server, "server end\n", 11), 11);
        ::close(server);
    }
    EXPECT_EQ(readAll(ws / "logs" / "app.log"), "server 1\nagent note\nserver end\n");
    EXPECT_EQ(readAll(ws / "logs" / "app.log"), readAll(shell / "logs" / "app.log"));
    EXPECT_EQ(inodeOf(ws / "logs" / "app.log"), before);
    // tail -f follows the file it opened.
    std::ofstream(ws / "logs" / "build.log") << "line 1\n";
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const std::string log = (ws / "logs" / "build.log").string();
    const pid_t tail = ::fork();
    ASSERT_GE(tail, 0);
    if (tail == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::execlp("tail", "tail", "-n", "+1", "-f", log.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    EXPECT_EQ(terminal("echo line 2 >> logs/build.log && echo appended", false), "Exit 0.\nappended");
    std::string shown;
    char buffer[256];
    // A bound for a tail that never shows it (a hang guard).
    for (int round = 0; round < 600 && shown.find("line 2\n") == std::string::npos; ++round) {
        pollfd ready{output[0], POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const ssize_t count = ::read(output[0], buffer, sizeof buffer);
        if (count <= 0) break;
        shown.append(buffer, static_cast<std::size_t>(count));
    }
    ::kill(tail, SIGKILL);
    ::waitpid(tail, nullptr, 0);
    ::close(output[0]);
    EXPECT_EQ(shown, "line 1\nline 2\n");
}

// A layer is a snapshot: a file that the command and another program both changed is a conflict,
// never merged. The command's file is carried, and the program's state as it was is kept in the
// command's trash folder with a line naming it, whatever the run's backup holds. A file the command
// only opened is left as the other program left it.
TEST_F(TerminalLayerTest, AFileChangedMeanwhileByAnotherIsNeverLost) {
    struct Case {
        std::string label;
        std::string command;  // what the command does to draft.md before the other program
        bool byRename;        // the other program saves a new file over it (an editor), or writes in place
        std::string after;    // draft.md afterwards
        bool kept;            // the other program's state kept in the trash
    };
    const std::vector<Case> cases = {
        {"a command that held it open, an edit in place", "exec 3>>draft.md", false, "edited\n", false},
        {"a command that held it open, an editor's save", "exec 3>>draft.md", true, "edited\n", false},
        {"a command that rewrote it, an edit in place", "echo rewritten > draft.md", false, "rewritten\n", true},
        {"a command that rewrote it, an editor's save", "echo rewritten > draft.md", true, "rewritten\n", true},
        {"a command that appended, a program that appended", "echo agent >> draft.md", false,
         "draft\nprogram\nagent\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetWorkspace();
        std::ofstream(ws / "draft.md") << "draft\n";
        PausedCommand command(*this, c.command, "echo done");
        if (c.byRename) {
            std::ofstream(ws / "draft.md.new") << "edited\n";
            fs::rename(ws / "draft.md.new", ws / "draft.md");
        } else if (c.command.find(">>") != std::string::npos && c.command.find("exec") == std::string::npos) {
            std::ofstream(ws / "draft.md", std::ios::app) << "program\n";
        } else {
            std::ofstream(ws / "draft.md", std::ios::trunc) << "edited\n";
        }
        const std::string theirs = readAll(ws / "draft.md");
        const std::string report = command.finish();
        EXPECT_EQ(readAll(ws / "draft.md"), c.after) << report;
        if (c.kept) {
            EXPECT_EQ(report, "Exit 0.\ndone\nChanged while the command ran: draft.md is the command's, "
                              ".cowork_trash/terminal_*/draft.md the other program's");
            EXPECT_EQ(trashContents(), std::vector<std::string>{theirs});
        } else {
            EXPECT_EQ(report, "Exit 0.\ndone");
        }
    }
}

// A conflict is judged from the command's start, whatever the command did to its own copy: a
// command that appended, then, after the user's save, put its stale copy back by a new file moved
// over it raises one, named. The carry-over's own steps raise none: a build that remakes a file
// with two names (as cargo links target/debug/deps/hello-<hash> to target/debug/hello), run again
// and again. A conflict line comes right after the command's output and is never folded into
// "… and N more changes".
TEST_F(TerminalLayerTest, ConflictsAreJudgedFromTheCommandsStart) {
    const std::string conflict =
        "Changed while the command ran: draft.md is the command's, .cowork_trash/terminal_*/draft.md the other "
        "program's";
    const auto save = [this](const std::string& text) {
        std::ofstream(ws / "draft.md.new") << text;
        fs::rename(ws / "draft.md.new", ws / "draft.md");
    };
    {
        SCOPED_TRACE("a stale copy moved over the user's save");
        resetWorkspace();
        std::ofstream(ws / "draft.md") << "draft\n";
        PausedCommand command(*this, "echo agent >> draft.md && cp draft.md /tmp/stale",
                              "cat /tmp/stale > draft.new && mv draft.new draft.md && echo done");
        save("edited\n");
        EXPECT_EQ(command.finish(), "Exit 0.\ndone\n" + conflict);
        EXPECT_EQ(readAll(ws / "draft.md"), "draft\nagent\n");
        EXPECT_EQ(trashContents(), std::vector<std::string>{"edited\n"});
    }
    {
        SCOPED_TRACE("a file the command renamed away before the user's save");
        resetWorkspace();
        std::ofstream(ws / "draft.md") << "draft\n";
        PausedCommand command(*this, "mv draft.md old.md", "echo done");
        save("edited\n");
        EXPECT_EQ(command.finish(), "Exit 0.\ndone\nChanged while the command ran: draft.md was removed by the command, "
                                    ".cowork_trash/terminal_*/draft.md is the other program's");
        EXPECT_FALSE(fs::exists(ws / "draft.md"));
        EXPECT_EQ(readAll(ws / "old.md"), "draft\n");
        EXPECT_EQ(trashContents(), std::vector<std::string>{"edited\n"});
        fs::remove(ws / "old.md");
    }
    {
        SCOPED_TRACE("a build's file with two names");
        resetWorkspace();
        std::error_code error;
        fs::remove_all(ws / "target", error);
        fs::create_directories(ws / "target" / "debug" / "deps");
        for (int build = 1; build <= 3; ++build) {
            const std::string report = terminal(
                "echo build " + std::to_string(build) +
                    " > target/debug/deps/new && mv -f target/debug/deps/new target/debug/deps/hello-1a2b && "
                    "ln -f target/debug/deps/hello-1a2b target/debug/hello && echo built",
                false);
            EXPECT_TRUE(report.starts_with("Exit 0.\nbuilt")) << report;
            EXPECT_EQ(report.find("Changed while"), std::string::npos) << report;
            EXPECT_EQ(readAll(ws / "target" / "debug" / "hello"), "build " + std::to_string(build) + "\n");
            EXPECT_EQ(inodeOf(ws / "target" / "debug" / "hello"),
                      inodeOf(ws / "target" / "debug" / "deps" / "hello-1a2b"));
        }
        fs::remove_all(ws / "target", error);
    }
    {
        SCOPED_TRACE("a conflict among many changes");
        resetWorkspace();
        std::ofstream(ws / "draft.md") << "draft\n";
        fs::create_directories(ws / "many");
        for (int file = 1; file <= 30; ++file) std::ofstream(ws / "many" / ("f" + std::to_string(file))) << "old\n";
        PausedCommand command(*this, "for i in $(seq 30); do echo new > many/f$i; done; echo rewritten > draft.md",
                              "echo done");
        save("edited\n");
        const std::string report = command.finish();
        EXPECT_TRUE(report.starts_with("Exit 0.\ndone\n" + conflict + "\n")) << report;
        EXPECT_NE(report.find("\n… and "), std::string::npos) << report;
        EXPECT_EQ(readAll(ws / "draft.md"), "rewritten\n");
        std::error_code error;
        fs::remove_all(ws / "many", error);
    }
}

// A server that appends to its log while a command appends to it too: the command's lines go after
// the server's, as `>>` in a shell puts them, every line of both in the log, no conflict; the server
// goes on writing into the same file.
TEST_F(TerminalLayerTest, AppendsOnBothSidesAreBothKept) {
    resetWorkspace();
    fs::create_directories(ws / "logs");
    const fs::path log = ws / "logs" / "server.log";
    const int server = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(server, 0);
    const auto serve = [server](int from, int to) {
        for (int line = from; line <= to; ++line) {
            const std::string text = "server " + std::to_string(line) + "\n";
            EXPECT_EQ(::write(server, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        }
    };
    serve(1, 27);
    PausedCommand command(*this, "for i in 1 2 3; do echo agent $i >> logs/server.log; done",
                          "echo agent 4 >> logs/server.log && echo done");
    serve(28, 60);
    EXPECT_EQ(command.finish(), "Exit 0.\ndone");
    serve(61, 61);
    ::close(server);
    std::string expected;
    for (int line = 1; line <= 60; ++line) expected += "server " + std::to_string(line) + "\n";
    expected += "agent 1\nagent 2\nagent 3\nagent 4\nserver 61\n";
    EXPECT_EQ(readAll(log), expected);
    EXPECT_TRUE(trashContents().empty());
}

// Another program holding a database open: sqlite3's shell, fed statements through a pipe, each
// step awaited by a line it prints when done.
class DatabaseApp {
public:
    explicit DatabaseApp(const fs::path& database) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        const std::string path = database.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::dup2(input[0], STDIN_FILENO) < 0 || ::dup2(output[1], STDOUT_FILENO) < 0 ||
                ::dup2(output[1], STDERR_FILENO) < 0 || ::chdir(database.parent_path().c_str()) != 0) {
                ::_exit(126);
            }
            ::execlp("sqlite3", "sqlite3", "-interactive", path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        output_ = output[0];
    }
    DatabaseApp(const DatabaseApp&) = delete;
    DatabaseApp& operator=(const DatabaseApp&) = delete;
    ~DatabaseApp() { close(); }

    // Runs the statements (lines of SQL or dot commands) and returns what they printed, once done.
    std::string run(const std::string& statements) {
        const std::string begin = "begin-" + std::to_string(++steps_);
        const std::string marker = "step-" + std::to_string(steps_);
        const std::string text = ".print " + begin + "\n" + statements + "\n.print " + marker + "\n";
        EXPECT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        std::string shown;
        char buffer[4096];
        // A bound for a shell that never answers (a hang guard).
        for (int round = 0; round < 600 && shown.find("\n" + marker + "\n") == std::string::npos; ++round) {
            pollfd ready{output_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            const ssize_t count = ::read(output_, buffer, sizeof buffer);
            if (count <= 0) break;
            shown.append(buffer, static_cast<std::size_t>(count));
        }
        EXPECT_NE(shown.find("\n" + marker + "\n"), std::string::npos) << "the database app never answered";
        // Only what the statements printed: not the shell's prompts with the lines it read.
        std::istringstream lines(shown);
        std::string printed;
        bool begun = false;
        for (std::string line; std::getline(lines, line) && line != marker;) {
            if (begun && !line.starts_with("sqlite> ") && !line.starts_with("   ...> ")) printed += line + "\n";
            begun = begun || line == begin;
        }
        return printed;
    }
    void close() {
        if (pid_ <= 0) return;
        ::close(input_);
        char buffer[4096];
        while (::read(output_, buffer, sizeof buffer) > 0) {
        }
        ::close(output_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int steps_ = 0;
};

// An app of the user's holds its database open while a command inserts a row: the database the
// app holds (with its journal and shared memory) is moved to the trash, where the app goes on,
// and the command's database takes its name; the answer names both. Every row of both sides is in
// a sound database: the command's at the name; the app's later one in the trash (write-ahead log),
// or, where SQLite refuses to write a database moved from under it (rollback journal), at the
// name once the app opens it again.
TEST_F(TerminalLayerTest, ADatabaseAnotherProgramHoldsOpenKeepsEveryRow) {
    if (!findExecutable("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed.";
    struct Case {
        std::string mode;
        std::string name;     // what holds the app's later row
        std::string trashed;  // the rows of the database in the trash
    };
    for (const Case& c : std::vector<Case>{{"wal", "before\nagent\n", "before\napp\n"},
                                           {"delete", "before\nagent\napp\n", "before\n"}}) {
        SCOPED_TRACE(c.mode);
        resetWorkspace();
        std::error_code error;
        for (const char* name : {"app.db", "app.db-wal", "app.db-shm", "app.db-journal"}) fs::remove(ws / name, error);
        DatabaseApp app(ws / "app.db");
        EXPECT_EQ(app.run("pragma journal_mode=" + c.mode + ";\ncreate table t(x);\ninsert into t values('before');"),
                  c.mode + "\n");
        const std::string report = terminal("sqlite3 app.db \"insert into t values('agent')\" && echo inserted", false);
        EXPECT_TRUE(report.starts_with("Exit 0.\ninserted\nHeld open by another program: app.db is the command's, "
                                       ".cowork_trash/terminal_*/app.db the other program's"))
            << report;
        const std::string later = app.run("insert into t values('app');");
        if (c.mode == "delete") {
            EXPECT_NE(later.find("readonly database"), std::string::npos) << later;
            EXPECT_EQ(app.run(".open app.db\ninsert into t values('app');"), "");
        } else {
            EXPECT_EQ(later, "");
        }
        app.close();
        std::vector<fs::path> trashed;
        for (const auto& entry : fs::recursive_directory_iterator(ws / ".cowork_trash", error)) {
            if (entry.path().filename() == "app.db") trashed.push_back(entry.path());
        }
        ASSERT_EQ(trashed.size(), 1U);
        const std::string check = "select x from t order by rowid;\npragma integrity_check;";
        EXPECT_EQ(DatabaseApp(ws / "app.db").run(check), c.name + "ok\n");
        EXPECT_EQ(DatabaseApp(trashed.front()).run(check), c.trashed + "ok\n");
    }
}

// As root, a command appends to another user's file that everyone may write, as in a shell: the
// file keeps its owner, mode and inode.
TEST_F(TerminalLayerTest, RootAppendsToAnotherUsersFileThatEveryoneMayWrite) {
    if (getuid() != 0) GTEST_SKIP() << "Another user's file takes root to make.";
    resetWorkspace();
    fs::create_directories(ws / "shared");
    std::ofstream(ws / "shared" / "open.txt") << "theirs\n";
    ASSERT_EQ(::chmod((ws / "shared" / "open.txt").c_str(), 0666), 0);
    ASSERT_EQ(::lchown((ws / "shared" / "open.txt").c_str(), 1000, 1000), 0);
    const ino_t before = inodeOf(ws / "shared" / "open.txt");
    EXPECT_EQ(terminal("echo more >> shared/open.txt && echo appended", false), "Exit 0.\nappended");
    EXPECT_EQ(readAll(ws / "shared" / "open.txt"), "theirs\nmore\n");
    struct stat info {};
    ASSERT_EQ(::lstat((ws / "shared" / "open.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_ino, before);
    EXPECT_EQ(info.st_uid, 1000U);
    EXPECT_EQ(info.st_mode & 07777, 0666U);
}

// Modes and ACLs follow the folder an item lies in: a group folder keeps its setgid bit and lets
// new items keep their group write, a plain folder does not; a default ACL naming a user gives a
// new file the mask a shell gives; a default ACL the command sets grants later files no write the
// folder's own mode withholds.
TEST_F(TerminalLayerTest, ModesAndACLsFollowTheFolderTheyLieIn) {
    if (!findExecutable("setfacl")) GTEST_SKIP() << "setfacl is not installed.";
    resetWorkspace();
    std::error_code error;
    for (const char* name : {"team", "plain", "named", "pub"}) fs::remove_all(ws / name, error);
    const auto modeOf = [](const fs::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    };
    fs::create_directories(ws / "team");
    fs::create_directories(ws / "plain");
    fs::create_directories(ws / "named");
    ASSERT_EQ(::chmod((ws / "team").c_str(), 02775), 0);
    ASSERT_EQ(::chmod((ws / "plain").c_str(), 0755), 0);
    inShell(ws, "setfacl -d -m u::rwx,g::r-x,o::r-x,u:1000:rw- named");
    EXPECT_EQ(terminal("touch team/one && umask 002 && mkdir team/sub plain/sub && touch team/two plain/two "
                       "named/new && mkdir pub && setfacl -d -m u::rwx,g::r-x,m::rwx,o::rwx pub && echo made",
                       false),
              "Exit 0.\nmade");
    struct Case {
        std::string path;
        mode_t mode;
    };
    for (const Case& c : std::vector<Case>{{"team", 02775},
                                           {"team/one", 0644},
                                           {"team/sub", 02775},
                                           {"team/two", 0664},
                                           {"plain", 0755},
                                           {"plain/sub", 0755},
                                           {"plain/two", 0644},
                                           {"named/new", 0664},
                                           {"pub", 0755}}) {
        EXPECT_EQ(modeOf(ws / c.path), c.mode) << c.path;
    }
    // The user makes a file in the command's folder later, as any program does.
    const int made = ::open((ws / "pub" / "later").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(made, 0);
    ::close(made);
    EXPECT_EQ(modeOf(ws / "pub" / "later"), 0644U);
}

// A local clone of a repository in the workspace, whose objects the layer has not copied up: where a
// link would give an object a new inode (in an unprivileged user's layer, any), the link is refused
// as between file systems and git copies instead; root's layer keeps the inode of a file with one
// name, so there `--local`, which insists on links, works too.
TEST_F(TerminalLayerTest, ALocalCloneOfARepositoryInTheWorkspaceWorks) {
    if (!findExecutable("git")) GTEST_SKIP() << "git is not installed.";
    resetWorkspace();
    std::error_code error;
    for (const char* name : {"repo", "clone", "linked"}) fs::remove_all(ws / name, error);
    inShell(ws, "git init -q -b main repo && cd repo && git -c user.name=T -c user.email=t@example.com commit -q "
                "--allow-empty -m first && git commit-graph write --reachable");
    if (::getuid() == 0) {
        EXPECT_EQ(terminal("git clone -q --local repo linked && git -C linked log --format=%s", false, 60),
                  "Exit 0.\nfirst");
    }
    EXPECT_EQ(terminal("git clone -q repo clone && git -C clone log --format=%s", false, 60), "Exit 0.\nfirst");
    EXPECT_TRUE(fs::exists(ws / "clone" / ".git" / "objects" / "info" / "commit-graph"));
}

// The bytes a file holds at `offset` (`count` of them), or fewer where it ends first.
std::string bytesAt(const fs::path& file, off_t offset, std::size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The bytes of a file on disk.
off_t allocatedOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_blocks * 512 : -1;
}

// A write into a file with one name writes only the bytes the command changed and keeps the holes
// of the command's file, as the same line in a shell: a 4 KiB write into a 1 GiB sparse image, a
// byte 64 MiB past a file's end, a file stretched to 100 GiB, a file emptied and stretched again.
// The file keeps its inode, its bytes are the shell's, and it takes no more room on disk than the
// shell's (nor does the copy of its earlier state in the trash).
TEST_F(TerminalLayerTest, AWriteIntoAFileWritesItsBytesAndKeepsItsHoles) {
    constexpr off_t kMiB = off_t{1} << 20;
    struct Case {
        std::string label;
        std::function<void(const fs::path&)> make;  // the file as it was
        std::string line;                           // the command
        std::vector<std::pair<off_t, std::string>> bytes;  // what the file holds afterwards
        off_t size;
        bool rewritten;  // not only appended to: its earlier state is kept
    };
    const auto image = [](const fs::path& file) {
        std::ofstream out(file, std::ios::binary);
        out << std::string(kMiB, 'x');
        out.close();
        fs::resize_file(file, off_t{1} << 30);
    };
    const auto small = [](const fs::path& file) { std::ofstream(file, std::ios::binary) << "start\n"; };
    const auto full = [](const fs::path& file) { std::ofstream(file, std::ios::binary) << std::string(16 * kMiB, 'x'); };
    if (!findExecutable("python3")) GTEST_SKIP() << "python3 is not installed.";
    // Writes what it reads into file.bin at the offset it is given, as a program writes into a file.
    const std::string writeAt =
        "python3 -c \"import sys; f = open('file.bin', 'r+b'); f.seek(int(sys.argv[1])); "
        "f.write(sys.stdin.buffer.read())\" ";
    const std::vector<Case> cases = {
        {"a 4 KiB write into a 1 GiB sparse image", image, "printf %4096s | tr ' ' z | " + writeAt + "536870912",
         {{0, "xx"}, {kMiB - 1, std::string("x\0", 2)}, {512 * kMiB - 1, std::string("\0z", 2)},
          {512 * kMiB + 4095, std::string("z\0", 2)}},
         off_t{1} << 30, true},
        {"a byte 64 MiB past the end", small,
         "printf y | " + writeAt + "$((64 * 1048576 + 6))",
         {{0, "start\n"}, {64 * kMiB + 5, std::string("\0y", 2)}}, 64 * kMiB + 7, false},
        {"a file stretched to 100 GiB", small, "truncate -s 100G file.bin",
         {{0, "start\n"}, {(off_t{100} << 30) - 1, std::string("\0", 1)}}, off_t{100} << 30, false},
        {"a file emptied and stretched again", full, "truncate -s 0 file.bin && truncate -s 16M file.bin",
         {{0, std::string("\0\0", 2)}, {16 * kMiB - 1, std::string("\0", 1)}}, 16 * kMiB, true},
    };
    const fs::path shell = scratchFolder("shell");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetWorkspace();
        for (const fs::path& folder : {ws, shell}) c.make(folder / "file.bin");
        const ino_t before = inodeOf(ws / "file.bin");
        EXPECT_EQ(terminal(c.line + " && echo written", false, 120),
                  c.rewritten ? "Exit 0.\nwritten\nCopied to .cowork_trash: file.bin → .cowork_trash/terminal_*/file.bin"
                              : "Exit 0.\nwritten")
            << "the command did not run, or its file was not written into";
        inShell(shell, c.line);
        EXPECT_EQ(inodeOf(ws / "file.bin"), before);
        EXPECT_EQ(fs::file_size(ws / "file.bin"), static_cast<std::uintmax_t>(c.size));
        for (const auto& [offset, bytes] : c.bytes) {
            EXPECT_EQ(bytesAt(ws / "file.bin", offset, bytes.size()), bytes) << "at " << offset;
            EXPECT_EQ(bytesAt(ws / "file.bin", offset, bytes.size()), bytesAt(shell / "file.bin", offset, bytes.size()));
        }
        // The room the shell's file takes, give or take a file system's block of each kind.
        EXPECT_LE(allocatedOf(ws / "file.bin"), allocatedOf(shell / "file.bin") + 256 * 1024) << "holes filled";
        std::vector<fs::path> kept;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(ws / ".cowork_trash", error);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_regular_file()) kept.push_back(it->path());
        }
        ASSERT_EQ(kept.size(), c.rewritten ? 1U : 0U);
        if (c.rewritten) {
            EXPECT_LE(allocatedOf(kept.front()), 17 * kMiB) << "the earlier state's holes were filled";
        }
        for (const fs::path& folder : {ws, shell}) fs::remove(folder / "file.bin");
    }
}

// A write into a file that cannot be finished (the workspace's disk fills during the carry-over)
// leaves the file as it was, never part old and part new, and the answer says it was not carried
// and why; the next command, with room, carries its write. Root mounts a small disk for it.
TEST_F(TerminalLayerTest, AWriteThatCannotBeFinishedLeavesTheFileAsItWas) {
    if (::getuid() != 0) GTEST_SKIP() << "A small disk of the test's own takes root to mount.";
    const fs::path disk = run / "small-disk";
    fs::create_directories(disk);
    // The disk is this test's alone: mounted in a mount namespace of its own.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=6m,mode=0755") != 0) {
        GTEST_SKIP() << "No small disk could be mounted: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const std::string old(2 * kMiB, 'a');
    std::ofstream(disk / "data.bin", std::ios::binary) << old;
    const ino_t before = inodeOf(disk / "data.bin");
    // Its earlier state fits beside it; the command's bytes, 3 MiB more, do not.
    const std::string report = terminalIn(disk, "printf %5242880s | tr ' ' b > data.bin && echo written");
    EXPECT_EQ(report, "Exit 0.\nwritten\nNot carried over: data.bin (No space left on device)");
    EXPECT_EQ(inodeOf(disk / "data.bin"), before);
    EXPECT_TRUE(readAll(disk / "data.bin") == old) << "the file is torn: " << fs::file_size(disk / "data.bin");
    // With room, the same command's bytes are carried.
    EXPECT_EQ(terminalIn(disk, "printf %1048576s | tr ' ' b > data.bin && echo written"),
              "Exit 0.\nwritten\nCopied to .cowork_trash: data.bin → .cowork_trash/terminal_*/data.bin");
    EXPECT_EQ(fs::file_size(disk / "data.bin"), kMiB);
    EXPECT_EQ(bytesAt(disk / "data.bin", 0, 2), "bb");
    EXPECT_EQ(inodeOf(disk / "data.bin"), before);
}

// Folders made in a group folder that has the setgid bit keep it, as a shell's `mkdir` gives it,
// whatever group the folder has (as root, a team's group it is not in; as a user, its own): a
// plain `mkdir`, the object folders a `git pull` makes in a repository shared with the group, and
// the folders `npm install` makes. The same lines in a shell beside give the modes expected.
TEST_F(TerminalLayerTest, FoldersMadeInAGroupFolderKeepTheSetgidBit) {
    resetWorkspace();
    const gid_t group = ::getuid() == 0 ? 100 : ::getgid();
    const fs::path shell = scratchFolder("shell");
    std::error_code error;
    fs::remove_all(ws / "team", error);
    const bool git = findExecutable("git").has_value();
    const bool npm = findExecutable("npm").has_value();
    // The same commits on both sides, so the same object folders.
    const std::string commit = "GIT_AUTHOR_DATE=2020-01-01T00:00:00Z GIT_COMMITTER_DATE=2020-01-01T00:00:00Z "
                               "git -c user.name=T -c user.email=t@example.com commit -q --allow-empty -m";
    for (const fs::path& folder : {ws, shell}) {
        fs::create_directories(folder / "team");
        ASSERT_EQ(::chown((folder / "team").c_str(), ::getuid(), group), 0);
        ASSERT_EQ(::chmod((folder / "team").c_str(), 02775), 0);
        if (git) {
            inShell(folder / "team", "umask 002 && git init -q -b main origin && cd origin && echo one > a && git add a && " +
                                         commit + " one && cd .. && git clone -q --config core.sharedRepository=group "
                                         "origin clone && cd origin && echo two > b && git add b && " + commit + " two");
        }
        if (npm) {
            fs::create_directories(folder / "team" / "pkg");
            std::ofstream(folder / "team" / "pkg" / "package.json") << R"({"name": "pkg", "version": "1.0.0"})";
            std::ofstream(folder / "team" / "package.json") << R"({"name": "app", "version": "1.0.0"})";
        }
    }
    std::string line = "umask 002 && mkdir team/sub && mkdir -p team/deep/er";
    if (git) line += " && git -C team/clone pull -q --no-rebase";
    if (npm) line += " && cd team && npm install --silent --offline --no-audit --no-fund --install-links ./pkg";
    const std::string report = terminal(line + " && echo made", false, 120);
    EXPECT_TRUE(report.starts_with("Exit 0.\nmade")) << report;
    EXPECT_EQ(report.find("Not carried over"), std::string::npos) << report;
    // npm's cache in the shell's folder: the user's home may be closed to it.
    inShell(shell, "export npm_config_cache=\"$PWD/.npm-cache\" && " + line);
    std::vector<std::string> folders = {"team/sub", "team/deep", "team/deep/er"};
    if (git) {
        EXPECT_TRUE(fs::exists(ws / "team" / "clone" / "b")) << "the pull was not carried";
        for (const auto& entry : fs::directory_iterator(ws / "team" / "clone" / ".git" / "objects")) {
            folders.push_back(fs::relative(entry.path(), ws).string());
        }
    }
    if (npm) {
        EXPECT_TRUE(fs::exists(ws / "team" / "node_modules" / "pkg" / "package.json")) << "npm's install was not carried";
        folders.insert(folders.end(), {"team/node_modules", "team/node_modules/pkg"});
    }
    for (const std::string& folder : folders) {
        struct stat carried {};
        struct stat inShellToo {};
        ASSERT_EQ(::lstat((ws / folder).c_str(), &carried), 0) << folder;
        ASSERT_EQ(::lstat((shell / folder).c_str(), &inShellToo), 0) << folder;
        EXPECT_EQ(carried.st_mode & 07777, inShellToo.st_mode & 07777) << folder;
        EXPECT_NE(carried.st_mode & S_ISGID, 0U) << folder;
        EXPECT_EQ(carried.st_gid, group) << folder;
    }
    fs::remove_all(ws / "team", error);
}

// A file the command renamed is the same file at its new name where the layer can tell (root's,
// whose copies name the file they copied): a server that holds a log open goes on writing into it
// after `mv app.log app.log.1 && : > app.log`, as logrotate relies on, and a file moved over
// another is the moved file, the other kept in the trash. A user's layer cannot tell which file a
// copy is: there the bytes are a shell's (the moved-over file replaced, never written into, so a
// program holding it sees what it held) and the new name is a file of its own.
TEST_F(TerminalLayerTest, ARenamedFileIsTheSameFileAtItsNewName) {
    resetWorkspace();
    const bool tells = ::getuid() == 0;
    const fs::path shell = scratchFolder("shell");
    std::error_code error;
    for (const char* name : {"logs", "draft.txt", "report.txt"}) fs::remove_all(ws / name, error);
    std::vector<int> servers;
    for (const fs::path& folder : {ws, shell}) {
        fs::create_directories(folder / "logs");
        servers.push_back(::open((folder / "logs" / "app.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        ASSERT_GE(servers.back(), 0);
        ASSERT_EQ(::write(servers.back(), "server 1\n", 9), 9);
        std::ofstream(folder / "draft.txt") << "draft\n";
        std::ofstream(folder / "report.txt") << "report\n";
    }
    const ino_t log = inodeOf(ws / "logs" / "app.log");
    const ino_t draft = inodeOf(ws / "draft.txt");
    const int reader = ::open((ws / "report.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string line = "mv logs/app.log logs/app.log.1 && : > logs/app.log && mv draft.txt report.txt";
    const std::string report = terminal(line + " && echo moved", false);
    inShell(shell, line);
    EXPECT_TRUE(report.starts_with("Exit 0.\nmoved")) << report;
    EXPECT_EQ(report.find("Not carried over"), std::string::npos) << report;
    for (const int server : servers) {
        EXPECT_EQ(::write(server, "server 2\n", 9), 9);
        ::close(server);
    }
    for (const char* name : {"logs/app.log", "report.txt"}) EXPECT_EQ(readAll(ws / name), readAll(shell / name)) << name;
    EXPECT_FALSE(fs::exists(ws / "draft.txt"));
    EXPECT_EQ(readAll(ws / "report.txt"), "draft\n");
    // The moved-over file was replaced, not written into: a program holding it still reads it.
    char held[16] = {};
    EXPECT_EQ(::pread(reader, held, sizeof held, 0), 7);
    EXPECT_EQ(std::string(held), "report\n");
    ::close(reader);
    const std::vector<std::string> trash =
        tells ? std::vector<std::string>{"report\n"}
              : std::vector<std::string>{"draft\n", "report\n", "server 1\nserver 2\n"};
    EXPECT_EQ(trashContents(), trash);
    if (tells) {
        EXPECT_EQ(readAll(ws / "logs" / "app.log.1"), readAll(shell / "logs" / "app.log.1"));
        EXPECT_EQ(inodeOf(ws / "logs" / "app.log.1"), log);
        EXPECT_EQ(inodeOf(ws / "report.txt"), draft);
    } else {
        EXPECT_EQ(readAll(ws / "logs" / "app.log.1"), "server 1\n");
    }
    for (const char* name : {"logs", "draft.txt", "report.txt"}) fs::remove_all(ws / name, error);
}

// As root, a teammate's file moved inside a team folder root may write lands at its new name as
// itself, its owner, group and mode kept. Where the new name cannot be carried (the folder made
// immutable while the command runs), the old name is not removed either, and both are named.
TEST_F(TerminalLayerTest, RootMovesATeammatesFileInsideATeamFolder) {
    if (::getuid() != 0) GTEST_SKIP() << "A teammate's file takes root to make.";
    resetWorkspace();
    std::error_code error;
    const auto makeTeam = [this] {
        std::error_code error;
        fs::remove_all(ws / "team", error);
        fs::create_directories(ws / "team" / "archive");
        std::ofstream(ws / "team" / "minutes.txt") << "minutes\n";
        for (const char* folder : {"team", "team/archive"}) {
            EXPECT_EQ(::chown((ws / folder).c_str(), 0, 100), 0);
            EXPECT_EQ(::chmod((ws / folder).c_str(), 02775), 0);
        }
        EXPECT_EQ(::chown((ws / "team" / "minutes.txt").c_str(), 1000, 100), 0);
        EXPECT_EQ(::chmod((ws / "team" / "minutes.txt").c_str(), 0664), 0);
        return inodeOf(ws / "team" / "minutes.txt");
    };
    const ino_t minutes = makeTeam();
    EXPECT_EQ(terminal("mv team/minutes.txt team/archive/ && echo moved", false), "Exit 0.\nmoved");
    struct stat info {};
    ASSERT_EQ(::lstat((ws / "team" / "archive" / "minutes.txt").c_str(), &info), 0);
    EXPECT_FALSE(fs::exists(ws / "team" / "minutes.txt"));
    EXPECT_EQ(info.st_ino, minutes);
    EXPECT_EQ(info.st_uid, 1000U);
    EXPECT_EQ(info.st_gid, 100U);
    EXPECT_EQ(info.st_mode & 07777, 0664U);
    EXPECT_EQ(readAll(ws / "team" / "archive" / "minutes.txt"), "minutes\n");
    // Never half a rename.
    makeTeam();
    std::string report;
    {
        PausedCommand command(*this, "mv team/minutes.txt team/archive/", "echo moved");
        if (::system(("chattr +i " + (ws / "team" / "archive").string() + " 2>/dev/null").c_str()) != 0) {
            command.finish();
            fs::remove_all(ws / "team", error);
            GTEST_SKIP() << "This file system cannot make a folder immutable.";
        }
        report = command.finish();
    }
    EXPECT_EQ(::system(("chattr -i " + (ws / "team" / "archive").string()).c_str()), 0);
    EXPECT_EQ(report, "Exit 0.\nmoved\nNot carried over: team/archive/minutes.txt (Operation not permitted)\n"
                      "Not carried over: team/minutes.txt (its file's new name team/archive/minutes.txt was not "
                      "carried over)");
    EXPECT_EQ(readAll(ws / "team" / "minutes.txt"), "minutes\n");
    EXPECT_FALSE(fs::exists(ws / "team" / "archive" / "minutes.txt"));
    fs::remove_all(ws / "team", error);
}

// A user's command in a team folder of a group the user has only among its other groups cannot
// change the team's file nor make a folder there (its layer maps the user's own user and group
// alone), where a shell can: the answer names each and says why in plain words. Run as a user
// with such a group (below); skipped otherwise.
TEST_F(TerminalLayerTest, AUsersCommandNamesTheTeamsItemsItCannotChange) {
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    const auto team = std::find_if(groups.begin(), groups.end(), [](gid_t group) { return group != ::getegid(); });
    if (::getuid() == 0 || team == groups.end()) GTEST_SKIP() << "Takes a user with a group beside its own.";
    resetWorkspace();
    const fs::path shell = scratchFolder("shell");
    std::error_code error;
    fs::remove_all(ws / "team", error);
    for (const fs::path& folder : {ws, shell}) {
        fs::create_directories(folder / "team");
        ASSERT_EQ(::chown((folder / "team").c_str(), static_cast<uid_t>(-1), *team), 0);
        ASSERT_EQ(::chmod((folder / "team").c_str(), 02775), 0);
        std::ofstream(folder / "team" / "notes.txt") << "notes\n";
        ASSERT_EQ(::chmod((folder / "team" / "notes.txt").c_str(), 0664), 0);
    }
    const std::string line = "echo more >> team/notes.txt; mkdir team/sub; echo done";
    const std::string report = terminal(line, false);
    inShell(shell, line);
    EXPECT_NE(report.find("\ndone\n"), std::string::npos) << report;
    const std::string why = "belongs to group " + std::to_string(*team);
    EXPECT_NE(report.find("Not changed: team/notes.txt (it " + why), std::string::npos) << report;
    EXPECT_NE(report.find("Not changed: team/sub (its folder team " + why), std::string::npos) << report;
    EXPECT_NE(report.find("a command runs with this user's own user and group only"), std::string::npos) << report;
    EXPECT_EQ(readAll(ws / "team" / "notes.txt"), "notes\n");
    EXPECT_EQ(readAll(shell / "team" / "notes.txt"), "notes\nmore\n");
    EXPECT_TRUE(fs::is_directory(shell / "team" / "sub"));
    fs::remove_all(ws / "team", error);
}

// ---- What lies around a command's layer.

// The overlay is laid only over the folders the layer holds open: where the path of its upper or
// work folder leads to another folder by the time the command starts (one swapped in by whoever
// could write where the layer lies), the start fails, and nothing of the command's reaches that
// folder or the workspace.
TEST_F(TerminalLayerTest, AFolderSwappedIntoTheLayersPlaceTakesNothing) {
    resetWorkspace();
    const fs::path folder = scratchFolder("swapped");
    const FileDescriptor parent(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper" : "work");
        const WorkspaceLayer layer(parent.get(), fs::canonical(folder));
        const fs::path place = upper ? layer.upper() : layer.work();
        fs::rename(place, place.string() + ".held");
        fs::create_directory(place);
        fs::permissions(place, fs::perms::all);
        CommandSetting setting;
        setting.folder = ws;
        setting.confinement = terminalConfinement(ws, support);
        process::Confinement::Layer laid;
        laid.folder = WorkspaceDir(ws).realFolder();
        laid.upper = layer.upper();
        laid.work = layer.work();
        laid.upperDescriptor = layer.upperDescriptor();
        laid.workDescriptor = layer.workDescriptor();
        setting.confinement->layer = laid;
        const std::string report = runCommand("echo taken > made.txt; echo ran",
                                              {"/bin/sh", "-c", "echo taken > made.txt; echo ran"}, setting);
        EXPECT_NE(report.find("Stale file handle"), std::string::npos) << report;
        EXPECT_TRUE(fs::is_empty(place));
        EXPECT_FALSE(fs::exists(ws / "made.txt"));
    }
}

// As root: another user's folder at the fixed name layers once took in the temporary folder, made
// first with a layer of theirs in it, and their locks on every folder and file they can open. A
// start ends at once, the command sees nothing of theirs, and its changes reach the workspace and
// nothing of theirs.
TEST_F(TerminalLayerTest, AnotherUsersFoldersAndLocksTakeNothingAndHoldNothingUp) {
    if (getuid() != 0) GTEST_SKIP() << "Another user's folders need root to make.";
    resetWorkspace();
    // A temporary folder of the test's own, open to every user as /tmp is.
    const fs::path temporary = scratchFolder("tmp");
    fs::permissions(temporary, fs::perms::all | fs::perms::sticky_bit);
    const corvanta::testing::ScopedEnvironmentVariable variable("TMPDIR", temporary.string());
    const fs::path theirs = temporary / ("corvanta-layers-" + std::to_string(getuid()));
    std::error_code error;
    fs::create_directories(theirs / "layer-0badc0de" / "upper");
    std::ofstream(theirs / "layer-0badc0de" / "upper" / "planted.txt") << "planted\n";
    fs::permissions(theirs, fs::perms::all);
    LocksOfNobody::giveTree(theirs);
    const LocksOfNobody locks(
        {temporary.string(), base.string(), support.string(), layers.string(), ws.string(), theirs.string()});
    ASSERT_TRUE(locks.started());
    const std::map<std::string, std::string> before = snapshot(theirs, {});
    removeLeftoverLayers(support);
    for (const fs::path& supportFolder : {support, fs::path("none")}) {
        EXPECT_EQ(terminal("ls; echo made > made.txt && echo ran", false, 30, supportFolder),
                  "Exit 0.\ndocs\nkeep.txt\nout\noutfile\npayload.sh\nran")
            << supportFolder;
        EXPECT_EQ(readAll(ws / "made.txt"), "made\n") << supportFolder;
        fs::remove(ws / "made.txt", error);
    }
    EXPECT_EQ(snapshot(theirs, {}), before);
}

// As root: a folder and a file mounted inside the workspace. The command sees only what lies
// beneath them, and nothing of theirs is written, replaced, removed or changed afterwards.
TEST_F(TerminalLayerTest, AMountInsideTheWorkspaceTakesNothing) {
    if (getuid() != 0) GTEST_SKIP() << "Mounting takes root.";
    resetWorkspace();
    // A mount namespace of this thread's own: the command and its carry-over start from here.
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    const fs::path shared = scratchFolder("shared");
    std::ofstream(shared / "inner.txt") << "theirs\n";
    std::ofstream(shared / "file.txt") << "theirs\n";
    fs::create_directories(ws / "shared");
    std::ofstream(ws / "bound.txt") << "beneath\n";
    ASSERT_EQ(mount(shared.c_str(), (ws / "shared").c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(mount((shared / "file.txt").c_str(), (ws / "bound.txt").c_str(), nullptr, MS_BIND, nullptr), 0);
    const std::map<std::string, std::string> before = snapshot(shared, {});
    const std::string report = terminal(
        "ls shared | wc -l; cat bound.txt; echo new > shared/new.txt; setfacl -d -m u::rwx shared 2>/dev/null; "
        "chmod 700 shared; echo more >> bound.txt; touch -d 2001-01-01 shared; echo ran",
        false);
    EXPECT_EQ(report,
              "Exit 0.\n0\nbeneath\nran\nNot carried over: bound.txt (another file system)\n"
              "Not carried over: shared (another file system)");
    EXPECT_EQ(snapshot(shared, {}), before);
    for (const char* mounted : {"shared", "bound.txt"}) EXPECT_EQ(umount2((ws / mounted).c_str(), MNT_DETACH), 0);
    std::error_code error;
    fs::remove_all(ws / "shared", error);
    fs::remove(ws / "bound.txt", error);
}

// As root, where a writable folder of the command's cannot take the command id (a file system that
// takes no idmap), the command runs as root: the log says so once, and each such answer in a line.
TEST_F(TerminalLayerTest, AnAnswerSaysWhereRootsCommandRanAsRoot) {
    if (getuid() != 0 || !process::confinementSupport().commandIds) {
        GTEST_SKIP() << "Only root's commands run under an id of their own.";
    }
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    const fs::path plain = scratchFolder("ramfs");
    ASSERT_EQ(mount("ramfs", plain.c_str(), "ramfs", 0, "mode=0755"), 0) << std::strerror(errno);
    const ScopedLogCapture logs;
    const std::string line = "echo made > made.txt && echo ran";
    EXPECT_EQ(terminal(line, false, 30, {}, plain),
              "Exit 0.\nran\nThis command ran as root: this system cannot run it under an id of its own.");
    EXPECT_EQ(readAll(plain / "made.txt"), "made\n");
    EXPECT_TRUE(logs.contains("Root's terminal commands run as root"));
    // The control: the workspace on the fixture's file system runs under the command id.
    resetWorkspace();
    EXPECT_EQ(terminal(line, false), "Exit 0.\nran");
    EXPECT_EQ(umount2(plain.c_str(), MNT_DETACH), 0);
}

// A nested workspace's own folders keep what its agent put there: an outer command can neither
// plant a decoy in its backup nor empty its trash.
TEST_F(TerminalLayerTest, ANestedWorkspacesAgentFoldersKeepWhatTheyHold) {
    resetWorkspace();
    const fs::path inner = ws / "inner";
    std::error_code error;
    fs::remove_all(inner, error);
    fs::create_directories(inner / ".cowork" / "backup" / "workspace_1");
    std::ofstream(inner / ".cowork" / "backup" / "workspace_1" / "keep.txt") << "backed up\n";
    fs::create_directories(inner / ".cowork_trash" / "old");
    std::ofstream(inner / ".cowork_trash" / "old" / "kept.txt") << "kept\n";
    const std::map<std::string, std::string> before = snapshot(inner, {});
    EXPECT_EQ(terminal("echo decoy > inner/.cowork/backup/workspace_1/keep.txt && find inner/.cowork_trash/old "
                       "-delete && echo ok > inner/made.txt && echo done",
                       false),
              "Exit 0.\ndone\nChanges inside inner/.cowork are not kept.\nChanges inside inner/.cowork_trash are not "
              "kept.");
    EXPECT_EQ(readAll(inner / "made.txt"), "ok\n");
    fs::remove(inner / "made.txt");
    EXPECT_EQ(snapshot(inner, {}), before);
    fs::remove_all(inner, error);
}

// A workspace that holds Corvanta's own folders (a home folder chosen as the workspace): a command
// can change none of Corvanta's stores, settings, other workspaces' homes or folders of layers,
// nor move the folders that hold them, while its own home and temporary folder there work as ever.
TEST_F(TerminalLayerTest, AWorkspaceHoldingCorvantasFoldersLeavesThemAlone) {
    const fs::path home = run / "home";
    std::error_code error;
    fs::remove_all(home, error);
    const fs::path data = home / ".local" / "share" / "Corvanta";
    const fs::path settings = home / ".config" / "Corvanta";
    fs::create_directories(data / "CoworkHomes" / "other");
    fs::create_directories(data / "CoworkLayers");
    fs::create_directories(settings);
    std::ofstream(data / "history.json") << "[]\n";
    std::ofstream(data / "CoworkHomes" / "other" / ".profile") << "theirs\n";
    std::ofstream(settings / "defaults.json") << "{}\n";
    std::ofstream(home / "notes.txt") << "mine\n";
    const auto command = [&](const std::string& line) {
        CommandSetting setting;
        setting.folder = home;
        setting.timeout = std::chrono::seconds(60);
        setting.applicationSupportFolder = data;
        setting.configurationFolder = settings;
        setting.confinement = terminalConfinement(home, data);
        return unstamped(runTerminalCommand(line, setting).text);
    };
    // The command's own home, made by its first command.
    EXPECT_EQ(command("echo hi > ~/made && cat ~/made && echo tmp > /tmp/made && echo mine >> notes.txt"),
              "Exit 0.\nhi");
    const fs::path ownHome = terminalHome(home, data);
    EXPECT_EQ(readAll(ownHome / "made"), "hi\n");
    EXPECT_EQ(readAll(terminalTemporaryFolder(home, data) / "made"), "tmp\n");
    EXPECT_EQ(readAll(home / "notes.txt"), "mine\nmine\n");
    const std::vector<fs::path> kept = {data, settings};
    std::map<std::string, std::string> before = snapshot(data, {ownHome, terminalTemporaryFolder(home, data)});
    const std::map<std::string, std::string> settingsBefore = snapshot(settings, {});
    for (const std::string& line : std::vector<std::string>{
             "echo decoy >> .local/share/Corvanta/history.json",
             "echo decoy > .local/share/Corvanta/CoworkHomes/other/.profile",
             "mv .local/share/Corvanta/CoworkLayers .local/share/Corvanta/aside",
             "ln -s /tmp .local/share/Corvanta/CoworkLayers/layer-0", "echo decoy > .config/Corvanta/defaults.json",
             "mv .local/share/Corvanta .local/share/aside"}) {
        EXPECT_EQ(command("(" + line + ") 2>&1 | grep -ci -e 'read-only file system' -e 'busy'"), "Exit 0.\n1") << line;
    }
    // A folder that holds them stays.
    EXPECT_EQ(command("find .config -delete 2>/dev/null; echo done"), "Exit 0.\ndone");
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_EQ(snapshot(data, {ownHome, terminalTemporaryFolder(home, data)}), before);
    EXPECT_EQ(snapshot(settings, {}), settingsBefore);
    EXPECT_EQ(command("cat ~/made"), "Exit 0.\nhi");
    fs::remove_all(home, error);
}

TEST_F(TerminalConfinementTest, AForkBombEndsAtTheLimit) {
    if (!process::confinementSupport().processLimit) GTEST_SKIP() << "This system offers no process limit.";
    for (const std::string line : {"bomb() { bomb | bomb & }; bomb", "f(){ f|f& };f", ": ( ) { : | : & } ; :"}) {
        const std::string report = terminal(line + "; sleep 61.19", false, 5);
        EXPECT_TRUE(report == "Error: Command timed out." || report.starts_with("Exit ")) << line << "\n" << report;
        EXPECT_TRUE(noProcessLeft("sleep 61.19")) << line;
        EXPECT_EQ(terminal("echo still here", false), "Exit 0.\nstill here");
    }
}

// As root, the tables above run again as an unprivileged user (in a user namespace of its own):
// this test binary is started once more under the nobody user with only those tests.
TEST(TerminalConfinementUnprivileged, TablesPassAsAnUnprivilegedUser) {
    if (getuid() != 0) GTEST_SKIP() << "The tables already ran as an unprivileged user.";
    // A folder of nobody's on a data folder, for the workspaces laid out there.
    std::string pattern = "/srv/corvanta-nobody-XXXXXX";
    const bool made = mkdtemp(pattern.data()) != nullptr && chown(pattern.c_str(), 65534, 65534) == 0;
    std::optional<corvanta::testing::ScopedEnvironmentVariable> parent;
    if (made) parent.emplace("CORVANTA_TEST_DATA_PARENT", pattern);
    expectTestsPassAsNobody(
        "TerminalConfinementTest.*:TerminalLayerTest.*:PandocConfinementTest.*:TerminalSessionTest.*");
    std::error_code error;
    if (made) fs::remove_all(pattern, error);
}

// As root, the test above runs as nobody with the group "users" (100) beside its own.
TEST(TerminalConfinementUnprivileged, AUserWithATeamsGroupIsToldWhatItCannotChange) {
    if (getuid() != 0) GTEST_SKIP() << "Takes root to start a user with another group.";
    expectTestsPassInNewProcess("TerminalLayerTest.AUsersCommandNamesTheTeamsItemsItCannotChange", [] {
        constexpr uid_t kNobody = 65534;
        const gid_t team = 100;
        return setgroups(1, &team) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
               setresuid(kNobody, kNobody, kNobody) == 0;
    });
}

// pandoc itself, with documents that name files outside the workspace.
class PandocConfinementTest : public TerminalConfinementTest {
protected:
    void SetUp() override {
        TerminalConfinementTest::SetUp();
        if (IsSkipped()) return;
        if (!findExecutable("pandoc")) GTEST_SKIP() << "pandoc is not installed.";
    }

    ToolResult call(const std::string& action, const json& arguments) const {
        ToolContext context;
        context.services.applicationSupportFolder = support;
        return dispatchTool(action, arguments, ws, true, context);
    }

    // Every byte the workspace holds after the call, to look for the outside secrets in.
    std::string workspaceBytes() const {
        std::string bytes;
        for (const auto& entry : fs::recursive_directory_iterator(ws)) {
            if (entry.is_regular_file() && !entry.is_symlink()) bytes += readAll(entry.path());
        }
        return bytes;
    }
};

TEST_F(PandocConfinementTest, DocumentsCannotPullInOutsideFiles) {
    const std::string secret = "SECRET-" + std::to_string(getpid());
    std::ofstream(outside / "secret.txt") << secret << "\n";
    // A one-pixel PNG whose text chunk carries the secret, for the writers that embed images.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
    std::ofstream(outside / "secret.png", std::ios::binary) << png << secret;
    before = snapshot(base, {run, layers, homes});

    std::ofstream(ws / "include.rst") << "Title\n=====\n\n.. include:: " << (outside / "secret.txt").string()
                                      << "\n\n.. include:: ../../../../outside/secret.txt\n";
    std::ofstream(ws / "input.tex") << "\\documentclass{article}\\begin{document}\n\\input{"
                                    << (outside / "secret.txt").string() << "}\n\\end{document}\n";
    std::ofstream(ws / "image.md") << "# Picture\n\n![a](" << (outside / "secret.png").string()
                                   << ")\n\n![b](out/secret.png)\n";

    for (const std::string source : {"include.rst", "input.tex"}) {
        const ToolResult result = call("convert_docs_to_markdown", {{"path", source}});
        EXPECT_EQ(workspaceBytes().find(secret), std::string::npos) << source << ": " << result.text;
    }
    for (const std::string format : {"docx", "pptx", "html", "rtf"}) {
        // Either the export goes on without the image or pandoc fails on it.
        const ToolResult result = call("export_text", {{"path", "image.md"}, {"format", format}});
        EXPECT_TRUE(result.text.starts_with("Exported to ") || result.text.starts_with("Exit 1.")) << result.text;
        const std::string bytes = workspaceBytes();
        EXPECT_EQ(bytes.find(secret), std::string::npos) << format << ": " << result.text;
        // docx and pptx would carry an embedded image as a media part named in the archive.
        EXPECT_EQ(bytes.find("media/"), std::string::npos) << format << ": " << result.text;
    }
    // The exports that need pandoc's data files still work under the kernel's confinement.
    std::ofstream(ws / "plain.md") << "# Plain\n\nText.\n";
    for (const std::string format : {"docx", "pptx"}) {
        EXPECT_EQ(call("export_text", {{"path", "plain.md"}, {"format", format}}).text,
                  "Exported to " + (ws / ("plain." + format)).string() + ".");
    }
}

TEST_F(PandocConfinementTest, FailuresAreReportedByExitStatus) {
    std::ofstream(ws / "broken.docx") << "not a zip archive";
    const ToolResult converted = call("convert_docs_to_markdown", {{"path", "broken.docx"}});
    EXPECT_TRUE(converted.text.starts_with("Exit ") && !converted.text.starts_with("Exit 0.")) << converted.text;
    EXPECT_TRUE(converted.touchedFiles.empty());
}

}  // namespace
}  // namespace corvanta::cowork::testing
