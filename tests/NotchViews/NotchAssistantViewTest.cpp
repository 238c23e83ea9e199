#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Localization/UIText.h"
#include "Notch/NotchAssistantViewRules.h"
#include "Notch/NotchTheme.h"
#include "Notch/Views/NotchAssistantView.h"
#include "Notch/Views/NotchIslandView.h"
#include "NotchViewFixture.h"
#include "support/SurfacesViewTestSupport.h"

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
        actions.onRemoveAttachment = [this] { ++removals; };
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
    // Actions that offer Backup and Redo on a card and never complete them.
    static NotchAssistantViewActions withWorkspaceActions() {
        NotchAssistantViewActions actions;
        actions.backupWorkspace = [](NotchWorkspaceDone) {};
        actions.restoreWorkspace = [](std::string, NotchWorkspaceDone) {};
        return actions;
    }
    void settleView() { EXPECT_TRUE(settleAssistant()); }
    std::string append(NotchAssistantMessage made) {
        const std::string id = model.ensureActiveConversationID();
        model.appendMessage(std::move(made), id, true);
        return id;
    }

    NotchAssistantModel model{folder.path() / "support", loop};
    int sends = 0;
    int removals = 0;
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
    const auto rows = named<QAbstractButton>(view->sidebar(), "conversationRow");
    ASSERT_EQ(rows.size(), 1u);
    // The row shows its texts through labels of its own: assistive tools read them as its name and
    // description.
    const auto* title = rows.front()->findChild<QLabel*>(QStringLiteral("conversationTitle"));
    const auto* preview = rows.front()->findChild<QLabel*>(QStringLiteral("conversationPreview"));
    ASSERT_TRUE(title != nullptr && preview != nullptr);
    EXPECT_FALSE(rows.front()->accessibleName().isEmpty());
    EXPECT_EQ(rows.front()->accessibleName(), title->text());
    EXPECT_EQ(rows.front()->accessibleDescription(), preview->text());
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
    // Decoded on workers: drawn once the pictures have arrived.
    ASSERT_TRUE(settle([&] { return view->decodedImageSize(ids.back()).has_value(); }));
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
    EXPECT_TRUE(settle([&] { return view->decodedImageSize(ids.front()).has_value(); }));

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

