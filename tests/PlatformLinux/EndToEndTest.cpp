#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "Platform/Linux/ChildProcess.h"
#include "PlatformLinux/DesktopProcess.h"
#include "PlatformLinux/X11TestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

// The whole road on a real X server: the text-input hotkey in a GTK entry of another application,
// a typed instruction, the hotkey again, and the model's answer in place of the instruction.
TEST(EndToEndTest, TheAnswerReplacesTheTypedInstructionInAnotherApplicationsEntry) {
    CORVANTA_REQUIRE_X11();
    if (!process::findOnPath("zenity")) GTEST_SKIP() << "zenity is not installed";

    const std::string answer = "Paris is the capital.";
    FakeHttpServer server;
    const nlohmann::json reply = {{"choices", {{{"message", {{"role", "assistant"}, {"content", answer}}}}}}};
    server.on("POST", "/v1/chat/completions").reply(200, "application/json", reply.dump());

    TempDir home;
    const nlohmann::json defaults = {{"ostaveil.settings",
                                      {{"enableCustomPollinations", true}, {"pollinationsBaseURL", server.baseURL()}}}};
    home.write("config/Corvanta/defaults.json", defaults.dump());

    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection);
    DesktopProcess app({CORVANTA_EXECUTABLE}, applicationEnvironment(home.path()), home.path() / "app.txt", true);
    // The application's log, shown when the test fails.
    struct ShowLog {
        DesktopProcess& app;
        ~ShowLog() {
            if (::testing::Test::HasFailure()) std::cerr << "--- the application's log:\n" << app.output();
        }
    } showLog{app};
    ASSERT_TRUE(waitFor([&] { return !mappedWindowsOfClass(*connection, "Corvanta").empty(); }, 30s));

    DesktopProcess entry({"zenity", "--entry", "--title=Question", "--text=Ask"}, {},
                         home.path() / "entry.txt");
    std::vector<x11::WindowId> windows;
    ASSERT_TRUE(waitFor(
        [&] {
            windows = mappedWindowsOfClass(*connection, "Zenity");
            return !windows.empty();
        },
        30s));
    std::this_thread::sleep_for(1s);  // the entry takes the focus once its window is shown
    activateWindow(*connection, windows.front());
    std::this_thread::sleep_for(500ms);

    TestKeyboard keyboard;
    keyboard.tap(XK_grave);
    // The instruction is what the entry gains after the application has read what it held.
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string log = app.output();
            return log.find("Field snapshot read") != std::string::npos ||
                   log.find("Field snapshot not read in time") != std::string::npos ||
                   log.find("Field snapshot unavailable") != std::string::npos;
        },
        60s));
    for (const unsigned long key : {XK_c, XK_a, XK_p, XK_i, XK_t, XK_a, XK_l}) keyboard.tap(key);
    std::this_thread::sleep_for(300ms);
    keyboard.tap(XK_grave);

    ASSERT_TRUE(waitFor([&] { return !server.requests().empty(); }, 30s)) << "no model request was made";
    EXPECT_NE(server.requests().front().body.find("capital"), std::string::npos);
    // The history entry is saved once the answer is written.
    const auto history = home.path() / "data" / "Corvanta" / "history.json";
    ASSERT_TRUE(waitFor(
        [&] { return std::filesystem::exists(history) && TempDir::read(history).find(answer) != std::string::npos; },
        60s))
        << "the answer was not recorded";
    keyboard.tap(XK_Return);
    EXPECT_EQ(entry.wait(15), 0);
    std::string typed = entry.output();
    while (!typed.empty() && typed.back() == '\n') typed.pop_back();
    EXPECT_EQ(typed, answer);

    EXPECT_EQ(app.stop(SIGTERM, 15), 0);
    EXPECT_NE(TempDir::read(history).find(answer), std::string::npos);
}

}  // namespace
}  // namespace corvanta::testing
