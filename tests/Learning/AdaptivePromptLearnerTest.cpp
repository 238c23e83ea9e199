#include "Learning/AdaptivePromptLearner.h"

#include "Foundation/AtomicFile.h"
#include "Foundation/Dates.h"
#include "Foundation/Text.h"
#include "LearnerFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace corvanta {
namespace {

using testing::kModelPath;
using testing::LearnerFixture;
using testing::RecordedRequest;
using testing::TempDir;

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string kUpdateSystemPrompt =
    "You are a prompt engineer. Given recent user inputs, write a concise system prompt that makes an assistant "
    "sound like the user.\nRules:\n- Output plain text only. No markdown, bullets, numbering, JSON, or code "
    "blocks.\n- Write the prompt in the same language as the samples.\n- Be specific about tone, formality, length, "
    "punctuation, emojis, and recurring phrasing.\n- Avoid generic advice like \"be helpful\"; focus on how to "
    "sound.\n- Do not mention the samples or the analysis.\n- Keep it under 120 words.";

TEST(LearningNormalisers, Samples) {
    const std::string cjk280 = repeated("汉", 280);
    const std::string emoji281 = repeated("👍🏽", 281);
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"white space only", " \n\t ", std::nullopt},
        {"one character", " a ", std::nullopt},
        {"one emoji of several code points", "👨‍👩‍👧", std::nullopt},
        {"two characters", "ab", "ab"},
        {"tabs and line breaks inside", "  one\t\ttwo\n\nthree   four \r\n", "one two three four"},
        {"exactly 280", repeated("x", 280), repeated("x", 280)},
        {"281 is cut", repeated("x", 281), repeated("x", 280) + "..."},
        {"280 CJK characters stay", cjk280, cjk280},
        {"281 emoji are cut whole", emoji281, repeated("👍🏽", 280) + "..."},
        {"a long text opening with a long run of white space", repeated(" \n", 5000) + "a" + repeated(" \t b", 9000),
         "a" + repeated(" b", 139) + " ..."},
        {"a long text of long runs", repeated("c\n\n\n\n\n\n\n\n\n\n\n\n", 5000), repeated("c ", 140) + "..."},
        {"a long text of combining marks", repeated("e\u0301\u0302\u0303\u0304", 2000),
         repeated("e\u0301\u0302\u0303\u0304", 280) + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(learning::normalizeSample(c.input), c.expected);
    }
}

TEST(LearningNormalisers, LearnedPrompts) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"blank", "  \n ", std::nullopt},
        {"quoted", "\"Sound warm and brief.\"", "Sound warm and brief."},
        {"mixed quotes at both ends", "'\"Be terse.\"'", "Be terse."},
        {"inner runs collapse", "Be\n\nterse\tand   dry.", "Be terse and dry."},
        {"quotes only leave an empty prompt", "\"\"''", ""},
        {"700 characters keep 600", repeated("p", 700), repeated("p", 600)},
        {"inner quotes stay", "Say \"hi\" often", "Say \"hi\" often"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(learning::normalizeLearnedPrompt(c.reply), c.expected);
    }
}

class AdaptivePromptLearnerTest : public LearnerFixture {
protected:
    void record(int from, int to) {
        for (int i = from; i <= to; ++i) promptLearner->recordInput("sample number " + std::to_string(i));
    }
    static std::string sample(int i) { return "sample number " + std::to_string(i); }
    static std::string promptFor(int from, int to) {
        std::vector<std::string> samples;
        for (int i = from; i <= to; ++i) samples.push_back(sample(i));
        return AdaptivePromptLearner::buildUpdatePrompt(samples);
    }
};

TEST_F(AdaptivePromptLearnerTest, UpdatesExactlyAtTheInterval) {
    answerChat(kModelPath, "  \"Write short, dry sentences.\" ");
    makePromptLearner(40);
    record(1, 39);
    EXPECT_EQ(promptLearner->state().pendingInputs.size(), 39u);
    loop.runUntilIdle();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(promptLearner->isUpdating());

    record(40, 40);
    waitForUpdates(*promptLearner, 1);
    const RecordedRequest request = server.requests().front();
    EXPECT_EQ(systemMessage(request), kUpdateSystemPrompt);
    const std::string expectedPrompt = [] {
        std::string text = "Recent user inputs:";
        for (int i = 1; i <= 40; ++i) text += "\nInput " + std::to_string(i) + ": sample number " + std::to_string(i);
        return text + "\nWrite the updated system prompt now.";
    }();
    EXPECT_EQ(userMessage(request), expectedPrompt);
    const Json body = bodyOf(request);
    EXPECT_EQ(getInt(body, "max_tokens", 0), 400);
    EXPECT_NEAR(getDouble(body, "temperature", 0), 0.2, 1e-6);

    waitFor([&] { return storage->settings().adaptiveSystemPrompt == "Write short, dry sentences."; });
    EXPECT_TRUE(storage->settings().adaptiveSystemPromptUpdatedAt.has_value());
    const LearningState state = promptLearner->state();
    EXPECT_TRUE(state.pendingInputs.empty());
    EXPECT_TRUE(state.lastUpdatedAt.has_value());
}

