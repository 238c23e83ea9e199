// The agent's two search tools over a generated workspace of 10,000 files (100 folders of 100
// files, about 1.6 KB of text each), next to `grep -rn` over the same tree in the same run, and the
// folder walk by path and through the workspace descriptor.
#include <benchmark/benchmark.h>

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/SearchTools.h"
#include "Cowork/Tools/WorkspaceDir.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace corvanta::cowork;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

// The generated tree, made once for all benchmarks. "needle" occurs in one file of 500; "common"
// in every file; "Project Report" in the names of one folder's files.
const fs::path& workspace() {
    static corvanta::testing::TempDir temp;
    static const fs::path root = [] {
        const fs::path ws = temp.path() / "ws";
        for (int folder = 0; folder < kFolders; ++folder) {
            const fs::path dir = ws / ("folder_" + std::to_string(folder));
            fs::create_directories(dir);
            for (int index = 0; index < kFilesPerFolder; ++index) {
                const int number = folder * kFilesPerFolder + index;
                const std::string name = (folder == 42 ? "project_report_" : "notes_") + std::to_string(index) + ".md";
                std::ofstream out(dir / name);
                for (int line = 0; line < 40; ++line) {
                    out << "Line " << line << " of file " << number << ": lorem ipsum dolor sit amet common\n";
                }
                if (number % 500 == 7) out << "The Needle is hidden here.\n";
            }
        }
        return ws;
    }();
    return root;
}

void runGrepCommand(benchmark::State& state, std::vector<std::string> arguments) {
    arguments.push_back(workspace().string());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            state.SkipWithError("grep could not be started");
            return;
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
}

void BM_GrepToolRareWord(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(grepSearch("needle", workspace(), workspace(), false, std::nullopt));
}
BENCHMARK(BM_GrepToolRareWord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrepToolRareWordCaseSensitive(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(grepSearch("Needle", workspace(), workspace(), true, std::nullopt));
}
BENCHMARK(BM_GrepToolRareWordCaseSensitive)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stops after the first 40 result lines.
void BM_GrepToolCommonWord(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(grepSearch("common", workspace(), workspace(), false, std::nullopt));
}
BENCHMARK(BM_GrepToolCommonWord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WorkspaceSearchTool(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(workspaceSearch("project report needle", workspace(), workspace(), std::nullopt));
    }
}
BENCHMARK(BM_WorkspaceSearchTool)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole tree walked by path (std::filesystem) and through the workspace descriptor.
void BM_WalkByPath(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t count = 0;
        walkFolder(workspace(), true, [&](const WalkEntry&) { return ++count > 0; });
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_WalkByPath)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkByDescriptor(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t count = 0;
        WorkspaceDir(workspace()).walk(workspace(), true, [&](const WalkEntry&) { return ++count > 0; });
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_WalkByDescriptor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrepCommandRareWord(benchmark::State& state) { runGrepCommand(state, {"grep", "-rn", "needle"}); }
BENCHMARK(BM_GrepCommandRareWord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrepCommandRareWordIgnoringCase(benchmark::State& state) {
    runGrepCommand(state, {"grep", "-rni", "needle"});
}
BENCHMARK(BM_GrepCommandRareWordIgnoringCase)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
