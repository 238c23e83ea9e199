#pragma once

#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Notes/AppleNoteRecords.h"
#include "Notes/NoteEntry.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvanta {

// The one store of notes: the quick notes (notes.json) and the notes imported read-only from the
// notes application (apple-notes.json), both in the application-support folder, and the rules
// that keep the quick notes in step with the application's own notes folder.
//
// Main-loop only (the thread that creates the store), except saveNotes(), saveImportedNotes() and
// flushPendingSaves(), which may be called from any thread. Both files are read on the store's own
// queue when it is created; notes added before a file has loaded stay in front of what it loads
// (same ids: the newer copy wins). Saves are debounced by 0.4 s per file and written atomically
// (0600); nothing is written before the file it replaces has been read. A file that does not
// decode is moved aside as "<name>.corrupt-<time>" before the first save; a file that cannot be
// read, or not moved aside, is never written during this run.
//
// Texts are compared in normalised form (normalizedNoteText) and canonically equivalent texts
// count as equal; identifiers from the application are trimmed (kept as they are when trimming
// leaves nothing). The deletion markers live in memory only.
class NotesManager {
public:
    static constexpr std::chrono::milliseconds kSaveDelay{400};
    static constexpr std::string_view kNotesFileName = "notes.json";
    static constexpr std::string_view kImportedFileName = "apple-notes.json";

    using EntriesCallback = std::function<void(const std::vector<NoteEntry>&)>;

    NotesManager(std::filesystem::path storageDirectory, int maxEntries, int maxImportedEntries, MainLoop& loop);
    // Writes pending saves before returning.
    ~NotesManager();
    NotesManager(const NotesManager&) = delete;
    NotesManager& operator=(const NotesManager&) = delete;

    // The quick notes, most recently created or edited first.
    const std::vector<NoteEntry>& entries() const { return entries_.value(); }
    // The imported notes, newest first.
    const std::vector<NoteEntry>& importedEntries() const { return importedEntries_.value(); }
    [[nodiscard]] Subscription subscribe(EntriesCallback callback);
    [[nodiscard]] Subscription subscribeImported(EntriesCallback callback);

    int maxEntries() const { return maxEntries_; }
    int maxImportedEntries() const { return maxImportedEntries_; }
    std::filesystem::path storageURL() const { return storageDirectory_ / kNotesFileName; }
    std::filesystem::path importedStorageURL() const { return storageDirectory_ / kImportedFileName; }
    // True once notes.json has been read (or found missing or unreadable).
    bool hasLoadedNotes() const { return notesLoaded_; }
    bool hasLoadedImportedNotes() const { return importedLoaded_; }

    // Deletion markers: the texts of deleted unlinked notes and of texts replaced by edits, and
    // the identifiers of deleted linked notes.
    std::vector<std::string> deletedNotes() const;
    std::vector<std::string> deletedAppleNoteIDs() const;

    // ---- Editing ----

    // Adds a note with the normalised text (empty accepted) at the front and schedules the save.
    // Its text no longer counts as deleted.
    NoteEntry addNote(std::string_view content, std::optional<std::string> rtfdData = std::nullopt);
    // Replaces a note's text and rich form and moves it to the front; nothing when the id is
    // unknown or neither changed. A changed text clears the note's sync hash and marks the old
    // text as deleted.
    void updateNote(std::string_view id, std::string_view content, std::optional<std::string> rtfdData);
    // Removes the note and marks it deleted (a linked note by its identifier, an unlinked one by
    // its text); schedules the save even when the id is unknown.
    void deleteNote(std::string_view id);

    // ---- Saving ----

    void saveNotes();
    void saveImportedNotes();
    // Writes both files at once, after waiting for the loads still running, and cancels the
    // pending debounced writes. Off the loop's thread it only posts that work to the loop.
    void flushPendingSaves();

    // The elements of `first`, then of `second`, each id taken once, at most `limit` of them.
    static std::vector<NoteEntry> mergeByID(const std::vector<NoteEntry>& first, const std::vector<NoteEntry>& second,
                                            int limit);

    // ---- Keeping in step with the notes application's folder ----

    struct DeletionLists {
        std::vector<std::string> appleNoteIDs;
        std::vector<std::string> texts;

        bool empty() const { return appleNoteIDs.empty() && texts.empty(); }
    };
    // The markers to delete in the folder at the start of a synchronisation. A marked text that a
    // note still in the store holds is left out (and its marker dropped), so deleting by text
    // never removes a surviving note's copy.
    DeletionLists takeDeletionLists();

