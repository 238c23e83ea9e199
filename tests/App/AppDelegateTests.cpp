#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Account/Views/ProfileSettingsView.h"
#include "App/AppDelegate.h"
#include "App/AppFixture.h"
#include "Dashboard/Views/DashboardView.h"
#include "Dashboard/Views/SidebarItems.h"
#include "Foundation/ManualMainLoop.h"
#include "History/Views/HistoryView.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/PillButton.h"
#include "Learning/Views/CloneRoleManagerSheet.h"
#include "Platform/Fake/FakeMotionPreference.h"
#include "Platform/Fake/FakeUpdater.h"
#include "Settings/Views/HotkeyPages.h"
#include "Showcase/Views/FeatureShowcaseView.h"
#include "Storage/HistoryManager.h"
#include "TextSelection/Views/TextSelectionSettingsView.h"
#include "TextSelection/Views/ToolManagerWindow.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;
namespace m = hotkey_modifier;

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        offscreenApplication();
        PlatformServices platform = fakePlatform(
            loop, StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), input,
            std::make_shared<FakeSpeechEngine>());
        platform.motionPreference = motion;
        auto updaterOwned = std::make_unique<FakeUpdater>();
        updater = updaterOwned.get();
        delegate = std::make_unique<AppDelegate>(std::make_unique<AppState>(std::move(platform)), std::move(updaterOwned));
    }
    void TearDown() override { delegate.reset(); }

    // Opens the dashboard on its text-selection tab; null when the tab shows no such page.
    TextSelectionSettingsView* showTextSelectionPage() {
        delegate->openDashboard();
        auto* dashboard = qobject_cast<DashboardView*>(delegate->dashboardWindow());
        if (dashboard == nullptr) return nullptr;
        dashboard->model().select(DashboardTab::textSelection);
        loop.runUntilIdle();
        QApplication::processEvents();
        return qobject_cast<TextSelectionSettingsView*>(dashboard->page());
    }

    TempDir dir;
    ManualMainLoop loop;
    std::shared_ptr<FakeGlobalInputSource> input = std::make_shared<FakeGlobalInputSource>();
    std::shared_ptr<FakeMotionPreference> motion = std::make_shared<FakeMotionPreference>();
    FakeUpdater* updater = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, LaunchBuildsTheTrayMenuStartsTheHotkeysAndOpensTheDashboard) {
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(delegate->statusItem(), nullptr);
    std::vector<std::string> titles;
    std::vector<std::string> shortcuts;
    for (QAction* action : delegate->statusMenu()->actions()) {
        titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        shortcuts.push_back(action->shortcut().toString().toStdString());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Open Dashboard", "Feature Demo", "Check for Updates…", "-",
                                                "About Corvanta", "-", "Quit"}));
    EXPECT_EQ(shortcuts, (std::vector<std::string>{"Ctrl+,", "Ctrl+D", "Ctrl+U", "", "", "", "Ctrl+Q"}));
    EXPECT_EQ(delegate->statusSymbol(), "key.fill");
    EXPECT_TRUE(input->isRunning());
    EXPECT_EQ(updater->backgroundChecks, 1);

    QWidget* dashboard = delegate->dashboardWindow();
    ASSERT_NE(dashboard, nullptr);
    EXPECT_TRUE(dashboard->isVisible());
    EXPECT_EQ(dashboard->size(), QSize(AppDelegate::dashboardWidth, AppDelegate::dashboardHeight));
    EXPECT_TRUE(dashboard->windowTitle().isEmpty());
    // The window shows its shell first; the settings page follows its first frame.
    auto* view = qobject_cast<DashboardView*>(dashboard);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->page(), nullptr);
    (void)view->grab();
    QApplication::sendPostedEvents();
    ASSERT_NE(view->page(), nullptr);
    EXPECT_STREQ(view->page()->metaObject()->className(), "corvanta::SettingsPageView");
}

