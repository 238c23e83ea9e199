#pragma once

// Outside programs for the agent's tools: finding an installed program, the safety filter every
// command line passes before anything runs, and the runner that starts a vetted command and
// reports its exit status and output.
//
// The filter always judges the command line as the user or model would read it. The agent's own
// terminal commands run that very line in a login shell (running a shell line is their job);
// conversions show a line built from quoted paths but start their program with an argument
// vector, so a file name holding quotes or "$(...)" can never become shell syntax.

#include "Cowork/CoworkShared.h"
#include "Cowork/Tools/TerminalHome.h"
#include "Foundation/Subprocess.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

inline constexpr std::size_t kMaxCommandChars = 4000;

// The first executable file `name` in the folders of $PATH, then /usr/local/bin, then
// /opt/homebrew/bin.
std::optional<std::filesystem::path> findExecutable(std::string_view name);

// Words of a command line roughly as a shell splits them: quote marks stay in the words, a
// backslash escapes the next character (inside quotes too) and is dropped.
std::vector<std::string> tokenizeShellCommand(std::string_view commandLine);
// The token without one pair of enclosing double (else single) quote marks.
std::string stripMatchingQuotes(std::string_view token);
// Whether some token names the program "rm" (by itself or as the last path component). Quote
// marks inside a token and the shell's separators and brackets around it do not hide it, so
// r''m, "r"m and $(echo rm) count.
bool containsRemoveCommand(const std::vector<std::string>& tokens);
// The first output redirection target: the token after ">" or ">>", or the rest of a token that
// begins with ">".
std::optional<std::string> outputRedirectionTarget(const std::vector<std::string>& tokens);

// nullopt when the line may run with `root` as its folder; otherwise the refusal (no "Error: ").
// Blocked fragments are looked for with quote marks and backslashes removed and tabs and line
// breaks read as blanks. Allowed roots for absolute paths: the standardised root and its real path
// (every link on the way resolved: a root chosen as a link, or through one, is the folder the
// command runs in), the application-support folder (when known, an empty path is not), "/tmp" and
// "/var/folders"; a path lies under a root when, standardised, it is the root or continues it
// after a "/".
std::optional<std::string> checkCommandSafety(std::string_view commandLine, const std::filesystem::path& root,
                                              const std::optional<std::filesystem::path>& applicationSupportFolder);

// Where and how long a command runs.
struct CommandSetting {
    // The working folder.
    std::filesystem::path folder;
    // The root the safety filter allows absolute paths under; the working folder when absent.
    std::optional<std::filesystem::path> filterRoot;
    std::chrono::seconds timeout{30};
    std::optional<std::filesystem::path> applicationSupportFolder;
    // Between the termination request and the kill of the command's process group.
    std::chrono::milliseconds killGrace{std::chrono::seconds(2)};
    // Runs the command under the kernel's confinement (Foundation/Subprocess.h) when set.
    std::optional<process::Confinement> confinement;
    // The command's environment ("NAME=value" entries); Corvanta's own when absent.
    std::optional<std::vector<std::string>> environment;
    // What a confined terminal command's workspace may keep in its temporary folder on disk: past
    // it, the folder is emptied after the command (boundTerminalTemporaryFolder()).
    TemporaryFolderBound temporaryBound = kTemporaryFolderBound;
    // The backup the agent's run made of the workspace before its first tool call, where a
    // terminal command's carry-over keeps the state a file had before the run first changed it;
    // none outside a run.
    std::shared_ptr<const HeldBackup> runBackup;
    // Corvanta's configuration folder (its data folder is `applicationSupportFolder`): where the
    // workspace holds either, a terminal command sees it read-only and none of its changes there
    // are carried over.
    std::optional<std::filesystem::path> configurationFolder;
};

// The most processes a terminal command may have running at once.
inline constexpr int kTerminalProcessLimit = 1024;

