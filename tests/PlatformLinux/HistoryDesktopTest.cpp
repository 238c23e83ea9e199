#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Dashboard/DashboardModel.h"
#include "Dashboard/Views/DashboardView.h"
#include "Dashboard/Views/SidebarItems.h"
#include "Foundation/Json.h"
#include "Foundation/ManualMainLoop.h"
#include "History/HistoryConversation.h"
#include "History/Views/HistoryView.h"
#include "Input/InputServices.h"
#include "PlatformLinux/AtspiTree.h"
#include "PlatformLinux/DesktopAppSupport.h"
#include "PlatformLinux/DesktopProcess.h"
#include "PlatformLinux/X11TestSupport.h"
#include "Storage/HistoryManager.h"
#include "Storage/StorageManager.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"

// X11 last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

// Never asked: the in-process page only tells where the started application's controls lie.
class UnusedGenerator : public RequestGenerator {
public:
    Task<GenerationResult> generate(GenerationRequest) override { co_return GenerationResult{}; }
    Task<std::string> polishDictation(DictationPolishRequest request) override { co_return request.text; }
};

// Where the sidebar's History item, the reply editor and the Send button of a 920 × 600 dashboard
// on the History page lie, laid out in this process with the same fonts.
struct DashboardSpots {
    QPoint historyItem;
    QPoint editor;
    QPoint send;
};

DashboardSpots locateSpots(const std::filesystem::path& home) {
    ManualMainLoop loop;
    auto storage = std::make_shared<StorageManager>(
        StorageManager::Dependencies{StoragePaths::underBases(home / "probe-config", home / "data"), loop, nullptr, nullptr});
    auto history = std::make_shared<HistoryManager>(home / "data" / "Corvanta", 20, loop);
    loop.runUntil([&] { return history->isLoaded(); }, 5s);
    DashboardContext context;
    context.storage = storage;
    context.history = history;
    context.historyConversations =
        std::make_shared<HistoryConversationService>(loop, history, storage, std::make_shared<UnusedGenerator>());
    DashboardView view(context, DashboardTab::history);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(920, 600);
    view.show();
    QApplication::processEvents();
    DashboardSpots spots;
    QWidget* item = view.sidebar()->buttonFor(DashboardTab::history);
    spots.historyItem = item->mapTo(&view, item->rect().center());
    auto* page = qobject_cast<HistoryView*>(view.page());
    if (page != nullptr && page->conversation() != nullptr) {
        QWidget* editor = page->conversation()->editor();
        QWidget* send = page->conversation()->sendButton();
        spots.editor = editor->mapTo(&view, editor->rect().center());
        spots.send = send->mapTo(&view, send->rect().center());
    }
    view.hide();
    return spots;
}

QPoint windowOrigin(x11::Connection& connection, x11::WindowId window) {
    int x = 0;
    int y = 0;
    ::Window child = 0;
    XTranslateCoordinates(connection.display(), window, DefaultRootWindow(connection.display()), 0, 0, &x, &y, &child);
    return {x, y};
}

