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
//
// Then what the carry-over costs where a command changes much, each line run through the terminal
// and, where it says so, in a plain shell in the same layout, every run from the layout as it was
// made (again outside the timing):
// - a sed over every file of a 20,000-file node_modules (2,000 packages of the same ten names);
//   the terminal's run fails when a file on disk was left unchanged;
// - a sed over one file that has a second name outside the workspace (a package cache's), in a
//   workspace of 2,000 files and in one of 200,000; the run fails when the edit was not carried or
//   reached the other name;
// - a 1 GiB file rewritten, with the layer and the workspace on one file system: written into (the
//   file keeps its inode, so the carry-over writes its bytes into it and copies its earlier state
//   first) and replaced by a new file moved over it (which the carry-over moves in rather than
//   copies): the counter carry_over_bytes_written gives the bytes the terminal's own process wrote
//   to files meanwhile (the command is another process), and the run fails when the workspace's
//   file does not hold the command's bytes;
// - a 4 KiB write into the middle of a 1 GiB file (a program's write at an offset), a whole one and a
//   sparse image, where the carry-over writes only the piece that differs and keeps the image's
//   holes: the counters carry_over_bytes_written and allocated (the file's bytes on disk
//   afterwards), and the run fails when the file does not hold both the old and the command's bytes
//   or the image's holes were filled.
#include <benchmark/benchmark.h>

#include "Cowork/Tools/CommandRunner.h"
#include "Foundation/Subprocess.h"

#include "support/TempDir.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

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

CommandSetting settingFor(const fs::path& folder, const fs::path& support, Mode mode) {
    CommandSetting setting;
    setting.folder = folder;
    setting.applicationSupportFolder = support;
    if (mode != Mode::unconfined) setting.confinement = terminalConfinement(folder, support);
    return setting;
}

std::string run(const std::string& line, const CommandSetting& setting, Mode mode) {
    return mode == Mode::layered ? runTerminalCommand(line, setting).text
                                 : runCommand(line, {"/bin/zsh", "-lc", line}, setting);
}

// Whether this system lays the terminal's layer; the benchmark fails when not.
bool layersOffered(benchmark::State& state) {
    if (corvanta::process::confinementSupport().layers) return true;
    state.SkipWithError("This system cannot lay a copy-on-write layer.");
    return false;
}

void runLine(benchmark::State& state, Mode mode) {
    const std::string line = kLines[state.range(0)];
    const CommandSetting setting = settingFor(workspace(), supportFolder(), mode);
    for (auto _ : state) {
        if (state.range(0) >= kFirstFolderLine) {
            state.PauseTiming();
            resetBigFolder();
            state.ResumeTiming();
        }
        const std::string report = run(line, setting, mode);
        if (!report.starts_with("Exit 0.")) state.SkipWithError(report.c_str());
    }
    state.SetLabel(line);
}

void BM_Unconfined(benchmark::State& state) { runLine(state, Mode::unconfined); }
void BM_ConfinedWithoutLayer(benchmark::State& state) { runLine(state, Mode::confined); }
void BM_ConfinedWithLayer(benchmark::State& state) {
    if (layersOffered(state)) runLine(state, Mode::layered);
}

