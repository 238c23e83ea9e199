#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AtspiTree.h"
#include "DesktopAppSupport.h"
#include "DesktopProcess.h"
#include "Foundation/QtMainLoop.h"
#include "Notch/Views/NotchIslandPanel.h"
#include "Notch/Views/NotchIslandView.h"
#include "Notch/Views/NotchIslandWindowController.h"
#include "Platform/Linux/X11Compositor.h"
#include "Platform/Views/QtScreenProvider.h"
#include "Storage/StorageManager.h"
#include "X11TestSupport.h"
#include "support/TempDir.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::inputFocus;
using testing::openboxInstalled;
using testing::requestActivation;
using testing::topLevelOf;
using testing::windowProperty;

// Position of a root child in the stacking order, bottom first; -1 when it is none.
int stackingIndex(x11::Connection& connection, x11::WindowId window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(connection.display(), connection.root(), &root, &parent, &children, &count);
    int index = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == window) index = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    return index;
}

// Whether a window has a property (of any type, even an empty one).
bool hasProperty(x11::Connection& connection, x11::WindowId window, const char* name) {
    int count = 0;
    Atom* names = XListProperties(connection.display(), window, &count);
    const bool found = names != nullptr && std::find(names, names + count, connection.atom(name)) != names + count;
    if (names != nullptr) XFree(names);
    return found;
}

// Whether a window is mapped and all its ancestors are (the server shows it).
bool viewable(x11::Connection& connection, x11::WindowId window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(connection.display(), window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The island on a real X display under a window manager (openbox), beside a normal window that
// has the focus.
class NotchDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X11 display (DISPLAY unset)";
        if (!openboxInstalled()) GTEST_SKIP() << "openbox is not installed";
        x = x11::Connection::open();
        ASSERT_TRUE(x) << "no X11 display";
        windowManager = std::make_unique<testing::DesktopProcess>(
            std::vector<std::string>{"openbox", "--sm-disable"}, std::map<std::string, std::string>{},
            folder / "openbox.log");
        // openbox announces itself early in its start; its client list comes once it has taken
        // over the windows already there, after which it manages new ones.
        ASSERT_TRUE(testing::waitFor(
            [&] {
                return windowProperty(*x, x->root(), "_NET_SUPPORTING_WM_CHECK").has_value() &&
                       hasProperty(*x, x->root(), "_NET_CLIENT_LIST");
            },
            20s))
            << "openbox did not start";
        if (testing::xcbApplication() == nullptr) GTEST_SKIP() << "another Qt platform runs in this process";

        loop = std::make_unique<QtMainLoop>();
        storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
            StoragePaths::underBases(folder / "config", folder / "data"), *loop, nullptr, nullptr});
    }

    void TearDown() override {
        controller.reset();
        other.reset();
        second.reset();
        if (windowManager) windowManager->stop(SIGTERM, 5);
        windowManager.reset();
        if (x) {
            // What the window manager announced on the root goes with it.
            for (const char* name : {"_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_CLIENT_LIST"})
                XDeleteProperty(x->display(), x->root(), x->atom(name));
            XSync(x->display(), False);
        }
    }

    // Shows a normal window, asks the window manager to activate it and waits until it has.
    ::testing::AssertionResult showActivated(std::unique_ptr<QWidget>& window, const QString& title,
                                             const QRect& geometry) {
        window = std::make_unique<QWidget>();
        window->setWindowTitle(title);
        window->setGeometry(geometry);
        const x11::WindowId id = window->winId();
        // openbox ignores a request to activate a window it does not manage yet (has not framed
        // and mapped). On a loaded machine it has been seen to drop the map request of a window
        // shown right after its start, so the window is shown again while it stays unmanaged.
        const auto managed = [&] { return topLevelOf(*x, id) != id && viewable(*x, id); };
        for (int attempt = 0; attempt < 5 && !managed(); ++attempt) {
            window->hide();
            window->show();
            testing::pumpUntil(managed, 4s);
        }
        if (!managed()) {
            const auto managed = x11::cardinalProperty(*x, x->root(), "_NET_CLIENT_LIST");
            XWindowAttributes attributes{};
            XGetWindowAttributes(x->display(), id, &attributes);
            return ::testing::AssertionFailure()
                   << "openbox never managed " << title.toStdString() << " (" << id << "): top level "
                   << topLevelOf(*x, id) << ", map state " << attributes.map_state << ", override-redirect "
                   << attributes.override_redirect << ", openbox manages " << (managed ? managed->size() : 0)
                   << " windows, Qt shows it: " << window->isVisible() << "\n"
                   << windowManager->output();
        }
        requestActivation(*x, id);
        if (testing::pumpUntil([&] { return windowProperty(*x, x->root(), "_NET_ACTIVE_WINDOW") == id; }, 20s)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "openbox never activated " << title.toStdString() << ": active "
               << windowProperty(*x, x->root(), "_NET_ACTIVE_WINDOW").value_or(0) << "\n" << windowManager->output();
    }

    void clickAt(int px, int py) {
        if (!keyboard) keyboard.emplace();
        keyboard->movePointer(px, py);
        keyboard->click(1);
    }

    TempDir folder;
    std::unique_ptr<x11::Connection> x;
    std::unique_ptr<testing::DesktopProcess> windowManager;
    std::unique_ptr<QtMainLoop> loop;
    std::shared_ptr<StorageManager> storage;
    std::unique_ptr<QWidget> other;
    std::unique_ptr<QWidget> second;
    std::unique_ptr<NotchIslandWindowController> controller;
    std::optional<testing::TestKeyboard> keyboard;
};