TEST_F(NotchAssistantViewTest, APictureIsDrawnAsAPlaceholderUntilItsDecodeArrivesFromAWorker) {
    auto made = message(NotchAssistantRole::assistant, "a picture", makeSharedBytes(png(1600, 900)));
    append(made);
    auto view = std::make_unique<NotchAssistantView>(model, true, NotchAssistantViewActions{});
    view->resize(640, 420);
    QWidget* bubble = view->bubble(made.id);
    ASSERT_NE(bubble, nullptr);
    auto* picture = bubble->findChild<QWidget*>("bubbleImage");
    ASSERT_NE(picture, nullptr);
    // A paint of its own, with no event handled since: it asked for the picture and returned
    // without it, so it cannot have decoded it, and drew the placeholder.
    const QImage first = picture->grab().toImage();
    EXPECT_EQ(view->imageDecodes(), 1u);
    EXPECT_FALSE(view->decodedImageSize(made.id)) << "nothing decoded on the GUI thread";
    // An even faint fill where the picture will be, with rounded corners.
    const QColor placeholder = first.pixelColor(first.width() / 2, first.height() / 2);
    EXPECT_NE(placeholder, QColor(40, 120, 200));
    EXPECT_EQ(first.pixelColor(first.width() / 2 + 50, first.height() / 2 + 30), placeholder);
    EXPECT_NE(first.pixelColor(0, 0), placeholder) << "a rounded corner";

    ASSERT_TRUE(settle([&] { return view->decodedImageSize(made.id).has_value(); }));
    const QImage drawn = picture->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(40, 120, 200)) << "replaced by the picture";
    EXPECT_NE(drawn.pixelColor(0, 0), QColor(40, 120, 200)) << "a rounded corner";
    EXPECT_EQ(view->imageDecodes(), 1u) << "drawn again from what arrived";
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
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "word" + std::to_string(i) + " ";
    summary.steps = {{1, "Read_File", "notes.txt", "ok"},
                     {2, "write_file", "(none)", "Error: disk full"},
                     {3, "shell", longText, longText}};
    summary.workspace = "/home/u/Work";
    for (int i = 0; i < 7; ++i) summary.recentFiles.push_back("/home/u/Work/out/f" + std::to_string(i) + ".txt");
    summary.recentFiles[1] = "/home/u/Work/out/<b>f1.txt";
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
    // Arguments keep to two lines and outputs to three, however long; "(none)" shows no line.
    const auto arguments = named<QLabel>(view->messageList(), "stepArguments");
    const auto outputs = named<QLabel>(view->messageList(), "stepOutput");
    ASSERT_EQ(arguments.size(), 2u);
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_LE(arguments[1]->height(), 2 * arguments[1]->fontMetrics().lineSpacing());
    EXPECT_LE(outputs[2]->height(), 3 * outputs[2]->fontMetrics().lineSpacing());
    EXPECT_GE(outputs[2]->height(), 3 * outputs[2]->fontMetrics().height());

    const auto files = named<QPushButton>(view->messageList(), "fileRow");
    ASSERT_EQ(files.size(), 5u);
    // Each row names its file over the path inside the workspace.
    EXPECT_EQ(files[0]->findChild<QLabel*>("fileName")->text(), "f0.txt");
    EXPECT_EQ(files[0]->findChild<QLabel*>("filePath")->text(), "out/f0.txt");
    // The tooltip shows the stored path, markup and all, as it is.
    EXPECT_EQ(testing::toolTipAsShown(files[0]->toolTip()).toStdString(), "/home/u/Work/out/f0.txt");
    EXPECT_EQ(testing::toolTipAsShown(files[1]->toolTip()).toStdString(), "/home/u/Work/out/<b>f1.txt");
    EXPECT_EQ(files[1]->findChild<QLabel*>("fileName")->text().toStdString(), "<b>f1.txt");
    EXPECT_EQ(files[1]->findChild<QLabel*>("fileName")->textFormat(), Qt::PlainText);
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

    // Bytes that are no picture show no attachment row, yet they still make a blank text sendable.
    model.inputText.set(" ");
    model.pendingImageData.set(makeSharedBytes("not an image"));
    settleView();
    EXPECT_FALSE(view->attachmentRow()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->sendButton()->isEnabled());
    model.pendingImageData.set(nullptr);
    EXPECT_FALSE(view->sendButton()->isEnabled());

    // Text an assistive tool sets (Qt's bridge sets the whole text, as a program does) is the input,
    // as typed text is.
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(view->inputField());
    ASSERT_NE(field, nullptr);
    field->editableTextInterface()->replaceText(0, field->textInterface()->characterCount(), "from a tool");
    EXPECT_EQ(model.inputText.value(), "from a tool");
    EXPECT_TRUE(view->sendButton()->isEnabled());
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
    // A refusal is a file-status check on the reading thread: once the reads have ended and what
    // they posted has run, nothing more can arrive.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    settleView();
    EXPECT_EQ(attached.size(), 1u) << "an oversize file and a folder are refused";

    model.pendingImageData.set(makeSharedBytes(png(300, 200)));
    settleView();
    EXPECT_TRUE(view->attachmentRow()->isVisible());
    saveScreenshot(*view, "notch-assistant-attachment");
    view->attachmentRow()->findChild<QToolButton*>("removeAttachment")->click();
    EXPECT_EQ(removals, 1);
    // The thumbnail has rounded corners: its corner pixels are clear, its middle is the picture.
    auto* thumbnail = view->findChild<QLabel*>("attachmentImage");
    ASSERT_NE(thumbnail, nullptr);
    const QImage shown = thumbnail->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(36, 36));
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(shown.pixelColor(35, 35).alpha(), 0);
    EXPECT_EQ(shown.pixelColor(18, 18), QColor(40, 120, 200));
}


