#include "Cowork/Tools/CommandRunner.h"
#include "Cowork/Tools/TerminalTools.h"

#include "Foundation/Task.h"
#include "ProgramFixture.h"
#include "WorkspaceFixture.h"

#include <chrono>
#include <fstream>
#include <thread>


namespace corvanta::cowork::testing {
namespace {

using Tokens = std::vector<std::string>;

TEST(CommandTokensTest, SplitsLikeAShellKeepingQuotes) {
    const std::vector<std::pair<std::string, Tokens>> cases = {
        {"echo a\\ b", {"echo", "a b"}},
        {"cat '/w/My File.txt'", {"cat", "'/w/My File.txt'"}},
        {"echo \"it's\"  x", {"echo", "\"it's\"", "x"}},
        {"echo 'a \"b\" c'", {"echo", "'a \"b\" c'"}},
        {"echo \"a\\\"b\"", {"echo", "\"a\"b\""}},
        {"  ls\t-la\n\u3000x ", {"ls", "-la", "x"}},
        {"", {}},
        {"echo \"open", {"echo", "\"open"}},
    };
    for (const auto& [line, tokens] : cases) EXPECT_EQ(tokenizeShellCommand(line), tokens) << line;
}

TEST(CommandTokensTest, QuotesRemoveCommandsAndRedirections) {
    EXPECT_EQ(stripMatchingQuotes("\"a b\""), "a b");
    EXPECT_EQ(stripMatchingQuotes("'a'"), "a");
    EXPECT_EQ(stripMatchingQuotes("'a\""), "'a\"");
    EXPECT_EQ(stripMatchingQuotes("\""), "");
    EXPECT_EQ(stripMatchingQuotes("plain"), "plain");

    for (const std::string line : {"rm x", "/bin/rm x", "ls; rm x", "ls rm;", "ls &&rm", "'rm' x", "ls |rm|"}) {
        EXPECT_TRUE(containsRemoveCommand(tokenizeShellCommand(line))) << line;
    }
    for (const std::string line : {"rmdir build", "RM x", "echo firm", "ls ;;"}) {
        EXPECT_FALSE(containsRemoveCommand(tokenizeShellCommand(line))) << line;
    }

    const std::vector<std::pair<std::string, std::optional<std::string>>> redirections = {
        {"echo hi > out.txt", "out.txt"},
        {"echo hi >> 'x y'", "'x y'"},
        {"echo hi >/abs/a.txt", "/abs/a.txt"},
        {"echo hi >>b.txt> >c", "b.txt"},
        {"echo hi >", std::nullopt},
        {"echo hi >>>", std::nullopt},
        {"echo a>b", std::nullopt},
    };
    for (const auto& [line, target] : redirections) {
        EXPECT_EQ(outputRedirectionTarget(tokenizeShellCommand(line)), target) << line;
    }
}

class CommandFilterTest : public WorkspaceTest {
protected:
    std::optional<std::string> check(const std::string& line) const {
        return checkCommandSafety(line, ws / "sub" / "..", fs::path("/srv/support/./Corvanta"));
    }
};

TEST_F(CommandFilterTest, AllowedAndRefusedLines) {
    const std::string root = ws.string();
    const std::string blocked = "Command blocked for safety.";
    const std::string rm = "rm is disabled. Use delete_file to move items to .cowork_trash.";
    const std::string outside = "Absolute path outside workspace is not allowed: ";
    const std::string redirect = "Output redirection outside workspace is blocked: ";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"ls -la", std::nullopt},
        {"echo Halt", blocked},
        {"python3 add notes.py", blocked},
        {"MKFS.ext4 x", blocked},
        {"sudo ls", blocked},
        {"sudo", std::nullopt},
        {"chmod 777 a", blocked},
        {"chmod 755 a", std::nullopt},
        {"chown me a", blocked},
        {":(){:|:&};:", blocked},
        {"echo >/dev/sda", blocked},
        {"killall x", blocked},
        {"pkill x", blocked},
        {"cat /etc/hosts | echo shutdown", blocked},
        {"rm -rf build", rm},
        {"/bin/rm x", rm},
        {"ls; rm x", rm},
        {"rmdir build", std::nullopt},
        {"cat /etc/passwd", outside + "/etc/passwd"},
        {"/bin/ls " + root + "/docs", std::nullopt},
        {"cat " + root + "2/a.txt", std::nullopt},
        {"cat " + root + "/a.txt " + root + " " + root + "/", std::nullopt},
        {"cat /srv/support/Corvanta2/a", outside + "/srv/support/Corvanta2/a"},
        {"cat ../secret.txt", std::nullopt},
        {"cat ~/secret.txt", std::nullopt},
        {"cat '" + root + "/My File.txt'", std::nullopt},
        {"cat /tmp/file /var/folders/x /srv/support/Corvanta/a /tmp;", std::nullopt},
        {"cat /tmpfile", outside + "/tmpfile"},
        {"echo x > /tmp/../etc/x", outside + "/tmp/../etc/x"},
        {"cat /srv/support/Other", outside + "/srv/support/Other"},
        {"/bin/l%73 x", std::nullopt},
        {"/bin/l%7 x", outside + "/bin/l%7"},
        {"echo hi >/home/me/elsewhere.txt", redirect + "/home/me/elsewhere.txt"},
        {"echo hi >'/home/me/x.txt'", redirect + "/home/me/x.txt"},
        {"echo hi > /home/me/elsewhere.txt", outside + "/home/me/elsewhere.txt"},
        {"echo hi > out.txt", std::nullopt},
        {"echo hi >" + root + "/out.txt", std::nullopt},
        {"echo hi >/bin/ls", redirect + "/bin/ls"},
    };
    for (const auto& [line, refusal] : cases) EXPECT_EQ(check(line), refusal) << line;
}