BENCHMARK(BM_Unconfined)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConfinedWithoutLayer)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConfinedWithLayer)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The workspaces of the carry-over benchmarks, their support folder (which holds the layers' folder)
// and the package cache, side by side in one folder under /var/tmp: on disk, where /tmp may be a
// tmpfs, so that the layer and the workspace share a disk's file system as on a user's machine.
class Scratch {
public:
    Scratch() {
        std::string pattern = "/var/tmp/corvanta-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        fs::create_directories(path_ / "support");
        fs::create_directories(path_ / "cache");
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const fs::path& scratch() {
    static const Scratch folder;
    return folder.path();
}

const fs::path& scratchSupport() {
    static const fs::path support = scratch() / "support";
    return support;
}

constexpr auto kLongTimeout = std::chrono::hours(2);

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::string& contents) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
}

// Runs `line` once in `folder` (confined with its layer, or in a plain shell) under the timing;
// the run fails with the report when the line did not exit with 0, and nullopt comes back. The
// seconds it took otherwise, for the message of a run that fails afterwards.
std::optional<double> runTimed(benchmark::State& state, const std::string& line, const fs::path& folder, Mode mode) {
    CommandSetting setting = settingFor(folder, scratchSupport(), mode);
    setting.timeout = kLongTimeout;
    const auto start = std::chrono::steady_clock::now();
    const std::string report = run(line, setting, mode);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (report.starts_with("Exit 0.")) return took.count();
    state.SkipWithError(report.c_str());
    return std::nullopt;
}

// The process's first terminal command pays once for preparing the terminal: a line that changes
// nothing runs through it in `folder` first, outside the timing.
void warmUp(const fs::path& folder, Mode mode) {
    if (mode == Mode::layered) run("true", settingFor(folder, scratchSupport(), mode), mode);
}

// Fails the run with `what` and the seconds the line took; the timing is paused and stays so.
void failRun(benchmark::State& state, const std::string& what, double seconds) {
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", seconds);
    state.SkipWithError((what + " (the line took " + took + " s)").c_str());
}

// node_modules: 2,000 package folders of the same ten names, each file naming the old version.
constexpr int kPackages = 2000;
const char* const kPackageFileNames[] = {"index.js",     "package.json", "README.md",  "LICENSE",   "CHANGELOG.md",
                                         "index.d.ts",   "index.mjs",    ".npmignore", "yarn.lock", "tsconfig.json"};
constexpr int kPackageFiles = kPackages * static_cast<int>(std::size(kPackageFileNames));
const std::string kOldVersion = "version: VERSION_A\n";
const std::string kNewVersion = "version: VERSION_B\n";
const char* const kPackagesLine = "find node_modules -type f -exec sed -i 's/VERSION_A/VERSION_B/' {} +";

// The packages' workspace as it was made, with nothing of an earlier run (nor its trash or backup),
// its bytes on disk.
const fs::path& freshPackages() {
    static const fs::path folder = scratch() / "packages";
    fs::remove_all(folder);
    for (int package = 0; package < kPackages; ++package) {
        const fs::path dir = folder / "node_modules" / ("package-" + std::to_string(package));
        fs::create_directories(dir);
        for (const char* name : kPackageFileNames) writeFile(dir / name, kOldVersion);
    }
    ::sync();
    return folder;
}

// How many of the packages' files do not hold the new version on disk (missing ones too).
int filesNotChanged(const fs::path& folder) {
    int changed = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder / "node_modules")) {
        if (entry.is_regular_file() && readFile(entry.path()) == kNewVersion) ++changed;
    }
    return kPackageFiles - changed;
}

void sedOverPackages(benchmark::State& state, Mode mode) {
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path& folder = freshPackages();
        warmUp(folder, mode);
        state.ResumeTiming();
        const std::optional<double> seconds = runTimed(state, kPackagesLine, folder, mode);
        if (!seconds) break;
        state.PauseTiming();
        if (const int left = filesNotChanged(folder); left > 0) {
            failRun(state, std::to_string(left) + " of " + std::to_string(kPackageFiles) + " files left unchanged",
                    *seconds);
            break;
        }
        state.ResumeTiming();
    }
    state.SetLabel(kPackagesLine);
}

void BM_PackagesSedInShell(benchmark::State& state) { sedOverPackages(state, Mode::unconfined); }
void BM_PackagesSedInTerminal(benchmark::State& state) {
    if (layersOffered(state)) sedOverPackages(state, Mode::layered);
}

BENCHMARK(BM_PackagesSedInShell)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackagesSedInTerminal)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A workspace of `files` small files in folders of 1,000, and config/settings.json, a second name
// of a file in the package cache (outside the workspace, on its file system). Made once per size.
const fs::path& linkedWorkspace(int files) {
    static std::map<int, fs::path> made;
    if (const auto found = made.find(files); found != made.end()) return found->second;
    const fs::path folder = scratch() / ("linked-" + std::to_string(files));
    for (int index = 0; index < files; ++index) {
        const fs::path dir = folder / "src" / ("d" + std::to_string(index / 1000));
        if (index % 1000 == 0) fs::create_directories(dir);
        writeFile(dir / ("f" + std::to_string(index % 1000) + ".txt"), "text\n");
    }
    fs::create_directories(folder / "config");
    return made.emplace(files, folder).first->second;
}

const std::string kOldSetting = "{\"mode\": \"old\"}\n";
const std::string kNewSetting = "{\"mode\": \"new\"}\n";
const char* const kLinkedLine = "sed -i 's/old/new/' config/settings.json";

