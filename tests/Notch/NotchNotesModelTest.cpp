#include <gtest/gtest.h>

#include <QBuffer>
#include <QTextCursor>

#include <filesystem>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Localization/UIText.h"
#include "Notch/NoteRichText.h"
#include "Notch/NotchNotesModel.h"
#include "Notes/NotesManager.h"
#include "Notes/NotesTestSupport.h"
#include "Platform/Fake/FakeNotesScripting.h"
#include "support/TempDir.h"
#include "support/WidgetTestSupport.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::note;
using V = ScriptValue;

// A folder's notes as the read script returns them.
V folderNotes(const std::vector<std::pair<std::string, std::string>>& notes) {
    std::vector<V> items;
    for (const auto& [id, body] : notes) items.push_back(V::list({V::string(id), V::string(body)}));
    return V::list(std::move(items));
}

// What the push script returns for payloads: one new identifier per note.
V pushResults(const std::vector<std::string>& localIDs) {
    std::vector<V> items;
    int n = 0;
    for (const std::string& id : localIDs) items.push_back(V::list({V::string(id), V::string("x-note://" + std::to_string(++n))}));
    return V::list(std::move(items));
}

AppleScriptFailure failure(std::string message, std::optional<int> number = std::nullopt) {
    return AppleScriptFailure{std::move(message), number};
}

// A document as the editor makes it.
NoteDocument typed(const QString& text) {
    NoteTextDocument document;
    QTextCursor(&document).insertText(text);
    return document.noteDocument();
}

QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, 90));
    }
    return image;
}

class NotesTabModel : public ::testing::Test {
protected:
    NotesTabModel() {
        testing::ensureWidgetApplication();  // documents lay out text with the application's fonts
        uitext::setCurrentLanguage(AppLanguage::en);
    }

    void open(const std::vector<NoteEntry>& entries = {}, const std::vector<NoteEntry>& imported = {}) {
        if (!entries.empty()) dir.write("notes.json", testing::encodeNotes(entries));
        if (!imported.empty()) dir.write("apple-notes.json", testing::encodeNotes(imported));
        store = std::make_shared<NotesManager>(dir.path(), 200, 500, loop);
        ASSERT_TRUE(loop.runUntil([&] { return store->hasLoadedNotes() && store->hasLoadedImportedNotes(); }, 5s));
    }

    std::unique_ptr<NotchNotesModel> make(bool isEnglish = true) {
        if (!store) open();
        NotchNotesServices services{store, &loop, scripts, [this] { return autoSync; }};
        auto model = std::make_unique<NotchNotesModel>(std::move(services), isEnglish);
        loop.runUntilIdle();
        return model;
    }

    // Types into the editor the way the editor reports it.
    static void type(NotchNotesModel& model, const NoteDocument& document) {
        model.setEditorText(document);
        model.editorDidChange();
    }

    // Runs the loop until the running import or sync pass has ended.
    bool finish(NotchNotesModel& model) {
        return loop.runUntil([&] { return !model.isSyncing(); }, 5s);
    }

    testing::TempDir dir;
    ManualMainLoop loop;
    std::shared_ptr<NotesManager> store;
    std::shared_ptr<FakeNotesScripting> scripts = std::make_shared<FakeNotesScripting>();
    bool autoSync = false;
};

// ---- Texts ----------------------------------------------------------------------------------

