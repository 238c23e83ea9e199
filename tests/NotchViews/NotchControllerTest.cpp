#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QBuffer>
#include <QTest>
#include <QToolButton>

#include "Notch/Views/NotchAssistantView.h"
#include "Notch/Views/NotchHotkeysTab.h"
#include "Notch/Views/NotchIslandPanel.h"
#include "Notch/Views/NotchIslandView.h"
#include "Notch/Views/NotchIslandWindowController.h"
#include "NotchViewFixture.h"
#include "Localization/UIText.h"
#include "Notch/NotchTheme.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakeUrlOpener.h"
#include "Platform/Keys.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using namespace corvanta::testing;
using Mode = NotchIslandMode;

class NotchControllerTest : public NotchViewFixture {
protected:
    NotchIslandWindowController& controller() {
        if (!controller_) controller_ = std::make_unique<NotchIslandWindowController>(context());
        return *controller_;
    }
    QRectF expectedFrame(Mode mode) {
        return controller().layoutEngine().notchFrame(mode, *screens->mainScreenFrame(), controller().model().expandedSize.value());
    }
    bool sendKey(KeyCode key) { return input->send({GlobalInputEvent::Type::keyDown, key, 0, ""}); }
    // Shows the island pinned open, its spring settled.
    void openPinned() {
        controller().setNotchIslandVisible(true);
        controller().model().togglePin();
        loop.advance(400ms);
    }
    // Selects `tab` in the open island and returns its content as `Tab`, null if it is another.
    template <typename Tab>
    Tab* showTab(NotchTab tab) {
        controller().view()->selectTab(tab);
        return dynamic_cast<Tab*>(controller().view()->currentContent());
    }

    std::unique_ptr<NotchIslandWindowController> controller_;
};

TEST_F(NotchControllerTest, TwoShowsBuildOnePanelPlacedWithoutAnimation) {
    EXPECT_EQ(controller().panel(), nullptr);
    controller().setNotchIslandVisible(true);
    NotchIslandPanel* panel = controller().panel();
    ASSERT_NE(panel, nullptr);
    controller().setNotchIslandVisible(true);
    EXPECT_EQ(controller().panel(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->frame(), QRectF(668.5, 0, 175, 32));
    EXPECT_EQ(panel->geometry(), QRect(669, 0, 175, 32));
    EXPECT_FALSE(controller().springAnimator().isRunning());
    // The first positioning stored the default expanded size.
    EXPECT_EQ(controller().model().expandedSize.value(), QSizeF(540, 320));

    controller().setNotchIslandVisible(false);
    EXPECT_FALSE(panel->isVisible());
    controller().setNotchIslandVisible(true);
    EXPECT_EQ(controller().panel(), panel);
    EXPECT_FALSE(controller().springAnimator().isRunning());
}

// The island's panel is a window to assistive tools, named as the island is in the interface
// language.
TEST_F(NotchControllerTest, ThePanelIsAWindowNamedForAssistiveTools) {
    controller().setNotchIslandVisible(true);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(controller().panel());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name).toStdString(), uitext::notchIsland());
    // It follows the interface language.
    uitext::setCurrentLanguage(AppLanguage::zh);
    change([](AppSettings& s) { s.appLanguage = "zh"; });
    EXPECT_EQ(window->text(QAccessible::Name).toStdString(), "灵动岛");
    uitext::setCurrentLanguage(AppLanguage::en);
    change([](AppSettings& s) { s.appLanguage = "en"; });
    EXPECT_EQ(window->text(QAccessible::Name).toStdString(), "Notch Island");
}

