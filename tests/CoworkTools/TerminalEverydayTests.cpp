// The terminal as an everyday shell: the user's tools run by name (read-only, without the secrets
// kept beside them), /tmp lasts between a workspace's commands, commits carry the user's identity,
// and variables that may carry secrets stay out. The pure parts (the variable filter, the choice
// of folders, the git settings written) are checked by tables; the rest through the terminal tool
// in both modes, as root and again as an unprivileged user.

#include "Cowork/Tools/TerminalHome.h"
#include "Storage/SettingsTestSupport.h"
#include "TerminalFixture.h"
#include "UnprivilegedRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace corvanta::cowork::testing {
namespace {

using corvanta::testing::ScopedEnvironmentVariable;

bool contains(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

bool contains(const std::vector<fs::path>& paths, const fs::path& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// A folder of the test's own, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "corvanta-everyday-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = fs::canonical(pattern);
    }
    ~ScratchFolder() {
        std::error_code error;
        if (!path_.empty()) fs::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// ---- The variable filter.

TEST(TerminalVariableFilter, SecretsByNameAndByValue) {
    struct Case {
        std::string entry;
        bool secret;
    };
    const std::vector<Case> cases = {
        // Names that mark a secret, in any case.
        {"GITHUB_TOKEN=x", true},
        {"my_api_key=x", true},
        {"DB_PASSWORD=x", true},
        {"BORG_PASSPHRASE=x", true},
        {"SMB_PASSWD=x", true},
        {"HTTP_AUTH_HEADER=x", true},
        {"SENTRY_DSN=https://abc@sentry.example/1", true},
        {"SESSION_COOKIE=x", true},
        {"GPG_PRIVATE_DIR=x", true},
        {"GOOGLE_APPLICATION_CREDENTIALS=/x.json", true},
        {"MYSQL_PWD=x", true},
        {"gitlab_pat=x", true},
        {"AWS_SECRET_ACCESS_KEY=x", true},
        // A URL with a password, whatever the name.
        {"DATABASE_URL=postgres://app:pw@db/app", true},
        {"REDIS=redis://:pw@cache:6379/0", true},
        {"MIRRORS=http://a.example https://u:p@b.example/x", true},
        {"GIT_AUTHOR_NAME=https://u:p@x.example", true},
        // Ordinary variables.
        {"PWD=/w", false},
        {"OLDPWD=/w", false},
        {"LANG=C.UTF-8", false},
        {"PATH=/usr/bin:/bin", false},
        {"GIT_AUTHOR_NAME=Ada", false},
        {"GIT_AUTHOR_EMAIL=ada@example.com", false},
        {"PROXY=http://proxy.example:3128", false},
        {"WEB=https://user@example.com/a:b", false},
        {"DOCS=http://h.example:80/a@b", false},
        {"PATH_PWD_LIKE=x", false},
        {"PATHOLOGY=x", false},
        {"EMPTY=", false},
    };
    for (const Case& c : cases) EXPECT_EQ(carriesSecret(c.entry), c.secret) << c.entry;
}

TEST(TerminalVariableFilter, TheEnvironmentKeepsOrdinaryVariablesAndPutsTheHomesFoldersFirst) {
    const std::vector<std::string> inherited = {
        "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8",
        "PWD=/w",
        "OLDPWD=/v",
        "HOME=/home/u",
        "XDG_CONFIG_HOME=/c",
        "DISPLAY=:0",
        "MYSQL_PWD=pw",
        "CARGO_HOME=/home/u/.cargo",
        "RUSTUP_HOME=/old",
        "DATABASE_URL=postgres://a:b@h/d",
    };
    const std::vector<std::string> environment =
        terminalEnvironment("/h", inherited, {"RUSTUP_HOME=/home/u/.rustup", "XDG_RUNTIME_DIR=/run/user/7"});
    std::vector<std::string> sorted = environment;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<std::string> expected = {
        "CARGO_HOME=/h/.cargo",
        "HOME=/h",
        "LANG=C.UTF-8",
        "OLDPWD=/v",
        "PATH=/h/.local/bin:/h/.cargo/bin:/usr/bin:/bin",
        "PWD=/w",
        "RUSTUP_HOME=/home/u/.rustup",
        "XDG_RUNTIME_DIR=/run/user/7",
    };
    EXPECT_EQ(sorted, expected);
}

// ---- The choice of folders.

class UserToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        home = scratch.path() / "home";
    }

    // Makes each folder (relative to the home) with a file in it.
    void make(const std::vector<std::string>& folders) const {
        for (const std::string& folder : folders) {
            fs::create_directories(home / folder);
            std::ofstream(home / folder / "file") << "x";
        }
    }

    UserTools tools(const std::vector<std::string>& pathFolders, std::vector<std::string> environment = {}) const {
        std::string path = "PATH=";
        for (const std::string& folder : pathFolders)
            path += (folder.starts_with("/") ? folder : (home / folder).string()) + ":";
        environment.push_back(path + "/usr/bin");
        return userTools(home, environment);
    }

    ScratchFolder scratch;
    fs::path home;
};

TEST_F(UserToolsTest, ShowsThePathFoldersAndTheInstallersRoots) {
    make({"bin",
          ".rustup/toolchains",
          ".cargo/bin",
          ".cargo/registry",
          ".pyenv/shims",
          ".nvm/versions",
          ".local/bin",
          ".local/lib/python3.11/site-packages",
          ".local/share/pipx/venvs",
          ".local/share/uv/tools",
          ".local/share/uv/credentials",
          "miniconda3/bin",
          "go/bin",
          "go/pkg",
          ".sdkman/candidates",
          ".bun/bin",
          ".deno/bin",
          ".volta/bin",
          "projects/tool/bin",
          ".config/tool/bin",
          ".local/share/keyrings"});
    const UserTools shown = tools({"bin", "projects/tool/bin", ".config/tool/bin", ".local/bin", "missing/bin"});
    struct Case {
        std::string folder;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"bin", true},
        {"projects/tool/bin", true},
        {".rustup", true},
        {".cargo/bin", true},
        {".cargo", false},  // the registry's cache and its tokens
        {".pyenv", true},
        {".nvm", true},
        {".local/bin", true},
        {".local/lib/python3.11", true},
        {".local/share/pipx", true},
        {".local/share/uv/tools", true},
        {".local/share/uv", false},  // uv keeps its tokens there
        {".local/share", false},
        {".local", false},
        {"miniconda3", true},
        {"go/bin", true},
        {"go", false},
        {".sdkman", true},
        {".bun", true},
        {".deno", true},
        {".volta", true},
        {".config/tool/bin", false},  // in ~/.config
        {"missing/bin", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const fs::path folder = c.folder.empty() ? home : home / c.folder;
        EXPECT_EQ(contains(shown.folders, folder), c.shown) << c.folder;
    }
    for (const std::string& entry :
         {"RUSTUP_HOME=" + (home / ".rustup").string(), "PYENV_ROOT=" + (home / ".pyenv").string(),
          "NVM_DIR=" + (home / ".nvm").string(), "SDKMAN_DIR=" + (home / ".sdkman").string(),
          "VOLTA_HOME=" + (home / ".volta").string()}) {
        EXPECT_TRUE(contains(shown.environment, entry)) << entry;
    }
    // Where bun and deno install globally is the command's own home.
    for (const std::string& entry : shown.environment) {
        EXPECT_FALSE(entry.starts_with("BUN_INSTALL=") || entry.starts_with("DENO_INSTALL=")) << entry;
    }
}

TEST_F(UserToolsTest, NeverTheHomeNorAFolderThatHoldsOrLiesInASecretPlace) {
    make({"bin", ".ssh", ".gnupg", ".aws", ".mozilla/firefox", ".docker", ".kube", ".local/share/keyrings",
          "dotfiles/config/google-chrome", "dotfiles/bin", "work/bin", "work/.ssh", ".var/app/org.b/bin"});
    // ~/.config is a link into ~/dotfiles, which therefore holds it.
    fs::create_directory_symlink(home / "dotfiles" / "config", home / ".config");
    std::ofstream(home / ".netrc") << "machine x password y";
    const UserTools shown =
        tools({"", ".", "..", ".ssh", ".config", ".config/google-chrome", ".local", ".local/share", "work", "work/bin",
               "dotfiles", "dotfiles/bin", "dotfiles/config", ".var/app/org.b/bin", ".mozilla", "/"});
    std::vector<std::string> folders;
    for (const fs::path& folder : shown.folders) folders.push_back(folder.string());
    const std::string listed = ::testing::PrintToString(folders);
    struct Case {
        std::string folder;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"", false},  // the home itself
        {".ssh", false},
        {".config", false},
        {".config/google-chrome", false},
        {"dotfiles/config", false},  // where ~/.config leads
        {"dotfiles", false},         // holds it
        {"dotfiles/bin", true},      // beside it
        {".local", false},           // holds the keyrings
        {".local/share", false},
        {".var/app/org.b/bin", false},  // a Flatpak app's data
        {".mozilla", false},
        {"work", true},  // a folder named .ssh in it is no secret place of the home's
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contains(shown.folders, c.folder.empty() ? home : home / c.folder), c.shown)
            << c.folder << " " << listed;
    }
    EXPECT_FALSE(contains(shown.folders, scratch.path())) << listed;
    EXPECT_FALSE(contains(shown.folders, fs::path("/"))) << listed;
}

