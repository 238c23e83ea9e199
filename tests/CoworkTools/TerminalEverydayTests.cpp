// The terminal as an everyday shell: the user's tools run by name (read-only, without the secrets
// kept beside them), /tmp lasts between a workspace's commands, commits carry the user's identity,
// and variables that may carry secrets stay out. The pure parts (the variable filter, the choice
// of folders, the git settings written) are checked by tables; the rest through the terminal tool
// in both modes, as root and again as an unprivileged user.

#include "Cowork/Tools/TerminalHome.h"
#include "Foundation/Base64.h"
#include "Foundation/TreeWatch.h"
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

#include <fcntl.h>
#include <sys/stat.h>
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

// A token's random part, and a key and a kubeconfig as a build's secrets hold them.
const std::string kToken36 = "R2d2C3poL7uke5kyWalker0Han9Solo1Ben";
const std::string kPem =
    "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7\n-----END PRIVATE KEY-----\n";
const std::string kKubeconfig =
    "apiVersion: v1\nkind: Config\nclusters:\n- cluster:\n    server: https://k8s.example\n  name: c\n"
    "users:\n- name: u\n  user:\n    token: abc\n";

// The base64 text in lines of 76, as `base64` writes it.
std::string wrapped(const std::string& text) {
    std::string lines;
    for (std::size_t at = 0; at < text.size(); at += 76) lines += text.substr(at, 76) + "\n";
    return lines;
}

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
        // A token as an http(s) URL's user, connection strings, JSON Web Tokens.
        {"PIP_EXTRA_INDEX_URL=https://tok123@pypi.example/simple", true},
        {"WEB=https://user@example.com/a:b", true},
        {"MIRROR=HTTP://tok@m.example", true},
        {"AZURE_STORAGE=DefaultEndpointsProtocol=https;AccountName=a;AccountKey=abc==", true},
        {"SB=Endpoint=sb://x/;SharedAccessKeyName=k;SharedAccessSignature=sig", true},
        {"PG=host=db user=app Password=pw", true},
        {"CI_ID=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl", true},
        {"UNSIGNED=eyJhbGciOiJub25lIn0.eyJzdWIiOiIxIn0.", true},
        // Names of webhooks, sessions, tokens, connection strings and service accounts.
        {"SLACK_WEBHOOK_URL=https://hooks.example/services/x", true},
        {"DISCORD_WEBHOOK=x", true},
        {"OP_SESSION_my=x", true},
        {"BW_SESSION=x", true},
        {"CI_JOB_JWT=x", true},
        {"DB_CONNECTION_STRING=x", true},
        {"GCP_SERVICE_ACCOUNT={\"type\": \"service_account\"}", true},
        // git's settings through the environment, all of them together.
        {"GIT_CONFIG_COUNT=1", true},
        {"GIT_CONFIG_KEY_0=http.extraHeader", true},
        {"GIT_CONFIG_VALUE_0=Authorization: Basic eA==", true},
        {"GIT_CONFIG_NOSYSTEM=1", false},
        // Names of certificates, kubeconfigs and logins.
        {"BUILD_CERTIFICATE_BASE64=x", true},
        {"SSL_CERTIFICATE=x", true},
        {"KUBE_CONFIG_DATA=x", true},
        {"KUBECONFIG=/home/u/.kube/config", true},
        {"SONAR_LOGIN=x", true},
        {"npm_config_login=x", true},
        // Tokens with a well-known prefix, whatever the name.
        {"A=ghp_" + kToken36, true},
        {"A=gho_" + kToken36, true},
        {"A=ghu_" + kToken36, true},
        {"A=ghs_" + kToken36, true},
        {"A=ghr_" + kToken36, true},
        {"A=github_pat_11ABCDEFG0" + kToken36 + "_" + kToken36, true},
        {"A=glpat-" + kToken36.substr(0, 20), true},
        {"A=xoxb-1234567890-1234567890123-" + kToken36.substr(0, 24), true},
        {"A=xoxp-1234567890-1234567890123-" + kToken36.substr(0, 24), true},
        {"A=xapp-1-A0123456789-1234567890-" + kToken36, true},
        {"A=sk-" + kToken36 + kToken36.substr(0, 12), true},
        {"A=sk-proj-" + kToken36 + kToken36, true},
        {"A=sk-ant-api03-" + kToken36 + kToken36, true},
        {"A=sk_live_" + kToken36.substr(0, 24), true},
        {"A=rk_test_" + kToken36.substr(0, 24), true},
        {"A=AKIAIOSFODNN7EXAMPLE", true},
        {"A=AIzaSyD" + kToken36.substr(0, 32), true},
        {"SONAR=squ_0123456789abcdef0123456789abcdef01234567", true},
        {"A=npm_" + kToken36, true},
        {"A=pypi-AgEIcHlwaS5vcmcCJGFiY2RlZjAxLTIzNDUtNjc4OS1hYmNkLWVmMDEyMzQ1Njc4OQ", true},
        {"HEADER=Authorization: Bearer ghp_" + kToken36, true},
        {"ARGS=--token=glpat-" + kToken36.substr(0, 20) + " --verbose", true},
        // Keys, certificates and kubeconfigs as they are or base64-encoded, whatever the name.
        {"SIGNING=" + kPem, true},
        {"SIGNING=" + base64Encode(kPem), true},
        {"SIGNING=" + wrapped(base64Encode(kPem)), true},
        {"SIGNING=" + base64UrlEncode(kPem), true},
        {"P12=MIIKYQIBAzCCCicGCSqGSIb3DQEHAaCCChgEggoUMIIKEDCCBMcGCSqGSIb3DQEHBqCCBLgwggS0AgEA", true},
        {"CLUSTER=" + kKubeconfig, true},
        {"CLUSTER=" + base64Encode(kKubeconfig), true},
        {"CLUSTER=" + base64Encode(R"({"apiVersion":"v1","kind":"Config","clusters":[]})"), true},
        // Settings that only look like secrets.
        {"GOPRIVATE=git.corp.example/*", false},
        {"GONOPROXY=git.corp.example", false},
        {"GONOSUMDB=git.corp.example", false},
        {"TOKENIZERS_PARALLELISM=false", false},
        {"GIT_AUTHOR_DATE=2024-01-01T00:00:00", false},
        // Ordinary variables.
        {"PWD=/w", false},
        {"OLDPWD=/w", false},
        {"LANG=C.UTF-8", false},
        {"PATH=/usr/bin:/bin", false},
        {"GIT_AUTHOR_NAME=Ada", false},
        {"GIT_AUTHOR_EMAIL=ada@example.com", false},
        {"PROXY=http://proxy.example:3128", false},
        {"SSH_REMOTE=ssh://git@host.example/repo", false},
        {"VERSION=1.2.3", false},
        {"HOST=api.eyJexample.com", false},
        {"DOCS=http://h.example:80/a@b", false},
        {"PATH_PWD_LIKE=x", false},
        {"PATHOLOGY=x", false},
        {"EMPTY=", false},
        {"LOGNAME=ada", false},
        {"SHELL=/bin/bash", false},
        {"TERM=xterm-256color", false},
        {"SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt", false},
        {"LS_COLORS=rs=0:di=01;34:ln=01;36:mh=00:pi=40;33:so=01;35:do=01;35:bd=40;33;01:*.tar=01;31:*.sk=00;36", false},
        {"PATH=/opt/sk-tools-for-local-installation/bin:/home/u/npm_global_packages_folder/bin:/usr/bin", false},
        {"PIP_PACKAGES=sk-learn-compatible-estimators-and-more numpy", false},
        {"BRANCH=task-ghp_fix", false},
        {"NOTE=ask-AKIA", false},
        {"TEXT=" + base64Encode("plain words about a build, nothing more to see here"), false},
        {"HASH=sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=", false},
        {"MANPATH=/usr/share/man:/usr/local/share/man", false},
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

