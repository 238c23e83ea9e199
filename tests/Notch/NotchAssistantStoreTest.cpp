#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Identifiers.h"
#include "Foundation/Json.h"
#include "Foundation/Log.h"
#include "Foundation/ManualMainLoop.h"
#include "Notch/NotchAssistantModel.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

TimePoint at(int minute) { return TimePoint(std::chrono::minutes(28'000'000 + minute)); }

NotchAssistantMessage message(NotchAssistantRole role, std::string text, SharedBytes image = nullptr) {
    return NotchAssistantMessage{makeUuid(), role, text, "context: " + text, std::move(image), std::nullopt};
}

NotchAssistantConversation conversation(std::string title, int updatedMinute, std::string id = makeUuid()) {
    return NotchAssistantConversation{std::move(id), std::move(title), at(0), at(updatedMinute), {}};
}

std::vector<std::string> titlesOf(const std::vector<NotchAssistantConversation>& list) {
    std::vector<std::string> titles;
    for (const auto& item : list) titles.push_back(item.title);
    return titles;
}

bool eventually(const std::function<bool()>& condition) {
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}

class NotchStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<NotchAssistantModel> open(bool waitForLoad = true) {
        auto model = std::make_unique<NotchAssistantModel>(dir.path(), loop);
        if (waitForLoad) {
            EXPECT_TRUE(loop.runUntil([&] { return model->hasLoaded(); }, 5s));
        }
        return model;
    }
    fs::path file() const { return dir / "notch-assistant.json"; }
    void store(const NotchAssistantSnapshot& snapshot) { dir.write("notch-assistant.json", encodeNotchAssistantSnapshot(snapshot)); }
    NotchAssistantSnapshot stored() const { return decodeNotchAssistantSnapshot(TempDir::read(file())).value(); }
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> copies;
        for (const auto& item : fs::directory_iterator(dir.path())) {
            if (item.path().filename().string().starts_with("notch-assistant.json.corrupt-")) copies.push_back(item.path());
        }
        return copies;
    }

    TempDir dir;
    ManualMainLoop loop;
};

