#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <nlohmann/json.hpp>

#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "Dashboard/DashboardModel.h"
#include "Localization/UIText.h"
#include "Notch/NotchHotkeysModel.h"
#include "Notch/NotchTabs.h"
#include "Platform/Linux/AtspiBridgeGuard.h"
#include "Platform/Linux/AtspiTextItems.h"
#include "PlatformLinux/AtspiTree.h"
#include "PlatformLinux/DesktopProcess.h"
#include "PlatformLinux/X11TestSupport.h"
#include "Settings/HotkeyPagesModel.h"
#include "Settings/InputHudEditorModel.h"
#include "Settings/NotchShadowPagesModel.h"
#include "TextSelection/TextSelectionAction.h"
#include "TextSelection/TextSelectionSettingsModel.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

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

// The pages' own texts (below).
std::map<DashboardTab, std::vector<std::string>> pageTexts();

// The started application as assistive tools see it: its accessible once it registered.
class DashboardOnTheBus : public ::testing::Test {
protected:
    void SetUp() override {
        CORVANTA_REQUIRE_X11();
        ASSERT_EQ(atspi_init() >= 0, true);
        uitext::setCurrentLanguage(AppLanguage::en);
        const nlohmann::json stored = storedSettings();
        if (!stored.empty()) {
            home_.write("config/Corvanta/defaults.json", nlohmann::json{{"ostaveil.settings", stored}}.dump());
        }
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

    // Settings stored before the application starts.
    virtual nlohmann::json storedSettings() const { return nlohmann::json::object(); }

    // The application's windows on the bus now.
    std::vector<BusObject> windows() const {
        std::vector<BusObject> found;
        for (const AtspiRef& window : childrenOf(application_.get())) found.push_back(busObjectOf(window.get()));
        return found;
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

    // Opens the History page through its sidebar item; the page's search field, once it shows.
    std::optional<AccessibleNode> openedHistorySearch() {
        const std::optional<AccessibleNode> item =
            findNode(tree(), ATSPI_ROLE_PAGE_TAB, dashboardTabTitle(DashboardTab::history));
        if (!item || !opens(*item, pageTexts().at(DashboardTab::history))) return std::nullopt;
        const std::vector<AccessibleNode> page = tree();
        if (std::optional<AccessibleNode> field = findNode(page, ATSPI_ROLE_ENTRY, "搜索")) return field;
        return findNode(page, ATSPI_ROLE_TEXT, "搜索");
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

// The number a label shows ("60%" gives 60, "3s" gives 3).
std::optional<double> shownNumber(const std::string& label) {
    const auto digit = std::find_if(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digit == label.end()) return std::nullopt;
    return std::stod(std::string(digit, label.end()));
}

// Every slider reads as its label shows: its current value is the number of the label read after
// it, its bounds are in the same units, and a value set over the bus in those units is what the
// label then shows and what is saved.
TEST_F(DashboardOnTheBus, SlidersReadTheValuesTheirLabelsShow) {
    struct Slider {
        DashboardTab page;
        std::string name;
        double minimum;
        double maximum;
    };
    const Slider sliders[] = {
        {DashboardTab::textSelection, uitext::toolboxOpacity(), 100 * TextSelectionSettingsModel::minimumOpacity,
         100 * TextSelectionSettingsModel::maximumOpacity},
        {DashboardTab::textSelection, uitext::autoCloseDelay(), TextSelectionSettingsModel::minimumDismissSeconds,
         TextSelectionSettingsModel::maximumDismissSeconds},
        {DashboardTab::immersive, uitext::windowBackground(), 100 * ImmersivePageModel::minimumOpacity,
         100 * ImmersivePageModel::maximumOpacity},
        {DashboardTab::notchIsland, "Opacity", 100 * NotchIslandPageModel::minimumOpacity,
         100 * NotchIslandPageModel::maximumOpacity},
        {DashboardTab::settings, uitext::backgroundOpacity(), 0, 100},
        {DashboardTab::settings, uitext::hudSize(), 100 * InputHudEditorModel::minimumScale,
         100 * InputHudEditorModel::maximumScale},
    };
    const auto texts = pageTexts();
    const std::map<std::string, AccessibleNode> items = pageTabs(tree());
    // The label read after a slider: its next sibling.
    const auto labelAfter = [](const BusObject& slider) -> std::string {
        const std::optional<BusObject> parent = parentOf(slider);
        if (!parent) return {};
        const std::vector<BusObject> siblings = childObjectsOf(*parent);
        const auto at = std::find(siblings.begin(), siblings.end(), slider);
        return at == siblings.end() || at + 1 == siblings.end() ? std::string() : nameOf(*(at + 1));
    };
    for (const Slider& expected : sliders) {
        SCOPED_TRACE(expected.name);
        const auto item = items.find(dashboardTabTitle(expected.page));
        ASSERT_NE(item, items.end());
        ASSERT_TRUE(opens(item->second, texts.at(expected.page)));
        const std::optional<AccessibleNode> slider = findNode(tree(), ATSPI_ROLE_SLIDER, expected.name);
        ASSERT_TRUE(slider) << "no slider named so";
        const std::optional<ValueReading> value = valueOf(slider->object);
        ASSERT_TRUE(value);
        const std::string label = labelAfter(slider->object);
        ASSERT_TRUE(shownNumber(label)) << "the label after it reads \"" << label << "\"";
        EXPECT_DOUBLE_EQ(value->current, *shownNumber(label)) << label;
        EXPECT_NEAR(value->minimum, expected.minimum, 1e-9);
        EXPECT_NEAR(value->maximum, expected.maximum, 1e-9);
        // Qt 6.4's bridge carries no value text; where one is carried, it is the label's.
        if (value->text) {
            EXPECT_EQ(*value->text, label);
        }
    }

    // Toolbox Opacity set to 35 over the bus: the label shows 35% and 0.35 is saved.
    const auto item = items.find(dashboardTabTitle(DashboardTab::textSelection));
    ASSERT_NE(item, items.end());
    ASSERT_TRUE(opens(item->second, texts.at(DashboardTab::textSelection)));
    const std::optional<AccessibleNode> opacity = findNode(tree(), ATSPI_ROLE_SLIDER, uitext::toolboxOpacity());
    ASSERT_TRUE(opacity);
    ASSERT_TRUE(setValue(opacity->object, 35));
    EXPECT_TRUE(waitFor([&] { return labelAfter(opacity->object) == "35%"; }, 10s)) << labelAfter(opacity->object);
    EXPECT_NEAR(valueOf(opacity->object).value_or(ValueReading{}).current, 35, 1e-9);
    EXPECT_NEAR(savedSettings().at("textSelectionPanelOpacity").get<double>(), 0.35, 1e-9);
}

// Calls that Qt 6.4's accessibility bridge cannot take by itself are answered and the application
// goes on answering: every property of an interface read at once (as tools built on zbus read
// them) gives what reading each one gives, and a call without its arguments is refused. A value
// set through Value.SetCurrentValue (the bridge read an argument the call does not carry) and the
// application's id set as the registry sets it (the bridge never answered) are answered. Calls the
// bridge takes go through as before.
TEST_F(DashboardOnTheBus, CallsTheBridgeCannotTakeAreAnsweredAndTheApplicationRuns) {
    const std::string properties = "org.freedesktop.DBus.Properties";
    const std::optional<AccessibleNode> logIn = profileItem();
    ASSERT_TRUE(logIn);
    const std::optional<AccessibleNode> item = findNode(tree(), ATSPI_ROLE_PAGE_TAB, uitext::textSelection());
    ASSERT_TRUE(item);
    ASSERT_TRUE(opens(*item, {uitext::autoShowActionsAfterSelection()}));
    const std::optional<AccessibleNode> slider = findNode(tree(), ATSPI_ROLE_SLIDER, uitext::toolboxOpacity());
    ASSERT_TRUE(slider);
    const BusObject application = busObjectOf(application_.get());
    // A Qt that has the fix answers these calls in its own way; that it answers at all is checked.
    const bool guarded = AtspiBridgeGuard::neededOnRunningQt();
    const auto stillAnswers = [&] { return nameOf(logIn->object) == uitext::logIn(); };

    struct Reading {
        std::string what;
        BusObject object;
        std::string interface;
        std::vector<std::string> someProperties;
    };
    const Reading readings[] = {
        {"the button", logIn->object, "org.a11y.atspi.Accessible", {"ChildCount", "Description", "Name", "Parent"}},
        {"the button", logIn->object, "org.a11y.atspi.Action", {"NActions"}},
        {"the slider",
         slider->object,
         "org.a11y.atspi.Value",
         {"CurrentValue", "MaximumValue", "MinimumIncrement", "MinimumValue"}},
        {"the application", application, "org.a11y.atspi.Application", {"ToolkitName", "Version"}},
    };
    for (const Reading& reading : readings) {
        SCOPED_TRACE(reading.what + " " + reading.interface);
        const auto all = allPropertiesOf(reading.object, reading.interface);
        ASSERT_TRUE(stillAnswers()) << "reading every property ended the application";
        if (!guarded) continue;
        ASSERT_TRUE(all) << "reading every property was refused";
        for (const std::string& property : reading.someProperties) EXPECT_TRUE(all->contains(property)) << property;
        for (const auto& [property, value] : *all) {
            const Answer one = call(reading.object, properties, "Get", {reading.interface, property});
            EXPECT_EQ(one.error, "") << property;
            EXPECT_EQ(one.arguments, std::vector<std::string>{value}) << property;
        }
    }
    if (guarded) {
        EXPECT_FALSE(allPropertiesOf(logIn->object, "org.a11y.atspi.Value")) << "a button has no value";
    }

    struct Malformed {
        std::string what;
        BusObject object;
        std::string interface;
        std::string method;
        std::vector<BusArgument> arguments;
    };
    const Malformed malformed[] = {
        {"a property read without its name", logIn->object, properties, "Get", {"org.a11y.atspi.Accessible"}},
        {"a property set without its value",
         slider->object,
         properties,
         "Set",
         {"org.a11y.atspi.Value", "CurrentValue"}},
        {"every property read without an interface", logIn->object, properties, "GetAll", {}},
        {"a child asked for without its index", application, "org.a11y.atspi.Accessible", "GetChildAtIndex", {}},
        {"extents asked for without their coordinates", logIn->object, "org.a11y.atspi.Component", "GetExtents", {}},
    };
    for (const Malformed& sent : malformed) {
        SCOPED_TRACE(sent.what);
        const Answer answer = call(sent.object, sent.interface, sent.method, sent.arguments);
        ASSERT_TRUE(stillAnswers()) << "the call ended the application";
        if (guarded) {
            EXPECT_EQ(answer.error, "org.freedesktop.DBus.Error.InvalidArgs");
        }
    }

    // A method call and a property set pass through unchanged.
    EXPECT_EQ(call(logIn->object, "org.a11y.atspi.Accessible", "GetRole").arguments,
              std::vector<std::string>{std::to_string(ATSPI_ROLE_PUSH_BUTTON)});
    ASSERT_TRUE(setValue(slider->object, 42));
    EXPECT_NEAR(valueOf(slider->object).value_or(ValueReading{}).current, 42, 1e-9);

    // The value set through the declared method (the bridge read an argument the call does not
    // carry), and the application's id set as the registry sets it (the bridge never answered).
    EXPECT_EQ(call(slider->object, "org.a11y.atspi.Value", "SetCurrentValue", {50.0}).error, "");
    EXPECT_NEAR(valueOf(slider->object).value_or(ValueReading{}).current, 50, 1e-9);
    const Answer id = call(application, properties, "Get", {std::string("org.a11y.atspi.Application"), "Id"});
    ASSERT_EQ(id.error, "");
    ASSERT_EQ(id.arguments.size(), 1U);
    const std::int32_t own = std::stoi(id.arguments.front());
    EXPECT_EQ(call(application, properties, "Set", {"org.a11y.atspi.Application", "Id", WholeInVariant{own}}).error,
              "");
    EXPECT_EQ(call(application, properties, "Get", {"org.a11y.atspi.Application", "Id"}).arguments, id.arguments);
    EXPECT_TRUE(stillAnswers());
    EXPECT_TRUE(app_->running());
}

// Calls that the bridge cannot take whatever their arguments, or whose arguments are not the ones it
// declares, are refused and the application goes on answering: cells outside a table (the History
// page's list, empty here, and its filter's list), text offsets and ranges outside a field (a range
// to INT_MAX once looped for good, an insertion there filled memory), boundary types AT-SPI does
// not have, children and actions past the last, undeclared members and property reads that the
// bridge would turn into methods with more arguments. Calls within the bounds are answered,
// GetBoundedRanges answers, and the words and the sentences at the end of a text are answered as
// GTK answers them (the bridge looked for them for good). A hang fails on the call's time-out.
TEST_F(DashboardOnTheBus, CallsOutsideWhatTheBridgeTakesAreRefusedAndTheApplicationRuns) {
    const std::optional<AccessibleNode> logIn = profileItem();
    ASSERT_TRUE(logIn);
    const std::optional<AccessibleNode> field = openedHistorySearch();
    ASSERT_TRUE(field) << "the History page's search field";
    const BusObject application = busObjectOf(application_.get());
    const bool guarded = AtspiBridgeGuard::neededOnRunningQt();
    const auto stillAnswers = [&] { return nameOf(logIn->object) == uitext::logIn(); };
    const std::string properties = "org.freedesktop.DBus.Properties";
    const std::string table = "org.a11y.atspi.Table";
    const std::string text = "org.a11y.atspi.Text";
    const std::string invalid = "org.freedesktop.DBus.Error.InvalidArgs";
    const std::int32_t far = 99999;
    const std::int32_t end = std::numeric_limits<std::int32_t>::max();

    // The lists with a table behind them: every list object of the dashboard, shown or not.
    std::vector<BusObject> lists;
    std::vector<std::int32_t> rows;
    for (const BusObject& window : windows()) {
        for (const AccessibleNode& node : wholeTree(window)) {
            if (node.role != ATSPI_ROLE_LIST && node.role != ATSPI_ROLE_LIST_BOX && node.role != ATSPI_ROLE_TABLE)
                continue;
            const Answer count = call(node.object, properties, "Get", {table, "NRows"});
            if (!count.error.empty() || count.arguments.size() != 1) continue;
            lists.push_back(node.object);
            rows.push_back(std::stoi(count.arguments.front()));
        }
    }
    ASSERT_GE(lists.size(), 2U) << "the history list and the filter's list";
    ASSERT_TRUE(std::find(rows.begin(), rows.end(), 0) != rows.end()) << "an empty list";
    ASSERT_TRUE(std::any_of(rows.begin(), rows.end(), [](std::int32_t count) { return count > 0; }))
        << "a list with items";

    struct Sent {
        std::string what;
        BusObject object;
        std::string interface;
        std::string method;
        std::vector<BusArgument> arguments;
        // The error expected (empty for an answer); checked on a Qt that needs the checks unless
        // `always`.
        std::string error;
        bool always = false;
    };
    std::vector<Sent> sent;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const BusObject& list = lists[i];
        const std::string refusedWhenEmpty = rows[i] == 0 ? invalid : "";
        sent.push_back({"a cell far outside", list, table, "IsSelected", {far, far}, invalid, true});
        sent.push_back({"the extent of a cell far outside", list, table, "GetColumnExtentAt", {far, far}, invalid, true});
        sent.push_back({"the row extent of a cell far outside", list, table, "GetRowExtentAt", {far, far}, invalid, true});
        sent.push_back({"an index far outside", list, table, "GetRowColumnExtentsAtIndex", {far}, invalid, true});
        sent.push_back({"the first index", list, table, "GetRowColumnExtentsAtIndex", {0}, refusedWhenEmpty, true});
        sent.push_back({"the first cell", list, table, "IsSelected", {0, 0}, refusedWhenEmpty, true});
        sent.push_back({"the table's width", list, properties, "Get", {table, "NColumns"}, "", true});
    }
    const BusObject& entry = field->object;
    const std::vector<Sent> onTheField = {
        {"the extents of a range to INT_MAX",
         entry,
         text,
         "GetRangeExtents",
         {0, end, std::uint32_t{0}},
         invalid,
         true},
        {"the extents of a range from before the text",
         entry,
         text,
         "GetRangeExtents",
         {-1, 0, std::uint32_t{0}},
         invalid,
         true},
        {"a character far outside", entry, text, "GetCharacterAtOffset", {end}, invalid, true},
        {"an insertion at INT_MAX", entry, "org.a11y.atspi.EditableText", "InsertText", {end, "x", 1}, invalid, true},
        {"an insertion before the text",
         entry,
         "org.a11y.atspi.EditableText",
         "InsertText",
         {-1, "x", -1},
         invalid,
         true},
        {"a boundary type AT-SPI does not have", entry, text, "GetTextAtOffset", {0, std::uint32_t{7}}, invalid, true},
        {"a child past the last", application, "org.a11y.atspi.Accessible", "GetChildAtIndex", {far}, invalid, true},
        {"a child before the first", entry, "org.a11y.atspi.Accessible", "GetChildAtIndex", {-1}, invalid, true},
        {"an action past the last", logIn->object, "org.a11y.atspi.Action", "GetName", {far}, invalid, true},
        {"the extents of the empty text", entry, text, "GetRangeExtents", {0, 0, std::uint32_t{0}}, "", true},
        {"the whole text", entry, text, "GetText", {0, -1}, "", true},
        {"the ranges within a box",
         entry,
         text,
         "GetBoundedRanges",
         {0, 0, 100, 100, std::uint32_t{0}, std::uint32_t{0}, std::uint32_t{0}},
         "",
         false},
        {"a property read that the bridge makes a method of",
         entry,
         properties,
         "Get",
         {text, "RangeExtents"},
         "org.freedesktop.DBus.Error.UnknownProperty",
         false},
    };
    sent.insert(sent.end(), onTheField.begin(), onTheField.end());
    const std::vector<Sent> shapes = {
        {"a Properties member other than Get, Set and GetAll", logIn->object, properties, "Introspect", {},
         "org.freedesktop.DBus.Error.UnknownMethod", false},
        {"another Properties member", logIn->object, properties, "Delete", {}, "org.freedesktop.DBus.Error.UnknownMethod",
         false},
        {"the application's id set without one (Id is a property)", application, "org.a11y.atspi.Application",
         "SetId", {}, "org.freedesktop.DBus.Error.UnknownMethod", false},
        {"a point's object read as a property", logIn->object, properties, "Get",
         {"org.a11y.atspi.Component", "AccessibleAtPoint"}, "org.freedesktop.DBus.Error.UnknownProperty", false},
        {"a property read with numbers for names", logIn->object, properties, "Get", {1, 2}, invalid, false},
        {"a child asked for by a text", application, "org.a11y.atspi.Accessible", "GetChildAtIndex", {"0"}, invalid,
         false},
        {"a member the bridge does not declare", logIn->object, "org.a11y.atspi.Accessible", "Explode", {},
         "org.freedesktop.DBus.Error.UnknownMethod", false},
        {"an interface the button does not have", logIn->object, table, "GetNRows", {},
         "org.freedesktop.DBus.Error.UnknownInterface", false},
        {"the interfaces, which the bridge answers without declaring", logIn->object, "org.a11y.atspi.Accessible",
         "GetInterfaces", {}, "", false},
    };
    sent.insert(sent.end(), shapes.begin(), shapes.end());

    for (const Sent& one : sent) {
        SCOPED_TRACE(one.interface + "." + one.method + ": " + one.what);
        const Answer answer = call(one.object, one.interface, one.method, one.arguments);
        ASSERT_NE(answer.error, "no answer") << "the call went unanswered";
        ASSERT_TRUE(stillAnswers()) << "the call ended or stalled the application";
        if (guarded || one.always) {
            EXPECT_EQ(answer.error, one.error);
        }
    }
    EXPECT_EQ(call(entry, text, "GetText", {0, -1}).arguments, std::vector<std::string>{"\"\""})
        << "nothing was inserted";

    // At the end of a text, the words and the sentences there are answered as GTK answers them: a
    // start type's item is the last word or sentence, an end type's is empty, as nothing ends after
    // the end (the bridge looked for them for good); an insertion counts its length in UTF-8 bytes,
    // and a character above U+FFFF reads as itself at either half.
    const std::string editable = "org.a11y.atspi.EditableText";
    ASSERT_EQ(call(entry, editable, "SetTextContents", {"Hi there. Good day"}).error, "");
    const std::vector<std::pair<std::uint32_t, std::vector<std::string>>> atTheEnd = {
        {1, {"\"day\"", "15", "18"}},
        {2, {"\"\"", "18", "18"}},
        {3, {"\"Good day\"", "10", "18"}},
        {4, {"\"\"", "18", "18"}},
        {5, {"\"Hi there. Good day\"", "0", "18"}},
    };
    for (const auto& [boundary, expected] : atTheEnd) {
        SCOPED_TRACE(boundary);
        const Answer answer = call(entry, text, "GetTextAtOffset", {18, boundary});
        ASSERT_NE(answer.error, "no answer");
        ASSERT_TRUE(stillAnswers()) << "the call stalled the application";
        EXPECT_EQ(answer.arguments, expected);
    }
    EXPECT_EQ(call(entry, editable, "InsertText", {18, "😀€", 7}).error, "");
    EXPECT_EQ(call(entry, editable, "InsertText", {0, "€", 2}).arguments, std::vector<std::string>{"true"});
    EXPECT_EQ(call(entry, text, "GetText", {0, -1}).arguments, std::vector<std::string>{"\"Hi there. Good day😀€\""});
    EXPECT_EQ(call(entry, text, "GetCharacterAtOffset", {18}).arguments, std::vector<std::string>{"128512"});
    EXPECT_EQ(call(entry, text, "GetCharacterAtOffset", {19}).arguments, std::vector<std::string>{"128512"});
    EXPECT_EQ(call(entry, text, "GetCharacterAtOffset", {20}).arguments, std::vector<std::string>{"8364"});
    EXPECT_TRUE(app_->running());
}

// A value an assistive tool sets on a slider is checked as any input: not a number and the
// infinities are refused, the slider and its label stay, and the saved setting is the number before.
TEST_F(DashboardOnTheBus, ASliderTakesOnlyFiniteNumbersFromAssistiveTools) {
    const std::optional<AccessibleNode> item = findNode(tree(), ATSPI_ROLE_PAGE_TAB, uitext::textSelection());
    ASSERT_TRUE(item);
    ASSERT_TRUE(opens(*item, {uitext::autoShowActionsAfterSelection()}));
    const std::optional<AccessibleNode> opacity = findNode(tree(), ATSPI_ROLE_SLIDER, uitext::toolboxOpacity());
    ASSERT_TRUE(opacity);
    ASSERT_TRUE(setValue(opacity->object, 40));
    ASSERT_TRUE(waitFor([&] { return valueOf(opacity->object).value_or(ValueReading{}).current == 40; }, 10s));
    for (const double wrong : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(wrong);
        setValue(opacity->object, wrong);
        const std::optional<ValueReading> value = valueOf(opacity->object);
        ASSERT_TRUE(value) << "the application stopped answering";
        EXPECT_EQ(value->current, 40);
    }
    const nlohmann::json saved = savedSettings().at("textSelectionPanelOpacity");
    ASSERT_TRUE(saved.is_number()) << saved.dump();
    EXPECT_NEAR(saved.get<double>(), 0.40, 1e-9);
}

// A name an assistive tool can read out: not blank, and free of the symbol font's private code
// points (a glyph shown for a symbol is no name).
bool readable(const std::string& name) {
    const QString text = QString::fromStdString(name);
    if (text.trimmed().isEmpty()) return false;
    const auto points = text.toUcs4();
    return std::none_of(points.begin(), points.end(),
                        [](auto point) { return (point >= 0xE000 && point <= 0xF8FF) || point >= 0xF0000; });
}

// The focusable nodes of `nodes` without a readable name, as "role \"name\"".
std::vector<std::string> unreadable(const std::vector<AccessibleNode>& nodes) {
    std::vector<std::string> found;
    for (const AccessibleNode& node : nodes) {
        if (!node.has(ATSPI_STATE_FOCUSABLE) || readable(node.name)) continue;
        gchar* role = atspi_role_get_name(node.role);
        found.push_back(std::string(role != nullptr ? role : "?") + " \"" + node.name + "\"");
        g_free(role);
    }
    return found;
}

::testing::AssertionResult allNamed(const std::vector<AccessibleNode>& nodes) {
    const std::vector<std::string> found = unreadable(nodes);
    if (found.empty()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << found.size() << " focusable controls without a readable name:";
    for (const std::string& item : found) failure << "\n  " << item;
    return failure;
}

// The application with the island on, so that its window shows beside the dashboard.
class DashboardAndIslandOnTheBus : public DashboardOnTheBus {
protected:
    void SetUp() override {
        CORVANTA_REQUIRE_X11();
        ASSERT_EQ(atspi_init() >= 0, true);
        // Before the application starts, so that it knows someone listens.
        checkedChanges_ = std::make_unique<StateChanges>("checked");
        DashboardOnTheBus::SetUp();
    }

    nlohmann::json storedSettings() const override { return {{"notchIslandEnabled", true}}; }

    // The window of the application that holds a node for which `holds` is true, once it shows.
    std::optional<BusObject> windowHolding(const std::function<bool(const AccessibleNode&)>& holds,
                                           const std::vector<BusObject>& except = {}) const {
        std::optional<BusObject> found;
        const auto any = [&](const std::vector<AccessibleNode>& nodes) {
            return std::any_of(nodes.begin(), nodes.end(), holds);
        };
        waitFor(
            [&] {
                for (const BusObject& window : windows()) {
                    if (std::find(except.begin(), except.end(), window) != except.end()) continue;
                    if (any(visibleTree(window, any))) {
                        found = window;
                        return true;
                    }
                }
                return false;
            },
            15s);
        return found;
    }

    // Expands the island under the pointer and pins it open; its window, once it shows.
    std::optional<BusObject> openIsland() {
        auto connection = x11::Connection::open();
        if (!connection) return std::nullopt;
        const int width = DisplayWidth(connection->display(), DefaultScreen(connection->display()));
        pointer().movePointer(width / 2, 8);
        const std::string assistant = tabTitle(NotchTab::assistant);
        const std::optional<BusObject> island = windowHolding(
            [&](const AccessibleNode& node) { return node.role == ATSPI_ROLE_PAGE_TAB && node.name == assistant; });
        if (!island) return std::nullopt;
        const std::optional<AccessibleNode> pin = findNode(visibleTree(*island), ATSPI_ROLE_PUSH_BUTTON, "Pin");
        if (!pin || !press(pin->object)) return std::nullopt;
        return island;
    }

    // Shows the mini chat through its page's switch (the card's, described by its subtitle); its
    // window, once it shows.
    std::optional<BusObject> openMiniChat() {
        const std::optional<AccessibleNode> item =
            findNode(tree(), ATSPI_ROLE_PAGE_TAB, dashboardTabTitle(DashboardTab::immersive));
        if (!item || !opens(*item, pageTexts().at(DashboardTab::immersive))) return std::nullopt;
        const std::vector<AccessibleNode> page = tree();
        const auto windowSwitch = std::find_if(page.begin(), page.end(), [](const AccessibleNode& node) {
            return node.role == ATSPI_ROLE_CHECK_BOX && node.name == uitext::miniWindow() &&
                   node.description == uitext::showOrHideTheMiniChatPanel();
        });
        if (windowSwitch == page.end()) return std::nullopt;
        const std::vector<BusObject> before = windows();
        if (!press(windowSwitch->object)) return std::nullopt;
        return windowHolding(
            [](const AccessibleNode& node) { return node.role == ATSPI_ROLE_ENTRY || node.role == ATSPI_ROLE_TEXT; },
            before);
    }

    // The X server's test pointer and keyboard, opened on first use.
    TestKeyboard& pointer() {
        if (!pointer_) pointer_ = std::make_unique<TestKeyboard>();
        return *pointer_;
    }

    // The checked states announced over the bus.
    StateChanges& checkedChanges() { return *checkedChanges_; }

private:
    std::unique_ptr<TestKeyboard> pointer_;
    std::unique_ptr<StateChanges> checkedChanges_;
};

// Every focusable control of every page, of the expanded island's tabs and of the mini chat has a
// name an assistive tool can read; the hotkey rows name their switch and recorder by the row's
// title and describe both by the chord.
TEST_F(DashboardAndIslandOnTheBus, EveryFocusableControlHasAReadableName) {
    const std::map<std::string, AccessibleNode> items = pageTabs(tree());
    const auto texts = pageTexts();
    for (const SidebarEntry& entry : sidebarEntries()) {
        const std::string title = dashboardTabTitle(entry.tab);
        SCOPED_TRACE(title);
        const auto item = items.find(title);
        ASSERT_NE(item, items.end());
        ASSERT_TRUE(opens(item->second, texts.at(entry.tab)));
        const std::vector<AccessibleNode> nodes = tree();
        EXPECT_TRUE(allNamed(nodes));
        if (entry.tab != DashboardTab::hotkeys) continue;
        for (const HotkeyRowSpec& row : HotkeysPageModel::rows()) {
            SCOPED_TRACE(row.title);
            const auto named = [&](AtspiRole role) {
                return std::find_if(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
                    return node.role == role && node.name == row.title;
                });
            };
            const auto toggle = named(ATSPI_ROLE_CHECK_BOX);
            const auto recorder = named(ATSPI_ROLE_PUSH_BUTTON);
            ASSERT_NE(toggle, nodes.end()) << "no switch named by the row";
            ASSERT_NE(recorder, nodes.end()) << "no recorder named by the row";
            EXPECT_FALSE(recorder->description.empty());
            EXPECT_EQ(toggle->description, recorder->description) << "both are described by the chord";
        }
    }
    const std::optional<AccessibleNode> profile = profileItem();
    ASSERT_TRUE(profile);
    ASSERT_TRUE(opens(*profile, {uitext::profile(), uitext::manageYourAvatar()}));
    EXPECT_TRUE(allNamed(tree())) << "on the profile page";

    // The island expands under the pointer and stays open once pinned; each of its tabs is read.
    const std::optional<BusObject> island = openIsland();
    ASSERT_TRUE(island) << "the island never expanded";
    for (const AccessibleNode& tab : pageTabs(visibleTree(*island)) | std::views::values) {
        SCOPED_TRACE("island tab " + tab.name);
        ASSERT_TRUE(press(tab.object));
        ASSERT_TRUE(waitFor([&] { return hasState(tab.object, ATSPI_STATE_SELECTED); }, 10s));
        EXPECT_TRUE(allNamed(visibleTree(*island)));
    }

    // The mini chat, shown through its page's switch.
    const std::optional<BusObject> miniChat = openMiniChat();
    ASSERT_TRUE(miniChat) << "the mini chat never showed";
    EXPECT_TRUE(allNamed(visibleTree(*miniChat))) << "in the mini chat";
}

// The controls of a window that is not shown take no action from assistive tools: the hidden mini
// chat's Close, which once showed the mini chat again, answers that it did nothing and the mini chat
// stays hidden.
TEST_F(DashboardAndIslandOnTheBus, AHiddenWindowsControlsTakeNoAction) {
    const std::optional<BusObject> miniChat = openMiniChat();
    ASSERT_TRUE(miniChat) << "the mini chat never showed";
    const std::optional<AccessibleNode> close = findNode(visibleTree(*miniChat), ATSPI_ROLE_PUSH_BUTTON, "Close");
    ASSERT_TRUE(close);
    ASSERT_TRUE(press(close->object));
    ASSERT_TRUE(waitFor([&] { return !hasState(*miniChat, ATSPI_STATE_SHOWING); }, 10s)) << "Close did not hide it";
    const Answer answer = call(close->object, "org.a11y.atspi.Action", "DoAction", {0});
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(answer.arguments, std::vector<std::string>{"false"});
    EXPECT_FALSE(hasState(*miniChat, ATSPI_STATE_SHOWING));
    EXPECT_FALSE(hasState(*miniChat, ATSPI_STATE_VISIBLE));
}

// ---- Every call the bridge declares, with edge arguments --------------------------------------------

// What an object declares on the bus: each interface's methods (their in arguments' types and names)
// and properties, as its introspection data gives them.
struct DeclaredMethod {
    std::string interface;
    std::string name;
    std::vector<std::pair<char, std::string>> arguments;
};
struct DeclaredProperty {
    std::string interface;
    std::string name;
    std::string type;
    bool writable = false;
};
struct Declared {
    std::vector<std::string> interfaces;
    std::vector<DeclaredMethod> methods;
    std::vector<DeclaredProperty> properties;
};

Declared declaredBy(const BusObject& object) {
    Declared declared;
    const Answer introspection = call(object, "org.freedesktop.DBus.Introspectable", "Introspect");
    if (!introspection.error.empty() || introspection.arguments.size() != 1) return declared;
    const std::string& quoted = introspection.arguments.front();
    QXmlStreamReader reader(QString::fromStdString(quoted.substr(1, quoted.size() - 2)));
    std::string interface;
    DeclaredMethod* method = nullptr;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement && reader.name() == u"method") method = nullptr;
        if (token != QXmlStreamReader::StartElement) continue;
        const auto attribute = [&](const char* name) {
            return reader.attributes().value(QLatin1StringView(name)).toString().toStdString();
        };
        if (reader.name() == u"interface") {
            interface = attribute("name");
            // Only the AT-SPI interfaces: QtDBus answers the standard ones itself.
            if (interface.starts_with("org.a11y.atspi.")) declared.interfaces.push_back(interface);
        } else if (!interface.starts_with("org.a11y.atspi.")) {
            continue;
        } else if (reader.name() == u"method") {
            declared.methods.push_back({interface, attribute("name"), {}});
            method = &declared.methods.back();
        } else if (reader.name() == u"arg" && method != nullptr && attribute("direction") != "out") {
            const std::string type = attribute("type");
            method->arguments.emplace_back(type.empty() ? '?' : type.front(), attribute("name"));
        } else if (reader.name() == u"property") {
            declared.properties.push_back({interface, attribute("name"), attribute("type"),
                                           attribute("access").find("write") != std::string::npos});
        }
    }
    return declared;
}

// A whole number property of the object's interface (0 when it gave none).
std::int32_t wholeProperty(const BusObject& object, const std::string& interface, const std::string& property) {
    const Answer answer = call(object, "org.freedesktop.DBus.Properties", "Get", {interface, property});
    if (!answer.error.empty() || answer.arguments.size() != 1) return 0;
    try {
        return std::stoi(answer.arguments.front());
    } catch (const std::exception&) {
        return 0;
    }
}

// The numbers at and around `count`, and the extremes.
std::vector<BusArgument> around(std::int64_t count) {
    std::vector<BusArgument> values;
    for (const std::int64_t value :
         {std::int64_t{std::numeric_limits<std::int32_t>::min()}, std::int64_t{-1}, std::int64_t{0}, count - 1, count,
          count + 1, std::int64_t{std::numeric_limits<std::int32_t>::max()}}) {
        const BusArgument argument = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
        if (std::find(values.begin(), values.end(), argument) == values.end()) values.push_back(argument);
    }
    return values;
}

// The numbers at and around `count`, the extremes, 1 and the middle of `count`.
std::vector<BusArgument> aroundAndInside(std::int32_t count) {
    std::vector<BusArgument> values = around(count);
    for (const std::int32_t inside : {1, count / 2}) {
        if (std::find(values.begin(), values.end(), BusArgument{inside}) == values.end()) values.push_back(inside);
    }
    return values;
}

// The edge values of one argument of a method of the object, by its type and name.
std::vector<BusArgument> edgesOf(const DeclaredMethod& method, char type, const std::string& name,
                                 const std::map<std::string, std::int32_t>& counts) {
    const auto count = [&](const std::string& what) { return counts.count(what) != 0 ? counts.at(what) : 0; };
    switch (type) {
        case 'i':
            if (method.interface == "org.a11y.atspi.Accessible") return around(count("children"));
            if (method.interface == "org.a11y.atspi.Action") return around(count("actions"));
            if (name == "row") return around(count("rows"));
            if (name == "column") return around(count("columns"));
            if (method.interface == "org.a11y.atspi.Table") {
                std::vector<BusArgument> values = around(count("rows") * count("columns"));
                for (const BusArgument& more : around(count("children"))) {
                    if (std::find(values.begin(), values.end(), more) == values.end()) values.push_back(more);
                }
                return values;
            }
            if (name == "selectionNum") return around(count("selections"));
            if (name == "x" || name == "y" || name == "width" || name == "height")
                return {0, -1, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
            // Offsets, positions and lengths of the text, and its second offset and its middle.
            return aroundAndInside(count("characters"));
        case 'u':
            if (name == "type") {
                return {std::uint32_t{0}, std::uint32_t{1}, std::uint32_t{2},
                        std::uint32_t{3}, std::uint32_t{4}, std::uint32_t{5},
                        std::uint32_t{6}, std::uint32_t{7}, std::numeric_limits<std::uint32_t>::max()};
            }
            return {std::uint32_t{0}, std::uint32_t{1}, std::uint32_t{2}, std::numeric_limits<std::uint32_t>::max()};
        case 's': {
            std::string euros;
            for (int i = 0; i < 200; ++i) euros += "€";
            return {std::string("x"), std::string(), euros, std::string("😀")};
        }
        case 'd':
            return {50.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e308};
        case 'b':
            return {Boolean{false}, Boolean{true}};
        default:
            return {};
    }
}

// The argument lists to call `method` with: each argument over its edge values with the others at
// their first, and every pair of the first three arguments over their edge values together (an
// offset with a boundary type, an index with a count, a position with a length).
std::vector<std::vector<BusArgument>> argumentListsOf(const DeclaredMethod& method,
                                                      const std::map<std::string, std::int32_t>& counts) {
    std::vector<std::vector<BusArgument>> edges;
    for (const auto& [type, name] : method.arguments) {
        edges.push_back(edgesOf(method, type, name, counts));
        if (edges.back().empty()) return {};
    }
    std::vector<BusArgument> base;
    for (const auto& values : edges) base.push_back(values.front());
    std::vector<std::vector<BusArgument>> lists{base};
    const auto add = [&](std::vector<BusArgument> list) {
        if (std::find(lists.begin(), lists.end(), list) == lists.end()) lists.push_back(std::move(list));
    };
    for (std::size_t i = 0; i < edges.size(); ++i) {
        for (const BusArgument& value : edges[i]) {
            std::vector<BusArgument> list = base;
            list[i] = value;
            add(list);
        }
    }
    const std::size_t paired = std::min<std::size_t>(edges.size(), 3);
    for (std::size_t i = 0; i < paired; ++i) {
        for (std::size_t j = i + 1; j < paired; ++j) {
            for (const BusArgument& first : edges[i]) {
                for (const BusArgument& second : edges[j]) {
                    std::vector<BusArgument> list = base;
                    list[i] = first;
                    list[j] = second;
                    add(list);
                }
            }
        }
    }
    return lists;
}

// Texts of every kind a field may hold: empty, a blank, punctuation first and last, Chinese,
// Japanese and Thai (words from a dictionary), emoji (surrogate pairs, a modifier, a joined family),
// mixed scripts, and a paragraph that a multi-line field shows on several lines.
const std::vector<std::string>& fieldTexts() {
    static const std::vector<std::string> texts = {
        "",
        " ",
        "(draft) what is the weather",
        " weather",
        "\"quoted\" -dash #tag $5 ~home .dot _under",
        "Trailing punctuation?! ...",
        "你好，世界。再见！",
        "今日はいい天気ですね。",
        "สวัสดีครับ ผมชื่อ",
        "😀 emoji 👍🏽 and 👨‍👩‍👧",
        "mixed 中文 and English. 😀 Done!\u00A0",
        "A paragraph long enough to wrap in a narrow field, with (draft) 今天 😀 and a second sentence.",
    };
    return texts;
}

// The calls the fuzz makes on a field for each of fieldTexts(): the text set, then every boundary
// type before, at and after every offset and past both ends, the character at each offset, and
// insertions of a text of every kind with lengths in UTF-8 bytes around its size.
std::vector<BusCall> textContentCallsOf(const BusObject& object) {
    const std::string text = "org.a11y.atspi.Text";
    const std::string editable = "org.a11y.atspi.EditableText";
    std::vector<BusCall> calls;
    for (const std::string& contents : fieldTexts()) {
        calls.push_back({object, editable, "SetTextContents", {contents}});
        const auto units = static_cast<std::int32_t>(QString::fromStdString(contents).size());
        for (std::int32_t offset = -1; offset <= units + 1; ++offset) {
            for (std::uint32_t boundary = 0; boundary <= 6; ++boundary) {
                for (const char* method : {"GetTextBeforeOffset", "GetTextAtOffset", "GetTextAfterOffset"})
                    calls.push_back({object, text, method, {offset, boundary}});
            }
            calls.push_back({object, text, "GetCharacterAtOffset", {offset}});
        }
        const auto bytes = static_cast<std::int32_t>(contents.size());
        for (const std::int32_t length :
             {-1, 0, 1, bytes - 1, bytes, bytes + 1, std::numeric_limits<std::int32_t>::min(),
              std::numeric_limits<std::int32_t>::max()})
            calls.push_back({object, editable, "InsertText", {0, contents, length}});
    }
    return calls;
}

// Every call the fuzz makes on `object`: each declared method with its argument lists, each
// property read, each writable property set to edge values (the application's id to its own), and
// every property of each interface read at once, in the order the object declares them. Actions that would press a
// control are sent only with indices outside its actions: pressing every control would leave the page (presses are the
// flow tests' part).
std::vector<BusCall> fuzzCallsOf(const BusObject& object) {
    const Declared declared = declaredBy(object);
    const auto has = [&](const std::string& interface) {
        return std::find(declared.interfaces.begin(), declared.interfaces.end(), interface) !=
               declared.interfaces.end();
    };
    // A field holds words, sentences and a character beyond U+FFFF before its calls, so that its
    // offsets reach into them.
    if (has("org.a11y.atspi.EditableText"))
        call(object, "org.a11y.atspi.EditableText", "SetTextContents", {"Hi there. Good day €😀"});
    std::map<std::string, std::int32_t> counts;
    counts["children"] = wholeProperty(object, "org.a11y.atspi.Accessible", "ChildCount");
    if (has("org.a11y.atspi.Action")) counts["actions"] = wholeProperty(object, "org.a11y.atspi.Action", "NActions");
    if (has("org.a11y.atspi.Text")) {
        counts["characters"] = wholeProperty(object, "org.a11y.atspi.Text", "CharacterCount");
        const Answer selections = call(object, "org.a11y.atspi.Text", "GetNSelections");
        if (selections.error.empty() && selections.arguments.size() == 1)
            counts["selections"] = std::stoi(selections.arguments.front());
    }
    if (has("org.a11y.atspi.Table")) {
        counts["rows"] = wholeProperty(object, "org.a11y.atspi.Table", "NRows");
        counts["columns"] = wholeProperty(object, "org.a11y.atspi.Table", "NColumns");
    }
    const std::string properties = "org.freedesktop.DBus.Properties";
    std::vector<BusCall> calls;
    for (const DeclaredMethod& method : declared.methods) {
        for (const std::vector<BusArgument>& arguments : argumentListsOf(method, counts)) {
            if (method.interface == "org.a11y.atspi.Action" && method.name == "DoAction") {
                const auto* index = std::get_if<std::int32_t>(&arguments.front());
                if (index != nullptr && *index >= 0 && *index < counts["actions"]) continue;
            }
            calls.push_back({object, method.interface, method.name, arguments});
        }
    }
    for (const DeclaredProperty& property : declared.properties) {
        calls.push_back({object, properties, "Get", {property.interface, property.name}});
        if (!property.writable) continue;
        if (property.type == "d") {
            for (const double value :
                 {50.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e308})
                calls.push_back({object, properties, "Set", {property.interface, property.name, InVariant{value}}});
        } else if (property.type == "i") {
            const std::int32_t own = wholeProperty(object, property.interface, property.name);
            calls.push_back({object, properties, "Set", {property.interface, property.name, WholeInVariant{own}}});
        }
    }
    for (const std::string& interface : declared.interfaces)
        calls.push_back({object, properties, "GetAll", {interface}});
    if (has("org.a11y.atspi.EditableText") && has("org.a11y.atspi.Text")) {
        for (BusCall& one : textContentCallsOf(object)) calls.push_back(std::move(one));
    }
    return calls;
}

// Makes every fuzz call on every object of `objects`, each followed by a liveness check (the name of
// `alive`, which must read `name`); the calls go out a batch at a time, in order. Fails on the first
// call that got no answer or after which the application no longer answered.
void fuzz(const std::vector<AccessibleNode>& objects, const BusObject& alive, const std::string& name,
          std::size_t& made) {
    constexpr std::size_t kBatch = 32;
    std::vector<BusCall> calls;
    for (const AccessibleNode& node : objects) {
        for (BusCall& one : fuzzCallsOf(node.object)) calls.push_back(std::move(one));
    }
    const BusCall check{alive,
                        "org.freedesktop.DBus.Properties",
                        "Get",
                        {std::string("org.a11y.atspi.Accessible"), std::string("Name")}};
    for (std::size_t first = 0; first < calls.size(); first += kBatch) {
        std::vector<BusCall> batch;
        for (std::size_t i = first; i < std::min(calls.size(), first + kBatch); ++i) {
            batch.push_back(calls[i]);
            batch.push_back(check);
        }
        const std::vector<Answer> answers = callAll(batch);
        for (std::size_t i = 0; i < answers.size(); i += 2) {
            const BusCall& sent = batch[i];
            std::string written = sent.interface + "." + sent.method + " on " + sent.object.path + " (";
            for (const BusArgument& argument : sent.arguments) {
                std::visit(
                    [&](const auto& value) {
                        using Type = std::decay_t<decltype(value)>;
                        if constexpr (std::is_same_v<Type, std::string>) {
                            written += "\"" + value.substr(0, 12) + "\" ";
                        } else if constexpr (std::is_arithmetic_v<Type>) {
                            written += std::to_string(value) + " ";
                        } else if constexpr (std::is_same_v<Type, Boolean>) {
                            written += value.value ? "true " : "false ";
                        } else {
                            written += "<" + std::to_string(value.value) + "> ";
                        }
                    },
                    argument);
            }
            written += ")";
            ASSERT_NE(answers[i].error, "no answer") << written << " went unanswered";
            ASSERT_EQ(answers[i + 1].error, "") << "the application stopped answering after " << written;
            ASSERT_EQ(answers[i + 1].arguments, std::vector<std::string>{"\"" + name + "\""})
                << "the application stopped answering after " << written;
            ++made;
        }
    }
}

// Every member of every interface that the objects of the first-start dashboard page (the Settings
// page with the permissions guide, MCP on so that its multi-line and password fields take text),
// of the History page (whose lists are tables) and of the mini chat declare, called with edge
// arguments and pairs of them; every field holding texts of every kind (empty, a blank,
// punctuation first and last, Chinese, Japanese, Thai, emoji, mixed scripts, a wrapping
// paragraph), asked for every boundary type at every offset and past its ends, and given
// insertions of every length around their UTF-8 size; each call followed by a check that the
// application still answers: no call ends, hangs or goes unanswered. The number of calls bounds the
// test's time.
TEST_F(DashboardAndIslandOnTheBus, EveryDeclaredCallWithEdgeArgumentsIsAnsweredAndTheApplicationRuns) {
    // The pointer away from the island at the top, which would expand under it.
    pointer().movePointer(0, 600);
    const std::optional<AccessibleNode> logIn = profileItem();
    ASSERT_TRUE(logIn);
    const std::optional<AccessibleNode> mcp = switchNamed(tree(), uitext::enableMCP());
    ASSERT_TRUE(mcp) << "the Settings page's MCP switch";
    if (!mcp->has(ATSPI_STATE_CHECKED)) {
        ASSERT_TRUE(press(mcp->object));
        ASSERT_TRUE(waitFor([&] { return hasState(mcp->object, ATSPI_STATE_CHECKED); }, 10s));
    }
    // The dashboard's window and the application.
    const std::optional<BusObject> dashboard =
        windowHolding([&](const AccessibleNode& node) { return node.object == logIn->object; });
    ASSERT_TRUE(dashboard);
    const auto dashboardObjects = [&] {
        std::vector<AccessibleNode> nodes =
            visibleTree(busObjectOf(application_.get()), [](const auto&) { return true; });
        const std::vector<AccessibleNode> window = visibleTree(*dashboard);
        nodes.insert(nodes.end(), window.begin(), window.end());
        return nodes;
    };
    const std::vector<AccessibleNode> page = dashboardObjects();
    ASSERT_TRUE(findNode(page, ATSPI_ROLE_PUSH_BUTTON, uitext::next()) ||
                std::any_of(page.begin(), page.end(),
                            [](const AccessibleNode& node) { return node.name == uitext::permissionsGuide(); }))
        << "the first start shows the permissions guide";
    std::size_t made = 0;
    // Each object once, though the sidebar stays while pages change.
    std::set<std::string> called;
    const auto notCalledYet = [&](std::vector<AccessibleNode> nodes) {
        std::erase_if(nodes, [&](const AccessibleNode& node) { return !called.insert(node.object.path).second; });
        return nodes;
    };
    fuzz(notCalledYet(page), logIn->object, uitext::logIn(), made);
    if (HasFatalFailure()) return;

    // The History page: its lists are tables.
    const std::optional<AccessibleNode> history =
        findNode(tree(), ATSPI_ROLE_PAGE_TAB, dashboardTabTitle(DashboardTab::history));
    ASSERT_TRUE(history);
    ASSERT_TRUE(opens(*history, pageTexts().at(DashboardTab::history)));
    fuzz(notCalledYet(dashboardObjects()), logIn->object, uitext::logIn(), made);
    if (HasFatalFailure()) return;

    const std::optional<BusObject> miniChat = openMiniChat();
    ASSERT_TRUE(miniChat) << "the mini chat never showed";
    fuzz(notCalledYet(wholeTree(*miniChat)), logIn->object, uitext::logIn(), made);
    if (HasFatalFailure()) return;
    std::cout << made << " calls answered\n";
    EXPECT_TRUE(app_->running());
}

// The Text Selection page's tool chips are two-state controls named by their tools, and the
// provider picker's providers are radio buttons, the chosen one checked; a press over the bus
// changes the state, and the change is announced.
TEST_F(DashboardAndIslandOnTheBus, ToolChipsAndProvidersShowAndAnnounceTheirState) {
    const std::map<std::string, AccessibleNode> items = pageTabs(tree());
    const auto texts = pageTexts();
    ASSERT_TRUE(opens(items.at(dashboardTabTitle(DashboardTab::textSelection)), texts.at(DashboardTab::textSelection)));
    // Each chip names its scenario after its tool, the same tool standing in several scenarios.
    const std::string explain(defaultTitle(TextSelectionPresetAction::explain, true));
    const std::string named = explain + " (" + std::string(displayName(TextSelectionScenario::general, true)) + ")";
    const std::optional<AccessibleNode> chip = switchNamed(tree(), named);
    ASSERT_TRUE(chip) << "no two-state control named " << named;
    for (const bool on : {!chip->has(ATSPI_STATE_CHECKED), chip->has(ATSPI_STATE_CHECKED)}) {
        ASSERT_TRUE(press(chip->object));
        EXPECT_TRUE(checkedChanges().heard(chip->object, on, 10s)) << "the change was not announced";
        EXPECT_EQ(hasState(chip->object, ATSPI_STATE_CHECKED), on);
    }

    ASSERT_TRUE(opens(items.at(dashboardTabTitle(DashboardTab::providers)), texts.at(DashboardTab::providers)));
    const std::vector<AccessibleNode> page = tree();
    std::optional<AccessibleNode> chosen;
    for (const char* name : {"Ollama", "OpenAI", "Gemini", "OpenRouter"}) {
        const std::optional<AccessibleNode> provider = findNode(page, ATSPI_ROLE_RADIO_BUTTON, name);
        ASSERT_TRUE(provider) << name << " is not a radio button";
        if (provider->has(ATSPI_STATE_CHECKED)) {
            EXPECT_FALSE(chosen) << "two providers are chosen";
            chosen = provider;
        }
    }
    ASSERT_TRUE(chosen) << "no provider is chosen";
    const std::string otherName = chosen->name == "Gemini" ? "OpenRouter" : "Gemini";
    const std::optional<AccessibleNode> other = findNode(page, ATSPI_ROLE_RADIO_BUTTON, otherName);
    ASSERT_TRUE(other);
    ASSERT_TRUE(press(other->object));
    EXPECT_TRUE(checkedChanges().heard(other->object, true, 10s)) << "the choice was not announced";
    EXPECT_TRUE(hasState(other->object, ATSPI_STATE_CHECKED));
    EXPECT_FALSE(hasState(chosen->object, ATSPI_STATE_CHECKED));
}

// The island's hotkey switches and the mini chat's Vodiro and Web chips are two-state controls named
// by what they switch, whose checked state follows a press and is announced as it changes; Tab walks every control of
// the mini chat in reading order from its field, passing over Send while it cannot send.
TEST_F(DashboardAndIslandOnTheBus, SwitchesOfTheIslandAndTheMiniChatShowTheirStateAndTabWalksTheMiniChat) {
    const std::optional<BusObject> island = openIsland();
    ASSERT_TRUE(island) << "the island never expanded";
    const std::optional<AccessibleNode> hotkeysTab =
        findNode(visibleTree(*island), ATSPI_ROLE_PAGE_TAB, tabTitle(NotchTab::hotkeys));
    ASSERT_TRUE(hotkeysTab);
    ASSERT_TRUE(press(hotkeysTab->object));
    std::vector<AccessibleNode> nodes;
    ASSERT_TRUE(waitFor(
        [&] {
            nodes = visibleTree(*island);
            return switchNamed(nodes, NotchHotkeysModel::title(NotchHotkeyRow::voiceDictation, true)).has_value();
        },
        10s))
        << "the hotkeys tab never showed its switches";
    for (const NotchHotkeyRow row : kNotchHotkeyRows) {
        const std::string title = NotchHotkeysModel::title(row, true);
        EXPECT_TRUE(switchNamed(nodes, title)) << "no two-state control named " << title;
    }
    const std::optional<AccessibleNode> window = switchNamed(nodes, "Mini Window");
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->has(ATSPI_STATE_CHECKED)) << "the mini chat is not shown";
    const std::optional<AccessibleNode> voice = switchNamed(nodes, uitext::voiceInput());
    ASSERT_TRUE(voice);
    for (const bool on : {!voice->has(ATSPI_STATE_CHECKED), voice->has(ATSPI_STATE_CHECKED)}) {
        ASSERT_TRUE(press(voice->object));
        EXPECT_TRUE(checkedChanges().heard(voice->object, on, 10s)) << "the change was not announced";
        EXPECT_EQ(hasState(voice->object, ATSPI_STATE_CHECKED), on);
    }

    const std::optional<BusObject> miniChat = openMiniChat();
    ASSERT_TRUE(miniChat) << "the mini chat never showed";
    const std::vector<AccessibleNode> chat = visibleTree(*miniChat);
    for (const std::string name : {"Vodiro", "Web"}) {
        SCOPED_TRACE(name);
        const std::optional<AccessibleNode> chip = switchNamed(chat, name);
        ASSERT_TRUE(chip) << "not a two-state control";
        EXPECT_FALSE(chip->has(ATSPI_STATE_CHECKED));
        for (const bool on : {true, false}) {
            ASSERT_TRUE(press(chip->object));
            EXPECT_TRUE(checkedChanges().heard(chip->object, on, 10s)) << "the change was not announced";
            EXPECT_EQ(hasState(chip->object, ATSPI_STATE_CHECKED), on);
        }
    }

    // A click into the field gives the mini chat the focus; Tab then walks its controls.
    const auto field = std::find_if(chat.begin(), chat.end(), [](const AccessibleNode& node) {
        return node.role == ATSPI_ROLE_ENTRY || node.role == ATSPI_ROLE_TEXT;
    });
    ASSERT_NE(field, chat.end());
    const std::optional<ScreenRect> place = extentsOf(field->object);
    ASSERT_TRUE(place);
    const auto focused = [&] {
        for (const AccessibleNode& node : visibleTree(*miniChat)) {
            if (node.has(ATSPI_STATE_FOCUSED)) return node.name;
        }
        return std::string();
    };
    pointer().movePointer(place->x + place->width / 2, place->y + place->height / 2);
    pointer().click(1);
    ASSERT_TRUE(waitFor([&] { return focused() == field->name; }, 10s)) << "the click did not focus the field";
    std::vector<std::string> reached{field->name};
    for (int step = 0; step < 12; ++step) {
        const std::string before = reached.back();
        pointer().tap(XK_Tab);
        std::string now;
        if (!waitFor([&] { return (now = focused()) != before && !now.empty(); }, 5s)) break;
        if (now == reached.front()) break;
        reached.push_back(now);
    }
    EXPECT_EQ(reached, (std::vector<std::string>{field->name, "Vodiro", "Web", "Close", "Attach file or image",
                                                 "Capture screenshot"}));
}


// The application with a model that answers every message, for a keyboard user who follows the
// chat with a screen reader.
class KeyboardChatOnTheBus : public DashboardAndIslandOnTheBus {
protected:
    void SetUp() override {
        CORVANTA_REQUIRE_X11();
        ASSERT_EQ(atspi_init() >= 0, true);
        const nlohmann::json reply = {{"choices", {{{"message", {{"role", "assistant"}, {"content", answer()}}}}}}};
        server_.on("POST", "/v1/chat/completions").reply(200, "application/json", reply.dump());
        // Before the application starts, so that it knows someone listens.
        showings_ = std::make_unique<StateChanges>("showing");
        DashboardAndIslandOnTheBus::SetUp();
    }

