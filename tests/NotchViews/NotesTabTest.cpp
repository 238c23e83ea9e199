#include <gtest/gtest.h>

#include <QAccessible>

#include <QClipboard>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTextFrame>
#include <QTextTable>
#include <QTest>
#include <QTextCursor>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Base64.h"
#include "Foundation/ImageKit.h"
#include "Localization/UIText.h"
#include "Notch/NotchAssistantModel.h"
#include "Notch/NotchNotesModel.h"
#include "Notch/NotchTheme.h"
#include "Notch/Views/NotchIslandView.h"
#include "Notch/Views/NotchNotesTab.h"
#include "Notch/NoteHtmlBounds.h"
#include "Notch/Views/NotchRichTextEditor.h"
#include "Notes/NotesManager.h"
#include "Notes/NotesTestSupport.h"
#include "NotchViewFixture.h"
#include "Platform/Fake/FakeNotesScripting.h"
#include "Platform/Linux/UnavailableNotesScripting.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::NotchViewFixture;
using testing::note;
using testing::saveScreenshot;

// ---- The editor -------------------------------------------------------------------------------

class RichTextEditorTest : public NotchViewFixture {
protected:
    RichTextEditorTest() {
        editor.resize(320, 200);
        editor.writeFocused = [this](bool focused) { focusReports.push_back(focused); };
        editor.onTextChange = [this] { ++changes; };
        editor.show();
    }

    static void copy(const QImage& image) {
        auto* mime = new QMimeData;
        mime->setImageData(image);
        QApplication::clipboard()->setMimeData(mime);
    }

    NotchRichTextEditor editor;
    std::vector<bool> focusReports;
    int changes = 0;
};

TEST_F(RichTextEditorTest, ABoundValueIsNotEchoedAndATypedCharacterIsReportedOnce) {
    editor.apply(plainNoteDocument("loaded text"), false, true);
    EXPECT_EQ(editor.toPlainText(), "loaded text");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(editor.text(), plainNoteDocument("loaded text"));

    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(6);
    editor.setTextCursor(cursor);
    QTest::keyClick(&editor, Qt::Key_X);
    EXPECT_EQ(changes, 1);
    const NoteDocument typed = editor.text();
    EXPECT_EQ(typed.plainText, "loadedx text");
    EXPECT_TRUE(editor.document()->isUndoAvailable());

    // The value read coming back, as the bound value, changes nothing: caret and undo stay.
    editor.apply(typed, false, true);
    EXPECT_EQ(editor.textCursor().position(), 7);
    EXPECT_TRUE(editor.document()->isUndoAvailable());
    EXPECT_EQ(changes, 1);

    // A different value replaces the content once, silently.
    editor.apply(plainNoteDocument("another note"), false, true);
    EXPECT_EQ(editor.toPlainText(), "another note");
    EXPECT_FALSE(editor.document()->isUndoAvailable()) << "another note's undo history starts afresh";
    EXPECT_EQ(changes, 1);
}

TEST_F(RichTextEditorTest, ReadOnlyTextIsSelectableButNeverWrittenNorFocused) {
    QWidget other(&editor);  // something else holds the focus first
    editor.apply(plainNoteDocument("imported"), /*isFocused=*/true, /*isEditable=*/false);
    EXPECT_TRUE(editor.isReadOnly());
    EXPECT_FALSE(editor.document()->isUndoRedoEnabled());
    EXPECT_NE(editor.window()->focusWidget(), &editor) << "a focus request is ignored while read-only";
    EXPECT_TRUE(editor.textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::keyClick(&editor, Qt::Key_Y);
    EXPECT_EQ(editor.toPlainText(), "imported");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(editor.text(), plainNoteDocument("imported"));
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&editor, &in);
    EXPECT_TRUE(focusReports.empty()) << "a read-only editor never begins editing";

    // Editable again: undo is back, a focus request is taken, and focus changes are mirrored.
    editor.apply(plainNoteDocument("imported"), true, true);
    EXPECT_FALSE(editor.isReadOnly());
    EXPECT_TRUE(editor.document()->isUndoRedoEnabled());
    EXPECT_EQ(editor.window()->focusWidget(), &editor);
    QApplication::sendEvent(&editor, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&editor, &out);
    EXPECT_EQ(focusReports, (std::vector<bool>{true, false}));
}

TEST_F(RichTextEditorTest, OnlyAnEditableEditorDrawsACaret) {
    // An empty document in black on a clear ground: the dark pixels of the focused editor are its caret.
    const auto caretPixels = [](QWidget& widget) {
        const QImage shot = widget.grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb pixel = shot.pixel(x, y);
                dark += qAlpha(pixel) > 128 && qGray(pixel) < 60 ? 1 : 0;
            }
        }
        return dark;
    };
    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editable" : "read-only");
        NotchRichTextEditor shown;
        shown.resize(200, 100);
        shown.setTextColor(Qt::black);
        shown.apply(plainNoteDocument(""), false, editable);
        shown.show();
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(&shown, &in);
        if (editable) {
            EXPECT_GT(caretPixels(shown), 0);
        } else {
            EXPECT_EQ(caretPixels(shown), 0);
        }
    }
}

