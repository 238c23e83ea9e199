#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Input/SpeechInputFixture.h"

namespace corvanta::testing {
namespace {

using Strings = std::vector<std::string>;

class LiveDictationTest : public SpeechInputTest {
protected:
    LiveDictationTest() {
        setSettings([](AppSettings& s) { s.enableAI = false; });
    }

    // A partial result that stays the newest long enough to be written.
    void say(const std::string& partial) {
        hear(partial);
        loop.advance(InputStateMachine::liveUpdateDelay);
    }

    void stopDictation() {
        machine->toggleVoiceDictation();
        settle();
    }
};

TEST_F(LiveDictationTest, DictationHotkeyByState) {
    using Setup = std::function<void(LiveDictationTest&)>;
    struct Row {
        const char* name;
        Setup setup;
        InputState expected;
        std::optional<InputTrigger> trigger;
    };
    const Row rows[] = {
        {"idle, AI off: dictation needs no AI", [](LiveDictationTest&) {}, InputState::listeningVoice(),
         InputTrigger::voiceDictation},
        {"no recognizer", [](LiveDictationTest& t) { t.machine->attachSpeechRecognizer(nullptr); },
         InputState::error("Speech recognition is not available."), std::nullopt},
        {"microphone refused",
         [](LiveDictationTest& t) { t.engine->setMicrophonePermission(PermissionStatus::denied); },
         InputState::error("Microphone access is required. Please allow it in System Settings."),
         InputTrigger::voiceDictation},
        {"voice input listening", [](LiveDictationTest& t) {
             t.setSettings([](AppSettings& s) { s.enableAI = true; });
             t.machine->toggleVoice();
         },
         InputState::listeningVoice(), InputTrigger::voice},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine = std::make_shared<FakeSpeechEngine>();
        recognizer = std::make_shared<SpeechRecognizer>(loop, engine, "en_US");
        machine = InputStateMachine::create({loop, storage, history, reader, writer, generator, inputMethod,
                                             agenticRunner, agenticWriter, learners, nullptr});
        machine->attachSpeechRecognizer(recognizer);
        setSettings([](AppSettings& s) { s.enableAI = false; });
        row.setup(*this);
        settle();
        ScopedLogCapture logs;
        startDictation();
        EXPECT_EQ(state(), row.expected);
        EXPECT_EQ(trigger(), row.trigger);
        if (row.expected.kind == InputState::Kind::error && row.trigger) {
            EXPECT_TRUE(logs.contains("[StateMachine] Failed to start voice dictation: "));
        }
        machine->cancel();
        loop.advance(60s);
    }
}

// Each written partial replaces the one before it whole: as many Backspaces as the old text has
// characters (grapheme clusters: a CJK character, an emoji with its modifier, a family emoji
// and a letter with a combining accent count one each), then a paste of the new text.
TEST_F(LiveDictationTest, BackspacesRemoveThePreviousPartialCharacterByCharacter) {
    const std::string accentedE = "e\xCC\x81";                        // e + combining acute
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string thumbsUp = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // with a skin tone
    startDictation();
    say("Hello");
    say("Hello");  // the same text again: no keystroke
    say("Hello wor");
    say("你好世界");
    say("你好 " + thumbsUp);
    say(accentedE + " " + family);
    hear(accentedE + " " + family + " ok", true);
    stopDictation();
    EXPECT_EQ(writer->calls, (Strings{
                                 "write:deleteChars:0:Hello:default 0",
                                 "delete:5",
                                 "paste:Hello wor",
                                 "delete:9",
                                 "paste:你好世界",
                                 "delete:4",
                                 "paste:你好 " + thumbsUp,
                                 "delete:4",
                                 "paste:" + accentedE + " " + family,
                                 "delete:3",
                                 "paste:" + accentedE + " " + family + " ok",
                             }));
    EXPECT_EQ(machine->liveDictationInsertedCount(), 6);
    EXPECT_EQ(state(), InputState::completed());
    loop.advance(1s);
    EXPECT_EQ(state(), InputState::idle());
}

TEST_F(LiveDictationTest, OnlyAPartialThatStaysNewestFor80MillisecondsIsWritten) {
    startDictation();
    hear("a");
    loop.advance(50ms);
    hear("ab");
    loop.advance(50ms);
    hear("  ");  // blank: schedules nothing and leaves the pending update alone
    loop.advance(29ms);
    EXPECT_TRUE(writer->calls.empty());
    loop.advance(1ms);
    EXPECT_EQ(writer->calls, (Strings{"write:deleteChars:0:ab:default 0"}));
}

TEST_F(LiveDictationTest, WithAIOnNothingIsWrittenWhileSpeaking) {
    setSettings([](AppSettings& s) {
        s.enableAI = true;
        s.voiceDictationCorrectionEnabled = false;
        s.voiceDictationFormattingEnabled = false;
    });
    startDictation();
    say("first words");
    say("first words and more");
    EXPECT_TRUE(writer->calls.empty());
    stopDictation();
    loop.advance(InputStateMachine::dictationProcessingWait);
    EXPECT_EQ(writer->calls, (Strings{"write:deleteChars:0:first words and more:default 0"}));
}

// The first write of a dictation goes where the field's selection says.
TEST_F(LiveDictationTest, FirstWriteFollowsTheSelectionOfTheField) {
    struct Row {
        const char* name;
        std::optional<AccessibilityTextSnapshot> field;
        std::optional<std::string> selectedText;
        Strings calls;
        milliseconds writeDelay;  // from the first call to the write
    };
    const Row rows[] = {
        {"caret: at the caret", fieldWithCaretAtEnd("Notes: "), std::nullopt,
         {"write:deleteChars:0:hi:default 0"}, 0ms},
        {"part selected: over the selection", AccessibilityTextSnapshot{"hello world", AccessibleTextRange{6, 5}},
         std::nullopt, {"write:replaceSelection:none:hi:default 0"}, 0ms},
        {"all selected: after the text", AccessibilityTextSnapshot{"hello", AccessibleTextRange{0, 5}}, std::nullopt,
         {"key:124", "write:deleteChars:0:hi:default 0"}, 20ms},
        {"all of an emoji selected", AccessibilityTextSnapshot{"\xF0\x9F\x98\x80", AccessibleTextRange{0, 2}},
         std::nullopt, {"key:124", "write:deleteChars:0:hi:default 0"}, 20ms},
        {"unreadable field, selected text found", std::nullopt, "word",
         {"write:replaceSelection:none:hi:default 0"}, 0ms},
        {"caret, selected text found elsewhere", fieldWithCaretAtEnd("abc"), "word",
         {"write:replaceSelection:none:hi:default 0"}, 0ms},
        {"unreadable field, blank selection", std::nullopt, " ", {"write:deleteChars:0:hi:default 0"}, 0ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writer->calls.clear();
        writer->times.clear();
        reader->field = row.field;
        reader->selection = row.selectedText;
        startDictation();
        say("hi");
        say("hi there");  // later writes never look at the selection again
        machine->cancel();
        settle();
        ASSERT_EQ(writer->calls.size(), row.calls.size() + 2);
        EXPECT_EQ(Strings(writer->calls.begin(), writer->calls.begin() + static_cast<std::ptrdiff_t>(row.calls.size())),
                  row.calls);
        EXPECT_EQ(writer->times[row.calls.size() - 1] - writer->times[0], row.writeDelay);
        EXPECT_EQ(writer->calls[row.calls.size()], "delete:2");
    }
}

// A live write that has begun runs to its end: a newer partial waits behind it, and so does the
// final text after the stop, so every Backspace count matches what the field holds.
TEST_F(LiveDictationTest, AWriteInProgressFinishesBeforeTheNextOneStarts) {
    writer->operationTime = 100ms;
    startDictation();
    hear("one");
    loop.advance(80ms);  // the first write runs until 180 ms
    loop.advance(10ms);
    hear("one two");  // becomes due at 170 ms, waits for the running write
    loop.advance(210ms);  // 300 ms: deleting is over, the paste of "one two" runs until 380 ms
    hear("one two three");
    stopDictation();  // cancels the waiting update; the final write waits for the paste
    loop.advance(1s);
    EXPECT_EQ(writer->calls, (Strings{"write:deleteChars:0:one:default 0", "delete:3", "paste:one two", "delete:7",
                                      "paste:one two three"}));
    EXPECT_EQ(writer->times[1], 180ms);
    EXPECT_GE(writer->times[3], 380ms);
    EXPECT_EQ(machine->liveDictationTranscript(), "one two three");
}

TEST_F(LiveDictationTest, AFinalTextEqualToTheLiveTextWritesNothing) {
    startDictation();
    say("all done");
    hear("all done", true);
    stopDictation();
    EXPECT_EQ(writer->calls, (Strings{"write:deleteChars:0:all done:default 0"}));
    EXPECT_EQ(state(), InputState::completed());
}

TEST_F(LiveDictationTest, AFailedLiveWriteKeepsTheCountAndTheNextPartialTriesAgain) {
    startDictation();
    say("first");
    writer->failWrite = [] { throw std::runtime_error("field gone"); };
    reader->field = std::nullopt;
    ScopedLogCapture logs;
    machine->cancel();  // a new dictation: its first write goes through write()
    settle();
    startDictation();
    say("second");
    EXPECT_TRUE(logs.contains("[StateMachine] Live dictation update failed: field gone"));
    EXPECT_EQ(machine->liveDictationInsertedCount(), 0);
    writer->failWrite = nullptr;
    say("second try");
    EXPECT_EQ(writer->calls.back(), "write:deleteChars:0:second try:default 0");
    EXPECT_EQ(machine->liveDictationInsertedCount(), 10);
}

TEST_F(LiveDictationTest, NothingRecognizedEndsInIdleAfterTheWait) {
    ScopedLogCapture logs;
    startDictation();
    loop.advance(1s);  // the silence time-out
    EXPECT_EQ(state(), InputState::processing());
    loop.advance(1200ms);
    EXPECT_EQ(state(), InputState::idle());
    EXPECT_TRUE(logs.contains("[StateMachine] No dictation transcript to insert"));
    EXPECT_TRUE(writer->calls.empty());
}

}  // namespace
}  // namespace corvanta::testing
