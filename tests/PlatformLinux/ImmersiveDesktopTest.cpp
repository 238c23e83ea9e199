#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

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
#include "X11TestSupport.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

// The mini chat on the X display beside a zenity dialog: the real frontmost-application backend,
// the sticky helper and the panel window; the model answer is recorded.
class ImmersiveDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X11 display (DISPLAY unset)";
        if (testing::xcbApplication() == nullptr) GTEST_SKIP() << "another Qt platform runs in this process";
        CORVANTA_REQUIRE_X11();
        if (!zenityAvailable()) GTEST_SKIP() << "zenity is not installed";
        connection = x11::Connection::open();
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
    void TearDown() override {
        controller.reset();
        loop.reset();
    }

    x11::WindowId focusedWindow() {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(connection->display(), &focus, &revert);
        return focus;
    }
    // What a window manager does when a window becomes active.
    void announceActive(x11::WindowId window) {
        unsigned long value = window;
        XChangeProperty(connection->display(), connection->root(), connection->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
        XSync(connection->display(), False);
    }

    TempDir folder;
    std::unique_ptr<x11::Connection> connection;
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
    zenity.focus();
    ASSERT_TRUE(pumpUntil([&] { return focusedWindow() != 0 && frontmost->current().has_value(); }, 5s));
    const auto zenityApp = frontmost->current();
    ASSERT_TRUE(zenityApp);
    const x11::WindowId zenityFocus = focusedWindow();

    controller->showImmersivePanel();  // the hotkey, while zenity is in front
    ASSERT_NE(view, nullptr);
    const auto panelWindow = static_cast<x11::WindowId>(view->winId());
    ASSERT_TRUE(pumpUntil([&] { return x11::windowRectOnRoot(*connection, panelWindow).has_value(); }, 5s));
    QApplication::processEvents();
    EXPECT_EQ(focusedWindow(), zenityFocus);  // shown without taking the focus
    EXPECT_EQ(x11::cardinalProperty(*connection, panelWindow, "_NET_WM_DESKTOP"),
              std::optional<std::vector<unsigned long>>(std::vector<unsigned long>{0xFFFFFFFFUL}));
    const auto state = x11::cardinalProperty(*connection, panelWindow, "_NET_WM_STATE");
    ASSERT_TRUE(state);
    EXPECT_NE(std::find(state->begin(), state->end(), connection->atom("_NET_WM_STATE_STICKY")), state->end());
    // Placed bottom right of the available area, 20 pixels in.
    const auto rect = x11::windowRectOnRoot(*connection, panelWindow);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->right() + 1, 1280 - 20);
    EXPECT_EQ(rect->bottom() + 1, 1000 - 20);

    // A click into the field focuses it; the panel is then the active window.
    TestKeyboard pointer;
    const QPoint field = view->inputField()->mapToGlobal(view->inputField()->rect().center());
    pointer.movePointer(field.x(), field.y());
    pointer.click(1);
    ASSERT_TRUE(pumpUntil([&] { return view->inputField()->hasFocus() && view->isActiveWindow(); }, 5s));
    announceActive(panelWindow);
    ASSERT_TRUE(frontmost->current());
    EXPECT_NE(frontmost->current()->identifier, zenityApp->identifier);

    pointer.press(XK_h);
    pointer.release(XK_h);
    pointer.tap(XK_i);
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

}  // namespace
}  // namespace corvanta::testing
