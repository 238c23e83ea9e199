#include "Notes/NotesManager.h"

#include "Foundation/AtomicFile.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"

#include <algorithm>
#include <cerrno>
#include <set>

namespace corvanta {
namespace fs = std::filesystem;

namespace {

constexpr const char* kLogTag = "Notes";
constexpr mode_t kFileMode = 0600;

// The key under which canonically equivalent texts and identifiers are one.
std::string keyOf(std::string_view text) { return text::canonicallyComposed(text); }

// An identifier read from the notes application: trimmed, or as it is when trimming leaves nothing.
std::string identifierOf(const std::string& raw) {
    std::string trimmed = text::trimmed(raw);
    return trimmed.empty() ? raw : trimmed;
}

std::optional<std::string> nonEmpty(std::optional<std::string> bytes) {
    if (bytes && bytes->empty()) return std::nullopt;
    return bytes;
}

bool inStep(const NoteEntry& note) {
    return note.lastAppleNotesHash && *note.lastAppleNotesHash == contentHash(note.content);
}

void trimTo(std::vector<NoteEntry>& entries, int limit) {
    if (entries.size() > static_cast<std::size_t>(limit)) entries.resize(static_cast<std::size_t>(limit));
}

std::vector<std::string> valuesOf(const std::map<std::string, std::string>& markers) {
    std::vector<std::string> values;
    values.reserve(markers.size());
    for (const auto& [key, value] : markers) values.push_back(value);
    return values;
}

}  // namespace

// One of the two files: where it lives, what its diagnostics say, and whether it may be written.
struct NotesManager::FileState {
    fs::path path;
    std::string loadFailure;  // "Failed to load notes: "
    std::string saveFailure;  // "Failed to save notes: "
    bool writingDisabled = false;  // queue thread only
};

NotesManager::NotesManager(fs::path storageDirectory, int maxEntries, int maxImportedEntries, MainLoop& loop)
    : storageDirectory_(std::move(storageDirectory)),
      maxEntries_(std::max(0, maxEntries)),
      maxImportedEntries_(std::max(0, maxImportedEntries)),
      loop_(loop),
      notesFile_(std::make_unique<FileState>(
          FileState{storageDirectory_ / kNotesFileName, "Failed to load notes: ", "Failed to save notes: "})),
      importedFile_(std::make_unique<FileState>(FileState{storageDirectory_ / kImportedFileName,
                                                          "Failed to load imported Apple notes: ",
                                                          "Failed to save imported Apple notes: "})) {
    notesLoad_ = std::make_shared<LoadResult>();
    importedLoad_ = std::make_shared<LoadResult>();
    startLoading(*notesFile_, notesLoad_);
    startLoading(*importedFile_, importedLoad_);
    queue_.async([this, link = loop_.link(), alive = std::weak_ptr<int>(alive_)] {
        link->post([this, alive] {
            if (!alive.lock()) return;
            applyLoadedNotes();
            applyLoadedImported();
        });
    });
}

NotesManager::~NotesManager() = default;

Subscription NotesManager::subscribe(EntriesCallback callback) { return entries_.subscribe(std::move(callback)); }

Subscription NotesManager::subscribeImported(EntriesCallback callback) {
    return importedEntries_.subscribe(std::move(callback));
}

std::vector<std::string> NotesManager::deletedNotes() const { return valuesOf(deletedNotes_); }

std::vector<std::string> NotesManager::deletedAppleNoteIDs() const { return valuesOf(deletedAppleNoteIDs_); }

void NotesManager::postToLoop(std::function<void(NotesManager&)> action) {
    loop_.link()->post([this, action = std::move(action), alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) action(*this);
    });
}

// ---- Loading --------------------------------------------------------------------------------

void NotesManager::startLoading(FileState& file, std::shared_ptr<LoadResult> result) {
    queue_.async([&file, result] {
        auto setAside = [&](const std::string& reason) {
            log({}, file.loadFailure + reason);
            if (auto moved = moveAsideCorrupt(file.path)) {
                log(kLogTag, "kept the unreadable file as " + moved->filename().string());
            } else {
                file.writingDisabled = true;
                log(kLogTag, file.path.filename().string() + " will not be saved: " + moved.error().message);
            }
        };

        removeStaleTemporaryFiles(file.path);
        Expected<std::string> contents = readFile(file.path);
        if (!contents) {
            if (contents.error().errorNumber == ENOENT) return;
            // Whatever stands there cannot be read, so it is never replaced.
            file.writingDisabled = true;
            log({}, file.loadFailure + contents.error().message);
            log(kLogTag, file.path.filename().string() + " will not be saved");
            return;
        }
        Expected<Json> parsed = parseJson(*contents);
        if (!parsed) return setAside("the file is not JSON: " + parsed.error().message);
        if (!parsed->is_array()) return setAside("the file does not hold a list of notes");
        std::vector<NoteEntry> entries;
        entries.reserve(parsed->size());
        for (std::size_t index = 0; index < parsed->size(); ++index) {
            std::optional<NoteEntry> entry = noteEntryFromJSON((*parsed)[index]);
            if (!entry) return setAside("note " + std::to_string(index) + " lacks a required key or has a wrong value");
            entries.push_back(std::move(*entry));
        }
        result->entries = std::move(entries);
    });
}

