#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/ManualMainLoop.h"
#include "Foundation/Text.h"
#include "Input/InputStateMachine.h"
#include "Platform/Fake/FakeInputMethod.h"
#include "support/TempDir.h"

namespace corvanta::testing {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// A field whose caret sits at the end of its text.
inline AccessibilityTextSnapshot fieldWithCaretAtEnd(const std::string& value) {
    const auto end = static_cast<std::int64_t>(text::utf16Length(value));
    return {value, AccessibleTextRange{end, 0}};
}

// The focused field as the test sets it; every read is recorded with the virtual time.
class FakeFieldReader : public FocusedFieldReader {
public:
    explicit FakeFieldReader(MainLoop& loop) : loop_(loop) {}

    std::optional<AccessibilityTextSnapshot> field;       // what every snapshot read returns
    std::optional<std::string> selection;                 // what selection reads return
    std::optional<std::string> clipboardText;             // what the clipboard capture copies
    CapturedContext context{"", "org.example.editor", "Editor", "Draft", std::nullopt, std::nullopt, false};

    std::vector<milliseconds> snapshotReads;  // awaited reads only
    std::vector<milliseconds> selectionReads;
    int clipboardCaptures = 0;
    struct CaptureCall {
        std::string inputBuffer;
        bool includeScreenshot = false;
        std::optional<std::string> selection;
    };
    std::vector<CaptureCall> captures;

    // Started reads answer `field` as it was at the request, on the next loop turn; while
    // `holdRequests` is set they wait for answerRequests() (or forever).
    bool holdRequests = false;
    int snapshotRequests = 0;

    std::optional<AccessibilityTextSnapshot> focusedTextSnapshotNow() override { return field; }
    void requestFocusedTextSnapshot(SnapshotCallback done) override {
        ++snapshotRequests;
        if (holdRequests) {
            heldRequests_.push_back(std::move(done));
            return;
        }
        loop_.post([done = std::move(done), answer = field] { done(answer); });
    }
    // Answers every waiting read with `answer` on the next loop turn.
    void answerRequests(std::optional<AccessibilityTextSnapshot> answer) {
        for (auto& done : std::exchange(heldRequests_, {})) loop_.post([done, answer] { done(answer); });
    }
    // Answers the oldest waiting read only.
    void answerOldestRequest(std::optional<AccessibilityTextSnapshot> answer) {
        if (heldRequests_.empty()) return;
        loop_.post([done = heldRequests_.front(), answer] { done(answer); });
        heldRequests_.erase(heldRequests_.begin());
    }
    std::size_t waitingRequests() const { return heldRequests_.size(); }
    Task<std::optional<AccessibilityTextSnapshot>> focusedTextSnapshot() override {
        snapshotReads.push_back(loop_.now());
        co_return field;
    }
    Task<std::optional<std::string>> selectedText(bool) override {
        selectionReads.push_back(loop_.now());
        co_return selection;
    }
    Task<std::optional<std::string>> captureSelectionViaClipboard(bool) override {
        ++clipboardCaptures;
        co_return clipboardText;
    }
    Task<CapturedContext> captureContext(std::string inputBuffer, bool includeScreenshot,
                                         std::optional<std::string> given) override {
        captures.push_back({inputBuffer, includeScreenshot, given});
        CapturedContext out = context;
        out.inputBuffer = std::move(inputBuffer);
        out.selection = given ? given : selection;
        co_return out;
    }

private:
    MainLoop& loop_;
    std::vector<SnapshotCallback> heldRequests_;
};

// Records every write as one line: "write:<method>:<count>:<text>:default <n>", "paste:<text>",
// "delete:<n>", "key:<code>", "image:<bytes>", with the virtual time at which it began in `times`.
// Every asynchronous operation takes `operationTime` after it began (a write in progress).
class FakeAnswerWriter : public AnswerWriter {
public:
    explicit FakeAnswerWriter(MainLoop& loop) : loop_(loop) {}

    std::vector<std::string> calls;
    std::vector<milliseconds> times;
    bool imagesDecode = true;
    std::function<void()> failWrite;  // throws to make a write fail
    milliseconds operationTime{0};
    milliseconds pasteDelay{100};

    Task<void> write(std::string text, ReplacementStrategy strategy, std::int64_t defaultDeleteCount) override {
        if (failWrite) failWrite();
        const char* method = strategy.method == ReplacementStrategy::Method::replaceSelection    ? "replaceSelection"
                             : strategy.method == ReplacementStrategy::Method::replaceComposition ? "replaceComposition"
                                                                                                  : "deleteChars";
        const std::string count =
            strategy.deleteCharCount ? std::to_string(*strategy.deleteCharCount) : "none";
        co_await record("write:" + std::string(method) + ":" + count + ":" + text + ":default " +
                        std::to_string(defaultDeleteCount));
    }
    Task<void> paste(std::string text) override { co_await record("paste:" + text); }
    Task<void> deleteCharacters(std::int64_t count) override { co_await record("delete:" + std::to_string(count)); }
    void pressKey(KeyCode key) override {
        calls.push_back("key:" + std::to_string(key));
        times.push_back(loop_.now());
    }
    milliseconds postPasteDelay() const override { return pasteDelay; }
    Task<std::string> writeImage(std::string imageBytes, std::optional<std::string> message, bool paste) override {
        co_await record("image:" + imageBytes + (paste ? ":paste" : ""));
        co_return message.value_or("图片已复制到剪贴板");
    }
    Task<bool> decodesAsImage(std::string) override { co_return imagesDecode; }

private:
    Task<void> record(std::string call) {
        calls.push_back(std::move(call));
        times.push_back(loop_.now());
        if (operationTime > 0ms) co_await sleepFor(operationTime);
    }

