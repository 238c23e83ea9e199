#include "Cowork/Tools/TerminalHome.h"

#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/Base64.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/PathLinks.h"
#include "Foundation/Subprocess.h"
#include "Foundation/Text.h"
#include "Foundation/TreeWatch.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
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
constexpr std::array<std::string_view, 18> kSecretMarks = {
    "KEY",     "SECRET",  "TOKEN",   "PASS",    "CREDENTIAL", "AUTH",        "DSN",         "COOKIE",     "PRIVATE",
    "WEBHOOK", "SESSION", "JWT",     "CONNECTION_STRING", "SERVICE_ACCOUNT", "CERTIFICATE", "KUBECONFIG",
    "KUBE_CONFIG", "LOGIN"};
// Names that hold a mark but no secret: git's author identity and date, which commits should keep,
// Go's lists of private module paths (without them go sends those paths to the public proxy) and
// the tokenizers' thread setting.
constexpr std::array<std::string_view, 7> kPlainNames = {
    "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_AUTHOR_DATE", "GOPRIVATE", "GONOPROXY", "GONOSUMDB",
    "TOKENIZERS_PARALLELISM"};
// Parts of a value that mark a secret: a connection string's password or account key, an Azure
// shared access signature (compared in lower case).
constexpr std::array<std::string_view, 3> kSecretValueMarks = {"password=", "accountkey=", "sharedaccesssignature="};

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

// Variables a make gives the programs it starts (Corvanta itself may have been started by one):
// they describe that make, not the user's shell, so a command's own make would take itself for a
// sub-make (printing "Entering directory" lines) and look for a job server it cannot reach.
constexpr std::array<std::string_view, 4> kParentMakeVariables = {"MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES"};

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

// Files that hold credentials wherever they lie in a shown tree: cargo's and uv's registry
// tokens, npm's, pip's, conda's and Maven's settings (which may hold an index's token), netrc and
// the like. Files named .env.<anything> are taken too.
constexpr std::array<std::string_view, 15> kCredentialFiles = {
    "credentials", "credentials.toml", ".credentials.toml", ".npmrc",  "npmrc",    ".netrc",  ".git-credentials",
    ".pypirc",     "pip.conf",         "pip.ini",           ".condarc", "condarc", ".pgpass", "settings.xml",
    ".env"};
// Files and folders that hold credentials where they lie in a folder of a given name: a
// repository's settings (a remote's URL may carry a token), conda's environment variables and the
// scripts that set them.
struct CredentialPlace {
    std::string_view folder;
    std::string_view name;
};
constexpr std::array<CredentialPlace, 3> kCredentialPlaces = {{
    {".git", "config"},
    {"conda-meta", "state"},
    {"conda", "activate.d"},  // etc/conda/activate.d
}};

// The most entries a shown tree's walk for credentials looks at, and the most covers it may take:
// a tree past either is not shown (a view takes a bounded number of entries).
constexpr std::size_t kMaxWalkedEntries = 1'000'000;
constexpr std::size_t kMaxTreeCovers = 128;

// Places of the system that hold the session's sockets and the kernel's own files: never shown as
// a tool folder, wherever a link leads.
constexpr std::array<std::string_view, 5> kSystemPlaces = {"/proc", "/sys", "/dev", "/run", "/var/run"};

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

// Whether the value holds a URL with a password (scheme://user:password@host), or an http(s) URL
// with a user part at all (https://token@host: the token is the user).
bool holdsUrlCredentials(std::string_view value) {
    for (std::size_t at = value.find("://"); at != std::string_view::npos; at = value.find("://", at + 3)) {
        if (at == 0 || !std::isalnum(static_cast<unsigned char>(value[at - 1]))) continue;
        std::size_t start = at;
        while (start > 0 && std::isalpha(static_cast<unsigned char>(value[start - 1]))) --start;
        const std::string scheme = text::lowercased(value.substr(start, at - start));
        std::string_view rest = value.substr(at + 3);
        const std::size_t end = rest.find_first_of(" \t\n\r/?#");
        if (end != std::string_view::npos) rest = rest.substr(0, end);
        const std::size_t sign = rest.rfind('@');
        if (sign == std::string_view::npos) continue;
        if (scheme.ends_with("http") || scheme.ends_with("https")) return true;
        if (rest.substr(0, sign).find(':') != std::string_view::npos) return true;
    }
    return false;
}