// The started application with one seeded conversation of an editor, in English, whose default
// generation service is a local server; the History page is opened through real clicks.
class HistoryPageOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        CORVANTA_REQUIRE_X11();
        if (xcbApplication() == nullptr) GTEST_SKIP() << "another Qt platform is in use in this process";
        ASSERT_GE(atspi_init(), 0);
        // Before the application starts, so that it knows someone listens.
        focusAndCaret_ = std::make_unique<EventSequence>(
            std::vector<std::string>{"object:state-changed:focused", "object:text-caret-moved"});
        const nlohmann::json reply = {{"choices", {{{"message", {{"role", "assistant"}, {"content", answer()}}}}}}};
        server_.on("POST", "/v1/chat/completions").reply(200, "application/json", reply.dump());
        const nlohmann::json defaults = {{"ostaveil.settings",
                                          {{"enableCustomPollinations", true},
                                           {"pollinationsBaseURL", server_.baseURL()},
                                           {"appLanguage", "en"},
                                           {"followSystemLanguage", false}}}};
        home_.write("config/Corvanta/defaults.json", defaults.dump());
        HistoryEntry seeded;
        seeded.id = "5C1A3E6B-2F4D-4A8B-9C7E-1D2F3A4B5C6D";
        seeded.timestamp = std::chrono::system_clock::now() - 1h;
        seeded.appBundleID = "org.example.editor";
        seeded.appName = "Editor";
        seeded.inputText = "Summarise the release notes";
        seeded.outputText = "The release fixes three crashes.";
        OrderedJson entries = OrderedJson::array();
        entries.push_back(toJSON(seeded));
        home_.write("data/Corvanta/history.json", dumpCompact(entries));

        spots_ = locateSpots(home_.path());
        ASSERT_FALSE(spots_.editor.isNull()) << "the page has no conversation to reply to";

        connection_ = x11::Connection::open();
        ASSERT_TRUE(connection_);
        input_ = std::make_unique<TestKeyboard>();
        auto environment = applicationEnvironment(home_.path());
        // The application exposes itself whether or not a screen reader announced itself.
        environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        app_ = std::make_unique<DesktopProcess>(std::vector<std::string>{CORVANTA_EXECUTABLE}, environment,
                                                home_.path() / "app.txt");
        std::vector<x11::WindowId> windows;
        ASSERT_TRUE(waitFor(
            [&] {
                windows = mappedWindowsOfClass(*connection_, "Corvanta");
                return !windows.empty();
            },
            30s));
        const std::string historyTab = historyTitle(AppLanguage::en);
        ASSERT_TRUE(waitFor([&] { return shown(ATSPI_ROLE_PAGE_TAB, historyTab).has_value(); }, 60s))
            << "the dashboard never showed on the accessibility bus";
        activateWindow(*connection_, windows.front());
        origin_ = windowOrigin(*connection_, windows.front());
        clickAt(spots_.historyItem);
        // The page shows the conversation once the history has loaded, with its Send button.
        ASSERT_TRUE(waitFor([&] { return (send_ = shown(ATSPI_ROLE_PUSH_BUTTON, "Send")).has_value(); }, 60s))
            << "the History page never showed the conversation";
    }

    static std::string answer() { return "Sure, here is a shorter version."; }

    // The first visible node of the application with `role` and `name`, read until it shows.
    std::optional<AccessibleNode> shown(AtspiRole role, const std::string& name) {
        if (!application_) application_ = applicationWithPid(app_->pid());
        if (!application_) return std::nullopt;
        const auto find = [&](const std::vector<AccessibleNode>& nodes) { return findNode(nodes, role, name); };
        return find(visibleTree(busObjectOf(application_.get()),
                                [&](const std::vector<AccessibleNode>& nodes) { return find(nodes).has_value(); }));
    }

    // The nodes of the application that hold the focus now.
    std::vector<AccessibleNode> focused() {
        std::vector<AccessibleNode> found;
        if (!application_) return found;
        for (const AccessibleNode& node : visibleTree(busObjectOf(application_.get()))) {
            if (node.has(ATSPI_STATE_FOCUSED)) found.push_back(node);
        }
        return found;
    }

    // Clicks at a spot of the dashboard window, then lets the click take effect.
    void clickAt(QPoint spot) {
        input_->movePointer(origin_.x() + spot.x(), origin_.y() + spot.y());
        std::this_thread::sleep_for(150ms);
        input_->click(1);
        std::this_thread::sleep_for(500ms);
    }

    FakeHttpServer server_;
    TempDir home_;
    DashboardSpots spots_;
    std::unique_ptr<x11::Connection> connection_;
    std::unique_ptr<DesktopProcess> app_;
    AtspiRef application_;
    QPoint origin_;
    std::unique_ptr<TestKeyboard> input_;
    std::optional<AccessibleNode> send_;
    // The focus changes and caret moves the application announced.
    std::unique_ptr<EventSequence> focusAndCaret_;
};

