#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "Immersive/ImmersiveFixture.h"
#include "Immersive/Views/ImmersiveModeView.h"
#include "Immersive/Views/ImmersiveParts.h"
#include "Immersive/Views/PasteAwareLineEdit.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/KitAccessibility.h"
#include "Localization/UIText.h"
#include "support/WidgetTestSupport.h"

namespace corvanta::testing {
namespace {

// The fill of a region (its most common colour) and the colour that stands out most from it (its
// text).
struct RegionColours {
    QColor fill;
    QColor text;
};
RegionColours regionColours(const QImage& image, const QRect& region) {
    std::map<QRgb, int> counts;
    const QRect inside = region.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
    }
    RegionColours colours;
    if (counts.empty()) return colours;
    const auto common = std::max_element(counts.begin(), counts.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    colours.fill = QColor::fromRgb(common->first);
    colours.text = colours.fill;
    for (const auto& [rgb, count] : counts) {
        if (contrastRatio(QColor::fromRgb(rgb), colours.fill) > contrastRatio(colours.text, colours.fill)) {
            colours.text = QColor::fromRgb(rgb);
        }
    }
    return colours;
}

class ImmersiveViewTest : public ImmersiveFixture {
protected:
    ImmersiveViewTest() {
        ensureWidgetApplication();
        ImmersiveViewContext context;
        context.controller = controller;
        context.loop = &loop;
        context.backups = immersive::WorkspaceBackupAccess{
            [this]() -> Task<std::string> { return fakeBackup(this); },
            [this](std::string) -> Task<std::string> { return fakeRestore(); },
            [this] { return workspaceHeld; }};
        context.openPath = [this](const std::filesystem::path& path) { opened.push_back(path.string()); };
        context.copyText = [this](const std::string& text) { copied.push_back(text); };
        view = std::make_unique<ImmersiveModeView>(std::move(context));
        view->resize(520, 320);
    }
    ~ImmersiveViewTest() override { view.reset(); }

    static Task<std::string> fakeBackup(ImmersiveViewTest* test) {
        ++test->backups;
        co_return "/workspace/.cowork/backup/workspace_" + std::to_string(test->backups);
    }
    static Task<std::string> fakeRestore() { co_return std::string("Restored 3 items."); }

    // Waits for the turn or the bubble's flow without waiting for the guide's timer.
    void waitIdle() {
        ASSERT_TRUE(loop.runUntil(
            [&] {
                if (model().isProcessing.value() || controller->isAttaching()) return false;
                for (const auto& bubble : view->bubbles()) {
                    if (bubble->statusLabel()->text().endsWith(QStringLiteral("..."))) return false;
                }
                return true;
            },
            std::chrono::seconds(20)));
        QApplication::processEvents();
    }
    void show() {
        view->show();
        QApplication::processEvents();
    }
    // Makes the next Vodiro turn end with a report written in `output`.
    void reportReadyIn(const TempDir& output) {
        state->coworkResult.message = "Report ready";
        state->coworkResult.outputDirectory = output.path().string();
        state->coworkResult.workspaceDirectory = "/workspace";
        std::ofstream(output.path() / "cowork_report.html") << "<html/>";
    }
    // Waits until the guide's slide in or out (an animation of its width) has ended.
    bool guideSlideEnds() {
        return QTest::qWaitFor(
            [&] {
                for (const QPropertyAnimation* slide : view->findChildren<QPropertyAnimation*>()) {
                    if (slide->targetObject() == view->guide() && slide->state() == QAbstractAnimation::Running) return false;
                }
                return true;
            },
            5000);
    }