TEST_F(RichTextEditorTest, APastedPictureJoinsTheDocumentBounded) {
    editor.apply(plainNoteDocument(""), false, true);
    QImage wide(4096, 1024, QImage::Format_ARGB32);
    wide.fill(QColor(30, 160, 90));
    copy(wide);
    editor.paste();
    EXPECT_EQ(changes, 1);
    const NoteDocument document = editor.text();
    ASSERT_EQ(document.images.size(), 1u);
    EXPECT_EQ(document.images.begin()->second.image.size(), QSize(2048, 512));
    EXPECT_TRUE(document.hasAttachment());
    EXPECT_FALSE(document.isBlank());
    // It is drawn, fitted to the editor's width.
    const QImage shot = editor.grab().toImage();
    EXPECT_EQ(shot.pixelColor(40, 20), QColor(30, 160, 90));
    EXPECT_NE(shot.pixelColor(40, 200 - 12), QColor(30, 160, 90)) << "a quarter as high as it is wide";

    // Nothing is taken while read-only.
    editor.apply(plainNoteDocument(""), false, false);
    copy(wide);
    editor.paste();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(editor.toPlainText(), "");
}

TEST_F(RichTextEditorTest, PastedMarkupIsBoundedAndKeepsItsText) {
    // A page of tables nested 20 deep: the editor lays out four levels and keeps every word.
    editor.apply(plainNoteDocument(""), false, true);
    QString html;
    for (int i = 0; i < 20; ++i) html += QStringLiteral("<table><tr><td colspan=100000>w%1").arg(i);
    auto* mime = new QMimeData;
    mime->setHtml(html);
    QApplication::clipboard()->setMimeData(mime);
    editor.paste();
    int depth = 0;
    for (QTextFrame* frame = editor.document()->rootFrame(); !frame->childFrames().isEmpty(); frame = frame->childFrames().first()) {
        const auto* table = qobject_cast<QTextTable*>(frame->childFrames().first());
        ASSERT_NE(table, nullptr);
        EXPECT_LE(table->columns(), kMaxNoteCellSpan);
        ++depth;
    }
    EXPECT_EQ(depth, kMaxNoteTableDepth);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(editor.toPlainText().contains(QStringLiteral("w%1").arg(i))) << i;
}

TEST_F(RichTextEditorTest, PastedMarkdownIsBoundedAndKeepsItsText) {
    // Markdown offered first is read as Markdown: its marks show, and quotes nested 50,000 deep
    // are laid out within the bound with their words.
    editor.apply(plainNoteDocument(""), false, true);
    auto* mime = new QMimeData;
    mime->setData("text/markdown", ("**bold** words\n\n" + QString("> ").repeated(50000) + "deep").toUtf8());
    mime->setText("plain");
    QApplication::clipboard()->setMimeData(mime);
    editor.paste();
    const QTextCursor bold = editor.document()->find("bold");
    ASSERT_FALSE(bold.isNull());
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    const QTextCursor deep = editor.document()->find("deep");
    ASSERT_FALSE(deep.isNull());
    QTextDocument oneQuote;
    oneQuote.setHtml("<blockquote>x</blockquote>");
    EXPECT_EQ(deep.block().blockFormat().leftMargin(), kMaxNoteMarkdownNesting * oneQuote.begin().blockFormat().leftMargin());
    EXPECT_FALSE(editor.toPlainText().contains("plain"));
}

TEST_F(RichTextEditorTest, PastedMarkdownOfAMegabyteOfNestedListsAndQuotesKeepsEveryWord) {
    // Every line opens quotes and lists eight times over: past the note's element budget the rest
    // is pasted as lines of text, and every word is there to read back.
    editor.apply(plainNoteDocument(""), false, true);
    QStringList words;
    QString markdown;
    while (markdown.size() < 1024 * 1024) {
        words << QStringLiteral("w%1").arg(words.size());
        markdown += QStringLiteral("> - 1. ").repeated(8) + words.back() + u'\n';
    }
    auto* mime = new QMimeData;
    mime->setData("text/markdown", markdown.toUtf8());
    QApplication::clipboard()->setMimeData(mime);
    editor.paste();
    const QStringList read = editor.toPlainText().simplified().split(u' ', Qt::SkipEmptyParts);
    EXPECT_EQ(read, words);
}