// The started application shows the seeded history on its History page, and a reply typed there
// goes to the default generation service and is recorded with the answer. The keys and clicks are
// real input; between them the test waits on the accessibility bus for what each one brought about
// (the dashboard shown, the conversation shown, the reply typed), however slowly a busy machine runs
// the application.
TEST_F(HistoryPageOnTheDesktop, RepliesToASeededConversationThroughTheDefaultService) {
    clickAt(spots_.editor);
    for (const unsigned long key : {XK_s, XK_h, XK_o, XK_r, XK_t, XK_e, XK_r}) input_->tap(key);
    // Send is enabled once the editor holds text; the keys still on their way arrive before the click.
    ASSERT_TRUE(waitFor([&] { return hasState(send_->object, ATSPI_STATE_ENABLED); }, 60s))
        << "the typed reply never reached the editor";
    clickAt(spots_.send);

    ASSERT_TRUE(waitFor([&] { return !server_.requests().empty(); }, 30s)) << "no model request was made";
    const std::string body = server_.requests().front().body;
    EXPECT_NE(body.find("Summarise the release notes"), std::string::npos) << "the transcript carries the past turn";
    EXPECT_NE(body.find("shorter"), std::string::npos);
    // The reply is recorded: the history file is written a moment after it changes.
    const std::filesystem::path historyFile = home_.path() / "data" / "Corvanta" / "history.json";
    EXPECT_TRUE(waitFor(
        [&] {
            const auto written = nlohmann::json::parse(TempDir::read(historyFile), nullptr, false);
            return written.is_array() && written.size() == 2 && written[0].value("outputText", "") == answer();
        },
        30s));

    EXPECT_EQ(app_->stop(SIGTERM, 15), 0);
    const nlohmann::json stored = nlohmann::json::parse(TempDir::read(historyFile));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].at("inputText"), "shorter");
    EXPECT_EQ(stored[0].at("outputText"), answer());
    EXPECT_EQ(stored[0].at("appBundleID"), "org.example.editor");
}

// Tab from the reply field walks the whole window back to it, and each control it stops on has a
// name, read from the focused objects on the bus: the page's search field, application list,
// conversation (a Tab stop from which the keys scroll it) and reply field among them. Nothing else
// the window shows takes the focus without a name either.
TEST_F(HistoryPageOnTheDesktop, EveryTabStopHasAName) {
    clickAt(spots_.editor);
    // The objects that hold the focus and take it (a list's current row counts as focused beside
    // the control that holds it; a field's inner area shows its field's focus but takes none).
    const auto stop = [&] {
        std::vector<AccessibleNode> found = focused();
        std::erase_if(found, [](const AccessibleNode& node) { return !node.has(ATSPI_STATE_FOCUSABLE); });
        return found;
    };
    const auto paths = [](const std::vector<AccessibleNode>& nodes) {
        std::vector<std::string> found;
        for (const AccessibleNode& node : nodes) found.push_back(node.object.path);
        return found;
    };
    const auto holdsText = [](const std::vector<AccessibleNode>& nodes) {
        return std::ranges::any_of(nodes, [](const AccessibleNode& node) { return node.role == ATSPI_ROLE_TEXT; });
    };
    std::vector<AccessibleNode> now;
    ASSERT_TRUE(waitFor([&] { return holdsText(now = stop()); }, 30s)) << "the click did not focus the reply field";
    const std::vector<std::string> start = paths(now);
    std::vector<std::string> names;
    std::vector<std::string> unnamed;
    // The unnamed ones among `nodes`, by their role.
    const auto noteUnnamed = [&](const std::vector<AccessibleNode>& nodes) {
        for (const AccessibleNode& node : nodes) {
            if (!node.name.empty()) continue;
            const Answer role = call(node.object, "org.a11y.atspi.Accessible", "GetRoleName");
            unnamed.push_back(role.arguments.empty() ? "?" : role.arguments.front());
        }
    };
    for (int step = 0; step < 40 && (names.empty() || paths(now) != start); ++step) {
        const std::vector<std::string> before = paths(now);
        input_->tap(XK_Tab);
        ASSERT_TRUE(waitFor([&] { return !(now = stop()).empty() && paths(now) != before; }, 10s))
            << "Tab did not move on after " << names.size() << " stops";
        for (const AccessibleNode& node : now) names.push_back(node.name);
        noteUnnamed(now);
    }
    EXPECT_EQ(paths(now), start) << "Tab never came back to the reply field";
    for (const std::string name : {"搜索", "应用", "Conversation", "Reply"}) {
        EXPECT_TRUE(std::ranges::find(names, name) != names.end()) << "Tab does not stop on " << name;
    }
    std::vector<AccessibleNode> focusable = visibleTree(busObjectOf(application_.get()));
    std::erase_if(focusable, [](const AccessibleNode& node) { return !node.has(ATSPI_STATE_FOCUSABLE); });
    noteUnnamed(focusable);
    EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " controls without a name, the first a " << unnamed.front();
}

