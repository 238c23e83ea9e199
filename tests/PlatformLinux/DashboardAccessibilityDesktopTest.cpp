#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dashboard/DashboardModel.h"
#include "Localization/UIText.h"
#include "PlatformLinux/AtspiTree.h"
#include "PlatformLinux/DesktopProcess.h"
#include "PlatformLinux/X11TestSupport.h"
#include "Settings/NotchShadowPagesModel.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The page tabs among `nodes` by name (the sidebar's items stay while pages change).
std::map<std::string, AccessibleNode> pageTabs(const std::vector<AccessibleNode>& nodes) {
    std::map<std::string, AccessibleNode> tabs;
    for (const AccessibleNode& node : nodes) {
        if (node.role == ATSPI_ROLE_PAGE_TAB) tabs.emplace(node.name, node);
    }
    return tabs;
}

// A two-state control: a check box on this Qt's bridge (which has no toggle-button role), a toggle
// button where the bridge has one.
std::optional<AccessibleNode> switchNamed(const std::vector<AccessibleNode>& nodes, const std::string& name) {
    if (auto found = findNode(nodes, ATSPI_ROLE_CHECK_BOX, name)) return found;
    return findNode(nodes, ATSPI_ROLE_TOGGLE_BUTTON, name);
}

// Whether every one of `texts` is the name of some node of `nodes` that is not a button or a tab
// (the sidebar's items carry some of the pages' titles).
bool showsTexts(const std::vector<AccessibleNode>& nodes, std::vector<std::string> texts) {
    for (const AccessibleNode& node : nodes) {
        if (node.role == ATSPI_ROLE_PUSH_BUTTON || node.role == ATSPI_ROLE_PAGE_TAB) continue;
        std::erase(texts, node.name);
    }
    return texts.empty();
}

// The started application as assistive tools see it: its accessible once it registered.
class DashboardOnTheBus : public ::testing::Test {
protected:
    void SetUp() override {
        CORVANTA_REQUIRE_X11();
        ASSERT_EQ(atspi_init() >= 0, true);
        uitext::setCurrentLanguage(AppLanguage::en);
        auto environment = applicationEnvironment(home_.path());
        // The application exposes itself whether or not a screen reader announced itself.
        environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        app_ = std::make_unique<DesktopProcess>(std::vector<std::string>{CORVANTA_EXECUTABLE}, environment,
                                                home_.path() / "stdout.txt");
        ASSERT_TRUE(waitFor(
            [&] {
                if (!application_) application_ = applicationWithPid(app_->pid());
                return application_ && profileItem().has_value();
            },
            30s))
            << "the dashboard never showed on the accessibility bus";
    }

    // What the application shows now, read until `enough` holds for it when given.
    std::vector<AccessibleNode> tree(const std::function<bool(const std::vector<AccessibleNode>&)>& enough = {}) const {
        return visibleTree(busObjectOf(application_.get()), enough);
    }

    std::optional<AccessibleNode> profileItem() const {
        const auto find = [](const std::vector<AccessibleNode>& nodes) {
            return findNode(nodes, ATSPI_ROLE_PUSH_BUTTON, uitext::logIn());
        };
        return find(tree([&](const std::vector<AccessibleNode>& nodes) { return find(nodes).has_value(); }));
    }

    // Presses `item` and waits until the application shows all of `texts`.
    bool opens(const AccessibleNode& item, const std::vector<std::string>& texts) {
        if (!press(item.object)) return false;
        const auto shown = [&](const std::vector<AccessibleNode>& nodes) { return showsTexts(nodes, texts); };
        return waitFor([&] { return shown(tree(shown)); }, 10s);
    }

    // The settings the application saved when it ended.
    nlohmann::json savedSettings() {
        EXPECT_EQ(app_->stop(SIGTERM, 15), 0);
        const auto defaults = home_.path() / "config" / "Corvanta" / "defaults.json";
        return nlohmann::json::parse(TempDir::read(defaults)).at("ostaveil.settings");
    }

    TempDir home_;
    std::unique_ptr<DesktopProcess> app_;
    AtspiRef application_;
};