TEST(NotesTabTexts, TitleAndPreviewOfANote) {
    struct Case {
        std::string content;
        std::string title;
        std::string preview;
    };
    const std::string longLine(45, 'x');
    const Case cases[] = {
        // Two empty lines, a word, then a line with inner and outer spaces.
        {"\n\nfirst\n second ", "first", " second"},
        {"only line", "only line", "only line"},
        {"", "Untitled", "Empty note"},
        {" \n\t ", "Untitled", "Empty note"},
        // A blank first line gives no title, though the text is not blank.
        {"  \nbody", "Untitled", "body"},
        {"a\r\nb", "a", "b"},
        {"a\u2028b\u2029c", "a", "b"},
        {"a\u0085b", "a", "b"},
        {longLine + "\n" + longLine, std::string(40, 'x'), std::string(40, 'x')},
        // Cut by characters: a flag counts once.
        {std::string(39, 'y') + "\U0001F1EF\U0001F1F5z", std::string(39, 'y') + "\U0001F1EF\U0001F1F5",
         std::string(39, 'y') + "\U0001F1EF\U0001F1F5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(notestext::noteTitle(c.content, true), c.title) << c.content;
        EXPECT_EQ(notestext::notePreview(c.content, true), c.preview) << c.content;
    }
    EXPECT_EQ(notestext::noteTitle("", false), "未命名");
    EXPECT_EQ(notestext::notePreview(" ", false), "空白笔记");
}

TEST(NotesTabTexts, GroupTitlesFollowTheInterfaceLanguage) {
    struct Case {
        AppLanguage language;
        std::string quick;
        std::string apple;
    };
    const Case cases[] = {
        {AppLanguage::en, "Quick Notes", "Apple Notes"},
        {AppLanguage::zh, "快速笔记", "Apple Notes"},
        {AppLanguage::zhHant, "快速筆記", "Apple Notes"},
        {AppLanguage::ja, uitext::localizedText("Quick Notes", AppLanguage::ja).value_or("Quick Notes"),
         uitext::localizedText("Apple Notes", AppLanguage::ja).value_or("Apple Notes")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(notestext::groupTitle(NotesSidebarGroup::quick, c.language), c.quick);
        EXPECT_EQ(notestext::groupTitle(NotesSidebarGroup::apple, c.language), c.apple);
    }
}

TEST(NotesTabTexts, StatusTexts) {
    struct Case {
        std::string shown;
        std::string expected;
    };
    const Case cases[] = {
        {notestext::syncSummary(0, 0, 0, true), "Already synced."},
        {notestext::syncSummary(0, 0, 0, false), "已同步。"},
        {notestext::syncSummary(2, 0, 1, true), "Synced: +2 exported, +0 imported, -1 deleted."},
        {notestext::syncSummary(2, 0, 1, false), "已同步：导出 +2，导入 +0，删除 1。"},
        {notestext::imported(3, true), "Imported 3 Apple Notes."},
        {notestext::imported(3, false), "已导入 3 条 Apple Notes。"},
        {notestext::imported(0, true), "No Apple Notes found."},
        {notestext::imported(0, false), "未找到 Apple Notes。"},
        {notestext::failure(failure("denied", -1743), true), "Allow Corvanta to access Apple Notes in System Settings."},
        {notestext::failure(failure("denied", -1743), false), "请在系统设置中允许 Corvanta 访问 Apple Notes。"},
        {notestext::failure(failure("AppleScript error.", -1728), true), "AppleScript error."},
        {notestext::failure(failure("Failed to compile AppleScript."), false), "Failed to compile AppleScript."},
        {notestext::countText(25, true), "25 notes"},
        {notestext::countText(25, false), "25 条"},
        {notestext::appleNotesLine(4, true), "Apple Notes: 4"},
        {notestext::appleNotesLine(4, false), "Apple Notes：4 条"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected);
}

// ---- Rich data ------------------------------------------------------------------------------

TEST_F(NotesTabModel, RichDataRoundTripsAndUnreadableBytesFallBackToTheText) {
    NoteTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText("Bold", bold);
    cursor.insertText(" plain");
    const QString name = document.addImage(gradient(40, 30));
    cursor.insertImage(name);
    const NoteDocument original = document.noteDocument();
    const std::optional<std::string> bytes = noteRichData(original);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->starts_with(kNoteRichDataMagic));
    const std::optional<NoteDocument> read = noteDocumentFromRichData(*bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->plainText, original.plainText);
    ASSERT_EQ(read->images.size(), 1u);
    EXPECT_EQ(read->images.begin()->second.image, original.images.at(name).image);
    EXPECT_NE(read->html.indexOf("font-weight:700"), -1) << read->html.toStdString();
    // Reading what was read gives the same document: the editor is not reloaded for nothing.
    EXPECT_EQ(noteDocumentFromRichData(*noteRichData(*read)), read);
    EXPECT_FALSE(noteRichData(NoteDocument())) << "an empty document has no rich form";

    const std::string magic(kNoteRichDataMagic);
    const std::string bodyOf = bytes->substr(magic.size());
    const std::string unreadable[] = {
        "",
        "{\"html\":\"<b>x</b>\",\"images\":{}}",  // no magic
        magic + "{not json",
        magic + "[]",
        magic + "{\"html\":3,\"images\":{}}",
        magic + "{\"html\":\"x\"}",
        magic + "{\"html\":\"x\",\"images\":{\"a.png\":\"***\"}}",
        magic + "{\"html\":\"x\",\"images\":{\"a.png\":\"aGVsbG8=\"}}",  // "hello" is no picture
        "{\\rtf1\\ansi another rich format}",
    };
    for (const std::string& data : unreadable) {
        EXPECT_FALSE(noteDocumentFromRichData(data)) << data;
        NoteEntry entry = note("the plain text");
        entry.rtfdData = data.empty() ? std::nullopt : std::optional(data);
        EXPECT_EQ(noteDocumentFor(entry), plainNoteDocument("the plain text")) << data;
    }
}

TEST_F(NotesTabModel, StoredPicturesAreDecodedBounded) {
    // A stored picture larger than a pasted one may be comes back scaled to the bound.
    NoteDocument big;
    big.plainText = QString(QChar(0xFFFC));
    big.html = "<img src=\"huge.png\">";
    QImage huge(3000, 1500, QImage::Format_RGB32);
    huge.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        huge.save(&buffer, "PNG");
    }
    big.images["huge.png"] = NoteImage{huge, std::make_shared<const std::string>(png.toStdString())};
    const std::optional<NoteDocument> read = noteDocumentFromRichData(*noteRichData(big));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->images.count("huge.png"), 1u);
    EXPECT_EQ(read->images.at("huge.png").image.size(), QSize(2048, 1024));
}

