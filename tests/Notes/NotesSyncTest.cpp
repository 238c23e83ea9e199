#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Notes/NotesManager.h"
#include "NotesTestSupport.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using namespace corvanta::testing;

AppleNoteSnapshot snap(std::string id, std::string body, std::optional<int> minute = std::nullopt) {
    std::optional<TimePoint> modified;
    if (minute) modified = noteTime(*minute);
    return {std::move(id), std::move(body), modified};
}

// What the sync rules care about in a note: its text, its link, and whether it is in step.
struct Shape {
    std::string content;
    std::optional<std::string> appleNoteID;
    bool inStep = false;

    friend bool operator==(const Shape&, const Shape&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Shape& shape) {
        return out << "{" << shape.content << ", " << shape.appleNoteID.value_or("-") << ", "
                   << (shape.inStep ? "in step" : "pending") << "}";
    }
};

std::vector<Shape> shapesOf(const std::vector<NoteEntry>& entries) {
    std::vector<Shape> shapes;
    for (const NoteEntry& entry : entries)
        shapes.push_back({entry.content, entry.appleNoteID, entry.lastAppleNotesHash == contentHash(entry.content)});
    return shapes;
}

using NotesSyncTest = NotesFixture;

TEST_F(NotesSyncTest, MergeTakesTheFolderIn) {
    struct Case {
        const char* name;
        std::vector<NoteEntry> local;
        std::vector<AppleNoteSnapshot> folder;
        int added;
        std::vector<Shape> expected;
    };
    const std::vector<Case> cases = {
        {"no snapshots", {note("a", std::string("1"))}, {}, 0, {{"a", "1", false}}},
        {"linked, same text, in step", {note("a", std::string("1"), true)}, {snap("1", "<p>a</p>")}, 0,
         {{"a", "1", true}}},
        {"linked, same text, hash missing", {note("a", std::string("1"))}, {snap(" 1\n", "a")}, 0, {{"a", "1", true}}},
        {"linked, changed only in the folder", {note("a", std::string("1"), true)}, {snap("1", "<div>a2</div>")}, 0,
         {{"a2", "1", true}}},
        {"linked, edited here", {note("a local", std::string("1"))}, {snap("1", "a remote")}, 0,
         {{"a local", "1", false}}},
        {"unlinked note with the same text is linked", {note("same")}, {snap("9", "same")}, 0, {{"same", "9", true}}},
        {"canonically equivalent text links", {note("cafe\u0301")}, {snap("9", "caf\u00E9")}, 0,
         {{"cafe\u0301", "9", true}}},
        {"new notes go in front, in folder order, duplicates kept",
         {note("old", std::string("1"), true)},
         {snap("2", "new"), snap("3", "new"), snap("1", "old")},
         2,
         {{"new", "2", true}, {"new", "3", true}, {"old", "1", true}}},
        {"empty id or blank body changes nothing",
         {note("a")},
         {snap("", "x"), snap("5", "<p> </p>"), snap("6", "\uFFFC")},
         0,
         {{"a", std::nullopt, false}}},
        {"untrimmed id when trimming leaves nothing", {}, {snap("  ", "z")}, 1, {{"z", "  ", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.path());
        auto store = openWith(c.local);
        const std::vector<NoteEntry> before = store->entries();
        EXPECT_EQ(store->mergeAppleNotes(c.folder, true), c.added);
        EXPECT_EQ(shapesOf(store->entries()), c.expected);
        // Ids, creation times and rich data of local notes survive.
        for (const NoteEntry& old : before) {
            auto now = std::find_if(store->entries().begin(), store->entries().end(),
                                    [&](const NoteEntry& entry) { return entry.id == old.id; });
            ASSERT_NE(now, store->entries().end());
            EXPECT_EQ(now->createdAt, old.createdAt);
            EXPECT_EQ(now->rtfdData, old.rtfdData);
        }
    }
}

TEST_F(NotesSyncTest, MergeHonoursDeletionMarkersOnlyWhenSkipping) {
    for (const bool skipDeleted : {true, false}) {
        SCOPED_TRACE(skipDeleted ? "skipDeleted" : "taking everything");
        std::filesystem::remove_all(dir.path());
        auto store = openWith({note("gone by id", std::string("1"), true), note("gone by text"), note("kept")});
        store->deleteNote(store->entries()[0].id);
        store->deleteNote(store->entries()[0].id);
        ASSERT_EQ(store->deletedAppleNoteIDs(), std::vector<std::string>{"1"});
        ASSERT_EQ(store->deletedNotes(), std::vector<std::string>{"gone by text"});

        const int added = store->mergeAppleNotes({snap("1", "gone by id"), snap("2", "gone by text")}, skipDeleted);
        if (skipDeleted) {
            EXPECT_EQ(added, 0);
            EXPECT_EQ(contentsOf(store->entries()), std::vector<std::string>{"kept"});
            EXPECT_EQ(store->deletedAppleNoteIDs().size(), 1u);
            EXPECT_EQ(store->deletedNotes().size(), 1u);
        } else {
            EXPECT_EQ(added, 2);
            EXPECT_EQ(contentsOf(store->entries()), (std::vector<std::string>{"gone by id", "gone by text", "kept"}));
            EXPECT_TRUE(store->deletedAppleNoteIDs().empty());
            EXPECT_TRUE(store->deletedNotes().empty());
        }
    }
}

TEST_F(NotesSyncTest, MergeSavesOnlyWhenSomethingChangedAndKeepsTheLimit) {
    auto store = openWith({note("a", std::string("1"), true), note("b", std::string("2"), true)}, 3);
    store->flushPendingSaves();
    std::filesystem::remove(notesFile());
    EXPECT_EQ(store->mergeAppleNotes({snap("1", "a"), snap("2", "b")}, true), 0);
    loop.advance(1s);
    // Checks that no write happens: a short bounded wait in which one on the store's queue would land.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(std::filesystem::exists(notesFile()));

    EXPECT_EQ(store->mergeAppleNotes({snap("3", "c"), snap("4", "d")}, true), 2);
    EXPECT_EQ(contentsOf(store->entries()), (std::vector<std::string>{"c", "d", "a"}));
    loop.advance(400ms);
    EXPECT_TRUE(eventually([&] { return stored(notesFile()).size() == 3; }));
}

TEST_F(NotesSyncTest, ReconcileRepairsLinksAndHashes) {
    struct Case {
        const char* name;
        std::vector<NoteEntry> local;
        std::vector<AppleNoteSnapshot> folder;
        std::vector<Shape> expected;
    };
    const std::vector<Case> cases = {
        {"link by identifier", {note("a", std::string(" 1 "))}, {snap("1", "a")}, {{"a", "1", true}}},
        {"link by text", {note("a")}, {snap("7", "<b>a</b>")}, {{"a", "7", true}}},
        {"first text wins", {note("a")}, {snap("7", "a"), snap("8", "a")}, {{"a", "7", true}}},
        {"edited here, remote changed too: stays",
         {note("local edit", std::string("1"))},
         {snap("1", "remote edit")},
         {{"local edit", "1", false}}},
        {"edited here, another folder note holds the text: relinked",
         {note("local edit", std::string("1"))},
         {snap("1", "remote edit"), snap("2", "local edit")},
         {{"local edit", "2", true}}},
        {"blank local note untouched", {note("")}, {snap("1", "x")}, {{"", std::nullopt, false}}},
        {"only unusable snapshots", {note("a")}, {snap("", "a"), snap("1", " ")}, {{"a", std::nullopt, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.path());
        auto store = openWith(c.local);
        store->reconcileWithAppleNotes(c.folder);
        EXPECT_EQ(shapesOf(store->entries()), c.expected);
        EXPECT_EQ(contentsOf(store->entries()), contentsOf(c.local));  // never changes a text
    }
}

TEST_F(NotesSyncTest, PendingNotesAndPayloads) {
    const NoteEntry synced = note("synced", std::string("1"), true);
    const NoteEntry edited = note("edited", std::string(" 2\n"));
    const NoteEntry fresh = note("fresh");
    NoteEntry stale = note("stale", std::string("3"));
    stale.lastAppleNotesHash = contentHash("older");
    const NoteEntry blank = note("");
    auto store = openWith({synced, edited, fresh, stale, blank});

    const std::vector<NoteEntry> pending = store->notesPendingAppleSync();
    EXPECT_EQ(contentsOf(pending), (std::vector<std::string>{"edited", "fresh", "stale"}));
    EXPECT_EQ(NotesManager::syncPayloads(pending), (std::vector<AppleNoteSyncPayload>{
                                                        {edited.id, "2", "edited"},
                                                        {fresh.id, "", "fresh"},
                                                        {stale.id, "3", "stale"},
                                                    }));
    EXPECT_TRUE(NotesManager::syncPayloads({blank}).empty());
}

TEST_F(NotesSyncTest, ApplyingResultsLinksButKeepsLaterEditsPending) {
    const NoteEntry fresh = note("fresh");
    const NoteEntry edited = note("edited", std::string("2"));
    const NoteEntry noReturnedID = note("linked already", std::string("5"));
    const NoteEntry untouched = note("not pushed");
    auto store = openWith({fresh, edited, noReturnedID, untouched});
    const std::vector<AppleNoteSyncPayload> payloads = store->makeSyncPayloads(store->notesPendingAppleSync());
    ASSERT_EQ(payloads.size(), 4u);

    // While the push runs, the user edits one of the pushed notes.
    store->updateNote(edited.id, "edited again", std::nullopt);

    store->applySyncResults({{fresh.id, " 10\n"}, {edited.id, "2"}, {noReturnedID.id, ""}, {makeUuid(), "99"}});
    auto find = [&](const NoteEntry& original) {
        return *std::find_if(store->entries().begin(), store->entries().end(),
                             [&](const NoteEntry& entry) { return entry.id == original.id; });
    };
    EXPECT_EQ(shapesOf({find(fresh)}), (std::vector<Shape>{{"fresh", "10", true}}));
    EXPECT_EQ(shapesOf({find(edited)}), (std::vector<Shape>{{"edited again", "2", false}}));
    EXPECT_EQ(shapesOf({find(noReturnedID)}), (std::vector<Shape>{{"linked already", "5", true}}));
    EXPECT_EQ(shapesOf({find(untouched)}), (std::vector<Shape>{{"not pushed", std::nullopt, false}}));
    EXPECT_EQ(contentsOf(store->notesPendingAppleSync()), (std::vector<std::string>{"edited again", "not pushed"}));

    // The next run pushes the edit; its result brings the note in step.
    store->makeSyncPayloads(store->notesPendingAppleSync());
    store->applySyncResults({{edited.id, "2"}});
    EXPECT_EQ(shapesOf({find(edited)}), (std::vector<Shape>{{"edited again", "2", true}}));
    store->applySyncResults({});
}

TEST_F(NotesSyncTest, DeletionListsLeaveOutTextsStillHeldAndClearingRemovesMarkers) {
    const NoteEntry linked = note("linked", std::string(" L1 "), true);
    const NoteEntry first = note("shared text");
    const NoteEntry second = note("shared text");
    const NoteEntry lone = note("lone text");
    auto store = openWith({linked, first, second, lone});
    store->deleteNote(linked.id);
    store->deleteNote(first.id);  // its copy "second" survives
    store->deleteNote(lone.id);
    ASSERT_EQ(store->deletedNotes().size(), 2u);

    const NotesManager::DeletionLists lists = store->takeDeletionLists();
    EXPECT_EQ(lists.appleNoteIDs, std::vector<std::string>{"L1"});
    EXPECT_EQ(lists.texts, std::vector<std::string>{"lone text"});
    EXPECT_EQ(store->deletedNotes(), std::vector<std::string>{"lone text"});  // the held text's marker is dropped

    // A text held in a canonically equivalent form counts as held.
    store->addNote("cafe\u0301");
    const NoteEntry renamed = store->addNote("caf\u00E9");
    store->updateNote(renamed.id, "renamed", std::nullopt);  // marks the composed form
    EXPECT_EQ(store->deletedNotes().size(), 2u);
    EXPECT_EQ(store->takeDeletionLists().texts, std::vector<std::string>{"lone text"});

    store->clearDeletionMarkers({"L1 "}, {});
    EXPECT_EQ(store->deletedAppleNoteIDs(), std::vector<std::string>{"L1"});  // identifiers as given
    store->clearDeletionMarkers({"L1"}, {"  <p>lone text</p>"});
    EXPECT_TRUE(store->deletedAppleNoteIDs().empty());
    EXPECT_TRUE(store->deletedNotes().empty());
    EXPECT_TRUE(store->takeDeletionLists().empty());
}

TEST_F(NotesSyncTest, ImportReplacesTheImportedNotes) {
    auto store = open(200, 3);
    const int count = store->importAppleNotes({
        snap("a", "oldest", 1),
        snap(" b ", "<p>newest</p>", 9),
        snap("c", "no date"),
        snap("d", "short", 5),
        snap("e", "longer body", 5),
        snap("b", "newest, replaced", 9),
        snap("", "no id", 10),
        snap("f", "  ", 10),
    });
    EXPECT_EQ(count, 3);
    EXPECT_EQ(contentsOf(store->importedEntries()), (std::vector<std::string>{"newest, replaced", "longer body", "short"}));
    const NoteEntry& newest = store->importedEntries().front();
    EXPECT_EQ(newest.appleNoteID, "b");
    EXPECT_EQ(newest.createdAt, noteTime(9));
    EXPECT_EQ(newest.lastAppleNotesHash, contentHash("newest, replaced"));
    EXPECT_FALSE(newest.rtfdData);

    auto wide = open(200, 500);
    std::vector<AppleNoteSnapshot> many;
    for (int index = 0; index < 600; ++index) many.push_back(snap(std::to_string(index), "n" + std::to_string(index), index));
    EXPECT_EQ(wide->importAppleNotes(many), 500);
    EXPECT_EQ(wide->importedEntries().front().content, "n599");
    EXPECT_EQ(wide->importedEntries().back().content, "n100");
    const auto undated = std::chrono::system_clock::now();
    wide->importAppleNotes({snap("x", "undated")});
    EXPECT_GE(wide->importedEntries().front().createdAt, undated - 1s);

    EXPECT_EQ(wide->importAppleNotes({}), 0);
    EXPECT_TRUE(wide->importedEntries().empty());
    wide->flushPendingSaves();
    EXPECT_EQ(TempDir::read(importedFile()), "[]");
}

}  // namespace
}  // namespace corvanta
