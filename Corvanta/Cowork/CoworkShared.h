#pragma once

// What the Vodiro agent's run loop and its tools share: the agent's error type, its fixed limits,
// the small text and file helpers both sides call, and the records that pass between them.

#include "Foundation/FileDescriptor.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

// The agent's fixed limits; the run and the tools use exactly these values.
inline constexpr std::size_t kMaxToolOutputChars = 8000;
inline constexpr std::size_t kMaxPromptHistoryChars = 4500;
inline constexpr std::size_t kMaxStepDetailChars = 1200;
inline constexpr std::size_t kMaxStepSummaryChars = 320;
inline constexpr std::size_t kMaxStepArgumentChars = 200;
inline constexpr std::size_t kMaxStepsInMessage = 6;
inline constexpr std::size_t kMaxRecentFiles = 200;
inline constexpr std::size_t kMaxFileReadBytes = 200000;
inline constexpr std::size_t kMaxImageBytes = 20000000;
inline constexpr int kMaxModelRetryCount = 2;
inline constexpr int kMaxRepeatedToolCalls = 4;
inline constexpr int kPeriodicSelfCheckInterval = 14;
inline constexpr int kRepetitionWindowSize = 14;
inline constexpr int kRepetitionMaxSameSignature = 10;
inline constexpr int kRepetitionMaxUniqueSignatures = 2;
inline constexpr int kMaxFinalWithoutTools = 2;
inline constexpr int kMaxConcurrentRuns = 8;
// Page fetches and image downloads of the tools.
inline constexpr int kHttpRequestTimeoutSeconds = 12;
inline constexpr int kHttpResourceTimeoutSeconds = 20;

inline constexpr std::string_view kCoworkTrashFolderName = ".cowork_trash";
inline constexpr std::string_view kCoworkFolderName = ".cowork";

// The 12 lower-case image extensions (without the dot) the agent treats as images.
const std::set<std::string, std::less<>>& imageExtensions();

// The agent's error; what() is the user-readable description.
class CoworkError : public std::runtime_error {
public:
    enum class Kind {
        unsupportedAction,
        emptyTask,
        invalidResponse,
        invalidPath,
        invalidWorkspace,
        pathOutsideWorkspace,
        outputUnavailable,
        unsupportedImageInput,
    };

    explicit CoworkError(Kind kind, std::string action = {});

    Kind kind() const { return kind_; }
    // The action of an unsupportedAction error; empty for the other kinds.
    const std::string& action() const { return action_; }

    static std::string description(Kind kind, std::string_view action = {});

private:
    Kind kind_;
    std::string action_;
};

// A text of at most `limit` user-perceived characters unchanged; a longer one cut to its first
// `limit` characters followed directly by "... (truncated)".
std::string truncatedText(std::string_view text, std::size_t limit);

// Trims, removes one wrapping pair of double quotes, single quotes or backticks (then trims
// again), and turns every "\/" into "/".
std::string cleanPathArgument(std::string_view text);

// The trimmed name with every "/", "\" and ":" replaced by "_"; nullopt for no name or a blank one.
std::optional<std::string> sanitizedFileName(const std::optional<std::string>& name);

// A string value trimmed (absent when blank); a number or Boolean as its decimal text form; absent
// for anything else, including a missing value.
std::optional<std::string> trimmedStringValue(const nlohmann::json* value);

// Writes UTF-8 text atomically, creating the parent folders first and replacing any existing file.
// Throws std::filesystem::filesystem_error or std::runtime_error on failure.
void writeTextFile(std::string_view text, const std::filesystem::path& file);

// The workspace folder a run works in, as resolved for it.
struct WorkspaceAccess {
    std::filesystem::path url;
    // True when the resolution started access that the run must end (never on Linux, where a
    // folder needs no grant; kept so the run's ends stay explicit).
    bool accessGranted = false;
};

// The ten tool switches of a run, in their fixed order.
struct ToolSwitches {
    bool fileRead = true;
    bool fileWrite = true;
    bool fileOrganize = true;
    bool imageAnalysis = true;
    bool imageEdit = true;
    bool imageSearch = true;
    bool webSearch = true;
    bool conversions = true;
    bool terminal = true;
    bool backups = true;

    bool operator==(const ToolSwitches&) const = default;
};

enum class ImageCategory { person, landscape, document, object, other };

// A backup folder held open from its making on (O_PATH): what keeps the earlier state of files for
// the run that made it, whatever is made or renamed under ".cowork/backup" meanwhile.
struct HeldBackup {
    std::filesystem::path url;
    FileDescriptor folder;
};

struct WorkspaceBackupResult {
    std::filesystem::path url;
    int copiedCount = 0;
    int skippedCount = 0;
    std::vector<std::string> errors;
    // The new folder itself, open.
    std::shared_ptr<const HeldBackup> held;
};

// What one tool call returns: its result text (tool failures are texts beginning "Error: ") and
// the files it wrote, created, moved, copied or restored, in order.
struct ToolResult {
    std::string text;
    std::vector<std::filesystem::path> touchedFiles;
};

struct OrganizedImages {
    std::string summary;
    std::vector<std::filesystem::path> movedFiles;
};

struct FinalImage {
    std::string data;
    std::filesystem::path path;
};

}  // namespace corvanta::cowork