    // Takes the folder's notes into the store: links notes with the same text, takes texts
    // changed only in the folder, adds new notes at the front. With `skipDeleted`, notes carrying
    // a deletion marker are left out; otherwise their markers are removed. Returns the number of
    // notes added.
    int mergeAppleNotes(const std::vector<AppleNoteSnapshot>& snapshots, bool skipDeleted);
    // Repairs links and sync hashes from the folder's notes; never changes a note's text.
    void reconcileWithAppleNotes(const std::vector<AppleNoteSnapshot>& snapshots);
    // The notes with text whose sync hash is missing or out of date, in order.
    std::vector<NoteEntry> notesPendingAppleSync() const;
    // One payload per note with text. Remembers the hash of each body handed out, so that
    // applySyncResults() only counts a note in step when it still holds the text that was written.
    std::vector<AppleNoteSyncPayload> makeSyncPayloads(const std::vector<NoteEntry>& notes);
    // The payloads alone, without remembering anything.
    static std::vector<AppleNoteSyncPayload> syncPayloads(const std::vector<NoteEntry>& notes);
    // Records the identifiers a push returned. A note edited since its payload was made keeps the
    // new link but stays pending.
    void applySyncResults(const std::vector<AppleNoteSyncResult>& results);
    // Removes the given markers (identifiers as given, texts normalised). Nothing is saved.
    void clearDeletionMarkers(const std::vector<std::string>& appleNoteIDs, const std::vector<std::string>& texts);
    // Replaces the imported notes with the given ones: one per identifier, newest first, at most
    // the maximum. An empty list clears them. Returns the number kept.
    int importAppleNotes(const std::vector<AppleNoteSnapshot>& snapshots);

private:
    struct LoadResult {
        std::optional<std::vector<NoteEntry>> entries;  // nullopt: missing or unreadable
    };
    struct FileState;

    void startLoading(FileState& file, std::shared_ptr<LoadResult> result);
    void applyLoadedNotes();
    void applyLoadedImported();
    // Puts a file's loaded list behind the notes added meanwhile, once.
    void applyLoaded(bool& loaded, bool& saveRequestedBeforeLoad, std::shared_ptr<LoadResult>& result,
                     const Published<std::vector<NoteEntry>>& list,
                     void (NotesManager::*publishList)(std::vector<NoteEntry>), void (NotesManager::*schedule)(),
                     int limit);
    void publish(std::vector<NoteEntry> entries);
    void publishImported(std::vector<NoteEntry> entries);
    // Schedules a file's write on the loop, or remembers it until that file has loaded.
    void requestSave(void (NotesManager::*self)(), bool loaded, bool& requestedBeforeLoad,
                     void (NotesManager::*schedule)());
    void scheduleNotesWrite();
    void scheduleImportedWrite();
    static void write(FileState& file, const std::vector<NoteEntry>& entries);  // queue thread
    bool onLoopThread() const { return std::this_thread::get_id() == loopThread_; }
    void postToLoop(std::function<void(NotesManager&)> action);

    const std::filesystem::path storageDirectory_;
    const int maxEntries_;
    const int maxImportedEntries_;
    MainLoop& loop_;
    const std::thread::id loopThread_ = std::this_thread::get_id();
    Published<std::vector<NoteEntry>> entries_;
    Published<std::vector<NoteEntry>> importedEntries_;

    // Deletion markers, keyed by the canonical composition of the text or identifier.
    std::map<std::string, std::string> deletedNotes_;
    std::map<std::string, std::string> deletedAppleNoteIDs_;
    // Hash of the body last handed out for each note id, until its result arrives.
    std::map<std::string, std::string> pushedHashes_;

    bool notesLoaded_ = false;
    bool importedLoaded_ = false;
    bool notesSaveRequestedBeforeLoad_ = false;
    bool importedSaveRequestedBeforeLoad_ = false;
    std::shared_ptr<LoadResult> notesLoad_;
    std::shared_ptr<LoadResult> importedLoad_;
    std::unique_ptr<FileState> notesFile_;
    std::unique_ptr<FileState> importedFile_;

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    SerialQueue queue_{"NotesManager"};
    // Last: flushed before the rest goes away.
    Debouncer notesDebouncer_{loop_, queue_, kSaveDelay};
    Debouncer importedDebouncer_{loop_, queue_, kSaveDelay};
};

}  // namespace corvanta