    nlohmann::json storedSettings() const override {
        nlohmann::json settings = DashboardAndIslandOnTheBus::storedSettings();
        settings["enableCustomPollinations"] = true;
        settings["pollinationsBaseURL"] = server_.baseURL();
        return settings;
    }

    // An answer long enough to wrap over several lines, so that eight messages overflow the list.
    static std::string answer() {
        return "Paris is the capital of France. It lies on the Seine, has been the seat of the country's "
               "government for centuries, and is home to more than two million people within its city limits.";
    }

    // The shown windows of the application now, as "role name" (a screen reader announces a frame
    // or a window by its name).
    std::vector<std::string> frameNames() const {
        std::vector<std::string> names;
        for (const BusObject& window : windows()) {
            const std::vector<AccessibleNode> top = visibleTree(window, [](const auto&) { return true; });
            if (top.empty() || !top.front().has(ATSPI_STATE_VISIBLE)) continue;
            const AtspiRole role = top.front().role;
            names.push_back(std::string(role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW ? "window " : "other ") +
                            top.front().name);
        }
        return names;
    }
    // Whether a shown window is named `name`.
    bool showsWindow(const std::string& name) const {
        const std::vector<std::string> names = frameNames();
        return std::find(names.begin(), names.end(), "window " + name) != names.end();
    }
    // The shown windows written out, for a failure's message.
    std::string shownWindows() const {
        std::string written;
        for (const std::string& name : frameNames()) written += "\n  " + name;
        return written;
    }