TEST_F(AdaptivePromptLearnerTest, AnIntervalBelowOneActsAsOne) {
    answerChat(kModelPath, "Be brief.");
    makePromptLearner(0);
    EXPECT_EQ(promptLearner->learningInterval(), 1);
    record(1, 1);
    waitForUpdates(*promptLearner, 1);
    EXPECT_EQ(userMessage(server.requests().front()), promptFor(1, 1));
}

TEST_F(AdaptivePromptLearnerTest, AFailedUpdateKeepsEverySampleAndTheNextSampleRetries) {
    server.on("POST", kModelPath)
        .reply(500, "application/json", R"({"error": "overloaded"})")
        .reply(200, "application/json", chatReply("Learned."));
    makePromptLearner(3);
    record(1, 3);
    waitForUpdates(*promptLearner, 1);
    EXPECT_TRUE(logs.contains("[AdaptivePrompt] Failed to update system prompt: "));
    EXPECT_EQ(promptLearner->state().pendingInputs, (std::vector<std::string>{sample(1), sample(2), sample(3)}));
    EXPECT_EQ(storage->settings().adaptiveSystemPrompt, "");

    record(4, 4);
    waitForUpdates(*promptLearner, 2);
    EXPECT_EQ(userMessage(server.requests()[1]), promptFor(1, 3));
    waitFor([&] { return storage->settings().adaptiveSystemPrompt == "Learned."; });
    EXPECT_EQ(promptLearner->state().pendingInputs, std::vector<std::string>{sample(4)});
}

TEST_F(AdaptivePromptLearnerTest, ABacklogIsConsumedByBackToBackUpdates) {
    // Seven samples pending at start with an interval of three: two updates, one sample left.
    LearningState stored;
    for (int i = 1; i <= 7; ++i) stored.pendingInputs.push_back(sample(i));
    std::filesystem::create_directories(folder());
    ASSERT_TRUE(writeFileAtomically(promptStateFile(), dumpCompact(encodeLearningState(stored))));
    server.on("POST", kModelPath)
        .reply(200, "application/json", chatReply("First."))
        .reply(200, "application/json", chatReply("Second."));
    makePromptLearner(3);
    promptLearner->scheduleUpdateIfNeeded();
    waitForUpdates(*promptLearner, 2);
    const auto requests = server.requests();
    EXPECT_EQ(userMessage(requests[0]), promptFor(1, 3));
    EXPECT_EQ(userMessage(requests[1]), promptFor(4, 6));
    EXPECT_EQ(promptLearner->state().pendingInputs, std::vector<std::string>{sample(7)});
    waitFor([&] { return storage->settings().adaptiveSystemPrompt == "Second."; });
}

TEST_F(AdaptivePromptLearnerTest, SamplesRecordedDuringAnUpdateStayPending) {
    answerChat(kModelPath, "Slow.");
    makePromptLearner(2);
    record(1, 2);
    // The update is in flight from the moment the second sample is recorded.
    EXPECT_TRUE(promptLearner->isUpdating());
    record(3, 3);
    waitForUpdates(*promptLearner, 1);
    EXPECT_EQ(promptLearner->state().pendingInputs, std::vector<std::string>{sample(3)});
}

TEST_F(AdaptivePromptLearnerTest, LearningSwitchedOffBeforeTheUpdateCallsNoModel) {
    answerChat(kModelPath, "Never.");
    makePromptLearner(2);
    record(1, 2);
    // The update's task is waiting on the loop; the switch goes off first.
    EXPECT_EQ(promptLearner->state().pendingInputs.size(), 2u);
    setSettings([](AppSettings& s) { s.enableLocalLearning = false; });
    waitFor([&] { return !promptLearner->isUpdating(); });
    loop.runUntilIdle();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(promptLearner->state().pendingInputs.size(), 2u);

    // While off, nothing is recorded.
    record(3, 3);
    EXPECT_EQ(promptLearner->state().pendingInputs.size(), 2u);
}