TEST_F(NotchAssistantViewTest, SidebarRowsSelectAndDeleteWhileARequestRuns) {
    // Three conversations, "third" (the newest) active and busy.
    std::vector<std::string> ids;
    model.clearAllConversations();  // leaves one empty conversation: "first"
    for (const char* title : {"first", "second", "third"}) {
        if (!ids.empty()) model.startNewConversation();
        ids.push_back(*model.activeConversationID.value());
        append(message(NotchAssistantRole::user, title));
        auto conversations = model.conversations.value();
        conversations.front().title = title;
        model.conversations.set(std::move(conversations));
    }
    model.setProcessing(true, ids[2]);
    auto view = makeView();
    auto* sidebarButton = view->findChild<QToolButton*>("sidebarButton");
    const auto symbolColour = [&] {
        sidebarButton->ensurePolished();
        return sidebarButton->palette().color(QPalette::ButtonText).rgb();
    };
    EXPECT_EQ(symbolColour(), NotchTheme::currentPalette().textSecondary.rgb());
    sidebarButton->click();
    settleView();
    EXPECT_TRUE(view->sidebar()->isVisible());
    EXPECT_EQ(symbolColour(), NotchTheme::currentPalette().accent.rgb()) << "the button shows the sidebar is out";
    EXPECT_EQ(view->headerTitle()->text(), "third");
    const auto rows = [&] { return named<QPushButton>(view->sidebar(), "conversationRow"); };
    const auto trashes = [&] { return named<QToolButton>(view->sidebar(), "deleteConversation"); };
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows()[0]->findChild<QLabel*>("conversationTitle")->text(), "third");
    EXPECT_EQ(rows()[0]->findChild<QLabel*>("conversationPreview")->text(), "third");

    // A request in flight leaves every control of the sidebar and the new-chat button usable.
    for (auto* row : rows()) EXPECT_TRUE(row->isEnabled());
    for (auto* trash : trashes()) EXPECT_TRUE(trash->isEnabled());
    EXPECT_TRUE(view->findChild<QToolButton*>("newChatButton")->isEnabled());

    // The trash of another row deletes that conversation without selecting it first.
    trashes()[2]->click();
    settleView();
    ASSERT_EQ(model.conversations.value().size(), 2u);
    EXPECT_EQ(model.activeConversationID.value(), ids[2]);
    ASSERT_EQ(rows().size(), 2u);

    // A tap on a row selects its conversation; the header and the list follow.
    rows()[1]->click();
    settleView();
    EXPECT_EQ(model.activeConversationID.value(), ids[1]);
    EXPECT_EQ(view->headerTitle()->text(), "second");
    EXPECT_TRUE(contains(labelTexts(view->messageList()), "second"));

    // Without any conversation: "AI Chat", no rows, the count 0.
    model.conversations.set({});
    model.activeConversationID.set(std::nullopt);
    settleView();
    EXPECT_EQ(view->headerTitle()->text(), "AI Chat");
    EXPECT_TRUE(rows().empty());
    const auto sidebarTexts = labelTexts(view->sidebar());
    EXPECT_TRUE(contains(sidebarTexts, "No chats yet."));
    EXPECT_TRUE(contains(sidebarTexts, "0 chats"));
}

TEST_F(NotchAssistantViewTest, WhileARequestRunsOnlyTheFieldStaysUsable) {
    const std::string conversation = model.ensureActiveConversationID();
    model.setProcessing(true, conversation);
    auto view = makeView();
    EXPECT_EQ(view->focusWidget(), view->inputField()) << "the field takes the focus when the tab is shown";
    // An empty conversation shows its invitation and no typing bubble, even while busy.
    auto* typing = view->findChild<QLabel*>("typingStatus");
    EXPECT_TRUE(contains(labelTexts(view->messageList()), "Start a new chat."));
    EXPECT_FALSE(typing->isVisibleTo(view.get()));
    append(message(NotchAssistantRole::user, "hi"));
    model.inputText.set("next question");
    settleView();
    EXPECT_TRUE(typing->isVisibleTo(view.get()));
    EXPECT_TRUE(view->isScrolledToBottom());
    for (QWidget* control : std::initializer_list<QWidget*>{view->vodiroSwitch(), view->searchSwitch(),
                                                            view->notesSwitch(), view->attachButton(),
                                                            view->sendButton()}) {
        EXPECT_FALSE(control->isEnabled()) << control->toolTip().toStdString();
    }
    EXPECT_TRUE(view->inputField()->isEnabled());
    EXPECT_FALSE(view->inputField()->isReadOnly());
    QTest::keyClick(view->inputField(), Qt::Key_Return);
    EXPECT_EQ(sends, 0);

    model.setProcessing(false, *model.activeConversationID.value());
    settleView();
    EXPECT_TRUE(view->sendButton()->isEnabled());
    view->sendButton()->click();
    EXPECT_EQ(sends, 1);

    // A control that holds the keyboard's focus when a request starts (Send pressed by key, a
    // switch) hands it to the field, where the next message is typed.
    for (QWidget* control : std::initializer_list<QWidget*>{view->sendButton(), view->searchSwitch()}) {
        SCOPED_TRACE(control->accessibleName().toStdString());
        model.inputText.set("next question");
        settleView();
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(view->window()->focusWidget(), control);
        model.setProcessing(true, *model.activeConversationID.value());
        settleView();
        EXPECT_FALSE(control->isEnabled());
        EXPECT_EQ(view->window()->focusWidget(), view->inputField());
        model.setProcessing(false, *model.activeConversationID.value());
        settleView();
    }
}