    // The mini chat's field, clicked, once it has the focus.
    std::optional<AccessibleNode> clickedChatField(const BusObject& miniChat) {
        const std::vector<AccessibleNode> chat = visibleTree(miniChat);
        const auto field = std::find_if(chat.begin(), chat.end(), [](const AccessibleNode& node) {
            return node.role == ATSPI_ROLE_ENTRY || node.role == ATSPI_ROLE_TEXT;
        });
        if (field == chat.end()) return std::nullopt;
        const std::optional<ScreenRect> place = extentsOf(field->object);
        if (!place) return std::nullopt;
        pointer().movePointer(place->x + place->width / 2, place->y + place->height / 2);
        pointer().click(1);
        if (!waitFor([&] { return hasState(field->object, ATSPI_STATE_FOCUSED); }, 10s)) return std::nullopt;
        return *field;
    }

    FakeHttpServer server_;
    std::unique_ptr<StateChanges> showings_;
};

// The keyboard flow read back over the accessibility bus: the dashboard is a window named so; Model
// Preference moved by the arrow keys announces its choice and its Tab stop names it; in the mini
// chat, each answer that arrives is heard while the focus stays in the field, every message of eight
// is in the tree named by its author, and the list scrolls from the field to the first and the last
// message; the tour is a named window that Escape closes.
TEST_F(KeyboardChatOnTheBus, AKeyboardUserFollowsTheChatAndHearsWindowsAndChoices) {
    EXPECT_TRUE(waitFor([&] { return showsWindow("Corvanta"); }, 10s))
        << "the dashboard is no window named Corvanta; shown:" << shownWindows();

    // Model Preference: a click on Quality, then Left moves the choice back to Speed.
    const std::vector<AccessibleNode> dashboard = tree();
    const std::optional<AccessibleNode> speed = findNode(dashboard, ATSPI_ROLE_RADIO_BUTTON, uitext::speed());
    const std::optional<AccessibleNode> quality = findNode(dashboard, ATSPI_ROLE_RADIO_BUTTON, uitext::quality());
    ASSERT_TRUE(speed && quality);
    ASSERT_TRUE(speed->has(ATSPI_STATE_CHECKED));
    const std::optional<ScreenRect> place = extentsOf(quality->object);
    ASSERT_TRUE(place);
    pointer().movePointer(place->x + place->width / 2, place->y + place->height / 2);
    pointer().click(1);
    EXPECT_TRUE(checkedChanges().heard(quality->object, true, 10s)) << "the choice by click was not announced";
    pointer().tap(XK_Left);
    EXPECT_TRUE(checkedChanges().heard(speed->object, true, 10s)) << "the choice by arrow was not announced";
    const std::string named = uitext::modelPreference() + ": " + uitext::speed();
    EXPECT_TRUE(waitFor([&] {
        const std::vector<AccessibleNode> nodes = tree();
        return std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
            return node.has(ATSPI_STATE_FOCUSED) && node.name == named;
        });
    }, 10s)) << "the focused control does not read \"" << named << "\"";

    // The mini chat: four messages typed in the field and sent with Return, each answered.
    const std::optional<BusObject> miniChat = openMiniChat();
    ASSERT_TRUE(miniChat) << "the mini chat never showed";
    const std::optional<AccessibleNode> field = clickedChatField(*miniChat);
    ASSERT_TRUE(field) << "the mini chat's field took no focus from a click";
    const std::string spokenAnswer = "Corvanta: " + answer();
    const unsigned long digits[] = {XK_1, XK_2, XK_3, XK_4};
    for (const unsigned long digit : digits) {
        SCOPED_TRACE(std::string("message m") + static_cast<char>('1' + (&digit - digits)));
        pointer().tap(XK_m);
        pointer().tap(digit);
        pointer().tap(XK_Return);
        const std::optional<BusObject> spoken = showings_->heardFrom(
            [&](const BusObject& source) { return nameOf(source) == spokenAnswer; }, true, 120s);
        ASSERT_TRUE(spoken) << "the answer was not heard";
        const Answer kind = call(*spoken, "org.a11y.atspi.Accessible", "GetRoleName");
        EXPECT_EQ(kind.arguments, std::vector<std::string>{"\"notification\""});
        EXPECT_TRUE(hasState(field->object, ATSPI_STATE_FOCUSED)) << "the focus left the field";
    }

    // Every one of the eight messages is in the tree, named by its author, shown or not.
    std::vector<AccessibleNode> items;
    ASSERT_TRUE(waitFor([&] {
        items.clear();
        for (const AccessibleNode& node : wholeTree(*miniChat)) {
            if (node.role == ATSPI_ROLE_LIST_ITEM) items.push_back(node);
        }
        return items.size() == 8;
    }, 10s)) << items.size() << " messages in the tree";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string expected = i % 2 == 1 ? spokenAnswer : "You: m" + std::to_string(i / 2 + 1);
        EXPECT_EQ(items[i].name, expected) << "message " << i;
    }
    const BusObject first = items.front().object;
    const BusObject last = items.back().object;
    EXPECT_FALSE(hasState(first, ATSPI_STATE_SHOWING)) << "the first message is in view before scrolling";
    pointer().chord({XK_Control_L}, XK_Home);
    EXPECT_TRUE(waitFor([&] { return hasState(first, ATSPI_STATE_SHOWING); }, 10s)) << "Ctrl+Home did not reach it";
    EXPECT_FALSE(hasState(last, ATSPI_STATE_SHOWING));
    pointer().tap(XK_Next);
    pointer().chord({XK_Control_L}, XK_End);
    EXPECT_TRUE(waitFor([&] { return hasState(last, ATSPI_STATE_SHOWING); }, 10s)) << "Ctrl+End did not reach it";
    pointer().tap(XK_Prior);
    EXPECT_TRUE(hasState(field->object, ATSPI_STATE_FOCUSED)) << "scrolling took the focus from the field";

    // The tour: a window named by its title, closed by Escape.
    const std::optional<AccessibleNode> help = findNode(tree(), ATSPI_ROLE_PUSH_BUTTON, uitext::help());
    ASSERT_TRUE(help);
    ASSERT_TRUE(press(help->object));
    const auto tourShown = [&] { return showsWindow(uitext::featureDemo()); };
    ASSERT_TRUE(waitFor(tourShown, 15s)) << "the tour is no window named " << uitext::featureDemo()
                                         << "; shown:" << shownWindows();
    pointer().tap(XK_Escape);
    EXPECT_TRUE(waitFor([&] { return !tourShown(); }, 10s)) << "Escape did not close the tour";
}