void NotesManager::applyLoadedNotes() {
    applyLoaded(notesLoaded_, notesSaveRequestedBeforeLoad_, notesLoad_, entries_, &NotesManager::publish,
                &NotesManager::scheduleNotesWrite, maxEntries_);
}

void NotesManager::applyLoadedImported() {
    applyLoaded(importedLoaded_, importedSaveRequestedBeforeLoad_, importedLoad_, importedEntries_,
                &NotesManager::publishImported, &NotesManager::scheduleImportedWrite, maxImportedEntries_);
}

void NotesManager::applyLoaded(bool& loaded, bool& saveRequestedBeforeLoad, std::shared_ptr<LoadResult>& result,
                               const Published<std::vector<NoteEntry>>& list,
                               void (NotesManager::*publishList)(std::vector<NoteEntry>),
                               void (NotesManager::*schedule)(), int limit) {
    if (loaded) return;
    loaded = true;
    const bool saveRequested = std::exchange(saveRequestedBeforeLoad, false);
    std::optional<std::vector<NoteEntry>> entries = std::move(result->entries);
    result.reset();
    bool changedFile = saveRequested;
    if (entries && !entries->empty()) {
        // Notes added meanwhile stay in front; the file then needs them too.
        changedFile = changedFile || !list.value().empty();
        (this->*publishList)(mergeByID(list.value(), *entries, limit));
    }
    if (changedFile) (this->*schedule)();
}

std::vector<NoteEntry> NotesManager::mergeByID(const std::vector<NoteEntry>& first,
                                               const std::vector<NoteEntry>& second, int limit) {
    std::vector<NoteEntry> merged;
    std::set<std::string> taken;
    const auto cap = static_cast<std::size_t>(std::max(0, limit));
    for (const auto* list : {&first, &second}) {
        for (const NoteEntry& entry : *list) {
            if (merged.size() >= cap) return merged;
            if (taken.insert(entry.id).second) merged.push_back(entry);
        }
    }
    return merged;
}

// ---- Editing --------------------------------------------------------------------------------

void NotesManager::publish(std::vector<NoteEntry> entries) {
    trimTo(entries, maxEntries_);
    entries_.set(std::move(entries));
}

void NotesManager::publishImported(std::vector<NoteEntry> entries) {
    trimTo(entries, maxImportedEntries_);
    importedEntries_.set(std::move(entries));
}

NoteEntry NotesManager::addNote(std::string_view content, std::optional<std::string> rtfdData) {
    std::string text = normalizedNoteText(content);
    deletedNotes_.erase(keyOf(text));
    NoteEntry entry{makeUuid(), std::chrono::system_clock::now(), std::move(text), nonEmpty(std::move(rtfdData)),
                    std::nullopt, std::nullopt};
    std::vector<NoteEntry> entries = entries_.value();
    entries.insert(entries.begin(), entry);
    publish(std::move(entries));
    saveNotes();
    return entry;
}

void NotesManager::updateNote(std::string_view id, std::string_view content, std::optional<std::string> rtfdData) {
    std::vector<NoteEntry> entries = entries_.value();
    auto found = std::find_if(entries.begin(), entries.end(), [&](const NoteEntry& entry) { return entry.id == id; });
    if (found == entries.end()) return;
    std::string newText = normalizedNoteText(content);
    std::optional<std::string> newRich = nonEmpty(std::move(rtfdData));
    const std::string oldText = normalizedNoteText(found->content);
    const std::optional<std::string> oldRich = nonEmpty(found->rtfdData);
    const bool sameText = text::canonicallyEqual(newText, oldText);
    if (sameText && newRich == oldRich) return;
    if (!sameText && !oldText.empty()) deletedNotes_.emplace(keyOf(oldText), oldText);
    if (!newText.empty()) deletedNotes_.erase(keyOf(newText));

    NoteEntry replacement{found->id,
                          found->createdAt,
                          std::move(newText),
                          std::move(newRich),
                          sameText ? found->lastAppleNotesHash : std::nullopt,
                          found->appleNoteID};
    entries.erase(found);
    entries.insert(entries.begin(), std::move(replacement));
    publish(std::move(entries));
    saveNotes();
}

