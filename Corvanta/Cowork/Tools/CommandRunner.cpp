#include "Cowork/Tools/CommandRunner.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/TerminalHome.h"
#include "Cowork/Tools/ToolTypes.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspaceLayer.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/FileDescriptor.h"
#include "Foundation/FolderSteps.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/Subprocess.h"
#include "Foundation/Task.h"
#include "Foundation/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanta::cowork {

namespace {

namespace fs = std::filesystem;

// Tested in this order against the lower-cased line; the trailing blanks belong to the entries.
constexpr std::array<std::string_view, 17> kBlockedFragments = {
    "mkfs",      "shutdown",    "reboot", "halt",      "poweroff", "dd ",       "diskutil", "csrutil", "nvram",
    "launchctl", ":(){:|:&};:", "sudo ",  "chmod 777", "chown",    ">/dev/sda", "killall ", "pkill ",
};

bool isShellSeparator(char c) { return c == ';' || c == '|' || c == '&'; }

// Characters that may stand around a program's name in a shell line without changing it.
bool isCommandPunctuation(char c) {
    return isShellSeparator(c) || c == '(' || c == ')' || c == '{' || c == '}' || c == '`' || c == '$';
}

bool isQuoteOrBackslash(char c) { return c == '\'' || c == '"' || c == '\\'; }

// The lower-cased line as the shell reads its words: quote marks and backslashes removed, tabs
// and line breaks as blanks.
std::string normalizedForFragments(std::string_view commandLine) {
    std::string normalized;
    normalized.reserve(commandLine.size());
    for (const char c : text::lowercased(commandLine)) {
        if (isQuoteOrBackslash(c)) continue;
        normalized += c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ? ' ' : c;
    }
    return normalized;
}

std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

std::vector<std::string> allowedRoots(const fs::path& root, const std::optional<fs::path>& applicationSupportFolder) {
    std::vector<std::string> roots{standardizedPath(root).string()};
    // A root chosen as a link, or through one: the command runs in the folder it leads to, whose
    // path is what `pwd` shows there.
    if (const std::optional<fs::path> real = resolvedPath(root); real && real->string() != roots.front()) {
        roots.push_back(real->string());
    }
    if (applicationSupportFolder && !applicationSupportFolder->empty()) {
        roots.push_back(standardizedPath(*applicationSupportFolder).string());
    }
    roots.emplace_back("/tmp");
    roots.emplace_back("/var/folders");
    for (std::string& folder : roots) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    }
    return roots;
}

// Whether the absolute path, standardised and without trailing shell separators, is a root or lies
// beneath one: "/w/work2" is not under "/w/work", and "/tmp/../etc" is not under "/tmp".
bool startsWithAnyRoot(std::string_view path, const std::vector<std::string>& roots) {
    while (!path.empty() && isShellSeparator(path.back())) path.remove_suffix(1);
    const std::string standardized = standardizedPath(fs::path(path)).string();
    for (const std::string& root : roots) {
        if (root.empty() || !standardized.starts_with(root)) continue;
        if (standardized.size() == root.size() || root == "/" || standardized[root.size()] == '/') return true;
    }
    return false;
}

bool isAcceptedProgramPath(const std::string& token) {
    const std::optional<std::string> decoded = percentDecoded(token);
    return decoded && process::isExecutableFile(*decoded);
}

// "Exit <status>." and, when there is any, the trimmed output on the next line.
std::string exitReport(const process::SpawnOutcome& outcome) {
    std::string combined = text::decodeUtf8Lossy(outcome.standardOutput);
    const std::string errors = text::decodeUtf8Lossy(outcome.standardError);
    if (!errors.empty()) combined += "\n" + errors;
    combined = text::trimmed(combined);
    std::string report = "Exit " + std::to_string(outcome.status) + ".";
    if (!combined.empty()) report += "\n" + truncatedText(combined, kMaxToolOutputChars);
    return report;
}

}  // namespace

std::optional<fs::path> findExecutable(std::string_view name) {
    std::vector<std::string> folders = process::searchPathFolders();
    folders.emplace_back("/usr/local/bin");
    folders.emplace_back("/opt/homebrew/bin");
    return process::findExecutableIn(folders, std::string(name));
}

