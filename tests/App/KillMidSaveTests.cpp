// Starts the real application (its store driver keeps every store busy, see App/TestStoreDriver.h),
// kills it at seeded random moments and checks, after each kill and restart, that every file still
// decodes, that no store had to move a file aside, that the temporary files a kill left behind were
// removed when the stores loaded again, and that every change reported saved before the kill is
// there. A second test fills the disk (a small tmpfs, root only) while the application saves, and
// checks that the failures are reported and no earlier file is lost or cut short. A third quits the
// application while workers run and checks that it exits cleanly with its pending saves on disk.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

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
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/AtomicFile.h"
#include "Foundation/Json.h"
#include "Learning/KnowledgeBase.h"
#include "Learning/LearningSamples.h"
#include "Notch/NotchAssistantModel.h"
#include "Notes/NoteEntry.h"
#include "Storage/AppSettings.h"
#include "Storage/HistoryEntry.h"
#include "support/FakeHttpServer.h"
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
    std::chrono::milliseconds ran{0};
};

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

// When a run is killed: that long after it started, or after it reported its first saved change
// (its stores had loaded and the rounds of changes are under way), so that the kill lands among the
// saves however slowly a busy machine brought the application that far.
struct KillMoment {
    std::chrono::milliseconds after;
    bool fromFirstSave = true;
};

// A program to start: its arguments and its whole environment. It reports its saved changes on a
// pipe of its own, descriptor 3.
struct Launch {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};
constexpr int kReportDescriptor = 3;

// The environment of this process without the variables named.
std::vector<std::string> inheritedEnvironment(const std::vector<std::string_view>& dropped) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view item(*entry);
        const bool drop = std::any_of(dropped.begin(), dropped.end(), [&](std::string_view name) {
            return item.starts_with(name) && item.size() > name.size() && item[name.size()] == '=';
        });
        if (!drop) environment.emplace_back(item);
    }
    return environment;
}

// Runs the program and collects its reports and its standard error; with `kill` it is killed
// (SIGKILL) at that moment, else it is waited for (at most two minutes).
ChildRun runChild(const Launch& launch, std::optional<KillMoment> kill) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], kReportDescriptor);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

    std::vector<std::string> arguments = launch.arguments;
    std::vector<std::string> environment = launch.environment;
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
    if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(spawned));

    ChildRun run;
    const auto started = std::chrono::steady_clock::now();
    bool waitingForFirstSave = kill && kill->fromFirstSave;
    auto deadline = started + (kill && !kill->fromFirstSave ? kill->after : std::chrono::milliseconds(120s));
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
                if (waitingForFirstSave && !reportedChanges(run.out).empty()) {
                    waitingForFirstSave = false;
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
    run.ran = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return run;
}

long numberAfter(const std::string& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return -1;
    return std::stol(text.substr(prefix.size()));
}

struct DataFiles {
    fs::path defaults, history, notes, island, learning, knowledge;