TEST_F(NotchControllerTest, ModeChangesSpringThePanelToTheirFrames) {
    controller().setNotchIslandVisible(true);
    controller().model().setHovering(true);
    EXPECT_TRUE(controller().springAnimator().isRunning());
    loop.advance(400ms);
    EXPECT_EQ(controller().panel()->frame(), QRectF(486, 0, 540, 320));
    EXPECT_EQ(controller().view()->size(), QSize(540, 320));
    controller().model().setHovering(false);
    loop.advance(400ms);
    EXPECT_EQ(controller().panel()->frame(), QRectF(668.5, 0, 175, 32));
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(NotchControllerTest, HidingWhilePinnedCollapsesFirst) {
    controller().setNotchIslandVisible(true);
    controller().model().togglePin();
    EXPECT_TRUE(controller().isEscapeObserved());
    controller().setNotchIslandVisible(false);
    EXPECT_EQ(controller().model().mode.value(), Mode::collapsed);
    EXPECT_FALSE(controller().isEscapeObserved());
    controller().setNotchIslandVisible(true);
    EXPECT_EQ(controller().panel()->frame(), expectedFrame(Mode::collapsed));
    EXPECT_FALSE(controller().isEscapeObserved());
}

TEST_F(NotchControllerTest, OnlyEscapeCollapsesAndOnlyAPinnedIslandThatIsNotActive) {
    struct Case {
        const char* label;
        Mode mode;
        KeyCode key;
        bool panelActive;
        Mode expected;
    };
    const Case cases[] = {
        {"hovered, Escape", Mode::expandedHover, keys::escape, false, Mode::expandedHover},
        {"collapsed, Escape", Mode::collapsed, keys::escape, false, Mode::collapsed},
        {"pinned, another key", Mode::expandedPinned, keys::returnKey, false, Mode::expandedPinned},
        {"pinned, Escape", Mode::expandedPinned, keys::escape, false, Mode::collapsed},
        {"pinned, Escape typed into the island", Mode::expandedPinned, keys::escape, true, Mode::expandedPinned},
    };
    controller().setNotchIslandVisible(true);
    NotchIslandPanel* panel = controller().panel();
    for (const Case& c : cases) {
        controller().model().mode.set(c.mode);
        if (c.panelActive) {
            panel->activateWindow();
            QApplication::setActiveWindow(panel);
            ASSERT_TRUE(settle([&] { return panel->isActiveWindow(); })) << c.label;
        }
        EXPECT_FALSE(sendKey(c.key)) << c.label;  // observed, never swallowed
        EXPECT_EQ(controller().model().mode.value(), c.expected) << c.label;
        if (c.panelActive) {
            QApplication::setActiveWindow(nullptr);
            settle([&] { return !panel->isActiveWindow(); });
        }
    }
    // Without the hotkey listener Escape does nothing; the pin still collapses.
    controller_.reset();
    NotchContext quiet = context();
    quiet.hotkeys = nullptr;
    NotchIslandWindowController withoutKeys(quiet);
    withoutKeys.setNotchIslandVisible(true);
    withoutKeys.model().togglePin();
    sendKey(keys::escape);
    EXPECT_EQ(withoutKeys.model().mode.value(), Mode::expandedPinned);
    withoutKeys.model().togglePin();
    EXPECT_EQ(withoutKeys.model().mode.value(), Mode::collapsed);
}

TEST_F(NotchControllerTest, AResizeClampsStoresAndSetsTheFrameAtOnce) {
    controller().setNotchIslandVisible(true);
    controller().model().togglePin();
    ASSERT_TRUE(controller().springAnimator().isRunning());
    controller().applyResize(QSizeF(100, 100));
    EXPECT_EQ(controller().model().expandedSize.value(), QSizeF(420, 220));
    EXPECT_FALSE(controller().springAnimator().isRunning());
    EXPECT_EQ(controller().panel()->frame(), QRectF(546, 0, 420, 220));
    loop.advance(1s);
    EXPECT_EQ(controller().panel()->frame(), QRectF(546, 0, 420, 220));
}

TEST_F(NotchControllerTest, ASmallerScreenClampsTheStoredSizeAndALargerOneKeepsIt) {
    controller().setNotchIslandVisible(true);
    controller().model().togglePin();
    controller().applyResize(QSizeF(1400, 800));
    ASSERT_EQ(controller().model().expandedSize.value(), QSizeF(1400, 800));
    screens->setMainScreen(QRectF(0, 0, 1024, 768));
    EXPECT_EQ(controller().model().expandedSize.value(), QSizeF(1004, 652.8));
    EXPECT_EQ(controller().panel()->frame(), QRectF(10, 0, 1004, 652.8));
    EXPECT_FALSE(controller().springAnimator().isRunning());
    screens->setMainScreen(kLaptopScreen);
    EXPECT_EQ(controller().model().expandedSize.value(), QSizeF(1004, 652.8));
}

TEST_F(NotchControllerTest, WithoutAScreenNothingMoves) {
    screens->setMainScreen(std::nullopt);
    controller().setNotchIslandVisible(true);
    ASSERT_NE(controller().panel(), nullptr);
    const QRectF initial = controller().panel()->frame();
    controller().model().setHovering(true);
    controller().applyResize(QSizeF(800, 400));
    loop.advance(1s);
    EXPECT_EQ(controller().panel()->frame(), initial);
    EXPECT_EQ(controller().model().expandedSize.value(), QSizeF(0, 0));
}

TEST_F(NotchControllerTest, AttachmentsAreBoundedAndReplacedAndRemoveClearsThem) {
    const std::string small = pngBytes(solidImage(64, 48, Qt::red));
    controller().attachImage(small);
    ASSERT_TRUE(controller().assistantModel().pendingImageData.value());
    EXPECT_EQ(*controller().assistantModel().pendingImageData.value(), small);

    const std::string large = pngBytes(solidImage(2560, 1600, Qt::blue));
    controller().attachImage(large);
    const std::string attached = *controller().assistantModel().pendingImageData.value();
    QByteArray data = QByteArray::fromStdString(attached);
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(1280, 800));

    controller().removeAttachment();
    EXPECT_FALSE(controller().assistantModel().pendingImageData.value());
}