bool isBase64Url(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// Whether the value holds a JSON Web Token: three base64url parts joined by dots, the first two
// encoding JSON objects ("eyJ" is the start of '{"'), the signature possibly empty.
bool holdsJwt(std::string_view value) {
    for (std::size_t at = value.find("eyJ"); at != std::string_view::npos; at = value.find("eyJ", at + 3)) {
        if (at > 0 && isBase64Url(value[at - 1])) continue;
        std::size_t end = at;
        int dots = 0;
        bool plain = true;
        std::size_t partStart = at;
        while (end < value.size() && (isBase64Url(value[end]) || value[end] == '.')) {
            if (value[end] == '.') {
                // The header and the payload are never empty.
                if (dots < 2 && end - partStart < 4) plain = false;
                if (dots == 1 && value.substr(partStart, 3) != "eyJ") plain = false;
                ++dots;
                partStart = end + 1;
            }
            ++end;
        }
        if (plain && dots == 2) return true;
    }
    return false;
}

// Prefixes of the tokens services hand out, with the fewest token characters that follow one
// (each is longer in practice). `mixed` marks a prefix that also starts ordinary words and paths
// ("sk-", "npm_"): the characters after it must then mix at least two of digits, upper- and
// lower-case letters, as a random token does and a hyphenated word does not.
struct TokenPrefix {
    std::string_view prefix;
    std::size_t least;
    bool mixed;
};
constexpr std::array<TokenPrefix, 28> kTokenPrefixes = {{
    {"ghp_", 30, false},        {"gho_", 30, false},     {"ghu_", 30, false},     {"ghs_", 30, false},
    {"ghr_", 30, false},        {"github_pat_", 40, false}, {"glpat-", 20, false}, {"xoxb-", 20, false},
    {"xoxp-", 20, false},       {"xoxa-", 20, false},    {"xoxr-", 20, false},    {"xoxe-", 20, false},
    {"xapp-", 20, false},       {"sk-", 20, true},       {"sk_live_", 16, false}, {"sk_test_", 16, false},
    {"rk_live_", 16, false},    {"rk_test_", 16, false}, {"AKIA", 16, false},     {"ASIA", 16, false},
    {"AIza", 30, false},        {"squ_", 30, false},     {"sqp_", 30, false},     {"sqa_", 30, false},
    {"npm_", 30, true},         {"pypi-", 30, true},     {"hf_", 30, true},       {"glrt-", 20, false},
}};

bool isTokenCharacter(char c) { return isBase64Url(c); }

// Whether the value holds a token with a well-known prefix: the prefix at the start of a word
// (not right after a letter or digit) and then a run of token characters of a token's length.
bool holdsPrefixedToken(std::string_view value) {
    for (const TokenPrefix& token : kTokenPrefixes) {
        for (std::size_t at = value.find(token.prefix); at != std::string_view::npos;
             at = value.find(token.prefix, at + 1)) {
            if (at > 0 && std::isalnum(static_cast<unsigned char>(value[at - 1]))) continue;
            std::size_t end = at + token.prefix.size();
            bool digit = false;
            bool upper = false;
            bool lower = false;
            while (end < value.size() && isTokenCharacter(value[end])) {
                const auto c = static_cast<unsigned char>(value[end]);
                digit = digit || std::isdigit(c) != 0;
                upper = upper || std::isupper(c) != 0;
                lower = lower || std::islower(c) != 0;
                ++end;
            }
            if (end - at - token.prefix.size() < token.least) continue;
            if (token.mixed && int(digit) + int(upper) + int(lower) < 2) continue;
            return true;
        }
    }
    return false;
}

// Whether the text is or holds a PEM block (a key or certificate), or a kubeconfig (whose users
// carry tokens, keys or client certificates): as YAML or JSON.
bool holdsPemOrKubeconfig(std::string_view text) {
    if (text.find("-----BEGIN ") != std::string_view::npos) return true;
    for (const std::string_view mark : {"client-key-data", "client-certificate-data", "certificate-authority-data"}) {
        if (text.find(mark) != std::string_view::npos) return true;
    }
    const bool config = text.find("kind: Config") != std::string_view::npos ||
                        text.find("\"kind\": \"Config\"") != std::string_view::npos ||
                        text.find("\"kind\":\"Config\"") != std::string_view::npos;
    return config && text.find("clusters") != std::string_view::npos;
}

// Whether the value holds a PEM block or a kubeconfig, as it is or base64-encoded (in either
// alphabet, with or without line breaks), or a base64-encoded DER key or certificate ("MII": an
// ASN.1 sequence with a two-byte length).
bool holdsKeyMaterial(std::string_view value) {
    if (holdsPemOrKubeconfig(value)) return true;
    const auto inRun = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '-' || c == '_' ||
               c == '=' || c == '\n' || c == '\r' || c == ' ' || c == '\t';
    };
    for (std::size_t start = 0; start < value.size();) {
        if (!inRun(value[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        std::string run;
        while (end < value.size() && inRun(value[end])) {
            const char c = value[end++];
            if (c == '-') run += '+';
            else if (c == '_') run += '/';
            else if (c != '\n' && c != '\r' && c != ' ' && c != '\t') run += c;
        }
        start = end;
        if (run.size() < 32) continue;
        if (run.starts_with("MII") && run.size() >= 64) return true;
        if (const std::optional<std::string> decoded = base64DecodeLenient(run); decoded && holdsPemOrKubeconfig(*decoded)) {
            return true;
        }
    }
    return false;
}

// Whether the name is one of git's settings given through the environment (GIT_CONFIG_COUNT and
// its GIT_CONFIG_KEY_<n> and GIT_CONFIG_VALUE_<n>): a value may be an Authorization header, and
// the set is dropped together so that git never sees half of it.
bool isGitSettingsVariable(std::string_view name) {
    if (name == "GIT_CONFIG_COUNT") return true;
    for (const std::string_view prefix : {std::string_view("GIT_CONFIG_KEY_"), std::string_view("GIT_CONFIG_VALUE_")}) {
        if (name.starts_with(prefix) && name.size() > prefix.size() &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
            return true;
        }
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

    // Whether the path is the home or holds it.
    bool isOrHoldsHome(const std::string& path) const {
        return isOrBeneath(given, path) || isOrBeneath(resolved, path);
    }

    // Whether the path is, lies in or holds a place where secrets are kept.
    bool touchesSecrets(const std::string& path) const {
        return std::any_of(secrets.begin(), secrets.end(), [&](const std::string& secret) {
            return isOrBeneath(path, secret) || isOrBeneath(secret, path);
        });
    }

    // Whether the path is or lies in a place where secrets are kept.
    bool inSecrets(const std::string& path) const {
        return std::any_of(secrets.begin(), secrets.end(),
                           [&](const std::string& secret) { return isOrBeneath(path, secret); });
    }
};

// A tool folder to show: its real path (every link followed), the path it was named by, the links
// on the way from one to the other, and what comes with it when it is shown.
struct ToolFolder {
    std::string real;
    std::string given;
    std::vector<LinkOnTheWay> links;
    std::vector<std::string> environment;
    std::vector<std::string> pythonSites;
};

// The folders collected for the view, in the order found.
struct Collected {
    std::vector<ToolFolder> folders;

    ToolFolder* add(ToolFolder folder) {
        for (ToolFolder& known : folders) {
            if (known.real == folder.real && known.given == folder.given) return &known;
        }
        folders.push_back(std::move(folder));
        return &folders.back();
    }
};

bool inSystemPlace(const std::string& path) {
    return std::any_of(kSystemPlaces.begin(), kSystemPlaces.end(), [&](std::string_view place) {
        return isOrBeneath(path, std::string(place)) || isOrBeneath(std::string(place), path);
    });
}

// Resolves `candidate` (a path as named, anywhere) through every link and keeps it when its end is
// a folder safe to show: never the home nor a folder that holds it, nor one that is, lies in or
// holds a place where secrets are kept or a system place (wherever it lies, in the home or out of
// it), nor one reached through a link that lies in a secret place. nullptr when nothing is kept.
ToolFolder* showFolder(const fs::path& candidate, const HomePlaces& home, Collected& collected) {
    if (!candidate.is_absolute()) return nullptr;
    const std::string given = normal(candidate);
    if (home.touchesSecrets(given)) return nullptr;
    std::vector<LinkOnTheWay> links;
    const std::optional<std::string> real = followLinks(given, links);
    struct stat info {};
    if (!real || *real == "/" || ::stat(real->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return nullptr;
    if (home.isOrHoldsHome(*real) || home.touchesSecrets(*real) || inSystemPlace(*real)) return nullptr;
    for (const LinkOnTheWay& link : links) {
        if (home.inSecrets(link.place)) return nullptr;
    }
    return collected.add({*real, given, std::move(links), {}, {}});
}

// The same for a folder named below the home (as given or resolved).
ToolFolder* showBelowHome(const fs::path& candidate, const HomePlaces& home, Collected& collected) {
    if (!candidate.is_absolute() || !home.below(normal(candidate))) return nullptr;
    return showFolder(candidate, home, collected);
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

// The outermost of the folders; a folder beneath another comes along with it.
std::vector<std::string> outermost(const std::vector<std::string>& folders) {
    std::vector<std::string> kept;
    for (const std::string& folder : folders) {
        const bool held = std::any_of(folders.begin(), folders.end(), [&](const std::string& other) {
            return other != folder && isOrBeneath(folder, other);
        });
        if (!held && std::find(kept.begin(), kept.end(), folder) == kept.end()) kept.push_back(folder);
    }
    return kept;
}

// What a walk of the shown trees found: the credential files, their folders and the sockets to
// cover, and the trees not to show (too large to walk, with too many covers, or not walked
// completely). The folders walked are watched (TreeWatch), so a tree is walked again only after a
// change; a tree not walked completely is tried again at the next command.
struct TreeCovers {
    std::vector<std::string> masked;
    std::vector<std::string> refused;
    bool incomplete = false;
    std::unique_ptr<TreeWatch> watch = std::make_unique<TreeWatch>(false);

    // Whether the trees must be walked again.
    bool changed() const { return incomplete || watch->changed(0); }
};

bool isCredentialFile(std::string_view name) {
    return name.starts_with(".env.") ||
           std::find(kCredentialFiles.begin(), kCredentialFiles.end(), name) != kCredentialFiles.end();
}

bool isCredentialPlace(std::string_view folder, std::string_view name) {
    return std::any_of(kCredentialPlaces.begin(), kCredentialPlaces.end(), [&](const CredentialPlace& place) {
        return place.folder == folder && place.name == name;
    });
}

// Walks each tree for what to cover in it. A tree the walk could not see whole is not shown.
TreeCovers walkTrees(const std::vector<std::string>& trees) {
    TreeCovers found;
    for (const std::string& tree : trees) {
        std::vector<std::string> covers;
        std::size_t budget = kMaxWalkedEntries;
        const WalkEnd end = walkTree(
            tree, found.watch.get(), 0, [&](const std::string& folder, std::string_view name, const struct stat& info) {
                if (budget == 0) return WalkStep::stop;
                --budget;
                if (S_ISLNK(info.st_mode)) return WalkStep::skip;
                if (S_ISSOCK(info.st_mode) || isCredentialPlace(fs::path(folder).filename().string(), name) ||
                    (S_ISREG(info.st_mode) && isCredentialFile(name))) {
                    covers.push_back(folder + "/" + std::string(name));
                    return WalkStep::skip;
                }
                return WalkStep::descend;
            });
        if (end == WalkEnd::incomplete) {
            found.refused.push_back(tree);
            found.incomplete = true;
            if (::access(tree.c_str(), F_OK) != 0 && errno == ENOENT) continue;  // gone: nothing to say
            log("CommandRunner", "The tool folder " + tree + " is not shown to this terminal command: it could not "
                                 "be checked whole for credentials.");
            continue;
        }
        if (end == WalkEnd::stopped || covers.size() > kMaxTreeCovers) {
            log("CommandRunner", "The tool folder " + tree + " is not shown to terminal commands: it is too large "
                                 "to check for credentials, or holds too many.");
            found.refused.push_back(tree);
            continue;
        }
        found.masked.insert(found.masked.end(), covers.begin(), covers.end());
    }
    return found;
}

// What of `realHome` and the shared trees to show, before any command: the folders and, for
// each, what comes with it.
struct ToolPlan {
    std::vector<ToolFolder> folders;
    std::vector<std::string> trees;  // the outermost real folders, walked for credentials
};

}  // namespace

bool carriesSecret(std::string_view entry) {
    const std::string_view given = nameOf(entry);
    const std::string name = text::uppercased(given);
    const std::string_view value = entry.size() > given.size() ? entry.substr(given.size() + 1) : std::string_view();
    if (holdsUrlCredentials(value) || holdsJwt(value) || holdsPrefixedToken(value) || holdsKeyMaterial(value) ||
        isGitSettingsVariable(given)) {
        return true;
    }
    const std::string lowered = text::lowercased(value);
    if (std::any_of(kSecretValueMarks.begin(), kSecretValueMarks.end(),
                    [&](std::string_view mark) { return lowered.find(mark) != std::string::npos; })) {
        return true;
    }
    if (std::find(kPlainNames.begin(), kPlainNames.end(), name) != kPlainNames.end()) return false;
    if (name.ends_with("_PWD") || name.ends_with("_PAT")) return true;
    return std::any_of(kSecretMarks.begin(), kSecretMarks.end(),
                       [&](std::string_view mark) { return name.find(mark) != std::string::npos; });
}

namespace {

ToolPlan planTools(const fs::path& realHome, const std::vector<std::string>& environment) {
    ToolPlan plan;
    const std::string homeText = normal(realHome);
    if (!realHome.is_absolute() || homeText == "/") return plan;
    const HomePlaces home(realHome);
    Collected collected;
    std::error_code ignored;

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
        ToolFolder* folder = showBelowHome(shown, home, collected);
        if (folder != nullptr && root.leads) {
            folder->environment.push_back(std::string(root.variable) + "=" + normal(place));
        }
    }
    for (const fs::path& folder : pythonUserFolders(realHome)) {
        ToolFolder* shown = showBelowHome(folder, home, collected);
        if (shown != nullptr && fs::is_directory(folder / "site-packages"))
            shown->pythonSites.push_back((folder / "site-packages").string());
    }
    // The shared trees outside the home (unless one lies in the home, or is or holds it), under the
    // same rules.
    for (const std::string_view tree : {kHomebrew, kNix}) {
        if (!home.below(normal(fs::weakly_canonical(fs::path(tree), ignored)))) showFolder(fs::path(tree), home, collected);
    }

    std::vector<std::string> reals;
    for (const ToolFolder& folder : collected.folders) reals.push_back(folder.real);
    plan.trees = outermost(reals);
    plan.folders = std::move(collected.folders);
    return plan;
}

bool anyHolds(const std::vector<std::string>& folders, const std::string& path) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return isOrBeneath(path, folder); });
}

// Whether the folder still leads where it did, through the same links.
bool leadsAsBefore(const ToolFolder& folder) {
    std::vector<LinkOnTheWay> links;
    if (followLinks(folder.given, links) != folder.real || links.size() != folder.links.size()) return false;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (links[i].place != folder.links[i].place || links[i].target != folder.links[i].target) return false;
    }
    struct stat info {};
    return ::lstat(folder.real.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The plan's folders for a command that may write to `writable` (real paths), with the covers
// found beneath them: none that is, lies in or was reached through one of those folders, and
// (with `recheck`) none that no longer leads where it did.
UserTools shownTools(const ToolPlan& plan, const TreeCovers& covers, const std::vector<std::string>& writable,
                     bool recheck) {
    std::vector<const ToolFolder*> kept;
    for (const ToolFolder& folder : plan.folders) {
        // What a command may write could lead a later command's view anywhere.
        bool writes = anyHolds(writable, folder.real) || anyHolds(writable, folder.given);
        for (const LinkOnTheWay& link : folder.links) writes = writes || anyHolds(writable, link.place);
        if (writes || anyHolds(covers.refused, folder.real)) continue;
        if (recheck && !leadsAsBefore(folder)) continue;
        kept.push_back(&folder);
    }
    std::vector<std::string> reals;
    for (const ToolFolder* folder : kept) reals.push_back(folder->real);
    const std::vector<std::string> shown = outermost(reals);

    UserTools tools;
    std::vector<std::string> links;
    for (const ToolFolder* folder : kept) {
        for (const LinkOnTheWay& link : folder->links) {
            // A link inside a shown folder shows with it.
            if (!anyHolds(shown, link.place) && std::find(links.begin(), links.end(), link.place) == links.end())
                links.push_back(link.place);
        }
        tools.environment.insert(tools.environment.end(), folder->environment.begin(), folder->environment.end());
        tools.pythonSites.insert(tools.pythonSites.end(), folder->pythonSites.begin(), folder->pythonSites.end());
    }
    for (const std::string& link : links) tools.folders.emplace_back(link);
    for (const std::string& folder : shown) tools.folders.emplace_back(folder);
    for (const std::string& file : covers.masked) {
        if (anyHolds(shown, file) && !anyHolds(writable, file)) tools.masked.emplace_back(file);
    }
    // The Nix daemon's socket folder stays covered whole.
    if (anyHolds(shown, std::string(kNixDaemonSocket))) tools.masked.emplace_back(kNixDaemonSocket);
    return tools;
}

}  // namespace

UserTools userTools(const fs::path& realHome, const std::vector<std::string>& environment) {
    const ToolPlan plan = planTools(realHome, environment);
    return shownTools(plan, walkTrees(plan.trees), {}, false);
}

UserTools userToolsForCommand(const std::vector<fs::path>& writable) {
    // Worked out once per run from the application's own PATH and home; the walk for credentials
    // again only when a folder it walked changed.
    // (The application does not change its environment; whoever does gets a new plan.)
    static std::mutex guard;
    static std::optional<ToolPlan> plan;
    static std::vector<std::string> plannedFor;
    static TreeCovers covers;
    const std::lock_guard lock(guard);
    std::vector<std::string> environment = currentEnvironment();
    const fs::path realHome = realHomeFolder();
    environment.push_back(realHome.string());
    if (!plan || environment != plannedFor) {
        plan = realHome.empty() ? ToolPlan{} : planTools(realHome, environment);
        plannedFor = std::move(environment);
        covers = walkTrees(plan->trees);
    } else if (covers.changed()) {
        covers = walkTrees(plan->trees);
    }
    std::vector<std::string> folders;
    for (const fs::path& folder : writable) {
        folders.push_back(normal(folder));
        std::error_code error;
        const fs::path canonical = fs::weakly_canonical(folder, error);
        if (!error) folders.push_back(normal(canonical));
    }
    return shownTools(*plan, covers, folders, true);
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
        if (std::find(kParentMakeVariables.begin(), kParentMakeVariables.end(), name) != kParentMakeVariables.end()) {
            continue;
        }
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

// Removes the entries `names` of the open homes folder on a worker of its own. A quit stops it
// between them; what is left is removed at the next start.
void removeAside(int homes, std::vector<std::string> names) {
    if (names.empty()) return;
    removeTreesLater(FileDescriptor(::fcntl(homes, F_DUPFD_CLOEXEC, 0)), std::move(names),
                     "emptying the terminal's temporary folders");
}

// Adds what the tree in the open folder holds to `blocks` (512-byte blocks on disk) and `entries`,
// without following links; false as soon as either passes the bound or the tree is deeper than a
// walk goes, or holds a folder it cannot walk. A folder its owner may not list or enter is opened
// up for the count, and its mode given back after.
bool withinBound(int folder, const TemporaryFolderBound& bound, std::uintmax_t& blocks, std::uintmax_t& entries) {
    bool within = true;
    const bool walked = walkOpeningUp(
        folder, S_IRUSR | S_IXUSR, true,
        [&](int, const std::string&, const struct stat* info, int depth) {
            if (info == nullptr) return TreeStep::skip;
            blocks += static_cast<std::uintmax_t>(info->st_blocks);
            within = ++entries <= bound.entries && blocks <= bound.bytes / 512 &&
                     (!S_ISDIR(info->st_mode) || depth < kMaxWalkDepth);
            if (!within) return TreeStep::stop;
            return S_ISDIR(info->st_mode) ? TreeStep::enter : TreeStep::skip;
        },
        [&](int, const std::string&, bool listed) {
            within = listed;
            return within;
        });
    return walked && within;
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
    removeAside(folder.get(), std::move(aside));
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
    if (withinBound(folder.get(), bound, blocks, entries)) return false;
    std::optional<std::string> moved = moveAside(parent.get(), name);
    if (!moved) {
        log("CommandRunner", "Could not empty the terminal's temporary folder " + temporaryFolder.string());
        return false;
    }
    removeAside(parent.get(), {std::move(*moved)});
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
