#pragma once

// What the agent's terminal commands find around them besides the workspace: a home and a temporary
// folder of the workspace's own, the user's installed tools (read-only), the user's git identity,
// and an environment without the user's session and secrets.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

// Whether the environment entry ("NAME=value") may carry a secret, which a command could send out
// over the network: its name holds KEY, SECRET, TOKEN, PASS, CREDENTIAL, AUTH, DSN, COOKIE,
// PRIVATE, WEBHOOK, SESSION, JWT, CONNECTION_STRING, SERVICE_ACCOUNT, CERTIFICATE, KUBECONFIG,
// KUBE_CONFIG or LOGIN (in any case; git's author name, e-mail and date, GOPRIVATE, GONOPROXY,
// GONOSUMDB and TOKENIZERS_PARALLELISM aside), ends in _PWD or _PAT, is one of git's settings
// (GIT_CONFIG_COUNT, GIT_CONFIG_KEY_<n>, GIT_CONFIG_VALUE_<n>), or its value holds a URL with a
// password (scheme://user:password@) or an http(s) URL with a user (https://token@host),
// "password=", "AccountKey=" or "SharedAccessSignature=" (in any case), a JSON Web Token, a token
// with a well-known prefix (ghp_, github_pat_, glpat-, xoxb-, sk-, sk_live_, AKIA, AIza, squ_,
// npm_, pypi- and the like), or a PEM block, a kubeconfig or a DER key or certificate, as it is or
// base64-encoded.
bool carriesSecret(std::string_view entry);

// The user's own tools as a terminal command sees them.
struct UserTools {
    // Folders shown read-only at their real paths, and the links on the way to them, each shown
    // as that link (never what it leads to whole).
    std::vector<std::filesystem::path> folders;
    // Files and folders inside them that hold credentials, and sockets, covered in the view.
    std::vector<std::filesystem::path> masked;
    // Variables ("NAME=value") that lead a tool to its shown root (RUSTUP_HOME, PYENV_ROOT, ...).
    std::vector<std::string> environment;
    // Python's user site folders among the shown ones (~/.local/lib/pythonX.Y/site-packages).
    std::vector<std::filesystem::path> pythonSites;
};

// What of `realHome` (the user's own home) and the shared tool trees to show, for a command whose
// inherited environment is `environment` ("NAME=value" entries, PATH among them): the PATH folders
// below the home and the roots the usual installers keep there (rustup, pyenv, nvm, Python's user
// folders with pipx's and uv's, conda and mamba, go, sdkman, bun, deno, Volta), and Homebrew's
// /home/linuxbrew/.linuxbrew and /nix where present, each by its real path (every link on the way
// followed, and shown as a link). Never the home itself nor a folder that holds it, nor a folder
// whose real path is, lies in or holds a place where secrets are kept (~/.ssh, ~/.gnupg, ~/.config,
// browsers' profiles and the like) or the system's /proc, /sys, /dev or /run, wherever it lies.
// Credential files (npmrc, pip.conf, .condarc, settings.xml, credentials.toml, .netrc, .env, a
// repository's .git/config, conda's conda-meta/state and etc/conda/activate.d and the like) and
// sockets anywhere beneath a shown folder are covered; a tree too large to check, or with too many
// of them, is not shown.
UserTools userTools(const std::filesystem::path& realHome, const std::vector<std::string>& environment);
// userTools() of the application's own home and environment for one command, which may write to
// `writable` (its workspace, run folder, home and temporary folder, and the like): worked out once
// (again only if the application's environment changed), the covers walked again only when a
// folder walked changed. A folder that is, lies in or is reached through one of `writable`, or
// that no longer leads where it did, is left out: no command can change what a later one sees.
UserTools userToolsForCommand(const std::vector<std::filesystem::path>& writable);

// The user's own home: $HOME, else the password database's; empty when neither names a folder.
std::filesystem::path realHomeFolder();