    std::unique_ptr<ImmersiveModeView> view;
    std::vector<std::string> opened;
    std::vector<std::string> copied;
    int backups = 0;
    bool workspaceHeld = false;
};

TEST_F(ImmersiveViewTest, CardOpacityIsClampedAndChipsFollowTheirLanguages) {
    for (const auto& [stored, drawn] : std::vector<std::pair<double, double>>{{0, 0.2}, {1.5, 1.0}, {0.6, 0.6}}) {
        storage->updateSettings([&](AppSettings& s) { s.immersiveBackgroundOpacity = stored; });
        EXPECT_DOUBLE_EQ(view->cardOpacity(), drawn);
    }
    struct Case {
        const char* appLanguage;
        AppLanguage interface;
        const char* title;
        const char* vodiro;
        const char* web;
    };
    const std::vector<Case> cases = {
        {"ja", AppLanguage::ja, "Mini Window", "シャドウ", "Web"},
        {"zh", AppLanguage::zh, "迷你窗口", "剪影", "搜索"},
        {"es", AppLanguage::es, "Mini Window", "Sombra", "Web"},
    };
    for (const Case& c : cases) {
        uitext::setCurrentLanguage(c.interface);
        storage->updateSettings([&](AppSettings& s) { s.appLanguage = c.appLanguage; });
        controller->showImmersivePanel();
        EXPECT_EQ(view->titleLabel()->text().toStdString(), c.title);
        EXPECT_TRUE(view->vodiroChip()->text().endsWith(QString::fromUtf8(c.vodiro))) << c.appLanguage;
        EXPECT_TRUE(view->webChip()->text().endsWith(QString::fromUtf8(c.web))) << c.appLanguage;
    }
    uitext::setCurrentLanguage(AppLanguage::en);
}

TEST_F(ImmersiveViewTest, SendIsEnabledByTextOrAttachmentAndEverythingButFieldAndCloseWaitsWhileBusy) {
    show();
    QTest::keyClicks(view->inputField(), "  ");
    EXPECT_EQ(model().inputText.value(), "  ");
    EXPECT_FALSE(view->sendButton()->isEnabled());
    model().pendingAttachment.set(ImmersiveAttachment{std::nullopt, std::string("a.txt"), std::string("t")});
    EXPECT_TRUE(view->sendButton()->isEnabled());
    EXPECT_TRUE(view->attachmentRow()->isVisible());
    EXPECT_EQ(view->attachmentLabel()->text().toStdString(), "a.txt");

    state->hold = true;
    QTest::keyClicks(view->inputField(), "hello");
    QTest::keyClick(view->inputField(), Qt::Key_Return);
    EXPECT_TRUE(model().isProcessing.value());
    EXPECT_EQ(view->inputField()->text(), QString());  // cleared from the model
    QTest::keyClicks(view->inputField(), "next");
    EXPECT_FALSE(view->sendButton()->isEnabled());
    EXPECT_FALSE(view->vodiroChip()->isEnabled());
    EXPECT_FALSE(view->webChip()->isEnabled());
    EXPECT_FALSE(view->attachButton()->isEnabled());
    EXPECT_FALSE(view->screenshotButton()->isEnabled());
    EXPECT_TRUE(view->inputField()->isEnabled());
    EXPECT_TRUE(view->borderRunning());
    saveScreenshot(*view, "immersive_processing_border");
    view->hide();
    EXPECT_FALSE(view->borderRunning());  // hidden: no redraws
    state->hold = false;
    settle();
    show();
    EXPECT_FALSE(view->borderRunning());
    EXPECT_TRUE(view->sendButton()->isEnabled());
}

// Send pressed by key is disabled while the reply is awaited: the focus goes back to the field, not
// on to Close, so the next message lands there and its first space does not close the chat. A chip
// that holds the focus when a turn starts hands it to the field too.
TEST_F(ImmersiveViewTest, AKeyboardSendLeavesTheFocusInTheFieldAndTheChatOpen) {
    controller->showImmersivePanel();
    show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(controller->isActive());
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        state->hold = true;
        view->inputField()->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(view->inputField(), "hello");
        QTest::keyClick(view->inputField(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), view->sendButton());
        QTest::keyClick(view->sendButton(), key);
        ASSERT_TRUE(model().isProcessing.value());
        EXPECT_EQ(QApplication::focusWidget(), view->inputField());
        QTest::keyClicks(QApplication::focusWidget(), "a b");
        EXPECT_EQ(view->inputField()->text(), QStringLiteral("a b"));
        EXPECT_EQ(model().inputText.value(), "a b");
        EXPECT_TRUE(controller->isActive());
        EXPECT_TRUE(view->isVisible());
        state->hold = false;
        settle();
        QApplication::processEvents();
        view->inputField()->clear();
        model().inputText.set("");
    }

