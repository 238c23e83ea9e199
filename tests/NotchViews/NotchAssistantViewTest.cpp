#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Identifiers.h"
#include "Localization/UIText.h"
#include "Notch/NotchAssistantViewRules.h"
#include "Notch/Views/NotchAssistantView.h"
#include "NotchViewFixture.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::NotchViewFixture;
using testing::saveScreenshot;
using TempFolder = corvanta::testing::TempDir;

std::string png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

NotchAssistantMessage message(NotchAssistantRole role, std::string text, SharedBytes image = nullptr) {
    NotchAssistantMessage made;
    made.id = makeUuid();
    made.role = role;
    made.displayText = text;
    made.contextText = "context of " + text;
    made.imageData = std::move(image);
    return made;
}

// The widgets of that name under `root` that are shown (or would be, were `root` shown).
template <class W>
std::vector<W*> named(QWidget* root, const char* name) {
    std::vector<W*> shown;
    for (W* widget : root->findChildren<W*>(QString::fromLatin1(name))) {
        if (widget->isVisibleTo(root)) shown.push_back(widget);
    }
    return shown;
}

std::vector<std::string> labelTexts(QWidget* root) {
    std::vector<std::string> texts;
    for (auto* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root)) texts.push_back(label->text().toStdString());
    }
    return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

class NotchAssistantViewTest : public NotchViewFixture {
protected:
    NotchAssistantViewTest() {
        uitext::setCurrentLanguage(AppLanguage::en);
        EXPECT_TRUE(loop.runUntil([&] { return model.hasLoaded(); }, 5s));
    }

    std::unique_ptr<NotchAssistantView> makeView(bool english = true) {
        NotchAssistantViewActions actions;
        actions.onSend = [this] { ++sends; };
        actions.onAttachImage = [this](std::string bytes) { attached.push_back(std::move(bytes)); };
        actions.onImportingChange = [this](bool importing) { importingChanges.push_back(importing); };
        actions.copyText = [this](const std::string& text) { copied.push_back(text); };
        actions.openPath = [this](const std::filesystem::path& path) { opened.push_back(path); };
        actions.importer = [this](QWidget*, std::function<void(std::optional<std::filesystem::path>)> done) {
            importerOpen = true;
            pendingImport = std::move(done);
        };
        auto view = std::make_unique<NotchAssistantView>(model, english, std::move(actions));
        view->resize(640, 420);
        view->show();
        settleView();
        return view;
    }
    void settleView() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(60);
        }
    }
    std::string append(NotchAssistantMessage made) {
        const std::string id = model.ensureActiveConversationID();
        model.appendMessage(std::move(made), id, true);
        return id;
    }

    NotchAssistantModel model{folder.path() / "support", loop};
    int sends = 0;
    std::vector<std::string> attached;
    std::vector<bool> importingChanges;
    std::vector<std::string> copied;
    std::vector<std::filesystem::path> opened;
    bool importerOpen = false;
    std::function<void(std::optional<std::filesystem::path>)> pendingImport;
};

TEST_F(NotchAssistantViewTest, HeaderSidebarAndPreviews) {
    model.clearAllConversations();
    auto view = makeView();
    saveScreenshot(*view, "notch-assistant-empty");
    EXPECT_EQ(view->headerTitle()->text(), "New Chat");
    EXPECT_TRUE(contains(labelTexts(view->messageList()), "Start a new chat."));

    NotchAssistantConversation conversation;
    conversation.title = "  ";
    auto last = message(NotchAssistantRole::assistant, "");
    for (int i = 0; i < 45; ++i) last.displayText += "🇩🇪";  // flags: two code points per character
    conversation.messages = {last};
    std::string expected;
    for (int i = 0; i < 40; ++i) expected += "🇩🇪";
    EXPECT_EQ(notchConversationPreview(conversation, true), expected);
    EXPECT_EQ(notchConversationTitle(conversation, false), "新对话");
    conversation.messages.back().displayText = " \n";
    EXPECT_EQ(notchConversationPreview(conversation, true), "No messages yet");
    EXPECT_EQ(notchHeaderTitle(nullptr, true), "AI Chat");
    EXPECT_EQ(notchChatsCount(1, true), "1 chats");
    EXPECT_EQ(notchChatsCount(3, false), "3 条对话");
    EXPECT_EQ(notchChatsTitle(AppLanguage::ko), "Chats");
    EXPECT_EQ(notchChatsTitle(AppLanguage::zh), "对话历史");

    view->setSidebarShown(true);
    settleView();
    saveScreenshot(*view, "notch-assistant-sidebar");
    EXPECT_TRUE(view->sidebar()->isVisible());
    EXPECT_EQ(named<QAbstractButton>(view->sidebar(), "conversationRow").size(), 1u);
}