TEST_F(CommandFilterTest, ApplicationSupportRootIsOptional) {
    EXPECT_EQ(checkCommandSafety("cat /srv/support/Corvanta/a", ws, std::nullopt),
              "Absolute path outside workspace is not allowed: /srv/support/Corvanta/a");
    // An unknown support folder arrives as an empty path: it is no root that every path starts with.
    EXPECT_EQ(checkCommandSafety("cat /srv/support/Corvanta/a", ws, fs::path()),
              "Absolute path outside workspace is not allowed: /srv/support/Corvanta/a");
}

TEST_F(CommandFilterTest, RootsEndAtAPathSeparator) {
    const std::string outside = "Absolute path outside workspace is not allowed: ";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"cat /w/work2/a.txt", outside + "/w/work2/a.txt"},
        {"cat /w/work/a.txt", std::nullopt},
        {"cat /w/work", std::nullopt},
        {"cat /w/work/../work2/a.txt", outside + "/w/work/../work2/a.txt"},
        {"echo x >/w/work2/a.txt", "Output redirection outside workspace is blocked: /w/work2/a.txt"},
    };
    for (const auto& [line, refusal] : cases) EXPECT_EQ(checkCommandSafety(line, "/w/work", std::nullopt), refusal) << line;
}

TEST_F(CommandFilterTest, ALinkedWorkspacesRealPathIsInside) {
    // The workspace's folder, chosen as a link to it or through a link on the way to it, outside
    // the temporary folders the filter allows anyway.
    std::string pattern = "/var/tmp/corvanta-linked-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const struct Scratch {
        fs::path path;
        ~Scratch() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } scratch{fs::canonical(pattern)};
    const fs::path& base = scratch.path;
    const fs::path real = base / "real" / "project";
    fs::create_directories(real);
    std::ofstream(real / "a.txt") << "x";
    fs::create_directories(base / "links");
    const fs::path asLink = base / "links" / "project-link";
    fs::create_directory_symlink(real, asLink);
    fs::create_directory_symlink(base / "real", base / "via");
    const fs::path throughLink = base / "via" / "project";
    const std::string outside = "Absolute path outside workspace is not allowed: ";
    struct Case {
        std::string label;
        fs::path chosen;
        std::string line;
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases = {
        {"the chosen path", asLink, "cat " + (asLink / "a.txt").string(), std::nullopt},
        {"the real path", asLink, "cat " + (real / "a.txt").string() + " " + real.string(), std::nullopt},
        {"written to the real path", asLink, "echo x >" + (real / "b.txt").string(), std::nullopt},
        {"beside the real folder", asLink, "cat " + real.string() + "2/a.txt", outside + real.string() + "2/a.txt"},
        {"the link's own folder", asLink, "cat " + (base / "links" / "notes.txt").string(),
         outside + (base / "links" / "notes.txt").string()},
        {"through a link: the chosen path", throughLink, "cat " + (throughLink / "a.txt").string(), std::nullopt},
        {"through a link: the real path", throughLink, "cat " + (real / "a.txt").string(), std::nullopt},
        {"through a link: beside the real folder", throughLink, "cat " + (base / "real" / "other").string(),
         outside + (base / "real" / "other").string()},
        {"through a link: the link's own folder", throughLink, "cat " + (base / "notes.txt").string(),
         outside + (base / "notes.txt").string()},
    };
    for (const Case& c : cases) EXPECT_EQ(checkCommandSafety(c.line, c.chosen, std::nullopt), c.refusal) << c.label;

    // The command runs in the real folder: a line naming the path `pwd` shows there runs.
    CommandSetting setting;
    setting.folder = asLink;
    const std::string shown = runTerminalCommand("pwd", setting).text;
    ASSERT_EQ(shown, "Exit 0.\n" + real.string());
    EXPECT_EQ(runTerminalCommand("cat " + shown.substr(8) + "/a.txt", setting).text, "Exit 0.\nx");
}