    // A chip focused by Tab when a turn starts elsewhere (the hotkey, a screenshot).
    state->hold = true;
    view->webChip()->setFocus(Qt::TabFocusReason);
    send("from elsewhere");
    ASSERT_TRUE(model().isProcessing.value());
    EXPECT_EQ(QApplication::focusWidget(), view->inputField());
    state->hold = false;
    settle();
}

// What an assistive tool does to the field through its editable text (Qt's bridge sets the whole
// text for SetTextContents and InsertText, as a program does) is the draft as typing is: Send becomes
// usable, and Return sends the tool's text, also in place of text typed before it.
TEST_F(ImmersiveViewTest, TextAToolSetsInTheFieldIsTheDraftThatReturnSends) {
    show();
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(view->inputField());
    ASSERT_NE(field, nullptr);
    QAccessibleEditableTextInterface* editable = field->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    const auto length = [&] { return field->textInterface()->characterCount(); };

    EXPECT_FALSE(view->sendButton()->isEnabled());
    editable->replaceText(0, length(), QStringLiteral("set by a tool"));
    EXPECT_EQ(model().inputText.value(), "set by a tool");
    EXPECT_TRUE(view->sendButton()->isEnabled());
    editable->deleteText(0, length());
    EXPECT_EQ(model().inputText.value(), "");
    EXPECT_FALSE(view->sendButton()->isEnabled());

    QTest::keyClicks(view->inputField(), "typed by hand");
    editable->replaceText(0, length(), QStringLiteral("replaced by a tool"));
    editable->insertText(length(), QStringLiteral(" and more"));
    EXPECT_EQ(model().inputText.value(), "replaced by a tool and more");
    QTest::keyClick(view->inputField(), Qt::Key_Return);
    settle();
    ASSERT_FALSE(model().messages.value().empty());
    EXPECT_EQ(model().messages.value().front().displayText, "replaced by a tool and more");
    EXPECT_EQ(view->inputField()->text(), QString());
}

// The panel is a window to assistive tools, named by its title in the panel's language. Activated,
// it has the keyboard in its field rather than on its first chip, also when it is shown again after
// the focus was left on a chip. (That showing it leaves the keyboard where it was is checked on the
// X display: this platform activates what it shows.)
TEST_F(ImmersiveViewTest, ThePanelIsANamedWindowWhoseActivationPutsTheKeyboardInTheField) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Mini Window");

    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        view->orderFront();
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        EXPECT_EQ(QApplication::focusWidget(), view->inputField());
        view->webChip()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), view->webChip());
        view->orderOut();
    }

    storage->updateSettings([](AppSettings& s) { s.appLanguage = "zh"; });
    controller->showImmersivePanel();
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("迷你窗口"));
    storage->updateSettings([](AppSettings& s) { s.appLanguage = "en"; });
}

