// Kills a process that keeps every store busy (tests/App/programs/StoreExerciser.cpp) at seeded
// random moments and checks, after each kill and restart, that every file still decodes, that no
// store had to move a file aside, and that every change reported saved before the kill is there.
// A second test fills the disk (a small tmpfs, root only) while the stores save and checks that
// the failures are reported and no earlier file is lost or cut short.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/AtomicFile.h"
#include "Foundation/Json.h"
#include "Learning/KnowledgeBase.h"
#include "Learning/LearningSamples.h"
#include "Notch/NotchAssistantModel.h"
#include "Notes/NoteEntry.h"
#include "Storage/AppSettings.h"
#include "Storage/HistoryEntry.h"
#include "support/TempDir.h"

extern char** environ;

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

struct ChildRun {
    std::string out;
    std::string err;
    int status = 0;
    bool killed = false;
};

// When a run is killed: that long after it started, or after it reported that its stores had
// loaded and the changes began.
struct KillMoment {
    std::chrono::milliseconds after;
    bool fromReady = true;
};

// Runs the exerciser with its data under `home` and collects its output; with `kill` it is killed
// (SIGKILL) at that moment, else it is waited for (at most two minutes).
ChildRun runExerciser(const fs::path& home, long first, std::optional<long> rounds, std::optional<KillMoment> kill) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view item(*entry);
        if (!item.starts_with("XDG_CONFIG_HOME=") && !item.starts_with("XDG_DATA_HOME=") &&
            !item.starts_with("HOME=")) {
            environment.emplace_back(item);
        }
    }
    environment.push_back("HOME=" + home.string());
    environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
    std::vector<std::string> arguments{CORVANTA_STORE_EXERCISER, std::to_string(first)};
    if (rounds) arguments.push_back(std::to_string(*rounds));
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) throw std::runtime_error(std::string("cannot start the exerciser: ") + std::strerror(spawned));

    ChildRun run;
    const auto started = std::chrono::steady_clock::now();
    bool waitingForReady = kill && kill->fromReady;
    auto deadline = started + (kill && !kill->fromReady ? kill->after : std::chrono::milliseconds(120s));
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!run.killed && left <= 0ms) {
            ::kill(pid, SIGKILL);
            run.killed = true;
        }
        const int ready = ::poll(fds, 2, run.killed ? 1000 : static_cast<int>(std::max<long>(1, left.count())));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            char buffer[4096];
            const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(count));
                if (waitingForReady && run.out.starts_with("ready\n")) {
                    waitingForReady = false;
                    deadline = std::chrono::steady_clock::now() + kill->after;
                }
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::waitpid(pid, &run.status, 0);
    return run;
}

// The changes a run reported saved, by store.
std::map<std::string, std::vector<std::string>> reportedChanges(const std::string& out) {
    std::map<std::string, std::vector<std::string>> changes;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (lines.eof()) break;  // a line cut by the kill was not reported whole
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) changes[line.substr(0, space)].push_back(line.substr(space + 1));
    }
    return changes;
}

long numberAfter(const std::string& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return -1;
    return std::stol(text.substr(prefix.size()));
}

struct DataFiles {
    fs::path defaults, history, notes, island, learning, knowledge, runLog;

    explicit DataFiles(const fs::path& home) {
        const fs::path support = home / "data" / "Corvanta";
        defaults = home / "config" / "Corvanta" / "defaults.json";
        history = support / "history.json";
        notes = support / "notes.json";
        island = support / "notch-assistant.json";
        learning = support / "adaptive_prompt_state.json";
        knowledge = support / "profile_knowledge_base.json";
        runLog = support / "CoworkRuns" / "exerciser-run" / "logs" / "cowork.log";
    }
};

Json jsonOf(const fs::path& file) {
    Expected<std::string> text = readFile(file);
    if (!text) throw std::runtime_error(text.error().message);
    Expected<Json> parsed = parseJson(*text);
    if (!parsed) throw std::runtime_error(file.string() + " does not decode: " + parsed.error().message);
    return std::move(parsed).value();
}

// Files a store moved aside, and temporary files left behind, anywhere under `home`.
std::vector<std::string> strayFiles(const fs::path& home) {
    std::vector<std::string> stray;
    for (const auto& item : fs::recursive_directory_iterator(home)) {
        const std::string name = item.path().filename().string();
        if (name.find(".corrupt-") != std::string::npos) stray.push_back(item.path().string());
    }
    return stray;
}