void BM_LinkedEditInTerminal(benchmark::State& state) {
    if (!layersOffered(state)) return;
    const int files = static_cast<int>(state.range(0));
    const fs::path& folder = linkedWorkspace(files);
    const fs::path edited = folder / "config" / "settings.json";
    const fs::path cached = scratch() / "cache" / ("settings-" + std::to_string(files) + ".json");
    for (auto _ : state) {
        state.PauseTiming();
        // The edited name is a second name of the cache's file again; the trash of the last run goes.
        std::error_code error;
        for (const char* name : {".cowork_trash", ".cowork"}) fs::remove_all(folder / name, error);
        fs::remove(edited, error);
        writeFile(cached, kOldSetting);
        fs::create_hard_link(cached, edited);
        warmUp(folder, Mode::layered);
        state.ResumeTiming();
        const std::optional<double> seconds = runTimed(state, kLinkedLine, folder, Mode::layered);
        if (!seconds) break;
        state.PauseTiming();
        const char* const failure = readFile(edited) != kNewSetting   ? "The edit was not carried over"
                                    : readFile(cached) != kOldSetting ? "The edit reached the name outside"
                                                                      : nullptr;
        if (failure) {
            failRun(state, failure, *seconds);
            break;
        }
        state.ResumeTiming();
    }
    state.SetLabel(kLinkedLine);
}

BENCHMARK(BM_LinkedEditInTerminal)
    ->Arg(2000)
    ->Arg(200000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// disk.img of 1 GiB: "x" throughout as made, the command's "y" and line breaks after: written into
// the file (which keeps its inode, so the carry-over writes its bytes into it and copies its earlier
// state first), or made anew and moved over it (which the carry-over moves in as it is).
constexpr std::size_t kLargeFileBytes = std::size_t{1} << 30;
constexpr std::size_t kMiB = std::size_t{1} << 20;
const char* const kLargeLine = "yes | head -c 1G > disk.img";
const char* const kLargeReplacement = "yes | head -c 1G > disk.img.new && mv disk.img.new disk.img";

// The large file's workspace as it was made, its bytes on disk.
const fs::path& freshLargeFile() {
    static const fs::path folder = scratch() / "large";
    std::error_code error;
    for (const char* name : {".cowork_trash", ".cowork"}) fs::remove_all(folder / name, error);
    fs::create_directories(folder);
    std::ofstream out(folder / "disk.img", std::ios::binary | std::ios::trunc);
    const std::string piece(kMiB, 'x');
    for (std::size_t written = 0; written < kLargeFileBytes; written += kMiB) out.write(piece.data(), kMiB);
    out.close();
    ::sync();
    return folder;
}

// Whether disk.img holds the command's bytes: its size, and a byte in every MiB and the last one.
bool holdsCommandBytes(const fs::path& file) {
    std::error_code error;
    if (fs::file_size(file, error) != kLargeFileBytes) return false;
    std::ifstream in(file, std::ios::binary);
    for (std::size_t offset = 0; offset <= kLargeFileBytes; offset += kMiB) {
        const std::size_t at = std::min(offset, kLargeFileBytes - 1);
        char byte = 0;
        if (!in.seekg(static_cast<std::streamoff>(at)) || !in.get(byte) || byte != (at % 2 == 0 ? 'y' : '\n')) {
            return false;
        }
    }
    return true;
}

// The bytes this process's threads (not its children) wrote to files so far, as the kernel counts
// them when they dirty the page cache.
double bytesWrittenHere() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_oublock) * 512;
}

// Runs `line` once an iteration in the folder `fresh` makes (outside the timing), and fails the run
// with what `wrong` says of the folder afterwards, if anything. The counters: the bytes the
// carry-over wrote (carry_over_bytes_written) and disk.img's bytes on disk afterwards (allocated).
void runOnLargeFile(benchmark::State& state, Mode mode, const std::string& line,
                    const std::function<const fs::path&()>& fresh,
                    const std::function<std::optional<std::string>(const fs::path&)>& wrong) {
    double written = 0;
    double allocated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path& folder = fresh();
        struct stat workspaceFolder {}, layersFolder {};
        if (::stat(folder.c_str(), &workspaceFolder) != 0 || ::stat(scratchSupport().c_str(), &layersFolder) != 0 ||
            workspaceFolder.st_dev != layersFolder.st_dev) {
            state.SkipWithError("The workspace and the layers' folder are not on one file system.");
            break;
        }
        warmUp(folder, mode);
        state.ResumeTiming();
        const double before = bytesWrittenHere();
        const std::optional<double> seconds = runTimed(state, line, folder, mode);
        written += bytesWrittenHere() - before;
        if (!seconds) break;
        state.PauseTiming();
        struct stat image {};
        if (::stat((folder / "disk.img").c_str(), &image) == 0) allocated += static_cast<double>(image.st_blocks) * 512;
        if (const std::optional<std::string> failure = wrong(folder)) {
            failRun(state, *failure, *seconds);
            break;
        }
        state.ResumeTiming();
    }
    if (mode == Mode::layered) {
        state.counters["carry_over_bytes_written"] =
            benchmark::Counter(written, benchmark::Counter::kAvgIterations, benchmark::Counter::kIs1024);
    }
    state.counters["allocated"] =
        benchmark::Counter(allocated, benchmark::Counter::kAvgIterations, benchmark::Counter::kIs1024);
}