// ---- Editing --------------------------------------------------------------------------------

TEST_F(NotesTabModel, TypingCreatesOneNoteAfterThePauseAndBlanksNone) {
    auto model = make();
    EXPECT_EQ(model->selectedGroup(), NotesSidebarGroup::quick);
    EXPECT_FALSE(model->showSidebar());
    EXPECT_FALSE(model->selectedNoteID());
    EXPECT_EQ(model->placeholder(), "Type your note...");
    EXPECT_TRUE(model->editorText().isBlank());

    // Only spaces: nothing is made.
    type(*model, typed("   "));
    loop.advance(NotchNotesModel::kAutosaveDelay * 2);
    EXPECT_TRUE(store->entries().empty());

    // Each edit restarts the pause; only the last state is saved.
    type(*model, typed("Hel"));
    loop.advance(400ms);
    type(*model, typed("Hello"));
    loop.advance(400ms);
    EXPECT_TRUE(store->entries().empty());
    loop.advance(200ms);
    ASSERT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(store->entries()[0].content, "Hello");
    ASSERT_TRUE(store->entries()[0].rtfdData);
    EXPECT_EQ(model->selectedNoteID(), store->entries()[0].id);
    EXPECT_EQ(model->headerTitle(), "Hello");

    // Further typing edits that note.
    loop.runUntilIdle();
    type(*model, typed("Hello again"));
    loop.advance(NotchNotesModel::kAutosaveDelay);
    ASSERT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(store->entries()[0].content, "Hello again");
}

TEST_F(NotesTabModel, AnImageOnlyDocumentMakesANoteWhoseRichDataRoundTrips) {
    auto model = make();
    NoteTextDocument document;
    const QString name = document.addImage(gradient(3000, 1000));
    QTextCursor(&document).insertImage(name);
    const NoteDocument edited = document.noteDocument();
    ASSERT_EQ(edited.images.size(), 1u);
    EXPECT_EQ(edited.images.at(name).image.size(), QSize(2048, 683)) << "pictures are bounded";

    type(*model, edited);
    EXPECT_FALSE(model->editorText().isBlank()) << "the placeholder gives way to the picture";
    loop.advance(NotchNotesModel::kAutosaveDelay);
    ASSERT_EQ(store->entries().size(), 1u);
    const NoteEntry saved = store->entries()[0];
    EXPECT_EQ(saved.content, "");
    ASSERT_TRUE(saved.rtfdData);

    // Selecting it later shows the picture again.
    const NoteDocument shown = noteDocumentFor(saved);
    ASSERT_EQ(shown.images.size(), 1u);
    EXPECT_EQ(shown.images.begin()->second.image, edited.images.at(name).image);
    EXPECT_TRUE(shown.hasAttachment());
    EXPECT_EQ(model->editorText(), shown);
}