// Every file decodes with the stores' own readers and holds each change `changes` reports (for
// numbered changes, that one or a later one). Returns the faults found.
std::vector<std::string> checkFiles(const fs::path& home,
                                    const std::map<std::string, std::vector<std::string>>& changes) {
    std::vector<std::string> faults;
    const DataFiles files(home);
    const auto last = [&](const std::string& store) -> const std::string* {
        const auto found = changes.find(store);
        return found == changes.end() || found->second.empty() ? nullptr : &found->second.back();
    };
    // Reads a store's file with `body`; a missing file is a fault only once the store reported a save.
    const auto check = [&](const std::string& store, const fs::path& file, const std::function<void()>& body) {
        try {
            if (fs::exists(file)) {
                body();
            } else if (last(store)) {
                throw std::runtime_error(file.filename().string() + " is missing");
            }
        } catch (const std::exception& error) {
            faults.push_back(store + ": " + error.what());
        }
    };

    check("settings", files.defaults, [&] {
        const Json defaults = jsonOf(files.defaults);
        const AppSettings settings = appSettingsFromJSON(defaults.at("ostaveil.settings"));
        if (const std::string* saved = last("settings")) {
            if (numberAfter(settings.pollinationsImageModel, "model-") < std::stol(*saved)) {
                throw std::runtime_error("holds " + settings.pollinationsImageModel + ", saved was model-" + *saved);
            }
        }
    });
    check("history", files.history, [&] {
        std::set<std::string> ids;
        for (const Json& element : jsonOf(files.history)) {
            const auto entry = historyEntryFromJSON(element);
            if (!entry) throw std::runtime_error("an entry does not decode");
            ids.insert(entry->id);
        }
        if (const auto found = changes.find("history"); found != changes.end()) {
            for (const std::string& id : found->second) {
                if (!ids.contains(id)) throw std::runtime_error("entry " + id + " is missing");
            }
        }
    });
    check("note", files.notes, [&] {
        std::map<std::string, std::string> contents;
        for (const Json& element : jsonOf(files.notes)) {
            const auto note = noteEntryFromJSON(element);
            if (!note) throw std::runtime_error("a note does not decode");
            contents[note->id] = note->content;
        }
        if (const auto found = changes.find("note"); found != changes.end()) {
            for (const std::string& saved : found->second) {
                const std::string id = saved.substr(0, saved.find(' '));
                if (contents[id] != saved.substr(id.size() + 1))
                    throw std::runtime_error("note " + saved + " is missing");
            }
        }
    });
    check("island", files.island, [&] {
        const Expected<std::string> text = readFile(files.island);
        if (!text) throw std::runtime_error(text.error().message);
        const Expected<NotchAssistantSnapshot> snapshot = decodeNotchAssistantSnapshot(*text);
        if (!snapshot) throw std::runtime_error("does not decode: " + snapshot.error().message);
        std::set<std::string> ids;
        for (const auto& conversation : snapshot->conversations) {
            for (const auto& message : conversation.messages) ids.insert(message.id);
        }
        if (const auto found = changes.find("island"); found != changes.end()) {
            for (const std::string& id : found->second) {
                if (!ids.contains(id)) throw std::runtime_error("message " + id + " is missing");
            }
        }
    });
    check("learning", files.learning, [&] {
        const LearningState state = decodeLearningState(jsonOf(files.learning));
        if (const std::string* saved = last("learning")) {
            if (state.pendingInputs.empty() || numberAfter(state.pendingInputs.back(), "sample ") < std::stol(*saved)) {
                throw std::runtime_error("the saved sample " + *saved + " is missing");
            }
        }
    });
    check("knowledge", files.knowledge, [&] {
        const KnowledgeBase base = decodeKnowledgeBase(jsonOf(files.knowledge));
        if (const std::string* saved = last("knowledge")) {
            const bool kept = std::any_of(base.entries.begin(), base.entries.end(),
                                          [&](const KnowledgeEntry& entry) { return entry.text == *saved; });
            if (!kept) throw std::runtime_error("the saved entry " + *saved + " is missing");
        }
    });
    check("run", files.runLog, [&] {
        const Expected<std::string> text = readFile(files.runLog);
        if (!text || !text->starts_with("Step 1: write_file")) throw std::runtime_error("cowork.log is not a run log");
        if (const std::string* saved = last("run")) {
            if (numberAfter(text->substr(text->rfind("output ")), "output ") < std::stol(*saved)) {
                throw std::runtime_error("cowork.log lacks the saved output " + *saved);
            }
        }
    });
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// One lane of kills: `kills` runs on one data folder, each killed at a moment drawn from `seed`,
// each followed by the checks; then a run that ends by itself. Returns the first fault found
// (empty when none) and counts the kills that came after changes were reported saved.
std::string killLane(const fs::path& home, unsigned seed, int kills, int& killedWhileSaving) {
    std::mt19937 random(seed);
    // Most kills land while the stores save (up to 400 ms after they loaded, some twenty rounds of
    // changes); every fifth lands anywhere from the start, while the files are read too.
    std::uniform_int_distribution<int> whileSaving(0, 400), fromStart(0, 1500);
    for (int run = 0; run < kills; ++run) {
        const bool early = run % 5 == 0;
        const KillMoment moment{std::chrono::milliseconds(early ? fromStart(random) : whileSaving(random)), !early};
        const ChildRun child = runExerciser(home, 100000L * (run + 1), std::nullopt, moment);
        const std::string where = "seed " + std::to_string(seed) + ", kill " + std::to_string(run) + " at " +
                                  std::to_string(moment.after.count()) + " ms" + (early ? "" : " after loading");
        if (!child.killed) return where + ": the run ended by itself:\n" + child.err;
        if (child.err.find("Failed") != std::string::npos) return where + ": a store failed:\n" + child.err;
        const auto changes = reportedChanges(child.out);
        if (changes.contains("settings")) ++killedWhileSaving;
        // This run read every file the previous kill left; none was moved aside.
        if (const std::string stray = joined(strayFiles(home)); !stray.empty())
            return where + ": moved aside\n" + stray;
        if (const std::string faults = joined(checkFiles(home, changes)); !faults.empty())
            return where + ":\n" + faults;
    }
    // The last kill's files, read by a run that ends by itself.
    const ChildRun last = runExerciser(home, 100000L * (kills + 1), 1, std::nullopt);
    if (!WIFEXITED(last.status) || WEXITSTATUS(last.status) != 0) return "the final run failed:\n" + last.err;
    return joined(strayFiles(home)) + joined(checkFiles(home, reportedChanges(last.out)));
}

TEST(KillMidSave, EveryFileDecodesAndEverySavedChangeSurvivesSigkill) {
    // 120 kills in four lanes side by side, each on its own data folder.
    constexpr int kLanes = 4, kKillsPerLane = 30;
    std::vector<std::unique_ptr<TempDir>> homes;
    std::vector<int> killedWhileSaving(kLanes, 0);
    std::vector<std::future<std::string>> lanes;
    for (int lane = 0; lane < kLanes; ++lane) {
        homes.push_back(std::make_unique<TempDir>());
        lanes.push_back(std::async(std::launch::async, killLane, homes.back()->path(), 20261215u + lane, kKillsPerLane,
                                   std::ref(killedWhileSaving[lane])));
    }
    for (auto& lane : lanes) EXPECT_EQ(lane.get(), "");
    // The kills were not all early: many came after changes had been saved (most do on an idle
    // machine; a loaded one saves more slowly).
    EXPECT_GT(std::accumulate(killedWhileSaving.begin(), killedWhileSaving.end(), 0), kLanes * kKillsPerLane / 4);
}

// Regular files below `folder` with their contents.
std::map<fs::path, std::string> snapshotOf(const fs::path& folder) {
    std::map<fs::path, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (item.is_regular_file()) files[item.path()] = TempDir::read(item.path());
    }
    return files;
}