// One window of each kind at a time; a closed window is replaced by a new one.
TEST_F(AppDelegateTest, WindowsAreSingleAndReplacedAfterClosing) {
    delegate->applicationDidFinishLaunching();
    QWidget* first = delegate->dashboardWindow();
    delegate->openHistory();
    EXPECT_EQ(delegate->dashboardWindow(), first);
    delegate->appState().postOpenDashboard();
    EXPECT_EQ(delegate->dashboardWindow(), first);

    first->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(delegate->dashboardWindow(), nullptr);
    QCoreApplication::processEvents();  // the heap of the closed window goes back to the system
    delegate->appState().postOpenDashboard();
    ASSERT_NE(delegate->dashboardWindow(), nullptr);
    EXPECT_TRUE(delegate->dashboardWindow()->isVisible());
    // The new window builds its page again.
    auto* reopened = qobject_cast<DashboardView*>(delegate->dashboardWindow());
    ASSERT_NE(reopened, nullptr);
    (void)reopened->grab();
    QApplication::sendPostedEvents();
    EXPECT_NE(reopened->page(), nullptr);

    delegate->openFeatureDemo();
    QWidget* tour = delegate->featureShowcaseWindow();
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(tour->size(), QSize(AppDelegate::featureTourWidth, AppDelegate::featureTourHeight));
    delegate->openFeatureDemo();
    EXPECT_EQ(delegate->featureShowcaseWindow(), tour);
}

TEST_F(AppDelegateTest, TheStatusIconFollowsTheInputStateAndTerminationRunsOnce) {
    delegate->applicationDidFinishLaunching();
    input->send({GlobalInputEvent::Type::keyDown, 50, 0, {}});
    loop.runUntilIdle();
    ASSERT_EQ(delegate->appState().inputStateMachine().currentState(), InputState::listening());
    EXPECT_NE(delegate->statusSymbol(), "key.fill");

    EXPECT_EQ(delegate->applicationWillTerminate(), (std::vector<std::string>{"settings", "history", "notes tab", "notes", "notch", "hotkeys"}));
    EXPECT_TRUE(delegate->applicationWillTerminate().empty());
    EXPECT_FALSE(input->isRunning());
}

// The dashboard reaches the shell only through its context: the top bar's two actions land here.
TEST_F(AppDelegateTest, TheDashboardContextsActionsReachTheDelegate) {
    const DashboardContext context = delegate->dashboardContext();
    EXPECT_EQ(context.storage.get(), &delegate->appState().storageManager());
    EXPECT_EQ(context.hotkeys, &delegate->appState().hotkeyManager());
    EXPECT_NE(context.paneOpener, nullptr);
    EXPECT_NE(context.keyboardState, nullptr);
    ASSERT_NE(context.actions, nullptr);

    context.actions->openFeatureDemo();
    EXPECT_NE(delegate->featureShowcaseWindow(), nullptr);
    context.actions->checkForUpdates();  // does not block: the answer shows in a non-modal box
    context.actions->checkForUpdates();  // the second answer replaces the first
    EXPECT_EQ(updater->userChecks, 2);

    // The text-selection page's switch runs the application's toolbox through the island's control.
    ASSERT_NE(context.textSelection, nullptr);
    EXPECT_EQ(context.textSelection, delegate->appState().textSelectionControl());
    context.textSelection->startTextSelection();
    loop.runUntilIdle();
    EXPECT_TRUE(delegate->appState().textSelectionController().isRunning());
    context.textSelection->stopTextSelection();
    loop.runUntilIdle();
    EXPECT_FALSE(delegate->appState().textSelectionController().isRunning());
}

// The text-selection tab shows its settings page, built over the application's services.
TEST_F(AppDelegateTest, TheDashboardShowsTheTextSelectionPage) {
    EXPECT_NE(showTextSelectionPage(), nullptr);
}

// The text-selection page's manage button opens the custom-tool manager: one window for the run,
// kept when closed and shown again by the next press.
TEST_F(AppDelegateTest, TheTextSelectionPageOpensTheOneToolManagerWindow) {
    TextSelectionToolManagerWindowController* manager = delegate->appState().textSelectionToolManagerWindowController();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->window(), nullptr);
    TextSelectionSettingsView* page = showTextSelectionPage();
    ASSERT_NE(page, nullptr);

    page->manageButton()->click();
    QWidget* window = manager->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Manage Tools");
    window->close();
    page->manageButton()->click();
    EXPECT_EQ(manager->window(), window);
    EXPECT_TRUE(window->isVisible());
}

