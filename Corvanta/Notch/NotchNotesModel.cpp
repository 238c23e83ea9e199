#include "Notch/NotchNotesModel.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "Foundation/Task.h"
#include "Foundation/Text.h"
#include "Localization/UIText.h"
#include "Notes/AppleNotesBridge.h"
#include "Notes/NotesManager.h"

namespace corvanta {

std::string_view rawValue(NotesSidebarGroup group) { return group == NotesSidebarGroup::quick ? "quick" : "apple"; }

// ---- Texts ----------------------------------------------------------------------------------

namespace notestext {

namespace {

constexpr std::size_t kCutCharacters = 40;

const char* pick(bool isEnglish, const char* english, const char* chinese) { return isEnglish ? english : chinese; }

// The lines of a text split at every line break (LF, VT, FF, CR, NEL, LS, PS), empty ones dropped.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    const auto cut = [&](std::size_t end, std::size_t width) {
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + width;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x0A && byte <= 0x0D) {
            cut(i, 1);
            i += 1;
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            cut(i, 2);
            i += 2;
        } else if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            cut(i, 3);
            i += 3;
        } else {
            ++i;
        }
    }
    cut(text.size(), 0);
    return lines;
}

}  // namespace

std::string groupTitle(NotesSidebarGroup group, AppLanguage language) {
    return group == NotesSidebarGroup::quick ? uitext::resolve("Quick Notes", "快速笔记", language)
                                             : uitext::resolve("Apple Notes", "Apple Notes", language);
}

std::string noteTitle(std::string_view content, bool isEnglish) {
    const std::vector<std::string_view> lines = nonEmptyLines(content);
    if (!lines.empty()) {
        const std::string first = text::trimmed(lines.front());
        if (!first.empty()) return text::graphemePrefix(first, kCutCharacters);
    }
    return pick(isEnglish, "Untitled", "未命名");
}

std::string notePreview(std::string_view content, bool isEnglish) {
    const std::string whole = text::trimmed(content);
    if (whole.empty()) return pick(isEnglish, "Empty note", "空白笔记");
    const std::vector<std::string_view> lines = nonEmptyLines(whole);
    return text::graphemePrefix(lines.size() >= 2 ? lines[1] : lines.front(), kCutCharacters);
}

std::string countText(std::size_t count, bool isEnglish) {
    return std::to_string(count) + pick(isEnglish, " notes", " 条");
}

std::string placeholder(NotesSidebarGroup group, bool isEnglish) {
    return group == NotesSidebarGroup::quick ? pick(isEnglish, "Type your note...", "输入笔记内容...")
                                             : pick(isEnglish, "Select an Apple Note...", "选择一条 Apple Notes...");
}

std::string emptyList(NotesSidebarGroup group, bool isEnglish) {
    return group == NotesSidebarGroup::quick ? pick(isEnglish, "No notes yet.", "暂无笔记。")
                                             : pick(isEnglish, "No Apple Notes.", "暂无 Apple Notes。");
}

std::string appleNotesLine(std::size_t count, bool isEnglish) {
    return isEnglish ? "Apple Notes: " + std::to_string(count) : "Apple Notes：" + std::to_string(count) + " 条";
}

std::string importing(bool isEnglish) { return pick(isEnglish, "Importing Apple Notes...", "正在导入 Apple Notes..."); }

std::string imported(int count, bool isEnglish) {
    if (count <= 0) return pick(isEnglish, "No Apple Notes found.", "未找到 Apple Notes。");
    return isEnglish ? "Imported " + std::to_string(count) + " Apple Notes."
                     : "已导入 " + std::to_string(count) + " 条 Apple Notes。";
}

std::string syncing(bool isEnglish) { return pick(isEnglish, "Syncing...", "同步中..."); }

