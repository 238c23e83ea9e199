#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <algorithm>

#include <csignal>
#include <map>
#include <mutex>

#include "Capture/ContextCapturer.h"
#include "Foundation/QtMainLoop.h"
#include "Immersive/ImmersiveModeController.h"
#include "Immersive/Views/ImmersiveModeView.h"
#include "Immersive/Views/PasteAwareLineEdit.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeKeySynthesizer.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakeScreenCapture.h"
#include "Platform/Linux/X11FrontmostApplication.h"
#include "Platform/Linux/X11StickyWindows.h"
#include "DesktopAppSupport.h"
#include "DesktopProcess.h"
#include "WindowMoves.h"
#include "X11TestSupport.h"
#include "support/TempDir.h"

// Last: Xlib's macros would clash with the Qt headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

// The mini chat on the X display under a window manager (openbox) beside a zenity dialog: the
// real frontmost-application backend, the sticky helper and the panel window; the model request
// is recorded.
class ImmersiveDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X11 display (DISPLAY unset)";
        if (testing::xcbApplication() == nullptr) GTEST_SKIP() << "another Qt platform runs in this process";
        CORVANTA_REQUIRE_X11();
        if (!zenityAvailable()) GTEST_SKIP() << "zenity is not installed";
        if (!openboxInstalled()) GTEST_SKIP() << "openbox is not installed";
        connection = x11::Connection::open();
        ASSERT_TRUE(connection);
        loop = std::make_unique<QtMainLoop>();
        storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
            StoragePaths::underBases(folder / "config", folder / "data"), *loop, nullptr, nullptr});
        frontmost = std::make_shared<X11FrontmostApplication>();
        capturer = std::make_unique<ContextCapturer>(std::make_shared<FakeAccessibility>(),
                                                     std::make_shared<FakeKeySynthesizer>(*loop),
                                                     std::make_shared<FakePasteboard>(), frontmost,
                                                     std::make_shared<FakeScreenCapture>());
        sticky = std::make_shared<X11StickyWindows>();
        ImmersiveServices services;
        services.loop = loop.get();
        services.storage = storage;
        services.generate = [this](const GenerationRequest& request, std::stop_token) {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            return GenerationResult{.text = "ok", .imageData = std::nullopt, .decisionObject = std::nullopt};
        };
        ContextCapturer* rawCapturer = capturer.get();
        services.captureContext = [rawCapturer](std::string input) { return rawCapturer->captureExternalContext(std::move(input)); };
        services.noteFrontmost = [front = frontmost] { (void)front->lastExternal(); };
        services.makeWindow = [this](ImmersiveModeController& c) -> std::unique_ptr<ImmersivePanelWindow> {
            ImmersiveViewContext context;
            context.controller = c.shared_from_this();
            context.loop = loop.get();
            context.makeSticky = [s = sticky](QWidget& window) { s->makeSticky(window.winId()); };
            auto made = std::make_unique<ImmersiveModeView>(std::move(context));
            view = made.get();
            return made;
        };
        services.availableGeometry = [] { return std::optional<QRect>(QRect(0, 0, 1280, 1000)); };
        controller = ImmersiveModeController::create(std::move(services));
    }
    // Started after the dialog's window was found (the dialog's finder looks at the root's
    // children, which a window manager reparents into its frames).
    void startWindowManager() {
        windowManager = std::make_unique<OpenboxSession>(*connection, folder / "openbox.log");
        ASSERT_TRUE(windowManager->started()) << "openbox did not start";
    }

    void TearDown() override {
        controller.reset();
        loop.reset();
        windowManager.reset();
    }

    TempDir folder;
    std::unique_ptr<x11::Connection> connection;
    std::unique_ptr<OpenboxSession> windowManager;
    std::unique_ptr<QtMainLoop> loop;
    std::shared_ptr<StorageManager> storage;
    std::shared_ptr<X11FrontmostApplication> frontmost;
    std::unique_ptr<ContextCapturer> capturer;
    std::shared_ptr<X11StickyWindows> sticky;
    std::shared_ptr<ImmersiveModeController> controller;
    ImmersiveModeView* view = nullptr;
    std::mutex mutex;
    std::vector<GenerationRequest> requests;
};