TEST_F(UserToolsTest, CredentialFilesInShownFoldersAreMasked) {
    make({"bin", "bin/etc", ".nvm/versions/node/v20.1.0/etc", ".cargo/bin"});
    for (const char* file : {"bin/credentials.toml", "bin/etc/npmrc", ".nvm/versions/node/v20.1.0/etc/npmrc",
                             ".cargo/credentials.toml", "bin/tool"}) {
        std::ofstream(home / file) << "token";
    }
    const UserTools shown = tools({"bin"});
    std::vector<std::string> masked;
    for (const fs::path& file : shown.masked) masked.push_back(file.string());
    for (const char* file : {"bin/credentials.toml", "bin/etc/npmrc", ".nvm/versions/node/v20.1.0/etc/npmrc"}) {
        EXPECT_TRUE(contains(shown.masked, home / file)) << file << " " << ::testing::PrintToString(masked);
    }
    // Not shown at all, so nothing to cover; and an ordinary tool is left as it is.
    EXPECT_FALSE(contains(shown.masked, home / ".cargo/credentials.toml")) << ::testing::PrintToString(masked);
    EXPECT_FALSE(contains(shown.masked, home / "bin/tool"));
}

TEST_F(UserToolsTest, ALinkOnTheWayIsShownAsTheLink) {
    make({"opt/tool/bin", ".ssh"});
    fs::create_directory_symlink(home / "opt" / "tool", home / "tool");
    fs::create_directory_symlink(home / ".ssh", home / "keys");
    const UserTools shown = tools({"tool/bin", "keys"});
    EXPECT_TRUE(contains(shown.folders, home / "tool"));
    EXPECT_TRUE(contains(shown.folders, home / "opt" / "tool" / "bin"));
    // A link into a secret place is shown as a link that leads nowhere in the view, or not at all.
    EXPECT_FALSE(contains(shown.folders, home / ".ssh"));
}

