#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Notch/NoteRichText.h"
#include "Notes/NoteEntry.h"
#include "Platform/NotesScripting.h"
#include "Storage/AppLanguage.h"

namespace corvanta {

class NotesManager;

// The two lists of the notes tab: the user's quick notes and the notes imported read-only.
enum class NotesSidebarGroup { quick, apple };

std::string_view rawValue(NotesSidebarGroup group);

// ---- Texts ----------------------------------------------------------------------------------

namespace notestext {

// "Quick Notes" / "Apple Notes" in the interface language (Traditional Chinese by transform, the
// translation table for Japanese, Korean and Spanish).
std::string groupTitle(NotesSidebarGroup group, AppLanguage language);
// The first non-empty line, trimmed, cut to 40 characters; "Untitled" when there is none.
std::string noteTitle(std::string_view content, bool isEnglish);
// The second line (the first for a one-line note) of the trimmed text, cut to 40 characters;
// "Empty note" for a blank text.
std::string notePreview(std::string_view content, bool isEnglish);
std::string countText(std::size_t count, bool isEnglish);
std::string placeholder(NotesSidebarGroup group, bool isEnglish);
std::string emptyList(NotesSidebarGroup group, bool isEnglish);
// "Apple Notes: n" / "Apple Notes：n 条".
std::string appleNotesLine(std::size_t count, bool isEnglish);

std::string importing(bool isEnglish);
std::string imported(int count, bool isEnglish);
std::string syncing(bool isEnglish);
// The end of a sync pass without failure: "Already synced." when nothing moved, else the counts.
std::string syncSummary(int exported, int imported, int deleted, bool isEnglish);
// A failed script: the request to allow access for the permission error, else its own message.
std::string failure(const AppleScriptFailure& failure, bool isEnglish);

}  // namespace notestext

// ---- The tab's state ------------------------------------------------------------------------

struct NotchNotesServices {
    // The store outlives nothing here: a pass that is still running when the tab goes keeps the
    // store alive until it has applied what its scripts did.
    std::shared_ptr<NotesManager> notes;
    MainLoop* loop = nullptr;
    // The scripts of the desktop's notes application; null: Sync and Import do nothing.
    std::shared_ptr<NotesScripting> scripting;
    // Whether the quick notes sync automatically (read when the tab appears and when they change).
    std::function<bool()> autoSyncEnabled;
};

// The notes tab without its widgets: which group and note are shown, the editor's document and its
// autosave, and the import and sync passes with the notes application. All of it starts afresh
// with each tab. Main loop only.
//
// The editor's document is bound to editorText(). An editor reports each user edit
// (editorDidChange) and is read only when its document is needed: when a save is due, before
// another document is loaded, or when editorText() is asked for (bindEditorReader). Without a
// reader the editor writes each edit first (setEditorText). The model loads a note by replacing
// the document. Edits are saved 0.6 s after the last one (commitPendingSave() saves at once; so
// does the destructor), with the document as it is then. Import and sync passes run as tasks whose
// scripts run on worker threads; a pass that outlives the model still finishes its work on the
// store, but no longer reports.
class NotchNotesModel {
public:
    static constexpr std::chrono::milliseconds kAutosaveDelay{600};
    static constexpr std::size_t kMaxListedNotes = 20;
    // The notes application's folder that holds the quick notes.
    static constexpr std::string_view kFolderName = "Corvanta";
    static constexpr int kPermissionErrorNumber = -1743;

    NotchNotesModel(NotchNotesServices services, bool isEnglish);
    ~NotchNotesModel();
    NotchNotesModel(const NotchNotesModel&) = delete;
    NotchNotesModel& operator=(const NotchNotesModel&) = delete;

    // Called after every change of what the tab shows.
    [[nodiscard]] Subscription observe(std::function<void()> changed);

    // ---- State ----
    bool isEnglish() const { return isEnglish_; }
    bool showSidebar() const { return showSidebar_; }
    NotesSidebarGroup selectedGroup() const { return selectedGroup_; }
    const std::optional<std::string>& selectedNoteID() const { return selectedNoteID_; }
    const std::optional<std::string>& selectedAppleNoteID() const { return selectedAppleNoteID_; }
    // The editor's document; an edit not read yet is read now.
    const NoteDocument& editorText() const;
    bool isApplyingSelection() const { return isApplyingSelection_; }
    bool hasPendingSave() const { return pendingSave_.has_value(); }
    bool isSyncing() const { return isSyncing_; }
    const std::optional<std::string>& syncStatus() const { return syncStatus_; }
    bool syncIsError() const { return syncIsError_; }
    bool isEditorFocused() const { return isEditorFocused_; }