TEST_F(NotesTabModel, APendingEditIsSavedWhenTheModelGoesOrTheNoteIsLeft) {
    open({note("first"), note("second")});
    {
        auto model = make();
        model->appear();
        loop.runUntilIdle();
        ASSERT_EQ(model->selectedNote()->content, "first");
        type(*model, typed("first, edited"));
        loop.advance(100ms);
        // The tab goes within the pause: the edit is kept, once.
    }
    ASSERT_EQ(store->entries().front().content, "first, edited");
    loop.advance(NotchNotesModel::kAutosaveDelay);
    EXPECT_EQ(store->entries().size(), 2u);

    // Leaving a note (another note, the other group) within the pause keeps the edit too.
    auto model = make();
    model->appear();
    loop.runUntilIdle();
    type(*model, typed("edited before leaving"));
    const NoteEntry other = store->entries()[1];
    model->selectNote(other, false);
    EXPECT_FALSE(model->hasPendingSave());
    EXPECT_EQ(model->editorText(), noteDocumentFor(*model->selectedNote()));
    std::vector<std::string> contents = testing::contentsOf(store->entries());
    EXPECT_EQ(contents, (std::vector<std::string>{"edited before leaving", "second"}));
    loop.runUntilIdle();
    type(*model, typed("second, edited"));
    // No imported note to load: the save runs at its time, with what was typed.
    model->selectGroup(NotesSidebarGroup::apple);
    loop.advance(NotchNotesModel::kAutosaveDelay);
    ASSERT_TRUE(finish(*model));
    contents = testing::contentsOf(store->entries());
    EXPECT_EQ(contents, (std::vector<std::string>{"second, edited", "edited before leaving"}));
}

// An editor bound through a reader: each keystroke is only reported; the document is read when a
// save is due, when another note or group is loaded, and for the last save when the model goes.
TEST_F(NotesTabModel, AReadEditorIsReadOnlyWhenItsDocumentIsNeeded) {
    open({note("first"), note("second")});
    NoteDocument shown;
    int reads = 0;
    const auto bind = [&](NotchNotesModel& model) {
        model.bindEditorReader([&] {
            ++reads;
            return shown;
        });
    };
    // Types the text letter by letter after what is shown, as the editor reports it.
    const auto typeLetters = [&](NotchNotesModel& model, const QString& letters) {
        for (const QChar letter : letters) {
            shown = typed(shown.plainText + letter);
            model.editorDidChange();
        }
    };
    {
        auto model = make();
        bind(*model);
        model->appear();
        loop.runUntilIdle();
        shown = model->editorText();
        int notified = 0;
        const Subscription counting = model->observe([&] { ++notified; });
        reads = 0;
        typeLetters(*model, ", edited");
        EXPECT_EQ(reads, 0) << "a keystroke reads nothing";
        EXPECT_EQ(notified, 0) << "nor refreshes the tab";
        loop.advance(NotchNotesModel::kAutosaveDelay - 1ms);
        EXPECT_EQ(store->entries().front().content, "first");
        loop.advance(1ms);
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(store->entries().front().content, "first, edited");

        // Typed just before the note is left: saved with everything typed.
        typeLetters(*model, " again");
        model->selectNote(store->entries()[1], false);
        EXPECT_EQ(testing::contentsOf(store->entries()),
                  (std::vector<std::string>{"first, edited again", "second"}));
        EXPECT_EQ(model->editorText(), plainNoteDocument("second"));
        shown = model->editorText();
        loop.runUntilIdle();

        // Typed just before the other group shows (nothing imported to load): saved at its time.
        typeLetters(*model, " note");
        model->selectGroup(NotesSidebarGroup::apple);
        shown = model->editorText();
        loop.advance(NotchNotesModel::kAutosaveDelay);
        ASSERT_TRUE(finish(*model));
        EXPECT_EQ(testing::contentsOf(store->entries()),
                  (std::vector<std::string>{"second note", "first, edited again"}));
        model->selectGroup(NotesSidebarGroup::quick);
        loop.runUntilIdle();
        shown = model->editorText();

        // Typed just before the model goes (the tab closes, the application quits).
        typeLetters(*model, "!");
    }
    EXPECT_EQ(testing::contentsOf(store->entries()), (std::vector<std::string>{"second note!", "first, edited again"}));
}

