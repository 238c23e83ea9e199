#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Identifiers.h"
#include "Input/AgenticOutputWriting.h"
#include "Input/InputStateMachineFixture.h"

namespace corvanta::testing {
namespace {

using Strings = std::vector<std::string>;
using Method = ReplacementStrategy::Method;

AgenticOutput text(std::optional<std::string> value) { return {AgenticOutputKind::text, std::move(value), std::nullopt}; }
AgenticOutput image(std::optional<std::string> bytes, AgenticOutputKind kind = AgenticOutputKind::image) {
    return {kind, std::nullopt, std::move(bytes)};
}

const std::string defaultImageMessage = "图片已复制到剪贴板";

class AgenticOutputWritingTest : public InputStateMachineTest {
protected:
    // Writes the outputs and returns the result; nothing when the writing failed or was cancelled.
    std::optional<AgenticWriteResult> write(std::vector<AgenticOutput> outputs, std::string input,
                                            ReplacementStrategy strategy) {
        std::optional<AgenticWriteResult> result;
        spawn(loop, agentic.writeAgenticOutputs(std::move(outputs), std::move(input), strategy, imageID),
              [&result](Outcome<AgenticWriteResult> outcome) {
                  if (outcome.succeeded()) result = std::move(outcome).take();
              });
        loop.advance(10s);
        return result;
    }

