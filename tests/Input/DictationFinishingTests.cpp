#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Input/SpeechInputFixture.h"

namespace corvanta::testing {
namespace {

using Strings = std::vector<std::string>;

class DictationFinishingTest : public SpeechInputTest {
protected:
    DictationFinishingTest() {
        refiningSubscription = machine->isDictationRefining().subscribe([this](bool refining) {
            if (refiningChanges.empty() || refiningChanges.back() != refining) refiningChanges.push_back(refining);
        });
    }

    // Dictates `text` and stops: the final transcript goes to the finishing.
    void dictate(const std::string& text) {
        startDictation();
        hear(text, true);
        machine->toggleVoiceDictation();
        settle();
    }

    std::vector<bool> refiningChanges;
    Subscription refiningSubscription;
};

TEST_F(DictationFinishingTest, RefinementFlagsFollowTheSettings) {
    struct Row {
        bool correction, formatting, polish;
        std::optional<DictationPolishRequest> asked;  // nothing: no model call
    };
    const Row rows[] = {
        {false, false, false, std::nullopt},
        {true, true, false, DictationPolishRequest{"draft", true, true, false}},
        {true, false, false, DictationPolishRequest{"draft", true, false, false}},
        {false, true, false, DictationPolishRequest{"draft", false, true, false}},
        {true, false, true, DictationPolishRequest{"draft", false, false, true}},  // polish replaces correction
        {true, true, true, DictationPolishRequest{"draft", false, true, true}},
    };
    generator->polishDelay = 500ms;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.correction << row.formatting << row.polish);
        setSettings([&row](AppSettings& s) {
            s.voiceDictationCorrectionEnabled = row.correction;
            s.voiceDictationFormattingEnabled = row.formatting;
            s.voiceDictationPolishEnabled = row.polish;
        });
        generator->polishRequests.clear();
        writer->calls.clear();
        refiningChanges.clear();
        dictate("draft");
        EXPECT_EQ(state(), InputState::completed());
        loop.advance(1s);
        EXPECT_EQ(state(), InputState::idle());
        if (!row.asked) {
            EXPECT_TRUE(generator->polishRequests.empty());
            EXPECT_EQ(writer->calls, (Strings{"write:deleteChars:0:draft:default 0"}));
            EXPECT_EQ(refiningChanges, (std::vector<bool>{false}));
        } else {
            ASSERT_EQ(generator->polishRequests.size(), 1u);
            const DictationPolishRequest& asked = generator->polishRequests[0];
            EXPECT_EQ(asked.text, row.asked->text);
            EXPECT_EQ(asked.fixMisrecognizedWords, row.asked->fixMisrecognizedWords);
            EXPECT_EQ(asked.fixPunctuation, row.asked->fixPunctuation);
            EXPECT_EQ(asked.polishWording, row.asked->polishWording);
            EXPECT_EQ(writer->calls, (Strings{"write:deleteChars:0:Revised: draft:default 0"}));
            EXPECT_EQ(refiningChanges, (std::vector<bool>{false, true, false}));
        }
        loop.advance(60s);
    }
}

// An immediate answer reaches the insertion while the machine is still processing: it waits 80 ms
// once, by which time the machine shows completed.
TEST_F(DictationFinishingTest, AFailedOrBlankRevisionInsertsTheDictatedText) {
    ScopedLogCapture logs;
    generator->polish = [](const DictationPolishRequest&) -> std::string { throw std::runtime_error("model down"); };
    dictate("as spoken");
    const milliseconds stoppedAt = loop.now();
    loop.advance(79ms);
    EXPECT_TRUE(writer->calls.empty());
    loop.advance(1ms);
    EXPECT_EQ(writer->calls, (Strings{"write:deleteChars:0:as spoken:default 0"}));
    EXPECT_EQ(writer->times.back() - stoppedAt, 80ms);
    EXPECT_TRUE(logs.contains("[StateMachine] Voice dictation refinement failed: model down"));

    generator->polish = [](const DictationPolishRequest&) { return std::string(" \n "); };
    loop.advance(60s);
    dictate("spoken again");
    loop.advance(1s);
    EXPECT_EQ(writer->calls.back(), "write:deleteChars:0:spoken again:default 0");
}

TEST_F(DictationFinishingTest, TheDictationIsLearnedAndRecorded) {
    dictate("  a note to myself ");
    ASSERT_EQ(learners->clones.size(), 1u);
    EXPECT_EQ(learners->clones[0].first, "a note to myself");
    EXPECT_EQ(learners->clones[0].second, InputLearners::Source::voiceDictation);
    EXPECT_TRUE(machine->pendingDictationToken());
}