// The Vodiro and Web chips are check boxes to assistive tools whose state follows a click; Tab walks
// every control in reading order, Close and a Vodiro bubble's buttons included, passing over Send
// while it cannot be used; each shows the focus ring.
TEST_F(ImmersiveViewTest, ChipsAreCheckBoxesAndTabWalksEveryControlInReadingOrder) {
    TempDir output;
    reportReadyIn(output);
    show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

    struct Chip {
        QPushButton* button;
        Published<bool>& flag;
    };
    for (const Chip& chip :
         {Chip{view->webChip(), model().webSearchEnabled}, Chip{view->vodiroChip(), model().coworkEnabled}}) {
        SCOPED_TRACE(chip.button->accessibleName().toStdString());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(chip.button);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::CheckBox);
        EXPECT_TRUE(face->state().checkable);
        EXPECT_FALSE(face->state().checked);
        QTest::mouseClick(chip.button, Qt::LeftButton);
        EXPECT_TRUE(chip.flag.value());
        EXPECT_TRUE(face->state().checked);
        chip.flag.set(false);  // changed elsewhere
        EXPECT_FALSE(face->state().checked);
    }

    // A Vodiro turn leaves a bubble with its report and backup buttons.
    model().coworkEnabled.set(true);
    send("make a report");
    waitIdle();
    QApplication::processEvents();
    ASSERT_FALSE(view->bubbles().empty());
    ImmersiveBubbleView* bubble = view->bubbles().back();
    const std::vector<QWidget*> withoutSend{view->vodiroChip(),       view->webChip(),        view->closeButton(),
                                            bubble->reportButton(),   bubble->backupButton(), view->attachButton(),
                                            view->screenshotButton(), view->inputField()};
    ASSERT_FALSE(view->sendButton()->isEnabled());
    const auto walk = [&] {
        std::vector<QWidget*> reached;
        view->vodiroChip()->setFocus(Qt::TabFocusReason);
        for (QWidget* focused = QApplication::focusWidget(); focused != nullptr && reached.size() < 20;) {
            if (std::find(reached.begin(), reached.end(), focused) != reached.end()) break;
            reached.push_back(focused);
            QTest::keyClick(focused, Qt::Key_Tab);
            focused = QApplication::focusWidget();
        }
        return reached;
    };
    EXPECT_EQ(walk(), withoutSend) << "Send is passed over while it cannot send";
    QTest::keyClicks(view->inputField(), "thanks");
    ASSERT_TRUE(view->sendButton()->isEnabled());
    std::vector<QWidget*> withSend = withoutSend;
    withSend.push_back(view->sendButton());
    EXPECT_EQ(walk(), withSend);

    // Each stop but the field shows the ring while the keyboard holds it.
    for (QWidget* stop : withSend) {
        if (stop == view->inputField()) continue;
        stop->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(hasKeyboardFocus(*stop)) << stop->accessibleName().toStdString();
    }
    // The ring on a chip and on Close, under a light and a dark look of the dashboard.
    for (const auto& [style, name] :
         {std::pair{DashboardThemeStyle::mist, "light"}, std::pair{DashboardThemeStyle::noir, "dark"}}) {
        setCurrentPalette(DashboardThemePalette::palette(style));
        view->webChip()->setFocus(Qt::TabFocusReason);
        saveScreenshot(*view, std::string("immersive_focus_web_") + name);
        view->closeButton()->setFocus(Qt::TabFocusReason);
        saveScreenshot(*view, std::string("immersive_focus_close_") + name);
    }
    setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist));
    const bool wasActive = controller->isActive();
    QTest::keyClick(view->closeButton(), Qt::Key_Space);
    EXPECT_NE(controller->isActive(), wasActive) << "Space on the focused Close runs it";
}

TEST_F(ImmersiveViewTest, GuideSlidesInWithVodiroModeAndTicksOnlyWhileShown) {
    show();
    EXPECT_FALSE(view->guide()->isVisible());
    QTest::mouseClick(view->vodiroChip(), Qt::LeftButton);
    EXPECT_TRUE(model().coworkEnabled.value());
    EXPECT_EQ(view->inputField()->placeholderText().toStdString(), "Describe a task...");
    EXPECT_TRUE(view->guide()->isVisible());
    EXPECT_TRUE(view->guide()->model().isRunning());
    loop.advance(std::chrono::milliseconds(2400));
    EXPECT_EQ(view->guide()->model().activeStep.value(), 1);
    EXPECT_TRUE(view->guide()->stepLabels()[1]->text().endsWith(QStringLiteral("Describe the deliverable")));
    EXPECT_TRUE(guideSlideEnds());
    saveScreenshot(*view, "immersive_vodiro_guide");
    view->hide();
    EXPECT_FALSE(view->guide()->model().isRunning());
    show();
    QTest::mouseClick(view->vodiroChip(), Qt::LeftButton);
    EXPECT_TRUE(guideSlideEnds());
    EXPECT_FALSE(view->guide()->isVisible());
    EXPECT_FALSE(view->guide()->model().isRunning());
}