// On a first start the keyboard begins in the permission guide, which stands on top of the page
// shown: the focus is on the guide's first control (Open Settings), and Tab moves on to the guide's
// Next before anything of the page. The guide's buttons that its step does not show take no action
// from assistive tools: the hidden Back at the first step and the hidden Next at the last answer
// that they did nothing and move no step.
TEST_F(DashboardOnTheBus, AFirstStartBeginsInTheGuideWhoseHiddenButtonsTakeNoAction) {
    const auto focusedName = [&] {
        for (const AccessibleNode& node : tree()) {
            if (node.has(ATSPI_STATE_FOCUSED)) return node.name;
        }
        return std::string();
    };
    // Whether the guide's counter shows `step`.
    const auto atStep = [&](int step) {
        const std::vector<AccessibleNode> shown = tree();
        return findNode(shown, ATSPI_ROLE_STATIC, uitext::stepProgress(step, 3)).has_value() ||
               findNode(shown, ATSPI_ROLE_LABEL, uitext::stepProgress(step, 3)).has_value();
    };
    ASSERT_TRUE(waitFor([&] { return atStep(1); }, 15s)) << "the guide never showed";

    // The window takes the keyboard from a click on the guide's title, which moves no focus.
    const std::vector<AccessibleNode> shown = tree();
    std::optional<AccessibleNode> heading = findNode(shown, ATSPI_ROLE_STATIC, uitext::permissionsGuide());
    if (!heading) heading = findNode(shown, ATSPI_ROLE_LABEL, uitext::permissionsGuide());
    ASSERT_TRUE(heading);
    const std::optional<ScreenRect> place = extentsOf(heading->object);
    ASSERT_TRUE(place);
    TestKeyboard keyboard;
    keyboard.movePointer(place->x + place->width / 2, place->y + place->height / 2);
    keyboard.click(1);
    ASSERT_TRUE(waitFor([&] { return focusedName() == uitext::openSettings(); }, 15s))
        << "the focus is on \"" << focusedName() << "\"";
    keyboard.tap(XK_Tab);
    EXPECT_TRUE(waitFor([&] { return focusedName() == uitext::next(); }, 10s))
        << "Tab from Open Settings reached \"" << focusedName() << "\"";

    // The guide's Back and Next, shown or not.
    std::optional<AccessibleNode> back;
    std::optional<AccessibleNode> next;
    for (const BusObject& window : windows()) {
        const std::vector<AccessibleNode> all = wholeTree(window);
        if (!back) back = findNode(all, ATSPI_ROLE_PUSH_BUTTON, uitext::back());
        if (!next) next = findNode(all, ATSPI_ROLE_PUSH_BUTTON, uitext::next());
    }
    ASSERT_TRUE(back && next);
    EXPECT_FALSE(hasState(back->object, ATSPI_STATE_SHOWING)) << "Back shows at the first step";
    const Answer backAnswer = call(back->object, "org.a11y.atspi.Action", "DoAction", {0});
    EXPECT_EQ(backAnswer.error, "");
    EXPECT_EQ(backAnswer.arguments, std::vector<std::string>{"false"}) << "the hidden Back took the action";
    EXPECT_TRUE(atStep(1)) << "the hidden Back moved the step";

    // At the last step Next is hidden (Finish stands in its place) and takes no action either.
    for (const int step : {2, 3}) {
        ASSERT_TRUE(press(next->object));
        ASSERT_TRUE(waitFor([&] { return atStep(step); }, 10s)) << "Next did not reach step " << step;
    }
    ASSERT_TRUE(waitFor([&] { return !hasState(next->object, ATSPI_STATE_SHOWING); }, 10s));
    const Answer nextAnswer = call(next->object, "org.a11y.atspi.Action", "DoAction", {0});
    EXPECT_EQ(nextAnswer.error, "");
    EXPECT_EQ(nextAnswer.arguments, std::vector<std::string>{"false"}) << "the hidden Next took the action";
    EXPECT_TRUE(atStep(3)) << "the hidden Next moved the step";
    EXPECT_FALSE(atStep(4));
    EXPECT_TRUE(app_->running());
}
// A first start with listeners for what a screen reader hears of the permission guide: names that
// change and notifications that show.
class GuideForAssistiveTools : public DashboardOnTheBus {
protected:
    void SetUp() override {
        CORVANTA_REQUIRE_X11();
        ASSERT_EQ(atspi_init() >= 0, true);
        // Before the application starts, so that it knows someone listens.
        nameChanges_ = std::make_unique<BusEvents>("object:property-change:accessible-name");
        showings_ = std::make_unique<StateChanges>("showing");
        DashboardOnTheBus::SetUp();
    }

