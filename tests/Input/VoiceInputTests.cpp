#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Input/SpeechInputFixture.h"

namespace corvanta::testing {
namespace {

class VoiceInputTest : public SpeechInputTest {
protected:
    void startVoice() {
        machine->toggleVoice();
        settle();
    }
};

// What the voice hotkey does in each state.
TEST_F(VoiceInputTest, VoiceHotkeyByState) {
    using Setup = std::function<void(VoiceInputTest&)>;
    struct Row {
        const char* name;
        Setup setup;
        InputState expected;
        std::optional<InputTrigger> trigger;
        int recordingsStarted;
    };
    const Setup atIdle = [](VoiceInputTest&) {};
    const Row rows[] = {
        {"idle starts recording", atIdle, InputState::listeningVoice(), InputTrigger::voice, 1},
        {"error starts recording", [](VoiceInputTest& t) { t.reachError(); }, InputState::listeningVoice(),
         InputTrigger::voice, 1},
        {"completed starts recording", [](VoiceInputTest& t) { t.reachCompleted(); },
         InputState::listeningVoice(), InputTrigger::voice, 1},
        {"AI off", [](VoiceInputTest& t) { t.setSettings([](AppSettings& s) { s.enableAI = false; }); },
         InputState::error("AI is disabled"), std::nullopt, 0},
        {"no recognizer", [](VoiceInputTest& t) { t.machine->attachSpeechRecognizer(nullptr); },
         InputState::error("Speech recognition is not available."), std::nullopt, 0},
        {"speech permission never asked",
         [](VoiceInputTest& t) { t.engine->setSpeechPermission(PermissionStatus::notDetermined); },
         InputState::error("Speech recognition permission is required. Please allow it in System Settings."),
         InputTrigger::voice, 0},
        {"text input listening", [](VoiceInputTest& t) { t.reachListening(); }, InputState::listening(),
         InputTrigger::text, 0},
        {"processing", [](VoiceInputTest& t) { t.reachProcessing(); }, InputState::processing(), InputTrigger::text,
         0},
        {"dictation listening", [](VoiceInputTest& t) { t.startDictation(); }, InputState::listeningVoice(),
         InputTrigger::voiceDictation, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine = std::make_shared<FakeSpeechEngine>();
        recognizer = std::make_shared<SpeechRecognizer>(loop, engine, "en_US");
        machine = InputStateMachine::create({loop, storage, history, reader, writer, generator, inputMethod,
                                             agenticRunner, agenticWriter, learners, nullptr});
        machine->attachSpeechRecognizer(recognizer);
        setSettings([](AppSettings& s) { s.enableAI = true; });
        generator->delay = 0ms;
        row.setup(*this);
        settle();
        startVoice();
        EXPECT_EQ(state(), row.expected);
        EXPECT_EQ(trigger(), row.trigger);
        EXPECT_EQ(engine->startCount(), row.recordingsStarted);
        machine->cancel();
        loop.advance(120s);
    }
}

TEST_F(VoiceInputTest, MissingRecognizerSetsTheLastErrorToo) {
    machine->attachSpeechRecognizer(nullptr);
    ScopedLogCapture logs;
    startVoice();
    EXPECT_EQ(machine->lastError().value(), std::optional<std::string>("Speech recognition is not available."));
    EXPECT_TRUE(logs.contains("[StateMachine] SpeechRecognizer not available"));
}

TEST_F(VoiceInputTest, ARecognizerThatCannotStartStartsNoSilenceTimer) {
    engine->setHasAudioInput(false);
    ScopedLogCapture logs;
    startVoice();
    EXPECT_EQ(state(), InputState::error("No microphone input device is available."));
    EXPECT_TRUE(logs.contains("[StateMachine] Failed to start voice recording: No microphone input device"));
    loop.advance(10s);
    EXPECT_EQ(state(), InputState::error("No microphone input device is available."));
    EXPECT_EQ(engine->finishCount(), 0);
}

// Without speech the recording stops after the silence time-out; the transcript is then awaited
// in 150 ms polls for at most 1.2 s before the machine gives up.
TEST_F(VoiceInputTest, SilenceStopsTheRecordingAndAnEmptyTranscriptEndsInIdle) {
    ScopedLogCapture logs;
    startVoice();
    loop.advance(999ms);
    EXPECT_EQ(state(), InputState::listeningVoice());
    loop.advance(1ms);
    EXPECT_EQ(state(), InputState::processing());
    EXPECT_EQ(engine->finishCount(), 1);
    loop.advance(1199ms);
    EXPECT_EQ(state(), InputState::processing());
    EXPECT_FALSE(logs.contains("No voice transcript"));
    loop.advance(1ms);
    EXPECT_EQ(state(), InputState::idle());
    EXPECT_TRUE(logs.contains("[StateMachine] No voice transcript to process"));
    EXPECT_TRUE(generator->requests.empty());
}

TEST_F(VoiceInputTest, EveryNonBlankPartialRestartsTheSilenceTimer) {
    setSettings([](AppSettings& s) { s.voiceInputSilenceTimeoutSeconds = 0.5; });
    startVoice();
    loop.advance(400ms);
    hear("turn");
    loop.advance(400ms);
    hear(" \n ");  // blank: the timer keeps running from 400 ms
    EXPECT_EQ(state(), InputState::listeningVoice());
    loop.advance(100ms);
    EXPECT_EQ(state(), InputState::processing());
    EXPECT_EQ(machine->currentTranscript().value(), " \n ");
}

TEST_F(VoiceInputTest, ZeroSilenceTimeoutStopsOnlyOnTheSecondPress) {
    setSettings([](AppSettings& s) { s.voiceInputSilenceTimeoutSeconds = 0; });
    startVoice();
    hear("make it shorter");
    loop.advance(60s);
    EXPECT_EQ(state(), InputState::listeningVoice());
    machine->toggleVoiceDictation();  // the dictation hotkey does not stop voice input
    settle();
    EXPECT_EQ(state(), InputState::listeningVoice());
    startVoice();
    EXPECT_EQ(state(), InputState::completed());
    ASSERT_EQ(generator->requests.size(), 1u);
    EXPECT_EQ(generator->requests[0].input, "make it shorter");
}

// When the transcript arrives after the stop decides when the request goes out.
TEST_F(VoiceInputTest, TranscriptWaitPollsEvery150MillisecondsUpToOnePointTwoSeconds) {
    struct Row {
        const char* name;
        std::optional<std::string> partialBeforeStop;
        milliseconds finalAfter;
        std::string finalText;
        std::optional<milliseconds> requestAfterStop;  // nothing: no request
        std::string expectedInput;
    };
    const Row rows[] = {
        {"partial already there is used at once", "summarize this", 50ms, "summarize this please", 0ms,
         "summarize this"},
        {"final 0.5 s after the stop is read at the next poll", std::nullopt, 500ms, "translate", 600ms,
         "translate"},
        {"final just before 1.2 s is read by the last poll", std::nullopt, 1150ms, "late", 1200ms, "late"},
        {"final after 1.2 s is too late", std::nullopt, 1250ms, "too late", std::nullopt, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        generator->requests.clear();
        generator->callTimes.clear();
        startVoice();
        if (row.partialBeforeStop) hear(*row.partialBeforeStop);
        const milliseconds stoppedAt = loop.now();
        startVoice();  // second press
        loop.advance(row.finalAfter);
        hear(row.finalText, true);
        loop.advance(5s);
        if (!row.requestAfterStop) {
            EXPECT_TRUE(generator->requests.empty());
        } else {
            ASSERT_EQ(generator->requests.size(), 1u);
            EXPECT_EQ(generator->requests[0].input, row.expectedInput);
            EXPECT_EQ(generator->callTimes[0] - stoppedAt, *row.requestAfterStop);
        }
        EXPECT_EQ(state(), InputState::idle());
    }
}

TEST_F(VoiceInputTest, ANewerRequestDuringTheTranscriptWaitKeepsItsState) {
    startVoice();
    startVoice();
    loop.advance(300ms);
    machine->startProcessingTask([](std::string) -> Task<void> { co_await sleepFor(60s); });
    loop.advance(2s);
    EXPECT_EQ(state(), InputState::processing());  // the voice run did not reset to idle
    EXPECT_TRUE(machine->processingTaskID());
}

// A spoken instruction is answered like a typed one, but nothing is deleted before the answer
// goes in at the caret; a selection present at the start is replaced.
TEST_F(VoiceInputTest, TheAnswerGoesInAtTheCaretOrOverTheSelection) {
    reader->field = fieldWithCaretAtEnd("Dear Ann,");
    startVoice();
    hear("write a greeting");
    startVoice();
    EXPECT_EQ(writer->calls, (std::vector<std::string>{"write:deleteChars:0:Answer:default 16"}));
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries().front().inputText, "write a greeting");
    loop.advance(2s);

    writer->calls.clear();
    reader->field = AccessibilityTextSnapshot{"fix this text", AccessibleTextRange{4, 4}};
    reader->selection = "this";
    startVoice();
    hear("fix the spelling");
    startVoice();
    EXPECT_EQ(writer->calls, (std::vector<std::string>{"write:replaceSelection:none:Answer:default 16"}));
}

TEST_F(VoiceInputTest, CancelStopsTheRecognizerAndTheTimer) {
    startVoice();
    machine->cancel();
    settle();
    EXPECT_EQ(state(), InputState::idle());
    EXPECT_EQ(engine->cancelCount(), 2);  // once before the start, once now
    loop.advance(5s);
    EXPECT_EQ(state(), InputState::idle());
    EXPECT_EQ(engine->finishCount(), 0);
}

}  // namespace
}  // namespace corvanta::testing
