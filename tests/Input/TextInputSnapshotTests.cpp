// The field snapshot of a text input is read while the input is already listening: what the
// machine does before the read answers, when a commit arrives first, and when the read fails,
// times out or answers for an input that has been dropped.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Input/InputStateMachineFixture.h"

namespace corvanta::testing {
namespace {

const AccessibilityTextSnapshot kBefore = fieldWithCaretAtEnd("Dear team, ");
const AccessibilityTextSnapshot kAfter = fieldWithCaretAtEnd("Dear team, hello");

TEST_F(InputStateMachineTest, ListeningIsPublishedBeforeTheSnapshotAnswersAndKeysTypedMeanwhileAreKept) {
    reader->holdRequests = true;
    reader->field = kBefore;
    machine->startTextListening();
    settle();
    EXPECT_EQ(state(), InputState::listening());
    EXPECT_EQ(trigger(), InputTrigger::text);
    EXPECT_EQ(reader->snapshotRequests, 1);
    EXPECT_TRUE(machine->isReadingInitialSnapshot());
    EXPECT_FALSE(machine->initialTextSnapshot());

    typeKeys("hel");
    reader->answerRequests(kBefore);
    settle();
    EXPECT_FALSE(machine->isReadingInitialSnapshot());
    EXPECT_EQ(machine->initialTextSnapshot(), kBefore);
    typeKeys("lo");
    EXPECT_EQ(machine->typedInputBuffer(), "hello");
    EXPECT_EQ(state(), InputState::listening());
}

// What a text input produced: the model's inputs, the writes and the final state.
struct TextInputOutcome {
    std::vector<std::string> modelInputs;
    std::vector<std::string> writes;
    InputState state;
    friend bool operator==(const TextInputOutcome&, const TextInputOutcome&) = default;
};

class HeldSnapshotTest : public InputStateMachineTest {
protected:
    // A text input begun over a field showing `initial`; with `holdRead` its read waits.
    void start(const std::optional<AccessibilityTextSnapshot>& initial, bool holdRead) {
        reader->holdRequests = holdRead;
        reader->field = initial;
        machine->startTextListening();
        settle();
    }

    // The same, "hello" typed (the field then shows kAfter) and committed.
    void typeHelloAndCommit(const std::optional<AccessibilityTextSnapshot>& initial, bool holdRead) {
        start(initial, holdRead);
        typeKeys("hello");
        reader->field = kAfter;
        machine->commitTextInput();
    }

    // The same with the initial read answered at once; the run is left to end.
    TextInputOutcome runAnsweredAtOnce(const std::optional<AccessibilityTextSnapshot>& initial) {
        typeHelloAndCommit(initial, false);
        return finish();
    }

    TextInputOutcome finish() {
        settle();
        loop.advance(120s);
        TextInputOutcome outcome;
        for (const auto& request : generator->requests) outcome.modelInputs.push_back(request.input);
        outcome.writes = writer->calls;
        outcome.state = state();
        generator->requests.clear();
        writer->calls.clear();
        writer->times.clear();
        return outcome;
    }
};

// A commit that arrives while the initial read is in flight waits for it, ignores later keys and
// presses, and ends as a commit after an immediate read would; a failed or timed-out read ends as
// today's failed read (no initial snapshot) does.
TEST_F(HeldSnapshotTest, ACommitDuringTheReadWaitsForItAndEndsAsWithAnImmediateRead) {
    const TextInputOutcome withSnapshot = runAnsweredAtOnce(kBefore);
    const TextInputOutcome withoutSnapshot = runAnsweredAtOnce(std::nullopt);
    ASSERT_EQ(withSnapshot.modelInputs, std::vector<std::string>{"hello"});
    ASSERT_NE(withSnapshot, withoutSnapshot) << "the fixture must tell a missing initial snapshot apart";

    enum class Answer { field, nothing, timeOut };
    struct Case {
        const char* name;
        Answer answer;
        const TextInputOutcome& expected;
    };
    const Case cases[] = {
        {"the read answers", Answer::field, withSnapshot},
        {"the read fails", Answer::nothing, withoutSnapshot},
        {"the read never answers", Answer::timeOut, withoutSnapshot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typeHelloAndCommit(kBefore, true);
        settle();
        EXPECT_EQ(state(), InputState::listening()) << "the commit waits for the read";
        EXPECT_TRUE(generator->requests.empty());
        typeKeys(" more");           // after the commit: not part of the input
        machine->commitTextInput();  // a second press while it waits: ignored

        switch (c.answer) {
            case Answer::field: reader->answerRequests(kBefore); break;
            case Answer::nothing: reader->answerRequests(std::nullopt); break;
            case Answer::timeOut:
                loop.advance(InputStateMachine::textSnapshotTimeout - 1ms);
                EXPECT_EQ(state(), InputState::listening());
                loop.advance(1ms);
                settle();
                reader->answerRequests(kBefore);  // too late: dropped
                break;
        }
        EXPECT_EQ(finish(), c.expected);
    }
}

TEST_F(HeldSnapshotTest, AnEmptyCommitDuringTheReadReturnsToIdleOnceItAnswers) {
    start(fieldWithCaretAtEnd(""), true);
    machine->commitTextInput();
    settle();
    EXPECT_EQ(state(), InputState::listening());
    reader->answerRequests(fieldWithCaretAtEnd(""));
    settle();
    EXPECT_EQ(state(), InputState::idle());
    EXPECT_TRUE(generator->requests.empty());
}

// An answer for an input that was cancelled never becomes the snapshot of a later input.
TEST_F(HeldSnapshotTest, AnAnswerForADroppedInputIsIgnored) {
    start(fieldWithCaretAtEnd("stale"), true);
    machine->cancel();
    settle();
    EXPECT_FALSE(machine->isReadingInitialSnapshot());

    start(kBefore, true);
    ASSERT_EQ(reader->waitingRequests(), 2u);
    reader->answerOldestRequest(fieldWithCaretAtEnd("stale"));
    settle();
    EXPECT_TRUE(machine->isReadingInitialSnapshot());
    EXPECT_FALSE(machine->initialTextSnapshot());

    reader->answerOldestRequest(kBefore);
    settle();
    EXPECT_EQ(machine->initialTextSnapshot(), kBefore);

    // Nor does the time-out of the dropped input cut the wait of a later commit short.
    machine->cancel();
    settle();
    loop.advance(InputStateMachine::textSnapshotTimeout / 2);
    typeHelloAndCommit(kBefore, true);
    loop.advance(InputStateMachine::textSnapshotTimeout / 2 + 1ms);
    EXPECT_EQ(state(), InputState::listening());
    reader->answerRequests(kBefore);
    EXPECT_EQ(finish().modelInputs, std::vector<std::string>{"hello"});
}

}  // namespace
}  // namespace corvanta::testing