void NotesManager::deleteNote(std::string_view id) {
    std::vector<NoteEntry> entries = entries_.value();
    auto found = std::find_if(entries.begin(), entries.end(), [&](const NoteEntry& entry) { return entry.id == id; });
    if (found != entries.end()) {
        const std::string appleID = found->appleNoteID ? text::trimmed(*found->appleNoteID) : std::string();
        if (!appleID.empty()) {
            deletedAppleNoteIDs_.emplace(keyOf(appleID), appleID);
        } else if (std::string text = normalizedNoteText(found->content); !text.empty()) {
            deletedNotes_.emplace(keyOf(text), text);
        }
        std::erase_if(entries, [&](const NoteEntry& entry) { return entry.id == id; });
        publish(std::move(entries));
    }
    saveNotes();
}

// ---- Saving ---------------------------------------------------------------------------------

void NotesManager::saveNotes() {
    requestSave(&NotesManager::saveNotes, notesLoaded_, notesSaveRequestedBeforeLoad_, &NotesManager::scheduleNotesWrite);
}

void NotesManager::saveImportedNotes() {
    requestSave(&NotesManager::saveImportedNotes, importedLoaded_, importedSaveRequestedBeforeLoad_,
                &NotesManager::scheduleImportedWrite);
}

void NotesManager::requestSave(void (NotesManager::*self)(), bool loaded, bool& requestedBeforeLoad,
                               void (NotesManager::*schedule)()) {
    if (!onLoopThread()) return postToLoop([self](NotesManager& store) { (store.*self)(); });
    if (!loaded) {
        // Writing now would replace the file with only what was added so far; the load saves.
        requestedBeforeLoad = true;
        return;
    }
    (this->*schedule)();
}

void NotesManager::scheduleNotesWrite() {
    notesDebouncer_.schedule([file = notesFile_.get(), snapshot = entries_.value()] { write(*file, snapshot); });
}

void NotesManager::scheduleImportedWrite() {
    importedDebouncer_.schedule(
        [file = importedFile_.get(), snapshot = importedEntries_.value()] { write(*file, snapshot); });
}

void NotesManager::flushPendingSaves() {
    if (!onLoopThread()) return postToLoop([](NotesManager& self) { self.flushPendingSaves(); });
    if (!notesLoaded_ || !importedLoaded_) {
        queue_.sync([] {});  // both loads were queued first, so their results are ready now
        applyLoadedNotes();
        applyLoadedImported();
    }
    scheduleNotesWrite();
    scheduleImportedWrite();
    notesDebouncer_.flush();
    importedDebouncer_.flush();
}

void NotesManager::write(FileState& file, const std::vector<NoteEntry>& entries) {
    if (file.writingDisabled) return;
    OrderedJson array = OrderedJson::array();
    for (const NoteEntry& entry : entries) array.push_back(toJSON(entry));
    if (auto written = writeFileAtomically(file.path, dumpCompact(array), kFileMode); !written)
        log({}, file.saveFailure + written.error().message);
}

// ---- Keeping in step ------------------------------------------------------------------------

NotesManager::DeletionLists NotesManager::takeDeletionLists() {
    std::set<std::string> surviving;
    for (const NoteEntry& entry : entries_.value()) {
        if (std::string text = normalizedNoteText(entry.content); !text.empty()) surviving.insert(keyOf(text));
    }
    std::erase_if(deletedNotes_, [&](const auto& marker) { return surviving.contains(marker.first); });
    return {valuesOf(deletedAppleNoteIDs_), valuesOf(deletedNotes_)};
}