    std::unique_ptr<BusEvents> nameChanges_;
    std::unique_ptr<StateChanges> showings_;
};

// The guide's step is a group named by the step's title and described by its text, holding the
// step's Open Settings, so that the focus on that button reads the step. Next announces the new
// step as a notification, which a screen reader speaks wherever the focus is, and the group's new
// name is announced with it.
TEST_F(GuideForAssistiveTools, TheStepIsANamedGroupAndAStepChangeIsAnnounced) {
    std::optional<AccessibleNode> openSettings;
    ASSERT_TRUE(waitFor(
        [&] { return (openSettings = findNode(tree(), ATSPI_ROLE_PUSH_BUTTON, uitext::openSettings())).has_value(); },
        15s))
        << "the guide never showed";
    const std::optional<BusObject> group = parentOf(openSettings->object);
    ASSERT_TRUE(group);
    // The group as a screen reader reads it now.
    const auto read = [&] { return visibleTree(*group, [](const auto&) { return true; }).front(); };
    const AccessibleNode first = read();
    EXPECT_EQ(first.role, ATSPI_ROLE_PANEL);
    EXPECT_EQ(first.name, uitext::accessibility());
    EXPECT_EQ(first.description, uitext::requiredToReadAndInsertText());

    std::optional<AccessibleNode> next;
    for (const BusObject& window : windows()) {
        if (!next) next = findNode(wholeTree(window), ATSPI_ROLE_PUSH_BUTTON, uitext::next());
    }
    ASSERT_TRUE(next);
    struct Step {
        int number;
        std::string title;
        std::string text;
    };
    const Step steps[] = {{2, uitext::screenRecording(), uitext::requiredToCaptureScreenshots()},
                          {3, uitext::microphone(), uitext::requiredForVoiceRecording()}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        nameChanges_->forget();
        ASSERT_TRUE(press(next->object));
        const std::string announcement = uitext::stepProgress(step.number, 3) + ", " + step.title + ", " + step.text;
        const std::optional<BusObject> spoken =
            showings_->heardFrom([&](const BusObject& source) { return nameOf(source) == announcement; }, true, 10s);
        ASSERT_TRUE(spoken) << "\"" << announcement << "\" was not announced";
        EXPECT_EQ(call(*spoken, "org.a11y.atspi.Accessible", "GetRoleName").arguments,
                  std::vector<std::string>{"\"notification\""});
        EXPECT_FALSE(nameChanges_->heardUntil([&](const BusObject& source) { return source == *group; }, 10s).empty())
            << "the group's new name was not announced";
        const AccessibleNode now = read();
        EXPECT_EQ(now.name, step.title);
        EXPECT_EQ(now.description, step.text);
    }
    EXPECT_EQ(parentOf(openSettings->object), group) << "Open Settings left the step's group";
}