TEST_F(NotchStoreTest, FirstLaunchMakesOneActiveConversationAndWritesItAfterTheDelay) {
    auto model = open();
    ASSERT_EQ(model->conversations.value().size(), 1u);
    const NotchAssistantConversation& only = model->conversations.value().front();
    EXPECT_EQ(only.title, "");
    EXPECT_TRUE(only.messages.empty());
    EXPECT_EQ(model->activeConversationID.value(), only.id);

    loop.advance(399ms);
    // Not yet written: a short bounded wait in which a write on the store's queue would land.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(fs::exists(file()));
    loop.advance(1ms);
    ASSERT_TRUE(eventually([&] { return fs::exists(file()); }));
    const Json json = parseJson(TempDir::read(file())).value();
    EXPECT_EQ(getString(json, "activeConversationID"), only.id);
    EXPECT_EQ(stored().conversations.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(NotchStoreTest, RecordsSurviveTheFileWithImagesSummariesAndAbsentOptionals) {
    NotchAssistantConversation first = conversation("Vodiro run", 5);
    NotchAssistantMessage reply = message(NotchAssistantRole::assistant, "done", makeSharedBytes(std::string("\x89PNG\0\1", 6)));
    reply.coworkSummary = CoworkSummary{{{1, "write_file", "{\"path\":\"a.md\"}", "ok"}}, {"/w/a.md"}, "/w", std::nullopt, 12.5};
    first.messages = {message(NotchAssistantRole::user, "make a file"), reply};
    const NotchAssistantSnapshot snapshot{{first, conversation("", 3)}, first.id};

    const std::string text = encodeNotchAssistantSnapshot(snapshot);
    const Json json = parseJson(text).value();
    const Json& stored = json["conversations"][0]["messages"][1];
    EXPECT_EQ(stored["imageData"], "iVBORwAB");
    EXPECT_FALSE(stored["coworkSummary"].contains("outputDirectory"));  // absent, never null
    EXPECT_FALSE(json["conversations"][0]["messages"][0].contains("imageData"));

    const NotchAssistantSnapshot back = decodeNotchAssistantSnapshot(text).value();
    ASSERT_EQ(back.conversations.size(), 2u);
    EXPECT_EQ(back.conversations[0], first);
    EXPECT_EQ(back.activeConversationID, first.id);
    EXPECT_EQ(back.conversations[0].createdAt, first.createdAt);
}

TEST_F(NotchStoreTest, OneBrokenPartMakesTheWholeFileUnreadable) {
    const std::string id = makeUuid();
    const auto document = [&](const std::string& messageJson) {
        return "{\"conversations\":[{\"id\":\"" + id + "\",\"title\":\"t\",\"createdAt\":1,\"updatedAt\":2,\"messages\":[" +
               messageJson + "]}]}";
    };
    const std::string good = "{\"id\":\"" + id + "\",\"role\":\"user\",\"displayText\":\"a\",\"contextText\":\"b\"";
    ASSERT_TRUE(decodeNotchAssistantSnapshot(document(good + "}")));
    ASSERT_TRUE(decodeNotchAssistantSnapshot(document(good + ",\"unknown\":3,\"imageData\":null}")));
    const std::string broken[] = {
        document("{\"id\":\"" + id + "\",\"role\":\"system\",\"displayText\":\"a\",\"contextText\":\"b\"}"),
        document("{\"id\":\"not-a-uuid\",\"role\":\"user\",\"displayText\":\"a\",\"contextText\":\"b\"}"),
        document("{\"id\":\"" + id + "\",\"role\":\"user\",\"displayText\":\"a\"}"),
        document(good + ",\"imageData\":\"%%%\"}"),
        document(good + ",\"coworkSummary\":{\"recentFiles\":[]}}"),
        document(good + ",\"coworkSummary\":{\"steps\":[{\"index\":1,\"action\":\"x\",\"arguments\":\"y\"}],\"recentFiles\":[]}}"),
        "{\"conversations\":[{\"id\":\"" + id + "\",\"title\":\"t\",\"createdAt\":\"today\",\"updatedAt\":2,\"messages\":[]}]}",
        "{\"activeConversationID\":\"" + id + "\"}",
        "[]",
        "not json",
    };
    for (const std::string& text : broken) EXPECT_FALSE(decodeNotchAssistantSnapshot(text)) << text;
}

TEST_F(NotchStoreTest, MergeKeepsTheLaterCopyOfEachIdNewestFirst) {
    const std::string shared = makeUuid();
    const std::string tie = makeUuid();
    const std::vector<NotchAssistantConversation> loaded = {
        conversation("stored old", 1, shared), conversation("stored tie", 4, tie), conversation("only stored", 3)};
    const std::vector<NotchAssistantConversation> current = {
        conversation("memory new", 9, shared), conversation("memory tie", 4, tie), conversation("only memory", 2)};
    EXPECT_EQ(titlesOf(mergeConversations(current, loaded)),
              (std::vector<std::string>{"memory new", "memory tie", "only stored", "only memory"}));

    const std::vector<NotchAssistantConversation> newerStored = {conversation("stored newer", 9, shared)};
    EXPECT_EQ(titlesOf(mergeConversations({conversation("memory older", 1, shared)}, newerStored)),
              (std::vector<std::string>{"stored newer"}));
}

TEST_F(NotchStoreTest, DuplicateIdsInTheFileAreKeptAsStoredWhenNothingIsInMemory) {
    const std::string id = makeUuid();
    store({{conversation("first copy", 2, id), conversation("second copy", 5, id)}, id});
    auto model = open();
    EXPECT_EQ(titlesOf(model->conversations.value()), (std::vector<std::string>{"first copy", "second copy"}));
    EXPECT_EQ(model->activeConversationID.value(), id);
}

TEST_F(NotchStoreTest, ConversationsMadeBeforeTheLoadStayBesideTheStoredOnes) {
    store({{conversation("stored", 1)}, std::nullopt});
    auto model = open(false);
    model->startNewConversation();  // before the file arrives
    ASSERT_TRUE(loop.runUntil([&] { return model->hasLoaded(); }, 5s));
    ASSERT_EQ(model->conversations.value().size(), 2u);
    EXPECT_EQ(model->conversations.value()[0].title, "");  // newer, first
    EXPECT_EQ(model->conversations.value()[1].title, "stored");
    model->flushPendingSave();
    EXPECT_EQ(stored().conversations.size(), 2u);
}

TEST_F(NotchStoreTest, AnUndecodableFileIsSetAsideBeforeTheFirstSave) {
    dir.write("notch-assistant.json", "{\"conversations\":[{\"id\":1}]}");
    ScopedLogCapture log;
    auto model = open();
    ASSERT_EQ(model->conversations.value().size(), 1u);
    // The failure line carries no component tag.
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Failed to load notch assistant history: ");
    }));
    const std::vector<fs::path> copies = setAside();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(TempDir::read(copies.front()), "{\"conversations\":[{\"id\":1}]}");
    loop.advance(400ms);
    ASSERT_TRUE(eventually([&] { return fs::exists(file()); }));
    EXPECT_EQ(stored().conversations.size(), 1u);
}