std::string syncSummary(int exported, int imported, int deleted, bool isEnglish) {
    if (exported == 0 && imported == 0 && deleted == 0) return pick(isEnglish, "Already synced.", "已同步。");
    const std::string e = std::to_string(exported);
    const std::string i = std::to_string(imported);
    const std::string d = std::to_string(deleted);
    if (isEnglish) return "Synced: +" + e + " exported, +" + i + " imported, -" + d + " deleted.";
    return "已同步：导出 +" + e + "，导入 +" + i + "，删除 " + d + "。";
}

std::string failure(const AppleScriptFailure& failure, bool isEnglish) {
    if (failure.errorNumber == NotchNotesModel::kPermissionErrorNumber) {
        return pick(isEnglish, "Allow Corvanta to access Apple Notes in System Settings.",
                    "请在系统设置中允许 Corvanta 访问 Apple Notes。");
    }
    return failure.message;
}

}  // namespace notestext

namespace {

const NoteEntry* findNote(const std::vector<NoteEntry>& list, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    const auto found = std::find_if(list.begin(), list.end(), [&](const NoteEntry& note) { return note.id == *id; });
    return found == list.end() ? nullptr : &*found;
}

}  // namespace

// ---- The passes -----------------------------------------------------------------------------

// The import and the sync pass as tasks. They hold the model and the store weakly: the store's
// part of a pass is done while the store exists, the model hears of the end only while it exists.
struct NotchNotesModel::Pass {
    using Model = std::weak_ptr<NotchNotesModel*>;

    static NotchNotesModel* reach(const Model& model) {
        const auto held = model.lock();
        return held ? *held : nullptr;
    }

    // A pass reports in the language the tab has when the pass ends.
    static Task<void> runImport(Model model, std::weak_ptr<NotesManager> store,
                                std::shared_ptr<NotesScripting> scripting) {
        auto fetch = [scripting] {
            return AppleNotesBridge(scripting).fetchAppleNotesExcludingFolder(NotchNotesModel::kFolderName);
        };
        ScriptOutcome<std::vector<AppleNoteSnapshot>> fetched = co_await onWorker(std::move(fetch));
        std::optional<int> count;
        if (!std::holds_alternative<AppleScriptFailure>(fetched)) {
            if (const auto notes = store.lock()) count = notes->importAppleNotes(std::get<0>(fetched));
        }
        NotchNotesModel* target = reach(model);
        if (target == nullptr) co_return;
        if (const auto* failed = std::get_if<AppleScriptFailure>(&fetched)) {
            target->finishPass(notestext::failure(*failed, target->isEnglish_), true);
        } else {
            target->finishPass(count ? notestext::imported(*count, target->isEnglish_) : std::string(), false);
        }
    }