TEST_F(ImmersiveDesktopTest, ShowsStickyWithoutTakingFocusAndAsksAboutZenityNotItself) {
    ZenityDialog zenity({"--entry", "--title=Zenity question", "--text=Name?"});
    ASSERT_TRUE(zenity.started());
    startWindowManager();
    requestActivation(*connection, zenity.window());
    ASSERT_TRUE(pumpUntil([&] { return windowProperty(*connection, connection->root(), "_NET_ACTIVE_WINDOW") == zenity.window(); },
                          10s))
        << windowManager->output();
    const auto zenityApp = frontmost->current();
    ASSERT_TRUE(zenityApp);
    const x11::WindowId focusBefore = inputFocus(*connection);

    controller->showImmersivePanel();  // the hotkey, while zenity is in front
    ASSERT_NE(view, nullptr);
    const auto panelWindow = static_cast<x11::WindowId>(view->winId());
    ASSERT_TRUE(pumpUntil([&] { return view->isVisible() && x11::windowRectOnRoot(*connection, panelWindow).has_value(); }, 5s));
    pumpUntil([] { return false; }, 300ms);
    // Shown without taking the focus: it stays with zenity's windows.
    EXPECT_NE(topLevelOf(*connection, inputFocus(*connection)), topLevelOf(*connection, panelWindow));
    EXPECT_EQ(topLevelOf(*connection, inputFocus(*connection)), topLevelOf(*connection, focusBefore));
    EXPECT_EQ(windowProperty(*connection, connection->root(), "_NET_ACTIVE_WINDOW"), zenity.window());
    // On every desktop (Xlib hands 32-bit values over sign-extended).
    const auto desktop = x11::cardinalProperty(*connection, panelWindow, "_NET_WM_DESKTOP");
    ASSERT_TRUE(desktop && desktop->size() == 1);
    EXPECT_EQ(desktop->front() & 0xFFFFFFFFUL, 0xFFFFFFFFUL);
    // Placed bottom right of the available area, 20 pixels in.
    const auto rect = x11::windowRectOnRoot(*connection, panelWindow);
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->right() + 1, 1280 - 20, 2);
    EXPECT_NEAR(rect->bottom() + 1, 1000 - 20, 2);

    // A click into the field focuses it; the panel is then the active window.
    TestKeyboard pointer;
    const QPoint field = view->inputField()->mapToGlobal(view->inputField()->rect().center());
    pointer.movePointer(field.x(), field.y());
    pointer.click(1);
    ASSERT_TRUE(pumpUntil([&] { return view->inputField()->hasFocus() && view->isActiveWindow(); }, 5s));
    ASSERT_TRUE(pumpUntil([&] { return frontmost->current() && frontmost->current()->identifier != zenityApp->identifier; }, 5s));

    pointer.tap(XK_h);
    pointer.tap(XK_i);
    ASSERT_TRUE(pumpUntil([&] { return controller->model().inputText.value() == "hi"; }, 5s));
    pointer.tap(XK_Return);
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard lock(mutex);
        return !requests.empty();
    }, 10s));
    std::lock_guard lock(mutex);
    ASSERT_TRUE(requests[0].context);
    EXPECT_EQ(requests[0].intentText, std::optional<std::string>("hi"));
    EXPECT_EQ(requests[0].context->appBundleID, std::optional<std::string>(zenityApp->identifier));
    EXPECT_EQ(requests[0].context->windowTitle, std::optional<std::string>("Zenity question"));
    EXPECT_FALSE(requests[0].context->selection);
}

// Under a window manager, a click on the panel's empty message area leaves it where it is (a move
// asked for at the press could start one that never ends); a drag moves it with the pointer.
TEST_F(ImmersiveDesktopTest, MovesOnlyWhenDragged) {
    startWindowManager();
    controller->showImmersivePanel();
    ASSERT_NE(view, nullptr);
    const auto panelWindow = static_cast<x11::WindowId>(view->winId());
    const auto frame = [&] { return x11::windowRectOnRoot(*connection, panelWindow); };
    ASSERT_TRUE(pumpUntil([&] { return view->isVisible() && frame().has_value(); }, 5s));
    pumpUntil([] { return false; }, 300ms);
    // The panel's empty message area fills its middle. The window manager moves it from where the
    // drag began to count: it may trail the pointer by the drag distance.
    expectMovesOnlyWhenDragged(frame, frame()->center(), pumpUntil, QApplication::startDragDistance() + 2);
}

}  // namespace
}  // namespace corvanta::testing
