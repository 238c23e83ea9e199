#pragma once

#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Storage/HistoryEntry.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvanta {

// The interaction history: history.json (a JSON array of HistoryEntry, newest first) and the
// "history-images" folder beside it, both in the history folder (the application-support folder).
//
// Main-loop only (the thread that creates the manager), except where noted. The file is read on
// the store's own queue when the manager is created; changes made before it has loaded are merged
// into what it loads (entries added stay in front, deleted ids stay deleted, a clear drops
// everything loaded). Saves are debounced by 0.4 s on that queue and written atomically (0600).
// A history.json that cannot be decoded is moved aside as "history.json.corrupt-<time>" before
// anything is saved over it; when single entries are unreadable the readable ones are kept and the
// original file is moved aside as well. A file with more entries than the maximum is trimmed on
// load like a list that grew too long.
//
// Image files are deleted only when they lie directly in "history-images" under a name this store
// generates ("<UUID>.jpg" or "<UUID>-<suffix>.jpg") and no remaining entry still refers to them;
// any other stored path (absolute elsewhere, "../x", a user's document) is never touched.
class HistoryManager {
public:
    static constexpr std::chrono::milliseconds kSaveDelay{400};
    static constexpr std::string_view kImagesFolderName = "history-images";
    static constexpr std::string_view kFileName = "history.json";

    using EntriesCallback = std::function<void(const std::vector<HistoryEntry>&)>;

    HistoryManager(std::filesystem::path storageDirectory, int maxEntries, MainLoop& loop);
    // Writes a pending save before returning.
    ~HistoryManager();
    HistoryManager(const HistoryManager&) = delete;
    HistoryManager& operator=(const HistoryManager&) = delete;

    // The entries, newest first, never more than the maximum.
    const std::vector<HistoryEntry>& entries() const { return entries_.value(); }
    // Hands the current entries to `callback` at once, then every new list.
    [[nodiscard]] Subscription subscribe(EntriesCallback callback);
    // True once history.json has been read (or found missing or unreadable).
    bool isLoaded() const { return loaded_; }

    const std::filesystem::path& storageDirectory() const { return storageDirectory_; }
    std::filesystem::path imagesDirectory() const;
    int maxEntries() const { return maxEntries_; }

    // Inserts the entry first, drops the entries beyond the maximum (with their images) and
    // schedules the save.
    void addEntry(HistoryEntry entry);
    // Removes every entry whose id is in `ids` (with their images) and schedules the save; an
    // empty set does nothing, unknown ids are ignored.
    void deleteEntries(const std::set<std::string>& ids);
    // Empties the history, deletes the images of the removed entries and schedules the save.
    // Before the file has loaded, everything it will load is dropped too.
    void clearHistory();
    // Changes one entry in place and publishes the list; returns false when no entry has the id.
    // Call saveEntries() afterwards to persist the change.
    bool updateEntry(std::string_view id, const std::function<void(HistoryEntry&)>& change);
    // Schedules the debounced save of the current entries.
    void saveEntries();
    // Writes the current entries at once (waiting for the load first when it is still running),
    // replacing the pending debounced save. Called off the loop's thread, it only posts that work
    // to the loop.
    void flushEntries();

    // Writes the bytes unchanged as "history-images/<UUID>.jpg" (or "<UUID>-<suffix>.jpg" for a
    // non-empty suffix of letters, digits, "_" and "-") and returns that relative path. Logs
    // "Failed to save history image: ..." and returns nullopt when the id is no UUID, the suffix
    // holds other characters, or the write fails.
    std::optional<std::string> saveHistoryImage(std::string_view bytes, std::string_view id,
                                                 std::optional<std::string_view> suffix = std::nullopt);

    // The file a stored image path names: nullopt for an absent or empty path, the path itself
    // when it starts with "/", else the path below the history folder. The file need not exist.
    std::optional<std::filesystem::path> imageURL(const std::optional<std::string>& path) const;

    // A short description of the user's writing style from the newest `limit` entries whose input
    // text is not blank: lines "Language: ...", "Tone: ...", "Typical length: ...", "Emoji: ..." and,
    // when lists were seen, "Formatting: uses bullets for lists.". nullopt when there is no such
    // entry or the limit is below 1.
    std::optional<std::string> styleSummary(int limit) const;

private:
    struct LoadResult;

    void startLoading();
    void applyLoaded();
    void publish(std::vector<HistoryEntry> entries);
    void trimToMaximum(std::vector<HistoryEntry>& entries, std::vector<HistoryEntry>& removed) const;
    void deleteImagesOf(const std::vector<HistoryEntry>& removed, const std::vector<HistoryEntry>& remaining) const;
    void scheduleWrite();
    void write(const std::vector<HistoryEntry>& entries);  // queue thread

    const std::filesystem::path storageDirectory_;
    const int maxEntries_;
    MainLoop& loop_;
    const std::thread::id loopThread_ = std::this_thread::get_id();
    Published<std::vector<HistoryEntry>> entries_;

    // Changes made before the file has loaded.
    bool loaded_ = false;
    bool clearedBeforeLoad_ = false;
    bool saveRequestedBeforeLoad_ = false;
    std::set<std::string> deletedBeforeLoad_;
    std::shared_ptr<LoadResult> loadResult_;

    // Set while loading (on the queue) when history.json could not be read nor moved aside; the
    // store then never writes over it. Queue thread only.
    bool writingDisabled_ = false;

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    SerialQueue queue_{"HistoryManager"};
    Debouncer debouncer_{loop_, queue_, kSaveDelay};  // last: flushed before the rest goes away
};

}  // namespace corvanta
