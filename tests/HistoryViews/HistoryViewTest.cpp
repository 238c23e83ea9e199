#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QThreadPool>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>

#include "Foundation/ImageKit.h"
#include "History/HistoryFixture.h"
#include "History/Views/HistoryView.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/KitControls.h"
#include "Platform/Fake/FakeFilePicker.h"
#include "Platform/Fake/FakePasteboard.h"
#include "support/WidgetTestSupport.h"

namespace corvanta::testing {
namespace {

std::string pngOf(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return encodePng(image).value();
}

struct HistoryViewTest : HistoryFixture {
    HistoryViewTest() {
        ensureWidgetApplication();
        applyTheme(*storage);
        // As inside the dashboard window: the page's widgets take the look's colours as they are made.
        QApplication::setPalette(windowPalette(currentPalette()));
        context.storage = storage;
        context.history = history;
        context.historyConversations = service;
        context.pasteboard = pasteboard;
        context.filePicker = picker;
    }

    // Seeds a mail conversation (with an input image, an edited answer and markers) and a notes one.
    void seedConversations() {
        HistoryEntry first = historyEntry("Draft a reply to Anna about the Friday meeting", 10, "com.mail", "Mail",
                                          "Hi Anna, Friday at ten works for me.");
        first.intent = "reply";
        first.windowTitle = "Inbox";
        first.editedText = "Hi Anna, Friday at ten is fine.";
        first.wasEdited = true;
        first.retryCount = 2;
        const std::string id = makeUuid();
        first.inputImagePath = *history->saveHistoryImage(pngOf(1200, 900, QColor(90, 140, 220)), id, "input");
        HistoryEntry second = historyEntry("Make it shorter", 20, "com.mail", "Mail", "Friday at ten works.");
        second.intent = "polish";
        HistoryEntry notes = historyEntry("Summarise my notes", 5, "com.notes", "Notes", "Three points.");
        seed({notes, first, second});
    }

    std::unique_ptr<HistoryView> open(QSize size = QSize(900, 620)) {
        auto view = std::make_unique<HistoryView>(context);
        view->setPalette(windowPalette(currentPalette()));
        view->setAutoFillBackground(true);
        view->resize(size);
        view->show();
        settle();
        return view;
    }

    // Lets image decodes land and layouts settle.
    void settle() {
        for (int round = 0; round < 20; ++round) {
            loop.runUntilIdle();
            QApplication::processEvents();
            QThreadPool::globalInstance()->waitForDone(50);
        }
        loop.runUntilIdle();
        QApplication::processEvents();
    }

    // Runs the loop and Qt's events until `done` holds (pictures are decoded on workers and land
    // when they land); false when it never does.
    bool settleUntil(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            loop.runUntilIdle();
            QApplication::processEvents();
            QThreadPool::globalInstance()->waitForDone(10);
        }
        settle();
        return true;
    }

    DashboardContext context;
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeFilePicker> picker = std::make_shared<FakeFilePicker>();
};

QRect inWindow(const QWidget* widget) { return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()); }

TEST_F(HistoryViewTest, EmptyPage) {
    auto view = open();
    EXPECT_TRUE(view->emptyList()->isVisible());
    EXPECT_TRUE(view->emptyConversation()->isVisible());
    EXPECT_EQ(view->conversation(), nullptr);
    EXPECT_GE(view->minimumWidth(), 600);
    saveScreenshot(*view, "history-empty");
}

