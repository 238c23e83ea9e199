#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Capture/OutputWriter.h"
#include "Foundation/Identifiers.h"
#include "Input/InputStateMachineFixture.h"

namespace corvanta::testing {
namespace {

using Strings = std::vector<std::string>;

DecisionObject decision(std::string sceneID, std::string intent) {
    DecisionObject value;
    value.sceneID = std::move(sceneID);
    value.intent = std::move(intent);
    return value;
}

class ProcessingRunTest : public InputStateMachineTest {
protected:
    void reply(GenerationResult result) {
        generator->respond = [result](const GenerationRequest&, int) { return result; };
    }
};

TEST_F(ProcessingRunTest, TextAnswerReplacesTheTypedCharactersAndIsRecorded) {
    reader->context.windowTitle = "Letter";
    reply({"Bonjour", std::nullopt, decision("writing", "reply")});
    const auto before = std::chrono::system_clock::now();
    typeAndCommit("Hello", " world");

    ASSERT_EQ(generator->requests.size(), 1u);
    EXPECT_EQ(generator->requests[0].input, " world");
    ASSERT_EQ(reader->captures.size(), 1u);
    EXPECT_EQ(reader->captures[0].inputBuffer, " world");
    EXPECT_TRUE(reader->captures[0].includeScreenshot);
    EXPECT_EQ(writer->calls, Strings{"write:deleteChars:6:Bonjour:default 6"});
    EXPECT_EQ(state(), InputState::completed());

    ASSERT_EQ(entries().size(), 1u);
    const HistoryEntry& entry = entries().front();
    EXPECT_TRUE(parseUuid(entry.id));
    EXPECT_GE(entry.timestamp, before);
    EXPECT_LE(entry.timestamp, std::chrono::system_clock::now());
    EXPECT_EQ(entry.sceneID, std::optional<std::string>("writing"));
    EXPECT_EQ(entry.sceneName, std::nullopt);
    EXPECT_EQ(entry.intent, std::optional<std::string>("reply"));
    EXPECT_EQ(entry.appBundleID, std::optional<std::string>("org.example.editor"));
    EXPECT_EQ(entry.appName, std::optional<std::string>("Editor"));
    EXPECT_EQ(entry.windowTitle, std::optional<std::string>("Letter"));
    EXPECT_EQ(entry.inputText, " world");
    EXPECT_EQ(entry.outputText, "Bonjour");
    EXPECT_EQ(entry.outputImagePath, std::nullopt);
    EXPECT_EQ(entry.inputImagePath, std::nullopt);
    EXPECT_EQ(entry.inputFileName, std::nullopt);
    EXPECT_FALSE(entry.wasReverted);
    EXPECT_FALSE(entry.wasEdited);
    EXPECT_EQ(entry.editedText, std::nullopt);
    EXPECT_EQ(entry.retryCount, 0);

    loop.advance(1999ms);
    EXPECT_EQ(state(), InputState::completed());
    loop.advance(1ms);
    EXPECT_EQ(state(), InputState::idle());
    EXPECT_EQ(trigger(), std::nullopt);
    EXPECT_FALSE(machine->processingTaskID());
}

TEST_F(ProcessingRunTest, ImageAnswerWinsOverTextIsPastedAndItsFileRecorded) {
    reply({"ignored text", "IMAGE-BYTES", std::nullopt});
    typeAndCommit("", "draw a cat");

    EXPECT_EQ(writer->calls, (Strings{"delete:10", "image:IMAGE-BYTES:paste"}));
    ASSERT_EQ(entries().size(), 1u);
    const HistoryEntry& entry = entries().front();
    EXPECT_EQ(entry.outputText, "图片已复制到剪贴板");
    EXPECT_EQ(entry.outputImagePath, "history-images/" + entry.id + ".jpg");
    EXPECT_EQ(TempDir::read(folder / ("history/history-images/" + entry.id + ".jpg")), "IMAGE-BYTES");
    EXPECT_EQ(entry.sceneID, std::nullopt);
    EXPECT_EQ(entry.intent, std::nullopt);
}

TEST_F(ProcessingRunTest, AnImageThatDoesNotDecodeLeavesTheInstructionInPlace) {
    writer->imagesDecode = false;
    reply({std::nullopt, "not an image", std::nullopt});
    ScopedLogCapture log;
    typeAndCommit("", "draw a cat");

    EXPECT_TRUE(writer->calls.empty());
    const std::string message = OutputWriterError::describe(OutputWriterError::Kind::invalidImageData);
    EXPECT_EQ(state(), InputState::error(message));
    EXPECT_TRUE(log.contains("[StateMachine] Error processing: " + message));
    EXPECT_TRUE(entries().empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "history/history-images"));
}

TEST_F(ProcessingRunTest, AReplyWithoutTextOrImageIsAnError) {
    const GenerationResult emptyReplies[] = {{std::nullopt, std::nullopt, decision("s", "reply")},
                                             {" \n ", std::nullopt, std::nullopt}};
    for (const GenerationResult& empty : emptyReplies) {
        reply(empty);
        ScopedLogCapture log;
        typeAndCommit("", "question");
        const std::string message = "Generation failed: The model returned an empty reply.";
        EXPECT_EQ(state(), InputState::error(message));
        EXPECT_EQ(machine->lastError().value(), std::optional<std::string>(message));
        EXPECT_TRUE(log.contains("[StateMachine] Processing error: " + message));
        EXPECT_TRUE(writer->calls.empty());
        EXPECT_TRUE(entries().empty());
        EXPECT_EQ(generator->requests.size(), 1u) << "an empty reply is not retried";
        generator->requests.clear();
        machine->resetToIdle();
        settle();
    }
}

TEST_F(ProcessingRunTest, AFailureOnEveryTryShowsTheLastErrorAndKeepsTheInstruction) {
    generator->respond = [](const GenerationRequest&, int call) -> GenerationResult {
        throw std::runtime_error("provider failure " + std::to_string(call + 1));
    };
    ScopedLogCapture log;
    typeAndCommit("", "question");
    EXPECT_EQ(state(), InputState::processing());
    loop.advance(1049ms);
    EXPECT_EQ(state(), InputState::processing());
    loop.advance(1ms);
    EXPECT_EQ(generator->callTimes, (std::vector<milliseconds>{0ms, 350ms, 1050ms}));
    EXPECT_EQ(state(), InputState::error("provider failure 3"));
    EXPECT_TRUE(log.contains("[StateMachine] Error processing: provider failure 3"));
    EXPECT_TRUE(writer->calls.empty());
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(learners->prompts.empty());
    loop.advance(10s);
    EXPECT_EQ(state(), InputState::error("provider failure 3")) << "only the HUD or the next request leaves it";
}

TEST_F(ProcessingRunTest, TwoFailuresThenSuccessRecordTheRetryCount) {
    generator->respond = [](const GenerationRequest&, int call) -> GenerationResult {
        if (call < 2) throw ProcessingError::generationFailed("busy");
        return {"third time", std::nullopt, std::nullopt};
    };
    typeAndCommit("", "question");
    loop.advance(1050ms);
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries().front().retryCount, 2);
    EXPECT_EQ(entries().front().outputText, "third time");
}

