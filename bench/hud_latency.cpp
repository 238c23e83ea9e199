// Hotkey press to input HUD on screen, on a virtual X server: the real application is started, an
// XTest press of the text-input hotkey (grave accent) is timed until the MapNotify of the
// application's HUD window arrives on the root window, then the cancel hotkey (Escape) hides it
// again. 25 presses each: with no focused field, with a focused GTK entry (a zenity dialog) holding
// a short text, and holding 20,000 characters. A first start opens the dashboard, and it stays open
// during the presses; --dashboard=closed closes it first (as its window's close button does).
//
//   bench_hud_latency [--dashboard=open|closed] [--program=PATH]   (default: this build's corvanta)
// Qt's headers (through the test helpers) before Xlib's, whose macros clash with them.
#include "PlatformLinux/DesktopAppSupport.h"
#include "PlatformLinux/DesktopProcess.h"
#include "PlatformLinux/X11TestSupport.h"
#include "support/DesktopBench.h"
#include "support/TempDir.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace corvanta;
using Clock = std::chrono::steady_clock;

constexpr int kPresses = 25;

// The owner process of a top-level window, from _NET_WM_PID.
std::optional<long> windowPid(x11::Connection& connection, Window window) {
    x11::ErrorTrap trap(connection.display());
    const auto pid = x11::cardinalProperty(connection, window, "_NET_WM_PID");
    trap.sync();
    if (!pid || pid->empty()) return std::nullopt;
    return static_cast<long>(pid->front());
}

// Waits for a MapNotify (or UnmapNotify) on the root of a window of process `pid`; the time it was
// read, or nothing after `timeout`.
std::optional<Clock::time_point> waitForMapping(x11::Connection& connection, long pid, int type,
                                               std::chrono::milliseconds timeout) {
    Display* display = connection.display();
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const auto seen = Clock::now();
            Window window = 0;
            if (type == MapNotify && event.type == MapNotify) window = event.xmap.window;
            if (type == UnmapNotify && event.type == UnmapNotify) window = event.xunmap.window;
            if (window != 0 && windowPid(connection, window) == pid) return seen;
        }
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, 1);
    }
    return std::nullopt;
}

// Asks the largest mapped window of the application (the dashboard) to close.
bool closeLargestWindow(x11::Connection& connection) {
    Display* display = connection.display();
    Window largest = 0;
    long largestArea = 0;
    for (const x11::WindowId window : testing::mappedWindowsOfClass(connection, "Corvanta")) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0) continue;
        const long area = static_cast<long>(attributes.width) * attributes.height;
        if (area > largestArea) {
            largestArea = area;
            largest = window;
        }
    }
    if (largest == 0) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = largest;
    event.xclient.message_type = connection.atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(connection.atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, largest, False, NoEventMask, &event);
    XSync(display, False);
    return true;
}

void key(x11::Connection& connection, KeySym keysym, bool down) {
    Display* display = connection.display();
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down ? True : False, CurrentTime);
    XFlush(display);
}

// Presses the hotkey `kPresses` times; returns the press-to-map times in milliseconds.
std::vector<double> measure(x11::Connection& connection, long pid, const std::function<void()>& refocus) {
    Display* display = connection.display();
    std::vector<double> samples;
    for (int i = 0; i < kPresses; ++i) {
        refocus();
        std::this_thread::sleep_for(150ms);
        XSync(display, True);  // drop the events of the previous round
        const auto pressed = Clock::now();
        key(connection, XK_grave, true);
        const auto mapped = waitForMapping(connection, pid, MapNotify, 3s);
        key(connection, XK_grave, false);
        if (!mapped) {
            std::cout << "press " << i << ": the HUD did not appear within 3 s" << std::endl;
            continue;
        }
        samples.push_back(std::chrono::duration<double, std::milli>(*mapped - pressed).count());
        std::this_thread::sleep_for(100ms);
        key(connection, XK_Escape, true);
        key(connection, XK_Escape, false);
        if (!waitForMapping(connection, pid, UnmapNotify, 3s)) std::cout << "press " << i << ": the HUD stayed" << std::endl;
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::enterDesktopSession(argc, argv)) return 0;
    if (!testing::zenityAvailable()) std::cout << "zenity is not installed: only the run without an entry" << std::endl;

    testing::TempDir home;
    auto connection = x11::Connection::open();
    if (!connection) {
        std::cout << "skipped: the virtual X server cannot be reached" << std::endl;
        return 0;
    }
    std::string program = CORVANTA_EXECUTABLE;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind("--program=", 0) == 0) program = std::string(argv[i]).substr(10);
    }
    testing::DesktopProcess app({program}, testing::applicationEnvironment(home.path()),
                                home.path() / "app.txt");
    if (!testing::waitFor([&] { return !testing::mappedWindowsOfClass(*connection, "Corvanta").empty(); }, 30s)) {
        std::cout << "skipped: the application showed no window within 30 s" << std::endl;
        return 0;
    }
    std::this_thread::sleep_for(2s);  // hotkeys and accessibility come up after the first window
    bool dashboardOpen = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--dashboard=closed") dashboardOpen = false;
    }
    if (!dashboardOpen) {
        if (!closeLargestWindow(*connection)) std::cout << "no dashboard window to close" << std::endl;
        std::this_thread::sleep_for(1s);
    }
    std::cout << "the dashboard is " << (dashboardOpen ? "open" : "closed") << " during the presses" << std::endl;
    XSelectInput(connection->display(), connection->root(), SubstructureNotifyMask);

    const long pid = app.pid();
    const auto focusRoot = [&] {
        XSetInputFocus(connection->display(), PointerRoot, RevertToPointerRoot, CurrentTime);
        XDeleteProperty(connection->display(), connection->root(), connection->atom("_NET_ACTIVE_WINDOW"));
        XSync(connection->display(), False);
    };
    bench::printFigures("hotkey -> HUD mapped, no focused field", measure(*connection, pid, focusRoot), true);

    if (testing::zenityAvailable()) {
        std::string longText;
        while (longText.size() < 20000) longText += "the quick brown fox jumps over the lazy dog ";
        longText.resize(20000);
        const std::pair<const char*, std::string> entries[] = {
            {"hotkey -> HUD mapped, GTK entry focused", "Some text in the entry"},
            {"hotkey -> HUD mapped, GTK entry of 20,000 characters focused", longText},
        };
        for (const auto& [label, text] : entries) {
            testing::ZenityDialog dialog({"--entry", "--title=Entry", "--text=Ask", "--entry-text=" + text});
            if (!dialog.started()) {
                std::cout << "zenity did not start: no run with a GTK entry" << std::endl;
                continue;
            }
            std::this_thread::sleep_for(1s);
            bench::printFigures(label, measure(*connection, pid, [&dialog] { dialog.focus(); }), true);
        }
    }
    app.stop(SIGTERM, 15);
    return 0;
}