// The dashboard window hosts the dashboard itself: fronted while open, built afresh (on the
// settings tab) after a close; its top bar's buttons land in the delegate.
TEST_F(AppDelegateTest, OpenDashboardHostsTheDashboardAndBuildsANewOneAfterAClose) {
    delegate->openDashboard();
    auto* first = qobject_cast<DashboardView*>(delegate->dashboardWindow());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isWindow());
    EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(first->size(), QSize(AppDelegate::dashboardWidth, AppDelegate::dashboardHeight));
    EXPECT_EQ(first->model().selection(), DashboardTab::settings);
    EXPECT_EQ(first->context().storage.get(), &delegate->appState().storageManager());

    first->model().select(DashboardTab::history);
    delegate->openDashboard();
    EXPECT_EQ(delegate->dashboardWindow(), first);
    EXPECT_EQ(first->model().selection(), DashboardTab::history);

    updater->answer = "Updates are not available on this system.";
    first->topBar()->updateButton()->click();
    EXPECT_EQ(updater->userChecks, 1);
    QMessageBox* answer = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) answer = box;
    }
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->text(), "Updates are not available on this system.");
    first->topBar()->demoButton()->click();
    EXPECT_NE(delegate->featureShowcaseWindow(), nullptr);

    QPointer<QWidget> closed = first;
    first->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    delegate->openDashboard();
    auto* second = qobject_cast<DashboardView*>(delegate->dashboardWindow());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->model().selection(), DashboardTab::settings);
}

// "Feature Demo" hosts the tour: a second request fronts the open window with its selection; a
// closed window is gone, and the next one starts at the first feature.
TEST_F(AppDelegateTest, FeatureDemoHostsOneTourWhichStartsAfreshAfterAClose) {
    delegate->applicationDidFinishLaunching();
    QAction* demo = nullptr;
    for (QAction* action : delegate->statusMenu()->actions()) {
        if (action->text() == QStringLiteral("Feature Demo")) demo = action;
    }
    ASSERT_NE(demo, nullptr);
    demo->trigger();
    auto* tour = qobject_cast<showcase::FeatureShowcaseView*>(delegate->featureShowcaseWindow());
    ASSERT_NE(tour, nullptr);
    EXPECT_TRUE(tour->isWindow());
    EXPECT_TRUE(tour->windowTitle().isEmpty());
    EXPECT_EQ(tour->minimumSize(), QSize(820, 500));
    EXPECT_TRUE(tour->stage()->motionEnabled());
    tour->tour().pin(5);

    demo->trigger();
    EXPECT_EQ(delegate->featureShowcaseWindow(), tour);
    EXPECT_EQ(tour->selection(), 5);

    QPointer<QWidget> closed = tour;
    tour->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(delegate->featureShowcaseWindow(), nullptr);

    // Reduced motion on the desktop: the new tour's stage keeps still.
    motion->reduced = true;
    demo->trigger();
    auto* fresh = qobject_cast<showcase::FeatureShowcaseView*>(delegate->featureShowcaseWindow());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->selection(), 0);
    EXPECT_FALSE(fresh->stage()->motionEnabled());
    EXPECT_FALSE(fresh->frameClock().isRunning());
}

// openHistory() shows the dashboard on the History page, whose list follows the store.
TEST_F(AppDelegateTest, OpenHistoryShowsTheHistoryPageThatFollowsTheStore) {
    delegate->openHistory();
    auto* dashboard = qobject_cast<DashboardView*>(delegate->dashboardWindow());
    ASSERT_NE(dashboard, nullptr);
    EXPECT_EQ(dashboard->model().selection(), DashboardTab::history);
    auto* page = qobject_cast<HistoryView*>(dashboard->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->model().groups().size(), 0u);

    HistoryManager& history = delegate->appState().historyManager();
    loop.runUntil([&] { return history.isLoaded(); }, std::chrono::seconds(5));
    HistoryEntry entry;
    entry.id = "0F3E8A52-7A36-4C5B-9E7B-3C1D2E4F5A6B";
    entry.timestamp = std::chrono::system_clock::now();
    entry.appName = "Editor";
    entry.inputText = "hello";
    entry.outputText = "hi";
    history.addEntry(entry);
    ASSERT_EQ(page->model().groups().size(), 1u);
    EXPECT_EQ(page->model().selectedAppID(), "name:Editor");
    ASSERT_NE(page->conversation(), nullptr);
    EXPECT_EQ(dashboard->context().historyConversations, delegate->appState().historyConversations());

    // From another page, openHistory() switches the open dashboard back.
    dashboard->model().select(DashboardTab::settings);
    delegate->openHistory();
    EXPECT_EQ(delegate->dashboardWindow(), dashboard);
    EXPECT_EQ(dashboard->model().selection(), DashboardTab::history);
}