// Tab into the page's search field announces the field as focused before its caret: Qt told of the
// caret that Tab's selecting the (empty) text moved before it told of the focus, and a screen reader
// took the caret move for the focus change and read only the text at the caret. The field's focus
// is announced once.
TEST_F(HistoryPageOnTheDesktop, TabIntoTheSearchFieldAnnouncesItsFocusBeforeItsCaret) {
    std::optional<AccessibleNode> search = shown(ATSPI_ROLE_ENTRY, "搜索");
    if (!search) search = shown(ATSPI_ROLE_TEXT, "搜索");
    ASSERT_TRUE(search) << "the page's search field";
    clickAt(spots_.editor);
    const auto focusedPaths = [&] {
        std::vector<std::string> paths;
        for (const AccessibleNode& node : focused()) paths.push_back(node.object.path);
        return paths;
    };
    ASSERT_TRUE(waitFor([&] { return !focusedPaths().empty(); }, 30s)) << "the click focused nothing";
    focusAndCaret_->forget();
    for (int step = 0; step < 40 && !hasState(search->object, ATSPI_STATE_FOCUSED); ++step) {
        const std::vector<std::string> before = focusedPaths();
        input_->tap(XK_Tab);
        ASSERT_TRUE(waitFor([&] { return focusedPaths() != before; }, 10s)) << "Tab did not move on";
    }
    ASSERT_TRUE(hasState(search->object, ATSPI_STATE_FOCUSED)) << "Tab never reached the search field";
    using Heard = EventSequence::Heard;
    const auto focusOfSearch = [&](const Heard& heard) {
        return heard.kind == "object:state-changed:focused" && heard.detail == 1 && heard.source == search->object;
    };
    const auto caretOfSearch = [&](const Heard& heard) {
        return heard.kind == "object:text-caret-moved" && heard.source == search->object;
    };
    const std::vector<Heard>& heard = focusAndCaret_->heardUntil(
        [&](const std::vector<Heard>& events) {
            return std::ranges::any_of(events, focusOfSearch) && std::ranges::any_of(events, caretOfSearch);
        },
        30s);
    const auto focus = std::ranges::find_if(heard, focusOfSearch);
    const auto caret = std::ranges::find_if(heard, caretOfSearch);
    ASSERT_NE(focus, heard.end()) << "the search field's focus was never announced";
    ASSERT_NE(caret, heard.end()) << "the search field's caret was never announced";
    EXPECT_LT(focus - heard.begin(), caret - heard.begin()) << "the caret came before the focus";
    EXPECT_EQ(std::ranges::count_if(heard, focusOfSearch), 1);
}

}  // namespace
}  // namespace corvanta::testing