    std::string fileContents(const std::optional<std::string>& storedPath) {
        const auto file = history->imageURL(storedPath);
        std::ifstream in(*file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    FieldAgenticOutputWriter agentic{writer, storage, history};
    std::string imageID = makeUuid();
};

TEST_F(AgenticOutputWritingTest, NoOutputsWriteNothing) {
    const auto result = write({}, "do it", {Method::replaceSelection, std::nullopt});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->writtenText, std::nullopt);
    EXPECT_EQ(result->imagePath, std::nullopt);
    EXPECT_TRUE(writer->calls.empty());
}

// Later outputs go on their own line after a Return; the first replaces the instruction.
TEST_F(AgenticOutputWritingTest, TextOutputsAndTheirSeparators) {
    struct Row {
        const char* name;
        std::vector<AgenticOutput> outputs;
        Strings calls;
        std::string writtenText;
    };
    const Row rows[] = {
        {"two texts", {text("A"), text("B")},
         {"write:replaceSelection:none:A:default 5", "key:36", "paste:B"}, "A\nB"},
        {"a first text that ends its line needs no Return", {text("A\n"), text("B")},
         {"write:replaceSelection:none:A\n:default 5", "paste:B"}, "A\n\nB"},
        {"a skipped empty text still leaves its line break", {text("A"), text(""), text("B")},
         {"write:replaceSelection:none:A:default 5", "key:36", "key:36", "paste:B"}, "A\nB"},
        {"a text without content is skipped the same way", {text("A"), text(std::nullopt), text("B")},
         {"write:replaceSelection:none:A:default 5", "key:36", "key:36", "paste:B"}, "A\nB"},
        {"a skipped first output writes no separator", {text(""), text("B")},
         {"write:replaceSelection:none:B:default 5"}, "B"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writer->calls.clear();
        const auto result = write(row.outputs, "do it", {Method::replaceSelection, std::nullopt});
        ASSERT_TRUE(result);
        EXPECT_EQ(writer->calls, row.calls);
        EXPECT_EQ(result->writtenText, std::optional<std::string>(row.writtenText));
        EXPECT_EQ(result->imagePath, std::nullopt);
    }
}

TEST_F(AgenticOutputWritingTest, ASeparatorWaitsThePasteDelayAndALaterTextFiftyMillisecondsMore) {
    writer->pasteDelay = 100ms;
    writer->times.clear();
    write({text("A"), text("B")}, "do it", {Method::replaceSelection, std::nullopt});
    ASSERT_EQ(writer->times.size(), 3u);
    EXPECT_EQ(writer->times[1] - writer->times[0], 0ms);
    EXPECT_EQ(writer->times[2] - writer->times[1], 150ms);
}

// An image written first removes the instruction by the request's strategy before it is pasted.
TEST_F(AgenticOutputWritingTest, AFirstImageRemovesTheInstructionByTheStrategy) {
    struct Row {
        const char* name;
        ReplacementStrategy strategy;
        Strings removal;
    };
    const Row rows[] = {
        {"delete without a count: the instruction's characters", {Method::deleteChars, std::nullopt},
         {"delete:5"}},
        {"delete with a count", {Method::deleteChars, 2}, {"delete:2"}},
        {"replace the selection: the paste does it", {Method::replaceSelection, std::nullopt}, {}},
        {"replace the composition", {Method::replaceComposition, std::nullopt},
         {"write:replaceComposition:none::default 5"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writer->calls.clear();
        const auto result = write({image("png-1"), text("caption")}, "画一只猫🐈", row.strategy);
        ASSERT_TRUE(result);
        Strings expected = row.removal;
        for (const char* call : {"image:png-1:paste", "key:36", "paste:caption"}) expected.emplace_back(call);
        EXPECT_EQ(writer->calls, expected);
        EXPECT_EQ(result->writtenText, std::optional<std::string>(defaultImageMessage + "\ncaption"));
        EXPECT_EQ(result->imagePath, std::optional<std::string>("history-images/" + imageID + ".jpg"));
    }
}

TEST_F(AgenticOutputWritingTest, AnImageOrChartAfterATextIsPastedWithoutRemovingAnything) {
    const auto result = write({text("Here is the chart:"), image("chart-png", AgenticOutputKind::chart)}, "plot it",
                              {Method::deleteChars, std::nullopt});
    ASSERT_TRUE(result);
    EXPECT_EQ(writer->calls,
              (Strings{"write:deleteChars:none:Here is the chart::default 7", "key:36", "image:chart-png:paste"}));
    EXPECT_EQ(result->writtenText, std::optional<std::string>("Here is the chart:"));
    EXPECT_EQ(result->imagePath, std::optional<std::string>("history-images/" + imageID + ".jpg"));
}

// Every image of a run keeps its own history file; the result names the last one.
TEST_F(AgenticOutputWritingTest, EachImageIsSavedToItsOwnHistoryFile) {
    const auto result = write({image("first image"), image(std::nullopt), image("second image")}, "two pictures",
                              {Method::replaceSelection, std::nullopt});
    ASSERT_TRUE(result);
    EXPECT_EQ(writer->calls,
              (Strings{"image:first image:paste", "key:36", "key:36", "image:second image:paste"}));
    const std::string first = "history-images/" + imageID + ".jpg";
    const std::string second = "history-images/" + imageID + "-2.jpg";
    EXPECT_EQ(result->imagePath, std::optional<std::string>(second));
    EXPECT_EQ(fileContents(first), "first image");
    EXPECT_EQ(fileContents(second), "second image");
}

TEST_F(AgenticOutputWritingTest, WithHistoryOffImagesAreWrittenButNotKept) {
    setSettings([](AppSettings& s) { s.enableHistory = false; });
    const auto result = write({image("png")}, "draw", {Method::replaceSelection, std::nullopt});
    ASSERT_TRUE(result);
    EXPECT_EQ(writer->calls, (Strings{"image:png:paste"}));
    EXPECT_EQ(result->imagePath, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(*history->imageURL("history-images/" + imageID + ".jpg")));
}

TEST_F(AgenticOutputWritingTest, CancellingDuringASeparatorStopsAfterWhatWasWritten) {
    std::optional<bool> cancelled;
    TaskHandle task = spawn(loop,
                            agentic.writeAgenticOutputs({text("A"), text("B")}, "do it",
                                                        {Method::replaceSelection, std::nullopt}, imageID),
                            [&cancelled](Outcome<AgenticWriteResult> outcome) { cancelled = outcome.cancelled(); });
    loop.advance(50ms);  // inside the separator's wait
    task.cancel();
    loop.advance(10s);
    EXPECT_EQ(cancelled, std::optional<bool>(true));
    EXPECT_EQ(writer->calls, (Strings{"write:replaceSelection:none:A:default 5", "key:36"}));
}

// A machine built without an output writer of its own writes agentic outputs into the field.
TEST_F(AgenticOutputWritingTest, TheStateMachineWritesAgenticOutputsItself) {
    machine = InputStateMachine::create(
        {loop, storage, history, reader, writer, generator, inputMethod, agenticRunner, nullptr, learners, nullptr});
    setSettings([](AppSettings& s) { s.enableAgentic = true; });
    agenticRunner->outcome = {{text("Title"), image("png")}, std::nullopt};
    typeAndCommit("Notes ", "make a slide");
    loop.advance(1s);
    EXPECT_EQ(writer->calls,
              (Strings{"write:deleteChars:12:Title:default 12", "key:36", "image:png:paste"}));
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries().front().outputText, "Title");
    EXPECT_EQ(entries().front().outputImagePath,
              std::optional<std::string>("history-images/" + entries().front().id + ".jpg"));
}

}  // namespace
}  // namespace corvanta::testing
