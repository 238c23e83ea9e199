#include "Cowork/Tools/TerminalHome.h"

#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/Subprocess.h"
#include "Foundation/Text.h"
#include "Foundation/WorkerRegistry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace corvanta::cowork {

namespace {

namespace fs = std::filesystem;

// Parts of a variable's name that mark a secret.
constexpr std::array<std::string_view, 9> kSecretMarks = {"KEY",  "SECRET", "TOKEN",  "PASS",   "CREDENTIAL",
                                                          "AUTH", "DSN",    "COOKIE", "PRIVATE"};
// Names that hold a mark but no secret: git's author identity, which commits should keep.
constexpr std::array<std::string_view, 2> kPlainNames = {"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL"};

// Variables that name a way into the user's session (a display, a message bus, an agent, a
// sound server, a terminal multiplexer or editor to drive): a terminal command inherits none.
constexpr std::array<std::string_view, 31> kSessionVariables = {
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "WAYLAND_SOCKET",
    "XAUTHORITY",
    "DBUS_SESSION_BUS_ADDRESS",
    "DBUS_SYSTEM_BUS_ADDRESS",
    "DBUS_STARTER_ADDRESS",
    "DBUS_STARTER_BUS_TYPE",
    "AT_SPI_BUS_ADDRESS",
    "IBUS_ADDRESS",
    "SSH_AUTH_SOCK",
    "SSH_AGENT_PID",
    "GPG_AGENT_INFO",
    "GNOME_KEYRING_CONTROL",
    "GNOME_KEYRING_PID",
    "PULSE_SERVER",
    "PULSE_COOKIE",
    "PIPEWIRE_REMOTE",
    "PIPEWIRE_RUNTIME_DIR",
    "SESSION_MANAGER",
    "NOTIFY_SOCKET",
    "LISTEN_FDS",
    "LISTEN_PID",
    "TMUX",
    "STY",
    "NVIM",
    "NVIM_LISTEN_ADDRESS",
    "KITTY_LISTEN_ON",
    "SWAYSOCK",
    "I3SOCK",
    "VSCODE_IPC_HOOK_CLI",
};

// Places in the home (relative to it) where secrets are kept: keys, agents' and cloud tools'
// settings, keyrings, browsers' profiles (Flatpak's and snap's apps keep theirs in .var/app and
// snap) and files of passwords. No folder that is, lies in or holds one of them is shown.
constexpr std::array<std::string_view, 26> kSecretPlaces = {
    ".ssh",
    ".gnupg",
    ".aws",
    ".azure",
    ".config",
    ".local/share/keyrings",
    ".local/share/kwalletd",
    ".netrc",
    ".docker",
    ".kube",
    ".mozilla",
    ".thunderbird",
    ".var/app",
    "snap",
    ".pki",
    ".password-store",
    ".git-credentials",
    ".npmrc",
    ".pypirc",
    ".pgpass",
    ".my.cnf",
    ".vault-token",
    ".terraform.d",
    ".cache",
    ".gnome2/keyrings",
    ".cert",
};

// Files that hold credentials where they lie in a shown folder (or in its etc/): cargo's and
// uv's registry tokens, npm's and pip's settings (which may hold an index's token), and the like.
constexpr std::array<std::string_view, 11> kCredentialFiles = {
    "credentials",      "credentials.toml", ".credentials.toml", ".npmrc",   "npmrc",   ".netrc",
    ".git-credentials", ".pypirc",          "pip.conf",          ".condarc", ".pgpass",
};

// The roots the usual installers keep in the home. `variable` names the root where the user moved
// it (its value is taken instead of `path`); with `leads`, the command gets the variable set to the
// shown root, for tools that find their root through the home.
struct ToolRoot {
    std::string_view variable;
    std::string_view path;
    std::string_view below;  // the part of the root that is shown, when not the whole
    bool leads;
};
constexpr std::array<ToolRoot, 21> kToolRoots = {{
    {"RUSTUP_HOME", ".rustup", "", true},
    {"CARGO_HOME", ".cargo", "bin", false},  // the registry's cache and tokens stay out
    {"PYENV_ROOT", ".pyenv", "", true},
    {"NVM_DIR", ".nvm", "", true},
    {"", ".local/bin", "", false},
    {"PIPX_HOME", ".local/share/pipx", "", false},
    {"", ".local/pipx", "", false},
    {"UV_TOOL_DIR", ".local/share/uv/tools", "", false},
    {"UV_PYTHON_INSTALL_DIR", ".local/share/uv/python", "", false},
    {"", "miniconda3", "", false},
    {"", "anaconda3", "", false},
    {"", "miniforge3", "", false},
    {"", "mambaforge", "", false},
    {"MAMBA_ROOT_PREFIX", "micromamba", "", false},
    {"", ".conda/envs", "", false},
    {"GOPATH", "go", "bin", false},
    {"SDKMAN_DIR", ".sdkman", "", true},
    {"BUN_INSTALL", ".bun", "", false},  // its global installs then land in the command's home
    {"DENO_INSTALL", ".deno", "", false},
    {"VOLTA_HOME", ".volta", "", true},
    {"", ".local/share/mamba", "", false},
}};

// Node's installs whose global settings (etc/npmrc) may hold a registry's token.
constexpr std::array<std::string_view, 2> kNodeInstalls = {"versions/node", "tools/image/node"};

// Shared tool trees outside the home.
constexpr std::string_view kHomebrew = "/home/linuxbrew/.linuxbrew";
constexpr std::string_view kNix = "/nix";
// The Nix daemon's socket would let a command build and install as the user: it stays covered.
constexpr std::string_view kNixDaemonSocket = "/nix/var/nix/daemon-socket";

std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// The parts of the text between the separators (empty ones included).
std::vector<std::string> splitOn(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::optional<std::string> valueIn(const std::vector<std::string>& environment, std::string_view name) {
    for (const std::string& entry : environment) {
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

bool isOrBeneath(const std::string& path, const std::string& folder) {
    if (path == folder || folder == "/") return true;
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// The path without "." and ".." parts and without a trailing slash.
std::string normal(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Whether the value holds a URL with a password: scheme://user:password@host.
bool holdsUrlPassword(std::string_view value) {
    for (std::size_t at = value.find("://"); at != std::string_view::npos; at = value.find("://", at + 3)) {
        if (at == 0 || !std::isalnum(static_cast<unsigned char>(value[at - 1]))) continue;
        std::string_view rest = value.substr(at + 3);
        const std::size_t end = rest.find_first_of(" \t\n\r/?#");
        if (end != std::string_view::npos) rest = rest.substr(0, end);
        const std::size_t sign = rest.rfind('@');
        if (sign != std::string_view::npos && rest.substr(0, sign).find(':') != std::string_view::npos) return true;
    }
    return false;
}

// The home as the command's tools are checked against it: as given and resolved, with the places
// in it where secrets are kept, as given and resolved too.
struct HomePlaces {
    std::string given;
    std::string resolved;
    std::vector<std::string> secrets;

    explicit HomePlaces(const fs::path& home) : given(normal(home)) {
        std::error_code error;
        resolved = normal(fs::weakly_canonical(home, error));
        if (error) resolved = given;
        for (const std::string_view place : kSecretPlaces) {
            for (const std::string& base : {given, resolved}) {
                const fs::path path = fs::path(base) / place;
                secrets.push_back(normal(path));
                const fs::path target = fs::weakly_canonical(path, error);
                if (!error) secrets.push_back(normal(target));
            }
        }
    }

    bool below(const std::string& path) const {
        return (path != given && isOrBeneath(path, given)) || (path != resolved && isOrBeneath(path, resolved));
    }

    // Whether the path is, lies in or holds a place where secrets are kept.
    bool touchesSecrets(const std::string& path) const {
        return std::any_of(secrets.begin(), secrets.end(), [&](const std::string& secret) {
            return isOrBeneath(path, secret) || isOrBeneath(secret, path);
        });
    }
};

// What is collected for the view: folders (resolved), links on the way to them, masked files.
struct Collected {
    std::vector<std::string> folders;
    std::vector<std::string> links;
    std::vector<std::string> masked;

    void addFolder(const std::string& folder) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
};

// The first link on the way from the home down to `path` (both as given), if any.
std::optional<std::string> firstLinkBelow(const std::string& home, const std::string& path) {
    fs::path walked = home;
    for (const fs::path& part : fs::path(path.substr(home.size()))) {
        if (part.empty() || part == "/") continue;
        walked /= part;
        struct stat info {};
        if (::lstat(walked.c_str(), &info) != 0) return std::nullopt;
        if (S_ISLNK(info.st_mode)) return walked.string();
    }
    return std::nullopt;
}

// Shows the folder `candidate` below the home when it is a folder and safe to show: below the home
// as given and resolved, and clear of every place where secrets are kept. A link on the way is
// shown as that link. False when nothing is shown.
bool showBelowHome(const fs::path& candidate, const HomePlaces& home, Collected& collected) {
    if (!candidate.is_absolute()) return false;
    const std::string given = normal(candidate);
    if (!home.below(given) || home.touchesSecrets(given)) return false;
    std::error_code error;
    const fs::path target = fs::canonical(candidate, error);
    if (error || !fs::is_directory(target, error)) return false;
    const std::string resolved = normal(target);
    const bool inHome = isOrBeneath(resolved, home.resolved) && resolved != home.resolved;
    if (inHome && home.touchesSecrets(resolved)) return false;
    if (resolved != given) {
        const std::string& base = isOrBeneath(given, home.given) ? home.given : home.resolved;
        if (const std::optional<std::string> link = firstLinkBelow(base, given)) {
            if (std::find(collected.links.begin(), collected.links.end(), *link) == collected.links.end())
                collected.links.push_back(*link);
        }
    }
    // A link that leads out of the home leads to what the view shows anyway, or to nothing.
    if (!inHome) return resolved != given;
    collected.addFolder(resolved);
    return true;
}

// Python's user folders (~/.local/lib/pythonX.Y) in the home.
std::vector<fs::path> pythonUserFolders(const fs::path& home) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (auto it = fs::directory_iterator(home / ".local" / "lib", error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (it->path().filename().string().starts_with("python")) folders.push_back(it->path());
    }
    return folders;
}

void maskCredentials(const std::string& folder, Collected& collected) {
    std::vector<fs::path> places = {fs::path(folder), fs::path(folder) / "etc"};
    for (const std::string_view install : kNodeInstalls) {
        std::error_code error;
        for (auto it = fs::directory_iterator(fs::path(folder) / install, error);
             !error && it != fs::directory_iterator(); it.increment(error)) {
            places.push_back(it->path() / "etc");
        }
    }
    for (const fs::path& place : places) {
        for (const std::string_view name : kCredentialFiles) {
            const fs::path file = place / name;
            struct stat info {};
            if (::lstat(file.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) collected.masked.push_back(file.string());
        }
    }
}

// The outermost of the folders; a folder beneath another comes along with it.
std::vector<std::string> outermost(const std::vector<std::string>& folders) {
    std::vector<std::string> kept;
    for (const std::string& folder : folders) {
        const bool held = std::any_of(folders.begin(), folders.end(), [&](const std::string& other) {
            return other != folder && isOrBeneath(folder, other);
        });
        if (!held) kept.push_back(folder);
    }
    return kept;
}

}  // namespace

bool carriesSecret(std::string_view entry) {
    const std::string_view given = nameOf(entry);
    const std::string name = text::uppercased(given);
    const std::string_view value = entry.size() > given.size() ? entry.substr(given.size() + 1) : std::string_view();
    if (holdsUrlPassword(value)) return true;
    if (std::find(kPlainNames.begin(), kPlainNames.end(), name) != kPlainNames.end()) return false;
    if (name.ends_with("_PWD") || name.ends_with("_PAT")) return true;
    return std::any_of(kSecretMarks.begin(), kSecretMarks.end(),
                       [&](std::string_view mark) { return name.find(mark) != std::string::npos; });
}

UserTools userTools(const fs::path& realHome, const std::vector<std::string>& environment) {
    UserTools tools;
    const std::string homeText = normal(realHome);
    if (!realHome.is_absolute() || homeText == "/") return tools;
    const HomePlaces home(realHome);
    Collected collected;

    // The PATH folders below the home.
    if (const std::optional<std::string> path = valueIn(environment, "PATH")) {
        for (const std::string& folder : splitOn(*path, ':')) {
            if (!folder.empty()) showBelowHome(folder, home, collected);
        }
    }
    // The installers' roots, where the user keeps them.
    for (const ToolRoot& root : kToolRoots) {
        std::optional<std::string> moved = root.variable.empty() ? std::nullopt : valueIn(environment, root.variable);
        if (moved && root.variable == "GOPATH") moved = moved->substr(0, moved->find(':'));
        const fs::path place = moved && fs::path(*moved).is_absolute() ? fs::path(*moved) : realHome / root.path;
        const fs::path shown = root.below.empty() ? place : place / root.below;
        if (showBelowHome(shown, home, collected) && root.leads) {
            tools.environment.push_back(std::string(root.variable) + "=" + normal(place));
        }
    }
    for (const fs::path& folder : pythonUserFolders(realHome)) {
        if (showBelowHome(folder, home, collected) && fs::is_directory(folder / "site-packages")) {
            tools.pythonSites.push_back(folder / "site-packages");
        }
    }

    // The shared trees outside the home, unless one holds the home.
    std::vector<std::string> shared;
    for (const std::string_view tree : {kHomebrew, kNix}) {
        std::error_code error;
        const fs::path resolved = fs::canonical(fs::path(tree), error);
        if (error || !fs::is_directory(resolved, error)) continue;
        const std::string folder = normal(resolved);
        if (isOrBeneath(home.resolved, folder) || isOrBeneath(folder, home.resolved)) continue;
        collected.addFolder(folder);
        shared.push_back(folder);
    }

    const std::vector<std::string> folders = outermost(collected.folders);
    for (const std::string& folder : folders) {
        if (std::find(shared.begin(), shared.end(), folder) == shared.end()) maskCredentials(folder, collected);
    }
    for (const std::string& folder : shared) {
        if (isOrBeneath(std::string(kNixDaemonSocket), folder)) collected.masked.emplace_back(kNixDaemonSocket);
    }
    for (const std::string& link : collected.links) {
        const bool held = std::any_of(folders.begin(), folders.end(),
                                      [&](const std::string& folder) { return isOrBeneath(link, folder); });
        if (!held) tools.folders.emplace_back(link);
    }
    for (const std::string& folder : folders) tools.folders.emplace_back(folder);
    for (const std::string& file : collected.masked) tools.masked.emplace_back(file);
    return tools;
}

fs::path realHomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

void givePythonUserSites(const fs::path& home, const std::vector<fs::path>& sites) {
    for (const fs::path& site : sites) {
        const std::string named = site.string();
        if (named.find_first_of("\n\r") != std::string::npos) continue;  // a .pth file holds one path a line
        FileDescriptor folder(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        for (const std::string& part : {std::string(".local"), std::string("lib"),
                                        site.parent_path().filename().string(), std::string("site-packages")}) {
            if (!folder) break;
            ::mkdirat(folder.get(), part.c_str(), 0755);
            folder =
                FileDescriptor(::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!folder) continue;
        const FileDescriptor file(::openat(folder.get(), "corvanta-user-site.pth",
                                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file) continue;  // made before (or put there by the command itself)
        const std::string line = named + "\n";
        if (::write(file.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            log("CommandRunner", "Could not name the user's Python packages in " + home.string());
        }
    }
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    return entries;
}

std::vector<std::string> terminalEnvironment(const fs::path& home, const std::vector<std::string>& inherited,
                                             const std::vector<std::string>& extra) {
    std::vector<std::string_view> replaced = {"HOME", "PATH", "CARGO_HOME"};
    for (const std::string& entry : extra) replaced.push_back(nameOf(entry));
    std::vector<std::string> environment;
    for (const std::string& entry : inherited) {
        const std::string_view name = nameOf(entry);
        if (name.starts_with("XDG_") || carriesSecret(entry)) continue;
        if (std::find(replaced.begin(), replaced.end(), name) != replaced.end()) continue;
        if (std::find(kSessionVariables.begin(), kSessionVariables.end(), name) != kSessionVariables.end()) continue;
        environment.push_back(entry);
    }
    environment.push_back("HOME=" + home.string());
    // What a command installs for itself runs by name, ahead of what it was given.
    const std::optional<std::string> path = valueIn(inherited, "PATH");
    environment.push_back("PATH=" + (home / ".local" / "bin").string() + ":" + (home / ".cargo" / "bin").string() +
                          ":" + path.value_or("/usr/local/bin:/usr/bin:/bin"));
    environment.push_back("CARGO_HOME=" + (home / ".cargo").string());
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

namespace {

// A folder of this user's that nobody else may enter, made when missing. In a folder every user
// may write to, the name may have been taken first: only a real folder of our own will do. One of
// our own with another mode (a command may have run `chmod 755 ~`) gets its mode back.
fs::path privateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw fs::filesystem_error("cannot create directory", folder, std::error_code(errno, std::generic_category()));
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        throw fs::filesystem_error("not a private folder", folder, std::make_error_code(std::errc::permission_denied));
    }
    // Never through a link: one put in its place meanwhile makes this fail.
    if ((info.st_mode & 07777) != 0700 && ::fchmodat(AT_FDCWD, folder.c_str(), 0700, AT_SYMLINK_NOFOLLOW) != 0) {
        throw fs::filesystem_error("cannot make the folder private", folder,
                                   std::error_code(errno, std::generic_category()));
    }
    return folder;
}

// The folder of the terminal's homes (see terminalHome()).
fs::path homesFolder(const std::optional<fs::path>& applicationSupportFolder) {
    if (applicationSupportFolder && !applicationSupportFolder->empty()) {
        fs::create_directories(*applicationSupportFolder);
        return privateFolder(standardizedPath(*applicationSupportFolder) / "CoworkHomes");
    }
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) throw fs::filesystem_error("cannot find the temporary folder", error);
    return privateFolder(temporary / ("corvanta-terminal-home-" + std::to_string(::getuid())));
}

// The workspace's key, named after its canonical path.
std::string workspaceKey(const fs::path& workspace) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(workspace, error);
    return sha256Hex((error ? standardizedPath(workspace) : canonical).string()).substr(0, 24);
}

constexpr std::string_view kTemporarySuffix = "-tmp";
constexpr std::string_view kEmptiedPrefix = ".emptied-";

}  // namespace

fs::path terminalHome(const fs::path& workspace, const std::optional<fs::path>& applicationSupportFolder) {
    return fs::canonical(privateFolder(homesFolder(applicationSupportFolder) / workspaceKey(workspace)));
}

fs::path terminalTemporaryFolder(const fs::path& workspace, const std::optional<fs::path>& applicationSupportFolder) {
    const std::string name = workspaceKey(workspace) + std::string(kTemporarySuffix);
    return fs::canonical(privateFolder(homesFolder(applicationSupportFolder) / name));
}

namespace {

// Moves the entry `name` of the open homes folder aside, under a name a later start recognises
// (.emptied-<name>-<n>). The name it got, or nullopt.
std::optional<std::string> moveAside(int homes, const std::string& name) {
    std::random_device random;
    const std::string moved = std::string(kEmptiedPrefix) + name + "-" + std::to_string(random());
    if (::renameat(homes, name.c_str(), homes, moved.c_str()) == 0) return moved;
    return std::nullopt;
}

// Removes the entries `names` of the homes folder on a thread of its own. A quit stops it between
// them; what is left is removed at the next start.
void removeAside(const fs::path& homes, std::vector<std::string> names) {
    if (names.empty()) return;
    WorkerRegistry::shared().start(
        "emptying the terminal's temporary folders", {}, [homes, names = std::move(names)](std::stop_token stop) {
            const FileDescriptor folder(::open(homes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!folder) return;
            for (const std::string& name : names) {
                if (stop.stop_requested()) return;
                if (!removeTreeAt(folder.get(), name)) {
                    log("CommandRunner", "Could not remove all of " + (homes / name).string());
                }
            }
        });
}

// Adds what the tree in the open folder holds to `blocks` (512-byte blocks on disk) and `entries`,
// without following links; false as soon as either passes the bound or the tree is deeper than a
// walk goes, or holds a folder it cannot walk. A folder its owner may not list or enter is opened
// up for the count, and its mode given back after.
bool withinBound(int folder, const TemporaryFolderBound& bound, std::uintmax_t& blocks, std::uintmax_t& entries,
                 int depth) {
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const listing = copy < 0 ? nullptr : ::fdopendir(copy);
    if (listing == nullptr) {
        if (copy >= 0) ::close(copy);
        return false;
    }
    bool within = true;
    while (const dirent* entry = within ? ::readdir(listing) : nullptr) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        blocks += static_cast<std::uintmax_t>(info.st_blocks);
        within = ++entries <= bound.entries && blocks <= bound.bytes / 512;
        if (!within || !S_ISDIR(info.st_mode)) continue;
        if (depth >= kMaxWalkDepth) {
            within = false;
            continue;
        }
        const mode_t mode = info.st_mode & 07777;
        const bool closed = (mode & (S_IRUSR | S_IXUSR)) != (S_IRUSR | S_IXUSR);
        if (closed && ::fchmodat(folder, entry->d_name, mode | S_IRUSR | S_IXUSR, AT_SYMLINK_NOFOLLOW) != 0) {
            within = false;
            continue;
        }
        const FileDescriptor inner(::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        within = inner && withinBound(inner.get(), bound, blocks, entries, depth + 1);
        if (closed) ::fchmodat(folder, entry->d_name, mode, AT_SYMLINK_NOFOLLOW);
    }
    ::closedir(listing);
    return within;
}

}  // namespace

void emptyTerminalTemporaryFolders(const fs::path& applicationSupportFolder) {
    if (applicationSupportFolder.empty()) return;
    const fs::path homes = standardizedPath(applicationSupportFolder) / "CoworkHomes";
    const FileDescriptor folder(::open(homes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return;
    std::vector<std::string> names;
    if (DIR* listing = ::fdopendir(::dup(folder.get()))) {
        while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    // Each is moved aside at once, so that no command of this run finds what an earlier one left;
    // what an earlier start moved aside and did not remove goes too.
    std::vector<std::string> aside;
    for (const std::string& name : names) {
        if (name.starts_with(kEmptiedPrefix)) aside.push_back(name);
        if (!name.ends_with(kTemporarySuffix) || name.starts_with(".")) continue;
        struct stat info {};
        if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid()) {
            continue;
        }
        if (std::optional<std::string> moved = moveAside(folder.get(), name)) {
            aside.push_back(std::move(*moved));
        } else {
            log("CommandRunner", "Could not empty the terminal's temporary folder " + (homes / name).string());
        }
    }
    removeAside(homes, std::move(aside));
}

bool boundTerminalTemporaryFolder(const fs::path& temporaryFolder, const TemporaryFolderBound& bound) {
    const fs::path homes = temporaryFolder.parent_path();
    const std::string name = temporaryFolder.filename().string();
    const FileDescriptor parent(::open(homes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!parent) return false;
    const FileDescriptor folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return false;
    std::uintmax_t blocks = 0;
    std::uintmax_t entries = 0;
    if (withinBound(folder.get(), bound, blocks, entries, 0)) return false;
    std::optional<std::string> moved = moveAside(parent.get(), name);
    if (!moved) {
        log("CommandRunner", "Could not empty the terminal's temporary folder " + temporaryFolder.string());
        return false;
    }
    removeAside(homes, {std::move(*moved)});
    return true;
}

namespace {

// Whether a value may be written as a git setting: no control character could end its line.
bool isPlainValue(const std::string& value) {
    return !value.empty() && std::none_of(value.begin(), value.end(),
                                          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A git setting's value in double quotes, so that none of its characters is read as syntax.
std::string quotedValue(const std::string& value) {
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The most of a file of the home the application reads. A command may leave anything there (a
// sparse file of gigabytes costs it no disk), and no settings file of git's comes near this.
constexpr std::size_t kMaxHomeFileBytes = std::size_t{1} << 20;

// A file of the home as the application reads it.
struct HomeFile {
    enum class State {
        missing,
        read,
        tooLarge,  // past kMaxHomeFileBytes: not read
        other,     // a link on the way or at the end, not a regular file, or unreadable
    };
    State state = State::missing;
    std::string bytes;
};

// The file at `relative` beneath the home, reached without following any link (so never out of
// the home) and read up to kMaxHomeFileBytes.
HomeFile homeFile(const fs::path& home, std::string_view relative) {
    const FileDescriptor folder(::open(home.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return {HomeFile::State::other, {}};
    const FileDescriptor descriptor(openBeneath(folder.get(), relative, O_RDONLY | O_NONBLOCK));
    if (!descriptor) return {errno == ENOENT ? HomeFile::State::missing : HomeFile::State::other, {}};
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {HomeFile::State::other, {}};
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxHomeFileBytes) return {HomeFile::State::tooLarge, {}};
    HomeFile file{HomeFile::State::read, {}};
    std::array<char, 4096> buffer{};
    for (ssize_t count = 0; (count = ::read(descriptor.get(), buffer.data(), buffer.size())) != 0;) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return {HomeFile::State::other, {}};
        file.bytes.append(buffer.data(), static_cast<std::size_t>(count));
        // It may have grown since fstat().
        if (file.bytes.size() > kMaxHomeFileBytes) return {HomeFile::State::tooLarge, {}};
    }
    return file;
}

// Which of user.name and user.email a git settings file sets (the values are not read).
void findIdentityKeys(std::string_view settings, bool& name, bool& email) {
    std::string section;
    for (const std::string& raw : splitOn(settings, '\n')) {
        std::string_view line = raw;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.starts_with("[")) {
            const std::size_t end = line.find(']');
            if (end == std::string_view::npos) continue;
            const std::string_view header = line.substr(1, end - 1);
            section = text::lowercased(header.substr(0, header.find_first_of(" \t\"")));
            if (header.find('"') != std::string_view::npos) section += "\"";  // a subsection
            line.remove_prefix(end + 1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        }
        if (section != "user") continue;
        std::size_t length = 0;
        while (length < line.size() &&
               (std::isalnum(static_cast<unsigned char>(line[length])) || line[length] == '-')) {
            ++length;
        }
        const std::string key = text::lowercased(line.substr(0, length));
        name = name || key == "name";
        email = email || key == "email";
    }
}

}  // namespace

GitIdentity globalGitIdentity(const std::vector<std::string>& environment) {
    GitIdentity identity;
    process::SpawnRequest request;
    request.argv = {"git", "config", "--global", "--no-includes", "-z", "--get-regexp", "^user\\.(name|email)$"};
    request.workingDirectory = "/";
    request.timeout = std::chrono::seconds(10);
    request.environment = environment;
    const Expected<process::SpawnOutcome> outcome = process::spawnAndWait(request);
    if (!outcome || outcome->end != process::SpawnOutcome::End::exited || outcome->status != 0) return identity;
    // Entries "<key>\n<value>\0"; the last of a key counts, as for git.
    for (const std::string& entry : splitOn(outcome->standardOutput, '\0')) {
        const std::size_t newline = entry.find('\n');
        if (newline == std::string::npos) continue;
        const std::string key = text::lowercased(entry.substr(0, newline));
        std::string value = entry.substr(newline + 1);
        std::optional<std::string>& slot = key == "user.name" ? identity.name : identity.email;
        if (key != "user.name" && key != "user.email") continue;
        slot = isPlainValue(value) ? std::optional<std::string>(std::move(value)) : std::nullopt;
    }
    return identity;
}

namespace {

// Which of user.name and user.email the home's git settings set. False when either file is a link
// or something else odd, which the home keeps as it is. A .gitconfig too large to read counts as
// setting neither (it is written anew); the other file too large to read, as setting nothing.
bool findHomeIdentityKeys(const fs::path& home, bool& name, bool& email, std::string& settings) {
    const HomeFile own = homeFile(home, ".gitconfig");
    const HomeFile shared = homeFile(home, ".config/git/config");
    if (own.state == HomeFile::State::other || shared.state == HomeFile::State::other) return false;
    findIdentityKeys(own.bytes, name, email);
    findIdentityKeys(shared.bytes, name, email);
    settings = own.bytes;
    return true;
}

}  // namespace

bool lacksGitIdentity(const fs::path& home) {
    bool hasName = false;
    bool hasEmail = false;
    std::string settings;
    return findHomeIdentityKeys(home, hasName, hasEmail, settings) && (!hasName || !hasEmail);
}

bool giveGitIdentity(const fs::path& home, const GitIdentity& identity) {
    const fs::path file = home / ".gitconfig";
    bool hasName = false;
    bool hasEmail = false;
    std::string settings;
    // A link or something odd of the workspace's own: left alone.
    if (!findHomeIdentityKeys(home, hasName, hasEmail, settings)) return true;
    std::string lines;
    if (!hasName && identity.name && isPlainValue(*identity.name))
        lines += "\tname = " + quotedValue(*identity.name) + "\n";
    if (!hasEmail && identity.email && isPlainValue(*identity.email)) {
        lines += "\temail = " + quotedValue(*identity.email) + "\n";
    }
    if (lines.empty()) return true;
    // Ahead of what the file holds: a value set later in it wins. Written beside it and moved into
    // its place, so that a link put there meanwhile is replaced, never followed.
    const std::string updated = "[user]\n" + lines + settings;
    std::string temporary = (home / ".gitconfig.XXXXXX").string();
    const FileDescriptor descriptor(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!descriptor) return false;
    bool written = ::fchmod(descriptor.get(), 0644) == 0;
    for (std::size_t done = 0; written && done < updated.size();) {
        const ssize_t count = ::write(descriptor.get(), updated.data() + done, updated.size() - done);
        if (count < 0 && errno == EINTR) continue;
        written = count > 0;
        if (written) done += static_cast<std::size_t>(count);
    }
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace corvanta::cowork