TEST_F(RichTextEditorTest, APictureCopiedFromOneNoteIsEmbeddedInTheNoteItIsPastedInto) {
    // The source note's picture and the target's own one have the same name in their documents.
    editor.apply(plainNoteDocument(""), false, true);
    copy(testing::solidImage(40, 30, QColor(30, 160, 90)));
    editor.paste();
    editor.insertPlainText("after");
    editor.selectAll();
    editor.copy();

    NotchRichTextEditor target;
    target.resize(320, 200);
    int targetChanges = 0;
    target.onTextChange = [&] { ++targetChanges; };
    const QImage blue = testing::solidImage(20, 20, Qt::blue);
    const QString sharedName = editor.text().images.begin()->first;
    NoteDocument own;
    own.html = QStringLiteral("<p><img src=\"%1\"></p>").arg(sharedName);
    own.plainText = QString(QChar(0xFFFC));
    own.images[sharedName] = NoteImage{blue, std::make_shared<const std::string>(*encodePng(blue))};
    target.apply(own, false, true);
    ASSERT_EQ(target.noteDocument()->noteDocument().images.size(), 1u);
    target.moveCursor(QTextCursor::End);
    target.paste();

    ASSERT_GT(targetChanges, 0);
    const std::optional<NoteDocument> stored = noteDocumentFromRichData(*noteRichData(target.text()));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->plainText.endsWith("after"));
    std::vector<QColor> colours;
    for (const auto& [name, image] : stored->images) colours.push_back(image.image.pixelColor(0, 0));
    EXPECT_EQ(colours.size(), 2u);
    EXPECT_EQ(std::ranges::count(colours, QColor(Qt::blue)), 1) << "the target's own picture stays itself";
    EXPECT_EQ(std::ranges::count(colours, QColor(30, 160, 90)), 1) << "the pasted picture is embedded";

    // Pasted within the same note, the picture is not embedded a second time.
    editor.moveCursor(QTextCursor::End);
    editor.paste();
    EXPECT_EQ(editor.text().images.size(), 1u);
}

TEST_F(RichTextEditorTest, CarriedPicturesAreBoundedAndNeverReadFromAFile) {
    const std::filesystem::path file = folder.path() / "secret.png";
    ASSERT_TRUE(testing::solidImage(24, 24, Qt::red).save(QString::fromStdString(file.string())));
    QImage wide(4096, 1024, QImage::Format_ARGB32);
    wide.fill(QColor(30, 160, 90));
    const std::string png = *encodePng(wide);
    // Markup from elsewhere: a carried picture far too large, one that does not decode, and a file.
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<p><img src=\"wide.png\"><img src=\"broken.png\"><img src=\"%1\"></p>")
                      .arg(QString::fromStdString(file.string())));
    mime->setData(NotchRichTextEditor::kImagesMimeType,
                  QByteArray::fromStdString("{\"wide.png\":\"" + base64Encode(png) + "\",\"broken.png\":\"" +
                                            base64Encode("not a picture") + "\"}"));
    QApplication::clipboard()->setMimeData(mime);
    editor.apply(plainNoteDocument(""), false, true);
    editor.paste();
    ASSERT_GT(changes, 0);
    ASSERT_EQ(editor.text().images.size(), 1u);
    EXPECT_EQ(editor.text().images.begin()->second.image.size(), QSize(2048, 512));
    const QImage shot = editor.grab().toImage();
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) ASSERT_NE(shot.pixelColor(x, y), QColor(Qt::red)) << x << "," << y;
    }
}

TEST_F(RichTextEditorTest, MarkupNamingAFileOrAnAddressLoadsNothing) {
    const QImage red = testing::solidImage(24, 24, Qt::red);
    const std::filesystem::path file = folder.path() / "secret.png";
    ASSERT_TRUE(red.save(QString::fromStdString(file.string())));
    const QString path = QString::fromStdString(file.string());
    NoteDocument hostile;
    hostile.html = QStringLiteral("<p><img src=\"%1\"><img src=\"%2\"><img src=\"secret.png\">"
                                  "<img src=\"qrc:/pets/idle.png\"><img src=\"http://127.0.0.1:9/x.png\"></p>")
                       .arg(QUrl::fromLocalFile(path).toString(), path);
    hostile.plainText = QString(5, QChar(0xFFFC));
    editor.document()->setBaseUrl(QUrl::fromLocalFile(QString::fromStdString(folder.path().string()) + "/"));
    editor.apply(hostile, false, true);
    for (const QString& name : {QUrl::fromLocalFile(path).toString(), path, QStringLiteral("secret.png"),
                                QStringLiteral("qrc:/pets/idle.png"), QStringLiteral("http://127.0.0.1:9/x.png")}) {
        EXPECT_FALSE(editor.document()->resource(QTextDocument::ImageResource, QUrl(name)).isValid())
            << name.toStdString();
    }
    // Nothing red is drawn.
    const QImage shot = editor.grab().toImage();
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) ASSERT_NE(shot.pixelColor(x, y), QColor(Qt::red)) << x << "," << y;
    }
    // Stored, such a document embeds no picture either.
    const std::optional<NoteDocument> read = noteDocumentFromRichData(*noteRichData(editor.noteDocument()->noteDocument()));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->images.empty());
}

// ---- The tab ----------------------------------------------------------------------------------

class NotesTabTest : public NotchViewFixture {
protected:
    NotesTabTest() {
        uitext::setCurrentLanguage(AppLanguage::en);
        NotchTheme::setCurrentStyle(DashboardThemeStyle::mist);
    }
    ~NotesTabTest() override { NotchTheme::setCurrentStyle(DashboardThemeStyle::mist); }

    void open(const std::vector<NoteEntry>& entries = {}, const std::vector<NoteEntry>& imported = {}) {
        const std::filesystem::path notes = folder.path() / "notes";
        std::filesystem::create_directories(notes);
        if (!entries.empty()) folder.write("notes/notes.json", testing::encodeNotes(entries));
        if (!imported.empty()) folder.write("notes/apple-notes.json", testing::encodeNotes(imported));
        store = std::make_shared<NotesManager>(notes, 200, 500, loop);
        ASSERT_TRUE(loop.runUntil([&] { return store->hasLoadedNotes() && store->hasLoadedImportedNotes(); }, 5s));
    }