TEST_F(NotchAssistantViewTest, TheListSitsAtItsBottomAfterAppends) {
    auto view = makeView();
    for (int i = 0; i < 30; ++i) {
        append(message(i % 2 ? NotchAssistantRole::assistant : NotchAssistantRole::user,
                       "message number " + std::to_string(i) + " with some words to wrap across lines"));
    }
    settleView();
    QScrollBar* bar = view->messageArea()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_TRUE(view->isScrolledToBottom());
}

TEST_F(NotchAssistantViewTest, AppendsAndReplacementsLeaveTheOtherBubblesAlone) {
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
        auto made = message(i % 2 ? NotchAssistantRole::assistant : NotchAssistantRole::user, "m" + std::to_string(i));
        ids.push_back(made.id);
        append(made);
    }
    auto view = makeView();
    const std::string conversation = *model.activeConversationID.value();
    ASSERT_EQ(view->shownMessageIDs(), ids);
    std::vector<QPointer<QWidget>> before;
    for (const auto& id : ids) before.emplace_back(view->bubble(id));

    // Replaces one message of the shown conversation in place, as a finished Vodiro run does.
    const auto replace = [&](std::size_t index, const std::function<void(NotchAssistantMessage&)>& edit) {
        auto conversations = model.conversations.value();
        for (auto& c : conversations) {
            if (c.id == conversation) edit(c.messages[index]);
        }
        model.conversations.set(std::move(conversations));
        settleView();
    };
    const auto text = [&](const std::string& id) {
        auto labels = named<QLabel>(view->bubble(id), "bubbleText");
        return labels.size() == 1 ? labels[0]->text().toStdString() : std::string();
    };
    const auto hasPicture = [&](const std::string& id) {
        return !named<QWidget>(view->bubble(id), "bubbleImage").empty();
    };

    auto added = message(NotchAssistantRole::assistant, "m4");
    ids.push_back(added.id);
    append(added);
    settleView();
    EXPECT_EQ(view->shownMessageIDs(), ids);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(view->bubble(ids[i]), before[i]) << "kept " << i;

    replace(2, [](NotchAssistantMessage& m) { m.displayText = "m2 changed"; });
    EXPECT_EQ(view->shownMessageIDs(), ids);
    EXPECT_EQ(text(ids[2]), "m2 changed");
    EXPECT_TRUE(before[2].isNull() || view->bubble(ids[2]) != before[2]);
    for (std::size_t i : {0u, 1u, 3u}) EXPECT_EQ(view->bubble(ids[i]), before[i]) << "kept " << i;

    // A picture added to a message shows; taken away again, it goes.
    replace(3, [](NotchAssistantMessage& m) { m.imageData = makeSharedBytes(png(400, 300)); });
    EXPECT_TRUE(hasPicture(ids[3]));
    replace(3, [](NotchAssistantMessage& m) { m.imageData = nullptr; });
    EXPECT_FALSE(hasPicture(ids[3]));

    // Another conversation shows only its own messages.
    model.startNewConversation();
    settleView();
    EXPECT_TRUE(view->shownMessageIDs().empty());
    EXPECT_TRUE(contains(labelTexts(view->messageList()), "Start a new chat."));
    model.selectConversation(conversation);
    settleView();
    EXPECT_EQ(view->shownMessageIDs(), ids);
    EXPECT_FALSE(contains(labelTexts(view->messageList()), "Start a new chat."));
}