TEST_F(NotchControllerTest, TheHotkeysTabShowsItsSwitchesAndActsOnTheListener) {
    openPinned();
    auto* tab = showTab<NotchHotkeysTab>(NotchTab::hotkeys);
    ASSERT_NE(tab, nullptr);
    tab->toggle(NotchHotkeyRow::voiceInput)->click();
    EXPECT_FALSE(hotkeys.voiceHotkeyEnabled);
    EXPECT_FALSE(storage->settings().voiceHotkeyEnabled);
    // The same tab is kept across tab switches.
    controller().view()->selectTab(NotchTab::assistant);
    controller().view()->selectTab(NotchTab::hotkeys);
    EXPECT_EQ(controller().view()->currentContent(), tab);
    saveScreenshot(*controller().view(), "notch_island_hotkeys");
}

TEST_F(NotchControllerTest, AChangeOfLookOrLanguageRebuildsTheTabsInTheNewColoursAndTexts) {
    openPinned();
    const auto hotkeysTab = [this] { return showTab<NotchHotkeysTab>(NotchTab::hotkeys); };
    const auto titleColour = [](NotchHotkeysTab* tab) {
        return tab->titleLabel(NotchHotkeyRow::voiceInput)->palette().color(QPalette::WindowText);
    };
    ASSERT_NE(NotchTheme::palette(DashboardThemeStyle::mist).textPrimary,
              NotchTheme::palette(DashboardThemeStyle::noir).textPrimary);
    NotchHotkeysTab* light = hotkeysTab();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(titleColour(light), NotchTheme::palette(DashboardThemeStyle::mist).textPrimary);
    controller().view()->selectTab(NotchTab::assistant);

    // A dark look chosen while another tab shows: the hotkeys tab comes back in the dark colours.
    change([](AppSettings& s) { s.dashboardThemeStyle = "noir"; });
    NotchHotkeysTab* dark = hotkeysTab();
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(titleColour(dark), NotchTheme::palette(DashboardThemeStyle::noir).textPrimary);
    saveScreenshot(*controller().view(), "notch_island_hotkeys_dark");

    // A new interface language while the tab shows: its titles follow at once.
    uitext::setCurrentLanguage(AppLanguage::zh);
    change([](AppSettings& s) { s.appLanguage = "zh"; });
    NotchHotkeysTab* chinese = hotkeysTab();
    ASSERT_NE(chinese, nullptr);
    EXPECT_EQ(chinese->titleLabel(NotchHotkeyRow::voiceInput)->text().toStdString(), uitext::voiceInput());
    EXPECT_EQ(chinese->titleLabel(NotchHotkeyRow::miniWindow)->text().toStdString(), "迷你窗口");
    saveScreenshot(*controller().view(), "notch_island_hotkeys_dark_chinese");

    // Anything else leaves the built tab alone.
    change([](AppSettings& s) { s.voiceHotkeyEnabled = !s.voiceHotkeyEnabled; });
    EXPECT_EQ(hotkeysTab(), chinese);
    uitext::setCurrentLanguage(AppLanguage::en);
}

TEST_F(NotchControllerTest, TheShellsResizeAndDashboardControlsReachTheController) {
    openPinned();
    controller().view()->actions().onResize(QSizeF(700, 400));
    EXPECT_EQ(controller().panel()->frame(), QRectF(406, 0, 700, 400));
    static_cast<QAbstractButton*>(controller().view()->dashboardButton())->click();
    EXPECT_EQ(dashboardRequests, 1);
}

TEST_F(NotchControllerTest, WithoutACompositorThePanelIsMaskedToTheIslandShape) {
    NotchContext plain = context();
    plain.compositingActive = [] { return false; };
    NotchIslandWindowController masked(plain);
    masked.setNotchIslandVisible(true);
    EXPECT_TRUE(masked.panel()->isMasked());
    const QRegion mask = masked.panel()->mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));      // a rounded corner
    EXPECT_TRUE(mask.contains(QPoint(87, 16)));     // the middle
    controller().setNotchIslandVisible(true);
    EXPECT_FALSE(controller().panel()->isMasked());
}