// The header's buttons, the mode switches, Attach and Send show the kit's focus ring when Tab
// reaches them, in a light and a dark look, and Return presses them as Space does; the switches
// are check boxes to assistive tools, with their state.
TEST_F(NotchAssistantViewTest, EveryControlShowsTheFocusRingFromTabAndReturnPressesIt) {
    auto view = makeView();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const std::vector<QAbstractButton*> buttons{view->findChild<QToolButton*>("sidebarButton"),
                                                view->findChild<QToolButton*>("newChatButton"),
                                                view->vodiroSwitch(),
                                                view->searchSwitch(),
                                                view->notesSwitch(),
                                                view->attachButton(),
                                                view->sendButton()};
    for (const auto& [style, look] :
         {std::pair{DashboardThemeStyle::mist, "light"}, std::pair{DashboardThemeStyle::noir, "dark"}}) {
        setCurrentPalette(DashboardThemePalette::palette(style));
        for (QAbstractButton* button : buttons) {
            ASSERT_NE(button, nullptr);
            SCOPED_TRACE(button->accessibleName().toStdString() + ", " + look);
            model.inputText.set("hello");  // a new chat may have cleared it
            settleView();
            view->inputField()->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(testing::showsFocusRingFromTab(*button, button->rect()));
            QSignalSpy presses(button, &QAbstractButton::clicked);
            QTest::keyClick(button, Qt::Key_Return);
            EXPECT_EQ(presses.count(), 1);
            if (button == view->attachButton() && pendingImport) {
                pendingImport(std::nullopt);
                pendingImport = nullptr;
            }
            settleView();
        }
        view->vodiroSwitch()->setFocus(Qt::TabFocusReason);
        saveScreenshot(*view, std::string("notch_assistant_focus_switch_") + look);
    }
    setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist));

    for (QAbstractButton* toggle : {view->vodiroSwitch(), view->searchSwitch(), view->notesSwitch()}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(toggle);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::CheckBox) << toggle->accessibleName().toStdString();
        EXPECT_TRUE(face->state().checkable);
        EXPECT_EQ(face->state().checked, toggle->isChecked());
    }
}