TEST_F(ImmersiveViewTest, GuideStepsWrapInsideTheirPillsAndDimmedOnesStayReadableOverLightAndDarkDesktops) {
    show();
    QTest::mouseClick(view->vodiroChip(), Qt::LeftButton);
    loop.advance(std::chrono::milliseconds(2400));
    ASSERT_TRUE(guideSlideEnds());
    const std::vector<QLabel*>& steps = view->guide()->stepLabels();
    ASSERT_EQ(steps.size(), 4u);
    ASSERT_EQ(view->guide()->model().activeStep.value(), 1);

    // Each step's lines fit inside its pill with room around them; "Choose a workspace folder"
    // takes two lines at the guide's width.
    int wrapped = 0;
    for (QLabel* step : steps) {
        const QRect inner = step->contentsRect();
        const QRect lines = step->fontMetrics().boundingRect(QRect(0, 0, inner.width(), 1000),
                                                             Qt::TextWordWrap, step->text());
        if (lines.height() > step->fontMetrics().lineSpacing()) ++wrapped;
        EXPECT_GE(inner.height(), lines.height()) << step->text().toStdString();
        EXPECT_GE(inner.left(), 4) << step->text().toStdString();
        EXPECT_GE(inner.top(), 2) << step->text().toStdString();
        EXPECT_GE(step->height() - 1 - inner.bottom(), 2) << step->text().toStdString();
    }
    EXPECT_GE(wrapped, 1) << "no step wraps at this width";

    // The panel is translucent: the dimmed steps are read against a light and a dark desktop.
    const auto regionOf = [&](QLabel* step) {
        return QRect(step->mapTo(view.get(), QPoint(0, 0)), step->size()).adjusted(3, 3, -3, -3);
    };
    for (const auto& [backdrop, name] : {std::pair{QColor(Qt::white), "immersive_vodiro_guide_light_desktop"},
                                         std::pair{QColor(Qt::black), "immersive_vodiro_guide_dark_desktop"}}) {
        const QImage image = saveScreenshot(*view, name, backdrop);
        const RegionColours active = regionColours(image, regionOf(steps[1]));
        for (const std::size_t dimmed : {0u, 2u, 3u}) {
            const RegionColours step = regionColours(image, regionOf(steps[dimmed]));
            EXPECT_GE(contrastRatio(step.text, step.fill), 4.5) << name << ", step " << dimmed;
            // Still dimmed: its text plainly darker than the active step's.
            EXPECT_LE(relativeLuminance(step.text), 0.8 * relativeLuminance(active.text)) << name << ", step " << dimmed;
        }
    }
}

TEST_F(ImmersiveViewTest, ScreenshotsOfTheMainStates) {
    show();
    EXPECT_TRUE(view->emptyLabel()->isVisible());
    EXPECT_EQ(view->emptyLabel()->text().toStdString(), "No messages yet");
    saveScreenshot(*view, "immersive_empty");

    send("<b>x</b>");
    settle();
    QApplication::processEvents();
    ASSERT_EQ(view->bubbles().size(), 2u);
    EXPECT_FALSE(view->emptyLabel()->isVisible());
    QLabel* text = view->bubbles()[0]->textLabel();
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(), QStringLiteral("<b>x</b>"));
    saveScreenshot(*view, "immersive_chat");

    controller->attachPastedImage(encodePng(FakeScreenCapture::testImage(300, 200)).value());
    model().errorText.set(std::string("Unsupported file."));
    QApplication::processEvents();
    EXPECT_TRUE(view->errorLabel()->isVisible());
    saveScreenshot(*view, "immersive_attachment_error");
    model().errorText.set(std::string());
    EXPECT_FALSE(view->errorLabel()->isVisible());
}

TEST_F(ImmersiveViewTest, ListScrollsToTheNewestMessageOnceLayoutSettles) {
    show();
    for (int i = 0; i < 8; ++i) {
        send("message " + std::to_string(i));
        settle();
    }
    QApplication::processEvents();
    QScrollBar* bar = view->list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// `count` messages, every third with a picture of one colour, some with text of several lines.
std::vector<ImmersiveChatMessage> longConversation(int count) {
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(200, 60, 30));
    const std::string png = encodePng(picture).value();
    std::vector<ImmersiveChatMessage> messages;
    for (int i = 0; i < count; ++i) {
        ImmersiveChatMessage message;
        message.id = "message-" + std::to_string(i);
        message.role = i % 2 == 0 ? ImmersiveChatRole::user : ImmersiveChatRole::assistant;
        std::string text = "Message " + std::to_string(i);
        if (i % 5 == 0) {
            for (int word = 0; word < 30; ++word) text += " and more";
        }
        message.displayText = text;
        message.contextText = message.displayText;
        if (i % 3 == 0) message.imageData = makeSharedBytes(png);
        messages.push_back(std::move(message));
    }
    return messages;
}