    static Task<void> runSync(Model model, std::weak_ptr<NotesManager> store, std::shared_ptr<NotesScripting> scripting,
                              NotesManager::DeletionLists markers) {
        auto fetch = [scripting] {
            return AppleNotesBridge(scripting).fetchAppleNotesInFolder(NotchNotesModel::kFolderName);
        };
        ScriptOutcome<std::vector<AppleNoteSnapshot>> fetched = co_await onWorker(std::move(fetch));

        std::optional<AppleScriptFailure> firstFailure;
        int imported = 0;
        std::vector<AppleNoteSyncPayload> payloads;
        if (const auto notes = store.lock()) {
            if (const auto* failed = std::get_if<AppleScriptFailure>(&fetched)) {
                firstFailure = *failed;
            } else {
                const auto& snapshots = std::get<0>(fetched);
                imported = notes->mergeAppleNotes(snapshots, /*skipDeleted=*/true);
                notes->reconcileWithAppleNotes(snapshots);
            }
            // A failed fetch skips the merge, not the writes.
            payloads = notes->makeSyncPayloads(notes->notesPendingAppleSync());
        } else {
            co_return;
        }

        using Pushed = ScriptOutcome<std::vector<AppleNoteSyncResult>>;
        using Deleted = ScriptOutcome<int>;
        auto write = [scripting, payloads = std::move(payloads), markers] {
            AppleNotesBridge bridge(scripting);
            Pushed pushed = payloads.empty() ? Pushed(std::vector<AppleNoteSyncResult>{})
                                             : bridge.pushNotesToAppleNotes(payloads, NotchNotesModel::kFolderName);
            Deleted deleted = markers.empty() ? Deleted(0)
                                              : bridge.deleteAppleNotes(markers.appleNoteIDs, markers.texts,
                                                                        NotchNotesModel::kFolderName);
            return std::pair<Pushed, Deleted>(std::move(pushed), std::move(deleted));
        };
        std::pair<Pushed, Deleted> written = co_await onWorker(std::move(write));

        const auto notes = store.lock();
        if (!notes) co_return;
        // What the store publishes now is seen once the pass has ended.
        if (NotchNotesModel* target = reach(model)) target->holdingEntryChanges_ = true;
        int exported = 0;
        if (const auto* failed = std::get_if<AppleScriptFailure>(&written.first)) {
            if (!firstFailure) firstFailure = *failed;
        } else {
            const auto& results = std::get<0>(written.first);
            exported = static_cast<int>(results.size());
            if (exported > 0) notes->applySyncResults(results);
        }
        int deleted = 0;
        if (const auto* failed = std::get_if<AppleScriptFailure>(&written.second)) {
            if (!firstFailure) firstFailure = *failed;
        } else {
            deleted = std::get<int>(written.second);
            // Markers go only once the folder lost notes; markers recorded meanwhile stay.
            if (deleted >= 1) notes->clearDeletionMarkers(markers.appleNoteIDs, markers.texts);
        }
        NotchNotesModel* target = reach(model);
        if (target == nullptr) co_return;
        if (firstFailure) {
            target->finishPass(notestext::failure(*firstFailure, target->isEnglish_), true);
        } else {
            target->finishPass(notestext::syncSummary(exported, imported, deleted, target->isEnglish_), false);
        }
    }

    // A pass that ended by an exception still ends: its message in red.
    static std::function<void(Outcome<void>)> ending(Model model) {
        return [model](Outcome<void> outcome) {
            NotchNotesModel* target = reach(model);
            if (target == nullptr || outcome.succeeded() || !target->isSyncing_) return;
            std::string message;
            try {
                std::rethrow_exception(outcome.error());
            } catch (const std::exception& error) {
                message = error.what();
            } catch (...) {
                message = "Unknown error";
            }
            target->finishPass(std::move(message), true);
        };
    }
};

// ---- The model ------------------------------------------------------------------------------

NotchNotesModel::NotchNotesModel(NotchNotesServices services, bool isEnglish)
    : services_(std::move(services)), isEnglish_(isEnglish) {
    bool first = true;
    entriesSubscription_ = services_.notes->subscribe([this, first](const std::vector<NoteEntry>& entries) mutable {
        if (std::exchange(first, false)) {
            seenEntries_ = entries;
            return;
        }
        entriesChanged(entries);
    });
    bool firstImported = true;
    importedSubscription_ = services_.notes->subscribeImported([this, firstImported](const auto&) mutable {
        if (std::exchange(firstImported, false)) return;
        importedChanged();
    });
}

NotchNotesModel::~NotchNotesModel() {
    // Only the store hears of the last save: no selection follows it, no observer is told.
    entriesSubscription_.reset();
    importedSubscription_.reset();
    self_.reset();
    commitPendingSave();
}

Subscription NotchNotesModel::observe(std::function<void()> changed) { return changes_.subscribe(std::move(changed)); }

void NotchNotesModel::changed() { changes_.notify(); }

// ---- Derived --------------------------------------------------------------------------------

const NoteEntry* NotchNotesModel::selectedNote() const { return findNote(services_.notes->entries(), selectedNoteID_); }

const NoteEntry* NotchNotesModel::selectedAppleNote() const {
    return findNote(services_.notes->importedEntries(), selectedAppleNoteID_);
}

const std::vector<NoteEntry>& NotchNotesModel::currentList() const {
    return selectedGroup_ == NotesSidebarGroup::quick ? services_.notes->entries() : services_.notes->importedEntries();
}