TEST_F(NotchAssistantViewTest, TextsFollowTheLanguageFlagAndTheInterfaceLanguage) {
    // The switches' tooltips, the sidebar title and the Vodiro typing text follow the interface
    // language; every other text follows the English/Chinese flag the shell hands over.
    struct Case {
        AppLanguage language;
        bool english;
        std::string vodiroTip, searchTip, notesTip, chatsTitle, typing, reportTip, attachTip, placeholder, emptyList;
    };
    const Case cases[] = {
        {AppLanguage::en, true, "Vodiro mode (exclusive)", "Web search (disables Vodiro)",
         "Notes knowledge base (disables Vodiro)", "Chats", "Shadowing", "Open Vodiro report", "Attach image", "Ask anything...",
         "Start a new chat."},
        {AppLanguage::zh, false, "剪影模式（与搜索/笔记互斥）", "网络搜索（与剪影互斥）", "笔记知识库（与剪影互斥）",
         "对话历史", "剪影处理中", "打开剪影报告", "上传图片", "输入内容...", "开始新的对话。"},
        {AppLanguage::zhHant, false, text::toTraditionalChinese("剪影模式（与搜索/笔记互斥）"),
         text::toTraditionalChinese("网络搜索（与剪影互斥）"), text::toTraditionalChinese("笔记知识库（与剪影互斥）"),
         text::toTraditionalChinese("对话历史"), text::toTraditionalChinese("剪影处理中"),
         text::toTraditionalChinese("打开剪影报告"), "上传图片", "输入内容...",
         "开始新的对话。"},
        {AppLanguage::ja, true, "シャドウモード（検索/メモと排他）", "ウェブ検索（シャドウ無効）",
         "ノート知識ベース（シャドウ無効）", "Chats", "シャドウ処理中", "シャドウレポートを開く", "Attach image", "Ask anything...",
         "Start a new chat."},
        {AppLanguage::ko, true, "섀도우 모드(검색/노트와 함께 사용 불가)", "웹 검색(섀도우 비활성화)",
         "노트 지식 베이스(섀도우 비활성화)", "Chats", "섀도우 처리 중", "섀도우 보고서 열기", "Attach image", "Ask anything...",
         "Start a new chat."},
        {AppLanguage::es, true, "Modo Sombra (exclusivo)", "Búsqueda web (desactiva Sombra)",
         "Base de conocimientos de notas (desactiva Sombra)", "Chats", "Procesando Sombra", "Abrir informe de Sombra",
         "Attach image",
         "Ask anything...", "Start a new chat."},
    };
    EXPECT_EQ(text::toTraditionalChinese("对话历史"), "對話歷史");
    TempFolder out;
    out.write("cowork_report.html", "<html></html>");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.language)));
        uitext::setCurrentLanguage(c.language);
        model.clearAllConversations();
        model.coworkEnabled.set(false);
        auto view = makeView(c.english);
        EXPECT_EQ(view->vodiroSwitch()->toolTip().toStdString(), c.vodiroTip);
        EXPECT_EQ(view->searchSwitch()->toolTip().toStdString(), c.searchTip);
        EXPECT_EQ(view->notesSwitch()->toolTip().toStdString(), c.notesTip);
        EXPECT_EQ(view->attachButton()->toolTip().toStdString(), c.attachTip);
        EXPECT_EQ(view->inputField()->placeholderText().toStdString(), c.placeholder);
        EXPECT_TRUE(contains(labelTexts(view->messageList()), c.emptyList));
        EXPECT_TRUE(contains(labelTexts(view->sidebar()), c.chatsTitle));
        EXPECT_TRUE(contains(labelTexts(view->sidebar()), c.english ? "1 chats" : "1 条对话"));
        EXPECT_EQ(view->headerTitle()->text().toStdString(), c.english ? "New Chat" : "新对话");

        NotchAssistantMessage reply = message(NotchAssistantRole::assistant, "Done.");
        reply.coworkSummary = CoworkSummary{};
        reply.coworkSummary->outputDirectory = out.path().string();
        append(reply);
        settleView();
        auto* report = view->messageList()->findChild<QToolButton*>("reportButton");
        ASSERT_TRUE(report);
        EXPECT_EQ(report->toolTip().toStdString(), c.reportTip);
        EXPECT_TRUE(report->text().endsWith(c.english ? " Open Report" : " 打开报告"));
        model.coworkEnabled.set(true);
        model.setProcessing(true, *model.activeConversationID.value());
        settleView();
        EXPECT_EQ(view->findChild<QLabel*>("typingStatus")->text().toStdString(), c.typing);
        if (c.language == AppLanguage::zh) {
            view->setSidebarShown(true);
            settleView();
            saveScreenshot(*view, "notch-assistant-chinese");
        }
        EXPECT_EQ(view->inputField()->placeholderText().toStdString(), c.english ? "Describe a task..." : "描述一个任务...");
        model.setProcessing(false, *model.activeConversationID.value());
    }
    uitext::setCurrentLanguage(AppLanguage::en);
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

    // The run lets go of the workspace without touching the conversation: the buttons come back.
    runHoldsWorkspace = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return button("backupButton")->isEnabled(); }, 3000));
    EXPECT_TRUE(button("redoButton")->isEnabled());
}