    // ---- Derived ----
    const NoteEntry* selectedNote() const;
    const NoteEntry* selectedAppleNote() const;
    const std::vector<NoteEntry>& currentList() const;
    const std::vector<NoteEntry>& importedEntries() const;
    // The rows of the sidebar: the first kMaxListedNotes of the current list.
    std::vector<NoteEntry> listedNotes() const;
    bool isRowSelected(const NoteEntry& note) const;
    bool isEditable() const { return selectedGroup_ == NotesSidebarGroup::quick; }
    std::string headerTitle() const;
    std::string countText() const;
    std::string placeholder() const;
    std::string emptyListText() const;
    // The Apple Notes line; nullopt while nothing is imported.
    std::optional<std::string> appleNotesLine() const;

    // ---- Actions ----
    // The language of the texts the tab derives, of a running pass's status and of its outcome.
    void setEnglish(bool isEnglish);
    void toggleSidebar();
    void selectGroup(NotesSidebarGroup group);
    void selectNote(const NoteEntry& note, bool isApple);
    // "New note": an empty quick note, selected, with the editor focused.
    void createNote();
    void deleteNote(const std::string& id);
    // The tab appears: a selection, the automatic sync and the import of the group it shows.
    void appear();

    // The editor's binding and its edit report.
    void bindEditorReader(std::function<NoteDocument()> read);
    void setEditorText(NoteDocument document);
    void editorDidChange();
    void setEditorFocused(bool focused);
    // Runs the scheduled save now (the tab goes, or the application ends).
    void commitPendingSave();

    void startAppleNotesImport();
    void startAppleNotesSync();

private:
    struct PendingSave {
        MainLoop::TimerId timer = 0;
        std::optional<std::string> noteID;
        // Set once another document replaces the edited one before the save is due; until then
        // the save takes the editor's document as it is when it runs.
        std::optional<NoteDocument> document;
    };
    struct Pass;

    void changed();
    void ensureSelection();
    void loadEditorFromSelection();
    void setSelectedNoteID(std::optional<std::string> id);
    void cancelPendingSave();
    void beginApplyingSelection();
    void scheduleEditorSave();
    void commitEditorSave(PendingSave save);
    // Loads another document into the editor; a pending save keeps the edited one.
    void replaceEditorText(NoteDocument document);
    void entriesChanged(const std::vector<NoteEntry>& entries);
    void importedChanged();
    // The end of an import or a sync pass.
    void finishPass(std::optional<std::string> status, bool isError);

    NotchNotesServices services_;
    bool isEnglish_;
    bool showSidebar_ = false;
    NotesSidebarGroup selectedGroup_ = NotesSidebarGroup::quick;
    std::optional<std::string> selectedNoteID_;
    std::optional<std::string> selectedAppleNoteID_;
    // The editor's document as last read; stale while editorUnread_.
    mutable NoteDocument editorText_;
    mutable bool editorUnread_ = false;
    std::function<NoteDocument()> readEditor_;
    bool isApplyingSelection_ = false;
    std::optional<PendingSave> pendingSave_;
    bool isSyncing_ = false;
    std::optional<std::string> syncStatus_;
    bool syncIsError_ = false;
    bool isEditorFocused_ = false;

    // The quick notes as last seen: a publication of the same notes changes nothing.
    std::vector<NoteEntry> seenEntries_;
    // While a pass ends, a change of the quick notes waits until it has ended.
    bool holdingEntryChanges_ = false;
    bool entriesChangedWhileHolding_ = false;

    Notifier changes_;
    Subscription entriesSubscription_;
    Subscription importedSubscription_;
    // Handed to the passes: they report to this model only while it exists.
    std::shared_ptr<NotchNotesModel*> self_ = std::make_shared<NotchNotesModel*>(this);
};

}  // namespace corvanta