TEST_F(NotchAssistantViewTest, PicturesAreDecodedWhenFirstDrawnOncePerMessageAndBounded) {
    const SharedBytes picture = makeSharedBytes(png(1600, 900));
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) {
        auto made = message(i % 2 ? NotchAssistantRole::assistant : NotchAssistantRole::user, "picture " + std::to_string(i),
                            picture);
        ids.push_back(made.id);
        append(made);
    }
    auto view = makeView();
    QScrollBar* bar = view->messageArea()->verticalScrollBar();
    ASSERT_TRUE(view->isScrolledToBottom());
    const std::size_t atBottom = view->decodedImageCount();
    EXPECT_GT(atBottom, 0u);
    EXPECT_LT(atBottom, 10u) << "only the pictures on screen";
    ASSERT_TRUE(view->decodedImageSize(ids.back()));
    EXPECT_LE(std::max(view->decodedImageSize(ids.back())->width(), view->decodedImageSize(ids.back())->height()), 320)
        << "about twice the drawn 160 x 90";
    EXPECT_FALSE(view->decodedImageSize(ids.front())) << "not drawn yet";

    bar->setValue(0);
    view->repaint();
    settleView();
    const std::size_t afterTop = view->decodedImageCount();
    EXPECT_GT(afterTop, atBottom);
    EXPECT_LT(afterTop, 20u);
    EXPECT_TRUE(view->decodedImageSize(ids.front()));

    // Back at the bottom, and a new text for a drawn message: nothing is decoded again.
    bar->setValue(bar->maximum());
    view->repaint();
    auto conversations = model.conversations.value();
    conversations.front().messages.back().displayText = "renamed";
    model.conversations.set(std::move(conversations));
    settleView();
    view->repaint();
    EXPECT_EQ(view->decodedImageCount(), afterTop);
    EXPECT_EQ(view->imageDecodes(), afterTop);
}

TEST_F(NotchAssistantViewTest, BubblesCopyTheirRepliesAndShowTextLiterally) {
    append(message(NotchAssistantRole::user, "<b>x</b>", makeSharedBytes(png(400, 200))));
    append(message(NotchAssistantRole::assistant, "a reply", makeSharedBytes("not an image")));
    append(message(NotchAssistantRole::assistant, "   "));
    auto view = makeView();
    saveScreenshot(*view, "notch-assistant-conversation");

    const auto texts = named<QLabel>(view->messageList(), "bubbleText");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(texts[0]->text(), "<b>x</b>");
    EXPECT_EQ(named<QWidget>(view->messageList(), "bubbleImage").size(), 1u) << "undecodable bytes draw no frame";
    const auto copies = named<QToolButton>(view->messageList(), "copyButton");
    ASSERT_EQ(copies.size(), 1u) << "only an assistant reply with text";
    copies[0]->click();
    EXPECT_EQ(copied, std::vector<std::string>{"a reply"});
    // The button stands beside the reply's line: the bubble is no taller than its content and padding.
    QWidget* reply = copies[0]->parentWidget();
    EXPECT_LE(reply->height(), std::max(texts[1]->height(), copies[0]->height()) + 16);
    EXPECT_TRUE(reply->rect().contains(copies[0]->geometry()));
    EXPECT_FALSE(copies[0]->geometry().intersects(texts[1]->geometry()));
    // ...and no wider than them: a short reply's bubble hugs its text.
    const int textWidth = texts[1]->fontMetrics().horizontalAdvance(texts[1]->text());
    EXPECT_LE(reply->width(), textWidth + copies[0]->width() + 40);

    NotchAssistantMessage vodiro = message(NotchAssistantRole::assistant, "shown");
    vodiro.coworkSummary = CoworkSummary{};
    EXPECT_EQ(notchCopiedText(vodiro), "context of shown");
}

TEST_F(NotchAssistantViewTest, AMultiLineErrorShowsInFullAndTypingDotsStopWhileHidden) {
    auto view = makeView();
    append(message(NotchAssistantRole::user, "hi"));
    model.setProcessing(true, *model.activeConversationID.value());
    model.errorText.set("first line\nsecond line\nthird line");
    settleView();
    saveScreenshot(*view, "notch-assistant-typing-error");
    EXPECT_EQ(view->errorLine()->text(), "first line\nsecond line\nthird line");
    EXPECT_GE(view->errorLine()->height(), 3 * view->errorLine()->fontMetrics().height());
    auto dots = view->findChildren<NotchTypingDots*>();
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_TRUE(dots[0]->isAnimating());
    view->hide();
    EXPECT_FALSE(dots[0]->isAnimating());
    EXPECT_EQ(notchTypingStatus(true, false, AppLanguage::ja), "シャドウ処理中");
    EXPECT_EQ(notchTypingStatus(false, false, AppLanguage::ja), "正在输入");
}

