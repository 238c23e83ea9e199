#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

#include <csignal>
#include <memory>
#include <thread>

#include "Dashboard/Views/DashboardView.h"
#include "Dashboard/Views/SidebarItems.h"
#include "Foundation/QtMainLoop.h"
#include "PlatformLinux/DesktopAppSupport.h"
#include "PlatformLinux/DesktopProcess.h"
#include "PlatformLinux/X11TestSupport.h"
#include "Providers/PollinationsService.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

// Last: Xlib's macros (Status, None) clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

QImage windowImage(x11::Connection& connection, x11::WindowId window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(connection.display(), window, &attributes) == 0) return {};
    XImage* shot = XGetImage(connection.display(), window, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (shot == nullptr) return {};
    QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) image.setPixel(x, y, static_cast<QRgb>(XGetPixel(shot, x, y)));
    }
    XDestroyImage(shot);
    return image;
}

// Where the sidebar's Providers item lies in a dashboard of the application's size, laid out in
// this process with the same fonts.
QPoint providersItemCentre() {
    TempDir folder;
    QtMainLoop loop;
    DashboardContext context;
    context.storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder.path() / "config", folder.path() / "data"), loop, nullptr, nullptr});
    PollinationsService gateway;
    context.gateway = &gateway;
    DashboardView view(context, DashboardTab::settings);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(920, 600);
    view.show();
    QApplication::processEvents();
    SidebarButton* item = view.sidebar()->buttonFor(DashboardTab::providers);
    return item->mapTo(&view, item->rect().center());
}

// The started application opens the Providers page from its sidebar; the page is saved as a
// screenshot under the build folder.
TEST(ProvidersPageDesktopTest, TheStartedApplicationShowsTheProvidersPage) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X11 display (DISPLAY unset)";
    if (xcbApplication() == nullptr) GTEST_SKIP() << "another Qt platform runs in this process";
    CORVANTA_REQUIRE_X11();
    const QPoint item = providersItemCentre();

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
    // The first frames are drawn: the sidebar's glass and the page differ.
    QImage before;
    ASSERT_TRUE(waitFor(
        [&] {
            before = windowImage(*connection, windows.front());
            return !before.isNull() && before.pixel(100, 300) != before.pixel(600, 590);
        },
        30s));

    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(connection->display(), windows.front(), DefaultRootWindow(connection->display()), item.x(),
                          item.y(), &rootX, &rootY, &child);
    TestKeyboard pointer;
    pointer.movePointer(rootX, rootY);
    pointer.click(1);

    // The page area changes from the settings placeholder to the provider page.
    QImage image;
    EXPECT_TRUE(waitFor(
        [&] {
            image = windowImage(*connection, windows.front());
            return !image.isNull() && image.copy(300, 100, 600, 400) != before.copy(300, 100, 600, 400);
        },
        30s));
    std::this_thread::sleep_for(300ms);  // the page's first frame is complete
    image = windowImage(*connection, windows.front());
    ASSERT_FALSE(image.isNull());
    const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("providers-xvfb.png"))));
    EXPECT_EQ(app.stop(SIGTERM, 15), 0);
}

}  // namespace
}  // namespace corvanta::testing