TEST_F(DictationFinishingTest, PendingWindowIsAtLeast12AndAtMost600Seconds) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double aiTimeout;
        milliseconds window;
    } rows[] = {
        {30, 30s}, {12.5, 12500ms}, {5, 12s}, {-3, 12s}, {600, 600s}, {1e12, 600s},
        {std::nan(""), 12s}, {inf, 12s}, {-inf, 12s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.aiTimeout);
        EXPECT_EQ(InputStateMachine::dictationPendingWindow(row.aiTimeout), row.window);
    }
}

// A revision that outlives the window is never inserted; the clean-up ends the pending dictation.
TEST_F(DictationFinishingTest, ARevisionLaterThanTheWindowIsDropped) {
    setSettings([](AppSettings& s) { s.aiTimeout = 5; });  // the window is 12 s all the same
    generator->polishDelay = 11s;
    dictate("in time");
    loop.advance(11s);
    EXPECT_EQ(writer->calls, (Strings{"write:deleteChars:0:Revised: in time:default 0"}));
    loop.advance(60s);

    writer->calls.clear();
    generator->polishDelay = 13s;
    dictate("too slow");
    settle();
    EXPECT_TRUE(machine->isDictationRefining().value());
    loop.advance(12s);
    EXPECT_FALSE(machine->isDictationRefining().value());
    EXPECT_FALSE(machine->pendingDictationToken());
    loop.advance(5s);
    EXPECT_TRUE(writer->calls.empty());
}

// Whatever ends the pending dictation early drops its late revision.
TEST_F(DictationFinishingTest, AStaleRevisionIsNeverInserted) {
    using Interrupt = std::function<void(DictationFinishingTest&)>;
    const struct {
        const char* name;
        Interrupt interrupt;
    } rows[] = {
        {"a new dictation", [](DictationFinishingTest& t) { t.startDictation(); }},
        {"a voice request", [](DictationFinishingTest& t) { t.machine->toggleVoice(); }},
        {"the cancel hotkey", [](DictationFinishingTest& t) { t.machine->cancel(); }},
        {"text input listening when it arrives", [](DictationFinishingTest& t) { t.reachListening(); }},
    };
    generator->polishDelay = 3s;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writer->calls.clear();
        dictate("first thought");
        loop.advance(2s);
        ASSERT_EQ(state(), InputState::idle());
        row.interrupt(*this);
        settle();
        loop.advance(2s);
        EXPECT_TRUE(writer->calls.empty());
        machine->cancel();
        loop.advance(60s);
    }
}

TEST_F(DictationFinishingTest, AFailedInsertionIsLoggedAndEndsThePendingWorkQuietly) {
    generator->polishDelay = 500ms;
    writer->failWrite = [] { throw std::runtime_error("no field"); };
    ScopedLogCapture logs;
    dictate("into nowhere");
    loop.advance(1s);
    EXPECT_TRUE(logs.contains("[StateMachine] Voice dictation insert failed: no field"));
    EXPECT_EQ(state(), InputState::idle());
    EXPECT_EQ(machine->lastError().value(), std::nullopt);
    EXPECT_FALSE(machine->isDictationRefining().value());
    EXPECT_EQ(machine->liveDictationInsertedCount(), 0);
}

// A newer processing task during the completed hold: the dictation does not return the machine to
// idle, while its pending insertion, which does not belong to the processing task, still happens.
TEST_F(DictationFinishingTest, ASupersededHoldLeavesTheStateToTheNewerTask) {
    setSettings([](AppSettings& s) { s.voiceDictationCorrectionEnabled = s.voiceDictationFormattingEnabled = false; });
    dictate("words");
    ASSERT_EQ(state(), InputState::completed());
    machine->startProcessingTask([](std::string) -> Task<void> { co_await sleepFor(10s); });
    loop.advance(2s);
    EXPECT_EQ(state(), InputState::completed());
    EXPECT_EQ(writer->calls, (Strings{"write:deleteChars:0:words:default 0"}));
}

TEST_F(DictationFinishingTest, AFailedFinalLiveWriteIsAnErrorWithoutPendingWork) {
    setSettings([](AppSettings& s) { s.enableAI = false; });
    writer->failWrite = [] { throw std::runtime_error("field gone"); };
    ScopedLogCapture logs;
    dictate("lost words");
    EXPECT_EQ(state(), InputState::error("field gone"));
    EXPECT_EQ(machine->lastError().value(), std::optional<std::string>("field gone"));
    EXPECT_TRUE(logs.contains("Error processing voice dictation: field gone"));
    EXPECT_FALSE(machine->pendingDictationToken());
    EXPECT_TRUE(learners->clones.empty());
}

TEST_F(DictationFinishingTest, WithAIOffTheFinalTextIsWrittenAndNotRevised) {
    setSettings([](AppSettings& s) { s.enableAI = false; });
    dictate("plain words");
    loop.advance(30s);
    EXPECT_EQ(writer->calls, (Strings{"write:deleteChars:0:plain words:default 0"}));
    EXPECT_TRUE(generator->polishRequests.empty());
    EXPECT_EQ(refiningChanges, (std::vector<bool>{false}));
}