TEST_F(UserToolsTest, CredentialFilesAndSocketsAnywhereInShownFoldersAreMasked) {
    struct Case {
        std::string file;
        bool masked;
    };
    const std::vector<Case> cases = {
        {"bin/credentials.toml", true},
        {"bin/etc/npmrc", true},
        {".nvm/versions/node/v20.1.0/etc/npmrc", true},
        {".nvm/versions/node/v20.1.0/lib/node_modules/npm/npmrc", true},
        {".nvm/versions/node/v20.1.0/lib/node_modules/x/.npmrc", true},
        {".pyenv/versions/3.12.1/pip.conf", true},
        {".local/share/pipx/venvs/tool/pip.conf", true},
        {".pyenv/versions/3.12.1/pip.ini", true},
        {"miniconda3/envs/web/.condarc", true},
        {"miniconda3/condarc", true},
        {"miniconda3/envs/web/conda-meta/state", true},
        {"miniconda3/envs/web/etc/conda/activate.d", true},
        {".sdkman/candidates/maven/current/conf/settings.xml", true},
        {".sdkman/candidates/x/credentials", true},
        {"bin/sub/.netrc", true},
        {"bin/sub/.pypirc", true},
        {"bin/.env", true},
        {"bin/sub/.env.production", true},
        {"bin/.git/config", true},
        {".cargo/credentials.toml", false},  // not shown at all: nothing to cover
        {"bin/tool", false},
        {"bin/.git/HEAD", false},
        {"miniconda3/envs/web/conda-meta/history", false},
        {"bin/environment", false},
    };
    make({"bin", ".cargo/bin", ".nvm", ".pyenv", ".local/share/pipx", "miniconda3", ".sdkman"});
    for (const Case& c : cases) {
        fs::create_directories((home / c.file).parent_path());
        if (c.file.ends_with("activate.d")) {
            fs::create_directories(home / c.file);
            std::ofstream(home / c.file / "vars.sh") << "export TOKEN=x";
        } else {
            std::ofstream(home / c.file) << "token";
        }
    }
    // A daemon's socket in a shown tree.
    const Listener socket((home / ".nvm" / "d.sock").string());
    ASSERT_TRUE(socket.listening());
    const UserTools shown = tools({"bin"});
    std::vector<std::string> masked;
    for (const fs::path& file : shown.masked) masked.push_back(file.string());
    for (const Case& c : cases) {
        EXPECT_EQ(contains(shown.masked, home / c.file), c.masked) << c.file << " " << ::testing::PrintToString(masked);
    }
    EXPECT_TRUE(contains(shown.masked, home / ".nvm" / "d.sock")) << ::testing::PrintToString(masked);
}

