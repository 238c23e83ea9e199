#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Input/InputStateMachineFixture.h"
#include "Platform/Fake/FakeSpeechEngine.h"

namespace corvanta::testing {
namespace {

using Kind = InputState::Kind;

TEST(InputStateTest, ErrorStatesAreEqualOnlyWithEqualMessages) {
    EXPECT_EQ(InputState::idle(), InputState::idle());
    EXPECT_EQ(InputState::error("a"), InputState::error("a"));
    EXPECT_NE(InputState::error("a"), InputState::error("b"));
    EXPECT_NE(InputState::idle(), InputState::completed());
}

// Every transition the text road and the stops make, from each state they start in.
TEST_F(InputStateMachineTest, TransitionTable) {
    using Reach = std::function<void(InputStateMachineTest&)>;
    using Event = std::function<void(InputStateMachineTest&)>;
    struct Row {
        const char* name;
        Reach from;
        Event event;
        InputState to;
        std::optional<InputTrigger> trigger;
    };
    const Reach atIdle = [](InputStateMachineTest&) {};
    const Reach atListening = [](InputStateMachineTest& t) { t.reachListening(); };
    const Reach atProcessing = [](InputStateMachineTest& t) { t.reachProcessing(); };
    const Reach atCompleted = [](InputStateMachineTest& t) { t.reachCompleted(); };
    const Reach atError = [](InputStateMachineTest& t) { t.reachError(); };
    const Event start = [](InputStateMachineTest& t) {
        t.reader->field = fieldWithCaretAtEnd("");
        t.machine->startTextListening();
    };
    const Event startWithoutAI = [](InputStateMachineTest& t) {
        t.setSettings([](AppSettings& s) { s.enableAI = false; });
        t.machine->startTextListening();
    };
    const Event commitEmpty = [](InputStateMachineTest& t) { t.machine->commitTextInput(); };
    const Event commitTyped = [](InputStateMachineTest& t) {
        t.generator->delay = 60s;
        t.typeKeys("hello");
        t.reader->field = fieldWithCaretAtEnd("hello");
        t.machine->commitTextInput();
    };
    const Event cancel = [](InputStateMachineTest& t) { t.machine->cancel(); };
    const Event cancelProcessing = [](InputStateMachineTest& t) { t.machine->cancelProcessing(); };
    const Event hold = [](InputStateMachineTest& t) { t.loop.advance(2s); };
    const Event hudReset = [](InputStateMachineTest& t) { t.machine->resetToIdle(); };
    const Event failRun = [](InputStateMachineTest& t) {
        t.generator->respond = [](const GenerationRequest&, int) -> GenerationResult {
            throw std::runtime_error("provider down");
        };
        t.generator->delay = 0ms;
        t.typeAndCommit("", "question");
        t.loop.advance(2s);
    };
    const auto text = InputTrigger::text;
    const Row rows[] = {
        {"idle: start", atIdle, start, InputState::listening(), text},
        {"completed: start", atCompleted, start, InputState::listening(), text},
        {"error: start", atError, start, InputState::listening(), text},
        {"idle: start without AI", atIdle, startWithoutAI, InputState::error("AI is disabled"), std::nullopt},
        {"completed: start without AI", atCompleted, startWithoutAI, InputState::error("AI is disabled"), text},
        {"listening: commit nothing", atListening, commitEmpty, InputState::idle(), std::nullopt},
        {"listening: commit typed text", atListening, commitTyped, InputState::processing(), text},
        {"listening: start refused", atListening, start, InputState::listening(), text},
        {"processing: start refused", atProcessing, start, InputState::processing(), text},
        {"processing: cancel", atProcessing, cancel, InputState::idle(), std::nullopt},
        {"processing: cancelProcessing", atProcessing, cancelProcessing, InputState::idle(), std::nullopt},
        {"processing: run succeeds", atIdle, [](InputStateMachineTest& t) { t.typeAndCommit("", "q"); },
         InputState::completed(), text},
        {"processing: run fails", atIdle, failRun, InputState::error("provider down"), text},
        {"listening: cancel", atListening, cancel, InputState::idle(), std::nullopt},
        {"listening: cancelProcessing does nothing", atListening, cancelProcessing, InputState::listening(), text},
        {"completed: cancel", atCompleted, cancel, InputState::idle(), std::nullopt},
        {"error: cancel", atError, cancel, InputState::idle(), std::nullopt},
        {"completed: own hold of 2 s", atCompleted, hold, InputState::idle(), std::nullopt},
        {"completed: HUD reset", atCompleted, hudReset, InputState::idle(), std::nullopt},
        {"error: HUD reset", atError, hudReset, InputState::idle(), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InputStateMachineTest& fixture = *this;
        machine = InputStateMachine::create({loop, storage, history, reader, writer, generator, inputMethod,
                                             agenticRunner, agenticWriter, learners, nullptr});
        setSettings([](AppSettings& s) { s.enableAI = true; });
        generator->delay = 0ms;
        generator->respond = [](const GenerationRequest&, int) {
            return GenerationResult{"Answer", std::nullopt, std::nullopt};
        };
        row.from(fixture);
        row.event(fixture);
        settle();
        EXPECT_EQ(state(), row.to);
        EXPECT_EQ(trigger(), row.trigger);
        loop.advance(120s);  // let every run end before the next row
    }
}

TEST_F(InputStateMachineTest, StatesChangeOnlyOnTheNextLoopTurn) {
    reader->field = fieldWithCaretAtEnd("");
    machine->startTextListening();
    EXPECT_EQ(state(), InputState::idle());
    settle();
    EXPECT_EQ(state(), InputState::listening());
}

TEST_F(InputStateMachineTest, StopsClearWhatTheyShould) {
    // cancel() keeps the last error, resetToIdle() clears it; both clear snapshot and buffer.
    reachError();
    ASSERT_EQ(machine->lastError().value(), std::optional<std::string>("AI is disabled"));
    machine->cancel();
    settle();
    EXPECT_EQ(machine->lastError().value(), std::optional<std::string>("AI is disabled"));

    reader->field = fieldWithCaretAtEnd("before");
    machine->startTextListening();
    settle();
    typeKeys("abc");
    ASSERT_TRUE(machine->initialTextSnapshot());
    ASSERT_EQ(machine->typedInputBuffer(), "abc");
    machine->cancel();
    settle();
    EXPECT_FALSE(machine->initialTextSnapshot());
    EXPECT_EQ(machine->typedInputBuffer(), "");

    machine->resetToIdle();
    settle();
    EXPECT_EQ(machine->lastError().value(), std::nullopt);
}

TEST_F(InputStateMachineTest, CancelProcessingForgetsTheTaskAndItsRunWritesNothing) {
    reachProcessing();
    ASSERT_TRUE(machine->processingTaskID());
    machine->cancelProcessing();
    EXPECT_FALSE(machine->processingTaskID());
    loop.advance(120s);
    EXPECT_EQ(state(), InputState::idle());
    EXPECT_TRUE(writer->calls.empty());
    EXPECT_TRUE(entries().empty());
}

TEST_F(InputStateMachineTest, ANewTaskSupersedesTheOldOneWhoseEndLeavesTheNewIdentifier) {
    std::vector<std::string> ran;
    const auto operation = [&ran](const char* name) {
        return [&ran, name](std::string) -> Task<void> {
            ran.push_back(std::string(name) + " started");
            co_await sleepFor(100ms);
            ran.push_back(std::string(name) + " finished");
        };
    };
    machine->startProcessingTask(operation("first"));
    settle();
    const std::string firstID = *machine->processingTaskID();
    machine->startProcessingTask(operation("second"));
    const std::string secondID = *machine->processingTaskID();
    EXPECT_NE(firstID, secondID);
    EXPECT_FALSE(machine->isCurrentProcessingTask(firstID));
    settle();  // the first task wakes cancelled and clears nothing of the second
    EXPECT_EQ(machine->processingTaskID(), std::optional<std::string>(secondID));
    loop.advance(100ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"first started", "second started", "second finished"}));
    EXPECT_FALSE(machine->processingTaskID());
}

// The retry rule, driven through a processing task so that its identifier is current.
class RetryTest : public InputStateMachineTest {
protected:
    struct Outcome {
        std::optional<int> retryCount;
        std::string error;
    };