void rewriteLargeFile(benchmark::State& state, Mode mode, const char* line) {
    runOnLargeFile(state, mode, line, freshLargeFile, [](const fs::path& folder) -> std::optional<std::string> {
        if (holdsCommandBytes(folder / "disk.img")) return std::nullopt;
        return "disk.img does not hold the command's bytes";
    });
    state.SetLabel(line);
}

void BM_LargeRewriteInShell(benchmark::State& state) { rewriteLargeFile(state, Mode::unconfined, kLargeLine); }
void BM_LargeRewriteInTerminal(benchmark::State& state) {
    if (layersOffered(state)) rewriteLargeFile(state, Mode::layered, kLargeLine);
}
void BM_LargeReplacementInShell(benchmark::State& state) {
    rewriteLargeFile(state, Mode::unconfined, kLargeReplacement);
}
void BM_LargeReplacementInTerminal(benchmark::State& state) {
    if (layersOffered(state)) rewriteLargeFile(state, Mode::layered, kLargeReplacement);
}

// A 4 KiB write at 512 MiB into disk.img of 1 GiB: "x" throughout (`sparse` false), or a sparse
// image holding only its first MiB and its last.
constexpr off_t kSmallWriteAt = off_t{512} << 20;
const char* const kSmallWriteLine =
    "printf %4096s | tr ' ' z | python3 -c \"import sys; f = open('disk.img', 'r+b'); f.seek(536870912); "
    "f.write(sys.stdin.buffer.read())\"";

const fs::path& freshLargeImage(bool sparse) {
    if (!sparse) return freshLargeFile();
    static const fs::path folder = scratch() / "image";
    std::error_code error;
    for (const char* name : {".cowork_trash", ".cowork"}) fs::remove_all(folder / name, error);
    fs::create_directories(folder);
    std::fstream out(folder / "disk.img", std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    const std::string piece(kMiB, 'x');
    out.write(piece.data(), kMiB);
    out.seekp(static_cast<std::streamoff>(kLargeFileBytes - kMiB));
    out.write(piece.data(), kMiB);
    out.close();
    ::sync();
    return folder;
}

// Whether disk.img holds the command's 4 KiB at 512 MiB and the old bytes around it.
bool holdsSmallWrite(const fs::path& file, bool sparse) {
    std::error_code error;
    if (fs::file_size(file, error) != kLargeFileBytes) return false;
    std::ifstream in(file, std::ios::binary);
    const char around = sparse ? '\0' : 'x';
    for (const auto& [at, byte] : {std::pair(kSmallWriteAt - 1, around), std::pair(kSmallWriteAt, 'z'),
                                   std::pair(kSmallWriteAt + 4095, 'z'), std::pair(kSmallWriteAt + 4096, around),
                                   std::pair(off_t{0}, 'x'), std::pair(off_t(kLargeFileBytes) - 1, 'x')}) {
        char read = 1;
        if (!in.seekg(static_cast<std::streamoff>(at)) || !in.get(read) || read != byte) return false;
    }
    return true;
}

void writeIntoLargeFile(benchmark::State& state, Mode mode) {
    const bool sparse = state.range(0) != 0;
    runOnLargeFile(
        state, mode, kSmallWriteLine, [sparse]() -> const fs::path& { return freshLargeImage(sparse); },
        [sparse](const fs::path& folder) -> std::optional<std::string> {
            struct stat info {};
            if (!holdsSmallWrite(folder / "disk.img", sparse) || ::stat((folder / "disk.img").c_str(), &info) != 0) {
                return "disk.img does not hold the old bytes and the command's";
            }
            if (sparse && info.st_blocks * 512 > off_t{4} << 20) return "the image's holes were filled";
            return std::nullopt;
        });
    state.SetLabel(sparse ? "sparse image" : "whole file");
}

void BM_SmallWriteIntoLargeFileInShell(benchmark::State& state) { writeIntoLargeFile(state, Mode::unconfined); }
void BM_SmallWriteIntoLargeFileInTerminal(benchmark::State& state) {
    if (layersOffered(state)) writeIntoLargeFile(state, Mode::layered);
}

BENCHMARK(BM_LargeRewriteInShell)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeRewriteInTerminal)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeReplacementInShell)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeReplacementInTerminal)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallWriteIntoLargeFileInShell)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallWriteIntoLargeFileInTerminal)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