int NotesManager::mergeAppleNotes(const std::vector<AppleNoteSnapshot>& snapshots, bool skipDeleted) {
    if (snapshots.empty()) return 0;
    std::vector<NoteEntry> copy = entries_.value();
    std::vector<std::string> textKeys;  // keys of the copy's normalised texts, kept beside it
    textKeys.reserve(copy.size());
    for (const NoteEntry& entry : copy) textKeys.push_back(keyOf(normalizedNoteText(entry.content)));
    std::vector<NoteEntry> added;
    bool changed = false;

    for (const AppleNoteSnapshot& snapshot : snapshots) {
        const std::string text = normalizedNoteText(snapshot.body);
        if (text.empty()) continue;
        const std::string identifier = identifierOf(snapshot.id);
        if (identifier.empty()) continue;
        const std::string textKey = keyOf(text);
        const std::string idKey = keyOf(identifier);
        if (skipDeleted) {
            if (deletedAppleNoteIDs_.contains(idKey) || deletedNotes_.contains(textKey)) continue;
        } else {
            deletedNotes_.erase(textKey);
            deletedAppleNoteIDs_.erase(idKey);
        }
        const std::string hash = contentHash(text);

        auto linked = std::find_if(copy.begin(), copy.end(), [&](const NoteEntry& entry) {
            return entry.appleNoteID && keyOf(*entry.appleNoteID) == idKey;
        });
        if (linked != copy.end()) {
            const auto index = static_cast<std::size_t>(linked - copy.begin());
            const bool sameText = textKeys[index] == textKey;
            if ((sameText && linked->lastAppleNotesHash != hash) || (!sameText && inStep(*linked))) {
                // Same text with a stale hash, or changed only in the folder: take the folder's text.
                linked->content = text;
                linked->lastAppleNotesHash = hash;
                textKeys[index] = textKey;
                changed = true;
            }
            // Otherwise in step already, or edited here: the local text will be written there.
            continue;
        }

        auto unlinked = std::find_if(copy.begin(), copy.end(), [&](const NoteEntry& entry) {
            return !entry.appleNoteID && textKeys[static_cast<std::size_t>(&entry - copy.data())] == textKey;
        });
        if (unlinked != copy.end()) {
            // Hashed as stored: its text may differ from the folder's in composition only.
            unlinked->appleNoteID = identifier;
            unlinked->lastAppleNotesHash = contentHash(unlinked->content);
            changed = true;
            continue;
        }

        added.push_back(NoteEntry{makeUuid(), std::chrono::system_clock::now(), text, std::nullopt, hash, identifier});
    }

    if (added.empty() && !changed) return 0;
    const int addedCount = static_cast<int>(added.size());
    copy.insert(copy.begin(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    publish(std::move(copy));
    saveNotes();
    return addedCount;
}

void NotesManager::reconcileWithAppleNotes(const std::vector<AppleNoteSnapshot>& snapshots) {
    if (snapshots.empty()) return;
    std::map<std::string, std::string> textKeyByID;  // identifier key -> text key (later wins)
    std::map<std::string, std::string> idByText;     // text key -> identifier (first wins)
    for (const AppleNoteSnapshot& snapshot : snapshots) {
        const std::string text = normalizedNoteText(snapshot.body);
        const std::string identifier = identifierOf(snapshot.id);
        if (text.empty() || identifier.empty()) continue;
        textKeyByID[keyOf(identifier)] = keyOf(text);
        idByText.emplace(keyOf(text), identifier);
    }
    if (textKeyByID.empty()) return;

    std::vector<NoteEntry> entries = entries_.value();
    bool changed = false;
    for (NoteEntry& entry : entries) {
        const std::string text = normalizedNoteText(entry.content);
        if (text.empty()) continue;
        const std::string textKey = keyOf(text);
        std::optional<std::string> candidate;
        const std::string ownID = entry.appleNoteID ? text::trimmed(*entry.appleNoteID) : std::string();
        if (!ownID.empty()) {
            auto known = textKeyByID.find(keyOf(ownID));
            if (known != textKeyByID.end() && known->second == textKey) candidate = ownID;
        }
        if (!candidate) {
            auto byText = idByText.find(textKey);
            if (byText == idByText.end()) continue;
            candidate = byText->second;
        }
        const std::string hash = contentHash(entry.content);
        if (entry.lastAppleNotesHash == hash && entry.appleNoteID == candidate) continue;
        entry.lastAppleNotesHash = hash;
        entry.appleNoteID = std::move(candidate);
        changed = true;
    }
    if (!changed) return;
    entries_.set(std::move(entries));  // same count: no limit to enforce
    saveNotes();
}

std::vector<NoteEntry> NotesManager::notesPendingAppleSync() const {
    std::vector<NoteEntry> pending;
    for (const NoteEntry& entry : entries_.value()) {
        if (!normalizedNoteText(entry.content).empty() && !inStep(entry)) pending.push_back(entry);
    }
    return pending;
}

std::vector<AppleNoteSyncPayload> NotesManager::syncPayloads(const std::vector<NoteEntry>& notes) {
    std::vector<AppleNoteSyncPayload> payloads;
    for (const NoteEntry& note : notes) {
        std::string body = normalizedNoteText(note.content);
        if (body.empty()) continue;
        std::string appleID = note.appleNoteID ? text::trimmed(*note.appleNoteID) : std::string();
        payloads.push_back({note.id, std::move(appleID), std::move(body)});
    }
    return payloads;
}

std::vector<AppleNoteSyncPayload> NotesManager::makeSyncPayloads(const std::vector<NoteEntry>& notes) {
    std::vector<AppleNoteSyncPayload> payloads = syncPayloads(notes);
    for (const NoteEntry& note : notes) {
        if (std::string hash = contentHash(note.content); !hash.empty()) pushedHashes_[note.id] = std::move(hash);
    }
    return payloads;
}

void NotesManager::applySyncResults(const std::vector<AppleNoteSyncResult>& results) {
    if (results.empty()) return;
    std::map<std::string, const AppleNoteSyncResult*> byLocalID;
    for (const AppleNoteSyncResult& result : results) byLocalID.emplace(result.localID, &result);

    std::vector<NoteEntry> entries = entries_.value();
    bool changed = false;
    for (NoteEntry& entry : entries) {
        auto found = byLocalID.find(entry.id);
        if (found == byLocalID.end()) continue;
        std::string returnedID = text::trimmed(found->second->appleNoteID);
        std::optional<std::string> newID = returnedID.empty() ? entry.appleNoteID : std::optional(std::move(returnedID));
        // In step only when the note still holds the text that was written; an edit made while
        // the push ran keeps the note pending.
        std::optional<std::string> newHash = entry.lastAppleNotesHash;
        const std::string currentHash = contentHash(entry.content);
        auto pushed = pushedHashes_.find(entry.id);
        if (!currentHash.empty() && pushed != pushedHashes_.end() && pushed->second == currentHash) newHash = currentHash;
        if (newID == entry.appleNoteID && newHash == entry.lastAppleNotesHash) continue;
        entry.appleNoteID = std::move(newID);
        entry.lastAppleNotesHash = std::move(newHash);
        changed = true;
    }
    for (const AppleNoteSyncResult& result : results) pushedHashes_.erase(result.localID);
    if (!changed) return;
    entries_.set(std::move(entries));
    saveNotes();
}

void NotesManager::clearDeletionMarkers(const std::vector<std::string>& appleNoteIDs,
                                        const std::vector<std::string>& texts) {
    for (const std::string& id : appleNoteIDs) deletedAppleNoteIDs_.erase(keyOf(id));
    for (const std::string& text : texts) deletedNotes_.erase(keyOf(normalizedNoteText(text)));
}

int NotesManager::importAppleNotes(const std::vector<AppleNoteSnapshot>& snapshots) {
    if (snapshots.empty()) {
        publishImported({});
        saveImportedNotes();
        return 0;
    }
    std::map<std::string, AppleNoteSnapshot> byID;  // identifier key -> the last snapshot with it
    for (const AppleNoteSnapshot& snapshot : snapshots) {
        std::string identifier = text::trimmed(snapshot.id);
        if (identifier.empty()) continue;
        AppleNoteSnapshot kept = snapshot;
        kept.id = std::move(identifier);
        byID.insert_or_assign(keyOf(kept.id), std::move(kept));
    }
    std::vector<AppleNoteSnapshot> ordered;
    ordered.reserve(byID.size());
    for (auto& [key, snapshot] : byID) ordered.push_back(std::move(snapshot));
    std::stable_sort(ordered.begin(), ordered.end(), [](const AppleNoteSnapshot& a, const AppleNoteSnapshot& b) {
        const TimePoint left = a.modifiedAt.value_or(TimePoint::min());
        const TimePoint right = b.modifiedAt.value_or(TimePoint::min());
        if (left != right) return left > right;
        return text::graphemeCount(a.body) > text::graphemeCount(b.body);
    });

    std::vector<NoteEntry> imported;
    const auto limit = static_cast<std::size_t>(maxImportedEntries_);
    for (const AppleNoteSnapshot& snapshot : ordered) {
        if (imported.size() >= limit) break;
        std::string text = normalizedNoteText(snapshot.body);
        if (text.empty()) continue;
        std::string hash = contentHash(text);
        imported.push_back(NoteEntry{makeUuid(), snapshot.modifiedAt.value_or(std::chrono::system_clock::now()),
                                     std::move(text), std::nullopt, std::move(hash), snapshot.id});
    }
    const int count = static_cast<int>(imported.size());
    publishImported(std::move(imported));
    saveImportedNotes();
    return count;
}

}  // namespace corvanta