std::vector<std::string> tokenizeShellCommand(std::string_view commandLine) {
    std::vector<std::string> tokens;
    std::string current;
    bool inSingle = false;
    bool inDouble = false;
    bool escaped = false;
    text::forEachCodePoint(commandLine, [&](std::int32_t codePoint, std::size_t start, std::size_t end) {
        const std::string_view character = commandLine.substr(start, end - start);
        if (escaped) {
            current += character;
            escaped = false;
        } else if (character == "\\") {
            escaped = true;
        } else if (character == "'" && !inDouble) {
            inSingle = !inSingle;
            current += character;
        } else if (character == "\"" && !inSingle) {
            inDouble = !inDouble;
            current += character;
        } else if (codePoint >= 0 && u_isUWhiteSpace(codePoint) && !inSingle && !inDouble) {
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
        } else {
            current += character;
        }
    });
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

std::string stripMatchingQuotes(std::string_view token) {
    if (token.empty()) return {};
    for (const char quote : {'"', '\''}) {
        if (token.front() == quote && token.back() == quote) {
            return token.size() == 1 ? std::string() : std::string(token.substr(1, token.size() - 2));
        }
    }
    return std::string(token);
}

bool containsRemoveCommand(const std::vector<std::string>& tokens) {
    for (const std::string& token : tokens) {
        std::string stripped = stripMatchingQuotes(token);
        std::erase_if(stripped, isQuoteOrBackslash);
        std::string_view word = stripped;
        while (!word.empty() && isCommandPunctuation(word.front())) word.remove_prefix(1);
        while (!word.empty() && isCommandPunctuation(word.back())) word.remove_suffix(1);
        if (!word.empty() && lastPathComponent(word) == "rm") return true;
    }
    return false;
}

std::optional<std::string> outputRedirectionTarget(const std::vector<std::string>& tokens) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if ((token == ">" || token == ">>") && i + 1 < tokens.size()) return tokens[i + 1];
        if (token.starts_with(">")) {
            std::string_view rest = token;
            while (!rest.empty() && rest.front() == '>') rest.remove_prefix(1);
            while (!rest.empty() && rest.back() == '>') rest.remove_suffix(1);
            if (!rest.empty()) return std::string(rest);
        }
    }
    return std::nullopt;
}

std::optional<std::string> checkCommandSafety(std::string_view commandLine, const fs::path& root,
                                              const std::optional<fs::path>& applicationSupportFolder) {
    const std::string lowered = normalizedForFragments(commandLine);
    for (const std::string_view fragment : kBlockedFragments) {
        if (lowered.find(fragment) != std::string::npos) return "Command blocked for safety.";
    }
    const std::vector<std::string> tokens = tokenizeShellCommand(commandLine);
    if (containsRemoveCommand(tokens)) return "rm is disabled. Use delete_file to move items to .cowork_trash.";

    const std::vector<std::string> roots = allowedRoots(root, applicationSupportFolder);
    for (const std::string& token : tokens) {
        const std::string path = stripMatchingQuotes(token);
        if (!path.starts_with("/") || isAcceptedProgramPath(path)) continue;
        if (!startsWithAnyRoot(path, roots)) return "Absolute path outside workspace is not allowed: " + path;
    }
    if (const std::optional<std::string> target = outputRedirectionTarget(tokens)) {
        const std::string path = stripMatchingQuotes(*target);
        if (path.starts_with("/") && !startsWithAnyRoot(path, roots)) {
            return "Output redirection outside workspace is blocked: " + path;
        }
    }
    return std::nullopt;
}

// The report of a line that may not run ("Error: ..."), or nullopt.
std::optional<std::string> runCommandRefusal(std::string_view displayedLine, const CommandSetting& setting) {
    const std::string line = text::trimmed(displayedLine);
    if (line.empty()) return "Error: Empty command.";
    if (text::graphemeCount(line) > kMaxCommandChars) return "Error: Command too long.";
    if (const std::optional<std::string> refusal =
            checkCommandSafety(line, setting.filterRoot.value_or(setting.folder), setting.applicationSupportFolder)) {
        return "Error: " + *refusal;
    }
    return std::nullopt;
}

CommandReport runCommandReport(std::string_view displayedLine, const std::vector<std::string>& argv,
                               const CommandSetting& setting, std::stop_token stop) {
    if (std::optional<std::string> refusal = runCommandRefusal(displayedLine, setting)) return {std::move(*refusal)};

    process::SpawnRequest request;
    request.argv = argv;
    request.workingDirectory = setting.folder;
    // A confined command reads /dev/null instead: Corvanta's own input may be the user's terminal.
    request.inheritStandardInput = !setting.confinement;
    request.captureStandardError = true;
    request.timeout = setting.timeout;
    request.killGrace = setting.killGrace;
    request.confinement = setting.confinement;
    request.environment = setting.environment;
    const Expected<process::SpawnOutcome> outcome = process::spawnAndWait(request, stop);
    if (!outcome) return {"Error: " + outcome.error().message};
    switch (outcome->end) {
        case process::SpawnOutcome::End::timedOut:
            return {"Error: Command timed out."};
        case process::SpawnOutcome::End::stopped:
            throw CancellationError();
        case process::SpawnOutcome::End::exited:
        case process::SpawnOutcome::End::signalled:
            break;
    }
    return {exitReport(*outcome), outcome->end == process::SpawnOutcome::End::exited && outcome->status == 0};
}

std::string runCommand(std::string_view displayedLine, const std::vector<std::string>& argv,
                       const CommandSetting& setting, std::stop_token stop) {
    return runCommandReport(displayedLine, argv, setting, stop).text;
}