    NotchNotesServices services() {
        if (!store) open();
        return NotchNotesServices{store, &loop, scripts, [this] { return autoSync; }};
    }

    std::unique_ptr<NotchNotesTab> makeTab(bool english = true) {
        auto tab = std::make_unique<NotchNotesTab>(services(), english);
        tab->resize(620, 340);
        tab->show();
        loop.runUntilIdle();
        return tab;
    }

    bool finish(NotchNotesTab& tab) { return settle([&] { return !tab.model().isSyncing(); }); }

    std::shared_ptr<NotesManager> store;
    std::shared_ptr<NotesScripting> scripts = std::make_shared<FakeNotesScripting>();
    bool autoSync = false;
};

TEST_F(NotesTabTest, TypingIntoTheEmptyTabMakesOneNote) {
    auto tab = makeTab();
    EXPECT_FALSE(tab->sidebar()->isVisible());
    EXPECT_EQ(tab->headerTitle()->text(), "Notes");
    EXPECT_TRUE(tab->placeholderLabel()->isVisible());
    EXPECT_EQ(tab->placeholderLabel()->text(), "Type your note...");
    EXPECT_TRUE(tab->editor()->isEditable());

    QTest::keyClicks(tab->editor(), "Groceries");
    EXPECT_FALSE(tab->placeholderLabel()->isVisible());
    loop.advance(NotchNotesModel::kAutosaveDelay - 1ms);
    EXPECT_TRUE(store->entries().empty());
    loop.advance(1ms);
    ASSERT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(store->entries()[0].content, "Groceries");
    EXPECT_EQ(tab->headerTitle()->text(), "Groceries");
    EXPECT_EQ(tab->editor()->toPlainText(), "Groceries");
    EXPECT_EQ(tab->editor()->textCursor().position(), 9) << "the caret stays where typing stopped";
    QTest::keyClicks(tab->editor(), " list");
    loop.advance(NotchNotesModel::kAutosaveDelay);
    ASSERT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(store->entries()[0].content, "Groceries list");

    // Only spaces in a fresh tab make nothing.
    store->deleteNote(store->entries()[0].id);
    auto fresh = makeTab();
    QTest::keyClicks(fresh->editor(), "   ");
    loop.advance(NotchNotesModel::kAutosaveDelay * 2);
    EXPECT_TRUE(store->entries().empty());
    EXPECT_TRUE(fresh->placeholderLabel()->isVisible()) << "blank text keeps the placeholder";
}

TEST_F(NotesTabTest, APictureFileDroppedIntoTheEditorJoinsTheNote) {
    QImage wide(4096, 1024, QImage::Format_RGB32);
    wide.fill(QColor(30, 160, 90));
    const std::filesystem::path picture = folder.path() / "wide.png";
    ASSERT_TRUE(wide.save(QString::fromStdString(picture.string())));
    folder.write("broken.png", "not a picture");
    folder.write("list.txt", "milk");
    const auto paste = [&](NotchNotesTab& tab, const std::string& name) {
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(QString::fromStdString((folder.path() / name).string()))});
        QApplication::clipboard()->setMimeData(mime);
        tab.editor()->paste();
    };

    // The picture is read off the GUI thread, then joins where it was dropped, bounded.
    auto tab = makeTab();
    // Counts the reads that came back, so the cases that add nothing wait for their read only.
    int readsDone = 0;
    tab->editor()->readImageFiles = [&readsDone, read = tab->editor()->readImageFiles](
                                        std::vector<std::filesystem::path> paths, NotchRichTextEditor::ImagesRead done) {
        read(std::move(paths), [&readsDone, done](std::vector<QImage> images) {
            done(std::move(images));
            ++readsDone;
        });
    };
    QTest::keyClicks(tab->editor(), "Before");
    paste(*tab, "wide.png");
    ASSERT_TRUE(settle([&] { return !tab->model().editorText().images.empty(); }));
    const NoteDocument& shown = tab->model().editorText();
    ASSERT_EQ(shown.images.size(), 1u);
    EXPECT_EQ(shown.images.begin()->second.image.size(), QSize(2048, 512));
    EXPECT_EQ(shown.plainText, QStringLiteral("Before") + QChar(0xFFFC));
    saveScreenshot(*tab, "notch_notes_dropped_picture");
    loop.advance(NotchNotesModel::kAutosaveDelay);
    ASSERT_EQ(store->entries().size(), 1u);
    const NoteDocument stored = noteDocumentFor(store->entries()[0]);
    ASSERT_EQ(stored.images.size(), 1u);
    EXPECT_EQ(stored.images.begin()->second.image.pixelColor(0, 0), QColor(30, 160, 90));

    // A file that is no picture joins as nothing; any other file stays a text paste.
    const QString before = tab->editor()->toPlainText();
    paste(*tab, "broken.png");
    ASSERT_TRUE(settle([&] { return readsDone == 2; }));
    EXPECT_EQ(tab->editor()->toPlainText(), before);
    paste(*tab, "list.txt");
    EXPECT_TRUE(tab->editor()->toPlainText().contains("list.txt")) << tab->editor()->toPlainText().toStdString();
    EXPECT_EQ(tab->model().editorText().images.size(), 1u);

    // A picture still being read when another note is loaded stays out of that note.
    paste(*tab, "wide.png");
    tab->model().createNote();
    ASSERT_TRUE(settle([&] { return readsDone == 3; }));
    EXPECT_TRUE(tab->model().editorText().images.empty());
}