    explicit DataFiles(const fs::path& home) {
        const fs::path support = home / "data" / "Corvanta";
        defaults = home / "config" / "Corvanta" / "defaults.json";
        history = support / "history.json";
        notes = support / "notes.json";
        island = support / "notch-assistant.json";
        learning = support / "adaptive_prompt_state.json";
        knowledge = support / "profile_knowledge_base.json";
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
    // The history keeps the application's newest 20 entries, the notes its newest 200 quick notes.
    const auto newest = [&](const std::string& store, std::size_t count) {
        const auto found = changes.find(store);
        if (found == changes.end()) return std::vector<std::string>{};
        const std::vector<std::string>& all = found->second;
        return std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end());
    };
    check("history", files.history, [&] {
        std::set<std::string> ids;
        for (const Json& element : jsonOf(files.history)) {
            const auto entry = historyEntryFromJSON(element);
            if (!entry) throw std::runtime_error("an entry does not decode");
            ids.insert(entry->id);
        }
        {
            for (const std::string& id : newest("history", 20)) {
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
        {
            for (const std::string& saved : newest("note", 200)) {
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
        // An update of the learner consumes the oldest pending samples; only one that consumed
        // them all leaves none.
        const bool allConsumed = state.pendingInputs.empty() && state.lastUpdatedAt.has_value();
        if (const std::string* saved = last("learning"); saved && !allConsumed) {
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
    // Each Vodiro run reported finished left its log and its report in its folder.
    if (const auto found = changes.find("run"); found != changes.end()) {
        for (const std::string& folder : found->second) {
            const Expected<std::string> log = readFile(fs::path(folder) / "logs" / "cowork.log");
            if (!log || !log->starts_with("Step 1: ")) faults.push_back("run: " + folder + " has no run log");
            const Expected<std::string> report = readFile(fs::path(folder) / "cowork_report.html");
            if (!report || report->find("</html>") == std::string::npos) {
                faults.push_back("run: " + folder + " has no whole report");
            }
        }
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// A virtual X server of its own for a lane (the application builds its island only where windows
// exist), on a display number it picks itself; stopped when the object goes away.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);  // stays open in the server
        std::vector<std::string> arguments{"Xvfb", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                           "-displayfd", std::to_string(fds[1])};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            pid_ = -1;
            throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(spawned));
        }
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&ready, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb did not report its display");
        display_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (::access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Settings the first start of a lane finds: the model gateway and the persona service on the
// loopback server, both learners on, the island shown.
void writeFirstSettings(const fs::path& home, const std::string& serverBase) {
    const Json defaults = {{"ostaveil.settings",
                            {{"enableCustomPollinations", true},
                             {"pollinationsBaseURL", serverBase},
                             {"cloneApiBaseURL", serverBase},
                             {"enableLocalLearning", true},
                             {"enableProfileLearning", true},
                             {"notchIslandEnabled", true}}}};
    fs::create_directories(home / "config" / "Corvanta");
    ASSERT_TRUE(writeFileAtomically(home / "config" / "Corvanta" / "defaults.json", dumpPretty(defaults)));
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
}

// The real application with its data under `home`, on `display`, its store driver reporting on
// descriptor 3 from round `first` on (for `rounds` rounds, then it quits; else until killed). No
// session bus: every lane is on its own.
Launch applicationLaunch(const fs::path& home, const std::string& display, long first, std::optional<long> rounds) {
    Launch launch;
    launch.arguments = {CORVANTA_EXECUTABLE};
    launch.environment =
        inheritedEnvironment({"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "DISPLAY",
                              "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                              "CORVANTA_TEST_STORE_DRIVER"});
    launch.environment.push_back("HOME=" + home.string());
    launch.environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    launch.environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
    launch.environment.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
    launch.environment.push_back("DISPLAY=" + display);
    launch.environment.push_back("QT_QPA_PLATFORM=xcb");
    launch.environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string());
    std::string driver = "CORVANTA_TEST_STORE_DRIVER=" + std::to_string(kReportDescriptor) + ":" + std::to_string(first);
    if (rounds) driver += ":" + std::to_string(*rounds);
    launch.environment.push_back(driver);
    return launch;
}

// The temporary files of the stores' atomic writes in the stores' folders (the run folders have
// no store that loads them).
std::set<fs::path> temporaryFiles(const fs::path& home) {
    std::set<fs::path> found;
    for (const fs::path& folder : {home / "config" / "Corvanta", home / "data" / "Corvanta"}) {
        if (!fs::exists(folder)) continue;
        for (const auto& item : fs::directory_iterator(folder)) {
            if (item.path().filename().string().find(".tmp-") != std::string::npos) found.insert(item.path());
        }
    }
    return found;
}

// What a store reported that it could not read or write.
std::string storeFailures(const std::string& err) {
    std::string failures;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        for (const char* marker : {"Failed to save", "Failed to load", "will not be saved", "kept the unreadable",
                                   "not written", "a run failed"}) {
            if (line.find(marker) != std::string::npos) {
                failures += line + "\n";
                break;
            }
        }
    }
    return failures;
}

// The model gateway's reply to every request (a Vodiro run's, a learner's): a final answer.
std::string finalAnswerReply() {
    const Json message = {{"role", "assistant"}, {"content", R"({"action":"final","final":"Hello."})"}};
    return dumpCompact(Json{{"choices", Json::array({Json{{"message", message}}})}});
}

struct LaneCounts {
    int killedWhileSaving = 0;
    int leftoverTemporaries = 0;  // temporary files a kill left, removed by the next start
    int runs = 0;                 // Vodiro runs reported finished
};

// One lane of kills of the real application: `kills` runs on one data folder, each killed at a
// moment drawn from `seed`, each followed by the checks; then a run that ends by itself. Returns
// the first fault found (empty when none).
std::string killLane(const fs::path& home, const std::string& display, unsigned seed, int kills, LaneCounts& counts) {
    std::mt19937 random(seed);
    // Most kills land while the stores save (up to 600 ms after the first change was saved, a few
    // rounds of changes); every fifth lands anywhere from the start, while the files are read too.
    std::uniform_int_distribution<int> whileSaving(0, 600), fromStart(0, 1500);
    std::set<fs::path> leftBehind;
    for (int run = 0; run < kills; ++run) {
        const bool early = run % 5 == 0;
        const KillMoment moment{std::chrono::milliseconds(early ? fromStart(random) : whileSaving(random)), !early};
        const ChildRun child = runChild(applicationLaunch(home, display, 100000L * (run + 1), std::nullopt), moment);
        const std::string where = "seed " + std::to_string(seed) + ", kill " + std::to_string(run) + " at " +
                                  std::to_string(moment.after.count()) + " ms" + (early ? "" : " after the first save");
        if (!child.killed) return where + ": the application ended by itself:\n" + child.err;
        if (const std::string failures = storeFailures(child.err); !failures.empty())
            return where + ": a store failed:\n" + failures;
        const auto changes = reportedChanges(child.out);
        if (!changes.empty()) ++counts.killedWhileSaving;
        if (changes.contains("run")) counts.runs += static_cast<int>(changes.at("run").size());
        // This run read every file the previous kill left; none was moved aside.
        if (const std::string stray = joined(strayFiles(home)); !stray.empty())
            return where + ": moved aside\n" + stray;
        if (const std::string faults = joined(checkFiles(home, changes)); !faults.empty())
            return where + ":\n" + faults;
        // Once the learners had recorded a sample, every store had loaded its file and removed
        // the temporary files that the previous kill left.
        const std::set<fs::path> temporaries = temporaryFiles(home);
        if (changes.contains("learning")) {
            for (const fs::path& file : leftBehind) {
                if (temporaries.contains(file)) return where + ": " + file.string() + " was left in place";
            }
            counts.leftoverTemporaries += static_cast<int>(leftBehind.size());
            leftBehind.clear();
        }
        leftBehind.insert(temporaries.begin(), temporaries.end());
    }
    // The last kill's files, read by a run that ends by itself.
    const ChildRun last = runChild(applicationLaunch(home, display, 100000L * (kills + 1), 3), std::nullopt);
    if (!WIFEXITED(last.status) || WEXITSTATUS(last.status) != 0)
        return "the final run failed (status " + std::to_string(last.status) + "):\n" + last.err;
    const auto changes = reportedChanges(last.out);
    if (!changes.contains("learning") || !changes.contains("knowledge") || !changes.contains("island"))
        return "the final run saved too little:\n" + last.out + last.err;
    counts.leftoverTemporaries += static_cast<int>(leftBehind.size());
    std::string faults = joined(strayFiles(home)) + storeFailures(last.err) + joined(checkFiles(home, changes));
    for (const fs::path& file : temporaryFiles(home)) faults += file.string() + " was left in place\n";
    return faults;
}

TEST(KillMidSave, EveryFileDecodesAndEverySavedChangeSurvivesSigkillOfTheApplication) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    testing::FakeHttpServer server;
    server.on("POST", "/v1/chat/completions").reply(200, "application/json", finalAnswerReply());

    // 120 kills in six lanes side by side, each with its own display and data folder.
    constexpr int kLanes = 6, kKillsPerLane = 20;
    std::vector<std::unique_ptr<TempDir>> homes;
    std::vector<std::unique_ptr<VirtualDisplay>> displays;
    std::vector<LaneCounts> counts(kLanes);
    std::vector<std::future<std::string>> lanes;
    for (int lane = 0; lane < kLanes; ++lane) {
        homes.push_back(std::make_unique<TempDir>());
        displays.push_back(std::make_unique<VirtualDisplay>());
        writeFirstSettings(homes.back()->path(), server.baseURL());
        lanes.push_back(std::async(std::launch::async, killLane, homes.back()->path(), displays.back()->display(),
                                   20261215u + lane, kKillsPerLane, std::ref(counts[lane])));
    }
    for (auto& lane : lanes) EXPECT_EQ(lane.get(), "");
    LaneCounts total;
    for (const LaneCounts& lane : counts) {
        total.killedWhileSaving += lane.killedWhileSaving;
        total.leftoverTemporaries += lane.leftoverTemporaries;
        total.runs += lane.runs;
    }
    // The kills were not all early: most came after changes had been saved, some while Vodiro runs
    // were writing.
    EXPECT_GT(total.killedWhileSaving, kLanes * kKillsPerLane / 8);
    EXPECT_GT(total.runs, 0);
    std::cout << "[ kills    ] " << kLanes * kKillsPerLane << " kills of the application, " << total.killedWhileSaving
              << " after saves began, " << total.runs << " Vodiro runs finished, " << total.leftoverTemporaries
              << " temporary files left by a kill and removed by the next start\n";
}

// The stores' files with their contents.
std::map<fs::path, std::string> storeFilesOf(const fs::path& home) {
    std::map<fs::path, std::string> files;
    for (const fs::path& folder : {home / "config" / "Corvanta", home / "data" / "Corvanta"}) {
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            if (item.is_regular_file()) files[item.path()] = TempDir::read(item.path());
        }
    }
    return files;
}

bool exitedCleanly(const ChildRun& run) { return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0; }

TEST(KillMidSave, AFullDiskLosesNoEarlierFileAndEveryFailureIsReported) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting the small file system needs root";
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    TempDir outer;
    const fs::path home = outer / "small";
    fs::create_directories(home);
    if (::mount("tmpfs", home.c_str(), "tmpfs", 0, "size=4m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{home};
    testing::FakeHttpServer server;
    server.on("POST", "/v1/chat/completions").reply(200, "application/json", finalAnswerReply());
    const VirtualDisplay display;
    writeFirstSettings(home, server.baseURL());

    const ChildRun before = runChild(applicationLaunch(home, display.display(), 1000, 3), std::nullopt);
    ASSERT_TRUE(exitedCleanly(before)) << before.err;
    ASSERT_TRUE(reportedChanges(before.out).contains("run")) << before.out << before.err;
    const auto saved = storeFilesOf(home);
    ASSERT_GE(saved.size(), 6u);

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

    const ChildRun full = runChild(applicationLaunch(home, display.display(), 2000, 2), std::nullopt);
    ASSERT_TRUE(exitedCleanly(full)) << "exit " << full.status << "\n" << full.err;
    for (const auto& [file, contents] : saved) {
        EXPECT_EQ(TempDir::read(file), contents) << file << " changed while the disk was full";
    }
    // Each store said that it could not save, naming its file, and no change was reported saved.
    for (const char* name : {"defaults.json", "history.json", "notes.json", "notch-assistant.json",
                             "adaptive_prompt_state.json", "profile_knowledge_base.json"}) {
        bool reported = false;
        std::istringstream lines(full.err);
        for (std::string line; std::getline(lines, line);) {
            reported |=
                line.find(name) != std::string::npos && line.find("No space left on device") != std::string::npos;
        }
        EXPECT_TRUE(reported) << name << " failed silently:\n" << full.err;
    }
    const auto unsaved = reportedChanges(full.out);
    for (const char* store : {"learning", "knowledge", "run"}) EXPECT_FALSE(unsaved.contains(store)) << full.out;
    for (const auto& item : fs::recursive_directory_iterator(home)) {
        EXPECT_EQ(item.path().filename().string().find(".tmp-"), std::string::npos) << item.path() << " left behind";
    }

    // Once there is room again, the stores save as before.
    fs::remove(home / "filler");
    const ChildRun after = runChild(applicationLaunch(home, display.display(), 3000, 1), std::nullopt);
    ASSERT_TRUE(exitedCleanly(after)) << after.err;
    EXPECT_EQ(joined(strayFiles(home)), "");
    EXPECT_EQ(joined(checkFiles(home, reportedChanges(after.out))), "");
    EXPECT_EQ(storeFailures(after.err), "");
}

// A picture large enough that reading and reducing it keeps a worker busy for a while.
std::string largePicture() {
    QImage image(3200, 2400, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = qRgb(x % 256, y % 256, (x ^ y) % 256);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The application quits while the island changes its background and the mini chat reads a
// picture on workers: it exits cleanly, stores nothing of that work, and the saves still pending
// at the quit are on disk.
TEST(QuitDuringWork, TheApplicationExitsCleanlyAndKeepsItsPendingSaves) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const std::string picture = largePicture();
    testing::FakeHttpServer server;
    server.on("POST", "/v1/chat/completions").reply(200, "application/json", finalAnswerReply());
    // The background's picture, if asked for before the quit, is held back until the quit stops
    // the request.
    server.on("GET", "/image/waves").reply(200, "image/png", picture).delay(10min);
    TempDir home;
    const VirtualDisplay display;
    writeFirstSettings(home.path(), server.baseURL());
    {
        // The picture is asked for with the words typed, so the held route is the one asked.
        const DataFiles files(home.path());
        Json defaults = jsonOf(files.defaults);
        defaults["ostaveil.settings"]["enableImagePromptEnhancement"] = false;
        ASSERT_TRUE(writeFileAtomically(files.defaults, dumpPretty(defaults)));
    }
    const fs::path picturePath = home / "picture.png";
    home.write("picture.png", picture);

    Launch launch = applicationLaunch(home.path(), display.display(), 0, std::nullopt);
    launch.environment.back() =
        "CORVANTA_TEST_STORE_DRIVER=" + std::to_string(kReportDescriptor) + ":quit:" + picturePath.string();
    const ChildRun run = runChild(launch, std::nullopt);

    ASSERT_TRUE(exitedCleanly(run)) << "status " << run.status << "\n" << run.err;
    EXPECT_EQ(run.err.find("AddressSanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    const auto changes = reportedChanges(run.out);
    ASSERT_TRUE(changes.contains("quit")) << run.out << run.err;
    ASSERT_TRUE(changes.contains("note") && changes.contains("island")) << run.out;
    // Nothing of the work that ended after the quit was stored.
    const DataFiles files(home.path());
    const AppSettings settings = appSettingsFromJSON(jsonOf(files.defaults).at("ostaveil.settings"));
    EXPECT_EQ(settings.notchBackgroundImagePath, "");
    // The note and the island's messages waiting for their saves at the quit are on disk.
    EXPECT_EQ(joined(checkFiles(home.path(), changes)), "");
    EXPECT_EQ(storeFailures(run.err), "");
}

}  // namespace
}  // namespace corvanta