TEST_F(AdaptivePromptLearnerTest, StateFileFormat) {
    answerChat(kModelPath, "Done.");
    makePromptLearner(2);
    record(1, 1);
    promptLearner->state();
    Json json = readJson(promptStateFile());
    EXPECT_EQ(json, (Json{{"pendingInputs", {sample(1)}}}));

    struct stat info {};
    ASSERT_EQ(::stat(promptStateFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const double before = toReferenceSeconds(std::chrono::system_clock::now());
    record(2, 3);
    waitForUpdates(*promptLearner, 1);
    json = readJson(promptStateFile());
    EXPECT_EQ(json["pendingInputs"], Json::array({sample(3)}));
    ASSERT_TRUE(json["lastUpdatedAt"].is_number());
    EXPECT_GE(json["lastUpdatedAt"].get<double>(), before - 1);
    EXPECT_LE(json["lastUpdatedAt"].get<double>(), toReferenceSeconds(std::chrono::system_clock::now()) + 1);

    // The file reads back at the next start.
    promptLearner.reset();
    makePromptLearner(2);
    EXPECT_EQ(promptLearner->state().pendingInputs, std::vector<std::string>{sample(3)});
    EXPECT_TRUE(promptLearner->state().lastUpdatedAt.has_value());
}

TEST_F(AdaptivePromptLearnerTest, ACorruptStateFileIsMovedAsideNotOverwritten) {
    std::filesystem::create_directories(folder());
    ASSERT_TRUE(writeFileAtomically(promptStateFile(), "{\"pendingInputs\": 42}"));
    makePromptLearner(5);
    EXPECT_TRUE(promptLearner->state().pendingInputs.empty());
    EXPECT_TRUE(logs.contains("[AdaptivePrompt] Failed to load state: "));
    EXPECT_TRUE(TempDir::corruptCopiesOf(promptStateFile()).empty());

    record(1, 1);
    promptLearner->state();
    const auto aside = TempDir::corruptCopiesOf(promptStateFile());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(TempDir::read(aside.front()), "{\"pendingInputs\": 42}");
    EXPECT_EQ(readJson(promptStateFile())["pendingInputs"], Json::array({sample(1)}));
}

TEST_F(AdaptivePromptLearnerTest, PendingSamplesAreCappedAtTenIntervals) {
    // The first update is still in flight while samples pile up behind it.
    answerChat(kModelPath, "Late.");
    makePromptLearner(2);
    record(1, 2);
    record(3, 30);
    const LearningState state = promptLearner->state();
    ASSERT_EQ(state.pendingInputs.size(), 20u);
    EXPECT_EQ(state.pendingInputs.front(), sample(11));
    EXPECT_EQ(state.pendingInputs.back(), sample(30));
    // The backlog then drains in back-to-back updates.
    waitFor([&] { return promptLearner->state().pendingInputs.empty() && !promptLearner->isUpdating(); });
    EXPECT_EQ(server.requests().size(), 10u);  // the update in flight, then nine more
}

// ---- Seeding from the history ----

class PromptSeedingTest : public AdaptivePromptLearnerTest {
protected:
    // A history with `count` entries whose inputs are "history input <n>", n = count the newest.
    std::shared_ptr<HistoryManager> historyWith(int count) {
        {
            HistoryManager writer(folder(), 100, loop);
            waitFor([&] { return writer.isLoaded(); });
            for (int i = 1; i <= count; ++i) {
                HistoryEntry entry;
                entry.id = makeUuid();
                entry.timestamp = std::chrono::system_clock::now();
                entry.inputText = i == 3 ? " x " : "history input " + std::to_string(i);
                writer.addEntry(entry);
            }
            writer.flushEntries();
        }
        return std::make_shared<HistoryManager>(folder(), 100, loop);
    }
};

TEST_F(PromptSeedingTest, TheNewestInputsSeedAnEmptyListOnceTheHistoryHasLoaded) {
    auto history = historyWith(60);
    makePromptLearner(40, history);
    // Not loaded yet: nothing seeded from the empty list.
    EXPECT_FALSE(history->isLoaded());
    EXPECT_TRUE(promptLearner->state().pendingInputs.empty());

    waitFor([&] { return history->isLoaded(); });
    const LearningState state = promptLearner->state();
    ASSERT_EQ(state.pendingInputs.size(), 40u);
    EXPECT_EQ(state.pendingInputs.front(), "history input 60");
    EXPECT_EQ(state.pendingInputs.back(), "history input 21");
    EXPECT_EQ(readJson(promptStateFile())["pendingInputs"].size(), 40u);
    EXPECT_FALSE(state.lastUpdatedAt.has_value());
    // Seeding itself starts no update.
    loop.runUntilIdle();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PromptSeedingTest, AFewEntriesSeedWhatThereIsAndRejectedInputsAreSkipped) {
    auto history = historyWith(5);
    makePromptLearner(40, history);
    waitFor([&] { return history->isLoaded(); });
    EXPECT_EQ(promptLearner->state().pendingInputs,
              (std::vector<std::string>{"history input 5", "history input 4", "history input 2", "history input 1"}));
}

TEST_F(PromptSeedingTest, NothingIsSeededWhileSamplesArePendingOrLearningIsOff) {
    std::filesystem::create_directories(folder());
    ASSERT_TRUE(writeFileAtomically(promptStateFile(), R"({"pendingInputs": ["kept"]})"));
    auto history = historyWith(10);
    makePromptLearner(40, history);
    waitFor([&] { return history->isLoaded(); });
    EXPECT_EQ(promptLearner->state().pendingInputs, std::vector<std::string>{"kept"});

    promptLearner.reset();
    std::filesystem::remove(promptStateFile());
    setSettings([](AppSettings& s) { s.enableLocalLearning = false; });
    makePromptLearner(40, history);
    EXPECT_TRUE(promptLearner->state().pendingInputs.empty());
}

}  // namespace
}  // namespace corvanta