TEST_F(NotesTabTest, DestroyingTheTabWithinTheDelayStillSaves) {
    auto tab = makeTab();
    QTest::keyClicks(tab->editor(), "Call the plumber");
    loop.advance(100ms);
    tab.reset();
    ASSERT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(store->entries()[0].content, "Call the plumber");
    loop.advance(NotchNotesModel::kAutosaveDelay);
    EXPECT_EQ(store->entries().size(), 1u);
}

// What is typed is read from the editor when it is needed: an edit made just before another note
// or the other group is shown is saved with all of it, and the placeholder follows the text as it
// is typed and erased.
TEST_F(NotesTabTest, AnEditJustBeforeASwitchIsSavedAndThePlaceholderFollowsTheText) {
    open({note("Groceries"), note("Trip to Lisbon")});
    auto tab = makeTab();
    ASSERT_EQ(tab->editor()->toPlainText(), "Groceries");
    EXPECT_FALSE(tab->placeholderLabel()->isVisible());
    tab->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(tab->editor(), " and milk");
    tab->model().selectNote(store->entries()[1], false);
    loop.runUntilIdle();
    EXPECT_EQ(testing::contentsOf(store->entries()), (std::vector<std::string>{"Groceries and milk", "Trip to Lisbon"}));
    ASSERT_EQ(tab->editor()->toPlainText(), "Trip to Lisbon");

    tab->editor()->selectAll();
    QTest::keyClick(tab->editor(), Qt::Key_Delete);
    EXPECT_TRUE(tab->placeholderLabel()->isVisible()) << "an emptied note shows the placeholder at once";
    QTest::keyClicks(tab->editor(), "Porto");
    EXPECT_FALSE(tab->placeholderLabel()->isVisible());
    tab->model().selectGroup(NotesSidebarGroup::apple);
    ASSERT_TRUE(finish(*tab));
    loop.advance(NotchNotesModel::kAutosaveDelay);
    EXPECT_EQ(testing::contentsOf(store->entries()), (std::vector<std::string>{"Porto", "Groceries and milk"}));
}

TEST_F(NotesTabTest, SidebarRowsMenuAndGroups) {
    std::vector<NoteEntry> notes;
    for (int i = 0; i < 25; ++i) notes.push_back(note("Note " + std::to_string(i) + "\nline two of " + std::to_string(i)));
    open(notes, {note("Imported plan\nfrom the other folder")});
    auto tab = makeTab();
    tab->sidebarButton()->click();
    EXPECT_TRUE(tab->model().showSidebar());
    ASSERT_TRUE(settle([&] { return tab->sidebar()->width() == NotchNotesTab::kSidebarWidth; }));
    EXPECT_TRUE(tab->sidebar()->isVisible());
    EXPECT_EQ(tab->countLabel()->text(), "25 notes");
    EXPECT_EQ(tab->groupTitle()->text(), "Quick Notes");
    ASSERT_EQ(tab->rows().size(), 20u);
    EXPECT_EQ(tab->rows()[0]->title(), "Note 0");
    EXPECT_EQ(tab->rows()[0]->preview(), "line two of 0");
    EXPECT_TRUE(tab->rows()[0]->isSelected());
    EXPECT_FALSE(tab->rows()[1]->isSelected());
    EXPECT_EQ(tab->appleNotesLabel()->text(), "Apple Notes: 1");
    EXPECT_TRUE(tab->appleNotesLabel()->isVisible());

    // Pressing a row selects it; its menu deletes it, and the newest note is selected.
    tab->rows()[3]->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->model().headerTitle(), "Note 3");
    EXPECT_TRUE(tab->rows()[3]->isSelected());
    std::unique_ptr<QMenu> menu(tab->rows()[3]->makeMenu(nullptr));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Delete");
    menu->actions()[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->countLabel()->text(), "24 notes");
    EXPECT_EQ(tab->model().headerTitle(), "Note 0");
    // The rebuilt rows are laid out once the posted layout requests have run.
    ASSERT_TRUE(settle([&] { return tab->rows()[0]->isVisible() && tab->rows()[0]->height() > 0; }));
    saveScreenshot(*tab, "notch_notes_tab_rows");

    // The imported group: read-only, rows without a menu, the import started by the switch.
    auto* fake = static_cast<FakeNotesScripting*>(scripts.get());
    fake->answer(AppleScriptFailure{"offline", std::nullopt});
    // Picked through the group picker as assistive tools do: a button named by the other group.
    QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(tab->groupPicker());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->role(), QAccessible::Button);
    EXPECT_EQ(picker->text(QAccessible::Name), "Apple Notes");
    ASSERT_NE(picker->actionInterface(), nullptr);
    picker->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(finish(*tab));
    EXPECT_EQ(tab->groupTitle()->text(), "Apple Notes");
    ASSERT_EQ(tab->rows().size(), 1u);
    EXPECT_EQ(tab->rows()[0]->makeMenu(nullptr), nullptr);
    EXPECT_FALSE(tab->editor()->isEditable());
    EXPECT_EQ(tab->editor()->toPlainText(), "Imported plan\nfrom the other folder");
    EXPECT_EQ(tab->statusLabel()->text(), "offline");
}