// AI switched on while the final live text was being written: the revision replaces that text
// only where the field still shows it.
TEST_F(DictationFinishingTest, ARevisionReplacesTheLiveTextOnlyWhereTheFieldStillShowsIt) {
    struct Row {
        const char* name;
        std::optional<AccessibilityTextSnapshot> fieldAfterwards;
        std::optional<std::string> replacement;
    };
    const Row rows[] = {
        {"caret right after it", fieldWithCaretAtEnd("Note: hello world!"), "write:deleteChars:12:Revised: hello world!:default 0"},
        {"text typed after it", fieldWithCaretAtEnd("Note: hello world! more"), std::nullopt},
        {"it is selected", AccessibilityTextSnapshot{"Note: hello world!", AccessibleTextRange{6, 12}},
         "write:replaceSelection:none:Revised: hello world!:default 0"},
        {"unreadable field", std::nullopt, "write:deleteChars:12:Revised: hello world!:default 0"},
    };
    generator->polishDelay = 500ms;
    writer->operationTime = 100ms;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setSettings([](AppSettings& s) { s.enableAI = false; });
        reader->field = fieldWithCaretAtEnd("Note: ");
        startDictation();
        hear("hello world");
        loop.advance(500ms);  // written live
        hear("hello world!", true);
        machine->toggleVoiceDictation();
        loop.advance(50ms);  // the final write is under way: deleting the live text
        setSettings([](AppSettings& s) { s.enableAI = true; });
        reader->field = row.fieldAfterwards;
        writer->calls.clear();
        loop.advance(5s);
        Strings expected{"paste:hello world!"};
        if (row.replacement) expected.push_back(*row.replacement);
        EXPECT_EQ(writer->calls, expected);
        loop.advance(60s);
    }
}

// How a text written earlier as the last n characters can be replaced, judged from the field.
TEST_F(DictationFinishingTest, ReplacementDecisionTable) {
    using Method = ReplacementStrategy::Method;
    const std::string smile = "\xF0\x9F\x98\x80";
    struct Row {
        const char* name;
        std::optional<AccessibilityTextSnapshot> field;
        std::string text;
        std::int64_t count;
        std::optional<ReplacementStrategy> expected;
    };
    const ReplacementStrategy deleteThree{Method::deleteChars, 3};
    const Row rows[] = {
        {"nothing inserted", fieldWithCaretAtEnd("abc"), "abc", 0, std::nullopt},
        {"no field", std::nullopt, "abc", 3, deleteThree},
        {"no range", AccessibilityTextSnapshot{"abc", std::nullopt}, "abc", 3, deleteThree},
        {"range not found", AccessibilityTextSnapshot{"abc", AccessibleTextRange{AccessibleTextRange::notFound, 0}},
         "abc", 3, deleteThree},
        {"range beyond the text", AccessibilityTextSnapshot{"abc", AccessibleTextRange{2, 5}}, "abc", 3,
         deleteThree},
        {"selection equal to the text", AccessibilityTextSnapshot{"x abc y", AccessibleTextRange{2, 3}}, "abc", 3,
         ReplacementStrategy{Method::replaceSelection, std::nullopt}},
        {"selection of other text", AccessibilityTextSnapshot{"x abd y", AccessibleTextRange{2, 3}}, "abc", 3,
         std::nullopt},
        {"caret with too little before it", AccessibilityTextSnapshot{"ab", AccessibleTextRange{2, 0}}, "abc", 3,
         std::nullopt},
        {"caret right after the text", AccessibilityTextSnapshot{"x abc", AccessibleTextRange{5, 0}}, "abc", 3,
         deleteThree},
        {"caret moved away", AccessibilityTextSnapshot{"abc x", AccessibleTextRange{5, 0}}, "abc", 3, std::nullopt},
        {"caret after CJK and emoji (UTF-16 offsets)",
         AccessibilityTextSnapshot{"前 你好" + smile + " 后", AccessibleTextRange{6, 0}}, "你好" + smile, 3,
         deleteThree},
        {"negative length counts as a caret", AccessibilityTextSnapshot{"x abc", AccessibleTextRange{5, -1}}, "abc",
         3, deleteThree},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reader->field = row.field;
        std::optional<std::optional<ReplacementStrategy>> decided;
        spawn(loop, machine->dictationReplacementStrategy(row.text, row.count),
              [&decided](Outcome<std::optional<ReplacementStrategy>> outcome) { decided = outcome.value(); });
        settle();
        ASSERT_TRUE(decided);
        ASSERT_EQ(decided->has_value(), row.expected.has_value());
        if (row.expected) {
            EXPECT_EQ((*decided)->method, row.expected->method);
            EXPECT_EQ((*decided)->deleteCharCount, row.expected->deleteCharCount);
        }
    }
}

}  // namespace
}  // namespace corvanta::testing