TEST_F(NotchAssistantViewTest, TheVodiroCardShowsPillsStepsFilesAndTheReport) {
    TempFolder out;
    CoworkSummary summary;
    summary.steps = {{1, "Read_File", "notes.txt", "ok"}, {2, "write_file", "(none)", "Error: disk full"}};
    summary.workspace = "/home/u/Work";
    for (int i = 0; i < 7; ++i) summary.recentFiles.push_back("/home/u/Work/out/f" + std::to_string(i) + ".txt");
    summary.outputDirectory = out.path().string();
    summary.executionTime = 12.34;
    NotchAssistantMessage reply = message(NotchAssistantRole::assistant, "Done.");
    reply.coworkSummary = summary;
    append(reply);
    auto view = makeView();
    EXPECT_TRUE(named<QToolButton>(view->messageList(), "reportButton").empty()) << "no report file yet";

    out.write("cowork_report.html", "<html></html>");
    model.conversations.set(model.conversations.value());  // redraw
    settleView();
    saveScreenshot(*view, "notch-assistant-vodiro");
    auto report = named<QToolButton>(view->messageList(), "reportButton");
    ASSERT_EQ(report.size(), 1u);
    report[0]->click();
    const auto files = named<QPushButton>(view->messageList(), "fileRow");
    ASSERT_EQ(files.size(), 5u);
    EXPECT_TRUE(files[0]->text().endsWith("out/f0.txt"));
    {
        // The text starts at the row's left edge, not in its middle.
        const QImage row = files[0]->grab().toImage();
        const QColor ground = row.pixelColor(row.width() - 1, row.height() / 2);
        int left = row.width();
        for (int y = 0; y < row.height(); ++y) {
            for (int x = 0; x < left; ++x) {
                if (row.pixelColor(x, y) != ground) left = x;
            }
        }
        EXPECT_LT(left, 16) << "row width " << row.width();
    }
    files[0]->click();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], out.path() / "cowork_report.html");
    EXPECT_EQ(opened[1], "/home/u/Work/out/f0.txt");

    EXPECT_EQ(notchStatPillTitles(5, 7, 12.34, true), (std::vector<std::string>{"Steps 5", "Files 7", "12.3s"}));
    EXPECT_EQ(notchStatPillTitles(0, 0, 3.0, false), (std::vector<std::string>{"3.0s"}));
    const std::pair<std::string, std::string> symbols[] = {
        {"Read_File", "doc.text"}, {"mv", "arrow.left.arrow.right"}, {"edit_image", "bolt.circle"},
        {"restore_backup", "bolt.circle"}, {"pwd", "terminal"}, {"ask", "person.fill.questionmark"}};
    for (const auto& [action, symbol] : symbols) EXPECT_EQ(notchStepSymbol(action), symbol) << action;
    EXPECT_EQ(notchStepTitle("write_file"), "Write File");
    EXPECT_EQ(notchStepTitle("READ_file"), "Read File");
    EXPECT_TRUE(notchStepFailed("an ERRORs list"));
}

TEST_F(NotchAssistantViewTest, SwitchesExcludeVodiroAndSendingFollowsTheInput) {
    struct Toggle {
        std::function<void()> press;
        bool vodiro, search, notes;
    };
    auto view = makeView();
    const Toggle steps[] = {
        {[&] { view->searchSwitch()->click(); }, false, true, false},
        {[&] { view->notesSwitch()->click(); }, false, true, true},
        {[&] { view->vodiroSwitch()->click(); }, true, false, false},
        {[&] { view->searchSwitch()->click(); }, false, true, false},
        {[&] { view->vodiroSwitch()->click(); }, true, false, false},
        {[&] { view->vodiroSwitch()->click(); }, false, false, false},
    };
    for (const auto& step : steps) {
        step.press();
        EXPECT_EQ(model.coworkEnabled.value(), step.vodiro);
        EXPECT_EQ(model.webSearchEnabled.value(), step.search);
        EXPECT_EQ(model.notesEnabled.value(), step.notes);
    }

    struct Send {
        bool processing;
        std::string text;
        bool image;
        bool disabled;
    } cases[] = {
        {false, " \n ", false, true}, {false, "  ", true, false}, {false, "hi", false, false}, {true, "hi", true, true}};
    for (const auto& c : cases) EXPECT_EQ(notchIsSendDisabled(c.processing, c.text, c.image), c.disabled) << c.text;

    model.inputText.set("   ");
    QTest::keyClick(view->inputField(), Qt::Key_Return);
    EXPECT_EQ(sends, 0);
    QTest::keyClicks(view->inputField(), "hello");
    EXPECT_EQ(model.inputText.value(), "   hello");
    QTest::keyClick(view->inputField(), Qt::Key_Return);
    EXPECT_EQ(sends, 1);
    model.coworkEnabled.set(true);
    EXPECT_EQ(view->inputField()->placeholderText(), "Describe a task...");
    EXPECT_EQ(view->inputField()->text(), "   hello");
}