TEST_F(NotesTabTest, ControlsWhileAPassRunsAndTheLinuxMessageInRed) {
    auto slow = std::make_shared<FakeNotesScripting>();
    slow->runTime = 150ms;
    scripts = slow;
    auto tab = makeTab();
    tab->model().toggleSidebar();
    EXPECT_FALSE(tab->spinner()->isTimerActive());
    tab->syncButton()->click();
    tab->syncButton()->click();
    EXPECT_TRUE(tab->model().isSyncing());
    EXPECT_FALSE(tab->syncButton()->isEnabled());
    EXPECT_FALSE(tab->importButton()->isEnabled());
    EXPECT_TRUE(tab->spinner()->isVisible());
    EXPECT_TRUE(tab->spinner()->isTimerActive());
    EXPECT_EQ(tab->statusLabel()->text(), "Syncing...");
    // Hidden, the spinner stops turning.
    tab->hide();
    EXPECT_FALSE(tab->spinner()->isTimerActive());
    tab->show();
    EXPECT_TRUE(tab->spinner()->isTimerActive());
    ASSERT_TRUE(finish(*tab));
    EXPECT_EQ(slow->sources().size(), 1u);
    EXPECT_FALSE(tab->spinner()->isTimerActive());
    EXPECT_TRUE(tab->syncButton()->isEnabled());
    EXPECT_EQ(tab->statusLabel()->text(), "Already synced.");
    EXPECT_EQ(tab->statusLabel()->palette().color(QPalette::WindowText), NotchTheme::currentPalette().textSecondary);

    // Linux has no notes application: every pass ends with the backend's message, in red.
    scripts = std::make_shared<UnavailableNotesScripting>();
    for (const bool sync : {true, false}) {
        auto onLinux = makeTab();
        onLinux->model().toggleSidebar();
        if (sync) {
            onLinux->syncButton()->click();
        } else {
            onLinux->importButton()->click();
        }
        ASSERT_TRUE(finish(*onLinux));
        EXPECT_EQ(onLinux->statusLabel()->text(), UnavailableNotesScripting::message);
        EXPECT_TRUE(onLinux->model().syncIsError());
        EXPECT_EQ(onLinux->statusLabel()->palette().color(QPalette::WindowText), QColor(255, 59, 48));
    }
}

TEST_F(NotesTabTest, TheTabsTextsInEnglishAndChinese) {
    struct Case {
        bool english;
        const char* sidebarTip;
        const char* newNoteTip;
        const char* sync;
        const char* import;
        const char* importTip;
        const char* appleLine;
        const char* appleTip;
        const char* header;
        const char* placeholder;
        const char* count;
        const char* deleteTitle;
        const char* emptyApple;
        const char* applePlaceholder;
    };
    const Case cases[] = {
        {true, "Toggle sidebar", "New note", "Sync", "Import", "Import Apple Notes", "Apple Notes: 1",
         "Used in AI context", "Notes", "Type your note...", "1 notes", "Delete", "No Apple Notes.",
         "Select an Apple Note..."},
        {false, "切换侧栏", "新建笔记", "同步", "导入", "导入 Apple Notes", "Apple Notes：1 条", "用于 AI 上下文", "笔记",
         "输入笔记内容...", "1 条", "删除", "暂无 Apple Notes。", "选择一条 Apple Notes..."},
    };
    open({note("Groceries")}, {note("Imported")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english ? "English" : "Chinese");
        auto tab = makeTab(c.english);
        tab->model().toggleSidebar();
        EXPECT_EQ(tab->sidebarButton()->toolTip(), QString::fromUtf8(c.sidebarTip));
        EXPECT_EQ(tab->newNoteButton()->toolTip(), QString::fromUtf8(c.newNoteTip));
        EXPECT_EQ(tab->syncButton()->text(), QString::fromUtf8(c.sync));
        EXPECT_TRUE(tab->syncButton()->toolTip().isEmpty());
        EXPECT_EQ(tab->importButton()->text(), QString::fromUtf8(c.import));
        EXPECT_EQ(tab->importButton()->toolTip(), QString::fromUtf8(c.importTip));
        EXPECT_EQ(tab->appleNotesLabel()->text(), QString::fromUtf8(c.appleLine));
        EXPECT_EQ(tab->appleNotesLabel()->toolTip(), QString::fromUtf8(c.appleTip));
        EXPECT_EQ(tab->countLabel()->text(), QString::fromUtf8(c.count));
        ASSERT_EQ(tab->rows().size(), 1u);
        std::unique_ptr<QMenu> menu(tab->rows()[0]->makeMenu(nullptr));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8(c.deleteTitle));

        // With the note gone: the header's own title and the placeholder.
        store->deleteNote(store->entries()[0].id);
        ASSERT_TRUE(settle([&] { return tab->sidebar()->width() == NotchNotesTab::kSidebarWidth; }));
        EXPECT_EQ(tab->headerTitle()->text(), QString::fromUtf8(c.header));
        EXPECT_EQ(tab->placeholderLabel()->text(), QString::fromUtf8(c.placeholder));
        saveScreenshot(*tab, std::string("notch_notes_texts_") + (c.english ? "en" : "zh"));

        // The imported group with nothing imported.
        auto* fake = static_cast<FakeNotesScripting*>(scripts.get());
        fake->answer(ScriptValue::list({}));
        tab->model().selectGroup(NotesSidebarGroup::apple);
        ASSERT_TRUE(finish(*tab));
        EXPECT_EQ(tab->emptyListLabel()->text(), QString::fromUtf8(c.emptyApple));
        EXPECT_TRUE(tab->emptyListLabel()->isVisible());
        EXPECT_EQ(tab->placeholderLabel()->text(), QString::fromUtf8(c.applePlaceholder));
        EXPECT_FALSE(tab->appleNotesLabel()->isVisible()) << "nothing imported hides the line";
        tab.reset();
        store.reset();
        std::filesystem::remove_all(folder.path() / "notes");
        open({note("Groceries")}, {note("Imported")});
    }
}

