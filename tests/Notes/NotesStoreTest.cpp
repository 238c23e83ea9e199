#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Log.h"
#include "Notes/NotesManager.h"
#include "NotesTestSupport.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace corvanta::testing;

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
    return names;
}

using NotesStoreTest = NotesFixture;

TEST_F(NotesStoreTest, BurstOfChangesGivesOneWriteWithTheLatestList) {
    auto store = open();
    const NoteEntry first = store->addNote("first");
    loop.advance(300ms);
    store->addNote("second");
    loop.advance(300ms);
    store->updateNote(first.id, "first, edited", std::nullopt);
    loop.advance(399ms);
    // Each change restarted the delay: nothing has been written in between (a short bounded wait in
    // which a write on the store's queue would land).
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(fs::exists(notesFile()));
    loop.advance(1ms);
    ASSERT_TRUE(eventually([&] { return fs::exists(notesFile()); }));
    EXPECT_EQ(contentsOf(stored(notesFile())), (std::vector<std::string>{"first, edited", "second"}));
    struct stat info {};
    ASSERT_EQ(::stat(notesFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(NotesStoreTest, FlushWritesAtOnceAndTheCancelledWriteNeverRuns) {
    auto store = open();
    store->addNote("kept");
    store->flushPendingSaves();
    EXPECT_EQ(contentsOf(stored(notesFile())), std::vector<std::string>{"kept"});
    EXPECT_EQ(stored(importedFile()), std::vector<NoteEntry>{});  // both files are written
    // Had the debounced write survived, it would replace this marker.
    dir.write("notes.json", "marker");
    loop.advance(2s);
    // Checks that no write happens: a short bounded wait in which one on the store's queue would land.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(TempDir::read(notesFile()), "marker");
}

TEST_F(NotesStoreTest, SaveFromAnotherThreadIsPostedToTheLoop) {
    auto store = open();
    std::thread([&] {
        store->saveNotes();
        store->flushPendingSaves();
    }).join();
    EXPECT_FALSE(fs::exists(notesFile()));
    loop.runUntilIdle();
    EXPECT_TRUE(fs::exists(notesFile()));
}

TEST_F(NotesStoreTest, LimitsHold) {
    std::vector<NoteEntry> five;
    for (int index = 0; index < 5; ++index) five.push_back(note("stored " + std::to_string(index)));
    dir.write("apple-notes.json", encodeNotes(five));
    auto store = openWith(five, 3);
    EXPECT_EQ(contentsOf(store->entries()), (std::vector<std::string>{"stored 0", "stored 1", "stored 2"}));
    store->addNote("new");
    EXPECT_EQ(contentsOf(store->entries()), (std::vector<std::string>{"new", "stored 0", "stored 1"}));
    EXPECT_EQ(store->importedEntries().size(), 5u);  // its own limit, 500

    auto small = std::make_unique<NotesManager>(dir.path() / "other", 2, 1, loop);
    ASSERT_TRUE(loop.runUntil([&] { return small->hasLoadedNotes(); }, 5s));
    for (const char* text : {"a", "b", "c"}) small->addNote(text);
    EXPECT_EQ(contentsOf(small->entries()), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(small->importAppleNotes({{"1", "x", std::nullopt}, {"2", "y", std::nullopt}}), 1);
    EXPECT_EQ(small->importedEntries().size(), 1u);
}

TEST_F(NotesStoreTest, EditsLeaveTheirMarkers) {
    NoteEntry linked = note("linked text", std::string("  note-7 \n"), true, std::string("rich"));
    NoteEntry unlinked = note("unlinked text");
    NoteEntry blank = note("");
    auto store = openWith({linked, unlinked, blank});
    int publications = 0;
    Subscription watch = store->subscribe([&](const auto&) { ++publications; });
    publications = 0;

    // The same text and the same rich bytes: nothing happens.
    store->updateNote(linked.id, " linked text\n", std::string("rich"));
    EXPECT_EQ(publications, 0);

    // Only the rich form changes: to the front, hash kept, no marker.
    store->updateNote(unlinked.id, "unlinked text", std::string("bold"));
    EXPECT_EQ(store->entries().front().id, unlinked.id);
    EXPECT_EQ(store->entries().front().rtfdData, "bold");
    EXPECT_TRUE(store->deletedNotes().empty());

    // The text changes: hash cleared, link kept, old text marked.
    store->updateNote(linked.id, "<p>linked text, <b>edited</b></p>", std::nullopt);
    const NoteEntry& edited = store->entries().front();
    EXPECT_EQ(edited.id, linked.id);
    EXPECT_EQ(edited.content, "linked text, edited");
    EXPECT_EQ(edited.createdAt, linked.createdAt);
    EXPECT_FALSE(edited.lastAppleNotesHash);
    EXPECT_FALSE(edited.rtfdData);
    EXPECT_EQ(edited.appleNoteID, linked.appleNoteID);
    EXPECT_EQ(store->deletedNotes(), std::vector<std::string>{"linked text"});

    // Writing a marked text again clears its marker.
    store->addNote("  linked text ");
    EXPECT_TRUE(store->deletedNotes().empty());

    // Deleting: a linked note by its trimmed identifier only, an unlinked one by its text, a blank
    // one not at all.
    store->deleteNote(linked.id);
    store->deleteNote(blank.id);
    EXPECT_EQ(store->deletedAppleNoteIDs(), std::vector<std::string>{"note-7"});
    EXPECT_TRUE(store->deletedNotes().empty());
    store->deleteNote(unlinked.id);
    EXPECT_EQ(store->deletedNotes(), std::vector<std::string>{"unlinked text"});
    EXPECT_EQ(contentsOf(store->entries()), std::vector<std::string>{"linked text"});

    // Deleting an unknown id still saves.
    store->flushPendingSaves();
    fs::remove(notesFile());
    store->deleteNote(makeUuid());
    loop.advance(400ms);
    EXPECT_TRUE(eventually([&] { return fs::exists(notesFile()); }));
}

TEST_F(NotesStoreTest, BlankNoteIsStoredEmpty) {
    auto store = open();
    const NoteEntry added = store->addNote(" \n\t", std::string());
    EXPECT_EQ(added.content, "");
    EXPECT_FALSE(added.rtfdData);
    EXPECT_FALSE(added.lastAppleNotesHash);
    EXPECT_FALSE(added.appleNoteID);
    EXPECT_EQ(parseUuid(added.id), added.id);
}

TEST_F(NotesStoreTest, NotesAddedBeforeTheLoadStayFirstAndKeepTheirIds) {
    const std::vector<NoteEntry> onDisk = {note("stored a"), note("stored b")};
    dir.write("notes.json", encodeNotes(onDisk));
    auto store = open(200, 500, false);
    const NoteEntry early = store->addNote("written early");
    ASSERT_TRUE(loop.runUntil([&] { return store->hasLoadedNotes(); }, 5s));
    ASSERT_EQ(store->entries().size(), 3u);
    EXPECT_EQ(store->entries()[0], early);
    EXPECT_EQ(store->entries()[1], onDisk[0]);
    EXPECT_EQ(store->entries()[2], onDisk[1]);
    loop.advance(400ms);
    EXPECT_TRUE(eventually([&] { return stored(notesFile()).size() == 3; }));
}

TEST(NotesMergeByID, FirstListWinsAndTheLimitHolds) {
    NoteEntry a = note("a");
    NoteEntry b = note("b");
    NoteEntry olderA = a;
    olderA.content = "old a";
    NoteEntry c = note("c");
    EXPECT_EQ(contentsOf(NotesManager::mergeByID({a, b}, {olderA, c}, 10)), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(contentsOf(NotesManager::mergeByID({a}, {olderA, b, c}, 2)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(contentsOf(NotesManager::mergeByID({a, a}, {}, 5)), std::vector<std::string>{"a"});
    EXPECT_TRUE(NotesManager::mergeByID({a}, {b}, 0).empty());
}

TEST_F(NotesStoreTest, FileRoundTripKeepsTheExactKeySet) {
    const std::string stored =
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","createdAt":700000000.25,"content":"linked","rtfdData":"cmljaA==",)"
        R"("lastAppleNotesHash":"","appleNoteID":"x-note/1"},)"
        R"({"id":"0E1A8D4C-2B3F-4A5E-8F60-718293A4B5C6","createdAt":700000001,"content":"plain"}])";
    dir.write("notes.json", stored);
    dir.write("apple-notes.json", stored);
    open()->flushPendingSaves();
    for (const fs::path& file : {notesFile(), importedFile()}) {
        const Json written = parseJson(TempDir::read(file)).value();
        EXPECT_EQ(written, parseJson(stored).value()) << file;
    }
}

TEST_F(NotesStoreTest, ObjectWithoutARequiredKeyIsMovedAsideAndNeverTouched) {
    const std::string bad = R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","createdAt":1}])";
    dir.write("notes.json", bad);
    dir.write("apple-notes.json", "{not json");
    ScopedLogCapture log;
    auto store = open();
    EXPECT_TRUE(store->entries().empty());
    // The store's failure lines carry no component tag.
    const std::vector<std::string> lines = log.lines();
    for (const std::string prefix : {"Failed to load notes: ", "Failed to load imported Apple notes: "}) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); }))
            << prefix;
    }
    const std::vector<fs::path> copies = TempDir::corruptCopiesOf(notesFile());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(TempDir::read(copies[0]), bad);
    ASSERT_EQ(TempDir::corruptCopiesOf(importedFile()).size(), 1u);

    store->addNote("after");
    loop.advance(400ms);
    store->flushPendingSaves();
    EXPECT_EQ(contentsOf(stored(notesFile())), std::vector<std::string>{"after"});
    EXPECT_EQ(TempDir::read(copies[0]), bad);
    EXPECT_EQ(TempDir::corruptCopiesOf(notesFile()), copies);
}

TEST_F(NotesStoreTest, UnreadableNotesFileIsNeverWritten) {
    // A folder in the file's place cannot be read, even by root.
    fs::create_directories(notesFile());
    dir.write("notes.json/inside", "x");
    ScopedLogCapture log;
    auto store = open();
    EXPECT_TRUE(log.contains("Failed to load notes: "));
    store->addNote("not written");
    loop.advance(400ms);
    store->flushPendingSaves();
    EXPECT_TRUE(fs::is_directory(notesFile()));
    EXPECT_EQ(TempDir::read(notesFile() / "inside"), "x");
    EXPECT_TRUE(TempDir::corruptCopiesOf(notesFile()).empty());
    EXPECT_TRUE(fs::exists(importedFile()));  // the other file is unaffected
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"notes.json", "apple-notes.json"}));
}

TEST_F(NotesStoreTest, FlushBeforeTheLoopRanKeepsEveryStoredNote) {
    const std::vector<NoteEntry> notes = {note("one", std::string("n1"), true), note("two")};
    const std::vector<NoteEntry> imported = {note("imported", std::string("i1"), true)};
    struct Case {
        const char* name;
        bool addMeanwhile;
    };
    for (const Case& c : {Case{"flush alone", false}, Case{"a note added first", true}}) {
        SCOPED_TRACE(c.name);
        dir.write("notes.json", encodeNotes(notes));
        dir.write("apple-notes.json", encodeNotes(imported));
        std::vector<std::string> expected = contentsOf(notes);
        {
            auto store = open(200, 500, false);
            if (c.addMeanwhile) {
                store->addNote("meanwhile");
                expected.insert(expected.begin(), "meanwhile");
            }
            store->flushPendingSaves();
            EXPECT_EQ(contentsOf(stored(notesFile())), expected);
            EXPECT_EQ(stored(importedFile()), imported);
        }
        loop.runUntilIdle();
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"notes.json", "apple-notes.json"}));
    }
}

}  // namespace
}  // namespace corvanta