const std::vector<NoteEntry>& NotchNotesModel::importedEntries() const { return services_.notes->importedEntries(); }

std::vector<NoteEntry> NotchNotesModel::listedNotes() const {
    const std::vector<NoteEntry>& list = currentList();
    const std::size_t count = std::min(list.size(), kMaxListedNotes);
    return {list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count)};
}

bool NotchNotesModel::isRowSelected(const NoteEntry& note) const {
    const auto& id = selectedGroup_ == NotesSidebarGroup::apple ? selectedAppleNoteID_ : selectedNoteID_;
    return id == note.id;
}

std::string NotchNotesModel::headerTitle() const {
    if (selectedGroup_ == NotesSidebarGroup::quick) {
        if (const NoteEntry* note = selectedNote()) return notestext::noteTitle(note->content, isEnglish_);
        return isEnglish_ ? "Notes" : "笔记";
    }
    if (const NoteEntry* note = selectedAppleNote()) return notestext::noteTitle(note->content, isEnglish_);
    return notestext::groupTitle(NotesSidebarGroup::apple, uitext::currentLanguage());
}

std::string NotchNotesModel::countText() const { return notestext::countText(currentList().size(), isEnglish_); }

std::string NotchNotesModel::placeholder() const { return notestext::placeholder(selectedGroup_, isEnglish_); }

std::string NotchNotesModel::emptyListText() const { return notestext::emptyList(selectedGroup_, isEnglish_); }

std::optional<std::string> NotchNotesModel::appleNotesLine() const {
    const std::size_t count = importedEntries().size();
    if (count == 0) return std::nullopt;
    return notestext::appleNotesLine(count, isEnglish_);
}

// ---- Selection ------------------------------------------------------------------------------

void NotchNotesModel::setEnglish(bool isEnglish) {
    if (isEnglish == isEnglish_) return;
    // A running pass says so in the new language too.
    if (isSyncing_ && syncStatus_ == notestext::syncing(isEnglish_)) syncStatus_ = notestext::syncing(isEnglish);
    if (isSyncing_ && syncStatus_ == notestext::importing(isEnglish_)) syncStatus_ = notestext::importing(isEnglish);
    isEnglish_ = isEnglish;
    changed();
}

void NotchNotesModel::toggleSidebar() {
    showSidebar_ = !showSidebar_;
    changed();
}

void NotchNotesModel::selectGroup(NotesSidebarGroup group) {
    if (group == selectedGroup_) return;
    selectedGroup_ = group;
    ensureSelection();
    loadEditorFromSelection();
    isEditorFocused_ = group == NotesSidebarGroup::quick;
    changed();
    if (group == NotesSidebarGroup::apple) startAppleNotesImport();
}

void NotchNotesModel::ensureSelection() {
    const bool isApple = selectedGroup_ == NotesSidebarGroup::apple;
    const std::vector<NoteEntry>& list = currentList();
    const std::optional<std::string>& id = isApple ? selectedAppleNoteID_ : selectedNoteID_;
    if (findNote(list, id) != nullptr) return;
    if (!list.empty()) {
        const NoteEntry first = list.front();
        selectNote(first, isApple);
        return;
    }
    if (isApple) {
        selectedAppleNoteID_.reset();
    } else {
        selectedNoteID_.reset();
    }
    replaceEditorText(NoteDocument());
    changed();
}

void NotchNotesModel::selectNote(const NoteEntry& chosen, bool isApple) {
    const NoteEntry copy = chosen;  // `chosen` may live in a list the save below replaces
    // The edit of the note being left is saved, not dropped: its captured id names that note.
    commitPendingSave();
    const NoteEntry* fresh =
        findNote(isApple ? services_.notes->importedEntries() : services_.notes->entries(), copy.id);
    const NoteEntry note = fresh != nullptr ? *fresh : copy;
    beginApplyingSelection();
    if (isApple) {
        selectedAppleNoteID_ = note.id;
        replaceEditorText(plainNoteDocument(note.content));  // an imported note's rich data is never read
        isEditorFocused_ = false;
    } else {
        selectedNoteID_ = note.id;
        replaceEditorText(noteDocumentFor(note));
        isEditorFocused_ = true;
    }
    changed();
}