TEST_F(NotchDesktopTest, ThePanelShowsWithoutTakingTheFocusStaysOnTopAndTakesTypingInItsField) {
    // A normal window under where the island will hang, managed and activated by the window
    // manager.
    ASSERT_TRUE(showActivated(other, QStringLiteral("Editor"), QRect(560, 40, 800, 600)));
    const x11::WindowId otherWindow = other->winId();
    // openbox announces the active window before the client has taken the focus it offers.
    ASSERT_TRUE(testing::pumpUntil([&] { return inputFocus(*x) == otherWindow; }, 20s))
        << "the window never took the focus: focus " << inputFocus(*x);
    const x11::WindowId focusBefore = inputFocus(*x);
    const auto activeBefore = windowProperty(*x, x->root(), "_NET_ACTIVE_WINDOW");

    NotchContext context;
    context.loop = loop.get();
    context.storage = storage;
    context.screens = std::make_shared<QtScreenProvider>();
    context.compositingActive = makeX11CompositorProbe();
    controller = std::make_unique<NotchIslandWindowController>(context);
    controller->setNotchIslandVisible(true);
    QLineEdit* field = nullptr;
    controller->view()->setTabContent(NotchTab::assistant, [&field](QWidget* parent) {
        field = new QLineEdit(parent);
        return field;
    });
    controller->model().togglePin();
    NotchIslandPanel* panel = controller->panel();
    ASSERT_TRUE(testing::pumpUntil([&] { return !controller->springAnimator().isRunning() && panel->isVisible(); }, 20s));
    const x11::WindowId panelWindow = topLevelOf(*x, panel->winId());
    ASSERT_TRUE(testing::pumpUntil([&] { return viewable(*x, panelWindow); }, 20s)) << "the panel never got mapped";
    // A moment in which a focus change that showing the panel caused would arrive.
    testing::pumpUntil([] { return false; }, 300ms);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(panel->isMasked()) << "Xvfb runs no compositing manager";

    // Shown and expanded without touching the focus or the active window.
    EXPECT_EQ(inputFocus(*x), focusBefore);
    EXPECT_EQ(windowProperty(*x, x->root(), "_NET_ACTIVE_WINDOW"), activeBefore);
    const x11::WindowId otherFrame = topLevelOf(*x, otherWindow);
    EXPECT_GT(stackingIndex(*x, panelWindow), stackingIndex(*x, otherFrame));

    // Activating the other window again raises it, but not above the island. A second normal
    // window activated over it first makes the raise visible, so the check waits for the raise.
    ASSERT_TRUE(showActivated(second, QStringLiteral("Terminal"), QRect(700, 200, 400, 300)));
    const x11::WindowId secondFrame = topLevelOf(*x, second->winId());
    ASSERT_TRUE(testing::pumpUntil([&] { return stackingIndex(*x, secondFrame) > stackingIndex(*x, otherFrame); }, 20s))
        << "openbox never raised the second window";
    requestActivation(*x, otherWindow);
    ASSERT_TRUE(testing::pumpUntil([&] { return stackingIndex(*x, otherFrame) > stackingIndex(*x, secondFrame); }, 20s))
        << "openbox never raised the window it activated";
    EXPECT_GT(stackingIndex(*x, panelWindow), stackingIndex(*x, otherFrame));

    // A click into the island's field lets the typing reach it.
    const QPoint centre = field->mapToGlobal(field->rect().center());
    clickAt(centre.x(), centre.y());
    ASSERT_TRUE(testing::pumpUntil([&] { return field->hasFocus() && panel->isActiveWindow(); }, 20s))
        << "the field never got the focus";
    for (const unsigned long key : {XK_n, XK_o, XK_t, XK_c, XK_h}) keyboard->tap(key);
    EXPECT_TRUE(testing::pumpUntil([&] { return field->text() == "notch"; }, 20s)) << field->text().toStdString();
    EXPECT_EQ(controller->model().mode.value(), NotchIslandMode::expandedPinned);

    // Assistive tools read the island's tabs as page tabs, the shown one selected; pressing another
    // over the bus selects it alone. This process answers on this thread, so the bus is asked from
    // another one.
    ASSERT_GE(atspi_init(), 0);
    const auto readTabs = [] {
        return testing::offMainThread([] {
            std::vector<testing::AccessibleNode> tabs;
            for (int attempt = 0; attempt < 100 && tabs.empty(); ++attempt) {
                if (attempt > 0) std::this_thread::sleep_for(100ms);
                const testing::AtspiRef self = testing::applicationWithPid(::getpid());
                if (!self) continue;
                for (const testing::AccessibleNode& node : testing::visibleTree(testing::busObjectOf(self.get()))) {
                    if (node.role == ATSPI_ROLE_PAGE_TAB) tabs.push_back(node);
                }
            }
            return tabs;
        });
    };
    const auto named = [](const std::vector<testing::AccessibleNode>& tabs, const std::string& name) {
        const auto found = std::find_if(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab.name == name; });
        return found != tabs.end() ? std::optional(*found) : std::nullopt;
    };
    const std::vector<testing::AccessibleNode> tabs = readTabs();
    ASSERT_GE(tabs.size(), 2U) << "the island's tabs are not page tabs on the bus";
    const std::optional<testing::AccessibleNode> shown = named(tabs, tabTitle(NotchTab::assistant));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->has(ATSPI_STATE_SELECTABLE));
    EXPECT_TRUE(shown->has(ATSPI_STATE_SELECTED));
    const auto other = std::find_if(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab.name != shown->name; });
    EXPECT_FALSE(other->has(ATSPI_STATE_SELECTED));
    ASSERT_TRUE(testing::offMainThread([&] { return testing::press(other->object); }));
    ASSERT_TRUE(testing::pumpUntil([&] { return controller->view()->selectedTab() != NotchTab::assistant; }, 5s));
    const std::vector<testing::AccessibleNode> after = readTabs();
    const std::optional<testing::AccessibleNode> pressed = named(after, other->name);
    const std::optional<testing::AccessibleNode> left = named(after, shown->name);
    ASSERT_TRUE(pressed && left);
    EXPECT_TRUE(pressed->has(ATSPI_STATE_SELECTED));
    EXPECT_FALSE(left->has(ATSPI_STATE_SELECTED));
}

}  // namespace
}  // namespace corvanta