TEST_F(CommandFilterTest, QuotesBackslashesAndTabsDoNotHideBlockedWords) {
    const std::string blocked = "Command blocked for safety.";
    const std::string rm = "rm is disabled. Use delete_file to move items to .cowork_trash.";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"r''m -rf x", rm},
        {"\"r\"m x", rm},
        {"r\\m x", rm},
        {"$(echo rm) x", rm},
        {"ls && (rm x)", rm},
        {"`rm` x", rm},
        {"s'u'do ls", blocked},
        {"su\\do ls", blocked},
        {"sudo\tls", blocked},
        {"d\"d\" if=x", blocked},
        {"echo 'firm' rmdir", std::nullopt},
    };
    for (const auto& [line, refusal] : cases) EXPECT_EQ(checkCommandSafety(line, ws, std::nullopt), refusal) << line;
}

TEST_F(CommandFilterTest, FindsProgramsOnThePathThenTheFixedFolders) {
    const fs::path first = folder("first");
    const fs::path second = folder("second");
    writeProgram(second / "tool-x", "#!/bin/sh\n");
    writeProgram(first / "tool-x", "#!/bin/sh\n");
    file("first/not-executable");
    ScopedPath path(second.string() + "::" + first.string());
    EXPECT_EQ(findExecutable("tool-x"), second / "tool-x");
    EXPECT_EQ(findExecutable("not-executable"), std::nullopt);
    EXPECT_EQ(findExecutable("first"), std::nullopt);
    {
        ScopedPath unset(std::nullopt);
        EXPECT_EQ(findExecutable("tool-x"), std::nullopt);
        EXPECT_EQ(findExecutable("sh"), std::nullopt);
    }
}

class CommandRunTest : public WorkspaceTest {
protected:
    std::string run(const std::string& line, std::chrono::seconds timeout = std::chrono::seconds(30)) const {
        CommandSetting setting;
        setting.folder = ws;
        setting.timeout = timeout;
        return runTerminalCommand(line, setting).text;
    }
    std::string tool(const std::string& action, const json& arguments) const {
        return dispatchTool(action, arguments, ws, true).text;
    }
};

TEST_F(CommandRunTest, ReportsExitStatusAndOutput) {
    file("a.txt");
    file("b.txt");
    EXPECT_EQ(run("ls"), "Exit 0.\na.txt\nb.txt");
    EXPECT_EQ(run("true"), "Exit 0.");
    EXPECT_EQ(run("false"), "Exit 1.");
    EXPECT_EQ(run("  echo out; echo err >&2; exit 3  "), "Exit 3.\nout\n\nerr");
    EXPECT_EQ(run("echo '  padded  '"), "Exit 0.\npadded");
    EXPECT_EQ(run("printf '\\377ok'"), "Exit 0.\n\xEF\xBF\xBDok");
    EXPECT_EQ(run("echo only-errors >&2"), "Exit 0.\nonly-errors");
    EXPECT_EQ(run("kill -9 $$"), "Exit 9.");
}