    // Runs the retry helper over `failures` (one per try; empty means success) and records when
    // each try started.
    Outcome run(std::vector<std::function<void()>> failures) {
        auto outcome = std::make_shared<Outcome>();
        auto calls = std::make_shared<int>(0);
        std::function<Task<GenerationResult>()> operation = [this, failures, calls]() -> Task<GenerationResult> {
            tries.push_back(loop.now());
            const auto index = static_cast<std::size_t>((*calls)++);
            if (index < failures.size() && failures[index]) failures[index]();
            co_return GenerationResult{"ok", std::nullopt, std::nullopt};
        };
        machine->startProcessingTask([this, outcome, operation](std::string id) -> Task<void> {
            return runRetry(machine, outcome, operation, std::move(id));
        });
        loop.advance(5s);
        return *outcome;
    }

    static Task<void> runRetry(std::shared_ptr<InputStateMachine> machine, std::shared_ptr<Outcome> outcome,
                               std::function<Task<GenerationResult>()> operation, std::string id) {
        try {
            auto result = co_await machine->retrying(id, 3, 350ms, std::move(operation));
            outcome->retryCount = result.retryCount;
        } catch (const std::exception& error) {
            outcome->error = error.what();
        }
    }

    std::vector<milliseconds> tries;
};

TEST_F(RetryTest, RetriesGenerationFailuresWithGrowingSleeps) {
    const auto fail = [] { throw ProcessingError::generationFailed("busy"); };
    const Outcome outcome = run({fail, fail});
    EXPECT_EQ(outcome.retryCount, 2);
    EXPECT_EQ(tries, (std::vector<milliseconds>{0ms, 350ms, 1050ms}));
}

TEST_F(RetryTest, ThrowsTheThirdFailureWithoutAFurtherWait) {
    const auto fail = [] { throw std::runtime_error("network down"); };
    const Outcome outcome = run({fail, fail, fail});
    EXPECT_EQ(outcome.retryCount, std::nullopt);
    EXPECT_EQ(outcome.error, "network down");
    EXPECT_EQ(tries.size(), 3u);
}

TEST_F(RetryTest, NeverRetriesEmptyInputNorIncompleteInputMethodText) {
    const std::function<void()> failures[] = {[] { throw ProcessingError::emptyInput(); },
                                              [] { throw ProcessingError::imeInputIncomplete(); }};
    for (const auto& failure : failures) {
        tries.clear();
        const Outcome outcome = run({failure});
        EXPECT_EQ(tries.size(), 1u);
        EXPECT_FALSE(outcome.error.empty());
    }
}

TEST_F(RetryTest, ANewRequestDuringTheSleepEndsTheRetriesBeforeTheNextTry) {
    const auto fail = [] { throw ProcessingError::generationFailed("busy"); };
    auto outcome = std::make_shared<Outcome>();
    std::function<Task<GenerationResult>()> operation = [this, fail]() -> Task<GenerationResult> {
        tries.push_back(loop.now());
        fail();
        co_return GenerationResult{};
    };
    machine->startProcessingTask([this, outcome, operation](std::string id) -> Task<void> {
        return runRetry(machine, outcome, operation, std::move(id));
    });
    loop.advance(100ms);
    machine->startProcessingTask([](std::string) -> Task<void> { co_return; });
    loop.advance(5s);
    EXPECT_EQ(tries.size(), 1u);
    EXPECT_EQ(outcome->error, "task cancelled");
}

TEST_F(InputStateMachineTest, SettingsHelpersReadTheCurrentSettings) {
    setSettings([](AppSettings& s) {
        s.adaptiveSystemPrompt = "  be brief \n";
        s.cloneLanguageStyle = " casual ";
        s.cloneSystemPrompt = " \n ";
    });
    EXPECT_EQ(machine->adaptiveSystemPrompt(), std::optional<std::string>("be brief"));
    EXPECT_EQ(machine->cloneLanguageStyle(), std::optional<std::string>("casual"));
    EXPECT_EQ(machine->cloneSystemPrompt(), std::nullopt);
    setSettings([](AppSettings& s) { s.enableLocalLearning = false; });
    EXPECT_EQ(machine->adaptiveSystemPrompt(), std::nullopt);

    EXPECT_TRUE(machine->ensureAIEnabled());
    setSettings([](AppSettings& s) { s.enableAI = false; });
    EXPECT_FALSE(machine->ensureAIEnabled());
    EXPECT_EQ(state(), InputState::idle());
    settle();
    EXPECT_EQ(state(), InputState::error("AI is disabled"));
    EXPECT_EQ(machine->lastError().value(), std::optional<std::string>("AI is disabled"));
}

TEST_F(InputStateMachineTest, HistoryHelpersDoNothingWithHistoryOff) {
    setSettings([](AppSettings& s) { s.enableHistory = false; });
    HistoryEntry entry;
    entry.id = makeUuid();
    machine->saveHistory(entry);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(machine->saveHistoryImage("bytes", entry.id), std::nullopt);
}

TEST_F(InputStateMachineTest, LiveInsertionCountRule) {
    EXPECT_FALSE(machine->usesLiveInsertionCount(InputTrigger::voice));
    EXPECT_FALSE(machine->usesLiveInsertionCount(InputTrigger::voiceDictation));
    EXPECT_TRUE(machine->usesLiveInsertionCount(InputTrigger::text));
    EXPECT_TRUE(machine->usesLiveInsertionCount(std::nullopt));
    setSettings([](AppSettings& s) { s.enableAI = false; });
    EXPECT_TRUE(machine->usesLiveInsertionCount(InputTrigger::voiceDictation));
}

TEST_F(InputStateMachineTest, KeystrokesAreBufferedOnlyWhileListening) {
    typeKeys("ignored");
    EXPECT_EQ(machine->typedInputBuffer(), "");
    reachListening();
    typeKeys("ab");
    machine->handleKeyDown({GlobalInputEvent::Type::keyDown, keys::backspace, 0, {}});
    EXPECT_EQ(machine->typedInputBuffer(), "a");
}

TEST_F(InputStateMachineTest, HotkeyListenerDrivesATextInputFromStartToCommit) {
    HotkeyManager hotkeys(loop);
    hotkeys.stateMachine = machine;
    const auto key = [&hotkeys](KeyCode code, std::string characters = {}) {
        return hotkeys.handleEvent({GlobalInputEvent::Type::keyDown, code, 0, std::move(characters)});
    };
    reader->field = fieldWithCaretAtEnd("");
    EXPECT_TRUE(key(50));  // the text-input hotkey is swallowed
    settle();
    ASSERT_EQ(state(), InputState::listening());
    EXPECT_FALSE(key(4, "h"));  // typing reaches the application and the buffer
    EXPECT_FALSE(key(34, "i"));
    reader->field = fieldWithCaretAtEnd("hi");
    EXPECT_EQ(machine->typedInputBuffer(), "hi");
    EXPECT_TRUE(key(50));
    settle();
    EXPECT_EQ(state(), InputState::completed());
    ASSERT_EQ(generator->requests.size(), 1u);
    EXPECT_EQ(generator->requests[0].input, "hi");
}

TEST_F(InputStateMachineTest, SpeechTranscriptOutsideVoiceListeningIsDropped) {
    auto recognizer = std::make_shared<SpeechRecognizer>(loop, std::make_shared<FakeSpeechEngine>(), "en_US");
    machine->attachSpeechRecognizer(recognizer);
    reachListening();
    recognizer->currentTranscript().set("stray words");
    settle();
    EXPECT_EQ(machine->currentTranscript().value(), "");
}

}  // namespace
}  // namespace corvanta::testing
