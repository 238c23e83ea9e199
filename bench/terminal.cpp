// What one terminal command costs: the same shell line run unconfined, under the kernel's
// confinement as the agent's terminal had it before the copy-on-write layer (Landlock, namespaces,
// read-only mounts, and the session's folders hidden behind empty ones), and through the terminal
// as it is now (the same, with the workspace under a copy-on-write layer whose changes are carried
// in afterwards). The workspace holds 1,000 files and a folder of 20,000 small ones;
// the lines change nothing, one file, or a hundred files, or rename a file a hundred times (each
// rename a call the layer's deputy looks at, where the layer has no redirects), or rename the
// folder of 20,000 files (which the deputy copies and removes where the layer has no redirects),
// against `cp -a` of that folder followed by `rm -r` of it in the same command. Each of the last
// two starts from the workspace as it was (made again outside the timing).
#include <benchmark/benchmark.h>

#include "Cowork/Tools/CommandRunner.h"
#include "Foundation/Subprocess.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace corvanta::cowork;

const fs::path& workspace() {
    static corvanta::testing::TempDir temp;
    static const fs::path root = [] {
        const fs::path ws = temp.path() / "ws";
        for (int folder = 0; folder < 10; ++folder) {
            const fs::path dir = ws / ("folder_" + std::to_string(folder));
            fs::create_directories(dir);
            for (int index = 0; index < 100; ++index)
                std::ofstream(dir / ("f" + std::to_string(index) + ".txt")) << "text\n";
        }
        return ws;
    }();
    return root;
}

constexpr int kBigFolderFiles = 20000;

// The folder of 20,000 files, made again when a line moved it; what the line made goes.
void resetBigFolder() {
    const fs::path& ws = workspace();
    std::error_code error;
    for (const char* name : {"moved", ".cowork_trash"}) fs::remove_all(ws / name, error);
    if (fs::exists(ws / "big")) return;
    for (int folder = 0; folder < 20; ++folder) {
        const fs::path dir = ws / "big" / ("d" + std::to_string(folder));
        fs::create_directories(dir);
        for (int index = 0; index < kBigFolderFiles / 20; ++index)
            std::ofstream(dir / ("f" + std::to_string(index))) << index << "\n";
    }
}

const fs::path& supportFolder() {
    static corvanta::testing::TempDir temp;
    return temp.path();
}

enum class Mode { unconfined, confined, layered };

const char* const kLines[] = {
    "true",
    "echo x > one.txt",
    "for i in $(seq 100); do echo $i > folder_3/f$i.txt; done",
    "for i in $(seq 100); do echo $i > t.txt && mv t.txt folder_4/f$i.txt; done",
    "mv big moved",
    // The terminal's filter refuses a plain rm.
    "cp -a big moved && x=rm && $x -r big",
};
constexpr int kFirstFolderLine = 4;

void runLine(benchmark::State& state, Mode mode) {
    const std::string line = kLines[state.range(0)];
    CommandSetting setting;
    setting.folder = workspace();
    setting.applicationSupportFolder = supportFolder();
    if (mode != Mode::unconfined) setting.confinement = terminalConfinement(workspace(), supportFolder());
    for (auto _ : state) {
        if (state.range(0) >= kFirstFolderLine) {
            state.PauseTiming();
            resetBigFolder();
            state.ResumeTiming();
        }
        const std::string report = mode == Mode::layered ? runTerminalCommand(line, setting).text
                                                         : runCommand(line, {"/bin/zsh", "-lc", line}, setting);
        if (!report.starts_with("Exit 0.")) state.SkipWithError(report.c_str());
    }
    state.SetLabel(line);
}

void BM_Unconfined(benchmark::State& state) { runLine(state, Mode::unconfined); }
void BM_ConfinedWithoutLayer(benchmark::State& state) { runLine(state, Mode::confined); }
void BM_ConfinedWithLayer(benchmark::State& state) {
    if (!corvanta::process::confinementSupport().layers) {
        state.SkipWithError("This system cannot lay a copy-on-write layer.");
        return;
    }
    runLine(state, Mode::layered);
}

BENCHMARK(BM_Unconfined)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConfinedWithoutLayer)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConfinedWithLayer)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