TEST_F(NotchStoreTest, AFileThatCannotBeReadIsNeverWritten) {
    fs::create_directories(file());  // a folder where the file should be
    auto model = open();
    model->startNewConversation();
    model->flushPendingSave();
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_TRUE(setAside().empty());
}

TEST_F(NotchStoreTest, AFlushBeforeTheLoadKeepsEveryStoredConversation) {
    const NotchAssistantConversation a = conversation("a", 3);
    store({{a, conversation("b", 2), conversation("c", 1)}, a.id});
    auto model = open(false);
    model->flushPendingSave();
    EXPECT_TRUE(model->hasLoaded());
    EXPECT_EQ(titlesOf(stored().conversations), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(stored().activeConversationID, a.id);
    // The load's own delivery, arriving later, changes nothing.
    loop.runUntilIdle();
    EXPECT_EQ(model->conversations.value().size(), 3u);
}

TEST_F(NotchStoreTest, AClearBeforeTheLoadDoesNotBringTheOldConversationsBack) {
    store({{conversation("old one", 3), conversation("old two", 2)}, std::nullopt});
    auto model = open(false);
    model->clearAllConversations();
    ASSERT_EQ(stored().conversations.size(), 1u);
    EXPECT_EQ(stored().conversations.front().title, "");
    loop.runUntilIdle();
    loop.advance(1s);
    EXPECT_EQ(model->conversations.value().size(), 1u);
    EXPECT_EQ(stored().conversations.size(), 1u);
}

TEST_F(NotchStoreTest, ClearReturnsOnlyOnceTheFileHoldsTheSingleEmptyConversation) {
    store({{conversation("old", 3)}, std::nullopt});
    auto model = open();
    model->inputText.set("draft");
    model->clearAllConversations();
    EXPECT_EQ(stored().conversations.size(), 1u);
    EXPECT_EQ(stored().activeConversationID, model->activeConversationID.value());
    EXPECT_EQ(model->inputText.value(), "");
}

TEST_F(NotchStoreTest, BurstOfChangesGivesOneWriteAndAFlushLeavesNoLaterWrite) {
    auto model = open();
    loop.advance(1s);
    ASSERT_TRUE(eventually([&] { return fs::exists(file()); }));
    const std::string id = model->activeConversationID.value().value();
    model->appendMessage(message(NotchAssistantRole::user, "one"), id, false);
    loop.advance(100ms);
    model->appendMessage(message(NotchAssistantRole::user, "two"), id, false);
    loop.advance(100ms);
    model->appendMessage(message(NotchAssistantRole::user, "three"), id, false);
    loop.advance(399ms);
    // Not yet written: a short bounded wait in which a write on the store's queue would land.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(stored().conversations.front().messages.size(), 0u);
    loop.advance(1ms);
    ASSERT_TRUE(eventually([&] { return stored().conversations.front().messages.size() == 3; }));

    model->appendMessage(message(NotchAssistantRole::user, "four"), id, false);
    model->flushPendingSave();
    EXPECT_EQ(stored().conversations.front().messages.size(), 4u);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(NotchStoreTest, TitlesComeFromTheFirstUserMessageCutByCharacter) {
    auto model = open();
    const std::string id = model->activeConversationID.value().value();
    model->appendMessage(message(NotchAssistantRole::assistant, "Hello there"), id, false);
    EXPECT_EQ(model->conversations.value().front().title, "");
    model->appendMessage(message(NotchAssistantRole::user, " \n "), id, false);
    EXPECT_EQ(model->conversations.value().front().title, "");
    const std::string sentence = "The quick brown fox jumps over the lazy dog, twice today";  // 56 characters
    model->appendMessage(message(NotchAssistantRole::user, "  " + sentence + "\n "), id, false);
    EXPECT_EQ(model->conversations.value().front().title, sentence.substr(0, 32));
    model->appendMessage(message(NotchAssistantRole::user, "Another question"), id, false);
    EXPECT_EQ(model->conversations.value().front().title, sentence.substr(0, 32));

    // Characters of several bytes, and of several code points, are never cut apart.
    std::string flags;
    for (int i = 0; i < 40; ++i) flags += "\U0001F1EF\U0001F1F5";
    const std::string title = makeConversationTitle(flags);
    EXPECT_EQ(title.size(), 32u * 8u);
    model->startNewConversation();
    const std::string second = model->activeConversationID.value().value();
    model->appendMessage(message(NotchAssistantRole::user, "e\u0301" + flags), second, false);
    model->flushPendingSave();
    EXPECT_EQ(stored().conversations.front().title, makeConversationTitle("e\u0301" + flags));
}

TEST_F(NotchStoreTest, OperationsMoveSelectAndDeleteAsTheChatExpects) {
    auto model = open();
    const std::string a = model->activeConversationID.value().value();
    model->startNewConversation();
    const std::string b = model->activeConversationID.value().value();
    model->startNewConversation();
    const std::string c = model->activeConversationID.value().value();
    ASSERT_EQ(model->conversations.value()[2].id, a);

    // A message to the third conversation moves it to the front without activating it.
    model->appendMessage(message(NotchAssistantRole::user, "to a"), a, false);
    EXPECT_EQ(model->conversations.value()[0].id, a);
    EXPECT_EQ(model->activeConversationID.value(), c);
    model->appendMessage(message(NotchAssistantRole::user, "to b"), b, true);
    EXPECT_EQ(model->activeConversationID.value(), b);

    // Processing flags follow the conversation on screen.
    model->setProcessing(true, a);
    EXPECT_FALSE(model->isProcessing.value());
    model->selectConversation(a);
    EXPECT_TRUE(model->isProcessing.value());
    model->selectConversation(c);
    EXPECT_FALSE(model->isProcessing.value());

    // Deleting another conversation keeps the input; deleting the active one clears it.
    model->inputText.set("draft");
    model->deleteConversation(b);
    EXPECT_EQ(model->inputText.value(), "draft");
    EXPECT_EQ(model->activeConversationID.value(), c);
    model->deleteConversation(c);
    EXPECT_EQ(model->inputText.value(), "");
    EXPECT_EQ(model->activeConversationID.value(), a);
    model->deleteConversation(a);
    ASSERT_EQ(model->conversations.value().size(), 1u);
    EXPECT_NE(model->conversations.value().front().id, a);
    EXPECT_EQ(model->activeConversationID.value(), model->conversations.value().front().id);

    // Unknown ids change nothing.
    const auto before = model->conversations.value();
    model->appendMessage(message(NotchAssistantRole::user, "lost"), makeUuid(), true);
    model->selectConversation(makeUuid());
    model->deleteConversation(makeUuid());
    EXPECT_EQ(model->conversations.value(), before);
}

TEST_F(NotchStoreTest, AStaleActiveIdPicksTheFirstConversationAndSavesAgain) {
    store({{conversation("first", 5), conversation("second", 2)}, makeUuid()});
    auto model = open();
    EXPECT_EQ(model->activeConversation()->title, "first");
    loop.advance(400ms);
    ASSERT_TRUE(eventually([&] { return stored().activeConversationID == model->activeConversationID.value(); }));
}

TEST_F(NotchStoreTest, SnapshotsShareImageBytesWithTheModel) {
    auto model = open();
    const std::string id = model->activeConversationID.value().value();
    const SharedBytes image = makeSharedBytes(std::string(1 << 20, 'x'));
    model->appendMessage(message(NotchAssistantRole::user, "picture", image), id, false);
    // The model, its published copies and the queued snapshot all point at the one buffer.
    EXPECT_EQ(model->conversations.value().front().messages.front().imageData.get(), image.get());
    model->flushPendingSave();
    EXPECT_EQ(*stored().conversations.front().messages.front().imageData, *image);
}

}  // namespace
}  // namespace corvanta