// Each sidebar page's own title and first card text, as the page shows them.
std::map<DashboardTab, std::vector<std::string>> pageTexts() {
    return {
        {DashboardTab::notchIsland, {uitext::notchIsland(), uitext::topNotchOverlay()}},
        {DashboardTab::settings, {uitext::permissions(), uitext::pickADashboardLook()}},
        {DashboardTab::textSelection, {uitext::textSelection(), uitext::autoShowActionsAfterSelection()}},
        {DashboardTab::textInput, {uitext::textInput(), uitext::toggleToListenSend()}},
        {DashboardTab::hotkeys, {uitext::hotkeys(), uitext::globalHotkeyLock()}},
        {DashboardTab::immersive, {uitext::miniWindow(), uitext::movableMiniChatPanel()}},
        {DashboardTab::shadow, {ShadowPageModel::pageTitle(), uitext::workspaceAgentForDocuments()}},
        {DashboardTab::voiceInput, {uitext::voiceInput(), uitext::pressToStartStop()}},
        {DashboardTab::voiceDictation, {uitext::voiceDictation(), uitext::insertSpeechOptionalAI()}},
        {DashboardTab::providers, {uitext::providers(), uitext::chooseTheActiveVisionProvider()}},
        {DashboardTab::history, {"筛选:"}},
    };
}

// Every sidebar item is a page tab named by its page; pressing it shows the page's own texts and
// makes it the one selected item, and the profile item ("Log In") opens the profile page.
TEST_F(DashboardOnTheBus, EverySidebarPageOpensThroughItsItemAndShowsItsTexts) {
    const auto texts = pageTexts();
    const Clock::time_point started = Clock::now();
    const std::map<std::string, AccessibleNode> items = pageTabs(tree());
    std::optional<BusObject> previous;
    for (const SidebarEntry& entry : sidebarEntries()) {
        const std::string title = dashboardTabTitle(entry.tab);
        SCOPED_TRACE(title);
        const auto expected = texts.find(entry.tab);
        if (expected == texts.end()) {
            ADD_FAILURE() << "no texts listed for this page";
            continue;
        }
        const auto found = items.find(title);
        ASSERT_NE(found, items.end()) << "no sidebar item named " << title;
        const AccessibleNode& item = found->second;
        EXPECT_TRUE(item.has(ATSPI_STATE_SELECTABLE));
        EXPECT_TRUE(opens(item, expected->second)) << "the page's texts never showed";
        EXPECT_TRUE(waitFor([&] { return hasState(item.object, ATSPI_STATE_SELECTED); }, 10s))
            << "the opened page's item is not selected";
        if (previous) {
            EXPECT_FALSE(hasState(*previous, ATSPI_STATE_SELECTED)) << "the item left stays selected";
        }
        previous = item.object;
    }
    const std::optional<AccessibleNode> profile = profileItem();
    ASSERT_TRUE(profile);
    EXPECT_TRUE(opens(*profile, {uitext::profile(), uitext::manageYourAvatar()}));
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::cout << "walked " << sidebarEntries().size() + 1 << " pages in " << seconds << " s\n";
}

// The Text Selection page's switch is a two-state control: pressing it over the bus flips its
// checked state and the saved setting.
TEST_F(DashboardOnTheBus, ASwitchToggledOverTheBusChangesTheSetting) {
    const std::optional<AccessibleNode> item = findNode(tree(), ATSPI_ROLE_PAGE_TAB, uitext::textSelection());
    ASSERT_TRUE(item);
    ASSERT_TRUE(opens(*item, {uitext::autoShowActionsAfterSelection()}));
    const std::optional<AccessibleNode> toggle = switchNamed(tree(), uitext::textSelection());
    ASSERT_TRUE(toggle) << "the page's switch is not a two-state control";
    const bool wasOn = toggle->has(ATSPI_STATE_CHECKED);

    ASSERT_TRUE(press(toggle->object));
    EXPECT_TRUE(waitFor([&] { return hasState(toggle->object, ATSPI_STATE_CHECKED) != wasOn; }, 10s));
    EXPECT_EQ(savedSettings().at("textSelectionEnabled").get<bool>(), !wasOn);
}

}  // namespace
}  // namespace corvanta::testing