TEST_F(NotchAssistantViewTest, TheImporterTakesRegularFilesUpToTheCap) {
    auto view = makeView();
    view->attachButton()->click();
    EXPECT_TRUE(importerOpen);
    EXPECT_TRUE(view->isImporting());
    pendingImport(std::nullopt);
    EXPECT_EQ(importingChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(attached.empty());

    const auto small = folder.write("small.png", png(20, 20));
    view->attachButton()->click();
    pendingImport(small);
    EXPECT_TRUE(settle([&] { return attached.size() == 1; }));

    const auto big = folder.path() / "big.png";
    {
        std::ofstream file(big, std::ios::binary);
        file.seekp(static_cast<std::streamoff>(kNotchImportMaxBytes));
        file.put('x');
    }
    view->acceptImportedFile(big);
    view->acceptImportedFile(folder.path());
    // A refusal is a file-status check on the reading thread; give it time to (not) deliver.
    QTest::qWait(300);
    EXPECT_EQ(attached.size(), 1u) << "an oversize file and a folder are refused";

    model.pendingImageData.set(makeSharedBytes(png(300, 200)));
    settleView();
    EXPECT_TRUE(view->attachmentRow()->isVisible());
    saveScreenshot(*view, "notch-assistant-attachment");
    // The thumbnail has rounded corners: its corner pixels are clear, its middle is the picture.
    auto* thumbnail = view->findChild<QLabel*>("attachmentImage");
    ASSERT_NE(thumbnail, nullptr);
    const QImage shown = thumbnail->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(36, 36));
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(shown.pixelColor(35, 35).alpha(), 0);
    EXPECT_EQ(shown.pixelColor(18, 18), QColor(40, 120, 200));
}


TEST_F(NotchAssistantViewTest, BackupThenRedoRestoresTheWorkspaceAndWaitsForARun) {
    TempFolder workspace;
    TempFolder backups;
    workspace.write("report.txt", "finished");
    bool runHoldsWorkspace = false;
    NotchAssistantViewActions actions;
    // A backup copies the workspace aside; a restore copies it back. Both answer on a later turn.
    actions.backupWorkspace = [&](NotchWorkspaceDone done) {
        const auto target = backups.path() / "backup_1";
        std::filesystem::copy(workspace.path(), target, std::filesystem::copy_options::recursive);
        QTimer::singleShot(0, [done, target] { done({true, target.string()}); });
    };
    actions.restoreWorkspace = [&](std::string path, NotchWorkspaceDone done) {
        std::filesystem::copy(path, workspace.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        QTimer::singleShot(0, [done] { done({true, "Restored 1 file."}); });
    };
    actions.workspaceBusy = [&] { return runHoldsWorkspace; };

    NotchAssistantMessage reply = message(NotchAssistantRole::assistant, "Done.");
    reply.coworkSummary = CoworkSummary{};
    reply.coworkSummary->workspace = workspace.path().string();
    append(reply);
    NotchAssistantView view(model, true, std::move(actions));
    view.resize(640, 420);
    view.show();
    settleView();
    auto button = [&](const char* name) {
        auto found = named<QToolButton>(view.messageList(), name);
        return found.size() == 1 ? found[0] : nullptr;
    };
    auto status = [&] {
        auto found = named<QLabel>(view.messageList(), "backupStatus");
        return found.size() == 1 ? found[0]->text().toStdString() : std::string();
    };
    ASSERT_TRUE(button("backupButton"));
    EXPECT_FALSE(button("redoButton")->isEnabled()) << "nothing to restore yet";

    button("backupButton")->click();
    settleView();
    EXPECT_EQ(status(), "Backup created.");
    ASSERT_TRUE(button("redoButton")->isEnabled());

    workspace.write("report.txt", "changed by hand");
    button("redoButton")->click();
    settleView();
    EXPECT_EQ(status(), "Restored 1 file.");
    EXPECT_EQ(TempFolder::read(workspace.path() / "report.txt"), "finished");
    saveScreenshot(view, "notch-assistant-vodiro-backup");

    runHoldsWorkspace = true;
    model.conversations.set(model.conversations.value());
    settleView();
    EXPECT_FALSE(button("redoButton")->isEnabled());
    EXPECT_FALSE(button("backupButton")->isEnabled());
}

}  // namespace
}  // namespace corvanta