void NotchNotesModel::loadEditorFromSelection() {
    const bool isApple = selectedGroup_ == NotesSidebarGroup::apple;
    const NoteEntry* selected = isApple ? selectedAppleNote() : selectedNote();
    if (selected == nullptr) {
        replaceEditorText(NoteDocument());
        changed();
        return;
    }
    const NoteEntry note = *selected;
    commitPendingSave();
    beginApplyingSelection();
    replaceEditorText(isApple ? plainNoteDocument(note.content) : noteDocumentFor(note));
    changed();
}

void NotchNotesModel::setSelectedNoteID(std::optional<std::string> id) {
    if (id == selectedNoteID_) return;
    selectedNoteID_ = std::move(id);
    loadEditorFromSelection();
}

void NotchNotesModel::beginApplyingSelection() {
    isApplyingSelection_ = true;
    // Reset after the current turn, so the editor's reaction to the new document is no edit.
    services_.loop->post([weak = std::weak_ptr<NotchNotesModel*>(self_)] {
        if (NotchNotesModel* model = Pass::reach(weak)) model->isApplyingSelection_ = false;
    });
}

// ---- Notes ----------------------------------------------------------------------------------

void NotchNotesModel::createNote() {
    if (selectedGroup_ != NotesSidebarGroup::quick) selectGroup(NotesSidebarGroup::quick);
    // Cleared before the note is added: the store announces it at once, and the automatic sync
    // that the new note starts shows its own status.
    syncStatus_.reset();
    const NoteEntry note = services_.notes->addNote("", std::nullopt);
    selectNote(note, false);
}

void NotchNotesModel::deleteNote(const std::string& id) { services_.notes->deleteNote(id); }

void NotchNotesModel::appear() {
    ensureSelection();
    if (services_.autoSyncEnabled && services_.autoSyncEnabled()) startAppleNotesSync();
    if (selectedGroup_ == NotesSidebarGroup::apple) startAppleNotesImport();
    isEditorFocused_ = selectedGroup_ == NotesSidebarGroup::quick;
    changed();
}

void NotchNotesModel::entriesChanged(const std::vector<NoteEntry>& entries) {
    if (entries == seenEntries_) return;
    seenEntries_ = entries;
    if (holdingEntryChanges_) {
        entriesChangedWhileHolding_ = true;
        return;
    }
    if (selectedGroup_ == NotesSidebarGroup::quick) ensureSelection();
    changed();
    // While a pass runs the start is dropped, not queued.
    if (services_.autoSyncEnabled && services_.autoSyncEnabled()) startAppleNotesSync();
}

void NotchNotesModel::importedChanged() {
    if (selectedGroup_ == NotesSidebarGroup::apple) ensureSelection();
    changed();
}

// ---- Editing --------------------------------------------------------------------------------

const NoteDocument& NotchNotesModel::editorText() const {
    if (editorUnread_) {
        editorUnread_ = false;
        if (readEditor_) editorText_ = readEditor_();
    }
    return editorText_;
}

void NotchNotesModel::bindEditorReader(std::function<NoteDocument()> read) {
    readEditor_ = std::move(read);
    editorUnread_ = false;
}

void NotchNotesModel::setEditorText(NoteDocument document) {
    editorText_ = std::move(document);
    editorUnread_ = false;
    changed();
}

void NotchNotesModel::editorDidChange() {
    // Nothing else the tab shows follows the text as it is typed: no observer is told.
    if (readEditor_) editorUnread_ = true;
    if (selectedGroup_ == NotesSidebarGroup::apple || isApplyingSelection_) return;
    scheduleEditorSave();
}

