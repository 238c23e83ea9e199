#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Identifiers.h"
#include "Foundation/Json.h"
#include "Foundation/Log.h"
#include "Foundation/ManualMainLoop.h"
#include "Foundation/Text.h"
#include "Storage/HistoryManager.h"
#include "Storage/WritingStyle.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// Halves of seconds survive the trip through seconds-since-2001 (a double) exactly.
TimePoint at(std::int64_t unixMilliseconds) { return TimePoint(std::chrono::milliseconds(unixMilliseconds)); }

// Saves run on the manager's queue; this waits (in real time, bounded) for their effect.
bool eventually(const std::function<bool()>& condition) {
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}

HistoryEntry entry(std::string input, std::int64_t unixMilliseconds = 1'700'000'000'000) {
    HistoryEntry value;
    value.id = makeUuid();
    value.timestamp = at(unixMilliseconds);
    value.inputText = std::move(input);
    value.outputText = "answer";
    return value;
}

std::vector<std::string> inputsOf(const std::vector<HistoryEntry>& entries) {
    std::vector<std::string> inputs;
    for (const HistoryEntry& value : entries) inputs.push_back(value.inputText);
    return inputs;
}

class HistoryManagerTest : public ::testing::Test {
protected:
    std::unique_ptr<HistoryManager> open(int maxEntries = 20, bool waitForLoad = true) {
        auto manager = std::make_unique<HistoryManager>(dir.path(), maxEntries, loop);
        if (waitForLoad) {
            EXPECT_TRUE(loop.runUntil([&] { return manager->isLoaded(); }, 5s));
        }
        return manager;
    }
    fs::path historyFile() const { return dir / "history.json"; }
    // Writes history.json with the given entries, as an earlier run would have left it.
    void store(const std::vector<HistoryEntry>& entries) {
        OrderedJson array = OrderedJson::array();
        for (const HistoryEntry& value : entries) array.push_back(toJSON(value));
        dir.write("history.json", dumpCompact(array));
    }
    // An image file under history-images, as saveHistoryImage() names them.
    std::string storeImage(const std::string& id, const std::string& suffix = "") {
        const std::string name = id + (suffix.empty() ? "" : "-" + suffix) + ".jpg";
        dir.write("history-images/" + name, "jpeg bytes");
        return "history-images/" + name;
    }

    TempDir dir;
    ManualMainLoop loop;
};

TEST_F(HistoryManagerTest, EntriesRoundTripWithEveryField) {
    HistoryEntry full = entry("translate this", 1'712'345'678'500);
    full.sceneID = makeUuid();
    full.sceneName = "邮件回复";
    full.intent = "text";
    full.appBundleID = "org.mozilla.thunderbird";
    full.appName = "Thunderbird";
    full.windowTitle = "Re: plans";
    full.outputText = "Übersetzung";
    full.outputImagePath = "history-images/" + full.id + ".jpg";
    full.inputImagePath = "/home/u/Pictures/in.png";
    full.inputFileName = "in.png";
    full.wasReverted = true;
    full.wasEdited = true;
    full.editedText = "edited";
    full.retryCount = 2;
    const HistoryEntry sparse = entry("");

    {
        auto history = open();
        history->addEntry(sparse);
        history->addEntry(full);
        history->flushEntries();
    }
    const Json stored = parseJson(TempDir::read(historyFile())).value();
    EXPECT_EQ(getDouble(stored[0], "timestamp"), 734'038'478.5);
    EXPECT_FALSE(stored[1].contains("sceneID"));  // absent optionals are left out
    EXPECT_EQ(open()->entries(), (std::vector<HistoryEntry>{full, sparse}));
}

