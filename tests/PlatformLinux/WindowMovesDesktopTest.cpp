#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "Dashboard/DashboardActions.h"
#include "Dashboard/DashboardContext.h"
#include "Dashboard/Views/DashboardPages.h"
#include "Dashboard/Views/DashboardView.h"
#include "Foundation/QtMainLoop.h"
#include "Providers/PollinationsService.h"
#include "Showcase/Views/FeatureShowcaseView.h"
#include "Storage/StorageManager.h"
#include "DesktopAppSupport.h"
#include "WindowMoves.h"
#include "X11TestSupport.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

class NoActions final : public DashboardActions {
public:
    void openFeatureDemo() override {}
    void checkForUpdates() override {}
};

// Windows shown as the application shows them (decorated, placed by the window manager) under
// openbox.
class WindowMovesDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        CORVANTA_REQUIRE_X11();
        if (xcbApplication() == nullptr) GTEST_SKIP() << "another Qt platform runs in this process";
        if (!openboxInstalled()) GTEST_SKIP() << "openbox is not installed";
        connection = x11::Connection::open();
        ASSERT_TRUE(connection);
        windowManager = std::make_unique<OpenboxSession>(*connection, folder / "openbox.log");
        ASSERT_TRUE(windowManager->started()) << "openbox did not start";
    }

    void TearDown() override { windowManager.reset(); }

    // Shows `window`, waits until it is on the screen, and checks it moves only when its
    // background at `area`'s bare spot is dragged.
    void checkMoves(QWidget& window, const std::function<QWidget*()>& area) {
        window.resize(900, 560);
        window.show();
        const auto id = static_cast<x11::WindowId>(window.winId());
        const auto frame = [&] { return x11::windowRectOnRoot(*connection, id); };
        ASSERT_TRUE(pumpUntil([&] { return window.isVisible() && frame().has_value(); }, 20s));
        pumpUntil([] { return false; }, 500ms);
        const std::optional<QPoint> background = bareSpotOf(*area());
        ASSERT_TRUE(background) << "no bare background to press";
        expectMovesOnlyWhenDragged(frame, *background, pumpUntil, QApplication::startDragDistance() + 2);
    }

    TempDir folder;
    std::unique_ptr<x11::Connection> connection;
    std::unique_ptr<OpenboxSession> windowManager;
    QtMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder / "config", folder / "data"), loop, nullptr, nullptr});
};

// The dashboard moves by its top bar's empty stretch, the tour by its stage's margin; a click on
// either is a click.
TEST_F(WindowMovesDesktopTest, TheDashboardMovesOnlyWhenDragged) {
    PollinationsService gateway;
    NoActions actions;
    DashboardContext context;
    context.storage = storage;
    context.gateway = &gateway;
    context.actions = &actions;
    context.loop = &loop;
    DashboardPageTable pages;
    for (const DashboardTab tab : kAllDashboardTabs) pages[tab] = [](DashboardTab shown, const DashboardContext& c, std::optional<HotkeyTarget>) {
        return placeholderPage(shown, c);
    };
    DashboardView dashboard(context, DashboardTab::settings, std::move(pages));
    checkMoves(dashboard, [&] { return dashboard.topBar(); });
}

TEST_F(WindowMovesDesktopTest, TheTourMovesOnlyWhenDragged) {
    showcase::FeatureShowcaseView tour(storage, loop, {.allowsMotion = false, .allowAutoAdvance = false, .reduceMotion = true});
    checkMoves(tour, [&] { return tour.stage(); });
}

}  // namespace
}  // namespace corvanta::testing