// ---- Selection ------------------------------------------------------------------------------

TEST_F(NotesTabModel, SelectionAfterDeleteAndGroupSwitch) {
    open({note("one"), note("two"), note("three")}, {note("imported a"), note("imported b")});
    auto model = make();
    model->appear();
    loop.runUntilIdle();
    EXPECT_EQ(model->selectedNote()->content, "one") << "the newest note is selected on appearing";
    EXPECT_TRUE(model->isEditorFocused());

    model->selectNote(store->entries()[1], false);
    loop.runUntilIdle();
    EXPECT_EQ(model->headerTitle(), "two");

    // Deleting the selected note selects the newest remaining one.
    model->deleteNote(*model->selectedNoteID());
    EXPECT_EQ(model->selectedNote()->content, "one");
    EXPECT_EQ(model->editorText(), plainNoteDocument("one"));

    // A switch to the imported notes and back keeps the quick selection; the import that the switch
    // starts replaces the imported notes and selects the newest.
    scripts->answer(folderNotes({{"x-1", "fresh import"}, {"x-2", "older import"}}));
    model->selectGroup(NotesSidebarGroup::apple);
    EXPECT_FALSE(model->isEditable());
    EXPECT_FALSE(model->isEditorFocused());
    EXPECT_EQ(model->selectedAppleNote()->content, "imported a");
    ASSERT_TRUE(finish(*model));
    EXPECT_EQ(model->selectedAppleNote()->content, "fresh import");
    EXPECT_EQ(model->editorText(), plainNoteDocument("fresh import"));
    EXPECT_EQ(model->headerTitle(), "fresh import");
    model->selectGroup(NotesSidebarGroup::quick);
    EXPECT_EQ(model->selectedNote()->content, "one");
    EXPECT_TRUE(model->isEditorFocused());

    // Deleting the last notes leaves nothing selected and an empty editor.
    model->deleteNote(store->entries()[0].id);
    model->deleteNote(store->entries()[0].id);
    EXPECT_FALSE(model->selectedNoteID());
    EXPECT_TRUE(model->editorText().isEmpty());
    EXPECT_EQ(model->headerTitle(), "Notes");
    EXPECT_EQ(model->emptyListText(), "No notes yet.");
}

TEST_F(NotesTabModel, NewNoteFromTheImportedGroup) {
    open({note("kept")}, {note("imported")});
    auto model = make();
    scripts->answer(failure("AppleScript error."));
    model->selectGroup(NotesSidebarGroup::apple);
    ASSERT_TRUE(finish(*model));
    EXPECT_EQ(model->syncStatus(), "AppleScript error.");
    EXPECT_EQ(model->selectedAppleNote()->content, "imported") << "a failed import keeps the selection";

    model->createNote();
    EXPECT_EQ(model->selectedGroup(), NotesSidebarGroup::quick);
    ASSERT_EQ(store->entries().size(), 2u);
    EXPECT_EQ(store->entries()[0].content, "");
    EXPECT_EQ(model->selectedNoteID(), store->entries()[0].id);
    EXPECT_FALSE(model->syncStatus());
    EXPECT_TRUE(model->isEditorFocused());
    EXPECT_EQ(model->headerTitle(), "Untitled");
}

TEST_F(NotesTabModel, ANewNoteShowsTheStatusOfTheSyncItStarts) {
    scripts->answer(failure("offline"));
    auto model = make();
    model->startAppleNotesSync();
    ASSERT_TRUE(finish(*model));
    ASSERT_EQ(model->syncStatus(), "offline");

    // The old status goes; the pass the new note starts shows its own, and its end.
    autoSync = true;
    model->createNote();
    EXPECT_TRUE(model->isSyncing());
    EXPECT_EQ(model->syncStatus(), "Syncing...");
    EXPECT_FALSE(model->syncIsError());
    ASSERT_TRUE(finish(*model));
    EXPECT_EQ(model->syncStatus(), "Already synced.");
}

