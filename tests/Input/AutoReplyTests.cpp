#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Input/InputStateMachineFixture.h"

namespace corvanta::testing {
namespace {

using Strings = std::vector<std::string>;

const std::string contextRequest = "请根据当前上下文直接输出一条合适的回复正文，不要加前缀或解释。";
const std::string selectionRequest = "请直接输出回复正文，不要加前缀或解释：\n";

class AutoReplyTest : public InputStateMachineTest {
protected:
    // Presses the hotkey and lets an immediate reply be pasted.
    void autoReply() {
        machine->triggerAutoReply();
        settle();
        loop.advance(InputStateMachine::autoReplyPasteWait);
    }
};

// The request text depends only on the selection: the interface language does not change it.
TEST_F(AutoReplyTest, RequestTextWithAndWithoutASelection) {
    struct Row {
        const char* name;
        std::optional<std::string> selection;
        std::string request;
        std::string historyInput;
    };
    const Row rows[] = {
        {"a selected word", "  thanks!\n", selectionRequest + "thanks!", "thanks!"},
        {"a selected line in Chinese", "明天见吗？", selectionRequest + "明天见吗？", "明天见吗？"},
        {"only white space", " \n\t", contextRequest, ""},
        {"nothing selected", std::nullopt, contextRequest, ""},
    };
    setSettings([](AppSettings& s) { s.appLanguage = "es"; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        generator->requests.clear();
        writer->calls.clear();
        reader->captures.clear();
        reader->selection = row.selection;
        autoReply();
        ASSERT_EQ(reader->captures.size(), 1u);
        EXPECT_EQ(reader->captures[0].inputBuffer, "");
        EXPECT_TRUE(reader->captures[0].includeScreenshot);
        EXPECT_EQ(reader->captures[0].selection, std::nullopt);
        ASSERT_EQ(generator->requests.size(), 1u);
        const GenerationRequest& request = generator->requests[0];
        EXPECT_EQ(request.input, row.request);
        ASSERT_TRUE(request.context);
        EXPECT_EQ(request.context->appName, std::optional<std::string>("Editor"));
        EXPECT_EQ(request.context->windowTitle, std::optional<std::string>("Draft"));
        EXPECT_EQ(request.imageTriggers, std::nullopt);
        EXPECT_EQ(request.editTriggers, std::nullopt);
        EXPECT_FALSE(request.fullPrompt);
        EXPECT_EQ(writer->calls, (Strings{"paste:Answer"}));
        ASSERT_FALSE(entries().empty());
        EXPECT_EQ(entries().front().inputText, row.historyInput);
        loop.advance(2s);
        EXPECT_EQ(state(), InputState::idle());
    }
}

TEST_F(AutoReplyTest, PastesAfterAShortPauseAndRecordsTheExchange) {
    DecisionObject decision;
    decision.sceneID = "chat";
    decision.intent = "reply";
    generator->delay = 300ms;
    generator->respond = [decision](const GenerationRequest&, int) {
        return GenerationResult{"See you then.", std::nullopt, decision};
    };
    writer->times.clear();
    reader->selection = "Lunch tomorrow?";
    machine->triggerAutoReply();
    settle();
    EXPECT_EQ(state(), InputState::processing());
    EXPECT_EQ(trigger(), InputTrigger::autoReply);
    loop.advance(349ms);
    EXPECT_TRUE(writer->calls.empty());
    loop.advance(1ms);
    EXPECT_EQ(writer->calls, (Strings{"paste:See you then."}));
    EXPECT_EQ(state(), InputState::completed());
    ASSERT_EQ(entries().size(), 1u);
    const HistoryEntry& entry = entries().front();
    EXPECT_EQ(entry.sceneID, std::optional<std::string>("chat"));
    EXPECT_EQ(entry.intent, std::optional<std::string>("reply"));
    EXPECT_EQ(entry.appBundleID, std::optional<std::string>("org.example.editor"));
    EXPECT_EQ(entry.outputText, "See you then.");
    EXPECT_EQ(entry.outputImagePath, std::nullopt);
    EXPECT_EQ(entry.retryCount, 0);
    loop.advance(2s);
    EXPECT_EQ(state(), InputState::idle());
    EXPECT_EQ(trigger(), std::nullopt);
}

TEST_F(AutoReplyTest, AResultWithoutTextPastesNothingAndIsRecordedAsAutoReply) {
    generator->respond = [](const GenerationRequest&, int) {
        return GenerationResult{std::nullopt, std::string("png bytes"), std::nullopt};
    };
    autoReply();
    EXPECT_TRUE(writer->calls.empty());
    EXPECT_EQ(state(), InputState::completed());
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries().front().outputText, "[Auto Reply]");
    EXPECT_EQ(entries().front().intent, std::optional<std::string>("reply"));
    EXPECT_EQ(entries().front().sceneID, std::nullopt);
}

TEST_F(AutoReplyTest, TwoFailedTriesThenASuccessRecordTheRetryCount) {
    generator->respond = [](const GenerationRequest&, int call) -> GenerationResult {
        if (call < 2) throw ProcessingError::generationFailed("busy");
        return GenerationResult{"Sure.", std::nullopt, std::nullopt};
    };
    autoReply();
    loop.advance(1100ms);
    EXPECT_EQ(generator->callTimes, (std::vector<milliseconds>{0ms, 350ms, 1050ms}));
    EXPECT_EQ(writer->calls, (Strings{"paste:Sure."}));
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries().front().retryCount, 2);
}

TEST_F(AutoReplyTest, AFailureAfterTheLastTryIsAnErrorWithNothingPastedOrRecorded) {
    generator->respond = [](const GenerationRequest&, int) -> GenerationResult {
        throw std::runtime_error("provider down");
    };
    ScopedLogCapture logs;
    autoReply();
    loop.advance(2s);
    EXPECT_EQ(state(), InputState::error("provider down"));
    EXPECT_EQ(machine->lastError().value(), std::optional<std::string>("provider down"));
    EXPECT_TRUE(logs.contains("Error processing auto reply: provider down"));
    EXPECT_TRUE(writer->calls.empty());
    EXPECT_TRUE(entries().empty());
}

TEST_F(AutoReplyTest, AReplyAfterCancelOrANewerRequestIsNeitherPastedNorRecorded) {
    generator->delay = 1s;
    autoReply();
    loop.advance(500ms);
    machine->cancel();
    settle();
    EXPECT_EQ(state(), InputState::idle());
    loop.advance(5s);

    autoReply();
    loop.advance(500ms);
    machine->startProcessingTask([](std::string) -> Task<void> { co_await sleepFor(10s); });
    loop.advance(5s);
    EXPECT_EQ(state(), InputState::processing());
    EXPECT_TRUE(writer->calls.empty());
    EXPECT_TRUE(entries().empty());
}

TEST_F(AutoReplyTest, RefusedWhileAnInputIsInProgressOrWithAIOff) {
    reachListening();
    autoReply();
    EXPECT_EQ(state(), InputState::listening());
    machine->cancel();
    settle();

    reachProcessing();
    const std::size_t requests = generator->requests.size();
    autoReply();
    EXPECT_EQ(trigger(), InputTrigger::text);
    EXPECT_EQ(generator->requests.size(), requests);
    machine->cancel();
    settle();

    setSettings([](AppSettings& s) { s.enableAI = false; });
    autoReply();
    EXPECT_EQ(state(), InputState::error("AI is disabled"));
    EXPECT_EQ(generator->requests.size(), requests);
}

TEST_F(AutoReplyTest, HistoryAndLearningSwitches) {
    history->addEntry([] {
        HistoryEntry earlier;
        earlier.id = makeUuid();
        earlier.inputText = "hey, can we move the call?";
        return earlier;
    }());
    setSettings([](AppSettings& s) {
        s.adaptiveSystemPrompt = "short and warm";
        s.cloneLanguageStyle = "casual";
    });
    autoReply();
    ASSERT_EQ(generator->requests.size(), 1u);
    EXPECT_TRUE(generator->requests[0].userStyle);  // a style summary of the history
    EXPECT_EQ(generator->requests[0].userVoice, std::optional<std::string>("short and warm"));
    EXPECT_EQ(generator->requests[0].languageStyle, std::optional<std::string>("casual"));
    loop.advance(2s);

    setSettings([](AppSettings& s) {
        s.enableLocalLearning = false;
        s.enableHistory = false;
    });
    autoReply();
    ASSERT_EQ(generator->requests.size(), 2u);
    EXPECT_EQ(generator->requests[1].userStyle, std::nullopt);
    EXPECT_EQ(generator->requests[1].userVoice, std::nullopt);
    EXPECT_EQ(writer->calls, (Strings{"paste:Answer", "paste:Answer"}));
    EXPECT_EQ(entries().size(), 2u);  // the earlier entry and the first reply only
}

}  // namespace
}  // namespace corvanta::testing