TEST_F(HistoryViewTest, GroupsWithTheNewestConversationSelected) {
    seedConversations();
    auto view = open();
    const auto showsPicture = [&] {
        if (view->conversation() == nullptr) return false;
        for (HistoryConversationTurn* turn : view->conversation()->turns()) {
            for (HistoryMessageBubble* bubble : turn->bubbles()) {
                if (bubble->picture() != nullptr) return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(settleUntil(showsPicture)) << "the input picture never arrived";
    ASSERT_EQ(view->list()->model()->rowCount(), 2);
    EXPECT_EQ(view->model().selectedAppID(), "bundle:com.mail");
    ASSERT_NE(view->conversation(), nullptr);
    const auto& turns = view->conversation()->turns();
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns.front()->entry().inputText.substr(0, 5), "Draft") << "oldest first";
    EXPECT_EQ(view->conversation()->countLabel()->text(), "2 条记录");
    const QImage shot = saveScreenshot(*view, "history-conversation");

    // The splitter's panes keep their minimum widths.
    const QList<int> sizes = view->splitter()->sizes();
    EXPECT_GE(sizes[0], 280);
    EXPECT_GE(sizes[1], 320);

    // Bubbles: the user's and edited on the right with at least 40 free, the assistant's on the
    // left, none wider than 420, the picture within 360 × 240.
    int pictures = 0;
    for (HistoryConversationTurn* turn : turns) {
        for (HistoryMessageBubble* bubble : turn->bubbles()) {
            const QRect row = inWindow(bubble);
            const QRect frame = inWindow(bubble->bubble());
            EXPECT_LE(frame.width(), HistoryMessageBubble::maxBubbleWidth);
            if (bubble->role() == HistoryMessageRole::assistant) {
                EXPECT_EQ(frame.left(), row.left());
                EXPECT_GE(row.right() - frame.right(), HistoryMessageBubble::minSideSpace);
            } else {
                EXPECT_EQ(frame.right(), row.right());
                EXPECT_GE(frame.left() - row.left(), HistoryMessageBubble::minSideSpace);
            }
            if (QWidget* picture = bubble->picture()) {
                ++pictures;
                EXPECT_LE(picture->width(), 360);
                EXPECT_LE(picture->height(), 240);
                EXPECT_EQ(picture->size(), QSize(320, 240)) << "4:3 kept";
                // The picture's blue shows in the screenshot.
                const QPoint centre = inWindow(picture).center();
                const QColor seen = shot.pixelColor(centre);
                EXPECT_GT(seen.blue(), seen.red());
            }
        }
    }
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(turns.front()->bubbles().size(), 3u) << "user, assistant and edited";
}

TEST_F(HistoryViewTest, ClickingARowSelectsItsConversation) {
    seedConversations();
    auto view = open();
    const QRect notesRow = view->list()->visualRect(view->list()->model()->index(1, 0));
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, notesRow.center());
    settle();
    EXPECT_EQ(view->model().selectedAppID(), "bundle:com.notes");
    ASSERT_NE(view->conversation(), nullptr);
    EXPECT_EQ(view->conversation()->turns().size(), 1u);
}

TEST_F(HistoryViewTest, ManageTickDeleteAndDone) {
    seedConversations();
    auto view = open();
    EXPECT_TRUE(view->manageButton()->isVisible());
    EXPECT_FALSE(view->deleteButton()->isVisible());
    QTest::mouseClick(view->manageButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->deleteButton()->isVisible());
    EXPECT_FALSE(view->deleteButton()->isEnabled());
    EXPECT_FALSE(view->conversation()->sendButton()->isEnabled());

    HistoryConversationTurn* turn = view->conversation()->turns().back();
    ASSERT_TRUE(turn->tickButton()->isVisible());
    QTest::mouseClick(turn->tickButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->deleteButton()->isEnabled());
    EXPECT_EQ(view->selectedCountLabel()->text(), "已选 1");
    EXPECT_TRUE(turn->tickButton()->isChecked());
    saveScreenshot(*view, "history-manage");

    QTest::mouseClick(view->doneButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->model().selectedEntryIDs().empty());
    EXPECT_FALSE(turn->tickButton()->isVisible());
    EXPECT_TRUE(view->manageButton()->isVisible());

    // Tick again and delete: the entry goes, manage mode stays.
    QTest::mouseClick(view->manageButton(), Qt::LeftButton);
    QTest::mouseClick(view->conversation()->turns().back()->tickButton(), Qt::LeftButton);
    QTest::mouseClick(view->deleteButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(history->entries().size(), 2u);
    EXPECT_EQ(view->conversation()->turns().size(), 1u);
    EXPECT_TRUE(view->doneButton()->isVisible());
}

// Every Tab stop of the page has a name for assistive tools, browsing and managing: the search
// field, the application list, the conversation (a Tab stop from which the keys scroll it), the
// reply field, the buttons and each record's tick, named by the message it ticks.
TEST_F(HistoryViewTest, EveryTabStopHasAName) {
    seedConversations();
    auto view = open();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    struct Case {
        bool managing;
        std::vector<QWidget*> (*expected)(HistoryView&);
    };
    const Case cases[] = {
        {false,
         [](HistoryView& page) {
             return std::vector<QWidget*>{page.searchField(), page.list(), page.conversation()->scrollArea(),
                                          page.conversation()->editor()};
         }},
        {true,
         [](HistoryView& page) {
             return std::vector<QWidget*>{page.doneButton(), page.conversation()->turns().front()->tickButton(),
                                          page.conversation()->turns().back()->tickButton()};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.managing ? "managing" : "browsing");
        view->model().setManaging(c.managing);
        settle();
        view->searchField()->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> stops;
        for (QWidget* at = QApplication::focusWidget(); at != nullptr && std::ranges::find(stops, at) == stops.end();
             at = QApplication::focusWidget()) {
            stops.push_back(at);
            QTest::keyClick(at, Qt::Key_Tab);
        }
        for (QWidget* expected : c.expected(*view)) {
            EXPECT_TRUE(std::ranges::find(stops, expected) != stops.end())
                << expected->metaObject()->className() << " is no Tab stop";
        }
        for (QWidget* stop : stops) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(stop);
            ASSERT_NE(face, nullptr);
            EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty())
                << "a " << stop->metaObject()->className() << " without a name";
        }
    }
    const std::vector<HistoryConversationTurn*>& turns = view->conversation()->turns();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(turns.front()->tickButton())->text(QAccessible::Name),
              "Draft a reply to Anna about the Friday meeting");
}