TEST_F(NotesTabModel, RowCapAndCount) {
    std::vector<NoteEntry> notes;
    for (int i = 0; i < 25; ++i) notes.push_back(note("note " + std::to_string(i)));
    open(notes);
    for (const bool english : {true, false}) {
        auto model = make(english);
        const std::vector<NoteEntry> rows = model->listedNotes();
        ASSERT_EQ(rows.size(), NotchNotesModel::kMaxListedNotes);
        EXPECT_EQ(rows.front().content, "note 0");
        EXPECT_EQ(rows.back().content, "note 19");
        EXPECT_EQ(model->countText(), english ? "25 notes" : "25 条");
    }
}

TEST_F(NotesTabModel, TheImportedGroupIsReadOnly) {
    NoteEntry imported = note("imported text\nsecond line");
    imported.rtfdData = *noteRichData(typed("rich form that is never read"));
    open({}, {imported});
    scripts->answer(failure("offline"));
    auto model = make();
    model->selectGroup(NotesSidebarGroup::apple);
    ASSERT_TRUE(finish(*model));
    EXPECT_FALSE(model->isEditable());
    EXPECT_EQ(model->editorText(), plainNoteDocument("imported text\nsecond line"));
    EXPECT_EQ(model->placeholder(), "Select an Apple Note...");
    EXPECT_EQ(model->appleNotesLine(), "Apple Notes: 1");

    type(*model, typed("typed into an imported note"));
    EXPECT_FALSE(model->hasPendingSave());
    loop.advance(NotchNotesModel::kAutosaveDelay);
    EXPECT_TRUE(store->entries().empty());
    EXPECT_EQ(store->importedEntries()[0].content, "imported text\nsecond line");
}

// ---- Import and sync ------------------------------------------------------------------------

TEST_F(NotesTabModel, TwoQuickPressesStartOnePass) {
    scripts->runTime = 30ms;
    auto model = make();
    model->startAppleNotesSync();
    model->startAppleNotesSync();
    model->startAppleNotesImport();
    EXPECT_TRUE(model->isSyncing());
    EXPECT_EQ(model->syncStatus(), "Syncing...");
    ASSERT_TRUE(finish(*model));
    EXPECT_EQ(scripts->sources().size(), 1u) << "one fetch; nothing to push or delete";
    EXPECT_EQ(model->syncStatus(), "Already synced.");
    EXPECT_FALSE(model->syncIsError());
    // Once it ended, a press starts the next.
    model->startAppleNotesImport();
    EXPECT_EQ(model->syncStatus(), "Importing Apple Notes...");
    ASSERT_TRUE(finish(*model));
    EXPECT_EQ(scripts->sources().size(), 2u);
    EXPECT_EQ(scripts->overlaps(), 0);
}