// ---- Screenshots in the island ------------------------------------------------------------------

class NotesTabScreens : public NotesTabTest {
protected:
    // The island expanded on the notes tab, in a look.
    std::unique_ptr<NotchIslandView> island(const char* style) {
        change([&](AppSettings& s) {
            s.dashboardThemeStyle = style;
            s.notchNotesEnabled = true;
        });
        auto view = std::make_unique<NotchIslandView>(islandModel, assistant, context(), NotchShellActions{});
        view->setTabContent(NotchTab::notes, [this](QWidget* parent) -> QWidget* {
            auto* tab = new NotchNotesTab(services(), true, parent);
            current = tab;
            return tab;
        });
        islandModel.expandedSize.set(QSizeF(660, 400));
        islandModel.mode.set(NotchIslandMode::expandedPinned);
        view->resize(660, 400);
        view->show();
        view->selectTab(NotchTab::notes);
        loop.runUntilIdle();
        QCoreApplication::processEvents();
        return view;
    }
    void shoot(NotchIslandView& view, const std::string& name) {
        settle([&] { return current == nullptr || !current->model().showSidebar() ||
                            current->sidebar()->width() == NotchNotesTab::kSidebarWidth; });
        QCoreApplication::processEvents();
        saveScreenshot(view, name);
    }

    NotchIslandModel islandModel;
    NotchAssistantModel assistant{folder.path() / "assistant", loop};
    QPointer<NotchNotesTab> current;
};

TEST_F(NotesTabScreens, MainStatesInLightAndDark) {
    open({note("Groceries\nmilk, eggs, bread"), note("Trip to Lisbon\nbook the train"), note("Ideas")},
         {note("Quarterly plan\nreview the budget"), note("Reading list\nThe Name of the Rose")});
    for (const char* style : {"mist", "graphite"}) {
        SCOPED_TRACE(style);
        const std::string suffix = std::string("_") + style;
        {
            // Empty: a separate store with no notes.
            std::shared_ptr<NotesManager> full = store;
            store.reset();
            const std::filesystem::path empty = folder.path() / ("empty" + suffix);
            std::filesystem::create_directories(empty);
            store = std::make_shared<NotesManager>(empty, 200, 500, loop);
            ASSERT_TRUE(loop.runUntil([&] { return store->hasLoadedNotes() && store->hasLoadedImportedNotes(); }, 5s));
            auto view = island(style);
            ASSERT_NE(current, nullptr);
            current->model().toggleSidebar();
            shoot(*view, "notch_notes_empty" + suffix);
            EXPECT_TRUE(current->emptyListLabel()->isVisible());
            EXPECT_EQ(current->emptyListLabel()->text(), "No notes yet.");
            view.reset();
            store = full;
        }
        auto view = island(style);
        ASSERT_NE(current, nullptr);
        NotchNotesTab& tab = *current;
        tab.model().toggleSidebar();
        shoot(*view, "notch_notes_quick" + suffix);
        EXPECT_EQ(tab.model().headerTitle(), "Groceries");
        EXPECT_TRUE(tab.editorFrame()->isVisible());

        // Syncing: buttons disabled, the spinner turning.
        auto slow = std::make_shared<FakeNotesScripting>();
        slow->runTime = 300ms;
        scripts = slow;
        view.reset();
        view = island(style);
        current->model().toggleSidebar();
        current->model().startAppleNotesSync();
        shoot(*view, "notch_notes_syncing" + suffix);
        ASSERT_TRUE(finish(*current));

        // The imported group, then the Linux message in red.
        scripts = std::make_shared<UnavailableNotesScripting>();
        view.reset();
        view = island(style);
        current->model().toggleSidebar();
        current->model().selectGroup(NotesSidebarGroup::apple);
        ASSERT_TRUE(finish(*current));
        shoot(*view, "notch_notes_imported" + suffix);
        EXPECT_EQ(current->editor()->toPlainText(), "Quarterly plan\nreview the budget");
        current->model().selectGroup(NotesSidebarGroup::quick);
        current->model().startAppleNotesSync();
        ASSERT_TRUE(finish(*current));
        shoot(*view, "notch_notes_linux_message" + suffix);
        EXPECT_EQ(current->statusLabel()->text(), UnavailableNotesScripting::message);
        view.reset();
        scripts = std::make_shared<FakeNotesScripting>();
    }
}

