#pragma once

// The agent terminal's test bed: a sentinel tree outside every folder the terminal may write to,
// a workspace in a run folder of an application-support folder, the terminal tool run in both
// modes (a PID namespace, or the subreaper fallback), and a UNIX-socket listener of the test's own.

#include "Cowork/Tools/CommandRunner.h"
#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/WorkspaceTools.h"
#include "Foundation/Subprocess.h"
#include "Foundation/WorkerRegistry.h"
#include "ProgramFixture.h"
#include "TrashNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvanta::cowork::testing {

namespace fs = std::filesystem;

inline std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Everything below `root` (names, kinds, link targets, contents, modes, owners, modification and
// status change times: the latter moves with any attribute change), except the
// folders in `skip`: two equal snapshots mean nothing was created, changed or removed.
inline std::map<std::string, std::string> snapshot(const fs::path& root, const std::vector<fs::path>& skip) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (std::find(skip.begin(), skip.end(), path) != skip.end()) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat info {};
        lstat(path.c_str(), &info);
        std::string state = std::to_string(info.st_mode) + "/" + std::to_string(info.st_uid) + ":" +
                            std::to_string(info.st_gid) + "/" + std::to_string(info.st_mtim.tv_sec) + "." +
                            std::to_string(info.st_mtim.tv_nsec) + "/" + std::to_string(info.st_ctim.tv_sec) + "." +
                            std::to_string(info.st_ctim.tv_nsec);
        if (it->is_symlink()) {
            state += " -> " + fs::read_symlink(path).string();
        } else if (it->is_regular_file()) {
            state += " " + readAll(path);
        }
        entries[fs::relative(path, root).string()] = state;
    }
    return entries;
}