TEST_F(AppDelegateTest, TheSettingsTabsShowTheirPages) {
    delegate->openDashboard();
    auto* dashboard = qobject_cast<DashboardView*>(delegate->dashboardWindow());
    ASSERT_NE(dashboard, nullptr);
    const std::vector<std::pair<DashboardTab, const char*>> pages{
        {DashboardTab::settings, "corvanta::SettingsPageView"},
        {DashboardTab::hotkeys, "corvanta::HotkeysPageView"},
        {DashboardTab::immersive, "corvanta::ImmersivePageView"},
        {DashboardTab::notchIsland, "corvanta::NotchIslandPageView"},
        {DashboardTab::shadow, "corvanta::ShadowPageView"},
    };
    for (const auto& [tab, className] : pages) {
        dashboard->model().select(tab);
        ASSERT_NE(dashboard->page(), nullptr) << className;
        EXPECT_STREQ(dashboard->page()->metaObject()->className(), className);
    }
    // The master switch of the hotkeys page reaches the running listener.
    dashboard->model().select(DashboardTab::hotkeys);
    auto* hotkeys = qobject_cast<HotkeysPageView*>(dashboard->page());
    ASSERT_NE(hotkeys, nullptr);
    hotkeys->masterSwitch()->click();
    EXPECT_FALSE(delegate->appState().hotkeyManager().hotkeysEnabled);
    EXPECT_FALSE(delegate->appState().storageManager().settings().hotkeysEnabled);
}

TEST_F(AppDelegateTest, TerminationStopsWorkThePagesLeftRunning) {
    const std::stop_token stop = delegate->appState().applicationStop();
    EXPECT_FALSE(stop.stop_requested());
    delegate->applicationWillTerminate();
    EXPECT_TRUE(stop.stop_requested());
}

TEST_F(AppDelegateTest, BecomingActivePushesTheProfileThroughTheAccount) {
    delegate->applicationDidBecomeActive();
    EXPECT_TRUE(delegate->appState().activationPush().running());
    loop.runUntilIdle();  // nobody is signed in: the push returns at once
    EXPECT_FALSE(delegate->appState().activationPush().running());
}

}  // namespace
}  // namespace corvanta::testing

namespace corvanta::testing {
namespace {

// The sidebar's profile item opens the profile page, wired to the application's account service,
// and the role manager opens from it.
TEST_F(AppDelegateTest, TheProfileItemOpensTheProfilePageAndItsRoleManager) {
    delegate->openDashboard();
    auto* dashboard = qobject_cast<DashboardView*>(delegate->dashboardWindow());
    ASSERT_NE(dashboard, nullptr);
    EXPECT_EQ(dashboard->context().account.get(), &delegate->appState().supabaseService());
    EXPECT_NE(dashboard->context().personas, nullptr);
    dashboard->sidebar()->profileButton()->click();
    auto* page = qobject_cast<ProfileSettingsView*>(dashboard->page());
    ASSERT_NE(page, nullptr);
    page->roleManagerButton()->click();
    ASSERT_NE(page->roleManagerDialog(), nullptr);
    EXPECT_TRUE(page->roleManagerDialog()->isVisible());
    EXPECT_NE(page->roleManagerDialog()->findChild<CloneRoleManagerSheet*>(), nullptr);
    page->roleManagerDialog()->reject();
    EXPECT_FALSE(page->model().state().showCloneRoleManager);
}

}  // namespace
}  // namespace corvanta::testing