TEST_F(HistoryManagerTest, UndecodableHistoryIsMovedAsideKeepingWhatCanBeRead) {
    const HistoryEntry readable = entry("kept");
    const std::string readableJson = dumpCompact(toJSON(readable));
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> inputs;
    };
    const std::vector<Case> cases = {
        {"truncated", "[{\"id\": \"", {}},
        {"not a list", "{\"entries\": []}", {}},
        {"one bad entry",
         "[{\"id\": \"nope\", \"timestamp\": 1}, " + readableJson + ", {\"id\": \"" + makeUuid() + "\"}]",
         {"kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path());
        dir.write("history.json", c.contents);
        auto history = open();
        EXPECT_EQ(inputsOf(history->entries()), c.inputs);
        const auto copies = TempDir::corruptCopiesOf(historyFile());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(TempDir::read(copies.front()), c.contents);

        history->addEntry(entry("new"));
        history->flushEntries();
        EXPECT_EQ(parseJson(TempDir::read(historyFile())).value().size(), c.inputs.size() + 1);
        EXPECT_EQ(TempDir::read(copies.front()), c.contents);
    }
}

TEST_F(HistoryManagerTest, TrimmingDropsTheOldestEntriesWithTheirOwnImages) {
    auto history = open(3);
    std::vector<HistoryEntry> added;
    for (int i = 0; i < 3; ++i) {
        HistoryEntry value = entry("entry " + std::to_string(i));
        value.outputImagePath = history->saveHistoryImage("jpeg " + std::to_string(i), value.id);
        value.inputImagePath = history->saveHistoryImage("input", value.id, "input");
        ASSERT_TRUE(value.outputImagePath && value.inputImagePath);
        added.push_back(value);
        history->addEntry(value);
    }
    // The newest entry shows the image of the second one as well (it must survive).
    HistoryEntry sharing = entry("entry 3");
    sharing.outputImagePath = added[1].outputImagePath;
    history->addEntry(sharing);
    HistoryEntry last = entry("entry 4");
    history->addEntry(last);

    EXPECT_EQ(inputsOf(history->entries()), (std::vector<std::string>{"entry 4", "entry 3", "entry 2"}));
    for (int i : {0, 1}) EXPECT_FALSE(fs::exists(dir / *added[i].inputImagePath)) << i;
    EXPECT_FALSE(fs::exists(dir / *added[0].outputImagePath));
    EXPECT_TRUE(fs::exists(dir / *added[1].outputImagePath));
    EXPECT_TRUE(fs::exists(dir / *added[2].outputImagePath));
    EXPECT_TRUE(fs::exists(dir / *added[2].inputImagePath));
}

TEST_F(HistoryManagerTest, TamperedImagePathsDeleteNothing) {
    const fs::path outside = dir.write("elsewhere/doc.txt", "keep");
    const fs::path foreignName = dir.write("history-images/holiday.jpg", "keep");
    const std::string victimId = makeUuid();
    const fs::path lookalike = dir.write("elsewhere/" + victimId + ".jpg", "keep");
    const std::vector<std::string> tampered = {
        outside.string(),
        "../elsewhere/doc.txt",
        "../../" + outside.filename().string(),
        "history-images/../elsewhere/" + victimId + ".jpg",
        "history-images/holiday.jpg",
        foreignName.string(),
        lookalike.string(),
        "history-images/" + victimId + "-../../x.jpg",
        "history-images",
    };
    auto history = open();
    std::set<std::string> ids;
    for (const std::string& path : tampered) {
        HistoryEntry value = entry(path);
        value.outputImagePath = path;
        value.inputImagePath = path;
        ids.insert(value.id);
        history->addEntry(value);
    }
    // A generated name stored as an absolute path is the store's own file and does go.
    HistoryEntry own = entry("own");
    own.outputImagePath = (dir / *history->saveHistoryImage("jpeg", own.id)).string();
    ids.insert(own.id);
    history->addEntry(own);

    history->deleteEntries(ids);
    EXPECT_TRUE(history->entries().empty());
    for (const fs::path& file : {outside, foreignName, lookalike}) EXPECT_EQ(TempDir::read(file), "keep") << file;
    EXPECT_TRUE(fs::is_directory(history->imagesDirectory()));
    EXPECT_FALSE(fs::exists(*own.outputImagePath));
}

TEST_F(HistoryManagerTest, ClearBeforeTheLoadDropsEverythingTheLoadBrings) {
    HistoryEntry old = entry("old");
    old.outputImagePath = storeImage(old.id);
    store({old});

    auto history = open(20, /*waitForLoad=*/false);
    history->clearHistory();
    HistoryEntry fresh = entry("fresh");
    history->addEntry(fresh);
    ASSERT_TRUE(loop.runUntil([&] { return history->isLoaded(); }, 5s));

    EXPECT_EQ(inputsOf(history->entries()), std::vector<std::string>{"fresh"});
    EXPECT_FALSE(fs::exists(dir / *old.outputImagePath));
    history->flushEntries();
    EXPECT_EQ(parseJson(TempDir::read(historyFile())).value().size(), 1u);
}

TEST_F(HistoryManagerTest, ChangesBeforeTheLoadMergeWithWhatItBrings) {
    const HistoryEntry first = entry("first"), second = entry("second");
    store({first, second});

    auto history = open(20, /*waitForLoad=*/false);
    history->addEntry(entry("added early"));
    history->deleteEntries({second.id});
    // A flush right away waits for the load instead of saving the early list alone.
    history->flushEntries();
    EXPECT_EQ(inputsOf(history->entries()), (std::vector<std::string>{"added early", "first"}));
    EXPECT_EQ(parseJson(TempDir::read(historyFile())).value().size(), 2u);
}

TEST_F(HistoryManagerTest, SavesAreDebouncedAndFlushWritesAtOnce) {
    store({});
    auto history = open();
    struct stat before {};
    ASSERT_EQ(::stat(historyFile().c_str(), &before), 0);

    for (int i = 0; i < 4; ++i) {
        history->addEntry(entry("burst " + std::to_string(i)));
        loop.advance(300ms);
    }
    loop.advance(99ms);  // 399 ms after the last change
    struct stat during {};
    ASSERT_EQ(::stat(historyFile().c_str(), &during), 0);
    EXPECT_EQ(during.st_ino, before.st_ino);  // not yet rewritten

    loop.advance(1ms);
    ASSERT_TRUE(eventually([&] { return parseJson(TempDir::read(historyFile())).valueOr(Json()).size() == 4; }));

    history->addEntry(entry("flushed"));
    history->flushEntries();
    EXPECT_EQ(parseJson(TempDir::read(historyFile())).value().size(), 5u);
    struct stat written {};
    ASSERT_EQ(::stat(historyFile().c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0600u);

    // The flush replaced the pending save: nothing is written later.
    fs::remove(historyFile());
    loop.advance(2s);
    history.reset();
    EXPECT_FALSE(fs::exists(historyFile()));
}

TEST_F(HistoryManagerTest, HistoryImagesAreNamedByIdAndSuffix) {
    auto history = open();
    const std::string id = makeUuid();
    const std::string lower = text::lowercased(id);
    EXPECT_EQ(history->saveHistoryImage("one", lower), "history-images/" + id + ".jpg");
    EXPECT_EQ(history->saveHistoryImage("two", id), "history-images/" + id + ".jpg");  // replaces
    EXPECT_EQ(TempDir::read(dir / ("history-images/" + id + ".jpg")), "two");
    EXPECT_EQ(history->saveHistoryImage("three", id, "input"), "history-images/" + id + "-input.jpg");
    EXPECT_EQ(history->saveHistoryImage("four", id, ""), "history-images/" + id + ".jpg");

    ScopedLogCapture capture;
    EXPECT_EQ(history->saveHistoryImage("x", id, "../../escape"), std::nullopt);
    EXPECT_EQ(history->saveHistoryImage("x", "../" + id), std::nullopt);
    EXPECT_TRUE(capture.contains("Failed to save history image: "));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape.jpg"));
}

TEST_F(HistoryManagerTest, ImageUrlResolvesRelativePathsInTheHistoryFolder) {
    auto history = open();
    EXPECT_EQ(history->imageURL(std::nullopt), std::nullopt);
    EXPECT_EQ(history->imageURL(""), std::nullopt);
    EXPECT_EQ(history->imageURL("/abs/pic.jpg"), fs::path("/abs/pic.jpg"));
    EXPECT_EQ(history->imageURL("history-images/a.jpg"), dir / "history-images/a.jpg");
}

TEST_F(HistoryManagerTest, StyleSummaryLooksAtTheNewestEntriesWithText) {
    auto history = open();
    EXPECT_EQ(history->styleSummary(5), std::nullopt);
    history->addEntry(entry("请帮我写一封正式的邮件，谢谢您"));
    history->addEntry(entry("   "));
    history->addEntry(entry("hey can you fix this lol 😂"));
    EXPECT_EQ(history->styleSummary(0), std::nullopt);
    const std::string newest = history->styleSummary(1).value();
    EXPECT_NE(newest.find("Language: English"), std::string::npos) << newest;
    EXPECT_NE(newest.find("Emoji: frequent"), std::string::npos) << newest;
    const std::string both = history->styleSummary(2).value();
    EXPECT_NE(both.find("Language: mostly"), std::string::npos) << both;
}

TEST(WritingStyleTest, DescribesLanguageToneLengthEmojiAndLists) {
    const std::vector<std::string_view> formalChinese = {"请您帮我整理会议纪要，谢谢", "麻烦您把报告改得正式一些",
                                                         "请列出要点：\n1. 预算\n2. 时间"};
    EXPECT_EQ(describeWritingStyle(formalChinese),
              "Language: Chinese\nTone: formal\nTypical length: short (about 13 characters)\nEmoji: none\n"
              "Formatting: uses bullets for lists.");

    const std::vector<std::string_view> casualEnglish = {
        "hey lol this is gonna be a fun one, can you make it way more upbeat and add a joke at the end? thanks 🎉",
        "haha nice",
        "yeah make it shorter pls, it reads way too stiff for a group chat with friends from college 🙂"};
    EXPECT_EQ(describeWritingStyle(casualEnglish),
              "Language: English\nTone: casual\nTypical length: medium (about 93 characters)\nEmoji: frequent");

    EXPECT_EQ(describeWritingStyle({}), std::nullopt);
}

}  // namespace
}  // namespace corvanta