TEST_F(NotchAssistantViewTest, BackupAndRedoReportProgressAndFailuresInEitherLanguage) {
    struct Case {
        bool english;
        std::string backupLabel, redoLabel, backingUp, created, backupFailed, restoring, restoreFailed, workspace;
    };
    const Case cases[] = {
        {true, "Backup", "Redo", "Backing up...", "Backup created.", "Backup failed: disk full", "Restoring...",
         "Restore failed: gone", "Workspace: ~/"},
        {false, "备份", "重做", "正在备份...", "备份完成。", "备份失败：disk full", "正在恢复...", "恢复失败：gone",
         "工作区: ~/"},
    };
    TempFolder home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    const auto workspace = home.path() / "Work";
    std::filesystem::create_directories(workspace);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backupLabel);
        model.clearAllConversations();
        // Both operations answer only when the test says so, so the working state can be seen.
        NotchWorkspaceDone pending;
        std::vector<std::string> restored;
        NotchAssistantViewActions actions;
        actions.backupWorkspace = [&](NotchWorkspaceDone done) { pending = std::move(done); };
        actions.restoreWorkspace = [&](std::string path, NotchWorkspaceDone done) {
            restored.push_back(path);
            pending = std::move(done);
        };
        NotchAssistantMessage reply = message(NotchAssistantRole::assistant, "Done.");
        reply.coworkSummary = CoworkSummary{};
        reply.coworkSummary->workspace = workspace.string();
        append(reply);
        NotchAssistantView view(model, c.english, std::move(actions));
        view.resize(640, 420);
        view.show();
        settleView();
        auto* backup = view.messageList()->findChild<QToolButton*>("backupButton");
        auto* redo = view.messageList()->findChild<QToolButton*>("redoButton");
        ASSERT_TRUE(backup && redo);
        EXPECT_TRUE(backup->text().endsWith(QString::fromStdString(" " + c.backupLabel)));
        EXPECT_TRUE(redo->text().endsWith(QString::fromStdString(" " + c.redoLabel)));
        const auto status = [&] {
            auto found = named<QLabel>(view.messageList(), "backupStatus");
            return found.size() == 1 ? found[0]->text().toStdString() : std::string();
        };
        const auto answer = [&](bool succeeded, std::string text) {
            ASSERT_TRUE(pending);
            auto done = std::exchange(pending, nullptr);
            done({succeeded, std::move(text)});
            settleView();
        };

        // The workspace line comes last, below the buttons and their status line.
        const auto texts = labelTexts(view.messageList());
        const auto line = std::find_if(texts.begin(), texts.end(),
                                       [&](const std::string& t) { return t.starts_with(c.workspace); });
        ASSERT_NE(line, texts.end());
        EXPECT_EQ(*line, c.workspace + "Work");
        QLabel* workspaceLine = nullptr;
        for (auto* label : view.messageList()->findChildren<QLabel*>()) {
            if (label->text().toStdString() == *line) workspaceLine = label;
        }
        ASSERT_TRUE(workspaceLine);
        const auto top = [&](QWidget* widget) { return widget->mapTo(view.messageList(), QPoint()).y(); };
        EXPECT_GT(top(workspaceLine), top(backup));

        backup->click();
        EXPECT_EQ(status(), c.backingUp);
        EXPECT_FALSE(backup->isEnabled());
        EXPECT_FALSE(redo->isEnabled());
        answer(true, "/backups/one");
        EXPECT_EQ(status(), c.created);
        EXPECT_TRUE(backup->isEnabled());
        EXPECT_GT(top(workspaceLine), top(named<QLabel>(view.messageList(), "backupStatus").front()));

        // A failed second backup keeps the first one usable.
        backup->click();
        answer(false, "disk full");
        EXPECT_EQ(status(), c.backupFailed);
        ASSERT_TRUE(redo->isEnabled());
        redo->click();
        EXPECT_EQ(status(), c.restoring);
        EXPECT_FALSE(backup->isEnabled());
        answer(false, "gone");
        EXPECT_EQ(status(), c.restoreFailed);
        EXPECT_EQ(restored, std::vector<std::string>{"/backups/one"});
        if (c.english) saveScreenshot(view, "notch-assistant-vodiro-backup-failed");

        // Shown again after another conversation, the card starts afresh: nothing to redo yet.
        const std::string shown = *model.activeConversationID.value();
        model.startNewConversation();
        settleView();
        model.selectConversation(shown);
        settleView();
        redo = view.messageList()->findChild<QToolButton*>("redoButton");
        ASSERT_TRUE(redo);
        EXPECT_FALSE(redo->isEnabled());
        EXPECT_EQ(status(), "");
    }
    qputenv("HOME", savedHome);
}


