#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Input/InputStateMachineFixture.h"
#include "Input/TextInputCapture.h"

namespace corvanta::testing {
namespace {

using Strings = std::vector<std::string>;
using Times = std::vector<milliseconds>;
using Type = KeyboardInputSource::Type;

const KeyboardInputSource pinyin{Type::inputMethodModeEnabled, false};

TEST(InputMethodSourceTest, TellsInputMethodsFromLayouts) {
    struct Case {
        std::optional<KeyboardInputSource> source;
        bool active;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {KeyboardInputSource{Type::keyboardLayout, true}, false},
        {KeyboardInputSource{Type::keyboardLayout, std::nullopt}, false},
        {KeyboardInputSource{Type::keyboardLayout, false}, true},  // a layout that types no ASCII
        {KeyboardInputSource{Type::other, false}, true},
        {KeyboardInputSource{Type::inputMethodWithoutModes, true}, true},
        {KeyboardInputSource{Type::inputMethodModeEnabled, std::nullopt}, true},
        {KeyboardInputSource{Type::inputMode, true}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(text_input::isInputMethodSource(c.source), c.active);
}

class InstructionExtractionTest : public InputStateMachineTest {
protected:
    std::string instruction() const {
        return generator->requests.empty() ? std::string("<no request>") : generator->requests.back().input;
    }
};

TEST_F(InstructionExtractionTest, PlainTypingInAReadableFieldNeverWaits) {
    typeAndCommit("Dear team, ", "fix grammar");
    EXPECT_EQ(instruction(), "fix grammar");
    EXPECT_EQ(generator->callTimes, Times{0ms});
    EXPECT_TRUE(reader->snapshotReads.empty());
    EXPECT_EQ(writer->calls, Strings{"write:deleteChars:11:Answer:default 11"});
}

TEST_F(InstructionExtractionTest, UnreadableFieldFallsBackToTheKeystrokeBuffer) {
    reader->field = std::nullopt;
    machine->startTextListening();
    settle();
    typeKeys("summarise");
    ScopedLogCapture log;
    machine->commitTextInput();
    settle();
    EXPECT_TRUE(log.contains("[StateMachine] Using keystroke buffer fallback, length: 9"));
    EXPECT_EQ(reader->clipboardCaptures, 0);
    EXPECT_EQ(instruction(), "summarise");
    EXPECT_EQ(writer->calls, Strings{"write:deleteChars:9:Answer:default 9"});
}

TEST_F(InstructionExtractionTest, UnreadableFieldUnderAnInputMethodCopiesTheTextAndReplacesIt) {
    inputMethod->source = pinyin;
    reader->field = std::nullopt;
    reader->clipboardText = " 你好 ";
    machine->startTextListening();
    settle();
    typeKeys("nihao");
    machine->commitTextInput();
    settle();
    EXPECT_EQ(reader->clipboardCaptures, 1);
    ASSERT_EQ(reader->captures.size(), 1u);
    EXPECT_EQ(reader->captures[0].selection, std::optional<std::string>("你好"));
    EXPECT_EQ(instruction(), "你好");
    EXPECT_EQ(writer->calls, Strings{"write:replaceSelection:none:Answer:default 4"});
}

TEST_F(InstructionExtractionTest, SelectionWithNothingTypedIsTheInstructionAndIsReplaced) {
    reader->field = AccessibilityTextSnapshot{"please rewrite this", AccessibleTextRange{7, 12}};
    machine->startTextListening();
    settle();
    machine->commitTextInput();
    settle();
    EXPECT_EQ(instruction(), "rewrite this");
    EXPECT_EQ(writer->calls, Strings{"write:replaceSelection:none:Answer:default 12"});
}

TEST_F(InstructionExtractionTest, UnchangedFieldWithoutSelectionSendsItsWholeText) {
    reader->field = fieldWithCaretAtEnd("what is 2+2");
    machine->startTextListening();
    settle();
    machine->commitTextInput();
    settle();
    EXPECT_EQ(instruction(), "what is 2+2");
    EXPECT_EQ(writer->calls, Strings{"write:deleteChars:11:Answer:default 11"});
}

TEST_F(InstructionExtractionTest, BlankInstructionIsSkippedWithoutAModelCall) {
    reader->field = fieldWithCaretAtEnd("");
    machine->startTextListening();
    settle();
    typeKeys("   ");
    reader->field = fieldWithCaretAtEnd("   ");
    ScopedLogCapture log;
    machine->commitTextInput();
    settle();
    EXPECT_TRUE(log.contains("[StateMachine] Empty input detected, skipping processing"));
    EXPECT_EQ(state(), InputState::idle());
    EXPECT_TRUE(generator->requests.empty());
}

// The composition of an input method commits 300 ms after the hotkey: the run re-reads the field
// on the long schedule and takes the first non-ASCII text.
TEST_F(InstructionExtractionTest, RomanisationWaitsOnTheLongScheduleForTheComposedText) {
    inputMethod->source = pinyin;
    typeAndCommit("", "nihao");
    loop.postAfter(300ms, [this] { reader->field = fieldWithCaretAtEnd("你好"); });
    loop.advance(3s);
    EXPECT_EQ(reader->snapshotReads, (Times{100ms, 250ms, 450ms}));
    EXPECT_EQ(reader->selectionReads, (Times{100ms, 250ms, 450ms}));
    EXPECT_EQ(instruction(), "你好");
    EXPECT_EQ(generator->callTimes, Times{450ms});
    EXPECT_EQ(writer->calls, Strings{"write:deleteChars:2:Answer:default 5"});
}

TEST_F(InstructionExtractionTest, NoCommittedTextAfterTheLongScheduleKeepsTheTypedText) {
    inputMethod->source = pinyin;
    typeAndCommit("", "nihao");
    loop.advance(3s);
    EXPECT_EQ(reader->snapshotReads, (Times{100ms, 250ms, 450ms, 700ms, 1000ms, 1350ms, 1750ms, 2250ms}));
    EXPECT_EQ(instruction(), "nihao");
    EXPECT_EQ(generator->callTimes, Times{2250ms});
}

TEST_F(InstructionExtractionTest, AsciiBesideChineseWaitsEvenWithoutAnInputMethod) {
    typeAndCommit("你好", "abc");
    loop.advance(3s);
    EXPECT_EQ(reader->snapshotReads.size(), 8u);
    // The caret window holds Chinese, so it becomes the instruction; the typed length is deleted.
    EXPECT_EQ(instruction(), "你好abc");
    EXPECT_EQ(writer->calls, Strings{"write:deleteChars:3:Answer:default 3"});
}

TEST_F(InstructionExtractionTest, MixedTextUnderAnInputMethodWaitsOnTheShortSchedule) {
    inputMethod->source = pinyin;
    typeAndCommit("", "你hao");
    reader->field = std::nullopt;  // the field cannot be read again
    loop.advance(3s);
    EXPECT_EQ(reader->snapshotReads, (Times{100ms, 250ms, 450ms, 700ms}));
    EXPECT_EQ(instruction(), "你hao");
    EXPECT_EQ(generator->callTimes, Times{700ms});
}

TEST_F(InstructionExtractionTest, DigitsUnderAnInputMethodTakeTheChineseCaretWindowWithoutWaiting) {
    inputMethod->source = pinyin;
    typeAndCommit("今天", "123");
    EXPECT_TRUE(reader->snapshotReads.empty());
    EXPECT_EQ(instruction(), "今天123");
    EXPECT_EQ(writer->calls, Strings{"write:deleteChars:3:Answer:default 3"});
}

TEST_F(InstructionExtractionTest, ASelectionFoundWhileSettlingIsCarriedIntoTheContext) {
    inputMethod->source = pinyin;
    typeAndCommit("", "nihao");
    // The field stops being readable and shows a selection instead.
    loop.postAfter(200ms, [this] {
        reader->field = std::nullopt;
        reader->selection = " 选中 ";
    });
    loop.advance(3s);
    EXPECT_EQ(instruction(), "选中");
    ASSERT_EQ(generator->requests.size(), 1u);
    ASSERT_TRUE(generator->requests[0].context);
    EXPECT_EQ(generator->requests[0].context->selection, std::optional<std::string>("选中"));
    EXPECT_EQ(writer->calls, Strings{"write:replaceSelection:none:Answer:default 5"});
}

TEST_F(InstructionExtractionTest, ANewCommitDuringTheSettleLoopEndsTheOldRunBeforeTheModelCall) {
    inputMethod->source = pinyin;
    typeAndCommit("", "nihao");
    loop.advance(200ms);
    machine->startProcessingTask([](std::string) -> Task<void> { co_return; });
    loop.advance(3s);
    EXPECT_EQ(reader->snapshotReads, Times{100ms});
    EXPECT_TRUE(generator->requests.empty());
    EXPECT_TRUE(writer->calls.empty());
}

}  // namespace
}  // namespace corvanta::testing