TEST_F(NotesTabModel, SyncStatusTexts) {
    struct Case {
        const char* name;
        std::vector<NoteEntry> local;
        std::vector<ScriptOutcome<V>> answers;  // fetch, then push and delete when they run
        bool deleteFirst;                        // delete the first local note before the pass
        bool english;
        std::string status;
        bool isError;
    };
    NoteEntry linked = note("linked", std::string("x-note://old"), true);
    NoteEntry pending1 = note("to push one");
    NoteEntry pending2 = note("to push two");
    const Case cases[] = {
        {"nothing to do", {linked}, {folderNotes({{"x-note://old", "linked"}})}, false, true, "Already synced.", false},
        {"nothing to do, Chinese", {linked}, {folderNotes({{"x-note://old", "linked"}})}, false, false, "已同步。", false},
        {"two pushed, one deleted",
         {linked, pending1, pending2},
         {folderNotes({{"x-note://old", "linked"}}), pushResults({pending1.id, pending2.id}), V::string("1")},
         true,
         true,
         "Synced: +2 exported, +0 imported, -1 deleted.",
         false},
        {"two pushed, one deleted, Chinese",
         {linked, pending1, pending2},
         {folderNotes({{"x-note://old", "linked"}}), pushResults({pending1.id, pending2.id}), V::string("1")},
         true,
         false,
         "已同步：导出 +2，导入 +0，删除 1。",
         false},
        {"one taken over", {}, {folderNotes({{"x-note://new", "from the folder"}})}, false, true,
         "Synced: +0 exported, +1 imported, -0 deleted.", false},
        {"permission", {}, {failure("Not authorised.", -1743)}, false, true,
         "Allow Corvanta to access Apple Notes in System Settings.", true},
        {"permission, Chinese", {}, {failure("Not authorised.", -1743)}, false, false,
         "请在系统设置中允许 Corvanta 访问 Apple Notes。", true},
        {"other failure", {}, {failure("AppleScript error.", -2741)}, false, true, "AppleScript error.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        std::filesystem::remove(dir / "notes.json");
        scripts = std::make_shared<FakeNotesScripting>();
        for (const auto& answer : c.answers) scripts->answer(answer);
        open(c.local);
        if (c.deleteFirst) store->deleteNote(c.local.front().id);
        auto model = make(c.english);
        model->startAppleNotesSync();
        ASSERT_TRUE(finish(*model));
        EXPECT_EQ(model->syncStatus(), c.status);
        EXPECT_EQ(model->syncIsError(), c.isError);
        EXPECT_EQ(scripts->sources().size(), c.answers.size());
    }
}

TEST_F(NotesTabModel, ImportStatusTexts) {
    struct Case {
        ScriptOutcome<V> answer;
        bool english;
        std::string status;
        bool isError;
        std::size_t imported;
    };
    const Case cases[] = {
        {folderNotes({{"x-1", "one"}, {"x-2", "two"}}), true, "Imported 2 Apple Notes.", false, 2},
        {folderNotes({{"x-1", "one"}}), false, "已导入 1 条 Apple Notes。", false, 1},
        {V::list({}), true, "No Apple Notes found.", false, 0},
        {failure("Not authorised.", -1743), true, "Allow Corvanta to access Apple Notes in System Settings.", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        scripts->answer(c.answer);
        auto model = make(c.english);
        model->startAppleNotesImport();
        ASSERT_TRUE(finish(*model));
        EXPECT_EQ(model->syncStatus(), c.status);
        EXPECT_EQ(model->syncIsError(), c.isError);
        EXPECT_EQ(store->importedEntries().size(), c.imported);
        EXPECT_EQ(model->appleNotesLine().has_value(), c.imported > 0);
    }
}

TEST_F(NotesTabModel, TheFirstFailureWinsAndWhatSucceededIsApplied) {
    const NoteEntry pending = note("to push");
    open({pending});
    // The fetch fails, the push succeeds: its links are recorded, the fetch failure is shown.
    scripts->answer(failure("fetch failed"));
    scripts->answer(pushResults({pending.id}));
    auto model = make();
    model->startAppleNotesSync();
    ASSERT_TRUE(finish(*model));
    EXPECT_EQ(model->syncStatus(), "fetch failed");
    EXPECT_TRUE(model->syncIsError());
    EXPECT_EQ(store->entries()[0].appleNoteID, "x-note://1");
    EXPECT_TRUE(store->notesPendingAppleSync().empty());

    // Every step fails: the fetch's failure is the one shown.
    store->updateNote(pending.id, "changed", std::nullopt);
    store->deleteNote(pending.id);
    store->addNote("another pending");
    scripts->answer(failure("fetch failed again"));
    scripts->answer(failure("push failed"));
    scripts->answer(failure("delete failed"));
    model->startAppleNotesSync();
    ASSERT_TRUE(finish(*model));
    EXPECT_EQ(scripts->sources().size(), 5u);
    EXPECT_EQ(model->syncStatus(), "fetch failed again");

    // Only the push fails after a good fetch: its failure wins over the deletion's.
    scripts->answer(folderNotes({}));
    scripts->answer(failure("push failed"));
    scripts->answer(failure("delete failed"));
    model->startAppleNotesSync();
    ASSERT_TRUE(finish(*model));
    EXPECT_EQ(model->syncStatus(), "push failed");
}

TEST_F(NotesTabModel, MarkersAreClearedOnlyAfterADeleteRemovedNotes) {
    const NoteEntry gone = note("gone", std::string("x-note://gone"), true);
    open({gone});
    store->deleteNote(gone.id);
    ASSERT_EQ(store->deletedAppleNoteIDs(), std::vector<std::string>{"x-note://gone"});
    auto model = make();

    // The folder reports nothing deleted: the marker stays for the next pass.
    scripts->answer(folderNotes({}));
    scripts->answer(V::string("0"));
    model->startAppleNotesSync();
    ASSERT_TRUE(finish(*model));
    EXPECT_EQ(store->deletedAppleNoteIDs(), std::vector<std::string>{"x-note://gone"});
    EXPECT_EQ(model->syncStatus(), "Already synced.");

    // A failed deletion keeps it too.
    scripts->answer(folderNotes({}));
    scripts->answer(failure("delete failed"));
    model->startAppleNotesSync();
    ASSERT_TRUE(finish(*model));
    EXPECT_EQ(store->deletedAppleNoteIDs(), std::vector<std::string>{"x-note://gone"});

    // The folder lost the note: the pass's markers go, one recorded during the pass stays.
    const NoteEntry later = store->addNote("deleted during the pass");
    scripts->runTime = 50ms;
    scripts->answer(folderNotes({}));
    scripts->answer(V::string("1"));
    model->startAppleNotesSync();
    loop.runUntilIdle();
    // The fetch runs on its worker: the note goes while the pass waits for it.
    ASSERT_TRUE(testing::eventually([&] { return scripts->sources().size() == 5; }));
    store->deleteNote(later.id);
    ASSERT_TRUE(finish(*model));
    EXPECT_TRUE(store->deletedAppleNoteIDs().empty());
    EXPECT_EQ(store->deletedNotes(), std::vector<std::string>{"deleted during the pass"});
    EXPECT_EQ(model->syncStatus(), "Synced: +0 exported, +0 imported, -1 deleted.");
}

TEST_F(NotesTabModel, AutomaticSyncOnAppearingAndOnChanges) {
    // Off: appearing and edits start nothing.
    auto quiet = make();
    quiet->appear();
    store->addNote("while off");
    loop.runUntilIdle();
    EXPECT_FALSE(quiet->isSyncing());
    EXPECT_TRUE(scripts->sources().empty());
    quiet.reset();

    autoSync = true;
    scripts->answer(folderNotes({}));
    scripts->answer(pushResults({store->entries()[0].id}));
    auto model = make();
    model->appear();
    EXPECT_TRUE(model->isSyncing()) << "appearing starts a pass";
    // The pass pushed the note, so the store changed as it ended: one more pass (a fetch), which
    // changes nothing and starts none.
    ASSERT_TRUE(finish(*model));
    loop.runUntilIdle();
    const std::size_t afterAppearing = scripts->sources().size();
    EXPECT_EQ(afterAppearing, 3u);
    EXPECT_FALSE(model->isSyncing());

    // An edit starts a pass once saved, 0.6 s after typing stops.
    loop.runUntilIdle();
    type(*model, typed("while on"));
    EXPECT_FALSE(model->isSyncing());
    loop.advance(NotchNotesModel::kAutosaveDelay);
    EXPECT_TRUE(model->isSyncing());
    // Changes seen while it runs start nothing more.
    store->addNote("during the pass");
    ASSERT_TRUE(finish(*model));
    loop.runUntilIdle();
    EXPECT_FALSE(model->isSyncing()) << "the change seen while it ran was dropped, not queued";
    EXPECT_GT(scripts->sources().size(), afterAppearing);
    EXPECT_EQ(scripts->overlaps(), 0);
}

TEST_F(NotesTabModel, APassThatOutlivesTheModelStillRecordsItsPush) {
    const NoteEntry pending = note("to push");
    open({pending});
    scripts->runTime = 30ms;
    scripts->answer(folderNotes({}));
    scripts->answer(pushResults({pending.id}));
    auto model = make();
    model->startAppleNotesSync();
    model.reset();
    ASSERT_TRUE(loop.runUntil([&] { return store->entries()[0].appleNoteID.has_value(); }, 5s));
    EXPECT_EQ(store->entries()[0].appleNoteID, "x-note://1");
}

}  // namespace
}  // namespace corvanta