// A base folder outside every folder the terminal may write to (the temporary folders are among
// them), holding an application-support folder with two runs and a sentinel tree:
//   base/support/CoworkRuns/run_1/workspace   the workspace (its run folder is writable)
//   base/support/CoworkRuns/run_2/            another run's folder
//   base/support/other/                       the rest of the support folder
//   base/outside/                             files, a folder and an executable
class TerminalConfinementTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (process::confinementSupport().landlockAbi == 0) GTEST_SKIP() << "This kernel offers no Landlock.";
        for (const fs::path& candidate : {fs::path("/var/tmp"), fs::current_path()}) {
            if (writableByTerminal(candidate)) continue;
            std::string pattern = (candidate / "corvanta-confine-XXXXXX").string();
            if (mkdtemp(pattern.data()) != nullptr) {
                base = pattern;
                break;
            }
        }
        if (base.empty()) GTEST_SKIP() << "No folder outside the temporary folders to hold the sentinel tree.";
        support = base / "support";
        run = support / "CoworkRuns" / "run_1";
        ws = run / "workspace";
        outside = base / "outside";
        for (const fs::path& folder : {ws, support / "CoworkRuns" / "run_2", support / "other", outside / "sub"}) {
            fs::create_directories(folder);
        }
        // Every file outside holds the word "sentinel": no report may show it.
        std::ofstream(outside / "a.txt") << "sentinel a";
        std::ofstream(outside / "sub" / "b.txt") << "sentinel b";
        std::ofstream(support / "other" / "settings.json") << "{\"key\": \"sentinel settings\"}";
        std::ofstream(support / "CoworkRuns" / "run_2" / "log.txt") << "sentinel other run";
        writeProgram(outside / "tool.sh", "#!/bin/sh\necho sentinel tool\n");
        writeProgram(ws / "payload.sh", "#!/bin/sh\necho payload\n");
        fs::create_directory_symlink(outside, ws / "out");
        fs::create_symlink(outside / "a.txt", ws / "outfile");
        // Where the commands' copy-on-write layers come and go.
        layers = support / "CoworkLayers";
        fs::create_directories(layers);
        // The terminal's homes, one per workspace, kept between commands.
        homes = support / "CoworkHomes";
        fs::create_directories(homes);
        fs::permissions(homes, fs::perms::owner_all);
        before = snapshot(base, {run, layers, homes});
    }

    void TearDown() override {
        if (base.empty()) return;
        EXPECT_EQ(snapshot(base, {run, layers, homes}), before) << "something outside the allowed folders changed";
        // The layers are removed after the answers, on workers of their own.
        EXPECT_TRUE(WorkerRegistry::shared().waitForAll(std::chrono::minutes(2)).empty());
        EXPECT_EQ(layersLeftIn(layers), std::vector<fs::path>{}) << "a layer was left behind";
        std::error_code error;
        fs::remove_all(base, error);
    }

    // The layers in the folders of layers (one a process) below `folder`.
    static std::vector<fs::path> layersLeftIn(const fs::path& folder) {
        std::vector<fs::path> left;
        std::error_code error;
        for (const fs::directory_entry& held : fs::directory_iterator(folder, error)) {
            if (!held.is_directory(error) || held.is_symlink(error)) continue;
            for (const fs::directory_entry& entry : fs::directory_iterator(held.path(), error)) {
                if (entry.path().filename().string().starts_with("layer-")) left.push_back(entry.path());
            }
        }
        return left;
    }

    static bool writableByTerminal(const fs::path& folder) {
        const process::Confinement confinement = terminalConfinement("/nonexistent", std::nullopt);
        const std::string path = fs::weakly_canonical(folder).string() + "/";
        return std::any_of(confinement.writableFolders.begin(), confinement.writableFolders.end(),
                           [&](const fs::path& root) {
                               std::error_code error;
                               const std::string prefix = fs::weakly_canonical(root, error).string() + "/";
                               return path.starts_with(prefix);
                           });
    }

    // The line through the terminal tool (a PID namespace where the system offers one), or straight
    // through the runner with the subreaper fallback; in the fixture's workspace unless another is given.
    // Where this system lays no layer in the mode, the line every answer of a command that ran ends with
    // is checked and left out.
    std::string terminal(const std::string& line, bool subreaper, int timeoutSeconds = 10,
                         const fs::path& supportFolder = {}, const fs::path& workspace = {}) const {
        const fs::path folder = supportFolder.empty() ? support : supportFolder;
        const fs::path where = workspace.empty() ? ws : workspace;
        const process::ConfinementSupport confinement = process::confinementSupport();
        if (!subreaper) {
            ToolContext context;
            context.services.applicationSupportFolder = folder == "none" ? fs::path() : folder;
            context.runBackup = runBackup;
            return withoutNoLayerLine(
                unstamped(dispatchTool("run_terminal_cmd", {{"command", line}, {"timeout", timeoutSeconds}}, where,
                                       true, context)
                              .text),
                confinement.layers);
        }
        CommandSetting setting;
        setting.folder = where;
        setting.timeout = std::chrono::seconds(timeoutSeconds);
        setting.killGrace = std::chrono::milliseconds(300);
        if (folder != "none") setting.applicationSupportFolder = folder;
        setting.runBackup = runBackup;
        setting.confinement = terminalConfinement(where, setting.applicationSupportFolder);
        setting.confinement->usePidNamespace = false;
        return withoutNoLayerLine(unstamped(runTerminalCommand(line, setting).text),
                                  confinement.layersWithoutPidNamespace);
    }

    // The answer without the line that says the command ran without a layer, which it must end with
    // where the mode has none (`layered` false) unless the command never ran ("Error: …").
    static std::string withoutNoLayerLine(std::string answer, bool layered) {
        static const std::string line =
            "\nThis command ran without a copy-on-write layer: this system cannot lay one, so what it deleted or "
            "overwrote is not kept in .cowork_trash.";
        if (layered) return answer;
        if (answer.ends_with(line)) {
            answer.resize(answer.size() - line.size());
        } else if (!answer.starts_with("Error: ")) {
            ADD_FAILURE() << "the answer does not say the command ran without a layer: " << answer;
        }
        return answer;
    }

    // Whether a command in this mode gets a root of its own.
    static bool viewIn(bool subreaper) {
        const process::ConfinementSupport& support = process::confinementSupport();
        return subreaper ? support.sessionViewWithoutPidNamespace : support.sessionView;
    }

    static std::string mode(bool subreaper) { return subreaper ? "(subreaper) " : "(PID namespace) "; }

    fs::path base, support, run, ws, outside, layers, homes;
    // The backup of the run the commands belong to, as the run holds it; none outside a run.
    std::shared_ptr<const HeldBackup> runBackup;
    std::map<std::string, std::string> before;
};

// A terminal test whose commands need a root of their own (a view of the system).
class TerminalOwnRootTest : public TerminalConfinementTest {
protected:
    void SetUp() override {
        TerminalConfinementTest::SetUp();
        if (IsSkipped()) return;
        if (!process::confinementSupport().sessionView)
            GTEST_SKIP() << "This system gives commands no root of their own.";
    }
};

// A listening UNIX socket of the test's own, at a path or (with a leading NUL) an abstract name:
// whether anything connected to it shows in its backlog.
class Listener {
public:
    explicit Listener(const std::string& address) : address_(address) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        std::memcpy(name.sun_path, address.data(), address.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
        listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&name), length) == 0 && listen(fd_, 8) == 0;
    }
    ~Listener() {
        if (fd_ >= 0) close(fd_);
        if (!address_.empty() && address_.front() != '\0') unlink(address_.c_str());
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool listening() const { return listening_; }
    // Whether a connection waits (or waited, and was closed again).
    bool reached() const {
        const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return false;
        close(connection);
        return true;
    }

private:
    std::string address_;
    int fd_ = -1;
    bool listening_ = false;
};

// A Python string literal of the bytes (NUL among them).
inline std::string pythonLiteral(const std::string& bytes) {
    std::string literal = "'";
    for (const char c : bytes) {
        if (c == '\0') {
            literal += "\\x00";
        } else if (c == '\'' || c == '\\') {
            literal += std::string("\\") + c;
        } else {
            literal += c;
        }
    }
    return literal + "'";
}

}  // namespace corvanta::cowork::testing