// The island hosts the tab as the shell does. A change of look or language re-makes the tab's parts in
// the new colours and texts, and everything the user has in it carries on.
TEST_F(NotchAssistantViewTest, AChangeOfLookOrLanguageKeepsTheTabAndWhatTheUserHas) {
    TempFolder workspace;
    append(message(NotchAssistantRole::assistant, "An earlier chat."));
    const std::string earlier = *model.activeConversationID.value();
    model.startNewConversation();
    append(message(NotchAssistantRole::assistant, "Here is the plan."));
    NotchAssistantMessage reply = message(NotchAssistantRole::assistant, "Done.");
    reply.coworkSummary = CoworkSummary{};
    reply.coworkSummary->workspace = workspace.path().string();
    const std::string shown = append(reply);
    ASSERT_NE(shown, earlier);

    // Backups and restores answer only when the test says so.
    std::vector<NotchWorkspaceDone> pending;
    NotchIslandModel islandModel;
    NotchIslandView island(islandModel, model, context(), NotchShellActions{});
    island.setTabContent(NotchTab::assistant, [&](QWidget* parent) -> QWidget* {
        NotchAssistantViewActions actions;
        actions.backupWorkspace = [&](NotchWorkspaceDone done) { pending.push_back(std::move(done)); };
        actions.restoreWorkspace = [&](std::string, NotchWorkspaceDone done) { pending.push_back(std::move(done)); };
        return new NotchAssistantView(model, island.appearance().isEnglish, std::move(actions), parent);
    });
    islandModel.expandedSize.set(QSizeF(660, 420));
    islandModel.mode.set(NotchIslandMode::expandedPinned);
    island.resize(660, 420);
    island.show();
    island.selectTab(NotchTab::assistant);
    settleView();
    auto* view = dynamic_cast<NotchAssistantView*>(island.currentContent());
    ASSERT_NE(view, nullptr);
    const auto card = [&](const char* name) {
        auto found = named<QToolButton>(view->messageList(), name);
        return found.size() == 1 ? found[0] : nullptr;
    };
    const auto status = [&] {
        auto found = named<QLabel>(view->messageList(), "backupStatus");
        return found.size() == 1 ? found[0]->text().toStdString() : std::string();
    };
    // As the style sheet gives it: eight bits a channel.
    const auto textColour = [](QLabel* label) {
        label->ensurePolished();
        return label->palette().color(QPalette::WindowText).rgba();
    };
    const NotchTheme::Palette light = NotchTheme::palette(DashboardThemeStyle::mist);
    const NotchTheme::Palette dark = NotchTheme::palette(DashboardThemeStyle::noir);
    ASSERT_NE(light.textPrimary, dark.textPrimary);
    EXPECT_EQ(textColour(view->headerTitle()), light.textPrimary.rgba());

    // What the user has: a backup that makes Redo available, half a question, a picture, the sidebar.
    ASSERT_TRUE(card("backupButton"));
    card("backupButton")->click();
    ASSERT_EQ(pending.size(), 1u);
    std::exchange(pending, {}).front()({true, "/backups/one"});
    ASSERT_TRUE(card("redoButton")->isEnabled());
    view->inputField()->setFocus();
    QTest::keyClicks(view->inputField(), "half a thought");
    model.pendingImageData.set(makeSharedBytes(png(300, 200)));
    view->setSidebarShown(true);
    settleView();
    const std::vector<std::string> messages = view->shownMessageIDs();
    ASSERT_EQ(messages.size(), 2u);

    change([](AppSettings& s) { s.dashboardThemeStyle = "noir"; });
    settleView();
    ASSERT_EQ(island.currentContent(), view) << "the tab is kept, not built anew";
    EXPECT_EQ(textColour(view->headerTitle()), dark.textPrimary.rgba());
    EXPECT_EQ(view->headerTitle()->text(), "New Chat");
    EXPECT_EQ(view->inputField()->text(), "half a thought");
    EXPECT_EQ(model.inputText.value(), "half a thought");
    EXPECT_TRUE(view->attachmentRow()->isVisibleTo(view));
    EXPECT_EQ(model.activeConversationID.value(), shown);
    EXPECT_EQ(view->shownMessageIDs(), messages);
    EXPECT_TRUE(view->showsSidebar());
    EXPECT_TRUE(view->sidebar()->isVisibleTo(view));
    EXPECT_EQ(named<QAbstractButton>(view->sidebar(), "conversationRow").size(), 2u);
    ASSERT_TRUE(card("redoButton"));
    EXPECT_TRUE(card("redoButton")->isEnabled()) << "the backup still makes Redo available";
    EXPECT_EQ(status(), "Backup created.");
    saveScreenshot(island, "notch-assistant-after-dark-look");

    // A backup still running when the language changes: the card waits, then takes its result.
    card("backupButton")->click();
    ASSERT_EQ(pending.size(), 1u);
    uitext::setCurrentLanguage(AppLanguage::zh);
    change([](AppSettings& s) { s.appLanguage = "zh"; });
    settleView();
    ASSERT_EQ(island.currentContent(), view);
    EXPECT_EQ(view->headerTitle()->text(), "新对话");
    EXPECT_EQ(view->vodiroSwitch()->toolTip(), "剪影模式（与搜索/笔记互斥）");
    EXPECT_EQ(view->attachButton()->toolTip(), "上传图片");
    EXPECT_TRUE(contains(labelTexts(view->sidebar()), "对话历史"));
    EXPECT_TRUE(card("redoButton")->text().endsWith(" 重做"));
    EXPECT_FALSE(card("backupButton")->isEnabled()) << "the running backup still holds the card";
    EXPECT_FALSE(card("redoButton")->isEnabled());
    EXPECT_EQ(textColour(view->headerTitle()), dark.textPrimary.rgba());
    EXPECT_EQ(view->inputField()->text(), "half a thought");
    std::exchange(pending, {}).front()({true, "/backups/two"});
    EXPECT_EQ(status(), "备份完成。");
    EXPECT_TRUE(card("backupButton")->isEnabled());
    EXPECT_TRUE(card("redoButton")->isEnabled());
    card("redoButton")->click();
    EXPECT_EQ(status(), "正在恢复...");
    settleView();
    saveScreenshot(island, "notch-assistant-after-dark-look-chinese");
    std::exchange(pending, {}).front()({true, "done"});
    uitext::setCurrentLanguage(AppLanguage::en);
    NotchTheme::setCurrentStyle(DashboardThemeStyle::mist);
}