// The top-level window of the X display titled `title`, if one is mapped.
std::optional<x11::WindowId> windowTitled(x11::Connection& connection, const std::string& title) {
    for (const x11::WindowId window : mappedWindowsOfClass(connection, "Corvanta")) {
        if (x11::textProperty(connection, window, "_NET_WM_NAME") == title ||
            x11::textProperty(connection, window, "WM_NAME") == title)
            return window;
    }
    return std::nullopt;
}

// The mini chat with listeners for what a screen reader hears of it: names that change and windows
// that are activated.
class MiniChatForAssistiveTools : public KeyboardChatOnTheBus {
protected:
    void SetUp() override {
        CORVANTA_REQUIRE_X11();
        ASSERT_EQ(atspi_init() >= 0, true);
        // Before the application starts, so that it knows someone listens.
        nameChanges_ = std::make_unique<BusEvents>("object:property-change:accessible-name");
        activations_ = std::make_unique<BusEvents>("window:activate");
        KeyboardChatOnTheBus::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        miniChat_ = openMiniChat();
        ASSERT_TRUE(miniChat_) << "the mini chat never showed";
        const std::vector<AccessibleNode> chat = visibleTree(*miniChat_);
        const auto field = std::find_if(chat.begin(), chat.end(), [](const AccessibleNode& node) {
            return node.role == ATSPI_ROLE_ENTRY || node.role == ATSPI_ROLE_TEXT;
        });
        ASSERT_NE(field, chat.end());
        field_ = *field;
    }

    // The field's text now.
    std::string fieldText() const {
        const Answer text = call(field_.object, "org.a11y.atspi.Text", "GetText", {0, -1});
        return text.arguments.size() == 1 ? text.arguments.front() : std::string();
    }

    // Clicks into the field, which gives the mini chat the keyboard.
    ::testing::AssertionResult clickIntoField() {
        const std::optional<ScreenRect> place = extentsOf(field_.object);
        if (!place) return ::testing::AssertionFailure() << "the field has no place";
        pointer().movePointer(place->x + place->width / 2, place->y + place->height / 2);
        pointer().click(1);
        if (!waitFor([&] { return hasState(field_.object, ATSPI_STATE_FOCUSED); }, 10s))
            return ::testing::AssertionFailure() << "the click did not focus the field";
        return ::testing::AssertionSuccess();
    }

    // The user message of the last request the model received.
    std::string lastUserMessage() const {
        const std::vector<RecordedRequest> requests = server_.requests();
        if (requests.empty()) return {};
        const nlohmann::json body = nlohmann::json::parse(requests.back().body, nullptr, false);
        std::string found;
        if (!body.is_object() || !body.contains("messages")) return found;
        for (const nlohmann::json& message : body.at("messages")) {
            if (message.value("role", "") != "user") continue;
            const nlohmann::json& content = message.at("content");
            found = content.is_string() ? content.get<std::string>() : content.dump();
        }
        return found;
    }

    std::unique_ptr<BusEvents> nameChanges_;
    std::unique_ptr<BusEvents> activations_;
    std::optional<BusObject> miniChat_;
    AccessibleNode field_;
};

// Text an assistive tool sets in the mini chat's field, in place of what was typed or added to it,
// is the draft: Send becomes usable as typing makes it, and Return sends that text.
TEST_F(MiniChatForAssistiveTools, TextAToolSetsIsTheTextSent) {
    const std::optional<AccessibleNode> send = findNode(visibleTree(*miniChat_), ATSPI_ROLE_PUSH_BUTTON, "Send");
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->has(ATSPI_STATE_ENABLED)) << "Send is usable with nothing to send";
    const std::string editable = "org.a11y.atspi.EditableText";

    // Set by the tool alone.
    EXPECT_EQ(call(field_.object, editable, "SetTextContents", {"set by a tool"}).arguments,
              std::vector<std::string>{"true"});
    EXPECT_TRUE(waitFor([&] { return hasState(send->object, ATSPI_STATE_ENABLED); }, 10s))
        << "Send stays unusable after the tool set the text";
    ASSERT_TRUE(clickIntoField());
    pointer().tap(XK_Return);
    ASSERT_TRUE(server_.waitForRequests(1, 60s)) << "nothing was sent";
    EXPECT_NE(lastUserMessage().find("set by a tool"), std::string::npos) << lastUserMessage();
    ASSERT_TRUE(waitFor([&] { return fieldText() == "\"\""; }, 60s)) << "the field kept " << fieldText();

    // Typed by hand, then replaced by the tool, then added to by the tool.
    for (const unsigned long key : {XK_h, XK_a, XK_n, XK_d}) pointer().tap(key);
    ASSERT_TRUE(waitFor([&] { return fieldText() == "\"hand\""; }, 10s)) << fieldText();
    EXPECT_EQ(call(field_.object, editable, "SetTextContents", {"replaced by a tool"}).arguments,
              std::vector<std::string>{"true"});
    const std::string added = " and more";
    EXPECT_EQ(call(field_.object, editable, "InsertText",
                   {static_cast<std::int32_t>(std::string("replaced by a tool").size()), added,
                    static_cast<std::int32_t>(added.size())})
                  .arguments,
              std::vector<std::string>{"true"});
    ASSERT_TRUE(waitFor([&] { return fieldText() == "\"replaced by a tool and more\""; }, 10s)) << fieldText();
    pointer().tap(XK_Return);
    ASSERT_TRUE(server_.waitForRequests(2, 60s)) << "nothing was sent";
    const std::string sent = lastUserMessage();
    EXPECT_NE(sent.find("replaced by a tool and more"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("hand"), std::string::npos) << sent;
}

// A keystroke in the mini chat's field renames nothing: no control's name is announced as changed
// while it stays the same. A name that does change is announced (the field's, which follows Vodiro
// mode).
TEST_F(MiniChatForAssistiveTools, AKeystrokeAnnouncesNoNameThatStaysTheSame) {
    ASSERT_TRUE(clickIntoField());
    const std::optional<AccessibleNode> vodiro = switchNamed(visibleTree(*miniChat_), "Vodiro");
    ASSERT_TRUE(vodiro);
    nameChanges_->forget();
    pointer().tap(XK_a);
    ASSERT_TRUE(waitFor([&] { return fieldText() == "\"a\""; }, 10s)) << fieldText();
    ASSERT_TRUE(press(vodiro->object));
    const std::vector<BusObject> heard =
        nameChanges_->heardUntil([&](const BusObject& source) { return source == field_.object; }, 10s);
    ASSERT_FALSE(heard.empty()) << "the field's new name was not announced";
    // Before the field's new name, at most the Vodiro chip's (its symbol changes with the mode): a
    // name announced by the keystroke comes first, on the same bus.
    std::vector<std::string> others;
    for (std::size_t i = 0; i + 1 < heard.size(); ++i) {
        if (!(heard[i] == vodiro->object)) others.push_back(heard[i].path + " \"" + nameOf(heard[i]) + "\"");
    }
    EXPECT_TRUE(others.empty()) << others.size() << " unchanged names announced, the first " << others.front();
}

