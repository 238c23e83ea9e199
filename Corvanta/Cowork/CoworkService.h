#pragma once

// The Vodiro run: the workspace agent's answer to one request. A run waits for one of the 8 run
// slots, makes its run folder and resolves the workspace, reads the request, and then either
// answers a plain image question with one vision call or prepares the working prompt and runs the
// tool-calling loop until an accepted final answer, a deliverable, a give-up or a guard ends it.
// Every run that returns a result leaves a run log and an HTML report in its run folder.

#include "Cowork/CoworkRecords.h"
#include "Cowork/ModelFallback.h"
#include "Cowork/Routines.h"
#include "Storage/AppSettings.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

namespace corvanta {
class PollinationsService;
class StorageManager;
}  // namespace corvanta

namespace corvanta::cowork {

class CoworkTools;
class TaskLimiter;

// The application-support folder (StoragePaths of this process). Not created here.
std::filesystem::path applicationSupportDirectory();

// <applicationSupport>/CoworkRuns: the folder that holds one folder per run.
std::filesystem::path coworkRunsDirectory(const std::filesystem::path& applicationSupport);

// Creates and returns <applicationSupport>/CoworkRuns/run_<yyyyMMdd_HHmmss>_<first 6 characters
// of a new UUID>. Throws CoworkError(outputUnavailable) when no folder is given and
// std::filesystem::filesystem_error when it cannot be made.
std::filesystem::path makeRunDirectory(const std::filesystem::path& applicationSupport);

// What a caller hands to one run.
struct CoworkRunRequest {
    // The request or the conversation transcript (user turns on lines beginning "User:" or "用户:").
    std::string task;
    std::optional<std::string> imageData;
    // Names the saved text attachment; no input by itself.
    std::optional<std::string> attachmentName;
    std::optional<std::string> attachmentText;
    bool webSearchEnabled = false;
    // The caller's interface language, used when the request's own language cannot be told.
    bool isEnglish = true;
    // The settings as the caller read them on the main loop when it asked for the run. The run
    // reads no other settings: the loop may change the stored ones while the run works on its
    // worker. Required.
    std::optional<AppSettings> settings;
};

struct CoworkServiceOptions {
    // Where run folders and the routine cache go; the process's application-support folder when
    // absent.
    std::optional<std::filesystem::path> applicationSupportDirectory;
    // The metasearch endpoint; SEARXNG_API_URL of the environment when absent.
    std::optional<std::string> searxngBaseURL;
    CoworkModels models;
    // The run limiter; TaskLimiter::shared() when null.
    TaskLimiter* limiter = nullptr;
    // Where routines come from; RoutineSources::fromProcess when absent.
    std::optional<RoutineSources> routineSources;
};

class CoworkService {
public:
    // The gateway and the tools must outlive the service. The environment is read once, here.
    CoworkService(const PollinationsService& gateway, CoworkTools& tools, CoworkServiceOptions options = {});
    ~CoworkService();
    CoworkService(const CoworkService&) = delete;
    CoworkService& operator=(const CoworkService&) = delete;

    // Runs one request on the calling (worker) thread; blocks while waiting for a slot, for models
    // and for tools. Several runs may proceed at once on different threads. The run works from
    // the request's settings; `storageManager` is only told, on the main loop, to drop a stale
    // workspace bookmark.
    //
    // Throws, before taking a slot, std::invalid_argument for a request without settings and
    // CoworkError(emptyTask) when there is neither a task, an image nor attachment text; then the
    // errors of the run folder and the workspace; attachment write errors;
    // model errors (after every fallback); errors the tools throw; CancellationError when `stop`
    // is requested (checked before every model request and after every executed step, and
    // aborting a model request in flight). A run that throws writes no log, report or result.
    CoworkResult run(const CoworkRunRequest& request, StorageManager& storageManager, std::stop_token stop = {});

    // The agent's model call (see generateWithModelFallback in ModelFallback.h) with the service's
    // model lists; the image-analysis tool uses it too.
    std::string generateWithModelFallback(const std::string& systemPrompt, const std::string& prompt,
                                          const std::optional<std::string>& imageData, int maxTokens,
                                          float temperature, bool jsonMode, std::stop_token stop = {}) const;

    const std::filesystem::path& applicationSupportFolder() const;
    // A new run folder under this service's application-support folder.
    std::filesystem::path makeRunDirectory() const;

    // The folders of the runs under way now. A run's folder is in the set from the moment it
    // exists until the run returns or throws, so a listing of the runs folder taken before this
    // call shows no folder of a running run that the set lacks. Any thread.
    std::set<std::filesystem::path> runFoldersInProgress() const;

private:
    friend class CoworkRun;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvanta::cowork