// The list's scroll bar is drawn by the application's style, as the other panels' are: no style
// sheet of the panel reaches it (one made it hollow white boxes), in a light and a dark look; the
// list itself still lets the card show through.
TEST_F(ImmersiveViewTest, TheListsScrollBarIsDrawnByTheStyleOfTheOtherPanels) {
    show();
    model().messages.set(longConversation(40));
    QApplication::processEvents();
    QScrollBar* bar = view->list()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->style(), QApplication::style()) << "a style sheet reaches the scroll bar";
    EXPECT_FALSE(view->list()->viewport()->autoFillBackground());
    EXPECT_FALSE(view->list()->widget()->autoFillBackground());
    // What a widget paints itself, over the panel's grey.
    const auto drawn = [](QWidget& widget) {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(110, 110, 116));
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    for (const auto& [style, look] :
         {std::pair{DashboardThemeStyle::mist, "light"}, std::pair{DashboardThemeStyle::noir, "dark"}}) {
        setCurrentPalette(DashboardThemePalette::palette(style));
        view->update();
        saveScreenshot(*view, std::string("immersive_scroll_bar_") + look);
        // A bar of the application's style in the same state paints the same.
        QScrollBar reference(Qt::Vertical);
        reference.setPalette(bar->palette());
        reference.setRange(bar->minimum(), bar->maximum());
        reference.setPageStep(bar->pageStep());
        reference.setValue(bar->value());
        reference.resize(bar->size());
        EXPECT_EQ(drawn(*bar), drawn(reference)) << look;
    }
    setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist));
}

TEST_F(ImmersiveViewTest, ALongConversationMakesBubblesOnlyForWhatIsInViewAtItsEndAndStart) {
    show();
    const auto messages = longConversation(300);
    model().messages.set(messages);
    QApplication::processEvents();
    QApplication::processEvents();
    QScrollBar* bar = view->list()->verticalScrollBar();
    const int viewHeight = view->list()->viewport()->height();
    EXPECT_EQ(view->rowCount(), 300u);
    // Made: what is in view and half a screen around it; placed where the list shows them.
    const auto checkShown = [&](const char* where) {
        ASSERT_FALSE(view->bubbles().empty()) << where;
        EXPECT_LT(view->bubbles().size(), 25u) << where;
        int previousBottom = -1;
        for (ImmersiveBubbleView* bubble : view->bubbles()) {
            const QRect placed = bubble->geometry();
            EXPECT_TRUE(bubble->isVisible()) << where;
            EXPECT_GE(placed.bottom(), bar->value() - viewHeight) << where;
            EXPECT_LE(placed.top(), bar->value() + 2 * viewHeight) << where;
            EXPECT_GT(placed.top(), previousBottom) << where << ": bubbles do not overlap";
            EXPECT_GE(placed.height(), bubble->sizeHint().height() - 1) << where << ": as tall as its content";
            previousBottom = placed.bottom();
        }
    };
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    checkShown("at the end");
    EXPECT_EQ(view->bubbles().back()->message().id, "message-299");
    EXPECT_LE(view->bubbles().back()->geometry().bottom(), bar->value() + viewHeight) << "the newest is in view";

    bar->setValue(0);
    QApplication::processEvents();
    checkShown("at the start");
    EXPECT_EQ(view->bubbles().front()->message().id, "message-0");
    EXPECT_EQ(view->bubbles().front()->geometry().top(), 4);
    EXPECT_TRUE(view->bubbles().front()->textLabel()->text().startsWith("Message 0"));

    // One more message scrolls to it; the rows before keep their places.
    auto more = messages;
    more.push_back(longConversation(1).front());
    more.back().id = "message-300";
    model().messages.set(more);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(view->bubbles().back()->message().id, "message-300");
    checkShown("after an append");
}