// The mini chat and the island are windows to assistive tools, named "Mini Window" and "Notch
// Island"; the mini chat activated as a window manager activates it is announced as activated, and
// the keyboard is then in its field. A tool's GrabFocus on the field does the same.
TEST_F(MiniChatForAssistiveTools, TheMiniChatIsAWindowWhoseActivationPutsTheKeyboardInItsField) {
    EXPECT_TRUE(waitFor([&] { return showsWindow("Mini Window"); }, 10s))
        << "the mini chat is no window named Mini Window; shown:" << shownWindows();
    EXPECT_TRUE(showsWindow(uitext::notchIsland())) << "shown:" << shownWindows();
    EXPECT_FALSE(hasState(field_.object, ATSPI_STATE_FOCUSED)) << "showing the mini chat took the keyboard";

    // Activates the mini chat by `activate`: the activation is announced, and what is typed then
    // lands in the field.
    const auto activatesIntoTheField = [&](const std::function<void()>& activate, unsigned long key,
                                           const std::string& typed) {
        activations_->forget();
        activate();
        EXPECT_FALSE(
            activations_->heardUntil([&](const BusObject& source) { return source == *miniChat_; }, 10s).empty())
            << "no window:activate from the mini chat";
        EXPECT_TRUE(waitFor([&] { return hasState(field_.object, ATSPI_STATE_FOCUSED); }, 10s))
            << "the keyboard is not in the field";
        pointer().tap(key);
        EXPECT_TRUE(waitFor([&] { return fieldText() == "\"" + typed + "\""; }, 10s)) << fieldText();
    };
    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection);
    std::optional<x11::WindowId> window;
    std::optional<x11::WindowId> dashboard;
    ASSERT_TRUE(waitFor([&] { return (window = windowTitled(*connection, "Mini Window")).has_value(); }, 10s));
    ASSERT_TRUE(waitFor([&] { return (dashboard = windowTitled(*connection, "Corvanta")).has_value(); }, 10s));
    {
        SCOPED_TRACE("activated as a window manager does");
        activatesIntoTheField([&] { activateWindow(*connection, *window); }, XK_o, "o");
    }
    // With the dashboard activated again, a tool's GrabFocus on the field.
    activateWindow(*connection, *dashboard);
    ASSERT_TRUE(waitFor([&] { return !hasState(field_.object, ATSPI_STATE_FOCUSED); }, 10s));
    {
        SCOPED_TRACE("GrabFocus on the field");
        activatesIntoTheField(
            [&] {
                EXPECT_EQ(call(field_.object, "org.a11y.atspi.Component", "GrabFocus").arguments,
                          std::vector<std::string>{"true"});
            },
            XK_k, "ok");
    }
}

// Messages that come into the mini chat's list reach a libatspi-based tool as children added to
// the list (libatspi drops the form Qt 6.4's bridge sends such events in): the question and its
// answer, each named by its author.
TEST_F(KeyboardChatOnTheBus, MessagesComingIntoTheMiniChatReachLibatspiAsChildrenAdded) {
    ChildrenAdded added;
    const std::optional<BusObject> miniChat = openMiniChat();
    ASSERT_TRUE(miniChat) << "the mini chat never showed";
    ASSERT_TRUE(clickedChatField(*miniChat)) << "the mini chat's field took no focus from a click";
    pointer().tap(XK_m);
    pointer().tap(XK_1);
    pointer().tap(XK_Return);
    for (const std::string& message : {std::string("You: m1"), "Corvanta: " + answer()}) {
        SCOPED_TRACE(message);
        const std::optional<BusObject> list =
            added.heardParentOf([&](const BusObject& child) { return nameOf(child) == message; }, 120s);
        ASSERT_TRUE(list) << "no child added was heard";
        EXPECT_EQ(call(*list, "org.a11y.atspi.Accessible", "GetRoleName").arguments,
                  std::vector<std::string>{"\"list\""});
    }
}

// ---- Text that assistive tools read and write ----------------------------------------------------

// The fields a screen reader reads most: the History page's search and the mini chat's field.
class FieldsOnTheBus : public DashboardAndIslandOnTheBus {
protected:
    void SetUp() override {
        DashboardAndIslandOnTheBus::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // The pointer away from the island at the top, which would expand under it.
        pointer().movePointer(0, 600);
        const std::optional<AccessibleNode> logIn = profileItem();
        ASSERT_TRUE(logIn);
        alive_ = logIn->object;
        // The mini chat first: its window stays while the dashboard goes on to the History page.
        const std::optional<BusObject> miniChat = openMiniChat();
        ASSERT_TRUE(miniChat) << "the mini chat never showed";
        const std::vector<AccessibleNode> chat = visibleTree(*miniChat);
        const auto field = std::find_if(chat.begin(), chat.end(), [](const AccessibleNode& node) {
            return node.role == ATSPI_ROLE_ENTRY || node.role == ATSPI_ROLE_TEXT;
        });
        ASSERT_NE(field, chat.end());
        fields_.emplace_back("the mini chat's field", field->object);
        const std::optional<AccessibleNode> search = openedHistorySearch();
        ASSERT_TRUE(search) << "the History page's search field";
        fields_.emplace_back("the History search", search->object);
    }

    // The call that tells whether the application still answers, and its answer.
    BusCall aliveCheck() const {
        return {alive_,
                "org.freedesktop.DBus.Properties",
                "Get",
                {std::string("org.a11y.atspi.Accessible"), std::string("Name")}};
    }
    static std::vector<std::string> aliveAnswer() { return {"\"" + uitext::logIn() + "\""}; }

    std::string fieldText(const BusObject& field) const {
        const Answer text = call(field, "org.a11y.atspi.Text", "GetText", {0, -1});
        return text.arguments.size() == 1 ? text.arguments.front() : std::string("(no answer)");
    }

    BusObject alive_;
    std::vector<std::pair<std::string, BusObject>> fields_;
};

// On each field holding texts of every kind (a blank or punctuation first, Chinese, emoji, mixed
// scripts), every boundary type before, at and after the offsets 0, 1, the middle and the end is
// answered within the call's wait with the item GTK answers (as AtspiTextItemsTest holds them), and
// the application answers after each call. Qt 6.4's bridge looked for the word at 0 of a text
// that begins with anything but a letter or a digit for good.
TEST_F(FieldsOnTheBus, EveryBoundaryTypeAroundAnOffsetAnswersTheItemThere) {
    const std::string text = "org.a11y.atspi.Text";
    const std::pair<const char*, atspi::ItemPlace> places[] = {{"GetTextBeforeOffset", atspi::ItemPlace::before},
                                                               {"GetTextAtOffset", atspi::ItemPlace::at},
                                                               {"GetTextAfterOffset", atspi::ItemPlace::after}};
    for (const auto& [what, field] : fields_) {
        for (const std::string& contents : fieldTexts()) {
            SCOPED_TRACE(what + " holding \"" + contents + "\"");
            ASSERT_EQ(call(field, "org.a11y.atspi.EditableText", "SetTextContents", {contents}).arguments,
                      std::vector<std::string>{"true"});
            ASSERT_EQ(fieldText(field), "\"" + contents + "\"");
            const QString shown = QString::fromStdString(contents);
            const auto units = static_cast<std::int32_t>(shown.size());
            std::set<std::int32_t> offsets{0, std::min(1, units), units / 2, units};
            std::vector<BusCall> calls;
            std::vector<std::string> written;
            std::vector<atspi::TextItem> expected;
            for (const std::int32_t offset : offsets) {
                for (std::uint32_t boundary = 0; boundary <= 6; ++boundary) {
                    for (const auto& [method, place] : places) {
                        calls.push_back({field, text, method, {offset, boundary}});
                        calls.push_back(aliveCheck());
                        written.push_back(std::string(method) + "(" + std::to_string(offset) + ", " +
                                          std::to_string(boundary) + ")");
                        expected.push_back(
                            atspi::textItem(shown, offset, static_cast<atspi::TextBoundary>(boundary), place));
                    }
                }
            }
            const std::vector<Answer> answers = callAll(calls);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                SCOPED_TRACE(written[i]);
                ASSERT_NE(answers[2 * i].error, "no answer") << "the call went unanswered";
                ASSERT_EQ(answers[2 * i + 1].arguments, aliveAnswer()) << "the application stopped answering";
                EXPECT_EQ(
                    answers[2 * i].arguments,
                    (std::vector<std::string>{"\"" + expected[i].text.toStdString() + "\"",
                                              std::to_string(expected[i].start), std::to_string(expected[i].end)}));
            }
        }
    }
    EXPECT_TRUE(app_->running());
}

// An insertion takes its length as libatspi documents it, a count of UTF-8 bytes: -1 or at least the
// text's size inserts it whole, a shorter one the whole characters within it; the field then holds
// exactly that, where the insertion was made, and never half a character.
TEST_F(FieldsOnTheBus, AnInsertionTakesItsLengthInUtf8Bytes) {
    struct Case {
        std::string inserted;
        std::int32_t length;
        std::string expected;
    };
    const Case cases[] = {
        {"hello", 5, "hello"},
        {"hello", -1, "hello"},
        {"hello", 2, "he"},
        {"hello", 0, ""},
        {"€ café", 9, "€ café"},
        {"€ café", 8, "€ caf"},
        {"€ café", -1, "€ café"},
        {"€ café", 2, ""},
        {"你好", 6, "你好"},
        {"你好", -1, "你好"},
        {"你好", 4, "你"},
        {"😀", 4, "😀"},
        {"😀", 1, ""},
        {"😀", 3, ""},
        {"😀", 100, "😀"},
    };
    const std::string editable = "org.a11y.atspi.EditableText";
    for (const auto& [what, field] : fields_) {
        for (const Case& c : cases) {
            SCOPED_TRACE(what + ": \"" + c.inserted + "\" with " + std::to_string(c.length));
            ASSERT_EQ(call(field, editable, "SetTextContents", {"[]"}).arguments, std::vector<std::string>{"true"});
            EXPECT_EQ(call(field, editable, "InsertText", {1, c.inserted, c.length}).arguments,
                      std::vector<std::string>{"true"});
            EXPECT_EQ(fieldText(field), "\"[" + c.expected + "]\"");
        }
    }
    EXPECT_EQ(call(alive_, "org.freedesktop.DBus.Properties", "Get",
                   {std::string("org.a11y.atspi.Accessible"), std::string("Name")})
                  .arguments,
              aliveAnswer());
}

// The island collapsed (shown, with its field and its tabs' controls hidden) takes no text from
// assistive tools: its field answers false to every edit and keeps its text, which the island shows
// once opened. No hidden control of the island takes the focus.
TEST_F(DashboardAndIslandOnTheBus, TheCollapsedIslandTakesNoTextAndItsHiddenControlsNoFocus) {
    pointer().movePointer(0, 600);
    ASSERT_TRUE(profileItem());
    std::optional<BusObject> island;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const BusObject& window : windows()) {
                if (nameOf(window) == uitext::notchIsland()) island = window;
            }
            return island.has_value();
        },
        15s))
        << "no window named " << uitext::notchIsland();
    ASSERT_TRUE(hasState(*island, ATSPI_STATE_SHOWING)) << "the collapsed island is shown";
    const std::vector<AccessibleNode> all = wholeTree(*island);
    const auto field = std::find_if(all.begin(), all.end(), [](const AccessibleNode& node) {
        return (node.role == ATSPI_ROLE_ENTRY || node.role == ATSPI_ROLE_TEXT) && !node.has(ATSPI_STATE_VISIBLE);
    });
    ASSERT_NE(field, all.end()) << "the collapsed island's hidden field";
    const Answer before = call(field->object, "org.a11y.atspi.Text", "GetText", {0, -1});
    ASSERT_EQ(before.error, "");
    const std::string editable = "org.a11y.atspi.EditableText";
    const std::pair<const char*, std::vector<BusArgument>> edits[] = {
        {"SetTextContents", {std::string("written while collapsed")}},
        {"InsertText", {0, std::string("inserted while collapsed"), -1}},
        {"DeleteText", {0, 0}},
        {"CutText", {0, 0}},
        {"PasteText", {0}},
    };
    for (const auto& [method, arguments] : edits) {
        SCOPED_TRACE(method);
        const Answer answer = call(field->object, editable, method, arguments);
        EXPECT_EQ(answer.error, "");
        EXPECT_EQ(answer.arguments, std::vector<std::string>{"false"});
    }
    EXPECT_EQ(call(field->object, "org.a11y.atspi.Text", "GetText", {0, -1}).arguments, before.arguments)
        << "the hidden field took text";

    std::vector<std::string> focused;
    std::size_t hidden = 0;
    for (const AccessibleNode& node : all) {
        if (node.has(ATSPI_STATE_VISIBLE) || !node.has(ATSPI_STATE_FOCUSABLE)) continue;
        ++hidden;
        const Answer answer = call(node.object, "org.a11y.atspi.Component", "GrabFocus");
        if (answer.arguments != std::vector<std::string>{"false"})
            focused.push_back(node.name + " " + node.object.path);
    }
    EXPECT_GT(hidden, 0U) << "no hidden focusable control in the collapsed island";
    EXPECT_TRUE(focused.empty()) << focused.size() << " hidden controls took the focus, the first " << focused.front();

    // Opened, the island's field shows what it held.
    const std::optional<BusObject> opened = openIsland();
    ASSERT_TRUE(opened) << "the island never expanded";
    ASSERT_TRUE(waitFor([&] { return hasState(field->object, ATSPI_STATE_VISIBLE); }, 10s));
    EXPECT_EQ(call(field->object, "org.a11y.atspi.Text", "GetText", {0, -1}).arguments, before.arguments);
}