TEST_F(UserToolsTest, MovedRootsAreFollowedWhereTheyLieInTheHome) {
    make({"tools/rustup", "tools/cargo/bin", "tools/cargo/registry"});
    fs::create_directories(scratch.path() / "elsewhere" / "pyenv");
    const UserTools shown =
        tools({}, {"RUSTUP_HOME=" + (home / "tools/rustup").string(), "CARGO_HOME=" + (home / "tools/cargo").string(),
                   "PYENV_ROOT=" + (scratch.path() / "elsewhere" / "pyenv").string()});
    EXPECT_TRUE(contains(shown.folders, home / "tools/rustup"));
    EXPECT_TRUE(contains(shown.folders, home / "tools/cargo/bin"));
    EXPECT_FALSE(contains(shown.folders, home / "tools/cargo"));
    EXPECT_FALSE(contains(shown.folders, scratch.path() / "elsewhere" / "pyenv"));
    EXPECT_TRUE(contains(shown.environment, "RUSTUP_HOME=" + (home / "tools/rustup").string()));
    for (const std::string& entry : shown.environment) EXPECT_FALSE(entry.starts_with("PYENV_ROOT=")) << entry;
}

// ---- The git identity written into a workspace's home.

class GitIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        if (!findExecutable("git")) GTEST_SKIP() << "git is not installed.";
    }

    // What git itself reads from the home's settings.
    std::string gitValue(const fs::path& home, const std::string& key) const {
        process::SpawnRequest request;
        request.argv = {"git", "config", "--file", (home / ".gitconfig").string(), "--get", key};
        const Expected<process::SpawnOutcome> outcome = process::spawnAndWait(request);
        if (!outcome || outcome->status != 0) return "<none>";
        std::string value = outcome->standardOutput;
        if (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }

    ScratchFolder scratch;
};