TEST_F(NotchAssistantViewTest, ScreenshotsInLightAndDarkLooks) {
    TempFolder out;
    out.write("cowork_report.html", "<html></html>");
    append(message(NotchAssistantRole::user, "Paint the harbour at dusk, please", makeSharedBytes(png(800, 450))));
    append(message(NotchAssistantRole::assistant, "Here it is: warm light over the water and the boats."));
    CoworkSummary summary;
    summary.steps = {{1, "read_file", "notes.txt", "Read 12 lines."},
                     {2, "write_file", "(none)", "Error: the disk is full"},
                     {3, "web_search", "harbour lights", "3 results"}};
    summary.workspace = "/home/u/Work";
    summary.recentFiles = {"/home/u/Work/out/summary.md", "/srv/elsewhere/log.txt"};
    summary.outputDirectory = out.path().string();
    summary.executionTime = 4.2;
    NotchAssistantMessage reply = message(NotchAssistantRole::assistant, "The summary is written.");
    reply.coworkSummary = summary;
    append(reply);
    append(message(NotchAssistantRole::user, "And a shorter one?"));
    model.setProcessing(true, *model.activeConversationID.value());
    model.errorText.set("The request failed.\nCheck the connection.");
    model.pendingImageData.set(makeSharedBytes(png(300, 200)));
    model.inputText.set("a question");

    for (const testing::IslandLook look : testing::kLightAndDarkLooks) {
        NotchTheme::setCurrentStyle(look.style);
        testing::IslandGround backdrop(QSize(640, 1000));
        auto* view = backdrop.hold(new NotchAssistantView(model, true, withWorkspaceActions(), &backdrop));
        view->setSidebarShown(true);
        backdrop.show();
        settleView();
        saveScreenshot(backdrop, std::string("notch-assistant-") + look.name);
    }
    NotchTheme::setCurrentStyle(DashboardThemeStyle::mist);
}

// The step numbers and symbols, the chips' texts and the file icons draw the accent on the card's own
// fills; in every look, also the dark ones with pale accents, they must stand out from them.
TEST_F(NotchAssistantViewTest, TheCardsAccentMarksStandOutInEveryLook) {
    CoworkSummary summary;
    summary.steps = {{1, "read_file", "notes.txt", "Read 12 lines."}};
    summary.workspace = "/home/u/Work";
    summary.recentFiles = {"/home/u/Work/out/summary.md"};
    NotchAssistantMessage reply = message(NotchAssistantRole::assistant, "Done.");
    reply.coworkSummary = summary;
    append(reply);
    // The contrast between the darkest and the lightest pixel inside `widget`, as drawn on `shot`.
    const auto contrastWithin = [&](const QImage& shot, QWidget& top, QWidget* widget) {
        const QRect area(widget->mapTo(&top, QPoint(0, 0)), widget->size());
        double darkest = 1, lightest = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const double value = relativeLuminance(shot.pixelColor(x, y));
                darkest = std::min(darkest, value);
                lightest = std::max(lightest, value);
            }
        }
        return (lightest + 0.05) / (darkest + 0.05);
    };
    for (const DashboardThemeStyle style : kAllDashboardThemeStyles) {
        SCOPED_TRACE(std::string(rawValue(style)));
        NotchTheme::setCurrentStyle(style);
        testing::IslandGround backdrop(QSize(480, 400));
        backdrop.hold(new NotchAssistantView(model, true, withWorkspaceActions(), &backdrop));
        backdrop.show();
        settleView();
        const QImage shot = backdrop.grab().toImage();
        for (const char* name : {"stepBadge", "stepSymbol", "backupButton", "fileIcon"}) {
            auto* mark = backdrop.findChild<QWidget*>(name);
            ASSERT_NE(mark, nullptr) << name;
            EXPECT_GE(contrastWithin(shot, backdrop, mark), 3.0) << name;
        }
    }
    NotchTheme::setCurrentStyle(DashboardThemeStyle::mist);
}

}  // namespace
}  // namespace corvanta