TEST_F(NotchControllerTest, TheIslandStaysOpenWhileThePicturePickerIsOpenAndTakesThePick) {
    std::function<void(std::optional<std::filesystem::path>)> pick;
    NotchContext withPicker = context();
    withPicker.imageImporter = [&pick](QWidget*, std::function<void(std::optional<std::filesystem::path>)> done) {
        pick = std::move(done);
    };
    controller_ = std::make_unique<NotchIslandWindowController>(withPicker);
    controller().setNotchIslandVisible(true);
    controller().model().setHovering(true);
    loop.advance(400ms);
    controller().view()->selectTab(NotchTab::assistant);
    auto* tab = dynamic_cast<NotchAssistantView*>(controller().view()->currentContent());
    ASSERT_NE(tab, nullptr);
    tab->attachButton()->click();
    ASSERT_TRUE(pick);
    EXPECT_TRUE(controller().view()->isImportingAttachment());

    // The pointer leaves for the picker's window: the island stays expanded.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(controller().view(), &leave);
    EXPECT_EQ(controller().model().mode.value(), Mode::expandedHover);

    const auto file = folder.write("picked.png", pngBytes(solidImage(64, 48, Qt::green)));
    pick(file);
    EXPECT_FALSE(controller().view()->isImportingAttachment());
    EXPECT_TRUE(settle([&] { return controller().assistantModel().pendingImageData.value() != nullptr; }));
    QApplication::sendEvent(controller().view(), &leave);
    EXPECT_EQ(controller().model().mode.value(), Mode::collapsed);
}

TEST_F(NotchControllerTest, TheAssistantTabShowsTheConversationOnADarkIsland) {
    change([](AppSettings& settings) { settings.dashboardThemeStyle = "noir"; });
    NotchAssistantModel& assistant = controller().assistantModel();
    ASSERT_TRUE(settle([&] { return assistant.hasLoaded(); }));
    const std::string id = assistant.ensureActiveConversationID();
    const char* texts[] = {"What does the sky look like tonight?", "Clear, with a few clouds after midnight."};
    for (int i = 0; i < 2; ++i) {
        NotchAssistantMessage message;
        message.id = "MESSAGE-" + std::to_string(i);
        message.role = i == 0 ? NotchAssistantRole::user : NotchAssistantRole::assistant;
        message.displayText = texts[i];
        message.contextText = texts[i];
        if (i == 1) message.imageData = makeSharedBytes(pngBytes(solidImage(640, 360, QColor(30, 60, 140))));
        assistant.appendMessage(std::move(message), id, true);
    }
    openPinned();
    auto* tab = showTab<NotchAssistantView>(NotchTab::assistant);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(settle([&] { return tab->shownMessageIDs().size() == 2 && tab->isScrolledToBottom(); }));
    ASSERT_TRUE(settleAssistant());
    saveScreenshot(*controller().view(), "notch-assistant-island-dark");
    EXPECT_NE(tab->bubble("MESSAGE-1"), nullptr);
    tab->setSidebarShown(true);
    ASSERT_TRUE(settleAssistant());
    saveScreenshot(*controller().view(), "notch-assistant-island-dark-sidebar");
}


TEST_F(NotchControllerTest, TheAssistantTabCopiesARunsReplyAloneAndOpensItsFilesWithTheOpener) {
    auto pasteboard = std::make_shared<FakePasteboard>();
    auto opener = std::make_shared<FakeUrlOpener>();
    NotchContext wired = context();
    wired.pasteboard = pasteboard;
    wired.urlOpener = opener;
    controller_ = std::make_unique<NotchIslandWindowController>(wired);
    pasteboard->writeImage(solidImage(4, 4, Qt::red));  // what the clipboard held before

    NotchAssistantModel& assistant = controller().assistantModel();
    ASSERT_TRUE(settle([&] { return assistant.hasLoaded(); }));
    const auto written = folder.write("Work/out/summary.md", "# Summary");
    NotchAssistantMessage reply;
    reply.id = "MESSAGE-RUN";
    reply.role = NotchAssistantRole::assistant;
    reply.displayText = "Done.";
    reply.contextText = "The run wrote summary.md.";
    reply.coworkSummary = CoworkSummary{};
    reply.coworkSummary->workspace = (folder.path() / "Work").string();
    reply.coworkSummary->recentFiles = {written.string()};
    assistant.appendMessage(std::move(reply), assistant.ensureActiveConversationID(), true);
    openPinned();
    auto* tab = showTab<NotchAssistantView>(NotchTab::assistant);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(settle([&] { return tab->bubble("MESSAGE-RUN") != nullptr; }));

    // The copy replaces the clipboard's contents with the run's reply as the model saw it.
    auto* copy = tab->bubble("MESSAGE-RUN")->findChild<QToolButton*>("copyButton");
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_EQ(pasteboard->readString(), "The run wrote summary.md.");
    EXPECT_FALSE(pasteboard->readImage());

    auto* file = tab->bubble("MESSAGE-RUN")->findChild<QAbstractButton*>("fileRow");
    ASSERT_NE(file, nullptr);
    file->click();
    EXPECT_EQ(opener->paths, std::vector<std::filesystem::path>{written});
}

}  // namespace
}  // namespace corvanta
