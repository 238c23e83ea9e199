#include "App/TestStoreDriver.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "App/AppState.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Json.h"
#include "Foundation/Log.h"
#include "Foundation/WorkerRegistry.h"
#include "Immersive/ImmersiveModeController.h"
#include "Learning/KnowledgeBase.h"
#include "Learning/LearningSamples.h"
#include "Notch/NotchAssistantModel.h"
#include "Providers/PollinationsService.h"
#include "Notch/Views/NotchIslandWindowController.h"

namespace corvanta {

namespace {

constexpr std::string_view kVariable = "CORVANTA_TEST_STORE_DRIVER";
constexpr std::string_view kTag = "TestStoreDriver";

struct DriverRequest {
    int descriptor = -1;
    long first = 0;
    std::optional<long> rounds;
    std::optional<std::filesystem::path> quitPicture;  // the quit-during-work scenario
};

std::optional<long> numberOf(std::string_view text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

bool isPipe(long descriptor) {
    struct stat status {};
    return descriptor >= 3 && ::fstat(static_cast<int>(descriptor), &status) == 0 && S_ISFIFO(status.st_mode);
}

// "<descriptor>:<first>[:<rounds>]" or "<descriptor>:quit:<picture>", with a descriptor that is an
// open pipe.
std::optional<DriverRequest> parseRequest(std::string_view text) {
    constexpr std::string_view kQuit = ":quit:";
    if (const std::size_t quit = text.find(kQuit); quit != std::string_view::npos) {
        const std::optional<long> descriptor = numberOf(text.substr(0, quit));
        const std::string_view picture = text.substr(quit + kQuit.size());
        if (!descriptor || !isPipe(*descriptor) || picture.empty()) return std::nullopt;
        return DriverRequest{static_cast<int>(*descriptor), 0, std::nullopt, std::filesystem::path(picture)};
    }
    std::vector<long> numbers;
    while (true) {
        const std::size_t colon = text.find(':');
        const std::optional<long> number = numberOf(text.substr(0, colon));
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    if (numbers.size() < 2 || numbers.size() > 3 || !isPipe(numbers[0])) return std::nullopt;
    DriverRequest request{static_cast<int>(numbers[0]), numbers[1], std::nullopt, std::nullopt};
    if (numbers.size() == 3) request.rounds = numbers[2];
    return request;
}

std::optional<Json> jsonFile(const std::filesystem::path& file) {
    const Expected<std::string> text = readFile(file);
    if (!text) return std::nullopt;
    Expected<Json> json = parseJson(*text);
    if (!json) return std::nullopt;
    return std::move(json).value();
}

}  // namespace

class TestStoreDriver : public std::enable_shared_from_this<TestStoreDriver> {
public:
    TestStoreDriver(AppState& app, DriverRequest request) : app_(app), request_(request), next_(request.first) {
        ::fcntl(request_.descriptor, F_SETFD, FD_CLOEXEC);  // not handed to programs a run starts
    }

    ~TestStoreDriver() { stopRuns(); }

    void start() { waitForStores(); }

private:
    // One line to the pipe in one write (shorter than PIPE_BUF, so lines of the two threads never
    // mix), so that a kill right after it loses nothing of it.
    void report(const std::string& line) {
        const std::string text = line + "\n";
        if (::write(request_.descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            std::_Exit(3);  // the test is gone
        }
    }

    void later(std::chrono::milliseconds delay, void (TestStoreDriver::*step)()) {
        app_.platform().loop.postAfter(delay, [weak = weak_from_this(), step] {
            if (const auto self = weak.lock()) ((*self).*step)();
        });
    }

    // The stores read their files on their queues; the changes start once everything has loaded.
    void waitForStores() {
        NotchIslandWindowController* island = app_.notchIslandController();
        if (island == nullptr) {
            log(kTag, "no island without windows: nothing is driven");
            return;
        }
        if (!app_.historyManager().isLoaded() || !app_.notesManager().hasLoadedNotes() ||
            !island->assistantModel().hasLoaded()) {
            later(std::chrono::milliseconds(5), &TestStoreDriver::waitForStores);
            return;
        }
        // The island keeps every conversation; starting from none keeps its file small over many
        // runs.
        island->assistantModel().clearAllConversations();
        runSettings_ = app_.storageManager().settings();
        report("ready");
        if (request_.quitPicture) {
            quitDuringWork();
            return;
        }
        runs_ = std::jthread([this](std::stop_token stop) { runVodiro(std::move(stop)); });
        later(std::chrono::milliseconds(0), &TestStoreDriver::round);
    }

    void round() {
        if (request_.rounds && next_ >= request_.first + *request_.rounds) {
            finish();
            return;
        }
        const long n = next_++;
        const std::string number = std::to_string(n);

        StorageManager& storage = app_.storageManager();
        storage.updateSettings([&](AppSettings& settings) { settings.pollinationsImageModel = "model-" + number; });
        storage.flushSettings();
        report("settings " + number);

        HistoryEntry entry;
        entry.id = makeUuid();
        entry.timestamp = std::chrono::system_clock::now();
        entry.inputText = "request " + number;
        entry.outputText = "answer " + number;
        app_.historyManager().addEntry(entry);
        app_.historyManager().flushEntries();
        report("history " + entry.id);

        NotesManager& notes = app_.notesManager();
        const NoteEntry note = notes.addNote("note " + number);
        notes.updateNote(note.id, "note " + number + " typed", std::nullopt);
        notes.flushPendingSaves();
        report("note " + note.id + " note " + number + " typed");

        NotchAssistantModel& island = app_.notchIslandController()->assistantModel();
        if (n % 8 == 0) island.startNewConversation();
        const std::string conversation = island.ensureActiveConversationID();
        NotchAssistantMessage message;
        message.id = makeUuid();
        message.role = NotchAssistantRole::user;
        message.displayText = message.contextText = "message " + number;
        island.appendMessage(message, conversation, true);
        island.flushPendingSave();
        report("island " + message.id);

        // The learners save on their queues and report a failed save only as a diagnostic: once
        // a learner's queue has caught up, its file tells whether the sample was written.
        const std::filesystem::path support = storage.applicationSupportFolder();
        const std::string sample = "sample " + number;
        app_.adaptivePromptLearner().recordInput(sample);
        (void)app_.adaptivePromptLearner().state();
        if (const auto json = jsonFile(support / AdaptivePromptLearner::kStateFileName)) {
            const LearningState state = decodeLearningState(*json);
            if (!state.pendingInputs.empty() && state.pendingInputs.back() == sample) report("learning " + number);
        }
        const std::string knowledge = "knowledge " + number;
        app_.adaptiveCloneLearner().recordInput(knowledge, LearningSource::hotkeyInput);
        (void)app_.adaptiveCloneLearner().knowledgeBase();
        if (const auto json = jsonFile(support / AdaptiveCloneLearner::kKnowledgeBaseFileName)) {
            const KnowledgeBase base = decodeKnowledgeBase(*json);
            if (!base.entries.empty() && base.entries.back().text == knowledge) report("knowledge " + knowledge);
        }
        later(std::chrono::milliseconds(0), &TestStoreDriver::round);
    }

    // Leaves a note and an island message waiting for their saves, starts a background change of
    // the island and the mini chat's read of the picture, and quits once each has its worker (or
    // has already ended).
    void quitDuringWork() {
        // The pictures asked for come from the test's own server (the custom service address),
        // never from the real services.
        PollinationsService& gateway = app_.pollinationsService();
        const std::string local = gateway.settings()->effectiveDefaultServiceBaseURL();
        gateway.update([&local](GatewaySettings& settings) {
            settings.endpoints.defaultServiceBaseURL = local;
            settings.endpoints.glmBaseURL = local;
        });
        NotesManager& notes = app_.notesManager();
        const NoteEntry note = notes.addNote("typed before the quit");
        report("note " + note.id + " typed before the quit");
        NotchIslandWindowController& island = *app_.notchIslandController();
        NotchAssistantModel& assistant = island.assistantModel();
        assistant.inputText.set("change the background to waves");
        island.assistantPipeline().send();
        for (const NotchAssistantMessage& message : assistant.messages()) report("island " + message.id);
        app_.immersiveModeController().attachImmersiveFile(*request_.quitPicture);
        later(std::chrono::milliseconds(0), &TestStoreDriver::quitOnceWorking);
    }

    void quitOnceWorking() {
        const std::vector<std::string> running = WorkerRegistry::shared().running();
        const auto listed = [&running](std::string_view file) {
            return std::any_of(running.begin(), running.end(),
                               [file](const std::string& name) { return name.starts_with(file); });
        };
        NotchAssistantModel& assistant = app_.notchIslandController()->assistantModel();
        const ImmersiveModeModel& chat = app_.immersiveModeController().model();
        backgroundSeen_ = backgroundSeen_ || listed("NotchAssistantPipeline.cpp:") ||
                          !assistant.processingFlag(assistant.activeConversationID.value().value_or(""));
        pictureSeen_ = pictureSeen_ || listed("ImmersiveModeController.cpp:") ||
                       chat.pendingAttachment.value().has_value() || chat.errorText.value().has_value();
        if (!backgroundSeen_ || !pictureSeen_) {
            later(std::chrono::milliseconds(1), &TestStoreDriver::quitOnceWorking);
            return;
        }
        // A report line is a kind and what it names.
        report(std::string("quit ") + (listed("ImmersiveModeController.cpp:") ? "while encoding" : "after encoding"));
        QCoreApplication::quit();
    }

    // Vodiro runs, one after another, each writing its run folder (log and report).
    void runVodiro(std::stop_token stop) {
        cowork::CoworkRunRequest request;
        request.task = "Say hello.";
        request.isEnglish = true;
        request.settings = runSettings_;
        while (!stop.stop_requested()) {
            try {
                const cowork::CoworkResult result = app_.coworkService().run(request, app_.storageManager(), stop);
                // A run reports a failed write of its log or report only as a diagnostic.
                if (!result.outputDirectory) continue;
                const std::filesystem::path folder(*result.outputDirectory);
                const Expected<std::string> runLog = readFile(folder / "logs" / "cowork.log");
                const Expected<std::string> runReport = readFile(folder / "cowork_report.html");
                if (runLog && runReport && runReport->ends_with("</html>")) report("run " + folder.string());
            } catch (const std::exception& error) {
                if (stop.stop_requested()) break;
                log(kTag, std::string("a run failed: ") + error.what());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    void stopRuns() {
        if (runs_.joinable()) {
            runs_.request_stop();
            runs_.join();
        }
    }

    void finish() {
        stopRuns();
        report("done");
        QCoreApplication::quit();
    }

    AppState& app_;
    const DriverRequest request_;
    long next_;
    AppSettings runSettings_;
    std::jthread runs_;
    bool backgroundSeen_ = false;
    bool pictureSeen_ = false;
};

std::shared_ptr<TestStoreDriver> startTestStoreDriverIfRequested(AppState& app) {
    const char* value = std::getenv(std::string(kVariable).c_str());
    if (value == nullptr) return nullptr;
    const std::optional<DriverRequest> request = parseRequest(value);
    if (!request) {
        log(kTag, std::string(kVariable) + " does not name an open pipe and the rounds: ignored");
        return nullptr;
    }
    auto driver = std::make_shared<TestStoreDriver>(app, *request);
    driver->start();
    return driver;
}

}  // namespace corvanta