// `inherited` ("NAME=value" entries) for a terminal command whose home is `home`: HOME names it, the
// XDG folders are left to their defaults beneath it, and the addresses of the user's session
// (DISPLAY, DBUS_SESSION_BUS_ADDRESS, SSH_AUTH_SOCK and the like) and every entry that
// carriesSecret() are left out. `extra` entries take the place of inherited ones of their names.
// PATH starts with the home's .local/bin and .cargo/bin, and CARGO_HOME is the home's .cargo,
// so that what a command installs lands in its home and runs by name.
std::vector<std::string> terminalEnvironment(const std::filesystem::path& home,
                                             const std::vector<std::string>& inherited,
                                             const std::vector<std::string>& extra = {});
// Lets each Python find the user's own packages of its version (what `pip install --user` put in
// the real home, which the programs in ~/.local/bin import) after those of the command's home: a
// .pth file in the home's user site of that version names the real one. Made once, never through
// a link.
void givePythonUserSites(const std::filesystem::path& home, const std::vector<std::filesystem::path>& sites);
// Corvanta's own environment as "NAME=value" entries.
std::vector<std::string> currentEnvironment();

// The terminal's home for commands in `workspace`: a private folder (mode 0700) of this user's, one
// per workspace, kept between its commands: <support>/CoworkHomes/<key>, or without a support
// folder <temporary folder>/corvanta-terminal-home-<uid>/<key>, the key naming the workspace's
// canonical path. A real folder of this user's found there with another mode (a command's
// `chmod 755 ~`) gets 0700 back. Throws std::filesystem::filesystem_error when none can be made
// (something else, or another user's, holds the name).
std::filesystem::path terminalHome(const std::filesystem::path& workspace,
                                   const std::optional<std::filesystem::path>& applicationSupportFolder);
// The workspace's temporary folder, beside its home (<key>-tmp), private the same way; its
// commands see it as /tmp. Throws like terminalHome().
std::filesystem::path terminalTemporaryFolder(const std::filesystem::path& workspace,
                                              const std::optional<std::filesystem::path>& applicationSupportFolder);
// Empties every workspace's temporary folder in <support>/CoworkHomes, as a restart empties /tmp:
// each is moved aside at once and removed on a thread of its own, however deep, whatever modes
// its folders were left with, together with whatever an earlier start moved aside and left.
void emptyTerminalTemporaryFolders(const std::filesystem::path& applicationSupportFolder);

// What a workspace's temporary folder on disk may hold between its commands.
struct TemporaryFolderBound {
    std::uintmax_t bytes;    // of its files' blocks on disk (a sparse file counts what it uses)
    std::uintmax_t entries;  // files, folders and links
};
inline constexpr TemporaryFolderBound kTemporaryFolderBound{std::uintmax_t{4} << 30, 100000};
// Empties the temporary folder (terminalTemporaryFolder()) as emptyTerminalTemporaryFolders() does
// when it holds more than `bound`, or folders nested deeper than a walk goes; the next command
// finds it empty. Counts without following links and stops at the bound. True when emptied.
bool boundTerminalTemporaryFolder(const std::filesystem::path& temporaryFolder, const TemporaryFolderBound& bound);

// The user's git identity (user.name, user.email) from the global git configuration read with the
// environment `environment`; a value holding a control character is left out.
struct GitIdentity {
    std::optional<std::string> name;
    std::optional<std::string> email;
};
GitIdentity globalGitIdentity(const std::vector<std::string>& environment);
// Gives the home's .gitconfig what of `identity` neither it nor the home's .config/git/config sets
// yet, ahead of what the file holds, so that an identity set in the home later still wins. Leaves
// a link (at the file or on the way to it) or anything but a regular file alone. The files are
// read up to 1 MiB: a larger .gitconfig is not read but written anew with the identity alone.
// False when it could not be written.
bool giveGitIdentity(const std::filesystem::path& home, const GitIdentity& identity);
// Whether the home's git settings (both files regular, or missing) lack a user.name or a user.email;
// read as giveGitIdentity() reads them.
bool lacksGitIdentity(const std::filesystem::path& home);

}  // namespace corvanta::cowork
