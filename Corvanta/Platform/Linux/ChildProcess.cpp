#include "Platform/Linux/ChildProcess.h"

#include "Foundation/Subprocess.h"

namespace corvanta::process {

std::optional<std::filesystem::path> findOnPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return std::nullopt;
    return findExecutableIn(searchPathFolders(), name);
}

std::optional<Result> run(const std::vector<std::string>& argv, std::stop_token stop) {
    SpawnRequest request;
    request.argv = argv;
    Expected<SpawnOutcome> outcome = spawnAndWait(request, stop);
    if (!outcome) return std::nullopt;
    const bool exited = outcome->end == SpawnOutcome::End::exited;
    return Result{exited ? outcome->status : -1, std::move(outcome->standardOutput)};
}

bool startDetached(const std::vector<std::string>& argv) { return spawnDetached(argv); }

}  // namespace corvanta::process