TEST(KillMidSave, AFullDiskLosesNoEarlierFileAndEveryFailureIsReported) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting the small file system needs root";
    TempDir outer;
    const fs::path home = outer / "small";
    fs::create_directories(home);
    if (::mount("tmpfs", home.c_str(), "tmpfs", 0, "size=2m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{home};

    const ChildRun before = runExerciser(home, 1000, 3, std::nullopt);
    ASSERT_TRUE(WIFEXITED(before.status) && WEXITSTATUS(before.status) == 0) << before.err;
    const auto saved = snapshotOf(home);
    ASSERT_GE(saved.size(), 7u);

    // Fill every block that is left.
    {
        const int filler = ::open((home / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        while (::write(filler, "x", 1) > 0) {
        }
        ::close(filler);
    }

    const ChildRun full = runExerciser(home, 2000, 2, std::nullopt);
    ASSERT_TRUE(WIFEXITED(full.status) && WEXITSTATUS(full.status) == 0) << "exit " << full.status << "\n" << full.err;
    for (const auto& [file, contents] : saved) {
        EXPECT_EQ(TempDir::read(file), contents) << file << " changed while the disk was full";
    }
    // Each store said that it could not save, naming its file.
    for (const char* name : {"defaults.json", "history.json", "notes.json", "notch-assistant.json",
                             "adaptive_prompt_state.json", "profile_knowledge_base.json", "cowork.log"}) {
        bool reported = false;
        std::istringstream lines(full.err);
        for (std::string line; std::getline(lines, line);) {
            reported |=
                line.find(name) != std::string::npos && line.find("No space left on device") != std::string::npos;
        }
        EXPECT_TRUE(reported) << name << " failed silently:\n" << full.err;
    }
    for (const auto& item : fs::recursive_directory_iterator(home)) {
        EXPECT_EQ(item.path().filename().string().find(".tmp-"), std::string::npos) << item.path() << " left behind";
    }

    // Once there is room again, the stores save as before.
    fs::remove(home / "filler");
    const ChildRun after = runExerciser(home, 3000, 1, std::nullopt);
    ASSERT_TRUE(WIFEXITED(after.status) && WEXITSTATUS(after.status) == 0) << after.err;
    EXPECT_EQ(joined(strayFiles(home)), "");
    EXPECT_EQ(joined(checkFiles(home, reportedChanges(after.out))), "");
    EXPECT_EQ(after.err.find("Failed"), std::string::npos) << after.err;
}

}  // namespace
}  // namespace corvanta