process::Confinement terminalConfinement(const fs::path& workspace,
                                         const std::optional<fs::path>& applicationSupportFolder) {
    const fs::path root = standardizedPath(workspace);
    // The same folders the filter lets absolute paths name.
    std::vector<fs::path> writable = process::temporaryFolders();
    writable.insert(writable.begin(), root);
    process::Confinement confinement = process::confinedTo(std::move(writable));
    confinement.processLimit = kTerminalProcessLimit;
    confinement.isolateSession = true;
    if (applicationSupportFolder && !applicationSupportFolder->empty()) {
        // The run folders the agent makes: <support>/CoworkRuns/<run>/, its default workspace inside.
        const fs::path runs = standardizedPath(*applicationSupportFolder) / "CoworkRuns";
        const fs::path inside = root.lexically_relative(runs);
        if (!inside.empty() && *inside.begin() != ".." && *inside.begin() != ".") {
            confinement.writableFolders.push_back(runs / *inside.begin());
        }
    }
    return confinement;
}

// The most lines about the carried-over changes a report holds.
constexpr std::size_t kMaxLayerNotes = 20;

namespace {

// The name of every folder of one process's layers begins with this, then a random part.
std::string layerFolderPrefix() { return "corvanta-layers-" + std::to_string(::geteuid()) + "-"; }
// The lock file inside it, which the process that made it holds until it ends.
constexpr const char* kLayerLockName = "lock";

// A folder that may hold layer folders, open: <support>/CoworkLayers (made where missing and, being
// this user's own, made private), the temporary folder, and $XDG_RUNTIME_DIR where it is a private
// folder of this user's (layerHomes()).
struct LayerHome {
    fs::path path;
    FileDescriptor folder;
};

// Whether the open folder is a real folder of this user's that no one else may enter.
bool isPrivateFolder(int folder) {
    struct stat info {};
    return ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// The real path of an open folder.
std::optional<fs::path> realPathOf(int folder) {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(folder), error);
    if (error || !path.is_absolute()) return std::nullopt;
    return path;
}

// The folder's path, every link on the way resolved, with a "/" at its end.
std::string resolvedFolder(const fs::path& path) {
    std::error_code ignored;
    return fs::weakly_canonical(path, ignored).string() + "/";
}

// Why a folder could not serve: "No space left on device in /tmp".
std::string failureIn(int error, const fs::path& folder) { return std::strerror(error) + std::string(" in ") + folder.string(); }

// The homes in the order they serve, and why the others could not.
struct LayerHomes {
    std::vector<LayerHome> homes;
    std::vector<std::string> failures;
};

// The homes, those inside the folder `covered` (resolvedFolder(); "" none) left out; with `make`,
// <support>/CoworkLayers is made where missing.
LayerHomes layerHomes(const std::optional<fs::path>& applicationSupportFolder, const std::string& covered, bool make) {
    const auto outside = [&covered](const fs::path& path) {
        return covered.empty() || !resolvedFolder(path).starts_with(covered);
    };
    LayerHomes found;
    const auto add = [&found](const fs::path& path, FileDescriptor folder, bool isPrivate) {
        if (!folder) {
            found.failures.push_back(failureIn(errno, path));
        } else if (!isPrivate) {
            found.failures.push_back(failureIn(EACCES, path));
        } else {
            found.homes.push_back({path, std::move(folder)});
        }
    };
    const fs::path layers = applicationSupportFolder && !applicationSupportFolder->empty()
                                ? standardizedPath(*applicationSupportFolder) / "CoworkLayers"
                                : fs::path();
    if (!layers.empty() && outside(layers)) {
        if (make) {
            std::error_code ignored;
            fs::create_directories(layers.parent_path(), ignored);
            ::mkdir(layers.c_str(), 0700);
        }
        FileDescriptor folder(::open(layers.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        // An older Corvanta made it open to others to read; being this user's own, it is closed.
        if (folder && ::fstat(folder.get(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) {
            ::fchmod(folder.get(), 0700);
        }
        const bool isPrivate = folder && isPrivateFolder(folder.get());
        add(layers, std::move(folder), isPrivate);
    }
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) {
        const char* named = std::getenv("TMPDIR");
        found.failures.push_back(failureIn(error.value(), named != nullptr && named[0] != '\0' ? named : "/tmp"));
    } else if (!temporary.empty() && outside(temporary)) {
        // Anyone may write there: only a folder made fresh inside is this process's.
        add(standardizedPath(temporary), FileDescriptor(::open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
            true);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/' && outside(runtime)) {
        FileDescriptor folder(::open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // One that is not a private folder of this user's is no place for layers: no failure.
        if (folder && isPrivateFolder(folder.get())) found.homes.push_back({standardizedPath(runtime), std::move(folder)});
    }
    return found;
}

// One process's folder of layers in a layer home: the home (open), the folder (open) and its name
// there, and the lock held in it.
struct ProcessLayers {
    FileDescriptor home;
    std::string name;
    LayerFolder folder;
    FileDescriptor opened;
    FileDescriptor lock;
};

// This process's folders of layers, by the path of the home they lie in, and the process that
// made them (a child forked from it has them too, but is not the one that removes them at its end).
struct HeldLayerFolders {
    std::mutex mutex;
    std::map<std::string, ProcessLayers> folders;
    std::vector<ProcessLayers> retired;
    pid_t owner = 0;
};

HeldLayerFolders& heldLayerFolders() {
    static auto* const held = new HeldLayerFolders();
    return *held;
}

// At the process's end: each of its folders that holds nothing but its lock (its layers removed
// already) is removed; one that still holds something stays, unlocked, for the next start.
void removeEmptyLayerFolders() {
    HeldLayerFolders& held = heldLayerFolders();
    const std::lock_guard lock(held.mutex);
    if (held.owner != ::getpid()) return;
    for (auto& [path, layers] : held.folders) {
        const std::optional<std::vector<std::string>> names = namesIn(layers.opened.get());
        if (!names || *names != std::vector<std::string>{kLayerLockName}) continue;
        if (::unlinkat(layers.opened.get(), kLayerLockName, 0) == 0) {
            ::unlinkat(layers.home.get(), layers.name.c_str(), AT_REMOVEDIR);
        }
    }
}

// Makes this process's folder of layers in the open home: a fresh private folder with a random name
// and the lock file inside, taken. The errno value of the step that failed where it cannot be made.
Expected<ProcessLayers> makeProcessLayers(LayerHome& home) {
    int failed = EEXIST;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string name = layerFolderPrefix() + makeUuid().substr(0, 12);
        if (::mkdirat(home.folder.get(), name.c_str(), 0700) != 0) {
            const int error = errno;
            if (error == EEXIST) continue;
            return Failure{failureIn(error, home.path), error};
        }
        FileDescriptor opened(
            ::openat(home.folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A umask may have taken the owner's own rights.
        if (opened) ::fchmod(opened.get(), 0700);
        FileDescriptor lock(
            opened ? ::openat(opened.get(), kLayerLockName, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                   : -1);
        failed = errno;
        const std::optional<fs::path> path = opened ? realPathOf(opened.get()) : std::nullopt;
        // A start that looked in at once may have taken the lock first: it removes the folder.
        if (!opened || !isPrivateFolder(opened.get()) || !lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 ||
            !path) {
            // A folder it could make but not fill (no inodes left) goes again.
            if (opened && !lock) {
                ::unlinkat(home.folder.get(), name.c_str(), AT_REMOVEDIR);
                return Failure{failureIn(failed, home.path), failed};
            }
            continue;
        }
        ProcessLayers made{std::move(home.folder), name, {*path, opened.get()}, std::move(opened), std::move(lock)};
        return made;
    }
    return Failure{failureIn(failed, home.path), failed};
}

}  // namespace

Expected<LayerFolder> layerParent(const fs::path& workspace, const std::optional<fs::path>& applicationSupportFolder) {
    HeldLayerFolders& held = heldLayerFolders();
    const std::lock_guard lock(held.mutex);
    // The overlay refuses a layer inside the folder it covers.
    LayerHomes found = layerHomes(applicationSupportFolder, resolvedFolder(workspace), true);
    for (LayerHome& home : found.homes) {
        auto existing = held.folders.find(home.path.string());
        if (existing != held.folders.end()) {
            struct stat info {};
            struct stat named {};
            if (::fstat(existing->second.opened.get(), &info) == 0 && info.st_nlink > 0 &&
                ::lstat(existing->second.folder.path.c_str(), &named) == 0 && named.st_dev == info.st_dev &&
                named.st_ino == info.st_ino) {
                return existing->second.folder;
            }
            // Removed or moved since: a fresh one. The old one stays locked, as its layers may be in use.
            held.retired.push_back(std::move(existing->second));
            held.folders.erase(existing);
        }
        Expected<ProcessLayers> made = makeProcessLayers(home);
        if (!made) {
            found.failures.push_back(made.error().message);
            continue;
        }
        if (held.owner != ::getpid()) {
            held.owner = ::getpid();
            static std::once_flag registered;
            std::call_once(registered, [] { std::atexit(removeEmptyLayerFolders); });
        }
        return held.folders.emplace(home.path.string(), std::move(*made)).first->second.folder;
    }
    if (found.failures.empty()) return Failure{"no folder outside the workspace can hold it", ENOENT};
    std::string reasons;
    for (const std::string& failure : found.failures) reasons += (reasons.empty() ? "" : "; ") + failure;
    return Failure{reasons, 0};
}

void removeLeftoverLayers(const fs::path& applicationSupportFolder) {
    HeldLayerFolders& held = heldLayerFolders();
    const std::lock_guard lock(held.mutex);
    const std::string prefix = layerFolderPrefix();
    for (LayerHome& home : layerHomes(applicationSupportFolder, "", false).homes) {
        std::vector<std::string> leftover;
        for (const std::string& name : namesIn(home.folder.get()).value_or(std::vector<std::string>{})) {
            struct stat info {};
            if (!name.starts_with(prefix) ||
                ::fstatat(home.folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
                info.st_uid != ::geteuid()) {
                continue;
            }
            const auto own = held.folders.find(home.path.string());
            if (own != held.folders.end() && own->second.name == name) continue;
            const FileDescriptor folder(
                ::openat(home.folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // No lock yet: a Corvanta is making the folder just now.
            const FileDescriptor lockFile(
                folder ? ::openat(folder.get(), kLayerLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1);
            struct stat lockInfo {};
            if (!lockFile || ::fstat(lockFile.get(), &lockInfo) != 0 || !S_ISREG(lockInfo.st_mode) ||
                lockInfo.st_uid != ::geteuid()) {
                continue;
            }
            // Held by no process, the folder's layers are left over: no command of a running
            // Corvanta uses them.
            if (::flock(lockFile.get(), LOCK_EX | LOCK_NB) == 0) {
                leftover.push_back(name);
            } else {
                const int error = errno;
                log("CommandRunner", "The layers in " + (home.path / name).string() + " are kept: " +
                                         (error == EWOULDBLOCK ? std::string("another Corvanta is running")
                                                               : "cannot tell whether another Corvanta uses them (" +
                                                                     std::string(std::strerror(error)) + ")"));
            }
        }
        if (!leftover.empty()) {
            removeTreesLater(std::move(home.folder), std::move(leftover),
                             "removing the layers an earlier Corvanta left");
        }
    }
}

namespace {

// Gives a confined command its home and temporary folder (kept between the commands of its
// workspace, seen by no other workspace's), the user's tools read-only where it gets a view of its
// own, the user's git identity and the environment to go with them.
// Returns the home.
fs::path prepareTerminal(CommandSetting& setting, const process::ConfinementSupport& support) {
    process::Confinement& confinement = *setting.confinement;
    const fs::path home = terminalHome(setting.folder, setting.applicationSupportFolder);
    confinement.writableFolders.push_back(home);
    confinement.temporaryFolder = terminalTemporaryFolder(setting.folder, setting.applicationSupportFolder);
    const std::vector<std::string> inherited = currentEnvironment();
    std::vector<std::string> extra;
    // Only a view of its own covers the credential files among the tools and holds its own
    // /run/user/<uid>.
    const bool view = confinement.usePidNamespace ? support.sessionView : support.sessionViewWithoutPidNamespace;
    if (view && confinement.readableFolders) {
        // What this command may write to: its workspace, run folder, home and temporary folder, and
        // every other workspace's home and run (the host's temporary folders are its own in the view).
        std::vector<fs::path> writable = {*confinement.temporaryFolder};
        const std::vector<fs::path> temporary = process::temporaryFolders();
        for (const fs::path& folder : confinement.writableFolders) {
            if (std::find(temporary.begin(), temporary.end(), folder) == temporary.end()) writable.push_back(folder);
        }
        if (setting.applicationSupportFolder && !setting.applicationSupportFolder->empty()) {
            const fs::path support = standardizedPath(*setting.applicationSupportFolder);
            for (const char* folder : {"CoworkHomes", "CoworkRuns", "CoworkLayers"}) writable.push_back(support / folder);
        }
        UserTools tools = userToolsForCommand(writable);
        confinement.readableFolders->insert(confinement.readableFolders->end(), tools.folders.begin(),
                                            tools.folders.end());
        confinement.maskedPaths.insert(confinement.maskedPaths.end(), tools.masked.begin(), tools.masked.end());
        extra = std::move(tools.environment);
        givePythonUserSites(home, tools.pythonSites);
        extra.push_back("XDG_RUNTIME_DIR=/run/user/" + std::to_string(::getuid()));
    }
    if (!setting.environment) setting.environment = terminalEnvironment(home, inherited, extra);
    // The user's identity is read only while the home lacks one (git is not started otherwise).
    if (lacksGitIdentity(home)) giveGitIdentity(home, globalGitIdentity(inherited));
    return home;
}

// The path of `folder` below the workspace's real folder `top`; nullopt where it lies elsewhere (or
// is the workspace itself).
std::optional<std::string> placeBelow(const fs::path& top, const fs::path& folder) {
    std::error_code error;
    const fs::path real = fs::weakly_canonical(folder, error);
    if (error) return std::nullopt;
    const fs::path inside = real.lexically_relative(top);
    if (inside.empty() || inside == "." || *inside.begin() == "..") return std::nullopt;
    return inside.generic_string();
}

// Corvanta's own folders that the workspace (whose real folder is `top`) holds, and the command's
// own folders in them (its home and temporary folder).
KeptPlaces keptPlaces(const fs::path& top, const CommandSetting& setting, const fs::path& home) {
    KeptPlaces places;
    for (const std::optional<fs::path>& folder : {setting.applicationSupportFolder, setting.configurationFolder}) {
        if (!folder || folder->empty()) continue;
        if (std::optional<std::string> place = placeBelow(top, *folder)) places.kept.push_back(std::move(*place));
    }
    if (places.kept.empty()) return places;
    for (const std::optional<fs::path>& folder :
         {std::optional<fs::path>(home), setting.confinement->temporaryFolder}) {
        if (!folder) continue;
        const std::optional<std::string> place = placeBelow(top, *folder);
        if (place && std::any_of(places.kept.begin(), places.kept.end(),
                                 [&](const std::string& kept) { return place->starts_with(kept + "/"); })) {
            places.open.push_back(*place);
        }
    }
    return places;
}

// The line an answer ends with where root's command ran as root, and the log's once.
std::optional<std::string> rootNote(const process::Confinement& confinement) {
    if (::geteuid() != 0 || process::runsUnderCommandId(confinement)) return std::nullopt;
    static std::once_flag logged;
    std::call_once(logged, [] {
        log("CommandRunner",
            "Root's terminal commands run as root: this system cannot run them under an id of their own.");
    });
    return "This command ran as root: this system cannot run it under an id of its own.";
}

// Empties the workspace's temporary folder past its bound once the command has ended, however it
// ended (its processes are gone by then).
class TemporaryFolderCheck {
public:
    explicit TemporaryFolderCheck(const CommandSetting& setting) : bound_(setting.temporaryBound) {
        if (setting.confinement) folder_ = setting.confinement->temporaryFolder;
    }
    TemporaryFolderCheck(const TemporaryFolderCheck&) = delete;
    TemporaryFolderCheck& operator=(const TemporaryFolderCheck&) = delete;
    ~TemporaryFolderCheck() {
        if (!folder_) return;
        try {
            boundTerminalTemporaryFolder(*folder_, bound_);
        } catch (const std::exception& failure) {
            log("CommandRunner", "Could not check the terminal's temporary folder: " + describeFailure(failure));
        }
    }

private:
    std::optional<fs::path> folder_;
    TemporaryFolderBound bound_;
};

// Carries the command's layer into the workspace it ran in, held open since it started. The layer
// is read with this process's rights (root's overlay marks take root's to read); the carry-over
// acts with the command's (process::runWithCommandRights), so the kernel refuses it what it
// refused the command. One carry-over runs at a time: no other command's carry-over moves the
// folders of this one's workspace while it works in them.
std::vector<std::string> carryOver(const WorkspaceLayer& layer, const WorkspaceDir& workspace,
                                   const process::Confinement& confinement, const CarryOptions& options) {
    static std::mutex oneAtATime;
    const std::lock_guard lock(oneAtATime);
    const OverlayMarks marks = process::layerInUserNamespace(confinement) ? OverlayMarks::user : OverlayMarks::trusted;
    std::vector<std::string> notes;
    try {
        const std::shared_ptr<const WorkspaceLayer::Reading> reading = layer.read(marks);
        // Which files other programs hold open is seen with this process's rights too.
        CarryOptions withHolders = options;
        struct stat top {};
        if (WorkspaceLayer::copiedUpFiles(*reading) && ::fstat(workspace.descriptor(), &top) == 0) {
            withHolders.heldOpen = filesHeldOpen(top.st_dev);
        }
        process::runWithCommandRights({workspace.descriptor(), layer.upperDescriptor()}, [&] {
            notes = WorkspaceLayer::carryOver(*reading, workspace, withHolders);
        });
    } catch (const std::exception& failure) {
        log("CommandRunner", "A command's changes could not be carried over: " + describeFailure(failure));
        return {"Not carried over: . (" + describeFailure(failure) + ")"};
    }
    return notes;
}

// The name of a group for the answer: "group 100 (users)", or its number alone.
std::string groupShown(gid_t group) {
    std::array<char, 4096> buffer{};
    struct group entry {};
    struct group* found = nullptr;
    std::string shown = "group " + std::to_string(group);
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        shown += std::string(" (") + found->gr_name + ")";
    }
    return shown;
}

// A user's command runs in a layer laid in a user namespace of its own, which maps this user's own
// user and group and no other: the kernel refuses it any change of an item of another owner or
// group, and anything made in a folder of another group (a team folder of a group the user has
// only among its other groups), as too large a value (EOVERFLOW). The command's output names such
// items where its tools say so; the answer names them again and says why, in plain words.
std::vector<std::string> unmappedNotes(const std::string& output, const WorkspaceDir& workspace) {
    // As tools say it ("mkdir: cannot create directory 'x': Value too large for defined data type")
    // and as shells do ("zsh:1: value too large for defined data type: x").
    std::string refusal = std::strerror(EOVERFLOW);
    std::transform(refusal.begin(), refusal.end(), refusal.begin(), [](unsigned char c) { return std::tolower(c); });
    std::vector<std::string> notes;
    std::set<std::string> named;
    std::size_t lineStart = 0;
    for (std::size_t lineEnd = 0; lineStart < output.size(); lineStart = lineEnd + 1) {
        lineEnd = std::min(output.find('\n', lineStart), output.size());
        const std::string line = output.substr(lineStart, lineEnd - lineStart);
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::size_t at = lower.find(": " + refusal);
        if (at == std::string::npos) continue;
        // The path follows the refusal, or is the last word before it, quoted or not.
        std::string path = line.substr(std::min(line.size(), at + 2 + refusal.size()));
        if (path.starts_with(": ")) {
            path.erase(0, 2);
        } else {
            const std::string before = line.substr(0, at);
            const std::size_t word = before.find_last_of(" :");
            path = word == std::string::npos ? before : before.substr(word + 1);
        }
        for (const std::string_view quote : {"'", "\"", "\u2018", "\u2019"}) {
            if (path.starts_with(quote)) path.erase(0, quote.size());
            if (path.ends_with(quote)) path.erase(path.size() - quote.size());
        }
        // Only items inside the workspace are named, looked at beneath it without following links.
        fs::path relative = fs::path(path).lexically_normal();
        if (relative.is_absolute()) relative = relative.lexically_relative(workspace.path());
        std::string place = relative.string();
        if (place.empty() || place == "." || *relative.begin() == ".." || !named.insert(place).second) continue;
        if (place.ends_with('/')) place.pop_back();
        // A name the command made may hold any character: shown so that it stays one line.
        const std::string shownPath = shownName(place);
        // The item, or the first folder around it, that is not this user's own user and group.
        std::string why;
        for (int depth = 0; depth < 64 && why.empty(); ++depth) {
            struct stat info {};
            bool found = false;
            if (place.empty()) {
                found = ::fstat(workspace.descriptor(), &info) == 0;
            } else {
                const auto [inner, leaf] = splitLast(place);
                const FileDescriptor folder(openBeneath(workspace.descriptor(), inner, O_PATH | O_DIRECTORY));
                found = folder && ::fstatat(folder.get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
            }
            if (found) {
                const std::string shown = depth == 0 ? "it" : "its folder " + (place.empty() ? "." : shownName(place));
                if (info.st_uid != ::geteuid()) {
                    why = shown + " belongs to user " + std::to_string(info.st_uid);
                } else if (info.st_gid != ::getegid()) {
                    why = shown + " belongs to " + groupShown(info.st_gid);
                }
            }
            if (place.empty()) break;
            place = splitLast(place).first;
        }
        if (why.empty()) why = "it or its folder belongs to another user or group";
        notes.push_back("Not changed: " + shownPath + " (" + why +
                        ", and a command runs with this user's own user and group only; change it outside the "
                        "terminal)");
    }
    return notes;
}

// Whether the workspace's path still leads to the folder `workspace` holds (a link chosen as the
// workspace may lead elsewhere by now, or the folder may have been moved or replaced).
bool stillLeadsTo(const fs::path& path, const struct stat& held) {
    struct stat now {};
    return ::stat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

// The answer where a command's copy-on-write layer could not be made, and why: the command did not
// run, and nothing changed.
ToolResult layerRefusal(const std::string& reason) {
    return errorResult("The command did not run: its copy-on-write layer could not be made (" + reason +
                       "). Nothing in the workspace changed. Make room in that folder or make it writable (or start "
                       "Corvanta with TMPDIR naming another folder of yours), then run the command again.");
}

// The line every answer ends with where this system cannot lay a copy-on-write layer at all.
constexpr const char* kNoLayerNote =
    "This command ran without a copy-on-write layer: this system cannot lay one, so what it deleted or "
    "overwrote is not kept in .cowork_trash.";

// Logs once what confinement this system cannot give terminal commands.
void logMissingConfinement(const process::ConfinementSupport& support, const process::Confinement& confinement) {
    static std::once_flag reported;
    std::call_once(reported, [&support, &confinement] {
        if (support.landlockAbi == 0) {
            log("CommandRunner", "Terminal commands are not confined: this kernel offers no Landlock.");
        }
        if (!support.pidNamespace) {
            log("CommandRunner", "Terminal commands get no PID namespace; their descendants are ended one by one.");
        }
        if (!support.readOnlyMounts) {
            log("CommandRunner",
                "Terminal commands get no read-only mounts: they can still change modes, owners and "
                "times of files outside the folders they may write to.");
        }
        if (!support.layers) {
            log("CommandRunner",
                "Terminal commands change the workspace directly: this system cannot give them a "
                "copy-on-write layer, so what they delete or overwrite is not kept in .cowork_trash.");
        }
        if (!support.processLimit) {
            log("CommandRunner", "Terminal commands get no process limit on this system.");
        }
        const bool view = confinement.usePidNamespace ? support.sessionView : support.sessionViewWithoutPidNamespace;
        if (!view || !support.landlockScopes) {
            log("CommandRunner",
                std::string("Terminal commands could reach the session's ") +
                    (view ? "abstract UNIX sockets: this kernel's Landlock has no scopes"
                          : "UNIX sockets: this system cannot give them a root of their own") +
                    (support.socketFilter ? ", so creating UNIX sockets is refused instead."
                                          : ", and it cannot refuse their UNIX sockets either."));
        }
        if (!support.socketFilter) {
            log("CommandRunner",
                "Terminal commands get no system-call filter on this system: they can use the kernel's "
                "keyrings and its mount interface.");
        }
    });
}

}  // namespace

ToolResult runTerminalCommand(std::string_view commandLine, const CommandSetting& setting, std::stop_token stop) {
    const std::string line = text::trimmed(commandLine);
    const std::vector<std::string> argv = {"/bin/zsh", "-lc", line};
    if (!setting.confinement || runCommandRefusal(line, setting))
        return ToolResult{runCommand(line, argv, setting, stop), {}};
    // The layer, and every check of what this system offers that needs folders of its own, work in a
    // private folder of this process's own: where none can be made, or a check could not decide for a
    // reason that may pass, the command does not run (the next command tries again).
    const Expected<LayerFolder> parent = layerParent(setting.folder, setting.applicationSupportFolder);
    if (!parent) return layerRefusal(parent.error().message);
    const fs::path layerHome = parent->path.parent_path();
    const Expected<process::ConfinementSupport> probed = process::confinementSupport(parent->path);
    if (!probed) return layerRefusal(probed.error().message + " in " + layerHome.string());
    const process::ConfinementSupport& support = *probed;
    logMissingConfinement(support, *setting.confinement);
    CommandSetting confined = setting;
    fs::path home;
    try {
        home = prepareTerminal(confined, support);
    } catch (const std::exception& failure) {
        return errorResult("Could not prepare the terminal's home: " + describeFailure(failure));
    }
    const TemporaryFolderCheck temporaryCheck(confined);
    if (!(setting.confinement->usePidNamespace ? support.layers : support.layersWithoutPidNamespace)) {
        // The kernel refuses every overlay of this user's: the command changes the workspace itself.
        std::string report = runCommand(line, argv, confined, stop);
        if (const std::optional<std::string> note = rootNote(*confined.confinement)) report += "\n" + *note;
        return ToolResult{report + "\n" + kNoLayerNote, {}};
    }

    // The command sees the workspace through a copy-on-write layer; what it changed is carried in
    // afterwards, and whatever it deleted or replaced goes to the trash first. The changes are
    // carried in even when the command timed out or was stopped: they are its work so far.
    // The workspace is resolved once, where it is opened: the overlay is laid over that very
    // folder at its real path (a workspace chosen as a link, or through one, is the folder it led
    // to), and the carry-over works in the same folder through its descriptor.
    std::optional<WorkspaceLayer> layer;
    std::optional<WorkspaceDir> workspace;
    process::Confinement::Layer laid;
    struct stat held {};
    KeptPlaces places;
    try {
        layer.emplace(parent->descriptor, parent->path);
    } catch (const fs::filesystem_error& failure) {
        return layerRefusal(failureIn(failure.code().value(), layerHome));
    }
    try {
        workspace.emplace(setting.folder);
        if (::fstat(workspace->descriptor(), &held) != 0) {
            throw fs::filesystem_error("cannot open workspace", setting.folder,
                                       std::error_code(errno, std::generic_category()));
        }
        layer->showAs(held);
        laid.folder = workspace->realFolder();
        laid.upper = layer->upper();
        laid.work = layer->work();
        laid.upperDescriptor = layer->upperDescriptor();
        laid.workDescriptor = layer->workDescriptor();
        laid.identity = process::Confinement::Layer::Identity{held.st_dev, held.st_ino};
        // The agent's folders and Corvanta's own are read-only to the command; its own home and
        // temporary folder inside Corvanta's stay writable.
        places = keptPlaces(laid.folder, confined, home);
        laid.readOnly = agentFolderNames();
        laid.readOnly.insert(laid.readOnly.end(), places.kept.begin(), places.kept.end());
        laid.writableInside = places.open;
    } catch (const std::exception& failure) {
        return errorResult("Could not prepare the workspace layer: " + describeFailure(failure));
    }
    keepAgentFoldersOutOfGit(*workspace);
    CommandSetting layered = std::move(confined);
    layered.confinement->layer = std::move(laid);
    std::string report;
    std::exception_ptr cancelled;
    // From here on, a change of a workspace file the command did not make is someone else's.
    const timespec started = commandStartTime();
    try {
        report = runCommand(line, argv, layered, stop);
    } catch (const CancellationError&) {
        cancelled = std::current_exception();
    }
    if (process::layerInUserNamespace(*layered.confinement)) {
        for (const std::string& note : unmappedNotes(report, *workspace)) report += "\n" + note;
    }
    if (const std::optional<std::string> note = rootNote(*layered.confinement)) report += "\n" + *note;
    std::vector<std::string> notes =
        carryOver(*layer, *workspace, *layered.confinement, CarryOptions{setting.runBackup, places, started, {}});
    if (!stillLeadsTo(setting.folder, held)) {
        notes.insert(notes.begin(),
                     "The workspace's path leads elsewhere now: the changes were carried into "
                     "the folder the command ran in.");
    }
    // What was not carried over comes first, then the conflicts: the answer may show only some of
    // the lines, and never leaves out a conflict.
    const auto notCarried = std::stable_partition(
        notes.begin(), notes.end(), [](const std::string& note) { return note.starts_with("Not carried over: "); });
    const auto conflicts = std::stable_partition(notCarried, notes.end(), isConflictNote);
    keepAgentFoldersOutOfGit(*workspace);
    if (cancelled) std::rethrow_exception(cancelled);
    // A command that rewrote many files would otherwise bury its own output.
    const auto conflictCount = static_cast<std::size_t>(conflicts - notCarried);
    const std::size_t room = notes.size() > kMaxLayerNotes
                                 ? std::max(kMaxLayerNotes - 1, conflictCount) - conflictCount
                                 : notes.size() - conflictCount;
    std::size_t left = room;
    std::size_t folded = 0;
    for (auto note = notes.begin(); note != notes.end(); ++note) {
        const bool conflict = note >= notCarried && note < conflicts;
        if (!conflict && left == 0) {
            ++folded;
            continue;
        }
        if (!conflict) --left;
        report += "\n" + *note;
    }
    if (folded > 0) report += "\n… and " + std::to_string(folded) + " more changes (see .cowork_trash).";
    return ToolResult{report, {}};
}

}  // namespace corvanta::cowork