void NotchNotesModel::replaceEditorText(NoteDocument document) {
    if (pendingSave_ && !pendingSave_->document) pendingSave_->document = editorText();
    editorText_ = std::move(document);
    editorUnread_ = false;
}

void NotchNotesModel::setEditorFocused(bool focused) {
    if (focused == isEditorFocused_) return;
    isEditorFocused_ = focused;
    changed();
}

void NotchNotesModel::cancelPendingSave() {
    if (!pendingSave_) return;
    services_.loop->cancel(pendingSave_->timer);
    pendingSave_.reset();
}

void NotchNotesModel::scheduleEditorSave() {
    if (selectedGroup_ == NotesSidebarGroup::apple || isApplyingSelection_) return;
    // The edit of a note whose document was replaced meanwhile is saved now, not dropped.
    if (pendingSave_ && pendingSave_->document && pendingSave_->noteID) commitPendingSave();
    cancelPendingSave();
    PendingSave save;
    save.noteID = selectedNoteID_;
    save.timer = services_.loop->postAfter(kAutosaveDelay, [this] {
        if (!pendingSave_) return;
        PendingSave due = std::move(*pendingSave_);
        pendingSave_.reset();
        commitEditorSave(std::move(due));
    });
    pendingSave_ = std::move(save);
}

void NotchNotesModel::commitPendingSave() {
    if (!pendingSave_) return;
    PendingSave due = std::move(*pendingSave_);
    pendingSave_.reset();
    services_.loop->cancel(due.timer);
    commitEditorSave(std::move(due));
}

void NotchNotesModel::commitEditorSave(PendingSave save) {
    const NoteDocument document = save.document ? std::move(*save.document) : editorText();
    const std::optional<std::string> richData = noteRichData(document);
    const std::string text = document.plainText.toStdString();
    if (save.noteID) {
        services_.notes->updateNote(*save.noteID, text, richData);
        return;
    }
    if (document.isBlank()) return;
    const NoteEntry note = services_.notes->addNote(text, richData);
    if (!self_) return;  // the model is going: only the note matters
    // The store publishes the new note first. Selecting it reloads the editor from it, unless the
    // editor still shows the document just saved: then the caret stays where the user left it.
    if (editorText() == document) {
        selectedNoteID_ = note.id;
        changed();
        return;
    }
    setSelectedNoteID(note.id);
}

// ---- Passes ---------------------------------------------------------------------------------

void NotchNotesModel::startAppleNotesImport() {
    if (isSyncing_ || !services_.scripting) return;
    isSyncing_ = true;
    syncIsError_ = false;
    syncStatus_ = notestext::importing(isEnglish_);
    changed();
    const Pass::Model model = self_;
    spawn(*services_.loop,
          Pass::runImport(model, std::weak_ptr<NotesManager>(services_.notes), services_.scripting),
          Pass::ending(model));
}

void NotchNotesModel::startAppleNotesSync() {
    if (isSyncing_ || !services_.scripting) return;
    isSyncing_ = true;
    syncIsError_ = false;
    syncStatus_ = notestext::syncing(isEnglish_);
    // The markers this pass deletes, and clears once the folder lost notes.
    NotesManager::DeletionLists markers = services_.notes->takeDeletionLists();
    changed();
    const Pass::Model model = self_;
    spawn(*services_.loop,
          Pass::runSync(model, std::weak_ptr<NotesManager>(services_.notes), services_.scripting, std::move(markers)),
          Pass::ending(model));
}

void NotchNotesModel::finishPass(std::optional<std::string> status, bool isError) {
    syncStatus_ = std::move(status);
    syncIsError_ = isError;
    isSyncing_ = false;
    holdingEntryChanges_ = false;
    changed();
    if (std::exchange(entriesChangedWhileHolding_, false)) {
        if (selectedGroup_ == NotesSidebarGroup::quick) ensureSelection();
        changed();
        if (services_.autoSyncEnabled && services_.autoSyncEnabled()) startAppleNotesSync();
    }
}

}  // namespace corvanta