// To assistive tools the list holds every message, made as a bubble or not, each a list item named
// by its author and its text, off screen while out of view; the field scrolls the list a page up
// and down and to the first and the last message, and keeps the focus.
TEST_F(ImmersiveViewTest, EveryMessageIsAListItemNamedByItsAuthorAndTheFieldScrollsTheList) {
    show();
    const auto messages = longConversation(40);
    model().messages.set(messages);
    QApplication::processEvents();
    QApplication::processEvents();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->list()->widget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 40);
    for (int i = 0; i < 40; ++i) {
        QAccessibleInterface* item = list->child(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->parent(), list);
        EXPECT_EQ(list->indexOfChild(item), i);
        const QString author = i % 2 == 0 ? QStringLiteral("You: ") : QStringLiteral("Corvanta: ");
        EXPECT_EQ(item->text(QAccessible::Name), author + QString::fromStdString(messages[i].displayText)) << i;
    }
    QScrollBar* bar = view->list()->verticalScrollBar();
    const auto inView = [&](int index) { return !list->child(index)->state().offscreen; };
    EXPECT_FALSE(inView(0));
    EXPECT_TRUE(inView(39));

    PasteAwareLineEdit* field = view->inputField();
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->minimum());
    EXPECT_TRUE(inView(0));
    EXPECT_FALSE(inView(39));
    QTest::keyClick(field, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->pageStep());
    QTest::keyClick(field, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), bar->minimum());
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(inView(39));
    EXPECT_TRUE(field->hasFocus());
}

// An answer that arrives is announced: a notification in the panel, shown anew, carries who wrote
// it and what; a message the user sends announces nothing.
TEST_F(ImmersiveViewTest, AnArrivingAnswerIsAnnouncedAsANotification) {
    show();
    const auto messages = longConversation(3);
    const auto announced = [&] {
        QStringList names;
        for (QWidget* child : view->findChildren<QWidget*>()) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(child);
            if (face != nullptr && face->role() == QAccessible::Notification && child->isVisible())
                names << face->text(QAccessible::Name);
        }
        return names;
    };
    model().messages.set({messages[0]});
    QApplication::processEvents();
    EXPECT_TRUE(announced().isEmpty());
    model().messages.set({messages[0], messages[1]});
    QApplication::processEvents();
    const QStringList answer{QStringLiteral("Corvanta: ") + QString::fromStdString(messages[1].displayText)};
    EXPECT_EQ(announced(), answer);
    model().messages.set(messages);
    QApplication::processEvents();
    EXPECT_EQ(announced(), answer) << "the user's own message is not announced";
}

TEST_F(ImmersiveViewTest, APictureShowsAPlaceholderUntilItsDecodeArrivesFromAWorker) {
    // A picture of its own, so no other test's decode is found in the process's cache.
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 90));
    auto messages = longConversation(1);
    messages.front().id = "placeholder-picture";
    messages.front().imageData = makeSharedBytes(encodePng(picture).value());
    model().messages.set(messages);  // not shown yet: nothing is painted
    ASSERT_EQ(view->bubbles().size(), 1u);
    LazyImageView* image = view->bubbles().front()->image();
    ASSERT_NE(image, nullptr);
    // A paint of its own, with no event handled since: the decode cannot have arrived yet, and the
    // paint did not wait for it.
    const QImage first = image->grab().toImage();
    EXPECT_TRUE(image->requested());
    EXPECT_FALSE(image->decoded());
    // An even faint fill where the picture will be.
    const QColor placeholder = first.pixelColor(first.width() / 2, first.height() / 2);
    EXPECT_NE(placeholder, QColor(30, 160, 90));
    EXPECT_EQ(first.pixelColor(first.width() / 2 + 40, first.height() / 2 + 30), placeholder);
    show();
    ASSERT_TRUE(loop.runUntil(
        [&] {
            QApplication::processEvents();
            return image->decoded();
        },
        std::chrono::seconds(10)));
    const QImage drawn = image->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(30, 160, 90)) << "replaced by the picture";
}