// A tool's GrabFocus on a shown control that lies outside the visible part of its page (the
// Settings page's Background Opacity slider, below the page's fold) brings it into view, as Tab
// does.
TEST_F(DashboardOnTheBus, AToolsFocusOnAControlBringsItIntoView) {
    const std::optional<AccessibleNode> slider = findNode(tree(), ATSPI_ROLE_SLIDER, uitext::backgroundOpacity());
    ASSERT_TRUE(slider) << "the Settings page's Background Opacity slider";
    std::optional<BusObject> dashboard;
    for (const BusObject& window : windows()) {
        if (nameOf(window) == "Corvanta") dashboard = window;
    }
    ASSERT_TRUE(dashboard);
    const std::optional<ScreenRect> window = extentsOf(*dashboard);
    ASSERT_TRUE(window);
    const auto inView = [&] {
        const std::optional<ScreenRect> place = extentsOf(slider->object);
        return place && place->y >= window->y && place->y + place->height <= window->y + window->height;
    };
    ASSERT_FALSE(inView()) << "the slider shows before it is focused";
    EXPECT_EQ(call(slider->object, "org.a11y.atspi.Component", "GrabFocus").arguments,
              std::vector<std::string>{"true"});
    EXPECT_TRUE(waitFor(inView, 10s)) << "the focused slider stays out of view";
}

// ---- The Settings page's MCP fields -----------------------------------------------------------

// The Settings page with MCP on, for its fields: MCP Servers, a multi-line field, and MCP Token, a
// password field.
class McpFieldsOnTheBus : public DashboardOnTheBus {
protected:
    void SetUp() override {
        CORVANTA_REQUIRE_X11();
        ASSERT_EQ(atspi_init() >= 0, true);
        // Before the application starts, so that it knows someone listens.
        textChanges_ = std::make_unique<EventSequence>(std::vector<std::string>{"object:text-changed"});
        DashboardOnTheBus::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        const std::optional<AccessibleNode> item =
            findNode(tree(), ATSPI_ROLE_PAGE_TAB, dashboardTabTitle(DashboardTab::settings));
        ASSERT_TRUE(item);
        ASSERT_TRUE(opens(*item, pageTexts().at(DashboardTab::settings)));
        const std::vector<AccessibleNode> page = tree();
        for (const AccessibleNode& node : page) {
            if (node.name == uitext::mcpServers() && (node.role == ATSPI_ROLE_TEXT || node.role == ATSPI_ROLE_ENTRY))
                servers_ = node.object;
            if (node.name == uitext::mcpTokenOptional() && node.role == ATSPI_ROLE_PASSWORD_TEXT) token_ = node.object;
        }
        ASSERT_TRUE(servers_) << "the multi-line field MCP Servers";
        ASSERT_TRUE(token_) << "the password field MCP Token";
        mcpSwitch_ = switchNamed(page, uitext::enableMCP());
        ASSERT_TRUE(mcpSwitch_) << "the MCP switch";
    }

    nlohmann::json storedSettings() const override { return {{"enableMCP", true}}; }

    // Sets the field's text as an assistive tool does; whether the field took it.
    static bool setText(const BusObject& field, const std::string& text) {
        return call(field, "org.a11y.atspi.EditableText", "SetTextContents", {text}).arguments ==
               std::vector<std::string>{"true"};
    }

    // The text changes heard until `field` announced an insertion into its text, as an assistive
    // tool hears them before it reads what changed; nothing when it never announced one.
    std::optional<std::vector<EventSequence::Heard>> changesUntilInsertionInto(const BusObject& field) {
        const auto inserted = [&](const EventSequence::Heard& heard) {
            return heard.source == field && heard.kind == "object:text-changed:insert";
        };
        const std::vector<EventSequence::Heard>& changes = textChanges_->heardUntil(
            [&](const std::vector<EventSequence::Heard>& heard) { return std::ranges::any_of(heard, inserted); }, 10s);
        if (!std::ranges::any_of(changes, inserted)) return std::nullopt;
        return changes;
    }

    std::optional<BusObject> servers_;
    std::optional<BusObject> token_;
    std::optional<AccessibleNode> mcpSwitch_;
    // The text changes the application announced, with their texts.
    std::unique_ptr<EventSequence> textChanges_;
};

// With MCP off its fields are disabled, as the keyboard finds them, and take no text from assistive
// tools either: every edit of MCP Servers and MCP Token answers that it did nothing, their texts
// stay, and nothing written reaches the settings the application saves.
TEST_F(McpFieldsOnTheBus, DisabledFieldsTakeNoTextAndNothingReachesTheSettings) {
    ASSERT_TRUE(press(mcpSwitch_->object));
    ASSERT_TRUE(waitFor(
        [&] { return !hasState(*servers_, ATSPI_STATE_ENABLED) && !hasState(*token_, ATSPI_STATE_ENABLED); }, 10s))
        << "MCP off leaves its fields enabled";
    const std::string written = "written-while-disabled";
    const std::pair<const char*, std::vector<BusArgument>> edits[] = {
        {"SetTextContents", {written}},
        {"InsertText", {0, written, -1}},
        {"DeleteText", {0, 0}},
        {"CutText", {0, 0}},
        {"PasteText", {0}},
    };
    for (const BusObject& field : {*servers_, *token_}) {
        const Answer before = call(field, "org.a11y.atspi.Text", "GetText", {0, -1});
        ASSERT_EQ(before.error, "");
        for (const auto& [method, arguments] : edits) {
            SCOPED_TRACE(field.path + " " + method);
            const Answer answer = call(field, "org.a11y.atspi.EditableText", method, arguments);
            EXPECT_EQ(answer.error, "");
            EXPECT_EQ(answer.arguments, std::vector<std::string>{"false"});
        }
        EXPECT_EQ(call(field, "org.a11y.atspi.Text", "GetText", {0, -1}).arguments, before.arguments);
    }
    const nlohmann::json saved = savedSettings();
    EXPECT_FALSE(saved.value("enableMCP", true));
    EXPECT_EQ(saved.value("mcpServers", std::string()), "");
    EXPECT_EQ(TempDir::read(home_.path() / "config" / "Corvanta" / "defaults.json").find(written), std::string::npos)
        << "the text reached the settings";
}

// MCP Servers' lines are the lines it shows: a paragraph wrapped on three lines or more answers, at
// every offset, the shown line that holds it (the lines read from where each character shows on
// the screen), for the line start and the line end types alike; the lines before and after an
// offset are the shown lines around it. Both are read as a screen reader reads them, right after
// the field announced the change, while the page around it (whose warning hides once the field
// holds text) would still be laid out over the application's next turns.
TEST_F(McpFieldsOnTheBus, AWrappingParagraphsLinesAreTheLinesItShows) {
    std::string paragraph;
    while (paragraph.size() < 300) paragraph += "weather forecast ";
    paragraph += "today";
    textChanges_->forget();
    ASSERT_TRUE(setText(*servers_, paragraph));
    ASSERT_TRUE(changesUntilInsertionInto(*servers_)) << "the insertion was never announced";
    const auto length = static_cast<std::int32_t>(paragraph.size());
    const std::string text = "org.a11y.atspi.Text";
    std::vector<BusCall> extents;
    for (std::int32_t offset = 0; offset < length; ++offset)
        extents.push_back({*servers_, text, "GetCharacterExtents", {offset, std::uint32_t{0}}});
    const std::vector<Answer> places = callAll(extents);
    // Where each shown line starts: where a character shows lower than the one before it.
    std::vector<std::int32_t> starts{0};
    for (std::int32_t offset = 1; offset < length; ++offset) {
        ASSERT_EQ(places[static_cast<std::size_t>(offset)].arguments.size(), 4U);
        if (places[static_cast<std::size_t>(offset)].arguments[1] !=
            places[static_cast<std::size_t>(offset) - 1].arguments[1])
            starts.push_back(offset);
    }
    ASSERT_GE(starts.size(), 3U) << "the paragraph shows on fewer than three lines";
    const auto lineAt = [&](std::size_t line) {
        const std::int32_t end = line + 1 < starts.size() ? starts[line + 1] : length;
        return std::vector<std::string>{
            "\"" +
                paragraph.substr(static_cast<std::size_t>(starts[line]), static_cast<std::size_t>(end - starts[line])) +
                "\"",
            std::to_string(starts[line]), std::to_string(end)};
    };
    std::vector<BusCall> calls;
    std::vector<std::vector<std::string>> expected;
    for (std::int32_t offset = 0; offset <= length; ++offset) {
        const auto line =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1);
        for (const std::uint32_t boundary : {5U, 6U}) {
            calls.push_back({*servers_, text, "GetTextAtOffset", {offset, boundary}});
            expected.push_back(lineAt(line));
        }
    }
    const std::int32_t second = starts[1];
    calls.push_back({*servers_, text, "GetTextBeforeOffset", {second + 1, 5U}});
    expected.push_back(lineAt(0));
    calls.push_back({*servers_, text, "GetTextAfterOffset", {second + 1, 5U}});
    expected.push_back(lineAt(2));
    const std::vector<Answer> answers = callAll(calls);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].method + " at " + std::to_string(std::get<std::int32_t>(calls[i].arguments[0])) +
                     " type " + std::to_string(std::get<std::uint32_t>(calls[i].arguments[1])));
        EXPECT_EQ(answers[i].arguments, expected[i]);
    }
}

// MCP Token answers its mask, one "●" per character of the secret, in every text call: its text,
// the items of every boundary type before, at and after every offset, and the character at each
// offset; never a character of the secret, whose UTF-16 offsets (its character count) it keeps.
// The text changes it announces carry the mask too.
TEST_F(McpFieldsOnTheBus, APasswordFieldAnswersItsMaskInEveryTextCall) {
    // Nine characters in ten UTF-16 units.
    const QString secret = QString::fromUtf8("s3cr😀t ok");
    textChanges_->forget();
    ASSERT_TRUE(setText(*token_, secret.toStdString()));
    const std::optional<std::vector<EventSequence::Heard>> changes = changesUntilInsertionInto(*token_);
    ASSERT_TRUE(changes) << "the insertion was never announced";
    for (const EventSequence::Heard& change : *changes) {
        if (change.source != *token_) continue;
        SCOPED_TRACE(change.kind);
        EXPECT_EQ(QString::fromStdString(change.text).count(QChar(atspi::kMaskCharacter)),
                  QString::fromStdString(change.text).size())
            << "announced " << change.text;
    }
    const std::string text = "org.a11y.atspi.Text";
    // The mask of the characters of the secret that start in [start, end).
    const auto mask = [&](int start, int end) {
        std::string shown;
        for (int at = std::max(start, 0); at < std::min<int>(end, static_cast<int>(secret.size())); ++at) {
            if (!secret.at(at).isLowSurrogate()) shown += "●";
        }
        return "\"" + shown + "\"";
    };
    EXPECT_EQ(call(*token_, text, "GetText", {0, -1}).arguments, std::vector<std::string>{mask(0, 10)});
    EXPECT_EQ(call(*token_, text, "GetText", {4, 10}).arguments, std::vector<std::string>{mask(4, 10)});
    EXPECT_EQ(wholeProperty(*token_, text, "CharacterCount"), 10);
    std::vector<BusCall> calls;
    for (std::int32_t offset = 0; offset <= 10; ++offset) {
        for (std::uint32_t boundary = 0; boundary <= 6; ++boundary) {
            for (const char* method : {"GetTextBeforeOffset", "GetTextAtOffset", "GetTextAfterOffset"})
                calls.push_back({*token_, text, method, {offset, boundary}});
        }
        calls.push_back({*token_, text, "GetCharacterAtOffset", {offset}});
    }
    const std::vector<Answer> answers = callAll(calls);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto offset = std::get<std::int32_t>(calls[i].arguments[0]);
        SCOPED_TRACE(calls[i].method + " at " + std::to_string(offset));
        if (calls[i].method == "GetCharacterAtOffset") {
            EXPECT_EQ(answers[i].arguments, std::vector<std::string>{offset < 10 ? "9679" : "0"});
            continue;
        }
        ASSERT_EQ(answers[i].arguments.size(), 3U) << answers[i].error;
        const int start = std::stoi(answers[i].arguments[1]);
        const int end = std::stoi(answers[i].arguments[2]);
        EXPECT_TRUE(0 <= start && start <= end && end <= 10) << start << "-" << end;
        EXPECT_EQ(answers[i].arguments[0], mask(start, end));
    }
}

// One unbroken word of a megabyte set into MCP Servers (a pasted base64 blob) is taken, and the
// application answers right after, within a bound that only a freeze exceeds (Qt's wrapping at word
// boundaries took close to a minute for it, the whole application silent meanwhile); the field
// holds all of it and answers its last shown line.
TEST_F(McpFieldsOnTheBus, AMegabyteOfOneWordIsTakenWithoutAFreeze) {
    std::string word;
    while (word.size() < (1U << 20)) word += "QWxhZGRpbjpvcGVuIHNlc2FtZQ";
    word.resize(1U << 20);
    const auto started = Clock::now();
    constexpr auto kFreeze = 60s;
    EXPECT_EQ(call(*servers_, "org.a11y.atspi.EditableText", "SetTextContents", {word}, kFreeze).arguments,
              std::vector<std::string>{"true"});
    EXPECT_EQ(call(*servers_, "org.freedesktop.DBus.Properties", "Get",
                   {std::string("org.a11y.atspi.Text"), std::string("CharacterCount")}, kFreeze)
                  .arguments,
              std::vector<std::string>{std::to_string(1U << 20)});
    const Answer last =
        call(*servers_, "org.a11y.atspi.Text", "GetTextAtOffset", {static_cast<std::int32_t>(1U << 20), 5U}, kFreeze);
    ASSERT_EQ(last.arguments.size(), 3U) << last.error;
    EXPECT_EQ(last.arguments[2], std::to_string(1U << 20));
    EXPECT_GT(std::stoi(last.arguments[1]), 0) << "the last line is the whole text";
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_LT(seconds, std::chrono::duration<double>(kFreeze).count());
    std::cout << "a megabyte of one word taken and answered in " << seconds << " s\n";
    EXPECT_TRUE(app_->running());
}

}  // namespace
}  // namespace corvanta::testing
