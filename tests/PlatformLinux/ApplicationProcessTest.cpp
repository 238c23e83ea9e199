#include <gtest/gtest.h>

#include <csignal>

#include <nlohmann/json.hpp>

#include "PlatformLinux/DesktopProcess.h"
#include "PlatformLinux/X11TestSupport.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

TEST(ApplicationProcessTest, StartsWithTheDashboardAndExitsCleanlyOnSigterm) {
    CORVANTA_REQUIRE_X11();
    TempDir home;
    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(mappedWindowsOfClass(*connection, "Corvanta").empty());

    DesktopProcess app({CORVANTA_EXECUTABLE}, applicationEnvironment(home.path()), home.path() / "stdout.txt");
    EXPECT_TRUE(waitFor([&] { return mappedWindowsOfClass(*connection, "Corvanta").size() == 1; }, 30s))
        << "the dashboard window did not appear";
    ASSERT_TRUE(app.running());

    EXPECT_EQ(app.stop(SIGTERM, 15), 0);
    const auto defaults = home.path() / "config" / "Corvanta" / "defaults.json";
    ASSERT_TRUE(std::filesystem::exists(defaults)) << "the settings were not flushed at termination";
    const nlohmann::json stored = nlohmann::json::parse(TempDir::read(defaults));
    const nlohmann::json& settings = stored.at("ostaveil.settings");
    EXPECT_EQ(settings.at("aiTimeout").get<double>(), 30.0);
    EXPECT_TRUE(settings.at("hotkeysEnabled").get<bool>());
    EXPECT_TRUE(mappedWindowsOfClass(*connection, "Corvanta").empty());
}

}  // namespace
}  // namespace corvanta::testing