TEST_F(ProcessingRunTest, EmptyInputFromTheServiceEndsQuietly) {
    generator->respond = [](const GenerationRequest&, int) -> GenerationResult {
        throw ProcessingError::emptyInput();
    };
    ScopedLogCapture log;
    typeAndCommit("", "question");
    EXPECT_TRUE(log.contains("[StateMachine] Empty input; stopping without error UI"));
    EXPECT_EQ(state(), InputState::idle());
    EXPECT_EQ(machine->lastError().value(), std::nullopt);
    EXPECT_EQ(generator->requests.size(), 1u);
}

TEST_F(ProcessingRunTest, ANewerTaskMakesTheOlderResultVoid) {
    generator->delay = 1s;
    typeAndCommit("", "first question");
    loop.advance(500ms);
    machine->startProcessingTask([](std::string) -> Task<void> { co_await sleepFor(10s); });
    loop.advance(1s);
    EXPECT_EQ(generator->requests.size(), 1u);
    EXPECT_TRUE(writer->calls.empty());
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(learners->prompts.empty());
    EXPECT_EQ(state(), InputState::processing());
}

TEST_F(ProcessingRunTest, ASupersededFailureIsPrintedButChangesNoState) {
    generator->delay = 1s;
    generator->respond = [](const GenerationRequest&, int) -> GenerationResult {
        throw ProcessingError::imeInputIncomplete();
    };
    ScopedLogCapture log;
    typeAndCommit("", "question");
    // Due at the same instant as the model's answer but queued after it: a newer task takes over
    // between the failure and the block that would show it.
    std::string newer;
    loop.postAfter(1s, [this, &newer] {
        machine->startProcessingTask([&newer](std::string id) -> Task<void> {
            newer = id;
            co_await sleepFor(10s);
        });
    });
    loop.advance(2s);
    EXPECT_TRUE(log.contains("[StateMachine] Processing error: " + ProcessingError::imeInputIncomplete().description()));
    EXPECT_EQ(state(), InputState::processing());
    EXPECT_EQ(machine->lastError().value(), std::nullopt);
    EXPECT_EQ(machine->processingTaskID(), std::optional<std::string>(newer));
}

