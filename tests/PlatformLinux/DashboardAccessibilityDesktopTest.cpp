#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Dashboard/DashboardModel.h"
#include "Localization/UIText.h"
#include "PlatformLinux/DesktopProcess.h"
#include "PlatformLinux/X11TestSupport.h"
#include "Settings/NotchShadowPagesModel.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Unref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
using Node = std::unique_ptr<AtspiAccessible, Unref>;

std::string taken(gchar* text) {
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

std::string nameOf(AtspiAccessible* node) {
    GError* error = nullptr;
    std::string name = taken(atspi_accessible_get_name(node, &error));
    g_clear_error(&error);
    return name;
}

AtspiRole roleOf(AtspiAccessible* node) {
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(node, &error);
    g_clear_error(&error);
    return role;
}

bool hasState(AtspiAccessible* node, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    if (states == nullptr) return false;
    const bool contains = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return contains;
}

// Visits `node` and its descendants depth-first until `visit` answers true; whether it did.
bool walk(AtspiAccessible* node, const std::function<bool(AtspiAccessible*)>& visit) {
    if (visit(node)) return true;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(node, &error);
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    for (gint i = 0; i < count; ++i) {
        Node child(atspi_accessible_get_child_at_index(node, i, &error));
        g_clear_error(&error);
        if (child && walk(child.get(), visit)) return true;
    }
    return false;
}

// The first node below `root` that `accepted` holds for.
Node find(AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& accepted) {
    Node found;
    walk(root, [&](AtspiAccessible* node) {
        if (!accepted(node)) return false;
        found.reset(static_cast<AtspiAccessible*>(g_object_ref(node)));
        return true;
    });
    return found;
}

Node pushButtonNamed(AtspiAccessible* root, const std::string& name) {
    return find(root,
                [&](AtspiAccessible* node) { return roleOf(node) == ATSPI_ROLE_PUSH_BUTTON && nameOf(node) == name; });
}

// A sidebar item: a page tab named by its page.
Node pageTabNamed(AtspiAccessible* root, const std::string& name) {
    return find(root, [&](AtspiAccessible* node) { return roleOf(node) == ATSPI_ROLE_PAGE_TAB && nameOf(node) == name; });
}

// The page tabs below `root` by name, found in one walk (the sidebar's items stay while pages
// change).
std::map<std::string, Node> pageTabs(AtspiAccessible* root) {
    std::map<std::string, Node> tabs;
    walk(root, [&](AtspiAccessible* node) {
        if (roleOf(node) == ATSPI_ROLE_PAGE_TAB) {
            tabs.emplace(nameOf(node), Node(static_cast<AtspiAccessible*>(g_object_ref(node))));
        }
        return false;
    });
    return tabs;
}

// A two-state control: a check box on this Qt's bridge (which has no toggle-button role), a toggle
// button where the bridge has one.
Node switchNamed(AtspiAccessible* root, const std::string& name) {
    return find(root, [&](AtspiAccessible* node) {
        const AtspiRole role = roleOf(node);
        return (role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_TOGGLE_BUTTON) && nameOf(node) == name;
    });
}

// Whether every one of `texts` is the name of some node below `root` that is not a button or a tab
// (the sidebar's items carry some of the pages' titles).
bool showsTexts(AtspiAccessible* root, std::vector<std::string> texts) {
    walk(root, [&](AtspiAccessible* node) {
        const AtspiRole role = roleOf(node);
        if (role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_PAGE_TAB) return false;
        const std::string name = nameOf(node);
        std::erase(texts, name);
        return texts.empty();
    });
    return texts.empty();
}

bool press(AtspiAccessible* node) {
    AtspiAction* action = atspi_accessible_get_action_iface(node);
    if (action == nullptr) return false;
    GError* error = nullptr;
    const bool done = atspi_action_do_action(action, 0, &error);
    g_clear_error(&error);
    g_object_unref(action);
    return done;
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
                application_ = applicationWithPid(app_->pid());
                return application_ && pushButtonNamed(application_.get(), uitext::logIn()) != nullptr;
            },
            30s))
            << "the dashboard never showed on the accessibility bus";
    }

    static Node applicationWithPid(pid_t pid) {
        Node desktop(atspi_get_desktop(0));
        if (!desktop) return {};
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(desktop.get(), &error);
        g_clear_error(&error);
        for (gint i = 0; i < count; ++i) {
            Node application(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
            g_clear_error(&error);
            if (!application) continue;
            const guint owner = atspi_accessible_get_process_id(application.get(), &error);
            g_clear_error(&error);
            if (static_cast<pid_t>(owner) == pid) return application;
        }
        return {};
    }

    // Presses `item` and waits until the page shows all of `texts`.
    bool opens(AtspiAccessible* item, const std::vector<std::string>& texts) {
        if (!press(item)) return false;
        return waitFor([&] { return showsTexts(application_.get(), texts); }, 10s);
    }

    // The settings the application saved when it ended.
    nlohmann::json savedSettings() {
        EXPECT_EQ(app_->stop(SIGTERM, 15), 0);
        const auto defaults = home_.path() / "config" / "Corvanta" / "defaults.json";
        return nlohmann::json::parse(TempDir::read(defaults)).at("ostaveil.settings");
    }

    TempDir home_;
    std::unique_ptr<DesktopProcess> app_;
    Node application_;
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
    const std::map<std::string, Node> items = pageTabs(application_.get());
    AtspiAccessible* previous = nullptr;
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
        AtspiAccessible* item = found->second.get();
        EXPECT_TRUE(hasState(item, ATSPI_STATE_SELECTABLE));
        EXPECT_TRUE(opens(item, expected->second)) << "the page's texts never showed";
        EXPECT_TRUE(waitFor([&] { return hasState(item, ATSPI_STATE_SELECTED); }, 10s))
            << "the opened page's item is not selected";
        if (previous != nullptr) {
            EXPECT_FALSE(hasState(previous, ATSPI_STATE_SELECTED)) << "the item left stays selected";
        }
        previous = item;
    }
    const Node profile = pushButtonNamed(application_.get(), uitext::logIn());
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(opens(profile.get(), {uitext::profile(), uitext::manageYourAvatar()}));
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::cout << "walked " << sidebarEntries().size() + 1 << " pages in " << seconds << " s\n";
}

// The Text Selection page's switch is a two-state control: pressing it over the bus flips its
// checked state and the saved setting.
TEST_F(DashboardOnTheBus, ASwitchToggledOverTheBusChangesTheSetting) {
    const Node item = pageTabNamed(application_.get(), uitext::textSelection());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(opens(item.get(), {uitext::autoShowActionsAfterSelection()}));
    const Node toggle = switchNamed(application_.get(), uitext::textSelection());
    ASSERT_NE(toggle, nullptr) << "the page's switch is not a two-state control";
    const bool wasOn = hasState(toggle.get(), ATSPI_STATE_CHECKED);

    ASSERT_TRUE(press(toggle.get()));
    EXPECT_TRUE(waitFor([&] { return hasState(toggle.get(), ATSPI_STATE_CHECKED) != wasOn; }, 10s));
    EXPECT_EQ(savedSettings().at("textSelectionEnabled").get<bool>(), !wasOn);
}

}  // namespace
}  // namespace corvanta::testing
