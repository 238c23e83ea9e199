#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// Speech, vision and the document readers are loaded on their first use: the window comes up
// without their libraries (nor the large ones behind them) in the process.
TEST(ApplicationProcessTest, ShowsItsWindowWithoutLoadingTheEngineLibraries) {
    CORVANTA_REQUIRE_X11();
    TempDir home;
    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection);
    DesktopProcess app({CORVANTA_EXECUTABLE}, applicationEnvironment(home.path()), home.path() / "stdout.txt");
    ASSERT_TRUE(waitFor([&] { return !mappedWindowsOfClass(*connection, "Corvanta").empty(); }, 30s))
        << "the dashboard window did not appear";
    // Checks that no engine library is loaded: a short bounded wait in which what start-up queued
    // behind the window runs.
    std::this_thread::sleep_for(500ms);

    const std::string maps = TempDir::read("/proc/" + std::to_string(app.pid()) + "/maps");
    for (const char* library : {"libcorvanta_speech", "libcorvanta_vision", "libcorvanta_documents", "libpocketsphinx",
                                "libpulse", "libtesseract", "libopencv_core", "libpoppler", "libxml2", "libcmark"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded at start-up";
    }
    EXPECT_EQ(app.stop(SIGTERM, 15), 0);
}

// The started application shows the dashboard at its 920 × 600 size; what it draws is saved as
// a screenshot under the build folder.
TEST(ApplicationProcessTest, ShowsTheDashboardAtItsSizeAndDrawsIt) {
    CORVANTA_REQUIRE_X11();
    TempDir home;
    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection);
    DesktopProcess app({CORVANTA_EXECUTABLE}, applicationEnvironment(home.path()), home.path() / "stdout.txt");
    std::vector<x11::WindowId> windows;
    ASSERT_TRUE(waitFor(
        [&] {
            windows = mappedWindowsOfClass(*connection, "Corvanta");
            return !windows.empty();
        },
        30s))
        << "the dashboard window did not appear";
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(connection->display(), windows.front(), &attributes), 0);
    EXPECT_EQ(attributes.width, 920);
    EXPECT_EQ(attributes.height, 600);

    const auto capture = [&] {
        QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
        image.fill(Qt::black);
        XImage* shot = XGetImage(connection->display(), windows.front(), 0, 0, static_cast<unsigned>(attributes.width),
                                 static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (shot == nullptr) return image;
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) image.setPixel(x, y, static_cast<QRgb>(XGetPixel(shot, x, y)));
        }
        XDestroyImage(shot);
        return image;
    };
    // The first frames take a while on a busy machine: capture until the window shows them.
    QImage image;
    waitFor(
        [&] {
            image = capture();
            return image.pixel(100, 300) != image.pixel(600, 590);
        },
        15s);
    const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("dashboard-xvfb.png"))));
    // Not a blank window: the sidebar's glass and the background differ.
    EXPECT_NE(image.pixel(100, 300), image.pixel(600, 590));
    EXPECT_EQ(app.stop(SIGTERM, 15), 0);
}

}  // namespace
}  // namespace corvanta::testing