TEST_F(ImmersiveViewTest, VodiroBubbleOffersReportWhileItExistsAndRedoOnlyAfterABackup) {
    TempDir output;
    reportReadyIn(output);
    model().coworkEnabled.set(true);
    show();
    send("make a report");
    waitIdle();
    QApplication::processEvents();
    ImmersiveBubbleView* bubble = view->bubbles().back();
    EXPECT_TRUE(bubble->reportButton()->isVisible());
    EXPECT_TRUE(bubble->backupButton()->isEnabled());
    EXPECT_FALSE(bubble->redoButton()->isEnabled());
    EXPECT_EQ(bubble->menuTitles(), (std::vector<std::string>{"Copy Text", "Open Report"}));
    QTest::mouseClick(bubble->reportButton(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{(output.path() / "cowork_report.html").string()});

    QTest::mouseClick(bubble->backupButton(), Qt::LeftButton);
    EXPECT_EQ(bubble->statusLabel()->text().toStdString(), "Backing up...");
    waitIdle();
    EXPECT_EQ(bubble->statusLabel()->text().toStdString(), "Backup created.");
    EXPECT_TRUE(bubble->redoButton()->isEnabled());
    QTest::mouseClick(bubble->redoButton(), Qt::LeftButton);
    waitIdle();
    EXPECT_EQ(bubble->statusLabel()->text().toStdString(), "Restored 3 items.");

    workspaceHeld = true;  // a run holds the workspace
    bubble->refresh();
    EXPECT_FALSE(bubble->backupButton()->isEnabled());
    EXPECT_FALSE(bubble->redoButton()->isEnabled());
    workspaceHeld = false;

    std::filesystem::remove(output.path() / "cowork_report.html");
    bubble->refresh();
    EXPECT_FALSE(bubble->reportButton()->isVisible());
    saveScreenshot(*view, "immersive_vodiro_bubble");
}

TEST_F(ImmersiveViewTest, PastingAnImageHandsOnAJpegAndAWebAddressStaysText) {
    show();
    view->inputField()->setFocus();
    auto* data = new QMimeData();
    data->setImageData(FakeScreenCapture::testImage(64, 64));
    QGuiApplication::clipboard()->setMimeData(data);
    QTest::keyClick(view->inputField(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().pendingAttachment.value().has_value(); }, 5000));
    const auto& attachment = *model().pendingAttachment.value();
    EXPECT_EQ(attachment.fileName, std::optional<std::string>("Clipboard Image"));
    EXPECT_TRUE(attachment.imageData->starts_with("\xFF\xD8"));  // JPEG
    EXPECT_EQ(view->inputField()->text(), QString());

    // An image file copied in the file manager arrives as its URL and is read locally.
    const auto copied = folder.write("copied.png", encodePng(FakeScreenCapture::testImage(48, 32)).value());
    auto* file = new QMimeData();
    file->setUrls({QUrl::fromLocalFile(QString::fromStdString(copied.string()))});
    QGuiApplication::clipboard()->setMimeData(file);
    controller->removeAttachment();
    QTest::keyClick(view->inputField(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().pendingAttachment.value().has_value(); }, 5000));
    EXPECT_TRUE(model().pendingAttachment.value()->imageData->starts_with("\xFF\xD8"));
    EXPECT_EQ(imagePixelSize(*model().pendingAttachment.value()->imageData), QSize(48, 32));
    EXPECT_EQ(view->inputField()->text(), QString());

    auto* web = new QMimeData();
    web->setUrls({QUrl(QStringLiteral("https://example.com/cat.png"))});
    web->setText(QStringLiteral("https://example.com/cat.png"));
    QGuiApplication::clipboard()->setMimeData(web);
    controller->removeAttachment();
    QTest::keyClick(view->inputField(), Qt::Key_V, Qt::ControlModifier);
    // No attachment may come of a web link: a short bounded wait, as for the pictures above, in
    // which a read on a worker would land.
    QTest::qWait(50);
    EXPECT_FALSE(model().pendingAttachment.value());
    EXPECT_EQ(view->inputField()->text(), QStringLiteral("https://example.com/cat.png"));
}

TEST_F(ImmersiveViewTest, AttachButtonOpensTheFileDialogWithoutBlocking) {
    show();
    QTest::mouseClick(view->attachButton(), Qt::LeftButton);
    ASSERT_NE(view->fileDialog(), nullptr);
    EXPECT_TRUE(view->fileDialog()->isVisible());
    EXPECT_TRUE(view->fileDialog()->nameFilters().first().startsWith(QStringLiteral("Images")));
    const auto file = folder.write("note.txt", "from the dialog");
    emit view->fileDialog()->fileSelected(QString::fromStdString(file.string()));
    view->fileDialog()->reject();
    settle();
    ASSERT_TRUE(model().pendingAttachment.value());
    EXPECT_EQ(model().pendingAttachment.value()->fileText, std::optional<std::string>("from the dialog"));
}

}  // namespace
}  // namespace corvanta::testing
