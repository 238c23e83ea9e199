#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Identifiers.h"
#include "Foundation/Json.h"
#include "Foundation/ManualMainLoop.h"
#include "Notes/NotesManager.h"
#include "support/TempDir.h"

namespace corvanta::testing {

inline TimePoint noteTime(int minute) { return TimePoint(std::chrono::minutes(28'000'000 + minute)); }

// A stored note. `synced` gives it the hash of its text, so it counts as in step.
inline NoteEntry note(std::string content, std::optional<std::string> appleID = std::nullopt, bool synced = false,
                      std::optional<std::string> rich = std::nullopt) {
    std::optional<std::string> hash;
    if (synced) hash = contentHash(content);
    return NoteEntry{makeUuid(), noteTime(0), std::move(content), std::move(rich), std::move(hash), std::move(appleID)};
}

inline std::vector<std::string> contentsOf(const std::vector<NoteEntry>& entries) {
    std::vector<std::string> contents;
    for (const NoteEntry& entry : entries) contents.push_back(entry.content);
    return contents;
}

inline std::string encodeNotes(const std::vector<NoteEntry>& entries) {
    OrderedJson array = OrderedJson::array();
    for (const NoteEntry& entry : entries) array.push_back(toJSON(entry));
    return dumpCompact(array);
}

// Writes run on the store's queue; this waits (in real time, bounded) for their effect.
inline bool eventually(const std::function<bool()>& condition) {
    using namespace std::chrono_literals;
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}

class NotesFixture : public ::testing::Test {
protected:
    std::unique_ptr<NotesManager> open(int maxEntries = 200, int maxImported = 500, bool waitForLoad = true) {
        auto store = std::make_unique<NotesManager>(dir.path(), maxEntries, maxImported, loop);
        if (waitForLoad) {
            EXPECT_TRUE(loop.runUntil(
                [&] { return store->hasLoadedNotes() && store->hasLoadedImportedNotes(); }, std::chrono::seconds(5)));
        }
        return store;
    }
    // A loaded store holding `entries`, as an earlier run would have left them.
    std::unique_ptr<NotesManager> openWith(const std::vector<NoteEntry>& entries, int maxEntries = 200) {
        dir.write("notes.json", encodeNotes(entries));
        return open(maxEntries);
    }
    std::filesystem::path notesFile() const { return dir / "notes.json"; }
    std::filesystem::path importedFile() const { return dir / "apple-notes.json"; }
    // The notes stored in a file; empty when it is missing.
    std::vector<NoteEntry> stored(const std::filesystem::path& file) const {
        std::vector<NoteEntry> entries;
        if (!std::filesystem::exists(file)) return entries;
        const Json array = parseJson(TempDir::read(file)).value();
        for (const Json& item : array) entries.push_back(noteEntryFromJSON(item).value());
        return entries;
    }

    TempDir dir;
    ManualMainLoop loop;
};

}  // namespace corvanta::testing