TEST_F(ProcessingRunTest, ANewTaskDuringTheCompletedHoldKeepsItsState) {
    typeAndCommit("", "question");
    ASSERT_EQ(state(), InputState::completed());
    loop.advance(1s);
    machine->startProcessingTask([](std::string) -> Task<void> { co_await sleepFor(10s); });
    loop.advance(1500ms);
    EXPECT_EQ(state(), InputState::completed());
}

TEST_F(ProcessingRunTest, RequestCarriesPersonaPromptsTriggerWordsAndStyleHint) {
    setSettings([](AppSettings& s) {
        s.cloneLanguageStyle = " warm ";
        s.cloneSystemPrompt = " a friendly helper ";
        s.enableImagePromptEnhancement = true;
        s.textInputImageTriggers = {"user:paint"};
        s.textInputEditTriggers = {"user:fix up"};
    });
    typeAndCommit("", "question");
    ASSERT_EQ(generator->requests.size(), 1u);
    const GenerationRequest& request = generator->requests[0];
    EXPECT_EQ(request.languageStyle, std::optional<std::string>("warm"));
    EXPECT_EQ(request.cloneSystemPrompt, std::optional<std::string>("a friendly helper"));
    EXPECT_TRUE(request.enhanceImagePrompt);
    EXPECT_FALSE(request.fullPrompt);
    EXPECT_EQ(request.basePrompt, std::nullopt);
    EXPECT_EQ(request.searchResults, std::nullopt);
    EXPECT_EQ(request.imageTriggers, std::optional<Strings>(Strings{"paint"}));
    EXPECT_EQ(request.editTriggers, std::optional<Strings>(Strings{"fix up"}));
    EXPECT_EQ(request.userVoice, std::nullopt);
    EXPECT_EQ(request.userStyle, std::nullopt) << "no history yet";
    ASSERT_TRUE(request.context);
    EXPECT_EQ(request.context->inputBuffer, "question");

    // With history, the style hint is built; an adaptive prompt replaces it.
    loop.advance(2s);
    typeAndCommit("", "second question");
    EXPECT_TRUE(generator->requests.back().userStyle);
    setSettings([](AppSettings& s) { s.adaptiveSystemPrompt = "short answers"; });
    loop.advance(2s);
    typeAndCommit("", "third question");
    EXPECT_EQ(generator->requests.back().userVoice, std::optional<std::string>("short answers"));
    EXPECT_EQ(generator->requests.back().userStyle, std::nullopt);
}

TEST_F(ProcessingRunTest, HistoryOffWritesTheAnswerButRecordsNothing) {
    setSettings([](AppSettings& s) { s.enableHistory = false; });
    reply({std::nullopt, "IMAGE", std::nullopt});
    typeAndCommit("", "draw");
    EXPECT_EQ(writer->calls, (Strings{"delete:4", "image:IMAGE:paste"}));
    EXPECT_TRUE(entries().empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "history/history-images"));
}