TEST_F(CommandRunTest, LimitsOfLineAndOutput) {
    EXPECT_EQ(run(" \n\t "), "Error: Empty command.");
    const std::string exactly = "true" + std::string(3995, ' ') + "#";
    EXPECT_EQ(run(exactly), "Exit 0.");
    EXPECT_EQ(run(exactly + "#"), "Error: Command too long.");
    EXPECT_EQ(run("printf 'x%.0s' {1..20000}"), "Exit 0.\n" + std::string(8000, 'x') + "... (truncated)");
    // Far more than a pipe holds on either stream: the child is never held up.
    EXPECT_EQ(run("yes | head -c 300000 | tr -d '\\n' >&2; echo done"),
              "Exit 0.\ndone\n\n" + std::string(8000 - 6, 'y') + "... (truncated)");
}

TEST_F(CommandRunTest, RefusalsAndLaunchFailures) {
    EXPECT_EQ(run("rm -rf tmp"), "Error: rm is disabled. Use delete_file to move items to .cowork_trash.");
    EXPECT_EQ(run("cat /etc/passwd"), "Error: Absolute path outside workspace is not allowed: /etc/passwd");
    CommandSetting missing;
    missing.folder = ws / "missing";
    EXPECT_EQ(runTerminalCommand("true", missing).text, "Error: No such file or directory");
    EXPECT_EQ(runCommand("true", {ws.string() + "/no-such-program"}, settingIn(ws)),
              "Error: No such file or directory");
}

TEST_F(CommandRunTest, TimeOutEndsTheWholeCommand) {
    const fs::path marker = ws / "pid";
    EXPECT_EQ(run("sleep 5 & echo $! > pid; sleep 5", std::chrono::seconds(3)), "Error: Command timed out.");
    std::ifstream in(marker);
    pid_t background = 0;
    ASSERT_TRUE(in >> background);
    // The shell and the background sleep shared the process group that was ended.
    EXPECT_TRUE(processEnds(background));
}

TEST_F(CommandRunTest, TerminatingIgnoringCommandIsKilledAfterTheGrace) {
    CommandSetting setting;
    setting.folder = ws;
    setting.timeout = std::chrono::seconds(1);
    setting.killGrace = std::chrono::milliseconds(200);
    EXPECT_EQ(runTerminalCommand("trap '' TERM; echo $$ > pid; while true; do sleep 0.1; done", setting).text,
              "Error: Command timed out.");
    std::ifstream in(ws / "pid");
    pid_t shell = 0;
    ASSERT_TRUE(in >> shell);
    EXPECT_TRUE(processEnds(shell));
}

TEST_F(CommandRunTest, StopRequestCancels) {
    std::stop_source stop;
    // The stop comes while the command runs (the runner gives no sign that it has started it).
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const CommandSetting setting = settingIn(ws);
    EXPECT_THROW(runTerminalCommand("sleep 20", setting, stop.get_token()), CancellationError);
    stopper.join();
}

TEST_F(CommandRunTest, TerminalToolsReadTheirArguments) {
    EXPECT_EQ(tool("run_terminal_cmd", {{"command", "   "}}), "Error: Missing command.");
    EXPECT_TRUE(tool("custom", {{"cmd", 5}}).starts_with("Exit 127.\n"));
    EXPECT_EQ(tool("custom", {{"command", "pwd"}}), "Exit 0.\n" + ws.string());
    for (const std::string action : {"run_terminal_cmd", "terminal", "shell", "run", "custom_command", "custom"}) {
        EXPECT_EQ(tool(action, {{"script", "echo hi"}}), "Exit 0.\nhi") << action;
    }
    EXPECT_EQ(tool("shell", {{"command", "rm -rf tmp"}}),
              "Error: rm is disabled. Use delete_file to move items to .cowork_trash.");
    EXPECT_TRUE(dispatchTool("run", {{"command", "touch made"}}, ws, true).touchedFiles.empty());

    const std::vector<std::pair<json, std::int64_t>> timeouts = {
        {json::object(), 30},
        {{{"timeout", 1}}, 3},
        {{{"timeout_seconds", "120"}}, 120},
        {{{"timeout", "soon"}}, 30},
        {{{"timeoutSeconds", 45}}, 45},
        {{{"timeoutSeconds", 45}, {"timeout_seconds", 50}}, 50},
        {{{"timeout", nullptr}, {"timeout_seconds", 50}}, 30},
        {{{"timeout", 7.9}}, 7},
    };
    for (const auto& [arguments, seconds] : timeouts) {
        EXPECT_EQ(terminalTimeout(arguments).count(), seconds) << arguments.dump();
    }
}

}  // namespace
}  // namespace corvanta::cowork::testing
