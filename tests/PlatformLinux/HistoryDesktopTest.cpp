#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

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

// The started application shows the seeded history on its History page, and a reply typed there
// goes to the default generation service and is recorded with the answer. The keys and clicks are
// real input; between them the test waits on the accessibility bus for what each one brought about
// (the dashboard shown, the conversation shown, the reply typed), however slowly a busy machine runs
// the application.
TEST(HistoryDesktopTest, RepliesToASeededConversationThroughTheDefaultService) {
    CORVANTA_REQUIRE_X11();
    if (xcbApplication() == nullptr) GTEST_SKIP() << "another Qt platform is in use in this process";
    ASSERT_GE(atspi_init(), 0);

    const std::string answer = "Sure, here is a shorter version.";
    FakeHttpServer server;
    const nlohmann::json reply = {{"choices", {{{"message", {{"role", "assistant"}, {"content", answer}}}}}}};
    server.on("POST", "/v1/chat/completions").reply(200, "application/json", reply.dump());

    TempDir home;
    const nlohmann::json defaults = {
        {"ostaveil.settings",
         {{"enableCustomPollinations", true}, {"pollinationsBaseURL", server.baseURL()}, {"appLanguage", "en"},
          {"followSystemLanguage", false}}}};
    home.write("config/Corvanta/defaults.json", defaults.dump());
    HistoryEntry seeded;
    seeded.id = "5C1A3E6B-2F4D-4A8B-9C7E-1D2F3A4B5C6D";
    seeded.timestamp = std::chrono::system_clock::now() - 1h;
    seeded.appBundleID = "org.example.editor";
    seeded.appName = "Editor";
    seeded.inputText = "Summarise the release notes";
    seeded.outputText = "The release fixes three crashes.";
    OrderedJson entries = OrderedJson::array();
    entries.push_back(toJSON(seeded));
    home.write("data/Corvanta/history.json", dumpCompact(entries));

    const DashboardSpots spots = locateSpots(home.path());
    ASSERT_FALSE(spots.editor.isNull()) << "the page has no conversation to reply to";

    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection);
    auto environment = applicationEnvironment(home.path());
    // The application exposes itself whether or not a screen reader announced itself.
    environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    DesktopProcess app({CORVANTA_EXECUTABLE}, environment, home.path() / "app.txt");
    std::vector<x11::WindowId> windows;
    ASSERT_TRUE(waitFor(
        [&] {
            windows = mappedWindowsOfClass(*connection, "Corvanta");
            return !windows.empty();
        },
        30s));
    AtspiRef application;
    // The first visible node of the application with `role` and `name`, read until it shows.
    const auto shown = [&](AtspiRole role, const std::string& name) -> std::optional<AccessibleNode> {
        if (!application) application = applicationWithPid(app.pid());
        if (!application) return std::nullopt;
        const auto find = [&](const std::vector<AccessibleNode>& nodes) { return findNode(nodes, role, name); };
        return find(visibleTree(busObjectOf(application.get()),
                                [&](const std::vector<AccessibleNode>& nodes) { return find(nodes).has_value(); }));
    };
    const std::string historyTab = historyTitle(AppLanguage::en);
    ASSERT_TRUE(waitFor([&] { return shown(ATSPI_ROLE_PAGE_TAB, historyTab).has_value(); }, 60s))
        << "the dashboard never showed on the accessibility bus";
    activateWindow(*connection, windows.front());
    const QPoint origin = windowOrigin(*connection, windows.front());

    TestKeyboard input;
    const auto clickAt = [&](QPoint spot) {
        input.movePointer(origin.x() + spot.x(), origin.y() + spot.y());
        std::this_thread::sleep_for(150ms);
        input.click(1);
        std::this_thread::sleep_for(500ms);
    };
    clickAt(spots.historyItem);
    // The page shows the conversation once the history has loaded, with its Send button.
    std::optional<AccessibleNode> send;
    ASSERT_TRUE(waitFor([&] { return (send = shown(ATSPI_ROLE_PUSH_BUTTON, "Send")).has_value(); }, 60s))
        << "the History page never showed the conversation";
    clickAt(spots.editor);
    for (const unsigned long key : {XK_s, XK_h, XK_o, XK_r, XK_t, XK_e, XK_r}) input.tap(key);
    // Send is enabled once the editor holds text; the keys still on their way arrive before the click.
    ASSERT_TRUE(waitFor([&] { return hasState(send->object, ATSPI_STATE_ENABLED); }, 60s))
        << "the typed reply never reached the editor";
    clickAt(spots.send);

    ASSERT_TRUE(waitFor([&] { return !server.requests().empty(); }, 30s)) << "no model request was made";
    const std::string body = server.requests().front().body;
    EXPECT_NE(body.find("Summarise the release notes"), std::string::npos) << "the transcript carries the past turn";
    EXPECT_NE(body.find("shorter"), std::string::npos);
    // The reply is recorded: the history file is written a moment after it changes.
    const std::filesystem::path historyFile = home.path() / "data" / "Corvanta" / "history.json";
    EXPECT_TRUE(waitFor(
        [&] {
            const auto written = nlohmann::json::parse(TempDir::read(historyFile), nullptr, false);
            return written.is_array() && written.size() == 2 && written[0].value("outputText", "") == answer;
        },
        30s));

    EXPECT_EQ(app.stop(SIGTERM, 15), 0);
    const nlohmann::json stored = nlohmann::json::parse(TempDir::read(historyFile));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].at("inputText"), "shorter");
    EXPECT_EQ(stored[0].at("outputText"), answer);
    EXPECT_EQ(stored[0].at("appBundleID"), "org.example.editor");
}

}  // namespace
}  // namespace corvanta::testing