// The confinement of the agent's terminal: writes only beneath the workspace, the temporary
// folders and, of the application-support folder, only the run folder the workspace lies in (a
// workspace under <support>/CoworkRuns/<run>/); reads and runs only there and in the system's
// folders (process::systemFolders()). Descendants end with the command, and it may have at most
// kTerminalProcessLimit processes. It is kept from the user's session
// (process::Confinement::isolateSession): the temporary folders it sees are its own.
process::Confinement terminalConfinement(const std::filesystem::path& workspace,
                                         const std::optional<std::filesystem::path>& applicationSupportFolder);

// What a run came to: the report below, and whether the program ran and exited with status 0.
struct CommandReport {
    std::string text;
    bool succeeded = false;
};

// Vets `displayedLine` and runs `argv` (see the file comment): the report "Exit <status>." with
// the trimmed output (standard output, then standard error) on the next line, cut at 8000
// characters; or "Error: Empty command.", "Error: Command too long.", "Error: " + a refusal,
// "Error: " + a launch failure, "Error: Command timed out.". Never throws, except
// CancellationError once `stop` ended the command.
std::string runCommand(std::string_view displayedLine, const std::vector<std::string>& argv,
                       const CommandSetting& setting, std::stop_token stop = {});
CommandReport runCommandReport(std::string_view displayedLine, const std::vector<std::string>& argv,
                               const CommandSetting& setting, std::stop_token stop = {});

// The report of a line that may not run ("Error: Empty command.", "Error: Command too long.",
// "Error: " + the filter's refusal), or nullopt when it may.
std::optional<std::string> runCommandRefusal(std::string_view displayedLine, const CommandSetting& setting);

// A folder that holds this process's copy-on-write layers: private (mode 0700), this user's, a real
// folder, checked on its descriptor, which this process holds until it ends.
struct LayerFolder {
    std::filesystem::path path;  // its real path
    int descriptor = -1;
};

// Where the copy-on-write layers of terminal commands in `workspace` are made: a private folder of
// this process's own, made fresh with a random name on first need in the first of these that serves:
// <support>/CoworkLayers (a real folder of this user's, made private), the temporary folder, and
// $XDG_RUNTIME_DIR where that is a private folder of this user's; never one that lies in the
// workspace (or around it). The folder holds a lock file no one else can open, which this process
// holds until it ends, so that a Corvanta that starts meanwhile leaves its layers alone
// (removeLeftoverLayers()). Where none serves, why each could not ("No space left on device in
// /tmp", joined by "; ").
Expected<LayerFolder> layerParent(const std::filesystem::path& workspace,
                                  const std::optional<std::filesystem::path>& applicationSupportFolder);

// At a start, before any terminal command: removes the layer folders of this user's (in the folders
// layerParent() makes them in) whose lock no process holds, left by a Corvanta that was killed, or
// that quit before their removal ended; their changes are not carried (a command cut off by a kill
// is as if it never ran). They are removed on a worker of their own (removeTreesLater()), whatever
// modes their folders were left with, never through a link. Never waits: a lock another process
// holds (a Corvanta running beside this one) keeps that folder's layers for a later start, and the
// keeping is logged.
void removeLeftoverLayers(const std::filesystem::path& applicationSupportFolder);

// A command line run as it stands by "/bin/zsh -lc" (after trimming), with the report above.
// Confined, the command sees the workspace through a copy-on-write layer where the system offers
// one, its agent folders (".cowork", ".cowork_trash") read-only: when it ends (or times out, or is
// stopped) its changes are carried into the folder it ran in (modes, times and attributes with
// them, see WorkspaceLayer::carryOver), one command's carry-over at a time, whatever the
// workspace's path leads to by then; what it deleted or replaced is kept first (in a folder of the
// command's own in the trash, or once per run in the run's backup); the report then ends with a
// line for each of these, those of changes not carried over first. Logs once what confinement this
// system cannot give.
ToolResult runTerminalCommand(std::string_view commandLine, const CommandSetting& setting, std::stop_token stop = {});

}  // namespace corvanta::cowork