TEST_F(HistoryViewTest, CopyOutputLeavesExactlyTheAnswer) {
    seedConversations();
    auto view = open();
    pasteboard->simulateCopy("something else");
    HistoryMessageBubble* assistant = nullptr;
    HistoryMessageBubble* user = nullptr;
    for (HistoryMessageBubble* bubble : view->conversation()->turns().back()->bubbles()) {
        if (bubble->role() == HistoryMessageRole::assistant) assistant = bubble;
        if (bubble->role() == HistoryMessageRole::user) user = bubble;
    }
    ASSERT_NE(assistant, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->buildContextMenu(), nullptr) << "the user's message offers nothing";
    QMenu* menu = assistant->buildContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), "复制输出");
    menu->actions().front()->trigger();
    ASSERT_EQ(pasteboard->items().size(), 1u);
    EXPECT_EQ(pasteboard->readString(), "Friday at ten works.");
}

TEST_F(HistoryViewTest, ReplyBoxSendsAndShowsTheSpinnerThenTheAnswer) {
    seedConversations();
    generator->delay = std::chrono::seconds(5);
    auto view = open();
    HistoryConversationView* pane = view->conversation();
    EXPECT_FALSE(pane->sendButton()->isEnabled());
    QTest::keyClicks(pane->editor(), "   ");
    EXPECT_FALSE(pane->sendButton()->isEnabled()) << "white space alone cannot be sent";
    QTest::keyClicks(pane->editor(), "and in German?");
    EXPECT_TRUE(pane->sendButton()->isEnabled());
    EXPECT_FALSE(pane->spinner()->isVisible());
    QTest::mouseClick(pane->sendButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(pane->spinner()->isVisible());
    EXPECT_FALSE(pane->editor()->isEnabled());
    EXPECT_TRUE(pane->editor()->toPlainText().isEmpty());
    ASSERT_EQ(pane->turns().size(), 3u) << "the reply shows at once";
    EXPECT_EQ(pane->turns().back()->entry().outputText, "Thinking...");
    saveScreenshot(*view, "history-sending");

    loop.advance(std::chrono::seconds(6));
    settle();
    EXPECT_FALSE(pane->spinner()->isVisible());
    EXPECT_EQ(pane->turns().back()->entry().outputText, "The answer");
    EXPECT_EQ(generator->requests.back().intentText, "and in German?");
}

TEST_F(HistoryViewTest, AnErrorShowsUnderTheConversation) {
    seedConversations();
    generator->respond = [](const GenerationRequest&) -> GenerationResult {
        throw ProcessingError::generationFailed("the model is unavailable");
    };
    auto view = open();
    HistoryConversationView* pane = view->conversation();
    QTest::keyClicks(pane->editor(), "again");
    QTest::mouseClick(pane->sendButton(), Qt::LeftButton);
    loop.advance(std::chrono::seconds(1));
    settle();
    EXPECT_TRUE(pane->errorLabel()->isVisible());
    EXPECT_EQ(pane->errorLabel()->text(), "Generation failed: the model is unavailable");
    EXPECT_EQ(pane->turns().back()->entry().outputText, "Generation failed: the model is unavailable");
    saveScreenshot(*view, "history-error");
}

TEST_F(HistoryViewTest, AttachingThroughThePickerShowsTheChip) {
    seedConversations();
    auto view = open();
    HistoryConversationView* pane = view->conversation();
    QTest::mouseClick(pane->attachButton(), Qt::LeftButton);
    ASSERT_TRUE(picker->isOpen());
    EXPECT_FALSE(picker->requests().back().filters.empty());
    picker->answer(folder.write("photo.png", pngOf(200, 100, Qt::darkGreen)));
    ASSERT_TRUE(loop.runUntil([&] { return !pane->model().isImporting(); }, std::chrono::seconds(5)));
    settle();
    ASSERT_NE(pane->attachmentRow(), nullptr);
    EXPECT_EQ(pane->attachmentRow()->label(), "photo.png");
    EXPECT_TRUE(pane->attachmentRow()->showsPreview());
    EXPECT_TRUE(pane->sendButton()->isEnabled()) << "an attachment alone can be sent";
    saveScreenshot(*view, "history-image-chip");

    QTest::mouseClick(pane->attachButton(), Qt::LeftButton);
    picker->answer(folder.write("notes.csv", "a,b\n1,2\n"));
    ASSERT_TRUE(loop.runUntil([&] { return !pane->model().isImporting(); }, std::chrono::seconds(5)));
    settle();
    ASSERT_NE(pane->attachmentRow(), nullptr);
    EXPECT_EQ(pane->attachmentRow()->label(), "notes.csv");
    EXPECT_FALSE(pane->attachmentRow()->showsPreview());
    saveScreenshot(*view, "history-file-chip");

    QTest::mouseClick(pane->attachmentRow()->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(pane->attachmentRow(), nullptr);

    // A cancelled dialog changes nothing.
    QTest::mouseClick(pane->attachButton(), Qt::LeftButton);
    picker->answer(std::nullopt);
    EXPECT_FALSE(pane->model().isImporting());
}

TEST(HistoryAttachmentRowTest, LabelsAndPreviews) {
    ensureWidgetApplication();
    struct Case {
        HistoryAttachment attachment;
        bool english;
        const char* label;
        bool preview;
    };
    const Case cases[] = {
        {{pngOf(10, 10, Qt::red), "shot.png", std::nullopt}, true, "shot.png", true},
        {{pngOf(10, 10, Qt::red), "", std::nullopt}, true, "Image attached", true},
        {{"not an image", std::nullopt, std::nullopt}, false, "已附图片", false},
        {{std::nullopt, std::nullopt, "text"}, true, "Attachment", false},
        {{}, false, "附件", false},
    };
    for (const Case& c : cases) {
        HistoryAttachmentRow row(c.attachment, c.english);
        EXPECT_EQ(row.label(), c.label);
        EXPECT_EQ(row.showsPreview(), c.preview) << c.label;
    }
}

}  // namespace
}  // namespace corvanta::testing