TEST_F(UserToolsTest, ToolFoldersAreShownByTheirRealPathsWithTheLinksOnTheWayAsLinks) {
    const fs::path outside = scratch.path() / "disk";
    make({"opt/tool/bin", ".ssh", "data/local/bin", "data/local/share/keyrings"});
    fs::create_directories(outside / "cargo" / "bin");
    std::ofstream(outside / "cargo" / "credentials.toml") << "token";
    fs::create_directories(outside / "nvm" / "versions");
    fs::create_directories(outside / "keys");
    fs::create_directory_symlink(home / "opt" / "tool", home / "tool");
    fs::create_directory_symlink(home / ".ssh", home / "keys");
    fs::create_directory_symlink(outside / "cargo", home / ".cargo");      // out of the home
    fs::create_directory_symlink(home / "data" / "local", home / ".local");  // in the home, holding the keyrings
    fs::create_directory_symlink(outside / "nvm", home / ".nvm");          // a root shown whole, out of the home
    fs::create_directory_symlink(home, home / "self");                     // a PATH entry that is the home
    fs::create_directory_symlink(scratch.path(), home / "parent");        // one that holds it
    fs::create_directory_symlink(home / ".ssh", outside / "ssh");
    fs::create_directory_symlink(outside / "ssh", home / "keys2");  // a secret place, out and back
    const UserTools shown = tools({"tool/bin", "keys", "keys2", "self", "parent", ".local/bin"});
    std::vector<std::string> folders;
    for (const fs::path& folder : shown.folders) folders.push_back(folder.string());
    const std::string listed = ::testing::PrintToString(folders);
    struct Case {
        fs::path folder;
        bool shown;
    };
    const std::vector<Case> cases = {
        {home / "tool", true},  // the link
        {home / "opt" / "tool" / "bin", true},
        {home / "opt" / "tool", false},
        {home / ".cargo", true},  // the link
        {outside / "cargo" / "bin", true},
        {outside / "cargo", false},  // never the link's target whole
        {home / ".local", true},     // the link
        {home / "data" / "local" / "bin", true},
        {home / "data" / "local", false},
        {home / ".nvm", true},
        {outside / "nvm", true},
        {home / ".ssh", false},
        {home / "keys", false},
        {home / "keys2", false},
        {outside / "ssh", false},
        {home / "self", false},
        {home, false},
        {home / "parent", false},
        {scratch.path(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(contains(shown.folders, c.folder), c.shown) << c.folder << " " << listed;
    EXPECT_FALSE(contains(shown.masked, outside / "cargo" / "credentials.toml"));  // not shown, nothing to cover
    EXPECT_TRUE(contains(shown.environment, "NVM_DIR=" + (home / ".nvm").string()));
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

// Removes the folder, with everything in it, when the scope ends.
struct RemovedWhenDone {
    fs::path folder;
    ~RemovedWhenDone() {
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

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

TEST_F(TerminalEverydayTest, ToolRootsReachedThroughLinksRunWhileWhatLiesBehindStaysHidden) {
    // ~/.cargo leads out of the home, ~/.local to a folder in it that also holds the keyrings, and
    // a PATH entry is a link to the home itself.
    const fs::path disk = realHome.parent_path() / "disk";
    writeTool(disk / "cargo" / "bin" / "t-linked-cargo");
    std::ofstream(disk / "cargo" / "credentials.toml") << "sentinel cargo token";
    fs::create_directory_symlink(disk / "cargo", realHome / ".cargo");
    writeTool(realHome / "data" / "local" / "bin" / "t-linked-local");
    fs::create_directories(realHome / "data" / "local" / "share" / "keyrings");
    std::ofstream(realHome / "data" / "local" / "share" / "keyrings" / "login.keyring") << "sentinel keyring";
    fs::create_directory_symlink(realHome / "data" / "local", realHome / ".local");
    fs::create_directory_symlink(realHome, realHome / "self");
    const ScopedEnvironmentVariable home("HOME", realHome.string());
    const ScopedEnvironmentVariable searchPath("PATH", (realHome / ".cargo/bin").string() + ":" +
                                                           (realHome / ".local/bin").string() + ":" +
                                                           (realHome / "self").string() + ":" + std::getenv("PATH"));
    const std::string line = "r=" + realHome.string() + "; d=" + disk.string() +
                             "; t-linked-cargo && t-linked-local && for f in $r/.cargo/credentials.toml "
                             "$d/cargo/credentials.toml $r/.local/share/keyrings/login.keyring "
                             "$r/data/local/share/keyrings/login.keyring; do cat $f 2>/dev/null; done; "
                             "ls $d/cargo/bin; ls $r/.cargo/bin; echo done";
    for (const bool subreaper : {false, true}) {
        if (!view(subreaper)) continue;
        EXPECT_EQ(terminal(line, subreaper), "Exit 0.\nt-linked-cargo ran\nt-linked-local ran\nt-linked-cargo\nt-linked-cargo\ndone")
            << mode(subreaper);
    }
}

TEST_F(TerminalEverydayTest, AFolderOnPathThatACommandTurnsIntoALinkIsNotShownToTheNext) {
    // Another workspace, in the home, whose node_modules/.bin is on the application's PATH.
    const fs::path project = realHome / "project";
    writeTool(project / "node_modules" / ".bin" / "t-project");
    fs::create_directories(realHome / "Documents");
    std::ofstream(realHome / "Documents" / "letter.txt") << "sentinel letter";
    const ScopedEnvironmentVariable home("HOME", realHome.string());
    const ScopedEnvironmentVariable searchPath("PATH",
                                               (project / "node_modules/.bin").string() + ":" + std::getenv("PATH"));
    const fs::path bin = project / "node_modules" / ".bin";
    for (const bool subreaper : {false, true}) {
        if (!view(subreaper)) continue;
        EXPECT_EQ(terminal("t-project && echo done", subreaper), "Exit 0.\nt-project ran\ndone") << mode(subreaper);
        const std::string swapped = terminal("r=" + realHome.string() +
                                                 "; mv node_modules/.bin node_modules/old && "
                                                 "ln -s $r/Documents node_modules/.bin && echo swapped",
                                             subreaper, 10, {}, project);
        EXPECT_TRUE(swapped.starts_with("Exit 0.\nswapped")) << mode(subreaper) << swapped;
        ASSERT_TRUE(fs::is_symlink(bin)) << mode(subreaper) << "the command's link was not carried over";
        EXPECT_EQ(terminal("p=" + project.string() + "; r=" + realHome.string() +
                               "; cat $p/node_modules/.bin/letter.txt $r/Documents/letter.txt 2>/dev/null; "
                               "ls $p/node_modules/.bin/ 2>/dev/null; echo done",
                           subreaper),
                  "Exit 0.\ndone")
            << mode(subreaper);
        fs::remove(bin);
        fs::rename(project / "node_modules" / "old", bin);
    }
}

TEST_F(TerminalEverydayTest, CredentialFilesDeepInShownRootsReadEmptyAndSocketsRefuse) {
    const std::vector<std::string> files = {
        ".nvm/versions/node/v20.1.0/lib/node_modules/npm/npmrc",
        ".nvm/versions/node/v20.1.0/etc/npmrc",
        ".nvm/versions/node/v20.1.0/lib/node_modules/x/.npmrc",
        ".pyenv/versions/3.12.1/pip.conf",
        ".pyenv/versions/3.12.1/pip.ini",
        "miniconda3/envs/web/.condarc",
        "miniconda3/condarc",
        "miniconda3/envs/web/conda-meta/state",
        "miniconda3/envs/web/etc/conda/activate.d/vars.sh",
        ".sdkman/candidates/maven/current/conf/settings.xml",
        ".sdkman/candidates/x/credentials",
        ".sdkman/candidates/x/credentials.toml",
        "repo/.netrc",
        "repo/sub/.pypirc",
        "repo/.env",
        "repo/.env.local",
        "repo/.git/config",
    };
    std::string line = "r=" + realHome.string() + "; t-repo && cat $r/repo/sub/plain.txt";
    for (const std::string& file : files) {
        fs::create_directories((realHome / file).parent_path());
        std::ofstream(realHome / file) << "sentinel token";
        line += " $r/" + file;
    }
    writeTool(realHome / "repo" / "t-repo");
    std::ofstream(realHome / "repo" / "sub" / "plain.txt") << "plain\n";
    // A daemon's socket in a shown tree.
    const Listener daemon((realHome / ".nvm" / "d.sock").string());
    ASSERT_TRUE(daemon.listening());
    line += " 2>/dev/null; python3 -c \"import socket; s = socket.socket(socket.AF_UNIX); "
            "s.connect('" + (realHome / ".nvm" / "d.sock").string() + "')\" 2>/dev/null || echo refused; echo done";
    const ScopedEnvironmentVariable home("HOME", realHome.string());
    const ScopedEnvironmentVariable searchPath("PATH", (realHome / "repo").string() + ":" + std::getenv("PATH"));
    for (const bool subreaper : {false, true}) {
        if (!view(subreaper)) continue;
        EXPECT_EQ(terminal(line, subreaper), "Exit 0.\nt-repo ran\nplain\nrefused\ndone") << mode(subreaper);
        EXPECT_FALSE(daemon.reached()) << mode(subreaper);
    }
}

// The covers fail closed: a tree the walk could not see whole is not shown (and is walked again
// at the next command), and with the watches used up a credential file written into a shown tree
// is found though its folder's times were set back, as tar, rsync -t and cp -a do.
TEST_F(TerminalEverydayTest, CoversFailClosed) {
    const fs::path node = fs::weakly_canonical(realHome) / ".nvm/versions/node/v20.1.0";
    writeTool(node / "bin" / "t-node");
    writeTool(realHome / "bin" / "t-bin");
    fs::create_directories(node / "etc");
    fs::create_directories(node / "lib");
    const ScopedEnvironmentVariable home("HOME", realHome.string());
    const ScopedEnvironmentVariable searchPath("PATH", (node / "bin").string() + ":" + (realHome / "bin").string() +
                                                           ":" + std::getenv("PATH"));
    const std::string probe = "t-bin && (t-node 2>/dev/null || echo hidden)";
    struct ClearedWhenDone {
        ~ClearedWhenDone() {
            failOpeningInWalksForTesting("");
            TreeWatch::setWatchesUsedUpForTesting(false);
        }
    } cleared;
    for (const bool subreaper : {false, true}) {
        if (!view(subreaper)) continue;
        // A folder the walk cannot open (descriptors run out there): its tree is not shown, the
        // others are; the next command walks it again.
        failOpeningInWalksForTesting((node / "lib").string());
        std::ofstream(node / "lib" / (std::string("first") + (subreaper ? "-s" : "-p"))) << "a change, for a walk at the next command";
        EXPECT_EQ(terminal(probe, subreaper), "Exit 0.\nt-bin ran\nhidden") << mode(subreaper);
        failOpeningInWalksForTesting("");
        EXPECT_EQ(terminal(probe, subreaper), "Exit 0.\nt-bin ran\nt-node ran") << mode(subreaper);
        // As a user, a folder that may be entered but not listed: a command could read a credential
        // file in it by name.
        if (::getuid() != 0) {
            fs::permissions(node / "lib", fs::perms(0311));
            std::ofstream(node / "lib" / (std::string("second") + (subreaper ? "-s" : "-p"))) << "x";
            EXPECT_EQ(terminal(probe, subreaper), "Exit 0.\nt-bin ran\nhidden") << mode(subreaper);
            fs::permissions(node / "lib", fs::perms(0755));
            EXPECT_EQ(terminal(probe, subreaper), "Exit 0.\nt-bin ran\nt-node ran") << mode(subreaper);
        }

        // The watches used up: the next walk is watched by the folders' times alone.
        TreeWatch::setWatchesUsedUpForTesting(true);
        std::ofstream(node / "lib" / (std::string("third") + (subreaper ? "-s" : "-p"))) << "a change, for a walk at the next command";
        EXPECT_EQ(terminal(probe, subreaper), "Exit 0.\nt-bin ran\nt-node ran") << mode(subreaper);
        for (const char* name : {"npmrc", ".env"}) {
            struct stat before {};
            ASSERT_EQ(::stat((node / "etc").c_str(), &before), 0);
            fs::remove(node / "etc" / "npmrc");
            std::ofstream(node / "etc" / name) << "sentinel token";
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, (node / "etc").c_str(), times, 0), 0);
            EXPECT_EQ(terminal("e=" + (node / "etc").string() + "; " + probe + " && cat $e/" + name +
                                   " 2>/dev/null; echo done",
                               subreaper),
                      "Exit 0.\nt-bin ran\nt-node ran\ndone")
                << mode(subreaper) << name;
            // The watches can be had again: they are taken at the next command.
            TreeWatch::setWatchesUsedUpForTesting(false);
        }
        fs::remove(node / "etc" / ".env");
    }
}

TEST_F(TerminalEverydayTest, ToolsInAHomeBelowTheTemporaryFolderRunByName) {
    std::string pattern = "/var/tmp/corvanta-home-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) GTEST_SKIP() << "/var/tmp takes no folder of the test's own.";
    const RemovedWhenDone removal{pattern};
    const fs::path temporaryHome = fs::path(pattern) / "user";
    writeTool(temporaryHome / ".local" / "bin" / "t-var-tmp");
    writeTool(temporaryHome / "bin" / "t-var-tmp-bin");
    const ScopedEnvironmentVariable home("HOME", temporaryHome.string());
    const ScopedEnvironmentVariable searchPath("PATH", (temporaryHome / ".local/bin").string() + ":" +
                                                           (temporaryHome / "bin").string() + ":" +
                                                           std::getenv("PATH"));
    for (const bool subreaper : {false, true}) {
        if (!view(subreaper)) continue;
        EXPECT_EQ(terminal("t-var-tmp && t-var-tmp-bin && echo done", subreaper),
                  "Exit 0.\nt-var-tmp ran\nt-var-tmp-bin ran\ndone")
            << mode(subreaper);
    }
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
        {"SLACK_WEBHOOK_URL", "https://hooks.example/leaked-" + tag, false},
        {"DISCORD_WEBHOOK", "https://discord.example/leaked-" + tag, false},
        {"PIP_EXTRA_INDEX_URL", "https://leaked-" + tag + "@pypi.example/simple", false},
        {"STORAGE", "AccountName=a;AccountKey=leaked-" + tag, false},
        {"PG", "host=db password=leaked-" + tag, false},
        {"BUS", "Endpoint=sb://x/;SharedAccessSignature=leaked-" + tag, false},
        {"CI_ID", "eyJhbGciOiJIUzI1NiJ9.eyJsZWFrZWQiOjF9.leaked-" + tag, false},
        {"CI_JOB_JWT", "leaked-" + tag, false},
        {"OP_SESSION_my", "leaked-" + tag, false},
        {"BW_SESSION", "leaked-" + tag, false},
        {"GCP_SERVICE_ACCOUNT", "{\"private\": \"leaked-" + tag + "\"}", false},
        {"GIT_CONFIG_COUNT", "1", false},
        {"GIT_CONFIG_KEY_0", "http.extraHeader", false},
        {"GIT_CONFIG_VALUE_0", "Authorization: Basic leaked-" + tag, false},
        {"BUILD_CERTIFICATE_BASE64", "leaked-" + tag, false},
        {"KUBE_CONFIG_DATA", "leaked-" + tag, false},
        {"SONAR_LOGIN", "leaked-" + tag, false},
        {"CORVANTA_TEST_GH", "ghp_Leaked" + tag + kToken36, false},
        {"CORVANTA_TEST_SQ", "squ_Leaked" + tag + kToken36, false},
        {"CORVANTA_TEST_SIGNING", base64Encode("-----BEGIN PRIVATE KEY-----\nleaked-" + tag + "\n"), false},
        {"CORVANTA_TEST_CLUSTER", base64Encode(kKubeconfig + "# leaked-" + tag + "\n"), false},
        {"GOPRIVATE", "git.corp.example/*", true},
        {"GONOPROXY", "git.corp.example", true},
        {"GONOSUMDB", "git.corp.example", true},
        {"TOKENIZERS_PARALLELISM", "false", true},
        {"GIT_AUTHOR_DATE", "2024-01-01T00:00:00", true},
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

// Corvanta started by a make (as `make run` does): the command's own make is no sub-make of it.
TEST_F(TerminalEverydayTest, AMakeThatStartedCorvantaIsNotTheCommandsOwn) {
    const std::string fifo = "/tmp/GMfifo" + std::to_string(getpid());
    const ScopedEnvironmentVariable level("MAKELEVEL", "1");
    const ScopedEnvironmentVariable flags("MAKEFLAGS", " -j8 --jobserver-auth=fifo:" + fifo + " -- V=1");
    const ScopedEnvironmentVariable shortFlags("MFLAGS", "-j8");
    const ScopedEnvironmentVariable overrides("MAKEOVERRIDES", "${-*-command-variables-*-}");
    std::ofstream(ws / "Makefile") << "all:\n\t@echo built $(MAKELEVEL)$(V)\n";
    for (const bool subreaper : {false, true}) {
        EXPECT_EQ(terminal("make", subreaper, 60), "Exit 0.\nbuilt 0") << mode(subreaper);
        EXPECT_EQ(terminal("env | grep -c -e ^MAKE -e ^MFLAGS; true", subreaper), "Exit 0.\n0") << mode(subreaper);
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