TEST_F(ProcessingRunTest, LearnersGetInputsTypedByTheUser) {
    struct Case {
        const char* typed;
        bool inputMethod;
        bool learned;
    };
    const Case cases[] = {
        {"translate this", false, true},
        {"translate this", true, false},  // plain ASCII under an input method may be a romanisation
        {"翻译一下", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        learners->prompts.clear();
        learners->clones.clear();
        inputMethod->source = c.inputMethod
                                  ? KeyboardInputSource{KeyboardInputSource::Type::inputMethodWithoutModes, false}
                                  : KeyboardInputSource{KeyboardInputSource::Type::keyboardLayout, true};
        typeAndCommit("", c.typed);
        loop.advance(3s);
        EXPECT_EQ(learners->prompts.size(), c.learned ? 1u : 0u);
        ASSERT_EQ(learners->clones.size(), c.learned ? 1u : 0u);
        if (c.learned) {
            EXPECT_EQ(learners->clones[0].second, InputLearners::Source::hotkeyInput);
        }
    }
}

TEST_F(ProcessingRunTest, AgenticRunWritesItsOutputsAndRecordsWhatWasWritten) {
    setSettings([](AppSettings& s) { s.enableAgentic = true; });
    agenticRunner->outcome = {{AgenticOutput{AgenticOutputKind::text, "Done", std::nullopt}},
                              decision("agent", "reply")};
    agenticWriter->result = {"Done", std::nullopt};
    typeAndCommit("Hi ", "do it");

    EXPECT_TRUE(generator->requests.empty());
    ASSERT_EQ(agenticRunner->requests.size(), 1u);
    EXPECT_EQ(agenticRunner->requests[0].input, "do it");
    ASSERT_EQ(agenticWriter->calls.size(), 1u);
    EXPECT_EQ(agenticWriter->calls[0].input, "do it");
    EXPECT_EQ(agenticWriter->calls[0].strategy.deleteCharCount, std::optional<std::int64_t>(5));
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(agenticWriter->calls[0].imageID, entries().front().id);
    EXPECT_EQ(entries().front().outputText, "Done");
    EXPECT_EQ(entries().front().sceneID, std::optional<std::string>("agent"));

    // Only an image written: the history says so.
    loop.advance(2s);
    agenticWriter->result = {std::nullopt, "history-images/x.jpg"};
    typeAndCommit("", "draw");
    EXPECT_EQ(entries().front().outputText, "[Image Generated]");
    EXPECT_EQ(entries().front().outputImagePath, std::optional<std::string>("history-images/x.jpg"));

    // No outputs at all is an empty reply.
    loop.advance(2s);
    agenticRunner->outcome = {};
    typeAndCommit("", "again");
    EXPECT_EQ(state(), InputState::error("Generation failed: The model returned an empty reply."));
    EXPECT_EQ(agenticWriter->calls.size(), 2u);
}

TEST_F(ProcessingRunTest, AgenticSwitchWithoutAnAgenticRunIsAnError) {
    machine = InputStateMachine::create(
        {loop, storage, history, reader, writer, generator, inputMethod, nullptr, nullptr, learners, nullptr});
    setSettings([](AppSettings& s) { s.enableAgentic = true; });
    typeAndCommit("", "do it");
    EXPECT_EQ(state(), InputState::error("The agentic run is not available."));
}

TEST_F(ProcessingRunTest, AIDisabledDuringListeningStopsTheRunAtItsStart) {
    reachListening();
    typeKeys("question");
    reader->field = fieldWithCaretAtEnd("question");
    setSettings([](AppSettings& s) { s.enableAI = false; });
    machine->commitTextInput();
    settle();
    EXPECT_EQ(state(), InputState::error("AI is disabled"));
    EXPECT_TRUE(generator->requests.empty());
}

}  // namespace
}  // namespace corvanta::testing