// A change of look or language is applied to the tab in place: its labels take the new colours and
// texts, and the edit typed just before it (saved after its delay), the selection, the sidebar and a
// running pass carry on.
TEST_F(NotesTabScreens, AChangeOfLookOrLanguageKeepsTheTabAndTheEditInProgress) {
    open({note("Groceries\nmilk, eggs"), note("Trip to Lisbon\nbook the train")});
    auto slow = std::make_shared<FakeNotesScripting>();
    slow->runTime = 300ms;
    scripts = slow;
    auto view = island("mist");
    ASSERT_NE(current, nullptr);
    QPointer<NotchNotesTab> tab = current;
    tab->model().toggleSidebar();
    ASSERT_EQ(tab->rows().size(), 2u);
    tab->rows()[1]->click();
    loop.runUntilIdle();
    const std::optional<std::string> selected = tab->model().selectedNoteID();
    ASSERT_TRUE(selected);
    ASSERT_EQ(tab->headerTitle()->text(), "Trip to Lisbon");
    const NotchTheme::Palette light = NotchTheme::palette(DashboardThemeStyle::mist);
    const NotchTheme::Palette dark = NotchTheme::palette(DashboardThemeStyle::noir);
    const auto colour = [](QLabel* label) { return label->palette().color(QPalette::WindowText); };
    EXPECT_EQ(colour(tab->headerTitle()), light.textPrimary);

    tab->editor()->setFocus();
    QTextCursor end = tab->editor()->textCursor();
    end.movePosition(QTextCursor::End);
    tab->editor()->setTextCursor(end);
    QTest::keyClicks(tab->editor(), " and the hotel");
    ASSERT_TRUE(tab->model().hasPendingSave());

    change([](AppSettings& s) { s.dashboardThemeStyle = "noir"; });
    ASSERT_TRUE(tab) << "the tab is kept, not built anew";
    EXPECT_EQ(view->currentContent(), tab.data());
    EXPECT_EQ(colour(tab->headerTitle()), dark.textPrimary);
    EXPECT_EQ(colour(tab->groupTitle()), dark.accent);
    EXPECT_EQ(colour(tab->countLabel()), dark.textSecondary);
    EXPECT_EQ(tab->editor()->palette().color(QPalette::Text), dark.textPrimary);
    EXPECT_EQ(tab->editor()->toPlainText(), "Trip to Lisbon\nbook the train and the hotel");
    EXPECT_EQ(tab->model().selectedNoteID(), selected);
    EXPECT_TRUE(tab->model().showSidebar());
    ASSERT_EQ(tab->rows().size(), 2u);
    EXPECT_TRUE(tab->rows()[1]->isSelected());
    shoot(*view, "notch_notes_after_dark_look");
    loop.advance(NotchNotesModel::kAutosaveDelay);
    const auto stored = std::find_if(store->entries().begin(), store->entries().end(),
                                     [&](const NoteEntry& entry) { return entry.id == *selected; });
    ASSERT_NE(stored, store->entries().end());
    EXPECT_EQ(stored->content, "Trip to Lisbon\nbook the train and the hotel");

    // A new interface language while a sync pass runs: the texts follow, the pass goes on.
    tab->syncButton()->click();
    ASSERT_TRUE(tab->model().isSyncing());
    uitext::setCurrentLanguage(AppLanguage::zh);
    change([](AppSettings& s) { s.appLanguage = "zh"; });
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->syncButton()->text(), "同步");
    EXPECT_EQ(tab->importButton()->toolTip(), "导入 Apple Notes");
    EXPECT_EQ(tab->newNoteButton()->toolTip(), "新建笔记");
    EXPECT_EQ(tab->countLabel()->text(), "2 条");
    EXPECT_EQ(tab->groupTitle()->text().toStdString(), notestext::groupTitle(NotesSidebarGroup::quick, AppLanguage::zh));
    std::unique_ptr<QMenu> menu(tab->rows()[0]->makeMenu(nullptr));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[0]->text(), "删除");
    EXPECT_TRUE(tab->model().isSyncing());
    EXPECT_TRUE(tab->spinner()->isSpinning());
    EXPECT_FALSE(tab->syncButton()->isEnabled());
    EXPECT_EQ(tab->statusLabel()->text(), "同步中...");
    shoot(*view, "notch_notes_after_dark_look_chinese");
    ASSERT_TRUE(finish(*tab));
    EXPECT_TRUE(tab->syncButton()->isEnabled());
    EXPECT_EQ(tab->statusLabel()->text(), "已同步。") << "the pass reports in the new language";
    uitext::setCurrentLanguage(AppLanguage::en);
}

}  // namespace
}  // namespace corvanta