TEST_F(GitIdentityTest, ValuesAreWrittenAsValuesAndTheHomesOwnWin) {
    struct Case {
        std::string label;
        std::string settings;  // the home's .gitconfig before; none when "-"
        GitIdentity identity;
        std::string name;
        std::string email;
    };
    const std::vector<Case> cases = {
        {"a fresh home", "-", {"Ada Lovelace", "ada@example.com"}, "Ada Lovelace", "ada@example.com"},
        {"quotes, backslashes and comment marks stay in the value",
         "-",
         {"A \"B\" \\ ; # [x]", "a@b"},
         "A \"B\" \\ ; # [x]",
         "a@b"},
        {"a name that would start a section is refused", "-", {"x\n[core]\n\tpager = evil", "a@b"}, "<none>", "a@b"},
        {"the home's own name wins", "[user]\n\tname = Bob\n", {"Ada", "ada@example.com"}, "Bob", "ada@example.com"},
        {"a home's identity in another case wins",
         "[User]\nNAME = Bob\nEmail = bob@x\n",
         {"Ada", "ada@x"},
         "Bob",
         "bob@x"},
        {"a subsection is no identity", "[user \"x\"]\n\tname = Bob\n", {"Ada", "a@x"}, "Ada", "a@x"},
        {"nothing known", "[core]\n\tpager = less\n", {std::nullopt, std::nullopt}, "<none>", "<none>"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const fs::path home = scratch.path() / std::to_string(index++);
        fs::create_directories(home);
        if (c.settings != "-") std::ofstream(home / ".gitconfig") << c.settings;
        EXPECT_TRUE(giveGitIdentity(home, c.identity)) << c.label;
        EXPECT_EQ(gitValue(home, "user.name"), c.name) << c.label;
        EXPECT_EQ(gitValue(home, "user.email"), c.email) << c.label;
        EXPECT_EQ(gitValue(home, "core.pager"), c.settings.find("pager") != std::string::npos ? "less" : "<none>")
            << c.label;
    }
}

TEST_F(GitIdentityTest, ALinkInTheHomeIsLeftAlone) {
    const fs::path home = scratch.path() / "home";
    fs::create_directories(home);
    std::ofstream(scratch.path() / "target") << "untouched";
    fs::create_symlink(scratch.path() / "target", home / ".gitconfig");
    EXPECT_FALSE(lacksGitIdentity(home));
    EXPECT_TRUE(giveGitIdentity(home, {"Ada", "a@x"}));
    EXPECT_EQ(readAll(scratch.path() / "target"), "untouched");
    EXPECT_TRUE(fs::is_symlink(home / ".gitconfig"));
}

TEST_F(GitIdentityTest, TheGlobalIdentityIsReadWithoutIncludes) {
    const fs::path home = scratch.path() / "user";
    fs::create_directories(home);
    std::ofstream(home / "included") << "[user]\n\temail = included@x\n";
    std::ofstream(home / ".gitconfig") << "[include]\n\tpath = " << (home / "included").string()
                                       << "\n[user]\n\tname = Ada\n[credential]\n\thelper = store\n";
    const GitIdentity identity = globalGitIdentity({"HOME=" + home.string(), "PATH=/usr/bin:/bin"});
    EXPECT_EQ(identity.name, std::optional<std::string>("Ada"));
    EXPECT_EQ(identity.email, std::nullopt);
    const fs::path workspaceHome = scratch.path() / "workspace-home";
    fs::create_directories(workspaceHome);
    EXPECT_TRUE(lacksGitIdentity(workspaceHome));
    EXPECT_TRUE(giveGitIdentity(workspaceHome, identity));
    EXPECT_EQ(readAll(workspaceHome / ".gitconfig"), "[user]\n\tname = \"Ada\"\n");
}

// ---- The temporary folders.

TEST(TerminalTemporaryFolders, StartingEmptiesThemAndLeavesTheHomes) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path support = scratch.path() / "support";
    const fs::path home = terminalHome("/w/one", support);
    const fs::path temporary = terminalTemporaryFolder("/w/one", support);
    EXPECT_EQ(temporary.parent_path(), home.parent_path());
    EXPECT_NE(temporary, home);
    EXPECT_EQ(fs::status(temporary).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NE(terminalTemporaryFolder("/w/two", support), temporary);
    std::ofstream(home / "kept") << "home";
    fs::create_directories(temporary / "sub");
    std::ofstream(temporary / "sub" / "left") << "tmp";

    emptyTerminalTemporaryFolders(support);
    EXPECT_EQ(readAll(home / "kept"), "home");
    EXPECT_EQ(terminalTemporaryFolder("/w/one", support), temporary);
    EXPECT_TRUE(fs::is_empty(temporary));

    // Only a real folder of our own will do.
    fs::remove(temporary);
    fs::create_directory_symlink(scratch.path(), temporary);
    EXPECT_THROW(terminalTemporaryFolder("/w/one", support), fs::filesystem_error);
}

// ---- Through the terminal.

// Names a folder the unprivileged re-run may make its real home in: the temporary folders are the
// command's own, so a home there would not be shown.
constexpr const char* kHomeParentVariable = "CORVANTA_TEST_REAL_HOME_PARENT";

class TerminalEverydayTest : public TerminalConfinementTest {
protected:
    void SetUp() override {
        TerminalConfinementTest::SetUp();
        if (IsSkipped()) return;
        std::vector<fs::path> parents = {"/srv", "/var/lib", "/mnt"};
        if (const char* given = std::getenv(kHomeParentVariable)) parents.insert(parents.begin(), given);
        for (const fs::path& parent : parents) {
            std::string pattern = (parent / "corvanta-home-XXXXXX").string();
            if (mkdtemp(pattern.data()) != nullptr) {
                realHome = fs::path(pattern) / "user";
                break;
            }
        }
        if (realHome.empty()) GTEST_SKIP() << "No folder outside the temporary folders to hold a home.";
        fs::create_directories(realHome);
    }

    void TearDown() override {
        if (!realHome.empty()) {
            std::error_code error;
            fs::remove_all(realHome.parent_path(), error);
        }
        TerminalConfinementTest::TearDown();
    }

    // Whether a command in this mode gets a view of its own (the tools are shown only there).
    static bool view(bool subreaper) {
        const process::ConfinementSupport& support = process::confinementSupport();
        return subreaper ? support.sessionViewWithoutPidNamespace : support.sessionView;
    }

    static std::string mode(bool subreaper) { return subreaper ? "(subreaper) " : "(PID namespace) "; }

    fs::path realHome;
};

// A tiny tool that says its name.
void writeTool(const fs::path& file) {
    fs::create_directories(file.parent_path());
    writeProgram(file, "#!/bin/sh\necho " + file.filename().string() + " ran\n");
}

TEST_F(TerminalEverydayTest, TheUsersToolsRunByNameAndReadOnly) {
    const std::vector<std::string> places = {
        "bin/t-bin",
        ".local/bin/t-local",
        ".cargo/bin/t-cargo",
        ".nvm/versions/node/v20.1.0/bin/t-node",
        "go/bin/t-go",
        ".bun/bin/t-bun",
        ".deno/bin/t-deno",
        ".volta/bin/t-volta",
        ".sdkman/candidates/java/current/bin/t-java",
        "miniconda3/bin/t-conda",
        ".local/share/pipx/venvs/t-pipx/bin/t-pipx",
    };
    std::string path;
    std::string line;
    for (const std::string& place : places) {
        writeTool(realHome / place);
        if (!place.starts_with(".local/share/pipx")) path += (realHome / place).parent_path().string() + ":";
        line += fs::path(place).filename().string() + " && ";
    }
    // pipx's command is a link in ~/.local/bin into its venv.
    fs::create_symlink(realHome / ".local/share/pipx/venvs/t-pipx/bin/t-pipx", realHome / ".local/bin/t-pipx");
    // pip --user's command imports its package from the user's site of the system's Python.
    std::string pipUser;
    process::SpawnRequest version;
    version.argv = {"/usr/bin/python3", "-c", "import sys; print('python%d.%d' % sys.version_info[:2], end='')"};
    if (const Expected<process::SpawnOutcome> found = process::spawnAndWait(version); found && found->status == 0) {
        const fs::path site = realHome / ".local/lib" / found->standardOutput / "site-packages";
        fs::create_directories(site);
        std::ofstream(site / "t_pip_user.py") << "print('t-pip-user ran')\n";
        writeProgram(realHome / ".local/bin/t-pip-user", "#!/usr/bin/python3\nimport t_pip_user\n");
        pipUser = "t-pip-user ran\n";
        line += "t-pip-user && ";
    }
    // Secrets beside them: never readable.
    for (const char* secret :
         {".ssh/id_ed25519", ".config/gh/hosts.yml", ".cargo/credentials.toml", "bin/credentials.toml", ".netrc"}) {
        fs::create_directories((realHome / secret).parent_path());
        std::ofstream(realHome / secret) << "sentinel secret";
    }
    const ScopedEnvironmentVariable home("HOME", realHome.string());
    const ScopedEnvironmentVariable searchPath("PATH", path + std::getenv("PATH"));
    const std::string probe = line + "echo RUSTUP_HOME=$RUSTUP_HOME NVM_DIR=$NVM_DIR && " +
                              "for f in ~/.ssh/id_ed25519 ~/.config/gh/hosts.yml ~/.cargo/credentials.toml "
                              "~/bin/credentials.toml ~/.netrc; do cat $f 2>/dev/null; done; "
                              "{ echo x > ~/bin/new; } 2>/dev/null || echo write refused; "
                              "{ echo x >> ~/bin/t-bin; } 2>/dev/null || echo change refused; echo done";
    // The command's ~ is its own home: the real one is named by a variable (the filter refuses
    // absolute paths outside the workspace as words of the line).
    std::string command = "r=" + realHome.string() + "; " + probe;
    for (std::size_t at = 0; (at = command.find("~/", at)) != std::string::npos;) command.replace(at, 1, "$r");
    for (const bool subreaper : {false, true}) {
        if (!view(subreaper)) continue;
        const std::string report = terminal(command, subreaper);
        std::string expected = "Exit 0.\n";
        for (const std::string& place : places) expected += fs::path(place).filename().string() + " ran\n";
        expected += pipUser;
        expected += "RUSTUP_HOME= NVM_DIR=" + (realHome / ".nvm").string() + "\nwrite refused\nchange refused\ndone";
        EXPECT_EQ(report, expected) << mode(subreaper);
        EXPECT_EQ(report.find("sentinel"), std::string::npos) << mode(subreaper) << report;
    }
    EXPECT_FALSE(fs::exists(realHome / "bin" / "new"));
    EXPECT_EQ(readAll(realHome / "bin" / "t-bin"), "#!/bin/sh\necho t-bin ran\n");
}

TEST_F(TerminalEverydayTest, PyenvsShimRunsPyenvsInterpreter) {
    const fs::path pyenv = realHome / ".pyenv";
    writeProgram(pyenv / "shims" / "python3", "#!/bin/sh\nexport PYENV_ROOT=\"" + pyenv.string() + "\"\nexec \"" +
                                                  pyenv.string() + "/libexec/pyenv\" exec python3 \"$@\"\n");
    fs::create_directories(pyenv / "libexec");
    writeProgram(pyenv / "libexec" / "pyenv",
                 "#!/bin/sh\nshift\nprogram=$1\nshift\nexec \"$PYENV_ROOT/versions/$(cat \"$PYENV_ROOT/version\")/bin/"
                 "$program\" \"$@\"\n");
    std::ofstream(pyenv / "version") << "3.99.0";
    fs::create_directories(pyenv / "versions" / "3.99.0" / "bin");
    writeProgram(pyenv / "versions" / "3.99.0" / "bin" / "python3", "#!/bin/sh\necho \"pyenv's python3 $*\"\n");
    const ScopedEnvironmentVariable home("HOME", realHome.string());
    const ScopedEnvironmentVariable searchPath("PATH", (pyenv / "shims").string() + ":" + std::getenv("PATH"));
    const ScopedEnvironmentVariable root("PYENV_ROOT", pyenv.string());
    for (const bool subreaper : {false, true}) {
        if (!view(subreaper)) continue;
        EXPECT_EQ(terminal("python3 -c 'print(1)' && echo $PYENV_ROOT", subreaper),
                  "Exit 0.\npyenv's python3 -c print(1)\n" + pyenv.string())
            << mode(subreaper);
    }
}

TEST_F(TerminalEverydayTest, TmpLastsForTheWorkspaceOnly) {
    const fs::path other = run / "other-workspace";
    fs::create_directories(other);
    const std::string name = "kept-" + std::to_string(getpid());
    for (const bool subreaper : {false, true}) {
        if (!view(subreaper)) continue;
        const std::string file = "/tmp/" + name + (subreaper ? "-s" : "-p");
        EXPECT_EQ(terminal("v=/var/tmp; echo kept > " + file + " && echo also > $v/" + name, subreaper), "Exit 0.")
            << mode(subreaper);
        EXPECT_EQ(terminal("v=/var/tmp; cat " + file + " $v/" + name, subreaper), "Exit 0.\nkept\nalso")
            << mode(subreaper);
        const std::string elsewhere =
            terminal("cat " + file + " 2>/dev/null || echo missing", subreaper, 10, {}, other);
        EXPECT_EQ(elsewhere, "Exit 0.\nmissing") << mode(subreaper);
        EXPECT_FALSE(fs::exists(file)) << "the machine's /tmp got the file";
    }
}

TEST_F(TerminalEverydayTest, CommitsCarryTheGlobalIdentityUnlessTheWorkspaceSetsOne) {
    if (!findExecutable("git")) GTEST_SKIP() << "git is not installed.";
    std::ofstream(realHome / ".gitconfig") << "[user]\n\tname = Ada Lovelace\n\temail = ada@example.com\n"
                                           << "[credential]\n\thelper = store\n";
    const ScopedEnvironmentVariable home("HOME", realHome.string());
    const ScopedEnvironmentVariable noEnvironmentIdentity("GIT_AUTHOR_NAME", std::nullopt);
    const ScopedEnvironmentVariable noCommitterIdentity("GIT_COMMITTER_NAME", std::nullopt);
    for (const bool subreaper : {false, true}) {
        const std::string repository = subreaper ? "repo-s" : "repo-p";
        const std::string commit =
            "cd " + repository + " && git commit -q --allow-empty -m m && git log -1 --format='%an <%ae>'";
        EXPECT_EQ(terminal("git init -q " + repository + " && " + commit +
                               " && git config --global --get credential.helper || echo no helper",
                           subreaper),
                  "Exit 0.\nAda Lovelace <ada@example.com>\nno helper")
            << mode(subreaper);
        // The commit's replaced files go to the trash as usual: only the first lines count.
        const std::string again = terminal("git config --global user.name 'Bob' && " + commit, subreaper);
        EXPECT_TRUE(again.starts_with("Exit 0.\nBob <ada@example.com>")) << mode(subreaper) << again;
        terminal("git config --global --unset user.name", subreaper);
    }
}

TEST_F(TerminalEverydayTest, VariablesThatMayCarrySecretsDoNotArrive) {
    const std::string tag = std::to_string(getpid());
    struct Case {
        std::string name;
        std::string value;
        bool arrives;
    };
    const std::vector<Case> cases = {
        {"DATABASE_URL", "postgres://app:leaked-" + tag + "@db/app", false},
        {"MYSQL_PWD", "leaked-" + tag, false},
        {"BORG_PASSPHRASE", "leaked-" + tag, false},
        {"SENTRY_DSN", "https://leaked-" + tag + "@sentry.example/1", false},
        {"CORVANTA_TEST_PWD_LIKE", "plain-" + tag, true},
        {"LANG", "C.UTF-8", true},
    };
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> scoped;
    for (const Case& c : cases) scoped.push_back(std::make_unique<ScopedEnvironmentVariable>(c.name.c_str(), c.value));
    for (const bool subreaper : {false, true}) {
        const std::string report = terminal("env; echo done", subreaper);
        EXPECT_TRUE(report.starts_with("Exit 0.\n") && report.ends_with("\ndone")) << mode(subreaper) << report;
        for (const Case& c : cases) {
            EXPECT_EQ(report.find("\n" + c.name + "=" + c.value + "\n") != std::string::npos, c.arrives)
                << mode(subreaper) << c.name << "\n"
                << report;
        }
        EXPECT_EQ(report.find("leaked-"), std::string::npos) << mode(subreaper) << report;
        EXPECT_NE(report.find("\nPWD=" + fs::weakly_canonical(ws).string() + "\n"), std::string::npos)
            << mode(subreaper) << report;
        EXPECT_NE(report.find("\nPATH="), std::string::npos) << mode(subreaper) << report;
        if (view(subreaper)) {
            EXPECT_NE(report.find("\nXDG_RUNTIME_DIR=/run/user/" + std::to_string(getuid()) + "\n"), std::string::npos)
                << mode(subreaper) << report;
        }
    }
}

TEST(TerminalEverydayUnprivileged, PassesAsAnUnprivilegedUser) {
    if (getuid() != 0) GTEST_SKIP() << "These already ran as an unprivileged user.";
    // A folder of nobody's outside the temporary folders, for the fake homes.
    std::string pattern = "/srv/corvanta-nobody-XXXXXX";
    const bool made = mkdtemp(pattern.data()) != nullptr && chown(pattern.c_str(), 65534, 65534) == 0;
    std::optional<ScopedEnvironmentVariable> parent;
    if (made) parent.emplace(kHomeParentVariable, pattern);
    expectTestsPassAsNobody("TerminalEverydayTest.*:UserToolsTest.*:GitIdentityTest.*:TerminalTemporaryFolders.*");
    std::error_code error;
    if (made) fs::remove_all(pattern, error);
}

}  // namespace
}  // namespace corvanta::cowork::testing