    MainLoop& loop_;
};

// Answers each call with `respond` (which may throw) after `delay` of virtual time.
class FakeGenerator : public RequestGenerator {
public:
    explicit FakeGenerator(MainLoop& loop) : loop_(loop) {}

    std::function<GenerationResult(const GenerationRequest&, int call)> respond =
        [](const GenerationRequest&, int) { return GenerationResult{"Answer", std::nullopt, std::nullopt}; };
    milliseconds delay{0};
    std::vector<GenerationRequest> requests;
    std::vector<milliseconds> callTimes;

    Task<GenerationResult> generate(GenerationRequest request) override {
        requests.push_back(request);
        callTimes.push_back(loop_.now());
        const int call = static_cast<int>(requests.size()) - 1;
        if (delay > 0ms) co_await sleepFor(delay);
        co_return respond(requests[static_cast<std::size_t>(call)], call);
    }

    // Dictation revisions: answered by `polish` (which may throw) after `polishDelay`.
    std::function<std::string(const DictationPolishRequest&)> polish = [](const DictationPolishRequest& request) {
        return "Revised: " + request.text;
    };
    milliseconds polishDelay{0};
    std::vector<DictationPolishRequest> polishRequests;

    Task<std::string> polishDictation(DictationPolishRequest request) override {
        polishRequests.push_back(request);
        if (polishDelay > 0ms) co_await sleepFor(polishDelay);
        co_return polish(request);
    }

private:
    MainLoop& loop_;
};

class FakeAgenticRunner : public AgenticRunner {
public:
    AgenticRunOutcome outcome;
    std::vector<AgenticRunRequest> requests;
    Task<AgenticRunOutcome> runAgentic(AgenticRunRequest request) override {
        requests.push_back(std::move(request));
        co_return outcome;
    }
};

class FakeAgenticOutputWriter : public AgenticOutputWriter {
public:
    AgenticWriteResult result;
    struct Call {
        std::size_t outputCount = 0;
        std::string input;
        ReplacementStrategy strategy;
        std::string imageID;
    };
    std::vector<Call> calls;
    Task<AgenticWriteResult> writeAgenticOutputs(std::vector<AgenticOutput> outputs, std::string input,
                                                 ReplacementStrategy strategy, std::string imageID) override {
        calls.push_back({outputs.size(), std::move(input), strategy, std::move(imageID)});
        co_return result;
    }
};

class FakeLearners : public InputLearners {
public:
    std::vector<std::string> prompts;
    std::vector<std::pair<std::string, Source>> clones;
    void recordPromptInput(const std::string& text) override { prompts.push_back(text); }
    void recordCloneInput(const std::string& text, Source source) override { clones.emplace_back(text, source); }
};

// A state machine over fakes, real settings and history stores in a temporary folder, and a
// manual loop with a virtual clock.
class InputStateMachineTest : public ::testing::Test {
public:
    InputStateMachineTest() {
        loop.runUntil([this] { return history->isLoaded(); }, 5s);
    }

    void setSettings(const std::function<void(AppSettings&)>& change) { storage->updateSettings(change); }
    InputState state() const { return machine->currentState(); }
    std::optional<InputTrigger> trigger() { return machine->activeTrigger().value(); }
    void settle() { loop.runUntilIdle(); }

    // One key-down producing `characters`.
    void typeKeys(const std::string& characters) {
        machine->handleKeyDown({GlobalInputEvent::Type::keyDown, 0, 0, characters});
    }

    // Starts a text input in a field holding `before`, types `typed` at its end and commits.
    void typeAndCommit(const std::string& before, const std::string& typed) {
        reader->field = fieldWithCaretAtEnd(before);
        machine->startTextListening();
        settle();
        typeKeys(typed);
        reader->field = fieldWithCaretAtEnd(before + typed);
        machine->commitTextInput();
        settle();
    }

    // Brings the machine into a state through its own operations.
    void reachListening() {
        reader->field = fieldWithCaretAtEnd("");
        machine->startTextListening();
        settle();
    }
    void reachProcessing() {
        generator->delay = 60s;
        typeAndCommit("", "slow question");
    }
    void reachCompleted() { typeAndCommit("", "question"); }
    void reachError() {
        setSettings([](AppSettings& s) { s.enableAI = false; });
        machine->startTextListening();
        settle();
        setSettings([](AppSettings& s) { s.enableAI = true; });
    }

    const std::vector<HistoryEntry>& entries() const { return history->entries(); }

    TempDir folder;
    ManualMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder / "config", folder / "data"), loop, nullptr, nullptr});
    std::shared_ptr<HistoryManager> history = std::make_shared<HistoryManager>(folder / "history", 20, loop);
    std::shared_ptr<FakeFieldReader> reader = std::make_shared<FakeFieldReader>(loop);
    std::shared_ptr<FakeAnswerWriter> writer = std::make_shared<FakeAnswerWriter>(loop);
    std::shared_ptr<FakeGenerator> generator = std::make_shared<FakeGenerator>(loop);
    std::shared_ptr<FakeInputMethod> inputMethod = std::make_shared<FakeInputMethod>();
    std::shared_ptr<FakeAgenticRunner> agenticRunner = std::make_shared<FakeAgenticRunner>();
    std::shared_ptr<FakeAgenticOutputWriter> agenticWriter = std::make_shared<FakeAgenticOutputWriter>();
    std::shared_ptr<FakeLearners> learners = std::make_shared<FakeLearners>();
    std::shared_ptr<InputStateMachine> machine = InputStateMachine::create(
        {loop, storage, history, reader, writer, generator, inputMethod, agenticRunner, agenticWriter, learners,
         nullptr});
};

}  // namespace corvanta::testing
