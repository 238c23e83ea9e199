#include "Learning/AdaptiveCloneLearner.h"

#include "Foundation/AtomicFile.h"
#include "Foundation/Dates.h"
#include "LearnerFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace corvanta {
namespace {

using testing::kModelPath;
using testing::LearnerFixture;
using testing::TempDir;

// A knowledge-base file of `count` entries "kb <n>", oldest first.
Json knowledgeFileWith(int count, const char* source = "hotkeyInput") {
    Json entries = Json::array();
    for (int i = 1; i <= count; ++i) {
        entries.push_back(Json{{"id", makeUuid()}, {"text", "kb " + std::to_string(i)}, {"source", source},
                               {"createdAt", 700000000.0 + i}});
    }
    return Json{{"entries", entries}};
}

class AdaptiveCloneLearnerTest : public LearnerFixture {
protected:
    void writeFile(const std::filesystem::path& file, const std::string& contents) {
        std::filesystem::create_directories(folder());
        ASSERT_TRUE(writeFileAtomically(file, contents));
    }
};

TEST_F(AdaptiveCloneLearnerTest, AcceptedSamplesAreRecordedWithTheirSources) {
    makeCloneLearner(40);
    cloneLearner->recordInput("  typed\n\nrequest ", LearningSource::hotkeyInput);
    cloneLearner->recordInput("x", LearningSource::voiceInput);  // rejected: no sample, no entry
    cloneLearner->recordInput("dictated words", LearningSource::voiceDictation);

    EXPECT_EQ(cloneLearner->state().pendingInputs, (std::vector<std::string>{"typed request", "dictated words"}));
    const KnowledgeBase base = cloneLearner->knowledgeBase();
    ASSERT_EQ(base.entries.size(), 2u);
    EXPECT_EQ(base.entries[0].text, "typed request");
    EXPECT_EQ(base.entries[0].source, LearningSource::hotkeyInput);
    EXPECT_EQ(base.entries[1].source, LearningSource::voiceDictation);
    EXPECT_NE(base.entries[0].id, base.entries[1].id);

    const Json file = readJson(knowledgeFile());
    ASSERT_EQ(file["entries"].size(), 2u);
    const Json& first = file["entries"][0];
    EXPECT_EQ(parseUuid(getString(first, "id", "")), getString(first, "id", ""));
    EXPECT_EQ(getString(first, "text", ""), "typed request");
    EXPECT_EQ(getString(first, "source", ""), "hotkeyInput");
    EXPECT_NEAR(getDouble(first, "createdAt", 0), toReferenceSeconds(std::chrono::system_clock::now()), 60);
    const KnowledgeBase decoded = decodeKnowledgeBase(file);
    ASSERT_EQ(decoded.entries.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(decoded.entries[i].id, base.entries[i].id);
        EXPECT_EQ(decoded.entries[i].text, base.entries[i].text);
        EXPECT_EQ(decoded.entries[i].source, base.entries[i].source);
    }

    for (const auto& path : {knowledgeFile(), cloneStateFile()}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_F(AdaptiveCloneLearnerTest, TheKnowledgeBaseKeepsTheNewest500) {
    struct Case {
        int stored;
        std::size_t loaded;
        const char* oldestAfterAppend;
    };
    const Case cases[] = {
        {499, 499, "kb 1"},    // the 500th entry is appended without removal
        {500, 500, "kb 2"},    // the 501st removes the oldest
        {600, 600, "kb 102"},  // a larger file loads whole and is trimmed by the next append
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        cloneLearner.reset();
        writeFile(knowledgeFile(), dumpCompact(knowledgeFileWith(c.stored)));
        makeCloneLearner(40);
        EXPECT_EQ(cloneLearner->knowledgeBase().entries.size(), c.loaded);
        cloneLearner->recordInput("newest sample", LearningSource::voiceInput);
        const KnowledgeBase base = cloneLearner->knowledgeBase();
        ASSERT_EQ(base.entries.size(), 500u);
        EXPECT_EQ(base.entries.front().text, c.oldestAfterAppend);
        EXPECT_EQ(base.entries.back().text, "newest sample");
        EXPECT_EQ(readJson(knowledgeFile())["entries"].size(), 500u);
    }
}

TEST_F(AdaptiveCloneLearnerTest, AKnowledgeBaseWithAnUnknownSourceIsRejectedWhole) {
    Json file = knowledgeFileWith(3);
    file["entries"][1]["source"] = "clipboard";
    const std::string original = dumpCompact(file);
    writeFile(knowledgeFile(), original);
    makeCloneLearner(40);
    EXPECT_TRUE(cloneLearner->knowledgeBase().entries.empty());
    EXPECT_TRUE(logs.contains("[AdaptiveClone] Failed to load knowledge base: "));
    EXPECT_TRUE(logs.contains("clipboard"));

    // The next append writes a new file; the rejected one is kept aside.
    cloneLearner->recordInput("a new sample", LearningSource::hotkeyInput);
    ASSERT_EQ(cloneLearner->knowledgeBase().entries.size(), 1u);
    const auto aside = TempDir::corruptCopiesOf(knowledgeFile());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(TempDir::read(aside.front()), original);
    EXPECT_EQ(readJson(knowledgeFile())["entries"].size(), 1u);
}

TEST_F(AdaptiveCloneLearnerTest, TooLittleMaterialCallsNoModelAndKeepsTheSamples) {
    answerChat(kModelPath, R"({"system_prompt": "never"})");
    makeCloneLearner(3);
    for (const char* text : {"ab", "cd", "ef"}) cloneLearner->recordInput(text, LearningSource::hotkeyInput);
    waitFor([&] { return logs.contains("[AdaptiveClone] Failed to update clone profile: "); });
    waitFor([&] { return !cloneLearner->isUpdating(); });
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(cloneLearner->state().pendingInputs, (std::vector<std::string>{"ab", "cd", "ef"}));
    EXPECT_TRUE(storage->settings().cloneRoles.empty());
}

TEST_F(AdaptiveCloneLearnerTest, TheFirstUpdateCreatesThePrimaryPersonaAndLaterOnesRefineIt) {
    server.on("POST", kModelPath)
        .reply(200, "application/json", chatReply(R"({"system_prompt": "I am Kai.", "language_style": "breezy"})"))
        .reply(200, "application/json", chatReply(R"({"system_prompt": "I am Kai, refined."})"));
    makeCloneLearner(3);
    const std::string longSample = "a sample that is long enough to reach the material minimum";
    for (int i = 1; i <= 3; ++i) cloneLearner->recordInput(longSample + " " + std::to_string(i), LearningSource::hotkeyInput);
    waitForUpdates(*cloneLearner, 1);
    waitFor([&] { return !storage->settings().cloneRoles.empty(); });

    const AppSettings& settings = storage->settings();
    ASSERT_EQ(settings.cloneRoles.size(), 1u);
    EXPECT_EQ(settings.cloneRoles[0].name, "Primary Role");
    EXPECT_EQ(settings.activeCloneRoleId, settings.cloneRoles[0].id);
    EXPECT_EQ(settings.cloneSystemPrompt, "I am Kai.");
    EXPECT_EQ(settings.cloneLanguageStyle, "breezy");
    const auto first = server.requests().front();
    EXPECT_EQ(systemMessage(first), CloneService::profilePrompt("", std::nullopt).systemPrompt);
    EXPECT_EQ(userMessage(first),
              "Samples:\n" + longSample + " 1 " + longSample + " 2 " + longSample + " 3");
    EXPECT_TRUE(cloneLearner->state().pendingInputs.empty());
    EXPECT_EQ(cloneLearner->knowledgeBase().entries.size(), 3u);

    for (int i = 4; i <= 6; ++i) cloneLearner->recordInput(longSample + " " + std::to_string(i), LearningSource::voiceInput);
    waitForUpdates(*cloneLearner, 2);
    waitFor([&] { return storage->settings().cloneSystemPrompt == "I am Kai, refined."; });
    EXPECT_EQ(storage->settings().cloneLanguageStyle, "");
    EXPECT_EQ(storage->settings().cloneRoles.size(), 1u);
    const std::string update = userMessage(server.requests()[1]);
    EXPECT_EQ(update.rfind("Current Clone Profile:\n\nSystem Prompt:\nI am Kai.\n\nLanguage Style:\nbreezy\n\nNew Samples:\n", 0),
              0u);
    // The knowledge base is never pruned by an update.
    EXPECT_EQ(cloneLearner->knowledgeBase().entries.size(), 6u);
}

TEST_F(AdaptiveCloneLearnerTest, ProfileLearningOffRecordsNothing) {
    setSettings([](AppSettings& s) { s.enableProfileLearning = false; });
    makeCloneLearner(1);
    cloneLearner->recordInput("some words", LearningSource::hotkeyInput);
    EXPECT_TRUE(cloneLearner->state().pendingInputs.empty());
    EXPECT_TRUE(cloneLearner->knowledgeBase().entries.empty());
    EXPECT_FALSE(std::filesystem::exists(knowledgeFile()));
}

}  // namespace
}  // namespace corvanta
